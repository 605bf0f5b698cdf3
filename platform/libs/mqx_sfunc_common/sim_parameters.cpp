// The process-wide design parameters.

#include "mqx_sfunc_common/sim_parameters.h"

namespace {
std::unique_ptr<SimParameters> g_instance;
std::string g_parameterFile;
} // namespace

SimParameters::SimParameters(const std::string& path) : vorsk::Parameters(path) {}

SimParameters& SimParameters::getInstance() {
  if (!g_instance) {
    std::unique_ptr<SimParameters> made(new SimParameters(g_parameterFile));
    if (!g_parameterFile.empty()) made->readFile();
    g_instance = std::move(made);
  }
  return *g_instance;
}

void SimParameters::resetInstance() { g_instance.reset(); }

void SimParameters::setParameterFile(const std::string& path) { g_parameterFile = path; }

const std::string& SimParameters::getParameterFile() { return g_parameterFile; }
