#pragma once
// Internal checks of the kit. A failed check calls vorskAssertHandler with the
// check's source text, the source file under src/vorsk/, the line and the
// function's full signature; the handler in force reports the restriction and
// ends the process.

namespace vorsk {

class UnreachableHandler {
public:
  UnreachableHandler() = default;
  UnreachableHandler(const UnreachableHandler&) = default;
  UnreachableHandler& operator=(const UnreachableHandler&) = default;

  // The default instance writes the restriction report to standard error and
  // ends the process with exit code 1. A replacement must not return.
  virtual void operator()(const char* expression, const char* file, unsigned int line,
                          const char* function, const char* message);

  // Makes the given object the handler in force; the kit never owns it.
  static void setUnreachableHandler(UnreachableHandler* handler);

  virtual ~UnreachableHandler() = default;
};

// Calls the handler in force with the arguments unchanged. Should a
// replacement handler return, the process is aborted: code after a failed
// check relies on never being reached.
[[noreturn]] void vorskAssertHandler(const char* expression, const char* file, unsigned int line,
                                     const char* function, const char* message);

namespace internal {
// The part of a compiler-given source path from "src/vorsk/" on, so reports
// name files the same way wherever the tree was built. The library's build
// gives its sources the paths they had before the passes' kind folders and
// the nested block folders (src/vorsk/CMakeLists.txt): "passes/types/"
// reads as nothing here, "busblocks/decompose/" as "busblocks_decompose/".
constexpr const char* sourcePath(const char* path) {
  constexpr char marker[] = "src/vorsk/";
  for (const char* p = path; *p; ++p) {
    int i = 0;
    while (marker[i] && p[i] == marker[i]) ++i;
    if (!marker[i]) return p;
  }
  return path;
}
} // namespace internal

} // namespace vorsk

#define VORSK_ASSERT(expr)                                                                  \
  ((expr) ? static_cast<void>(0)                                                            \
          : ::vorsk::vorskAssertHandler(#expr, ::vorsk::internal::sourcePath(__FILE__),     \
                                        __LINE__, __PRETTY_FUNCTION__, nullptr))

// A branch that must not be reached: no expression, a message instead.
#define VORSK_UNREACHABLE(message)                                                          \
  ::vorsk::vorskAssertHandler(nullptr, ::vorsk::internal::sourcePath(__FILE__), __LINE__,   \
                              __PRETTY_FUNCTION__, (message))
