// Input and output counts of the cores, the enable always the last input:
// the counts that follow a constructor argument, the fixed-arity instances,
// the bases' counts, and the ports of a unit built around each core.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "all_cores.h"
#include "core_table.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"

namespace {

using nomora_test::CoreRow;
using nomora_test::testFormat;

// One expected port count. The core is held as a factory instead of an object, so each test that
// walks the table builds its own fresh core, and what labels a failure.
struct CountCase {
  std::string what;
  std::function<DecomposeMathFunc*()> make;
  // Both numbers are what the core reports, so inputs includes the enable: a core with two data
  // operands is listed with 3.
  int inputs, outputs;
};

// The counts that follow a constructor argument.
std::vector<CountCase> argumentCountCases() {
  // Several cores take their operand count as an argument and expect that number plus one for the
  // enable: the adder tree of 16 expects 17 inputs, the tree of 1 expects 2 and the dot product of
  // 10 expects 11. For DMFPToFxP only the rounding argument -1 adds an input, giving 3 where 1, 0
  // and -2 give 2.
  std::vector<CountCase> cases{
      {"DMFPToFxP rounding -1", [] { return new DMFPToFxP(8, 23, 16, 4, 1, -1); }, 3, 1},
      {"DMFPToFxP rounding 1", [] { return new DMFPToFxP(8, 23, 16, 4, 1, 1); }, 2, 1},
      {"DMFPToFxP rounding 0", [] { return new DMFPToFxP(8, 23, 16, 4, 1, 0); }, 2, 1},
      {"DMFPToFxP rounding -2", [] { return new DMFPToFxP(8, 23, 1, 0, 0, -2); }, 2, 1},
      {"DMFloatFPCAdderTree 2", [] { return new DMFloatFPCAdderTree(); }, 3, 1},
      {"DMFloatFPCAdderTree 16", [] { return new DMFloatFPCAdderTree(8, 23, 16, 0, 4); }, 17, 1},
      {"DMFloatFPCAdderTree 1", [] { return new DMFloatFPCAdderTree(8, 23, 1, 0, 4); }, 2, 1},
      {"DMFloatFPCDotProduct 2", [] { return new DMFloatFPCDotProduct(); }, 3, 1},
      {"DMFloatFPCDotProduct 10", [] { return new DMFloatFPCDotProduct(8, 23, 10, 1, 2); }, 11, 1},
      {"DMFloatFPCIEEEAdderTree 2", [] { return new DMFloatFPCIEEEAdderTree(); }, 3, 1},
      {"DMFloatFPCIEEEAdderTree 7", [] { return new DMFloatFPCIEEEAdderTree(11, 52, 7, 3); }, 8, 1},
      {"DMFloatFPCIEEEDotProduct 2", [] { return new DMFloatFPCIEEEDotProduct(); }, 3, 1},
      {"DMFloatFPCIEEEDotProduct 12", [] { return new DMFloatFPCIEEEDotProduct(8, 23, 12, 2); }, 13, 1},
      {"DMFxPSinCosPiX both", [] { return new DMFxPSinCosPiX(testFormat(16, 16, false), testFormat(16, 14, true), 5, 0); },
       2, 2},
      {"DMFxPSinCosPiX sine", [] { return new DMFxPSinCosPiX(testFormat(16, 16, false), testFormat(16, 14, true), 5, 1); },
       2, 1},
      {"DMFxPSinCosPiX cosine",
       [] { return new DMFxPSinCosPiX(testFormat(16, 16, false), testFormat(16, 14, true), 5, 2); }, 2, 1},
      {"DMFloatFusedHorner one set",
       [] { return new DMFloatFusedHorner(nomora_test::testCoefficients({3}), 8, 23, true, 32, 0, false, false, -8); },
       2, 1},
      {"DMFloatFusedHorner two sets",
       [] {
         // Two coefficient sets need one input more than one set, 3 against 2; the single output
         // stays.
         return new DMFloatFusedHorner(nomora_test::testCoefficients({3, 3}), 8, 23, false, 32, 0, false, false, -8);
       },
       3, 1},
      {"DMFloatDivExpLn one output", [] { return new DMFloatDivExpLn(8, 23, 0, 0); }, 4, 1},
      {"DMFloatDivExpLn split ports", [] { return new DMFloatDivExpLn(8, 23, 1, 1); }, 4, 3},
      {"DMFloatDivExpLn split ports -1", [] { return new DMFloatDivExpLn(8, 23, 1, -1); }, 4, 3},
  };
  for (int kind : {0, 1, 2, 3}) {
    // Both arrays are indexed by kind, so another kind in the loop needs an entry in each, or the
    // index runs past the end. Kind 3, for instance, expects 4 inputs and 2 outputs.
    const int inputs[] = {3, 3, 2, 4};
    const int outputs[] = {1, 2, 2, 2};
    // The factory captures kind by value because it is called long after this loop has ended; a
    // reference would dangle.
    cases.push_back({"DMFxPAtan2 function " + std::to_string(kind),
                     [kind] {
                       return new DMFxPAtan2(testFormat(16, 14, true), testFormat(16, 13, true),
                                             constructConfigStruct{kind, 0, 0, 0, 0, 0});
                     },
                     inputs[kind], outputs[kind]});
  }
  return cases;
}

TEST(NomoraCounts, CountsThatFollowAnArgument) {
  for (const CountCase& c : argumentCountCases()) {
    // No unit takes this core, so the unique_ptr frees it at the end of the iteration.
    std::unique_ptr<DecomposeMathFunc> core(c.make());
    EXPECT_EQ(core->countInputs(), c.inputs) << c.what;
    EXPECT_EQ(core->countOutputs(), c.outputs) << c.what;
  }
}

// The counts of every class as its base gives them, or as the class answers
// them itself; the fixed-arity instances give N and M.
TEST(NomoraCounts, CountsOfEveryClass) {
  // Expected counts by base name, inputs first and the enable included. The names must match the
  // base column of the core table letter for letter, since the lookup below is by string.
  const std::map<std::string, std::pair<int, int>> bases{
      {"DMUnaryFunc", {2, 1}},       {"DMBinaryFunc", {3, 1}},      {"DMTernaryFunc", {4, 1}},
      {"DM1In2OutFunc", {2, 2}},     {"DMInOutBase<2, 2>", {2, 2}}, {"DMInOutBase<3, 1>", {3, 1}},
      {"DMInOutBase<3, 2>", {3, 2}}, {"DMInOutBase<4, 1>", {4, 1}}, {"DMInOutBase<6, 2>", {6, 2}}};
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      std::unique_ptr<DecomposeMathFunc> core(row.make());
      // The built core is held to its table row first; the row is then held to its base. Together
      // the two steps tie the core's answer to its base's counts.
      EXPECT_EQ(core->countInputs(), row.inputs) << row.name;
      EXPECT_EQ(core->countOutputs(), row.outputs) << row.name;
      // A row whose base is not in the map skips this step and is checked against its own counts
      // only.
      if (auto base = bases.find(row.base); base != bases.end()) {
        EXPECT_EQ(row.inputs, base->second.first) << row.name;
        EXPECT_EQ(row.outputs, base->second.second) << row.name;
      }
    }
  // The instances and the cores built on them.
  const std::vector<std::pair<std::string, std::vector<std::string>>> instances{
      {"DMInOutBase<2, 2>", {"DMFloatCastIEEEtoFPC"}},
      {"DMInOutBase<3, 1>", {"DMFloatCastFPCToIEEE"}},
      {"DMInOutBase<3, 2>",
       {"DMFloatCastFPCtoFPC", "DMFloatFPCIEEEMul", "DMFloatFPCMul", "DMFloatFPCNorm", "DMFloatFusedAddSub"}},
      {"DMInOutBase<4, 1>", {"DMFloatCompareFused", "DMFloatFusedMinMax", "DMFloatMagMinMaxFused", "DMFloatDivSqrt"}},
      {"DMInOutBase<6, 2>",
       {"DMFloatFPCIEEEALU", "DMFloatFPCALU", "DMFxPFusedMultiFunction", "DMFloatFusedMultiFunction"}}};
  for (const auto& [instance, names] : instances)
    for (const std::string& name : names) {
      const CoreRow* row = nomora_test::findCoreRow(name);
      // The lookup gives null for a name that is in no row, so the test must stop here before row
      // is dereferenced.
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(row->base, instance) << name;
    }
}

// A unit around the core has the core's counts; its last input is the
// enable, which an open enable connects to and an open data input does not.
TEST(NomoraCounts, UnitsHaveTheCoresPorts) {
  // The model keeps a pointer to the options, so they are declared first and thereby destroyed
  // after it.
  CModelOptions options(true);
  CModel model(&options, "counts");
  auto check = [&](const std::string& what, DecomposeMathFunc* core, int inputs, int outputs) {
    // The units share one model, hence a fresh local name for each. The core is handed to the
    // unit, so no unique_ptr holds it here as in the tests above.
    auto* unit = new CMathFunc(&model, model.CreateLocalName("u", "core"), core, true);
    EXPECT_EQ(unit->countInPorts(), inputs) << what;
    EXPECT_EQ(unit->countOutPorts(), outputs) << what;
    // Data inputs leave out the enable: a core with 3 inputs must show 2 data ports.
    EXPECT_EQ(unit->GetDataInputPorts().size(), static_cast<std::size_t>(inputs - 1)) << what;
    EXPECT_FALSE(unit->ConnectOpenInput(0)) << what;
    // With 3 inputs, port 0 must refuse the connection and port 2 accept it. This call has to
    // precede the net check below, which looks for the net it attached.
    EXPECT_TRUE(unit->ConnectOpenInput(inputs - 1)) << what;
    EXPECT_NE(unit->getInPort(inputs - 1)->GetNet(), nullptr) << what;
  };
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) check(row.name, row.make(), row.inputs, row.outputs);
  // The argument cases go through the same check, so a count that varies with a constructor
  // argument must also reach the unit's ports.
  for (const CountCase& c : argumentCountCases()) check(c.what, c.make(), c.inputs, c.outputs);
}

} // namespace
