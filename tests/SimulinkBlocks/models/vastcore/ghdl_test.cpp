// The IP-core model driven through the framework's harness on a netlist
// written by hand, compared step by step with GHDL running a VHDL entity
// written by hand for the same circuit (GHDL missing is a failure). The
// netlist simulator's co-simulation support first checks the netlist against
// GHDL and records the seeded stimulus with the outputs GHDL agreed with; the
// model then receives that stimulus, one step per cycle, and must show the
// same outputs after every outputs call.

#include "vastcore_test_support.h"

#include "ostrel_test_paths.h"
#include "support/circuit_database.h"

#include <gtest/gtest.h>

namespace vastcore_ghdl_test {

using namespace vastcore_test;

TEST(VastcoreGhdl, StepsAgreeWithGhdl) {
  using ketrel_cosim::Stimulus;
  ketrel_cosim::Circuit ports;
  ports.Input("a", 8);
  ports.Input("b", 8);
  ports.Input("sel", 1);
  ports.Input("en", 4, Stimulus::Ones(0.7));
  ports.Output("sum_q", 9, {});
  ports.Output("parity", 1, {});
  ports.Output("mixed", 12, {});
  ports.Output("low_bits", 2, {});
  ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_datapath.vhd";
  const int cycles = 150;
  const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
      ports, ostrel_test::testDataDir() + "/netlists/hand_datapath.vo", cycles, 127);
  ASSERT_TRUE(r.Passed()) << r.Summary();
  ASSERT_EQ(r.stimulus.size(), size_t(cycles));

  TempFolder folder;
  CoreParams p;
  p.vofile = folder.importedCopy("hand_datapath.vo");
  p.inputs = 4;
  p.outputs = 4;
  p.inNames = "a b sel en";
  p.outNames = "sum_q parity mixed low_bits";
  p.inTypes = "uuuu";
  p.outTypes = "uuuu";
  p.inBwls = "8 8 1 4";
  p.inBwrs = "0 0 0 0";
  p.outBwls = "9 1 12 2";
  p.outBwrs = "0 0 0 0";
  // a, b and sel reach outputs through gates; en only enables the register.
  p.inDelayed = "0 0 0 1";
  ModelDriver d(kLibrary, "Vastcore", p.map(), {ufix(8, 8), ufix(8, 8), control(), ufix(4, 4)},
                {ufix(9, 9), control(), ufix(12, 12), ufix(2, 2)});
  auto known = [](const std::string& bits) { return bits.find_first_not_of("01") == std::string::npos; };
  long compared = 0;
  for (int c = 0; c < cycles; ++c) {
    std::vector<Input> in;
    for (const std::string& bits : r.stimulus[size_t(c)]) in.emplace_back(mpz_class(bits, 2));
    const auto& out = d.outputsOnly(in);
    for (std::size_t o = 0; o < 4; ++o) {
      const std::string& expected = r.simulated[size_t(c)][o];
      if (!known(expected)) continue;
      EXPECT_EQ(asRaw(out[o]), mpz_class(expected, 2)) << "cycle " << c << " output " << o;
      ++compared;
    }
    d.updateOnly(in);
  }
  EXPECT_GT(compared, long(cycles) * 3);
  EXPECT_EQ(d.console(), "");
}

} // namespace vastcore_ghdl_test
