// The modules sPortio and sTrunk as far as they run without Java (block
// descriptions without peer), and the trace-file list of sPortio.

#include "import_utils/sPortio/trace_files.h"
#include "osrl_test_support.h"
#include "osrl_test_paths.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using osrl_test::externalPort;
using osrl_test::fixedPort;
using osrl_test::RegisteredBlock;
using simhost::Model;
using simhost::Simulation;

const char* const kModules[] = {"sPortio", "sTrunk"};
const std::string kGarbageCollected = "Attempt to call a method on an object that has been garbage collected";

TEST(Modules, ABlockWithoutDescription) {
  // mdlInitializeSizes sets nothing; the next callback that needs the
  // description reports that there is none.
  for (const char* module : kModules) {
    SCOPED_TRACE(module);
    Model m("m");
    m.addSFunction("m/b", module);
    Simulation sim(m);
    simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("m/b");
    ASSERT_TRUE(sizes.ok) << sizes.error;
    EXPECT_EQ(sizes.parameters, 0);
    EXPECT_TRUE(sizes.inputs.empty());
    EXPECT_TRUE(sizes.outputs.empty());
    EXPECT_EQ(sizes.pwork, 0);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), "Internal error: no block description is registered for this block");
    EXPECT_EQ(sim.errorBlock(), "m/b");
  }
}

TEST(Modules, TheBlocksErrorTextTheParameterCountAndThePortCounts) {
  struct Row {
    const char* what;
    std::function<void(Blockdex&)> describe;
    int given; // dialog parameters
    std::string portio, trunk; // the compile's error texts
  };
  const std::string mismatch = "block 'm/b': the S-function '%s' expects 2 parameters, but 1 was given";
  auto expects = [&](const char* module) {
    std::string text = mismatch;
    text.replace(text.find("%s"), 2, module);
    return text;
  };
  const std::vector<Row> rows = {
      {"an error text from the Java side", [](Blockdex& b) { b.set_error("Block 'm/b' is not set up"); }, 0,
       "Block 'm/b' is not set up", "Block 'm/b' is not set up"},
      {"one parameter more than given",
       [](Blockdex& b) { b.param_count = 2; }, 1, expects("sPortio"), expects("sTrunk")},
      {"fewer outputs than inputs",
       [](Blockdex& b) {
         b.input_count = 2;
         b.output_count = 1;
       },
       0, "Internal error: input/output block has fewer outputs than inputs", kGarbageCollected},
      {"a block whose Java side has gone", [](Blockdex& b) { b.input_count = b.output_count = 1; }, 0,
       kGarbageCollected, kGarbageCollected},
  };
  for (const Row& row : rows) {
    for (const char* module : kModules) {
      SCOPED_TRACE(std::string(row.what) + ", " + module);
      RegisteredBlock block("m/b");
      row.describe(*block);
      Model m("m");
      auto& b = m.addSFunction("m/b", module);
      for (int i = 0; i < row.given; ++i) b.dialogParameter(i, osrl_test::number(i));
      Simulation sim(m);
      EXPECT_FALSE(sim.compile());
      EXPECT_EQ(sim.errorText(), std::string(module) == "sPortio" ? row.portio : row.trunk);
      EXPECT_EQ(sim.errorBlock(), "m/b");
    }
  }
}

TEST(Modules, TheInputOutputBlocksRegistrationFailsFirstOnAHostWithoutDataTypeAccess) {
  // sPortio registers the generic types before it looks for its block; the
  // real one's conversion cannot be set, and the exception reaches the host.
  Model m("m");
  m.withoutDataTypeAccess();
  m.addSFunction("m/b", "sPortio");
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorText(), "Could not register OsTrel datatype conversion functions");
}

TEST(Modules, EachModuleKeepsItsCommonPartToItself) {
  // After a compile has loaded both modules, each exports its S-function
  // table and sc_main and none of the common part's functions or data.
  RegisteredBlock block("m/b");
  for (const char* module : kModules) {
    Model m("m");
    m.addSFunction("m/b", module);
    Simulation sim(m);
    sim.compile(); // fails at the Java side: the module is loaded all the same
    const std::string path = ostrel_test::buildDir() + "/lib/mex/" + module + ".mex";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << path;
    EXPECT_NE(dlsym(handle, "simhost_sfunction"), nullptr);
    EXPECT_NE(dlsym(handle, "sc_main"), nullptr);
    for (const char* hidden : {"_Z22registerKnownDataTypesP13SimStruct_tag",
                               "_Z18registerOsTrelTypeP13SimStruct_tagRKNSt7__cxx1112basic_stringIcSt11char_"
                               "traitsIcESaIcEEE",
                               "_Z14convertBetweenP20slDataTypeAccess_tagPKciiiPKvS4_Pv",
                               "_ZN14osrl_datatypes8realZeroEv", "_Z9findBlockP13SimStruct_tag"})
      EXPECT_EQ(dlsym(handle, hidden), nullptr) << module << " exports " << hidden;
    dlclose(handle);
  }
}

// The probe's line and exit status for one module.
std::pair<std::string, int> probe(const std::string& module) {
  const std::string command = ostrel_test::loadProbe() + " " + ostrel_test::matlabRuntime() + " " +
                              ostrel_test::simulationHost() + " " + module;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"cannot run " + command, -1};
  char line[1024] = {};
  std::string text = fgets(line, sizeof line, pipe) ? line : "";
  const int status = pclose(pipe);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Modules, LoadIntoAProcessWithoutSystemCsMain) {
  for (const char* module : kModules) {
    SCOPED_TRACE(module);
    EXPECT_EQ(probe(ostrel_test::buildDir() + "/lib/mex/" + module + ".mex"),
              (std::pair<std::string, int>{"ok", 0}));
  }
  // A block library, which brings SystemC without sc_main, does not load
  // there: the probe can tell.
  const auto [text, status] = probe(ostrel_test::buildDir() + "/lib/blocks/PendricStorage.so");
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("undefined symbol: sc_main"), std::string::npos) << text;
}

TEST(TraceFiles, TheListGivesEachPairItsFile) {
  using Names = std::vector<std::optional<std::string>>;
  struct Row {
    const char* list;
    int pairs;
    Names names;
  };
  const std::vector<Row> rows = {
      {"A,B", 3, {"A", "B", "B"}},
      {",B", 2, {std::nullopt, "B"}},
      {"A,,C", 3, {"A", std::nullopt, "C"}},
      {"A,", 2, {"A", ""}},
      {"A", 3, {"A", "A", "A"}},
      {",,", 3, {std::nullopt, std::nullopt, ""}},
      {"A,B,C", 2, {"A", "B"}},
      {"A", 0, {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(traceFileNames(row.list, row.pairs), row.names) << '"' << row.list << "\" on " << row.pairs;
}

TEST(TraceFiles, StreamsAppendAndAnEmptyNameFailsQuietly) {
  const ostrel_test::ScratchDir scratch("osrl_traces");
  const std::filesystem::path folder = scratch.path();
  const std::string a = (folder / "a.txt").string();
  for (int run = 0; run < 2; ++run) {
    auto streams = openTraceStreams(a + ",", 3);
    ASSERT_EQ(streams->size(), 3u);
    ASSERT_TRUE((*streams)[0] && (*streams)[1] && (*streams)[2]);
    EXPECT_TRUE((*streams)[0]->is_open());
    EXPECT_FALSE((*streams)[1]->is_open()) << "an empty name";
    *(*streams)[0] << "run " << run << '\n';
    *(*streams)[1] << "lost\n";
  }
  EXPECT_EQ(osrl_test::fileLines(a), (std::vector<std::string>{"run 0", "run 1"}));
}

} // namespace
