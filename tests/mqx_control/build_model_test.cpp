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
#include "vorsk/signal.h"

namespace {

using namespace mctl_test;

// Readers of the arguments the model classes keep (protected members,
// reached through pointers to members named in a derived class).
struct ScaleFields : CScaleBlock {
  // The pointer is named through ScaleFields, which C++ requires for access to a protected member,
  // but its type is a pointer to a member of CScaleBlock. It therefore applies to any CScaleBlock
  // without a cast. Making the member private would stop this from compiling.
  static int flag(const CScaleBlock& m) { return m.*(&ScaleFields::m_flag); }
  static RNDMODE rounding(const CScaleBlock& m) { return m.*(&ScaleFields::m_rounding); }
  static SATMODE saturation(const CScaleBlock& m) { return m.*(&ScaleFields::m_saturation); }
  static int inputFraction(const CScaleBlock& m) { return m.*(&ScaleFields::m_inputFraction); }
  static int outputFraction(const CScaleBlock& m) { return m.*(&ScaleFields::m_outputFraction); }
  // Returns a reference into the model, so it must not be used after the model is deleted.
  static const std::vector<double>& shifts(const CScaleBlock& m) { return m.*(&ScaleFields::m_shifts); }
};
struct MixerFields : CMixer {
  // The order is data wires, sine wires, data width, sine width, output width; the expected lists
  // in the mixer test follow it.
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
  // The two flags become 1 or 0 so that one integer list can hold the settings: {14, 0, 2, 6, 1}
  // is 14 bits, unsigned, 2 wires, 6 channels, outputs valid.
  static std::vector<int> all(const CChanView& m) {
    return {m.*(&ChanViewFields::m_inputWidth), m.*(&ChanViewFields::m_inputSigned) ? 1 : 0,
            m.*(&ChanViewFields::m_inputWires), m.*(&ChanViewFields::m_channels),
            m.*(&ChanViewFields::m_outputsValid) ? 1 : 0};
  }
  static const std::vector<double>& selected(const CChanView& m) { return m.*(&ChanViewFields::m_selected); }
};
struct FirFields : CFIRBase {
  // The tests read this list by position: 2 is the coefficient count, 8 the set count, 11 and 12
  // the coefficient word and fraction, 14 and 15 read and write, 18 reconfiguration. Inserting a
  // value shifts these indexes. The elements are doubles because the input rate can be a fraction
  // such as 12.5.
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
  // Type comes first here, while numbers() lists the size at position 5 before the type at
  // position 6.
  static std::pair<int, int> symmetry(const CFIRBase& m) {
    return {m.*(&FirFields::m_type), m.*(&FirFields::m_size)};
  }
};
struct NcoFields : CNCO {
  // Positions 6 and 7 are the read and write flags and 10 is the constant mode; the bus flag test
  // picks them by index, so new values belong at the end.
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
  // The function name is "mqx_" plus the model name, and the library lookup test depends on it.
  // The returned reference lets a test chain the parameters that its builder reads.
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
  // Owns the nodes made by node() that were not placed in the tree.
  std::vector<std::unique_ptr<TModelBlock>> loose;

  // The caller's blocks are added before the run is made from the model, since the run compiles
  // what it finds. EXPECT is used because the ASSERT macros cannot return from a constructor, so a
  // failed setup still reaches the test body.
  explicit Dispatch(const std::function<void(simhost::Model&)>& add) {
    addDesign(m);
    m.addSubsystem("top/dut");
    add(m);
    run = std::make_unique<TreeRun>(m);
    EXPECT_EQ(run->problem(), "");
    // Has to be in place before a FIR builder evaluates a coefficient expression such as "fi([1 2
    // 3], 0, 8, 0)".
    matlab::testing::addFiFunction(run->sim.host());
    EXPECT_EQ(run->create(), 0);
  }
  // The models made go with the run; the signals their datapaths
  // registered are freed after them.
  ~Dispatch() {
    // Loose nodes were constructed with run->control and with the dut node as parent, so they are
    // deleted while the run still holds both.
    loose.clear();
    run.reset();
    SignalManager::clearCreatedSignals();
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  CModelCache& cache() const { return *run->cache; }
  // Looks the node up anew and gives null if the tree has no subsystem at that path.
  TSubSystemBlock* dut() const { return dynamic_cast<TSubSystemBlock*>(run->node("top/dut")); }
  // A node of a library block with ports of the given (wires, bits,
  // fraction, signed), placed under top/dut (not placed: the caller owns it).
  struct Port {
    int wires, bits, fraction;
    bool isSigned;
  };
  // Makes an additional node for the path, separate from the one the tree already has. Builders
  // read parameters by path, so both see the same block settings, but the ports given here belong
  // to the new node alone.
  TModelBlock* node(const std::string& path, const std::string& modelName, const std::vector<Port>& inputs,
                    const std::vector<Port>& outputs, bool place = false) {
    auto* n = new TModelBlock(TBlock::getBaseName(path.c_str()), run->control, "advanced_lib", modelName.c_str(),
                              path.c_str(), dut());
    for (const Port& p : inputs) setPort(n->addInputPort(""), p);
    for (const Port& p : outputs) setPort(n->addOutputPort(""), p);
    // Exactly one owner takes the node: the dut subsystem or the loose list. A test must not
    // delete the returned pointer itself.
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
  // Starts with ok true and an empty message; a builder reports a refusal by changing both. The
  // name "model_" plus the block name lets a test see that the builder passes on the name it was
  // given.
  BuildModelInfo info(TModelBlock* n) {
    return BuildModelInfo{n, run->S, n->FindModelOptions(), "model_" + std::string(n->get_name()), true, ""};
  }
  // Visits the nodes of the created tree, so loose nodes are not reached and have to be handed to
  // buildBlockModel directly.
  void walk() { run->top()->ApplyToAllBlocks(buildBlockModel, run->S); }
  // A null status means no error and is turned into an empty string, which a std::string could not
  // be built from directly.
  std::string status() const {
    const char* s = ssGetErrorStatus(run->S);
    return s ? s : "";
  }
};

// Errors of the util printf as exceptions, as the control block's guard
// turns them, while it lives.
class ThrowingErrors : public MessageHandler {
public:
  // Remembers the handler in force before replacing it. Objects of this class must therefore end
  // in the reverse order of their creation, or an outdated handler would be put back.
  ThrowingErrors() : m_previous(MessageHandlerRegister::errors.GetCurrentHandler()) {
    MessageHandlerRegister::errors.RegisterHandler(this);
  }
  ~ThrowingErrors() override { MessageHandlerRegister::errors.RegisterHandler(m_previous); }
  // The exception carries its own copy of the text and unwinds through the code that reported the
  // error, so nothing after that report runs.
  void HandleMessage(const char* text) override { throw std::runtime_error(text); }

private:
  MessageHandler* m_previous;
};

// Comparing whole maps checks the names, the builder behind each name and the absence of extra
// entries in one step.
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
  // The lookup is by exact text. The table writes "DecimatingCIC" as one word and "Interpolating
  // CIC" as two, so the other spelling of either name is not found, nor is "scale" in lower case.
  EXPECT_EQ(table.count("Decimating CIC"), 0u);
  EXPECT_EQ(table.count("InterpolatingCIC"), 0u);
  EXPECT_EQ(table.count("scale"), 0u);
  // Walks do not refill it.
  Dispatch d([](simhost::Model&) {});
  d.walk();
  d.walk();
  // The table is held by reference, so the equal address shows that it is still the same object
  // and the next comparison sees anything the walks might have added.
  EXPECT_EQ(&modelBuilderTable(), &table);
  EXPECT_EQ(table, expected);
}

// A scale block with settings its model accepts.
void addScale(simhost::Model& m, const std::string& path) {
  // The parameter texts differ in case on purpose of no kind that matters here: the scale builder
  // test shows that "truncate" and "Truncate" give the same mode.
  addLibraryBlock(m, path, "Scale")
      .param("rndmethod", "truncate")
      .param("satmethod", "Symmetric")
      .param("shift_vec", "[0 1 2 3]")
      .param("wideSimulation", "on");
}

// Covers a full walk over a tree with four kinds of node: a subsystem with synthesis settings, one
// without, an ignored one and a library block.
TEST(ModelDispatch, SubsystemsGetSynthesisModelsAndLibraryBlocksTheirModels) {
  Dispatch d([](simhost::Model& m) {
    // The settings sit in a block inside the subsystem, and the subsystem's model takes them over:
    // style "1" and bitAccurate "on" are checked on the model of top/dut below.
    addPrimitive(m, "top/dut/synth", "SynthInfo", 0, 0).param("style", "1").param("bitAccurate", "on");
    m.addSubsystem("top/dut/inner");
    m.addSubsystem("top/skip").maskType(product("Ignored Block"));
    m.addSubsystem("top/skip/below");
    addScale(m, "top/dut/scale");
  });
  // The node of the tree is needed here, because the walk would not visit one made by d.node().
  auto* scaleNode = dynamic_cast<TModelBlock*>(d.run->node("top/dut/scale"));
  ASSERT_NE(scaleNode, nullptr);
  // Compiled ports are unset here: give the scale its formats.
  Dispatch::setPort(scaleNode->m_inputs.empty() ? scaleNode->addInputPort("") : scaleNode->m_inputs[0], {2, 16, 8, true});
  Dispatch::setPort(scaleNode->m_outputs.empty() ? scaleNode->addOutputPort("") : scaleNode->m_outputs[0], {2, 12, 4, true});
  // The ports must have their formats by now, since the scale's model is built from them during
  // the walk.
  d.walk();
  EXPECT_EQ(d.status(), "");

  // Subsystems: a CSynth of the node's style and bit-accurate setting.
  auto* dutModel = dynamic_cast<CSynth*>(d.cache().find("top/dut"));
  ASSERT_NE(dutModel, nullptr);
  EXPECT_EQ(d.dut()->GetModel(), dutModel);
  // The model name is the path with '/' replaced by '_', so top/dut becomes top_dut.
  EXPECT_EQ(dutModel->GetName(), "top_dut");
  EXPECT_EQ(dutModel->getSynthesisStyle(), 1);
  // Follows bitAccurate "on" of the block inside; the inner subsystem has no such block and gives
  // false below.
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
  // Node and cache share one object, so a change made through either is seen through the other.
  EXPECT_EQ(scaleNode->GetModel(), scale);
  EXPECT_EQ(scale->GetName(), "top_dut_scale");
  EXPECT_EQ(scale->GetSimulinkPath(), "top/dut/scale");
  EXPECT_TRUE(scale->IsMade());
  const auto& subs = dutModel->GetSubModels();
  // A count of exactly one also rules out that the walk adds the model to its subsystem twice.
  EXPECT_EQ(std::count(subs.begin(), subs.end(), scale), 1);
  // New models switch the options to flat files with the top's name.
  const CModelOptions* options = d.dut()->FindModelOptions();
  // The node's options are changed by the dispatch itself; the next test but one shows that they
  // stay as they were when a node already holds a model.
  EXPECT_TRUE(options->getCreateFlatFileStructure());
  EXPECT_EQ(options->getDesignName(), "top");
}

TEST(ModelDispatch, MessagesForTheUserBecomeTheErrorStatusAndTheWalkGoesOn) {
  // The two unknown names come before the scale in the walk.
  Dispatch d([](simhost::Model& m) {
    // Neither name is a key of the builder table: each uses the word spacing that the table has
    // for the other CIC.
    addLibraryBlock(m, "top/dut/odd1", "Decimating CIC");
    addLibraryBlock(m, "top/dut/odd2", "InterpolatingCIC");
    addScale(m, "top/dut/scale");
  });
  auto* scaleNode = dynamic_cast<TModelBlock*>(d.run->node("top/dut/scale"));
  ASSERT_NE(scaleNode, nullptr);
  Dispatch::setPort(scaleNode->m_inputs.empty() ? scaleNode->addInputPort("") : scaleNode->m_inputs[0], {1, 16, 8, true});
  Dispatch::setPort(scaleNode->m_outputs.empty() ? scaleNode->addOutputPort("") : scaleNode->m_outputs[0], {1, 16, 8, true});
  const auto& blocks = d.dut()->GetBlocks();
  // With the scale as last child, both failures lie behind the walk when it gets there, so finding
  // the scale's model proves that it went on.
  ASSERT_EQ(blocks.back(), scaleNode);
  d.walk();
  // The status keeps the latest message, so the one for the first unknown name has been replaced.
  // The successful build of the scale afterwards does not clear it.
  EXPECT_EQ(d.status(), "Failed to allocate memory for InterpolatingCIC, unable to build");
  EXPECT_EQ(d.cache().find("top/dut/odd1"), nullptr);
  EXPECT_EQ(d.cache().find("top/dut/odd2"), nullptr);
  EXPECT_NE(d.cache().find("top/dut/scale"), nullptr);

  // Without a Signals block above it.
  TSubSystemBlock loneSystem("top/dut", d.run->control, "top/dut", nullptr, false, 0, nullptr);
  // The node is declared after the system it points to as parent, so it is destroyed first.
  auto owned = std::make_unique<TModelBlock>("scale", d.run->control, "advanced_lib", "Scale", "top/dut/scale",
                                             &loneSystem);
  TModelBlock* lone = owned.get();
  buildBlockModel(lone, d.run->S);
  EXPECT_EQ(d.status(), "Block 'top/dut/scale' has no enclosing Signals Block - add one\n");
  EXPECT_FALSE(lone->HasModel());

  // Without a control object in the cache.
  CModelCache empty(vorsk::ContextMgr::get());
  // Exchanges the cache for an empty one that has no control object. It is a local variable, so
  // the original must be put back before the scope ends.
  ssSetUserData(ssGetRootSS(d.run->S), &empty);
  buildBlockModel(lone, d.run->S);
  ssSetUserData(ssGetRootSS(d.run->S), d.run->cache);
  // The node still has no Signals block above it, yet this message appears, so the control object
  // is looked for first.
  EXPECT_EQ(d.status(), "Block 'top/dut/scale': No control block found\n");
  // A block that fails this early leaves nothing behind in the cache.
  EXPECT_EQ(empty.size(), 0u);
}

// Registration and building are separate steps: a held model skips the building but still gets its
// cache entry and its Simulink path.
TEST(ModelDispatch, ANodeWithAModelKeepsItAndIsStillRegistered) {
  Dispatch d([](simhost::Model& m) { addScale(m, "top/dut/scale"); });
  TModelBlock* n = d.node("top/dut/scale", "Scale", {{1, 16, 8, true}}, {{1, 16, 8, true}});
  CModelOptions* options = n->FindModelOptions();
  // Both options are given values that building a new model would overwrite with flat files and
  // the name "top", so any build would be noticed.
  options->setCreateFlatFileStructure(false);
  options->setDesignName("kept");
  const double shifts[] = {0};
  // Built by hand and never made, so IsMade() below stays false unless the dispatch makes it.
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
  // A marker value: without an installed page the path has to stay as it is, instead of being
  // cleared or set to a file that does not exist.
  model.SetHelpPath("before.html");
  setModelLibraryAndHelp(&model, "top/dut/scale");
  // "mqx_Scale" is the function name that addLibraryBlock gave the block, and the library is what
  // findInstall returns for it.
  EXPECT_EQ(model.GetLibrary(), findInstall("mqx_Scale"));
  EXPECT_EQ(model.GetHelpPath(), "before.html");
  // With an installed page under the install root.
  TempDir root;
  std::filesystem::create_directories(root.path() / "help");
  std::filesystem::create_directories(root.path() / "lib" / "mex");
  { std::ofstream(root.path() / "help" / "CScaleBlock_help.html") << "help"; }
  { std::ofstream(root.path() / "lib" / "mex" / "mqx_Scale") << "lib"; }
  // Declared after the temporary directory, so the variable is restored before the directory is
  // removed.
  sfunc_test::ScopedEnv env("FABRIX_ROOTDIR", root.path().string().c_str());
  setModelLibraryAndHelp(&model, "top/dut/scale");
  EXPECT_EQ(model.GetLibrary(), (root.path() / "lib" / "mex" / "mqx_Scale").string());
  // The page's file name is the model's class name followed by "_help.html".
  EXPECT_EQ(model.GetHelpPath(), (root.path() / "help" / "CScaleBlock_help.html").string());
}


// ---------------------------------------------------------------------------
// Builders

TEST(ScaleBuilder, RoundingSaturationShiftsAndWideSimulation) {
  // The texts vary in case between the rows, for instance "Truncate", "truncate" and "UNBIASED",
  // to show that the modes are read without regard to case.
  struct Case {
    const char* rounding;
    const char* saturation;
    const char* wide;
    CScaleBlock::RNDMODE rnd;
    CScaleBlock::SATMODE sat;
  };
  const Case cases[] = {
      {"Truncate", "None", "on", CScaleBlock::RND_TRUNCATE, CScaleBlock::SAT_NONE},
      {"truncate", "none", "off", CScaleBlock::RND_TRUNCATE, CScaleBlock::SAT_NONE},
      {"Biased", "Asymmetric", "off", CScaleBlock::RND_BIASED, CScaleBlock::SAT_ASYMMETRIC},
      {"UNBIASED", "symmetric", "on", CScaleBlock::RND_UNBIASED, CScaleBlock::SAT_SYMMETRIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rounding) + " " + c.saturation);
    // The parameters are fixed once the model is compiled, so each row needs a Dispatch of its
    // own.
    Dispatch d([&](simhost::Model& m) {
      addLibraryBlock(m, "top/dut/scale", "Scale")
          .param("rndmethod", c.rounding)
          .param("satmethod", c.saturation)
          .param("shift_vec", "[0 -1 3]")
          .param("wideSimulation", c.wide);
    });
    // The input and output formats differ in width and fraction, so a builder that mixed up the
    // two sides would be caught.
    TModelBlock* n = d.node("top/dut/scale", "Scale", {{3, 18, 6, true}}, {{3, 12, 2, true}});
    BuildModelInfo info = d.info(n);
    // A builder called directly hands its model to the caller. The unique_ptr frees it before d
    // ends, whose destructor clears the created signals.
    std::unique_ptr<CModel> model(buildScale(info));
    auto* scale = dynamic_cast<CScaleBlock*>(model.get());
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(scale->GetName(), "model_scale");
    EXPECT_EQ(&scale->GetOptions(), info.options);
    EXPECT_EQ(scale->numElements, 3);
    EXPECT_EQ(ScaleFields::flag(*scale), 2);
    EXPECT_EQ(scale->inputWidth, 18);
    EXPECT_EQ(scale->outputWidth, 12);
    EXPECT_EQ(ScaleFields::inputFraction(*scale), 6);
    EXPECT_EQ(ScaleFields::outputFraction(*scale), 2);
    EXPECT_EQ(ScaleFields::rounding(*scale), c.rnd);
    EXPECT_EQ(ScaleFields::saturation(*scale), c.sat);
    // The number of selectable shifts is the length of shift_vec: "[0 -1 3]" gives 3. The values
    // keep their order and sign.
    EXPECT_EQ(scale->numSelect, 3);
    EXPECT_EQ(ScaleFields::shifts(*scale), (std::vector<double>{0, -1, 3}));
    EXPECT_EQ(scale->getWideSimulation(), std::string(c.wide) == "on");
  }
}

// A CIC block at 10 MS/s of the given rate, stages, channels and delay.
simhost::SFunctionBlock& addCic(simhost::Model& m, const std::string& path, const std::string& modelName,
                                const char* rate, const char* stages, const char* channels, const char* delay) {
  // The interpolating block needs "ndecimation" in addition, which its test chains onto the
  // returned reference.
  return addLibraryBlock(m, path, modelName)
      .param("nInputRate", "10")
      .param("nRate", rate)
      .param("nstages", stages)
      .param("nchan", channels)
      .param("ndelay", delay);
}

// The values differ from one another where possible, so that two settings swapped on the way to
// the parameters do not cancel out.
TEST(CicBuilders, SettingsReachInitAndARefusalLeavesItsMessage) {
  Dispatch d([](simhost::Model& m) {
    addCic(m, "top/dut/icic", "Interpolating CIC", "5", "4", "2", "1").param("ndecimation", "2");
    addCic(m, "top/dut/dcic", "DecimatingCIC", "8", "3", "1", "2");
    addCic(m, "top/dut/bad", "DecimatingCIC", "8", "3", "1", "3");
  });
  {
    // No output port is given, as the builder takes just the input width, 14 bits here, from the
    // node.
    BuildModelInfo info = d.info(d.node("top/dut/icic", "Interpolating CIC", {{1, 14, 0, true}}, {}));
    std::unique_ptr<CModel> model(buildInterpolatingCIC(info));
    auto* cic = dynamic_cast<CICIC*>(model.get());
    ASSERT_NE(cic, nullptr);
    EXPECT_TRUE(info.ok) << info.message;
    const CicParameters& p = cic->parameters();
    EXPECT_EQ(p.inputRate, 10);
    EXPECT_EQ(p.rate, 5);
    EXPECT_EQ(p.stages, 4);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.delay, 1);
    EXPECT_EQ(p.inputWidth, 14);
    // Comes from "ndecimation", which the decimating blocks in this test do not have.
    EXPECT_EQ(p.finalDecimation, 2);
  }
  {
    BuildModelInfo info = d.info(d.node("top/dut/dcic", "DecimatingCIC", {{1, 12, 0, true}}, {}));
    std::unique_ptr<CModel> model(buildDecimatingCIC(info));
    auto* cic = dynamic_cast<CDCIC*>(model.get());
    ASSERT_NE(cic, nullptr);
    EXPECT_TRUE(info.ok) << info.message;
    EXPECT_EQ(cic->parameters().stages, 3);
    EXPECT_EQ(cic->parameters().delay, 2);
    EXPECT_EQ(cic->parameters().inputWidth, 12);
  }
  {
    // Refused by Init: through the dispatch the message is the status and
    // the model is dropped.
    TModelBlock* n = d.node("top/dut/bad", "DecimatingCIC", {{1, 12, 0, true}}, {}, true);
    // The node was placed under top/dut so that it can go through the dispatch as well. The
    // builder thus runs twice on it, first directly to see the raw message.
    BuildModelInfo info = d.info(n);
    std::unique_ptr<CModel> model(buildDecimatingCIC(info));
    EXPECT_FALSE(info.ok);
    EXPECT_NE(info.message.find("differential delay 3"), std::string::npos) << info.message;
    // The dispatch turns the builder's message into the error status and leaves neither a model on
    // the node nor an entry in the cache.
    buildBlockModel(n, d.run->S);
    EXPECT_NE(d.status().find("differential delay 3"), std::string::npos) << d.status();
    EXPECT_FALSE(n->HasModel());
    EXPECT_EQ(d.cache().find("top/dut/bad"), nullptr);
  }
}

TEST(MixerBuilders, ArgumentsAndPortMismatches) {
  Dispatch d([](simhost::Model& m) {
    addLibraryBlock(m, "top/dut/mix", "Mixer");
    addLibraryBlock(m, "top/dut/cmix", "ComplexMixer");
  });
  using P = Dispatch::Port;
  {
    // Data and sine widths may differ.
    BuildModelInfo info = d.info(d.node("top/dut/mix", "Mixer",
                                        {{2, 16, 0, true}, {1, 1, 0, false}, {1, 8, 0, false}, {3, 12, 0, true},
                                         {3, 12, 0, true}},
                                        {{6, 20, 0, true}}));
    std::unique_ptr<CModel> model(buildMixer(info));
    auto* mixer = dynamic_cast<CMixer*>(model.get());
    ASSERT_NE(mixer, nullptr);
    // Data is input 0, sine input 3 and cosine input 4. With 2 data wires of 16 bits, 3 sine wires
    // of 12 bits and a 20-bit output the list is {2, 3, 16, 12, 20}.
    EXPECT_EQ(MixerFields::all(*mixer), (std::vector<int>{2, 3, 16, 12, 20}));
  }
  {
    BuildModelInfo info = d.info(d.node("top/dut/mix", "Mixer",
                                        {{2, 16, 0, true}, {1, 1, 0, false}, {1, 8, 0, false}, {2, 12, 0, true},
                                         {1, 12, 0, true}},
                                        {{6, 20, 0, true}}));
    // keyedError returns the error's id and message, or nothing if none was raised. In that second
    // case the delete frees the model that was built after all.
    const auto raised = sfunc_test::keyedError([&] { delete buildMixer(info); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "MIXER_PORTS_MISMATCH");
    // The message contains the condition that failed as well as the block's path, so a user can
    // find both the port and the block.
    EXPECT_NE(raised->message.find("sinWires == cosWires"), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find("'top/dut/mix'"), std::string::npos) << raised->message;
  }
  const P ok{2, 16, 0, true}, other{1, 1, 0, false}, sine{2, 10, 0, true}, out{2, 24, 0, true};
  {
    // The order of the inputs is I, Q, two further ports, sine, cosine; both data inputs and both
    // sine inputs must agree in wires.
    BuildModelInfo info = d.info(d.node("top/dut/cmix", "ComplexMixer", {ok, ok, other, other, sine, sine}, {out}));
    std::unique_ptr<CModel> model(buildComplexMixer(info));
    auto* mixer = dynamic_cast<CMixerComplex*>(model.get());
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(ComplexMixerFields::all(*mixer), (std::vector<int>{2, 2, 16, 10, 24}));
  }
  struct Case {
    P i, q, sin, cos;
    const char* check;
  };
  // The cosine has one wire against two of the sine in each row, so the first two rows break two
  // rules at once. They show that the data widths and data wires are checked before the sine
  // wires. The last row breaks the sine rule alone.
  const Case cases[] = {
      {ok, {2, 18, 0, true}, sine, {1, 10, 0, true}, "dataIBitWidth == dataQBitWidth"},
      {ok, {1, 16, 0, true}, sine, {1, 10, 0, true}, "inIWires == inQWires"},
      {ok, ok, sine, {1, 10, 0, true}, "sinWires == cosWires"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check);
    BuildModelInfo info = d.info(d.node("top/dut/cmix", "ComplexMixer", {c.i, c.q, other, other, c.sin, c.cos}, {out}));
    const auto raised = sfunc_test::keyedError([&] { delete buildComplexMixer(info); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "MIXER_PORTS_MISMATCH");
    EXPECT_NE(raised->message.find(c.check), std::string::npos) << raised->message;
  }
}

TEST(ChannelViewerBuilder, Settings) {
  Dispatch d([](simhost::Model& m) {
    addLibraryBlock(m, "top/dut/cv", "Channel Viewer")
        .param("outsvalid", "on")
        .param("nchans", "6")
        .param("chan_vector", "[5 0 2]");
  });
  BuildModelInfo info = d.info(d.node("top/dut/cv", "Channel Viewer", {{2, 14, 3, false}}, {}));
  std::unique_ptr<CModel> model(buildChannelViewer(info));
  auto* view = dynamic_cast<CChanView*>(model.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(ChanViewFields::all(*view), (std::vector<int>{14, 0, 2, 6, 1}));
  // The channels keep the order of chan_vector; they are not sorted.
  EXPECT_EQ(ChanViewFields::selected(*view), (std::vector<double>{5, 0, 2}));
}

// Unlike an unknown name, which becomes a status while the walk goes on, these two blocks raise an
// error that leaves the walk.
TEST(RefusingBuilders, ReciprocalAndDivideEndTheBuild) {
  Dispatch d([](simhost::Model& m) {
    addLibraryBlock(m, "top/dut/r", "Reciprocal");
    addLibraryBlock(m, "top/dut/q", "Divide");
  });
  // The walk meets the reciprocal first and ends there.
  const auto walked = sfunc_test::keyedError([&] { d.walk(); });
  ASSERT_TRUE(walked.has_value());
  EXPECT_EQ(walked->id, "RECIPROCAL_BLOCK_NOT_SUPPORTED");
  // The error comes before a model is attached to the node.
  EXPECT_FALSE(dynamic_cast<TModelBlock*>(d.run->node("top/dut/r"))->HasModel());
  // The walk stops at the first of the two blocks, so each one is also dispatched by itself.
  for (const auto& [path, id] : {std::pair{"top/dut/r", "RECIPROCAL_BLOCK_NOT_SUPPORTED"},
                                 std::pair{"top/dut/q", "DIVIDE_BLOCK_NOT_SUPPORTED"}}) {
    const auto raised = sfunc_test::keyedError([&] { buildBlockModel(d.run->node(path), d.run->S); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, id);
  }
}

// A MATLAB text of a matrix (rows separated by ';').
std::string matrixText(const std::vector<std::vector<long long>>& rows) {
  // Rows {1, 2} and {3, 4} give "[1 2;3 4]", and no rows give "[]".
  std::string t = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) t += ";";
    for (size_t i = 0; i < rows[r].size(); ++i) t += (i ? " " : "") + std::to_string(rows[r][i]);
  }
  return t + "]";
}

// A FIR block of the given coefficient expression and settings.
simhost::SFunctionBlock& addFir(simhost::Model& m, const std::string& path, const std::string& modelName,
                                const std::string& coef) {
  // Both factors are set for each kind of filter, so a builder that should leave one out must show
  // 1 for it instead of 3 or 2. A matrix is given in "MM" although "recon" is off, to show that it
  // is then ignored. Tests replace single values by chaining another param().
  return addLibraryBlock(m, path, modelName)
      .param("coef", coef)
      .param("nchan", "4")
      .param("nband", "1")
      .param("ninputRate", "12.5")
      .param("addr", "64")
      .param("exposebus", "on")
      .param("rwmode", "Read/Write")
      .param("symmetry", "Symmetrical")
      .param("recon", "off")
      .param("MM", "[1 2; 3 4]")
      .param("decim", "3")
      .param("interp", "2");
}

// The same 64 values come once as a row and once as a column, and both must end up as one set. A
// true matrix gives one set per row.
TEST(FirBuilders, CoefficientShapesAndClasses) {
  std::vector<long long> row;
  for (int i = 0; i < 64; ++i) row.push_back(i - 32);
  std::vector<std::vector<long long>> column;
  for (long long v : row) column.push_back({v});
  std::vector<std::vector<long long>> matrix;
  for (int r = 0; r < 4; ++r) {
    std::vector<long long> values;
    // Alternating signs and a factor per row make the values distinct and too large for 16 bits.
    // The second value of the first row is -100000 + 1 = -99999, and the largest, 400062, still
    // fits a signed 24-bit word.
    for (int i = 0; i < 64; ++i) values.push_back((r + 1) * 100000LL * (i % 2 ? -1 : 1) + i);
    matrix.push_back(values);
  }
  struct Case {
    const char* what;
    std::string coef;
    std::vector<std::vector<long long>> sets;
    int word, fraction;
  };
  // The expected sets are the stored integers, not the real values. For the first row, -32 / 8 =
  // -4 with 3 fraction bits is stored as -32 again; dividing by 32768 with 15 fraction bits works
  // the same way for the column.
  const std::vector<Case> cases = {
      {"int8 row", "fi(" + matrixText({row}) + " / 8, 1, 8, 3)", {row}, 8, 3},
      {"int16 column", "fi(" + matrixText(column) + " / 32768, 1, 16, 15)", {row}, 16, 15},
      {"int32 matrix", "fi(" + matrixText(matrix) + ", 1, 24, 0)", matrix, 24, 0},
  };
  Dispatch d([&](simhost::Model& m) {
    for (size_t i = 0; i < cases.size(); ++i) addFir(m, "top/dut/fir" + std::to_string(i), "Single Rate FIR", cases[i].coef);
  });
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    BuildModelInfo info = d.info(d.node("top/dut/fir" + std::to_string(i), "Single Rate FIR", {{1, 16, 8, true}}, {}));
    std::unique_ptr<CModel> model(buildSingleRateFIR(info));
    auto* fir = dynamic_cast<CFIRBase*>(model.get());
    ASSERT_NE(fir, nullptr);
    EXPECT_TRUE(info.ok);
    // The integers are converted to the element type of Vector, so the comparison is made on exact
    // whole numbers.
    Vector expected;
    for (const auto& set : c.sets) expected.emplace_back(set.begin(), set.end());
    EXPECT_EQ(FirFields::coefficients(*fir), expected);
    const std::vector<double> n = FirFields::numbers(*fir);
    EXPECT_EQ(n[2], 64);                                  // coefficient count
    EXPECT_EQ(n[8], static_cast<double>(c.sets.size()));  // set count
    EXPECT_EQ(n[11], c.word);
    EXPECT_EQ(n[12], c.fraction);
  }
}

TEST(FirBuilders, CountLimitAndUnsupportedClasses) {
  // One more than the limit; the list of 2048 below lies exactly on it and must still be accepted.
  std::vector<long long> many(2049, 1);
  std::vector<long long> enough(2048, 1);
  Dispatch d([&](simhost::Model& m) {
    addFir(m, "top/dut/ok", "Single Rate FIR", "fi(" + matrixText({enough}) + ", 1, 16, 0)");
    addFir(m, "top/dut/many", "Single Rate FIR", "fi(" + matrixText({many}) + ", 1, 16, 0)");
    addFir(m, "top/dut/u8", "Single Rate FIR", "fi([1 2 3], 0, 8, 0)");
    addFir(m, "top/dut/wide", "Single Rate FIR", "fi([1 2 3], 1, 40, 0)");
  });
  {
    BuildModelInfo info = d.info(d.node("top/dut/ok", "Single Rate FIR", {{1, 16, 8, true}}, {}));
    std::unique_ptr<CModel> model(buildSingleRateFIR(info));
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(FirFields::numbers(dynamic_cast<CFIRBase&>(*model))[2], 2048);
  }
  {
    TModelBlock* n = d.node("top/dut/many", "Single Rate FIR", {{1, 16, 8, true}}, {}, true);
    BuildModelInfo info = d.info(n);
    std::unique_ptr<CModel> model(buildSingleRateFIR(info));
    // Too many coefficients are reported through info, unlike the unsupported number classes
    // below, which raise a keyed error.
    EXPECT_FALSE(info.ok);
    EXPECT_EQ(info.message, "Block 'top/dut/many': Too many coefficients specified(2049). maximum is 2048");
  }
  // The first block has unsigned 8-bit coefficients and the second signed ones of 40 bits. Both
  // are small in number, so the class alone makes them fail.
  for (const auto& [path, category] : {std::pair{"top/dut/u8", "9"}, std::pair{"top/dut/wide", "6"}}) {
    SCOPED_TRACE(path);
    BuildModelInfo info = d.info(d.node(path, "Single Rate FIR", {{1, 16, 8, true}}, {}));
    const auto raised = sfunc_test::keyedError([&] { delete buildSingleRateFIR(info); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "COEFFICIENT_TYPE_FAILURE");
    // The semicolon belongs to the search text, so the number has to match to its last digit.
    EXPECT_NE(raised->message.find(std::string("class ") + category + ";"), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find(path), std::string::npos) << raised->message;
  }
}

TEST(FirBuilders, KindsSymmetryReconfigurationAndBusSettings) {
  struct Case {
    const char* model;
    ModelBuilder builder;
    const char* kind;
    int interpolation, decimation;
  };
  // The blocks carry decimation 3 and interpolation 2. Each kind passes on the factors it uses and
  // puts 1 for the others, so the fractional filter alone has both.
  const Case kinds[] = {{"Single Rate FIR", buildSingleRateFIR, "FIRS", 1, 1},
                        {"Decimating FIR", buildDecimatingFIR, "FIRD", 1, 3},
                        {"Interpolating FIR", buildInterpolatingFIR, "FIRI", 2, 1},
                        {"Fractional FIR", buildFractionalFIR, "FIRF", 2, 3}};
  // Each entry is the text, the expected type and the expected size. The last one shows that the
  // comparison respects case: "symmetrical" is not recognised and gives the same 0 and 1 as "Non
  // Symmetrical".
  const std::tuple<const char*, int, int> symmetries[] = {
      {"Non Symmetrical", 0, 1}, {"Symmetrical", 1, 2}, {"Anti-Symmetrical", 2, 2}, {"symmetrical", 0, 1}};
  Dispatch d([&](simhost::Model& m) {
    for (const Case& k : kinds) addFir(m, std::string("top/dut/") + k.kind, k.model, "fi([1 2 3 4], 1, 16, 4)");
    for (size_t i = 0; i < 4; ++i)
      addFir(m, "top/dut/sym" + std::to_string(i), "Single Rate FIR", "fi([1 2 3 4], 1, 16, 4)")
          .param("symmetry", std::get<0>(symmetries[i]));
    // The entry 1.7 shows how a fraction is treated: it is cut to 1, not rounded to 2.
    addFir(m, "top/dut/recon", "Single Rate FIR", "fi([1 2 3 4; 5 6 7 8], 1, 16, 0)")
        .param("recon", "on")
        .param("MM", "[0 1 1; 1 0 1.7]");
  });
  for (const Case& k : kinds) {
    SCOPED_TRACE(k.kind);
    BuildModelInfo info = d.info(d.node(std::string("top/dut/") + k.kind, k.model, {{2, 16, 8, true}}, {}));
    std::unique_ptr<CModel> model(k.builder(info));
    auto* fir = dynamic_cast<CFIRBase*>(model.get());
    ASSERT_NE(fir, nullptr);
    EXPECT_EQ(fir->kind(), k.kind);
    // channels, rate, count, interpolation, decimation, size, type, bands,
    // sets, input width and fraction, coefficient word and fraction,
    // address, read, write, the constant true, exposed bus, recon.
    EXPECT_EQ(FirFields::numbers(*fir),
              (std::vector<double>{4, 12.5, 4, double(k.interpolation), double(k.decimation), 2, 1, 1, 1, 16, 8, 16, 4,
                                   64, 1, 1, 1, 1, 0}));
    EXPECT_EQ(FirFields::busName(*fir), info.options->getBusName());
    // The block does have a matrix in "MM", but "recon" is off.
    EXPECT_TRUE(FirFields::reconfiguration(*fir).empty());
  }
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(std::get<0>(symmetries[i]));
    BuildModelInfo info = d.info(d.node("top/dut/sym" + std::to_string(i), "Single Rate FIR", {{1, 16, 8, true}}, {}));
    std::unique_ptr<CModel> model(buildSingleRateFIR(info));
    EXPECT_EQ(FirFields::symmetry(dynamic_cast<CFIRBase&>(*model)),
              (std::pair<int, int>{std::get<1>(symmetries[i]), std::get<2>(symmetries[i])}));
  }
  BuildModelInfo info = d.info(d.node("top/dut/recon", "Single Rate FIR", {{1, 16, 8, true}}, {}));
  std::unique_ptr<CModel> model(buildSingleRateFIR(info));
  const auto& fir = dynamic_cast<CFIRBase&>(*model);
  // Each row of "MM" becomes one vector of integers, and the flag at position 18 of numbers() is
  // set along with it.
  EXPECT_EQ(FirFields::reconfiguration(fir), (std::vector<std::vector<int>>{{0, 1, 1}, {1, 0, 1}}));
  EXPECT_EQ(FirFields::numbers(fir)[18], 1);
  EXPECT_EQ(FirFields::coefficients(fir), (Vector{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

TEST(BusFlags, ReadAndWriteFlagsFollowTheLayersModes) {
  // Includes spellings without the slash, one in lower case, an empty text and an unknown word, so
  // the builders are checked on texts beyond the regular modes.
  const char* modes[] = {"Read", "Write", "Read/Write", "ReadWrite", "Read Write", "read/write", "Constant", "", "Other"};
  Dispatch d([&](simhost::Model& m) {
    for (size_t i = 0; i < std::size(modes); ++i) {
      addFir(m, "top/dut/f" + std::to_string(i), "Single Rate FIR", "fi([1 2], 1, 8, 0)").param("rwmode", modes[i]);
      addLibraryBlock(m, "top/dut/n" + std::to_string(i), "NCO")
          .param("tableSize", "10")
          .param("accumBitWidth", "24")
          .param("phaseIncrAndInv", "[100 200]")
          .param("exposebus", "off")
          .param("rwmode", modes[i])
          .param("phaseIncrAndInvMap", "[16]");
    }
  });
  for (size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i]);
    // The expected flags are derived from GetRWMode and not written out, so this test demands that
    // the builders agree with that function, whatever it makes of a spelling. Modes 1 and 3 read,
    // 2 and 3 write, and 4 is constant.
    const int mode = GetRWMode(modes[i]);
    BuildModelInfo fi = d.info(d.node("top/dut/f" + std::to_string(i), "Single Rate FIR", {{1, 16, 8, true}}, {}));
    std::unique_ptr<CModel> fir(buildSingleRateFIR(fi));
    const std::vector<double> n = FirFields::numbers(dynamic_cast<CFIRBase&>(*fir));
    EXPECT_EQ(n[14], mode == 1 || mode == 3);
    EXPECT_EQ(n[15], mode == 2 || mode == 3);
    BuildModelInfo ni = d.info(d.node("top/dut/n" + std::to_string(i), "NCO", {}, {{1, 16, 0, true}}));
    std::unique_ptr<CModel> nco(buildNCO(ni));
    const std::vector<int> v = NcoFields::all(dynamic_cast<CNCO&>(*nco));
    EXPECT_EQ(v[6], mode == 1 || mode == 3);
    EXPECT_EQ(v[7], mode == 2 || mode == 3);
    // Constant mode has a flag of its own in the NCO model.
    EXPECT_EQ(v[10], mode == 4);
  }
}

TEST(NcoBuilder, RowsChannelsAndTheBaseAddress) {
  Dispatch d([](simhost::Model& m) {
    // The columns of the phase matrix are the channels and its rows the banks, so this 2 by 3
    // matrix gives 3 channels and 2 banks. The base address "40.9" is cut to 40.
    addLibraryBlock(m, "top/dut/nco", "NCO")
        .param("tableSize", "12")
        .param("accumBitWidth", "28")
        .param("phaseIncrAndInv", "[1 2 3; 4 5 6]")
        .param("exposebus", "on")
        .param("rwmode", "Write")
        .param("phaseIncrAndInvMap", "40.9");
    addLibraryBlock(m, "top/dut/map2", "NCO")
        .param("tableSize", "12")
        .param("accumBitWidth", "28")
        .param("phaseIncrAndInv", "[1 2 3]")
        .param("phaseIncrAndInvMap", "[16 32]");
  });
  {
    BuildModelInfo info = d.info(d.node("top/dut/nco", "NCO", {}, {{3, 18, 0, true}}));
    std::unique_ptr<CModel> model(buildNCO(info));
    const auto& nco = dynamic_cast<CNCO&>(*model);
    // channels, rows, output wires, accumulator, table, output width, read,
    // write, the constant true, exposed bus, constant mode, base address.
    EXPECT_EQ(NcoFields::all(nco), (std::vector<int>{3, 2, 3, 28, 12, 18, 0, 1, 1, 1, 0, 40}));
    // The matrix is passed on column by column, the order in which MATLAB stores it: 1 4, then 2
    // 5, then 3 6.
    EXPECT_EQ(NcoFields::increments(nco), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(NcoFields::busName(nco), "bus");
  }
  {
    // Must exist before the builder runs, since it turns the reported text into the exception
    // caught below. The block's end puts the earlier handler back before d is destroyed.
    ThrowingErrors errors;
    // Two base addresses are refused, whereas the one-element vector "[16]" in the bus flag test
    // is accepted as a scalar.
    BuildModelInfo info = d.info(d.node("top/dut/map2", "NCO", {}, {{3, 18, 0, true}}));
    try {
      delete buildNCO(info);
      // Reached when the builder returns normally, so a missing error fails the test instead of
      // passing unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Incorrect Parameters for top/dut/map2. Use of the Base Address parameter with "
                                       "non-scalar values is no longer allowed.");
    }
  }
}

} // namespace
