// The registrar of the primitive blocks' factories: the kinds it enters,
// each with its factory, and what it leaves alone.

#include <gtest/gtest.h>

#include <map>

#include "mqx_prim/mqx_prim_arith_factories.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "mqx_prim/mqx_prim_compare_factories.h"
#include "mqx_prim/mqx_prim_convert_factories.h"
#include "mqx_prim/mqx_prim_float.h"
#include "mqx_prim/mqx_prim_function_factories.h"
#include "mqx_prim/mqx_prim_operand_set_factories.h"
#include "mqx_prim/mqx_prim_registry.h"

namespace {

// Kind and factory, written out from the table of the registry.
const std::map<int, PrimFactory>& expectedEntries() {
  // The table is built once, on the first call, and handed out by reference. Its values are plain
  // function pointers, so comparing it with another map compares factory addresses and runs no
  // factory.
  static const std::map<int, PrimFactory> table = {
      {1, createSumWork},          {2, createSubWork},          {3, createAddSubCtrlWork},   {4, createMultWork},
      {5, createConstMultWork},    {6, createDotProductWork},   {7, createNegWork},          {8, createCompareGTEWork},
      {9, createCompareLTWork},    {10, createCompareEQWork},   {11, createCompareNEWork},   {25, createConvertWork},
      {26, createReciprocalWork},  {29, createMinWork},         {30, createMaxWork},         {31, createAbsWork},
      {32, createSaturateWork},    {33, createMinMaxCtrlWork},  {34, createCompareCtrlWork}, {43, createAddSloadWork},
      {52, createSumWork},         {53, createConjugateWork},   {60, createRecipSqrtWork},   {61, createLogWork},
      {62, createExpWork},         {63, createDivideWork},      {64, createSinWork},         {65, createCosWork},
      {66, createTanWork},         {67, createCotWork},         {68, createSinPiXWork},      {69, createCosPiXWork},
      {70, createTanPiXWork},      {71, createCotPiXWork},      {72, createACosPiWork},      {73, createASinPiWork},
      {74, createATanPiWork},      {75, createCbrtWork},        {76, createRintWork},        {77, createRoundWork},
      {78, createHypotWork},       {79, createHypot3dWork},     {80, createATan2Work},       {81, createDimWork},
      {82, createSinCosWork},      {83, createSinCosPiXWork},   {84, createAddSubFusedWork}, {85, createFloorWork},
      {86, createCeilWork},        {87, createModWork},         {88, createSqrtWork},        {89, createMagMinWork},
      {90, createMagMaxWork},      {91, createExp2Work},        {92, createExp10Work},       {93, createLog2Work},
      {94, createLog10Work},       {95, createExpm1Work},       {96, createLog1pWork},       {97, createPowWork},
      {98, createPowrWork},        {99, createPownWork},        {100, createFracWork},       {103, createASinWork},
      {104, createACosWork},       {105, createATanWork},       {106, createPolynomialBankWork}, {107, createLdExpWork},
      {108, createILogBWork},
      {102, createFloatAccumulatorWork}, {101, createFloatMultAccumulatorWork},
      {109, createAccumulatorWork},      {110, createFloatClassifierWork},
  };
  return table;
}

} // namespace

TEST(PrimRegistry, EntersEachKindWithItsFactory) {
  PrimFactoryMap map;
  registerPrimFactories(map);
  std::map<int, PrimFactory> got;
  // Casting the keys to int gives both maps the same type, so one comparison finds a missing kind,
  // an extra kind and a wrong factory alike.
  for (const auto& [kind, factory] : map) got[static_cast<int>(kind)] = factory;
  EXPECT_EQ(got, expectedEntries());
  // The literal count backs up the table: a kind dropped from both the registrar and the table
  // would still pass the comparison above, but not this line.
  EXPECT_EQ(map.size(), 73u);
  // Two kinds may share one factory, here createSumWork. Lookup with at() throws on an absent
  // kind, where operator[] would insert a null entry and hide the gap.
  EXPECT_EQ(map.at(static_cast<PRIM_TYPE>(1)), map.at(static_cast<PRIM_TYPE>(52)));
  // Kinds of the S-function core and unassigned numbers stay out.
  for (int kind : {0, 12, 13, 21, 27, 45, 55, 112, 116}) EXPECT_EQ(map.count(static_cast<PRIM_TYPE>(kind)), 0u) << kind;
}

TEST(PrimRegistry, KeepsOtherKeysAndReplacesOnlyItsOwn) {
  // The lambda captures nothing, so it converts to a plain function pointer that can be stored and
  // later recognised by its address. It is never called here.
  PWork* (*other)(SimStruct*, PBlockPortInfo&) = [](SimStruct*, PBlockPortInfo&) -> PWork* { return nullptr; };
  PrimFactoryMap map;
  // Both entries must be in place before the registrar runs, since the test is about what it does
  // to a map that is already filled.
  map[static_cast<PRIM_TYPE>(12)] = other;  // a kind the registrar does not own
  map[static_cast<PRIM_TYPE>(9)] = other;   // one it does
  registerPrimFactories(map);
  EXPECT_EQ(map.at(static_cast<PRIM_TYPE>(12)), other);
  // This holds only if the registrar assigns over an existing key; an insert or emplace would have
  // kept the earlier pointer.
  EXPECT_EQ(map.at(static_cast<PRIM_TYPE>(9)), &createCompareLTWork);
  const size_t size = map.size();
  // A second run has to change nothing: the same keys are written again, so the size stays as it
  // was.
  registerPrimFactories(map);
  EXPECT_EQ(map.size(), size);
  EXPECT_EQ(map.at(static_cast<PRIM_TYPE>(12)), other);
  // The 73 kinds of the table plus the foreign kind 12 make 74; kind 9 was seeded too but is
  // already among the 73.
  EXPECT_EQ(map.size(), expectedEntries().size() + 1);
}

TEST(PrimRegistry, AccumulatorValidatorUnderItsKind) {
  PrimValidatorMap validators;
  registerAccumulatorValidator(validators);
  // The map started empty, so a size of one shows that nothing else was entered. The assertion
  // ends the test here on a mismatch, before at() could throw.
  ASSERT_EQ(validators.size(), 1u);
  EXPECT_EQ(validators.at(static_cast<PRIM_TYPE>(109)), &validateAccumulator);
}
