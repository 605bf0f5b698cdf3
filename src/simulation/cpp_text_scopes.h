#pragma once
// Scope objects that close a construct of generated C++ text: the code that
// opens a class body, a function body or an inner block writes the opening
// line and indents the writer; the scope object's end outdents it and writes
// the closing line, also when the writer is left by an exception.
//
//   ClassScope     "};" and an empty line
//   FunctionScope  "}" and an empty line
//   BlockScope     "}"

namespace util::io {
class OutputWriter;
}

namespace simulation::cmodel {

class ClassScope {
public:
  explicit ClassScope(util::io::OutputWriter* out) : m_out(out) {}
  explicit ClassScope(util::io::OutputWriter& out) : m_out(&out) {}
  ClassScope(const ClassScope&) = delete;
  ClassScope& operator=(const ClassScope&) = delete;
  ~ClassScope();

private:
  util::io::OutputWriter* m_out;
};

class BlockScope {
public:
  explicit BlockScope(util::io::OutputWriter* out) : m_out(out) {}
  explicit BlockScope(util::io::OutputWriter& out) : m_out(&out) {}
  BlockScope(const BlockScope&) = delete;
  BlockScope& operator=(const BlockScope&) = delete;
  ~BlockScope();

private:
  util::io::OutputWriter* m_out;
};

class FunctionScope {
public:
  explicit FunctionScope(util::io::OutputWriter* out) : m_out(out) {}
  explicit FunctionScope(util::io::OutputWriter& out) : m_out(&out) {}
  FunctionScope(const FunctionScope&) = delete;
  FunctionScope& operator=(const FunctionScope&) = delete;
  ~FunctionScope();

private:
  util::io::OutputWriter* m_out;
};

} // namespace simulation::cmodel
