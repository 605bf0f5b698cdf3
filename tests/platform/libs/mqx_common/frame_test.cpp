// What the cores rely on of the frame: units wrapping cores, ports and
// their nets, bit selects, names, the constant-one and enable nets, model
// lists of signals, class ids, value records and the device family.

#include <gtest/gtest.h>

#include "device/device.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/float_values.h"
#include "mqx_common/operator.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"
#include "vorsk/context.h"
#include "vorsk/design.h"

namespace {

using namespace mqx_test;

class CountCore : public DecomposeMathFunc {
public:
  CountCore(int inputs, int outputs) : m_in(inputs), m_out(outputs) {}
  int getTypeId() const override { return 0; }
  int countInputs() const override { return m_in; }
  int countOutputs() const override { return m_out; }
  bool decompose(CMathFunc*) override { return true; }
  void Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>, std::vector<mpfr_rnd_t>,
                bool) override {}

private:
  int m_in, m_out;
};

// Wraps cores of several shapes, including two with two outputs, and checks that unit and core
// point at each other and that the port counts are the ones the core reports.
TEST(MqxFrame, MathFuncPortsComeFromItsCore) {
  TestModel t;
  struct Row {
    DecomposeMathFunc* core;
    int inputs, outputs;
  };
  // Each core is made afresh and goes to exactly one unit, because getOwner can name only one and
  // is compared with that unit below.
  const std::vector<Row> rows{{new TestNegateCore(), 2, 1},
                              {new TestMeanCore(), 3, 1},
                              {new TestMultiplyAddCore(), 4, 1},
                              {new CountCore(2, 2), 2, 2},
                              {new CountCore(7, 2), 7, 2}};
  for (const Row& row : rows) {
    auto* unit = new CMathFunc(t.model.get(), "u", row.core, true);
    EXPECT_EQ(unit->countInPorts(), row.inputs);
    EXPECT_EQ(unit->countOutPorts(), row.outputs);
    EXPECT_EQ(unit->GetCore(), row.core);
    EXPECT_EQ(row.core->getOwner(), unit);
    EXPECT_EQ(unit->GetModel(), t.model.get());
    EXPECT_EQ(unit->GetFuType(), CFuncUnit::FU_MATHFUNC);
    EXPECT_STREQ(CFuncUnit::GetFuTypeName(unit->m_fuType), "CMathFunc");
  }
  // The unit's Function answers as its core's.
  auto* unit = new CMathFunc(t.model.get(), "mad", new TestMultiplyAddCore(), true);
  // Calling through the interface type checks the virtual route into the core, not just a method
  // of the unit class.
  CFuncUnitFunctionInterface* model = unit;
  std::vector<NumValue> in;
  // Three records are enough although this core counts four inputs. The result is 1.5 * -2.0 +
  // 0.25 = -2.75, which 53 bits hold exactly, so the rounding mode cannot affect the comparison.
  for (double v : {1.5, -2.0, 0.25}) {
    NumValue value(NumValue::allocateMPFR(53));
    mpfr_set_d(value.fp, v, MPFR_RNDN);
    in.push_back(value);
  }
  std::vector<NumValue> out;
  model->Function(out, in, {53}, {MPFR_RNDN}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), -2.75);
  EXPECT_EQ(out[0].flag, 0);
  // Records share their numbers by pointer and do not free them, so each input and the result is
  // released here by hand, once.
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  NumValue::releaseMPFR(out[0].fp);
}

// Follows one unit's ports through connecting, detaching and reconnecting, then through changes of
// format, and ends with the widths that bit selects give their output nets.
TEST(MqxFrame, PortsNetsAndBitSelects) {
  TestModel t;
  CModel* m = t.model.get();
  auto* unit = new CMathFunc(m, "u", new TestMeanCore(), true);
  auto* a = new CNet(m);
  auto* b = new CNet(m);
  auto* q = new CNet(m);
  // Outputs come first, then the data inputs, then the enable. The enable lands on the port after
  // the data inputs, which is index 2 here.
  unit->Connect({q}, {a, b}, m->GetVCC());
  EXPECT_EQ(unit->getInPort(2)->GetNet(), m->GetVCC());
  EXPECT_EQ(a->GetReaders().size(), 1u);
  EXPECT_EQ(q->GetDriver(), unit->getOutPort(0));
  // disconnectAndGetOldNet returns the net and leaves the port empty.
  EXPECT_EQ(unit->getInPort(0)->disconnectAndGetOldNet(), a);
  EXPECT_EQ(unit->getInPort(0)->GetNet(), nullptr);
  EXPECT_TRUE(a->GetReaders().empty());
  EXPECT_EQ(unit->getOutPort(0)->disconnectAndGetOldNet(), q);
  EXPECT_EQ(q->GetDriver(), nullptr);
  // Detaching a port that is already empty returns null, so callers may repeat it.
  EXPECT_EQ(unit->getInPort(0)->disconnectAndGetOldNet(), nullptr);
  // Port::Connect attaches one port, detaching it first.
  unit->getInPort(2)->Connect(b);
  EXPECT_EQ(unit->getInPort(2)->GetNet(), b);
  // Net b is still read by input port 1 from the first Connect, so the check searches the readers
  // instead of expecting exactly one.
  EXPECT_TRUE(std::find(b->GetReaders().begin(), b->GetReaders().end(), unit->getInPort(2)) != b->GetReaders().end());

  // Port formats.
  CFuncUnit::Port* p = unit->getInPort(0);
  // The same port is reformatted several times, and each setter must replace everything the one
  // before it left.
  p->setFixedPoint(true, 12, 5);
  EXPECT_TRUE(p->isFixedPoint());
  EXPECT_TRUE(p->isSigned());
  EXPECT_EQ(p->getW(), 12);
  EXPECT_EQ(p->getWF(), 5);
  p->setIEEE(8, 23);
  EXPECT_TRUE(p->isIEEE());
  EXPECT_EQ(p->getWE(), 8);
  EXPECT_EQ(p->getWF(), 23);
  // One sign bit, 8 exponent bits and 23 fraction bits make 32; the FPLib format of the same sizes
  // is two bits wider.
  EXPECT_EQ(p->getWidth(), 32);
  p->setFPLib(8, 23);
  EXPECT_TRUE(p->isFPLib());
  EXPECT_EQ(p->getWidth(), 34);
  p->setFxPWidth(5);
  // setFxPWidth means an unsigned integer: no fraction bits and no sign, whatever the port held
  // before.
  EXPECT_EQ(p->getFormat(), Format::fixed(5, 0, false));

  // A bit select: widths are harmless before it is connected, and after
  // PropagateClocksAndWidths(nullptr) the output net has hi - lo + 1 bits.
  auto* select = new CBitSelect(m, "sel", 9, 2);
  select->PropagateClocksAndWidths(nullptr);
  auto* in = new CNet(m);
  in->SetWidth(12);
  auto* outNet = new CNet(m);
  select->Connect(outNet, in);
  EXPECT_EQ(select->getInPort(CBitSelect::I_A)->GetNet(), in);
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->GetNet(), outNet);
  // Connecting alone sets no width. The net stays at 0 until the widths are propagated, and then
  // gets 9 - 2 + 1 = 8 bits.
  EXPECT_EQ(outNet->GetWidth(), 0);
  select->PropagateClocksAndWidths(nullptr);
  EXPECT_EQ(outNet->GetWidth(), 8);
  select->SetUnsignedInput(true);
  EXPECT_TRUE(select->GetUnsignedInput());
  // With hi one below lo the formula gives 2 - 3 + 1 = 0, an empty selection and not an error.
  auto* empty = new CBitSelect(m, "empty", 2, 3);
  auto* emptyNet = new CNet(m);
  empty->Connect(emptyNet, in);
  empty->PropagateClocksAndWidths(nullptr);
  EXPECT_EQ(emptyNet->GetWidth(), 0);
}

TEST(MqxFrame, NamesAndCreationIds) {
  TestModel t;
  CModel* m = t.model.get();
  int last = m->getCreationId();
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    // The name contains the id that the next unit will get. That holds only if CreateLocalName
    // uses up no id itself and each new unit takes exactly one, which the check after the
    // constructor confirms.
    const std::string name = m->CreateLocalName("fxpDiv_uid" + std::to_string(m->getCreationId() + 1), "unit");
    EXPECT_TRUE(names.insert(name).second) << name;
    new CBitSelect(m, name, 0, 0);
    EXPECT_EQ(m->getCreationId(), last + 1);
    last = m->getCreationId();
  }
  // The second argument becomes the prefix, joined by an underscore. Repeats are numbered from _2,
  // and if either part is empty the underscore is dropped too.
  EXPECT_EQ(m->CreateLocalName("x", "unit"), "unit_x");
  EXPECT_EQ(m->CreateLocalName("x", "unit"), "unit_x_2");
  EXPECT_EQ(m->CreateLocalName("x", "unit"), "unit_x_3");
  EXPECT_EQ(m->CreateLocalName("solo", ""), "solo");
  EXPECT_EQ(m->CreateLocalName("", "comp"), "comp");
  // A name a unit took directly is never handed out again.
  new CBitSelect(m, "taken", 0, 0);
  EXPECT_EQ(m->CreateLocalName("taken", ""), "taken_2");
}

TEST(MqxFrame, ConstantOneAndEnableNets) {
  TestModel t;
  CModel* m = t.model.get();
  CNet* vcc = m->GetVCC();
  EXPECT_EQ(m->GetVCC(), vcc);
  EXPECT_EQ(vcc->GetWidth(), 1);
  EXPECT_EQ(m->GetEnableNet(), vcc);
  auto* select = new CBitSelect(m, "u", 0, 0);
  EXPECT_EQ(select->GetVCC(), vcc);
  vorsk::Signal* x = t.input("x", Format::fixed(3, 0, false));
  // The null enable makes add fall back to the model's enable net, which is the constant one in
  // this model.
  vorsk::Signal* sum = add(x, x, nullptr, "sum");
  // Takes the last unit in the model's list as the adder, so nothing may create another unit
  // between add and this line.
  auto* node = static_cast<COperator*>(m->GetFuncUnits().back());
  EXPECT_EQ(node->GetEnablePort()->GetNet(), vcc);
  // Wraps the constant-one net in a signal so that it can be an output. It is registered first and
  // is therefore output 0 in the evaluation below.
  t.output("vcc", new vorsk::Signal(m, vcc, m->newType(Format::fixed(1, 0, false)), "one", "vcc"));
  t.output("sum", sum);
  mqx::Evaluator& ev = t.make();
  ev.setInput(0, 3L);
  ev.evaluate();
  EXPECT_EQ(mpz_get_si(ev.output(0)), 1);

  // With a global enable input, builders given no enable read the "en" input.
  CModelOptions options(true);
  // Set before the model is built from these options; the options are also declared first, so they
  // outlive the model that is given their address.
  options.setOptionValue(synthOption::genGlobalEnableInput, 1);
  CModel gated(&options, "gated");
  CNet* en = gated.GetEnableNet();
  EXPECT_NE(en, gated.GetVCC());
  EXPECT_EQ(en->GetWidth(), 1);
  EXPECT_EQ(en->GetDriver()->GetUnit()->GetFuType(), CFuncUnit::FU_GPIN);
  // A second request must return the same net and not add another enable input.
  EXPECT_EQ(gated.GetEnableNet(), en);
}

TEST(MqxFrame, ModelListsOfSignals) {
  vorsk::ContextMgr scope;
  vorsk::Design design;
  vorsk::Model* kitModel = vorsk::Model::create(design, "k");
  TestModel t1("one"), t2("two");
  vorsk::Signal* a = t1.input("a", Format::fixed(4, 0, false));
  vorsk::Signal* b = t1.input("b", Format::fixed(4, 0, false));
  vorsk::Signal* c = t2.input("c", Format::fixed(4, 0, false));
  vorsk::Boolean bit;
  // This signal belongs to a vorsk model and has no net; the next one belongs to no model of
  // either kind.
  vorsk::Signal kit(kitModel, nullptr, &bit, "k", "k");
  vorsk::Signal none(nullptr, nullptr, &bit, "n", "n");
  struct Row {
    std::vector<vorsk::Signal*> signals;
    bool validC, validKit;
  };
  // A list is valid only if it is non-empty and all its signals belong to one model of the kind
  // asked for. So {a, c} fails because it spans two models, {a, &kit} fails for both kinds, and a
  // null entry spoils the list.
  const std::vector<Row> rows{
      {{a, b}, true, false},    {{a, c}, false, false},   {{a, &kit}, false, false}, {{&kit, &kit}, false, true},
      {{a, &none}, false, false}, {{&none}, false, false}, {{}, false, false},        {{a, nullptr}, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(validCModels(row.signals), row.validC);
    EXPECT_EQ(validVORSKModels(row.signals), row.validKit);
  }
  // The result keeps one entry per signal in the given order, with null where there is no CModel,
  // even for a null signal.
  const std::vector<CModel*> models = getCModels({a, c, &kit, &none, nullptr});
  EXPECT_EQ(models, (std::vector<CModel*>{t1.model.get(), t2.model.get(), nullptr, nullptr, nullptr}));
  const std::vector<vorsk::Model*> kits = getVORSKModels({a, &kit, &none});
  EXPECT_EQ(kits, (std::vector<vorsk::Model*>{nullptr, kitModel, nullptr}));
  const std::vector<CNet*> nets = getCNets({a, &kit});
  EXPECT_EQ(nets[0], a->getConnection());
  EXPECT_EQ(nets[1], nullptr);
}

TEST(MqxFrame, IdsRecordsAndDeviceFamily) {
  DMFUniqueId first, second;
  EXPECT_NE(first.getId(), second.getId());
  EXPECT_NE(TestNegateCore::classId.getId(), TestMeanCore::classId.getId());
  EXPECT_EQ(TestMeanCore().getTypeId(), TestMeanCore::classId.getId());

  // A default record holds no number and has flag and spare at 2, whereas one built around a
  // number starts with both at 0.
  NumValue blank;
  EXPECT_EQ(blank.fp, nullptr);
  EXPECT_EQ(blank.flag, 2);
  EXPECT_EQ(blank.spare, 2);
  EXPECT_EQ(mpz_sgn(blank.bits.get()), 0);
  mpfr_ptr shared = NumValue::allocateMPFR(10);
  NumValue holder(shared);
  EXPECT_EQ(holder.flag, 0);
  EXPECT_EQ(holder.spare, 0);
  {
    NumValue copy = holder;  // copies the pointer, not the number
    EXPECT_EQ(copy.fp, shared);
  }
  mpfr_set_ui(holder.fp, 3, MPFR_RNDN);  // still alive after the copy died
  EXPECT_EQ(mpfr_get_ui(holder.fp, MPFR_RNDN), 3u);
  // Released once, through holder only, since the copy held the same pointer.
  NumValue::releaseMPFR(holder.fp);

  CFuncUnitFunctionInterface* plain = new TestMeanCore();
  EXPECT_FALSE(plain->m_interfaceFlag);
  // No unit was built around this core, so the test deletes it itself.
  delete plain;

  // The family code of the model's device, -1 without one.
  CModelOptions withDevice(true);
  device::Device* dev = device::deviceFactory.GetDefaultDevice();
  ASSERT_NE(dev, nullptr);
  withDevice.setDevice(dev);
  CModel onDevice(&withDevice, "d");
  auto* core = new TestMeanCore();
  auto* unit = new CMathFunc(&onDevice, "u", core, true);
  // The core is asked only after a unit on this model has been built around it, since its
  // constructor was told nothing of a device.
  EXPECT_EQ(core->getDeviceFamily(), static_cast<int>(dev->GetFamily()));
  EXPECT_EQ(unit->GetDevice(), dev);
  TestModel bare;
  auto* bareCore = new TestMeanCore();
  new CMathFunc(bare.model.get(), "u", bareCore, true);
  EXPECT_EQ(bareCore->getDeviceFamily(), -1);
}

// Interface units: valid and channel first, then the data; components and
// paths.
TEST(MqxFrame, InterfaceUnits) {
  TestModel t("top");
  vorsk::Signal* x = t.input("x", Format::ieee(8, 23));
  vorsk::Signal* y = t.input("y", Format::fixed(5, 1, true));
  // The input signal is passed straight to the output, so the output port must read the very net
  // that the input drives and take over its signed format.
  t.output("q", y);
  const std::vector<CPortIn*>& inputs = t.model->GetInputPorts();
  ASSERT_EQ(inputs.size(), 2u);
  // Valid, channel and a single data port make three.
  EXPECT_EQ(inputs[0]->countOutPorts(), 3);
  EXPECT_EQ(inputs[0]->getOutPort(CPortIn::O_VALID)->getWidth(), 1);
  EXPECT_EQ(inputs[0]->getOutPort(CPortIn::O_CHAN)->getWidth(), 8);
  EXPECT_EQ(inputs[0]->getOutPort(CPortIn::O_DATA0)->GetNet(), x->getConnection());
  EXPECT_TRUE(inputs[0]->getOutPort(CPortIn::O_DATA0)->isIEEE());
  EXPECT_EQ(inputs[1]->lookupComponent("y"), 1);
  EXPECT_EQ(inputs[1]->lookupComponent("nope"), -1);
  EXPECT_EQ(inputs[0]->getUniquePath(), "top/x");
  CPortOut* q = t.model->GetOutputPorts().at(0);
  EXPECT_EQ(q->m_fuType, CFuncUnit::FU_PORTOUT);
  EXPECT_EQ(q->getInPort(CPortOut::I_DATA0)->GetNet(), y->getConnection());
  EXPECT_TRUE(q->getInPort(CPortOut::I_DATA0)->isSigned());
}

} // namespace
