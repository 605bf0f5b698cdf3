// The read/write modes of bus items.

#include "mqx_common/bus_modes.h"

#include <cctype>
#include <string>

namespace {

// Turns a bus item's mode text into a number, after cutting outer blanks and case and taking null
// as empty; inner blanks stay, so "read / write" is not recognised.
std::string trimmedLower(const char* text) {
  std::string s = text ? text : "";
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(static_cast<unsigned char>(s[start]))) ++start;
  s.erase(0, start);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

// Unrecognised, empty and null text all give 0, so callers must test for it.
int GetRWMode(const char* text) {
  const std::string mode = trimmedLower(text);
  if (mode == "read") return 1;
  if (mode == "write") return 2;
  if (mode == "read/write" || mode == "readwrite" || mode == "read write") return 3;
  if (mode == "constant") return 4;
  return 0;
}
