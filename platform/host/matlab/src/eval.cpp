// The statement evaluator of mexEvalString and Host::eval, and the host's
// display of values.
//
// Statements: `[name =] expression [;]`. Expressions: numbers (with inf, nan
// and pi), 'text' with doubled quotes, matrices [a b; c d] of numbers, true,
// false, names (a variable, else a function called without arguments), calls
// f(arguments) with dotted names, unary minus and ~, * and / (one operand
// scalar), + and - (scalars, scalar with array, arrays of equal size), the
// comparisons < <= > >= == ~= and & | element-wise, with MATLAB's precedence.
// Anything else, indexing a variable, a statement longer than
// kMaxStatementLength or nested more deeply than kMaxStatementNesting is an
// evaluation error whose message quotes the statement.

#include "internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace matlab::detail;
using matlab::ArrayPtr;
using matlab::Host;
using matlab::MexError;

namespace {

// An error of the evaluator itself (the caller adds the statement).
struct EvalFailure {
  std::string reason;
};

enum class Kind { Number, String, Name, Op, End };

struct Token {
  Kind kind = Kind::End;
  std::string text;
  double number = 0.0;
  bool spaceBefore = false;
  bool spaceAfter = false;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool valueLike(const Token& t) {
  return t.kind == Kind::Number || t.kind == Kind::String || t.kind == Kind::Name ||
         (t.kind == Kind::Op && (t.text == ")" || t.text == "]" || t.text == "}"));
}

std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = s.size();
  while (true) {
    bool space = false;
    while (i < n && (isSpace(s[i]) || s[i] == '\r' || s[i] == '\n')) {
      if (s[i] == '\r' || s[i] == '\n') throw EvalFailure{"a statement is one line"};
      space = true;
      ++i;
    }
    if (!tokens.empty()) tokens.back().spaceAfter = space;
    Token t;
    t.spaceBefore = space;
    if (i >= n) {
      tokens.push_back(t);
      return tokens;
    }
    char c = s[i];
    if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
      size_t start = i;
      while (i < n && isDigit(s[i])) ++i;
      if (i < n && s[i] == '.' &&
          !(i + 1 < n && (s[i + 1] == '*' || s[i + 1] == '/' || s[i + 1] == '^' || s[i + 1] == '\''))) {
        ++i;
        while (i < n && isDigit(s[i])) ++i;
      }
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1;
        if (e < n && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < n && isDigit(s[e])) {
          i = e;
          while (i < n && isDigit(s[i])) ++i;
        }
      }
      if (i < n && (isLetter(s[i]) || s[i] == '_'))
        throw EvalFailure{"unexpected '" + s.substr(start, i - start + 1) +
                          "' (complex and suffixed numbers are not supported)"};
      t.kind = Kind::Number;
      t.text = s.substr(start, i - start);
      double value = 0.0;
      auto result = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
      if (result.ec == std::errc::result_out_of_range) {
        // Too large: infinity; too small: zero (as MATLAB reads them).
        value = t.text.find_first_of("eE") != std::string::npos && t.text.find("e-") == std::string::npos &&
                        t.text.find("E-") == std::string::npos
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
      } else if (result.ec != std::errc()) {
        throw EvalFailure{"malformed number '" + t.text + "'"};
      }
      t.number = value;
      tokens.push_back(t);
      continue;
    }
    if (isLetter(c)) {
      size_t start = i;
      while (true) {
        while (i < n && (isLetter(s[i]) || isDigit(s[i]) || s[i] == '_')) ++i;
        if (i + 1 < n && s[i] == '.' && isLetter(s[i + 1])) {
          ++i;
          continue;
        }
        break;
      }
      t.kind = Kind::Name;
      t.text = s.substr(start, i - start);
      tokens.push_back(t);
      continue;
    }
    if (c == '\'') {
      const Token* previous = tokens.empty() ? nullptr : &tokens.back();
      if (previous && valueLike(*previous) && !space) throw EvalFailure{"the transpose operator is not supported"};
      ++i;
      std::string text;
      while (true) {
        if (i >= n) throw EvalFailure{"unterminated text"};
        if (s[i] == '\'') {
          if (i + 1 < n && s[i + 1] == '\'') {
            text.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text.push_back(s[i++]);
      }
      t.kind = Kind::String;
      t.text = std::move(text);
      tokens.push_back(t);
      continue;
    }
    if (c == '"') throw EvalFailure{"double-quoted strings are not supported"};
    static const char* const twoChar[] = {"<=", ">=", "==", "~=", "&&", "||", ".*", "./", ".^", ".'", ".\\"};
    t.kind = Kind::Op;
    for (const char* op : twoChar) {
      if (s.compare(i, 2, op) == 0) {
        t.text = op;
        break;
      }
    }
    if (t.text.empty()) t.text = std::string(1, c);
    i += t.text.size();
    tokens.push_back(t);
  }
}

// A real numeric value of the evaluator: double or logical.
struct Num {
  std::vector<mwSize> dims{1, 1};
  std::vector<double> v;
  bool logical = false;

  size_t count() const { return v.size(); }
  bool scalar() const { return v.size() == 1; }
};

std::string dimsText(const std::vector<mwSize>& dims) {
  std::string s;
  for (size_t i = 0; i < dims.size(); ++i) s += (i ? "x" : "") + std::to_string(dims[i]);
  return s;
}

Num toNum(const mxArray* a, const std::string& op) {
  mxClassID id = mxGetClassID(a);
  if (id != mxDOUBLE_CLASS && id != mxLOGICAL_CLASS && id != mxCHAR_CLASS)
    throw EvalFailure{"the operator '" + op + "' is not defined for an array of class " + mxGetClassName(a)};
  if (mxIsComplex(a)) throw EvalFailure{"complex values are not supported by the operator '" + op + "'"};
  Num r;
  r.dims.assign(mxGetDimensions(a), mxGetDimensions(a) + mxGetNumberOfDimensions(a));
  size_t n = mxGetNumberOfElements(a);
  r.v.resize(n);
  for (size_t i = 0; i < n; ++i) r.v[i] = elementAsDouble(a, mxGetData(a), i);
  r.logical = id == mxLOGICAL_CLASS;
  return r;
}

ArrayPtr fromNum(const Num& x) {
  ArrayPtr a(mxCreateNumericArray(x.dims.size(), x.dims.data(), x.logical ? mxLOGICAL_CLASS : mxDOUBLE_CLASS, mxREAL));
  if (!a) throw EvalFailure{"out of memory"};
  if (x.logical) {
    mxLogical* p = mxGetLogicals(a.get());
    for (size_t i = 0; i < x.count(); ++i) p[i] = x.v[i] != 0.0;
  } else if (!x.v.empty()) {
    std::memcpy(mxGetPr(a.get()), x.v.data(), x.v.size() * sizeof(double));
  }
  return a;
}

bool toLogical(double v) {
  if (std::isnan(v)) throw EvalFailure{"NaN cannot be converted to logical"};
  return v != 0.0;
}

Num binary(const std::string& op, const Num& a, const Num& b) {
  if (op == "*" && !a.scalar() && !b.scalar())
    throw EvalFailure{"'*' needs a scalar operand (matrix products are not supported)"};
  if (op == "/" && !b.scalar()) throw EvalFailure{"'/' needs a scalar divisor"};
  Num r;
  if (a.scalar()) {
    r.dims = b.dims;
  } else if (b.scalar() || a.dims == b.dims) {
    r.dims = a.dims;
  } else {
    throw EvalFailure{"sizes do not agree for '" + op + "' (" + dimsText(a.dims) + " and " + dimsText(b.dims) + ")"};
  }
  size_t n = a.scalar() ? b.count() : a.count();
  r.v.resize(n);
  bool compare = op == "<" || op == "<=" || op == ">" || op == ">=" || op == "==" || op == "~=";
  r.logical = compare || op == "&" || op == "|";
  for (size_t i = 0; i < n; ++i) {
    double x = a.v[a.scalar() ? 0 : i];
    double y = b.v[b.scalar() ? 0 : i];
    double z = 0.0;
    if (op == "+")
      z = x + y;
    else if (op == "-")
      z = x - y;
    else if (op == "*")
      z = x * y;
    else if (op == "/")
      z = x / y;
    else if (op == "<")
      z = x < y;
    else if (op == "<=")
      z = x <= y;
    else if (op == ">")
      z = x > y;
    else if (op == ">=")
      z = x >= y;
    else if (op == "==")
      z = x == y;
    else if (op == "~=")
      z = x != y;
    else if (op == "&")
      z = toLogical(x) && toLogical(y);
    else if (op == "|")
      z = toLogical(x) || toLogical(y);
    r.v[i] = z;
  }
  return r;
}

class Evaluator {
public:
  Evaluator(Host& host, const std::string& statement) : host_(host), tokens_(tokenize(statement)) {}

  void run() {
    std::string target;
    if (peek().kind == Kind::Name && at(1).kind == Kind::Op && at(1).text == "=") {
      target = peek().text;
      if (!isValidName(target)) throw EvalFailure{"cannot assign to '" + target + "'"};
      pos_ += 2;
    }
    if (peek().kind == Kind::End) throw EvalFailure{target.empty() ? "empty statement" : "missing expression"};
    ArrayPtr value;
    std::string shown = target;
    if (target.empty() && isCallStatement()) {
      // A bare call: nargout 0; a value it gives becomes ans.
      const Token& name = take();
      if (variable(name.text) && (peek().kind != Kind::Op || peek().text != "(")) {
        value = matlab::copyArray(variable(name.text));
        shown = name.text;
      } else {
        std::vector<ArrayPtr> args = peekOp("(") ? arguments(name.text) : std::vector<ArrayPtr>{};
        std::vector<ArrayPtr> outputs = call(name.text, 0, args);
        if (!outputs.empty()) value = std::move(outputs[0]);
        shown = "ans";
        target = value ? "ans" : "";
      }
    } else {
      value = expression();
      if (target.empty()) target = shown = "ans";
    }
    bool quiet = false;
    if (peekOp(";")) {
      quiet = true;
      ++pos_;
    }
    if (peekOp(")") || peekOp("]")) throw EvalFailure{"unbalanced '" + peek().text + "'"};
    if (peek().kind == Kind::Op) throw EvalFailure{"unexpected or unsupported operator '" + peek().text + "'"};
    if (peek().kind != Kind::End) throw EvalFailure{"unexpected '" + peek().text + "'"};
    if (!target.empty() && target == shown) host_.setVariable("base", target, value.get());
    if (!quiet && value) host_.print(shown + " = " + formatValue(value.get()) + "\n");
  }

private:
  struct Nest {
    Evaluator& e;
    explicit Nest(Evaluator& ev) : e(ev) {
      if (++e.depth_ > matlab::kMaxStatementNesting)
        throw EvalFailure{"nested more deeply than " + std::to_string(matlab::kMaxStatementNesting) + " levels"};
    }
    ~Nest() { --e.depth_; }
  };

  const Token& at(size_t k) const { return tokens_[std::min(pos_ + k, tokens_.size() - 1)]; }
  const Token& peek() const { return at(0); }
  const Token& take() {
    const Token& t = peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool peekOp(const char* op) const { return peek().kind == Kind::Op && peek().text == op; }
  void expectOp(const char* op) {
    if (!peekOp(op))
      throw EvalFailure{peek().kind == Kind::End ? std::string("missing '") + op + "'"
                                                 : "expected '" + std::string(op) + "' before '" + peek().text + "'"};
    ++pos_;
  }
  bool inMatrix() const { return !brackets_.empty() && brackets_.back() == '['; }

  const mxArray* variable(const std::string& name) const {
    if (name.find('.') != std::string::npos) return nullptr;
    return host_.variable("base", name);
  }

  // Name [ ( ... ) ] followed by ';' or the end.
  bool isCallStatement() const {
    if (peek().kind != Kind::Name) return false;
    size_t k = 1;
    bool parenthesised = at(1).kind == Kind::Op && at(1).text == "(";
    if (!parenthesised && !variable(peek().text) && constant(peek().text)) return false;
    if (at(k).kind == Kind::Op && at(k).text == "(") {
      int open = 0;
      for (; pos_ + k < tokens_.size(); ++k) {
        const Token& t = at(k);
        if (t.kind == Kind::End) return false;
        if (t.kind == Kind::Op && (t.text == "(" || t.text == "[")) ++open;
        if (t.kind == Kind::Op && (t.text == ")" || t.text == "]")) {
          if (--open == 0) break;
        }
      }
      ++k;
    }
    const Token& after = at(k);
    return after.kind == Kind::End || (after.kind == Kind::Op && after.text == ";" && at(k + 1).kind == Kind::End);
  }

  std::vector<ArrayPtr> call(const std::string& name, int nlhs, const std::vector<ArrayPtr>& args) {
    std::string first = name.substr(0, name.find('.'));
    if (name != first && host_.variable("base", first))
      throw EvalFailure{"'" + first + "' is a variable: field access is not supported"};
    std::vector<const mxArray*> raw;
    for (const auto& a : args) raw.push_back(a.get());
    try {
      return invoke(host_, name, nlhs, static_cast<int>(raw.size()), raw.data());
    } catch (const MexError& e) {
      if (e.identifier() == "MATLAB:UndefinedFunction" && e.message() == "Undefined function '" + name + "'")
        throw EvalFailure{e.message()};
      throw;
    }
  }

  std::vector<ArrayPtr> arguments(const std::string& name) {
    if (variable(name)) throw EvalFailure{"'" + name + "' is a variable: indexing is not supported"};
    Nest nest(*this);
    expectOp("(");
    brackets_.push_back('(');
    std::vector<ArrayPtr> args;
    if (!peekOp(")")) {
      while (true) {
        args.push_back(expression());
        if (peekOp(",")) {
          ++pos_;
          continue;
        }
        break;
      }
    }
    expectOp(")");
    brackets_.pop_back();
    return args;
  }

  ArrayPtr expression() { return logicalOr(); }

  // The binary operators by precedence, lowest first: | then & then the
  // comparisons, + and -, * and /. Each level is left-associative.
  ArrayPtr logicalOr() { return binaryLevel({"|"}, &Evaluator::logicalAnd); }
  ArrayPtr logicalAnd() { return binaryLevel({"&"}, &Evaluator::comparison); }
  ArrayPtr comparison() { return binaryLevel({"<", "<=", ">", ">=", "==", "~="}, &Evaluator::additive); }
  ArrayPtr additive() { return binaryLevel({"+", "-"}, &Evaluator::multiplicative); }
  ArrayPtr multiplicative() { return binaryLevel({"*", "/"}, &Evaluator::unary); }

  ArrayPtr binaryLevel(std::initializer_list<const char*> operators, ArrayPtr (Evaluator::*operand)()) {
    ArrayPtr left = (this->*operand)();
    while (peek().kind == Kind::Op &&
           std::any_of(operators.begin(), operators.end(), [&](const char* op) { return peek().text == op; })) {
      // Inside brackets "[1 -2]" holds two elements: a sign after a blank and
      // before a non-blank starts the next element.
      if (inMatrix() && (peek().text == "+" || peek().text == "-") && peek().spaceBefore && !peek().spaceAfter) break;
      std::string op = take().text;
      ArrayPtr right = (this->*operand)();
      left = fromNum(binary(op, toNum(left.get(), op), toNum(right.get(), op)));
    }
    return left;
  }

  ArrayPtr unary() {
    if (peek().kind == Kind::Op && (peek().text == "-" || peek().text == "+" || peek().text == "~")) {
      Nest nest(*this);
      std::string op = take().text;
      Num x = toNum(unary().get(), op);
      if (op == "-") {
        for (double& v : x.v) v = -v;
        x.logical = false;
      } else if (op == "+") {
        x.logical = false;
      } else {
        for (double& v : x.v) v = toLogical(v) ? 0.0 : 1.0;
        x.logical = true;
      }
      return fromNum(x);
    }
    return primary();
  }

  ArrayPtr primary() {
    const Token& t = peek();
    switch (t.kind) {
    case Kind::Number: {
      ++pos_;
      return ArrayPtr(mxCreateDoubleScalar(t.number));
    }
    case Kind::String: {
      ++pos_;
      if (t.text.find('\0') != std::string::npos) throw EvalFailure{"text with a null character"};
      return ArrayPtr(mxCreateString(t.text.c_str()));
    }
    case Kind::Name: return name();
    case Kind::Op:
      if (t.text == "(") {
        Nest nest(*this);
        ++pos_;
        brackets_.push_back('(');
        ArrayPtr value = expression();
        expectOp(")");
        brackets_.pop_back();
        return value;
      }
      if (t.text == "[") return matrix();
      if (t.text == ")" || t.text == "]") throw EvalFailure{"unbalanced '" + t.text + "'"};
      throw EvalFailure{"unexpected or unsupported operator '" + t.text + "'"};
    case Kind::End: throw EvalFailure{"the statement ends inside an expression"};
    }
    throw EvalFailure{"unexpected token"};
  }

  // true, false, pi, inf and nan (MATLAB's functions of those names, which a
  // variable of the same name hides).
  static ArrayPtr constant(const std::string& n) {
    if (n == "true" || n == "false") return ArrayPtr(mxCreateLogicalScalar(n == "true"));
    if (n == "pi") return ArrayPtr(mxCreateDoubleScalar(std::numbers::pi));
    if (n == "inf" || n == "Inf") return ArrayPtr(mxCreateDoubleScalar(mxGetInf()));
    if (n == "nan" || n == "NaN") return ArrayPtr(mxCreateDoubleScalar(mxGetNaN()));
    return ArrayPtr();
  }

  ArrayPtr name() {
    std::string n = take().text;
    // Inside brackets "[f (1)]" holds two elements.
    bool callsWithArguments = peekOp("(") && !(inMatrix() && peek().spaceBefore);
    if (const mxArray* v = variable(n)) {
      if (callsWithArguments) throw EvalFailure{"'" + n + "' is a variable: indexing is not supported"};
      return matlab::copyArray(v);
    }
    if (!callsWithArguments) {
      if (ArrayPtr c = constant(n)) return c;
    }
    std::vector<ArrayPtr> args = callsWithArguments ? arguments(n) : std::vector<ArrayPtr>{};
    std::vector<ArrayPtr> outputs = call(n, 1, args);
    return std::move(outputs.at(0));
  }

  ArrayPtr matrix() {
    Nest nest(*this);
    expectOp("[");
    brackets_.push_back('[');
    std::vector<std::vector<Num>> rows(1);
    while (true) {
      if (peekOp("]")) break;
      if (peekOp(";")) {
        ++pos_;
        rows.emplace_back();
        continue;
      }
      if (peek().kind == Kind::End) throw EvalFailure{"unbalanced '['"};
      ArrayPtr element = expression();
      if (!mxIsDouble(element.get()) && !mxIsLogical(element.get()))
        throw EvalFailure{std::string("matrices hold numbers only, not an array of class ") +
                          mxGetClassName(element.get())};
      rows.back().push_back(toNum(element.get(), "[]"));
      if (peekOp(",")) {
        ++pos_;
        if (peekOp("]") || peekOp(";")) throw EvalFailure{"missing element after ','"};
        continue;
      }
      if (peekOp(";") || peekOp("]")) continue;
      if (!peek().spaceBefore) throw EvalFailure{"unexpected '" + peek().text + "' in a matrix"};
    }
    expectOp("]");
    brackets_.pop_back();
    return fromNum(concatenate(rows));
  }

  static Num concatenate(const std::vector<std::vector<Num>>& rows) {
    std::vector<Num> joined;
    bool allLogical = true;
    bool any = false;
    for (const auto& row : rows) {
      Num r;
      r.dims = {0, 0};
      bool first = true;
      for (const Num& e : row) {
        any = true;
        allLogical = allLogical && e.logical;
        if (e.count() == 0 && e.dims == std::vector<mwSize>{0, 0}) continue;
        if (e.dims.size() != 2) throw EvalFailure{"matrices of more than two dimensions are not supported"};
        if (first) {
          r.dims = e.dims;
          r.v = e.v;
          first = false;
          continue;
        }
        if (e.dims[0] != r.dims[0]) throw EvalFailure{"the elements of a matrix row have different heights"};
        r.v.insert(r.v.end(), e.v.begin(), e.v.end()); // column-major: columns append
        r.dims[1] += e.dims[1];
      }
      if (!first) joined.push_back(std::move(r));
    }
    Num result;
    result.dims = {0, 0};
    result.logical = any && allLogical;
    if (joined.empty()) return result;
    mwSize columns = joined[0].dims[1];
    mwSize height = 0;
    for (const Num& r : joined) {
      if (r.dims[1] != columns) throw EvalFailure{"the rows of a matrix have different lengths"};
      height += r.dims[0];
    }
    result.dims = {height, columns};
    result.v.resize(height * columns);
    mwSize rowOffset = 0;
    for (const Num& r : joined) {
      for (mwSize c = 0; c < columns; ++c)
        for (mwSize i = 0; i < r.dims[0]; ++i) result.v[c * height + rowOffset + i] = r.v[c * r.dims[0] + i];
      rowOffset += r.dims[0];
    }
    return result;
  }

  Host& host_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
  std::vector<char> brackets_;
};

std::string quoteStatement(const std::string& statement) {
  if (statement.size() <= 200) return "\"" + statement + "\"";
  return "\"" + statement.substr(0, 200) + "...\"";
}

std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string quoted(const std::string& text) {
  std::string s = "'";
  for (char c : text) {
    s.push_back(c);
    if (c == '\'') s.push_back('\'');
  }
  return s + "'";
}

} // namespace

namespace matlab::detail {

void evaluate(Host& host, const std::string& statement) {
  try {
    if (statement.size() > kMaxStatementLength)
      throw EvalFailure{"the statement is longer than " + std::to_string(kMaxStatementLength) + " characters"};
    Evaluator(host, statement).run();
  } catch (const EvalFailure& f) {
    throw MexError("Error in " + quoteStatement(statement) + ": " + f.reason, "MATLAB:eval");
  }
}

std::string formatValue(const mxArray* a) {
  if (!a) return "[]";
  mxClassID id = mxGetClassID(a);
  size_t n = mxGetNumberOfElements(a);
  size_t m = mxGetM(a);
  std::vector<mwSize> dims(mxGetDimensions(a), mxGetDimensions(a) + mxGetNumberOfDimensions(a));
  auto summary = [&] { return "[" + dimsText(dims) + " " + mxGetClassName(a) + "]"; };
  if (id == mxCHAR_CLASS) {
    if (n == 0) return "''";
    if (dims.size() != 2) return summary();
    std::string text = textOf(a);
    if (m == 1) return quoted(text);
    std::string s = "[";
    for (size_t r = 0; r < m; ++r) {
      std::string row;
      for (size_t c = 0; c < dims[1]; ++c) row.push_back(text[c * m + r]);
      s += (r ? "; " : "") + quoted(row);
    }
    return s + "]";
  }
  bool numeric = mxIsNumeric(a) || id == mxLOGICAL_CLASS;
  if (id == mxDOUBLE_CLASS && n == 0) return "[]";
  // Larger arrays, more dimensions and other classes: their size and class.
  if (!numeric || n == 0 || dims.size() != 2 || n > 100) return summary();
  auto element = [&](size_t i) {
    if (id == mxLOGICAL_CLASS) return std::string(mxGetLogicals(a)[i] ? "true" : "false");
    std::string s = numberText(elementAsDouble(a, mxGetData(a), i));
    if (mxIsComplex(a)) {
      double im = elementAsDouble(a, mxGetImagData(a), i);
      s += (im < 0 || (std::isinf(im) && im < 0) ? "-" : "+") + numberText(std::fabs(im)) + "i";
    }
    return s;
  };
  if (n == 1) return element(0);
  std::string s = "[";
  for (size_t r = 0; r < m; ++r) {
    if (r) s += "; ";
    for (size_t c = 0; c < dims[1]; ++c) s += (c ? " " : "") + element(c * m + r);
  }
  return s + "]";
}

} // namespace matlab::detail
