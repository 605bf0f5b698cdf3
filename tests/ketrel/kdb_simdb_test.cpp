// The SimDB file: seeded random databases saved and loaded field by field,
// the string blocks, the file's first words, the scrambled names, ports that
// are never saved, and the messages of missing, outdated and damaged files.

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/kdb_simdb.h"
#include "node_test_support.h"
#include "support/random_database.h"

using node_test::Messages;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Fixture for tests that save a netlist, read or patch the file as raw bytes, and load it into a
// fresh KDB::Netlist, comparing contents and posted messages. Save and Load meet only through a
// path below the scratch folder, so a test can edit the bytes between them with Bytes, PutWord and
// Write. The file is a run of little-endian 32-bit words, with strings padded to whole words,
// which is why tests address it by byte offsets that are multiples of four.
class SimDbFile : public node_test::NodeTest {
protected:
    void SetUp() override {
        node_test::NodeTest::SetUp();
    }
    void TearDown() override {
        node_test::NodeTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Gives an empty vector when the file cannot be opened, so a test that indexes the result
    // checks its size or contents first.
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces whatever the file held. The stream is a temporary that closes at the end of the
    // statement, so a Load on the next line sees all the bytes.
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Builds the word by shifts, low byte first, so the result does not depend on the host's byte
    // order. The caller must make sure that at + 3 lies inside the vector.
    static uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    // Counterpart of WordAt: overwrites four bytes in place and never grows the vector, so the
    // offsets of later fields stay valid.
    static void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t w) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(w >> (8 * i));
    }
    // Must stay declared before dir_, which is initialised from it; members are initialised in
    // order of declaration.
    const ostrel_test::ScratchDir scratch_{"simdb"};
    const fs::path dir_ = scratch_.path();
};

// Posted when the file does not exist, even on a quiet load; the forIpCore argument of Load
// chooses between this text and kMissingIp.
const std::string kMissing =
    "4:The simulation model is missing. Please open the HDL Import block and recompile the simulation model.";
const std::string kMissingIp = "4:The simulation model is missing. The Vastcore block needs to be updated or refreshed.";
// Posted when a load gives up, unless it is quiet. The space after the colon is part of the
// expected text, unlike in kMissing, and the tests compare whole strings.
const std::string kOutdated =
    "4: The simulation model could not be found or is outdated. Please ensure all HDL Import or State Machine Editor "
    "blocks are up-to-date and all of their dialogue boxes are closed.";
const std::string kOutdatedIp =
    "4: The simulation model is missing or outdated. The Vastcore block needs to be updated or refreshed.";

TEST_F(SimDbFile, RandomDatabasesComeBackFieldByField) {
    ketrel_case::Isolated([&] {
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            // Seeds 5, 10, 15 and 20 pass 0 as the second argument; the others pass three times
            // the seed, from 3 for seed 1 to 72 for seed 24.
            std::unique_ptr<KDB::Netlist> original = kdb_test::RandomDatabase(seed, int(seed % 5 == 0 ? 0 : 3 * seed));
            const std::string path = Path("random.simdb");
            original->Save(path);
            KDB::Netlist loaded;
            // Odd seeds load with forIpCore set. The flag selects message texts, so a good file
            // must give the same netlist either way.
            loaded.Load(path, seed % 2, false);
            EXPECT_EQ(kdb_test::Describe(loaded), kdb_test::Describe(*original)) << "seed " << seed;
            EXPECT_TRUE(Messages().empty()) << "seed " << seed;
            // Save writes to a ".part" file beside the target first; none may remain after a
            // successful save.
            EXPECT_FALSE(fs::exists(path + ".part"));
        }
    });
}

TEST_F(SimDbFile, TheFileBeginsWithMagicVersionAndOneAndScramblesEveryName) {
    ketrel_case::Isolated([&] {
        std::unique_ptr<KDB::Netlist> netlist = kdb_test::RandomDatabase(7, 30);
        KDB::Node* n = netlist->NewNode("visible_node_name");
        n->NewPort("visible_port_name", 1);
        n->SetParam("visible_parameter", KDB::ParamValue("visible_text_value"));
        netlist->SetNamedValue("visible_named_value", 5);
        // An arbitrary value that must come back unchanged as the fourth word, at byte 12.
        netlist->headerWord = 0xCAFEF00Du;
        netlist->Save(Path("n.simdb"));
        const std::vector<uint8_t> b = Bytes(Path("n.simdb"));
        ASSERT_GE(b.size(), 20u);
        EXPECT_EQ(WordAt(b, 0), 0x1234ABCDu);
        // Spells out the bytes on disk, so the byte order is pinned without relying on WordAt.
        EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 4)), (std::vector<uint8_t>{0xCD, 0xAB, 0x34, 0x12}));
        EXPECT_EQ(WordAt(b, 4), 0x00010000u);
        EXPECT_EQ(WordAt(b, 8), 1u);
        EXPECT_EQ(WordAt(b, 12), 0xCAFEF00Du);
        EXPECT_EQ(WordAt(b, 16), uint32_t(netlist->GetNodeCount()));
        // Built from iterators, so zero bytes do not end the string and the searches below cover
        // the whole file.
        const std::string text(b.begin(), b.end());
        for (const char* name : {"visible_node_name", "visible_port_name", "visible_parameter", "visible_text_value",
                                 "visible_named_value", "(top)", "dll_path", "/models/"})
            EXPECT_EQ(text.find(name), std::string::npos) << name;
        // Item 6, the top node's name, decoded by hand.
        EXPECT_EQ(WordAt(b, 20), 5u);
        // The length word at byte 20 is stored plainly, but the text words are XORed with
        // kSimDbScramble. Five characters take 5 / 4 + 1 = 2 words, so bytes 24 to 31 hold the
        // name and three padding bytes, which are scrambled too and decode to zero.
        std::string top;
        for (size_t i = 0; i < 8; i += 4) {
            const uint32_t w = WordAt(b, 24 + i) ^ KDB::kSimDbScramble;
            for (int k = 0; k < 4; ++k) top += char(w >> (8 * k));
        }
        // The explicit length 8 keeps the three zero bytes in the comparison; without it the
        // string would end after "(top)".
        EXPECT_EQ(top, std::string("(top)\0\0\0", 8));
    });
}

TEST_F(SimDbFile, StringBlocksHoldTheTextAndAtLeastOneZeroByte) {
    ketrel_case::Isolated([&] {
        // Saves a new netlist on each call, so two sizes differ only by the named value. A null
        // pointer means no named value at all, which is not the same as a pointer to an empty
        // name.
        auto size = [&](const std::string* name) {
            KDB::Netlist netlist;
            if (name) netlist.SetNamedValue(*name, 1);
            netlist.Save(Path("s.simdb"));
            return fs::file_size(Path("s.simdb"));
        };
        const uintmax_t none = size(nullptr);
        // A block has length / 4 + 1 words, so a length that is a multiple of four gains a whole
        // extra word for its zero byte. Length 3 fits in 4 bytes, while length 4 needs 8 and makes
        // the entry 4 + 4 + 8 = 16 bytes.
        for (auto [length, block] : std::vector<std::pair<int, int>>{{0, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 12}}) {
            const std::string name(size_t(length), 'n');
            EXPECT_EQ(size(&name) - none, uintmax_t(4 + 4 + block)) << length;  // value, length, block
        }
        // A text holding a zero byte comes back cut at that byte.
        KDB::Netlist netlist;
        // The value carries a number and a text at once, and both must survive. The text is set
        // with an explicit length of 5, since a plain literal would already stop at the zero byte.
        KDB::ParamValue value(3u);
        value.text = std::string("ab\0cd", 5);
        netlist.NewNode("n")->SetParam("p", value);
        netlist.Save(Path("z.simdb"));
        KDB::Netlist loaded;
        loaded.Load(Path("z.simdb"), false, false);
        ASSERT_NE(loaded.FindNode("n"), nullptr);
        EXPECT_EQ(loaded.FindNode("n")->FindParam("p")->value.text, "ab");
        EXPECT_EQ(loaded.FindNode("n")->FindParam("p")->value.number, 3u);
    });
}

TEST_F(SimDbFile, ConstantPortNamesAreNeverSaved) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* odd = netlist.NewNode("odd");
        odd->NewPort("(one)", 1)->width = 4;
        odd->NewPort("(zero)", 0);
        odd->NewPort("q", 1)->width = 4;
        KDB::Node* reader = netlist.NewNode("reader");
        auto* d = static_cast<KDB::Input*>(reader->NewPort("d", 0));
        // Three links with different fates: bits 0 to 3 come from a port that is not saved, bits 4
        // to 7 from an ordinary port, and bit 8 from the netlist's own constant port. The failing
        // one comes first, so the test also shows that the load carries on with the others.
        d->NewSlice(0, 4, odd->FindPort("(one)"), 0);
        d->NewSlice(4, 4, odd->FindPort("q"), 0);
        d->NewSlice(8, 1, netlist.OnePort(), 0);
        netlist.Save(Path("c.simdb"));
        KDB::Netlist loaded;
        loaded.Load(Path("c.simdb"), false, false);
        // The odd node's constant-named ports are gone, and so is the link from
        // one of them; the top node's constant ports exist as a new netlist
        // makes them.
        EXPECT_EQ(Messages(), V{"5:SimDB Load Error: Unable to find port '(one)'. Could not link netlist."});
        KDB::Node* back = loaded.FindNode("odd");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->FindPort("(one)"), nullptr);
        EXPECT_EQ(back->FindPort("(zero)"), nullptr);
        ASSERT_NE(back->FindPort("q"), nullptr);
        auto* in = static_cast<KDB::Input*>(loaded.FindNode("reader")->FindPort("d"));
        ASSERT_EQ(in->GetLinkCount(), 2u);
        EXPECT_EQ(in->FindLink(4)->GetSource(), back->FindPort("q"));
        EXPECT_EQ(in->FindLink(8)->GetSource(), loaded.OnePort());
        // The link must attach to the constant port that the new netlist already owns, and be
        // counted there once.
        EXPECT_EQ(loaded.OnePort()->fanout, 1u);
        EXPECT_EQ(loaded.ZeroPort()->GetName(), "(zero)");
        // Two top ports, one and zero: loading must not add a second pair to those the netlist was
        // built with.
        int topPorts = 0;
        loaded.ForEachTopPort([&](KDB::Port&) { ++topPorts; });
        EXPECT_EQ(topPorts, 2);
    });
}

TEST_F(SimDbFile, MissingAndOutdatedFilesWithTheirMessages) {
    ketrel_case::Isolated([&] {
        KDB::Netlist good;
        good.NewNode("a");
        good.Save(Path("good.simdb"));
        std::vector<uint8_t> other = Bytes(Path("good.simdb"));
        // One above the expected first word 0x1234ABCD, so a near miss is refused as well.
        PutWord(other, 0, 0x1234ABCEu);
        Write(Path("magic.simdb"), other);
        std::vector<uint8_t> version = Bytes(Path("good.simdb"));
        PutWord(version, 4, 0x00020000u);
        Write(Path("version.simdb"), version);
        struct Row {
            std::string file;
            bool forIpCore, quiet;
            V messages;
        };
        // A missing file posts the missing message and then the outdated one; quiet drops only the
        // second. A wrong first word or version posts just the outdated message, so a quiet load
        // of such a file says nothing.
        const Row rows[] = {
            {"none.simdb", false, false, {kMissing, kOutdated}},
            {"none.simdb", true, false, {kMissingIp, kOutdatedIp}},
            {"none.simdb", false, true, {kMissing}},
            {"none.simdb", true, true, {kMissingIp}},
            {"magic.simdb", false, false, {kOutdated}},
            {"magic.simdb", true, false, {kOutdatedIp}},
            {"magic.simdb", false, true, {}},
            {"version.simdb", true, true, {}},
            {"version.simdb", false, false, {kOutdated}},
            {"good.simdb", true, false, {}},
        };
        for (const Row& r : rows) {
            KDB::Netlist netlist;
            netlist.Load(Path(r.file), r.forIpCore, r.quiet);
            // Relies on Messages() emptying the list, so that each row sees only what its own load
            // posted.
            EXPECT_EQ(Messages(), r.messages) << r.file << " " << r.forIpCore << r.quiet;
            // A refused file leaves the netlist without nodes. The good file counts 1, for "a"
            // alone, so the top node is not part of the count.
            EXPECT_EQ(netlist.GetNodeCount(), r.file == "good.simdb" ? 1 : 0) << r.file;
        }
    });
}

TEST_F(SimDbFile, LinkRecordsNamingUnknownNodesAndPorts) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Port* q = netlist.NewNode("a")->NewPort("q", 1);
        auto* d = static_cast<KDB::Input*>(netlist.NewNode("b")->NewPort("d", 0));
        d->NewSlice(0, 1, q, 0);
        netlist.Save(Path("l.simdb"));
        const std::vector<uint8_t> good = Bytes(Path("l.simdb"));
        // Link records end the file, and one record is eight words: source node, source port,
        // input node and input port as name indices, then source low bit, own low bit, width and
        // the inverted flag. With a single link the last 32 bytes are that record, and the word
        // before it is the link count.
        const size_t record = good.size() - 32;
        ASSERT_EQ(WordAt(good, record - 4), 1u);  // one link
        // Names: (ERROR) (top) (one) (zero), then (top) 4, a 5, q 6, b 7, d 8.
        ASSERT_EQ(WordAt(good, record), 5u);
        ASSERT_EQ(WordAt(good, record + 4), 6u);
        ASSERT_EQ(WordAt(good, record + 8), 7u);
        ASSERT_EQ(WordAt(good, record + 12), 8u);
        struct Row {
            std::vector<std::pair<int, uint32_t>> patches;  // record word, name index
            std::string message;
        };
        // Each index stays inside the nine-entry name list, so the record can be read and only the
        // lookup by name fails. For example, {2, 5} puts name 5, "a", in the input node word at
        // byte 8 of the record.
        const Row rows[] = {
            // The input node a and its output port q as the input port.
            {{{2, 5}, {3, 6}}, "5:SimDB Load Error: Unable to find port 'q'. Could not link netlist."},
            {{{3, 6}}, "5:SimDB Load Error: Unable to find port 'q'. Could not link netlist."},
            {{{2, 0}}, "5:SimDB Load Error: Unable to find node '(ERROR)'. Could not link netlist."},
            // Both nodes missing: the input node is named.
            {{{0, 6}, {2, 8}}, "5:SimDB Load Error: Unable to find node 'd'. Could not link netlist."},
            {{{0, 8}}, "5:SimDB Load Error: Unable to find node 'd'. Could not link netlist."},
            {{{1, 8}}, "5:SimDB Load Error: Unable to find port 'd'. Could not link netlist."},
            {{{1, 4}}, "5:SimDB Load Error: Unable to find port '(top)'. Could not link netlist."},
            {{{0, 4}}, "5:SimDB Load Error: Unable to find port 'q'. Could not link netlist."},  // (top) has no q
        };
        for (const Row& r : rows) {
            std::vector<uint8_t> bytes = good;
            for (const auto& [word, index] : r.patches) PutWord(bytes, record + 4 * size_t(word), index);
            Write(Path("bad.simdb"), bytes);
            KDB::Netlist loaded;
            loaded.Load(Path("bad.simdb"), false, false);
            EXPECT_EQ(Messages(), V{r.message}) << r.message;
            // A link that cannot be resolved must leave both ends untouched: no slice on the input
            // and no fanout counted on the source.
            EXPECT_EQ(static_cast<KDB::Input*>(loaded.FindNode("b")->FindPort("d"))->GetLinkCount(), 0u);
            EXPECT_EQ(loaded.FindNode("a")->FindPort("q")->fanout, 0u);
        }
        // The stored inverted flag wins over the one NewSlice chose.
        std::vector<uint8_t> inverted = good;
        // Word 7 of the record, at byte 28. The value 7 shows that the flag is true for a nonzero
        // word other than 1.
        PutWord(inverted, record + 28, 7);
        Write(Path("inv.simdb"), inverted);
        KDB::Netlist loaded;
        loaded.Load(Path("inv.simdb"), false, false);
        EXPECT_TRUE(static_cast<KDB::Input*>(loaded.FindNode("b")->FindPort("d"))->FindLink(0)->inverted);
        EXPECT_EQ(loaded.FindNode("a")->FindPort("q")->fanout, 1u);
    });
}

TEST_F(SimDbFile, AnUnknownMarkerEndsThePortsAndTheParametersFollow) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* n = netlist.NewNode("n");
        n->NewPort("q", 1)->width = 3;
        n->SetParam("w", KDB::ParamValue(9u));
        netlist.Save(Path("m.simdb"));
        std::vector<uint8_t> bytes = Bytes(Path("m.simdb"));
        // The node body of "n": flag 1, name "n" (4 + 4 bytes), state, code, then
        // the marker 66 of port q.
        size_t at = 0;
        // Starts after the five header words and keeps the last match. Stepping by four is enough
        // because each field takes whole words.
        for (size_t i = 20; i + 4 <= bytes.size(); i += 4)
            if (WordAt(bytes, i) == 66) at = i;
        ASSERT_NE(at, 0u);
        // The record (66, "q", width) and the end of the ports become one
        // unknown marker; the parameter list follows as it was.
        std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + long(at));
        patched.insert(patched.end(), {99, 0, 0, 0});
        // Drops 20 bytes: marker 66, the length and block of "q", the width (16 bytes together)
        // and the closing 55. The parameter list then starts right after the unknown marker, where
        // the loader goes on reading.
        patched.insert(patched.end(), bytes.begin() + long(at) + 16 + 4, bytes.end());  // skip 66 q width 55
        Write(Path("m2.simdb"), patched);
        KDB::Netlist loaded;
        loaded.Load(Path("m2.simdb"), false, false);
        EXPECT_EQ(Messages(),
                  V{"5:SimDB Load Error: invalid marker in file. File format invalid? Unable to load netlist."});
        ASSERT_NE(loaded.FindNode("n"), nullptr);
        EXPECT_EQ(loaded.FindNode("n")->GetPortCount(), 0u);
        // The parameter survives although the invalid-file message was posted: an unknown marker
        // ends this node's ports, not the load.
        ASSERT_NE(loaded.FindNode("n")->FindParam("w"), nullptr);
        EXPECT_EQ(loaded.FindNode("n")->FindParam("w")->value.number, 9u);
    });
}

TEST_F(SimDbFile, ANamedValueOfZeroIsNeverWritten) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        netlist.SetNamedValue("a", 1);
        // In the file a named value is its value followed by its name, and a value word of 0 ends
        // the list. A stored zero would therefore cut the list short, and the length of "b" would
        // be read as the flag of a next node. Finding "after" shows that the nodes behind the list
        // are still read in step.
        netlist.SetNamedValue("b", 0);
        netlist.NewNode("after");
        netlist.Save(Path("v.simdb"));
        KDB::Netlist loaded;
        loaded.Load(Path("v.simdb"), false, false);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(loaded.GetNamedValues(), (std::map<std::string, int32_t>{{"a", 1}}));
        EXPECT_NE(loaded.FindNode("after"), nullptr);
    });
}

TEST_F(SimDbFile, ASaveThatCannotWriteIsReportedAndLeavesNoFile) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        netlist.Save(Path("no/such/folder/x.simdb"));
        EXPECT_EQ(Messages(), V{"4:SimDB Save Error: Unable to open/write netlist DB file."});
        // Saving over an existing file replaces it only when complete; a save to
        // a full device fails and leaves no partial file.
        if (fs::exists("/dev/full")) {
            // The link has the name of Save's temporary file, so its output goes to the full
            // device, where writes fail although opening succeeds. The first case above fails
            // already at opening.
            fs::create_symlink("/dev/full", Path("full.simdb.part"));
            netlist.Save(Path("full.simdb"));
            EXPECT_EQ(Messages(), V{"4:SimDB Save Error: Unable to open/write netlist DB file."});
            EXPECT_FALSE(fs::exists(Path("full.simdb")));
        }
        // Leaves a file that is not a SimDB file at the target, so the load below succeeds only if
        // Save really replaced it.
        std::ofstream(Path("keep.simdb")) << "earlier";
        netlist.NewNode("n");
        netlist.Save(Path("keep.simdb"));
        KDB::Netlist loaded;
        loaded.Load(Path("keep.simdb"), false, false);
        EXPECT_NE(loaded.FindNode("n"), nullptr);
        EXPECT_TRUE(Messages().empty());
    });
}

} // namespace
