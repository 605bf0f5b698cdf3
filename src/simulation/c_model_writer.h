#pragma once
// The C++ model generator's entry and function bodies: the exported Writer,
// the storage cells as generated code names them (Variable), the
// function-local temporaries (Temporary), the text of one generated static
// member function (Function) and the scoped writer of one switch statement
// (SwitchScope).
//
// A generated model has two kinds of cell: native cells ("int64_t") for
// locations of at most 64 bits and wide cells ("mp_int", the support
// library's multiple-precision integer). The class model's page cells and a
// function's temporaries are both Variables.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost::filesystem {
class path;
}

namespace simulation {
class ExecutionModel;
}

namespace simulation::cmodel {

struct Config;
class StepVisitorCpp03;
class WriterImpl;

// The exported entry of the generator: turns one execution model into the
// class model of one generated C++ class when constructed, and writes that
// class with its test bench and build files into a directory on request.
// Its one instance is the one over StepVisitorCpp03.
template <class Visitor> class Writer {
public:
  // Copies the configuration and builds the class; a failure of the build
  // propagates and no Writer exists.
  Writer(const ExecutionModel& model, const Config& config);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  // Creates dir / sub when it does not exist (a path that exists but is no
  // directory, or a component that is a file, raises the filesystem error),
  // copies the support library from the install root that FABRIX_ROOTDIR
  // names into dir / sub / "vokra" (a warning when the variable is unset or
  // the root holds no library), then writes the class's files there.
  void OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const;

private:
  std::unique_ptr<WriterImpl> m_impl;
};

extern template class Writer<StepVisitorCpp03>;

enum VariableKind : std::int32_t { Wide = 0, Native = 1 };

// One storage cell as generated code names it.
struct Variable {
  Variable(const std::string& index, VariableKind kind, const std::string& name)
      : kind(kind), name(name), index(index) {}
  Variable(const Variable&) = default;
  Variable& operator=(const Variable&) = default;
  virtual ~Variable() = default;

  virtual bool IsTemporary() const = 0;

  VariableKind kind;
  // The C++ text that denotes the cell, e.g. "Page.N[3]" or "n[2]".
  std::string name;
  // The cell's position in its array, as decimal text.
  std::string index;
};

// A function-local temporary: element k of the function's array "n"
// (native) or "w" (wide).
class Temporary : public Variable {
public:
  Temporary(VariableKind kind, std::uint64_t k);
  bool IsTemporary() const override { return true; }
};

class FunctionImpl;

// The text of one generated function: statement lines at the current
// indentation and the temporaries that stand for the execution model's
// temporary locations. Copying a Function copies the whole record.
class Function {
public:
  explicit Function(const std::string& name);
  Function(const Function& other);
  Function& operator=(const Function& other);
  Function(Function&&) noexcept;
  Function& operator=(Function&&) noexcept;
  ~Function();

  const std::string& GetName() const;
  // Appends the indentation of the current level, the text and a line end
  // (only the text's first line is indented).
  void WriteLine(const std::string& text);
  // One level deeper, at most 19; one level shallower, at least 0.
  void Indent();
  void Outdent();
  // Makes the temporary of the index fit a value of the width: native for
  // 1 to 64 bits, wide otherwise. Each index owns at most one temporary of
  // each kind; a declaration switches between them without renumbering.
  void DeclareTemporary(int index, unsigned width);
  // The temporary that stands for the index now; an index that was never
  // declared gets a wide one.
  const Variable* GetTemporary(int index);
  // The declarations of the temporary arrays, then the body.
  std::string GetText() const;

  // The current indentation level, 0 to 19.
  int GetIndentLevel() const;

private:
  std::unique_ptr<FunctionImpl> m_impl;
};

// Writes one switch statement into a function when the scope ends (also
// when it ends by an exception):
//   switch (<selector>)
//   {
//   case <label>:
//       <body>
//       break;
//   <an empty line after each case>
//   default:
//       <default body>
//       break;
//   }
// The case labels stand at the function's current level; bodies and "break;"
// carry four more spaces.
class SwitchScope {
public:
  SwitchScope(Function& function, const std::string& selector);
  SwitchScope(const SwitchScope&) = delete;
  SwitchScope& operator=(const SwitchScope&) = delete;
  ~SwitchScope();

  void AddCase(const std::string& label, const std::string& body);
  void SetDefault(const std::string& body);

private:
  Function& m_function;
  std::string m_selector;
  std::string m_defaultBody;
  std::vector<std::pair<std::string, std::string>> m_cases;
};

} // namespace simulation::cmodel
