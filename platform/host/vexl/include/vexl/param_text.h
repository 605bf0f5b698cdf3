#pragma once
// vast_xml_parser: the reading of parameter texts. Parameters reach a model
// as texts or as numbers; these functions read the texts: enumeration words
// (letter case ignored), the word "UNUSED", numbered words such as "CLOCK2",
// and decimal numbers of any size. Blanks around a text are ignored.

#include <cstdint>
#include <string>
#include <vector>

namespace vast_xml {

// The text without leading and trailing blanks and tabs.
std::string Trimmed(const std::string& text);
// The text equals the word, ASCII letter case ignored.
bool EqualsWord(const std::string& text, const char* word);
// The index of the first word of `words` (count entries) that the text
// equals, or -1.
int MatchWord(const std::string& text, const char* const* words, int count);
bool IsUnused(const std::string& text);
// "<prefix><k>" with 0 <= k < limit (the prefix's letter case ignored): k;
// otherwise -1.
int NumberedWord(const std::string& text, const char* prefix, int limit);
// Decimal digits only: the number into words (word 0 least significant, at
// least one word). False for anything else, the empty text included.
bool ParseDecimal(const std::string& text, std::vector<uint32_t>& words);
// An optional sign and decimal digits within the signed 32-bit range.
bool ParseInt32(const std::string& text, int32_t& value);

} // namespace vast_xml
