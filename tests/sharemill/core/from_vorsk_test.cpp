// The operation graph of a flat, typed kit model: which casts, type pins
// and constants are bridged, the connections past them, constant splitting,
// signposts, names and order; with two oracles: the connections a walk of
// the kit model derives after bridging, and the soundness of the bit-pattern
// rule checked exhaustively with exact arithmetic.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sharemill/folder_key_constants.h"
#include "sharemill/core/input_description.h"
#include "sharemill_support.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

using folder::InputDescription;
using folder::InputSignpostDescription;
using folder::Operation;
namespace fvu = folder::fromVORSKUtils;
using sharemill_test::FolderTest;

class FromVorskTest : public FolderTest {
protected:
  vorsk::Model* top = model("top");

  // An operation block (the pass-through test type: its wire "out" takes
  // the type of its first port) reading the wires in inputs "a", "b", ...
  vorsk::Block* opBlock(const std::string& name, std::vector<vorsk::Wire*> inputs) {
    vorsk::Block* b = block(top, name, test_design::kPassBlock);
    for (std::size_t i = 0; i < inputs.size(); ++i) connect(inputs[i], b, std::string(1, char('a' + i)));
    wire(b, "out");
    return b;
  }
  vorsk::Wire* out(vorsk::Block* b) { return b->getWire(str("out")); }
  vorsk::Wire* prim(vorsk::Block* b) { return b->getWire(key(vorsk::A_PRIM_WIRE_OUT)); }
  // A sink whose input "a" is typed portType (no output).
  vorsk::Block* sink(const std::string& name, vorsk::Wire* in, const std::string& portType) {
    vorsk::Block* b = block(top, name, test_design::kSourceBlock);
    b->setParam(str(test_design::kSourcePortTypeParam), type(portType));
    connect(in, b, "a");
    return b;
  }
  vorsk::Block* cast(const std::string& name, vorsk::Wire* in, const std::string& outType,
                     const vorsk::StaticString& mode = vorsk::A_CAST_MODE_CONVERT,
                     const vorsk::StaticString& saturation = vorsk::A_SATURATE_NONE) {
    vorsk::Block* b = block(top, name, &vorsk::A_CAST_BLOCK);
    setParam(b, vorsk::A_CAST_MODE, mode);
    setParam(b, vorsk::A_CAST_SATURATE_MODE, saturation);
    setParam(b, vorsk::A_CAST_ROUNDING_MODE, vorsk::A_ROUNDING_TRUNC);
    setParam(b, vorsk::A_CAST_OUTPUT_TYPE, type(outType));
    connect(in, b, 0);
    wire(b, "primWireOut");
    return b;
  }
  vorsk::Block* typePin(const std::string& name, vorsk::Wire* in, bool withWire) {
    vorsk::Block* b = block(top, name, &vorsk::A_TYPE_PIN_BLOCK);
    connect(in, b, 0);
    if (withWire) wire(b, "out");
    return b;
  }
  vorsk::Block* constant(const std::string& name, const std::string& shortType = "u8.0") {
    vorsk::Block* b = block(top, name, &vorsk::A_CONST_BLOCK);
    setParam(b, vorsk::A_CONST_TYPE, type(shortType));
    setParam(b, vorsk::A_CONST_VALUE, pv("1"));
    wire(b, "primWireOut");
    return b;
  }

  std::unique_ptr<InputDescription> build(int channels = 2, const vorsk::DomainAnalysisInfo& domains = {}) {
    run = runTypePasses();
    return std::unique_ptr<InputDescription>(
        InputDescription::newFromVORSK(*top, {}, channels, *run.types, domains, nullptr));
  }
  static bool hasOp(const InputDescription& graph, const std::string& name) {
    for (const Operation* op : graph.getOperationsConst())
      if (op->getName() == name) return true;
    return false;
  }
  static const Operation* opNamed(const InputDescription& graph, const std::string& name) {
    for (const Operation* op : graph.getOperationsConst())
      if (op->getName() == name) return op;
    return nullptr;
  }

  test_design::TypeRun run;
};

// ---------------------------------------------------------------- the bit-pattern rule

TEST_F(FromVorskTest, ConversionKeepsBitPatternTable) {
  const vorsk::PureValueRef none = key(vorsk::A_SATURATE_NONE);
  const vorsk::PureValueRef sym = key(vorsk::A_SATURATE_SYM);
  const vorsk::PureValueRef empty;
  struct Case {
    const char* from;
    const char* to;
    vorsk::PureValueRef saturation;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"u8.0", "u12.0", none, true},   // zero extension
      {"u8.0", "u12.0", sym, true},    // every value fits
      {"u8.0", "s12.0", sym, true},
      {"u8.0", "s8.0", none, true},    // upper half wraps to the same pattern
      {"u8.0", "s8.0", sym, false},    // saturation clips the upper half
      {"u8.0", "s8.0", empty, true},
      {"s8.0", "s12.0", none, false},  // sign extension
      {"s8.0", "s8.0", none, false},   // conservative
      {"s8.0", "u8.0", none, false},
      {"u12.0", "u8.0", none, true},   // truncation
      {"u12.0", "u8.0", empty, true},
      {"s12.0", "s8.0", none, true},
      {"u12.0", "u8.0", sym, false},
      {"u8.4", "u12.4", none, true},
      {"u8.4", "u12.0", none, false},  // fraction bits differ
      {"u4.4", "u8.0", none, false},
      {"f23.8", "f23.8", none, false}, // floating point
      {"u8.0", "f23.8", none, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fvu::conversionKeepsBitPattern(type(c.from), type(c.to), c.saturation), c.keeps)
        << c.from << " -> " << c.to << " " << text(c.saturation);
}

struct FixedType {
  bool isSigned;
  int intBits;
  int fracBits;
  int width() const { return intBits + fracBits; }
  std::string text() const {
    return std::string(isSigned ? "s" : "u") + std::to_string(intBits) + "." + std::to_string(fracBits);
  }
};

// The bit pattern of the value of pattern p of `from` converted exactly into
// `to` (equal fraction bits, so the scaled integer is unchanged), wrapped or
// saturated into `to`'s range.
mpz_class convertPattern(const mpz_class& p, const FixedType& from, const FixedType& to, bool saturate) {
  mpz_class value = p;
  const mpz_class fromSpan = mpz_class(1) << from.width();
  if (from.isSigned && p >= (fromSpan >> 1)) value -= fromSpan;
  const mpz_class toSpan = mpz_class(1) << to.width();
  if (saturate) {
    const mpz_class lo = to.isSigned ? mpz_class(-(toSpan >> 1)) : mpz_class(0);
    const mpz_class hi = to.isSigned ? mpz_class((toSpan >> 1) - 1) : mpz_class(toSpan - 1);
    if (value < lo) value = lo;
    if (value > hi) value = hi;
  }
  mpz_class pattern;
  mpz_fdiv_r(pattern.get_mpz_t(), value.get_mpz_t(), toSpan.get_mpz_t());
  return pattern;
}

TEST_F(FromVorskTest, BridgingIsSoundForEveryPairOfSmallTypes) {
  std::vector<FixedType> types;
  for (int width = 1; width <= 6; ++width)
    for (int frac = 0; frac <= width; ++frac)
      for (bool isSigned : {false, true}) types.push_back(FixedType{isSigned, width - frac, frac});
  int keptWhereTrue = 0, conservative = 0;
  for (const FixedType& from : types)
    for (const FixedType& to : types)
      for (bool saturate : {false, true}) {
        const bool answer = fvu::conversionKeepsBitPattern(
            type(from.text()), type(to.text()), key(saturate ? vorsk::A_SATURATE_SYM : vorsk::A_SATURATE_NONE));
        bool kept = from.fracBits == to.fracBits;
        for (int p = 0; kept && p < (1 << from.width()); ++p) {
          // The first pattern truncated or zero-extended.
          const mpz_class expected = mpz_class(p) % (mpz_class(1) << to.width());
          kept = convertPattern(mpz_class(p), from, to, saturate) == expected;
        }
        if (answer) {
          EXPECT_TRUE(kept) << from.text() << " -> " << to.text() << (saturate ? " saturating" : " wrapping");
          ++keptWhereTrue;
        } else if (kept) {
          ++conservative;
        }
      }
  // The rule is not empty, and it is conservative where the Part says so
  // (a signed value into an unsigned or equally wide type).
  EXPECT_GT(keptWhereTrue, 400);
  EXPECT_GT(conservative, 0);
}

TEST_F(FromVorskTest, DoubleCastUnitRules) {
  struct Case {
    const char* what;
    const char* in;
    const char* pre;  // nullptr: none
    const char* mid;
    const char* post;
    const char* out;
    bool reinterp;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"all equal", "u8.0", nullptr, "u8.0", "u8.0", "u8.0", false, true},
      {"widening chain", "u8.0", "u10.0", "u12.0", "u16.0", "u16.0", false, true},
      {"pre narrower than in and mid", "u8.0", "u4.0", "u12.0", "u12.0", "u12.0", false, false},
      {"mid narrower than in and out", "u8.0", nullptr, "u4.0", "u12.0", "u12.0", false, false},
      {"narrow out to mid width", "u8.0", nullptr, "u4.0", "u4.0", "u4.0", false, true},
      {"float middle", "u8.0", nullptr, "f23.8", "u8.0", "u8.0", false, false},
      {"signed mid widened", "u8.0", nullptr, "s8.0", "s12.0", "s12.0", true, false},
      {"reinterpreting mid", "s8.0", nullptr, "u8.0", "u12.0", "u12.0", true, true},
      {"converting signed into mid", "s8.0", nullptr, "u8.0", "u12.0", "u12.0", false, false},
      {"signed pre", "s8.0", "s12.0", "u12.0", "u12.0", "u12.0", false, false},
  };
  for (const Case& c : cases) {
    vorsk::Block* b = block(top, std::string("dbl_") + c.what, &folder::A_DBLCAST_UNIT_BLOCK);
    if (c.pre) setParam(b, folder::A_DBLCAST_UNIT_PRE_TYPE, type(c.pre));
    setParam(b, vorsk::A_CAST_OUTPUT_TYPE, type(c.mid));
    setParam(b, folder::A_DBLCAST_UNIT_POST_TYPE, type(c.post));
    setParam(b, vorsk::A_CAST_MODE, c.reinterp ? vorsk::A_CAST_MODE_REINTERP : vorsk::A_CAST_MODE_CONVERT);
    setParam(b, vorsk::A_CAST_SATURATE_MODE, vorsk::A_SATURATE_NONE);
    EXPECT_EQ(fvu::canTreatConvertAsReinterp(*b, type(c.in), type(c.out)), c.expected) << c.what;
    EXPECT_TRUE(fvu::isCastBlock(*b));
    EXPECT_FALSE(fvu::castHasClipWire(*b));
    // All four types identical: only the bit pattern changes.
    if (std::string(c.what) == "all equal") {
      EXPECT_TRUE(fvu::castChangesOnlyBitPattern(*b, type(c.in), type(c.out)));
    }
  }
  vorsk::Block* clipped = block(top, "clipped", &folder::A_DBLCAST_UNIT_BLOCK);
  setParam(clipped, folder::A_DBLCAST_UNIT_CLIP_TYPE, type("u1.0"));
  EXPECT_TRUE(fvu::castHasClipWire(*clipped));
  EXPECT_RESTRICTION(fvu::canTreatConvertAsReinterp(*block(top, "other", test_design::kPassBlock), type("u8.0"),
                                                     type("u8.0")),
                     "convertBlock[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK");
  EXPECT_RESTRICTION(fvu::castHasClipWire(*block(top, "other2", test_design::kPassBlock)),
                     "block[A_BLOCK_TYPE] == A_CAST_BLOCK");
}

// ---------------------------------------------------------------- which casts stay

TEST_F(FromVorskTest, CastsAsATable) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;
    const vorsk::StaticString* mode;
    const vorsk::StaticString* saturation;
    const char* consumer;  // the type of the port the cast feeds
    bool operation;        // the cast stays an operation
  };
  const std::vector<Case> cases = {
      {"unsigned widening", "u8.0", "u12.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_NONE, "u12.0", false},
      {"signed widening", "s8.0", "s12.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_NONE, "s12.0", true},
      {"narrowing, consumer fits", "u12.0", "u8.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_NONE, "u8.0", false},
      {"narrowing, wider consumer", "u12.0", "u8.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_NONE, "u12.0",
       true},
      {"narrowing with saturation", "u12.0", "u8.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_SYM, "u8.0", true},
      {"reinterpretation", "s8.0", "u8.0", &vorsk::A_CAST_MODE_REINTERP, &vorsk::A_SATURATE_NONE, "u8.0", false},
      {"narrowing reinterpretation", "s12.0", "u8.0", &vorsk::A_CAST_MODE_REINTERP, &vorsk::A_SATURATE_NONE, "u8.0",
       false},
      {"narrowing reinterpretation, wider consumer", "s12.0", "u8.0", &vorsk::A_CAST_MODE_REINTERP,
       &vorsk::A_SATURATE_NONE, "u9.0", true},
      {"to floating point", "u8.0", "f23.8", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_NONE, "f23.8", true},
      {"unsigned into signed, saturating", "u8.0", "s8.0", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_SYM,
       "s8.0", true},
      {"identical types", "s8.4", "s8.4", &vorsk::A_CAST_MODE_CONVERT, &vorsk::A_SATURATE_SYM, "s8.4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorsk::Design fresh(ctx);
    DesignBuilder b(fresh);
    top = b.model("top");
    // DesignBuilder of this fixture builds in `design`; swap the model in.
    vorsk::Model* m = top;
    vorsk::Block* src = b.block(m, "src", test_design::kSourceBlock);
    src->setParam(str(test_design::kSourceTypeParam), type(c.in));
    b.wire(src, "out");
    vorsk::Block* k = b.block(m, "cast", &vorsk::A_CAST_BLOCK);
    b.setParam(k, vorsk::A_CAST_MODE, *c.mode);
    b.setParam(k, vorsk::A_CAST_SATURATE_MODE, *c.saturation);
    b.setParam(k, vorsk::A_CAST_ROUNDING_MODE, vorsk::A_ROUNDING_TRUNC);
    b.setParam(k, vorsk::A_CAST_OUTPUT_TYPE, type(c.out));
    b.connect(src->getWire(str("out")), k, 0);
    b.wire(k, "primWireOut");
    vorsk::Block* use = b.block(m, "use", test_design::kSourceBlock);
    use->setParam(str(test_design::kSourcePortTypeParam), type(c.consumer));
    b.connect(k->getWire(key(vorsk::A_PRIM_WIRE_OUT)), use, "a");
    test_design::TypeRun typed = test_design::runTypePasses(fresh);
    std::unique_ptr<InputDescription> graph(InputDescription::newFromVORSK(*m, {}, 1, *typed.types, {}, nullptr));
    EXPECT_EQ(hasOp(*graph, "cast"), c.operation);
    const std::vector<std::string> kept = {"cast.0->use.0", "src.0->cast.0"};
    const std::vector<std::string> bridged = {"src.0->use.0"};
    EXPECT_EQ(sharemill_test::connectionList(*graph), c.operation ? kept : bridged);
  }
}

TEST_F(FromVorskTest, ClipWiresAndIgnoredDomains) {
  vorsk::Block* s = source(top, "src", "u8.0");
  // A clip wire that drives a port keeps the cast.
  vorsk::Block* clipped = cast("clipped", out(s), "u12.0");
  sink("clipUse", wire(clipped, "castWireClip"), "u1.0");
  sink("clippedUse", prim(clipped), "u12.0");
  // A clip wire that drives nothing: the cast is bridged, and the walk past
  // it sees one wire that carries something.
  vorsk::Block* idleClip = cast("idleClip", out(s), "u12.0");
  wire(idleClip, "castWireClip");
  vorsk::Block* pin = typePin("pin", prim(idleClip), true);
  sink("idleUse", out(pin), "u12.0");
  // A type-changing cast in the ignored domain stays; one that keeps its type
  // is bridged.
  vorsk::Block* ignoredChange = cast("ignoredChange", out(s), "u12.0");
  sink("ignoredChangeUse", prim(ignoredChange), "u12.0");
  vorsk::Block* ignoredSame = cast("ignoredSame", out(s), "u8.0");
  sink("ignoredSameUse", prim(ignoredSame), "u8.0");
  vorsk::DomainAnalysisInfo domains;
  const vorsk::PureValueRef ignore = key(vorsk::A_SCHEDULE_DOMAIN_IGNORE);
  domains.setDomain(*ignoredChange->getPort(num(0)), {}, ignore);
  domains.setDomain(*ignoredSame->getWire(key(vorsk::A_PRIM_WIRE_OUT)), {}, ignore);
  std::unique_ptr<InputDescription> graph = build(1, domains);
  EXPECT_TRUE(hasOp(*graph, "clipped"));
  EXPECT_FALSE(hasOp(*graph, "idleClip"));
  EXPECT_FALSE(hasOp(*graph, "pin"));
  EXPECT_TRUE(hasOp(*graph, "ignoredChange"));
  EXPECT_FALSE(hasOp(*graph, "ignoredSame"));
  EXPECT_TRUE(fvu::castInIgnoredDomainChangesType(*ignoredChange, {}, *run.types, domains));
  EXPECT_FALSE(fvu::castInIgnoredDomainChangesType(*ignoredSame, {}, *run.types, domains));
  EXPECT_FALSE(fvu::castInIgnoredDomainChangesType(*clipped, {}, *run.types, domains));
  EXPECT_TRUE(fvu::castHasClipWire(*clipped));
  EXPECT_FALSE(fvu::castHasClipWire(*idleClip));
  EXPECT_EQ(sharemill_test::connectionList(*graph),
            (std::vector<std::string>{"clipped.0->clipUse.0", "clipped.1->clippedUse.0",
                                      "ignoredChange.0->ignoredChangeUse.0", "src.0->clipped.0",
                                      "src.0->idleUse.0", "src.0->ignoredChange.0", "src.0->ignoredSameUse.0"}));
}

TEST_F(FromVorskTest, ConsumersPastBridgedCasts) {
  // A narrowing cast whose consumer, past a bridged widening cast, is wider
  // than the narrow type stays; the same without the widening is bridged.
  vorsk::Block* s = source(top, "src", "u12.0");
  vorsk::Block* narrow = cast("narrow", out(s), "u8.0");
  vorsk::Block* widen = cast("widen", prim(narrow), "u12.0");
  sink("wideUse", prim(widen), "u12.0");
  vorsk::Block* narrow2 = cast("narrow2", out(s), "u8.0");
  vorsk::Block* pin = typePin("pin2", prim(narrow2), true);
  sink("narrowUse", out(pin), "u8.0");
  std::unique_ptr<InputDescription> graph = build();
  EXPECT_TRUE(hasOp(*graph, "narrow"));
  EXPECT_FALSE(hasOp(*graph, "widen"));
  EXPECT_FALSE(hasOp(*graph, "narrow2"));
  const fvu::BlockSet set = fvu::determineCastsWeCanIgnore(*top, {}, *run.types, {});
  EXPECT_EQ(set, (fvu::BlockSet{widen, narrow2}));
  EXPECT_EQ(sharemill_test::connectionList(*graph),
            (std::vector<std::string>{"narrow.0->wideUse.0", "src.0->narrow.0", "src.0->narrowUse.0"}));
}

TEST_F(FromVorskTest, ChainsOfBridgedBlocks) {
  vorsk::Block* s = source(top, "src", "u8.0");
  vorsk::Block* add = opBlock("add", {out(s)});
  vorsk::Block* k = cast("k", out(add), "u12.0");
  vorsk::Block* pin = typePin("pin", prim(k), true);
  vorsk::Block* mult = opBlock("mult", {out(pin)});
  // A type pin without output at the end of a chain: no connection.
  vorsk::Block* k2 = cast("k2", out(add), "u12.0");
  typePin("deadEnd", prim(k2), false);
  std::unique_ptr<InputDescription> graph = build();
  EXPECT_EQ(sharemill_test::opList(*graph), (std::vector<std::string>{"1:add", "2:mult", "3:src"}));
  EXPECT_EQ(sharemill_test::connectionList(*graph),
            (std::vector<std::string>{"add.0->mult.0", "src.0->add.0"}));
  EXPECT_TRUE(fvu::skipOverBlock(*pin, {}));
  EXPECT_FALSE(fvu::skipOverBlock(*mult, {}));
  EXPECT_EQ(fvu::getNewPortsFromSkippedOver(*k->getPort(num(0)), {k, k2}),
            (std::vector<const vorsk::Port*>{mult->getPort(str("a"))}));
  EXPECT_RESTRICTION(fvu::getNewPortsFromSkippedOver(*mult->getPort(str("a")), {}),
                     "blockToSkip[A_BLOCK_TYPE] == A_TYPE_PIN_BLOCK || blockToSkip[A_BLOCK_TYPE] == A_CAST_BLOCK || "
                     "blockToSkip[A_BLOCK_TYPE] == A_DBLCAST_UNIT_BLOCK");
}

TEST_F(FromVorskTest, ConstantsAreSplitPerInput) {
  vorsk::Block* k = constant("k");
  vorsk::Block* s = source(top, "src", "u8.0");
  vorsk::Block* add = opBlock("add", {out(s), prim(k)});
  vorsk::Block* mult = opBlock("mult", {prim(k), out(add)});
  vorsk::Block* single = constant("single");
  opBlock("neg", {prim(single)});
  vorsk::Block* pinned = constant("pinned");
  typePin("kpin", prim(pinned), false);
  constant("unused");
  std::unique_ptr<InputDescription> graph = build(3);
  // The split constant's operation is gone; its copies come last with the
  // highest identifiers; constants that only feed type pins, or nothing,
  // have none.
  EXPECT_EQ(sharemill_test::opList(*graph),
            (std::vector<std::string>{"1:add", "3:mult", "4:neg", "5:single", "6:src", "7:dupConst", "8:dupConst"}));
  const Operation* dup1 = graph->getOperationsConst()[5];
  const Operation* dup2 = graph->getOperationsConst()[6];
  EXPECT_EQ(dup1->getDrivenPortList(0), (std::vector<folder::OpPortPair>{{opNamed(*graph, "add"), 1}}));
  EXPECT_EQ(dup2->getDrivenPortList(0), (std::vector<folder::OpPortPair>{{opNamed(*graph, "mult"), 0}}));
  EXPECT_EQ(dup1->getNumChannels(), 3);
  EXPECT_EQ(dup1->getOpType(), dup2->getOpType());
  EXPECT_EQ(sharemill_test::connectionList(*graph),
            (std::vector<std::string>{"add.0->mult.1", "dupConst.0->add.1", "dupConst.0->mult.0", "single.0->neg.0",
                                      "src.0->add.0"}));
  (void)mult;
}

TEST_F(FromVorskTest, SignpostsNamesAndOrder) {
  vorsk::Block* s = source(top, "src", "u8.0");
  vorsk::Block* add = opBlock("add", {out(s)});
  vorsk::Block* k = cast("k", out(add), "u12.0");
  opBlock("mult", {prim(k)});
  vorsk::Block* tupleNamed = block(top, "x", test_design::kPassBlock);
  tupleNamed->setName(pv("(dupName 0 x)"));
  connect(out(s), tupleNamed, "a");
  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_DOMAINS),
                pv("((d scheduleDomainEnd (mult wireTag out)) (d scheduleDomainBegin (k portTag 0)) "
                   "(d scheduleDomainBegin (add portTag a)))"));
  std::unique_ptr<InputDescription> graph = build();
  // Begin records first; the one on the bridged cast is dropped.
  const std::vector<InputSignpostDescription> posts = graph->getInputSignpostDescriptions();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].getOperation()->getName(), "add");
  EXPECT_EQ(posts[0].getIOType(), InputSignpostDescription::Input);
  EXPECT_EQ(posts[0].getPortNum(), 0);
  EXPECT_EQ(posts[0].getPostType(), InputSignpostDescription::StartPost);
  EXPECT_EQ(posts[1].getOperation()->getName(), "mult");
  EXPECT_EQ(posts[1].getIOType(), InputSignpostDescription::Output);
  EXPECT_EQ(posts[1].getPostType(), InputSignpostDescription::EndPost);
  // Names as the name value's text, in the kit's block order, from 1.
  EXPECT_EQ(sharemill_test::opList(*graph),
            (std::vector<std::string>{"1:" + tupleNamed->getName()->toString(), "2:add", "3:mult", "4:src"}));
  EXPECT_EQ(graph->getNumChannels(), 2);
  for (const Operation* op : graph->getOperationsConst()) EXPECT_EQ(op->getNumChannels(), 2);
}

TEST_F(FromVorskTest, ModelThatIsNotFlat) {
  vorsk::Block* s = source(top, "src", "u8.0");
  vorsk::Model* other = model("other");
  vorsk::Block* elsewhere = block(other, "elsewhere", test_design::kPassBlock);
  connect(out(s), elsewhere, "a");
  run = runTypePasses();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(InputDescription::newFromVORSK(*top, {}, 1, *run.types, {}, nullptr), ::testing::ExitedWithCode(100),
              "the model is not flat: no operation reads port a of block elsewhere");
}

// ---------------------------------------------------------------- oracle: a walk of the kit model

// The connections of the graph derived by a walk of the kit model: from
// every wire of a block that has an operation, through every bridged block
// (a block without an operation), to the ports of blocks with one. Input
// numbers are positions in the block's port order, output numbers in its
// wire order.
std::vector<std::string> walkConnections(const vorsk::Model& m, const std::set<std::string>& withOperation) {
  auto name = [](const vorsk::Block& b) { return b.getName()->toString(); };
  std::vector<std::string> result;
  std::function<void(const std::string&, int, const vorsk::Wire&, std::set<const vorsk::Wire*>&)> follow =
      [&](const std::string& from, int outPort, const vorsk::Wire& w, std::set<const vorsk::Wire*>& seen) {
        if (!seen.insert(&w).second) return;
        for (auto it = w.port_begin(); it != w.port_end(); ++it) {
          const vorsk::Block& reader = it->getBlock();
          if (withOperation.count(name(reader))) {
            int input = 0;
            for (auto p = reader.port_begin(); p != reader.port_end() && &*p != &*it; ++p) ++input;
            result.push_back(from + "." + std::to_string(outPort) + "->" + name(reader) + "." + std::to_string(input));
          } else {
            for (const vorsk::Wire& next : reader) follow(from, outPort, next, seen);
          }
        }
      };
  for (const vorsk::Block& b : m) {
    if (!withOperation.count(name(b))) continue;
    int outPort = 0;
    for (const vorsk::Wire& w : b) {
      std::set<const vorsk::Wire*> seen;
      follow(name(b), outPort++, w, seen);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

class FromVorskWalkTest : public FromVorskTest, public ::testing::WithParamInterface<int> {};

TEST_P(FromVorskWalkTest, ConnectionsEqualTheWalkAfterBridging) {
  // Each model mixes operations with bridged casts and type pins in chains
  // and fans; the expected set of operation blocks is the model's.
  std::set<std::string> operations;
  vorsk::Block* s = source(top, "src", "u8.0");
  vorsk::Block* s2 = source(top, "src2", "s8.0");
  operations = {"src", "src2"};
  switch (GetParam()) {
  case 0: {  // a fan through a widening cast and two inline pins
    vorsk::Block* w = cast("w", out(s), "u16.0");
    vorsk::Block* p1 = typePin("p1", prim(w), true);
    vorsk::Block* p2 = typePin("p2", out(p1), true);
    opBlock("a", {out(p2), out(s2)});
    opBlock("b", {prim(w)});
    opBlock("c", {out(p1), out(p1)});
    operations.insert({"a", "b", "c"});
    break;
  }
  case 1: {  // a kept signed widening between bridged reinterpretations
    vorsk::Block* r1 = cast("r1", out(s2), "u8.0", vorsk::A_CAST_MODE_REINTERP);
    vorsk::Block* keep = cast("keep", out(s2), "s12.0");
    vorsk::Block* r2 = cast("r2", prim(keep), "u12.0", vorsk::A_CAST_MODE_REINTERP);
    opBlock("m", {prim(r1), prim(r2)});
    opBlock("n", {prim(keep)});
    operations.insert({"keep", "m", "n"});
    break;
  }
  case 2: {  // two operations in series, each output fanned through pins
    vorsk::Block* a = opBlock("a", {out(s)});
    vorsk::Block* pa = typePin("pa", out(a), true);
    vorsk::Block* b = opBlock("b", {out(a), out(s2)});
    vorsk::Block* pb = typePin("pb", out(b), true);
    vorsk::Block* w = cast("w", out(b), "u9.0");
    opBlock("c", {prim(w), out(pa), out(pb), out(pa)});
    typePin("sinkPin", out(b), false);
    operations.insert({"a", "b", "c"});
    break;
  }
  default: {  // a type pin with two inputs is an operation of its own
    vorsk::Block* two = block(top, "two", &vorsk::A_TYPE_PIN_BLOCK);
    connect(out(s), two, 0);
    connect(out(s2), two, 1);
    wire(two, "out");
    opBlock("d", {out(s), out(two)});
    vorsk::Block* w = cast("w", out(s2), "s12.0");
    opBlock("e", {prim(w)});
    operations.insert({"two", "d", "w", "e"});
    break;
  }
  }
  std::unique_ptr<InputDescription> graph = build();
  std::set<std::string> names;
  for (const Operation* op : graph->getOperationsConst()) names.insert(op->getName());
  EXPECT_EQ(names, operations);
  EXPECT_EQ(sharemill_test::connectionList(*graph), walkConnections(*top, operations));
}

INSTANTIATE_TEST_SUITE_P(Models, FromVorskWalkTest, ::testing::Range(0, 4));

} // namespace
