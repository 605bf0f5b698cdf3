#pragma once
// Keyed messages and the exception of the generation layer.
//
// Errors are raised through the registered exception handler and never
// return: the default handler throws OSRLAException with the finished text.
// Warnings and information go to the current OSRLAMessageHandler and return.
// Message texts come from the layer's catalogue (message_catalogue.h).
//
// The handlers, g_debug and g_debug_internal_stms are process-wide and used
// without locks on the thread that runs generation.

#include <exception>
#include <map>
#include <string>

#include "vorsk/log.h"

namespace vorsk {
class Context;
}

// The failure a keyed error raises.
class OSRLAException : public std::exception {
public:
  explicit OSRLAException(std::string message, std::string id = std::string());
  const std::string& getMessage() const { return m_message; }
  // The message id, empty for a text raised without lookup.
  const std::string& getId() const { return m_id; }
  const char* what() const noexcept override { return m_message.c_str(); }

private:
  std::string m_message;
  std::string m_id;
};

// Receives the finished text of every keyed error. The default
// implementation throws OSRLAException; a replacement may do anything, and
// should it return, the error function throws OSRLAException itself.
class OSRLAExceptionErrorHandler {
public:
  OSRLAExceptionErrorHandler() = default;
  OSRLAExceptionErrorHandler(const OSRLAExceptionErrorHandler&) = default;
  OSRLAExceptionErrorHandler& operator=(const OSRLAExceptionErrorHandler&) = default;
  virtual ~OSRLAExceptionErrorHandler() = default;

  virtual void handleError(const std::string& id, const std::string& text);
};

// Makes the handler current and returns the one it replaces (the built-in
// default when none was registered). The handler is not owned.
OSRLAExceptionErrorHandler* registerExceptionHandler(OSRLAExceptionErrorHandler* handler);
// Puts back a handler that registerExceptionHandler returned; null restores
// the built-in default.
void restoreExceptionHandler(OSRLAExceptionErrorHandler* previous);
// The current exception handler.
OSRLAExceptionErrorHandler* currentExceptionHandler();

// Receives warnings and information, and the kit's diagnostics while an
// OSRLAContextListener lives. The default sends warnings and errors to util's
// warning and error registers and prints information on standard output.
class OSRLAMessageHandler {
public:
  enum Severity { INFO = 0, WARNING = 1, ERROR = 2 };

  OSRLAMessageHandler() = default;
  OSRLAMessageHandler(const OSRLAMessageHandler&) = default;
  OSRLAMessageHandler& operator=(const OSRLAMessageHandler&) = default;
  virtual ~OSRLAMessageHandler() = default;

  virtual void handleMessage(Severity severity, const std::string& id, const std::string& text);

  // The current handler: the one last set, else the built-in default.
  static OSRLAMessageHandler* getMessageHandler();
  // Makes the handler current (not owned; null restores the default) and
  // returns the one it replaces.
  static OSRLAMessageHandler* setMessageHandler(OSRLAMessageHandler* handler);
};

// Prepares the message functions for a run: the catalogue is compiled in, so
// this only makes sure a message handler is current (the default when none
// was set).
void OSRLA_loadMessageHandler();

// Raise a keyed error: the catalogue text with the parameters substituted
// goes to the current exception handler. Never returns.
[[noreturn]] void OSRLA_showErrorMessage(const std::string& id);
[[noreturn]] void OSRLA_showErrorMessage(const std::string& id, const std::map<std::string, std::string>& params);
// The same with a finished text.
[[noreturn]] void OSRLA_showErrorMessageNoLookup(const std::string& text);

// Report a keyed warning or information to the message handler and return.
void OSRLA_showWarningMessage(const std::string& id);
void OSRLA_showWarningMessage(const std::string& id, const std::map<std::string, std::string>& params);
void OSRLA_showWarningMessageNoLookup(const std::string& text);
void OSRLA_showInfoMessage(const std::string& id);
void OSRLA_showInfoMessage(const std::string& id, const std::map<std::string, std::string>& params);

// While it lives, the kit's diagnostics of the context go to the handler
// (information, warnings and errors alike, with their catalogue texts); the
// context's previous listener is put back when it dies.
class OSRLAContextListener : public vorsk::ContextListener {
public:
  OSRLAContextListener(vorsk::Context& context, OSRLAMessageHandler* handler);
  ~OSRLAContextListener();

  void logMessage(int level, const std::string& messageId, const vorsk::log::LogParams& params) override;

private:
  vorsk::Context& m_context;
  OSRLAMessageHandler* m_handler;
  vorsk::ContextListener* m_previous;
};

// Process-wide debug switches of the callers (0 off).
extern int g_debug;
extern int g_debug_internal_stms;

// Routes the restriction reports of the design kit, the simulation library
// and the device library to util's restriction handler (zarn_assert_handler),
// which reports them and ends the process with exit code 100.
void replaceDefaultUnreachable();
