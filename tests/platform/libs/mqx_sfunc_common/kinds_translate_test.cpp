// Every primitive kind translated in a scheduled subsystem of its own: the
// kit's type inference takes every design without a report, and types
// every output of the kinds whose kit blocks it knows; the unsupported kinds
// give back the types their ports and wires carry. The counter's and the
// sequence's numbers reach the kit parameters of their meaning.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "mqx_sfunc_common/translate.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace {

// A port type in short text: "s16.8" (signed, width 16, fraction 8), "u8.0",
// "b" (Boolean), "f" (single), "d" (double); a prefix "c" makes it complex,
// "v4:" a vector of 4.
void setType(TPort* p, std::string text) {
  if (text.rfind("v", 0) == 0) {
    const size_t colon = text.find(':');
    p->m_vecWidth = std::stoi(text.substr(1, colon - 1));
    text = text.substr(colon + 1);
  }
  if (text.rfind("c", 0) == 0) {
    p->m_complex = true;
    text = text.substr(1);
  }
  if (text == "b") {
    p->m_bitWidth = 1;
    p->m_boolean = true;
  } else if (text == "f" || text == "d") {
    p->m_float = true;
    p->m_signed = true;
    p->m_bitWidth = text == "f" ? 32 : 64;
    p->m_fracWidth = text == "f" ? 23 : 52;
  } else if (!text.empty()) {
    p->m_signed = text[0] == 's';
    const size_t dot = text.find('.');
    p->m_bitWidth = std::stoi(text.substr(1, dot - 1));
    p->m_fracWidth = std::stoi(text.substr(dot + 1));
  }
}

// The ports a kind takes in these tests: input types in position order,
// the number of outputs, and the node's values when its recipe reads them.
struct KindPorts {
  std::vector<std::string> inputs = {};
  int outputs = 1;
  std::vector<double> values = {};
  // Output types the kit takes from the block's parameters (as the
  // compiled ports give them).
  std::vector<std::string> outputTypes = {};
};

KindPorts portsOf(int kind) {
  const std::string fx = "s16.8", fl = "f";
  switch (kind) {
  case P_ADD: case P_SUB: case P_MULT: case P_MIN: case P_MAX: case P_CMPGE: case P_CMPLT: case P_CMPEQ:
  case P_CMPNE: case P_SCALARPRODUCT:
    return {{fx, fx}};
  case P_SUM: return {{"v4:s16.8"}};
  case P_ADDSUB: case P_MINMAX: return {{"b", fx, fx}};
  case P_COMPARECTRL: return {{"u3.0", fx, fx}};
  case P_CONSTMULT: return {{fx}, 1, {0.5}};
  case P_NEGATE: case P_ABS: case P_CONJUGATE: return {{fx}};
  case P_MUX: return {{"u1.0", fx, fx}};
  case P_FANOUT: return {{fx}, 2};
  case P_AND: case P_OR: case P_NAND: case P_NOR: case P_XOR: case P_XNOR: return {{"u8.0", "u8.0"}};
  case P_NOT: case P_BITREVERSE: return {{"u8.0"}};
  case P_SHIFTRIGHT: case P_SHIFTLEFT: return {{fx, "u4.0"}};
  case P_BITEXTRACT: case P_BITSELECT: return {{"u8.0"}, 1, {3}};
  case P_CHOOSEBITS: return {{"u8.0"}, 1, {0, 2}, {"u2.0"}};
  case P_BITCOMBINE: return {{"u4.0", "u4.0"}};
  case P_CONVERT: return {{fx}};
  case P_SATURATE: return {{fx, fx, fx}};
  case P_LUT: return {{"u2.0"}, 1, {1, 2, 3, 4}};
  case P_CHANNELIN: case P_CHANNELOUT: return {{"b", "u8.0", fx}, 3};
  case P_CONSTANT: return {{}, 1, {2.5}};
  case P_BOOLEANCONSTANT: return {{}, 1, {1}};
  case P_SYNTHINFO: return {{}, 0};
  case P_SELECT: return {{fx, "b", fx}, 2};
  case P_GPIN: case P_GPOUT: return {{fx, fx}, 2};
  case P_ADDSLOAD: return {{fx, fx, "b", fx}};
  case P_SAMPLEDELAY: return {{fx}, 1, {3}};
  case P_COUNTLEADING: return {{"u8.0"}};
  case P_DEMUX: return {{fx, "b", "u8.0"}};
  case P_DUALMEM: return {{fx, "u4.0", "b", "u4.0"}, 2};
  case P_CORDIC: return {{fx, fx, fx, "b"}, 3};
  case P_FIFO: return {{"b", fx, "b"}, 2, {8}};
  case P_SEQUENCE: case P_COUNTER: return {{"b"}, 1, {0, 1, 10}};
  case P_LOADABLECOUNTER: return {{"b", "b", "u4.0", "u4.0", "u4.0"}};
  case P_NESTEDLOOP: return {{"b", "u4.0"}};
  case P_FORLOOPA: case P_FORLOOPB: case P_FORLOOPBLOCK: return {{"b", "b", "u4.0", "u4.0", "u4.0", "b"}, 7};
  case P_STALLENTRY: case P_STALLEXIT: return {{fx}};
  case P_POLYNOMIALBANK: return {{fl}, 1, {1, 2, 3}};
  case P_FLOATMULTACC: return {{"b", fl, fl}};
  case P_FLOATACC: return {{"b", fl}};
  case P_ACCUMULATOR: return {{fl, "b"}};
  case P_FLOATCLASSIFIER: return {{fl}, 4};
  case P_ILOGB: return {{fl}};
  case P_LDEXP: case P_POWN: return {{fl, "s8.0"}};
  case P_HYPOT: case P_ATAN2: case P_DIM: case P_MOD: case P_MAGMIN: case P_MAGMAX: case P_POW: case P_POWR:
  case P_DIVIDE: case P_ADDSUBFUSED:
    return {{fl, fl}, kind == P_ADDSUBFUSED ? 2 : 1};
  case P_HYPOT3D: return {{fl, fl, fl}};
  case P_SINCOS: case P_SINCOSPIX: return {{fl}, 2};
  case P_KIND27: case P_KIND49: case P_KIND112: return {{fx, fx}, 2, {}, {"s9.3", "cu4.0"}};
  default: return {{fl}}; // the float functions of one operand
  }
}

// The kinds also tried with complex data and with vectors of 3 (every
// input a vector), as the blocks take them.
const std::set<int> kComplexKinds = {P_ADD, P_SUB, P_MULT, P_NEGATE, P_CONJUGATE, P_SAMPLEDELAY, P_GPIN, P_GPOUT};
const std::set<int> kVectorKinds = {P_ADD,   P_SUB,    P_MULT,  P_NEGATE, P_AND,   P_OR,         P_XOR,  P_NOT,
                                    P_CMPGE, P_CMPEQ,  P_MIN,   P_MAX,    P_ABS,   P_SAMPLEDELAY, P_CONVERT, P_GPIN,
                                    P_GPOUT, P_SQRT,   P_SIN,   P_CONJUGATE};

struct Variant {
  std::string suffix;
  KindPorts ports;
};

// The real scalar ports of the kind, and its complex and vector forms: the
// fixed-point data inputs complex, or every input a vector.
std::vector<Variant> variantsOf(int kind) {
  std::vector<Variant> out{{"", portsOf(kind)}};
  if (kComplexKinds.count(kind)) {
    KindPorts c = portsOf(kind);
    for (std::string& t : c.inputs)
      if (t.rfind("s", 0) == 0) t = "c" + t;
    out.push_back({"_complex", c});
  }
  if (kVectorKinds.count(kind)) {
    KindPorts v = portsOf(kind);
    for (std::string& t : v.inputs) t = "v3:" + t;
    out.push_back({"_vector", v});
  }
  return out;
}

struct KindsTest : ::testing::Test, sfunc_test::KitState {};

TEST_F(KindsTest, EveryKindTranslatesAndTheKitTypesIt) {
  auto control = sfunc_test::newControl();
  auto* top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, nullptr);
  control->m_topBlock = top;
  struct Made {
    int kind;
    std::string system;
    TPrimBlock* node;
  };
  std::vector<Made> made;
  for (const auto& kind : mqx::sfunc::blockKinds())
  for (const Variant& variant : variantsOf(kind.number)) {
    const std::string systemName = kind.name + variant.suffix;
    const std::string path = "top/" + systemName;
    auto* sys = new TSubSystemBlock(systemName.c_str(), control.get(), path.c_str(), top, false, 0, nullptr);
    top->AddBlock(sys);
    sys->setSynthesisStyle(1);
    const KindPorts& ports = variant.ports;
    const std::string nodePath = path + "/" + kind.name;
    TPrimBlock* node = TPrimCreator::CreateTPrimBlock(kind.name, control.get(), nodePath.c_str(), kind.name, sys);
    sys->AddBlock(node);
    if (!ports.values.empty()) {
      node->m_numValues = static_cast<int>(ports.values.size());
      node->m_values = new double[ports.values.size()];
      std::copy(ports.values.begin(), ports.values.end(), node->m_values);
    }
    // Each input fed through the subsystem's port block of its number.
    for (size_t i = 0; i < ports.inputs.size(); ++i) {
      const std::string name = "in" + std::to_string(i);
      TPort* outer = sys->addInputPort(name.c_str());
      setType(outer, ports.inputs[i]);
      auto* port = new TPortBlock(name.c_str(), control.get(), "Inport", static_cast<int>(i) + 1, true,
                                  (path + "/" + name).c_str(), sys);
      sys->AddBlock(port);
      outer->m_inner = port;
      TPort* out = port->addOutputPort(name.c_str());
      setType(out, ports.inputs[i]);
      out->m_net = new PortNet(out);
      TPort* in = node->addInputPort(name.c_str());
      setType(in, ports.inputs[i]);
      out->m_net->sinks.push_back(in);
      in->m_net = out->m_net;
    }
    // Outputs untyped: type inference says what the kit makes of them.
    for (int k = 0; k < ports.outputs; ++k) {
      TPort* out = node->addOutputPort(("out" + std::to_string(k)).c_str());
      if (static_cast<size_t>(k) < ports.outputTypes.size()) setType(out, ports.outputTypes[static_cast<size_t>(k)]);
    }
    made.push_back({kind.number, systemName, node});
  }
  top->AddModelToHierarchy(design);
  listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(design);
  ASSERT_NE(run.types, nullptr);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());

  // Every pinned type holds: the inputs' as given, the unsupported kinds'
  // outputs as given.
  int pinned = 0;
  sfunc_test::expectPinnedTypes(*run.types, *design.getModel(vorsk::StringValue::get("top", ctx)), {}, ctx, pinned);
  EXPECT_GE(pinned, static_cast<int>(made.size()));

  std::set<std::string> untyped;
  for (const Made& m : made) {
    const auto* kind = mqx::sfunc::findBlockKind(m.kind);
    SCOPED_TRACE(m.system);
    vorsk::Model* model = design.getModel(vorsk::StringValue::get("top/" + m.system, ctx));
    ASSERT_NE(model, nullptr);
    if (std::string(kind->recipe) == "none") {
      EXPECT_EQ(model->getBlock(vorsk::StringValue::get(kind->name, ctx)), nullptr);
      continue;
    }
    vorsk::Block* b = model->getBlock(vorsk::StringValue::get(kind->name, ctx));
    ASSERT_NE(b, nullptr);
    // The chain that reaches the model: its model block in top.
    const vorsk::Block* instance = design.getModel(vorsk::StringValue::get("top", ctx))
                                       ->getBlock(vorsk::StringValue::get(m.system, ctx));
    ASSERT_NE(instance, nullptr);
    bool typed = true;
    for (const vorsk::Wire& w : *b)
      if (!run.types->getType(w, {instance}).valid()) typed = false;
    for (const vorsk::Port& p : b->ports())
      if (!run.types->getType(p, {instance}).valid()) typed = false;
    if (std::string(kind->recipe) == "unsupported") {
      // The unsupported block gives back the types its ports and wires
      // carry: the pinned output types.
      EXPECT_EQ(b->getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr(), vorsk::A_UNSUPPORTED_BLOCK.get(ctx).get_ptr());
      for (size_t k = 0; k < m.node->m_outputs.size(); ++k) {
        const vorsk::Wire* w = b->getWire(vorsk::NumberValue::get(static_cast<int>(k), ctx));
        ASSERT_NE(w, nullptr);
        mqx::sfunc::KitTranslation probe(design, nullptr);
        EXPECT_EQ(run.types->getType(*w, {instance}).get_ptr(), probe.typeOf(*m.node->m_outputs[k]).get_ptr());
      }
    }
    if (!typed) untyped.insert(m.system);
  }
  EXPECT_TRUE(untyped.empty()) << ::testing::PrintToString(untyped);
  mqx::sfunc::deleteBlockTree(top);
}

// The counter's and the sequence's three numbers, in the order the blocks'
// work objects read them (counter: initial, modulo, step; sequence: phase,
// step, period), become the kit parameters of those meanings; the kit then
// sizes the counter's output for counts below the modulo.
TEST_F(KindsTest, TheCounterAndSequenceNumbersBecomeTheKitParametersOfTheirMeaning) {
  struct Case {
    int kind;
    std::vector<double> values;
    const vorsk::StaticString* keys[3];  // the kit parameter of each number
    long expected[3];                    // what each number becomes
    int countBits;                       // the counter's output width; 0 for a sequence
  };
  using namespace vorsk;
  const std::vector<Case> cases = {
      {P_COUNTER, {0, 10, 1}, {&A_COUNTER_INITIAL, &A_COUNTER_LIMIT, &A_COUNTER_STEP}, {0, 10, 1}, 4},
      {P_COUNTER, {7, 5, -1}, {&A_COUNTER_INITIAL, &A_COUNTER_LIMIT, &A_COUNTER_STEP}, {7, 5, -1}, 3},
      {P_COUNTER, {3, 256, 300}, {&A_COUNTER_INITIAL, &A_COUNTER_LIMIT, &A_COUNTER_STEP}, {3, 256, 300}, 8},
      {P_COUNTER, {-4.75, 2, 3.5}, {&A_COUNTER_INITIAL, &A_COUNTER_LIMIT, &A_COUNTER_STEP}, {-4, 2, 3}, 1},
      {P_SEQUENCE, {2, 1, 9}, {&A_SEQUENCE_PHASE, &A_SEQUENCE_STEP, &A_SEQUENCE_PERIOD}, {2, 1, 9}, 0},
  };
  auto control = sfunc_test::newControl();
  auto* top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, nullptr);
  control->m_topBlock = top;
  std::vector<std::string> systems;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    const auto* kind = mqx::sfunc::findBlockKind(k.kind);
    ASSERT_NE(kind, nullptr);
    const std::string systemName = "numbers" + std::to_string(c);
    const std::string path = "top/" + systemName;
    auto* sys = new TSubSystemBlock(systemName.c_str(), control.get(), path.c_str(), top, false, 0, nullptr);
    top->AddBlock(sys);
    sys->setSynthesisStyle(1);
    TPrimBlock* node =
        TPrimCreator::CreateTPrimBlock(kind->name, control.get(), (path + "/" + kind->name).c_str(), kind->name, sys);
    sys->AddBlock(node);
    node->m_numValues = static_cast<int>(k.values.size());
    node->m_values = new double[k.values.size()];
    std::copy(k.values.begin(), k.values.end(), node->m_values);
    TPort* outer = sys->addInputPort("en");
    setType(outer, "b");
    auto* port = new TPortBlock("en", control.get(), "Inport", 1, true, (path + "/en").c_str(), sys);
    sys->AddBlock(port);
    outer->m_inner = port;
    TPort* out = port->addOutputPort("en");
    setType(out, "b");
    out->m_net = new PortNet(out);
    TPort* in = node->addInputPort("en");
    setType(in, "b");
    out->m_net->sinks.push_back(in);
    in->m_net = out->m_net;
    node->addOutputPort("out0");
    systems.push_back(systemName);
  }
  top->AddModelToHierarchy(design);
  listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(design);
  ASSERT_NE(run.types, nullptr);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
  const vorsk::Model* topModel = design.getModel(vorsk::StringValue::get("top", ctx));
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& k = cases[c];
    SCOPED_TRACE(systems[c]);
    const vorsk::Model* model = design.getModel(vorsk::StringValue::get("top/" + systems[c], ctx));
    ASSERT_NE(model, nullptr);
    const vorsk::Block* b = model->getBlock(vorsk::StringValue::get(mqx::sfunc::findBlockKind(k.kind)->name, ctx));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 3; ++i) {
      const auto value = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<const vorsk::NumberValue>>(
          b->getParam(k.keys[i]->get(ctx)));
      ASSERT_TRUE(value.valid()) << k.keys[i]->getString();
      EXPECT_EQ(value->toInt64(0), k.expected[i]) << k.keys[i]->getString();
    }
    if (k.countBits == 0) continue;
    const vorsk::Block* instance = topModel->getBlock(vorsk::StringValue::get(systems[c], ctx));
    ASSERT_NE(instance, nullptr);
    const vorsk::Wire* w = b->getWire(vorsk::A_PRIM_WIRE_OUT.get(ctx));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(run.types->getType(*w, {instance}).get_ptr(),
              vorsk::NumTypeSpec::ufixed(k.countBits, 0).toValue(ctx).get_ptr());
  }
  mqx::sfunc::deleteBlockTree(top);
}

} // namespace
