#pragma once
// A restriction handler that records its reports and returns, so a test can
// check what was reported and that the caller took its fallback. Installs
// itself for the lifetime of the object and restores the previous handler.

#include <string>
#include <vector>

#include "simulation/simulation_messages.h"

namespace simulation::testing {

struct RestrictionReport {
  std::string expression; // empty when none was given
  std::string file;
  unsigned line = 0;
  std::string function;
  std::string message; // empty when none was given
  bool hadExpression = false;
  bool hadMessage = false;
};

class RecordingHandler final : public UnreachableHandler {
public:
  RecordingHandler() : m_previous(UnreachableHandler::getUnreachableHandler()) {
    UnreachableHandler::setUnreachableHandler(this);
  }
  ~RecordingHandler() { UnreachableHandler::setUnreachableHandler(m_previous); }
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  void operator()(const char* expression, const char* file, unsigned line, const char* function,
                  const char* message) override {
    RestrictionReport r;
    r.hadExpression = expression != nullptr;
    r.hadMessage = message != nullptr;
    r.expression = expression ? expression : "";
    r.file = file ? file : "";
    r.line = line;
    r.function = function ? function : "";
    r.message = message ? message : "";
    reports.push_back(r);
  }

  std::vector<RestrictionReport> reports;

private:
  UnreachableHandler* m_previous;
};

} // namespace simulation::testing
