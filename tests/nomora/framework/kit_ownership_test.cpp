// On a design-kit model the builders that run a core's kernel (the
// polynomial evaluator, the coefficient tables and the range reduction)
// leave nothing behind: once the kit model and the created signals are gone,
// every allocation made while the datapath was built has been given back.
//
// This program counts the allocations of its own thread through a replaced
// global operator new, so it is a program of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nomora/framework/builder_fp.h"
#include "replaced_new.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace {
std::atomic<long> g_liveAllocations{0}; // new minus delete while counting
thread_local bool g_countAllocations = false;
} // namespace

namespace ostrel_test {
void allocated(void*) {
  if (g_countAllocations) ++g_liveAllocations;
}
bool releasing(void*) {
  if (g_countAllocations) --g_liveAllocations;
  return false;
}
} // namespace ostrel_test

namespace nomora_kit_ownership_test {

// Signals on a design-kit model, their connections kit wires: three of a
// fixed-point format and one floating-point.
struct KitOperands {
  KitOperands() : model(vorsk::Model::create(design, "k")) {
    vorsk::Block* block = vorsk::Block::create(*model, "b");
    for (int i = 0; i < 3; ++i)
      fixed.push_back(new vorsk::Signal(model, vorsk::Wire::create(*block, "w" + std::to_string(i)), &fixedType,
                                        "k" + std::to_string(i), "k"));
    floating = new vorsk::Signal(model, vorsk::Wire::create(*block, "f"), &floatType, "f", "k");
  }
  vorsk::ContextMgr scope;
  vorsk::Design design;
  vorsk::Model* model;
  vorsk::FixedPoint fixedType{8, 8, false};
  vorsk::FloatingPoint floatType{8, 23};
  std::vector<vorsk::Signal*> fixed;
  vorsk::Signal* floating = nullptr;
};

// Builds once in a fresh kit design and tears everything down; returns the
// allocations not given back. The signals go before the design that owns
// their wires.
long leftBehind(const std::function<void(KitOperands&)>& build) {
  g_liveAllocations = 0;
  g_countAllocations = true;
  {
    KitOperands k;
    build(k);
    SignalManager::clearCreatedSignals();
  }
  g_countAllocations = false;
  return g_liveAllocations;
}

struct OwnershipCase {
  const char* name;
  std::function<void(KitOperands&)> build;
};
void PrintTo(const OwnershipCase& c, std::ostream* os) { *os << c.name; }

class KitBuilderOwnership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(KitBuilderOwnership, NothingIsLeftBehind) {
  const auto& build = GetParam().build;
  // The first run fills what lives as long as the process (the table cache,
  // the context's interned values); a second identical run must give back
  // all it takes.
  leftBehind(build);
  EXPECT_EQ(leftBehind(build), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Builders, KitBuilderOwnership,
    ::testing::Values(
        OwnershipCase{"PolynomialEvaluator",
                      [](KitOperands& k) {
                        vorsk::Signal* p = polynomialEvaluator(k.fixed[0], {k.fixed[1], k.fixed[2]}, nullptr, "P");
                        ASSERT_NE(p, nullptr);
                        EXPECT_EQ(p->getModel(), k.model);
                      }},
        OwnershipCase{"TableGenerator",
                      [](KitOperands& k) {
                        const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
                            k.fixed[0], nullptr, TableGeneratorOptions({17, 20, 2}, false, "test_basic.cache"), "t"));
                        ASSERT_NE(tables, nullptr);
                        ASSERT_FALSE(tables->coefficients.empty());
                        EXPECT_EQ(tables->coefficients.front()->getModel(), k.model);
                      }},
        OwnershipCase{"TablesThenPolynomial",
                      [](KitOperands& k) {
                        const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
                            k.fixed[0], nullptr, TableGeneratorOptions({17, 20, 2}, false, "test_basic.cache"), "t"));
                        vorsk::Signal* p = polynomialEvaluator(k.fixed[1], tables->coefficients, nullptr, "P");
                        ASSERT_NE(p, nullptr);
                      }},
        OwnershipCase{"RangeReduction",
                      [](KitOperands& k) {
                        vorsk::Signal* r = fpRangeReduction(k.floating, nullptr, "rr");
                        ASSERT_NE(r, nullptr);
                        EXPECT_EQ(r->getModel(), k.model);
                      }}),
    [](const ::testing::TestParamInfo<OwnershipCase>& info) { return std::string(info.param.name); });

} // namespace nomora_kit_ownership_test
