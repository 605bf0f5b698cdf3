// MultiplyAddHelvaneIII: the parameters read and their order, the port
// layouts, the rounding and saturation tables, the datapath of both instances
// against exact sums on GMP cut by the harness's FixedOracle, the accumulator
// against a running sum on GMP rationals, the latency of every path by an
// impulse, the shift chain, the zero-chainout control, the enable and the
// clear.

#include "arithmetic_testing.h"

#include <cfenv>
#include <cmath>
#include <map>
#include <optional>

namespace {

using namespace arithmetic_test;
using sc_dt::sc_o_mode;
using sc_dt::sc_q_mode;

// The block's parameters; every one is in the map whether or not the model
// reads it.
struct Helvane {
  int mults = 1;
  std::optional<std::string> multipliers;  // the text, when not the number
  bool shift = false;
  bool shiftout = false;
  bool regShiftout = false;
  bool accumulator = false;
  std::string accumDirection = "ADD";
  bool sload = false;
  std::string roundType = "None (truncate)";
  std::string rounding = "1";
  std::string saturateType = "None (wrap)";
  std::string saturation = "1";
  std::string okForChainout = "1";
  bool useChainout = false;
  bool chainoutAdder = false;
  bool overflow = false;
  bool regAdder = false;
  bool regData = false;
  bool regMult = false;
  bool regChainout = false;
  bool aclr = false;
  bool ena = false;
  bool zero = false;
  std::string mult1 = "ADD";
  std::string mult3 = "ADD";

  // What the model makes of them.
  bool chainOk() const { return okForChainout != "0"; }
  bool usesChainout() const { return chainOk() && useChainout; }
  bool adder() const { return chainOk() && chainoutAdder; }
  bool registersResult() const { return regChainout && (adder() || usesChainout()); }
  bool zeroInput() const { return usesChainout() && registersResult() && zero; }
  bool loadInput() const { return accumulator && sload; }
  bool registersShiftout() const { return shiftout && regShiftout; }
  bool registersData() const { return regData || shift; }
  bool registersAdder() const { return regAdder || accumulator; }
  sc_q_mode quantisation() const {
    if (rounding == "0") return sc_dt::SC_TRN;
    if (roundType == "None (truncate)") return sc_dt::SC_TRN;
    if (roundType == "Nearest Even") return sc_dt::SC_RND_CONV;
    return sc_dt::SC_RND;  // "Nearest Integer" and any other text
  }
  sc_o_mode overflowMode() const {
    if (saturation == "0") return sc_dt::SC_WRAP;
    if (saturateType == "None (wrap)") return sc_dt::SC_WRAP;
    if (saturateType == "Symmetric") return sc_dt::SC_SAT_SYM;
    return sc_dt::SC_SAT;  // "Asymmetric" and any other text
  }
  bool overflowOutput() const { return overflow && overflowMode() != sc_dt::SC_WRAP; }
  bool subtracts(int product) const {
    if (product == 1) return mults >= 2 && mult1 != "ADD";
    if (product == 3) return mults == 4 && mult3 != "ADD";
    return false;
  }
};

PlainParamMap helvaneParams(const Helvane& h) {
  PlainParamMap params;
  params.text("multipliers", h.multipliers.value_or(std::to_string(h.mults)))
      .text("shift_mode", onOff(h.shift))
      .text("use_shiftout", onOff(h.shiftout))
      .text("reg_shiftout", onOff(h.regShiftout))
      .text("accumulator", onOff(h.accumulator))
      .text("accum_direction", h.accumDirection)
      .text("use_accum_sload", onOff(h.sload))
      .text("output_round_type", h.roundType)
      .text("output_rounding", h.rounding)
      .text("output_saturate_type", h.saturateType)
      .text("output_saturation", h.saturation)
      .text("okForChainoutCalc", h.okForChainout)
      .text("use_chainout", onOff(h.useChainout))
      .text("chainout_adder", onOff(h.chainoutAdder))
      .text("use_overflow", onOff(h.overflow))
      .text("register_adder", onOff(h.regAdder))
      .text("register_data_inputs", onOff(h.regData))
      .text("register_multiplier", onOff(h.regMult))
      .text("reg_chainout", onOff(h.regChainout))
      .text("use_aclr", onOff(h.aclr))
      .text("use_ena", onOff(h.ena))
      .text("use_zero_chainout", onOff(h.zero))
      .text("mult1_direction", h.mult1)
      .text("mult3_direction", h.mult3);
  return params;
}

// The inputs in port order, by role: "chain", "a<i>", "b<i>", "zero",
// "load", "ena", "aclr".
std::vector<std::string> inputRoles(const Helvane& h) {
  std::vector<std::string> roles;
  if (h.adder()) roles.push_back("chain");
  for (int i = 0; i < h.mults; ++i) {
    if (i == 0 || !h.shift) roles.push_back("a" + std::to_string(i));
    roles.push_back("b" + std::to_string(i));
  }
  if (h.zeroInput()) roles.push_back("zero");
  if (h.loadInput()) roles.push_back("load");
  if (h.ena) roles.push_back("ena");
  if (h.aclr) roles.push_back("aclr");
  return roles;
}

// The names the model reads, in order.
std::vector<std::string> expectedReads(const Helvane& h) {
  std::vector<std::string> r{"multipliers", "shift_mode", "use_shiftout"};
  if (h.shiftout) r.push_back("reg_shiftout");
  r.insert(r.end(), {"accumulator", "accum_direction"});
  if (h.accumulator) r.push_back("use_accum_sload");
  r.insert(r.end(), {"output_round_type", "output_rounding", "output_saturate_type", "output_saturation",
                     "okForChainoutCalc"});
  if (h.chainOk()) r.push_back("use_chainout");
  r.push_back("okForChainoutCalc");
  if (h.chainOk()) r.push_back("chainout_adder");
  r.insert(r.end(), {"use_overflow", "register_adder", "register_data_inputs", "register_multiplier", "reg_chainout",
                     "use_aclr", "use_ena"});
  if (h.usesChainout() && h.registersResult()) r.push_back("use_zero_chainout");
  if (h.mults >= 2) r.push_back("mult1_direction");
  if (h.mults == 4) r.push_back("mult3_direction");
  return r;
}

// Port and extra-port formats.
struct Formats {
  PortDesc a, b, result;   // extra ports 0, 1, 2
  PortDesc aIn, bIn, chain; // data inputs
  PortDesc out;            // result and shift-out outputs
};

Formats signedFormats() {
  return {sfix(16, 8), sfix(16, 8), sfix(32, 16), sfix(16, 8), sfix(16, 8), sfix(32, 16), sfix(32, 16)};
}

// A started block driven by role.
class HelvaneRun {
public:
  HelvaneRun(const Helvane& h, const Formats& f)
      : roles_(inputRoles(h)),
        driver_(kLibrary, "MultiplyAddHelvaneIII", helvaneParams(h), inputPorts(h, f), outputPorts(h, f),
                {f.a, f.b, f.result}) {}

  // One cycle: outputs, then update; a role without a value reads 0. The
  // outputs as exact values: result, then shift-out and overflow when they
  // exist.
  std::vector<mpq_class> step(const std::map<std::string, Input>& values) {
    std::vector<Input> inputs;
    for (const std::string& role : roles_) {
      auto it = values.find(role);
      inputs.push_back(it == values.end() ? Input(0.0) : it->second);
    }
    std::vector<mpq_class> result;
    for (const OSRL_Type* value : driver_.step(inputs)) result.push_back(exactOf(value));
    return result;
  }

  ModelDriver& driver() { return driver_; }

private:
  static std::vector<PortDesc> inputPorts(const Helvane& h, const Formats& f) {
    std::vector<PortDesc> ports;
    for (const std::string& role : inputRoles(h)) {
      if (role == "chain")
        ports.push_back(f.chain);
      else if (role[0] == 'a' && role.size() == 2)
        ports.push_back(f.aIn);
      else if (role[0] == 'b')
        ports.push_back(f.bIn);
      else
        ports.push_back(control());
    }
    return ports;
  }
  static std::vector<PortDesc> outputPorts(const Helvane& h, const Formats& f) {
    std::vector<PortDesc> ports{f.out};
    if (h.shiftout) ports.push_back(f.out);
    if (h.overflowOutput()) ports.push_back(control());
    return ports;
  }

  std::vector<std::string> roles_;
  ModelDriver driver_;
};

// The result format with the block's modes.
FixedFormat resultFormat(const Helvane& h, const PortDesc& result) {
  return FixedFormat{result.wl, result.iwl, result.kind == PORT_SFIX, h.quantisation(), h.overflowMode()};
}

// ------------------------------------------------------------ configuration

// The parameters read, in order, for configurations that switch every
// condition; the conditional ones are read only under their conditions.
TEST(MultiplyAddHelvaneIII, ParametersReadInOrder) {
  std::vector<Helvane> rows(9);
  rows[1].mults = 2;
  rows[1].shiftout = true;
  rows[1].accumulator = true;
  rows[2].mults = 3;
  rows[2].useChainout = true;
  rows[2].regChainout = true;
  rows[3].mults = 4;
  rows[3].useChainout = rows[3].regChainout = rows[3].chainoutAdder = rows[3].zero = true;
  rows[3].accumulator = rows[3].sload = true;
  rows[4].mults = 4;
  rows[4].okForChainout = "0";
  rows[4].useChainout = rows[4].regChainout = rows[4].zero = true;
  rows[5].useChainout = true;  // registered result off: no zero-chainout
  rows[5].zero = true;
  rows[6].chainoutAdder = true;  // the adder alone allows the register, not the zero input
  rows[6].regChainout = true;
  rows[6].zero = true;
  rows[7].okForChainout = "00";
  rows[7].useChainout = rows[7].regChainout = true;
  rows[8].mults = 2;
  rows[8].shift = rows[8].shiftout = rows[8].regShiftout = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    HelvaneRun run(rows[i], signedFormats());
    EXPECT_EQ(run.driver().params().reads(), expectedReads(rows[i]));
  }
  // A map without the parameters whose conditions are off starts.
  PlainParamMap bare;
  bare.text("multipliers", "1");
  for (const char* name : {"shift_mode", "use_shiftout", "accumulator", "use_overflow", "register_adder",
                           "register_data_inputs", "register_multiplier", "reg_chainout", "use_aclr", "use_ena"})
    bare.text(name, "off");
  bare.text("accum_direction", "ADD")
      .text("output_round_type", "x")
      .text("output_rounding", "0")
      .text("output_saturate_type", "x")
      .text("output_saturation", "0")
      .text("okForChainoutCalc", "0");
  ModelDriver driver(kLibrary, "MultiplyAddHelvaneIII", bare, {sfix(8, 8), sfix(8, 8)}, {sfix(16, 16)},
                     {sfix(8, 8), sfix(8, 8), sfix(16, 16)});
  EXPECT_EQ(driver.stepDoubles({3.0, -5.0})[0], -15.0);
}

// The port numbering of the configurations in the block's description; the
// model takes its inputs at these positions (any other position would read a
// control as data, or data past the end of the inputs).
TEST(MultiplyAddHelvaneIII, PortLayouts) {
  using Roles = std::vector<std::string>;
  Helvane one;
  EXPECT_EQ(inputRoles(one), (Roles{"a0", "b0"}));

  Helvane full;
  full.mults = 4;
  full.useChainout = full.regChainout = full.chainoutAdder = full.zero = true;
  full.accumulator = full.sload = full.ena = full.aclr = true;
  EXPECT_EQ(inputRoles(full),
            (Roles{"chain", "a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3", "zero", "load", "ena", "aclr"}));

  Helvane three = full;
  three.mults = 3;
  three.shiftout = true;
  three.overflow = true;
  three.saturateType = "Asymmetric";
  EXPECT_EQ(inputRoles(three), (Roles{"chain", "a0", "b0", "a1", "b1", "a2", "b2", "zero", "load", "ena", "aclr"}));

  Helvane shifted;
  shifted.mults = 4;
  shifted.shift = true;
  EXPECT_EQ(inputRoles(shifted), (Roles{"a0", "b0", "b1", "b2", "b3"}));

  // Each layout drives its block: products 2 x 3, 4 x 5, ..., chain-in 1000,
  // the load on so the accumulator takes the sum alone.
  for (const Helvane& h : {one, full, three, shifted}) {
    SCOPED_TRACE(inputRoles(h).size());
    HelvaneRun run(h, signedFormats());
    std::map<std::string, Input> values{{"chain", 1000.0}, {"load", 1.0}, {"ena", 1.0}};
    for (int i = 0; i < 4; ++i) {
      values["a" + std::to_string(i)] = 2.0 + 2 * i;
      values["b" + std::to_string(i)] = 3.0 + 2 * i;
    }
    double expected = h.adder() ? 1000 : 0;
    for (int i = 0; i < h.mults; ++i) expected += (h.shift ? 2.0 : 2.0 + 2 * i) * (3.0 + 2 * i);
    std::vector<mpq_class> out;
    // Enough cycles for the registers and the shift chain to fill.
    for (int t = 0; t < 8; ++t) out = run.step(values);
    EXPECT_EQ(out[0], mpq_class(expected));
    if (h.shiftout) {
      EXPECT_EQ(out.size(), 3u);
      EXPECT_EQ(out[1], h.shift ? 2 : 2.0 + 2 * (h.mults - 1)) << "the A operand of the last multiplier";
      EXPECT_EQ(out[2], 0) << "1068 fits the result";
    }
  }
}

// ------------------------------------------------------ rounding, saturation

// The texts of the rounding and saturation parameters against the result
// formats of the block's description: 8 bits with 4 fraction bits for the
// roundings, 8 integer bits for the overflow modes. Each expected value is the
// description's, and also the oracle's under the mode the texts select.
TEST(MultiplyAddHelvaneIII, RoundingAndSaturationTables) {
  struct RoundRow {
    const char* type;
    const char* rounding;
    double plus;   // 1.03125 stored as
    double minus;  // -1.03125 stored as
  };
  const RoundRow roundRows[] = {
      {"Nearest Integer", "1", 1.0625, -1.0},     {"Nearest Even", "1", 1.0, -1.0},
      {"None (truncate)", "1", 1.0, -1.0625},     {"nearest integer", "1", 1.0625, -1.0},
      {"", "1", 1.0625, -1.0},                    {"Nearest Integer", "0", 1.0, -1.0625},
      {"Nearest Even", "0", 1.0, -1.0625},        {"Nearest Integer", "00", 1.0625, -1.0},
  };
  for (const RoundRow& row : roundRows) {
    SCOPED_TRACE(std::string(row.type) + " / " + row.rounding);
    Helvane h;
    h.roundType = row.type;
    h.rounding = row.rounding;
    Formats f = signedFormats();
    f.result = sfix(8, 4);
    HelvaneRun run(h, f);
    for (double sum : {1.03125, -1.03125}) {
      const mpq_class expected = exactValue(FixedOracle(resultFormat(h, f.result)).store(mpq_class(sum)).stored, 8, 4);
      EXPECT_EQ(expected, mpq_class(sum > 0 ? row.plus : row.minus));
      EXPECT_EQ(run.step({{"a0", sum}, {"b0", 1.0}})[0], expected) << sum;
    }
  }

  struct SaturateRow {
    const char* type;
    const char* saturation;
    bool overflowOutput;
    double minus200;
    double plus200;
  };
  const SaturateRow saturateRows[] = {
      {"Asymmetric", "1", true, -128, 127},  {"Symmetric", "1", true, -127, 127},
      {"None (wrap)", "1", false, 56, -56},  {"Asymmetric", "0", false, 56, -56},
      {"symmetric", "1", true, -128, 127},   {"", "1", true, -128, 127},
  };
  for (const SaturateRow& row : saturateRows) {
    SCOPED_TRACE(std::string(row.type) + " / " + row.saturation);
    Helvane h;
    h.saturateType = row.type;
    h.saturation = row.saturation;
    h.overflow = true;
    EXPECT_EQ(h.overflowOutput(), row.overflowOutput);
    Formats f = signedFormats();
    f.result = sfix(8, 8);
    HelvaneRun run(h, f);
    // -128 is the one value that only the symmetric range lacks.
    for (double sum : {-200.0, 200.0, 100.0, -128.0}) {
      const FixedResult oracle = FixedOracle(resultFormat(h, f.result)).store(mpq_class(sum));
      const std::vector<mpq_class> out = run.step({{"a0", sum / 2}, {"b0", 2.0}});
      EXPECT_EQ(out[0], mpq_class(oracle.stored));
      if (sum == 200 || sum == -200) {
        EXPECT_EQ(out[0], sum < 0 ? row.minus200 : row.plus200);
      }
      ASSERT_EQ(out.size(), row.overflowOutput ? 2u : 1u);
      if (row.overflowOutput) {
        EXPECT_EQ(out[1], oracle.overflow ? 1 : 0) << sum;
      }
    }
  }
}

// Every rounding of the result at its ties against machine float: sums that
// lie exactly halfway between two results of F fraction bits (F from 0 to 7;
// even and odd neighbours, both signs; one product alone or two whose sum is
// the tie), and sums just beside the ties. Nearest Even gives what the
// double's round-to-nearest-even (nearbyint) gives, Nearest Integer rounds a
// tie towards plus infinity (floor of x + 1/2), truncation takes the floor.
TEST(MultiplyAddHelvaneIII, RoundingAtTiesAgainstMachineFloat) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  struct Mode {
    const char* type;
    double (*round)(double);
  };
  const Mode modes[] = {
      {"Nearest Even", [](double x) { return std::nearbyint(x); }},
      {"Nearest Integer", [](double x) { return std::floor(x + 0.5); }},
      {"None (truncate)", [](double x) { return std::floor(x); }},
  };
  long evenDiffers = 0;
  for (const Mode& mode : modes) {
    for (int fraction = 0; fraction <= 7; ++fraction) {
      SCOPED_TRACE(std::string(mode.type) + ", " + std::to_string(fraction) + " fraction bits");
      Helvane h;
      h.mults = 2;
      h.roundType = mode.type;
      Formats f = signedFormats();
      // A operands of 16 fraction bits carry every sum below exactly.
      f.a = f.aIn = sfix(24, 8);
      f.result = sfix(8 + fraction, 8);
      HelvaneRun run(h, f);
      const double unit = std::ldexp(1.0, -fraction);
      for (int k = -9; k <= 9; ++k) {
        for (double offset : {0.5, 0.5 - 1.0 / 256, 0.5 + 1.0 / 256}) {
          // The sum in units of the result's last place: k + offset.
          const double sum = (k + offset) * unit;
          const double expected = mode.round(k + offset) * unit;
          // One product alone, and the same sum as 1.25 * (-0.5) plus the rest.
          const std::vector<std::map<std::string, Input>> ways = {
              {{"a0", sum}, {"b0", 1.0}, {"a1", 0.0}, {"b1", 0.0}},
              {{"a0", sum + 0.625}, {"b0", 1.0}, {"a1", 1.25}, {"b1", -0.5}},
          };
          for (const auto& values : ways) {
            EXPECT_EQ(run.step(values)[0], mpq_class(expected)) << "sum " << sum;
          }
          if (offset == 0.5 && std::string(mode.type) == "Nearest Even" &&
              std::nearbyint(k + offset) != std::floor(k + offset + 0.5))
            ++evenDiffers;
        }
      }
    }
  }
  EXPECT_GT(evenDiffers, 50) << "ties where even and upward rounding part";
}

// Unsigned instance, two products subtracted with the second larger: the
// negative sum wraps into the unsigned result, or saturates to 0 with the
// overflow output 1.
TEST(MultiplyAddHelvaneIII, UnsignedNegativeSum) {
  for (const char* type : {"None (wrap)", "Asymmetric", "Symmetric"}) {
    SCOPED_TRACE(type);
    Helvane h;
    h.mults = 2;
    h.mult1 = "SUB";
    h.saturateType = type;
    h.overflow = true;
    const Formats f{ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(8, 8)};
    HelvaneRun run(h, f);
    const std::vector<mpq_class> out = run.step({{"a0", 3.0}, {"b0", 4.0}, {"a1", 5.0}, {"b1", 6.0}});
    const bool wraps = std::string(type) == "None (wrap)";
    EXPECT_EQ(out[0], wraps ? 256 - 18 : 0);
    ASSERT_EQ(out.size(), wraps ? 1u : 2u);
    if (!wraps) {
      EXPECT_EQ(out[1], 1);
    }
  }
}

// ------------------------------------------------------------ datapath

// With every register off, for seeded random operands in random formats:
// every output equals the oracle's reading of the exact sum of the exact
// products (operands first cut to the A and B types) plus the chain input,
// in the result format with the block's modes, then in the output port's
// format; the overflow output equals the oracle's flag.
TEST(MultiplyAddHelvaneIII, DatapathAgainstTheOracle) {
  const char* const roundTypes[] = {"None (truncate)", "Nearest Integer", "Nearest Even", "unknown"};
  const char* const saturateTypes[] = {"None (wrap)", "Symmetric", "Asymmetric", "unknown"};
  Random random(35102);
  for (bool isSigned : {false, true}) {
    for (int trial = 0; trial < 96; ++trial) {
      Helvane h;
      h.mults = 1 + trial % 4;
      h.mult1 = random.chance() ? "ADD" : "SUB";
      h.mult3 = random.chance() ? "ADD" : "add";
      h.roundType = roundTypes[trial / 4 % 4];
      h.saturateType = saturateTypes[trial / 16 % 4];
      h.rounding = random.chance(0.8) ? "1" : "0";
      h.saturation = random.chance(0.8) ? "on" : "0";
      h.overflow = true;
      h.chainoutAdder = random.chance();
      auto q = [&] { return kQuantisations[random.uniform(0, 3)]; };
      auto o = [&] { return kOverflows[random.uniform(0, 2)]; };
      Formats f;
      f.a = random.format(isSigned, 1, 20, q(), o());
      f.b = random.format(isSigned, 1, 20, q(), o());
      f.result = random.format(isSigned, 2, 40, q(), o());
      f.aIn = random.format(isSigned, 1, 24);
      f.bIn = random.format(isSigned, 1, 24);
      f.chain = random.format(isSigned, 1, 40);
      f.out = random.format(isSigned, 2, 48, q(), o());
      SCOPED_TRACE(testing::Message() << (isSigned ? "signed" : "unsigned") << " trial " << trial << ": " << h.mults
                                      << " products " << h.mult1 << " " << h.mult3 << ", " << h.roundType << "/"
                                      << h.rounding << ", " << h.saturateType << "/" << h.saturation
                                      << (h.adder() ? ", chain-in" : ""));
      HelvaneRun run(h, f);
      const FixedOracle result(resultFormat(h, f.result));
      for (int step = 0; step < 6; ++step) {
        std::map<std::string, Input> values;
        std::vector<mpq_class> a, b;
        for (int i = 0; i < h.mults; ++i) {
          const mpz_class ra = random.raw(f.aIn.wl, isSigned), rb = random.raw(f.bIn.wl, isSigned);
          values["a" + std::to_string(i)] = rawInput(ra);
          values["b" + std::to_string(i)] = rawInput(rb);
          a.push_back(storedValue(f.a, exactValue(ra, f.aIn.wl, f.aIn.iwl)));
          b.push_back(storedValue(f.b, exactValue(rb, f.bIn.wl, f.bIn.iwl)));
        }
        mpq_class sum = 0;
        for (int i = 0; i < h.mults; ++i) {
          const mpq_class p = a[std::size_t(i)] * b[std::size_t(i)];
          sum += h.subtracts(i) ? mpq_class(-p) : p;
        }
        if (h.adder()) {
          const mpz_class rc = random.raw(f.chain.wl, isSigned);
          values["chain"] = rawInput(rc);
          sum += exactValue(rc, f.chain.wl, f.chain.iwl);
        }
        const FixedResult r = result.store(sum);
        const std::vector<mpq_class> out = run.step(values);
        EXPECT_EQ(out[0], storedValue(f.out, exactValue(r.stored, f.result.wl, f.result.iwl))) << step;
        ASSERT_EQ(out.size(), h.overflowOutput() ? 2u : 1u);
        if (h.overflowOutput()) {
          EXPECT_EQ(out[1], r.overflow ? 1 : 0) << step;
        }
      }
    }
  }
}

// The accumulator over seeded random streams of operands, load controls,
// enables and clears, with random data and multiplier registers: the result
// equals a running sum kept on GMP rationals (negated sums when the
// direction is not "ADD"), the loads and sums delayed alike, reset by the
// clear.
TEST(MultiplyAddHelvaneIII, AccumulatorAgainstARunningSum) {
  Random random(9102);
  for (int trial = 0; trial < 24; ++trial) {
    Helvane h;
    h.mults = random.uniform(1, 4);
    h.accumulator = true;
    h.accumDirection = random.chance() ? "ADD" : "SUB";
    h.sload = trial % 3 != 0;
    h.regData = random.chance();
    h.regMult = random.chance();
    h.ena = h.aclr = true;
    h.mult1 = random.chance() ? "ADD" : "SUB";
    const bool isSigned = trial % 2 == 0;
    Formats f;
    f.a = f.aIn = random.format(isSigned, 4, 12);
    f.b = f.bIn = random.format(isSigned, 4, 12);
    f.result = f.out = isSigned ? sfix(64, 48) : ufix(64, 48);
    f.chain = f.a;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " " << h.mults << " products, " << h.accumDirection
                                    << (h.sload ? ", load" : "") << (h.regData ? ", data registers" : "")
                                    << (h.regMult ? ", multiplier registers" : ""));
    HelvaneRun run(h, f);
    const FixedOracle result(resultFormat(h, f.result));
    const int depth = (h.regData ? 1 : 0) + (h.regMult ? 1 : 0);
    PipelineReference<mpq_class> sums(depth, mpq_class(0));
    PipelineReference<bool> loads(depth, false);
    mpq_class accumulator = 0;
    for (int cycle = 0; cycle < 40; ++cycle) {
      std::map<std::string, Input> values;
      mpq_class sum = 0;
      for (int i = 0; i < h.mults; ++i) {
        const mpz_class ra = random.raw(f.a.wl, isSigned), rb = random.raw(f.b.wl, isSigned);
        values["a" + std::to_string(i)] = rawInput(ra);
        values["b" + std::to_string(i)] = rawInput(rb);
        const mpq_class p = exactValue(ra, f.a.wl, f.a.iwl) * exactValue(rb, f.b.wl, f.b.iwl);
        sum += h.subtracts(i) ? mpq_class(-p) : p;
      }
      const bool load = random.chance(0.15), enable = random.chance(0.8), clear = random.chance(0.06);
      values["load"] = bit(load);
      values["ena"] = bit(enable);
      values["aclr"] = bit(clear);
      const mpq_class shown = clear ? mpq_class(0) : accumulator;
      EXPECT_EQ(run.step(values)[0], exactValue(result.store(shown).stored, f.result.wl, f.result.iwl)) << cycle;
      // The adder register's next value.
      mpq_class next = sums.output(sum, clear);
      if (h.accumDirection != "ADD") next = -next;
      if (!(h.sload && loads.output(load, clear))) next += shown;
      if (clear)
        accumulator = 0;
      else if (enable)
        accumulator = next;
      sums.update(sum, enable, clear);
      loads.update(load, enable, clear);
    }
  }
}

// ------------------------------------------------------------ timing

// An impulse at each path's input shows its latency: operands to result and
// overflow (every combination of the four register options), chain input to
// result, zero control to result, last A operand to shift-out (with and
// without "reg_shiftout"), and the load control, which meets the sums of the
// products it was presented with.
TEST(MultiplyAddHelvaneIII, LatencyOfEveryPath) {
  const int kImpulse = 2;
  // The first cycle at which `out` (index of the output) is not 0; -1 when
  // never; and whether it is not 0 in exactly one cycle.
  auto impulseAt = [](HelvaneRun& run, const std::map<std::string, Input>& pulse,
                      const std::map<std::string, Input>& rest, std::size_t out, int& count) {
    int first = -1;
    count = 0;
    for (int t = 0; t < 10; ++t) {
      const std::vector<mpq_class> values = run.step(t == kImpulse ? pulse : rest);
      if (values.at(out) != 0) {
        if (first < 0) first = t;
        ++count;
      }
    }
    return first;
  };
  for (int options = 0; options < 16; ++options) {
    Helvane h;
    h.mults = 2;
    h.regData = options & 1;
    h.regMult = options & 2;
    h.regAdder = options & 4;
    h.regChainout = options & 8;
    h.useChainout = true;
    h.overflow = true;
    h.saturateType = "Asymmetric";
    Formats f = signedFormats();
    f.result = sfix(16, 10);
    const int latency = (options & 1 ? 1 : 0) + (options & 2 ? 1 : 0) + (options & 4 ? 1 : 0) + (options & 8 ? 1 : 0);
    SCOPED_TRACE(options);
    int count = 0;
    HelvaneRun result(h, f);
    EXPECT_EQ(impulseAt(result, {{"a1", 3.0}, {"b1", 5.0}}, {{"b1", 5.0}}, 0, count), kImpulse + latency);
    EXPECT_EQ(count, 1);
    HelvaneRun overflow(h, f);
    EXPECT_EQ(impulseAt(overflow, {{"a0", 100.0}, {"b0", 100.0}}, {{"b0", 100.0}}, 1, count), kImpulse + latency);
    EXPECT_EQ(count, 1);
  }
  for (bool reg : {false, true}) {
    Helvane h;
    h.chainoutAdder = true;
    h.regChainout = reg;
    h.regData = h.regMult = h.regAdder = true;
    int count = 0;
    HelvaneRun chain(h, signedFormats());
    EXPECT_EQ(impulseAt(chain, {{"chain", 7.0}}, {}, 0, count), kImpulse + (reg ? 1 : 0));
    EXPECT_EQ(count, 1);
  }
  {
    // Zero-chainout needs the chain output registered: latency 1.
    Helvane h;
    h.chainoutAdder = h.useChainout = h.regChainout = h.zero = true;
    HelvaneRun zero(h, signedFormats());
    for (int t = 0; t < 6; ++t) {
      const mpq_class out = zero.step({{"chain", 7.0}, {"a0", 1.0}, {"b0", 2.0}, {"zero", bit(t == kImpulse)}})[0];
      EXPECT_EQ(out, t == 0 ? 0 : t == kImpulse + 1 ? 0 : 9) << t;
    }
  }
  for (int mults = 1; mults <= 4; ++mults) {
    for (int options = 0; options < 4; ++options) {
      Helvane h;
      h.mults = mults;
      h.shiftout = true;
      h.regData = options & 1;
      h.regShiftout = options & 2;
      int count = 0;
      HelvaneRun run(h, signedFormats());
      const std::string last = "a" + std::to_string(mults - 1);
      EXPECT_EQ(impulseAt(run, {{last, 3.0}}, {}, 1, count), kImpulse + (options & 1 ? 1 : 0) + (options & 2 ? 1 : 0))
          << mults << " products, options " << options;
      EXPECT_EQ(count, 1);
    }
  }
  for (int options = 0; options < 4; ++options) {
    // Every product 1; the load of cycle 4 meets the sum of cycle 4.
    Helvane h;
    h.accumulator = h.sload = true;
    h.regData = options & 1;
    h.regMult = options & 2;
    const int delay = (options & 1 ? 1 : 0) + (options & 2 ? 1 : 0);
    HelvaneRun run(h, signedFormats());
    std::vector<double> shown;
    for (int t = 0; t < 10; ++t)
      shown.push_back(run.step({{"a0", 1.0}, {"b0", t == 4 ? 50.0 : 1.0}, {"load", bit(t == 4)}})[0].get_d());
    // The accumulator (shown one cycle later) counts the arriving products
    // and restarts from 50 when the load arrives with them.
    std::vector<double> expected;
    double acc = 0;
    for (int t = 0; t < 10; ++t) {
      expected.push_back(acc);
      const int arriving = t - delay;
      if (arriving == 4)
        acc = 50;
      else if (arriving >= 0)
        acc += 1;
    }
    EXPECT_EQ(shown, expected) << "options " << options;
  }
}

// Shift mode with four multipliers: a value at the A input is multiplier i's
// operand i + 1 cycles later and the shift-out output 4 cycles later; the
// data registers are on although their parameter is off.
TEST(MultiplyAddHelvaneIII, ShiftChainOfFourMultipliers) {
  Helvane h;
  h.mults = 4;
  h.shift = true;
  h.shiftout = true;
  HelvaneRun run(h, signedFormats());
  const std::map<std::string, Input> weights{{"b0", 1.0}, {"b1", 2.0}, {"b2", 4.0}, {"b3", 8.0}};
  for (int t = 0; t < 9; ++t) {
    std::map<std::string, Input> values = weights;
    values["a0"] = t == 2 ? 3.0 : 0.0;
    const std::vector<mpq_class> out = run.step(values);
    const double weight = t >= 3 && t <= 6 ? std::ldexp(1.0, t - 3) : 0.0;
    EXPECT_EQ(out[0], 3 * weight) << t;
    EXPECT_EQ(out[1], t == 6 ? 3 : 0) << t;
  }
}

// Enable low: no register moves, but the depth-0 paths follow their inputs.
// Clear: every output 0 in its cycle, every register of depth 1 reset by the
// update, with the enable high or low.
TEST(MultiplyAddHelvaneIII, EnableAndClear) {
  Helvane h;
  h.mults = 2;
  h.regData = true;  // operands registered, the rest depth 0
  h.chainoutAdder = true;
  h.shiftout = true;
  h.overflow = true;
  h.saturateType = "Asymmetric";
  h.ena = h.aclr = true;
  Formats f = signedFormats();
  f.result = sfix(8, 8);
  HelvaneRun run(h, f);
  auto step = [&](double a, double chain, bool enable, bool clear) {
    return run.step({{"a0", a}, {"b0", 2.0}, {"a1", 1.0}, {"b1", 1.0}, {"chain", chain}, {"ena", bit(enable)},
                     {"aclr", bit(clear)}});
  };
  step(5.0, 0.0, true, false);
  EXPECT_EQ(step(7.0, 0.0, false, false), (std::vector<mpq_class>{11, 1, 0})) << "registered 5 x 2 + 1 x 1";
  EXPECT_EQ(step(9.0, 100.0, false, false), (std::vector<mpq_class>{111, 1, 0})) << "held operands, new chain input";
  EXPECT_EQ(step(120.0, 0.0, true, false), (std::vector<mpq_class>{11, 1, 0}));
  EXPECT_EQ(step(1.0, 0.0, true, false), (std::vector<mpq_class>{127, 1, 1})) << "120 x 2 + 1 saturates";
  EXPECT_EQ(step(1.0, 50.0, true, true), (std::vector<mpq_class>{0, 0, 0})) << "clear: outputs 0 at once";
  EXPECT_EQ(step(1.0, 50.0, true, false), (std::vector<mpq_class>{50, 0, 0})) << "operand registers reset";
  EXPECT_EQ(step(4.0, 0.0, true, false), (std::vector<mpq_class>{3, 1, 0}));
  EXPECT_EQ(step(6.0, 0.0, false, true), (std::vector<mpq_class>{0, 0, 0})) << "the clear wins over a low enable";
  EXPECT_EQ(step(6.0, 0.0, false, false), (std::vector<mpq_class>{0, 0, 0})) << "reset, then held";
  EXPECT_EQ(step(6.0, 0.0, true, false), (std::vector<mpq_class>{0, 0, 0}));
  EXPECT_EQ(step(6.0, 0.0, true, false), (std::vector<mpq_class>{13, 1, 0}));

  // The accumulated value is 0 after a clear.
  Helvane acc;
  acc.accumulator = acc.aclr = true;
  HelvaneRun accumulating(acc, signedFormats());
  for (int t = 0; t < 3; ++t) accumulating.step({{"a0", 2.0}, {"b0", 3.0}});
  EXPECT_EQ(accumulating.step({{"a0", 2.0}, {"b0", 3.0}})[0], 18);
  EXPECT_EQ(accumulating.step({{"a0", 2.0}, {"b0", 3.0}, {"aclr", 1.0}})[0], 0);
  EXPECT_EQ(accumulating.step({{"a0", 2.0}, {"b0", 3.0}})[0], 0);
  EXPECT_EQ(accumulating.step({{"a0", 2.0}, {"b0", 3.0}})[0], 6);
}

// ------------------------------------------------------------ start

TEST(MultiplyAddHelvaneIII, StartFailures) {
  for (const char* text : {"0", "5", "", "four", "-1", "99999999999"}) {
    Helvane h;
    h.multipliers = text;
    EXPECT_EQ(errorOf([&] { HelvaneRun run(h, signedFormats()); }), "Internal error: mults <= 4 && mults > 0") << text;
  }
  Helvane ok;
  ok.multipliers = " +3 multipliers";
  ok.mults = 3;
  HelvaneRun three(ok, signedFormats());
  EXPECT_EQ(three.step({{"a0", 1.0}, {"b0", 1.0}, {"a1", 2.0}, {"b1", 1.0}, {"a2", 4.0}, {"b2", 1.0}})[0], 7);

  // A missing parameter, a data input of the other kind, a short input list.
  PlainParamMap only;
  only.text("multipliers", "1");
  EXPECT_EQ(errorOf([&] {
              ModelDriver(kLibrary, "MultiplyAddHelvaneIII", only, {sfix(8, 8), sfix(8, 8)}, {sfix(8, 8)},
                          {sfix(8, 8), sfix(8, 8), sfix(8, 8)});
            }),
            "Internal error: parameter 'shift_mode' does not exist");
  ModelDriver unsignedInput(kLibrary, "MultiplyAddHelvaneIII", helvaneParams(Helvane{}), {sfix(8, 8), ufix(8, 8)},
                            {sfix(8, 8)}, {sfix(8, 8), sfix(8, 8), sfix(8, 8)});
  EXPECT_EQ(errorOf([&] { unsignedInput.step({1.0, 2.0}); }), std::bad_cast().what());
  Helvane two;
  two.mults = 2;
  ModelDriver shortInputs(kLibrary, "MultiplyAddHelvaneIII", helvaneParams(two), {sfix(8, 8), sfix(8, 8), sfix(8, 8)},
                          {sfix(16, 16)}, {sfix(8, 8), sfix(8, 8), sfix(16, 16)});
  EXPECT_EQ(errorOf([&] { shortInputs.step({1.0, 2.0, 3.0}); }), "invalid vector<T> subscript");
}

// A second start rebuilds everything from its own parameters: products,
// directions, registers and their contents, ports.
TEST(MultiplyAddHelvaneIII, SecondStartRebuildsEverything) {
  Helvane first;
  first.mults = 4;
  first.mult1 = first.mult3 = "SUB";
  first.accumulator = true;
  const Formats f = signedFormats();
  HelvaneRun run(first, f);
  std::map<std::string, Input> ones;
  for (int i = 0; i < 4; ++i) {
    ones["a" + std::to_string(i)] = double(i + 1);
    ones["b" + std::to_string(i)] = 1.0;
  }
  run.step(ones);
  EXPECT_EQ(run.step(ones)[0], 1 - 2 + 3 - 4);
  Helvane second;
  second.mults = 2;
  std::vector<OSRL_Type*> outputs{run.driver().output(0)};
  run.driver().model().start(helvaneParams(second), outputs, run.driver().block(),
                             {run.driver().extra(0), run.driver().extra(1), run.driver().extra(2)});
  // The four-input port list of the first start: the second reads two products
  // from positions 0 to 3 and no accumulator.
  for (int t = 0; t < 2; ++t) EXPECT_EQ(run.step(ones)[0], 1 + 2) << t;
  // A start that fails keeps the model as it was.
  Helvane broken;
  broken.mults = 7;
  EXPECT_EQ(errorOf([&] {
              run.driver().model().start(helvaneParams(broken), outputs, run.driver().block(),
                                         {run.driver().extra(0), run.driver().extra(1), run.driver().extra(2)});
            }),
            "Internal error: mults <= 4 && mults > 0");
  EXPECT_EQ(run.step(ones)[0], 1 + 2);
}

} // namespace
