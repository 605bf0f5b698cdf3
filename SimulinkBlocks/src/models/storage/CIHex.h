#pragma once
// The reader of the IHEX memory-initialisation files that the RAM block takes
// its contents from. The whole file is read by the constructor, for one
// block: one memory word of the block's data type per word address.
//
// A line that begins with ':' is a record: byte count N, a 16-bit address, the
// record type, N data bytes and a checksum, each byte as two hexadecimal
// digits. A data record (type 0) holds one word, most significant byte first,
// at a WORD address; an extended linear address record (type 4) sets the
// upper 16 bits of the addresses that follow; the end-of-file record (type 1)
// ends the file. Every other record type is refused. Lines that do not begin
// with ':' are counted for the line numbers and otherwise ignored.
//
// Problems that make the contents unusable raise hexParseException; problems
// that leave usable contents are MATLAB warnings. Every message begins with
// the block's name.

#include "models/storage/storage_common.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pendric_storage {

class hexParseException : public std::exception {
public:
  explicit hexParseException(std::string message_) : message(std::move(message_)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

template <typename T>
class CIHex {
public:
  using hexParseException = pendric_storage::hexParseException;

  // The longest line read.
  static constexpr std::size_t kMaxLine = 4096;

  // Reads the file for a block of `words_` words whose data type is that of
  // `prototype` (a zero word: its word length is the block's data width). A
  // data record whose full address is not below the number of words raises
  // std::out_of_range.
  CIHex(const std::string& file_name_, const std::string& block_name_, std::uint64_t words_, const T& prototype)
      : block_width(static_cast<std::uint32_t>(prototype.wl())), record_width(block_width), number_of_words(words_),
        file_name(file_name_), block_name(block_name_), prototype_word(prototype) {
    std::ifstream file(file_name, std::ios::binary);
    if (!file) throw hexParseException(block_name + ": Can't open file " + file_name + " for reading");
    words.assign(static_cast<std::size_t>(number_of_words), prototype_word);
    std::uint32_t largest = 0;
    std::uint32_t base = 0;
    bool width_warned = false;
    std::string line;
    line.reserve(kMaxLine + 2);
    std::vector<unsigned> data;
    for (;;) {
      if (!read_line(file, line)) throw hexParseException(block_name + ": Error reading file " + file_name);
      ++line_number;
      if (line.empty() || line[0] != ':') continue;

      unsigned count = byte_at(line, 1);
      unsigned address_high = byte_at(line, 3);
      unsigned address_low = byte_at(line, 5);
      unsigned type = byte_at(line, 7);
      std::uint32_t address = address_high << 8 | address_low;
      data.resize(count);
      for (unsigned i = 0; i < count; ++i) data[i] = byte_at(line, 9 + 2 * i);
      unsigned checksum = byte_at(line, 9 + 2 * count);
      unsigned sum = count + address_high + address_low + type;
      for (unsigned byte : data) sum += byte;
      bool checksum_right = ((sum + checksum) & 0xff) == 0;
      largest = std::max(largest, address);

      if (count > block_width)
        throw hexParseException(block_name + ": Data is out of range while reading initialization hex file " +
                                file_name + ", line number " + unsigned32(static_cast<std::uint32_t>(line_number)));
      if (address >= number_of_words) {
        warn(block_name + ": Address is out of range while reading initialization hex file " + file_name +
             ", line number " + unsigned32(static_cast<std::uint32_t>(line_number)) + ".\n" +
             "The largest address specified in the initialization hex file must be within the number of words "
             "specified for the block. The usual cause for this error is that the number of words in the "
             "initialization hex file is greater than, rather than equal to, that specified for block. \n");
        break;
      }
      if (type == 1) {
        if (checksum_right) break;
        throw hexParseException(block_name + ": Invalid checksum while reading last record in " + file_name);
      }
      if (type == 4) {
        if (!checksum_right)
          throw hexParseException(block_name + ": Invalid checksum while reading Extended Linear Address Record (HEX386) " +
                                  file_name);
        std::uint32_t upper = 0;
        for (unsigned i = 0; i < count && i < 2; ++i) upper = upper << 8 | data[i];
        base = upper * 65536u;
        continue;
      }
      if (type != 0)
        throw hexParseException(block_name + ": Unsupported record type found in " + file_name + ", line number " +
                                unsigned32(static_cast<std::uint32_t>(line_number)));
      record_width = 8 * count;
      if (record_width != block_width && !width_warned) {
        width_warned = true;
        std::string text = block_name + ": The data width specified in initialization hex file " + file_name + " is " +
                           unsigned32(record_width) + ", but the requested data width on the block is " +
                           unsigned32(block_width) + ". ";
        if (block_width > record_width)
          text += "The remaining " + unsigned32(block_width - record_width) +
                  " memory bits may be removed by synthesis, which may affect your design. "
                  "Make sure hex file and memory block data widths match.\n";
        warn(text);
      }
      if (!checksum_right)
        throw hexParseException(block_name + ": Invalid checksum while reading " + file_name + ", line number " +
                                unsigned32(static_cast<std::uint32_t>(line_number)));
      std::uint32_t index = base + address;
      if (index >= words.size()) throw std::out_of_range(kSubscriptError);
      words[index] = word_of(data);
    }
    if (static_cast<std::uint64_t>(largest) + 1 < number_of_words)
      warn(block_name + ": Initialization file " + file_name + " only contains " + unsigned32(largest + 1u) +
           " words; expecting " + unsigned32(number_of_words) + ".\n" +
           "The number of words in the initialization hex file should be equal to that specified for block.\n");
  }

  std::uint32_t block_width;
  std::uint32_t record_width;
  std::uint64_t number_of_words;
  std::int32_t line_number = 0;
  std::vector<T> words;
  std::string file_name;
  std::string block_name;
  T prototype_word;

private:
  // Reads the next line into `line` without its line end (a line feed, and
  // a carriage return before it). False when the lines have run out or the
  // input failed, and for a line longer than kMaxLine characters, which is
  // refused once its first kMaxLine + 2 characters are read: one long line
  // costs no more memory than a line at the limit. A last line without a
  // line feed counts.
  static bool read_line(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return false;
    bool any = false;
    for (;;) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        in.setstate(std::ios::eofbit);
        if (!any) return false;
        break;
      }
      any = true;
      if (c == '\n') break;
      // Room for kMaxLine characters and a carriage return: one more is a
      // line too long, whatever follows.
      if (line.size() > kMaxLine) return false;
      line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() <= kMaxLine;
  }

  static int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The byte whose two digits start at `position` (the ':' at 0). A record
  // that ends before them is refused, and so is a character that is no
  // hexadecimal digit.
  unsigned byte_at(const std::string& line, std::size_t position) const {
    if (position + 2 > line.size())
      throw hexParseException(block_name + ": Record too short while reading " + file_name + ", line number " +
                              unsigned32(static_cast<std::uint32_t>(line_number)));
    int high = digit(line[position]), low = digit(line[position + 1]);
    if (high < 0 || low < 0)
      throw hexParseException(block_name + ": Invalid hexadecimal digit while reading " + file_name +
                              ", line number " + unsigned32(static_cast<std::uint32_t>(line_number)));
    return static_cast<unsigned>(high << 4 | low);
  }

  // The record's value modulo 2^min(block width, record width) as the raw
  // bits of a word (bit 0 its least significant bit; for sc_fix the top bit
  // of the block width is the sign).
  T word_of(const std::vector<unsigned>& data) const {
    T word(prototype_word);
    std::uint32_t bits = std::min(block_width, record_width);
    if (bits == 0) return word;
    if (bits <= 53) {
      // Exact as a double: the bits scaled by the word's binary point.
      std::uint64_t raw = 0;
      for (std::uint32_t k = 0; k * 8 < bits; ++k) raw |= static_cast<std::uint64_t>(data[data.size() - 1 - k]) << (8 * k);
      raw &= (std::uint64_t(1) << bits) - 1;
      double value = static_cast<double>(raw);
      if (std::is_same_v<T, sc_fix> && bits == block_width && (raw >> (bits - 1)) != 0)
        value -= std::ldexp(1.0, static_cast<int>(bits));
      word = std::ldexp(value, -(word.wl() - word.iwl()));
      return word;
    }
    for (std::uint32_t bit = 0; bit < bits; ++bit)
      if ((data[data.size() - 1 - bit / 8] >> (bit % 8)) & 1) word[static_cast<int>(bit)] = true;
    return word;
  }
};

} // namespace pendric_storage
