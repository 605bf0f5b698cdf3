// The library's entry: registers "PendricArithmetic" and one model factory per
// block name, in the order of the blockset's table of arithmetic blocks.

#include "factories.h"

#include "blockdex/registry.h"

#include <memory>

namespace {

const char* const kLibrary = "PendricArithmetic";

// A factory the registry refuses (its pair is registered already) is freed.
template <typename Factory>
void add(const char* block) {
  auto factory = std::make_unique<Factory>();
  if (register_model_factory(kLibrary, block, factory.get())) factory.release();
}

} // namespace

extern "C" void initialise_library() {
  register_library(kLibrary);
  add<BarrelShifterFactory>("BarrelShifter");
  add<BitSumProductsFactory>("BitSumProducts");
  add<ComparatorFactory>("Comparator");
  add<CounterFactory>("Counter");
  add<DifferentiatorFactory>("Differentiator");
  add<DividerFactory>("Divider");
  add<GainFactory>("Gain");
  add<IncrementDecrementFactory>("IncrementDecrement");
  add<IntegratorFactory>("Integrator");
  add<MagnitudeFactory>("Magnitude");
  add<MultiplierFactory>("Multiplier");
  add<MultiplyAccumulateFactory>("MultiplyAccumulate");
  add<MultiplyAddFactory>("MultiplyAdd");
  add<MultiplyAddHelvaneIIIFactory>("MultiplyAddHelvaneIII");
  add<VariablePrecisionDSPBlockFactory>("VariablePrecisionDSPBlock");
  add<ParallelAdderFactory>("ParallelAdder");
  add<PipelinedAdderFactory>("PipelinedAdder");
  add<ProductFactory>("Product");
  add<SOPTAPFactory>("SOPTAP");
  add<SquareRootFactory>("SquareRoot");
  add<SumOfProductsFactory>("SumOfProducts");
}
