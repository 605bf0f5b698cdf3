// Type pins: pinned port types, and the scalar type pins that replace a
// type pin when vectors, complex values and aggregates are unrolled.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/typepin.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/wire.h"
#include "test_aggunroll.h"
#include "test_design.h"
#include "test_unroll.h"

namespace {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;

class TypePinTest : public test_design::AggregateUnrollDesignTest {
protected:
  Block* pin(Model* m, const std::string& name) const { return block(m, name, &vorsk::A_TYPE_PIN_BLOCK); }
  void setTypes(Block* b, const std::vector<std::string>& shortTypes) const {
    std::vector<PureValueRef> types;
    for (const std::string& t : shortTypes) types.push_back(type(t));
    b->setParam(key(vorsk::A_TYPE_PIN_PORT_TYPES), vorsk::PureTupleValue::get(types, ctx));
  }
  // Connects the pin's input (a value text: "0", "p", "(p q)") to a new
  // source of the type.
  vorsk::Wire* pinned(Model* m, Block* b, const std::string& port, const std::string& sourceType) {
    return pinned(m, b, pv(port), sourceType);
  }
  vorsk::Wire* pinned(Model* m, Block* b, const PureValueRef& port, const std::string& sourceType) {
    vorsk::Wire* w = sourceWire(m, "src" + std::to_string(mSources++), sourceType);
    connect(w, b, port);
    return w;
  }
  // A port name that is a number but no integer.
  PureValueRef half() const { return vorsk::NumberValue::get(1.5, ctx); }
  Block* findBlock(Model* m, const std::string& name) const { return m->getBlock(str(name)); }
  // "typePinType" and "typePinPortTypes" of the block in short text.
  std::string pinParams(const Block& b) const {
    std::string text = "type " + test_design::typeText(vorsk::to_pure(b.getParam(key(vorsk::A_TYPE_PIN_TYPE)))) +
                       " ports";
    const auto* types = dynamic_cast<const vorsk::PureTupleValue*>(b.getParam(key(vorsk::A_TYPE_PIN_PORT_TYPES)).get_ptr());
    if (!types) return text + " none";
    for (const PureValueRef& t : *types) text += " " + test_design::typeText(t);
    return text;
  }
  int mSources = 0;
};

TEST_F(TypePinTest, PortsTakeTheirEntryThePinTypeOrTheFirstConnectedType) {
  Model* m = model("m");
  // Entries for ports 0 and 1; port 2, the named port and the ports named by
  // numbers that are not port numbers take the pin type.
  Block* a = pin(m, "a");
  setTypes(a, {"s8.0", "u4.0"});
  a->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("s2.0"));
  for (const char* port : {"0", "1", "2", "p", "-1"}) pinned(m, a, port, "");
  pinned(m, a, half(), "");
  // Without a pin type, port 2 takes the first type found on a connection:
  // port 0's, which its entry fixes anyway.
  Block* b = pin(m, "b");
  setTypes(b, {"s8.0", "u4.0"});
  pinned(m, b, "0", "s8.0");
  pinned(m, b, "1", "");
  pinned(m, b, "2", "");
  // Neither: every port the connected type.
  Block* c = pin(m, "c");
  pinned(m, c, "0", "");
  pinned(m, c, "1", "cu3.0");
  // A port-types value that is no tuple counts as absent.
  Block* d = pin(m, "d");
  d->setParam(key(vorsk::A_TYPE_PIN_PORT_TYPES), pv("17"));
  d->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("s6.0"));
  pinned(m, d, "0", "");

  test_design::TypeRun run = runTypePasses();
  std::vector<std::string> pins;
  for (const std::string& line : typeLines(*run.types, *m))
    if (line.rfind("port ", 0) == 0) pins.push_back(line);
  EXPECT_EQ(pins, test_design::lines({"port a.0 s8.0", "port a.1 u4.0", "port a.2 s2.0", "port a.p s2.0",
                                      "port a.-1 s2.0", "port a." + half()->toString() + " s2.0", "port b.0 s8.0", "port b.1 u4.0",
                                      "port b.2 s8.0", "port c.0 cu3.0", "port c.1 cu3.0", "port d.0 s6.0"}));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(TypePinTest, TheVectorPassReplacesThePinWithConsecutiveElementPorts) {
  Model* m = model("m");
  Block* tp = pin(m, "tp");
  pinned(m, tp, "0", "v4:s8.0");
  pinned(m, tp, "1", "s4.0");
  // Two levels: 3 outer, 2 inner.
  pinned(m, tp, "2", "v3:v2:u1.0");
  pinned(m, tp, "p", "v2:s8.0");
  // Not port numbers: negative, non-integral and too large.
  pinned(m, tp, "-3", "v2:s8.0");
  pinned(m, tp, half(), "v2:s8.0");
  pinned(m, tp, std::to_string(vorsk::internal::kMaxTypePinPortNumber + 1), "v2:s8.0");
  setTypes(tp, {"v4:s8.0", "s4.0", "v3:v2:u1.0"});
  // The ports without an entry take the pin type.
  tp->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("v2:s8.0"));

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  EXPECT_EQ(findBlock(m, "tp"), nullptr);
  Block* scalar = findBlock(m, "tp_vunroll");
  ASSERT_NE(scalar, nullptr);
  EXPECT_TRUE(vorsk::unrollsupport::isKey(scalar->getParam(key(vorsk::A_BLOCK_TYPE)), vorsk::A_TYPE_PIN_BLOCK));
  EXPECT_EQ(pinParams(*scalar), "type s8.0 ports s8.0 s8.0 s8.0 s8.0 s4.0 u1.0 u1.0 u1.0 u1.0 u1.0 u1.0");
  std::vector<std::string> ports;
  for (const vorsk::Port& p : scalar->ports()) ports.push_back(p.getName()->toString());
  const std::string big = std::to_string(vorsk::internal::kMaxTypePinPortNumber + 1);
  EXPECT_EQ(test_design::lines(ports),
            test_design::lines({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "(p 0)", "(p 1)", "(-3 0)",
                                "(-3 1)", "(" + half()->toString() + " 0)", "(" + half()->toString() + " 1)", "(" + big + " 0)", "(" + big + " 1)"}));
  // Port 1 reads the scalar source itself; the elements come from unpack
  // blocks, element (1, 2) of port 2 (flat 1 + 2 * 2 = 5) at new port 5 + 5.
  EXPECT_EQ(test_design::elementName(scalar->getPort(num(4))->getWire()), "src1.out");
  // Port 2's element (inner 1, outer 2) at new port 10: inner wire 1 of the
  // unpack block that splits outer element 2 of src2's vector.
  const vorsk::Wire& inner = scalar->getPort(num(10))->getWire();
  EXPECT_EQ(inner.getName()->toString(), "1");
  const vorsk::Wire& outer = inner.getBlock().port_begin()->getWire();
  EXPECT_EQ(outer.getName()->toString(), "2");
  EXPECT_EQ(test_design::elementName(outer.getBlock().port_begin()->getWire()), "src2.out");
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *m);
  EXPECT_EQ(test_design::typeOf(types, "port tp_vunroll.10"), "u1.0");
  EXPECT_EQ(test_design::typeOf(types, "port tp_vunroll.3"), "s8.0");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(TypePinTest, TheComplexPassGivesEachPartItsOwnPort) {
  Model* m = model("m");
  Block* tp = pin(m, "tp");
  vorsk::Wire* real = pinned(m, tp, "1", "s4.0");
  pinned(m, tp, "0", "cs8.0");
  pinned(m, tp, "2", "cu2.0");
  pinned(m, tp, "p", "cs8.0");
  setTypes(tp, {"cs8.0", "s4.0", "cu2.0"});
  tp->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("cs8.0"));

  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  EXPECT_EQ(findBlock(m, "tp"), nullptr);
  Block* scalar = findBlock(m, "tp_cunroll");
  ASSERT_NE(scalar, nullptr);
  EXPECT_EQ(pinParams(*scalar), "type s8.0 ports s8.0 s8.0 s4.0 u2.0 u2.0");
  std::vector<std::string> ports;
  for (const vorsk::Port& p : scalar->ports()) ports.push_back(p.getName()->toString());
  EXPECT_EQ(test_design::lines(ports), test_design::lines({"0", "1", "2", "3", "4", "(p real)", "(p imag)"}));
  // Port 1, real, keeps its wire at new port 2.
  EXPECT_EQ(&scalar->getPort(num(2))->getWire(), real);
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *m);
  EXPECT_EQ(test_design::typeOf(types, "port tp_cunroll.1"), "s8.0");
  EXPECT_EQ(test_design::typeOf(types, "port tp_cunroll.4"), "u2.0");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(TypePinTest, TheAggregatePassPinsTheLeaves) {
  Model* m = model("m");
  // Pin type on a single port: its leaves, and no pin type afterwards.
  Block* tp = pin(m, "tp");
  pinned(m, tp, "0", "a(s8.0,a(u1.0,s4.0))");
  tp->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("a(s8.0,a(u1.0,s4.0))"));
  // Port types of several ports; port 1 plain.
  Block* tq = pin(m, "tq");
  pinned(m, tq, "0", "a(s8.0,u2.0)");
  vorsk::Wire* plain = pinned(m, tq, "1", "s3.0");
  pinned(m, tq, "2", "a(u1.0,u1.0)");
  setTypes(tq, {"a(s8.0,u2.0)", "s3.0", "a(u1.0,u1.0)"});
  // A port that is not numbered: its leaves are named by tuples and take
  // the first connected type, so its leaves share one type here.
  Block* tr = pin(m, "tr");
  pinned(m, tr, "p", "a(s8.0,s8.0)");

  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  EXPECT_EQ(findBlock(m, "tp"), nullptr);
  EXPECT_EQ(findBlock(m, "tq"), nullptr);
  Block* p = findBlock(m, "tp_aunroll");
  Block* q = findBlock(m, "tq_aunroll");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pinParams(*p), "type - ports s8.0 u1.0 s4.0");
  EXPECT_EQ(pinParams(*q), "type - ports s8.0 u2.0 s3.0 u1.0 u1.0");
  std::vector<std::string> ports;
  for (const vorsk::Port& port : q->ports()) ports.push_back(port.getName()->toString());
  EXPECT_EQ(test_design::lines(ports), test_design::lines({"0", "1", "2", "3", "4"}));
  EXPECT_EQ(&q->getPort(num(2))->getWire(), plain);
  Block* r = findBlock(m, "tr_aunroll");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pinParams(*r), "type - ports none");
  ports.clear();
  for (const vorsk::Port& port : r->ports()) ports.push_back(port.getName()->toString());
  EXPECT_EQ(test_design::lines(ports), test_design::lines({"(p 0)", "(p 1)"}));
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *m);
  EXPECT_EQ(test_design::typeOf(types, "port tp_aunroll.2"), "s4.0");
  EXPECT_EQ(test_design::typeOf(types, "port tq_aunroll.1"), "u2.0");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(TypePinTest, AVectorOfComplexValuesIsPinnedDownToScalars) {
  Model* m = model("m");
  Block* tp = pin(m, "tp");
  pinned(m, tp, "0", "v2:cs8.0");
  tp->setParam(key(vorsk::A_TYPE_PIN_TYPE), type("v2:cs8.0"));
  test_design::runUnrollPasses(design, {"UnrollVectorPass", "UnrollComplexPass"});
  EXPECT_EQ(findBlock(m, "tp"), nullptr);
  EXPECT_EQ(findBlock(m, "tp_vunroll"), nullptr);
  Block* scalar = findBlock(m, "tp_vunroll_cunroll");
  ASSERT_NE(scalar, nullptr);
  EXPECT_EQ(pinParams(*scalar), "type s8.0 ports none");
  EXPECT_EQ(scalar->port_size(), 4u);
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *m);
  for (const char* port : {"0", "1", "2", "3"})
    EXPECT_EQ(test_design::typeOf(types, std::string("port tp_vunroll_cunroll.") + port), "s8.0") << port;
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

} // namespace
