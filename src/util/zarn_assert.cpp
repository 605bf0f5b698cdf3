#include "util/zarn_assert.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Every formatted message and report is cut to this many characters
// including the terminating null character.
constexpr std::size_t kMessageBufferSize = 2000;
constexpr std::size_t kFunctionNameLimit = 999;

const char* const kProductName = "Pendric Ostrel Advanced";

NullMessageHandler g_nullHandler;
FileMessageHandler g_stderrWarnings(stderr, "Warning: ", &g_nullHandler);
FileMessageHandler g_stderrErrors(stderr, "Error: ", &g_nullHandler);
FileMessageHandler g_stderrLog(stderr, "", &g_nullHandler);
FileMessageHandler g_logFileWarnings(nullptr, "Warning: ", nullptr);
FileMessageHandler g_logFileErrors(nullptr, "Error: ", nullptr);
FileMessageHandler g_logFileLog(nullptr, "", &g_nullHandler);

bool g_logging = false;

// Handlers that were current when a log file was last opened.
bool g_haveSavedHandlers = false;
MessageHandler* g_savedWarnings = nullptr;
MessageHandler* g_savedErrors = nullptr;
MessageHandler* g_savedLog = nullptr;

bool IsLogFileHandler(const MessageHandler* handler) {
  return handler == &g_logFileWarnings || handler == &g_logFileErrors || handler == &g_logFileLog;
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of the last "operator" keyword in s[0, limit), or npos.
std::size_t FindOperatorKeyword(const char* s, std::size_t limit) {
  static const char kWord[] = "operator";
  const std::size_t wordLength = sizeof(kWord) - 1;
  std::size_t found = static_cast<std::size_t>(-1);
  for (std::size_t i = 0; i + wordLength <= limit; ++i) {
    if (std::memcmp(s + i, kWord, wordLength) != 0) continue;
    bool startOk = i == 0 || !IsIdentifierChar(s[i - 1]);
    bool endOk = i + wordLength == limit || !IsIdentifierChar(s[i + wordLength]);
    if (startOk && endOk) found = i;
  }
  return found;
}

} // namespace

MessageHandler::~MessageHandler() = default;

void NullMessageHandler::HandleMessage(const char*) {}

FileMessageHandler::FileMessageHandler(std::FILE* stream, const char* prefix, MessageHandler* next)
    : m_stream(stream), m_prefix(prefix), m_next(next) {}

void FileMessageHandler::HandleMessage(const char* text) {
  if (m_stream != nullptr) {
    std::fputs(m_prefix, m_stream);
    std::fputs(text, m_stream);
  }
  if (m_next != nullptr && m_next != this) {
    m_next->HandleMessage(text);
  }
}

MessageHandlerRegister::MessageHandlerRegister(MessageHandler* handler) : m_handler(handler) {}

MessageHandlerRegister& MessageHandlerRegister::operator=(const MessageHandlerRegister& other) {
  m_handler = other.m_handler;
  return *this;
}

MessageHandler* MessageHandlerRegister::GetCurrentHandler() const { return m_handler; }

void MessageHandlerRegister::RegisterHandler(MessageHandler* handler) { m_handler = handler; }

void MessageHandlerRegister::ReceiveMessage(const char* text) {
  if (m_handler != nullptr) {
    m_handler->HandleMessage(text);
  }
}

MessageHandlerRegister MessageHandlerRegister::warnings(&g_stderrWarnings);
MessageHandlerRegister MessageHandlerRegister::errors(&g_stderrErrors);
MessageHandlerRegister MessageHandlerRegister::log(&g_stderrLog);

namespace util::detail {

const char* ShortenSourcePath(const char* file) {
  if (file == nullptr) return "(null)";
  for (const char* p = std::strstr(file, "p4"); p != nullptr; p = std::strstr(p + 1, "p4")) {
    if (p[2] == '/' || p[2] == '\\') return p;
  }
  return file;
}

void ReduceFunctionName(const char* signature, char* out, std::size_t size) {
  if (size == 0) return;
  if (signature == nullptr) signature = "(null)";
  const char* s = signature;
  std::size_t n = std::min(std::strlen(s), kFunctionNameLimit);

  // The parameter list starts at the first '(' that does not belong to an
  // operator's own name ("operator()") or to "(anonymous namespace)". Only an
  // "operator" before the template-argument clause (" [with T = ...]") names
  // the function; one inside the clause belongs to an argument.
  std::size_t clause = n;
  if (const char* with = std::strstr(s, " [with "); with != nullptr) {
    clause = std::min(n, static_cast<std::size_t>(with - s));
  }
  std::size_t op = FindOperatorKeyword(s, clause);
  std::size_t searchFrom = 0;
  if (op != static_cast<std::size_t>(-1)) {
    searchFrom = op + 8;
    while (searchFrom < n && s[searchFrom] == ' ') ++searchFrom;
    if (searchFrom + 1 < n && s[searchFrom] == '(' && s[searchFrom + 1] == ')') searchFrom += 2;
  }
  static const char kAnonymous[] = "(anonymous namespace)";
  const std::size_t anonymousLength = sizeof(kAnonymous) - 1;
  std::size_t cut = searchFrom;
  while (cut < n) {
    if (s[cut] == '(') {
      if (n - cut >= anonymousLength && std::memcmp(s + cut, kAnonymous, anonymousLength) == 0) {
        cut += anonymousLength;
        continue;
      }
      break;
    }
    ++cut;
  }

  // The name starts after the last blank outside brackets; for operators the
  // blank must come before the keyword ("operator bool" stays whole).
  std::size_t limit = op != static_cast<std::size_t>(-1) ? op : cut;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < limit; ++i) {
    char c = s[i];
    if (c == '<' || c == '(' || c == '[') {
      ++depth;
    } else if ((c == '>' || c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ' ' && depth == 0) {
      start = i + 1;
    }
  }
  std::size_t length = std::min(cut - start, size - 1);
  std::memcpy(out, s + start, length);
  out[length] = '\0';
}

int FormatRestrictionReport(char* out, std::size_t size, const char* expression, const char* file,
                            unsigned line, const char* function, const char* message) {
  char name[kFunctionNameLimit + 1];
  ReduceFunctionName(function, name, sizeof(name));
  const char* path = ShortenSourcePath(file);
  if (message == nullptr) {
    return std::snprintf(out, size, "%s Internal Restriction: '%s' in %s at %s:%u. ", kProductName,
                         expression != nullptr ? expression : "(null)", name, path, line);
  }
  if (expression != nullptr) {
    return std::snprintf(out, size, "%s Internal Restriction: '%s'. %s in %s at %s:%u. ", kProductName,
                         expression, message, name, path, line);
  }
  return std::snprintf(out, size, "%s Internal Restriction: %s in %s at %s:%u. ", kProductName, message,
                       name, path, line);
}

} // namespace util::detail

void zarn_assert_handler(const char* expression, const char* file, unsigned line, const char* function,
                         const char* message) {
  char report[kMessageBufferSize];
  util::detail::FormatRestrictionReport(report, sizeof(report), expression, file, line, function, message);
  std::fprintf(stderr, "Internal Error: %s\n", report);
  if (std::getenv("SEGFAULT_ASSERT") != nullptr) {
    // A stop that a debugger catches; abort in case SIGTRAP is ignored.
    std::fflush(stderr);
    std::raise(SIGTRAP);
    std::abort();
  }
  MessageHandlerRegister::errors.ReceiveMessage(report);
  std::exit(100);
}

void zarn_error_printf(const char* format, ...) {
  char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  MessageHandlerRegister::errors.ReceiveMessage(text);
  std::exit(1);
}

void zarn_warning_printf(const char* format, ...) {
  char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  MessageHandlerRegister::warnings.ReceiveMessage(text);
}

void zarn_log_printf(const char* format, ...) {
  if (!g_logging) return;
  char text[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  MessageHandlerRegister::log.ReceiveMessage(text);
}

bool osrla_set_logging(bool on) {
  bool previous = g_logging;
  g_logging = on;
  return previous;
}

bool osrla_get_logging() { return g_logging; }

void osrla_open_log_file(std::string path) {
  if (path.empty()) return;
  std::FILE* stream = std::fopen(path.c_str(), "w");
  if (stream == nullptr) {
    zarn_error_printf("Cannot open '%s' for writing.\n", path.c_str());
  }
  // A log file that is still open is closed first, which also puts back the
  // handlers it displaced; so the new file's handlers never chain to the
  // log-file handlers themselves.
  if (g_logFileLog.GetStream() != nullptr) {
    osrla_close_log_file();
  }
  MessageHandler* warnings = MessageHandlerRegister::warnings.GetCurrentHandler();
  MessageHandler* errors = MessageHandlerRegister::errors.GetCurrentHandler();
  MessageHandler* log = MessageHandlerRegister::log.GetCurrentHandler();
  // Still current although no file is open (closed behind our back, or the
  // file was standard output): chain to what they chained to before.
  if (IsLogFileHandler(warnings)) warnings = g_haveSavedHandlers ? g_savedWarnings : &g_stderrWarnings;
  if (IsLogFileHandler(errors)) errors = g_haveSavedHandlers ? g_savedErrors : &g_stderrErrors;
  if (IsLogFileHandler(log)) log = g_haveSavedHandlers ? g_savedLog : &g_stderrLog;

  g_logFileWarnings.SetStream(stream);
  g_logFileErrors.SetStream(stream);
  g_logFileLog.SetStream(stream);
  g_logFileWarnings.SetNext(warnings);
  g_logFileErrors.SetNext(errors);

  g_savedWarnings = warnings;
  g_savedErrors = errors;
  g_savedLog = log;
  g_haveSavedHandlers = true;

  MessageHandlerRegister::warnings.RegisterHandler(&g_logFileWarnings);
  MessageHandlerRegister::errors.RegisterHandler(&g_logFileErrors);
  MessageHandlerRegister::log.RegisterHandler(&g_logFileLog);
}

void osrla_close_log_file() {
  std::FILE* stream = g_logFileLog.GetStream();
  if (stream != nullptr && stream != stdout && stream != stderr) {
    std::fclose(stream);
    g_logFileWarnings.SetStream(nullptr);
    g_logFileErrors.SetStream(nullptr);
    g_logFileLog.SetStream(nullptr);
  }
  if (g_haveSavedHandlers) {
    MessageHandlerRegister::warnings.RegisterHandler(g_savedWarnings);
    MessageHandlerRegister::errors.RegisterHandler(g_savedErrors);
    MessageHandlerRegister::log.RegisterHandler(g_savedLog);
  }
}
