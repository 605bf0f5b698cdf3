// Translation of trees of compiled host models into kit designs: the
// structure of models, blocks and wires per node class, type inference of
// the translated design, and generation of its device subsystem.

#include <gtest/gtest.h>

#include <gmpxx.h>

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

// top/dev (the device subsystem) holds the scheduled subsystem core:
//   y = ((u + v) * 2.5) delayed by 2 samples, through a signal-in and a
//   signal-out block; u and v sfix16_En8.
// top/ign is a subsystem the tests mark ignored; top/open has an input with
// no source.
struct DesignModel {
  simhost::Model m{"top"};
  DesignModel() {
    auto& x = m.addSource("top/x", simhost::fixdt(true, 16, 8), {1.5, -2.0, 0.25, 3.0});
    auto& z = m.addSource("top/z", simhost::fixdt(true, 16, 8), {0.5, 1.0, -0.75, 2.0});
    m.addSubsystem("top/dev");
    auto& a = m.addInport("top/dev/a", 1);
    auto& b = m.addInport("top/dev/b", 2);
    m.addSubsystem("top/dev/core");
    auto& u = m.addInport("top/dev/core/u", 1);
    auto& v = m.addInport("top/dev/core/v", 2);
    auto& gin = prim(m, "top/dev/core/gin", "GPIn", 2, 2, "sfix16_En8;sfix16_En8");
    auto& add = prim(m, "top/dev/core/add", "Add", 2, 1, "sfix17_En8");
    auto& k = prim(m, "top/dev/core/k", "Constant", 0, 1, "sfix8_En4");
    k.param("value", "2.5");
    auto& mul = prim(m, "top/dev/core/mul", "Mult", 2, 1, "sfix25_En12");
    auto& d = prim(m, "top/dev/core/d", "SampleDelay", 1, 1, "sfix25_En12");
    d.param("value", "2");
    auto& gout = prim(m, "top/dev/core/gout", "GPOut", 1, 1, "sfix25_En12");
    auto& w = m.addOutport("top/dev/core/w", 1);
    auto& y = m.addOutport("top/dev/y", 1);
    auto& r = m.addRecorder("top/r");
    m.connect(x.out(0), m.find("top/dev")->in(0));
    m.connect(z.out(0), m.find("top/dev")->in(1));
    m.connect(a.out(0), m.find("top/dev/core")->in(0));
    m.connect(b.out(0), m.find("top/dev/core")->in(1));
    m.connect(u.out(0), gin.in(0));
    m.connect(v.out(0), gin.in(1));
    m.connect(gin.out(0), add.in(0));
    m.connect(gin.out(1), add.in(1));
    m.connect(add.out(0), mul.in(0));
    m.connect(k.out(0), mul.in(1));
    m.connect(mul.out(0), d.in(0));
    m.connect(d.out(0), gout.in(0));
    m.connect(gout.out(0), w.in(0));
    m.connect(m.find("top/dev/core")->out(0), y.in(0));
    m.connect(m.find("top/dev")->out(0), r.in(0));
    // An ignored subsystem and an input without a source.
    m.addSubsystem("top/ign");
    auto& ii = m.addInport("top/ign/i", 1);
    auto& io = m.addOutport("top/ign/o", 1);
    m.connect(ii.out(0), io.in(0));
    m.connect(x.out(0), m.find("top/ign")->in(0));
    m.addSubsystem("top/open");
    auto& oi = m.addInport("top/open/i", 1);
    prim(m, "top/open/sum", "Add", 2, 1, "sfix17_En8");
    m.connect(x.out(0), m.find("top/open")->in(0));
    m.connect(oi.out(0), m.find("top/open/sum")->in(0));
    // Input 1 of the sum reads x straight through the subsystem's boundary:
    // its source lies in another model.
    m.connect(x.out(0), m.find("top/open/sum")->in(1));
  }
};

struct TranslationTest : ::testing::Test, sfunc_test::KitState {
  DesignModel model;
  sfunc_test::CompiledTree tree{model.m};
  void SetUp() override {
    ASSERT_TRUE(tree.top) << tree.error;
    tree.addSignals("top");
    tree.addDevice("top/dev");
    tree.system("top/dev/core")->setSynthesisStyle(1);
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

// Every typed wire of every model under the chain of model blocks that
// reaches it: the type inference gives the pinned type.
void expectPinnedTypes(vorsk::GlobalTypePass& types, const vorsk::Model& model, std::vector<const vorsk::Block*> chain,
                       vorsk::Context* ctx, int& checked) {
  for (const vorsk::Block& b : model) {
    if (b.getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr() == vorsk::A_TYPE_PIN_BLOCK.get(ctx).get_ptr()) {
      const vorsk::Port* p = b.getPort(vorsk::NumberValue::get(0, ctx));
      if (!p) continue;
      const PureValueRef pinned = vorsk::to_pure(b.getParam(vorsk::A_TYPE_PIN_TYPE.get(ctx)));
      EXPECT_EQ(types.getType(p->getWire(), chain).get_ptr(), pinned.get_ptr())
          << "wire " << p->getWire().getName()->toString() << " of " << p->getWire().getBlock().getName()->toString()
          << " in " << model.getName()->toString();
      ++checked;
    }
    if (b.getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr() == vorsk::A_MODEL_BLOCK.get(ctx).get_ptr()) {
      const auto* inner = dynamic_cast<const vorsk::NodeValue*>(b.getParam(vorsk::A_MODEL_NODE.get(ctx)).get_ptr());
      if (!inner) continue;
      auto deeper = chain;
      deeper.push_back(&b);
      expectPinnedTypes(types, *dynamic_cast<const vorsk::Model*>(inner->getNode()), deeper, ctx, checked);
    }
  }
}

TEST_F(TranslationTest, TypeInferenceAcceptsTheDesignAndKeepsEveryPinnedType) {
  // The subsystem with an input left open is left out here.
  tree.system("top/open")->m_ignore = true;
  tree.top->AddModelToHierarchy(design);
  listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(design);
  ASSERT_NE(run.types, nullptr);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
  int checked = 0;
  expectPinnedTypes(*run.types, *kitModel("top"), {}, ctx, checked);
  EXPECT_GE(checked, 10);
}

TEST_F(TranslationTest, TheSameTreeGivesTheSameDesignXmlEveryTime) {
  tree.top->AddModelToHierarchy(design);
  const std::string first = test_design::designXml(design);
  ASSERT_FALSE(first.empty());
  vorsk::Design again(ctx);
  tree.top->AddModelToHierarchy(again);
  EXPECT_EQ(test_design::designXml(again), first);
  // The nodes now record the models of the new design.
  EXPECT_EQ(tree.system("top/dev/core")->GetKitModel(), again.getModel(text("top/dev/core")));
}

} // namespace

namespace {

// Keeps the warnings and errors generation reports.
class QuietMessages : public OSRLAMessageHandler {
public:
  QuietMessages() { m_previous = OSRLAMessageHandler::setMessageHandler(this); }
  ~QuietMessages() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity != INFO) reported.push_back(id + ": " + text);
  }
  std::vector<std::string> reported;

private:
  OSRLAMessageHandler* m_previous = nullptr;
};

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
  vorsk::setupStaticsForGeneration();
  tree.system("top/open")->m_ignore = true;
  tree.top->AddModelToHierarchy(design);
  // Generated files go to a directory of the test's own.
  kitgen::TempDir output;
  design.setParam(key(vorsk::A_GENERATE_OUTPUT_PATH), text(output.path()));
  // The bench of the generation layer's runner reads bit-string files.
  kitModel("top/dev")->setParam(key(vorsk::A_SYNTH_ATB_STM_FILE_MODE), key(vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY));
  vorsk::vorskGenerationSetSimulinkSynth(design);
  kitgen::Generation g;
  g.handle = vorsk::runVorskGeneration(design);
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
