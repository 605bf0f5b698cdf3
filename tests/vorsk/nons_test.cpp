// NONS block types: the map from each NONS type to its kit type, the
// questions it answers about blocks, and the sharing of type-inference and
// unrolling handlers between kit and NONS block classes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/block_libraries.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/nons.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"

using namespace vorsk;
using graph_test::GraphTest;

namespace {

// The pairs in table order: NONS type, kit type.
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"registerNONSBlock", "registerBlock"},   {"addNONSBlock", "addBlock"},
    {"subNONSBlock", "subBlock"},             {"andNONSBlock", "andBlock"},
    {"orNONSBlock", "orBlock"},               {"notNONSBlock", "notBlock"},
    {"xorNONSBlock", "xorBlock"},             {"nandNONSBlock", "nandBlock"},
    {"norNONSBlock", "norBlock"},             {"xnorNONSBlock", "xnorBlock"},
    {"andReduceNONSBlock", "andReduceBlock"}, {"orReduceNONSBlock", "orReduceBlock"},
    {"xorReduceNONSBlock", "xorReduceBlock"}, {"nandReduceNONSBlock", "nandReduceBlock"},
    {"norReduceNONSBlock", "norReduceBlock"}, {"xnorReduceNONSBlock", "xnorReduceBlock"},
    {"castNONSBlock", "castBlock"},           {"cmpEQNONSBlock", "cmpEqBlock"},
    {"cmpNENONSBlock", "cmpNEBlock"},         {"cmpLTNONSBlock", "cmpLTBlock"},
    {"cmpGENONSBlock", "cmpGEBlock"},         {"muxNONSBlock", "muxBlock"},
    {"bitSelectNONSBlock", "bitSelectBlock"}, {"bitJoinNONSBlock", "bitJoinBlock"},
};

class NonsTest : public GraphTest {
protected:
  // Equal texts give one string value, which is why the map test may compare the results by
  // pointer.
  ValueRefBase<const Value> type(const std::string& text) { return ValueRefBase<const Value>(str(text)); }

  // Numbers the blocks b0, b1 and so on, so that several can live in one model without a name
  // clash. An empty blockType leaves the type parameter unset, which is how the tests get an
  // untyped block; the other parameters are stored as strings.
  Block* block(const std::string& blockType, const std::vector<std::pair<std::string, std::string>>& params = {}) {
    Block* b = Block::create(*model, "b" + std::to_string(count++));
    if (!blockType.empty()) b->setParam(A_BLOCK_TYPE, str(blockType));
    for (const auto& [key, value] : params) b->setParam(str(key), str(value));
    return b;
  }

  // The model is created in the design, so the design has to be declared first.
  Design design{ctx};
  Model* model = Model::create(design, "m");
  int count = 0;
};

TEST_F(NonsTest, MapTakesEachNonsTypeToItsKitTypeAndNothingElse) {
  NONSBlockMap map;
  // The map starts empty and knows a type only after populate().
  EXPECT_FALSE(map.lookup(type("addNONSBlock")).valid());
  map.populate();
  // Populating twice must leave the same pairs as populating once.
  map.populate();
  for (const auto& [nons, kit] : kPairs) {
    SCOPED_TRACE(nons);
    EXPECT_EQ(map.lookup(type(nons)).get_ptr(), type(kit).get_ptr());
    // The map runs one way: a kit type is a result and not a key, so looking it up finds nothing.
    EXPECT_FALSE(map.lookup(type(kit)).valid());
  }
  EXPECT_FALSE(map.lookup(type("notReduceNONSBlock")).valid());
  // A null type is allowed as a key and finds nothing.
  EXPECT_FALSE(map.lookup(ValueRefBase<const Value>()).valid());
}

TEST_F(NonsTest, OnlyTheNonsRegisterHasLatency) {
  NONSBlockMap map;
  map.populate();
  EXPECT_EQ(map.latencyOfNONSBlock(*block("registerNONSBlock")), 1);
  EXPECT_EQ(map.latencyOfNONSBlock(*block("addNONSBlock")), 0);
  EXPECT_EQ(map.latencyOfNONSBlock(*block("registerBlock")), 0);
  EXPECT_EQ(map.latencyOfNONSBlock(*block("")), 0);
  // The register's latency depends on the map's contents: before populate() even a NONS register
  // counts as 0.
  NONSBlockMap empty;
  EXPECT_EQ(empty.latencyOfNONSBlock(*block("registerNONSBlock")), 0);
}

TEST_F(NonsTest, BlocksSupportNonsByTypeAndCastModes) {
  NONSBlockMap map;
  map.populate();
  struct Case {
    const char* what;
    std::string blockType;
    std::vector<std::pair<std::string, std::string>> params;
    // Expected answers of blockSupportsNONS with its second argument false (loose) and true
    // (strict).
    bool loose, strict;
  };
  // Strict mode turns down kit types that have a NONS twin, while loose mode takes them. A cast
  // passes loosely only if its rounding is unset or truncating and its saturation unset or none,
  // but a reinterpreting cast passes whatever its rounding says. Constants, inputs, type pins and
  // model references pass both modes though they are not in the map.
  const Case cases[] = {
      {"NONS type", "addNONSBlock", {}, true, true},
      {"kit type with a twin", "addBlock", {}, true, false},
      {"plain cast", "castBlock", {}, true, false},
      {"truncating wrapping cast",
       "castBlock",
       {{"castRoundingMode", "roundingTrunc"}, {"castSaturateMode", "saturateNone"}},
       true,
       false},
      {"rounding cast", "castBlock", {{"castRoundingMode", "roundingNearest"}}, false, false},
      {"saturating cast", "castBlock", {{"castSaturateMode", "saturateSymmetric"}}, false, false},
      {"reinterpreting cast",
       "castBlock",
       {{"castMode", "castModeReinterp"}, {"castRoundingMode", "roundingNearest"}},
       true,
       false},
      {"constant", "constBlock", {}, true, true},
      {"input", "inputBlock", {}, true, true},
      {"type pin", "typePinBlock", {}, true, true},
      {"model reference", "modelBlock", {}, true, true},
      {"other primitive", "sqrtBlock", {}, false, false},
      {"untyped", "", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block* b = block(c.blockType, c.params);
    EXPECT_EQ(map.blockSupportsNONS(*b, false), c.loose);
    EXPECT_EQ(map.blockSupportsNONS(*b, true), c.strict);
  }
}

// Type-inference and unrolling handlers of the kit class reach the NONS
// class as the very same objects; other kinds do not.
TEST_F(NonsTest, LinkingSharesTheFiveHandlerKindsWithTheNonsClasses) {
  BlockClass* add = ctx->getBlockClass(A_ADD_BLOCK);
  // The raw pointers are kept for the identity checks below. The test does not delete them, since
  // registerOwned hands them to the block class.
  auto* infer = new TypeInferHandler2();
  auto* vector = new VectorUnrollHandler();
  auto* dead = new DeadBlockHandler();
  add->registerOwned<TypeInferHandler2>(infer);
  add->registerOwned<VectorUnrollHandler>(vector);
  add->registerOwned<DeadBlockHandler>(dead);
  BlockClass* sub = ctx->getBlockClass(A_SUB_BLOCK);
  auto* aggregate = new AggregateUnrollHandlerT<SimplePrimAggregateUnroller>();
  // The template argument, not the object's own class, is the kind a handler is filed under. This
  // derived unroller is registered as AggregateUnrollHandler, so the lookup below asks for that
  // type.
  sub->registerOwned<AggregateUnrollHandler>(aggregate);

  HandlerLinker linker(ctx);
  // Copied into a vector so that one comparison checks the number of kinds and their order as well
  // as the kinds themselves.
  std::vector<const std::type_info*> kinds(linker.kinds().begin(), linker.kinds().end());
  EXPECT_EQ(kinds, (std::vector<const std::type_info*>{&typeid(AggregateUnrollHandler), &typeid(ComplexUnrollHandler),
                                                       &typeid(VectorUnrollHandler), &typeid(TypeInferHandler),
                                                       &typeid(TypeInferHandler2)}));
  // Runs after the registrations above, so that the kit classes already hold the handlers to be
  // shared.
  linkNONSHandlers(*ctx);

  BlockClass* addNons = ctx->getBlockClass(U_ADD_BLOCK);
  EXPECT_EQ(addNons->lookup<TypeInferHandler2>(), infer);
  EXPECT_EQ(addNons->lookup<VectorUnrollHandler>(), vector);
  // The adder's own type rule, registered with the context, is shared too.
  EXPECT_EQ(addNons->lookup<TypeInferHandler>(), add->lookup<TypeInferHandler>());
  // DeadBlockHandler is not among the linked kinds, so it stays with the kit class alone.
  EXPECT_EQ(addNons->lookup<DeadBlockHandler>(), nullptr);
  EXPECT_EQ(ctx->getBlockClass(U_SUB_BLOCK)->lookup<AggregateUnrollHandler>(), aggregate);
  // A NONS class gets just what its own kit class has. TypeInferHandler2 was registered for the
  // adder only, so the subtracter's and the multiplexer's twins find none.
  EXPECT_EQ(ctx->getBlockClass(U_SUB_BLOCK)->lookup<TypeInferHandler2>(), nullptr);
  EXPECT_EQ(ctx->getBlockClass(U_MUX_BLOCK)->lookup<TypeInferHandler2>(), nullptr);

  // A NONS block finds the shared handler through its class.
  EXPECT_EQ(block("addNONSBlock")->getHandler<TypeInferHandler2>(), infer);
}

TEST_F(NonsTest, PrimitiveRegistrationEndsWithTheLinking) {
  // A second registration replaces the multiplexer's type rule by a new
  // object; the twin shares the new one.
  registerPrimitiveBlockHandlers(ctx);
  // Looked up after the second registration, because a pointer taken earlier would belong to the
  // replaced handler.
  const TypeInferHandler* infer = ctx->getBlockClass(A_MUX_BLOCK)->lookup<TypeInferHandler>();
  // Without this check two missing handlers would compare equal and the test would pass.
  ASSERT_NE(infer, nullptr);
  // The test does not call linkNONSHandlers itself, so a shared pointer here shows that
  // registration did the linking.
  EXPECT_EQ(ctx->getBlockClass(U_MUX_BLOCK)->lookup<TypeInferHandler>(), infer);
  // The handler is deleted once, by its own class, when the context ends.
}

} // namespace
