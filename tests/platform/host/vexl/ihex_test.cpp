// Memory-initialisation files: every accepted record type, malformed files,
// a missing file, a file shorter than the memory, and a file made by objcopy
// from a binary image, read through the RAM models.

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "vexl_test_support.h"

using namespace vexl_test;

namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The words of a dual-port RAM initialised from the file, read through an
// unregistered address and output, and the journal's file lines.
struct Contents {
    std::vector<std::optional<uint64_t>> words;
    std::vector<std::string> fileLines;
};

Contents ReadThroughRam(const std::string& file, int width, int widthad, int numwords,
                        const std::vector<int>& addresses) {
    Model m("lpm_ram_dp");
    m.integer("lpm_width", width);
    m.integer("lpm_widthad", widthad);
    m.integer("lpm_numwords", numwords);
    m.text("lpm_rdaddress_control", "UNREGISTERED");
    m.text("lpm_outdata", "UNREGISTERED");
    m.text("lpm_file", file);
    m.input("rdaddress", widthad);
    m.output("q", width);
    m.init();
    Contents c;
    for (int a : addresses) {
        m.set("rdaddress", a, widthad);
        m.evaluate();
        const NUML_UINTEGER q = m.get("q");
        c.words.push_back(q.is_undefined() ? std::nullopt
                                           : std::optional<uint64_t>(uint64_t(q.word(0)) | uint64_t(q.word(1)) << 32));
    }
    for (const std::string& line : m.journal())
        if (line.rfind("file ", 0) == 0) c.fileLines.push_back(line);
    return c;
}

std::vector<int> Range(int n) {
    std::vector<int> r(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) r[size_t(i)] = i;
    return r;
}

} // namespace

TEST(VexlInitFiles, EveryAcceptedRecordTypeFillsTheWordsLeastSignificantByteFirst) {
    TempDir dir("vexl_ihex");
    const std::string path = dir.path() + "/init.hex";
    // 12-bit words in two bytes each; the top byte's upper four bits drop.
    Write(path, IhexRecord(0x00, 0x0000, {0x34, 0xF2, 0x78, 0x06}) + "\r\n" +  // words 0, 1
                    IhexRecord(0x03, 0x0000, {0x00, 0x00, 0x01, 0x00}) + "\n" +  // start address: ignored
                    "\n" +                                                   // blank line
                    IhexRecord(0x04, 0x0000, {0x00, 0x00}) + "\n" +              // linear base 0
                    IhexRecord(0x00, 0x0004, {0xBC, 0x0A}) + "\n" +              // word 2
                    IhexRecord(0x02, 0x0000, {0x00, 0x01}) + "\n" +              // segment base 16
                    IhexRecord(0x00, 0x0002, {0xEF, 0x0D, 0x01, 0x00}) + "\n" +  // bytes 18..21: words 9, 10
                    IhexRecord(0x05, 0x0000, {0x00, 0x00, 0x00, 0x00}) + "\n" +  // start address: ignored
                    IhexRecord(0x00, 0x0006, {0x22, 0x01}) + "\n" +              // byte 22, 23: word 11
                    IhexRecord(0x01, 0x0000, {}) + "\n" +                        // end of file
                    IhexRecord(0x00, 0x0000, {0xFF, 0xFF}) + "\n");             // after the end: not read
    const Contents c = ReadThroughRam(path, 12, 4, 12, Range(12));
    const std::vector<std::optional<uint64_t>> expected = {0x234, 0x678, 0xABC, 0, 0, 0, 0, 0, 0, 0xDEF, 0x001, 0x122};
    EXPECT_EQ(c.words, expected);
    EXPECT_TRUE(c.fileLines.empty()) << c.fileLines[0];
}

TEST(VexlInitFiles, AnExtendedLinearAddressReachesAboveSixtyFourKilobytes) {
    TempDir dir("vexl_ihex");
    const std::string path = dir.path() + "/init.hex";
    std::string text;
    for (unsigned a = 0; a < 0x10000; a += 16) text += IhexRecord(0x00, a, std::vector<uint8_t>(16, uint8_t(a >> 8))) + "\n";
    text += IhexRecord(0x04, 0, {0x00, 0x01}) + "\n" + IhexRecord(0x00, 0x0000, {0x5A, 0xA5, 0x3C, 0xC3}) + "\n" +
            IhexRecord(0x01, 0, {}) + "\n";
    Write(path, text);
    const Contents c = ReadThroughRam(path, 8, 17, 0x10004, {0x0000, 0x1234, 0xFFFF, 0x10000, 0x10003});
    const std::vector<std::optional<uint64_t>> expected = {0x00, 0x12, 0xFF, 0x5A, 0xC3};
    EXPECT_EQ(c.words, expected);
    EXPECT_TRUE(c.fileLines.empty());
}

TEST(VexlInitFiles, BadMissingAndShortFilesAreJournalledWithTheirNameAndGiveZeros) {
    TempDir dir("vexl_ihex");
    const std::string good = IhexRecord(0x00, 0, {1, 2, 3, 4});
    const std::string end = IhexRecord(0x01, 0, {});
    std::string badSum = good;
    badSum[badSum.size() - 1] = badSum.back() == '0' ? '1' : '0';
    struct Case {
        std::string text, problem;
    };
    const std::vector<Case> cases = {
        {good + "\n" + badSum + "\n" + end + "\n", "line 2: checksum"},
        {good + "\n" + "0400000001020304F2\n" + end + "\n", "line 2: no record mark"},
        {good + "\n" + good.substr(0, good.size() - 1) + "\n" + end + "\n", "line 2: odd number of digits"},
        {":0400000001G20304F2\n" + end + "\n", "line 1: not a hexadecimal digit"},
        {":0500000001020304F1\n" + end + "\n", "line 1: length does not match the byte count"},
        {":0000\n", "line 1: record too short"},
        {IhexRecord(0x06, 0, {}) + "\n" + end + "\n", "line 1: record type 6"},
        {good + "\n" + IhexRecord(0x01, 0, {0}) + "\n", "line 2: end-of-file record with data"},
        {IhexRecord(0x04, 0, {0}) + "\n" + end + "\n", "line 1: address record of 1 bytes"},
        {IhexRecord(0x05, 0, {0, 0}) + "\n" + end + "\n", "line 1: start address record of 2 bytes"},
        {good + "\n", "line 1: no end-of-file record"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const std::string path = dir.path() + "/bad" + std::to_string(k++) + ".hex";
        Write(path, c.text);
        const Contents got = ReadThroughRam(path, 8, 2, 4, Range(4));
        EXPECT_EQ(got.words, std::vector<std::optional<uint64_t>>(4, 0)) << "a malformed file gives no word";
        EXPECT_EQ(got.fileLines, std::vector<std::string>{"file " + path + ": " + c.problem});
    }

    const std::string missing = dir.path() + "/missing.hex";
    const Contents none = ReadThroughRam(missing, 8, 2, 4, Range(4));
    EXPECT_EQ(none.words, std::vector<std::optional<uint64_t>>(4, 0));
    EXPECT_EQ(none.fileLines, std::vector<std::string>{"file " + missing + ": missing"});

    const std::string shorter = dir.path() + "/short.hex";
    Write(shorter, IhexRecord(0x00, 0, {0x11, 0x22, 0x33, 0x44, 0x55}) + "\n" + end + "\n");
    const Contents part = ReadThroughRam(shorter, 16, 3, 6, Range(6));
    EXPECT_EQ(part.words, (std::vector<std::optional<uint64_t>>{0x2211, 0x4433, 0x0055, 0, 0, 0}));
    EXPECT_EQ(part.fileLines, std::vector<std::string>{"file " + shorter + ": shorter than the memory: 5 of 12 bytes"});

    // "UNUSED" and the empty text name no file: zeros without a line.
    for (const char* name : {"UNUSED", "unused"}) {
        const Contents zeros = ReadThroughRam(name, 8, 2, 4, Range(4));
        EXPECT_EQ(zeros.words, std::vector<std::optional<uint64_t>>(4, 0));
        EXPECT_TRUE(zeros.fileLines.empty());
    }
}

TEST(VexlInitFiles, AFileMadeByObjcopyFromABinaryImageGivesTheImagesWords) {
    TempDir dir("vexl_ihex");
    std::vector<uint8_t> image(3 * 200);
    std::mt19937 rng(23);
    for (uint8_t& b : image) b = uint8_t(rng());
    std::ofstream(dir.path() + "/image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                                     std::streamsize(image.size()));
    int status = 0;
    const std::string out = vexl_test::Run("cd '" + dir.path() + "' && objcopy -I binary -O ihex image.bin image.hex 2>&1", status);
    ASSERT_EQ(status, 0) << "objcopy (package binutils) failed:\n" << out;
    // 24-bit words: three bytes each, least significant first.
    const Contents c = ReadThroughRam(dir.path() + "/image.hex", 24, 8, 200, Range(200));
    for (int k = 0; k < 200; ++k) {
        const uint64_t want = image[size_t(3 * k)] | uint64_t(image[size_t(3 * k + 1)]) << 8 |
                              uint64_t(image[size_t(3 * k + 2)]) << 16;
        ASSERT_EQ(c.words[size_t(k)], std::optional<uint64_t>(want)) << "word " << k;
    }
    EXPECT_TRUE(c.fileLines.empty());
}

TEST(VexlInitFiles, TheSynchronousRamReadsItsResolvedFile) {
    TempDir dir("vexl_ihex");
    const std::string path = dir.path() + "/rom.hex";
    Write(path, IhexRecord(0x00, 0, {0x10, 0x20, 0x30, 0x40}) + "\n" + IhexRecord(0x01, 0, {}) + "\n");
    for (const char* module : {"pdcsyncram", "pendric_syncram"}) {
        SCOPED_TRACE(module);
        Model m(module);
        m.text("operation_mode", "ROM");
        m.text("init_file", path);
        m.integer("width_a", 8);
        m.integer("widthad_a", 2);
        m.integer("numwords_a", 4);
        m.clock("clock0");
        m.input("address_a", 2);
        m.output("q_a", 8);
        m.init();
        for (int a : {2, 0, 3, 1}) {
            m.set("address_a", a, 2);
            m.clockEdge({"clock0"});
            EXPECT_EQ(m.getUnsigned("q_a"), 0x10 * (a + 1));
        }
    }
}
