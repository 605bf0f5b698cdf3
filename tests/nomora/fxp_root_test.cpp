/*
 * Prints how the inverse square root and square root cores are built and how large their errors
 * are, as figures to read: no result is held to a bound. A configuration becomes a core through
 * rootCore, and a CoreHarness then owns the run. One test lists the unit names of the harness's
 * model, the other passes the harness and a set of operands to measureRootError and prints the
 * largest error found.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "fxp_root_support.h"
#include "mqx_common/messages.h"
namespace {
using namespace nomora_test;
using mqx::testing::CoreHarness;
TEST(NomoraFxPRootExplore, Dump) {
  // The two widths take different datapaths, bipartite tables at 16 bits and table and
  // multiplication at 20, so the two printed lines show different structures.
  for (RootConfig c : {RootConfig{RootKind::Inverse, Format::fixed(16, 8, false), Format::fixed(16, 8, false)},
                       RootConfig{RootKind::Square, Format::fixed(20, 8, false), Format::fixed(20, 8, false)}}) {
    CoreHarness h(rootCore(c), {c.in}, {c.out});
    for (const std::string& n : unitNames(h.model())) std::cout << n << " ";
    std::cout << "\n";
  }
}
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
  auto F = [](int w, int f) { return Format::fixed(w, f, false); };
  // These widths are sampled, since a 32-bit format alone has over four billion operands. Every
  // row with the [1, 2) flag has exactly one integer bit (f = w - 1), and the operand step in the
  // loop relies on that; keep to it when adding rows.
  std::vector<RootConfig> wide{
      {RootKind::Inverse, F(20, 10), F(20, 10)},
      {RootKind::Inverse, F(24, 12), F(24, 12)},
      {RootKind::Inverse, F(24, 23), F(24, 23), true},
      {RootKind::Inverse, F(28, 27), F(28, 27), true, 1},
      {RootKind::Inverse, F(32, 31), F(32, 31), true, 1},
      {RootKind::Inverse, F(28, 27), F(28, 27), true, 2},
      {RootKind::Inverse, F(32, 31), F(32, 31), true, 2},
      {RootKind::Inverse, F(28, 14), F(28, 14), false, 0},
      {RootKind::Inverse, F(32, 16), F(32, 16), false, 0},
      {RootKind::Square, F(20, 10), F(20, 10)},
      {RootKind::Square, F(24, 12), F(24, 12)},
      {RootKind::Square, F(24, 23), F(24, 23), true},
      {RootKind::Square, F(28, 27), F(28, 27), true, 1},
      {RootKind::Square, F(32, 31), F(32, 31), true, 1},
      {RootKind::Square, F(28, 27), F(28, 27), true, 2},
      {RootKind::Square, F(32, 31), F(32, 31), true, 2},
      {RootKind::Square, F(28, 27), F(28, 27), true, 0},
      {RootKind::Square, F(32, 31), F(32, 31), true, 0},
      {RootKind::Square, F(28, 14), F(28, 14), false, 0},
      {RootKind::Square, F(32, 16), F(32, 16), false, 0},
      {RootKind::Square, F(28, 14), F(28, 14), false, 1},
      {RootKind::Square, F(32, 16), F(32, 16), false, 1},
      {RootKind::Square, F(28, 14), F(28, 14), false, 2},
      {RootKind::Square, F(32, 16), F(32, 16), false, 2},
  };
  for (const RootConfig& c : wide) {
    // The harness is built inside the try, so a configuration that throws OSRLAException is
    // printed as refused and the loop goes on to the next row.
    try {
      CoreHarness h(rootCore(c), {c.in}, {c.out});
      // The seed is the same for every row and every run, so figures printed before and after a
      // change to a core can be compared.
      Vectors v = seededFixedVectors({c.in}, 20000, 7);
      // Sets the integer bit to bring every operand into [1, 2) for a flagged core. With 24 bits
      // and f = 23, 0x400000 (0.5) becomes 0xC00000 (1.5) and 0 becomes 1.0; operands already in
      // range keep their value.
      if (c.oneTwo) for (auto& x : v) { mpz_class b(x[0].get()); mpz_setbit(b.get_mpz_t(), c.in.w - 1); x[0] = Pattern(b.get_mpz_t()); }
      const MeasuredError m = measureRootError(h, c, v);
      // The error is in units of the output's last bit, so 1 means 2^-10 for an output with 10
      // fraction bits.
      std::cout << describe(c) << ": " << m.error.get_d() << " at " << m.at.get_d() << " over " << m.measured << "\n";
    } catch (const OSRLAException& e) {
      std::cout << describe(c) << ": refused " << e.getMessage() << "\n";
    }
  }
  return;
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
