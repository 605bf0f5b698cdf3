#pragma once
// tarv_util: the reader of memory-initialisation files.
//
// The files are IHEX text: records ":LLAAAATT<data>CC", one per line,
// of the types 00 (data), 01 (end of file), 02 (extended segment address:
// base = value * 16), 04 (extended linear address: base = value * 65536),
// and 03 and 05 (start addresses, read and ignored). Every record's
// checksum is checked and the end-of-file record must come; blank lines are
// skipped and nothing after the end-of-file record is read.
//
// The contents are byte-addressed: word k of a memory whose words are w bits
// wide occupies the B = ceil(w / 8) bytes from byte k * B on, least
// significant byte first; bits of the top byte above the width are dropped.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vexl/value.h"

namespace tarv {

// Reads the file into bytes (address -> byte). Answers the empty text, or
// what is wrong: "missing" when the file cannot be opened, "line <n>:
// <reason>" when it is malformed (bytes is then empty).
std::string ReadIhex(const std::string& path, std::map<uint64_t, uint8_t>& bytes);

// The `numwords` words of `width` bits that the file gives; a word or byte
// the file does not give is zero. Answers the empty text when the file gave
// the memory whole, else what is wrong: the ReadIhex texts (every word zero),
// or "shorter than the memory: <e> of <n> bytes" when the file's last byte
// lies before the memory's end. Bytes beyond the memory are ignored.
std::string LoadWords(const std::string& path, int width, int numwords, std::vector<vexl::Value>& words);

} // namespace tarv
