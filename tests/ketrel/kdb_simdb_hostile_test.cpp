// Damaged and hostile SimDB files: a valid file cut at every byte offset;
// every header word, marker, flag and string length replaced by -1, 0,
// 2^31 - 1 and 2^32 - 1; name indices outside the list; widths and bit ranges
// beyond the simulator's maximum width; each limit the loader checks (name
// index, port width, link range, link count) exactly at the limit, where the
// file must load, and one past it, where it must be refused; ten thousand
// seeded files with random bytes changed. Every load runs in a forked child
// with a bound on memory and time; it must end with the netlist loaded or
// with the loader's own messages, and the netlist is deleted afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/kdb_simdb.h"
#include "ketrel/sim_message.h"
#include "support/limited_child.h"
#include "support/random_database.h"

namespace fs = std::filesystem;

namespace {

const char* const kInvalid = "5:SimDB Load Error: invalid marker in file. File format invalid? Unable to load netlist.";
const char* const kOutdated =
    "4: The simulation model could not be found or is outdated. Please ensure all HDL Import or State Machine Editor "
    "blocks are up-to-date and all of their dialogue boxes are closed.";

// The messages a load may post, by their beginnings.
bool Allowed(const std::string& m) {
    static const char* const prefixes[] = {
        kInvalid,
        kOutdated,
        "5:SimDB Load Error: Unable to find node '",
        "5:SimDB Load Error: Unable to find port '",
        "3:Namespace collision when creating node. Name:",
        "3:Encountered duplicate port name '",
        "3:Ignored overlapping bit Slice found in Input Port ",
    };
    for (const char* p : prefixes)
        if (m.rfind(p, 0) == 0) return true;
    return false;
}

// Where the fields of a valid file lie, found by walking its layout.
struct Layout {
    std::vector<size_t> header;      // items 1 to 5
    std::vector<size_t> markers;     // port markers, parameter and node flags, the end of the named values
    std::vector<size_t> lengths;     // string lengths
    std::vector<size_t> widths;      // port widths
    std::vector<size_t> indices;     // name indices of link records
    std::vector<size_t> ranges;      // source low, own low and width of link records
    std::vector<std::pair<size_t, size_t>> parameterLists;  // [first byte, end) of each node's parameters
    size_t linkCount = 0;
    // The entries of the loader's name list: four fixed ones, one per node
    // body (the top node's among them) and one per port record.
    uint32_t nameCount = 4;
    uint32_t largestIndex = 0;  // the largest name index of the link records
};

class Walker {
public:
    explicit Walker(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    Layout Walk() {
        for (int i = 0; i < 5; ++i) layout_.header.push_back(Skip());
        String();
        Body();
        for (;;) {
            layout_.markers.push_back(at_);
            if (Word() == 0) break;
            String();
        }
        for (;;) {
            layout_.markers.push_back(at_);
            if (Word() == 0) break;
            String();
            Body();
        }
        layout_.linkCount = at_;
        const uint32_t links = Word();
        for (uint32_t i = 0; i < links; ++i) {
            for (int k = 0; k < 4; ++k) {
                layout_.indices.push_back(at_);
                layout_.largestIndex = std::max(layout_.largestIndex, Word());
            }
            for (int k = 0; k < 3; ++k) layout_.ranges.push_back(Skip());
            Skip();
        }
        return layout_;
    }

private:
    uint32_t Word() {
        const uint32_t w = uint32_t(b_[at_]) | uint32_t(b_[at_ + 1]) << 8 | uint32_t(b_[at_ + 2]) << 16 |
                           uint32_t(b_[at_ + 3]) << 24;
        at_ += 4;
        return w;
    }
    size_t Skip() {
        const size_t here = at_;
        Word();
        return here;
    }
    void String() {
        layout_.lengths.push_back(at_);
        const uint32_t n = Word();
        at_ += 4 * (n / 4 + 1);
    }
    void Body() {
        ++layout_.nameCount;
        Skip();
        Skip();
        for (;;) {
            layout_.markers.push_back(at_);
            const uint32_t marker = Word();
            if (marker == 55) break;
            ++layout_.nameCount;
            String();
            layout_.widths.push_back(Skip());
            if (marker == 77) Skip();
        }
        const size_t start = at_;
        for (;;) {
            layout_.markers.push_back(at_);
            if (Word() != 0) break;
            String();
            Skip();
            String();
        }
        layout_.parameterLists.push_back({start, at_});
    }

    const std::vector<uint8_t>& b_;
    size_t at_ = 0;
    Layout layout_;
};

std::string FilePath() {
    return (fs::temp_directory_path() / ("simdb_hostile_" + std::to_string(::getpid()) + ".simdb")).string();
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Put(std::vector<uint8_t>& b, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(w >> (8 * i));
}

// One damaged file and what its load must show: refused as an invalid file,
// or loaded (no invalid-file and no outdated message), or either.
struct Case {
    std::vector<uint8_t> bytes;
    std::string what;
    bool mustBeInvalid = false;
    bool mustLoad = false;
};

// Loads every case (quiet on every other one) and reports messages outside
// the loader's own, a missing invalid-file message where one is due, and a
// load that such a fault ended without the outdated message. (An unknown port
// marker posts the invalid-file message too but only ends that node's ports,
// so a random fault may be reported as invalid while the load goes on.)
std::string LoadAll(const std::vector<Case>& cases) {
    const std::string path = FilePath();
    std::string report;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Write(path, c.bytes);
        // A load that must succeed is never quiet, so that a refusal shows.
        const bool quiet = i % 2 && !c.mustLoad;
        {
            KDB::Netlist netlist;
            netlist.Load(path, false, quiet);
        }
        bool invalid = false, outdated = false;
        for (const Sim::Message& m : Sim::MessageList::Instance().Take()) {
            const std::string text = std::to_string(m.level) + ":" + m.text;
            invalid |= text == kInvalid;
            outdated |= text == kOutdated;
            if (!Allowed(text)) report += c.what + ": unexpected message " + text.substr(0, 200) + "\n";
        }
        if (c.mustBeInvalid && !invalid) report += c.what + ": not reported as an invalid file\n";
        if (c.mustBeInvalid && !quiet && !outdated) report += c.what + ": invalid but not reported as outdated\n";
        if (c.mustLoad && (invalid || outdated)) report += c.what + ": a file within the limits was refused\n";
        if (report.size() > 4000) break;
    }
    fs::remove(path);
    return report;
}

class HostileSimDb : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
        std::unique_ptr<KDB::Netlist> netlist = kdb_test::RandomDatabase(11, 14);
        const std::string path = FilePath() + ".valid";
        netlist->Save(path);
        std::ifstream in(path, std::ios::binary);
        valid_.assign(std::istreambuf_iterator<char>(in), {});
        fs::remove(path);
        layout_ = Walker(valid_).Walk();
        ASSERT_GT(valid_.size(), 1000u);
        ASSERT_FALSE(layout_.indices.empty());
        ASSERT_FALSE(layout_.widths.empty());
        // The valid file itself loads without a message.
        {
            KDB::Netlist loaded;
            Write(path, valid_);
            loaded.Load(path, false, false);
            fs::remove(path);
            ASSERT_EQ(kdb_test::Describe(loaded), kdb_test::Describe(*netlist));
        }
        ASSERT_TRUE(Sim::MessageList::Instance().Empty());
    }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }

    // The cases in children of at most 400 loads each, so that each child's
    // ten seconds bound a few hundred small loads, not the whole sweep.
    void RunInChild(const std::vector<Case>& cases) {
        constexpr size_t kPerChild = 400;
        for (size_t first = 0; first < cases.size(); first += kPerChild) {
            const std::vector<Case> part(cases.begin() + long(first),
                                         cases.begin() + long(std::min(cases.size(), first + kPerChild)));
            const ketrel_limits::ChildResult r = ketrel_limits::RunLimited([&] { return LoadAll(part); }, 10, 512);
            EXPECT_TRUE(r.Clean()) << "cases from " << first << ": " << r.Describe();
        }
    }

    std::vector<uint8_t> valid_;
    Layout layout_;
};

TEST_F(HostileSimDb, AValidFileCutAtEveryByteOffset) {
    ketrel_case::Isolated([&] {
        std::vector<Case> cases;
        for (size_t n = 0; n < valid_.size(); ++n) {
            Case c{std::vector<uint8_t>(valid_.begin(), valid_.begin() + long(n)), "cut at " + std::to_string(n)};
            // A file that ends inside a node's parameter list is invalid.
            for (const auto& [first, end] : layout_.parameterLists)
                if (n >= first && n < end) c.mustBeInvalid = true;
            cases.push_back(std::move(c));
        }
        RunInChild(cases);
    });
}

TEST_F(HostileSimDb, HeaderWordsMarkersAndLengthsReplacedByExtremeValues) {
    ketrel_case::Isolated([&] {
        std::vector<size_t> places = layout_.header;
        places.insert(places.end(), layout_.markers.begin(), layout_.markers.end());
        places.push_back(layout_.linkCount);
        const std::set<size_t> lengths(layout_.lengths.begin(), layout_.lengths.end());
        places.insert(places.end(), lengths.begin(), lengths.end());
        std::vector<Case> cases;
        for (size_t at : places) {
            for (uint32_t value : {0xFFFFFFFFu, 0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                Case c{valid_, "word at " + std::to_string(at) + " := " + std::to_string(value)};
                Put(c.bytes, at, value);
                // A string length that the rest of the file cannot hold.
                c.mustBeInvalid = lengths.count(at) && value != 0;
                cases.push_back(std::move(c));
            }
        }
        ASSERT_GT(cases.size(), 200u);
        RunInChild(cases);
    });
}

TEST_F(HostileSimDb, NameIndicesOutsideTheListAndRangesBeyondTheMaximumWidth) {
    ketrel_case::Isolated([&] {
        std::vector<Case> cases;
        for (size_t at : layout_.indices)
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 100000u, uint32_t(layout_.lengths.size() + 4)}) {
                Case c{valid_, "index at " + std::to_string(at) + " := " + std::to_string(value), true};
                Put(c.bytes, at, value);
                cases.push_back(std::move(c));
            }
        for (size_t at : layout_.widths)
            for (uint32_t value : {65537u, 0x80000000u, 0xFFFFFFFFu}) {
                Case c{valid_, "width at " + std::to_string(at) + " := " + std::to_string(value), true};
                Put(c.bytes, at, value);
                cases.push_back(std::move(c));
            }
        for (size_t at : layout_.ranges)
            for (uint32_t value : {65537u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
                Case c{valid_, "range word at " + std::to_string(at) + " := " + std::to_string(value), true};
                Put(c.bytes, at, value);
                cases.push_back(std::move(c));
            }
        // Within the limits, widths load, and so does a name index of the list's
        // last entry (a link it leaves unresolved is the loader's own message);
        // the list's size as an index is refused.
        for (size_t at : layout_.widths) {
            Case c{valid_, "width at " + std::to_string(at) + " := 65536", false, true};
            Put(c.bytes, at, 65536);
            cases.push_back(std::move(c));
        }
        for (size_t at : layout_.indices) {
            for (uint32_t value : {layout_.nameCount - 1, layout_.nameCount}) {
                const bool past = value == layout_.nameCount;
                Case c{valid_, "index at " + std::to_string(at) + " := " + std::to_string(value) + " (the list holds " +
                                   std::to_string(layout_.nameCount) + " names)",
                       past, !past};
                Put(c.bytes, at, value);
                cases.push_back(std::move(c));
            }
        }
        RunInChild(cases);
    });
}

// A link of the full maximum width: two nodes whose ports are 65,536 bits
// wide, the input's one link taking all of them from bit 0. The file loads;
// each range word one past the limit (65,537 bits, or the full width from
// bit 1) is refused; ranges that end exactly at bit 65,535 load; the link
// count one above the records is refused.
TEST_F(HostileSimDb, ALinkOfTheFullWidthLoadsAndOneBitMoreIsRefused) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* source = netlist.NewNode("source");
        KDB::Port* q = source->NewPort("q", 1);
        q->width = KDB::kSimDbMaxWidth;
        KDB::Node* reader = netlist.NewNode("reader");
        auto* d = static_cast<KDB::Input*>(reader->NewPort("d", 0));
        d->width = KDB::kSimDbMaxWidth;
        ASSERT_NE(d->NewSlice(0, int(KDB::kSimDbMaxWidth), q, 0), nullptr);
        const std::string path = FilePath() + ".wide";
        netlist.Save(path);
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Loaded in this process too: the link comes back whole.
        {
            KDB::Netlist loaded;
            loaded.Load(path, false, false);
            EXPECT_EQ(kdb_test::Describe(loaded), kdb_test::Describe(netlist));
            EXPECT_TRUE(Sim::MessageList::Instance().Empty());
            Sim::MessageList::Instance().Clear();
        }
        fs::remove(path);
        const Layout wide = Walker(bytes).Walk();
        ASSERT_EQ(wide.ranges.size(), 3u);  // source low, own low, width of the one link
        // The link's input port is the name list's last entry.
        ASSERT_EQ(wide.indices.size(), 4u);
        EXPECT_EQ(wide.largestIndex, wide.nameCount - 1);
        const size_t sourceLow = wide.ranges[0], ownLow = wide.ranges[1], width = wide.ranges[2];
        struct Row {
            const char* what;
            std::vector<std::pair<size_t, uint32_t>> words;
            bool load;  // true: must load; false: must be refused as invalid
        };
        const std::vector<Row> rows = {
            {"65,536 bits from bit 0 (the file as saved)", {}, true},
            {"65,535 bits from source bit 1", {{sourceLow, 1}, {width, 65535}}, true},
            {"65,535 bits into own bit 1", {{ownLow, 1}, {width, 65535}}, true},
            {"one bit at source bit 65,535", {{sourceLow, 65535}, {width, 1}}, true},
            {"65,537 bits from bit 0", {{width, 65537}}, false},
            {"65,536 bits from source bit 1", {{sourceLow, 1}}, false},
            {"65,536 bits into own bit 1", {{ownLow, 1}}, false},
            {"one bit at source bit 65,536", {{sourceLow, 65536}, {width, 1}}, false},
            {"one bit at own bit 65,536", {{ownLow, 65536}, {width, 1}}, false},
            {"a link count one above the records", {{wide.linkCount, 2}}, false},
            {"the input port's index one past the name list", {{wide.indices[3], wide.nameCount}}, false},
        };
        std::vector<Case> cases;
        for (const Row& row : rows) {
            Case c{bytes, row.what, !row.load, row.load};
            for (const auto& [at, value] : row.words) Put(c.bytes, at, value);
            cases.push_back(std::move(c));
        }
        RunInChild(cases);
    });
}

// Ten thousand seeded files with random bytes changed (some also cut short),
// in four CTest cases of 2500 files each.
class RandomlyDamagedSimDb : public HostileSimDb, public ::testing::WithParamInterface<int> {};

TEST_P(RandomlyDamagedSimDb, TenThousandFilesWithRandomBytesChanged) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(20240611 + uint64_t(GetParam()));
        std::vector<Case> cases;
        for (int i = 0; i < 2500; ++i) {
            Case c{valid_, "random file " + std::to_string(GetParam()) + "." + std::to_string(i)};
            const int changes = 1 + int(g() % 8);
            for (int k = 0; k < changes; ++k) c.bytes[g() % c.bytes.size()] = uint8_t(g());
            if (g() % 4 == 0) c.bytes.resize(g() % c.bytes.size());
            cases.push_back(std::move(c));
        }
        RunInChild(cases);
    });
}

INSTANTIATE_TEST_SUITE_P(Quarters, RandomlyDamagedSimDb, ::testing::Range(0, 4));

// The child's limits hold: work that runs too long or takes too much memory
// is stopped and reported.
TEST(LimitedChild, TimeAndMemoryBoundsStopTheChild) {
    ketrel_case::Isolated([&] {
        const ketrel_limits::ChildResult slow = ketrel_limits::RunLimited(
            [] {
                volatile unsigned long spins = 0;
                for (;;) spins = spins + 1;
                return std::string();
            },
            1, 512);
        EXPECT_FALSE(slow.exited);
        EXPECT_EQ(slow.status, SIGALRM);
        const ketrel_limits::ChildResult greedy = ketrel_limits::RunLimited(
            [] {
                try {
                    std::vector<char> huge(size_t(1) << 30, 1);
                    return std::string("allocated ") + std::to_string(huge.size());
                } catch (const std::bad_alloc&) {
                    return std::string("refused");
                }
            },
            10, 512);
        EXPECT_FALSE(greedy.Clean());
        const ketrel_limits::ChildResult fine = ketrel_limits::RunLimited([] { return std::string(); }, 10, 512);
        EXPECT_TRUE(fine.Clean()) << fine.Describe();
    });
}

} // namespace
