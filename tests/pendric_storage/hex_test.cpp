// The reader of IHEX memory-initialisation files: files written by outside
// programs (srec_cat, objcopy) from seeded binary images, and a table of small
// files written here with every message of the format.

#include "models/storage/CIHex.h"
#include "storage_test_support.h"

#include "matlab/host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace storage_hex_test {

using namespace storage_test;
using pendric_storage::CIHex;
using sc_dt::sc_fix;
using sc_dt::sc_ufix;
namespace fs = std::filesystem;

// A folder of its own for the files of one test, removed at its end.
class Folder {
public:
  // The process id in the folder's name keeps test programs that run at the same time apart; the
  // name keeps the tests of one program apart.
  explicit Folder(const std::string& name)
      : path_(fs::path(::testing::TempDir()) / ("pendric_hex_" + name + "_" + std::to_string(::getpid()))) {
    // An earlier process with the same id may have left files behind; clearing them first gives
    // the test an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  // Builds the path and creates nothing, so it also serves for a file that must be missing.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  fs::path path_;
};

// Binary mode keeps the CR and LF characters as the test gives them. An existing file is
// overwritten, and the stream closes on return, so a reader opened next sees the whole text.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Writes the image and returns the same bytes, from which the tests work out the expected words.
// The standard fixes the sequence of mt19937, so a seed gives the same image on every platform.
std::vector<unsigned char> writeImage(const std::string& path, std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> image(size);
  for (auto& byte : image) byte = static_cast<unsigned char>(rng() & 0xff);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return image;
}

// Runs an outside program; the test fails when it cannot run.
void run(const std::string& command) {
  // The shell's own failure to find the program also gives a non-zero status. ASSERT_EQ needs a
  // function returning void, and its failure ends run() but not the calling test.
  int status = std::system((command + " 2>&1").c_str());
  ASSERT_EQ(status, 0) << "failed (is the program installed? scripts/setup.sh installs it): " << command;
}

// The raw two's-complement integer of a word.
template <typename T>
mpz_class rawOf(const T& word) {
  // The holder takes the word's own length and integer length, so the assignment neither rounds
  // nor cuts bits. A type other than sc_fix is taken as unsigned: 16 set bits give -1 for sc_fix
  // and 65535 for sc_ufix.
  if constexpr (std::is_same_v<T, sc_fix>) {
    OSRL_Signed holder(word.wl(), word.iwl());
    holder.value = word;
    return asRaw(&holder);
  } else {
    OSRL_Unsigned holder(word.wl(), word.iwl());
    holder.value = word;
    return asRaw(&holder);
  }
}

// The integer of `width` bytes of the image from `offset`, most significant
// first, read as a two's-complement number when signed.
mpz_class bytesValue(const std::vector<unsigned char>& image, std::size_t offset, int width, bool isSigned) {
  mpz_class v = 0;
  // The bytes 0x12, 0x34 give 18, then 18 * 256 + 52 = 4660. The caller must keep offset + width
  // within the image.
  for (int i = 0; i < width; ++i) v = v * 256 + image[offset + static_cast<std::size_t>(i)];
  // For one signed byte the limit is 128: 0x7f stays 127, while 0x80 becomes 128 - 256 = -128.
  if (isSigned && v >= power2(8 * width - 1)) v -= power2(8 * width);
  return v;
}

// Gives each test its own simulated host, whose console collects the reader's warnings. A test
// that reads several files compares the sum of their output unless it clears the console in
// between.
class Hex : public ::testing::Test {
protected:
  Hex() : scope_(host_) {}
  template <typename T>
  std::unique_ptr<CIHex<T>> read(const std::string& path, std::uint64_t words, int wl, int iwl) {
    // The zero word carries the block's word format to the reader. "model/ram" is the block name
    // that the expected messages start with.
    T zero(wl, iwl);
    zero = 0;
    return std::make_unique<CIHex<T>>(path, "model/ram", words, zero);
  }
  // host_ must stay declared before scope_: scope_ is built from it and has to be destroyed first.
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

// srec_cat with N bytes per record writes byte addresses 0, N, 2N, ..., which
// the reader takes as word addresses: word kN holds bytes kN to kN + N - 1.
TEST_F(Hex, RecordsOfOneToFourBytesFromSrecCat) {
  Folder folder("srec");
  for (int n = 1; n <= 4; ++n) {
    for (bool isSigned : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + " bytes, " + (isSigned ? "signed" : "unsigned"));
      std::string image = folder.file("image" + std::to_string(n) + ".bin");
      std::string hex = folder.file("image" + std::to_string(n) + ".hex");
      // A multiple of n makes all 61 records full, so no shorter last record disturbs the expected
      // width.
      std::size_t size = static_cast<std::size_t>(n) * 61;
      std::vector<unsigned char> bytes = writeImage(image, size, 300u + static_cast<unsigned>(n));
      run("srec_cat " + image + " -binary -o " + hex + " -intel -obs=" + std::to_string(n));
      // The last record starts at address 60n, so the block needs 60n + 1 words. For n = 4 that is
      // 244 - 4 + 1 = 241 words, the last at address 240.
      std::uint64_t words = size - static_cast<std::size_t>(n) + 1;
      host_.clearConsole();
      // The signed and unsigned readers are different types, hence the generic lambda. A failed
      // ASSERT in it leaves the lambda, not the test.
      auto check = [&](const auto& reader) {
        ASSERT_EQ(reader->words.size(), words);
        for (std::size_t i = 0; i < words; ++i) {
          // Addresses between two records are not in the file and must stay zero: with n = 3, word
          // 3 holds bytes 3 to 5 and words 4 and 5 are zero.
          mpz_class expected = i % static_cast<std::size_t>(n) == 0 ? bytesValue(bytes, i, n, isSigned) : mpz_class(0);
          ASSERT_EQ(rawOf(reader->words[i]), expected) << "word " << i;
        }
      };
      if (isSigned) {
        // Four integer bits put the binary point inside the word. The expected integers take no
        // account of it, so this checks that the file's bits are stored as a raw pattern and not
        // as a number.
        check(read<sc_fix>(hex, words, 8 * n, 4));
      } else {
        check(read<sc_ufix>(hex, words, 8 * n, 8 * n));
      }
      EXPECT_EQ(host_.console(), "") << "a complete file of the block's width";
    }
  }
}

// 70,000 bytes one per record: srec_cat inserts an extended linear address
// record before byte 65,536. The word-count warning takes the largest address
// from the 16-bit field alone.
TEST_F(Hex, ExtendedLinearAddressesFromSrecCat) {
  Folder folder("srec_big");
  std::string image = folder.file("big.bin"), hex = folder.file("big.hex");
  std::vector<unsigned char> bytes = writeImage(image, 70000, 77);
  run("srec_cat " + image + " -binary -o " + hex + " -intel -obs=1");
  auto reader = read<sc_ufix>(hex, 70000, 8, 8);
  // Word 65536 comes from a record whose own address field is 0 again, after an upper address of
  // 1: 1 * 65536 + 0. Comparing all 70000 words shows that the upper address is applied.
  for (std::size_t i = 0; i < 70000; ++i) ASSERT_EQ(rawOf(reader->words[i]), bytes[i]) << "word " << i;
  // The highest address field is 65535, which gives the 65536 words of the message although the
  // block was filled completely.
  EXPECT_EQ(host_.console(), warning("model/ram: Initialization file " + hex +
                                     " only contains 65536 words; expecting 70000.\nThe number of words in the "
                                     "initialization hex file should be equal to that specified for block.\n"));
}

// objcopy's 16-byte records into a 128-bit block; over 64 KiB it writes an
// extended segment address record, which is refused at its line.
TEST_F(Hex, SixteenByteRecordsFromObjcopy) {
  Folder folder("objcopy");
  std::string image = folder.file("o.bin"), hex = folder.file("o.hex");
  std::vector<unsigned char> bytes = writeImage(image, 16 * 40, 5);
  run("objcopy -I binary -O ihex " + image + " " + hex);
  // The 40 records start at 0, 16, ..., 624, so the block has 625 words.
  std::uint64_t words = 16 * 39 + 1;
  for (bool isSigned : {false, true}) {
    auto check = [&](const auto& reader) {
      for (std::size_t i = 0; i < words; ++i) {
        mpz_class expected = i % 16 == 0 ? bytesValue(bytes, i, 16, isSigned) : mpz_class(0);
        ASSERT_EQ(rawOf(reader->words[i]), expected) << "word " << i;
      }
    };
    if (isSigned) {
      check(read<sc_fix>(hex, words, 128, 100));
    } else {
      check(read<sc_ufix>(hex, words, 128, 128));
    }
  }
  // The console was not cleared between the two reads, so this covers the signed and the unsigned
  // one.
  EXPECT_EQ(host_.console(), "");

  std::string big = folder.file("big.bin"), bigHex = folder.file("big.hex");
  writeImage(big, 70000, 6);
  run("objcopy -I binary -O ihex " + big + " " + bigHex);
  // Line 4097: the record after 4096 records of 16 bytes.
  std::ifstream lines(bigHex);
  std::string line;
  // The first 4096 records cover 4096 * 16 = 65536 bytes. After the loop, line holds the record
  // that follows them.
  for (int i = 0; i < 4097; ++i) std::getline(lines, line);
  // The colon, two digits of byte count and four of address come first, so the record type is at
  // characters 7 and 8.
  ASSERT_EQ(line.substr(7, 2), "02") << "objcopy wrote an extended segment address record at line 4097";
  // The data records before that line go up to address 65520, so a block of 65536 words raises no
  // range message first.
  EXPECT_EQ(raised([&] { read<sc_ufix>(bigHex, 65536, 128, 128); }),
            "model/ram: Unsupported record type found in " + bigHex + ", line number 4097");
}

// Each kind of record with one checksum digit changed raises its own error.
TEST_F(Hex, ChangedChecksumDigits) {
  Folder folder("checksum");
  std::string image = folder.file("c.bin"), hex = folder.file("c.hex");
  writeImage(image, 8, 9);
  run("srec_cat " + image + " -binary -o " + hex + " -intel -obs=2");
  std::vector<std::string> lines;
  {
    std::ifstream in(hex);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // The rows below pick records by position, so the test first makes sure that the first and last
  // lines are of the expected types.
  ASSERT_EQ(lines.front().substr(7, 2), "04") << "srec_cat starts with an extended linear address record";
  ASSERT_EQ(lines.back().substr(7, 2), "01");
  struct Row {
    std::size_t line;
    std::string message;
  };
  const Row rows[] = {
      {0, "model/ram: Invalid checksum while reading Extended Linear Address Record (HEX386) "},
      {2, "model/ram: Invalid checksum while reading "},
      {lines.size() - 1, "model/ram: Invalid checksum while reading last record in "},
  };
  for (const Row& row : rows) {
    // Works on a copy, so that each row has one wrong checksum and the other records stay correct.
    std::vector<std::string> changed = lines;
    std::string& l = changed[row.line];
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    // The line end is stripped by now, so the last character is the low digit of the checksum.
    char& digit = l.back();
    // Takes the next hexadecimal digit, with 9 going to A and F to 0, so the result is a valid
    // digit that differs from the old one. This relies on upper-case digits in the file.
    digit = digit == 'F' ? '0' : (digit == '9' ? 'A' : static_cast<char>(digit + 1));
    std::string text;
    for (const std::string& c : changed) text += c + "\n";
    std::string path = folder.file("changed.hex");
    writeFile(path, text);
    // Index 2 is the third line of the file. Of the three messages, the one for a data record is
    // expected to give a line number.
    std::string expected = row.message + path + (row.line == 2 ? ", line number 3" : "");
    EXPECT_EQ(raised([&] { read<sc_ufix>(path, 7, 16, 16); }), expected);
  }
}

// ------------------------------------------------------------ small files

// A record with its checksum: byte count, address, type and data.
std::string record(int type, unsigned address, const std::vector<unsigned>& data) {
  // The checksum covers the count, both address bytes, the type and the data. Address and data
  // values must fit 16 and 8 bits, or the fields printed below get too wide.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xff) + static_cast<unsigned>(type);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string text = buffer;
  for (unsigned byte : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    text += buffer;
    sum += byte;
  }
  // The two's complement of the sum's low byte makes all bytes of the record add up to 0 modulo
  // 256. For data(0, {1}) the sum is 2 and the record is ":0100000001FE". The outer mask turns
  // 0x100 into 00 when the low byte is 0.
  std::snprintf(buffer, sizeof buffer, "%02X", (0x100 - (sum & 0xff)) & 0xff);
  return text + buffer;
}

std::string data(unsigned address, std::vector<unsigned> bytes) { return record(0, address, bytes); }
// The end-of-file record: count 0, address 0 and type 1 add up to 1, so its checksum is FF.
const std::string kEnd = ":00000001FF";

TEST_F(Hex, SmallFiles) {
  Folder folder("small");
  const std::string F = "@";  // the file's path in the expected texts
  const std::string head = "model/ram: ";
  const std::string countTail = ".\nThe number of words in the initialization hex file should be equal to that "
                                "specified for block.\n";
  const std::string addressTail = ".\nThe largest address specified in the initialization hex file must be within the "
                                  "number of words specified for the block. The usual cause for this error is that "
                                  "the number of words in the initialization hex file is greater than, rather than "
                                  "equal to, that specified for block. \n";
  struct Row {
    std::string title;
    std::vector<std::string> lines;
    // Serves as both the word length and the integer length, so the words are whole numbers.
    int wl;
    bool isSigned;
    // The size of the block asked for, and the number of words the reader must hold after a read
    // without an error.
    std::uint64_t words;
    std::map<std::size_t, long> set;  // the words set (raw), all others zero
    // Warnings go to the console and leave the read successful, while an error is the text of the
    // exception that ends it. "@" stands for the path in both.
    std::string console;
    std::string error;
  };
  // An address equal to the word count gives a warning and ends the read there: the later record
  // for address 1 is ignored and word 1 stays 0. Too wide data keeps its low bits, 0x1234 becoming
  // 0x34 in 8 bits. Upper address 1 with address 5 is word 65536 + 5 = 65541, which fits 65542
  // words but not 65541; the count warning still says 6, from the field alone.
  const Row rows[] = {
      {"complete words", {data(0, {1}), data(1, {2}), data(2, {0xfe}), data(3, {4}), kEnd}, 8, false, 4,
       {{0, 1}, {1, 2}, {2, 254}, {3, 4}}, "", ""},
      {"lower-case digits, line ends CR LF, and lines that are no records",
       {"some comment", ":0100000011EE\r", "", ":01000100AB53\r", ":00000001ff\r"}, 8, false, 2, {{0, 0x11}, {1, 0xab}}, "", ""},
      {"largest address n - 3", {data(0, {1}), data(1, {2}), data(5, {6}), kEnd}, 8, false, 8, {{0, 1}, {1, 2}, {5, 6}},
       warning(head + "Initialization file @ only contains 6 words; expecting 8" + countTail), ""},
      {"an address at n stops the read", {data(0, {1}), "no record", data(4, {9}), data(1, {7})}, 8, false, 4, {{0, 1}},
       warning(head + "Address is out of range while reading initialization hex file @, line number 3" + addressTail),
       ""},
      {"8-bit records for a 12-bit block", {data(0, {0xff}), data(1, {0x80}), kEnd}, 12, false, 2, {{0, 0xff}, {1, 0x80}},
       warning(head + "The data width specified in initialization hex file @ is 8, but the requested data width on the "
                      "block is 12. The remaining 4 memory bits may be removed by synthesis, which may affect your "
                      "design. Make sure hex file and memory block data widths match.\n"),
       ""},
      {"16-bit records for an 8-bit block", {data(0, {0x12, 0x34}), data(1, {0xab, 0xcd}), kEnd}, 8, false, 2,
       {{0, 0x34}, {1, 0xcd}},
       warning(head + "The data width specified in initialization hex file @ is 16, but the requested data width on "
                      "the block is 8. "),
       ""},
      {"all bits set, signed", {data(0, {0xff, 0xff}), kEnd}, 16, true, 1, {{0, -1}}, "", ""},
      {"all bits set, unsigned", {data(0, {0xff, 0xff}), kEnd}, 16, false, 1, {{0, 65535}}, "", ""},
      {"two data bytes for a 1-bit block", {"x", data(0, {0, 1}), kEnd}, 1, false, 1, {}, "",
       head + "Data is out of range while reading initialization hex file @, line number 2"},
      {"no end-of-file record", {data(0, {1}), data(1, {2})}, 8, false, 2, {}, "", head + "Error reading file @"},
      {"the end-of-file record's checksum", {data(0, {1}), ":00000001FE"}, 8, false, 1, {}, "",
       head + "Invalid checksum while reading last record in @"},
      {"a data record's checksum", {data(0, {1}), ":0100010002FB"}, 8, false, 2, {}, "",
       head + "Invalid checksum while reading @, line number 2"},
      {"extended segment address record", {data(0, {1}), record(2, 0, {0x10, 0}), kEnd}, 8, false, 1, {}, "",
       head + "Unsupported record type found in @, line number 2"},
      {"extended linear address 1, address 5", {record(4, 0, {0, 1}), data(5, {0x5a}), kEnd}, 8, false, 65542,
       {{65541, 0x5a}}, warning(head + "Initialization file @ only contains 6 words; expecting 65542" + countTail), ""},
      {"extended linear address beyond the block", {record(4, 0, {0, 1}), data(5, {0x5a}), kEnd}, 8, false, 65541, {},
       "", "invalid vector<T> subscript"},
      {"a line longer than 4096 characters", {":" + std::string(4096, '0'), kEnd}, 8, false, 1, {}, "",
       head + "Error reading file @"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    std::string path = folder.file("small.hex");
    std::string text;
    for (const std::string& l : row.lines) text += l + "\n";
    writeFile(path, text);
    auto withPath = [&](std::string s) {
      // Each search starts from the front again, so the path itself must not contain "@", or the
      // loop would not end.
      for (std::size_t at; (at = s.find(F)) != std::string::npos;) s.replace(at, 1, path);
      return s;
    };
    host_.clearConsole();
    std::string error;
    std::vector<mpz_class> words;
    // The raw values are copied out inside the try because the reader lives only there. After an
    // exception, error holds its text for the comparison below.
    try {
      if (row.isSigned) {
        auto reader = read<sc_fix>(path, row.words, row.wl, row.wl);
        for (const auto& w : reader->words) words.push_back(rawOf(w));
      } else {
        auto reader = read<sc_ufix>(path, row.words, row.wl, row.wl);
        for (const auto& w : reader->words) words.push_back(rawOf(w));
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Both texts are compared for every row, so a row with a warning also shows that nothing was
    // thrown, and a row with an error that nothing was printed.
    EXPECT_EQ(error, withPath(row.error));
    EXPECT_EQ(host_.console(), withPath(row.console));
    if (!row.error.empty()) continue;
    ASSERT_EQ(words.size(), row.words);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // A word not listed in the row must be zero, which also catches data stored at a wrong
      // address.
      auto it = row.set.find(i);
      ASSERT_EQ(words[i], it == row.set.end() ? mpz_class(0) : mpz_class(it->second)) << "word " << i;
    }
  }
  EXPECT_EQ(raised([&] { read<sc_ufix>(folder.file("missing.hex"), 4, 8, 8); }),
            head + "Can't open file " + folder.file("missing.hex") + " for reading");
}

// A record line shorter than its fields announce is refused at each field
// (its byte count, address, type, data and checksum); so is a character that
// is no hexadecimal digit.
TEST_F(Hex, RecordsCutShort) {
  Folder folder("short");
  // The sum is 0x16A, so the checksum is 96 and the full record has 15 characters.
  const std::string full = data(0x0102, {0xaa, 0xbb});  // ":02010200AABB.."
  std::string path = folder.file("short.hex");
  // The cuts fall after the colon, inside the count, before the address, inside the address (3 of
  // 4 digits), inside the type, inside the first and second data bytes, and inside the checksum.
  for (std::size_t length : {1u, 2u, 3u, 6u, 8u, 10u, 12u, 14u}) {
    SCOPED_TRACE(full.substr(0, length));
    writeFile(path, "comment\n" + full.substr(0, length) + "\n" + kEnd + "\n");
    EXPECT_EQ(raised([&] { read<sc_ufix>(path, 1024, 16, 16); }),
              "model/ram: Record too short while reading " + path + ", line number 2");
  }
  // The G is the second digit of the type. With a 0 in its place the record would be correct,
  // checksum included.
  writeFile(path, ":0100000G01FE\n" + kEnd + "\n");
  EXPECT_EQ(raised([&] { read<sc_ufix>(path, 4, 8, 8); }),
            "model/ram: Invalid hexadecimal digit while reading " + path + ", line number 1");
}

} // namespace storage_hex_test
