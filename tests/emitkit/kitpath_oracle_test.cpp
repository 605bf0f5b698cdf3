// The kit path of the signal builders against the layer path: every kernel
// of the table run on generation-model signals and on kit signals of a
// one-model design; the kit signals have the layer's names and formats,
// the kit types their wires exactly so, the whole pre-generation schedule
// rewrites none of the placed blocks, and both core models give the same
// bits.

#include <gtest/gtest.h>

#include "kitpath_support.h"

namespace kitpath_oracle_test {

using namespace kitpath;

class KitPathOracle : public emitkit_test::GenerationTest, public ::testing::WithParamInterface<std::size_t> {
protected:
  ~KitPathOracle() override { SignalManager::clearCreatedSignals(); }
};

TEST_P(KitPathOracle, BothPathsGiveTheSameSignalsAndTheSameBits) {
  expectBothPathsAgree(design, oracleCases().at(GetParam()), 7 + static_cast<unsigned>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KitPathOracle, ::testing::Range<std::size_t>(0, oracleCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return oracleCases().at(info.param).name;
                         });

} // namespace kitpath_oracle_test
