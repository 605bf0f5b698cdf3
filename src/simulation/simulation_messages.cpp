/*
 * Provides two separate reporting channels: messages sorted by kind go to a message interface, and
 * failed restrictions go to an unreachable handler. Each channel has a built-in default and a
 * process-wide pointer through which it can be replaced. By default an error or a failed
 * restriction prints to stderr and ends the process with status 1.
 */
#include "simulation/simulation_messages.h"

#include <cstdio>
#include <cstdlib>

namespace simulation {

namespace {

// Parameters are written unescaped as name=value; pairs, for example id{a=1;b=2;}, and an empty
// set gives id{}.
void printMessageLine(const std::string& id, const util::MessageInterface::Parameters& parameters) {
  std::string line = id;
  line += '{';
  for (const auto& [name, value] : parameters) {
    line += name;
    line += '=';
    line += value;
    line += ';';
  }
  line += "}\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

ConsoleMessageInterface consoleMessageInterface;
// Neither current pointer owns its object, so an installed replacement must outlive its use.
util::MessageInterface* currentMessageInterface = &consoleMessageInterface;

// The library's own handler; a derived class so the static object can be
// destroyed although the base destructor is protected.
class DefaultUnreachableHandler final : public UnreachableHandler {};
DefaultUnreachableHandler defaultUnreachableHandler;
UnreachableHandler* currentUnreachableHandler = &defaultUnreachableHandler;

} // namespace

void ConsoleMessageInterface::error(const std::string& id, const Parameters& parameters) {
  printMessageLine(id, parameters);
  std::exit(1);
}

void ConsoleMessageInterface::warning(const std::string& id, const Parameters& parameters) {
  printMessageLine(id, parameters);
}

void ConsoleMessageInterface::info(const std::string& id, const Parameters& parameters) {
  printMessageLine(id, parameters);
}

void setMessageInterface(util::MessageInterface* messageInterface) {
  // Null is stored as it is: getMessageInterface() then returns null, while reportMessage falls
  // back to the console.
  currentMessageInterface = messageInterface;
}

util::MessageInterface* getMessageInterface() { return currentMessageInterface; }

void reportMessage(int kind, const std::string& id,
                   const std::map<std::string, std::string>& params) {
  util::MessageInterface* mi = currentMessageInterface ? currentMessageInterface : &consoleMessageInterface;
  switch (kind) {
  case MK_ERROR:
    mi->error(id, params);
    // An installed interface may return from error(); the run still ends.
    std::exit(1);
  case MK_WARNING:
    mi->warning(id, params);
    break;
  case MK_INFO:
    mi->info(id, params);
    break;
  // An unknown kind is dropped without output.
  default:
    break;
  }
}

std::string formatRestrictionReport(const char* expression, const char* file, unsigned line,
                                    const char* function, const char* message) {
  const char* fmt = "Simulation restriction: '%s'. %s in %s at %s:%u.";
  // Passing null to %s is undefined, so missing texts become empty strings.
  const char* e = expression ? expression : "";
  const char* m = message ? message : "";
  const char* fn = function ? function : "";
  const char* f = file ? file : "";
  // The first call only measures. Its count excludes the terminator, hence the extra byte below
  // and the final resize that drops it. A formatting failure returns an empty string.
  const int n = std::snprintf(nullptr, 0, fmt, e, m, fn, f, line);
  if (n <= 0)
    return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), fmt, e, m, fn, f, line);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void UnreachableHandler::operator()(const char* expression, const char* file, unsigned line,
                                    const char* function, const char* message) {
  const std::string text = formatRestrictionReport(expression, file, line, function, message);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

void UnreachableHandler::setUnreachableHandler(UnreachableHandler* handler) {
  // Null restores the default, so the current handler is never null and simulationAssertHandler
  // can call it unchecked. If a replacement returns, simulationAssertHandler returns to its caller
  // too, and execution continues after the failed restriction.
  currentUnreachableHandler = handler ? handler : &defaultUnreachableHandler;
}

UnreachableHandler* UnreachableHandler::getUnreachableHandler() { return currentUnreachableHandler; }

void simulationAssertHandler(const char* expression, const char* file, unsigned line,
                             const char* function, const char* message) {
  (*currentUnreachableHandler)(expression, file, line, function, message);
}

} // namespace simulation
