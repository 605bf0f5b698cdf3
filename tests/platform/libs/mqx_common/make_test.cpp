// Make expands function-core units, also those a core adds while it
// expands, and refuses combinational cycles; the evaluator refuses unmade or
// changed models and wraps of exact formats; findings are printed with
// verbosity.

#include <gtest/gtest.h>

#include "mqx_common/messages.h"
#include "mqx_common/operator.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// x + 1, built by wrapping a multiply-add core x * 1 + 1 in a unit of its own.
class IncrementCore : public DMUnaryFunc {
public:
  int getTypeId() const override { return classId.getId(); }
  bool decompose(CMathFunc* unit) override {
    CModel* model = unit->GetModel();
    const mqx::Format in = unit->getInPort(0)->getFormat();
    const mqx::Format out = unit->getOutPort(0)->getFormat();
    UnitInputs inputs = takeInputs(unit);
    vorsk::Signal* one1 = one(model, "one", unit->GetName());
    auto* inner = new CMathFunc(model, model->CreateLocalName("inner", unit->GetName()), new TestMultiplyAddCore(), true);
    inner->getInPort(0)->setFormat(in);
    inner->getInPort(1)->setFixedPoint(false, 1, 0);
    inner->getInPort(2)->setFixedPoint(false, 1, 0);
    inner->getOutPort(0)->setFormat(out);
    auto* result = new CNet(model);
    auto* oneNet = static_cast<CNet*>(one1->getConnection());
    inner->Connect({result}, {static_cast<CNet*>(inputs.data[0]->getConnection()), oneNet, oneNet},
                   static_cast<CNet*>(inputs.enable->getConnection()));
    inner->PropagateClocksAndWidths(nullptr);
    bindOutput(unit, 0, new vorsk::Signal(model, result, model->newType(out), "sum", unit->GetName()), "incR_uid%d");
    return true;
  }
  void Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                bool) override {}
  static inline DMFUniqueId classId;
};

TEST(MqxMake, ExpandsCoresAddedWhileExpanding) {
  TestModel t;
  CModel* m = t.model.get();
  vorsk::Signal* x = t.input("x", Format::fixed(5, 1, true));
  auto* unit = new CMathFunc(m, "inc", new IncrementCore(), true);
  unit->getInPort(0)->setFormat(Format::fixed(5, 1, true));
  unit->getOutPort(0)->setFormat(Format::fixed(7, 1, true));
  auto* out = new CNet(m);
  unit->Connect({out}, {static_cast<CNet*>(x->getConnection())}, m->GetEnableNet());
  t.output("y", new vorsk::Signal(m, out, m->newType(Format::fixed(7, 1, true)), "y", "inc"));
  EXPECT_FALSE(m->IsMade());
  mqx::Evaluator& ev = t.make();
  EXPECT_TRUE(m->IsMade());
  int expanded = 0;
  for (CFuncUnit* u : m->GetFuncUnits())
    if (auto* f = dynamic_cast<CMathFunc*>(u)) {
      EXPECT_TRUE(f->IsExpanded()) << f->GetName();
      for (CFuncUnit::Port* p : f->getOutPorts()) EXPECT_EQ(p->GetNet(), nullptr);
      ++expanded;
    }
  EXPECT_EQ(expanded, 2);
  for (long r = 0; r < 32; ++r) {
    ev.setInput(0, r);
    ev.evaluate();
    mpz_class v;
    mqx::decodeFixed(v.get_mpz_t(), mpz_class(r).get_mpz_t(), Format::fixed(5, 1, true));
    // (x + 1) on the grid of halves.
    ASSERT_EQ(valueOf(ev.output(0), Format::fixed(7, 1, true)), valueOf(mpz_class(v + 2).get_mpz_t(), Format::fixed(7, 1, true)));
  }
}

TEST(MqxMake, CombinationalCycleIsAKeyedError) {
  TestModel t;
  CModel* m = t.model.get();
  auto* a = new CNet(m);
  auto* b = new CNet(m);
  auto* first = new CBitSelect(m, "first", 3, 0);
  auto* second = new CBitSelect(m, "second", 3, 0);
  first->Connect(a, b);
  second->Connect(b, a);
  // Make schedules the netlist, which finds the cycle.
  try {
    m->Make();
    ADD_FAILURE() << "no error";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "MQX_COMBINATIONAL_CYCLE");
    EXPECT_EQ(e.getMessage(), "Model 'm' has a combinational cycle through unit 'first'.");
  }
}

TEST(MqxMake, FindingsArePrintedWithVerbosity) {
  TestModel t("loud", mqx::LintMode::Lenient);
  t.options.setOptionValue(synthOption::verbosity, 1);
  vorsk::Signal* addr = t.input("addr", Format::fixed(2, 0, false));
  vorsk::Unsigned u3(3);
  t.output("y", table(addr, std::vector<std::int64_t>{1, 2}, &u3, nullptr, "tab"));
  ::testing::internal::CaptureStdout();
  {
    mqx::Evaluator& ev = t.make();
    ev.setInput(0, 3L);
    ev.evaluate();
    t.evaluator.reset();
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("lint: addr_tab: table-address x1"), std::string::npos) << printed;
}

class MqxEvaluatorRestrictions : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MqxEvaluatorRestrictions, UnmadeChangedAndWrappingModels) {
  auto unmade = [] {
    TestModel t;
    t.input("x", Format::fixed(2, 0, false));
    mqx::Evaluator ev(*t.model);
  };
  // The report names the source as the layer's reports always have.
  EXPECT_EXIT(unmade(), ::testing::ExitedWithCode(100),
              "Internal Error: .*is not made.* at platform/mqx_common/evaluator\\.cpp:[0-9]+\\. ");
  auto changed = [] {
    TestModel t;
    vorsk::Signal* x = t.input("x", Format::fixed(2, 0, false));
    mqx::Evaluator& ev = t.make();
    inv(x);
    ev.evaluate();
  };
  EXPECT_EXIT(changed(), ::testing::ExitedWithCode(100), "Internal Error: .*changed after it was compiled");
  // A sum node whose format cannot hold its exact result (a fault of the
  // layer, made here by hand) is caught, never wrapped silently.
  auto wrapping = [] {
    TestModel t;
    vorsk::Signal* x = t.input("x", Format::fixed(4, 0, false));
    auto* net = static_cast<CNet*>(x->getConnection());
    delete x;  // only its net is needed; the process ends inside evaluate
    auto* node = new COperator(t.model.get(), "narrow", mqx::Opcode::Add, {net, net},
                               {Format::fixed(4, 0, false), Format::fixed(4, 0, false)}, {Format::fixed(4, 0, false)},
                               nullptr);
    node->setInts({1, 1});
    mqx::Evaluator& ev = t.make();
    ev.setInput(0, 7L);
    ev.evaluate();  // 14 fits
    ev.setInput(0, 9L);
    ev.evaluate();  // 18 does not
  };
  EXPECT_EXIT(wrapping(), ::testing::ExitedWithCode(100), "Internal Error: .*'narrow' leaves its exact format");
}

// An evaluator and a cycle simulator may outlive their model: destroying
// them then reads nothing of it (findings are reported under the name the
// model had), what they computed stays readable, and running them is a
// restriction naming the model.
TEST_F(MqxEvaluatorRestrictions, CompiledProgramsOutliveTheirModel) {
  auto build = [](TestModel& t) {
    t.options.setOptionValue(synthOption::verbosity, 1);
    vorsk::Signal* addr = t.input("addr", Format::fixed(2, 0, false));
    vorsk::Unsigned u3(3);
    t.output("y", table(addr, std::vector<std::int64_t>{1, 2}, &u3, nullptr, "tab"));
  };
  {
    TestModel t("gone", mqx::LintMode::Lenient);
    build(t);
    ::testing::internal::CaptureStdout();
    mqx::Evaluator& ev = t.make();
    auto simulator = std::make_unique<mqx::CycleSimulator>(*t.model);
    ev.setInput(0, 1L);
    ev.evaluate();
    ev.setInput(0, 3L);  // past the table: a finding
    ev.evaluate();
    ev.setInput(0, 1L);
    EXPECT_TRUE(simulator->current());
    t.model.reset();
    EXPECT_FALSE(simulator->current());
    EXPECT_EQ(mpz_get_ui(ev.output(0)), 0u);
    t.evaluator.reset();
    simulator.reset();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Evaluation findings of model 'gone':\nlint: addr_tab: table-address x1"),
              std::string::npos)
        << printed;
  }
  auto evaluateAfter = [&build] {
    TestModel t("gone", mqx::LintMode::Lenient);
    build(t);
    mqx::Evaluator& ev = t.make();
    t.model.reset();
    ev.evaluate();
  };
  EXPECT_EXIT(evaluateAfter(), ::testing::ExitedWithCode(100),
              "Internal Error: .*Evaluator: model 'gone' was destroyed");
  auto stepAfter = [&build] {
    TestModel t("gone", mqx::LintMode::Lenient);
    build(t);
    t.model->Make();
    mqx::CycleSimulator simulator(*t.model);
    t.model.reset();
    simulator.step();
  };
  EXPECT_EXIT(stepAfter(), ::testing::ExitedWithCode(100),
              "Internal Error: .*CycleSimulator: model 'gone' was destroyed");
}

} // namespace
