// The registration of the folding library's passes and handlers, and the
// flattening into folded hierarchy tops.

#include <memory>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/mapping_pass.h"
#include "sharemill/frontend/widening_pass.h"
#include "vorsk/blockclass.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"

namespace pass_registration {

using namespace prep_test;
using vorsk::Model;

// Checks what init_sharemill_passes sets up, and how one of the registered passes behaves.
// Registration fills global registries with pass factories and default settings and attaches
// handlers to the block classes of the context, so the first two tests call it before they look
// anything up. The last test runs FlattenFoldedPass on a table of flag combinations and checks
// which instances are dissolved.
class PassRegistration : public kitgen::KitTest {};

TEST_F(PassRegistration, EveryRegisteredNameCreatesItsPass) {
  init_sharemill_passes(ctx);
  const std::vector<std::string> names = {
      "LatencyDeterminePass",          "RecordChanInOutVectorInfoPass", "MbitsPass",
      "SplitComponentwiseVectorsPass", "RemoveResShareFoldingPass",
      "ExtractCoreForFoldingPass",     "FlattenPreFoldingPass",         "FolderInputCheckingPass",
      "FlattenFoldedPass",             "PropagateFoldingOptionsPass",   "SetFoldingHierToplevelFlagPass",
      "RemoveNoOpConvertsPass",        "DecomposeWideUnitsPass",        "FolderWideningPass",
      "FolderLiftWidenedPass",         "TestSetFoldingFlagPass",        "FolderMappingPass",
      "MappingEverythingPass",         "ConstSplitPass",                "ElideReadyBlocksPass",
      "FlagReadyOnChannelOutPass",     "SplitAddersPass",               "SimplifyParamsPass",
      "BlockAnalysisPass"};
  // The two registries are filled separately, so every name is looked up in both.
  const auto& factories = vorsk::internal::passFactoryRegistry();
  const auto& settings = vorsk::internal::defaultParamsRegistry();
  for (const std::string& name : names) {
    // These are assertions that end the test, because the at() calls below would throw for a
    // missing name.
    ASSERT_EQ(factories.count(name), 1u) << name;
    ASSERT_EQ(settings.count(name), 1u) << name;
    // The factory returns a pass that the caller owns, and the unique_ptr frees it at the end of
    // each round.
    std::unique_ptr<vorsk::Pass> pass(factories.at(name)());
    ASSERT_TRUE(pass) << name;
    EXPECT_EQ(pass->getName(), name);
    // Compares addresses, not contents: the registry must point to the very settings object that
    // the pass class reports.
    EXPECT_EQ(&pass->__get_class_default_param_settings(), settings.at(name)) << name;
  }
}

TEST_F(PassRegistration, HandlersSitOnTheirBlockClasses) {
  init_sharemill_passes(ctx);
  // Block classes are found by a key that belongs to the context, so the static string is first
  // resolved against ctx.
  auto blockClass = [&](const vorsk::StaticString& type) { return ctx->getBlockClass(type.get(ctx)); };
  // Block types that must have a widening handler. The message names the type, since a failure in
  // the loop would otherwise not show which one lacks it.
  for (const vorsk::StaticString* type : {&vorsk::A_ADD_BLOCK, &vorsk::A_SUB_BLOCK, &vorsk::A_CAST_BLOCK,
                                          &vorsk::A_CONST_BLOCK, &vorsk::A_LUT_BLOCK, &vorsk::A_RAW_SHIFT_BLOCK,
                                          &vorsk::A_INPUT_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK,
                                          &vorsk::A_AND_REDUCE_BLOCK, &vorsk::A_BIT_JOIN_BLOCK})
    EXPECT_NE(blockClass(*type)->lookup<folder::FolderWideningHandler>(), nullptr) << type->getString();
  // The same check for the mapping handler, on comparison, logic, selection and magnitude blocks.
  for (const vorsk::StaticString* type : {&vorsk::A_AND_BLOCK, &vorsk::A_CMP_LT_BLOCK, &vorsk::A_MAGMAX_BLOCK,
                                          &vorsk::A_OR_REDUCE_BLOCK, &vorsk::A_MUX_BLOCK, &vorsk::A_ABS_BLOCK})
    EXPECT_NE(blockClass(*type)->lookup<folder::FolderMappingHandler>(), nullptr) << type->getString();
  // These unit blocks come from the folding library itself, so their type inference has to be
  // registered along with the passes.
  for (const vorsk::StaticString* type : {&folder::A_ADDER_UNIT_BLOCK, &folder::A_MULTIPLY_UNIT_BLOCK,
                                          &folder::A_DBLCAST_UNIT_BLOCK, &folder::A_WIDE_LUT_UNIT_BLOCK,
                                          &folder::A_SENSITIVE_UNIT_BLOCK})
    EXPECT_NE(blockClass(*type)->lookup<vorsk::TypeInferHandler2>(), nullptr) << type->getString();
  // A delay has neither.
  EXPECT_EQ(blockClass(vorsk::A_DELAY_BLOCK)->lookup<folder::FolderWideningHandler>(), nullptr);
  // The null results also show that lookup does not find a handler on every class, which gives the
  // checks above their meaning.
  EXPECT_EQ(blockClass(vorsk::A_DELAY_BLOCK)->lookup<folder::FolderMappingHandler>(), nullptr);
  // Registering again replaces (and frees) the handlers; the context frees
  // the last ones. The sanitizer build reports a handler freed twice or
  // never.
  init_sharemill_passes(ctx);
  // A lookup after the second registration must find the new handler, not an empty slot left by
  // the replacement.
  EXPECT_NE(blockClass(vorsk::A_ADD_BLOCK)->lookup<folder::FolderWideningHandler>(), nullptr);
}

// An instance is dissolved when the holder is a hierarchy top and the instantiated model is not a
// kernel. Both conditions are needed.
TEST_F(PassRegistration, FlattenFoldedFlattensIntoFoldedTopsAndKeepsKernels) {
  // Rows: the flags of the holder and of the instantiated model, and
  // whether the instance is replaced by its contents.
  struct Row {
    const char* holderTop;   // "foldingIsHierToplevel" of the holder, or null
    const char* innerKernel; // "foldingKernel" of the instantiated model, or null
    bool flattened;
  };
  // A null leaves the flag unset, which must act like "false": the first two rows both flatten.
  // The third has a top as holder but keeps its instance because the inner model is a kernel, and
  // in the last three the holder is no top.
  const std::vector<Row> rows = {
      {"true", nullptr, true},   {"true", "false", true}, {"true", "true", false},
      {nullptr, nullptr, false}, {"false", nullptr, false}, {nullptr, "true", false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const std::string n = std::to_string(i);
    // The row number in the names gives each row its own pair of models, so all rows can live in
    // one design.
    Model* inner = markedModel(*this, "inner" + n, false);
    // An empty value is set for this flag here and on the holder below, so that the rows differ
    // only in the two flags of the table.
    inner->setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD), vorsk::ValueRefBase<vorsk::Value>());
    // Gives the inner model a constant and an output, so there are contents to put in the place of
    // the instance.
    output(inner, "q", constant(inner, "c", num(1L), ufix(2, 0)));
    if (row.innerKernel)
      set(inner, vorsk::A_FOLDING_IS_FOLDING_KERNEL, std::string(row.innerKernel) == "true" ? key(vorsk::A_TRUE)
                                                                                             : key(vorsk::A_FALSE));
    Model* holder = markedModel(*this, "holder" + n, false);
    holder->setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD), vorsk::ValueRefBase<vorsk::Value>());
    if (row.holderTop)
      set(holder, vorsk::A_FOLDING_IS_HIER_TOPLEVEL,
          std::string(row.holderTop) == "true" ? key(vorsk::A_TRUE) : key(vorsk::A_FALSE));
    instanceOf(*this, holder, "inst", inner);
  }
  // Runs once, after all rows are built. The second loop then reads the outcome of each row from
  // the same design.
  runPasses(design, {"FlattenFoldedPass"});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The holder is looked up again by name, so no pointer from before the pass is used.
    Model* holder = findModel(design, "holder" + std::to_string(i));
    ASSERT_NE(holder, nullptr);
    // Flattening replaces the instance block by the inner contents, so a missing inst block means
    // that the row was flattened.
    const bool instanceLeft = holder->getBlock(str("inst")) != nullptr;
    EXPECT_EQ(!instanceLeft, rows[i].flattened) << "row " << i;
  }
}

} // namespace pass_registration
