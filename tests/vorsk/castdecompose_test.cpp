// Decomposition of converting and reinterpreting casts through the
// composite-decomposition pass on typed designs: the networks built (names,
// types, parameters, connections, creation order) and, with the network
// evaluator as an oracle, what they compute for every input value.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decompose_support.h"
#include "primnet_eval.h"
#include "test_design.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"

namespace {

// Tests fill this positionally in braces, so the field order matters: inserting or swapping fields
// would silently change what existing initialisers mean. Leaving off the tail gives a truncating,
// unsaturated, converting cast whose clip wire is read.
struct CastSpec {
  std::string in;   // short type of the input
  std::string out;  // short type of "castOutputType"
  const vorsk::StaticString* rounding = &vorsk::A_ROUNDING_TRUNC;
  const vorsk::StaticString* saturation = &vorsk::A_SATURATE_NONE;
  // When false, addCast creates no clip wire on the cast at all, and the expected networks then
  // hold neither a ground constant for clip nor a valid wire on the select.
  bool clip = true;
  const vorsk::StaticString* mode = &vorsk::A_CAST_MODE_CONVERT;
};

// The output type of a bit select from its output-type parameter, so that
// the blocks behind the selects that the decompositions create are typed.
class BitSelectOutputTypeRule : public vorsk::TypeInferHandler2 {
public:
  // The type comes from the parameter alone and the input is not consulted. A select built during
  // the pass may feed a cast that is visited again, and that cast needs a typed input, as in the
  // extending reinterpretations further down.
  void inferStatic(vorsk::TypeInferAPI2& api) const override {
    api.setWireType(vorsk::A_PRIM_WIRE_OUT, vorsk::to_pure(api.getParam(vorsk::A_BIT_SELECT_OUTPUT_TYPE)));
  }
};

// A test builds its casts with addCast, calls decompose() once, then checks the result through
// created() for the new blocks and readsFrom() for the rewired consumers. Blocks are looked up by
// name after the pass, because a decomposed converting cast no longer exists and the pointer
// returned by addCast must not be used then.
class CastDecomposeTest : public test_design::TypeDesignTest {
protected:
  CastDecomposeTest() {
    // The rule is attached to the block class in the constructor, so it is in place before a test
    // body builds its design or runs the passes.
    ctx->getBlockClass(key(vorsk::A_BIT_SELECT_BLOCK))->registerOwned<vorsk::TypeInferHandler2>(new BitSelectOutputTypeRule());
  }

  // The cast "<name>" fed by the source "<name>_x" (wire "out") and read by
  // the block "<name>_use" (inputs "out" and "clip").
  vorsk::Block* addCast(vorsk::Model* m, const std::string& name, const CastSpec& spec) {
    vorsk::Block* x = block(m, name + "_x", test_design::kSourceBlock);
    // The source carries its output type as a parameter. A source without it leaves the cast's
    // input untyped, which the last test relies on.
    x->setParam(str(test_design::kSourceTypeParam), typeFrom(spec.in));
    wire(x, "out");
    vorsk::Block* cast = block(m, name, &vorsk::A_CAST_BLOCK);
    setParam(cast, vorsk::A_CAST_MODE, *spec.mode);
    setParam(cast, vorsk::A_CAST_ROUNDING_MODE, *spec.rounding);
    setParam(cast, vorsk::A_CAST_SATURATE_MODE, *spec.saturation);
    // The output type is a parameter of the cast too, so both ends of the conversion are fixed
    // before the pass runs.
    setParam(cast, vorsk::A_CAST_OUTPUT_TYPE, typeFrom(spec.out));
    connect(x->getWire(str("out")), cast, 0);
    vorsk::Block* use = block(m, name + "_use", test_design::kNoneBlock);
    // The consumer gives the cast's result a reader that outlives the cast, so a test can ask what
    // took the place of its output.
    connect(wire(cast, "primWireOut"), use, "out");
    // Touching castWireClip creates the wire, so it is done only on request; its presence alone
    // changes the network that gets built.
    if (spec.clip) connect(wire(cast, "castWireClip"), use, "clip");
    return cast;
  }

  // Runs the composite decomposition (and keeps the type pass); records the
  // blocks it creates.
  void decompose() { results = decompose_support::runCompositeDecomposition(design, births); }

  // The blocks the pass created that still live, in creation order, each as
  // "name type key=value ... port<-block.wire ... ->wire".
  std::vector<std::string> created(const vorsk::Model* in = nullptr) const {
    // Empty entries in the birth list are skipped, so temporary blocks that were created and later
    // removed give no line. Passing a model limits the result to blocks whose parent is that
    // model, which lets many models share one pass run.
    std::vector<std::string> lines;
    for (vorsk::Node* node : births.born)
      if (node && (!in || node->getParent() == in))
        lines.push_back(describe(*static_cast<vorsk::Block*>(node)));
    return lines;
  }

  // A type value from short text, or from its text form when it starts with
  // a parenthesis (short text has no negative widths).
  vorsk::PureValueRef typeFrom(const std::string& text) { return text[0] == '(' ? pv(text) : type(text); }

  static std::string describe(const vorsk::Block& b) { return decompose_support::describeBlock(b); }

  // Where the consumer's input now reads from: "block.wire".
  std::string readsFrom(vorsk::Model* m, const std::string& consumer, const std::string& port) {
    // The consumer must exist, since its lookup is dereferenced unchecked. A missing port yields a
    // marker text instead, so a lost connection shows up as a failed comparison and not as a
    // crash.
    const vorsk::Port* p = m->getBlock(str(consumer))->getPort(str(port));
    if (!p) return "<unconnected>";
    return p->getWire().getBlock().getName()->toString() + "." + p->getWire().getName()->toString();
  }

  // Filled by decompose() and read by created(); before the pass has run there is nothing to list.
  decompose_support::BlockBirths births;
  // Kept after the run so that a test can still query the type pass for the types of the new
  // wires.
  vorsk::PassResults results;
};

// ---------------------------------------------------------------- networks

TEST_F(CastDecomposeTest, FittingTruncationIsARoundingBlockAndAWrapSelect) {
  vorsk::Model* top = model("top");
  // Dropping 8 of the 8 fraction bits leaves exactly s8.0, the output type, so no value can lie
  // outside the asymmetric range -128..127. Saturation is requested but needs no comparison, and
  // the clip reader gets a constant 0.
  addCast(top, "c", {"s8.8", "s8.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_ASYM});
  decompose();
  EXPECT_EQ(created(), (std::vector<std::string>{
                           "c_rnd truncateBlock roundBits=8 0<-c_x.out ->primWireOut",
                           "(c sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=s8.0 0<-c_rnd.primWireOut "
                           "->primWireOut",
                           "c_gndClip constBlock constType=u1.0 constValue=0 ->primWireOut",
                       }));
  EXPECT_EQ(top->getBlock(str("c")), nullptr);
  EXPECT_EQ(readsFrom(top, "c_use", "out"), "(c sel).primWireOut");
  EXPECT_EQ(readsFrom(top, "c_use", "clip"), "c_gndClip.primWireOut");
}

TEST_F(CastDecomposeTest, SymmetricSaturationOfAFullWidthSignedValueClampsBothSides) {
  vorsk::Model* top = model("top");
  // The symmetric range is -127..127, so the single value -128 has to be clamped: -127.5 truncates
  // to -128 and must come out as -127. The high comparison is built as well, although an s8.0
  // value cannot exceed 127.
  addCast(top, "c", {"s8.8", "s8.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_SYM});
  decompose();
  // Each limit is tested as a negated greater-or-equal: "below low" is not(x >= -127) and "above
  // high" is not(127 >= x). The select returns the limit whose key is set and otherwise the
  // wrapped bits, and its valid wire doubles as the clip flag.
  EXPECT_EQ(created(),
            (std::vector<std::string>{
                "c_rnd truncateBlock roundBits=8 0<-c_x.out ->primWireOut",
                "(c sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=s8.0 0<-c_rnd.primWireOut ->primWireOut",
                "c_lconst constBlock constType=s8.0 constValue=-127 ->primWireOut",
                "c_lcmp cmpGEBlock 0<-c_rnd.primWireOut 1<-c_lconst.primWireOut ->primWireOut",
                "(dupName 0 c) notBlock 0<-c_lcmp.primWireOut ->primWireOut",
                "c_hconst constBlock constType=s8.0 constValue=127 ->primWireOut",
                "c_hcmp cmpGEBlock 0<-c_hconst.primWireOut 1<-c_rnd.primWireOut ->primWireOut",
                "(dupName 1 c) notBlock 0<-c_hcmp.primWireOut ->primWireOut",
                "c_mux selectBlock (selectPortkeyCtrl 0)<-(dupName 0 c).primWireOut "
                "(selectPortkeyCtrl 1)<-(dupName 1 c).primWireOut (selectPortkeyData 0)<-c_lconst.primWireOut "
                "(selectPortkeyData 1)<-c_hconst.primWireOut selectPortDefaultData<-(c sel).primWireOut "
                "->primWireOut ->selectWireValid",
            }));
  EXPECT_EQ(readsFrom(top, "c_use", "out"), "c_mux.primWireOut");
  EXPECT_EQ(readsFrom(top, "c_use", "clip"), "c_mux.selectWireValid");
}

TEST_F(CastDecomposeTest, UnsignedIntoSignedOfEqualWidthClampsTheHighSideOnly) {
  vorsk::Model* top = model("top");
  // The input spans 0..255 and the output ends at 127, so 200 must become 127. An unsigned value
  // cannot fall below the low limit, hence one comparison only. With no clip reader the select has
  // no valid wire.
  addCast(top, "c", {"u8.0", "s8.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_ASYM, false});
  decompose();
  // A rounding block is created even though no fraction bits are dropped; its roundBits is then 0.
  EXPECT_EQ(created(),
            (std::vector<std::string>{
                "c_rnd truncateBlock roundBits=0 0<-c_x.out ->primWireOut",
                "(c sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=s8.0 0<-c_rnd.primWireOut ->primWireOut",
                "c_hconst constBlock constType=s8.0 constValue=127 ->primWireOut",
                "c_hcmp cmpGEBlock 0<-c_hconst.primWireOut 1<-c_rnd.primWireOut ->primWireOut",
                "(dupName 0 c) notBlock 0<-c_hcmp.primWireOut ->primWireOut",
                "c_mux selectBlock (selectPortkeyCtrl 0)<-(dupName 0 c).primWireOut "
                "(selectPortkeyData 0)<-c_hconst.primWireOut selectPortDefaultData<-(c sel).primWireOut ->primWireOut",
            }));
  EXPECT_EQ(readsFrom(top, "c_use", "out"), "c_mux.primWireOut");
}

TEST_F(CastDecomposeTest, RoundingModesChooseTheRoundingBlockAndItsCarryBit) {
  vorsk::Model* top = model("top");
  struct Row {
    const char* name;
    const vorsk::StaticString* rounding;
    const char* in;
    const char* out;
    const char* roundLine;
  };
  // The parameter roundBits is the input's fraction bits minus the output's: 4 - 2 = 2 for s8.4 to
  // s6.2, and 0 - 2 = -2 for s4.0 to s8.2. The row "other" passes a saturation key as the rounding
  // mode to pin down that an unrecognised mode falls back to truncation.
  const std::vector<Row> rows = {
      {"t", &vorsk::A_ROUNDING_TRUNC, "s8.4", "s6.2", "t_rnd truncateBlock roundBits=2 0<-t_x.out ->primWireOut"},
      {"z", &vorsk::A_ROUNDING_TRUNC_TO_ZERO, "s8.4", "s6.2",
       "z_rnd truncateToZeroBlock roundBits=2 0<-z_x.out ->primWireOut"},
      {"b", &vorsk::A_ROUNDING_BIASED, "s8.4", "s6.2", "b_rnd biasedRoundBlock roundBits=2 0<-b_x.out ->primWireOut"},
      {"u", &vorsk::A_ROUNDING_UNBIASED, "s8.4", "s6.2",
       "u_rnd unbiasedRoundBlock roundBits=2 0<-u_x.out ->primWireOut"},
      {"other", &vorsk::A_SATURATE_SYM, "s8.4", "s6.2",
       "other_rnd truncateBlock roundBits=2 0<-other_x.out ->primWireOut"},
      // Widening the fraction still rounds, by a negative number of bits.
      {"w", &vorsk::A_ROUNDING_BIASED, "s4.0", "s8.2", "w_rnd biasedRoundBlock roundBits=-2 0<-w_x.out ->primWireOut"},
  };
  for (const Row& r : rows) addCast(top, r.name, {r.in, r.out, r.rounding, &vorsk::A_SATURATE_NONE, false});
  decompose();
  const std::vector<std::string> lines = created();
  for (const Row& r : rows) {
    // All casts share one model, so each expected rounding line is searched for among all created
    // blocks and their relative order is left open.
    bool found = false;
    for (const std::string& line : lines) found = found || line == r.roundLine;
    EXPECT_TRUE(found) << r.roundLine;
  }
  // The rounded value's type, by the rounding block's type rule: biased and
  // unbiased rounding keep a carry bit.
  const std::vector<std::string> types = test_design::typeLines(*results.getPass<vorsk::GlobalTypePass>(), *top);
  // The carry bit is needed because rounding up can leave the input's range: the largest s8.4
  // value, 127.9375, rounds to 128.0, which s8.2 cannot hold but s9.2 can. Truncation never grows
  // the value, and "w" drops no bits, so both keep their integer width.
  EXPECT_EQ(test_design::typeOf(types, "wire t_rnd.primWireOut"), "s8.2");
  EXPECT_EQ(test_design::typeOf(types, "wire b_rnd.primWireOut"), "s9.2");
  EXPECT_EQ(test_design::typeOf(types, "wire w_rnd.primWireOut"), "s4.2");
}

// Block types of the created network in creation order, shortened.
std::string networkShape(const std::vector<std::string>& lines) {
  // Types not in this table appear under their full name, so an unexpected block still shows up in
  // a failed comparison.
  const std::map<std::string, std::string> shortNames = {
      {"truncateBlock", "trunc"}, {"truncateToZeroBlock", "zero"}, {"biasedRoundBlock", "biased"},
      {"unbiasedRoundBlock", "unbiased"}, {"bitSelectBlock", "bits"}, {"constBlock", "const"},
      {"cmpGEBlock", "ge"},       {"notBlock", "not"},              {"selectBlock", "select"},
      {"muxBlock", "mux"},        {"castBlock", "cast"}};
  std::string shape;
  for (const std::string& line : lines) {
    std::string type;
    // The block type follows the name; names may hold blanks inside
    // parentheses.
    int depth = 0;
    // Stops at the first blank outside parentheses. In "(dupName 0 c) notBlock 0<-..." the blanks
    // inside the name are at depth 1 and are passed over, so the type read is "notBlock". Each
    // line must have such a blank after its name, or the substr below would start beyond the end
    // and throw.
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
      if (line[i] == '(') ++depth;
      if (line[i] == ')') --depth;
      if (line[i] == ' ' && depth == 0) break;
    }
    // The type may be the last word of a line, in which case there is no further blank and the
    // rest of the line is taken.
    const std::size_t end = line.find(' ', i + 1);
    type = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    auto found = shortNames.find(type);
    shape += (shape.empty() ? "" : " ") + (found == shortNames.end() ? type : found->second);
  }
  return shape;
}

TEST_F(CastDecomposeTest, NetworkShapeFollowsSignednessRoundingAndSaturation) {
  // Input 8 bits with 4 fraction bits, output 6 bits with 2: two bits are
  // dropped; biased and unbiased rounding carry one bit (b = 7), truncation
  // does not (b = 6).
  const char* wrap = "bits const";                                   // wrap select, ground clip
  // The group "const ge not" stands once for each limit. No ground constant follows, because the
  // select supplies the clip flag.
  const char* clampSigned = "bits const ge not const ge not select";  // both limits
  const char* clampUnsigned = "bits const ge not select";             // the high limit only
  struct Row {
    bool inSigned, outSigned;
    const vorsk::StaticString* rounding;
    const char* roundName;
    const char* none;
    const char* asymmetric;
    const char* symmetric;
  };
  // Truncation leaves 4.2, which equals the output when the signs agree, so asymmetric saturation
  // has nothing to clamp. A carry makes it 5.2: the unsigned input 15.9375 rounds to 16.0, above
  // the limit 15.75. Signed into unsigned needs the low limit for negative values, and unsigned
  // into signed exceeds 7.75 even when truncated. Symmetric saturation differs only for signed
  // into signed, where -8 has to be clamped.
  const std::vector<Row> rows = {
      {true, true, &vorsk::A_ROUNDING_TRUNC, "trunc", wrap, wrap, clampSigned},
      {true, true, &vorsk::A_ROUNDING_TRUNC_TO_ZERO, "zero", wrap, wrap, clampSigned},
      {true, true, &vorsk::A_ROUNDING_BIASED, "biased", wrap, clampSigned, clampSigned},
      {true, true, &vorsk::A_ROUNDING_UNBIASED, "unbiased", wrap, clampSigned, clampSigned},
      {true, false, &vorsk::A_ROUNDING_TRUNC, "trunc", wrap, clampSigned, clampSigned},
      {true, false, &vorsk::A_ROUNDING_TRUNC_TO_ZERO, "zero", wrap, clampSigned, clampSigned},
      {true, false, &vorsk::A_ROUNDING_BIASED, "biased", wrap, clampSigned, clampSigned},
      {true, false, &vorsk::A_ROUNDING_UNBIASED, "unbiased", wrap, clampSigned, clampSigned},
      {false, true, &vorsk::A_ROUNDING_TRUNC, "trunc", wrap, clampUnsigned, clampUnsigned},
      {false, true, &vorsk::A_ROUNDING_TRUNC_TO_ZERO, "zero", wrap, clampUnsigned, clampUnsigned},
      {false, true, &vorsk::A_ROUNDING_BIASED, "biased", wrap, clampUnsigned, clampUnsigned},
      {false, true, &vorsk::A_ROUNDING_UNBIASED, "unbiased", wrap, clampUnsigned, clampUnsigned},
      {false, false, &vorsk::A_ROUNDING_TRUNC, "trunc", wrap, wrap, wrap},
      {false, false, &vorsk::A_ROUNDING_TRUNC_TO_ZERO, "zero", wrap, wrap, wrap},
      {false, false, &vorsk::A_ROUNDING_BIASED, "biased", wrap, clampUnsigned, clampUnsigned},
      {false, false, &vorsk::A_ROUNDING_UNBIASED, "unbiased", wrap, clampUnsigned, clampUnsigned},
  };
  // The number picks the expected column of a row: 0 none, 1 asymmetric, 2 symmetric.
  const std::vector<std::pair<const vorsk::StaticString*, int>> saturations = {
      {&vorsk::A_SATURATE_NONE, 0}, {&vorsk::A_SATURATE_ASYM, 1}, {&vorsk::A_SATURATE_SYM, 2}};
  std::vector<std::pair<vorsk::Model*, std::string>> built;  // model, expected shape
  for (const Row& row : rows) {
    for (const auto& [saturation, column] : saturations) {
      // Each of the 48 combinations gets its own model, so every cast can be named "c" and
      // created(m) returns just that cast's network. The model name encodes the combination and
      // must stay unique.
      vorsk::Model* m = model(std::string(row.inSigned ? "s" : "u") + (row.outSigned ? "s" : "u") + row.roundName + "_" +
                              saturation->getString());
      // The clip wire stays on by default, which is why the wrapping shapes end in a constant.
      addCast(m, "c",
              {std::string(row.inSigned ? "s" : "u") + "4.4", std::string(row.outSigned ? "s" : "u") + "4.2",
               row.rounding, saturation});
      const char* expected = column == 0 ? row.none : column == 1 ? row.asymmetric : row.symmetric;
      built.push_back({m, std::string(row.roundName) + " " + expected});
    }
  }
  decompose();
  for (const auto& [m, shape] : built) EXPECT_EQ(networkShape(created(m)), shape) << m->getName();
}

TEST_F(CastDecomposeTest, FitTableDecidesWhereAsymmetricSaturationClamps) {
  struct Row {
    const char* in;
    const char* out;
    bool fits;
  };
  // The comparison is made on the rounded value, so s4.4 fits s4.2 once truncated. A signed input
  // never fits an unsigned output, however wide: -1 has no place in u30.0. An unsigned input needs
  // one spare bit in a signed output, so u7.0 fits s8.0 (127) while u8.0 does not (255).
  const std::vector<Row> rows = {
      {"s8.0", "s8.0", true},  {"s8.0", "s7.0", false}, {"s4.0", "u8.0", false}, {"s4.0", "u30.0", false},
      {"u7.0", "s8.0", true},  {"u8.0", "s8.0", false}, {"u8.0", "u8.0", true}, {"u8.0", "u7.0", false},
      {"s4.4", "s4.2", true},  {"u2.4", "s4.2", true},
  };
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < rows.size(); ++i)
    addCast(top, "c" + std::to_string(i), {rows[i].in, rows[i].out, &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_ASYM});
  decompose();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "c" + std::to_string(i);
    // What the consumer reads tells the two outcomes apart: the wrap select directly when the
    // value fits, the clamping select when it does not.
    EXPECT_EQ(readsFrom(top, name + "_use", "out"), rows[i].fits ? "(" + name + " sel).primWireOut" : name + "_mux.primWireOut")
        << rows[i].in << " to " << rows[i].out;
  }
}

TEST_F(CastDecomposeTest, CastsThatDropEveryInputBitBecomeConstants) {
  // The type (typeSFixed -4 8) has 4 bits with 8 fraction bits, so its values run from -8/256 to
  // 7/256. Going to 2 fraction bits drops 8 - 2 = 6 bits, more than there are. Truncation rounds
  // down, so each negative value becomes -0.25, written -0x4p-4, and the others become 0.
  vorsk::Model* top = model("top");
  // d = 6 exceeds the input width 4: truncation chooses by the sign bit
  // between 0 and one step below 0.
  addCast(top, "t", {"(typeSFixed -4 8)", "s4.2", &vorsk::A_ROUNDING_TRUNC});
  // The largest magnitude, 8/256, is far below half an output step (0.125), so biased rounding
  // gives 0 for each input and one constant is enough.
  addCast(top, "b", {"(typeSFixed -4 8)", "s4.2", &vorsk::A_ROUNDING_BIASED});
  // Every bit dropped by truncation of an unsigned input (b = 0); biased
  // rounding can still carry into one bit (b = 1).
  addCast(top, "ut", {"u0.4", "u3.0", &vorsk::A_ROUNDING_TRUNC});
  // Here 15/16 rounds to 1, so the result still depends on the input and a real rounding block has
  // to remain.
  addCast(top, "ub", {"u0.4", "u3.0", &vorsk::A_ROUNDING_BIASED});
  decompose();
  std::vector<std::string> lines = created();
  // The sign is bit 3 of the 4-bit input. It drives the mux, which picks input 1, the all-ones
  // constant, when set and input 0, the zero constant, otherwise.
  const std::vector<std::string> expectedLines = {
      "t_replace_zero_const constBlock constType=s4.2 constValue=0 ->primWireOut",
      "t_replace_allones_const constBlock constType=s4.2 constValue=-0x4p-4 ->primWireOut",
      "t_msb_select bitSelectBlock bitSelectBitOffset=3 bitSelectOutputType=u1.0 0<-t_x.out ->primWireOut",
      "t_const_select_mux muxBlock 0<-t_replace_zero_const.primWireOut 1<-t_replace_allones_const.primWireOut "
      "muxPortSelect<-t_msb_select.primWireOut ->primWireOut",
      "t_gndClip constBlock constType=u1.0 constValue=0 ->primWireOut",
      "b_replace_constant constBlock constType=s4.2 constValue=0 ->primWireOut",
      "b_gndClip constBlock constType=u1.0 constValue=0 ->primWireOut",
      "ut_replace_constant constBlock constType=u3.0 constValue=0 ->primWireOut",
      "ut_gndClip constBlock constType=u1.0 constValue=0 ->primWireOut",
      "ub_rnd biasedRoundBlock roundBits=4 0<-ub_x.out ->primWireOut",
  };
  for (const std::string& line : expectedLines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\nin\n" << ::testing::PrintToString(lines);
  EXPECT_EQ(readsFrom(top, "t_use", "out"), "t_const_select_mux.primWireOut");
  EXPECT_EQ(readsFrom(top, "b_use", "out"), "b_replace_constant.primWireOut");
  EXPECT_EQ(readsFrom(top, "ut_use", "out"), "ut_replace_constant.primWireOut");
  EXPECT_EQ(readsFrom(top, "ut_use", "clip"), "ut_gndClip.primWireOut");
}

TEST_F(CastDecomposeTest, SaturatedTruncationOfANegativeInputIntoAnUnsignedOutputGivesZeroAndClips) {
  vorsk::Model* top = model("top");
  // The input -1/256 truncates to -0.25, which lies below the unsigned range and saturates to 0.
  // Both mux inputs are therefore 0, and only the clip flag still distinguishes negative inputs.
  addCast(top, "sat", {"(typeSFixed -4 8)", "u4.2", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_ASYM});
  // Without saturation the wrapped all-ones pattern stays.
  addCast(top, "wrap", {"(typeSFixed -4 8)", "u4.2", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_NONE});
  decompose();
  std::vector<std::string> lines = created();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "sat_replace_allones_const constBlock constType=u4.2 constValue=0 ->primWireOut"),
            lines.end());
  // The constant is given as a negative value in an unsigned type; its six one-bits read as 63/4 =
  // 15.75 in u4.2.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "wrap_replace_allones_const constBlock constType=u4.2 constValue=-0x4p-4 ->primWireOut"),
            lines.end());
  // The clip flag is the input's sign.
  EXPECT_EQ(readsFrom(top, "sat_use", "clip"), "sat_msb_select.primWireOut");
  // Wrapping does not count as clipping, so the flag is tied to constant 0 here even for negative
  // inputs.
  EXPECT_EQ(readsFrom(top, "wrap_use", "clip"), "wrap_gndClip.primWireOut");
}

TEST_F(CastDecomposeTest, FloatingPointConversionsAndCastsWithoutClipWireStayOrGetNoClip) {
  vorsk::Model* top = model("top");
  addCast(top, "toFloat", {"s8.0", "f23.8"});
  addCast(top, "fromFloat", {"f23.8", "s8.0"});
  // Without saturation the low 4 bits are simply kept, and without a clip wire no ground constant
  // is created, so the network is just a rounding block and a select.
  addCast(top, "noClip", {"s8.0", "s4.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_NONE, false});
  decompose();
  EXPECT_NE(top->getBlock(str("toFloat")), nullptr);
  EXPECT_NE(top->getBlock(str("fromFloat")), nullptr);
  EXPECT_EQ(top->getBlock(str("noClip_gndClip")), nullptr);
  EXPECT_EQ(readsFrom(top, "noClip_use", "out"), "(noClip sel).primWireOut");
  // The two floating-point casts were visited and left alone: only the
  // third cast's network was created.
  EXPECT_EQ(networkShape(created()), "trunc bits");
}

// ---------------------------------------------------------------- oracle

TEST_F(CastDecomposeTest, NetworksComputeTheConversionForEveryInputValue) {
  // Pairs each design key with the evaluator's enum value, so the network and its reference are
  // sure to use the same mode. The saturation list below does the same.
  const std::vector<std::pair<const vorsk::StaticString*, primnet_eval::Rounding>> roundings = {
      {&vorsk::A_ROUNDING_TRUNC, primnet_eval::Rounding::TRUNC},
      {&vorsk::A_ROUNDING_TRUNC_TO_ZERO, primnet_eval::Rounding::TRUNC_TO_ZERO},
      {&vorsk::A_ROUNDING_BIASED, primnet_eval::Rounding::BIASED},
      {&vorsk::A_ROUNDING_UNBIASED, primnet_eval::Rounding::UNBIASED}};
  const std::vector<std::pair<const vorsk::StaticString*, primnet_eval::Saturation>> saturations = {
      {&vorsk::A_SATURATE_NONE, primnet_eval::Saturation::NONE},
      {&vorsk::A_SATURATE_ASYM, primnet_eval::Saturation::ASYMMETRIC},
      {&vorsk::A_SATURATE_SYM, primnet_eval::Saturation::SYMMETRIC}};
  // Input and output types: narrowing, widening, fraction changes, full
  // width, and inputs whose every bit is dropped.
  const std::vector<std::pair<std::string, std::string>> typePairs = {
      {"s3.2", "s2.1"},
      {"s3.2", "u2.1"},
      {"u3.2", "s2.1"},
      {"u3.2", "u2.1"},
      {"s4.0", "s4.0"},
      {"s3.3", "s3.3"},
      {"u4.0", "s4.0"},
      {"u2.2", "s2.2"},
      {"s2.1", "s4.3"},
      {"u2.1", "u5.0"},
      {"s1.3", "s2.0"},
      {"s1.2", "u0.1"},
      {"(typeSFixed -4 8)", "s4.2"},
      {"(typeSFixed -4 8)", "u4.2"},
      {"(typeUFixed -2 6)", "s2.2"},
      {"u0.4", "u3.0"},
      {"(typeSFixed 0 4)", "s1.0"},
      {"s6.0", "(typeSFixed 3 -1)"},
      {"u6.0", "(typeUFixed 3 -2)"},
  };
  // Remembers what was asked for, since the cast itself is gone when the results are checked.
  struct Built {
    std::string name;
    vorsk::NumTypeSpec in, out;
    primnet_eval::Rounding rounding;
    primnet_eval::Saturation saturation;
  };
  std::vector<Built> built;
  vorsk::Model* top = model("top");
  for (const auto& [inType, outType] : typePairs)
    for (const auto& [roundingKey, rounding] : roundings)
      for (const auto& [saturationKey, saturation] : saturations) {
        // The running index makes the names unique; 19 type pairs with 4 roundings and 3
        // saturations give 228 casts in one model, decomposed in a single run.
        const std::string name = "c" + std::to_string(built.size());
        addCast(top, name, {inType, outType, roundingKey, saturationKey});
        built.push_back({name, vorsk::NumTypeSpec(typeFrom(inType), ctx), vorsk::NumTypeSpec(typeFrom(outType), ctx),
                         rounding, saturation});
      }
  decompose();
  for (const Built& b : built) {
    // The wires are fetched after the pass and through the consumer, so they are the outputs of
    // the new network and not those of the cast.
    const vorsk::Block* use = top->getBlock(str(b.name + "_use"));
    const vorsk::Wire& out = use->getPort(str("out"))->getWire();
    const vorsk::Wire& clip = use->getPort(str("clip"))->getWire();
    const vorsk::Wire& x = *top->getBlock(str(b.name + "_x"))->getWire(str("out"));
    // Raw values are integers scaled by the fraction bits. For s3.2 the width is 5 and raw runs
    // from -16 to 15, meaning -4.0 to 3.75; for u3.2 it runs from 0 to 31. The widest input here
    // has 6 bits, so trying each value stays cheap.
    const int width = b.in.fixedBits();
    const std::int64_t low = b.in.isSigned() ? -(std::int64_t{1} << (width - 1)) : 0;
    const std::int64_t high = b.in.isSigned() ? (std::int64_t{1} << (width - 1)) - 1 : (std::int64_t{1} << width) - 1;
    // Checking of a cast stops after three wrong values, so one broken network does not flood the
    // output while the other casts are still checked.
    int failures = 0;
    for (std::int64_t raw = low; raw <= high && failures < 3; ++raw) {
      // A fresh evaluator for each value keeps results computed for one input from reaching the
      // next.
      primnet_eval::NetworkEvaluator evaluator;
      const primnet_eval::FixedValue input = primnet_eval::FixedValue::of(raw, b.in.fracBits());
      evaluator.setInput(x, input);
      const primnet_eval::CastResult expected = primnet_eval::referenceCast(input, b.out, b.rounding, b.saturation);
      const primnet_eval::FixedValue got = evaluator.value(out);
      const primnet_eval::FixedValue gotClip = evaluator.value(clip);
      // The flag is compared as an integer 0 or 1 without fraction bits. Value and flag must both
      // match, so a right value with a wrong flag still fails.
      const bool ok = got == expected.value && gotClip == primnet_eval::FixedValue::of(expected.clip ? 1 : 0, 0);
      if (!ok) ++failures;
      EXPECT_TRUE(ok) << test_design::typeText(b.out.toValue(ctx)) << " from " << test_design::typeText(b.in.toValue(ctx))
                      << " rounding " << static_cast<int>(b.rounding) << " saturation "
                      << static_cast<int>(b.saturation) << ": input " << input.text() << " gives " << got.text()
                      << " clip " << gotClip.text() << ", expected " << expected.value.text() << " clip "
                      << expected.clip;
    }
  }
}

// ---------------------------------------------------------------- reinterpretation

TEST_F(CastDecomposeTest, ReinterpretationAdjustsTheWidthInFrontOfTheCast) {
  vorsk::Model* top = model("top");
  struct Row {
    const char* name;
    const char* in;
    const char* out;
    std::vector<std::string> lines;  // created blocks still alive, in creation order
    const char* castInput;           // where the cast reads from afterwards
  };
  // Only widths matter here: s8.2 and u10.0 both have 10 bits, and f23.8 has 1 + 23 + 8 = 32, as
  // s32.0 does, so nothing is inserted. s12.4 has 16 bits and u4.2 needs 6, so the low 6 are
  // selected as u6.0. A float is first reinterpreted as an unsigned integer of its own width, and
  // the select works on that.
  const std::vector<Row> rows = {
      {"same", "s8.2", "u10.0", {}, "same_x.out"},
      {"sameFloat", "f23.8", "s32.0", {}, "sameFloat_x.out"},
      {"narrow",
       "s12.4",
       "u4.2",
       {"(narrow sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=u6.0 0<-narrow_x.out ->primWireOut"},
       "(narrow sel).primWireOut"},
      {"floatNarrow",
       "f23.8",
       "u16.0",
       {"floatNarrow_preCast castBlock castMode=castModeReinterp castOutputType=u32.0 0<-floatNarrow_x.out ->primWireOut",
        "(floatNarrow sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=u16.0 "
        "0<-floatNarrow_preCast.primWireOut ->primWireOut"},
       "(floatNarrow sel).primWireOut"},
  };
  for (const Row& r : rows) addCast(top, r.name, {r.in, r.out, &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_NONE, false, &vorsk::A_CAST_MODE_REINTERP});
  decompose();
  // Blocks are visited in name order: floatNarrow before narrow.
  std::vector<std::string> expected = rows[3].lines;
  expected.insert(expected.end(), rows[2].lines.begin(), rows[2].lines.end());
  EXPECT_EQ(created(), expected);
  for (const Row& r : rows) {
    // The cast stays, with its output wires and consumers, reading from the
    // new block.
    ASSERT_NE(top->getBlock(str(r.name)), nullptr) << r.name;
    const vorsk::Port* in = top->getBlock(str(r.name))->getPort(num(0));
    ASSERT_NE(in, nullptr);
    // In contrast to converting casts, the cast survives and only its input moves, so the check
    // looks at port 0 of the cast itself.
    EXPECT_EQ(in->getWire().getBlock().getName()->toString() + "." + in->getWire().getName()->toString(), r.castInput)
        << r.name;
    EXPECT_EQ(readsFrom(top, std::string(r.name) + "_use", "out"), std::string(r.name) + ".primWireOut");
  }
}

TEST_F(CastDecomposeTest, ExtendingCastsAreDecomposedInTheSameRun) {
  vorsk::Model* top = model("top");
  // The 6 input bits must fill 10. The padding follows the input's sign: -0.25 in s4.2 is six
  // ones, becomes twelve ones in s10.2, and the low ten give 1023 in u10.0.
  addCast(top, "ext", {"s4.2", "u10.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_NONE, false,
                       &vorsk::A_CAST_MODE_REINTERP});
  // The 16-bit float is first made a u16.0, so its padding is zeros. With no fraction bits the
  // extension type u20.0 already has the 20 bits wanted, and no narrowing select follows, unlike
  // for "ext".
  addCast(top, "fext", {"f10.5", "s20.0", &vorsk::A_ROUNDING_TRUNC, &vorsk::A_SATURATE_NONE, false,
                        &vorsk::A_CAST_MODE_REINTERP});
  decompose();
  // The extension pads the input at the top keeping its value: a converting
  // cast to 10 integer bits and the input's 2 fraction bits, itself replaced
  // by a rounding block and a wrap select of the extension type. That type
  // is 12 bits wide, so the cast, visited again, keeps its low 10 bits.
  EXPECT_EQ(created(),
            (std::vector<std::string>{
                "fext_preCast castBlock castMode=castModeReinterp castOutputType=u16.0 0<-fext_x.out ->primWireOut",
                "ext_extendPad_rnd truncateBlock roundBits=0 0<-ext_x.out ->primWireOut",
                "(ext_extendPad sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=s10.2 "
                "0<-ext_extendPad_rnd.primWireOut ->primWireOut",
                "(ext sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=u10.0 "
                "0<-(ext_extendPad sel).primWireOut ->primWireOut",
                "fext_extendPad_rnd truncateBlock roundBits=0 0<-fext_preCast.primWireOut ->primWireOut",
                "(fext_extendPad sel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=u20.0 "
                "0<-fext_extendPad_rnd.primWireOut ->primWireOut",
            }));
  const vorsk::Port* in = top->getBlock(str("ext"))->getPort(num(0));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->getWire().getBlock().getName()->toString(), "(ext sel)");
  const vorsk::Port* floatIn = top->getBlock(str("fext"))->getPort(num(0));
  ASSERT_NE(floatIn, nullptr);
  EXPECT_EQ(floatIn->getWire().getBlock().getName()->toString(), "(fext_extendPad sel)");
  // The padding casts convert and were replaced within the same run. The pre-cast reinterprets at
  // equal width, so it stays in the network.
  EXPECT_EQ(top->getBlock(str("ext_extendPad")), nullptr);
  EXPECT_EQ(top->getBlock(str("fext_extendPad")), nullptr);
  EXPECT_NE(top->getBlock(str("fext_preCast")), nullptr);
}

TEST_F(CastDecomposeTest, AnUntypedInputIsARestriction) {
  // In this style the child process runs the test again from its start, so the design is built
  // anew there before the pass ends the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vorsk::Model* top = model("top");
  vorsk::Block* cast = block(top, "c", &vorsk::A_CAST_BLOCK);
  // Built by hand because addCast always sets a source type. Without one the wire feeding the cast
  // has no type, so its width is unknown and the pass must stop with exit code 1 and a report.
  connect(wire(block(top, "x", test_design::kSourceBlock), "out"), cast, 0);
  wire(cast, "primWireOut");
  // The report names the source in the folder its reports have always named.
  EXPECT_EXIT(decompose(), ::testing::ExitedWithCode(1),
              "VORSK restriction: 'inputDataNetSpec.valid\\(\\)'.* at src/vorsk/primblocks_decompose/castdecompose\\.cpp:[0-9]+\\.$");
}

} // namespace
