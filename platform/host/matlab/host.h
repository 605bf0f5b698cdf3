#pragma once
// The C++ side of the MATLAB layer: a host that answers as MATLAB does
// (workspaces, a function table, the MEX path, the console, the last error and
// a record of every call), the scope that makes a host current, the error that
// ends a MEX call, and an owning pointer for mx arrays.
//
// The mx/mex C functions act on the current host (the innermost CurrentHost,
// or the host whose call or eval is running). The layer is single-threaded:
// one thread at a time uses it.

#include "matrix.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace matlab {

// The error that ends a MEX call, a host function or a callback (thrown by
// mexErrMsgTxt). It does not derive from std::exception, so a caller's
// `catch (const std::exception&)` never swallows a MATLAB error; it is caught
// at the boundary of the call it ends.
class MexError {
public:
  explicit MexError(std::string message, std::string identifier = {});
  const std::string& message() const noexcept { return message_; }
  const std::string& identifier() const noexcept { return identifier_; }
  const char* what() const noexcept { return message_.c_str(); }

private:
  std::string message_;
  std::string identifier_;
};

// Owns one mx array: the layer no longer frees it at the end of a call or of
// a host; the pointer's destructor destroys it. release() hands the array back
// to the layer, which then owns it as it owns a newly made array (a temporary
// of the running call, else the current host's, else nobody's), so that
// `plhs[0] = pointer.release();` returns it from a function.
class ArrayPtr {
public:
  ArrayPtr() noexcept = default;
  explicit ArrayPtr(mxArray* array);
  ArrayPtr(ArrayPtr&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
  ArrayPtr& operator=(ArrayPtr&& other) noexcept;
  ArrayPtr(const ArrayPtr&) = delete;
  ArrayPtr& operator=(const ArrayPtr&) = delete;
  ~ArrayPtr();

  mxArray* get() const noexcept { return array_; }
  explicit operator bool() const noexcept { return array_ != nullptr; }
  mxArray* release();
  void reset(mxArray* array = nullptr);

private:
  mxArray* array_ = nullptr;
};

// A deep copy of an array, owned by the pointer (null for null).
ArrayPtr copyArray(const mxArray* array);

// A function with MATLAB's calling convention. It raises errors with
// mexErrMsgTxt or by throwing MexError.
using Function = std::function<void(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])>;

// The result of Host::call: ok, else the error text and its identifier
// (empty when the error has none); the outputs the function gave (nlhs of
// them; with nlhs 0, the one output it may have given).
struct CallResult {
  bool ok = false;
  std::string error;
  std::string identifier;
  std::vector<ArrayPtr> outputs;
};

// One call made to a function, with copies of its arguments. A host keeps
// the records of the first kMaxRecordedCalls calls of each name, for at most
// kMaxRecordedNames names, and only counts the calls after those: a
// long-lived host that calls functions in a loop does not grow.
inline constexpr std::size_t kMaxRecordedCalls = 1000;
inline constexpr std::size_t kMaxRecordedNames = 1000;
struct CallRecord {
  int nlhs = 0;
  std::vector<ArrayPtr> arguments;
};

class Host {
public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Registers or replaces a function (dotted names such as "pkg.fn" too). A
  // function replaces a MEX module of the same name and the host's own
  // functions (disp, lasterr, errordlg, warndlg, hilite_system, double, get).
  void addFunction(const std::string& name, Function function);
  bool hasFunction(const std::string& name) const;

  // Folders searched, in order, for <name>.mex when no function has the name.
  // The build tree's lib/mex/ (beside the runtime library) is on it from the
  // start, followed by lib/mex-tests/ (the modules of the tests) when that
  // folder exists.
  void addMexPath(const std::string& folder);
  const std::vector<std::string>& mexPath() const;

  // Calls a function or MEX module from the base workspace in a frame of its
  // own: the trap flag starts off, its temporaries are freed when it ends.
  CallResult call(const std::string& name, int nlhs, const std::vector<const mxArray*>& arguments = {});

  // Evaluates one statement as mexEvalString does, from the base workspace:
  // true on success; on failure false with lastError() set.
  bool eval(const std::string& statement);

  // Workspaces "base", "caller" (the base workspace: the host has no function
  // workspaces) and "global". setVariable stores a copy (false for an unknown
  // workspace, a name that is not an identifier, or a null value); variable
  // answers the workspace's own array, or null when absent.
  bool setVariable(const std::string& workspace, const std::string& name, const mxArray* value);
  const mxArray* variable(const std::string& workspace, const std::string& name) const;

  // Console (mexPrintf, mexWarnMsgTxt, disp and displayed assignments), echoed
  // to standard output when echo is on.
  const std::string& console() const;
  void clearConsole();
  void setEcho(bool echo);
  void print(const std::string& text);

  // The last error message (what `lasterr` answers) and its identifier.
  const std::string& lastError() const;
  const std::string& lastErrorIdentifier() const;
  void setLastError(const std::string& message, const std::string& identifier = {});

  // The last warning of mexWarnMsgIdAndTxt or mexWarnMsgTxt (what MATLAB's
  // `lastwarn` answers) and its identifier (empty for mexWarnMsgTxt).
  const std::string& lastWarning() const;
  const std::string& lastWarningIdentifier() const;
  void setLastWarning(const std::string& message, const std::string& identifier = {});

  // The recorded calls of the named function, in order (empty when none):
  // the first kMaxRecordedCalls of them. callCount answers how many calls
  // the name had (0 for a name beyond the first kMaxRecordedNames).
  const std::vector<CallRecord>& calls(const std::string& name) const;
  std::size_t callCount(const std::string& name) const;

  struct Impl;
  Impl& impl() { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
};

// Makes a host current for its lifetime; scopes nest.
class CurrentHost {
public:
  explicit CurrentHost(Host& host);
  ~CurrentHost();
  CurrentHost(const CurrentHost&) = delete;
  CurrentHost& operator=(const CurrentHost&) = delete;

private:
  Host* host_;
};

// The current host, or null.
Host* currentHost();

// A call frame for a callback that the host does not call itself (an
// S-function callback, say): makes the host current, starts with the trap flag
// off, and frees at its end every array and block made inside it and neither
// stored nor handed on. It does not catch MexError: the code that opens it
// does.
class CallFrame {
public:
  explicit CallFrame(Host& host);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

private:
  Host* host_;
  void* frame_;
};

// The layer's counts of live arrays and of live mxMalloc/mxCalloc blocks, for
// tests of the memory manager.
std::size_t liveArrayCount();
std::size_t liveBlockCount();

// Limits of the statement evaluator: a longer statement, or one nested more
// deeply (brackets, parentheses, call arguments and unary operators), is an
// evaluation error.
inline constexpr std::size_t kMaxStatementLength = 65536;
inline constexpr int kMaxStatementNesting = 64;

} // namespace matlab
