// Keyed messages, the exception handler register, the message handler, the
// context listener and the restriction routing of the generation layer.

#include "mqx_common/messages.h"

#include <cstdio>
#include <utility>

#include "device/device_restriction.h"
#include "mqx_common/message_catalogue.h"
#include "simulation/simulation_messages.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/vorskassert.h"

// Carries messages from a call by key or by literal text to whoever handles them. Error calls go
// through the current exception handler and end in an exception, while warnings and infos go to
// the current message handler. Both handlers are held in process-wide pointers where null stands
// for a built-in default, so one is current without any setup. Registered handlers are borrowed:
// nothing here deletes them, and they must stay alive while registered. The context listener feeds
// log messages of a vorsk context into the same message handlers.
int g_debug = 0;
int g_debug_internal_stms = 0;

OSRLAException::OSRLAException(std::string message, std::string id)
    : m_message(std::move(message)), m_id(std::move(id)) {}

void OSRLAExceptionErrorHandler::handleError(const std::string& id, const std::string& text) {
  // The arguments change places here: the handler takes the id first, the exception takes the text
  // first.
  throw OSRLAException(text, id);
}

namespace {

// A function-local static is built on first use, so errors raised during static initialisation of
// other files find a finished handler.
OSRLAExceptionErrorHandler& defaultExceptionHandler() {
  static OSRLAExceptionErrorHandler handler;
  return handler;
}

OSRLAExceptionErrorHandler* g_exceptionHandler = nullptr;

OSRLAMessageHandler& defaultMessageHandler() {
  static OSRLAMessageHandler handler;
  return handler;
}

OSRLAMessageHandler* g_messageHandler = nullptr;

[[noreturn]] void raiseError(const std::string& id, const std::string& text) {
  // A handler may throw a type of its own, which leaves from here unchanged. The throw below is
  // reached only when the handler returns.
  currentExceptionHandler()->handleError(id, text);
  // A handler that returns does not make the error return.
  throw OSRLAException(text, id);
}

void report(OSRLAMessageHandler::Severity severity, const std::string& id, const std::string& text) {
  // The handler is looked up for each report, so a newly set one gets the very next message.
  OSRLAMessageHandler::getMessageHandler()->handleMessage(severity, id, text);
}

const std::map<std::string, std::string> kNoParameters;

} // namespace

// The returned pointer is never null: if the default was current, its address comes back. Passing
// null selects the default again.
OSRLAExceptionErrorHandler* registerExceptionHandler(OSRLAExceptionErrorHandler* handler) {
  OSRLAExceptionErrorHandler* previous = currentExceptionHandler();
  g_exceptionHandler = handler;
  return previous;
}

void restoreExceptionHandler(OSRLAExceptionErrorHandler* previous) {
  // The default's address is turned back into null, so that "default is current" has a single
  // stored form.
  g_exceptionHandler = previous == &defaultExceptionHandler() ? nullptr : previous;
}

OSRLAExceptionErrorHandler* currentExceptionHandler() {
  return g_exceptionHandler ? g_exceptionHandler : &defaultExceptionHandler();
}

void OSRLAMessageHandler::handleMessage(Severity severity, const std::string&, const std::string& text) {
  const std::string line = text + "\n";
  switch (severity) {
  case INFO:
    std::fputs(line.c_str(), stdout);
    // Flushed at once, so an info line is visible even when stdout is a buffered pipe and the run
    // goes on for long.
    std::fflush(stdout);
    break;
  case WARNING: MessageHandlerRegister::warnings.ReceiveMessage(line.c_str()); break;
  case ERROR: MessageHandlerRegister::errors.ReceiveMessage(line.c_str()); break;
  }
}

OSRLAMessageHandler* OSRLAMessageHandler::getMessageHandler() {
  return g_messageHandler ? g_messageHandler : &defaultMessageHandler();
}

OSRLAMessageHandler* OSRLAMessageHandler::setMessageHandler(OSRLAMessageHandler* handler) {
  OSRLAMessageHandler* previous = getMessageHandler();
  // Maps the default to null itself, so the pointer returned by one call can be passed to a later
  // call to undo it.
  g_messageHandler = handler == &defaultMessageHandler() ? nullptr : handler;
  return previous;
}

void OSRLA_loadMessageHandler() {
  // Nothing to read: the catalogue is part of the library. A handler is
  // always current, so there is nothing to install either.
  (void)OSRLAMessageHandler::getMessageHandler();
}

void OSRLA_showErrorMessage(const std::string& id) { OSRLA_showErrorMessage(id, kNoParameters); }

void OSRLA_showErrorMessage(const std::string& id, const std::map<std::string, std::string>& params) {
  // The text is formatted before any handler runs, so a handler sees the finished message. This
  // call does not return, because raiseError does not.
  raiseError(id, mqx::formatMessage(id, params));
}

// The empty id marks a text that has no key.
void OSRLA_showErrorMessageNoLookup(const std::string& text) { raiseError(std::string(), text); }

void OSRLA_showWarningMessage(const std::string& id) { OSRLA_showWarningMessage(id, kNoParameters); }

void OSRLA_showWarningMessage(const std::string& id, const std::map<std::string, std::string>& params) {
  report(OSRLAMessageHandler::WARNING, id, mqx::formatMessage(id, params));
}

void OSRLA_showWarningMessageNoLookup(const std::string& text) {
  report(OSRLAMessageHandler::WARNING, std::string(), text);
}

void OSRLA_showInfoMessage(const std::string& id) { OSRLA_showInfoMessage(id, kNoParameters); }

void OSRLA_showInfoMessage(const std::string& id, const std::map<std::string, std::string>& params) {
  report(OSRLAMessageHandler::INFO, id, mqx::formatMessage(id, params));
}

OSRLAContextListener::OSRLAContextListener(vorsk::Context& context, OSRLAMessageHandler* handler)
    : m_context(context), m_handler(handler), m_previous(context.getListener()) {
  // The previous listener was read in the initialiser list, before this line replaces it. In the
  // other order the object would record itself as its predecessor.
  m_context.setListener(this);
}

OSRLAContextListener::~OSRLAContextListener() {
  // If another listener was installed since, it stays. Such a listener keeps a pointer to this one
  // as its predecessor, so listeners on one context have to be destroyed in reverse order of
  // construction.
  if (m_context.getListener() == this) m_context.setListener(m_previous);
}

void OSRLAContextListener::logMessage(int level, const std::string& messageId, const vorsk::log::LogParams& params) {
  // A null handler given at construction means "whichever is current now", decided anew for each
  // message.
  OSRLAMessageHandler* handler = m_handler ? m_handler : OSRLAMessageHandler::getMessageHandler();
  // Level 0 and below is INFO, 1 is WARNING, and 2 or more is ERROR. An ERROR from this path is
  // only reported to the handler; unlike OSRLA_showErrorMessage, it raises nothing here.
  const OSRLAMessageHandler::Severity severity = level <= 0   ? OSRLAMessageHandler::INFO
                                                 : level == 1 ? OSRLAMessageHandler::WARNING
                                                              : OSRLAMessageHandler::ERROR;
  handler->handleMessage(severity, messageId, mqx::formatMessage(messageId, params.entries()));
}

namespace {

// One report form for the three libraries: util's restriction handler,
// which never returns.
class KitRestrictionRoute : public vorsk::UnreachableHandler {
public:
  void operator()(const char* expression, const char* file, unsigned int line, const char* function,
                  const char* message) override {
    zarn_assert_handler(expression, file, line, function, message);
  }
};

class SimulationRestrictionRoute : public simulation::UnreachableHandler {
public:
  void operator()(const char* expression, const char* file, unsigned line, const char* function,
                  const char* message) override {
    zarn_assert_handler(expression, file, line, function, message);
  }
};

class DeviceRestrictionRoute : public device::UnreachableHandler {
public:
  void operator()(const char* expression, const char* file, unsigned int line, const char* function,
                  const char* message) override {
    zarn_assert_handler(expression, file, line, function, message);
  }
};

// The routes have static storage because replaceDefaultUnreachable hands out their addresses,
// which must stay valid after it returns.
KitRestrictionRoute g_kitRoute;
SimulationRestrictionRoute g_simulationRoute;
DeviceRestrictionRoute g_deviceRoute;

} // namespace

// The routes take effect only once this is called. Calling it again sets the same three pointers.
void replaceDefaultUnreachable() {
  vorsk::UnreachableHandler::setUnreachableHandler(&g_kitRoute);
  simulation::UnreachableHandler::setUnreachableHandler(&g_simulationRoute);
  device::UnreachableHandler::setUnreachableHandler(&g_deviceRoute);
}
