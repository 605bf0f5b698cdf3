#pragma once
// Keyed messages and restriction reports of the simulation library.
//
// Keyed messages (an id plus named parameters) go to a replaceable message
// interface; without one installed they are printed on standard error by
// ConsoleMessageInterface. Violated internal restrictions go to a replaceable
// UnreachableHandler whose default prints a one-line report and ends the
// process with exit status 1. Both are process-wide and unguarded: hosts
// install theirs before simulation starts.

#include <map>
#include <string>

#include "util/message_interface.h"

namespace simulation {

// Prints "ID{name=value;...}" and a line end on standard error. error() then
// ends the process with exit status 1; warning() and info() return.
class ConsoleMessageInterface : public util::MessageInterface {
public:
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;

  void error(const std::string& id, const Parameters& parameters) override;
  void warning(const std::string& id, const Parameters& parameters) override;
  void info(const std::string& id, const Parameters& parameters) override;
};

// Installs the current message interface (not owned; it must outlive its use).
void setMessageInterface(util::MessageInterface* messageInterface);

// The current message interface; initially the library's console interface.
util::MessageInterface* getMessageInterface();

// Kinds of reportMessage.
enum MessageKind { MK_ERROR = 0, MK_WARNING = 1, MK_INFO = 2 };

// Sends a keyed message to the current interface. Kind 0 calls error() and
// ends the process with exit status 1 should the interface return; kind 1
// calls warning(), kind 2 info(); any other kind does nothing.
void reportMessage(int kind, const std::string& id,
                   const std::map<std::string, std::string>& params);

// Receives every restriction report of the library. The default prints
// "Simulation restriction: '<expression>'. <message> in <function> at
// <file>:<line>." on standard error (no line end) and exits with status 1.
// A replacement may return; every caller then continues with a defined
// fallback.
class UnreachableHandler {
public:
  UnreachableHandler() = default;
  UnreachableHandler(const UnreachableHandler&) = default;
  UnreachableHandler& operator=(const UnreachableHandler&) = default;

  virtual void operator()(const char* expression, const char* file, unsigned line,
                          const char* function, const char* message);

  // Installs the current handler (not owned). A null pointer restores the
  // library's default handler.
  static void setUnreachableHandler(UnreachableHandler* handler);
  static UnreachableHandler* getUnreachableHandler();

protected:
  ~UnreachableHandler() = default;
};

// Forwards one restriction report to the current handler.
void simulationAssertHandler(const char* expression, const char* file, unsigned line,
                             const char* function, const char* message);

// The report text of the default handler, without a line end.
std::string formatRestrictionReport(const char* expression, const char* file, unsigned line,
                                    const char* function, const char* message);

} // namespace simulation

// Checks a restriction; on failure reports the expression text with the given
// source path and the enclosing function's signature. Evaluates to the
// outcome of the check, so callers can take their fallback:
//   if (!SIM_CHECK(width <= 64, kSource)) return ...;
#define SIM_CHECK(cond, sourcePath)                                                        \
  ((cond) ? true                                                                           \
          : (::simulation::simulationAssertHandler(#cond, sourcePath, __LINE__,            \
                                                   __PRETTY_FUNCTION__, nullptr),          \
             false))

// The same with an explanatory message.
#define SIM_CHECK_MSG(cond, sourcePath, msg)                                               \
  ((cond) ? true                                                                           \
          : (::simulation::simulationAssertHandler(#cond, sourcePath, __LINE__,            \
                                                   __PRETTY_FUNCTION__, msg),              \
             false))

// Reports an unsupported case: no expression, a message only.
#define SIM_REPORT(sourcePath, msg)                                                        \
  ::simulation::simulationAssertHandler(nullptr, sourcePath, __LINE__, __PRETTY_FUNCTION__, msg)

#define SIM_UNREACHABLE(sourcePath) SIM_REPORT(sourcePath, "Code should be unreachable")
