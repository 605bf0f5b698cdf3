// The frame of the floating-point cores: what each core's decompose hands
// its kernel and how it joins the results (one table over the cores built on
// it), the restrictions it checks before any port is disconnected (death
// tests), the formats a core cannot serve (the keyed error), and the readings
// of the layer's builders the kernels rely on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include <boost/format.hpp>

#include "core_table.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using nomora_test::testName;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// ---------------------------------------------------------------- a test core of the frame

// Passes x through as its result. Its description: IEEE or FPLib operands of
// one format, the subnormal setting with the IEEE-port rule, options 1 and 8,
// and an output that follows the output port's format while the kernel gives
// x's; the formats it cannot serve are given by the test.
class FrameTestCore : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit FrameTestCore(SubnormalSupport support = SUBNORM_OFF,
                         std::function<std::string(unsigned, unsigned)> unservable = nullptr)
      : m_support(support), m_unservable(std::move(unservable)) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    nomora::FPCoreFrame frame;
    frame.core = "FrameTestCore";
    frame.operands = {{"x"}, {"y"}};
    frame.formatCheck = {"", "FrameTestCore: input format unsupported"};
    frame.operandWidthCheck = {"", "FrameTestCore: inputs must share a common floating-point format"};
    frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
    frame.support = m_support;
    frame.subnormalsNeedIEEEOutput = true;
    frame.subnormalCheck = {"!subnormals || (portX.isIEEE() && portY.isIEEE() && subnormals )",
                            "The frame test core requires IEEE-754 formats on ports in order to support subnormal "
                            "handling."};
    frame.unservable = m_unservable;
    frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, nomora::FPCoreFrame::Option::IF_SUBNORMALS),
                     nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
    nomora::FPCoreFrame::Output output;
    output.namePattern = "testR_uid%d";
    output.resultNetCheck = {"rN!=NULL", ""};
    output.select = nomora::FrameLayout::ofOutputPort();
    output.result = nomora::FrameLayout::ofOperandPort(0);
    output.format = nomora::FrameLayout::ofOutputPort();
    frame.outputs = {output};
    return frame.decompose(unit, *this, m_wE, m_wF);
  }
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal*,
                       vorsk::FunctionGenerationOptions&) override {
    os.push_back(new vorsk::Signal(is[0]));
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_set(r, in[0].fp, MPFR_RNDN);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;
  std::uint32_t m_wE = 8;
  std::uint32_t m_wF = 23;

private:
  SubnormalSupport m_support;
  std::function<std::string(unsigned, unsigned)> m_unservable;
};

// ---------------------------------------------------------------- the table over the cores

struct FrameRow {
  std::string name;
  std::function<DecomposeMathFunc*(KernelLog)> make;
  std::vector<Format> inputs;
  Format output;
  std::vector<std::string> options;
  bool enable;
  // The pattern with its prefix applied, the bit select's width, the format
  // the core sets on its output port (NONE: none) and the unsigned mark.
  std::string pattern;
  int width;
  Format selectFormat;
  bool unsignedInput;
  // The widths the core holds afterwards.
  unsigned wE, wF;
  HarnessOptions harness;
};

void PrintTo(const FrameRow& r, std::ostream* os) { *os << r.name; }

HarnessOptions exact(bool subnormals, SubnormalOperands operands) {
  HarnessOptions options;
  options.subnormals = subnormals;
  options.subnormalOperands = operands;
  return options;
}

std::vector<FrameRow> frameRows() {
  const Format d = Format::ieee(11, 52);
  const Format dl = Format::fplib(11, 52);
  const Format bit = Format::fixed(1, 0, false);
  const Format none;
  const HarnessOptions values = exact(true, SubnormalOperands::AsValues);
  const HarnessOptions zeros = exact(false, SubnormalOperands::AsZeros);
  std::vector<FrameRow> rows;
  rows.push_back({"Abs", [](KernelLog l) { return new Recorded<DMFloatAbs>(l); }, {d}, d, {}, false, "absR_uid%d", 64,
                  d, false, 11, 52, values});
  rows.push_back({"AbsFPLib", [](KernelLog l) { return new Recorded<DMFloatAbs>(l); }, {dl}, dl, {}, false,
                  "absR_uid%d", 66, dl, false, 11, 52, values});
  rows.push_back({"ILogB", [](KernelLog l) { return new Recorded<DMFloatILogB>(l, 11u, 52u); }, {d},
                  Format::fixed(11, 0, true), {}, true, "ilogbR_uid%d", 11, none, false, 11, 52, zeros});
  const char* relations[] = {"LT", "LE", "EQ", "GE", "GT", "NEQ"};
  for (int type = -2; type <= 3; ++type)
    rows.push_back({std::string("Compare") + relations[type + 2],
                    [type](KernelLog l) { return new Recorded<DMFloatCompare>(l, 8u, 23u, type); }, {d, d}, bit,
                    {"3=" + std::to_string(type + 2)}, true, "R_uid%d", 1, none, false, 11, 52,
                    exact(false, SubnormalOperands::AsValues)});
  rows.push_back({"CompareDefault", [](KernelLog l) { return new Recorded<DMFloatCompare>(l); }, {d, d}, bit, {"3=2"},
                  true, "R_uid%d", 1, none, false, 11, 52, exact(false, SubnormalOperands::AsValues)});
  rows.push_back({"MaxDefault", [](KernelLog l) { return new Recorded<DMFloatMinMax>(l); }, {d, d}, d, {"12"}, true,
                  "maxR_uid%d", 64, none, true, 11, 52, values});
  rows.push_back({"Min", [](KernelLog l) { return new Recorded<DMFloatMinMax>(l, 8u, 23u, false, false); }, {d, d}, d,
                  {}, true, "minR_uid%d", 64, none, true, 11, 52, values});
  rows.push_back({"MagMin", [](KernelLog l) { return new Recorded<DMFloatMagMin>(l); }, {d, d}, d, {"11"}, true,
                  "minR_uid%d", 64, none, true, 11, 52, values});
  rows.push_back({"MagMax", [](KernelLog l) { return new Recorded<DMFloatMagMax>(l); }, {d, d}, d, {"11", "12"}, true,
                  "maxR_uid%d", 64, none, true, 11, 52, values});
  rows.push_back({"Dim", [](KernelLog l) { return new Recorded<DMFloatDim>(l); }, {d, d}, d, {}, true, "dimR_uid%d", 64,
                  none, false, 11, 52, zeros});
  for (bool isSigned : {true, false})
    rows.push_back({std::string("LdExp") + (isSigned ? "Signed" : "Unsigned"),
                    [](KernelLog l) { return new Recorded<DMFloatLdExp>(l); }, {d, Format::fixed(9, 0, isSigned)}, d,
                    {}, true, "ldexpR_uid%d", 64, d, false, 11, 52, zeros});
  // The table cores: options 0, 1, 8 and 7 in this order where they apply;
  // the divider's result follows its output port, the reciprocal's select
  // too while its port keeps its format, the root's output is IEEE.
  auto rounding = [](bool correct, bool subnormals) { return coreOptions(correct, subnormals); };
  rows.push_back({"DivDefault", [](KernelLog l) { return new Recorded<DMFloatDiv>(l); }, {d, d}, d, {}, true,
                  "divR_uid%d", 64, d, false, 11, 52, rounding(false, false)});
  rows.push_back({"DivCRFPLibOutput",
                  [](KernelLog l) { return new Recorded<DMFloatDiv>(l, 8u, 23u, true, 0, SUBNORM_OFF); }, {d, d}, dl,
                  {"0", "8"}, true, "divR_uid%d", 66, dl, false, 11, 52, rounding(true, false)});
  rows.push_back({"DivCRSubnormals",
                  [](KernelLog l) { return new Recorded<DMFloatDiv>(l, 8u, 23u, true, 0, SUBNORM_ON); }, {d, d}, d,
                  {"0", "1"}, true, "divR_uid%d", 64, d, false, 11, 52, rounding(true, true)});
  rows.push_back({"DivPANR", [](KernelLog l) { return new Recorded<DMFloatDiv>(l, 8u, 23u, false, 1, SUBNORM_OFF); },
                  {d, d}, d, {"7"}, true, "divR_uid%d", 64, d, false, 11, 52, rounding(false, false)});
  rows.push_back({"RecipDefault", [](KernelLog l) { return new Recorded<DMFloatInverse>(l); }, {d}, d, {"0"}, true,
                  "recipR_uid%d", 64, none, false, 11, 52, rounding(true, false)});
  rows.push_back({"RecipFaithfulFPLibOutput",
                  [](KernelLog l) { return new Recorded<DMFloatInverse>(l, 8u, 23u, false, SUBNORM_OFF); }, {d}, dl,
                  {"8"}, true, "recipR_uid%d", 66, none, false, 11, 52, rounding(false, false)});
  rows.push_back({"SqrtDefault", [](KernelLog l) { return new Recorded<DMFloatSqrt>(l); }, {d}, d, {"0"}, true,
                  "sqrtR_uid%d", 64, d, false, 11, 52, rounding(true, false)});
  rows.push_back({"SqrtFaithfulModelSubnormals", [](KernelLog l) { return new Recorded<DMFloatSqrt>(l, 8u, 23u, false); },
                  {d}, d, {"1"}, true, "sqrtR_uid%d", 64, d, false, 11, 52, rounding(false, true)});
  rows.push_back({"SqrtCRModelSubnormals", [](KernelLog l) { return new Recorded<DMFloatSqrt>(l); }, {d}, d,
                  {"1", "0"}, true, "sqrtR_uid%d", 64, d, false, 11, 52, rounding(true, true)});
  return rows;
}

class FPFrame : public ::testing::TestWithParam<FrameRow> {};

// Built with its defaults (ilogb with the port's widths) and decomposed on
// double-precision ports, each core builds a double-precision datapath: the
// kernel gets the options in order, the enable where the core uses it, and
// the result reaches the former output net through a bit select named from
// the pattern with the creation id plus one.
TEST_P(FPFrame, DoublePrecisionUnit) {
  const FrameRow& r = GetParam();
  KernelLog log = std::make_shared<std::vector<KernelCall>>();
  DecomposeMathFunc* core = nullptr;
  HarnessOptions options = r.harness;
  if (options.comparisons.empty()) options.comparisons = {Comparison::Exact()};
  CoreHarness harness(
      [&] {
        core = r.make(log);
        return core;
      },
      r.inputs, {r.output}, options);
  ASSERT_EQ(log->size(), 1u);
  const KernelCall& call = log->front();
  EXPECT_EQ(call.options, r.options);
  EXPECT_EQ(call.enable, r.enable);

  auto* kernelCore = dynamic_cast<DMKernelDecomposition*>(core);
  ASSERT_NE(kernelCore, nullptr);
  // The widths the wrapper and the kernel set.
  const std::uint32_t* widths = nullptr;
  if (auto* c = dynamic_cast<DMFloatAbs*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatILogB*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatCompare*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatMinMax*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatDim*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatLdExp*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatDiv*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatInverse*>(core)) widths = &c->m_wE;
  if (auto* c = dynamic_cast<DMFloatSqrt*>(core)) widths = &c->m_wE;
  ASSERT_NE(widths, nullptr);
  EXPECT_EQ(widths[0], r.wE);
  EXPECT_EQ(widths[1], r.wF);

  CModel& model = harness.model();
  const std::string name = "dut_" + boost::str(boost::format(r.pattern) % (call.creationId + 1));
  const CBitSelect* select = findBitSelect(model, name);
  ASSERT_NE(select, nullptr) << name;
  EXPECT_EQ(select->GetCreationIndex(), call.creationId + 1);
  EXPECT_EQ(select->GetHi(), r.width - 1);
  EXPECT_EQ(select->GetLo(), 0);
  // A core that sets no format leaves the bit select's own unsigned one.
  const Format selectFormat = r.selectFormat.kind == Format::NONE ? Format::fixed(r.width, 0, false) : r.selectFormat;
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getFormat(), selectFormat);
  EXPECT_EQ(select->GetUnsignedInput(), r.unsignedInput);
  // The bit select drives the unit's former output net; the unit's ports
  // are disconnected but the enable of a core that does not use it.
  const CMathFunc* unit = core->getOwner();
  ASSERT_EQ(unit->GetFormerOutputNets().size(), 1u);
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->GetNet(), unit->GetFormerOutputNets()[0]);
  for (int i = 0; i + 1 < unit->countInPorts(); ++i) EXPECT_EQ(unit->getInPort(i)->GetNet(), nullptr);
  EXPECT_EQ(unit->getInPort(unit->countInPorts() - 1)->GetNet() != nullptr, !r.enable);
  EXPECT_EQ(unit->getOutPort(0)->GetNet(), nullptr);

  const mqx::testing::HarnessReport report = harness.run(seededVectors(r.inputs, 2000, 17));
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::string frameRowName(const ::testing::TestParamInfo<FrameRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cores, FPFrame, ::testing::ValuesIn(frameRows()), frameRowName);

// A second unit in the same model gets the creation id of its own time.
TEST(FPFrameNames, SecondUnitGetsTheNextId) {
  const Format s = Format::ieee(8, 23);
  for (const bool minmax : {false, true}) {
    UnitModel m({s, s}, {minmax ? s : Format::fixed(1, 0, false)});
    KernelLog log = std::make_shared<std::vector<KernelCall>>();
    for (const char* unitName : {"first", "second"}) {
      if (minmax)
        m.add(new Recorded<DMFloatMinMax>(log, 8u, 23u, false, true), unitName);
      else
        m.add(new Recorded<DMFloatCompare>(log, 8u, 23u, 1), unitName);
    }
    m.model->Make();
    ASSERT_EQ(log->size(), 2u);
    const std::string pattern = minmax ? "minR_uid%d" : "R_uid%d";
    const int first = (*log)[0].creationId + 1;
    const int second = (*log)[1].creationId + 1;
    EXPECT_GT(second, first);
    EXPECT_NE(findBitSelect(*m.model, "first_" + boost::str(boost::format(pattern) % first)), nullptr);
    EXPECT_NE(findBitSelect(*m.model, "second_" + boost::str(boost::format(pattern) % second)), nullptr);
  }
}

// ---------------------------------------------------------------- restrictions

// The restriction ends the process with the core's texts; a wrapper's
// restriction comes before any port is disconnected.
TEST_P(FPFrameRestrictions, EndTheProcessBeforeAnyPortIsDisconnected) {
  const Restriction& r = GetParam();
  std::string text;
  if (!r.expression.empty()) text += "'" + r.expression + "'";
  if (!r.expression.empty() && !r.message.empty()) text += ". ";
  text += r.message;
  // Every unit port (operands, enable, outputs) is still connected; a
  // kernel's restriction comes after the wrapper disconnected them.
  const int ports = static_cast<int>(r.inputs.size() + r.outputs.size()) + 1;
  const std::string connected = "ports connected: " +
                                (r.beforeDisconnecting ? std::to_string(ports) : std::string("[0-9]+")) + " of " +
                                std::to_string(ports);
  EXPECT_EXIT(
      {
        UnitModel m(r.inputs, r.outputs);
        for (const auto& [label, value] : r.optionValues) m.options.setOptionValue(*label, value);
        m.add(r.make());
        PortReporter reporter(&m);
        MessageHandlerRegister::errors.RegisterHandler(&reporter);
        m.model->Make();
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*" + literal(text) + "(.|\n)*" + connected)
      << r.what;
}

// A restriction report names the source that raised it by its path below the
// checkout without the family folder, as the reports did before the sources
// had family folders: the frame's check in src/nomora/framework/ and a
// kernel's in src/nomora/fp/ both print src/nomora/<file>.
TEST(FPFrameRestrictionReports, NameTheSourceWithoutItsFamilyFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Format s = Format::ieee(8, 23);
  const Format d = Format::ieee(11, 52);
  struct Case {
    std::string what;
    std::vector<Format> inputs, outputs;
    std::function<DecomposeMathFunc*()> make;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"the frame's format check (framework/fp_core_frame.cpp)", {Format::fixed(32, 0, false)}, {s},
       [] { return new DMFloatAbs(); }, "fp_core_frame"},
      {"a comparison type outside -2 to 3 (fp/hw_fp_compare.cpp)", {s, s}, {Format::fixed(1, 0, false)},
       [] { return new DMFloatCompare(8, 23, 4); }, "hw_fp_compare"},
      {"the Newton-Raphson divider's subnormals (fp/hw_fp_div.cpp)", {d, d}, {d},
       [] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_ON); }, "hw_fp_div"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          UnitModel m(c.inputs, c.outputs);
          m.add(c.make());
          m.model->Make();
        },
        ::testing::ExitedWithCode(100), "Internal Restriction: .* at src/nomora/" + c.file + "\\.cpp:[0-9]+\\. ")
        << c.what;
}

std::vector<Restriction> restrictions() {
  const Format s = Format::ieee(8, 23);
  const Format d = Format::ieee(11, 52);
  const Format sl = Format::fplib(8, 23);
  const Format fixed = Format::fixed(32, 0, false);
  const Format bit = Format::fixed(1, 0, false);
  const Format n = Format::fixed(8, 0, true);
  const std::string widths = "portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF";
  std::vector<Restriction> rows;
  auto abs = [] { return new DMFloatAbs(); };
  auto compare = [] { return new DMFloatCompare(); };
  auto minmax = [] { return new DMFloatMinMax(); };
  auto dim = [] { return new DMFloatDim(); };
  auto ldexp = [] { return new DMFloatLdExp(); };
  // A fixed-point port.
  rows.push_back({"Abs fixed-point port", {fixed}, {s}, abs, "", "DMFloatAbs: input format unsupported"});
  rows.push_back({"Compare fixed-point port", {s, fixed}, {bit}, compare, "", "DMFloatCompare: input format unsupported"});
  rows.push_back({"MinMax fixed-point port", {fixed, s}, {s}, minmax, "", "DMFloatMinMax: input format unsupported"});
  rows.push_back({"Dim fixed-point port", {s, fixed}, {s}, dim, "", "DMFloatDim: input format unsupported"});
  rows.push_back({"LdExp fixed-point port", {fixed, n}, {s}, ldexp, "", "DMFloatLsExp: input format unsupported"});
  rows.push_back({"FrameTestCore fixed-point port", {s, fixed}, {s}, [] { return new FrameTestCore(); }, "",
                  "FrameTestCore: input format unsupported"});
  // An FPLib port where the core refuses one.
  rows.push_back({"Compare FPLib port", {sl, sl}, {bit}, compare, "", "DMFloatCompare: input format unsupported"});
  rows.push_back({"MinMax FPLib port", {s, sl}, {s}, minmax, "", "DMFloatMinMax: input format unsupported"});
  rows.push_back({"Dim FPLib port", {sl, s}, {s}, dim, "", "DMFloatDim: input format unsupported"});
  rows.push_back({"LdExp FPLib port", {sl, n}, {s}, ldexp, "", "DMFloatLsExp: input format unsupported"});
  rows.push_back({"LdExp FPLib output port", {s, n}, {sl}, ldexp, "", "DMFloatLsExp: input format unsupported"});
  // Differing operand formats, and an ldexp output port of other widths.
  rows.push_back({"Compare differing formats", {s, d}, {bit}, compare, widths, ""});
  rows.push_back({"MinMax differing formats", {d, s}, {d}, minmax, widths, ""});
  rows.push_back({"Dim differing formats", {s, d}, {s}, dim, widths, ""});
  rows.push_back({"FrameTestCore differing formats", {s, Format::ieee(8, 24)}, {s}, [] { return new FrameTestCore(); },
                  "", "FrameTestCore: inputs must share a common floating-point format"});
  rows.push_back({"LdExp output of other widths", {s, n}, {d}, ldexp, "portQ.getWE() == wExp && portQ.getWF() == wFrac", ""});
  rows.push_back({"LdExp output of other fraction width", {s, n}, {Format::ieee(8, 22)}, ldexp,
                  "portQ.getWE() == wExp && portQ.getWF() == wFrac", ""});
  // A comparison type outside -2 to 3.
  for (int type : {-3, 4})
    rows.push_back({"Compare type " + std::to_string(type), {s, s}, {bit},
                    [type] { return new DMFloatCompare(8, 23, type); }, "", "Code should be unreachable"});
  // Subnormal handling on an FPLib port (operand or output).
  const std::string subnormals = "!subnormals || (portX.isIEEE() && portY.isIEEE() && subnormals )";
  const std::string subnormalText =
      "The frame test core requires IEEE-754 formats on ports in order to support subnormal handling.";
  rows.push_back({"FrameTestCore subnormals with an FPLib operand", {sl, sl}, {sl},
                  [] { return new FrameTestCore(SUBNORM_ON); }, subnormals, subnormalText});
  rows.push_back({"FrameTestCore subnormals with an FPLib output", {s, s}, {sl},
                  [] { return new FrameTestCore(SUBNORM_ON); }, subnormals, subnormalText});
  // ilogb builds on its constructor's widths: a port of other widths is
  // refused naming both formats.
  rows.push_back({"ILogB defaults on a double-precision port", {d}, {Format::fixed(8, 0, true)},
                  [] { return new DMFloatILogB(); }, "",
                  "DMFloatILogB: the input port's format ieee(11,52) is not the core's format ieee(8,23)"});
  rows.push_back({"ILogB on an FPLib port", {sl}, {Format::fixed(8, 0, true)}, [] { return new DMFloatILogB(); }, "",
                  "DMFloatILogB: the input port's format fplib(8,23) is not the core's format ieee(8,23)"});
  rows.push_back({"ILogB on a narrower fixed-point port", {Format::fixed(20, 0, false)}, {Format::fixed(8, 0, true)},
                  [] { return new DMFloatILogB(); }, "",
                  "DMFloatILogB: the input port's format (20,0,u) is not the core's format ieee(8,23)"});
  // A bit select wider than the kernel's result: an FPLib output port on a
  // core that gives its operands' IEEE format.
  rows.push_back({"FrameTestCore FPLib output of an IEEE result", {s, s}, {sl}, [] { return new FrameTestCore(); }, "",
                  "FrameTestCore: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"});
  // The divider, the reciprocal and the square root.
  auto divider = [](bool cr, int version, SubnormalSupport support) {
    return [=] { return new DMFloatDiv(8, 23, cr, version, support); };
  };
  const std::string divSubnormals = "Floating-point divider requires IEEE-754 formats on ports in order to support "
                                    "subnormal handling.";
  rows.push_back({"Div fixed-point port", {s, fixed}, {s}, divider(true, 0, SUBNORM_OFF), "",
                  "DMFloatDiv: input format unsupported"});
  rows.push_back({"Div differing formats", {s, d}, {s}, divider(true, 0, SUBNORM_OFF), "",
                  "DMFloatDiv: inputs must share a common floating-point format (for now)"});
  rows.push_back({"Div subnormals with an FPLib operand", {sl, s}, {s}, divider(true, 0, SUBNORM_ON), subnormals,
                  divSubnormals});
  rows.push_back({"Div subnormals with an FPLib output", {s, s}, {sl}, divider(false, 0, SUBNORM_ON), subnormals,
                  divSubnormals});
  // The Newton-Raphson architecture refuses subnormals in its kernel, when
  // the operands and the enable are already signals.
  rows.push_back({"Div PA+NR with subnormals", {d, d}, {d},
                  [] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_ON); }, "!subnormals",
                  "Subnormals not supported in Div, FR and PA+NR algorithm", false});
  const std::string recipSubnormals = "Floating-point inverse requires correct rounding and IEEE-754 formats on ports "
                                      "in order to support subnormal handling.";
  const std::string recipExpression = "!subnormals || (portX.isIEEE() && m_correctRounding)";
  rows.push_back({"Recip fixed-point port", {fixed}, {s}, [] { return new DMFloatInverse(); }, "",
                  "DMFloatInverse: input format unsupported"});
  rows.push_back({"Recip subnormals with an FPLib operand", {sl}, {s},
                  [] { return new DMFloatInverse(8, 23, true, SUBNORM_ON); }, recipExpression, recipSubnormals});
  rows.push_back({"Recip subnormals without correct rounding", {s}, {s},
                  [] { return new DMFloatInverse(8, 23, false, SUBNORM_ON); }, recipExpression, recipSubnormals});
  rows.push_back({"Recip subnormals with an FPLib output", {s}, {sl},
                  [] { return new DMFloatInverse(8, 23, true, SUBNORM_ON); }, recipExpression, recipSubnormals});
  rows.push_back({"Sqrt FPLib port", {sl}, {s}, [] { return new DMFloatSqrt(); }, "",
                  "DMFloatSqrt: input format unsupported"});
  rows.push_back({"Sqrt fixed-point port", {fixed}, {s}, [] { return new DMFloatSqrt(); }, "",
                  "DMFloatSqrt: input format unsupported"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Wrappers, FPFrameRestrictions, ::testing::ValuesIn(restrictions()),
                         [](const ::testing::TestParamInfo<Restriction>& info) { return testName(info.param.what); });

// The same units decompose without the condition: subnormals off on FPLib
// ports, an FPLib output of FPLib operands, an ilogb of its own format.
TEST(FPFrameRestrictions, AcceptedCounterparts) {
  const Format sl = Format::fplib(8, 23);
  {
    HarnessOptions options;
    options.comparisons = {Comparison::Exact()};
    CoreHarness offFPLib([] { return new FrameTestCore(SUBNORM_OFF); }, {sl, sl}, {sl}, options);
    EXPECT_TRUE(offFPLib.run(seededVectors({sl, sl}, 200, 5)).passed());
  }
  {
    // Subnormals from the model option, off: FPLib ports decompose.
    CoreHarness fromModel([] { return new FrameTestCore(SUBNORM_FROM_MODEL); }, {sl, sl}, {sl});
    EXPECT_TRUE(fromModel.run(seededVectors({sl, sl}, 200, 6)).passed());
  }
  {
    // Subnormals on, IEEE ports: option 1 reaches the kernel.
    HarnessOptions options;
    options.subnormals = true;
    options.subnormalOperands = SubnormalOperands::AsValues;
    KernelLog log = std::make_shared<std::vector<KernelCall>>();
    const Format s = Format::ieee(8, 23);
    CoreHarness on([log] { return new Recorded<FrameTestCore>(log, SUBNORM_ON, nullptr); }, {s, s}, {s}, options);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().options, std::vector<std::string>{"1"});
    EXPECT_TRUE(on.run(seededVectors({s, s}, 200, 7)).passed());
  }
  {
    // The model option on, through SUBNORM_FROM_MODEL; an FPLib output of
    // FPLib operands pushes option 8.
    KernelLog log = std::make_shared<std::vector<KernelCall>>();
    HarnessOptions options;
    options.optionValues = {{&floatOption::subnormals, 1}};
    options.subnormals = true;
    options.subnormalOperands = SubnormalOperands::AsValues;
    const Format s = Format::ieee(8, 23);
    CoreHarness model([log] { return new Recorded<FrameTestCore>(log, SUBNORM_FROM_MODEL, nullptr); }, {s, s}, {s},
                      options);
    KernelLog fplibLog = std::make_shared<std::vector<KernelCall>>();
    CoreHarness fplib([fplibLog] { return new Recorded<FrameTestCore>(fplibLog, SUBNORM_OFF, nullptr); }, {sl, sl},
                      {sl});
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().options, std::vector<std::string>{"1"});
    ASSERT_EQ(fplibLog->size(), 1u);
    EXPECT_EQ(fplibLog->front().options, std::vector<std::string>{"8"});
  }
  {
    // ilogb reads a port without a floating-point format of its IEEE width
    // as the bits of its format.
    UnitModel m({Format::fixed(32, 0, false)}, {Format::fixed(8, 0, true)});
    m.add(new DMFloatILogB());
    EXPECT_NO_THROW(m.model->Make());
  }
}

// ---------------------------------------------------------------- formats a core cannot serve

struct Unservable {
  std::string what;
  int wE, wF;
  std::function<std::string(unsigned, unsigned)> condition;
  // The condition text, empty when the format is served.
  std::string expected;
};

void PrintTo(const Unservable& u, std::ostream* os) { *os << u.what; }

class FPFrameFormats : public ::testing::TestWithParam<Unservable> {};

// A format the core declares unservable ends with NOMORA_FORMAT_UNSUPPORTED
// before any port is disconnected; the model is destroyed whole afterwards.
TEST_P(FPFrameFormats, RefusedWithTheKeyedError) {
  const Unservable& u = GetParam();
  const std::size_t netsBefore = CNet::liveCount();
  {
    const Format f = Format::ieee(u.wE, u.wF);
    UnitModel m({f, f}, {f});
    m.add(new FrameTestCore(SUBNORM_OFF, u.condition));
    if (u.expected.empty()) {
      EXPECT_NO_THROW(m.model->Make()) << u.what;
    } else {
      try {
        m.model->Make();
        ADD_FAILURE() << u.what << ": Make returned";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_EQ(e.getMessage(), "The function core FrameTestCore cannot be built for the format (wE=" +
                                      std::to_string(u.wE) + ", wF=" + std::to_string(u.wF) + "): " + u.expected + ".");
      }
      const auto [connected, all] = m.connectedPorts();
      EXPECT_EQ(connected, all) << u.what;
    }
  }
  EXPECT_EQ(CNet::liveCount(), netsBefore) << u.what;
}

std::vector<Unservable> unservableFormats() {
  auto declared = [](unsigned, unsigned wF) {
    return wF == 7 ? std::string("the test core serves no fraction width of 7") : std::string();
  };
  // A table of `address` bits addressed by the fraction.
  auto table = [](int address) {
    return [address](unsigned, unsigned wF) { return nomora::tableFormatCondition(wF, address, static_cast<int>(wF)); };
  };
  const std::string above52 = "the fraction width 53 is above 52, the widest the coefficient tables are made for";
  return {
      {"declared", 5, 7, declared, "the test core serves no fraction width of 7"},
      {"declared other width", 5, 8, declared, ""},
      {"fraction 52", 11, 52, table(10), ""},
      {"fraction 53", 11, 53, table(10), above52},
      {"address bits equal to the fraction", 5, 10, table(10), ""},
      {"address bits above the fraction", 5, 10, table(11), "the coefficient table reads 11 address bits of 10 fraction bits"},
  };
}

INSTANTIATE_TEST_SUITE_P(TestCore, FPFrameFormats, ::testing::ValuesIn(unservableFormats()),
                         [](const ::testing::TestParamInfo<Unservable>& info) { return testName(info.param.what); });

// The table cores' condition as the kernels call it after a table request.
TEST(FPFrameFormatsTable, RequireTableFormat) {
  EXPECT_NO_THROW(nomora::requireTableFormat("DMFloatDiv", 11, 52, 10, 52));
  EXPECT_NO_THROW(nomora::requireTableFormat("DMFloatDiv", 5, 10, 10, 10));
  for (auto [wF, address] : std::vector<std::pair<unsigned, int>>{{53, 10}, {10, 11}, {4, 5}}) {
    try {
      nomora::requireTableFormat("DMFloatDiv", 5, wF, address, static_cast<int>(wF));
      ADD_FAILURE() << "wF " << wF << ", address bits " << address;
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find("DMFloatDiv"), std::string::npos);
      EXPECT_NE(e.getMessage().find("wF=" + std::to_string(wF)), std::string::npos);
    }
  }
  EXPECT_EQ(nomora::tableFractionCondition(52), "");
  EXPECT_NE(nomora::tableFractionCondition(53), "");
}

} // namespace
