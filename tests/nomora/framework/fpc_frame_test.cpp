// The direct form of the floating-point core frame (the cores without a
// kernel): the ports disconnected in order before the body runs, the input
// signals and field splits it hands the body, the binding of float outputs
// of the result's own widths and of 3-bit exception codes, the restrictions
// it checks before any port is disconnected, and the frame of Function of
// the FPC cores.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "fp_frame_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_alu.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "nomora/fused/hw_fpc_ieee_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_mul.h"
#include "nomora/fused/hw_fpc_mul.h"
#include "nomora/fused/hw_fpc_norm.h"
#include "nomora/fused/hw_fpc_to_fp.h"
#include "nomora/fused/hw_fpc_to_fpc.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::Format;

// What the body of the test core saw.
struct DirectCall {
  // Input ports of the unit still on a net when the body ran.
  int connectedInputs = -1;
  std::vector<std::string> names;
  std::vector<Format> formats;
  std::vector<std::string> fieldNames;
  std::vector<Format> fieldFormats;
  bool enable = false;
  std::string base;
  int creationId = 0;
};
using DirectLog = std::shared_ptr<std::vector<DirectCall>>;

// An FPC-shaped core on the direct form: X, its code, Y, its code, a select
// bit and the enable; it passes X through as a number of two more exponent
// bits and its code through.
class DirectTestCore : public DMInOutBase<6, 2> {
public:
  DirectTestCore(DirectLog log, bool useEnable, bool formatOnFloatPortOnly)
      : m_log(std::move(log)), m_useEnable(useEnable), m_onFloatPortOnly(formatOnFloatPortOnly) {}
  int getTypeId() const override { return classId.getId(); }
  void Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                bool) override {}
  bool decompose(CMathFunc* unit) override {
    using Operand = nomora::FPCoreFrame::Operand;
    nomora::FPCoreFrame frame = nomora::fpcCoreFrame(
        "DirectTestCore", {{"x"}, {"xExc", Operand::EXCEPTION_CODE}, {"y"}, {"yExc", Operand::EXCEPTION_CODE},
                           {"op", Operand::ONE_BIT}});
    frame.useEnable = m_useEnable;
    frame.outputs = {nomora::fpcNumberOutput("directR_uid%d", "rN!=NULL", m_onFloatPortOnly),
                     nomora::fpcCodeOutput("directRExc_uid%d", "rExcN!=NULL")};
    return frame.decompose(
        unit,
        [&](const nomora::FPCoreFrame::Inputs& in) {
          DirectCall call;
          call.connectedInputs = 0;
          for (const CFuncUnit::Port* port : unit->getInPorts())
            if (port->GetNet() != nullptr) ++call.connectedInputs;
          for (vorsk::Signal* s : in.signals) {
            call.names.push_back(s->name());
            call.formats.push_back(Format::of(s->getType()));
          }
          for (const auto& f : in.fields)
            for (vorsk::Signal* s : {f.exp, f.frac, f.sign}) {
              call.fieldNames.push_back(s->name());
              call.fieldFormats.push_back(Format::of(s->getType()));
            }
          call.enable = in.enable != nullptr;
          if (in.enable != nullptr) call.names.push_back(in.enable->name());
          call.base = in.base;
          auto* type = in.model->adoptType(new vorsk::FloatingPoint(m_wE + 2, m_wF));
          vorsk::Signal* number = conc({in.fields[0].frac, in.fields[0].exp, zero(in.model), zero(in.model),
                                        in.fields[0].sign}, "r", type);
          call.creationId = in.model->getCreationId();
          m_log->push_back(call);
          return std::vector<vorsk::Signal*>{number, in.signals[1]};
        },
        m_wE, m_wF);
  }
  static inline DMFUniqueId classId;
  std::uint32_t m_wE = 0;
  std::uint32_t m_wF = 0;

private:
  DirectLog m_log;
  bool m_useEnable;
  bool m_onFloatPortOnly;
};

const Format kCode = Format::fixed(3, 0, false);
const Format kBit = Format::fixed(1, 0, false);

struct DirectRow {
  std::string name;
  bool useEnable;
  bool onFloatPortOnly;
  Format output;
  // The format the number's bit select carries afterwards.
  Format selected;
};

void PrintTo(const DirectRow& r, std::ostream* os) { *os << r.name; }

class FPCFrameDirect : public ::testing::TestWithParam<DirectRow> {};

// Every input port is off its net before the body runs (the enable of a core
// that does not use it included); the body gets "x", "xExc", "y", "yExc",
// the one-bit input and the enable with their types, and the field splits of
// both float operands; each result reaches its former output net through a
// bit select named from the pattern with the creation id plus one at its
// binding (the code's one more than the number's), the
// number's of its own widths and the code's of 3 bits, fixed point unsigned.
TEST_P(FPCFrameDirect, BindsTheResults) {
  const DirectRow& r = GetParam();
  const Format s = Format::ieee(8, 23);
  UnitModel m({s, kCode, s, kCode, kBit}, {r.output, kCode});
  DirectLog log = std::make_shared<std::vector<DirectCall>>();
  CMathFunc* unit = m.add(new DirectTestCore(log, r.useEnable, r.onFloatPortOnly));
  m.model->Make();
  ASSERT_EQ(log->size(), 1u);
  const DirectCall& call = log->front();
  EXPECT_EQ(call.connectedInputs, 0);
  std::vector<std::string> names{"x", "xExc", "y", "yExc", "op"};
  if (r.useEnable) names.push_back("enableSignal");
  EXPECT_EQ(call.names, names);
  EXPECT_EQ(call.formats, (std::vector<Format>{s, kCode, s, kCode, kBit}));
  EXPECT_EQ(call.enable, r.useEnable);
  EXPECT_EQ(call.fieldNames, (std::vector<std::string>{"expX", "fracX", "signX", "expY", "fracY", "signY"}));
  const Format exp = Format::fixed(8, 0, false);
  const Format frac = Format::fixed(23, 23, false);
  EXPECT_EQ(call.fieldFormats, (std::vector<Format>{exp, frac, kBit, exp, frac, kBit}));
  EXPECT_EQ(call.base, "dut");
  for (const CFuncUnit::Port* port : unit->getInPorts()) EXPECT_EQ(port->GetNet(), nullptr);

  const int id = call.creationId + 1;
  const CBitSelect* number = findBitSelect(*m.model, "dut_" + boost::str(boost::format("directR_uid%d") % id));
  const CBitSelect* code = findBitSelect(*m.model, "dut_" + boost::str(boost::format("directRExc_uid%d") % (id + 1)));
  ASSERT_NE(number, nullptr);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(number->GetHi(), 23 + 8 + 2);
  EXPECT_EQ(number->GetLo(), 0);
  EXPECT_EQ(number->getOutPort(CBitSelect::O_DATA0)->getFormat(), r.selected);
  EXPECT_EQ(code->GetHi(), 2);
  EXPECT_EQ(code->getOutPort(CBitSelect::O_DATA0)->getFormat(), kCode);
  ASSERT_EQ(unit->GetFormerOutputNets().size(), 2u);
  EXPECT_EQ(number->getOutPort(CBitSelect::O_DATA0)->GetNet(), unit->GetFormerOutputNets()[0]);
  EXPECT_EQ(code->getOutPort(CBitSelect::O_DATA0)->GetNet(), unit->GetFormerOutputNets()[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FPCFrameDirect,
    ::testing::Values(DirectRow{"FloatPortEveryCase", true, false, Format::ieee(10, 23), Format::ieee(10, 23)},
                      DirectRow{"FixedPortEveryCase", true, false, Format::fixed(34, 0, false), Format::ieee(10, 23)},
                      DirectRow{"FloatPortOnly", false, true, Format::ieee(10, 23), Format::ieee(10, 23)},
                      DirectRow{"FixedPortOnly", false, true, Format::fixed(34, 0, false),
                                Format::fixed(34, 0, false)}),
    [](const ::testing::TestParamInfo<DirectRow>& info) { return info.param.name; });

// A second unit in one model gets the creation id of its own time.
TEST(FPCFrameDirectNames, SecondUnitGetsTheNextId) {
  const Format s = Format::ieee(5, 10);
  UnitModel m({s, kCode, s, kCode, kBit}, {Format::ieee(7, 10), kCode});
  DirectLog log = std::make_shared<std::vector<DirectCall>>();
  m.add(new DirectTestCore(log, true, true), "first");
  m.add(new DirectTestCore(log, true, true), "second");
  m.model->Make();
  ASSERT_EQ(log->size(), 2u);
  const int first = (*log)[0].creationId + 1;
  const int second = (*log)[1].creationId + 1;
  EXPECT_GT(second, first);
  EXPECT_NE(findBitSelect(*m.model, "first_" + boost::str(boost::format("directR_uid%d") % first)), nullptr);
  EXPECT_NE(findBitSelect(*m.model, "second_" + boost::str(boost::format("directRExc_uid%d") % (second + 1))), nullptr);
}

std::vector<Restriction> directRestrictions() {
  const Format s = Format::ieee(8, 23);
  auto make = [] { return new DirectTestCore(std::make_shared<std::vector<DirectCall>>(), true, true); };
  const std::vector<Format> out{Format::ieee(10, 23), kCode};
  std::vector<Restriction> rows;
  rows.push_back({"DirectTestCore fixed-point X", {kCode, kCode, s, kCode, kBit}, out, make, "",
                  "DirectTestCore: input format unsupported"});
  rows.push_back({"DirectTestCore FPLib Y", {s, kCode, Format::fplib(8, 23), kCode, kBit}, out, make, "",
                  "DirectTestCore: input format unsupported"});
  rows.push_back({"DirectTestCore Y of other widths", {s, kCode, Format::ieee(8, 24), kCode, kBit}, out, make,
                  "portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Direct, FPFrameRestrictions, ::testing::ValuesIn(directRestrictions()), restrictionName);

// The frame of Function: results at precision element 0 with flags 0, and
// exception codes of precision 4 holding 1, 2, 4 or 0.
TEST(FPCFunctionFrame, ValuesAndCodes) {
  std::vector<NumValue> out;
  mpfr_ptr value = nomora::fpcResult({37, 5});
  EXPECT_EQ(mpfr_get_prec(value), 37);
  mpfr_set_d(value, -1.5, MPFR_RNDN);
  nomora::appendFPCValue(out, value);
  mpfr_t x;
  mpfr_init2(x, 24);
  const std::vector<std::pair<double, unsigned>> cases{{0.0, 2}, {-0.0, 2}, {1.0 / 0.0, 4}, {-1.0 / 0.0, 4},
                                                       {0.0 / 0.0, 1}, {3.25, 0}, {-1e-300, 0}};
  for (const auto& [v, code] : cases) {
    mpfr_set_d(x, v, MPFR_RNDN);
    EXPECT_EQ(nomora::fpcCodeOf(x), code) << v;
    nomora::appendFPCCode(out, nomora::fpcCodeOf(x));
  }
  mpfr_clear(x);
  ASSERT_EQ(out.size(), cases.size() + 1);
  EXPECT_EQ(out[0].fp, value);
  EXPECT_EQ(out[0].flag, 0);
  EXPECT_EQ(out[0].spare, 0);
  for (std::size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(mpfr_get_prec(out[i].fp), 4);
    EXPECT_EQ(out[i].flag, 0);
    EXPECT_EQ(out[i].spare, 0);
    EXPECT_EQ(nomora::fpcCodeValue(out[i].fp), cases[i - 1].second);
  }
  for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
}

// ---------------------------------------------------------------- the twelve FPC cores

// One row per FPC core: its unit's ports, and per output the bit select's
// name stem (before the creation id), its width and the format of its
// output port.
struct CoreFrameRow {
  std::string name;
  std::function<DecomposeMathFunc*()> make;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  std::vector<std::string> stems;
  std::vector<int> widths;
};

void PrintTo(const CoreFrameRow& r, std::ostream* os) { *os << r.name; }

std::vector<CoreFrameRow> coreFrameRows() {
  const Format s = kSingle, f23 = Format::ieee(10, 23), f24 = Format::ieee(10, 24);
  return {
      {"CastIEEEtoFPC", [] { return new DMFloatCastIEEEtoFPC(8, 23, 24); }, {s}, {f24, kCode},
       {"rCastFPToFPC_uid", "rCastFPToFPCExc_uid"}, {35, 3}},
      {"CastFPCToIEEE", [] { return new DMFloatCastFPCToIEEE(10, 24, 1); }, {f24, kCode}, {s}, {"rCastFPCToFP_uid"},
       {32}},
      {"CastFPCtoFPC", [] { return new DMFloatCastFPCtoFPC(10, 24, 28); }, {f24, kCode}, {Format::ieee(10, 28), kCode},
       {"rCastFPToFPC_uid", "rCastFPToFPCExc_uid"}, {39, 3}},
      {"FPCIEEEALU", [] { return new DMFloatFPCIEEEALU(10, 23, 1); }, {f23, kCode, f23, kCode, kBit}, {f23, kCode},
       {"addR_uid", "addRExc_uid"}, {34, 3}},
      {"FPCALU", [] { return new DMFloatFPCALU(10, 24, 2); }, {f24, kCode, f24, kCode, kBit},
       {Format::ieee(10, 26), kCode}, {"addfpcR_uid", "addfpcRExc_uid"}, {37, 3}},
      {"FPCIEEEMul", [] { return new DMFloatFPCIEEEMul(8, 23, 0); }, {s, s}, {f23, kCode}, {"mulR_uid", "mulRExc_uid"},
       {34, 3}},
      {"FPCMul", [] { return new DMFloatFPCMul(8, 23, 3); }, {s, s}, {f24, kCode}, {"mulR_uid", "mulRExc_uid"}, {35, 3}},
      {"FPCNorm", [] { return new DMFloatFPCNorm(10, 28, 24, 0); }, {Format::ieee(10, 28), kCode}, {f24, kCode},
       {"normR_uid", "normRExc_uid"}, {35, 3}},
      {"FPCIEEEAdderTree", [] { return new DMFloatFPCIEEEAdderTree(8, 23, 3, 0); }, {s, s, s}, {s}, {"addTree_uid"},
       {32}},
      {"FPCIEEEDotProduct", [] { return new DMFloatFPCIEEEDotProduct(8, 23, 4, 0); }, {s, s, s, s}, {s},
       {"dotProduct_uid"}, {32}},
      {"FPCAdderTree", [] { return new DMFloatFPCAdderTree(8, 23, 3, 0, 4); }, {s, s, s}, {s}, {"adderTree_uid"}, {32}},
      {"FPCDotProduct", [] { return new DMFloatFPCDotProduct(8, 23, 4, 0, 4); }, {s, s, s, s}, {s},
       {"dotProduct_uid"}, {32}},
  };
}

class FPCCoreFrames : public ::testing::TestWithParam<CoreFrameRow> {};

// decompose leaves every input port disconnected (the unused enable of the
// FPC-to-FPC cast too) and binds each output through a bit select named
// from the core's pattern and the unit's name, as wide as the result, its
// output port of the output's format.
TEST_P(FPCCoreFrames, DisconnectsAndBinds) {
  const CoreFrameRow& r = GetParam();
  UnitModel m(r.inputs, r.outputs);
  CMathFunc* unit = m.add(r.make());
  ASSERT_TRUE(unit->GetCore()->decompose(unit));
  for (const CFuncUnit::Port* port : unit->getInPorts()) EXPECT_EQ(port->GetNet(), nullptr) << port->getName();
  for (std::size_t k = 0; k < r.stems.size(); ++k) {
    // "dut_<stem><digits>".
    const std::string prefix = "dut_" + r.stems[k];
    auto named = [&prefix](const std::string& name) {
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
      for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
      return true;
    };
    const CBitSelect* found = nullptr;
    for (CFuncUnit* u : m.model->GetFuncUnits())
      if (auto* select = dynamic_cast<CBitSelect*>(u); select != nullptr && named(u->GetName())) found = select;
    ASSERT_NE(found, nullptr) << r.name << " output " << k;
    CFuncUnit::Port* out = const_cast<CBitSelect*>(found)->getOutPort(CBitSelect::O_DATA0);
    EXPECT_EQ(out->getFormat().width(), r.widths[k]) << r.name << " output " << k;
    EXPECT_EQ(out->getFormat(), r.outputs[k]) << r.name << " output " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, FPCCoreFrames, ::testing::ValuesIn(coreFrameRows()),
                         [](const ::testing::TestParamInfo<CoreFrameRow>& info) { return info.param.name; });

// The format and width restrictions of the twelve cores, with their texts.
std::vector<Restriction> coreRestrictions() {
  const Format s = kSingle, f23 = Format::ieee(10, 23), f24 = Format::ieee(10, 24), lib = Format::fplib(8, 23);
  const std::string widths = "portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF";
  const std::string treeWidths =
      "mathFU->getInPort(i).getWE() == (int)m_wE && mathFU->getInPort(i).getWF() == (int)m_wF";
  std::vector<Restriction> rows;
  auto add = [&](const std::string& what, std::vector<Format> in, std::vector<Format> out,
                 std::function<DecomposeMathFunc*()> make, const std::string& expression, const std::string& message) {
    rows.push_back({what, std::move(in), std::move(out), std::move(make), expression, message});
  };
  add("CastIEEEtoFPC FPLib", {lib}, {f24, kCode}, [] { return new DMFloatCastIEEEtoFPC(8, 23, 24); }, "",
      "DMFloatCastIEEEtoFPC: input format unsupported");
  add("CastFPCToIEEE fixed", {kCode, kCode}, {s}, [] { return new DMFloatCastFPCToIEEE(10, 24, 1); }, "",
      "DMFloatCastFPCToIEEE: input format unsupported");
  add("CastFPCtoFPC FPLib", {lib, kCode}, {f24, kCode}, [] { return new DMFloatCastFPCtoFPC(10, 24, 28); }, "",
      "DMFloatCastFPCtoFPC: input format unsupported");
  add("FPCIEEEALU FPLib Y", {f23, kCode, lib, kCode, kBit}, {f23, kCode},
      [] { return new DMFloatFPCIEEEALU(10, 23, 0); }, "", "DMFloatFPCIEEEALU: input format unsupported");
  add("FPCIEEEALU Y of other widths", {f23, kCode, f24, kCode, kBit}, {f23, kCode},
      [] { return new DMFloatFPCIEEEALU(10, 23, 0); }, widths, "");
  add("FPCALU fixed X", {kCode, kCode, f24, kCode, kBit}, {f24, kCode}, [] { return new DMFloatFPCALU(10, 24, 0); },
      "", "DMFloatFPCALU: input format unsupported");
  add("FPCALU Y of other widths", {f24, kCode, f23, kCode, kBit}, {f24, kCode},
      [] { return new DMFloatFPCALU(10, 24, 0); }, widths, "");
  add("FPCIEEEMul Y of other widths", {s, Format::ieee(8, 22)}, {f23, kCode},
      [] { return new DMFloatFPCIEEEMul(8, 23, 0); }, widths, "");
  add("FPCMul FPLib X", {lib, s}, {f24, kCode}, [] { return new DMFloatFPCMul(8, 23, 0); }, "",
      "DMFloatFPCMul: input format unsupported");
  add("FPCNorm FPLib input", {lib, kCode}, {f24, kCode}, [] { return new DMFloatFPCNorm(10, 28, 24, 0); },
      "portX.isIEEE()", "input must be in floating-point format");
  add("FPCNorm fixed output", {Format::ieee(10, 28), kCode}, {Format::fixed(35, 0, false), kCode},
      [] { return new DMFloatFPCNorm(10, 28, 24, 0); }, "portR.isIEEE()", "output must be in floating-point format");
  add("FPCIEEEAdderTree port 2 of other widths", {s, s, Format::ieee(8, 22)}, {s},
      [] { return new DMFloatFPCIEEEAdderTree(8, 23, 3, 0); }, treeWidths, "");
  add("FPCIEEEAdderTree FPLib", {lib, lib, lib}, {s}, [] { return new DMFloatFPCIEEEAdderTree(8, 23, 3, 0); }, "",
      "DMFloatFPCIEEEAdderTree: input format unsupported");
  add("FPCIEEEDotProduct port 1 of other widths", {s, Format::ieee(7, 23)}, {s},
      [] { return new DMFloatFPCIEEEDotProduct(8, 23, 2, 0); }, treeWidths, "");
  add("FPCAdderTree fixed", {kCode, kCode}, {s}, [] { return new DMFloatFPCAdderTree(8, 23, 2, 0, 4); }, "",
      "DMFloatFPCAdderTree: input format unsupported");
  add("FPCDotProduct port 3 of other widths", {s, s, s, Format::ieee(8, 24)}, {s},
      [] { return new DMFloatFPCDotProduct(8, 23, 4, 0, 4); }, treeWidths, "");
  return rows;
}

INSTANTIATE_TEST_SUITE_P(FPCCores, FPFrameRestrictions, ::testing::ValuesIn(coreRestrictions()), restrictionName);

// An FPC-IEEE tree or dot product of fraction width 1 is refused with the
// keyed error before any port is disconnected: its final cast would read
// the width as its explicit-one flag.
TEST(FPCCoreFramesRefusals, FPCIEEETreeOfFractionWidthOne) {
  const Format narrow = Format::ieee(5, 1);
  for (const bool dot : {false, true}) {
    UnitModel m({narrow, narrow}, {narrow});
    CMathFunc* unit = m.add(dot ? static_cast<DecomposeMathFunc*>(new DMFloatFPCIEEEDotProduct(5, 1, 2, 0))
                                : static_cast<DecomposeMathFunc*>(new DMFloatFPCIEEEAdderTree(5, 1, 2, 0)));
    try {
      unit->GetCore()->decompose(unit);
      ADD_FAILURE() << "no error";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find(dot ? "DMFloatFPCIEEEDotProduct" : "DMFloatFPCIEEEAdderTree"), std::string::npos)
          << e.getMessage();
    }
    EXPECT_EQ(m.connectedPorts().first, m.connectedPorts().second);
  }
}

} // namespace
