/*
 * Reads Intel HEX text into a sparse map from byte address to value, then packs those bytes into
 * memory words. Decode checks the form of one line, ReadIhex interprets the record types and
 * tracks the base address, and LoadWords lays the bytes out by word width. Problems travel upwards
 * as text, with the empty string meaning success.
 */
#include "vexl/ihex.h"

#include <fstream>

namespace tarv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One record line (without its line end) into bytes; the empty text when
// it is well formed.
std::string Decode(const std::string& line, std::vector<uint8_t>& record) {
  if (line.empty() || line[0] != ':') return "no record mark";
  if ((line.size() - 1) % 2 != 0) return "odd number of digits";
  record.clear();
  for (size_t i = 1; i + 1 < line.size(); i += 2) {
    const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) return "not a hexadecimal digit";
    record.push_back(uint8_t(hi * 16 + lo));
  }
  if (record.size() < 5) return "record too short";
  // The 5 fixed bytes are the count, two offset bytes, the type and the checksum, so a record with
  // 16 data bytes has 21.
  if (record.size() != size_t(record[0]) + 5) return "length does not match the byte count";
  // The checksum byte is included, so a well-formed record sums to 0 modulo 256.
  unsigned sum = 0;
  for (uint8_t b : record) sum += b;
  if ((sum & 0xFFu) != 0) return "checksum";
  return std::string();
}

} // namespace

std::string ReadIhex(const std::string& path, std::map<uint64_t, uint8_t>& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return "missing";
  std::string line;
  std::vector<uint8_t> record;
  uint64_t base = 0;
  int number = 0;
  bool ended = false;
  // Drops the bytes gathered so far, so a failed read never leaves a partial image in the map.
  auto fail = [&](const std::string& why) {
    bytes.clear();
    return "line " + std::to_string(number) + ": " + why;
  };
  while (!ended && std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    const std::string problem = Decode(line, record);
    if (!problem.empty()) return fail(problem);
    const unsigned count = record[0];
    const unsigned offset = unsigned(record[1]) << 8 | record[2];
    const unsigned type = record[3];
    const uint8_t* data = record.data() + 4;
    switch (type) {
    case 0x00:
      // A later record overwrites earlier bytes at the same address. The sum is 64-bit and does
      // not wrap at 64 KiB.
      for (unsigned i = 0; i < count; ++i) bytes[base + offset + i] = data[i];
      break;
    case 0x01:
      if (count != 0) return fail("end-of-file record with data");
      ended = true;
      break;
    case 0x02:
    case 0x04: {
      if (count != 2) return fail("address record of " + std::to_string(count) + " bytes");
      const uint64_t value = uint64_t(data[0]) << 8 | data[1];
      // For data bytes 12 34, type 02 gives base 0x12340 and type 04 gives 0x12340000.
      base = type == 0x02 ? value * 16u : value << 16;
      break;
    }
    case 0x03:
    case 0x05:
      if (count != 4) return fail("start address record of " + std::to_string(count) + " bytes");
      break;
    default: return fail("record type " + std::to_string(type));
    }
  }
  if (!ended) return fail("no end-of-file record");
  return std::string();
}

std::string LoadWords(const std::string& path, int width, int numwords, std::vector<vexl::Value>& words) {
  words.assign(size_t(numwords < 0 ? 0 : numwords), vexl::Value(width));
  std::map<uint64_t, uint8_t> bytes;
  const std::string problem = ReadIhex(path, bytes);
  // On a read failure the words keep their initial Value(width), and the vector still has its full
  // length.
  if (!problem.empty()) return problem;
  const uint64_t perWord = uint64_t((width + 7) / 8);
  const uint64_t total = perWord * uint64_t(words.size());
  for (const auto& [address, byte] : bytes) {
    // The map is ordered by address, so every later byte lies outside the memory too.
    if (address >= total) break;
    vexl::Value& w = words[size_t(address / perWord)];
    // The lowest address holds the least significant byte. For width 12 a word takes 2 bytes, so
    // address 5 falls in word 2 with shift 8.
    const int shift = int(address % perWord) * 8;
    w.words[size_t(shift / 32)] |= uint32_t(byte) << (shift % 32);
    w.mask();
  }
  // Only the highest address counts, so gaps below it go unreported. The words stay filled even
  // when the "shorter" message is returned.
  const uint64_t end = bytes.empty() ? 0 : bytes.rbegin()->first + 1;
  if (end < total) return "shorter than the memory: " + std::to_string(end) + " of " + std::to_string(total) + " bytes";
  return std::string();
}

} // namespace tarv
