// The kit path of the signal builders beyond the oracle: designs built
// through it written to the design XML file and read back (in the same and
// in a fresh context) and generated to the same core model; two kernels
// through GHDL on their generated benches; names that never collide;
// nothing left half-placed by a refused call; results without bits; the
// hard floating-point queries on a kit model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "device/device.h"
#include "emitkit/generation_impl.h"
#include "emitkit/vorsk_generation.h"
#include "kitpath_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/kit_blocks.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace kitpath_test {

using namespace kitpath;
using mqx::Format;
using vorsk::Signal;

class KitPath : public emitkit_test::GenerationTest {
protected:
  ~KitPath() override { SignalManager::clearCreatedSignals(); }

  static std::string xmlOf(const vorsk::Design& d) {
    vorsk::XMLServices xml;
    std::ostringstream os;
    xml.toXML(os, d);
    EXPECT_TRUE(os.good());
    return os.str();
  }
  static void readXml(const std::string& text, vorsk::Design& d) {
    vorsk::XMLServices xml;
    std::istringstream is(text);
    xml.fromXML(is, d, &vorsk::XMLServices::silentErrorFunc);
    EXPECT_FALSE(is.fail());
  }
  // The VHDL the generation of the design wrote for its model of the name.
  std::string generatedVhdl(vorsk::Design& d, const std::string& model, const kitgen::TempDir& into,
                            CModel** core = nullptr) {
    d.setParam(vorsk::A_GENERATE_OUTPUT_PATH.get(d.getContext()),
               vorsk::ValueRefBase<vorsk::Value>(vorsk::StringValue::get(into.path(), d.getContext())));
    const vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(d);
    m_handles.push_back(handle);
    CModel* made = handle.getCModel(d.getModel(vorsk::StringValue::get(model, d.getContext())));
    EXPECT_NE(made, nullptr);
    if (core) *core = made;
    return made ? kitgen::readFile(into.file(made->GetFileName() + ".vhd")) : std::string();
  }

  std::vector<vorsk::CModelDatabaseHandle> m_handles;
};

// ---------------------------------------------------------------- the design XML file

TEST_F(KitPath, ADesignBuiltThroughTheKitPathReadsBackAndGeneratesTheSame) {
  const KernelCase kernelCase = everyBuilderCase();
  buildUnitDesign(design, kernelCase);
  const std::string text = xmlOf(design);
  vorsk::Design sameContext(ctx);
  readXml(text, sameContext);
  EXPECT_EQ(xmlOf(sameContext), text);
  // The wide constants and table entries keep every bit.
  const vorsk::Model* read = sameContext.getModel(str(kernelCase.name));
  ASSERT_NE(read, nullptr);
  mqx::KitOperator c2, table;
  std::string bad;
  ASSERT_TRUE(mqx::readKitOperator(*read->getBlock(str("c2")), c2, bad)) << bad;
  ASSERT_EQ(c2.values.size(), 1u);
  EXPECT_EQ(mpz_class(c2.values[0].get()), mpz_class("5a5a5a5a5a5a5a5a5a5a5a5a5", 16));
  ASSERT_TRUE(mqx::readKitOperator(*read->getBlock(str("everyBuilder_table")), table, bad)) << bad;
  ASSERT_EQ(table.values.size(), 8u);
  // 3^67 - 7, wrapped into the table's 100 bits.
  mpz_class entry, bound;
  mpz_ui_pow_ui(entry.get_mpz_t(), 3, 67);
  mpz_ui_pow_ui(bound.get_mpz_t(), 2, 100);
  EXPECT_EQ(mpz_class(table.values[7].get()), (entry - 7) % bound);
  EXPECT_GT(mpz_sizeinbase(table.values[7].get(), 2), 64u);

  kitgen::TempDir original, reread, fresh;
  CModel* originalCore = nullptr;
  CModel* rereadCore = nullptr;
  const std::string vhdl = generatedVhdl(design, kernelCase.name, original, &originalCore);
  ASSERT_FALSE(vhdl.empty());
  EXPECT_EQ(generatedVhdl(sameContext, kernelCase.name, reread, &rereadCore), vhdl);
  ASSERT_NE(rereadCore, nullptr);
  EXPECT_GT(expectSameOutputs(*originalCore, *rereadCore, 3), 300);

  // A fresh context knows the layer's block type from the kit's set-up.
  vorsk::ContextMgr freshScope;
  vorsk::Design freshDesign(freshScope.context());
  readXml(text, freshDesign);
  EXPECT_EQ(xmlOf(freshDesign), text);
  CModel* freshCore = nullptr;
  EXPECT_EQ(generatedVhdl(freshDesign, kernelCase.name, fresh, &freshCore), vhdl);
  ASSERT_NE(freshCore, nullptr);
  EXPECT_GT(expectSameOutputs(*originalCore, *freshCore, 4), 300);
}

// ---------------------------------------------------------------- passes

TEST_F(KitPath, ThePassesThatRewriteKitPrimitivesLeaveThePlacedBlocksAlone) {
  const KernelCase kernelCase = fusableCase();
  KitRun kit = buildUnitDesign(design, kernelCase);
  const std::vector<std::string> placed = operatorBlocks(*kit.model);
  // Beside the kernel, the same single-precision product into a sum made of
  // the kit's primitive blocks, on the same inputs.
  vorsk::Block* xIn = kit.model->getBlock(str("xIn"));
  vorsk::Wire* product = prim(kit.model, "primMul", vorsk::A_MULT_BLOCK,
                              {xIn->getWire(num(0L)), xIn->getWire(num(1L))});
  vorsk::Wire* sum = prim(kit.model, "primAdd", vorsk::A_ADD_BLOCK, {product, xIn->getWire(num(2L))});
  kit.model->getBlock(str("outputBlock"))->setParam(str("primSum"), *sum);

  vorsk::generation_internal::runPreCModelGen(design);
  // The primitives became instances of float components (the float
  // decomposition's models, which generation builds through unit
  // factories); the builder blocks are as they were placed.
  for (const vorsk::Block& b : *kit.model)
    for (const vorsk::StaticString* primitive : {&vorsk::A_MULT_BLOCK, &vorsk::A_ADD_BLOCK})
      EXPECT_NE(b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr(), key(*primitive).get_ptr()) << b.getName();
  const vorsk::Block* mul = kit.model->getBlock(str("primMul"));
  ASSERT_NE(mul, nullptr);
  EXPECT_EQ(mul->getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr(), key(vorsk::A_MODEL_BLOCK).get_ptr());
  EXPECT_EQ(operatorBlocks(*kit.model), placed);
}

// ---------------------------------------------------------------- GHDL

class KitPathGhdl : public KitPath, public ::testing::WithParamInterface<int> {};

TEST_P(KitPathGhdl, TheGeneratedCorePassesItsBench) {
  const KernelCase kernelCase = GetParam() == 0 ? everyBuilderCase() : floatAddCase();
  buildUnitDesign(design, kernelCase);
  CModel* core = nullptr;
  ASSERT_FALSE(generatedVhdl(design, kernelCase.name, dir, &core).empty());
  ASSERT_NE(core, nullptr);
  const std::string entity = core->GetFileName();
  EXPECT_TRUE(core->WriteAutomaticKitcoreTestBench());
  core->CloseTestbenchHandles();
  // The kernels gate some nodes by a data input: the expected responses
  // are the cycle simulator's.
  mqx::testing::writeStimulusFiles(*core, dir.path(), mqx::testing::seededStimulus(*core, 120, 31),
                                   mqx::testing::ResponseSource::CycleSimulator);
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      dir.path(), {core->GetFileInModelDir(entity + ".vhd"), core->GetFileInModelDir(entity + "_tb.vhd")},
      entity + "_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Kernels, KitPathGhdl, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
  return std::string(info.param == 0 ? "TablesShiftsAndFloatNodes" : "FloatAdder");
});

// ---------------------------------------------------------------- placing blocks

class KitPathPlacing : public KitPath {
protected:
  KitPathPlacing() {
    kit = vorsk::Model::create(design, "unit");
    vorsk::Block* in = block(kit, "in", vorsk::A_INPUT_BLOCK);
    a = new Signal(kit, wire(in, "a"), &s8, "a", "unit");
    b = new Signal(kit, wire(in, "b"), &u5, "b", "unit");
    en = new Signal(kit, wire(in, "en"), &u1, "en", "unit");
  }
  std::vector<std::string> blockNames() const {
    std::vector<std::string> names;
    for (const vorsk::Block& blk : *kit) names.push_back(blk.getName()->toString());
    return names;
  }

  vorsk::FixedPoint s8{8, 2, true};
  vorsk::FixedPoint u5{5, 0, false};
  vorsk::FixedPoint u1{1, 0, false};
  vorsk::Model* kit = nullptr;
  Signal* a = nullptr;
  Signal* b = nullptr;
  Signal* en = nullptr;
};

TEST_F(KitPathPlacing, NamesNeverCollide) {
  // A block the design had before takes the first name.
  block(kit, "unit_s", vorsk::A_TERMINAL_BLOCK);
  Signal* s1 = add(a, b, nullptr, "s");
  Signal* s2 = add(a, b, en, "s");
  Signal* s3 = add(a, b, nullptr, "s");
  Signal* n1 = inv(a);
  Signal* n2 = inv(a);
  EXPECT_EQ(s1->name(), "s");
  EXPECT_EQ(s2->name(), "s");
  EXPECT_EQ(n1->name(), "unit_inv");
  EXPECT_EQ(n2->name(), "unit_inv_2");
  EXPECT_THAT(blockNames(), ::testing::UnorderedElementsAre("in", "unit_s", "unit_s_2", "unit_s_3", "unit_s_4",
                                                            "unit_inv", "unit_inv_2"));
  // Each result on a wire of its own block; the enable an input of the
  // second sum.
  std::set<const vorsk::GenericConnection*> wires;
  for (Signal* s : {s1, s2, s3, n1, n2}) {
    const auto* w = dynamic_cast<const vorsk::Wire*>(s->getConnection());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(&w->getBlock().getModel(), kit);
    wires.insert(w);
  }
  EXPECT_EQ(wires.size(), 5u);
  const vorsk::Block& second = dynamic_cast<const vorsk::Wire*>(s2->getConnection())->getBlock();
  const vorsk::Port* enablePort = second.getPort(vorsk::A_MQX_PORT_ENABLE.get(ctx));
  ASSERT_NE(enablePort, nullptr);
  EXPECT_EQ(&enablePort->getWire(), en->getConnection());
  EXPECT_EQ(dynamic_cast<const vorsk::Wire*>(s1->getConnection())->getBlock().getPort(vorsk::A_MQX_PORT_ENABLE.get(ctx)),
            nullptr);
  // The retyping builders place a reinterpreting cast each, named apart from
  // the builders' nodes.
  Signal* r1 = CastUnsigned(a, "r");
  vorsk::Signed raw8(8);
  Signal* r2 = reinterpret(a, &raw8, "r");
  const auto* c1 = dynamic_cast<const vorsk::Wire*>(r1->getConnection());
  const auto* c2 = dynamic_cast<const vorsk::Wire*>(r2->getConnection());
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  EXPECT_NE(&c1->getBlock(), &c2->getBlock());
  EXPECT_EQ(c1->getBlock().getParam(vorsk::A_CAST_MODE.get(ctx)).get_ptr(), vorsk::A_CAST_MODE_REINTERP.get(ctx).get_ptr());
  EXPECT_EQ(Format::of(r1->getType()), Format::fixed(8, 2, false));
  EXPECT_EQ(Format::of(r2->getType()), Format::fixed(8, 0, true));
}

// Turns the restriction a refused builder ends with into an exception, so
// that the test can look at the model afterwards.
class ThrowingErrors : public MessageHandler {
public:
  ThrowingErrors() : m_previous(MessageHandlerRegister::errors.GetCurrentHandler()) {
    MessageHandlerRegister::errors.RegisterHandler(this);
  }
  ~ThrowingErrors() override { MessageHandlerRegister::errors.RegisterHandler(m_previous); }
  ThrowingErrors(const ThrowingErrors&) = delete;
  ThrowingErrors& operator=(const ThrowingErrors&) = delete;
  void HandleMessage(const char* text) override { throw std::runtime_error(text); }

private:
  MessageHandler* m_previous;
};

TEST_F(KitPathPlacing, ARefusedCallLeavesTheModelAsItWas) {
  add(a, b, nullptr, "before");
  const std::vector<std::string> before = blockNames();
  vorsk::FixedPoint u3(3, 0, false);
  vorsk::FloatingPoint single(8, 23);
  const std::vector<std::pair<const char*, std::function<void()>>> calls{
      {"range", [&] { range(a, 8, 1); }},
      {"range", [&] { range(a, 3, 1, &u5); }},
      {"mult", [&] { mult(a, new Signal(kit, nullptr, &single, "f", "unit")); }},
      {"table", [&] { table(b, std::vector<std::int64_t>{}, &u3); }},
      {"conc", [&] { conc(a, b, "c", &u3); }},
      {"fpAdd", [&] { fpAdd(a, b); }},
      {"inv", [&] { inv(a, b); }},
      {"leftShift", [&] { leftShift(a, b, -1); }},
  };
  for (const auto& [builder, call] : calls) {
    SCOPED_TRACE(builder);
    std::string message;
    {
      ThrowingErrors errors;
      try {
        call();
      } catch (const std::runtime_error& e) {
        message = e.what();
      }
    }
    EXPECT_THAT(message, ::testing::HasSubstr(std::string(builder) + ":"));
    EXPECT_EQ(blockNames(), before);
  }
}

TEST_F(KitPathPlacing, ResultsWithoutBitsHaveNoWireAndReadAsNothing) {
  Signal* none = range(b, 2, 3, nullptr, "none");
  EXPECT_EQ(none->getConnection(), nullptr);
  EXPECT_EQ(Format::of(none->getType()).width(), 0);
  // The block is placed (its name taken), without a wire.
  const vorsk::Block* placed = kit->getBlock(vorsk::StringValue::get("unit_none", ctx));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->getWireCount(), 0u);
  // As an operand it leaves its input open and keeps its format.
  Signal* joined = conc(b, none, "joined");
  const vorsk::Block& join = dynamic_cast<const vorsk::Wire*>(joined->getConnection())->getBlock();
  EXPECT_EQ(join.port_size(), 1u);
  mqx::KitOperator op;
  std::string bad;
  ASSERT_TRUE(mqx::readKitOperator(join, op, bad)) << bad;
  EXPECT_EQ(op.operands, (std::vector<Format>{Format::fixed(5, 0, false), Format::fixed(0, 0, false)}));
  EXPECT_EQ(Format::of(joined->getType()), Format::fixed(5, 0, false));
  // Retyping it makes no block.
  const std::size_t blocks = kit->size();
  Signal* signedNone = CastSigned(none);
  EXPECT_EQ(signedNone->getConnection(), nullptr);
  EXPECT_EQ(kit->size(), blocks);
}

TEST_F(KitPathPlacing, TheHardFloatingPointQueriesReadTheKitModelsSettings) {
  EXPECT_FALSE(hardFPEnabledOnModel(kit)) << "no device";
  EXPECT_FALSE(deviceSupportsSPMultAdd(kit));
  set(kit, vorsk::A_SYNTH_DEVICE_FAMILY, str("Helvane IV"));
  set(kit, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
  CModelOptions options(true);
  options.setDevice(device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto"));
  CModel twin(&options, "twin");
  EXPECT_EQ(deviceSupportsSPMultAdd(kit), deviceSupportsSPMultAdd(&twin));
  EXPECT_FALSE(hardFPEnabledOnModel(kit)) << "hard floating point is not enabled";
  set(kit, vorsk::A_SYNTH_DEVICE_ENABLE_HARDFP, vorsk::A_TRUE);
  options.setOptionValue(floatOption::enableHardFP, 1);
  EXPECT_EQ(hardFPEnabledOnModel(kit), hardFPEnabledOnModel(&twin));
}

} // namespace kitpath_test
