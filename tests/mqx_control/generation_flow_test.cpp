// The control block's start: the generation flow from the block list of a
// compiled model to the written design, in the simulation host with the
// control block's module.

#include <gtest/gtest.h>

#include "control_fixture.h"

namespace mctl_test {
namespace {

TEST(GenerationFlow, Smoke) {
  DesignParameters params;
  DutModel d;
  simhost::Simulation sim(d.m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  for (const auto& f : filesBelow(params.folder())) std::cout << f << "\n";
}

} // namespace
} // namespace mctl_test
