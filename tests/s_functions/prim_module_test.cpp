// End-to-end runs of the primitive-block S-function module in the
// simulation host.

#include <gtest/gtest.h>

#include "prim_module_support.h"

using prim_e2e::addPrim;
using prim_e2e::PrimParams;

TEST(PrimModule, Smoke) {
  simhost::Model m("top");
  auto& x = m.addSource("top/x", simhost::fixdt(true, 8, 4), {1.5, -2.0, 0.25});
  auto& y = m.addSource("top/y", simhost::fixdt(false, 9, 4), {3.0, 1.0, 0.5});
  auto& sub = addPrim(m, "top/sub", {.kind = "Sub", .inputs = 2});
  auto& r = m.addRecorder("top/r");
  m.connect(x.out(0), sub.in(0));
  m.connect(y.out(0), sub.in(1));
  m.connect(sub.out(0), r.in(0));
  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(sim.block("top/sub").output(0).dataTypeName, "sfix10_En4");
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  EXPECT_EQ(r.storedIntegers(), (std::vector<long long>{-24, -48, -4}));
}
