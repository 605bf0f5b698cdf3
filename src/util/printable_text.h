#pragma once
// Texts from a command line or an input file as a message shows them.
// Header only: the stand-alone programs use it without linking the library.

#include <string>

namespace util {

// Printable ASCII as it is, a backslash doubled, every other byte (control
// characters, bytes above 126) as \xHH: a message stays one line of plain
// text whatever it quotes.
inline std::string printableText(const std::string& text) {
  static const char* const kDigits = "0123456789abcdef";
  std::string shown;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      shown += ch;
    } else {
      shown += "\\x";
      shown += kDigits[c >> 4];
      shown += kDigits[c & 15];
    }
  }
  return shown;
}

} // namespace util
