/*
 * Parses parameter text without regard to surrounding blanks or, for words, ASCII letter case.
 * Trimmed feeds each matcher and number parser, and EqualsWord underlies the word lookups. Failure
 * is reported as -1 or false.
 */
#include "vexl/param_text.h"

namespace vast_xml {

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

bool EqualsWord(const std::string& text, const char* word) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  // Testing for the end of `word` first keeps a longer text from reading past it; the final return
  // rejects a text that is only a prefix.
  for (; i < t.size(); ++i)
    if (word[i] == '\0' || Lower(t[i]) != Lower(word[i])) return false;
  return word[i] == '\0';
}

int MatchWord(const std::string& text, const char* const* words, int count) {
  for (int k = 0; k < count; ++k)
    if (EqualsWord(text, words[k])) return k;
  return -1;
}

bool IsUnused(const std::string& text) { return EqualsWord(text, "UNUSED"); }

// Returns the number after the prefix when it is below limit: with prefix "CLOCK" and limit 2,
// "clock1" gives 1, while "CLOCK" and "CLOCK2" give -1.
int NumberedWord(const std::string& text, const char* prefix, int limit) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i)
    if (i >= t.size() || Lower(t[i]) != Lower(prefix[i])) return -1;
  if (i == t.size()) return -1;
  long k = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return -1;
    k = k * 10 + (t[i] - '0');
    // Checked per digit, so a long digit string stops before k can overflow.
    if (k >= limit) return -1;
  }
  return int(k);
}

bool ParseDecimal(const std::string& text, std::vector<uint32_t>& words) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  // From here a bad character returns false with `words` already overwritten.
  words.assign(1, 0u);
  for (char c : t) {
    if (!IsDigit(c)) return false;
    // words := words * 10 + digit
    uint64_t carry = uint64_t(c - '0');
    for (uint32_t& w : words) {
      const uint64_t x = uint64_t(w) * 10u + carry;
      w = uint32_t(x);
      carry = x >> 32;
    }
    // Grows by a word only on overflow: 4294967296 ends as the words 0, 1.
    if (carry) words.push_back(uint32_t(carry));
  }
  return true;
}

bool ParseInt32(const std::string& text, int32_t& value) {
  const std::string t = Trimmed(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    // Allows one past INT32_MAX so that -2147483648 parses; the range check after the sign is
    // applied rejects +2147483648.
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

} // namespace vast_xml
