// The block tree: path helpers, lookups on the tree of a compiled host
// model, children, walks, the Signals lookup, held models and deletion.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "device/device.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/testing/tree_builder.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"

namespace {

using mqx::sfunc::parentPath;

TEST(TreePaths, BaseNamesAndParentPathsSkipDoubledSlashes) {
  struct Case {
    const char* path;
    const char* base;
    const char* parent;
  };
  const Case cases[] = {
      {"top", "top", ""},
      {"top/a", "a", "top"},
      {"top/x//y", "x//y", "top"},
      {"a///b", "//b", "a"},
      {"top/sub/Device", "Device", "top/sub"},
      {"top/a//b/Device", "Device", "top/a//b"},
      {"top/x//y/z", "z", "top/x//y"},
      {"//b", "//b", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const char* base = TBlock::getBaseName(c.path);
    EXPECT_STREQ(base, c.base) << c.path;
    // A pointer into the argument.
    EXPECT_TRUE(base >= c.path && base <= c.path + std::strlen(c.path)) << c.path;
    EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
  }
}

// The model of the lookup tests: nested subsystems, a subsystem that the
// block list names "x/y" (the host takes no "/" inside a name, so the test
// rewrites its name in the list), and a subsystem from the simulink library
// that becomes a black box.
struct LookupModel {
  simhost::Model m{"top"};
  LookupModel() {
    auto& x = m.addSource("top/x", simhost::fixdt(true, 16, 8), {1.0, 2.0});
    m.addSubsystem("top/sys");
    auto& in = m.addInport("top/sys/in1", 1);
    m.addSubsystem("top/sys/inner");
    auto& innerIn = m.addInport("top/sys/inner/u", 1);
    auto& add = m.addSFunction("top/sys/inner/add", "sfc_test_prim", {"'Add'", "1", "1"});
    add.maskType("Ostrel Advanced Blockset primitive").functionName("Add");
    auto& innerOut = m.addOutport("top/sys/inner/v", 1);
    auto& out = m.addOutport("top/sys/out1", 1);
    m.addSubsystem("top/xy");
    auto& neg = m.addSFunction("top/xy/neg", "sfc_test_prim", {"'Negate'", "0", "1"});
    neg.maskType("Ostrel Advanced Blockset primitive").functionName("Negate");
    m.addSubsystem("top/lib").referenceBlock("simulink/Discrete/Integer Delay");
    m.addSubsystem("top/lib/deep");
    m.addBuiltin("top/lib/deep/gain", "Gain", 0, 1);
    m.addBuiltin("top/lib/k", "Constant", 0, 1);
    auto& y = m.addRecorder("top/y");
    m.addSFunction("top/Control", "sfc_test_control", {}).priority(1000);
    m.connect(x.out(0), m.find("top/sys")->in(0));
    m.connect(in.out(0), m.find("top/sys/inner")->in(0));
    m.connect(innerIn.out(0), add.in(0));
    m.connect(add.out(0), innerOut.in(0));
    m.connect(m.find("top/sys/inner")->out(0), out.in(0));
    m.connect(m.find("top/sys")->out(0), y.in(0));
  }
  // The path of a block as the (rewritten) list names it.
  static std::string listed(const std::string& path) {
    const std::string from = "top/xy";
    if (path.compare(0, from.size(), from) == 0 && (path.size() == from.size() || path[from.size()] == '/'))
      return "top/x//y" + path.substr(from.size());
    return path;
  }
};

// The block list of the simulation's model with "top/xy" named "x/y".
matlab::ArrayPtr rewrittenList(simhost::Simulation& sim) {
  auto root = sfunc_test::text("top");
  matlab::CallResult r = sim.host().call("getBlocksAndParametersForKitcore", 1, {root.get()});
  EXPECT_TRUE(r.ok) << r.error;
  matlab::ArrayPtr list = std::move(r.outputs.at(0));
  const size_t rows = mxGetM(list.get());
  for (size_t i = 0; i < rows; ++i) {
    char* path = mxArrayToString(mxGetCell(list.get(), i));
    const std::string renamed = LookupModel::listed(path);
    mxFree(path);
    mxSetCell(list.get(), i, mxCreateString(renamed.c_str()));
  }
  return list;
}

// The lookup model compiled, its host current, and the tree of its block
// list (as the host gives it, or with "top/xy" named "x/y").
struct TreeLookups : ::testing::Test {
  LookupModel model;
  simhost::Simulation sim{model.m};
  std::unique_ptr<matlab::CurrentHost> scope;
  std::unique_ptr<CControl> control = sfunc_test::newControl("top/Control");
  TSubSystemBlock* top = nullptr;
  void SetUp() override {
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    scope = std::make_unique<matlab::CurrentHost>(sim.host());
  }
  void build(bool rewritten) {
    mqx::sfunc::testing::TreeBuilder builder(control.get());
    top = rewritten ? builder.build(rewrittenList(sim).get()) : builder.build();
  }
  ~TreeLookups() override { mqx::sfunc::deleteBlockTree(top); }
};

TEST_F(TreeLookups, EveryBlockOfTheModelIsFoundAsItsDescriptionSays) {
  build(true);
  ASSERT_EQ(control->m_topBlock, top);

  // The model row.
  EXPECT_EQ(top->getBlockFromPath("top"), top);
  EXPECT_EQ(top->getSubSystemFromPath("top"), top);
  EXPECT_EQ(FindBlock("top", control.get(), false), top);
  EXPECT_EQ(FindBlock("top", control.get(), true), nullptr);

  int found = 0;
  for (const auto& block : model.m.blocks()) {
    const std::string path = LookupModel::listed(block->path());
    const std::string parent = parentPath(path.c_str());
    const bool inBlackBox = block->path().rfind("top/lib/", 0) == 0;
    const bool isSubsystem = block->kind() == simhost::BlockKind::Subsystem && !block->parameter("ReferenceBlock");
    SCOPED_TRACE(path);
    TBlock* node = top->getBlockFromPath(path.c_str());
    if (inBlackBox) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(top->getSubSystemFromPath(path.c_str()), nullptr);
      EXPECT_EQ(FindBlock(path.c_str(), control.get(), true), nullptr);
      EXPECT_EQ(FindBlock(path.c_str(), control.get(), false), nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    ++found;
    EXPECT_EQ(node->m_path, path);
    EXPECT_STREQ(node->get_name(), TBlock::getBaseName(path.c_str()));
    EXPECT_EQ(node->m_parent ? node->m_parent->m_path : std::string(), parent);
    TSubSystemBlock* subsystem = top->getSubSystemFromPath(path.c_str());
    EXPECT_EQ(subsystem != nullptr, isSubsystem);
    if (subsystem) {
      EXPECT_EQ(subsystem, node);
    }
    // The holder: the node of its parent system.
    TSubSystemBlock* holder = FindBlock(path.c_str(), control.get(), true);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_path, parent);
    TSubSystemBlock* itself = FindBlock(path.c_str(), control.get(), false);
    EXPECT_EQ(itself != nullptr, isSubsystem);
    if (itself) {
      EXPECT_EQ(itself->m_path, path);
    }
  }
  EXPECT_EQ(found, 13);

  // A lookup asked on a subsystem sees only what is at or below it.
  TSubSystemBlock* sys = top->getSubSystemFromPath("top/sys");
  ASSERT_NE(sys, nullptr);
  EXPECT_NE(sys->getBlockFromPath("top/sys/inner/add"), nullptr);
  EXPECT_EQ(sys->getBlockFromPath("top/sys"), sys);
  EXPECT_EQ(sys->getBlockFromPath("top/x//y/neg"), nullptr);
  EXPECT_EQ(sys->getBlockFromPath("top"), nullptr);

  // Paths outside the model, the unrewritten name, null arguments.
  for (const char* outside : {"other", "other/x", "top/nosuch", "top/sys/inner/add/extra", "top/xy", "top/xy/neg",
                              "top/sys/", "top//sys"}) {
    EXPECT_EQ(top->getBlockFromPath(outside), nullptr) << outside;
    EXPECT_EQ(FindBlock(outside, control.get(), false), nullptr) << outside;
  }
  EXPECT_EQ(FindBlock("top/sys/inner/add/extra", control.get(), true), nullptr);
  EXPECT_EQ(top->getBlockFromPath(nullptr), nullptr);
  EXPECT_EQ(FindBlock(nullptr, control.get(), true), nullptr);
  // No control object, or one without a top block.
  EXPECT_EQ(FindBlock("top/sys/inner/add", nullptr, true), nullptr);
  auto bare = sfunc_test::newControl();
  EXPECT_EQ(FindBlock("top/sys/inner/add", bare.get(), true), nullptr);
  EXPECT_EQ(FindBlock("top/sys", bare.get(), false), nullptr);
}

TEST_F(TreeLookups, TheTreeHoldsTheCompiledPortsAndNetsOfTheModel) {
  build(false);

  auto* add = dynamic_cast<TPrimBlock*>(top->getBlockFromPath("top/sys/inner/add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->GetPrimType(), P_ADD);
  ASSERT_EQ(add->m_inputs.size(), 1u);
  ASSERT_EQ(add->m_outputs.size(), 1u);
  // The source's type reached the primitive's input through two subsystems.
  EXPECT_EQ(add->m_inputs[0]->m_bitWidth, 16);
  EXPECT_EQ(add->m_inputs[0]->m_fracWidth, 8);
  EXPECT_TRUE(add->m_inputs[0]->m_signed);
  // Its input is fed by the Inport block of its subsystem.
  TBlock* u = top->getBlockFromPath("top/sys/inner/u");
  ASSERT_NE(u, nullptr);
  ASSERT_NE(add->m_inputs[0]->m_net, nullptr);
  EXPECT_EQ(add->m_inputs[0]->m_net->source, u->m_outputs.at(0));
  EXPECT_EQ(u->m_outputs[0]->m_net->sinks, std::vector<TPort*>{add->m_inputs[0]});
  // The source feeds the subsystem's input.
  auto* sys = top->getSubSystemFromPath("top/sys");
  TBlock* x = top->getBlockFromPath("top/x");
  ASSERT_NE(sys, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(sys->m_inputs.at(0)->m_net, x->m_outputs.at(0)->m_net);
  EXPECT_EQ(sys->m_inputs.at(0)->m_net->source, x->m_outputs.at(0));
  // The control stand-in is a library model node.
  auto* controlNode = dynamic_cast<TModelBlock*>(top->getBlockFromPath("top/Control"));
  ASSERT_NE(controlNode, nullptr);
  EXPECT_EQ(controlNode->BlockType, 0);
  // The black box: block type 1, its ports numbered.
  TBlock* lib = top->getBlockFromPath("top/lib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->BlockType, 1);
  EXPECT_EQ(dynamic_cast<TSubSystemBlock*>(lib), nullptr);
}

TEST_F(TreeLookups, AWalkVisitsTheModelInPreOrder) {
  build(false);

  std::vector<std::string> visited;
  top->ApplyToAllBlocks(
      [](TBlock* b, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(b->m_path); },
      &visited);
  std::vector<std::string> expected{"top"};
  for (simhost::Block* b : model.m.depthFirst())
    if (b->path().rfind("top/lib/", 0) != 0) expected.push_back(b->path());
  EXPECT_EQ(visited, expected);
}

// ------------------------------------------------------ hand-made trees

TSubSystemBlock* subsystem(const std::string& path, TSubSystemBlock* parent) {
  auto* s = new TSubSystemBlock(TBlock::getBaseName(path.c_str()), nullptr, path.c_str(), parent, false, 0, nullptr);
  if (parent) parent->AddBlock(s);
  return s;
}

TBlock* leaf(int type, const std::string& path, TSubSystemBlock* parent, bool front = false) {
  auto* b = new TBlock(type, TBlock::getBaseName(path.c_str()), nullptr, parent, path.c_str());
  if (front) parent->AddBlockToFront(b);
  else parent->AddBlock(b);
  return b;
}

TEST(TreeChildren, FindTBlockLooksAtDirectChildrenAndAnswersTheFirstInChildOrder) {
  TSubSystemBlock* top = subsystem("top", nullptr);
  TSubSystemBlock* a = subsystem("top/a", top);
  TBlock* deep = leaf(7, "top/a/deep", a);
  TBlock* first = leaf(1, "top/same", top);
  TBlock* second = leaf(1, "top/b", top);
  // A second node of the same name (a path entered twice keeps the first
  // node in the path index).
  TBlock* sameAgain = leaf(2, "top/same", top);
  EXPECT_EQ(top->FindTBlock("same"), first);
  EXPECT_EQ(top->FindTBlock("b"), second);
  EXPECT_EQ(top->FindTBlock(1), first);
  EXPECT_EQ(top->FindTBlock(2), sameAgain);
  EXPECT_EQ(top->FindTBlock(3), a);
  // Not below the direct children.
  EXPECT_EQ(top->FindTBlock("deep"), nullptr);
  EXPECT_EQ(top->FindTBlock(7), nullptr);
  EXPECT_EQ(a->FindTBlock("deep"), deep);
  EXPECT_EQ(top->FindTBlock("nothing"), nullptr);
  EXPECT_EQ(top->FindTBlock(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(top->getBlockFromPath("top/same"), first);
  // A node put at the front comes first, by name and by type.
  TBlock* front = leaf(1, "top/same", top, true);
  EXPECT_EQ(top->GetBlocks().front(), front);
  EXPECT_EQ(top->FindTBlock("same"), front);
  EXPECT_EQ(top->FindTBlock(1), front);
  EXPECT_EQ(front->m_parent, top);
  mqx::sfunc::deleteBlockTree(top);
}

TEST(TreeChildren, ASubtreeMadeApartJoinsThePathIndexOfItsNewTop) {
  TSubSystemBlock* top = subsystem("top", nullptr);
  TSubSystemBlock* part = subsystem("top/part", nullptr);
  TBlock* inside = leaf(1, "top/part/k", part);
  EXPECT_EQ(part->getBlockFromPath("top/part/k"), inside);
  top->AddBlock(part);
  EXPECT_EQ(top->getBlockFromPath("top/part/k"), inside);
  EXPECT_EQ(top->getSubSystemFromPath("top/part"), part);
  EXPECT_EQ(part->getBlockFromPath("top/part/k"), inside);
  // Nodes added below it later go to the top's index too.
  TBlock* later = leaf(1, "top/part/later", part);
  EXPECT_EQ(top->getBlockFromPath("top/part/later"), later);
  mqx::sfunc::deleteBlockTree(top);
}

TEST(TreeChildren, SignalsNodeIsTheNearestAboveAndSetModelGivesTheModelTheStyle) {
  TSubSystemBlock* top = subsystem("top", nullptr);
  auto* outer = new TSignalsBlock("Signals", nullptr, "top/Signals", "clk", 250.0, 5.0, "rst", 1, top);
  top->AddBlock(outer);
  TSubSystemBlock* a = subsystem("top/a", top);
  TSubSystemBlock* b = subsystem("top/a/b", a);
  TBlock* p = leaf(4, "top/a/b/p", b);
  auto* inner = new TSignalsBlock("S2", nullptr, "top/a/S2", "clk2", 100.0, 1.0, "rst2", 0, a);
  a->AddBlock(inner);
  TSubSystemBlock* c = subsystem("top/c", top);
  TBlock* q = leaf(4, "top/c/q", c);
  EXPECT_EQ(p->FindTSignalsBlock(), inner);
  EXPECT_EQ(b->FindTSignalsBlock(), inner);
  EXPECT_EQ(a->FindTSignalsBlock(), inner);
  EXPECT_EQ(q->FindTSignalsBlock(), outer);
  EXPECT_EQ(top->FindTSignalsBlock(), outer);
  EXPECT_EQ(*outer->m_sysClk, 250.0);
  EXPECT_EQ(outer->m_clockMargin, 5.0);
  EXPECT_EQ(inner->BlockType, 12);
  EXPECT_FALSE(inner->isResetActiveHigh());
  TSubSystemBlock* alone = subsystem("other", nullptr);
  EXPECT_EQ(alone->FindTSignalsBlock(), nullptr);

  CModelOptions options;
  CModel model(&options, "top/a");
  a->setSynthesisStyle(1);
  EXPECT_FALSE(a->HasModel());
  a->SetModel(&model);
  EXPECT_TRUE(a->HasModel());
  EXPECT_EQ(a->GetModel(), &model);
  EXPECT_EQ(model.getSynthesisStyle(), 1);
  EXPECT_EQ(a->GetKitModel(), nullptr);
  mqx::sfunc::deleteBlockTree(top);
  mqx::sfunc::deleteBlockTree(alone);
}

TEST(TreeChildren, EachSubsystemHasOptionsOfItsOwnWithItsDeviceAndClock) {
  auto control = sfunc_test::newControl();
  control->m_modelOptions->clockFrequencyMHz = 123.0;
  control->m_modelOptions->setLanguage(LANGUAGE_VERILOG);
  control->m_simResultsToFile = true;
  auto* top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, nullptr);
  auto* a = new TSubSystemBlock("a", control.get(), "top/a", top, false, 0, nullptr);
  top->AddBlock(a);
  auto* leafNode = new TBlock(1, "k", control.get(), a, "top/a/k");
  a->AddBlock(leafNode);
  auto* dev = new TSubSystemBlock("dev", control.get(), "top/dev", top, false, 0, nullptr);
  top->AddBlock(dev);
  device::Device* device = device::deviceFactory.GetDefaultDevice();
  dev->AddBlock(new TDeviceBlock("Device", control.get(), "top/dev/Device", device, dev));
  auto* inner = new TSubSystemBlock("in", control.get(), "top/dev/in", dev, false, 0, nullptr);
  dev->AddBlock(inner);
  dev->AddBlock(new TSignalsBlock("Signals", control.get(), "top/dev/Signals", "clk", 300.0, 1.0, "rst", 1, dev));

  // The top's own copy of the control object's options, with its switch.
  CModelOptions* topOptions = top->FindModelOptions();
  ASSERT_NE(topOptions, nullptr);
  EXPECT_NE(topOptions, control->m_modelOptions);
  EXPECT_EQ(topOptions->clockFrequencyMHz, 123.0);
  EXPECT_EQ(topOptions->getLanguage(), LANGUAGE_VERILOG);
  EXPECT_TRUE(topOptions->vsimResultsToFile);
  EXPECT_EQ(topOptions->getDevice(), nullptr);
  // Every subsystem has its own; leaves answer their parent's; the options
  // stay the same while the tree lives.
  EXPECT_EQ(leafNode->FindModelOptions(), a->FindModelOptions());
  EXPECT_NE(a->FindModelOptions(), topOptions);
  EXPECT_EQ(a->FindModelOptions(), a->FindModelOptions());
  EXPECT_EQ(a->FindModelOptions()->getLanguage(), LANGUAGE_VERILOG);
  // A Device block's subsystem and those below it get the device; the
  // Signals block's clock holds for its subsystem and those below it.
  EXPECT_EQ(dev->FindModelOptions()->getDevice(), device);
  EXPECT_EQ(inner->FindModelOptions()->getDevice(), device);
  EXPECT_EQ(dev->FindModelOptions()->clockFrequencyMHz, 300.0);
  EXPECT_EQ(inner->FindModelOptions()->clockFrequencyMHz, 300.0);
  EXPECT_EQ(a->FindModelOptions()->getDevice(), nullptr);
  EXPECT_EQ(a->FindModelOptions()->clockFrequencyMHz, 123.0);
  mqx::sfunc::deleteBlockTree(top);
}

TEST(TreeChildren, LibraryModelNamesComeFromTheTypeNameOrTheLibraryReference) {
  struct Case {
    const char* reference;
    const char* typeName;
    const char* name;
  };
  const Case cases[] = {{"Kitcore/NCO", nullptr, "NCO"},
                        {"Kitcore", nullptr, "Kitcore"},
                        {"lib/a/b", nullptr, "a/b"},
                        {"Kitcore/NCO", "FIR", "FIR"},
                        {"Kitcore/NCO", "", ""}};
  for (const Case& c : cases) {
    TModelBlock node("m", nullptr, c.reference, c.typeName, "top/m", nullptr);
    EXPECT_EQ(node.GetLibraryModelName(), c.name) << c.reference;
    EXPECT_EQ(node.BlockType, 0);
    EXPECT_EQ(node.GetTypeName() == nullptr, c.typeName == nullptr);
  }
}

// ------------------------------------------------------------- deletion

// A tree whose nodes hold nets across subsystems, value arrays taken from a
// reader, and matrix parameters whose data is the node's value array.
TSubSystemBlock* richTree(CControl* control) {
  auto* top = new TSubSystemBlock("top", control, "top", nullptr, false, 0, nullptr);
  std::vector<TBlock*> producers;
  for (int s = 0; s < 3; ++s) {
    const std::string sp = "top/s" + std::to_string(s);
    auto* sys = new TSubSystemBlock(TBlock::getBaseName(sp.c_str()), control, sp.c_str(), top, s == 1, 0, "d");
    top->AddBlock(sys);
    sys->addInputPort("in");
    sys->addOutputPort("out");
    for (int k = 0; k < 4; ++k) {
      const std::string path = sp + "/p" + std::to_string(k);
      TPrimBlock* p = TPrimCreator::CreateTPrimBlock(TBlock::getBaseName(path.c_str()), control, path.c_str(),
                                                      k % 2 ? "DualMem" : "Add", sys);
      sys->AddBlock(p);
      p->addInputPort("a");
      p->addInputPort("b");
      p->addOutputPort("q");
      if (k % 2) {
        // Kinds that keep a matrix: the values are the matrix's own data.
        auto value = sfunc_test::matrix(2, 2, {1, 2, 3, 4});
        p->m_matrixParam = new MatrixParam;
        EXPECT_EQ(p->m_matrixParam->initializeFromArray(value.get()), 0);
        p->m_numValues = p->m_matrixParam->getNumElements();
        p->m_values = const_cast<double*>(p->m_matrixParam->getRealData());
        p->m_numColumns = p->m_matrixParam->getCols();
      } else {
        p->m_numValues = 3;
        p->m_values = new double[3]{1, 2, 3};
      }
      producers.push_back(p);
    }
  }
  // Every output feeds two inputs of later nodes, some in other subsystems.
  for (size_t i = 0; i < producers.size(); ++i) {
    TPort* out = producers[i]->m_outputs[0];
    out->m_net = new PortNet(out);
    for (size_t j : {i + 1, i + 5}) {
      if (j >= producers.size()) continue;
      TPort* in = producers[j]->m_inputs[j == i + 1 ? 0 : 1];
      out->m_net->sinks.push_back(in);
      in->m_net = out->m_net;
    }
  }
  return top;
}

std::vector<TBlock*> collect(TSubSystemBlock* top) {
  std::vector<TBlock*> nodes;
  top->ApplyToAllBlocks([](TBlock* b, void* c) { static_cast<std::vector<TBlock*>*>(c)->push_back(b); }, &nodes);
  return nodes;
}

TEST(TreeDeletion, ACollectedTreeIsDeletedCleanlyInAnyOrder) {
  auto control = sfunc_test::newControl();
  {
    // The library's own deletion.
    mqx::sfunc::deleteBlockTree(richTree(control.get()));
  }
  {
    // The control block's protocol, in the collected order.
    std::vector<TBlock*> nodes = collect(richTree(control.get()));
    EXPECT_EQ(nodes.size(), 1u + 3u * 5u);
    for (TBlock* b : nodes) delete b;
  }
  {
    // And in the reverse order: sinks' nodes go before their sources'.
    std::vector<TBlock*> nodes = collect(richTree(control.get()));
    std::reverse(nodes.begin(), nodes.end());
    for (TBlock* b : nodes) delete b;
  }
}

} // namespace
