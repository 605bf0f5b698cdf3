// The vector selector block: its output shape through real type inference,
// and its unroller driven by the vector unrolling pass, which wires each
// consumer straight to the input element it selects. Also a model with a
// concatenation, a selector and a split between vector inputs and outputs,
// typed, unrolled and typed again, evaluated element by element.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace {

class VecSelectorTest : public test_design::TypeDesignTest {
protected:
  VecSelectorTest() { vorsk::registerCommonBlockHandlers(ctx); }

  // Selector "sel" in a new model, fed by a source of the input type, with
  // the index parameter when given ("" for none); its output read by "r".
  vorsk::Model* selectorModel(const std::string& name, const std::string& inputType, const std::string& indices) {
    vorsk::Model* m = model(name);
    vorsk::Block* sel = block(m, "sel", &vorsk::A_VSELECTOR_BLOCK);
    connect(sourceWire(m, "src", inputType), sel, "vectorSelectorPortIn");
    if (!indices.empty()) setParam(sel, vorsk::A_VSELECTOR_INDICIES, pv(indices));
    connect(wire(sel, "vectorSelectorWireOut"), block(m, "r", test_design::kSourceBlock), "in");
    return m;
  }
};

TEST_F(VecSelectorTest, OutputShapeFollowsTheIndexLists) {
  struct Case {
    std::string what;
    std::string input;
    std::string indices;
    std::string output;
    std::string inputRecorded;
  };
  const std::vector<Case> cases = {
      {"reorder", "v8:s8.0", "((7 0 3))", "v3:s8.0", "v8:s8.0"},
      {"single element", "v8:s8.0", "((5))", "s8.0", "v8:s8.0"},
      {"two levels", "v4:v3:s8.0", "((0 2) (1))", "v2:s8.0", "v4:v3:s8.0"},
      {"repeated", "v4:s8.0", "((1 1 1))", "v3:s8.0", "v4:s8.0"},
      // Two lists on one level: the input is set aside, the output still
      // gets both levels.
      {"more lists than levels", "v4:s8.0", "((0 1) (0 1))", "v2:v2:s8.0", "-"},
      // Single-element outer levels go, inner ones stay.
      {"inner single level kept", "v4:v3:s8.0", "((1) (0 1))", "v2:v1:s8.0", "v4:v3:s8.0"},
      {"list that is no tuple", "v4:s8.0", "(x)", "s8.0", "v4:s8.0"},
      {"empty list", "v4:s8.0", "(())", "-", "v4:s8.0"},
      {"no index parameter", "v4:s8.0", "", "-", "-"},
      {"untyped input", "", "((0))", "-", "-"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    selectorModel("m" + std::to_string(i), cases[i].input, cases[i].indices);
  }
  test_design::TypeRun run = runTypePasses();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string> typed = typeLines(*run.types, *design.getModel(str("m" + std::to_string(i))));
    EXPECT_EQ(test_design::typeOf(typed, "wire sel.vectorSelectorWireOut"), cases[i].output) << cases[i].what;
    // The input port shows its connection's type unless the rule recorded
    // it; with no recording the connection's type still shows, so only the
    // set-aside case is told apart by the type pass's own record.
    if (cases[i].inputRecorded != "-") {
      EXPECT_EQ(test_design::typeOf(typed, "port sel.vectorSelectorPortIn"), cases[i].inputRecorded) << cases[i].what;
    }
  }
}

class VecSelectorUnrollTest : public VecSelectorTest {
protected:
  // Model name: inputs e0 .. e<n-1> (n the product of the lengths) packed
  // into a vector whose levels have the given lengths (innermost first,
  // element e<flat index>), selected, unpacked into outputs o0 ..
  // o<outputs-1>. A root model instantiates it with scalar sources of s8.0,
  // so its boundaries stay scalar.
  vorsk::Model* selectorDesign(const std::string& name, const std::vector<int>& lengths, const std::string& indices,
                               int outputs) {
    vorsk::Model* m = model(name);
    int count = 1;
    for (int l : lengths) count *= l;
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back("e" + std::to_string(k));
    vorsk::Block* in = inputBlock(m, "in", {});
    std::vector<vorsk::Wire*> level;
    for (const std::string& n : names) level.push_back(wire(in, n));
    // Pack level by level, innermost first.
    int packNo = 0;
    for (int length : lengths) {
      std::vector<vorsk::Wire*> next;
      for (std::size_t start = 0; start < level.size(); start += length) {
        vorsk::Block* pack = block(m, "pack" + std::to_string(packNo++), &vorsk::A_VPACK_BLOCK);
        for (int j = 0; j < length; ++j) connect(level[start + j], pack, j);
        next.push_back(wire(pack, "vectorPackWireOut"));
      }
      level = next;
    }
    vorsk::Block* sel = block(m, "sel", &vorsk::A_VSELECTOR_BLOCK);
    connect(level[0], sel, "vectorSelectorPortIn");
    setParam(sel, vorsk::A_VSELECTOR_INDICIES, pv(indices));
    vorsk::Block* out = outputBlock(m, "out");
    if (outputs == 1) {
      connect(wire(sel, "vectorSelectorWireOut"), out, "o0");
    } else {
      vorsk::Block* unpack = block(m, "unpack", &vorsk::A_VUNPACK_BLOCK);
      connect(wire(sel, "vectorSelectorWireOut"), unpack, "vectorUnpackPortIn");
      for (int j = 0; j < outputs; ++j) connect(wire(unpack, j), out, "o" + std::to_string(j));
    }

    vorsk::Model* top = model(name + "_top");
    setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
    vorsk::Block* mb = modelBlock(top, "mb", m);
    for (const std::string& n : names) connect(sourceWire(top, "s" + n, "s8.0"), mb, n);
    for (int j = 0; j < outputs; ++j) {
      connect(wire(mb, "o" + std::to_string(j)), block(top, "r" + std::to_string(j), test_design::kSourceBlock), "in");
    }
    return m;
  }
};

TEST_F(VecSelectorUnrollTest, ConsumersReadTheirSelectedElementsDirectly) {
  struct Case {
    std::string what;
    std::vector<int> lengths;
    std::string indices;
    std::vector<long> expected;  // o0, o1, ...: 10 + the selected flat index
  };
  const std::vector<Case> cases = {
      {"reorder", {8}, "((7 0 3))", {17, 10, 13}},
      {"repeated", {4}, "((1 1 1))", {11, 11, 11}},
      {"single", {8}, "((5))", {15}},
      {"two levels", {3, 4}, "((0 2) (1))", {13, 15}},
      {"two levels, both single", {3, 4}, "((1) (2))", {17}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    selectorDesign("m" + std::to_string(i), cases[i].lengths, cases[i].indices,
                   static_cast<int>(cases[i].expected.size()));
  }
  test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass", "UnrollVectorPass"});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    vorsk::Model* m = design.getModel(str("m" + std::to_string(i)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getBlock(str("sel")), nullptr) << c.what;
    test_design::ReferenceEvaluator evaluator;
    test_design::ReferenceEvaluator::Values inputs;
    int count = 1;
    for (int l : c.lengths) count *= l;
    for (int k = 0; k < count; ++k) inputs["e" + std::to_string(k)] = test_design::EvalValue::integer(10 + k);
    const test_design::ReferenceEvaluator::Values outputs = evaluator.run(*m, inputs);
    EXPECT_TRUE(evaluator.errors().empty()) << c.what << ": " << (evaluator.errors().empty() ? "" : evaluator.errors()[0]);
    for (std::size_t j = 0; j < c.expected.size(); ++j) {
      auto it = outputs.find("o" + std::to_string(j));
      ASSERT_NE(it, outputs.end()) << c.what << " o" << j;
      EXPECT_EQ(it->second.text(), std::to_string(c.expected[j])) << c.what << " o" << j;
    }
  }
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// An index outside its level names no element: that consumer is left
// unconnected, the others are served, nothing is read outside the table.
TEST_F(VecSelectorUnrollTest, IndicesOutsideTheirLevelLeaveTheConsumerUnconnected) {
  vorsk::Model* m = selectorDesign("m", {4}, "((9 2 -1))", 3);
  test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass", "UnrollVectorPass"});
  EXPECT_EQ(m->getBlock(str("sel")), nullptr);
  // The unpack of the output is rebuilt by a pack whose inputs are the
  // consumers: exactly one of its three inputs is connected.
  int packInputs = 0;
  std::string served;
  for (const vorsk::Block& b : *m) {
    if (b[key(vorsk::A_BLOCK_TYPE)]->toString() != "vectorPackBlock" || b.getName()->toString().rfind("pack", 0) == 0)
      continue;
    for (const vorsk::Port& p : b.ports()) {
      ++packInputs;
      served = p.getName()->toString();
    }
  }
  EXPECT_EQ(packInputs, 1);
  EXPECT_EQ(served, "1");
}

} // namespace
