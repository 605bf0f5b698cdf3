// The registrar of the primitive blocks' factories.

#include "mqx_prim_registry.h"

#include <utility>

#include "mqx_prim_arith_factories.h"
#include "mqx_prim_delay.h"
#include "mqx_prim_fifo.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/temp_stacks.h"
#include "mqx_prim_factories.h"
#include "mqx_prim_compare_factories.h"
#include "mqx_prim_convert_factories.h"
#include "mqx_prim_float.h"
#include "mqx_prim_function_factories.h"
#include "mqx_prim_operand_set_factories.h"

void registerPrimFactories(PrimFactoryMap& factories) {
  static const std::pair<int, PrimFactory> entries[] = {
      {106, createPolynomialBankWork}, {107, createLdExpWork},    {108, createILogBWork},
      {64, createSinWork},
      {65, createCosWork},          {66, createTanWork},          {67, createCotWork},
      {103, createASinWork},        {104, createACosWork},        {105, createATanWork},
      {73, createASinPiWork},       {72, createACosPiWork},       {74, createATanPiWork},
      {60, createRecipSqrtWork},    {26, createReciprocalWork},   {88, createSqrtWork},
      {75, createCbrtWork},         {61, createLogWork},          {93, createLog2Work},
      {94, createLog10Work},        {96, createLog1pWork},        {62, createExpWork},
      {91, createExp2Work},         {92, createExp10Work},        {95, createExpm1Work},
      {76, createRintWork},         {77, createRoundWork},        {85, createFloorWork},
      {86, createCeilWork},         {100, createFracWork},        {68, createSinPiXWork},
      {69, createCosPiXWork},       {70, createTanPiXWork},       {71, createCotPiXWork},
      {80, createATan2Work},        {78, createHypotWork},        {97, createPowWork},
      {98, createPowrWork},         {87, createModWork},          {99, createPownWork},
      {79, createHypot3dWork},      {2, createSubWork},           {30, createMaxWork},
      {29, createMinWork},          {90, createMagMaxWork},       {89, createMagMinWork},
      {81, createDimWork},          {31, createAbsWork},          {7, createNegWork},
      {9, createCompareLTWork},     {8, createCompareGTEWork},    {10, createCompareEQWork},
      {11, createCompareNEWork},    {6, createDotProductWork},    {5, createConstMultWork},
      {63, createDivideWork},       {34, createCompareCtrlWork},  {82, createSinCosWork},
      {83, createSinCosPiXWork},    {84, createAddSubFusedWork},  {25, createConvertWork},
      {1, createSumWork},           {52, createSumWork},          {4, createMultWork},
      {3, createAddSubCtrlWork},    {53, createConjugateWork},    {33, createMinMaxCtrlWork},
      {32, createSaturateWork},     {43, createAddSloadWork},
      {102, createFloatAccumulatorWork}, {101, createFloatMultAccumulatorWork}, {110, createFloatClassifierWork},
      {109, createAccumulatorWork},
  };
  for (const auto& [kind, factory] : entries) factories[static_cast<PRIM_TYPE>(kind)] = factory;
}

void registerAccumulatorValidator(PrimValidatorMap& validators) {
  validators[static_cast<PRIM_TYPE>(109)] = validateAccumulator;
}

void registerCoreFactories(PrimFactoryMap& factories) {
  static const std::pair<int, PrimFactory> entries[] = {
      {14, createAndWork},           {16, createNandWork},          {15, createOrWork},
      {17, createNorWork},           {19, createXorWork},           {20, createXnorWork},
      {18, createNotWork},           {51, createBitReverseWork},    {38, createConstantWork},
      {114, createConstantWork},     {35, createLookupTableWork},   {12, createMuxWork},
      {13, createFanoutWork},        {40, createSelectorWork},      {22, createBitExtractWork},
      {111, createZeroShiftExtractWork}, {23, createChooseBitsWork}, {24, createBitCombineWork},
      {45, createSampleDelayWork},   {55, createFIFOWork},          {56, createNestedLoops},
      {57, createForLoopA},          {58, createForLoopB},          {28, createDualMemWork},
      {41, createSeqCountWork},      {46, createSeqCountWork},      {113, createSeqCountWork},
      {115, createStallBoundaryWork}, {116, createStallBoundaryWork},
  };
  for (const auto& [kind, factory] : entries) factories[static_cast<PRIM_TYPE>(kind)] = factory;
}

void registerMorePrimFactories(PrimFactoryMap& factories) {
  registerPrimFactories(factories);
  registerCoreFactories(factories);
}

namespace {

void acceptEveryBlock(SimStruct*, PBlockPortInfo&) {}

} // namespace

void registerPrimValidators(PrimValidatorMap& validators) {
  static const std::pair<int, PrimValidator> entries[] = {
      {28, validateDualMem},     {41, validateSeqCount},    {46, validateSeqCount},
      {113, validateSeqCount},   {45, validateSampleDelay}, {22, validateBitExtract},
      {12, validateMux},         {13, acceptEveryBlock},    {35, validateLookupTable},
      {23, validateChooseBits},  {55, validateFIFO},         {54, validateDemux},
  };
  for (const auto& [kind, validator] : entries) validators[static_cast<PRIM_TYPE>(kind)] = validator;
  registerAccumulatorValidator(validators);
}

void PrimWorkRegistry::validate(SimStruct* S) {
  if (validators.empty()) registerPrimValidators(validators);
  const auto it = validators.find(getPrimBlockType(S));
  if (it == validators.end()) return;
  PBlockPortInfo ports(S);
  it->second(S, ports);
}

PWork* PrimWorkRegistry::create(SimStruct* S) {
  simulation::resetAvailabilityTempVariables();
  PBlockPortInfo ports(S);
  if (factories.empty()) registerMorePrimFactories(factories);
  PWork* work = nullptr;
  if (const auto it = factories.find(ports.type); it != factories.end()) work = it->second(S, ports);
  if (!work) {
    SIM_RESTRICT(fallback != nullptr, "fallback != NULL", nullptr);
    work = fallback(S, ports);
  }
  work->alignInputFractions(ports);
  return work;
}

PWork* PrimWorkRegistry::createForContext(CControl* control, SimStruct* S) {
  if (!control || !PWorkFactory::isChannelisedInContext(control, S) || !isChannelCyclingPrimType(S)) return create(S);
  const int n = PWorkFactory::getNumChannelsInContext(control, S);
  simulation::resetAvailabilityTempVariables();
  PBlockPortInfo ports(S);
  auto* vector = new PWorkChannelVector(S, ports, n);
  for (int i = 0; i < n; ++i) vector->addChannel(create(S));
  return vector;
}

PrimWorkRegistry& primWorkRegistry() {
  static PrimWorkRegistry registry;
  return registry;
}
