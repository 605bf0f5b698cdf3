// The IP-core model on small netlists written by hand over the project's
// cell-name map: the two phases of a step, the feed-through defaults, the
// reset sequence, wide ports bit for bit (GMP), the port formatter, and the
// failures of start and of the steps.

#include "vastcore.h"
#include "vastcore_test_support.h"

#include "blockdex/param_map.h"
#include "blockdex/registry.h"
#include "library_test_support.h"
#include "matlab/host.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace vastcore_model_test {

using namespace vastcore_test;

// y = not a at once; z = b after a clock edge; q counts every clock edge.
const char kPhases[] = R"(module phases (clk, a, b, y, z, q);
input clk;
input a;
input b;
output y;
output z;
output [7:0] q;
wire r;
wire [7:0] n;
wire [7:0] c;
ket_dffe zr (.clock(clk), .datain(b), .ena(1'b1), .adata(1'b0), .preset(1'b0), .clear(1'b0), .aload(1'b0),
             .sclr(), .sload(), .dataout(r));
defparam zr.array_width = 1;
ket_add inc (.dataa(c), .datab({7'b0, 1'b1}), .cin(1'b0), .dataout(n), .cout());
defparam inc.width_a = 8, inc.width_b = 8, inc.width_o = 8, inc.signed = 0;
ket_dffe cnt (.clock(clk), .datain(n), .ena({8{1'b1}}), .adata(8'b0), .preset(8'b0), .clear(8'b0), .aload(8'b0),
              .sclr(), .sload(), .dataout(c));
defparam cnt.array_width = 8;
assign y = ~a, z = r, q = c;
endmodule
)";

// Four inputs passed straight to four outputs.
const char kFour[] = R"(module four (clk, i0, i1, i2, i3, o0, o1, o2, o3);
input clk;
input [3:0] i0;
input [3:0] i1;
input [3:0] i2;
input [3:0] i3;
output [3:0] o0;
output [3:0] o1;
output [3:0] o2;
output [3:0] o3;
assign o0 = i0, o1 = i1, o2 = i2, o3 = i3;
endmodule
)";

// c1 counts and is cleared by the synchronous active-high reset rst; c2 runs
// free; g passes go through.
const char kResets[] = R"(module resets (clk, go, rst, g, c1, c2);
input clk;
input go;
input rst;
output g;
output [7:0] c1;
output [7:0] c2;
wire [7:0] n1;
wire [7:0] d1;
wire [7:0] r1;
wire [7:0] n2;
wire [7:0] r2;
ket_add inc1 (.dataa(r1), .datab({7'b0, 1'b1}), .cin(1'b0), .dataout(n1), .cout());
defparam inc1.width_a = 8, inc1.width_b = 8, inc1.width_o = 8, inc1.signed = 0;
ket_mux2 clr (.dataa(n1), .datab(8'b0), .outputselect({8{rst}}), .dataout(d1));
defparam clr.array_width = 8;
ket_dffe reg1 (.clock(clk), .datain(d1), .ena({8{1'b1}}), .adata(8'b0), .preset(8'b0), .clear(8'b0), .aload(8'b0),
               .sclr(), .sload(), .dataout(r1));
defparam reg1.array_width = 8;
ket_add inc2 (.dataa(r2), .datab({7'b0, 1'b1}), .cin(1'b0), .dataout(n2), .cout());
defparam inc2.width_a = 8, inc2.width_b = 8, inc2.width_o = 8, inc2.signed = 0;
ket_dffe reg2 (.clock(clk), .datain(n2), .ena({8{1'b1}}), .adata(8'b0), .preset(8'b0), .clear(8'b0), .aload(8'b0),
               .sclr(), .sload(), .dataout(r2));
defparam reg2.array_width = 8;
assign g = go, c1 = r1, c2 = r2;
endmodule
)";

// Wide and narrow pass-through ports.
const char kWide[] = R"(module wide (clk, s50, u50, s51, u51, s64, u64, x, f4,
  ys50, yu50, ys51, yu51, ys64, yu64, yx, yf);
input clk;
input [49:0] s50;
input [49:0] u50;
input [50:0] s51;
input [50:0] u51;
input [63:0] s64;
input [63:0] u64;
input [3:0] x;
input [3:0] f4;
output [49:0] ys50;
output [49:0] yu50;
output [50:0] ys51;
output [50:0] yu51;
output [63:0] ys64;
output [63:0] yu64;
output [3:0] yx;
output [3:0] yf;
assign ys50 = s50, yu50 = u50, ys51 = s51, yu51 = u51, ys64 = s64, yu64 = u64, yx = x, yf = f4;
endmodule
)";

// GoogleTest builds a new fixture object for each test, so two tests may both import a netlist
// called "phases" without meeting each other's files.
class VastcoreModel : public ::testing::Test {
protected:
  // Holds the .vo files and the databases saved beside them. It must outlive the drivers, and it
  // does, because they are locals of the test body.
  TempFolder folder_;
};

// Port i takes entry i of every list, so names, type letters and widths must stay in step.
// `delayed` has one flag per input: "0" lets the input act in the output phase, "1" holds it back
// until update.
CoreParams phaseParams(const std::string& vofile, const std::string& delayed) {
  CoreParams p;
  p.vofile = vofile;
  p.inputs = 2;
  p.outputs = 3;
  p.inNames = "a b";
  p.outNames = "y z q";
  p.inTypes = "uu";
  p.outTypes = "uuu";
  p.inBwls = "1 1";
  p.inBwrs = "0 0";
  p.outBwls = "1 1 8";
  p.outBwrs = "0 0 0";
  p.inDelayed = delayed;
  return p;
}

// Runs the two phases of a step separately. With "0 1" input a is written by outputsOnly, while b
// waits for updateOnly, which also gives the clock edge that moves the counter.
TEST_F(VastcoreModel, FeedThroughInputsActAtOnceAndRegisteredOnesAfterTheClockEdge) {
  const std::string vo = folder_.imported("phases", kPhases);
  ModelDriver d(kLibrary, "Vastcore", phaseParams(vo, "0 1").map(), {control(), control()},
                {control(), control(), ufix(8, 8)});
  // Two flags for two inputs is a complete list, so start has no reason to warn about defaults.
  EXPECT_EQ(d.console(), "");
  // start left the counter settled where the reset-free netlist starts.
  d.outputsOnly({0.0, 0.0});
  const double q0 = asDouble(d.output(2));
  EXPECT_EQ(q0, 0.0);
  // y follows a in the step it is written; z shows b only after update.
  struct Step {
    int a, b;
  };
  const Step steps[] = {{0, 1}, {1, 0}, {1, 1}, {0, 0}, {1, 1}};
  double zBefore = asDouble(d.output(1));
  // In round k exactly k updates have run, so q must read q0 + k. In round 1, for example, a = 1
  // gives y = 0, z still shows the b = 1 of round 0, and q is 1.
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    const auto& out = d.outputsOnly({double(steps[k].a), double(steps[k].b)});
    EXPECT_EQ(asDouble(out[0]), double(1 - steps[k].a)) << k;
    EXPECT_EQ(asDouble(out[1]), zBefore) << k;
    EXPECT_EQ(asDouble(out[2]), q0 + double(k)) << k;
    d.updateOnly({double(steps[k].a), double(steps[k].b)});
    // The update has just clocked b into the register, so this is what z must show in the next
    // round's output phase, whatever b is by then.
    zBefore = steps[k].b;
  }
  // The loop ends on an update that nobody has looked at yet. This extra output phase shows its
  // result: the last b was 1, and five updates have been counted.
  d.outputsOnly({0.0, 0.0});
  EXPECT_EQ(asDouble(d.output(1)), 1.0);
  EXPECT_EQ(asDouble(d.output(2)), q0 + 5);
}

// With each input flagged "1" the output phase has nothing to write, so repeated output calls must
// leave y and the counter alone. The netlist and parameters are those of the previous test, but
// the model is created under the name KetrelC.
TEST_F(VastcoreModel, AllRegisteredOutputsRunNoClock) {
  const std::string vo = folder_.imported("phases", kPhases);
  ModelDriver d(kLibrary, "KetrelC", phaseParams(vo, "1 1").map(), {control(), control()},
                {control(), control(), ufix(8, 8)});
  d.outputsOnly({0.0, 0.0});
  const double y0 = asDouble(d.output(0));  // a as start left it (0)
  const double q0 = asDouble(d.output(2));
  EXPECT_EQ(y0, 1.0);
  // Input a alternates 0, 1, 0, 1 here. If the output phase wrote it, y would drop to 0 in the
  // second round; if it ran the clock, q would grow.
  for (int k = 0; k < 4; ++k) {
    const auto& out = d.outputsOnly({double(k & 1), 1.0});
    EXPECT_EQ(asDouble(out[0]), y0) << k;  // a is not written before update
    EXPECT_EQ(asDouble(out[2]), q0) << k;  // the counter does not move
  }
  // A single update delivers all that was held back: a = 1 turns y to 0, b = 1 reaches z through
  // the register, and q moves by one despite the five output calls before it.
  d.updateOnly({1.0, 1.0});
  d.outputsOnly({1.0, 1.0});
  EXPECT_EQ(asDouble(d.output(0)), 0.0);
  EXPECT_EQ(asDouble(d.output(1)), 1.0);
  EXPECT_EQ(asDouble(d.output(2)), q0 + 1);
}

// Flags that are present keep their meaning and only the missing ones fall back: an IP core treats
// such an input as registered, an HDL import treats it as feed-through. "0 1" therefore shows 5 0
// 0 0 for the first kind and 5 0 7 9 for the second.
TEST_F(VastcoreModel, MissingDelayEntriesWarnOnceAndDefaultByBlockKind) {
  const std::string vo = folder_.imported("four", kFour);
  const std::string warning = "Warning: did not detect expected data feedthrough values - reverting to default settings\n";
  struct Case {
    // Chooses the fallback for inputs without a flag. The model name passed to the driver is the
    // same in all cases, so the difference comes from this parameter alone.
    bool isVastcore;
    std::string delayed;
    bool warns;
    // Which of the four inputs show at once.
    bool immediate[4];
  };
  const Case cases[] = {
      {true, "0 1", true, {true, false, false, false}},
      {false, "0 1", true, {true, false, true, true}},
      {true, "0 3 1", true, {true, false, false, false}},
      {false, "", true, {true, true, true, true}},
      {true, "1 0 1 0", false, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayed + (c.isVastcore ? " (IP core)" : " (HDL import)"));
    CoreParams p;
    p.vofile = vo;
    p.inputs = p.outputs = 4;
    p.inNames = "i0 i1 i2 i3";
    p.outNames = "o0 o1 o2 o3";
    p.inTypes = p.outTypes = "uuuu";
    p.inBwls = p.outBwls = "4 4 4 4";
    p.inBwrs = p.outBwrs = "0 0 0 0";
    p.isVastcore = c.isVastcore;
    p.inDelayed = c.delayed;
    const std::vector<PortDesc> ports(4, ufix(4, 4));
    ModelDriver d(kLibrary, "Vastcore", p.map(), ports, ports);
    // Comparing the whole console text, not searching in it, also proves that the warning comes
    // once and not once per missing entry.
    EXPECT_EQ(d.console(), c.warns ? warning : "");
    const auto& out = d.outputsOnly({5.0, 6.0, 7.0, 9.0});
    const double written[4] = {5, 6, 7, 9};
    // An input that is held back still has the 0 that start left on it, so its pass-through output
    // reads 0. The written values are all non-zero to keep the two outcomes apart.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(asDouble(out[size_t(i)]), c.immediate[i] ? written[i] : 0.0) << i;
    // The update writes the inputs that were held back. After it the four outputs agree with the
    // four inputs in every case, so a fallback changes when a value arrives, not whether it does.
    d.updateOnly({5.0, 6.0, 7.0, 9.0});
    d.outputsOnly({5.0, 6.0, 7.0, 9.0});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(asDouble(d.output(size_t(i))), written[i]) << i;
  }
}

// The netlist pin rst is deliberately not among the inputs, so only the reset lists can drive it.
// The tests add those lists to this base; left empty, they mean no reset at all.
CoreParams resetParams(const std::string& vofile) {
  CoreParams p;
  p.vofile = vofile;
  p.inputs = 1;
  p.outputs = 3;
  p.inNames = "go";
  p.outNames = "g c1 c2";
  p.inTypes = "u";
  p.outTypes = "uuu";
  p.inBwls = "1";
  p.inBwrs = "0";
  p.outBwls = "1 8 8";
  p.outBwrs = "0 0 0";
  p.inDelayed = "1";
  return p;
}

// The two counters make the sequence visible from outside: c2 counts each clock edge that start
// ran, and c1 tells whether rst was high or low during those edges and afterwards.
TEST_F(VastcoreModel, ResetSequences) {
  const std::string vo = folder_.imported("resets", kResets);
  struct Case {
    const char* what;
    std::string inNames, resetNames, resetTypes, resetLengths;
    // c1 and c2 after start, after one update and after two (input go = 0).
    double c1[3], c2[3];
  };
  const Case cases[] = {
      // The longest of 2, 5 and 3 cycles with rst held high; it is released
      // before the settle and stays released.
      {"lengths 2 5 3", "go", "rst rst rst", "H H H", "2 5 3", {0, 1, 2}, {5, 6, 7}},
      // "h" and "HIGH" are active low: rst is held low for the cycles, then
      // raised, and clears c1 from the first update on.
      {"h", "go", "rst", "h", "4", {4, 0, 0}, {4, 5, 6}},
      {"HIGH", "go", "rst", "HIGH", "3", {3, 0, 0}, {3, 4, 5}},
      // No cycle, but the writes happen: an active-low rst is left high.
      {"lengths 0 and -2", "go", "rst rst", "L L", "0 -2", {0, 0, 0}, {0, 1, 2}},
      {"negative only", "go", "rst", "H", "-1", {0, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreParams p = resetParams(vo);
    p.inNames = c.inNames;
    p.resetNames = c.resetNames;
    p.resetTypes = c.resetTypes;
    p.resetLengths = c.resetLengths;
    ModelDriver d(kLibrary, "Vastcore", p.map(), {control()}, {control(), ufix(8, 8), ufix(8, 8)});
    // Round 0 looks at what start left behind, without an update, so k is also the number of
    // updates done. For "h" with length 4, c1 reads 4 because the low rst never cleared it, then 0
    // once rst stays high.
    for (int k = 0; k < 3; ++k) {
      if (k > 0) d.updateOnly({0.0});
      d.outputsOnly({0.0});
      EXPECT_EQ(asDouble(d.output(1)), c.c1[k]) << "step " << k;
      EXPECT_EQ(asDouble(d.output(2)), c.c2[k]) << "step " << k;
    }
    EXPECT_EQ(d.console(), "");
  }
}

// Here rst is both a reset and an ordinary input. Start runs its two cycles with rst high, which
// gives c1 = 0 and c2 = 2, and later steps write the same pin from the input vector.
TEST_F(VastcoreModel, AResetNamedAmongTheInputsIsDrivenAtThatIndex) {
  const std::string vo = folder_.imported("resets", kResets);
  CoreParams p = resetParams(vo);
  p.inputs = 2;
  p.inNames = "rst go";
  p.inTypes = "uu";
  p.inBwls = "1 1";
  p.inBwrs = "0 0";
  // The flags follow the order of inNames: rst at index 0 waits for update, go at index 1 passes
  // through at once.
  p.inDelayed = "1 0";
  p.resetNames = "rst";
  p.resetTypes = "H";
  p.resetLengths = "2";
  ModelDriver d(kLibrary, "Vastcore", p.map(), {control(), control()}, {control(), ufix(8, 8), ufix(8, 8)});
  d.outputsOnly({0.0, 1.0});
  EXPECT_EQ(asDouble(d.output(0)), 1.0);  // go, at index 1, is not shifted
  EXPECT_EQ(asDouble(d.output(1)), 0.0);
  EXPECT_EQ(asDouble(d.output(2)), 2.0);
  // The steps now drive rst through input 0.
  const double rst[] = {0, 0, 1, 0, 0};
  const double c1[] = {1, 2, 0, 1, 2};
  // The held-back rst is written before the clock edge of the same update. That is why the third
  // update, with rst = 1, already gives c1 = 0 and not one step later. c2 ignores rst and
  // continues from 2.
  for (int k = 0; k < 5; ++k) {
    d.updateOnly({rst[k], 0.0});
    d.outputsOnly({rst[k], 0.0});
    EXPECT_EQ(asDouble(d.output(1)), c1[k]) << k;
    EXPECT_EQ(asDouble(d.output(2)), 3.0 + k) << k;
  }
}

// Checks the exact order of the parameter reads. resetTypes and resetLengths do not appear between
// resetNames and outNames, so a block without resets may leave them undefined. A new or moved read
// in start must be entered here too.
TEST_F(VastcoreModel, AnEmptyResetListReadsNeitherOtherListAndRunsNoCycle) {
  const std::string vo = folder_.imported("resets", kResets);
  PlainParamMap map = resetParams(vo).map();
  ModelDriver d(kLibrary, "Vastcore", map, {control()}, {control(), ufix(8, 8), ufix(8, 8)});
  const std::vector<std::string> expected = {"vofile",  "hex_file_path", "n_input_port", "n_output_port",
                                             "inNames", "resetNames",    "outNames",     "inTypes",
                                             "outTypes", "inBwls",       "inBwrs",       "outBwls",
                                             "outBwrs", "is_vastcore",   "inDelayed"};
  EXPECT_EQ(d.params().reads(), expected);
  d.outputsOnly({0.0});
  // c2 counts every clock edge, so 0 proves that start gave none.
  EXPECT_EQ(asDouble(d.output(2)), 0.0);
}

// Each case shortens just one of the two lists against two reset names, so each message is tied to
// its own list. The exception leaves the constructor of ModelDriver, which means start runs inside
// it.
TEST_F(VastcoreModel, ShortResetListsStopStart) {
  const std::string vo = folder_.imported("resets", kResets);
  struct Case {
    std::string types, lengths, message;
  };
  const Case cases[] = {
      {"H", "1 1", "Parameter 'resetTypes' has fewer entries than 'resetNames'"},
      {"H H", "3", "Parameter 'resetLengths' has fewer entries than 'resetNames'"},
  };
  for (const Case& c : cases) {
    CoreParams p = resetParams(vo);
    p.resetNames = "rst go";
    p.resetTypes = c.types;
    p.resetLengths = c.lengths;
    try {
      ModelDriver d(kLibrary, "Vastcore", p.map(), {control()}, {control(), ufix(8, 8), ufix(8, 8)});
      ADD_FAILURE() << "started";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Raw patterns of `width` bits with the top bit set (and the one below it
// for every other value), from a seeded generator.
mpz_class topHeavy(std::mt19937_64& rng, int width, int k) {
  mpz_class v = 0;
  // Collects 32 random bits per pass until the width is covered. A width of 50 takes two passes
  // and yields 64 bits, which the modulo below cuts back to 50.
  for (int i = 0; i < width; i += 32) v = (v << 32) + mpz_class(static_cast<unsigned long>(rng() & 0xFFFFFFFFu));
  v %= mpz_class(1) << width;
  // A set top bit makes the pattern negative on a signed port and large on an unsigned one, so a
  // wrong sign extension or a lost high bit shows up.
  v |= mpz_class(1) << (width - 1);
  if (k % 2 == 0) v |= mpz_class(1) << (width - 2);
  return v;
}

// Integer and fraction widths of a port add up to its netlist width, for example 20 + 30 for s50.
// The widths 50 and 51 lie on both sides of the limit up to which a port may cross as a double.
TEST_F(VastcoreModel, WidePortsArriveBitExactAndNarrowOnesAsDoubles) {
  const std::string vo = folder_.imported("wide", kWide);
  CoreParams p;
  p.vofile = vo;
  p.inputs = p.outputs = 8;
  p.inNames = "s50 u50 s51 u51 s64 u64 x f4";
  p.outNames = "ys50 yu50 ys51 yu51 ys64 yu64 yx yf";
  p.inTypes = "fufusufu";
  p.outTypes = "fufusuuf";
  p.inBwls = "20 50 20 51 64 64 2 4";
  p.inBwrs = "30 0 31 0 0 0 2 0";
  p.outBwls = "20 50 20 51 64 64 4 2";
  p.outBwrs = "30 0 31 0 0 0 0 2";
  p.inDelayed = "0 0 0 0 0 0 0 0";
  const std::vector<PortDesc> ins = {sfix(50, 20), ufix(50, 50), sfix(51, 20), ufix(51, 51),
                                     sfix(64, 64), ufix(64, 64), ufix(4, 2),   ufix(4, 4)};
  const std::vector<PortDesc> outs = {sfix(50, 20), ufix(50, 50), sfix(51, 20), ufix(51, 51),
                                      sfix(64, 64), ufix(64, 64), ufix(4, 4),   sfix(4, 2)};
  ModelDriver d(kLibrary, "Vastcore", p.map(), ins, outs);
  const int widths[] = {50, 50, 51, 51, 64, 64};
  std::vector<OSRL_Type*> before;
  // Remembers the output objects so that each round can check that the model fills them and does
  // not put new ones in their place.
  for (std::size_t j = 0; j < 8; ++j) before.push_back(d.output(j));
  std::mt19937_64 rng(127);
  for (int k = 0; k < 20; ++k) {
    std::vector<Input> in;
    std::vector<mpz_class> raws;
    for (int w : widths) {
      raws.push_back(topHeavy(rng, w, k));
      in.emplace_back(raws.back());
    }
    in.emplace_back(1.25);            // 'f' with two fraction bits: 5 in the netlist
    in.emplace_back(mpz_class(13));   // 'u': 13 unchanged
    const auto& out = d.outputsOnly(in);
    for (std::size_t j = 0; j < 6; ++j) {
      mpz_class got = asRaw(out[j]);
      // A signed output comes back as a negative number, while the expected pattern is unsigned.
      // Adding 2^width maps it back: at width 50, -2^49 becomes 2^49.
      if (got < 0) got += mpz_class(1) << widths[j];
      EXPECT_EQ(got, raws[j]) << "port " << j << " round " << k;
      EXPECT_EQ(out[j], before[j]);  // filled in place
    }
    EXPECT_EQ(asDouble(out[6]), 5.0);
    EXPECT_EQ(asDouble(out[7]), -0.75);  // 1101 as a signed 2.2 value
    d.updateOnly(in);
  }
  EXPECT_EQ(d.console(), "");
}

// Only the first input has a width entry. The missing entries are no error, but such ports lose
// exactness for large values.
TEST_F(VastcoreModel, PortsWithoutWidthEntriesCrossAsDoubles) {
  const std::string vo = folder_.imported("wide", kWide);
  CoreParams p;
  p.vofile = vo;
  p.inputs = p.outputs = 2;
  p.inNames = "u64 x";
  p.outNames = "yu64 yx";
  p.inBwls = "64";  // no entry for x, none for the outputs
  p.inBwrs = "0";
  p.inDelayed = "0 0";
  ModelDriver d(kLibrary, "Vastcore", p.map(), {ufix(64, 64), ufix(4, 4)}, {ufix(64, 64), ufix(4, 4)});
  // This needs 63 significant bits. Doubles just above 2^62 are 1024 apart, so the added 1
  // disappears as soon as the value passes through one.
  const mpz_class big = (mpz_class(1) << 62) + 1;
  d.outputsOnly({big, 9.0});
  // The output has no width entries: it crossed as a double (2^62 + 1 does
  // not survive that), while the wide input arrived exactly.
  EXPECT_EQ(asRaw(d.output(0)), mpz_class(1) << 62);
  EXPECT_EQ(asDouble(d.output(1)), 9.0);
}

// Each block below starts from the same valid netlist and spoils one thing, and some of the faults
// surface only in the first step, not in start.
TEST_F(VastcoreModel, FailuresOfStartAndOfTheSteps) {
  const std::string vo = folder_.imported("four", kFour);
  CoreParams p;
  p.vofile = vo;
  p.inputs = p.outputs = 1;
  p.inNames = "i0";
  p.outNames = "o0";
  p.inBwls = "60";
  p.inBwrs = "0";
  p.inDelayed = "0";

  // A double port wider than 50 bits.
  {
    // Start accepts the 60-bit width. The input is feed-through, so the first output phase is
    // where the double would be written, and there it is refused.
    ModelDriver d(kLibrary, "Vastcore", p.map(), {dbl()}, {ufix(4, 4)});
    try {
      d.outputsOnly({1.0});
      ADD_FAILURE() << "written";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Internal error: port 0 is wider than 50 bits and carries no fixed-point value");
    }
  }
  // Vectors shorter than the port counts.
  {
    CoreParams q = p;
    q.inputs = 2;
    q.outputs = 2;
    q.inBwls = "4";
    q.inBwrs = "0";
    q.inDelayed = "0 0";
    // The parameters announce two ports each way, but the driver supplies one. Construction
    // succeeds and the first step fails on the subscript.
    ModelDriver d(kLibrary, "Vastcore", q.map(), {ufix(4, 4)}, {ufix(4, 4)});
    try {
      d.outputsOnly({1.0});
      ADD_FAILURE() << "written";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
  }
  // A missing database: the message names "vofile" unchanged.
  {
    CoreParams q = p;
    q.vofile = (folder_.path() / "absent.vo").string();
    try {
      ModelDriver d(kLibrary, "Vastcore", q.map(), {ufix(4, 4)}, {ufix(4, 4)});
      ADD_FAILURE() << "started";
    } catch (const netlist_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "An error occurred whilst loading the Cycle Accurate IP / HDL Import / State Machine simulation "
                "netlist derived from the file " +
                    q.vofile +
                    ".\nThe corresponding block may need regeneration or its required .mif files may be missing."
                    "\nPlease look in the MATLAB Command Window for further information.");
    }
  }
  // A missing parameter stops start at that read.
  {
    // Start reads n_output_port right after n_input_port, as the read-order test shows, so this
    // map ends exactly one entry too early.
    PlainParamMap partial("model/core");
    partial.text("vofile", vo).text("hex_file_path", "").number("n_input_port", 1);
    EXPECT_THROW(ModelDriver(kLibrary, "Vastcore", partial, {ufix(4, 4)}, {ufix(4, 4)}), undefined_param_exception);
  }
}

} // namespace vastcore_model_test

namespace vastcore_rom_test {

using namespace vastcore_test;

// A ROM of 32 8-bit words behind a registered address; its initialisation file
// lies in a folder of its own, not beside the netlist.
const char kRom[] = R"(module romcore (clk, addr, q);
input clk;
input [4:0] addr;
output [7:0] q;
wire [7:0] word;
pdcsyncram rom (.clock0(clk), .address_a(addr), .clocken0(1'b1), .q_a(word), .q_b(), .eccstatus());
defparam rom.operation_mode = "ROM", rom.width_a = 8, rom.widthad_a = 5, rom.numwords_a = 32,
  rom.init_file = "rom.hex";
assign q = word;
endmodule
)";

// The library modules' model libraries are found below the install root.
class RomCore : public ::testing::Test {
protected:
  // The environment belongs to the whole process, so the old value is saved before it is replaced.
  // It is copied into a string because the pointer from getenv may not survive setenv.
  void SetUp() override {
    const char* saved = std::getenv("FABRIX_ROOTDIR_OVERRIDE");
    hadRoot_ = saved != nullptr;
    if (saved) savedRoot_ = saved;
    ::setenv("FABRIX_ROOTDIR_OVERRIDE", (ostrel_test::buildDir() + "/vexl").c_str(), 1);
    memories_ = folder_.path() / "memories";
    std::filesystem::create_directories(memories_);
    library_test::WriteRomFiles(memories_.string(), 127);
    std::ifstream words((memories_ / "rom.hex.words").string());
    // Each line of the words file is one memory word in binary digits, so "00000101" is stored as
    // 5. The index in words_ is the ROM address.
    for (std::string line; std::getline(words, line);) words_.push_back(std::stoi(line, nullptr, 2));
  }
  // Tells an unset variable from an empty one, which savedRoot_ alone could not do, and leaves
  // later tests the environment they would have had.
  void TearDown() override {
    if (hadRoot_)
      ::setenv("FABRIX_ROOTDIR_OVERRIDE", savedRoot_.c_str(), 1);
    else
      ::unsetenv("FABRIX_ROOTDIR_OVERRIDE");
  }
  // Only the netlist and the memory folder vary between the tests. The address is flagged "1"
  // because the ROM registers it, so it is written in update.
  CoreParams params(const std::string& vofile, const std::string& hexPath) const {
    CoreParams p;
    p.vofile = vofile;
    p.hexFilePath = hexPath;
    p.inputs = p.outputs = 1;
    p.inNames = "addr";
    p.outNames = "q";
    p.inTypes = p.outTypes = "u";
    p.inBwls = "5";
    p.inBwrs = "0";
    p.outBwls = "8";
    p.outBwrs = "0";
    p.inDelayed = "1";
    return p;
  }

  TempFolder folder_;
  std::filesystem::path memories_;
  std::vector<int> words_;
  bool hadRoot_ = false;
  std::string savedRoot_;
};

TEST_F(RomCore, TheMemoryFolderParameterFindsTheInitialisationFile) {
  // The loop below indexes words_ with addresses up to 31, so a short file has to end the test
  // here.
  ASSERT_EQ(words_.size(), 32u);
  const std::string vo = folder_.imported("romcore", kRom);
  ModelDriver d(kLibrary, "Vastcore", params(vo, memories_.string()).map(), {ufix(5, 5)}, {ufix(8, 8)});
  EXPECT_EQ(d.console(), "");
  for (int k = 0; k < 40; ++k) {
    // 7 and 32 have no common factor, so the first 32 rounds visit every address once, in the
    // order 3, 10, 17, 24, 31, 6 and so on; the last eight repeat.
    const int address = (k * 7 + 3) % 32;
    // The update must come first: its clock edge takes in the address, and the output phase then
    // reads the word for it.
    d.updateOnly({double(address)});
    d.outputsOnly({double(address)});
    EXPECT_EQ(asDouble(d.output(0)), double(words_[size_t(address)])) << "address " << address;
  }
}

// Starts the model by hand instead of through ModelDriver, because an exception from the driver's
// constructor would leave no object whose console could be read.
TEST_F(RomCore, WithoutTheMemoryFolderStartFails) {
  const std::string vo = folder_.imported("romcore", kRom);
  Blockdex block("model/core", nullptr);
  matlab::Host host;
  matlab::CurrentHost scope(host);
  set_dll_path(blockModuleDir().c_str());
  ModelFactory* factory = create_model_factory(kLibrary, "Vastcore");
  ASSERT_NE(factory, nullptr);
  PlainParamMap map = params(vo, "").map();
  // Declared after the host and its scope, so the model is destroyed before both of them.
  std::unique_ptr<Model> model(factory->create(map, &block));
  std::vector<OSRL_Type*> outputs;
  EXPECT_THROW(model->start(map, outputs, block, {}), netlist_error);
  // The exception type alone does not tell why start failed; the console text ties the failure to
  // the initialisation file.
  EXPECT_NE(host.console().find("Could not find ROM initialization file"), std::string::npos) << host.console();
}

} // namespace vastcore_rom_test
