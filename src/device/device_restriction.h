#pragma once
// Internal restrictions of the device library: conditions that hold for every
// correct device description and every correct caller. A violated restriction
// goes to the process-wide handler object; the default one writes a report to
// standard error and ends the process with exit code 1, while a host (a test
// harness, an application that keeps running) may install its own handler
// that returns, after which the site carries on as its code says.

namespace device {

class UnreachableHandler {
public:
  // Constant-initialised, so the default handler is usable before any
  // dynamic initialisation of the library has run.
  constexpr UnreachableHandler() {}
  constexpr UnreachableHandler(const UnreachableHandler&) {}
  UnreachableHandler& operator=(const UnreachableHandler&) { return *this; }

  // Reports one restriction. expression and message may be null. The default
  // implementation writes
  //   "Device restriction: '<expression>'. <message> in <function> at <file>:<line>."
  // without a line break and calls exit(1).
  virtual void operator()(const char* expression, const char* file, unsigned int line,
                          const char* function, const char* message);

  // Makes the handler pointer designate the given object. The caller keeps
  // ownership and keeps the object alive while the library may report. The
  // default is restored by passing an object of this base class itself.
  static void setUnreachableHandler(UnreachableHandler* handler);
};

namespace detail {

// The path of a library source from the tree's root ("src/device/memory.cpp"),
// whatever form the compiler was given (absolute, or relative to a build
// folder).
constexpr const char* sourcePath(const char* file) {
  const char* result = file;
  for (const char* p = file; *p != '\0'; ++p) {
    const char* marker = "src/device/";
    const char* q = p;
    while (*marker != '\0' && *q == *marker) {
      ++q;
      ++marker;
    }
    if (*marker == '\0')
      result = p;
  }
  return result;
}

} // namespace detail

// The single entry of every restriction site: calls the installed handler with
// the five arguments unchanged and returns when it returns.
void raiseDeviceRestriction(const char* expression, const char* file, unsigned int line,
                            const char* function, const char* message);

} // namespace device

// Site macros. The condition is evaluated once; only a false condition raises.
// The reported expression is the condition exactly as written at the site.
#define DEVICE_RESTRICTION_SITE(expression, message)                                  \
  ::device::raiseDeviceRestriction(expression, ::device::detail::sourcePath(__FILE__), \
                                   __LINE__, __PRETTY_FUNCTION__, message)

#define DEVICE_RESTRICTION(condition)                \
  do {                                               \
    if (!(condition))                                \
      DEVICE_RESTRICTION_SITE(#condition, nullptr);  \
  } while (false)

#define DEVICE_RESTRICTION_MSG(condition, message)   \
  do {                                               \
    if (!(condition))                                \
      DEVICE_RESTRICTION_SITE(#condition, message);  \
  } while (false)

// A site that only states a message (no condition text).
#define DEVICE_UNREACHABLE(message) DEVICE_RESTRICTION_SITE(nullptr, message)
