#pragma once
// Internal-restriction handler, printf-style error/warning/log messages, the
// process-wide logging switch and the optional log file.
//
// Messages travel as C strings through three process-wide registers
// (warnings, errors, log), each holding one current MessageHandler. Handlers
// can be chained, so one message can reach a log file and standard error.
//
// zarn_assert_handler ends the process with exit code 100, zarn_error_printf
// with exit code 1; warnings and log lines return to the caller. All of this
// is plain process-wide data without locking.

#include <cstddef>
#include <cstdio>
#include <string>

// Abstract text sink.
class MessageHandler {
public:
  MessageHandler() = default;
  MessageHandler(const MessageHandler&) = default;
  MessageHandler& operator=(const MessageHandler&) = default;
  virtual ~MessageHandler();

  // Consumes one message text.
  virtual void HandleMessage(const char* text) = 0;
};

// Drops every text.
class NullMessageHandler : public MessageHandler {
public:
  void HandleMessage(const char* text) override;
};

// Writes its prefix and the text to a C stream (nothing added), then passes
// the text on to the next handler. A null stream writes nothing. The stream
// and the next handler are not owned.
class FileMessageHandler : public MessageHandler {
public:
  FileMessageHandler(std::FILE* stream, const char* prefix, MessageHandler* next);

  void HandleMessage(const char* text) override;

  std::FILE* GetStream() const { return m_stream; }
  void SetStream(std::FILE* stream) { m_stream = stream; }
  const char* GetPrefix() const { return m_prefix; }
  MessageHandler* GetNext() const { return m_next; }
  void SetNext(MessageHandler* next) { m_next = next; }

private:
  std::FILE* m_stream;
  const char* m_prefix;
  MessageHandler* m_next;
};

// Holds the current handler of one message kind; does not own it.
class MessageHandlerRegister {
public:
  explicit MessageHandlerRegister(MessageHandler* handler);
  MessageHandlerRegister& operator=(const MessageHandlerRegister& other);

  MessageHandler* GetCurrentHandler() const;
  void RegisterHandler(MessageHandler* handler);
  void ReceiveMessage(const char* text);

  static MessageHandlerRegister warnings;
  static MessageHandlerRegister errors;
  static MessageHandlerRegister log;

private:
  MessageHandler* m_handler;
};

// Reports a violated internal restriction and ends the process (exit code
// 100, or an abnormal stop when the environment variable SEGFAULT_ASSERT
// exists). `expression` and `message` may be null; `function` is the full
// signature as the compiler's function-signature macro gives it.
[[noreturn]] void zarn_assert_handler(const char* expression, const char* file, unsigned line,
                                      const char* function, const char* message);

// Formats (at most 1999 characters kept), passes the text to the errors
// register and ends the process with exit code 1.
[[noreturn]] void zarn_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats (at most 1999 characters kept) and passes the text to the warnings
// register.
void zarn_warning_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// When logging is on, formats (at most 1999 characters kept) and passes the
// text to the log register; otherwise does nothing, not even formatting.
void zarn_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the logging switch and returns its previous value.
bool osrla_set_logging(bool on);
bool osrla_get_logging();

// Opens a log file (mode "w"): from then on warnings and errors go to it with
// their prefixes and on to their previous handlers, log lines to it only. An
// empty path does nothing. A log file that is already open is closed first
// (its saved handlers restored) before the new one is wired in.
void osrla_open_log_file(std::string path);

// Closes the log file, if any, and restores the handlers saved by the last
// open.
void osrla_close_log_file();

namespace util::detail {

// The pieces of a restriction report, exposed for tests. All write into the
// caller's buffer of `size` characters (terminated, cut to fit) and allocate
// nothing.

// The path from the first "p4" directly followed by a slash or backslash to the end,
// or the whole path when no such "p4" exists. Returns a pointer into `file`.
const char* ShortenSourcePath(const char* file);

// Reduces a function signature to its bare qualified name: at most the first
// 999 characters, cut at the parameter list's '(', the part after the last
// blank. Return types, calling conventions, parameters and the
// template-argument clause after them (" [with T = int]") are dropped
// ("void __cdecl a::b::f(void)" and "void a::b::f()" both give "a::b::f");
// operator names keep their symbol ("a::X::operator()", "a::X::operator bool").
void ReduceFunctionName(const char* signature, char* out, std::size_t size);

// Builds the report text (without the "Internal Error: " line framing) and
// returns its length as snprintf does.
int FormatRestrictionReport(char* out, std::size_t size, const char* expression, const char* file,
                            unsigned line, const char* function, const char* message);

} // namespace util::detail

// Checks a condition at a call site and reports it through
// zarn_assert_handler with the condition's text, file, line and function.
#define ZARN_ASSERT(expr, message)                                                              \
  do {                                                                                          \
    if (!(expr)) {                                                                              \
      ::zarn_assert_handler(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__, (message));         \
    }                                                                                           \
  } while (0)

// Reports an unconditional violated restriction (no expression).
#define ZARN_FAIL(message) ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, (message))
