#include "vorsk/log.h"

#include <cstdio>

#include "vorsk/context.h"
#include "vorsk/context_impl.h"

namespace vorsk {
namespace log {

std::string LogParams::get(const std::string& key) const {
  auto it = mEntries.find(key);
  return it == mEntries.end() ? std::string() : it->second;
}

LogParams operator%(const LogParams& left, const LogParams& right) {
  LogParams::Map merged = left.entries();
  for (const auto& entry : right.entries()) merged.insert(entry);  // keeps left's value on a shared key
  return LogParams(merged);
}

std::string formatMessage(int level, const std::string& messageId, const LogParams& params) {
  static const char* const kLevelWords[] = {"Info", "Warning", "Error"};
  std::string line = "VORSK ";
  line += kLevelWords[level < 0 ? 0 : level > 2 ? 2 : level];
  line += ": ";
  line += messageId;
  line += ": ";
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) line += ", ";
    first = false;
    line += key;
    line += "='";
    line += value;
    line += "'";
  }
  line += ".";
  return line;
}

namespace {
void deliver(int level, const std::string& messageId, const LogParams& params) {
  Context* ctx = internal::ContextImpl::getThreadContext();
  if (ctx) {
    if (ContextListener* listener = ctx->getListener()) {
      listener->logMessage(level, messageId, params);
      return;
    }
  }
  std::string line = formatMessage(level, messageId, params);
  line += "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
} // namespace

void info(const std::string& messageId, const LogParams& params) { deliver(0, messageId, params); }
void warn(const std::string& messageId, const LogParams& params) { deliver(1, messageId, params); }
void error(const std::string& messageId, const LogParams& params) { deliver(2, messageId, params); }

} // namespace log
} // namespace vorsk
