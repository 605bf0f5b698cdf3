#pragma once
// What the tests of the control block's module share: design parameters
// written to a parameter file of a temporary folder (the RTL directory
// below it), the feature settings in the base workspace, and models with
// the real control block, a Signals block and a device subsystem "dut"
// whose primitive blocks are run by the support library's stand-in module.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../platform/host/parameters/temp_dir.h"
#include "matlab/host.h"
#include "simhost/model.h"
#include "simhost/simulation.h"

namespace mctl_test {

// The control block's 25 dialog parameters: switch 6 and switch 24 as
// texts, the others 0.
std::vector<std::string> controlParameters(const std::string& switch6 = "off", const std::string& switch24 = "off",
                                           int count = 25);
simhost::SFunctionBlock& addRealControl(simhost::Model& m, const std::string& path = "top/Control",
                                        std::vector<std::string> parameters = controlParameters());

// A design-parameter file in a temporary folder, named to the design
// parameters for the fixture's life. The RTL directory is "<folder>/rtl".
class DesignParameters {
public:
  DesignParameters();
  ~DesignParameters();
  DesignParameters(const DesignParameters&) = delete;
  DesignParameters& operator=(const DesignParameters&) = delete;
  // Ungrouped, or (group, name), texts as the file holds them; rewrites the
  // file.
  void set(const std::string& name, const std::string& value);
  void set(const std::string& group, const std::string& name, const std::string& value);
  std::filesystem::path folder() const { return m_dir.path(); }
  std::filesystem::path rtl() const { return m_dir.path() / "rtl"; }

private:
  void write();
  TempDir m_dir;
  std::string m_file;
  std::map<std::string, std::string> m_values;
  std::map<std::pair<std::string, std::string>, std::string> m_groupValues;
};

// A feature value of the base-workspace structure OSRLA_Features.
struct Feature {
  std::string name;
  mxArray* (*make)(const std::string&);
  std::string value;
};
mxArray* logicalFeature(const std::string& value); // "true" or "false"
mxArray* textFeature(const std::string& value);
// Puts OSRLA_Features with the fields into the host's base workspace.
void setFeatures(matlab::Host& host, const std::vector<Feature>& features);

// top/Control, top/Signals and top/dut (Device block, SynthInfo style 1):
// inside dut a channel in (valid, channel, data), an adder of the data and
// a constant, a sample delay and a channel out; sources and recorders at
// the top. With a root stage, the sum goes through a conversion to single,
// a square root and a conversion back before the channel out. Further
// blocks may be added before the simulation is built.
struct DutModel {
  simhost::Model m{"top"};
  explicit DutModel(std::vector<std::string> controlParams = controlParameters(), bool rootStage = false);
  // A primitive block of the stand-in module inside dut.
  simhost::SFunctionBlock& prim(const std::string& name, const std::string& kind, int inputs, int outputs,
                                const std::string& types = "");
};

// Calls the control block's termination on a model that was compiled but
// never started (the host terminates only started blocks), so that its
// model cache and control object are freed.
void releaseUnstarted(simhost::Simulation& sim, const std::string& controlPath = "top/Control");

// The files below a folder (relative paths), sorted.
std::vector<std::string> filesBelow(const std::filesystem::path& folder);
std::string readFile(const std::filesystem::path& path);

} // namespace mctl_test
