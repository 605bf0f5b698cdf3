#pragma once
// Diagnostics of the kit: a message identifier with named texts, delivered to
// the listener of the thread's current Context, or printed on standard error
// where there is none. The texts behind identifiers belong to the listener.

#include <map>
#include <sstream>
#include <string>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

namespace log {

class LogParams {
public:
  using Map = std::map<std::string, std::string>;

  LogParams() = default;
  LogParams(const Map& entries) : mEntries(entries) {}
  LogParams(const LogParams&) = default;
  LogParams& operator=(const LogParams&) = default;
  LogParams(const std::string& key, const std::string& value) : mEntries{{key, value}} {}
  LogParams(const std::string& key, const char* value) : mEntries{{key, value ? value : ""}} {}
  // One entry whose text is what a default-formatted string stream writes.
  template <class T> LogParams(const std::string& key, const T& value) {
    std::ostringstream os;
    os << value;
    mEntries.emplace(key, os.str());
  }
  // A value handle gives its text form, "*INVALID*" when empty.
  template <class T> LogParams(const std::string& key, const ValueRefBase<T>& value) {
    mEntries.emplace(key, value.get_ptr() ? value.get_ptr()->toString() : std::string("*INVALID*"));
  }

  const Map& entries() const { return mEntries; }
  Map::const_iterator begin() const { return mEntries.begin(); }
  Map::const_iterator end() const { return mEntries.end(); }
  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  // The text of a key, empty when absent.
  std::string get(const std::string& key) const;

private:
  Map mEntries;
};

// Every entry of left, and those of right whose key left lacks.
LogParams operator%(const LogParams& left, const LogParams& right);

void info(const std::string& messageId, const LogParams& params);
void warn(const std::string& messageId, const LogParams& params);
void error(const std::string& messageId, const LogParams& params);

// The line printed on standard error when no listener takes a diagnostic,
// without its line end.
std::string formatMessage(int level, const std::string& messageId, const LogParams& params);

} // namespace log

// Receives the diagnostics of a context (set with Context::setListener).
// Level 0 information, 1 warning, 2 error.
class ContextListener {
public:
  ContextListener() = default;
  ContextListener(const ContextListener&) = delete;
  ContextListener& operator=(const ContextListener&) = delete;

  virtual void logMessage(int level, const std::string& messageId, const log::LogParams& params) = 0;

protected:
  ~ContextListener() = default;
};

} // namespace vorsk
