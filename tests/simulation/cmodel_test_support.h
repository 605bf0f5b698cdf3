#pragma once
// A class model over an execution model whose page locations have given
// widths, and a function to write into, for tests of the step visitor.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/execution_model.h"
#include "simulation/step_factories.h"
#include "util/zarn_assert.h"

namespace simulation::testing {

// The whole content of a file (empty when it cannot be read); the path is a
// std::filesystem or a Boost path.
template <class Path> std::string readFile(const Path& p) {
  std::ifstream in(p.string(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Locations 0 .. n-1 with the widths given (native cells up to 64 bits, wide
// ones above); the class is built at once, `function` is a free-standing
// function to write into.
struct CModelFixture {
  explicit CModelFixture(const std::vector<int>& widths) : model("fixture"), cls(config) {
    for (std::size_t i = 0; i < widths.size(); ++i)
      model.setLocationInfo(static_cast<unsigned>(i), LocationInfo{widths[i]});
    cls.Build(model);
  }

  // The class name is the model's, functions are named "F" and the segment.
  static cmodel::Config defaultConfig() {
    cmodel::Config c;
    c.classNameFormat = "%s";
    c.functionNameFormat = "F%s";
    c.headerExtension = "h";
    c.sourceExtension = "cpp";
    return c;
  }

  TempStacksGuard stacks;
  cmodel::Config config = defaultConfig();
  ExecutionModel model;
  cmodel::Class cls;
  cmodel::Function function{"test"};
};

// Collects the warnings of the process for the lifetime of the object.
class WarningCollector : public MessageHandler {
public:
  WarningCollector() : m_previous(MessageHandlerRegister::warnings.GetCurrentHandler()) {
    MessageHandlerRegister::warnings.RegisterHandler(this);
  }
  ~WarningCollector() override { MessageHandlerRegister::warnings.RegisterHandler(m_previous); }
  void HandleMessage(const char* text) override { texts.push_back(text); }
  std::vector<std::string> texts;

private:
  MessageHandler* m_previous;
};

// The model "fir" of the file tests: an input set "in" (port Din, 16 bits,
// location 0) recording "stim/in.stm", an output set "out" (port Dout, 100
// bits, location 1) recording "stim/out.stm", a cell of 8 bits with reset -3
// and one of 70 bits with reset 5; segment 0 waits for nothing and adds,
// segment 1 waits for both sets and looks Din up in a table of two entries,
// the update segment copies Din.
struct FirModel {
  FirModel() : model("fir") {
    using Port = ExecModelPortInfo;
    model.setLocationInfo(0, LocationInfo{16});
    model.setLocationInfo(1, LocationInfo{100});
    model.setLocationInfo(2, LocationInfo{8});
    model.setLocationInfo(3, LocationInfo{70});
    MPZ minusThree(-3), five(5);
    model.locationResetValue(2, minusThree);
    model.locationResetValue(3, five);
    in = model.createNamedInOutStorage("in", {Port(0, Port::INPUT_PORT, "Din", true)});
    in->m_label = "stim/in.stm";
    out = model.createNamedInOutStorage("out", {Port(1, Port::OUTPUT_PORT, "Dout", true)});
    out->m_label = "stim/out.stm";
    model.appendStep(createExecStepAdd(OperatorInfo(), 3, 2, 2));
    model.newSegment(in);
    model.getSegment()->depends = {in, out};
    ExecStepLookupMap* lookup = createExecStepLookupMap(1, 0);
    lookup->addToMap(MPZ(1), MPZ(10));
    lookup->addToMap(MPZ(2), MPZ(20));
    model.appendStep(lookup);
    model.selectUpdateSegment();
    model.appendStep(createExecStepId(OperatorInfo(), 2, 0));
    model.setStorageLayout(4, 0);
  }

  // All files, functions named "Seg" and the id.
  static cmodel::Config config() {
    cmodel::Config c = CModelFixture::defaultConfig();
    c.functionNameFormat = "Seg%s";
    c.writeTestBench = true;
    c.writeGmake = true;
    c.writePremake = true;
    c.namespaceName = "ns";
    return c;
  }

  TempStacksGuard stacks;
  ExecutionModel model;
  InOutLocations* in;
  InOutLocations* out;
};

} // namespace simulation::testing
