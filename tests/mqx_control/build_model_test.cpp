// The library IP model dispatch and its builders: the builder table, the
// synthesis models of subsystem nodes, the three messages, nodes that
// already hold a model, registration in the model cache, and what each
// builder reads and hands to the generation layer's model classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "build_model.h"
#include "matlab/fi_object.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/options.h"
#include "mqx_common/synth.h"
#include "mqx_control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/install.h"
#include "temp_dir.h"
#include "tree_fixture.h"
#include "util/zarn_assert.h"

namespace {

using namespace mctl_test;

// Readers of the arguments the model classes keep (protected members,
// reached through pointers to members named in a derived class).
struct ScaleFields : CScaleBlock {
  static int flag(const CScaleBlock& m) { return m.*(&ScaleFields::m_flag); }
  static RNDMODE rounding(const CScaleBlock& m) { return m.*(&ScaleFields::m_rounding); }
  static SATMODE saturation(const CScaleBlock& m) { return m.*(&ScaleFields::m_saturation); }
  static int inputFraction(const CScaleBlock& m) { return m.*(&ScaleFields::m_inputFraction); }
  static int outputFraction(const CScaleBlock& m) { return m.*(&ScaleFields::m_outputFraction); }
  static const std::vector<double>& shifts(const CScaleBlock& m) { return m.*(&ScaleFields::m_shifts); }
};
struct MixerFields : CMixer {
  static std::vector<int> all(const CMixer& m) {
    return {m.*(&MixerFields::m_dataWires), m.*(&MixerFields::m_sinWires), m.*(&MixerFields::m_dataWidth),
            m.*(&MixerFields::m_sinWidth), m.*(&MixerFields::m_outputWidth)};
  }
};
struct ComplexMixerFields : CMixerComplex {
  static std::vector<int> all(const CMixerComplex& m) {
    return {m.*(&ComplexMixerFields::m_dataWires), m.*(&ComplexMixerFields::m_sinWires),
            m.*(&ComplexMixerFields::m_dataWidth), m.*(&ComplexMixerFields::m_sinWidth),
            m.*(&ComplexMixerFields::m_outputWidth)};
  }
};
struct ChanViewFields : CChanView {
  static std::vector<int> all(const CChanView& m) {
    return {m.*(&ChanViewFields::m_inputWidth), m.*(&ChanViewFields::m_inputSigned) ? 1 : 0,
            m.*(&ChanViewFields::m_inputWires), m.*(&ChanViewFields::m_channels),
            m.*(&ChanViewFields::m_outputsValid) ? 1 : 0};
  }
  static const std::vector<double>& selected(const CChanView& m) { return m.*(&ChanViewFields::m_selected); }
};
struct FirFields : CFIRBase {
  static std::vector<double> numbers(const CFIRBase& m) {
    return {double(m.*(&FirFields::m_channels)), m.*(&FirFields::m_inputRate), double(m.*(&FirFields::m_taps)),
            double(m.*(&FirFields::m_interpolation)), double(m.*(&FirFields::m_decimation)),
            double(m.*(&FirFields::m_size)), double(m.*(&FirFields::m_type)), double(m.*(&FirFields::m_bands)),
            double(m.*(&FirFields::m_sets)), double(m.*(&FirFields::m_inputWidth)),
            double(m.*(&FirFields::m_inputFraction)), double(m.*(&FirFields::m_coefficientWidth)),
            double(m.*(&FirFields::m_coefficientFraction)), double(m.*(&FirFields::m_address)),
            double(m.*(&FirFields::m_readBack)), double(m.*(&FirFields::m_writeable)), double(m.*(&FirFields::m_flag)),
            double(m.*(&FirFields::m_exposeBus)), double(m.*(&FirFields::m_reconfigurable))};
  }
  static const std::string& busName(const CFIRBase& m) { return m.*(&FirFields::m_busName); }
  static const Vector& coefficients(const CFIRBase& m) { return m.*(&FirFields::m_coefficients); }
  static const std::vector<std::vector<int>>& reconfiguration(const CFIRBase& m) {
    return m.*(&FirFields::m_reconfiguration);
  }
  static std::pair<int, int> symmetry(const CFIRBase& m) {
    return {m.*(&FirFields::m_type), m.*(&FirFields::m_size)};
  }
};
struct NcoFields : CNCO {
  static std::vector<int> all(const CNCO& m) {
    return {m.channels(), m.numBanks, m.valuesPerCycle, m.accumulatorWidth(), m.tableSize(), m.outputWidth(),
            m.readBack ? 1 : 0, m.writeable ? 1 : 0, m.*(&NcoFields::m_flag) ? 1 : 0, m.exposeBus ? 1 : 0,
            m.*(&NcoFields::m_constant) ? 1 : 0, m.*(&NcoFields::m_baseAddress)};
  }
  static const std::vector<double>& increments(const CNCO& m) { return m.*(&NcoFields::m_increments); }
  static const std::string& busName(const CNCO& m) { return m.*(&NcoFields::m_busName); }
};

// A library block of the model (the stand-in S-function) whose parameters
// the builders read by path.
simhost::SFunctionBlock& addLibraryBlock(simhost::Model& m, const std::string& path, const std::string& modelName) {
  return m.addSFunction(path, "sfc_test_prim", {"'L'", "0", "0"})
      .maskType(product(modelName))
      .referenceBlock("advanced_lib/" + modelName)
      .functionName("mqx_" + modelName);
}

// A compiled design whose library blocks a test adds under top/dut, with
// the tree created; builders run on nodes made for those blocks.
struct Dispatch {
  simhost::Model m{"top"};
  std::unique_ptr<TreeRun> run;
  std::vector<std::unique_ptr<TModelBlock>> loose;

  explicit Dispatch(const std::function<void(simhost::Model&)>& add) {
    addDesign(m);
    m.addSubsystem("top/dut");
    add(m);
    run = std::make_unique<TreeRun>(m);
    EXPECT_EQ(run->problem(), "");
    matlab::testing::addFiFunction(run->sim.host());
    EXPECT_EQ(run->create(), 0);
  }
  CModelCache& cache() const { return *run->cache; }
  TSubSystemBlock* dut() const { return dynamic_cast<TSubSystemBlock*>(run->node("top/dut")); }
  // A node of a library block with ports of the given (wires, bits,
  // fraction, signed), placed under top/dut (not placed: the caller owns it).
  struct Port {
    int wires, bits, fraction;
    bool isSigned;
  };
  TModelBlock* node(const std::string& path, const std::string& modelName, const std::vector<Port>& inputs,
                    const std::vector<Port>& outputs, bool place = false) {
    auto* n = new TModelBlock(TBlock::getBaseName(path.c_str()), run->control, "advanced_lib", modelName.c_str(),
                              path.c_str(), dut());
    for (const Port& p : inputs) setPort(n->addInputPort(""), p);
    for (const Port& p : outputs) setPort(n->addOutputPort(""), p);
    if (place) dut()->AddBlock(n);
    else loose.emplace_back(n);
    return n;
  }
  static void setPort(TPort* port, const Port& p) {
    port->m_vecWidth = p.wires;
    port->m_bitWidth = p.bits;
    port->m_fracWidth = p.fraction;
    port->m_signed = p.isSigned;
  }
  BuildModelInfo info(TModelBlock* n) {
    return BuildModelInfo{n, run->S, n->FindModelOptions(), "model_" + std::string(n->get_name()), true, ""};
  }
  void walk() { run->top()->ApplyToAllBlocks(buildBlockModel, run->S); }
  std::string status() const {
    const char* s = ssGetErrorStatus(run->S);
    return s ? s : "";
  }
};

// Errors of the util printf as exceptions, as the control block's guard
// turns them, while it lives.
class ThrowingErrors : public MessageHandler {
public:
  ThrowingErrors() : m_previous(MessageHandlerRegister::errors.GetCurrentHandler()) {
    MessageHandlerRegister::errors.RegisterHandler(this);
  }
  ~ThrowingErrors() override { MessageHandlerRegister::errors.RegisterHandler(m_previous); }
  void HandleMessage(const char* text) override { throw std::runtime_error(text); }

private:
  MessageHandler* m_previous;
};

TEST(ModelDispatch, TheTableHoldsItsThirteenNamesOnce) {
  const auto& table = modelBuilderTable();
  const std::map<std::string, ModelBuilder> expected = {
      {"DecimatingCIC", buildDecimatingCIC},        {"Interpolating CIC", buildInterpolatingCIC},
      {"Single Rate FIR", buildSingleRateFIR},      {"Interpolating FIR", buildInterpolatingFIR},
      {"Decimating FIR", buildDecimatingFIR},       {"Fractional FIR", buildFractionalFIR},
      {"Scale", buildScale},                        {"Mixer", buildMixer},
      {"ComplexMixer", buildComplexMixer},          {"NCO", buildNCO},
      {"Channel Viewer", buildChannelViewer},       {"Reciprocal", buildReciprocal},
      {"Divide", buildDivide}};
  EXPECT_EQ(table, expected);
  EXPECT_EQ(table.count("Decimating CIC"), 0u);
  EXPECT_EQ(table.count("InterpolatingCIC"), 0u);
  EXPECT_EQ(table.count("scale"), 0u);
  // Walks do not refill it.
  Dispatch d([](simhost::Model&) {});
  d.walk();
  d.walk();
  EXPECT_EQ(&modelBuilderTable(), &table);
  EXPECT_EQ(table, expected);
}

// A scale block with settings its model accepts.
void addScale(simhost::Model& m, const std::string& path) {
  addLibraryBlock(m, path, "Scale")
      .param("rndmethod", "truncate")
      .param("satmethod", "Symmetric")
      .param("shift_vec", "[0 1 2 3]")
      .param("wideSimulation", "on");
}

TEST(ModelDispatch, SubsystemsGetSynthesisModelsAndLibraryBlocksTheirModels) {
  Dispatch d([](simhost::Model& m) {
    addPrimitive(m, "top/dut/synth", "SynthInfo", 0, 0).param("style", "1").param("bitAccurate", "on");
    m.addSubsystem("top/dut/inner");
    m.addSubsystem("top/skip").maskType(product("Ignored Block"));
    m.addSubsystem("top/skip/below");
    addScale(m, "top/dut/scale");
  });
  auto* scaleNode = dynamic_cast<TModelBlock*>(d.run->node("top/dut/scale"));
  ASSERT_NE(scaleNode, nullptr);
  // Compiled ports are unset here: give the scale its formats.
  Dispatch::setPort(scaleNode->m_inputs.empty() ? scaleNode->addInputPort("") : scaleNode->m_inputs[0], {2, 16, 8, true});
  Dispatch::setPort(scaleNode->m_outputs.empty() ? scaleNode->addOutputPort("") : scaleNode->m_outputs[0], {2, 12, 4, true});
  d.walk();
  EXPECT_EQ(d.status(), "");

  // Subsystems: a CSynth of the node's style and bit-accurate setting.
  auto* dutModel = dynamic_cast<CSynth*>(d.cache().find("top/dut"));
  ASSERT_NE(dutModel, nullptr);
  EXPECT_EQ(d.dut()->GetModel(), dutModel);
  EXPECT_EQ(dutModel->GetName(), "top_dut");
  EXPECT_EQ(dutModel->getSynthesisStyle(), 1);
  EXPECT_TRUE(dutModel->getWideSimulation());
  EXPECT_EQ(dutModel->GetSimulinkPath(), "top/dut");
  auto* inner = dynamic_cast<CSynth*>(d.cache().find("top/dut/inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_FALSE(inner->getWideSimulation());
  EXPECT_NE(d.cache().find("top"), nullptr);
  // The ignored subsystem gets none, and is not registered.
  auto* skip = dynamic_cast<TSubSystemBlock*>(d.run->node("top/skip"));
  ASSERT_NE(skip, nullptr);
  EXPECT_FALSE(skip->HasModel());
  EXPECT_EQ(d.cache().find("top/skip"), nullptr);

  // The library block: its builder's model, generated, registered, made
  // and placed under its subsystem's model.
  auto* scale = dynamic_cast<CScaleBlock*>(d.cache().find("top/dut/scale"));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scaleNode->GetModel(), scale);
  EXPECT_EQ(scale->GetName(), "top_dut_scale");
  EXPECT_EQ(scale->GetSimulinkPath(), "top/dut/scale");
  EXPECT_TRUE(scale->IsMade());
  const auto& subs = dutModel->GetSubModels();
  EXPECT_EQ(std::count(subs.begin(), subs.end(), scale), 1);
  // New models switch the options to flat files with the top's name.
  const CModelOptions* options = d.dut()->FindModelOptions();
  EXPECT_TRUE(options->getCreateFlatFileStructure());
  EXPECT_EQ(options->getDesignName(), "top");
}

TEST(ModelDispatch, MessagesForTheUserBecomeTheErrorStatusAndTheWalkGoesOn) {
  Dispatch d([](simhost::Model& m) {
    addScale(m, "top/dut/scale");
    addLibraryBlock(m, "top/dut/odd1", "Decimating CIC");
    addLibraryBlock(m, "top/dut/odd2", "InterpolatingCIC");
  });
  auto* scaleNode = dynamic_cast<TModelBlock*>(d.run->node("top/dut/scale"));
  ASSERT_NE(scaleNode, nullptr);
  Dispatch::setPort(scaleNode->m_inputs.empty() ? scaleNode->addInputPort("") : scaleNode->m_inputs[0], {1, 16, 8, true});
  Dispatch::setPort(scaleNode->m_outputs.empty() ? scaleNode->addOutputPort("") : scaleNode->m_outputs[0], {1, 16, 8, true});
  // The two unknown names come before the scale in the walk.
  auto& blocks = const_cast<std::vector<TBlock*>&>(d.dut()->GetBlocks());
  std::stable_partition(blocks.begin(), blocks.end(), [](TBlock* b) { return b->m_name != "scale"; });
  d.walk();
  EXPECT_EQ(d.status(), "Failed to allocate memory for InterpolatingCIC, unable to build");
  EXPECT_EQ(d.cache().find("top/dut/odd1"), nullptr);
  EXPECT_EQ(d.cache().find("top/dut/odd2"), nullptr);
  EXPECT_NE(d.cache().find("top/dut/scale"), nullptr);

  // Without a Signals block above it.
  TSubSystemBlock loneSystem("top/dut", d.run->control, "top/dut", nullptr, false, 0, nullptr);
  auto* lone = new TModelBlock("scale", d.run->control, "advanced_lib", "Scale", "top/dut/scale", &loneSystem);
  loneSystem.AddBlock(lone);
  buildBlockModel(lone, d.run->S);
  EXPECT_EQ(d.status(), "Block 'top/dut/scale' has no enclosing Signals Block - add one\n");
  EXPECT_FALSE(lone->HasModel());

  // Without a control object in the cache.
  CModelCache empty(vorsk::ContextMgr::get());
  ssSetUserData(ssGetRootSS(d.run->S), &empty);
  buildBlockModel(lone, d.run->S);
  ssSetUserData(ssGetRootSS(d.run->S), d.run->cache);
  EXPECT_EQ(d.status(), "Block 'top/dut/scale': No control block found\n");
  EXPECT_EQ(empty.size(), 0u);
}

TEST(ModelDispatch, ANodeWithAModelKeepsItAndIsStillRegistered) {
  Dispatch d([](simhost::Model& m) { addScale(m, "top/dut/scale"); });
  TModelBlock* n = d.node("top/dut/scale", "Scale", {{1, 16, 8, true}}, {{1, 16, 8, true}});
  CModelOptions* options = n->FindModelOptions();
  options->setCreateFlatFileStructure(false);
  options->setDesignName("kept");
  const double shifts[] = {0};
  auto* held = new CScaleBlock(options, "held", 1, 2, 16, 16, 8, 8, CScaleBlock::RND_BIASED, CScaleBlock::SAT_NONE, 1,
                               shifts);
  n->SetModel(held);
  buildBlockModel(n, d.run->S);
  EXPECT_EQ(d.status(), "");
  EXPECT_EQ(n->GetModel(), held);
  EXPECT_EQ(d.cache().find("top/dut/scale"), held);
  EXPECT_EQ(held->GetSimulinkPath(), "top/dut/scale");
  // No builds, and the options are left alone.
  EXPECT_FALSE(held->IsMade());
  EXPECT_FALSE(options->getCreateFlatFileStructure());
  EXPECT_EQ(options->getDesignName(), "kept");
}

TEST(ModelLibraryAndHelp, LibraryFromTheFunctionNameAndHelpOnlyWhenInstalled) {
  Dispatch d([](simhost::Model& m) { addScale(m, "top/dut/scale"); });
  const double shifts[] = {0};
  CScaleBlock model(d.run->control->m_modelOptions, "m", 1, 2, 16, 16, 8, 8, CScaleBlock::RND_BIASED,
                    CScaleBlock::SAT_NONE, 1, shifts);
  model.SetHelpPath("before.html");
  setModelLibraryAndHelp(&model, "top/dut/scale");
  EXPECT_EQ(model.GetLibrary(), findInstall("mqx_Scale"));
  EXPECT_EQ(model.GetHelpPath(), "before.html");
  // With an installed page under the install root.
  TempDir root;
  std::filesystem::create_directories(root.path() / "help");
  std::filesystem::create_directories(root.path() / "lib" / "mex");
  { std::ofstream(root.path() / "help" / "CScaleBlock_help.html") << "help"; }
  { std::ofstream(root.path() / "lib" / "mex" / "mqx_Scale") << "lib"; }
  sfunc_test::ScopedEnv env("FABRIX_ROOTDIR", root.path().string().c_str());
  setModelLibraryAndHelp(&model, "top/dut/scale");
  EXPECT_EQ(model.GetLibrary(), (root.path() / "lib" / "mex" / "mqx_Scale").string());
  EXPECT_EQ(model.GetHelpPath(), (root.path() / "help" / "CScaleBlock_help.html").string());
}

} // namespace
