#pragma once
// The model factories of the arithmetic block library, one per block name,
// each defined in its model's source unit. A factory reads the port-type codes
// of the ports its block consults (all of them before it looks at any) and
// returns a new, unstarted model, owned by the caller; it never reads the
// block's parameters.

#include "blockdex/block_info.h"
#include "blockdex/model.h"

#include <stdexcept>

#define PENDRIC_ARITHMETIC_FACTORY(name)                                                                         \
  class name : public ModelFactory {                                                                             \
  public:                                                                                                        \
    Model* create(ParamMap& params, Blockdex* block) override;                                                    \
  };

PENDRIC_ARITHMETIC_FACTORY(BarrelShifterFactory)
PENDRIC_ARITHMETIC_FACTORY(BitSumProductsFactory)
PENDRIC_ARITHMETIC_FACTORY(ComparatorFactory)
PENDRIC_ARITHMETIC_FACTORY(CounterFactory)
PENDRIC_ARITHMETIC_FACTORY(DifferentiatorFactory)
PENDRIC_ARITHMETIC_FACTORY(DividerFactory)
PENDRIC_ARITHMETIC_FACTORY(GainFactory)
PENDRIC_ARITHMETIC_FACTORY(IncrementDecrementFactory)
PENDRIC_ARITHMETIC_FACTORY(IntegratorFactory)
PENDRIC_ARITHMETIC_FACTORY(MagnitudeFactory)
PENDRIC_ARITHMETIC_FACTORY(MultiplierFactory)
PENDRIC_ARITHMETIC_FACTORY(MultiplyAccumulateFactory)
PENDRIC_ARITHMETIC_FACTORY(MultiplyAddFactory)
PENDRIC_ARITHMETIC_FACTORY(MultiplyAddHelvaneIIIFactory)
PENDRIC_ARITHMETIC_FACTORY(VariablePrecisionDSPBlockFactory)
PENDRIC_ARITHMETIC_FACTORY(ParallelAdderFactory)
PENDRIC_ARITHMETIC_FACTORY(PipelinedAdderFactory)
PENDRIC_ARITHMETIC_FACTORY(ProductFactory)
PENDRIC_ARITHMETIC_FACTORY(SOPTAPFactory)
PENDRIC_ARITHMETIC_FACTORY(SquareRootFactory)
PENDRIC_ARITHMETIC_FACTORY(SumOfProductsFactory)

#undef PENDRIC_ARITHMETIC_FACTORY

namespace arithmetic {

// The block whose port types a factory reads.
inline const ModelPortSetup& port_setup(Blockdex* block) {
  if (!block) throw std::invalid_argument("a model factory was given no block");
  return *block;
}

} // namespace arithmetic
