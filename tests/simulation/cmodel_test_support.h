#pragma once
// A class model over an execution model whose page locations have given
// widths, and a function to write into, for tests of the step visitor.

#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/execution_model.h"

namespace simulation::testing {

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

} // namespace simulation::testing
