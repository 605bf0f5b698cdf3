// The vector and complex unrolling passes run in the generation order over a
// design of two models whose boundary signals are vectors of complex values:
// afterwards only pack and unpack blocks carry compound types, the state
// item names every element of every boundary signal, and the design computes
// what it computed before.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace unrollchain_test {

using test_design::EvalValue;
using test_design::ReferenceEvaluator;
using vorsk::Block;
using vorsk::Model;

// One mapping line "<old name><index> -> <new name>" split up.
struct ChainMapping {
  std::string oldName, index, newName;
};

ChainMapping splitChainMapping(const std::string& line) {
  ChainMapping m;
  const std::size_t open = line.find('[');
  const std::size_t arrow = line.find(" -> ");
  m.oldName = line.substr(0, open);
  m.index = line.substr(open, arrow - open);
  m.newName = line.substr(arrow + 4);
  return m;
}

// The element of a value that an index text such as "[vector 1][complex
// imaginary]" selects, step by step from the outside in.
EvalValue chainElement(EvalValue value, const std::string& index) {
  std::size_t at = 0;
  while ((at = index.find('[', at)) != std::string::npos) {
    const std::size_t close = index.find(']', at);
    std::istringstream step(index.substr(at + 1, close - at - 1));
    at = close;
    std::string kind, which;
    step >> kind >> which;
    if (kind == "vector" && value.kind == EvalValue::VECTOR) {
      const EvalValue item = value.items.at(std::stoul(which));
      value = item;
    } else if (kind == "complex" && value.kind == EvalValue::COMPLEX) {
      const EvalValue part = value.items.at(which == "real" ? 0 : 1);
      value = part;
    } else {
      ADD_FAILURE() << "index " << index << " does not select from " << value.text();
      return EvalValue::integer(0);
    }
  }
  return value;
}

class UnrollChainTest : public test_design::UnrollDesignTest {
protected:
  Block* prim(Model* m, const std::string& name, const vorsk::StaticString& blockType, vorsk::Wire* a,
              vorsk::Wire* b = nullptr) {
    Block* blk = block(m, name, &blockType);
    if (a) blk->setParam(num(0), *a);
    if (b) blk->setParam(num(1), *b);
    return blk;
  }
  vorsk::Wire* primOut(Block* b) { return vorsk::Wire::create(*b, key(vorsk::A_PRIM_WIRE_OUT)); }

  // Every port and wire type of the model, under the chain, of a block that
  // is not a pack or unpack block and still carries a vector or complex
  // type.
  std::vector<std::string> compoundTypesOutsidePacks(vorsk::GlobalTypePass& types, const Model& m,
                                                     const std::vector<const Block*>& chain) {
    std::vector<std::string> found;
    for (const Block& b : m) {
      const vorsk::Value* blockType = b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr();
      bool packing = false;
      for (const vorsk::StaticString* pack :
           {&vorsk::A_VPACK_BLOCK, &vorsk::A_VUNPACK_BLOCK, &vorsk::A_CPACK_BLOCK, &vorsk::A_CUNPACK_BLOCK})
        packing = packing || blockType == key(*pack).get_ptr();
      if (packing) continue;
      auto judge = [&](const vorsk::PureValueRef& t, const std::string& what) {
        const vorsk::NumTypeSpec spec(t, ctx);
        if (!spec.valid() || spec.isVector() || spec.isComplex())
          found.push_back(what + " " + test_design::typeText(t));
      };
      for (const vorsk::Port& p : b.ports())
        judge(types.getType(p, chain), "port " + text(b.getName()) + "." + text(p.getName()));
      for (const vorsk::Wire& w : b)
        judge(types.getType(w, chain), "wire " + text(b.getName()) + "." + text(w.getName()));
    }
    return found;
  }
};

TEST_F(UnrollChainTest, VectorsOfComplexValuesAcrossAModelBoundary) {
  // child(v) = v * i + v, element by element.
  Model* child = model("child");
  Block* in = inputBlock(child, "in", {"v"});
  Block* k = block(child, "k", &vorsk::A_CONST_BLOCK);
  setParam(k, vorsk::A_CONST_VALUE, pv("(complexRollTag 0 1)"));
  setParam(k, vorsk::A_CONST_TYPE, type("cs4.0"));
  Block* rot = prim(child, "rot", vorsk::A_MULT_BLOCK, in->getWire(str("v")), primOut(k));
  setParam(rot, vorsk::A_MULT_TYPE, type("cs16.0"));
  Block* plus = prim(child, "plus", vorsk::A_ADD_BLOCK, primOut(rot), in->getWire(str("v")));
  connect(primOut(plus), outputBlock(child, "out"), "w");

  // top: y = child(a), z = a, with the constant vector a.
  Model* top = model("top");
  Block* a = block(top, "a", &vorsk::A_CONST_BLOCK);
  setParam(a, vorsk::A_CONST_VALUE, pv("(vectorRollTag (complexRollTag 3 4) (complexRollTag -1 2))"));
  setParam(a, vorsk::A_CONST_TYPE, type("v2:cs8.0"));
  Block* mb = modelBlock(top, "mb", child);
  connect(primOut(a), mb, "v");
  Block* outputs = outputBlock(top, "out");
  connect(wire(mb, "w"), outputs, "y");
  connect(a->getWire(key(vorsk::A_PRIM_WIRE_OUT)), outputs, "z");

  {
    test_design::TypeRun run = runTypePasses();
    EXPECT_EQ(test_design::typeOf(typeLines(*run.types, *child, {mb}), "port out.w"), "v2:cs17.0");
  }
  ReferenceEvaluator before;
  const ReferenceEvaluator::Values expected = before.run(*top, {});
  ASSERT_TRUE(before.errors().empty()) << before.errors().front();
  // (3+4i)i + 3+4i = -1+7i; (-1+2i)i - 1+2i = -3+i.
  ASSERT_EQ(expected.at("y").text(), "[c(-1,7),c(-3,1)]");

  const std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> item = test_design::runUnrollPasses(
      design, {"UnrollVectorCrossModelPass", "UnrollVectorPass", "UnrollComplexCrossModelPass", "UnrollComplexPass"});
  ASSERT_TRUE(item);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());

  // Every element of every boundary signal, once.
  const std::vector<std::string> elements{"[vector 0][complex real]", "[vector 0][complex imaginary]",
                                          "[vector 1][complex real]", "[vector 1][complex imaginary]"};
  auto indicesOf = [](const vorsk::UnrollMappings& mappings, const std::string& name) {
    std::vector<std::string> indices;
    for (const std::string& line : test_design::mappingLines(mappings)) {
      const ChainMapping m = splitChainMapping(line);
      if (m.oldName == name) indices.push_back(m.index);
    }
    return indices;
  };
  EXPECT_EQ(indicesOf(item->getInputUnrollMapping(child), "v"), elements);
  EXPECT_EQ(indicesOf(item->getOutputUnrollMapping(child), "w"), elements);
  EXPECT_EQ(indicesOf(item->getOutputUnrollMapping(top), "y"), elements);
  EXPECT_EQ(indicesOf(item->getOutputUnrollMapping(top), "z"), elements);
  EXPECT_TRUE(test_design::mappingLines(item->getInputUnrollMapping(top)).empty());

  // Types inferred afresh: compound types are left only at pack and unpack
  // blocks.
  test_design::TypeRun run = runTypePasses();
  const Block* mbAfter = nullptr;
  for (const Block& b : *top)
    if (b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() == key(vorsk::A_MODEL_BLOCK).get_ptr()) mbAfter = &b;
  ASSERT_NE(mbAfter, nullptr);
  EXPECT_EQ(compoundTypesOutsidePacks(*run.types, *top, {}), std::vector<std::string>{});
  EXPECT_EQ(compoundTypesOutsidePacks(*run.types, *child, {mbAfter}), std::vector<std::string>{});
  // The datapath is real: the multiplies and adders are scalar copies.
  int multipliers = 0;
  for (const Block& b : *child)
    multipliers += b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() == key(vorsk::A_MULT_BLOCK).get_ptr();
  EXPECT_EQ(multipliers, 8);  // two elements, four real products each

  // Each unrolled output carries its element of the value computed before.
  ReferenceEvaluator after;
  const ReferenceEvaluator::Values computed = after.run(*top, {});
  ASSERT_TRUE(after.errors().empty()) << after.errors().front();
  EXPECT_EQ(computed.size(), 8u);
  for (const std::string& line : test_design::mappingLines(item->getOutputUnrollMapping(top))) {
    SCOPED_TRACE(line);
    const ChainMapping m = splitChainMapping(line);
    ASSERT_EQ(computed.count(m.newName), 1u);
    EXPECT_EQ(computed.at(m.newName).text(), chainElement(expected.at(m.oldName), m.index).text());
  }
}

} // namespace unrollchain_test
