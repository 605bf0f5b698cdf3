// Latency placeholders: typing from the typemap or name for name, and the
// in-place unrolling of vector, complex and aggregate signals by the real
// unroll passes; the complex part names and the aggregate leaf types the
// unrollers use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/latencyplaceholder.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"
#include "test_aggunroll.h"
#include "test_design.h"
#include "test_unroll.h"

namespace {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;

class LatencyPlaceholderTest : public test_design::AggregateUnrollDesignTest {
protected:
  // (name type) items from "name=shortType" texts; a name in parentheses is
  // read as a value text.
  PureValueRef typemap(const std::vector<std::string>& items) const {
    std::vector<PureValueRef> pairs;
    for (const std::string& item : items) {
      const std::size_t eq = item.find('=');
      pairs.push_back(vorsk::PureTupleValue::get(nameOf(item.substr(0, eq)), type(item.substr(eq + 1)), ctx));
    }
    return vorsk::PureTupleValue::get(pairs, ctx);
  }
  PureValueRef nameOf(const std::string& text) const { return text[0] == '(' ? pv(text) : str(text); }

  Block* placeholder(Model* m, const std::string& name) const {
    return block(m, name, &vorsk::A_LATENCY_PLACEHOLDER_BLOCK);
  }
  void setTypemap(Block* b, const PureValueRef& value) const {
    b->setParam(key(vorsk::A_LATENCY_PLACEHOLDER_TYPEMAP), value);
  }
  // Input `name` of the placeholder read from a new source of the type,
  // and its output wire `name` read by a sink that knows the type (none
  // when sinkType is empty).
  void signal(Model* m, Block* lp, const std::string& name, const std::string& sourceType,
              const std::string& sinkType) {
    const std::string base = test_design::DesignBuilder::text(lp->getName()) + "_" + name;
    connect(sourceWire(m, "src_" + base, sourceType), lp, nameOf(name));
    vorsk::Wire* w = vorsk::Wire::create(*lp, nameOf(name));
    if (!sinkType.empty()) sink(m, "snk_" + base, w, sinkType);
  }

  // The placeholder's typemap as "name type" lines, "none" without one and
  // "not a tuple" for another value.
  static std::vector<std::string> typemapLines(const Block& lp) {
    const auto param = lp.getParam(vorsk::A_LATENCY_PLACEHOLDER_TYPEMAP.get(lp.getContext()));
    if (!param.valid()) return {"none"};
    const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(param.get_ptr());
    if (!tuple) return {"not a tuple"};
    std::vector<std::string> result;
    for (const PureValueRef& item : *tuple) {
      const auto* pair = dynamic_cast<const vorsk::PureTupleValue*>(item.get_ptr());
      result.push_back(pair && pair->size() == 2 ? pair->at(0)->toString() + " " + test_design::typeText(pair->at(1))
                                                 : "bad item " + item->toString());
    }
    return result;
  }
  // Ports and wires of the placeholder, "port <name>" and "wire <name>".
  static std::vector<std::string> signalLines(const Block& lp) {
    std::vector<std::string> result;
    for (const vorsk::Port& p : lp.ports()) result.push_back("port " + p.getName()->toString());
    for (const vorsk::Wire& w : lp) result.push_back("wire " + w.getName()->toString());
    return result;
  }
  // The type lines of the placeholder's ports and wires after a type run.
  std::vector<std::string> placeholderTypes(Model* m, const std::string& lp) {
    test_design::TypeRun run = runTypePasses();
    std::vector<std::string> result;
    for (const std::string& line : typeLines(*run.types, *m))
      if (line.find(" " + lp + ".") != std::string::npos) result.push_back(line);
    return result;
  }
};

// ---------------------------------------------------------------- typing

TEST_F(LatencyPlaceholderTest, TypesFromTheTypemapOrNameForName) {
  struct Case {
    const char* what;
    std::vector<std::string> typemapItems;  // empty: no typemap
    const char* rawTypemap;                 // value text used instead, when given
    std::vector<std::string> expected;
  };
  // Ports x (s8.4) and y (u4.0) from sources; wires x, y and z (no port).
  const std::vector<Case> cases = {
      {"no typemap", {}, nullptr, {"wire lp.x s8.4", "wire lp.y u4.0", "wire lp.z -"}},
      {"typemap", {"x=s2.0", "z=u1.0"}, nullptr, {"wire lp.x s2.0", "wire lp.y -", "wire lp.z u1.0"}},
      {"later item wins", {"y=u1.0", "y=u3.0"}, nullptr, {"wire lp.x -", "wire lp.y u3.0", "wire lp.z -"}},
      {"stops at a non-tuple item", {}, "((x s2.0) junk (y u3.0))", {"wire lp.x s2.0", "wire lp.y -", "wire lp.z -"}},
      {"first item no tuple", {}, "(junk (x s2.0))", {"wire lp.x -", "wire lp.y -", "wire lp.z -"}},
      {"short items skipped", {}, "((x) () (y u3.0))", {"wire lp.x -", "wire lp.y u3.0", "wire lp.z -"}},
      {"not a tuple counts as absent", {}, "junk", {"wire lp.x s8.4", "wire lp.y u4.0", "wire lp.z -"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    Model* m = model("m" + std::to_string(index++));
    Block* lp = placeholder(m, "lp");
    connect(sourceWire(m, "sx", "s8.4"), lp, "x");
    connect(sourceWire(m, "sy", "u4.0"), lp, "y");
    for (const char* w : {"x", "y", "z"}) wire(lp, w);
    if (c.rawTypemap) {
      // Type texts inside the raw form are short texts replaced here.
      std::string text = c.rawTypemap;
      for (const char* shortType : {"s2.0", "u3.0"}) {
        for (std::size_t at = text.find(shortType); at != std::string::npos; at = text.find(shortType, at + 1)) {
          const std::string full = type(shortType)->toString();
          text.replace(at, 4, full);
          at += full.size() - 1;
        }
      }
      setTypemap(lp, pv(text));
    } else if (!c.typemapItems.empty()) {
      setTypemap(lp, typemap(c.typemapItems));
    }
    std::vector<std::string> expected = c.expected;
    // The ports keep the types that reach them in every case.
    expected.push_back("port lp.x s8.4");
    expected.push_back("port lp.y u4.0");
    EXPECT_EQ(placeholderTypes(m, "lp"), test_design::lines(expected)) << c.what;
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

// ---------------------------------------------------------------- names and leaves

class LatencyPlaceholderComplexNames : public vorsk::internal::LatencyPlaceholderComplexUnroller {
public:
  using LatencyPlaceholderComplexUnroller::LatencyPlaceholderComplexUnroller;
  using LatencyPlaceholderComplexUnroller::unrolledName;
};

TEST_F(LatencyPlaceholderTest, ComplexPartNamesAndAggregateLeafTypes) {
  const vorsk::ComplexDecorSpec complex(true);
  const vorsk::ComplexDecorSpec real(false);
  struct NameCase {
    const char* name;
    const vorsk::ComplexDecorSpec* spec;
    bool imag;
    const char* expected;
  };
  const std::vector<NameCase> names = {
      {"(a b c)", &complex, true, "(a b imag c)"},
      {"(a b)", &complex, false, "(a real b)"},
      {"a", &complex, false, "(a real)"},
      {"a", &complex, true, "(a imag)"},
      {"(a)", &complex, true, "((a) imag)"},
      {"3", &complex, false, "(3 real)"},
      {"(a b c)", &real, true, "(a b c)"},
      {"a", &real, false, "a"},
  };
  for (const NameCase& c : names)
    EXPECT_EQ(LatencyPlaceholderComplexNames::unrolledName(pv(c.name), *c.spec, c.imag)->toString(), c.expected)
        << c.name;

  struct LeafCase {
    const char* type;
    std::vector<std::string> leaves;
  };
  const std::vector<LeafCase> leaves = {
      {"a(s8.0,a(u1.0,s4.2),cs3.0)", {"s8.0", "u1.0", "s4.2", "cs3.0"}},
      {"a(a(a(u2.0)),v2:s8.0)", {"u2.0", "v2:s8.0"}},
      {"a(s8.0)", {"s8.0"}},
      {"s8.0", {}},
  };
  for (const LeafCase& c : leaves) {
    std::vector<std::string> got;
    for (const PureValueRef& t : vorsk::internal::flattenAggregateTypes(vorsk::AggregateTypeSpec(type(c.type), ctx)))
      got.push_back(test_design::typeText(t));
    EXPECT_EQ(got, c.leaves) << c.type;
  }
}

// ---------------------------------------------------------------- unrolling

TEST_F(LatencyPlaceholderTest, TheVectorPassSplitsThePlaceholderInPlace) {
  Model* m = model("m");
  Block* lp = placeholder(m, "lp");
  signal(m, lp, "y", "v4:s8.0", "v4:u3.0");
  signal(m, lp, "w", "s8.0", "s8.0");
  // Outer 3, inner 4: the ports' vector widths agree level by level, as the
  // vector pass asks of a block's inputs.
  signal(m, lp, "(a b)", "v3:v4:s2.0", "v3:v4:s2.0");
  // The typemap omits v, whose reader types it; its element wires are kept
  // for that reader, without typemap entries.
  signal(m, lp, "v", "v4:s4.0", "v4:s4.0");
  setTypemap(lp, typemap({"y=v4:u3.0", "w=s8.0", "(a b)=v3:v4:s2.0", "gone=v2:s8.0"}));
  Block* bare = placeholder(m, "bare");
  signal(m, bare, "y", "v2:s8.0", "v2:s8.0");

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  std::vector<std::string> expected = {"port w", "wire w"};
  for (const char* kind : {"port ", "wire "}) {
    for (int k = 0; k < 4; ++k) expected.push_back(kind + std::string("(y ") + std::to_string(k) + ")");
    for (int k = 0; k < 12; ++k) expected.push_back(kind + std::string("(a ") + std::to_string(k) + " b)");
    for (int k = 0; k < 4; ++k) expected.push_back(kind + std::string("(v ") + std::to_string(k) + ")");
  }
  EXPECT_EQ(test_design::lines(signalLines(*lp)), test_design::lines(expected));
  std::vector<std::string> typemapExpected = {"w s8.0"};
  for (int k = 0; k < 4; ++k) typemapExpected.push_back("(y " + std::to_string(k) + ") u3.0");
  for (int k = 0; k < 12; ++k) typemapExpected.push_back("(a " + std::to_string(k) + " b) s2.0");
  EXPECT_EQ(test_design::lines(typemapLines(*lp)), test_design::lines(typemapExpected));
  EXPECT_EQ(signalLines(*bare), test_design::lines({"port (y 0)", "port (y 1)", "wire (y 0)", "wire (y 1)"}));
  EXPECT_EQ(typemapLines(*bare), std::vector<std::string>{"none"});
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  // Element 2 of y reaches the reader through its element wire, and so do
  // the elements of v, which the typemap does not name.
  for (const char* element : {"(y 2)", "(v 0)", "(v 3)"}) {
    const vorsk::Wire* w = lp->getWire(pv(element));
    ASSERT_NE(w, nullptr) << element;
    EXPECT_EQ(w->port_size(), 1u) << element;
  }
  const std::vector<std::string> types = placeholderTypes(m, "lp");
  EXPECT_TRUE(holds(types, "wire lp.(y 2) u3.0"));
  EXPECT_TRUE(holds(types, "port lp.(y 2) s8.0"));
  EXPECT_TRUE(holds(types, "wire lp.(a 11 b) s2.0"));
  EXPECT_TRUE(holds(types, "port lp.(v 1) s4.0"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(LatencyPlaceholderTest, TheComplexPassSplitsThePlaceholderInPlace) {
  Model* m = model("m");
  Block* lp = placeholder(m, "lp");
  signal(m, lp, "z", "cs8.0", "cs8.0");
  signal(m, lp, "r", "s4.0", "s4.0");
  signal(m, lp, "(p q t)", "cu2.0", "cu2.0");
  setTypemap(lp, typemap({"z=cs8.0", "r=s4.0", "(p q t)=cu2.0"}));
  // A second placeholder without a typemap gets none.
  Block* bare = placeholder(m, "bare");
  signal(m, bare, "z", "cs8.0", "cs8.0");

  test_design::runUnrollPasses(design, {"UnrollComplexPass"});
  EXPECT_EQ(signalLines(*lp), test_design::lines({"port (p q imag t)", "port (p q real t)", "port (z imag)",
                                                   "port (z real)", "port r", "wire (p q imag t)",
                                                   "wire (p q real t)", "wire (z imag)", "wire (z real)", "wire r"}));
  EXPECT_EQ(test_design::lines(typemapLines(*lp)),
            test_design::lines({"(p q imag t) u2.0", "(p q real t) u2.0", "(z imag) s8.0", "(z real) s8.0",
                                "r s4.0"}));
  EXPECT_EQ(signalLines(*bare), test_design::lines({"port (z imag)", "port (z real)", "wire (z imag)", "wire (z real)"}));
  EXPECT_EQ(typemapLines(*bare), std::vector<std::string>{"none"});
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  // The element wires are typed from the new typemap, and nothing is left
  // complex at the placeholder.
  const std::vector<std::string> types = placeholderTypes(m, "lp");
  EXPECT_TRUE(holds(types, "wire lp.(z imag) s8.0"));
  EXPECT_TRUE(holds(types, "port lp.(z real) s8.0"));
  EXPECT_TRUE(holds(types, "wire lp.r s4.0"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

TEST_F(LatencyPlaceholderTest, TheAggregatePassSplitsThePlaceholderDownToItsLeaves) {
  Model* m = model("m");
  Block* lp = placeholder(m, "lp");
  signal(m, lp, "x", "a(s8.0,a(u1.0,s4.0))", "a(s8.0,a(u1.0,s4.0))");
  signal(m, lp, "w", "s2.0", "s2.0");
  // Any value of the typemap parameter makes the unroller write one; this
  // one is not a tuple, so the wires were typed name for name.
  lp->setParam(key(vorsk::A_LATENCY_PLACEHOLDER_TYPEMAP), str("written"));
  Block* bare = placeholder(m, "bare");
  signal(m, bare, "x", "a(s8.0,u1.0)", "a(s8.0,u1.0)");

  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  EXPECT_EQ(signalLines(*lp), test_design::lines({"port (x 0)", "port (x 1)", "port (x 2)", "port w", "wire (x 0)",
                                                   "wire (x 1)", "wire (x 2)", "wire w"}));
  EXPECT_EQ(test_design::lines(typemapLines(*lp)),
            test_design::lines({"(x 0) s8.0", "(x 1) u1.0", "(x 2) s4.0", "w s2.0"}));
  EXPECT_EQ(signalLines(*bare), test_design::lines({"port (x 0)", "port (x 1)", "wire (x 0)", "wire (x 1)"}));
  EXPECT_EQ(typemapLines(*bare), std::vector<std::string>{"none"});
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  const std::vector<std::string> types = placeholderTypes(m, "lp");
  EXPECT_TRUE(holds(types, "wire lp.(x 2) s4.0"));
  EXPECT_TRUE(holds(types, "port lp.(x 1) u1.0"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines()[0];
}

} // namespace
