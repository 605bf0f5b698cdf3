#pragma once
// A restriction handler that records every report and returns, so that a test
// can watch a restriction site and what its caller does afterwards. The
// scoped form installs itself and puts a base-class handler (the default
// report) back when it goes out of scope.

#include <string>
#include <vector>

#include "device/device_restriction.h"

namespace device_test {

struct RecordedRestriction {
  bool hasExpression = false;
  std::string expression;
  std::string file;
  unsigned line = 0;
  std::string function;
  bool hasMessage = false;
  std::string message;
};

class RecordingHandler : public device::UnreachableHandler {
public:
  void operator()(const char* expression, const char* file, unsigned int line,
                  const char* function, const char* message) override {
    RecordedRestriction r;
    r.hasExpression = expression != nullptr;
    r.expression = expression ? expression : "";
    r.file = file ? file : "";
    r.line = line;
    r.function = function ? function : "";
    r.hasMessage = message != nullptr;
    r.message = message ? message : "";
    reports.push_back(r);
  }

  std::vector<std::string> expressions() const {
    std::vector<std::string> result;
    for (const auto& r : reports)
      result.push_back(r.expression);
    return result;
  }

  std::vector<RecordedRestriction> reports;
};

class ScopedRecordingHandler : public RecordingHandler {
public:
  ScopedRecordingHandler() { device::UnreachableHandler::setUnreachableHandler(this); }
  ~ScopedRecordingHandler() {
    static device::UnreachableHandler defaultHandler;
    device::UnreachableHandler::setUnreachableHandler(&defaultHandler);
  }
  ScopedRecordingHandler(const ScopedRecordingHandler&) = delete;
  ScopedRecordingHandler& operator=(const ScopedRecordingHandler&) = delete;
};

} // namespace device_test
