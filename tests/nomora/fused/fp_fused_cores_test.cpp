// The fused add/subtract, minimum and maximum, comparison and multifunction
// cores: what each wrapper hands its kernel and how it joins the results
// (one table over the four cores), the restrictions they report, their
// Function against independent oracles (the machine's float and double, a
// rational reference, and the rules the cores state), the named rows of
// their datapaths with the exact bits, the units their factories make, and
// their VHDL in GHDL.

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include <boost/format.hpp>

#include "core_table.h"
#include "factory_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "nomora/fused/hw_fp_fused_multifunction.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace fused_cores_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

const Format kS = Format::ieee(8, 23);
const Format kD = Format::ieee(11, 52);
const Format kH = Format::ieee(5, 10);
// The FPLib formats are two bits wider than the IEEE ones with the same fields, since a two-bit
// code precedes the sign: 34 bits here against 32 for kS, and 66 for kDL against 64 for kD.
const Format kSL = Format::fplib(8, 23);
const Format kDL = Format::fplib(11, 52);
const Format kHL = Format::fplib(5, 10);
// The fixed formats are given as total width, fraction bits and signedness. This one is a single
// unsigned bit, used both as the minimum/maximum select and as the format of a comparison flag.
const Format kBit = Format::fixed(1, 0, false);
const Format kSel2 = Format::fixed(2, 0, false);
const Format kSel3 = Format::fixed(3, 0, false);
const Format kOp4 = Format::fixed(4, 0, false);

Pattern F(float v) { return patternOf(v); }
// The integer becomes the raw bits of the pattern, with no scaling. For a format with fraction
// bits the caller shifts the value first: 11.5 with one fraction bit is written I(23).
Pattern I(long v) { return Pattern(static_cast<simulation::SINT>(v)); }

// The single-precision values of the named rows.
const float inf = std::numeric_limits<float>::infinity();
const float maxf = std::numeric_limits<float>::max();
// For a floating-point type min() is the smallest positive normal number, 2^-126 here, not the
// most negative value; that one is -maxf.
const float minN = std::numeric_limits<float>::min();
// The smallest positive subnormal, 2^-149. Small multiples such as 5 * sub are exact and still
// subnormal, which the rows below rely on.
const float sub = std::numeric_limits<float>::denorm_min();
const Pattern nan = canonicalNaN(8, 23);
// A NaN with its sign set and a fraction unlike the canonical one. Rows that feed it in and expect
// nan prove that sign and payload are dropped; the select_NaN row expects them to pass through
// unchanged.
const Pattern nanPayload = ieeePattern(8, 23, true, 255, 0x2AAAAA);

// The rows of the parameterised tests print as their names (the constraint
// puts this above the test library's printer of any value).
template <class Row>
  requires requires(const Row& r) { r.name; }
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Subnormals as values of the formats (the selections and comparisons).
HarnessOptions values(std::vector<Comparison> comparisons = {}) {
  // With no comparisons given the list stays empty and the harness uses its own default. Subnormal
  // results are expected here as well as subnormal operands, which separates this set from zeros()
  // below.
  HarnessOptions o;
  o.subnormals = true;
  o.subnormalOperands = SubnormalOperands::AsValues;
  o.comparisons = std::move(comparisons);
  return o;
}

// Subnormal operands read as zeros, no subnormal results (the add/subtract).
HarnessOptions zeros(std::vector<Comparison> comparisons = {}) {
  // The subnormals switch is left at its default here, while values() sets it. Using the wrong
  // helper for a core changes what a subnormal operand is expected to mean, not just how strict
  // the comparison is.
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = std::move(comparisons);
  return o;
}

// ================================================================ the wrappers

struct WrapperRow {
  std::string name;
  // The maker receives the log, so that the recording core it returns writes its kernel calls
  // where the test can read them.
  std::function<DecomposeMathFunc*(KernelLog)> make;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  // What the kernel gets: the options in order and its input signals'
  // formats.
  std::vector<std::string> options;
  // These are compared as a whole list, so the order of operands, selects and opcode counts as
  // well as their formats.
  std::vector<Format> kernelInputs;
  // Per output: the name pattern, the bit select's width and the format set
  // on its output port (NONE: none set).
  std::vector<std::string> patterns;
  // patterns, widths and formats run in step with outputs: entry k of each describes output k, so
  // a core with two outputs needs two entries in all three.
  std::vector<int> widths;
  std::vector<Format> formats;
  HarnessOptions harness;
};

class FPFusedWrappers : public ::testing::TestWithParam<WrapperRow> {};

// Each core is built with its defaults and decomposed on double-precision
// ports: the datapath takes the ports' widths, the kernel gets the options
// in the cores' order, its selects and opcode as the cores type them and
// the enable, and each result reaches the unit's former output net through
// a bit select named from the pattern with the model's creation id plus one
// at its making.
TEST_P(FPFusedWrappers, DoublePrecisionUnit) {
  const WrapperRow& r = GetParam();
  // The log is shared between the test and the recording core, so the entries stay readable
  // whichever of the two lets go of it first.
  KernelLog log = std::make_shared<std::vector<KernelCall>>();
  // The harness calls the maker itself, so the lambda keeps the pointer on the side. The test
  // needs it afterwards to read the adopted widths and to reach the owning unit.
  DecomposeMathFunc* core = nullptr;
  CoreHarness harness(
      [&] {
        core = r.make(log);
        return core;
      },
      r.inputs, r.outputs, r.harness);
  // One decomposition must enter the kernel exactly once. The check is fatal because front() on an
  // empty log is undefined.
  ASSERT_EQ(log->size(), 1u);
  const KernelCall& call = log->front();
  EXPECT_EQ(call.options, r.options);
  EXPECT_TRUE(call.enable);
  EXPECT_EQ(call.inputs, r.kernelInputs);

  // The four classes are tried one after the other and the matching cast sets the pointer. The
  // MagMinMaxFused row has no cast of its own and has to match through the one for
  // DMFloatFusedMinMax. A new core class needs a line here, or the assertion below stops its row.
  const std::uint32_t* widths = nullptr;
  if (auto* c = dynamic_cast<DMFloatFusedAddSub*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatFusedMinMax*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatCompareFused*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatFusedMultiFunction*>(core)) widths = &c->m_wE;
  ASSERT_NE(widths, nullptr);
  // The cores were made for single precision, with an exponent of 8 bits, so 11 can only have come
  // from the double-precision ports.
  EXPECT_EQ(widths[0], 11u);
  EXPECT_EQ(widths[1], 52u);

  const CMathFunc* unit = core->getOwner();
  // The size is checked before the loop indexes the nets by output.
  ASSERT_EQ(unit->GetFormerOutputNets().size(), r.outputs.size());
  for (std::size_t k = 0; k < r.outputs.size(); ++k) {
    // Each bit select is a unit of its own: the next one takes the next id.
    const int id = call.creationId + 1 + static_cast<int>(k);
    // With a kernel call at creation id 40, the add/subtract rows look for dut_sumR_uid41 and
    // dut_diffR_uid42: the model's id at the kernel call, plus one, plus the output's index. A
    // unit created between the kernel and the bit selects would shift these names.
    const std::string name = "dut_" + boost::str(boost::format(r.patterns[k]) % id);
    const CBitSelect* select = findBitSelect(harness.model(), name);
    ASSERT_NE(select, nullptr) << name;
    EXPECT_EQ(select->GetCreationIndex(), id) << name;
    // The select covers the whole result from bit 0: 63 down to 0 for a double, 65 down to 0 for
    // its FPLib form, and bit 0 alone for a flag.
    EXPECT_EQ(select->GetHi(), r.widths[k] - 1) << name;
    EXPECT_EQ(select->GetLo(), 0) << name;
    // Where the core sets no format on the port, the bit select is expected to carry a plain
    // unsigned integer of the selected width, so 64 unsigned bits for the minimum/maximum result
    // rather than ieee(11,52).
    const Format expected = r.formats[k].kind == Format::NONE ? Format::fixed(r.widths[k], 0, false) : r.formats[k];
    EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getFormat(), expected) << name;
    // The select has to drive the very net the unit drove before, so that whatever reads that net
    // now gets the decomposed result.
    EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->GetNet(), unit->GetFormerOutputNets()[k]) << name;
  }
  // After the decomposition the unit itself must be cut off on both sides. A port still on a net
  // would leave two drivers on an output or a needless load on an input.
  for (const CFuncUnit::Port* port : unit->getInPorts()) EXPECT_EQ(port->GetNet(), nullptr);
  for (const CFuncUnit::Port* port : unit->getOutPorts()) EXPECT_EQ(port->GetNet(), nullptr);

  // The structure was checked above; now the values are, on vectors drawn from a fixed seed so
  // that a failure can be repeated.
  const HarnessReport report = harness.run(seededVectors(r.inputs, 1000, 67));
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::vector<WrapperRow> wrapperRows() {
  // A default-made Format has the kind NONE, which the test reads as "no format set on the output
  // port".
  const Format none;
  const HarnessOptions exact = values({Comparison::Exact(), Comparison::Exact()});
  std::vector<WrapperRow> rows;
  // The two switches give four variants of one core. In the option lists "8" appears exactly in
  // the FPLib variants and "0" exactly in the rounding ones, with "8" first where both apply.
  struct AddSub {
    const char* name;
    bool faithful, fplib;
    std::vector<std::string> options;
  };
  for (const AddSub& a : {AddSub{"AddSubRound", false, false, {"0"}}, AddSub{"AddSubFaithful", true, false, {}},
                          AddSub{"AddSubRoundFPLib", false, true, {"8", "0"}},
                          AddSub{"AddSubFaithfulFPLib", true, true, {"8"}}}) {
    const Format out = a.fplib ? kDL : kD;
    // The faithful variants may differ from the correctly rounded value within the faithful bound,
    // so an exact comparison would reject results they are allowed to give.
    const Comparison c = a.faithful ? Comparison::Faithful() : Comparison::Exact();
    // faithful is captured by value because a refers to an element of the loop's temporary list,
    // which is gone by the time the test calls the maker. The widths passed are 8 and 23 although
    // the ports are double, so the row also covers the change of widths.
    rows.push_back({a.name,
                    [faithful = a.faithful](KernelLog l) { return new Recorded<DMFloatFusedAddSub>(l, 8u, 23u, faithful); },
                    {kD, kD},
                    {out, out},
                    a.options,
                    {kD, kD},
                    {"sumR_uid%d", "diffR_uid%d"},
                    {out.width(), out.width()},
                    {out, out},
                    zeros({c, c})});
  }
  // The one-bit select reaches the kernel as the third input. Without the magnitude mode the
  // kernel gets no option at all; the next row, which turns it on, expects "11".
  rows.push_back({"MinMax", [](KernelLog l) { return new Recorded<DMFloatFusedMinMax>(l); }, {kD, kD, kBit}, {kD}, {},
                  {kD, kD, kBit}, {"minmaxR_uid%d"}, {64}, {none}, exact});
  rows.push_back({"MinMaxMagnitude", [](KernelLog l) { return new Recorded<DMFloatFusedMinMax>(l, 8u, 23u, true); },
                  {kD, kD, kBit}, {kD}, {"11"}, {kD, kD, kBit}, {"minmaxR_uid%d"}, {64}, {none}, exact});
  // This class is made without a magnitude argument and must still hand its kernel the same option
  // and inputs as the row above.
  rows.push_back({"MagMinMaxFused", [](KernelLog l) { return new Recorded<DMFloatMagMinMaxFused>(l); },
                  {kD, kD, kBit}, {kD}, {"11"}, {kD, kD, kBit}, {"minmaxR_uid%d"}, {64}, {none}, exact});
  rows.push_back({"CompareFused", [](KernelLog l) { return new Recorded<DMFloatCompareFused>(l); }, {kD, kD, kSel3},
                  {kBit}, {}, {kD, kD, kSel3}, {"R_uid%d"}, {1}, {none}, exact});
  // Both results come from one kernel call: the first select takes 64 bits for the floating-point
  // output and the second a single bit for the flag.
  rows.push_back({"MultiFunction", [](KernelLog l) { return new Recorded<DMFloatFusedMultiFunction>(l); },
                  {kD, kD, kD, kSel2, kOp4}, {kD, kBit}, {}, {kD, kD, kD, kSel2, kOp4}, {"RFP_uid%d", "RFXP_uid%d"},
                  {64, 1}, {none, none}, exact});
  // The limit lies far above 1000 vectors on at most two outputs, so skipped comparisons alone do
  // not fail a wrapper row.
  for (WrapperRow& r : rows) r.harness.allowedSkips = 100000;
  return rows;
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cores, FPFusedWrappers, ::testing::ValuesIn(wrapperRows()),
                         [](const ::testing::TestParamInfo<WrapperRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- restrictions

std::vector<Restriction> fusedRestrictions() {
  // The rows pair port formats with the condition text or message the core must report. fixed has
  // 32 bits, as many as kS, so its rows show a refusal by the kind of format and not by the total
  // width.
  const Format s = kS, d = kD, sl = kSL;
  const Format fixed = Format::fixed(32, 0, false);
  // This is the text of the reported condition, compared as a string. The rows that use it leave
  // the message empty.
  const std::string widths = "portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF";
  auto addSub = [] { return new DMFloatFusedAddSub(); };
  auto minMax = [] { return new DMFloatFusedMinMax(); };
  auto compare = [] { return new DMFloatCompareFused(); };
  auto multi = [] { return new DMFloatFusedMultiFunction(); };
  const std::string addSubFormat = "DMFloatFusedAddSub: input format unsupported";
  const std::string minMaxFormat = "DMFloatFusedMinMax: input format unsupported";
  const std::string compareFormat = "DMFloatCompareFused: input format unsupported";
  const std::string multiFormat = "DMFloatFusedMultiFunction: input format unsupported";
  // The two rows with unequal output layouts show where 34 and 32 come from: the FPLib output asks
  // for 2 + 1 + 8 + 23 bits while the kernel's IEEE result has 1 + 8 + 23. The port index in the
  // message follows the output that is too wide, O_1 in one row and O_0 in the other.
  std::vector<Restriction> rows{
      // The add/subtract takes FPLib operands in its wrapper; its kernel
      // refuses them.
      {"AddSub FPLib operands", {sl, sl}, {s, s}, addSub, "!(portXIsFPL || portYIsFPL)",
       "DMFloatFusedAddSub only supports IEEE754 inputs", false},
      {"AddSub FPLib y", {s, sl}, {s, s}, addSub, "!(portXIsFPL || portYIsFPL)",
       "DMFloatFusedAddSub only supports IEEE754 inputs", false},
      {"AddSub fixed point port", {s, fixed}, {s, s}, addSub, "", addSubFormat},
      {"AddSub differing formats", {s, d}, {s, s}, addSub, widths, ""},
      // Outputs of differing layouts: the kernel gives IEEE results, over
      // which an FPLib output's bit select would read past the result.
      {"AddSub FPLib and IEEE outputs", {s, s}, {s, sl}, addSub, "",
       "DMFloatFusedAddSub: output port O_1 of unit dut asks for 34 bits of a result of 32 bits"},
      {"AddSub IEEE and FPLib outputs", {s, s}, {sl, s}, addSub, "",
       "DMFloatFusedAddSub: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"},
      {"MinMax FPLib operands", {sl, sl, kBit}, {s}, minMax, "", minMaxFormat},
      {"MinMax fixed point x", {fixed, s, kBit}, {s}, minMax, "", minMaxFormat},
      {"MinMax differing formats", {d, s, kBit}, {d}, minMax, widths, ""},
      {"Compare FPLib y", {s, sl, kSel3}, {kBit}, compare, "", compareFormat},
      {"Compare floating point select", {s, s, s}, {kBit}, compare, "", compareFormat},
      {"Compare FPLib select", {s, s, sl}, {kBit}, compare, "", compareFormat},
      {"Compare differing formats", {s, d, kSel3}, {kBit}, compare, widths, ""},
      {"MultiFunction FPLib z", {s, s, sl, kSel2, kOp4}, {s, kBit}, multi, "", multiFormat},
      {"MultiFunction fixed point x", {fixed, s, s, kSel2, kOp4}, {s, kBit}, multi, "", multiFormat},
      {"MultiFunction differing y", {s, d, s, kSel2, kOp4}, {s, kBit}, multi, widths, ""},
      // z is read in x's widths: other widths are refused naming both
      // formats, also where the total width agrees.
      {"MultiFunction z of other widths", {s, s, d, kSel2, kOp4}, {s, kBit}, multi, "",
       "DMFloatFusedMultiFunction: the input port's format ieee(11,52) is not the first operand's format ieee(8,23)"},
      {"MultiFunction z of the same total width", {s, s, Format::ieee(9, 22), kSel2, kOp4}, {s, kBit}, multi, "",
       "DMFloatFusedMultiFunction: the input port's format ieee(9,22) is not the first operand's format ieee(8,23)"},
  };
  return rows;
}

// The rows run through the shared restriction suite under a prefix of their own, so a further
// restriction needs only one more entry in the list above.
INSTANTIATE_TEST_SUITE_P(FusedWrappers, FPFrameRestrictions, ::testing::ValuesIn(fusedRestrictions()),
                         restrictionName);

// Formats whose exponents cannot hold the add/subtract's normalisation
// shifts are refused with the keyed error before any port is disconnected;
// the widest fraction each exponent width holds decomposes and is exact.
TEST(FPFusedAddSubFormats, ExponentTooNarrowForTheFraction) {
  // The list pins both sides of the limit: with 2 exponent bits a fraction of 4 is served and 5 is
  // refused, with 3 exponent bits 12 is served and 13 is refused.
  for (auto [wE, wF, served] : std::vector<std::tuple<int, int, bool>>{{2, 4, true}, {2, 5, false}, {3, 12, true},
                                                                       {3, 13, false}}) {
    const Format f = Format::ieee(wE, wF);
    if (served) {
      CoreHarness harness([] { return new DMFloatFusedAddSub(); }, {f, f}, {f, f},
                          zeros({Comparison::Exact(), Comparison::Exact()}));
      // At (2,4) a word has 7 bits, so all 128 encodings are used. At (3,12) it has 16, and only
      // the special patterns are taken to keep the number of pairs small.
      const std::vector<Pattern> some = wE + wF + 1 <= 8 ? everyEncoding(wE, wF) : allSpecialPatterns(wE, wF);
      const HarnessReport report = harness.run(pairs(some, some));
      EXPECT_TRUE(report.passed()) << wE << "," << wF << ": " << report.describe();
      continue;
    }
    // The refused formats use a bare unit model, so that Make can be called inside the try block
    // and the ports can be inspected afterwards.
    UnitModel m({f, f}, {f, f});
    m.add(new DMFloatFusedAddSub());
    try {
      m.model->Make();
      ADD_FAILURE() << wE << "," << wF << ": Make returned";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      // The bit count in the text is the exponent width plus two. For (2,5) it reads that the
      // fraction width 5 needs shifts that 4 exponent bits cannot hold.
      EXPECT_EQ(e.getMessage(), "The function core DMFloatFusedAddSub cannot be built for the format (wE=" +
                                    std::to_string(wE) + ", wF=" + std::to_string(wF) + "): the fraction width " +
                                    std::to_string(wF) + " needs normalisation shifts that " + std::to_string(wE + 2) +
                                    " exponent bits cannot hold.");
    }
    // Equal counts prove that the refusal came before the unit was taken off its nets. An error
    // raised later would leave it partly disconnected.
    const auto [connected, all] = m.connectedPorts();
    EXPECT_EQ(connected, all);
  }
}

// ================================================================ Function against oracles

const FunctionCall kAddSubSingle{{kS, kS}, kS, false, false, {kS}};
// The list at the end holds the format of the second result, so results() gives the sum in bits[0]
// and the difference in bits[1].
const FunctionCall kAddSubDouble{{kD, kD}, kD, false, false, {kD}};

// x + y and x - y of the machine, subnormal operands read as zeros and
// results below the smallest normal number flushed to zeros of their sign
// (a sum or difference below it is exact, so the flush is the only change).
TEST(FPFusedFunction, AddSubAsTheMachineFlushed) {
  DMFloatFusedAddSub core;
  const std::vector<float> xs = someFloats(20000, 31);
  // The partners are chosen to reach the hard cases. The scattered index gives mixed exponents, -x
  // cancels the sum, x cancels the difference, and the neighbour toward zero leaves a difference
  // of one last place, which for small x falls below the smallest normal number.
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (float y : {xs[(i * 7 + 3) % xs.size()], -xs[i], xs[i], std::nextafter(xs[i], 0.0f)}) {
      const float x = xs[i];
      const FunctionResults got = kAddSubSingle.results(core, {F(x), F(y)});
      // Operands are flushed before the operation and the result once more after it. Flushing only
      // the result would be wrong: two subnormals can add up to a normal number, while the core
      // must give a zero.
      ASSERT_TRUE(sameResult(flushed(flushed(x) + flushed(y)), got.bits[0], kS)) << x << " + " << y;
      ASSERT_TRUE(sameResult(flushed(flushed(x) - flushed(y)), got.bits[1], kS)) << x << " - " << y;
      ASSERT_EQ(got.flags, (std::vector<int>{0, 0}));
    }
  // The double run repeats the check without the partner y = x; the neighbour toward zero still
  // covers close cancellation of the difference.
  const std::vector<double> dx = someDoubles(20000, 32);
  for (std::size_t i = 0; i < dx.size(); ++i)
    for (double y : {dx[(i * 5 + 1) % dx.size()], -dx[i], std::nextafter(dx[i], 0.0)}) {
      const double x = dx[i];
      const FunctionResults got = kAddSubDouble.results(core, {patternOf(x), patternOf(y)});
      ASSERT_TRUE(sameResult(flushed(flushed(x) + flushed(y)), got.bits[0], kD)) << x << " + " << y;
      ASSERT_TRUE(sameResult(flushed(flushed(x) - flushed(y)), got.bits[1], kD)) << x << " - " << y;
    }
}

// At (5,10), the exact sum and difference of the operands' values rounded
// once by the kit's rational reference, subnormal operands as zeros.
TEST(FPFusedFunction, AddSubAgainstTheRationalReference) {
  DMFloatFusedAddSub core(5, 10);
  const FunctionCall call{{kH, kH}, kH, false, false, {kH}};
  const Vectors vectors = seededVectors({kH, kH}, 30000, 33);
  std::size_t finite = 0;
  for (const std::vector<Pattern>& v : vectors) {
    // A rational number cannot hold an infinity or a NaN, so such vectors are passed over here.
    if (isNaN(v[0], 5, 10) || isNaN(v[1], 5, 10) || isInf(v[0], 5, 10) || isInf(v[1], 5, 10)) continue;
    ++finite;
    bool negX = false, negY = false;
    // A rational zero has no sign either, so valueOf reports the sign separately. It is needed
    // below to tell -0 from +0 in the result.
    const mpq_class x = valueOf(v[0], 5, 10, false, &negX);
    const mpq_class y = valueOf(v[1], 5, 10, false, &negY);
    const FunctionResults got = call.results(core, v);
    // An exact zero is +0 unless both terms are -0.
    const bool zeroSum = x + y == 0, zeroDifference = x - y == 0;
    // A sum is -0 only when it is zero, x is zero and both signs are set; x = 0 with a zero sum
    // implies that y is zero too. 5 + (-5) is also an exact zero, but x is not, so the reference
    // gives +0.
    const Pattern sum = roundRational(x + y, zeroSum && x == 0 && negX && negY, 5, 10, false);
    // Subtracting y flips its sign, so the only -0 is (-0) - (+0).
    const Pattern difference = roundRational(x - y, zeroDifference && x == 0 && negX && !negY, 5, 10, false);
    ASSERT_EQ(bitsText(got.bits[0], 16), bitsText(sum, 16)) << bitsText(v[0], 16) << " + " << bitsText(v[1], 16);
    ASSERT_EQ(bitsText(got.bits[1], 16), bitsText(difference, 16)) << bitsText(v[0], 16) << " - " << bitsText(v[1], 16);
  }
  // This guards against a test that passes by skipping: of the 30000 vectors more than 25000 must
  // have reached the comparison.
  EXPECT_GT(finite, 25000u);
}

// (-0) + (+0) is +0 in every rounding mode; (+0) + (-0) is what MPFR gives
// in the mode. The difference takes the second precision and the first
// rounding mode.
TEST(FPFusedFunction, AddSubSignedZerosAndTheDifferencesPrecision) {
  DMFloatFusedAddSub core;
  for (mpfr_rnd_t mode : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ}) {
    FunctionCall call = kAddSubSingle;
    call.roundings = {mode};
    // This pair and the next add the same two zeros in opposite order and get different results
    // when rounding down, so the operands must not be exchanged inside the core's Function.
    EXPECT_EQ(bitsText(call(core, {F(-0.0f), F(0.0f)}), 32), bitsText(F(0.0f), 32)) << mode;
    EXPECT_EQ(bitsText(call(core, {F(0.0f), F(-0.0f)}), 32), bitsText(F(mode == MPFR_RNDD ? -0.0f : 0.0f), 32))
        << mode;
  }
  // 1 - 2^-20 at 8 bits: up to 1, down to 1 - 2^-8, whatever the second
  // rounding mode says; the sum keeps its 24 bits.
  const Pattern x = F(1.0f), y = F(0x1p-20f);
  // At 8 bits the neighbours of 1 - 2^-20 are 1 - 2^-8 and 1, so the direction of rounding decides
  // between two values that are easy to tell apart.
  for (auto [mode, difference] : std::vector<std::pair<mpfr_rnd_t, float>>{{MPFR_RNDU, 1.0f}, {MPFR_RNDD, 1.0f - 0x1p-8f}}) {
    FunctionCall call = kAddSubSingle;
    call.precisions = {24, 8};
    // The second mode is set opposite to the first. Had the difference used it, rounding up would
    // give 1 - 2^-8 and rounding down 1, and both rounds would fail.
    call.roundings = {mode, mode == MPFR_RNDU ? MPFR_RNDD : MPFR_RNDU};
    const FunctionResults got = call.results(core, {x, y});
    // 1 + 2^-20 fits in 24 bits, so the sum is exact and the same in both rounds.
    EXPECT_EQ(bitsText(got.bits[0], 32), bitsText(F(1.0f + 0x1p-20f), 32));
    EXPECT_EQ(bitsText(got.bits[1], 32), bitsText(F(difference), 32)) << mode;
  }
}

// The fused minimum and maximum: the rules (minMaxRule) in both modes for
// both selects, std::fmin and std::fmax where neither operand is a zero or
// a NaN; the select's integer part decides.
TEST(FPFusedFunction, MinMaxByTheRulesAndTheMachine) {
  // Both modes run over the same values. The partner -x matters most for the magnitude mode, where
  // the two operands tie and only the sign can decide.
  for (bool magnitude : {false, true}) {
    DMFloatFusedMinMax core(8, 23, magnitude);
    const FunctionCall single{{kS, kS, kBit}, kS, true, true};
    const std::vector<float> xs = someFloats(5000, 34);
    for (std::size_t i = 0; i < xs.size(); ++i)
      for (float y : {xs[(i * 7 + 3) % xs.size()], -xs[i], xs[i]})
        for (long c : {0, 1}) {
          const float x = xs[i];
          const Pattern got = single(core, {F(x), F(y), I(c)});
          ASSERT_TRUE(sameResult(minMaxRule(x, y, c == 1, magnitude), got, kS)) << magnitude << c << ": " << x << ", " << y;
          // The library functions serve as a second oracle only where their result is fixed. C
          // leaves open which of two zeros of opposite sign fmin and fmax return, and NaN operands
          // are left to minMaxRule.
          if (!magnitude && x != 0 && y != 0 && !std::isnan(x) && !std::isnan(y)) {
            ASSERT_TRUE(sameResult(c == 1 ? std::fmax(x, y) : std::fmin(x, y), got, kS)) << x << ", " << y;
          }
        }
    const FunctionCall dbl{{kD, kD, kBit}, kD, true, true};
    const std::vector<double> dx = someDoubles(5000, 35);
    for (std::size_t i = 0; i < dx.size(); ++i)
      for (double y : {dx[(i * 5 + 1) % dx.size()], -dx[i]})
        for (long c : {0, 1}) {
          const double x = dx[i];
          const Pattern got = dbl(core, {patternOf(x), patternOf(y), I(c)});
          ASSERT_TRUE(sameResult(minMaxRule(x, y, c == 1, magnitude), got, kD)) << x << ", " << y;
          if (!magnitude && x != 0 && y != 0 && !std::isnan(x) && !std::isnan(y)) {
            ASSERT_TRUE(sameResult(c == 1 ? std::fmax(x, y) : std::fmin(x, y), got, kD)) << x << ", " << y;
          }
        }
  }
  // A select of 0.7 is the minimum; 1.5, -2 and 3 are the maximum.
  DMFloatFusedMinMax core;
  // Eight signed bits with four after the point, so a select's raw bits are its value times 16.
  const Format fractional = Format::fixed(8, 4, true);
  const FunctionCall call{{kS, kS, fractional}, kS, true, true};
  // The integer part is taken toward zero: -0.5 becomes 0 and picks the minimum, where rounding
  // down would give -1 and pick the maximum. Any non-zero integer part, -2 included, picks the
  // maximum.
  for (auto [select, maximum] : std::vector<std::pair<double, bool>>{{0.6875, false}, {-0.5, false}, {1.5, true}, {-2.0, true}, {3.0, true}}) {
    // The mask keeps the low eight bits in two's complement: 0.6875 becomes 11, -0.5 becomes 248
    // and -2 becomes 224.
    const Pattern raw = I(static_cast<long>(select * 16) & 255);
    EXPECT_EQ(bitsText(call(core, {F(2.0f), F(-1.0f), raw}), 32), bitsText(F(maximum ? 2.0f : -1.0f), 32)) << select;
  }
}

// Two infinities of one sign have no ordered difference: MPFR's range-error
// flag is set and the result is still the common value.
TEST(FPFusedFunction, MinMaxSetsTheRangeErrorFlagForEqualInfinities) {
  DMFloatFusedMinMax core;
  const FunctionCall call{{kS, kS, kBit}, kS, true, true};
  for (float v : {inf, -inf}) {
    // MPFR's flags are global and stay set until cleared, so without this line the second round
    // would pass on the flag of the first.
    mpfr_clear_erangeflag();
    EXPECT_EQ(bitsText(call(core, {F(v), F(v), I(1)}), 32), bitsText(F(v), 32));
    EXPECT_TRUE(mpfr_erangeflag_p());
  }
  // Infinities of opposite sign and finite operands do have an ordered difference. As the flag is
  // sticky, one check after both calls covers the two.
  mpfr_clear_erangeflag();
  call(core, {F(inf), F(-inf), I(0)});
  call(core, {F(1.0f), F(2.0f), I(1)});
  EXPECT_FALSE(mpfr_erangeflag_p());
}

// C's relations on float and double, but every relation with a NaN is 0,
// not-equal included; a select past 5 gives 0 with flag 1, a negative one 0
// with flag 0.
template <class T> int relationOf(long select, T x, T y) {
  // The NaN test has to come first, since C's own != is true when an operand is a NaN. The default
  // branch is the relation for select 5; the callers pass 0 to 5 only, and larger selects are
  // checked apart from this function.
  if (std::isnan(x) || std::isnan(y)) return 0;
  switch (select) {
  case 0: return x < y;
  case 1: return x <= y;
  case 2: return x == y;
  case 3: return x >= y;
  case 4: return x > y;
  default: return x != y;
  }
}

TEST(FPFusedFunction, CompareAsTheMachineWithoutUnordered) {
  DMFloatCompareFused core;
  const FunctionCall single{{kS, kS, kSel3}, kBit, false, true};
  const FunctionCall dbl{{kD, kD, kSel3}, kBit, false, true};
  const std::vector<float> xs = someFloats(3000, 36);
  const std::vector<double> dx = someDoubles(3000, 37);
  // Each relation meets equal operands, operands of opposite sign and, for single precision,
  // direct neighbours, where an error of one last place would turn the answer.
  for (long select = 0; select < 6; ++select) {
    for (std::size_t i = 0; i < xs.size(); ++i)
      for (float y : {xs[(i * 3 + 1) % xs.size()], xs[i], -xs[i], std::nextafter(xs[i], 1.0f)}) {
        const FunctionResults got = single.results(core, {F(xs[i]), F(y), I(select)});
        ASSERT_EQ(mpz_get_si(got.bits[0].get()), relationOf(select, xs[i], y)) << select << ": " << xs[i] << ", " << y;
        ASSERT_EQ(got.flags[0], 0);
      }
    for (std::size_t i = 0; i < dx.size(); ++i)
      for (double y : {dx[(i * 3 + 1) % dx.size()], dx[i], -dx[i]})
        ASSERT_EQ(mpz_get_si(dbl(core, {patternOf(dx[i]), patternOf(y), I(select)}).get()), relationOf(select, dx[i], y))
            << select << ": " << dx[i] << ", " << y;
  }
  // Selects 6 and 7 fit into the three bits but name no relation. The operands are 1 and 2, for
  // which <, <= and != hold, so a wrong fallback to one of these would show as a 1.
  for (long select : {6, 7}) {
    const FunctionResults got = single.results(core, {F(1.0f), F(2.0f), I(select)});
    EXPECT_EQ(mpz_get_si(got.bits[0].get()), 0);
    EXPECT_EQ(got.flags[0], 1);
  }
  // Four signed bits with one after the point: 0b1110 is -2 raw and so -1, and 0b0101 is 5 raw and
  // so 2.5, whose integer part 2 selects equality.
  const FunctionCall signedSelect{{kS, kS, Format::fixed(4, 1, true)}, kBit, false, true};
  // -1 gives 0 with flag 0; 2.5 is select 2.
  FunctionResults got = signedSelect.results(core, {F(1.0f), F(2.0f), I(0b1110)});
  EXPECT_EQ(mpz_get_si(got.bits[0].get()), 0);
  EXPECT_EQ(got.flags[0], 0);
  got = signedSelect.results(core, {F(1.0f), F(1.0f), I(0b0101)});
  EXPECT_EQ(mpz_get_si(got.bits[0].get()), 1);
}

// The multifunction unit from its opcode table, with the C library's fmin,
// fmax and relations where no operand is a zero or a NaN.
struct MultiExpect {
  std::optional<float> result;  // the floating-point result, when produced
  std::optional<int> flag;      // the flag, when produced
};

// The opcode decides which of the two outputs exists. Opcodes 0 to 11 fill at most one of the
// fields, and an empty field means that the unit must report that output as not produced.
MultiExpect multiRule(long opcode, long select, float x, float y, float z) {
  switch (opcode) {
  case 0: case 1: case 2: case 3:
    // The low bit picks the maximum and opcodes 2 and 3 compare magnitudes: opcode 3 is the
    // maximum by magnitude.
    return {minMaxRule(x, y, (opcode & 1) != 0, opcode >= 2), std::nullopt};
  case 4: case 5: case 6: case 7: case 8: case 9:
    // The comparison opcodes run in the order of the compare core's selects, offset by 4, so
    // opcode 9 is select 5, not-equal.
    return {std::nullopt, relationOf(opcode - 4, x, y)};
  case 10:
    // Opcode 10 forwards one of the three operands. A select of 3 names none of them, so neither
    // output is produced although the opcode itself is valid.
    if (select > 2) return {};
    return {select == 0 ? x : select == 1 ? y : z, std::nullopt};
  case 11:
    // The clamp is the maximum of x and y, then the minimum of that and z. For 1, 5 and 3 the
    // inner step gives 5 and the outer 3. The order matters when an operand is a NaN, since each
    // step drops it in favour of a number.
    return {minMaxRule(minMaxRule(x, y, true, false), z, false, false), std::nullopt};
  default:
    return {};
  }
}

TEST(FPFusedFunction, MultiFunctionByItsOpcodeTable) {
  DMFloatFusedMultiFunction core;
  const FunctionCall call{{kS, kS, kS, kSel2, kOp4}, kS, true, true, {kBit}};
  const std::vector<float> xs = someFloats(1500, 38);
  // The generator runs on across opcodes and selects, so each combination meets other partners for
  // the same x, yet the fixed seed makes the whole sequence the same in each run.
  std::mt19937 random(39);
  for (long opcode = 0; opcode < 16; ++opcode)
    for (long select = 0; select < 4; ++select)
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const float x = xs[i], y = xs[random() % xs.size()], z = xs[random() % xs.size()];
        // All 64 pairs of opcode and select run over 1500 operand triples. The select is varied
        // also for opcodes other than 10, where it must have no influence.
        const FunctionResults got = call.results(core, {F(x), F(y), F(z), I(select), I(opcode)});
        const MultiExpect e = multiRule(opcode, select, x, y, z);
        const std::string what = std::to_string(opcode) + "/" + std::to_string(select);
        // Unproduced results are +0 with flag 1.
        if (e.result) {
          ASSERT_TRUE(sameResult(*e.result, got.bits[0], kS)) << what << ": " << x << ", " << y << ", " << z;
          ASSERT_EQ(got.flags[0], 0) << what;
        } else {
          // The test is on the raw bits, so a -0, whose sign bit is set, would not count as the
          // required +0.
          ASSERT_EQ(mpz_sgn(got.bits[0].get()), 0) << what;
          ASSERT_EQ(got.flags[0], 1) << what;
        }
        if (e.flag) {
          ASSERT_EQ(mpz_get_si(got.bits[1].get()), *e.flag) << what << ": " << x << ", " << y;
          ASSERT_EQ(got.flags[1], 0) << what;
        } else {
          ASSERT_EQ(mpz_sgn(got.bits[1].get()), 0) << what;
          ASSERT_EQ(got.flags[1], 1) << what;
        }
        // The field behind the flag marks the opcodes that select nothing.
        ASSERT_EQ(got.spares, (std::vector<int>{0, opcode > 11 ? 1 : 0})) << what;
        // The C library is asked only where zeros and NaNs do not come into play; elsewhere the
        // rule above is the sole reference. The clamp needs the same condition on z as well.
        const bool plain = x != 0 && y != 0 && !std::isnan(x) && !std::isnan(y);
        if (plain && (opcode == 0 || opcode == 1)) {
          ASSERT_TRUE(sameResult(opcode == 1 ? std::fmax(x, y) : std::fmin(x, y), got.bits[0], kS)) << x << ", " << y;
        }
        if (plain && opcode == 11 && z != 0 && !std::isnan(z)) {
          ASSERT_TRUE(sameResult(std::fmin(std::fmax(x, y), z), got.bits[0], kS)) << x << ", " << y << ", " << z;
        }
      }
  // A negative opcode selects nothing; 11.5 is the clamp.
  const FunctionCall signedOpcode{{kS, kS, kS, kSel2, Format::fixed(6, 1, true)}, kS, true, true, {kBit}};
  // Six signed bits with one after the point: 0b111110 is -2 raw and so the opcode -1. Neither
  // output is produced, hence both flags are 1.
  FunctionResults got = signedOpcode.results(core, {F(1.0f), F(2.0f), F(3.0f), I(0), I(0b111110)});
  EXPECT_EQ(got.flags, (std::vector<int>{1, 1}));
  // The second spare field tells an invalid opcode from an empty selection: opcode 10 with select
  // 3 also leaves both outputs unproduced but keeps this field at 0.
  EXPECT_EQ(got.spares, (std::vector<int>{0, 1}));
  // The raw value 23 is 11.5, whose integer part is 11. The clamp of 1 and 5 against 3 gives 3,
  // and the second flag is 1 because a clamp yields no comparison result.
  got = signedOpcode.results(core, {F(1.0f), F(5.0f), F(3.0f), I(0), I(23)});
  EXPECT_EQ(bitsText(got.bits[0], 32), bitsText(F(3.0f), 32));
  EXPECT_EQ(got.flags, (std::vector<int>{0, 1}));
}

// ================================================================ named rows of the datapaths

struct NamedRow {
  std::string name;
  // A maker instead of a core, because the rows are built when the suite is registered and each
  // test needs a core of its own.
  std::function<DecomposeMathFunc*()> core;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  // One pattern per entry of inputs, in port order; selects and opcodes are given as raw integers.
  std::vector<Pattern> operands;
  // The datapath's exact bits per output; for an FPLib output the code and
  // the sign, and the fields too when the code is 1.
  std::vector<Pattern> expected;
  HarnessOptions options;
};

class FPFusedNamedRows : public ::testing::TestWithParam<NamedRow> {};

// The parts of an FPLib word that carry meaning under its code.
std::string fplibText(const Pattern& bits, const Format& f) {
  // The code is the first two characters, as bitsText writes the highest bit first.
  const std::string all = bitsText(bits, f.width());
  const std::string code = all.substr(0, 2);
  // Under the code of a NaN neither the sign nor the fields mean anything, so only the code is
  // compared.
  if (code == "11") return code;
  // Zeros and infinities still have a sign but no meaningful fields; the fields of two equal
  // results may differ here. Only the code 01 makes the full word count.
  if (code != "01") return code + all.substr(2, 1);
  return all;
}

TEST_P(FPFusedNamedRows, DatapathBits) {
  const NamedRow& r = GetParam();
  HarnessOptions options = r.options;
  // A row has one vector, so this lets the harness skip all of its outputs. Nothing is lost by
  // that, since the exact bits are compared here first.
  options.allowedSkips = r.outputs.size();
  CoreHarness harness(r.core, r.inputs, r.outputs, options);
  mqx::Evaluator& ev = harness.evaluator();
  // All inputs are set before the single evaluation, so that the outputs belong to one complete
  // set of operands.
  for (std::size_t i = 0; i < r.operands.size(); ++i) ev.setInput(static_cast<int>(i), r.operands[i].get());
  ev.evaluate();
  for (std::size_t k = 0; k < r.outputs.size(); ++k) {
    const Format& f = r.outputs[k];
    const Pattern got(ev.output(static_cast<int>(k)));
    // IEEE and integer outputs are compared bit by bit, which tells -0 from +0 and one NaN from
    // another. FPLib outputs are first cut down to their meaningful parts on both sides.
    if (f.kind == Format::FPLIB)
      EXPECT_EQ(fplibText(got, f), fplibText(r.expected[k], f)) << r.name << " output " << k;
    else
      EXPECT_EQ(bitsText(got, f.width()), bitsText(r.expected[k], f.width())) << r.name << " output " << k;
  }
  // The same operands then go through the harness's own check, so the datapath has to agree with
  // the core as well as with the bits written in the row.
  const HarnessReport report = harness.run({r.operands});
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
}

// The FPLib word of a single-precision value (NaN: code 3).
Pattern L(float v) { return recodeToFPLib(F(v), 8, 23); }

std::vector<NamedRow> addSubRows() {
  std::vector<NamedRow> rows;
  auto round = [] { return new DMFloatFusedAddSub(8, 23, false); };
  auto faithful = [] { return new DMFloatFusedAddSub(8, 23, true); };
  // Both comparison lists have two entries, one for the sum and one for the difference.
  const HarnessOptions exact = zeros({Comparison::Exact(), Comparison::Exact()});
  const HarnessOptions faithfulOptions = zeros({Comparison::Faithful(), Comparison::Faithful()});
  // One pair of operands carries both expected results, as the core always gives the sum and the
  // difference together.
  struct Row {
    const char* name;
    Pattern x, y, sum, difference;
  };
  // Rows where both modes give the same bits.
  const std::vector<Row> common{
      {"x_minus_x", F(5.0f), F(-5.0f), F(0.0f), F(10.0f)},
      {"mx_plus_x", F(-5.0f), F(5.0f), F(0.0f), F(-10.0f)},
      {"mx_mx", F(-5.0f), F(-5.0f), F(-10.0f), F(0.0f)},
      {"x_x", F(5.0f), F(5.0f), F(10.0f), F(0.0f)},
      {"equal_magnitudes_A_is_x", F(-1.5f), F(1.5f), F(0.0f), F(-3.0f)},
      {"m0_m0", F(-0.0f), F(-0.0f), F(-0.0f), F(0.0f)},
      {"m0_p0", F(-0.0f), F(0.0f), F(0.0f), F(-0.0f)},
      {"p0_m0", F(0.0f), F(-0.0f), F(0.0f), F(0.0f)},
      {"p0_p0", F(0.0f), F(0.0f), F(0.0f), F(0.0f)},
      {"inf_inf", F(inf), F(inf), F(inf), nan},
      {"inf_minf", F(inf), F(-inf), nan, F(inf)},
      {"minf_inf", F(-inf), F(inf), nan, F(-inf)},
      {"minf_minf", F(-inf), F(-inf), F(-inf), nan},
      {"one_inf", F(1.0f), F(inf), F(inf), F(-inf)},
      {"inf_one", F(inf), F(1.0f), F(inf), F(inf)},
      {"mone_minf", F(-1.0f), F(-inf), F(-inf), F(inf)},
      {"p0_minf", F(0.0f), F(-inf), F(-inf), F(inf)},
      {"NaN_one", nanPayload, F(1.0f), nan, nan},
      {"one_NaN", F(1.0f), nanPayload, nan, nan},
      {"NaN_NaN", nan, nanPayload, nan, nan},
      {"inf_NaN", F(inf), nan, nan, nan},
      {"max_max", F(maxf), F(maxf), F(inf), F(0.0f)},
      {"mmax_max", F(-maxf), F(maxf), F(0.0f), F(-inf)},
      {"max_mmax", F(maxf), F(-maxf), F(0.0f), F(inf)},
      // Two close normal numbers whose difference (exact) is below the
      // smallest normal number: a zero of the difference's sign.
      {"close_normals", F(1.5f * minN), F(1.25f * minN), F(2.75f * minN), F(0.0f)},
      {"close_normals_swapped", F(1.25f * minN), F(1.5f * minN), F(2.75f * minN), F(-0.0f)},
      {"close_normals_opposite", F(1.5f * minN), F(-1.25f * minN), F(0.0f), F(2.75f * minN)},
      {"close_negative_normals", F(-1.5f * minN), F(-1.25f * minN), F(-2.75f * minN), F(-0.0f)},
      // Subnormal operands are zeros of their sign.
      {"sub_sub", F(sub), F(2 * sub), F(0.0f), F(0.0f)},
      {"msub_msub", F(-sub), F(-3 * sub), F(-0.0f), F(0.0f)},
      {"msub_sub", F(-2 * sub), F(sub), F(0.0f), F(-0.0f)},
      {"p0_sub", F(0.0f), F(sub), F(0.0f), F(0.0f)},
      {"m0_msub", F(-0.0f), F(-sub), F(-0.0f), F(0.0f)},
      {"sub_one", F(5 * sub), F(1.0f), F(1.0f), F(-1.0f)},
      {"mone_msub", F(-1.0f), F(-sub), F(-1.0f), F(-1.0f)},
      {"sub_minf", F(sub), F(-inf), F(-inf), F(inf)},
  };
  // Each common row is registered twice, once per rounding mode. A row belongs in that table only
  // if both of its results are exact, special or flushed alike, so that truncation and rounding
  // cannot part.
  for (const Row& r : common) {
    rows.push_back({std::string("AddSub_") + r.name, round, {kS, kS}, {kS, kS}, {r.x, r.y}, {r.sum, r.difference}, exact});
    rows.push_back({std::string("AddSubFaithful_") + r.name, faithful, {kS, kS}, {kS, kS}, {r.x, r.y},
                    {r.sum, r.difference}, faithfulOptions});
  }
  // Rounding to nearest: ties to even, a rounding carry into the exponent,
  // and the exponent differences around the shift clamp (wF + 1 = 24).
  const std::vector<Row> nearest{
      {"tie_to_even_down", F(1.0f), F(0x1p-24f), F(1.0f), F(1.0f - 0x1p-24f)},
      {"tie_to_even_up", F(1.0f + 0x1p-23f), F(0x1p-24f), F(1.0f + 0x1p-22f), F(1.0f)},
      {"rounding_carry_into_exponent", F(2.0f - 0x1p-23f), F(0x1p-24f), F(2.0f), F(2.0f - 0x1p-22f)},
      {"difference_24", F(1.0f), F(1.5f * 0x1p-24f), F(1.0f + 0x1p-23f), F(1.0f - 0x1p-23f)},
      {"difference_25", F(1.0f), F(1.5f * 0x1p-25f), F(1.0f), F(1.0f - 0x1p-24f)},
      {"difference_25_power", F(1.0f), F(0x1p-25f), F(1.0f), F(1.0f)},
      {"difference_26", F(1.0f), F(1.5f * 0x1p-26f), F(1.0f), F(1.0f)},
      {"difference_26_all_ones", F(1.0f), F((2.0f - 0x1p-23f) * 0x1p-26f), F(1.0f), F(1.0f)},
      {"difference_40", F(-1.0f), F(1.75f * 0x1p-40f), F(-1.0f), F(-1.0f)},
      {"difference_100", F(1.5f), F(0x1p-100f), F(1.5f), F(1.5f)},
      {"sticky_decides", F(1.0f + 0x1p-23f), F(-(0x1p-24f + 0x1p-47f)), F(1.0f), F(1.0f + 0x1p-22f)},
  };
  // Above 1 the last place is 2^-23, so 1 + 2^-24 is a tie and goes to the even 1, while 1 + 2^-23
  // + 2^-24 ties upward to 1 + 2^-22. Below 1 the last place is 2^-24 and 1 - 2^-24 is exact. In
  // sticky_decides the extra 2^-47 moves both results off the tie, one to each side.
  for (const Row& r : nearest)
    rows.push_back({std::string("AddSub_") + r.name, round, {kS, kS}, {kS, kS}, {r.x, r.y}, {r.sum, r.difference}, exact});
  // Faithful: truncation after the guard bit.
  const std::vector<Row> truncated{
      {"guard_dropped", F(1.0f), F(0x1p-24f), F(1.0f), F(1.0f - 0x1p-24f)},
      {"below_guard_lost", F(1.0f), F(3.0f * 0x1p-25f), F(1.0f), F(1.0f - 0x1p-24f)},
      {"negative_truncated", F(-1.0f), F(-3.0f * 0x1p-25f), F(-1.0f), F(-1.0f + 0x1p-24f)},
      {"all_ones_no_carry", F(2.0f - 0x1p-23f), F(0x1p-24f), F(2.0f - 0x1p-23f), F(2.0f - 0x1p-22f)},
  };
  // below_guard_lost has the operands of difference_24, as 3 * 2^-25 equals 1.5 * 2^-24. Rounding
  // to nearest gives 1 + 2^-23 and 1 - 2^-23; here y is cut to 2^-24, the guard bit, and the
  // results are 1 and 1 - 2^-24. The prefix keeps these rows apart from the rounding ones.
  for (const Row& r : truncated)
    rows.push_back({std::string("AddSubFaithful_") + r.name, faithful, {kS, kS}, {kS, kS}, {r.x, r.y},
                    {r.sum, r.difference}, faithfulOptions});
  // FPLib results: codes and signs, two zero operands with the zero code.
  const std::vector<Row> fplib{
      {"p3_m1", F(3.0f), F(-1.0f), L(2.0f), L(4.0f)},
      {"m0_m0", F(-0.0f), F(-0.0f), L(-0.0f), L(0.0f)},
      {"m0_p0", F(-0.0f), F(0.0f), L(0.0f), L(-0.0f)},
      {"msub_sub", F(-2 * sub), F(sub), L(0.0f), L(-0.0f)},
      {"x_minus_x", F(5.0f), F(-5.0f), L(0.0f), L(10.0f)},
      {"inf_inf", F(inf), F(inf), L(inf), recodeToFPLib(nan, 8, 23)},
      {"NaN_one", nanPayload, F(1.0f), recodeToFPLib(nan, 8, 23), recodeToFPLib(nan, 8, 23)},
      {"max_max", F(maxf), F(maxf), L(inf), L(0.0f)},
      {"close_normals", F(1.5f * minN), F(1.25f * minN), L(2.75f * minN), L(0.0f)},
  };
  // The operands stay IEEE and only the outputs are FPLib. These sums and differences need no
  // rounding, so one expected word serves both modes.
  for (const Row& r : fplib) {
    rows.push_back({std::string("AddSubFPLib_") + r.name, round, {kS, kS}, {kSL, kSL}, {r.x, r.y},
                    {r.sum, r.difference}, exact});
    rows.push_back({std::string("AddSubFaithfulFPLib_") + r.name, faithful, {kS, kS}, {kSL, kSL}, {r.x, r.y},
                    {r.sum, r.difference}, faithfulOptions});
  }
  return rows;
}

// The table fixes the choices that a plain comparison leaves open: -0 counts as below +0, a NaN
// loses to a number, two NaNs give the canonical one, and operands of equal magnitude are ordered
// by sign in the magnitude mode, so magmin of 3 and -3 is -3 in either order.
std::vector<NamedRow> minMaxRows() {
  std::vector<NamedRow> rows;
  struct Row {
    const char* name;
    bool magnitude;
    long select;
    Pattern x, y, r;
  };
  const std::vector<Row> table{
      {"min_p0_m0", false, 0, F(0.0f), F(-0.0f), F(-0.0f)},
      {"min_m0_p0", false, 0, F(-0.0f), F(0.0f), F(-0.0f)},
      {"max_p0_m0", false, 1, F(0.0f), F(-0.0f), F(0.0f)},
      {"max_m0_p0", false, 1, F(-0.0f), F(0.0f), F(0.0f)},
      {"min_m3_p2", false, 0, F(-3.0f), F(2.0f), F(-3.0f)},
      {"max_m3_m5", false, 1, F(-3.0f), F(-5.0f), F(-3.0f)},
      {"magmin_m3_p2", true, 0, F(-3.0f), F(2.0f), F(2.0f)},
      {"magmax_m3_p3", true, 1, F(-3.0f), F(3.0f), F(3.0f)},
      {"magmax_p3_m3", true, 1, F(3.0f), F(-3.0f), F(3.0f)},
      {"magmin_m3_p3", true, 0, F(-3.0f), F(3.0f), F(-3.0f)},
      {"magmin_p3_m3", true, 0, F(3.0f), F(-3.0f), F(-3.0f)},
      {"magmin_p0_m0", true, 0, F(0.0f), F(-0.0f), F(-0.0f)},
      {"magmax_m0_p0", true, 1, F(-0.0f), F(0.0f), F(0.0f)},
      {"min_5_NaN", false, 0, F(5.0f), nanPayload, F(5.0f)},
      {"max_5_NaN", false, 1, F(5.0f), nanPayload, F(5.0f)},
      {"max_NaN_5", false, 1, nan, F(5.0f), F(5.0f)},
      {"magmin_NaN_m5", true, 0, nanPayload, F(-5.0f), F(-5.0f)},
      {"min_NaN_NaN", false, 0, nanPayload, ieeePattern(8, 23, false, 255, 77), nan},
      {"max_NaN_NaN", false, 1, nan, nanPayload, nan},
      {"magmax_NaN_NaN", true, 1, nanPayload, nanPayload, nan},
      {"max_inf_max", false, 1, F(inf), F(maxf), F(inf)},
      {"min_minf_mmax", false, 0, F(-inf), F(-maxf), F(-inf)},
      {"max_mmax_minf", false, 1, F(-maxf), F(-inf), F(-maxf)},
      {"magmax_minf_max", true, 1, F(-inf), F(maxf), F(-inf)},
      {"magmin_inf_mmax", true, 0, F(inf), F(-maxf), F(-maxf)},
      {"min_sub_2sub", false, 0, F(2 * sub), F(sub), F(sub)},
      {"max_msub_p0", false, 1, F(-sub), F(0.0f), F(0.0f)},
      {"min_msub_p0", false, 0, F(-sub), F(0.0f), F(-sub)},
      {"max_sub_m0", false, 1, F(-0.0f), F(sub), F(sub)},
      {"magmin_msub_2sub", true, 0, F(-sub), F(2 * sub), F(-sub)},
  };
  // values() keeps subnormals as they are, which the rows with sub need: the minimum of -sub and
  // +0 must be -sub, where a flushing core would return a zero.
  for (const Row& r : table)
    rows.push_back({std::string("MinMax_") + r.name,
                    [m = r.magnitude] { return new DMFloatFusedMinMax(8, 23, m); }, {kS, kS, kBit}, {kS},
                    {r.x, r.y, I(r.select)}, {r.r}, values()});
  return rows;
}

std::vector<NamedRow> compareRows() {
  std::vector<NamedRow> rows;
  // One call makes eight rows, one per value of the three-bit select. For m3_m2 the rows s0, s1
  // and s5 expect 1, since -3 is below -2, and the others expect 0.
  auto add = [&](const std::string& name, Pattern x, Pattern y, const std::vector<long>& bySelect) {
    // bySelect has six entries, so the selects 6 and 7 do not index it and expect 0 directly.
    for (long s = 0; s < 8; ++s)
      rows.push_back({"Compare_" + name + "_s" + std::to_string(s), [] { return new DMFloatCompareFused(); },
                      {kS, kS, kSel3}, {kBit}, {x, y, I(s)}, {I(s < 6 ? bySelect[static_cast<std::size_t>(s)] : 0)},
                      values()});
  };
  //                                   <  <= =  >= >  !=
  add("m0_p0", F(-0.0f), F(0.0f), {0, 1, 1, 1, 0, 0});
  add("p0_m0", F(0.0f), F(-0.0f), {0, 1, 1, 1, 0, 0});
  // With negative operands the larger magnitude is the smaller value, so this pair and the next
  // fail if the words are compared without regard to the sign.
  add("m2_m3", F(-2.0f), F(-3.0f), {0, 0, 0, 1, 1, 1});
  add("m3_m2", F(-3.0f), F(-2.0f), {1, 1, 0, 0, 0, 1});
  add("inf_inf", F(inf), F(inf), {0, 1, 1, 1, 0, 0});
  add("minf_5", F(-inf), F(5.0f), {1, 1, 0, 0, 0, 1});
  // The subnormal pairs show that operands are not read as zeros here: the smallest subnormal is
  // already greater than +0 and unequal to it.
  add("sub_p0", F(sub), F(0.0f), {0, 0, 0, 1, 1, 1});
  add("msub_p0", F(-sub), F(0.0f), {1, 1, 0, 0, 0, 1});
  add("sub_m0", F(sub), F(-0.0f), {0, 0, 0, 1, 1, 1});
  add("m0_msub", F(-0.0f), F(-sub), {0, 0, 0, 1, 1, 1});
  // A NaN on either side, or on both, clears all the relations. The 0 in the last column differs
  // from C, where != would hold.
  add("NaN_one", nanPayload, F(1.0f), {0, 0, 0, 0, 0, 0});
  add("one_NaN", F(1.0f), nan, {0, 0, 0, 0, 0, 0});
  add("NaN_NaN", nan, nan, {0, 0, 0, 0, 0, 0});
  add("NaN_inf", nan, F(inf), {0, 0, 0, 0, 0, 0});
  return rows;
}

// The multifunction unit: both outputs exactly, the unproduced ones zeros.
std::vector<NamedRow> multiFunctionRows() {
  std::vector<NamedRow> rows;
  const Pattern zero = F(0.0f);
  // r and flag are both compared in each row. The output an opcode does not produce is expected as
  // zero, so a comparison row has r = +0 and the others have flag = 0.
  struct Row {
    std::string name;
    long opcode, select;
    Pattern x, y, z, r;
    long flag;
  };
  // The table is not const because the comparison and empty-opcode rows are appended below. The
  // minimum and maximum rows vary the third operand and the select, which must not matter to them.
  // select_NaN forwards the payload untouched, whereas clamp_all_NaN gives the canonical NaN.
  std::vector<Row> table{
      {"min_p0_m0", 0, 0, F(0.0f), F(-0.0f), F(7.0f), F(-0.0f), 0},
      {"max_p0_m0", 1, 0, F(0.0f), F(-0.0f), F(7.0f), F(0.0f), 0},
      {"minmag_m0_p0", 2, 0, F(-0.0f), F(0.0f), F(7.0f), F(-0.0f), 0},
      {"maxmag_m0_p0", 3, 0, F(-0.0f), F(0.0f), F(7.0f), F(0.0f), 0},
      {"min_m0_p0", 0, 0, F(-0.0f), F(0.0f), F(7.0f), F(-0.0f), 0},
      {"max_m0_p0", 1, 0, F(-0.0f), F(0.0f), F(7.0f), F(0.0f), 0},
      {"minmag_p1_m1", 2, 0, F(1.0f), F(-1.0f), zero, F(-1.0f), 0},
      {"maxmag_p1_m1", 3, 0, F(1.0f), F(-1.0f), zero, F(1.0f), 0},
      {"min_m3_m5", 0, 0, F(-3.0f), F(-5.0f), zero, F(-5.0f), 0},
      {"minmag_m3_m5", 2, 0, F(-3.0f), F(-5.0f), zero, F(-3.0f), 0},
      {"max_m3_m5", 1, 0, F(-3.0f), F(-5.0f), zero, F(-3.0f), 0},
      {"maxmag_m3_m5", 3, 3, F(-3.0f), F(-5.0f), zero, F(-5.0f), 0},
      {"min_NaN_3", 0, 0, nanPayload, F(3.0f), zero, F(3.0f), 0},
      {"max_NaN_3", 1, 0, nanPayload, F(3.0f), zero, F(3.0f), 0},
      {"maxmag_3_NaN", 3, 0, F(3.0f), nan, zero, F(3.0f), 0},
      {"min_inf_NaN", 0, 0, F(inf), nan, zero, F(inf), 0},
      {"max_inf_NaN", 1, 1, F(inf), nanPayload, zero, F(inf), 0},
      {"minmag_inf_NaN", 2, 2, F(inf), nan, zero, F(inf), 0},
      {"max_sub_m0", 1, 0, F(-0.0f), F(sub), zero, F(sub), 0},
      {"select_x", 10, 0, F(1.0f), F(2.0f), F(3.0f), F(1.0f), 0},
      {"select_y", 10, 1, F(1.0f), F(2.0f), F(3.0f), F(2.0f), 0},
      {"select_z", 10, 2, F(1.0f), F(2.0f), F(3.0f), F(3.0f), 0},
      {"select_zero", 10, 3, F(1.0f), F(2.0f), F(3.0f), zero, 0},
      {"select_NaN", 10, 0, nanPayload, F(2.0f), F(3.0f), nanPayload, 0},
      {"clamp_y_above_z", 11, 0, F(1.0f), F(5.0f), F(3.0f), F(3.0f), 0},
      {"clamp_below_z", 11, 0, F(1.0f), F(2.0f), F(3.0f), F(2.0f), 0},
      {"clamp_x_NaN", 11, 0, nanPayload, F(5.0f), F(3.0f), F(3.0f), 0},
      {"clamp_x_NaN_below", 11, 0, nan, F(2.0f), F(3.0f), F(2.0f), 0},
      {"clamp_z_NaN", 11, 0, F(1.0f), F(5.0f), nanPayload, F(5.0f), 0},
      {"clamp_x_y_NaN", 11, 0, nan, nanPayload, F(-2.0f), F(-2.0f), 0},
      {"clamp_all_NaN", 11, 0, nanPayload, nanPayload, nanPayload, nan, 0},
      {"clamp_p0_m0", 11, 0, F(0.0f), F(-0.0f), F(-0.0f), F(-0.0f), 0},
      {"clamp_m0_m0_p0", 11, 0, F(-0.0f), F(-0.0f), F(0.0f), F(-0.0f), 0},
      {"clamp_inf_inf", 11, 0, F(inf), F(1.0f), F(inf), F(inf), 0},
      {"min_NaN_NaN", 0, 0, nanPayload, ieeePattern(8, 23, false, 255, 3), zero, nan, 0},
      {"max_NaN_NaN", 1, 0, nan, nanPayload, zero, nan, 0},
      {"minmag_NaN_NaN", 2, 0, nanPayload, nanPayload, zero, nan, 0},
      {"maxmag_NaN_NaN", 3, 0, nanPayload, nan, zero, nan, 0},
  };
  // The comparisons: +0 on the floating-point output.
  struct Cmp {
    std::string name;
    Pattern x, y;
    std::vector<long> flags;  // opcodes 4 to 9
  };
  const std::vector<Cmp> cmps{
      {"m0_p0", F(-0.0f), F(0.0f), {0, 1, 1, 1, 0, 0}},
      {"p0_m0", F(0.0f), F(-0.0f), {0, 1, 1, 1, 0, 0}},
      {"m3_m5", F(-3.0f), F(-5.0f), {0, 0, 0, 1, 1, 1}},
      {"inf_inf", F(inf), F(inf), {0, 1, 1, 1, 0, 0}},
      {"inf_max", F(inf), F(maxf), {0, 0, 0, 1, 1, 1}},
      {"inf_NaN", F(inf), nan, {0, 0, 0, 0, 0, 0}},
      {"NaN_NaN", nanPayload, nanPayload, {0, 0, 0, 0, 0, 0}},
      // Subnormals ordered exactly against zeros of either sign.
      {"sub_p0", F(sub), F(0.0f), {0, 0, 0, 1, 1, 1}},
      {"sub_m0", F(sub), F(-0.0f), {0, 0, 0, 1, 1, 1}},
      {"m0_msub", F(-0.0f), F(-sub), {0, 0, 0, 1, 1, 1}},
      {"msub_p0", F(-sub), F(0.0f), {1, 1, 0, 0, 0, 1}},
  };
  // Each pair becomes six rows: cmp9_m3_m5 is opcode 9 on -3 and -5 and takes flags[5], which is
  // 1. The third operand is 1, so that a stray operand on the floating-point output would not look
  // like the expected +0.
  for (const Cmp& c : cmps)
    for (long op = 4; op <= 9; ++op)
      table.push_back({"cmp" + std::to_string(op) + "_" + c.name, op, 0, c.x, c.y, F(1.0f), zero,
                       c.flags[static_cast<std::size_t>(op - 4)]});
  // Opcodes 12 to 15 select nothing.
  for (long op = 12; op <= 15; ++op)
    table.push_back({"none" + std::to_string(op), op, 2, F(-1.0f), F(2.0f), F(3.0f), zero, 0});
  // This runs after the appending above, so the written and the generated rows are turned into
  // tests in the same way.
  for (const Row& r : table)
    rows.push_back({"MultiFunction_" + r.name, [] { return new DMFloatFusedMultiFunction(); },
                    {kS, kS, kS, kSel2, kOp4}, {kS, kBit}, {r.x, r.y, r.z, I(r.select), I(r.opcode)},
                    {r.r, I(r.flag)}, values({Comparison::Exact(), Comparison::Exact()})});
  return rows;
}

// The names pass through testName, as the test library accepts only a limited set of characters in
// them.
std::string namedRowName(const ::testing::TestParamInfo<NamedRow>& info) { return testName(info.param.name); }

// The four lists share one test body. The names have to be unique only within each list, because
// the prefix separates the suites.
INSTANTIATE_TEST_SUITE_P(AddSub, FPFusedNamedRows, ::testing::ValuesIn(addSubRows()), namedRowName);
INSTANTIATE_TEST_SUITE_P(MinMax, FPFusedNamedRows, ::testing::ValuesIn(minMaxRows()), namedRowName);
INSTANTIATE_TEST_SUITE_P(Compare, FPFusedNamedRows, ::testing::ValuesIn(compareRows()), namedRowName);
INSTANTIATE_TEST_SUITE_P(MultiFunction, FPFusedNamedRows, ::testing::ValuesIn(multiFunctionRows()), namedRowName);

// ================================================================ the factories

struct FactoryRow {
  std::string name;
  // The block types, parameter keys and values are held by pointer, so the constants they name
  // have to outlive the rows; those used below are the library's own.
  const vorsk::StaticString* type;
  std::vector<Pin> ports;
  std::vector<Pin> wires;
  std::vector<std::pair<const vorsk::StaticString*, const vorsk::StaticString*>> params;
  // The core to compare with, made with the widths and the mode that the factory is expected to
  // derive from the block.
  std::function<DecomposeMathFunc*()> direct;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  HarnessOptions options;
  // The keys the unit's inputs and outputs map to (null: by index).
  std::vector<const vorsk::StaticString*> inputKeys;
  // Unlike for the inputs, a null entry here only means that the output's key is not examined.
  std::vector<const vorsk::StaticString*> outputKeys;
};

class FPFusedFactories : public ::testing::TestWithParam<FactoryRow> {};

// The unit a factory makes on a kit block runs through the harness in its
// unit form and gives, vector by vector, the bits of the core built
// directly.
TEST_P(FPFusedFactories, UnitAsTheDirectCore) {
  const FactoryRow& r = GetParam();
  FactoryBench bench;
  vorsk::Block* block = bench.block("b", *r.type, r.ports, r.wires);
  for (const auto& [key, value] : r.params) {
    const vorsk::PureValueRef text = *value;
    // The parameters are set before the factory runs below, since the core it makes depends on
    // them; the faithful row differs from the rounding one in this alone.
    block->setParam(*key, text);
  }
  // The record is declared outside the lambda because the harness calls that while it is being
  // built, and the port mappings are checked later.
  mqx::testing::FactoryRun run;
  HarnessOptions options = r.options;
  options.allowedSkips = 100000;
  // This harness receives a finished unit in its model rather than a core to wrap. The factory
  // makes the unit there, and what it returns is what gets tested.
  CoreHarness unit(
      [&](CModel* model) {
        run = mqx::testing::runFactory(bench.factory(*r.type), *block, model, "unit");
        return static_cast<CFuncUnit*>(run.unit);
      },
      r.inputs, r.outputs, options);
  CoreHarness direct(r.direct, r.inputs, r.outputs, options);
  ASSERT_EQ(run.inputs.size(), r.inputKeys.size());
  for (std::size_t i = 0; i < r.inputKeys.size(); ++i) {
    // A null key means that the input is mapped by index, and then the factory must not have given
    // it a key. The plain operands are of this kind, while selects and opcodes are keyed.
    EXPECT_EQ(run.inputs[i].key.valid(), r.inputKeys[i] != nullptr) << "input " << i;
    if (r.inputKeys[i]) {
      EXPECT_TRUE(run.inputs[i].key == *r.inputKeys[i]) << "input " << i;
    }
  }
  ASSERT_EQ(run.outputs.size(), r.outputKeys.size());
  for (std::size_t k = 0; k < r.outputKeys.size(); ++k) {
    if (r.outputKeys[k]) {
      EXPECT_TRUE(run.outputs[k].key == *r.outputKeys[k]) << "output " << k;
    }
  }

  const Vectors vectors = seededVectors(r.inputs, 3000, 43);
  const HarnessReport unitReport = unit.run(vectors);
  EXPECT_TRUE(unitReport.passed()) << unitReport.describe();
  const HarnessReport directReport = direct.run(vectors);
  EXPECT_TRUE(directReport.passed()) << directReport.describe();
  // Equal skip counts make sure that the two runs compared the same amount and that neither passed
  // by leaving more out.
  EXPECT_EQ(unitReport.skipped, directReport.skipped);
  // The reports alone would let two faithful results differ within their bound. The loop therefore
  // evaluates both models once more on each vector and requires the same bits.
  for (const auto& v : vectors) {
    for (mqx::Evaluator* ev : {&unit.evaluator(), &direct.evaluator()}) {
      for (std::size_t i = 0; i < v.size(); ++i) ev->setInput(static_cast<int>(i), v[i].get());
      ev->evaluate();
    }
    for (std::size_t k = 0; k < r.outputs.size(); ++k)
      ASSERT_EQ(mpz_cmp(unit.evaluator().output(static_cast<int>(k)), direct.evaluator().output(static_cast<int>(k))), 0)
          << "output " << k;
  }
}

std::vector<FactoryRow> factoryRows() {
  // All blocks use single precision, so one type description serves the pins of each row.
  const vorsk::NumTypeSpec s = single();
  const Comparison faithful = Comparison::Faithful();
  // The two add/subtract rows tie the rounding parameter to the core's switch: set to faithful it
  // must give the core made with true, and left out it must give the correctly rounding one.
  return {
      {"AddSubFaithful", &vorsk::A_ADDSUBFUSED_BLOCK, {{"i0", s}, {"i1", s}}, {{"o0", s}, {"o1", s}},
       {{&vorsk::A_FLOAT_ROUNDING, &vorsk::A_FAITHFUL_ROUNDING}}, [] { return new DMFloatFusedAddSub(8, 23, true); },
       {kS, kS}, {kS, kS}, zeros({faithful, faithful}), {nullptr, nullptr}, {nullptr, nullptr}},
      {"AddSubRound", &vorsk::A_ADDSUBFUSED_BLOCK, {{"i0", s}, {"i1", s}}, {{"o0", s}, {"o1", s}}, {},
       [] { return new DMFloatFusedAddSub(8, 23, false); }, {kS, kS}, {kS, kS},
       zeros({Comparison::Exact(), Comparison::Exact()}), {nullptr, nullptr}, {nullptr, nullptr}},
      {"MinMax", &vorsk::A_MINMAX_BLOCK, {{"i0", s}, {"i1", s}, {"i2", ufix(1, 0)}}, {{"o0", s}}, {},
       [] { return new DMFloatFusedMinMax(8, 23, false); }, {kS, kS, kBit}, {kS}, values(),
       {nullptr, nullptr, &vorsk::A_MINMAX_PORT_SELECT}, {nullptr}},
      {"Compare", &vorsk::A_COMPARECTRL_BLOCK, {{"i0", s}, {"i1", s}, {"i2", ufix(3, 0)}}, {{"o0", ufix(1, 0)}}, {},
       [] { return new DMFloatCompareFused(8, 23); }, {kS, kS, kSel3}, {kBit}, values(),
       {nullptr, nullptr, &vorsk::A_COMPARE_PORT_SELECT}, {nullptr}},
      {"MultiFunction", &vorsk::A_FLOAT_MFUNC_BLOCK,
       {{"i0", s}, {"i1", s}, {"i2", s}, {"i3", ufix(2, 0)}, {"i4", ufix(4, 0)}}, {{"o0", s}, {"o1", ufix(1, 0)}}, {},
       [] { return new DMFloatFusedMultiFunction(8, 23); }, {kS, kS, kS, kSel2, kOp4}, {kS, kBit}, values(),
       {nullptr, nullptr, nullptr, &vorsk::A_FLOAT_MFUNC_PORT_S, &vorsk::A_FLOAT_MFUNC_PORT_OPCODE},
       {&vorsk::A_FLOAT_MFUNC_WIRE_OUT, &vorsk::A_FLOAT_MFUNC_WIRE_FLAG}},
  };
}

INSTANTIATE_TEST_SUITE_P(Blocks, FPFusedFactories, ::testing::ValuesIn(factoryRows()),
                         [](const ::testing::TestParamInfo<FactoryRow>& info) { return info.param.name; });

// ================================================================ VHDL in GHDL

struct GhdlRow {
  std::string name;
  std::function<DecomposeMathFunc*()> core;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  // The options say how subnormals are treated, so the add/subtract rows need zeros() and the
  // others values(), as in the evaluator tests.
  HarnessOptions options;
};

class FPFusedGhdl : public ::testing::TestWithParam<GhdlRow> {};

// Made at 300 MHz, with responses from the evaluator on seeded lines and the
// special classes: GHDL checks every cycle with no error.
TEST_P(FPFusedGhdl, BenchPasses) {
  const GhdlRow& r = GetParam();
  // The base options are only extended by the target frequency, so the simulated design follows
  // the same rules on values as the untimed one.
  CoreHarness harness(r.core, r.inputs, r.outputs, at300MHz(r.options));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 400, 44);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  // A bench that ran without comparing anything would also report no errors, so at least one check
  // has to have taken place.
  EXPECT_GT(run.checked, 0);
}

// A few units stand for the whole set, since simulation is slow: both precisions occur, and the
// add/subtract appears once rounding with IEEE outputs and once faithful with FPLib outputs.
INSTANTIATE_TEST_SUITE_P(
    Cores, FPFusedGhdl,
    ::testing::Values(GhdlRow{"AddSubRound_8_23", [] { return new DMFloatFusedAddSub(8, 23, false); }, {kS, kS},
                              {kS, kS}, zeros()},
                      GhdlRow{"AddSubFaithfulFPLib_5_10", [] { return new DMFloatFusedAddSub(5, 10, true); }, {kH, kH},
                              {kHL, kHL}, zeros()},
                      GhdlRow{"MinMaxMagnitude_8_23", [] { return new DMFloatFusedMinMax(8, 23, true); },
                              {kS, kS, kBit}, {kS}, values()},
                      GhdlRow{"Compare_5_10", [] { return new DMFloatCompareFused(5, 10); }, {kH, kH, kSel3}, {kBit},
                              values()},
                      GhdlRow{"MultiFunction_8_23", [] { return new DMFloatFusedMultiFunction(8, 23); },
                              {kS, kS, kS, kSel2, kOp4}, {kS, kBit}, values()}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace fused_cores_test
