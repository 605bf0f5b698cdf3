#include <gtest/gtest.h>
#include <iostream>
#include "fxp_root_support.h"
#include "mqx_common/messages.h"
namespace {
using namespace nomora_test;
using mqx::testing::CoreHarness;
TEST(NomoraFxPRootExplore, Measure) {
  std::vector<RootConfig> cs{
      {RootKind::Inverse, Format::fixed(8, 4, false), Format::fixed(8, 4, false)},
      {RootKind::Square, Format::fixed(8, 4, false), Format::fixed(8, 4, false)},
      {RootKind::Inverse, Format::fixed(12, 11, false), Format::fixed(12, 11, false)},
      {RootKind::Inverse, Format::fixed(16, 15, false), Format::fixed(16, 15, false)},
      {RootKind::Inverse, Format::fixed(16, 8, false), Format::fixed(16, 8, false)},
      {RootKind::Square, Format::fixed(12, 11, false), Format::fixed(12, 11, false)},
      {RootKind::Square, Format::fixed(16, 15, false), Format::fixed(16, 15, false)},
      {RootKind::Square, Format::fixed(16, 8, false), Format::fixed(16, 8, false)},
      {RootKind::Inverse, Format::fixed(12, 11, false), Format::fixed(12, 11, false), true},
      {RootKind::Inverse, Format::fixed(16, 15, false), Format::fixed(16, 15, false), true},
      {RootKind::Square, Format::fixed(12, 11, false), Format::fixed(12, 11, false), true},
      {RootKind::Square, Format::fixed(16, 15, false), Format::fixed(16, 15, false), true},
      {RootKind::Inverse, Format::fixed(17, 8, false), Format::fixed(17, 8, false)},
      {RootKind::Square, Format::fixed(17, 8, false), Format::fixed(17, 8, false)},
      {RootKind::Inverse, Format::fixed(18, 16, false), Format::fixed(18, 16, false), true},
      {RootKind::Square, Format::fixed(18, 17, false), Format::fixed(18, 17, false), true},
      {RootKind::Inverse, Format::fixed(18, 17, false), Format::fixed(18, 17, false), true},
  };
  for (const RootConfig& c : cs) {
    try {
      mqx::testing::HarnessOptions o;
      CoreHarness h(rootCore(c), {c.in}, {c.out}, o);
      const MeasuredError m = measureRootError(h, c, single(everyPattern(c.in)));
      std::cout << describe(c) << ": " << m.error.get_d() << " at " << m.at.get_d() << " over " << m.measured << "\n";
    } catch (const OSRLAException& e) {
      std::cout << describe(c) << ": refused " << e.getMessage() << "\n";
    }
  }
}
}
