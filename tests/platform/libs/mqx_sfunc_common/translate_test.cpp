// Translation of trees of compiled host models into kit designs: the
// structure of models, blocks and wires per node class, type inference of
// the translated design, and generation of its device subsystem.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include "emitkit/vorsk_generation.h"
#include "kitgen_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"
#include "xmlinput/xml_input.h"

namespace {

using sfunc_test::prim;
using vorsk::PureValueRef;

using sfunc_test::DesignModel;

struct TranslationTest : ::testing::Test, sfunc_test::KitState {
  DesignModel model;
  sfunc_test::CompiledTree tree{model.m};
  void SetUp() override {
    ASSERT_TRUE(tree.top) << tree.error;
    tree.addDeviceWithScheduledSystem("top/dev", "top/dev/core");
    tree.system("top/ign")->m_ignore = true;
  }
  PureValueRef text(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  PureValueRef num(long n) const { return vorsk::NumberValue::fromInt64(n, 0, ctx); }
  vorsk::Model* kitModel(const std::string& path) { return design.getModel(text(path)); }
  const vorsk::Value* param(const vorsk::Node* n, const vorsk::StaticString& k) const {
    return n->getParam(key(k)).get_ptr();
  }
  // The wire that drives the block's input port of the name, or null.
  const vorsk::Wire* driver(vorsk::Block* b, const PureValueRef& port) const {
    const vorsk::Port* p = b->getPort(port);
    return p ? &p->getWire() : nullptr;
  }
};

TEST_F(TranslationTest, ModelsBlocksAndWiresFollowTheTree) {
  vorsk::Model* topModel = tree.top->AddModelToHierarchy(design);
  ASSERT_NE(topModel, nullptr);
  EXPECT_EQ(topModel, kitModel("top"));
  // One model per subsystem node, named by its path, recorded on the node;
  // none for the ignored subsystem.
  for (const char* path : {"top", "top/dev", "top/dev/core", "top/open"}) {
    vorsk::Model* m = kitModel(path);
    ASSERT_NE(m, nullptr) << path;
    EXPECT_EQ(tree.system(path)->GetKitModel(), m) << path;
  }
  EXPECT_EQ(kitModel("top/ign"), nullptr);
  EXPECT_EQ(tree.system("top/ign")->GetKitModel(), nullptr);

  // Every model and block carries the path of a node of the tree.
  for (const vorsk::Model& m : design) {
    const auto* mp = dynamic_cast<const vorsk::StringValue*>(param(&m, vorsk::A_SIMULINK_PATH));
    ASSERT_NE(mp, nullptr) << m.getName()->toString();
    EXPECT_EQ(mp->text(), m.getName()->toString() == "\"top\"" ? "top" : mp->text());
    EXPECT_NE(tree.node(mp->text()), nullptr) << mp->text();
    for (const vorsk::Block& b : m) {
      const auto* bp = dynamic_cast<const vorsk::StringValue*>(param(&b, vorsk::A_SIMULINK_PATH));
      ASSERT_NE(bp, nullptr) << b.getName()->toString() << " in " << mp->text();
      EXPECT_NE(tree.node(bp->text()), nullptr) << bp->text();
    }
  }

  // The model block of the scheduled subsystem, its ports and wires named
  // after the port blocks, fed by the device subsystem's inputs.
  vorsk::Model* dev = kitModel("top/dev");
  vorsk::Model* core = kitModel("top/dev/core");
  vorsk::Block* mb = dev->getBlock(text("core"));
  ASSERT_NE(mb, nullptr);
  EXPECT_EQ(param(mb, vorsk::A_BLOCK_TYPE), key(vorsk::A_MODEL_BLOCK).get_ptr());
  const auto* node = dynamic_cast<const vorsk::NodeValue*>(param(mb, vorsk::A_MODEL_NODE));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getNode(), core);
  vorsk::Block* devInput = dev->getInputBlock();
  ASSERT_NE(devInput, nullptr);
  EXPECT_EQ(driver(mb, text("u")), devInput->getWire(text("a")));
  EXPECT_EQ(driver(mb, text("v")), devInput->getWire(text("b")));
  ASSERT_NE(mb->getWire(text("w")), nullptr);
  vorsk::Block* devOutput = dev->getOutputBlock();
  ASSERT_NE(devOutput, nullptr);
  EXPECT_EQ(driver(devOutput, text("y")), mb->getWire(text("w")));

  // Inside: the primitives by their recipes.
  vorsk::Block* in = core->getInputBlock();
  vorsk::Block* gin = core->getBlock(text("gin"));
  vorsk::Block* add = core->getBlock(text("add"));
  vorsk::Block* k = core->getBlock(text("k"));
  vorsk::Block* mul = core->getBlock(text("mul"));
  vorsk::Block* d = core->getBlock(text("d"));
  vorsk::Block* gout = core->getBlock(text("gout"));
  ASSERT_TRUE(in && gin && add && k && mul && d && gout);
  EXPECT_EQ(param(gin, vorsk::A_BLOCK_TYPE), key(vorsk::A_SIGNAL_IN_BLOCK).get_ptr());
  EXPECT_EQ(driver(gin, num(0)), in->getWire(text("u")));
  EXPECT_EQ(driver(gin, num(1)), in->getWire(text("v")));
  EXPECT_EQ(param(add, vorsk::A_BLOCK_TYPE), key(vorsk::A_ADD_BLOCK).get_ptr());
  EXPECT_EQ(driver(add, num(0)), gin->getWire(num(0)));
  EXPECT_EQ(driver(add, num(1)), gin->getWire(num(1)));
  EXPECT_EQ(param(k, vorsk::A_BLOCK_TYPE), key(vorsk::A_CONST_BLOCK).get_ptr());
  EXPECT_EQ(param(k, vorsk::A_CONST_VALUE), vorsk::NumberValue::get(2.5, ctx).get_ptr());
  EXPECT_EQ(param(k, vorsk::A_CONST_TYPE), vorsk::NumTypeSpec::sfixed(4, 4).toValue(ctx).get_ptr());
  EXPECT_EQ(driver(mul, num(0)), add->getWire(key(vorsk::A_PRIM_WIRE_OUT)));
  EXPECT_EQ(driver(mul, num(1)), k->getWire(key(vorsk::A_PRIM_WIRE_OUT)));
  EXPECT_EQ(param(d, vorsk::A_DELAY_LENGTH), num(2).get_ptr());
  EXPECT_EQ(driver(gout, num(0)), d->getWire(key(vorsk::A_PRIM_WIRE_OUT)));
  EXPECT_EQ(driver(core->getOutputBlock(), text("w")), gout->getWire(num(0)));

  // Each typed wire has its type pin.
  vorsk::Block* pin = core->getBlock(vorsk::PureTupleValue::get({text("pin"), text("mul"), key(vorsk::A_PRIM_WIRE_OUT)}, ctx));
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(param(pin, vorsk::A_TYPE_PIN_TYPE), vorsk::NumTypeSpec::sfixed(13, 12).toValue(ctx).get_ptr());
  EXPECT_EQ(driver(pin, num(0)), mul->getWire(key(vorsk::A_PRIM_WIRE_OUT)));

  // The ignored subsystem is an unsupported block without a model; the
  // input without a source stays unconnected.
  vorsk::Block* ign = topModel->getBlock(text("ign"));
  ASSERT_NE(ign, nullptr);
  EXPECT_EQ(param(ign, vorsk::A_BLOCK_TYPE), key(vorsk::A_UNSUPPORTED_BLOCK).get_ptr());
  vorsk::Block* sum = kitModel("top/open")->getBlock(text("sum"));
  ASSERT_NE(sum, nullptr);
  ASSERT_NE(sum->getPort(num(0)), nullptr);
  EXPECT_EQ(&sum->getPort(num(0))->getWire(), kitModel("top/open")->getInputBlock()->getWire(text("i")));
  EXPECT_EQ(sum->getPort(num(1)), nullptr);

  // Settings: the device subsystem is a root-to-be, the scheduled one is
  // not circuit-timed, the others are unscheduled glue.
  EXPECT_EQ(param(dev, vorsk::A_SIMULINK_HAS_DEVICE_BLOCK), key(vorsk::A_TRUE).get_ptr());
  EXPECT_EQ(param(core, vorsk::A_SIMULINK_HAS_DEVICE_BLOCK), nullptr);
  EXPECT_EQ(param(core, vorsk::A_SYNTH_CIRCUIT_TIMED), nullptr);
  EXPECT_EQ(param(dev, vorsk::A_SYNTH_CIRCUIT_TIMED), key(vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE).get_ptr());
  EXPECT_EQ(param(core, vorsk::A_SYNTH_CLOCK_FREQ), vorsk::NumberValue::get(400.0, ctx).get_ptr());
  EXPECT_EQ(param(kitModel("top"), vorsk::A_SYNTH_CLOCK_FREQ), nullptr); // not below a device
}

TEST_F(TranslationTest, TypeInferenceAcceptsTheDesignAndKeepsEveryPinnedType) {
  // The subsystem with an input left open is left out here.
  tree.system("top/open")->m_ignore = true;
  int checked = 0;
  const test_design::TypeRun run = sfunc_test::typeTranslatedTree(tree.top, *this, checked);
  ASSERT_NE(run.types, nullptr);
  EXPECT_GE(checked, 10);
}

TEST_F(TranslationTest, TheSameTreeGivesTheSameDesignXmlEveryTime) {
  tree.top->AddModelToHierarchy(design);
  const std::string first = test_design::designXml(design);
  ASSERT_FALSE(first.empty());
  // Again, into a design that is gone before the tree is used once more.
  {
    vorsk::Design scoped(ctx);
    tree.top->AddModelToHierarchy(scoped);
    EXPECT_EQ(test_design::designXml(scoped), first);
  }
  vorsk::Design again(ctx);
  tree.top->AddModelToHierarchy(again);
  EXPECT_EQ(test_design::designXml(again), first);
  // The nodes now record the models of the last design.
  for (const char* path : {"top", "top/dev", "top/dev/core", "top/open"})
    EXPECT_EQ(tree.system(path)->GetKitModel(), again.getModel(text(path))) << path;
  // In a process of its own (the test program started again), the same
  // bytes.
  // The child writes where its parent (this process) reads.
  auto childFile = [](long parent) {
    return (std::filesystem::temp_directory_path() / ("sfunc_translation_" + std::to_string(parent) + ".xml")).string();
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vorsk::Design child(ctx);
        tree.top->AddModelToHierarchy(child);
        std::ofstream(childFile(static_cast<long>(::getppid()))) << test_design::designXml(child);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string file = childFile(static_cast<long>(::getpid()));
  EXPECT_EQ(kitgen::readFile(file), first);
  std::filesystem::remove(file);
}

// The cache comparison of the control block: values by identity, node
// values by path, tuples element by element; nodes by their parameters and,
// recursively, their children by name.
bool valuesMatch(const vorsk::Value* a, const vorsk::Value* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const auto* na = dynamic_cast<const vorsk::NodeValue*>(a);
  const auto* nb = dynamic_cast<const vorsk::NodeValue*>(b);
  if (na && nb) return na->getPath() == nb->getPath();
  const auto* ta = dynamic_cast<const vorsk::TupleValue*>(a);
  const auto* tb = dynamic_cast<const vorsk::TupleValue*>(b);
  if (!ta || !tb || ta->size() != tb->size()) return false;
  for (size_t i = 0; i < ta->size(); ++i)
    if (!valuesMatch(ta->at(i).get_ptr(), tb->at(i).get_ptr())) return false;
  return true;
}

bool nodesMatch(const vorsk::Node& a, const vorsk::Node& b) {
  if (a.size() != b.size() || a.param_size() != b.param_size()) return false;
  for (auto it = a.param_begin(); it != a.param_end(); ++it)
    if (!valuesMatch(it->second.get_ptr(), b.getParam(it->first).get_ptr())) return false;
  for (const vorsk::Node& child : a) {
    const vorsk::Node* other = b.getChild(child.getName());
    if (!other || !nodesMatch(child, *other)) return false;
  }
  return true;
}

TEST_F(TranslationTest, OneChangedConstantChangesOnlyItsOwnSubsystemsModel) {
  tree.top->AddModelToHierarchy(design);
  // The cache: the design written and read back, as the control block
  // keeps it between runs.
  std::stringstream xml;
  vorsk::XMLServices().toXML(xml, design);
  vorsk::Design cache(ctx);
  vorsk::XMLServices().fromXML(xml, cache, vorsk::XMLServices::silentErrorFunc);
  ASSERT_FALSE(xml.fail());
  auto changedModels = [&](vorsk::Design& fresh) {
    std::vector<std::string> changed;
    size_t models = 0;
    for (const vorsk::Model& m : fresh) {
      ++models;
      const vorsk::Node* cached = cache.getChild(m.getName());
      if (!cached || !nodesMatch(m, *cached)) changed.push_back(m.getName()->toString());
    }
    EXPECT_EQ(models, 4u);
    return changed;
  };
  vorsk::Design same(ctx);
  tree.top->AddModelToHierarchy(same);
  EXPECT_TRUE(changedModels(same).empty());
  // The constant k of the scheduled subsystem: 2.5 becomes 3.
  auto* k = dynamic_cast<TPrimBlock*>(tree.node("top/dev/core/k"));
  ASSERT_NE(k, nullptr);
  k->m_numValues = 1;
  k->m_values = new double[1]{3.0};
  vorsk::Design changed(ctx);
  tree.top->AddModelToHierarchy(changed);
  EXPECT_EQ(changedModels(changed), std::vector<std::string>{"\"top/dev/core\""});
}

} // namespace

namespace {

using sfunc_test::QuietMessages;

// The designed function of the device subsystem, exactly on the stored
// integers: y = (u + v) * 2.5 at 12 fraction bits, two samples later.
mpz_class expectedRaw(const std::vector<mpz_class>& u, const std::vector<mpz_class>& v, long cycle) {
  const long sample = cycle - 2;
  if (sample < 0) return 0;
  // (u + v) at 8 fraction bits times 2.5 = 40 / 2^4: 12 fraction bits.
  return (u[static_cast<size_t>(sample)] + v[static_cast<size_t>(sample)]) * 40;
}

TEST_F(TranslationTest, TheDeviceSubsystemGeneratesACoreThatComputesTheDesign) {
  QuietMessages quiet;
  tree.system("top/open")->m_ignore = true;
  // Generated files go to a directory of the test's own; the bench of the
  // generation layer's runner reads bit-string files.
  kitgen::TempDir output;
  kitgen::Generation g = sfunc_test::generateTree(tree.top, design, output.path(), {"top/dev"});
  ASSERT_TRUE(g.handle.valid());
  vorsk::Model* dev = kitModel("top/dev");
  ASSERT_NE(dev, nullptr);
  CModel* core = g.model(dev);
  ASSERT_NE(core, nullptr);
  // The kit node of every generated model names a node of the tree.
  for (const vorsk::Model& m : design) {
    if (!g.model(&m)) continue;
    const auto* path = dynamic_cast<const vorsk::StringValue*>(param(&m, vorsk::A_SIMULINK_PATH));
    ASSERT_NE(path, nullptr);
    EXPECT_NE(tree.node(path->text()), nullptr) << path->text();
  }

  kitgen::CoreDriver drive(g, dev);
  const int latency = core->inputToOutputLatency();
  ASSERT_GE(latency, 0);
  std::mt19937 random(7);
  std::uniform_int_distribution<long> sfix16(-32768, 32767);
  const long cycles = 40;
  std::vector<mpz_class> u, v;
  core->Reset();
  for (long c = 0; c < cycles + latency; ++c) {
    u.push_back(sfix16(random));
    v.push_back(sfix16(random));
    // Raw bits of the two's complement values.
    drive.set("a", u.back() < 0 ? u.back() + 65536 : u.back());
    drive.set("b", v.back() < 0 ? v.back() + 65536 : v.back());
    core->Execute();
    const long at = c - latency;
    if (at < 0) continue;
    mpz_class want = expectedRaw(u, v, at);
    if (want < 0) want += mpz_class(1) << 25;
    EXPECT_EQ(drive.get("y"), want) << "cycle " << c;
  }
  EXPECT_TRUE(quiet.reported.empty()) << ::testing::PrintToString(quiet.reported);

  // Its VHDL in GHDL on the same inputs equals the cycle simulation.
  std::vector<mqx::testing::StimulusLine> lines;
  for (size_t i = 0; i < u.size(); ++i) {
    mqx::testing::StimulusLine line;
    const mpz_class ru = u[i] < 0 ? mpz_class(u[i] + 65536) : u[i], rv = v[i] < 0 ? mpz_class(v[i] + 65536) : v[i];
    line.inputs.emplace_back(ru.get_mpz_t());
    line.inputs.emplace_back(rv.get_mpz_t());
    lines.push_back(line);
  }
  mqx::testing::GhdlOptions options;
  options.source = mqx::testing::ResponseSource::CycleSimulator;
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(*core, lines, options);
  EXPECT_TRUE(run.passed()) << run.describe();

  // The metadata of the tree, with the generated model hung on its node.
  tree.system("top/dev")->SetModel(core);
  tree.control->setRTLDirectory(output.path() + "/rtl");
  tree.top->WriteMetaData("top/Control");
  const std::unique_ptr<xmlinput::Document> doc = xmlinput::parseFile(output.path() + "/rtl/top_metadata.xml");
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> paths;
  std::string devLatency;
  XMLCh pathName[8], latencyName[8];
  xercesc::XMLString::transcode("path", pathName, 7);
  xercesc::XMLString::transcode("latency", latencyName, 7);
  std::function<void(xercesc::DOMElement*)> walk = [&](xercesc::DOMElement* e) {
    for (xercesc::DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling()) {
      if (xmlinput::localText(c->getTagName()) != "block") continue;
      const std::string path = xmlinput::localText(c->getAttribute(pathName));
      paths.push_back(path);
      if (path == "top/dev") devLatency = xmlinput::localText(c->getAttribute(latencyName));
      walk(c);
    }
  };
  walk(doc->root());
  std::vector<std::string> preOrder;
  tree.top->ApplyToAllBlocks([](TBlock* b, void* c) { static_cast<std::vector<std::string>*>(c)->push_back(b->m_path); },
                             &preOrder);
  EXPECT_EQ(paths, preOrder);
  EXPECT_EQ(devLatency, std::to_string(core->inputToOutputLatency()));
  tree.system("top/dev")->SetModel(nullptr);
}

TEST_F(TranslationTest, TheDotDumpHasOneNodePerTreeNodeAndOneEdgePerNetSink) {
  kitgen::TempDir output;
  tree.control->setRTLDirectory(output.path());
  tree.top->DumpBlockDot("top/Control");
  const std::string dot = kitgen::readFile(output.path() + "/top_blocks.dot");
  ASSERT_FALSE(dot.empty());
  size_t nodes = 0, sinks = 0;
  std::pair<size_t*, size_t*> counts(&nodes, &sinks);
  tree.top->ApplyToAllBlocks(
      [](TBlock* b, void* c) {
        auto* counts = static_cast<std::pair<size_t*, size_t*>*>(c);
        ++*counts->first;
        for (const TPort* out : b->m_outputs)
          if (out->m_net && out->m_net->source == out) *counts->second += out->m_net->sinks.size();
      },
      &counts);
  size_t dotNodes = 0, dotEdges = 0;
  std::istringstream lines(dot);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[label=") != std::string::npos) ++dotNodes;
    if (line.find(" -> ") != std::string::npos) ++dotEdges;
  }
  EXPECT_EQ(dotNodes, nodes);
  EXPECT_EQ(dotEdges, sinks);
  EXPECT_GE(sinks, 10u);
}

} // namespace

namespace {

using sfunc_test::QuietMessages;

// A device subsystem in the host's compiled types where the kit's own type
// rules would compute wider: a three-input adder whose compiled type keeps
// the inputs' 16 bits (its sum wraps) and a constant multiplier by 1.5 that
// grows by the constant's bits (one more fraction bit).
//   y = wrap16(u + v + w) * 1.5, u, v, w sfix16_En8, y sfix18_En9.
struct WrappingModel {
  simhost::Model m{"top"};
  WrappingModel() {
    m.addSubsystem("top/dev");
    for (int i = 0; i < 3; ++i) {
      const std::string name(1, "uvw"[i]);
      auto& src = m.addSource("top/" + name, simhost::fixdt(true, 16, 8), {0.0});
      m.addInport("top/dev/" + name, i + 1);
      m.connect(src.out(0), m.find("top/dev")->in(i));
    }
    m.addSubsystem("top/dev/core");
    auto& gin = prim(m, "top/dev/core/gin", "GPIn", 3, 3, "sfix16_En8;sfix16_En8;sfix16_En8");
    auto& add = prim(m, "top/dev/core/add", "Add", 3, 1, "sfix16_En8");
    auto& cm = prim(m, "top/dev/core/cm", "ConstMult", 1, 1, "sfix18_En9");
    cm.param("value", "1.5");
    auto& gout = prim(m, "top/dev/core/gout", "GPOut", 1, 1, "sfix18_En9");
    auto& y = m.addOutport("top/dev/core/y", 1);
    for (int i = 0; i < 3; ++i) {
      auto& in = m.addInport("top/dev/core/" + std::string(1, "uvw"[i]), i + 1);
      m.connect(m.find("top/dev/" + std::string(1, "uvw"[i]))->out(0), m.find("top/dev/core")->in(i));
      m.connect(in.out(0), gin.in(i));
      m.connect(gin.out(i), add.in(i));
    }
    m.connect(add.out(0), cm.in(0));
    m.connect(cm.out(0), gout.in(0));
    m.connect(gout.out(0), y.in(0));
    auto& outer = m.addOutport("top/dev/y", 1);
    m.connect(m.find("top/dev/core")->out(0), outer.in(0));
    auto& r = m.addRecorder("top/r");
    m.connect(m.find("top/dev")->out(0), r.in(0));
  }
};

struct WrappingTranslationTest : ::testing::Test, sfunc_test::KitState {
  WrappingModel model;
  sfunc_test::CompiledTree tree{model.m};
  void SetUp() override {
    ASSERT_TRUE(tree.top) << tree.error;
    tree.addDeviceWithScheduledSystem("top/dev", "top/dev/core");
  }
};

// Two's complement bits of a signed stored integer of the width, and back.
mpz_class rawOf(const mpz_class& v, int width) { return v < 0 ? mpz_class(v + (mpz_class(1) << width)) : v; }
mpz_class wrapSigned(const mpz_class& v, int width) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  if (r >= mpz_class(1) << (width - 1)) r -= mpz_class(1) << width;
  return r;
}

TEST_F(WrappingTranslationTest, TheKitTypesTheAdderAndConstantMultiplierAsTheHostCompiledThem) {
  // The output wires of the adder and the constant multiplier carry the
  // compiled types, not the kit's wider ones.
  int checked = 0;
  const test_design::TypeRun run = sfunc_test::typeTranslatedTree(tree.top, *this, checked);
  ASSERT_NE(run.types, nullptr);
  EXPECT_GE(checked, 4);
  vorsk::Model* core = design.getModel(vorsk::StringValue::get("top/dev/core", ctx));
  ASSERT_NE(core, nullptr);
  const vorsk::Block* instance = design.getModel(vorsk::StringValue::get("top/dev", ctx))
                                     ->getBlock(vorsk::StringValue::get("core", ctx));
  ASSERT_NE(instance, nullptr);
  const std::vector<const vorsk::Block*> chain{
      design.getModel(vorsk::StringValue::get("top", ctx))->getBlock(vorsk::StringValue::get("dev", ctx)), instance};
  for (const auto& [name, type] : {std::pair{"add", vorsk::NumTypeSpec::sfixed(8, 8)},
                                   std::pair{"cm", vorsk::NumTypeSpec::sfixed(9, 9)}}) {
    const vorsk::Block* b = core->getBlock(vorsk::StringValue::get(name, ctx));
    ASSERT_NE(b, nullptr) << name;
    const vorsk::Wire* w = b->getWire(vorsk::A_PRIM_WIRE_OUT.get(ctx));
    ASSERT_NE(w, nullptr) << name;
    const PureValueRef got = run.types->getType(*w, chain);
    EXPECT_EQ(got.get_ptr(), type.toValue(ctx).get_ptr())
        << name << ": " << (got.valid() ? got->toString() : std::string("no type"));
  }
}

TEST_F(WrappingTranslationTest, TheGeneratedCoreWrapsTheSumAndKeepsTheConstantsFractionBit) {
  QuietMessages quiet;
  kitgen::TempDir output;
  kitgen::Generation g = sfunc_test::generateTree(tree.top, design, output.path(), {"top/dev"});
  ASSERT_TRUE(g.handle.valid());
  vorsk::Model* dev = design.getModel(vorsk::StringValue::get("top/dev", ctx));
  ASSERT_NE(dev, nullptr);
  CModel* core = g.model(dev);
  ASSERT_NE(core, nullptr);
  kitgen::CoreDriver drive(g, dev);
  const int latency = core->inputToOutputLatency();
  ASSERT_GE(latency, 0);
  // Full-scale inputs, so that most sums leave 16 bits, and odd sums, so
  // that the fraction bit the constant adds is set.
  std::mt19937 random(139);
  std::uniform_int_distribution<long> sfix16(-32768, 32767);
  const long cycles = 60;
  std::vector<std::array<mpz_class, 3>> in;
  std::vector<mqx::testing::StimulusLine> lines;
  int wrapped = 0, odd = 0;
  core->Reset();
  for (long c = 0; c < cycles + latency; ++c) {
    std::array<mpz_class, 3> x{sfix16(random), sfix16(random), sfix16(random)};
    in.push_back(x);
    mqx::testing::StimulusLine line;
    for (int i = 0; i < 3; ++i) {
      const mpz_class raw = rawOf(x[static_cast<size_t>(i)], 16);
      drive.set(std::string(1, "uvw"[i]), raw);
      line.inputs.emplace_back(raw.get_mpz_t());
    }
    lines.push_back(line);
    core->Execute();
    const long at = c - latency;
    if (at < 0) continue;
    const auto& s = in[static_cast<size_t>(at)];
    const mpz_class full = s[0] + s[1] + s[2];
    const mpz_class sum = wrapSigned(full, 16);
    wrapped += sum != full;
    odd += mpz_odd_p(sum.get_mpz_t()) != 0;
    // sfix16_En8 times 1.5 at 9 fraction bits: the stored sum times 3.
    EXPECT_EQ(drive.get("y"), rawOf(sum * 3, 18)) << "cycle " << c;
  }
  EXPECT_GT(wrapped, 0);
  EXPECT_GT(odd, 0);
  EXPECT_TRUE(quiet.reported.empty()) << ::testing::PrintToString(quiet.reported);
  // Its VHDL in GHDL on the same inputs equals the cycle simulation.
  mqx::testing::GhdlOptions options;
  options.source = mqx::testing::ResponseSource::CycleSimulator;
  const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(*core, lines, options);
  EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
}

} // namespace
