// What the fixed-point cores share: the output stage (names from the core's
// pattern with the creation id plus one and their clash suffix, bit-select
// widths, propagation and output formats where asked, the width refusal
// before any port is detached), the refusal of formats, and the look-up of
// coefficient tables in the cache files.

#include <gtest/gtest.h>

#include <memory>

#include "fxp_testkit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/fxp_core_frame.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;

// One fixed-point input x; output 0 is x through a bit select named
// "<unit>_T0_uid<N>" with x's format set and widths propagated, output 1
// its lowest bit through "given_T1_uid<M>", neither propagated nor given a
// format. With `clash` the first name is taken before the core binds; with
// `noNet` output 1's result lies on no net.
class BindingTestCore : public DMInOutBase<2, 2> {
public:
  BindingTestCore(bool clash, bool noNet) : m_clash(clash), m_noNet(noNet) {}
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    const mqx::Format fx = unit->getInPort(0)->getFormat();
    nomora::FxPOutputStage stage(unit, "BindingTestCore",
                                 {{0, "T0_uid%d", "", fx.w - 1, 0, true, fx, "t0N!=NULL", ""},
                                  {1, "T1_uid%d", "given", 0, 0, false, mqx::Format(), "t1N!=NULL", "no net for t1"}});
    CModel* model = unit->GetModel();
    auto* x = new vorsk::Signal(model, unit->getInPort(0)->disconnectAndGetOldNet(), model->newType(fx), "x",
                                unit->GetName());
    unit->getInPort(1)->disconnectAndGetOldNet();
    if (m_clash) model->CreateLocalName("T0_uid" + std::to_string(model->getCreationId() + 1), unit->GetName());
    ids.push_back(model->getCreationId() + 1);
    stage.bind(0, x);
    ids.push_back(model->getCreationId() + 1);
    stage.bind(1, m_noNet ? new vorsk::Signal(model, nullptr, model->newType(fx), "loose", unit->GetName()) : x);
    return true;
  }
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_set(r, in[0].fp, MPFR_RNDN);
    out.emplace_back(r);
    mpfr_ptr b = NumValue::allocateMPFR(precisions[1]);
    mpfr_set_ui(b, mpz_tstbit(in[0].bits.get(), 0), MPFR_RNDN);
    out.emplace_back(b);
  }
  std::vector<int> ids;
  static inline DMFUniqueId classId;

private:
  bool m_clash;
  bool m_noNet;
};

TEST(NomoraFxPFrame, ResultsJoinTheirPortsAsTheCoreAsks) {
  for (bool clash : {false, true}) {
    SCOPED_TRACE(clash ? "first name taken" : "names free");
    auto* core = new BindingTestCore(clash, false);
    const mqx::Format fx = mqx::Format::fixed(6, 2, true);
    OneUnitModel m(core, fx, {fx, mqx::Format()});
    m.unit->Expand();
    ASSERT_EQ(core->ids.size(), 2u);
    const std::string first = "dut_T0_uid" + std::to_string(core->ids[0]) + (clash ? "_2" : "");
    const std::string second = "given_T1_uid" + std::to_string(core->ids[1]);
    CBitSelect* s0 = m.select(first);
    CBitSelect* s1 = m.select(second);
    ASSERT_NE(s0, nullptr) << first;
    ASSERT_NE(s1, nullptr) << second;
    EXPECT_EQ(core->ids[1], core->ids[0] + 1) << "the first bit select is a unit of the model";
    EXPECT_EQ(s0->GetHi(), 5);
    EXPECT_EQ(s0->GetLo(), 0);
    EXPECT_EQ(s1->GetHi(), 0);
    EXPECT_EQ(s1->GetLo(), 0);
    // Output 0 propagated its width and got x's format; output 1 neither.
    EXPECT_EQ(m.outputs[0]->GetWidth(), 6);
    EXPECT_EQ(s0->getOutPort(CBitSelect::O_DATA0)->getFormat(), fx);
    EXPECT_EQ(m.outputs[1]->GetWidth(), 0);
    EXPECT_EQ(s1->getOutPort(CBitSelect::O_DATA0)->getFormat(), mqx::Format::fixed(1, 0, false));
    EXPECT_EQ(s0->getOutPort(CBitSelect::O_DATA0)->GetNet(), m.outputs[0]);
    EXPECT_EQ(s1->getOutPort(CBitSelect::O_DATA0)->GetNet(), m.outputs[1]);
    for (CFuncUnit::Port* port : m.unit->getInPorts()) EXPECT_EQ(port->GetNet(), nullptr);
    for (CFuncUnit::Port* port : m.unit->getOutPorts()) EXPECT_EQ(port->GetNet(), nullptr);
  }
}

// The same core through the harness: output 0 gives x, output 1 its lowest
// bit, on every pattern.
TEST(NomoraFxPFrame, BoundResultsCarryTheirBits) {
  mqx::testing::CoreHarness harness([] { return new BindingTestCore(false, false); }, {Format::fixed(5, 1, true)},
                                    {Format::fixed(5, 1, true), Format::fixed(1, 0, false)});
  const mqx::testing::HarnessReport report = harness.runExhaustive();
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, 32u);
}

// An output port of another width than its bit select is refused with the
// keyed error before any port is detached, and the model then goes whole.
TEST(NomoraFxPFrame, AnOutputPortOfAnotherWidthIsRefusedBeforeAnythingIsDetached) {
  const std::size_t netsBefore = CNet::liveCount();
  {
    const mqx::Format fx = mqx::Format::fixed(6, 2, true);
    OneUnitModel m(new BindingTestCore(false, false), fx, {mqx::Format::fixed(7, 2, true), mqx::Format()});
    const std::size_t units = m.model->GetFuncUnits().size();
    try {
      m.unit->Expand();
      ADD_FAILURE() << "the unit was built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find("BindingTestCore"), std::string::npos) << e.getMessage();
      EXPECT_NE(e.getMessage().find("(7,2,s)"), std::string::npos) << e.getMessage();
      EXPECT_NE(e.getMessage().find("has 7 bits where the core's result has 6"), std::string::npos) << e.getMessage();
    }
    for (CFuncUnit::Port* port : m.unit->getInPorts()) EXPECT_NE(port->GetNet(), nullptr) << port->getName();
    for (CFuncUnit::Port* port : m.unit->getOutPorts()) EXPECT_NE(port->GetNet(), nullptr) << port->getName();
    EXPECT_EQ(m.model->GetFuncUnits().size(), units);
  }
  EXPECT_EQ(CNet::liveCount(), netsBefore);
}

class NomoraFxPFrameDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NomoraFxPFrameDeath, AResultOnNoNetEndsWithTheCoresTexts) {
  EXPECT_EXIT(
      {
        const mqx::Format fx = mqx::Format::fixed(4, 0, false);
        OneUnitModel m(new BindingTestCore(false, true), fx, {fx, mqx::Format()});
        m.unit->Expand();
      },
      ::testing::ExitedWithCode(100), "Internal Error: (.|\n)*t1N!=NULL(.|\n)*no net for t1");
}

TEST(NomoraFxPFrame, RefusalsCarryCoreFormatAndCondition) {
  try {
    nomora::refuseFormat("DMFxPDiv", "(8,0,s)", "a condition");
    ADD_FAILURE() << "returned";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
    EXPECT_EQ(e.getMessage(), "The function core DMFxPDiv cannot be built for the format (8,0,s): a condition.");
  }
}

// The cache look-up gives the address bits the table generator uses, and
// refuses a file without the table, a missing file and a table whose address
// is wider than its argument, naming file and request; nothing is built.
TEST(NomoraFxPFrame, CacheTablesAreLookedUpBeforeAnythingIsBuilt) {
  ::testing::internal::CaptureStdout();  // the reader reports what it misses
  const DMFxPTableGenerator reader(false, {TabGenParams{8, 32, 2}}, {"sin.cache"});
  const int rows = static_cast<int>(simulation::bitsForAddr(reader.getIntervals()));
  EXPECT_EQ(nomora::requireCacheTable("core", "fmt", {8, 32, 2}, "sin.cache", 8), rows);
  EXPECT_EQ(nomora::requireCacheTable("core", "fmt", {8, 8, 2}, "sin.cache", 8), 1);
  struct Miss {
    TabGenParams request;
    const char* file;
    int argumentBits;
    std::string text;
  };
  const std::vector<Miss> misses{
      {{9, 9, 2}, "sin.cache", 9, "the coefficient cache file \"sin.cache\" holds no table for the request (9, 9, 2)"},
      {{8, 8, 2}, "none.cache", 8, "the coefficient cache file \"none.cache\" holds no table for the request (8, 8, 2)"},
      {{8, 32, 2}, "sin.cache", rows - 1,
       "the table of the request (8, 32, 2) in \"sin.cache\" reads " + std::to_string(rows) + " address bits"},
  };
  for (const Miss& miss : misses) {
    try {
      nomora::requireCacheTable("core", "fmt", miss.request, miss.file, miss.argumentBits);
      ADD_FAILURE() << miss.text;
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find(miss.text), std::string::npos) << e.getMessage();
    }
  }
  ::testing::internal::GetCapturedStdout();
}

} // namespace
