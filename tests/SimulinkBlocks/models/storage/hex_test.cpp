// The reader of IHEX memory-initialisation files: files that objcopy writes
// from seeded binary images (and files with shorter records cut from them), and
// a table of small files written here with every message of the format.

#include "models/storage/CIHex.h"
#include "storage_test_support.h"

#include "limited_child.h"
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
  explicit Folder(const std::string& name)
      : path_(fs::path(::testing::TempDir()) / ("pendric_hex_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  fs::path path_;
};

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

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
  int status = std::system((command + " 2>&1").c_str());
  ASSERT_EQ(status, 0) << "failed (is the program installed? scripts/setup.sh installs it): " << command;
}

// The raw two's-complement integer of a word.
template <typename T>
mpz_class rawOf(const T& word) {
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
  for (int i = 0; i < width; ++i) v = v * 256 + image[offset + static_cast<std::size_t>(i)];
  if (isSigned && v >= power2(8 * width - 1)) v -= power2(8 * width);
  return v;
}

class Hex : public ::testing::Test {
protected:
  Hex() : scope_(host_) {}
  template <typename T>
  std::unique_ptr<CIHex<T>> read(const std::string& path, std::uint64_t words, int wl, int iwl) {
    T zero(wl, iwl);
    zero = 0;
    return std::make_unique<CIHex<T>>(path, "model/ram", words, zero);
  }
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

// A record with its checksum: byte count, address, type and data.
std::string record(int type, unsigned address, const std::vector<unsigned>& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xff) + static_cast<unsigned>(type);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string text = buffer;
  for (unsigned byte : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    text += buffer;
    sum += byte;
  }
  std::snprintf(buffer, sizeof buffer, "%02X", (0x100 - (sum & 0xff)) & 0xff);
  return text + buffer;
}

std::string data(unsigned address, std::vector<unsigned> bytes) { return record(0, address, bytes); }
const std::string kEnd = ":00000001FF";

// The lines of a text file, without their line ends.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The record type of a record line, as its two digits.
std::string typeOf(const std::string& line) { return line.size() < 9 ? "" : line.substr(7, 2); }

// objcopy writes the data of a binary image in records of 16 bytes; files with
// records of `n` bytes are derived from its file here. The data bytes of each
// run of data records (objcopy writes a run at consecutive addresses; any other
// record ends it) are joined and cut again into records of `n` bytes at byte
// addresses a, a + n, a + 2n, ..., a being the run's first address. Every other
// record keeps its place, and each new record gets its own checksum. Each of
// objcopy's records is checked on the way: its length, its checksum and that
// its address follows on from the record before it in the run.
std::string cutIntoRecordsOf(const std::string& hexPath, unsigned n) {
  std::string text;
  std::vector<unsigned> run;
  unsigned runAddress = 0;
  auto endRun = [&] {
    EXPECT_EQ(run.size() % n, 0u) << "a run of data ends inside a record of " << n << " bytes";
    EXPECT_LE(runAddress + run.size(), 0x10000u) << "a run goes past its 64 KiB segment";
    for (std::size_t at = 0; at < run.size(); at += n) {
      std::vector<unsigned> piece(run.begin() + static_cast<std::ptrdiff_t>(at),
                                  run.begin() + static_cast<std::ptrdiff_t>(std::min(run.size(), at + n)));
      text += record(0, runAddress + static_cast<unsigned>(at), piece) + "\n";
    }
    run.clear();
  };
  for (const std::string& line : linesOf(hexPath)) {
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) {
      ADD_FAILURE() << "not a record: " << line;
      continue;
    }
    auto byteAt = [&](std::size_t position) {
      return static_cast<unsigned>(std::stoul(line.substr(position, 2), nullptr, 16));
    };
    unsigned count = byteAt(1), address = byteAt(3) << 8 | byteAt(5), type = byteAt(7);
    EXPECT_EQ(line.size(), 11 + 2 * count) << line;
    unsigned sum = 0;
    for (std::size_t p = 1; p < line.size(); p += 2) sum += byteAt(p);
    EXPECT_EQ(sum & 0xff, 0u) << "checksum of " << line;
    if (type != 0) {
      endRun();
      text += line + "\n";
      continue;
    }
    if (run.empty()) runAddress = address;
    EXPECT_EQ(address, runAddress + run.size()) << line;
    for (unsigned i = 0; i < count; ++i) run.push_back(byteAt(9 + 2 * i));
  }
  endRun();
  return text;
}

// The command that writes a binary image as IHEX with objcopy, the image's
// first byte at byte address `address`.
std::string objcopyCommand(const std::string& image, const std::string& hex, unsigned address = 0) {
  std::string command = "objcopy -I binary -O ihex ";
  // Moving the section only, not the whole file, so that objcopy writes no
  // start address record.
  if (address != 0) command += "--change-section-address .data+" + std::to_string(address) + " ";
  return command + image + " " + hex;
}

// objcopy's records cut into records of N bytes (see cutIntoRecordsOf) have
// byte addresses 0, N, 2N, ..., which the reader takes as word addresses:
// word kN holds bytes kN to kN + N - 1.
TEST_F(Hex, RecordsOfOneToFourBytesCutFromObjcopyRecords) {
  Folder folder("short_records");
  for (unsigned n = 1; n <= 4; ++n) {
    std::string image = folder.file("image" + std::to_string(n) + ".bin");
    std::string written = folder.file("image" + std::to_string(n) + ".objcopy.hex");
    std::string hex = folder.file("image" + std::to_string(n) + ".hex");
    std::size_t size = n * 61;
    std::vector<unsigned char> bytes = writeImage(image, size, 300u + n);
    run(objcopyCommand(image, written));
    writeFile(hex, cutIntoRecordsOf(written, n));
    ASSERT_EQ(linesOf(hex).size(), 61u + 1) << "61 records of " << n << " bytes and the end-of-file record";
    std::uint64_t words = size - n + 1;
    for (bool isSigned : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + " bytes, " + (isSigned ? "signed" : "unsigned"));
      host_.clearConsole();
      auto check = [&](const auto& reader) {
        ASSERT_EQ(reader->words.size(), words);
        for (std::size_t i = 0; i < words; ++i) {
          mpz_class expected = i % n == 0 ? bytesValue(bytes, i, static_cast<int>(n), isSigned) : mpz_class(0);
          ASSERT_EQ(rawOf(reader->words[i]), expected) << "word " << i;
        }
      };
      if (isSigned) {
        check(read<sc_fix>(hex, words, 8 * static_cast<int>(n), 4));
      } else {
        check(read<sc_ufix>(hex, words, 8 * static_cast<int>(n), 8 * static_cast<int>(n)));
      }
      EXPECT_EQ(host_.console(), "") << "a complete file of the block's width";
    }
  }
}

// objcopy writes extended linear address records only for addresses from
// 1 MiB on (below that it writes extended segment address records), so the
// 70,000-byte image is placed at 1 MiB: an extended linear address record
// (upper address 0x0010) comes before the first record and another (0x0011)
// before byte 65,536. Its 16-byte records are read into a 128-bit block; the
// same file cut into records of one byte is read into an 8-bit block, where
// word 1 Mi + i holds byte i. The word-count warning takes the largest address
// from the 16-bit field alone.
TEST_F(Hex, ExtendedLinearAddressesFromObjcopy) {
  Folder folder("linear");
  std::string image = folder.file("big.bin"), hex = folder.file("big.hex"), cut = folder.file("big1.hex");
  const std::size_t size = 70000, base = 0x100000;
  std::vector<unsigned char> bytes = writeImage(image, size, 77);
  run(objcopyCommand(image, hex, base));
  std::vector<std::string> lines = linesOf(hex);
  ASSERT_EQ(lines.size(), 1 + 4096 + 1 + (size - 65536) / 16 + 1);
  EXPECT_EQ(lines[0], record(4, 0, {0x00, 0x10}));
  EXPECT_EQ(lines[1 + 4096], record(4, 0, {0x00, 0x11}));
  EXPECT_EQ(lines.back(), kEnd);
  const std::string countTail = ".\nThe number of words in the initialization hex file should be equal to that "
                                "specified for block.\n";
  {
    SCOPED_TRACE("16-byte records");
    const std::uint64_t words = base + size - 15;
    host_.clearConsole();
    auto reader = read<sc_ufix>(hex, words, 128, 128);
    for (std::size_t i = 0; i < base; ++i) ASSERT_TRUE(reader->words[i].is_zero()) << "word " << i;
    for (std::size_t i = 0; i + base < words; ++i) {
      mpz_class expected = i % 16 == 0 ? bytesValue(bytes, i, 16, false) : mpz_class(0);
      ASSERT_EQ(rawOf(reader->words[base + i]), expected) << "word " << base + i;
    }
    EXPECT_EQ(host_.console(), warning("model/ram: Initialization file " + hex + " only contains 65521 words; expecting " +
                                       std::to_string(words) + countTail));
  }
  {
    SCOPED_TRACE("records of one byte");
    writeFile(cut, cutIntoRecordsOf(hex, 1));
    const std::uint64_t words = base + size;
    host_.clearConsole();
    auto reader = read<sc_ufix>(cut, words, 8, 8);
    for (std::size_t i = 0; i < base; ++i) ASSERT_TRUE(reader->words[i].is_zero()) << "word " << i;
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(rawOf(reader->words[base + i]), bytes[i]) << "word " << base + i;
    EXPECT_EQ(host_.console(), warning("model/ram: Initialization file " + cut + " only contains 65536 words; expecting " +
                                       std::to_string(words) + countTail));
  }
}

// objcopy's 16-byte records into a 128-bit block; over 64 KiB it writes an
// extended segment address record, which is refused at its line.
TEST_F(Hex, SixteenByteRecordsFromObjcopy) {
  Folder folder("objcopy");
  std::string image = folder.file("o.bin"), hex = folder.file("o.hex");
  std::vector<unsigned char> bytes = writeImage(image, 16 * 40, 5);
  run(objcopyCommand(image, hex));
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
  EXPECT_EQ(host_.console(), "");

  std::string big = folder.file("big.bin"), bigHex = folder.file("big.hex");
  writeImage(big, 70000, 6);
  run(objcopyCommand(big, bigHex));
  // Line 4097: the record after 4096 records of 16 bytes.
  std::ifstream lines(bigHex);
  std::string line;
  for (int i = 0; i < 4097; ++i) std::getline(lines, line);
  ASSERT_EQ(line.substr(7, 2), "02") << "objcopy wrote an extended segment address record at line 4097";
  EXPECT_EQ(raised([&] { read<sc_ufix>(bigHex, 65536, 128, 128); }),
            "model/ram: Unsupported record type found in " + bigHex + ", line number 4097");
}

// Each kind of record with one checksum digit changed raises its own error.
// objcopy writes the 48-byte image placed at 1 MiB as an extended linear
// address record, three data records and the end-of-file record.
TEST_F(Hex, ChangedChecksumDigits) {
  Folder folder("checksum");
  std::string image = folder.file("c.bin"), hex = folder.file("c.hex");
  writeImage(image, 48, 9);
  run(objcopyCommand(image, hex, 0x100000));
  std::vector<std::string> lines = linesOf(hex);
  ASSERT_EQ(lines.size(), 5u);
  ASSERT_EQ(lines.front(), record(4, 0, {0x00, 0x10})) << "objcopy starts with an extended linear address record";
  ASSERT_EQ(typeOf(lines[2]), "00");
  ASSERT_EQ(lines.back(), kEnd);
  const std::uint64_t words = 0x100000 + 33;
  EXPECT_EQ(raised([&] { read<sc_ufix>(hex, words, 128, 128); }), "") << "the file as objcopy wrote it";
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
    std::vector<std::string> changed = lines;
    char& digit = changed[row.line].back();
    digit = digit == 'F' ? '0' : (digit == '9' ? 'A' : static_cast<char>(digit + 1));
    std::string text;
    for (const std::string& c : changed) text += c + "\n";
    std::string path = folder.file("changed.hex");
    writeFile(path, text);
    std::string expected = row.message + path + (row.line == 2 ? ", line number 3" : "");
    EXPECT_EQ(raised([&] { read<sc_ufix>(path, words, 128, 128); }), expected);
  }
}

// ------------------------------------------------------------ small files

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
    int wl;
    bool isSigned;
    std::uint64_t words;
    std::map<std::size_t, long> set;  // the words set (raw), all others zero
    std::string console;
    std::string error;
  };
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
      // The line limit: 4096 characters are read, 4097 are not.
      {"a line of 4096 characters", {std::string(4096, 'c'), data(0, {7}), kEnd}, 8, false, 1, {{0, 7}}, "", ""},
      {"a record line padded to 4096 characters", {data(0, {7}) + std::string(4096 - 13, ' '), kEnd}, 8, false, 1,
       {{0, 7}}, "", ""},
      {"a line of 4097 characters", {std::string(4097, 'c'), data(0, {7}), kEnd}, 8, false, 1, {}, "",
       head + "Error reading file @"},
      // As many data bytes as the block has bits is the most a record holds.
      {"one data byte for a 1-bit block", {data(0, {1}), kEnd}, 1, false, 1, {{0, 1}},
       warning(head + "The data width specified in initialization hex file @ is 8, but the requested data width on "
                      "the block is 1. "),
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    std::string path = folder.file("small.hex");
    std::string text;
    for (const std::string& l : row.lines) text += l + "\n";
    writeFile(path, text);
    auto withPath = [&](std::string s) {
      for (std::size_t at; (at = s.find(F)) != std::string::npos;) s.replace(at, 1, path);
      return s;
    };
    host_.clearConsole();
    std::string error;
    std::vector<mpz_class> words;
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
    EXPECT_EQ(error, withPath(row.error));
    EXPECT_EQ(host_.console(), withPath(row.console));
    if (!row.error.empty()) continue;
    ASSERT_EQ(words.size(), row.words);
    for (std::size_t i = 0; i < words.size(); ++i) {
      auto it = row.set.find(i);
      ASSERT_EQ(words[i], it == row.set.end() ? mpz_class(0) : mpz_class(it->second)) << "word " << i;
    }
  }
  EXPECT_EQ(raised([&] { read<sc_ufix>(folder.file("missing.hex"), 4, 8, 8); }),
            head + "Can't open file " + folder.file("missing.hex") + " for reading");
}

// A line longer than the limit is refused as soon as the limit is passed:
// a file that is one line of a gigabyte (a sparse file of NUL bytes) is
// refused in a child that may add no more than 64 MB of memory, and so is
// one whose over-long line follows good records.
TEST_F(Hex, ALongLineIsRefusedBeforeItIsReadWhole) {
  Folder folder("long_line");
  const std::string huge = folder.file("huge.hex");
  const std::string late = folder.file("late.hex");
  std::ofstream(huge).close();
  fs::resize_file(huge, std::uintmax_t(1) << 30);
  writeFile(late, data(0, {1}) + "\n" + data(1, {2}) + "\n");
  fs::resize_file(late, fs::file_size(late) + (std::uintmax_t(1) << 30));
  for (const std::string& path : {huge, late}) {
    const ketrel_limits::ChildResult r = ketrel_limits::RunLimited(
        [&]() -> std::string {
          const std::string error = raised([&] { read<sc_ufix>(path, 4, 8, 8); });
          const std::string expected = "model/ram: Error reading file " + path;
          return error == expected ? "" : "raised '" + error + "'";
        },
        20, 64);
    EXPECT_TRUE(r.Clean()) << path << ": " << r.Describe();
  }
}

// A record line shorter than its fields announce is refused at each field
// (its byte count, address, type, data and checksum); so is a character that
// is no hexadecimal digit.
TEST_F(Hex, RecordsCutShort) {
  Folder folder("short");
  const std::string full = data(0x0102, {0xaa, 0xbb});  // ":02010200AABB.."
  std::string path = folder.file("short.hex");
  for (std::size_t length : {1u, 2u, 3u, 6u, 8u, 10u, 12u, 14u}) {
    SCOPED_TRACE(full.substr(0, length));
    writeFile(path, "comment\n" + full.substr(0, length) + "\n" + kEnd + "\n");
    EXPECT_EQ(raised([&] { read<sc_ufix>(path, 1024, 16, 16); }),
              "model/ram: Record too short while reading " + path + ", line number 2");
  }
  writeFile(path, ":0100000G01FE\n" + kEnd + "\n");
  EXPECT_EQ(raised([&] { read<sc_ufix>(path, 4, 8, 8); }),
            "model/ram: Invalid hexadecimal digit while reading " + path + ", line number 1");
}

} // namespace storage_hex_test
