// Scanner of the C subset: longest match, ties going to the earlier rule.
#include <algorithm>
#include <array>
#include <cstring>

#include "exprvhdl/exprvhdl.h"
#include "util/printable_text.h"
#include "grammar.h"

namespace exprvhdl {

namespace {

struct Keyword {
  const char* word;
  int kind;
};

// Alphabetical, searched by bisection.
constexpr std::array<Keyword, 32> kKeywords = {{
    {"auto", TK_AUTO},         {"break", TK_BREAK},       {"case", TK_CASE},         {"char", TK_CHAR},
    {"const", TK_CONST},       {"continue", TK_CONTINUE}, {"default", TK_DEFAULT},   {"do", TK_DO},
    {"double", TK_DOUBLE},     {"else", TK_ELSE},         {"enum", TK_ENUM},         {"extern", TK_EXTERN},
    {"float", TK_FLOAT},       {"for", TK_FOR},           {"goto", TK_GOTO},         {"if", TK_IF},
    {"int", TK_INT},           {"long", TK_LONG},         {"register", TK_REGISTER}, {"return", TK_RETURN},
    {"short", TK_SHORT},       {"signed", TK_SIGNED},     {"sizeof", TK_SIZEOF},     {"static", TK_STATIC},
    {"struct", TK_STRUCT},     {"switch", TK_SWITCH},     {"typedef", TK_TYPEDEF},   {"union", TK_UNION},
    {"unsigned", TK_UNSIGNED}, {"void", TK_VOID},         {"volatile", TK_VOLATILE}, {"while", TK_WHILE},
}};

struct Operator {
  const char* text;
  int kind;
};

constexpr std::array<Operator, 21> kOperators = {{
    {"<<=", TK_SHL_ASSIGN}, {">>=", TK_SHR_ASSIGN}, {"||", TK_OROR},       {"&&", TK_ANDAND},     {"==", TK_EQU},
    {"!=", TK_NEQ},         {"<=", TK_LEQ},         {">=", TK_GEQ},        {"<<", TK_SHL},        {">>", TK_SHR},
    {"++", TK_ADDADD},      {"--", TK_SUBSUB},      {"->", TK_PTR},        {"+=", TK_ADD_ASSIGN}, {"-=", TK_SUB_ASSIGN},
    {"*=", TK_MUL_ASSIGN},  {"/=", TK_DIV_ASSIGN},  {"%=", TK_MOD_ASSIGN}, {"&=", TK_AND_ASSIGN}, {"^=", TK_XOR_ASSIGN},
    {"|=", TK_OR_ASSIGN},
}};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Kinds of what a match stands for besides tokens.
constexpr int kSkip = -1;
constexpr int kComment = -2;
constexpr int kLineEnd = -3;
constexpr int kPreprocessorLine = -4;

} // namespace

int Generator::keyword_code(std::string_view word) {
  std::size_t lo = 0;
  std::size_t hi = kKeywords.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int c = word.compare(kKeywords[mid].word);
    if (c == 0) return kKeywords[mid].kind;
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return TK_IDENTIFIER;
}

void Generator::set_source(std::string_view bytes) {
  source_.clear();
  source_.reserve(bytes.size());
  // A UTF-8 byte-order mark before the first line is no part of the text.
  const std::string_view bom = "\xEF\xBB\xBF";
  const std::size_t start = bytes.substr(0, bom.size()) == bom ? bom.size() : 0;
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\0') break; // a byte of value 0 ends the input
    if (c == '\r') {
      // CR LF is one line end; a CR on its own (the old line end of some
      // editors) is one too.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      source_.push_back('\n');
      continue;
    }
    source_.push_back(c);
  }
  pos_ = 0;
  token_text_.clear();
  previous_text_.clear();
  previous_line_ = token_line_ = 0;
  brace_depth_ = depth_before_token_ = 0;
}

bool Generator::at_line_start(std::size_t pos) const { return pos == 0 || source_[pos - 1] == '\n'; }

// Length of the longest match at pos and the kind it yields.
std::size_t Generator::match_length(std::size_t pos, int& kind) const {
  const std::string_view s(source_);
  const std::size_t n = s.size();
  auto at = [&](std::size_t i) -> char { return i < n ? s[i] : '\0'; };

  // 1. Preprocessor line, only at the beginning of a line.
  if (at_line_start(pos)) {
    std::size_t i = pos;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    if (at(i) == '#') {
      while (i < n && s[i] != '\n') ++i;
      kind = kPreprocessorLine;
      return i - pos;
    }
  }

  std::size_t best = 0;
  int best_kind = 0;
  auto offer = [&](std::size_t len, int k) {
    if (len > best) { // strictly longer: earlier rules win ties
      best = len;
      best_kind = k;
    }
  };

  // 2. Operators.
  for (const Operator& op : kOperators) {
    const std::size_t len = std::strlen(op.text);
    if (s.substr(pos, len) == op.text) {
      offer(len, op.kind);
      break; // three-character operators come first
    }
  }

  // 3. Words.
  if (is_letter(at(pos))) {
    std::size_t i = pos + 1;
    while (is_letter(at(i)) || is_digit(at(i))) ++i;
    offer(i - pos, keyword_code(s.substr(pos, i - pos)));
  }

  // 4. Integer constants with any run of u, U, l, L.
  if (is_digit(at(pos))) {
    std::size_t i = pos;
    while (is_digit(at(i))) ++i;
    while (at(i) == 'u' || at(i) == 'U' || at(i) == 'l' || at(i) == 'L') ++i;
    offer(i - pos, TK_INTEGER_CONSTANT);
  }

  // 5, 6. Character constants and strings, with an optional L.
  auto quoted = [&](char quote) -> std::size_t {
    std::size_t i = pos;
    if (at(i) == 'L') ++i;
    if (at(i) != quote) return 0;
    ++i;
    while (i < n) {
      const char c = s[i];
      if (c == quote) return i + 1 - pos;
      if (c == '\n') return 0;
      if (c == '\\') {
        if (i + 1 >= n || s[i + 1] == '\n') return 0;
        i += 2;
      } else {
        ++i;
      }
    }
    return 0;
  };
  offer(quoted('\''), TK_CHARACTER_CONSTANT);
  offer(quoted('"'), TK_STRING);

  // 7. Floating constants: digits '.' digits?, or '.' digits; an optional
  // exponent needs its sign.
  {
    std::size_t i = pos;
    bool ok = false;
    if (is_digit(at(i))) {
      while (is_digit(at(i))) ++i;
      if (at(i) == '.') {
        ++i;
        while (is_digit(at(i))) ++i;
        ok = true;
      }
    } else if (at(i) == '.' && is_digit(at(i + 1))) {
      ++i;
      while (is_digit(at(i))) ++i;
      ok = true;
    }
    if (ok) {
      if ((at(i) == 'e' || at(i) == 'E') && (at(i + 1) == '+' || at(i + 1) == '-') && is_digit(at(i + 2))) {
        i += 2;
        while (is_digit(at(i))) ++i;
      }
      offer(i - pos, TK_FLOAT_CONSTANT);
    }
  }

  // 8, 9. White space (blank, tab, and as in C form feed and vertical tab)
  // and line end.
  if (at(pos) == ' ' || at(pos) == '\t' || at(pos) == '\f' || at(pos) == '\v') offer(1, kSkip);
  if (at(pos) == '\n') offer(1, kLineEnd);

  // 10. Start of a comment.
  if (at(pos) == '/' && at(pos + 1) == '*') offer(2, kComment);

  // 11. Any other single character.
  offer(1, static_cast<unsigned char>(at(pos)));

  kind = best_kind;
  return best;
}

void Generator::scan_comment() {
  const std::size_t n = source_.size();
  while (pos_ < n) {
    if (source_[pos_] == '*' && pos_ + 1 < n && source_[pos_ + 1] == '/') {
      pos_ += 2;
      return;
    }
    if (source_[pos_] == '\n') ++line_;
    ++pos_;
  }
}

int Generator::next_token() {
  while (true) {
    if (pos_ >= source_.size()) {
      token_text_.clear();
      return 0;
    }
    int kind = 0;
    const std::size_t len = match_length(pos_, kind);
    switch (kind) {
    case kPreprocessorLine:
    case kSkip: pos_ += len; continue;
    case kLineEnd:
      ++line_;
      pos_ += len;
      continue;
    case kComment:
      pos_ += len;
      scan_comment();
      continue;
    default: break;
    }
    if (len > kMaxTokenLength) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "Error L0029: input buffer overflow, token of more than %zu characters in "
                    "line %d\n",
                    kMaxTokenLength, static_cast<int>(line_));
      throw FatalError(message, true);
    }
    previous_text_ = token_text_;
    previous_line_ = token_line_;
    token_line_ = line_;
    depth_before_token_ = brace_depth_;
    token_text_.assign(source_, pos_, len);
    if (token_text_ == "{") ++brace_depth_;
    if (token_text_ == "}" && brace_depth_ > 0) --brace_depth_;
    pos_ += len;
    return kind;
  }
}

void Generator::note_first_error(const std::string& hint) {
  if (parse_errors_ != 0) return;
  first_error_at_token_ = !token_text_.empty();
  first_error_hint_ = first_error_at_token_ ? hint : std::string();
}

void Generator::report_syntax_error(const char* message) {
  if (parse_errors_ == 0) {
    std::string hint;
    // A line may end after these without a ';' (a function's head, a brace).
    const bool ended =
        previous_text_ == ";" || previous_text_ == "{" || previous_text_ == "}" || previous_text_ == ")";
    // Characters outside C's own: a stray byte is the error wherever it
    // stands.
    const unsigned char first = token_text_.empty() ? 0 : static_cast<unsigned char>(token_text_.front());
    const bool foreign = token_text_.size() == 1 && (first == '@' || first == '$' || first == '`' || first >= 0x80);
    if (foreign)
      hint = "line " + std::to_string(token_line_) + " holds '" + util::printableText(token_text_) +
             "', which is not a character of C";
    else if (!previous_text_.empty() && previous_line_ < token_line_ && !ended)
      hint = "line " + std::to_string(previous_line_) + " ends without ';' after '" +
             util::printableText(previous_text_) + "'";
    else if (depth_before_token_ == 0)
      hint = "statements belong in the body of a function";
    note_first_error(hint);
  }
  print_syntax_error(message);
}

void Generator::print_syntax_error(const char* message) {
  std::fprintf(out_, "line %d error %s at %s\n", static_cast<int>(line_), message,
               util::printableText(token_text_).c_str());
}

void Generator::report_stack_overflow() {
  // Each parenthesis holds one state; a statement at the top of a function
  // body needs some seven more for the function, the block and the
  // assignment around it.
  note_first_error("line " + std::to_string(token_line_) + " nests too deeply: the parser's stack holds " +
                   std::to_string(kParserStackDepth) +
                   " states, about 190 parentheses around a name and fewer inside operators or nested blocks");
  print_syntax_error("parser internal stack overflow");
}

} // namespace exprvhdl
