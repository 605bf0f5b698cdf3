// The floating-point function cores' kernels through the kit path: each
// core's kernel run on generation-model signals and on kit signals of a
// one-model design gives the same signals and, generated, the same bits.

#include <gtest/gtest.h>

#include <memory>

#include "kitpath_support.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/framework/builder_fp.h"

namespace kitpath_cores_test {

using namespace kitpath;
using mqx::Format;

// The core's kernel with the options given (kept for the process, as the
// cores are).
KernelCase coreCase(const std::string& name, std::vector<Format> inputs, DMKernelDecomposition* core,
                    std::vector<vorsk::FunctionGenerationOption*> coreOptions = {}) {
  return {name, std::move(inputs),
          [core, coreOptions](std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                              vorsk::FunctionGenerationOptions& options) {
            const std::size_t given = options.mOptions.size();
            options.mOptions.insert(options.mOptions.end(), coreOptions.begin(), coreOptions.end());
            core->decomposeKernel(os, is, enable, options);
            options.mOptions.resize(given);
          }};
}

const std::vector<KernelCase>& coreCases() {
  static const Format single = Format::ieee(8, 23);
  static auto* greater = new vorsk::FunctionGenerationOption(vorsk::FUNC_GEN_OPT_GREATER);
  static auto* magnitude = new vorsk::FunctionGenerationOption(vorsk::FUNC_GEN_OPT_MAGNITUDE);
  static auto* lessOrEqual = new vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionCmpTypes>(
      vorsk::FUNC_GEN_OPT_CMPTYPE, vorsk::FUNC_GEN_CMP_LE);
  static auto* rounding = new vorsk::FunctionGenerationOption(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING);
  // Never destroyed, like the cores its cases hold: a process that ends,
  // a death test's among them, still reaches every core.
  static const std::vector<KernelCase>& cases = *new std::vector<KernelCase>{
      coreCase("abs", {single}, new DMFloatAbs()),
      coreCase("absFPLib", {Format::fplib(8, 23)}, new DMFloatAbs()),
      coreCase("ilogb", {single}, new DMFloatILogB()),
      coreCase("compareLE", {single, single}, new DMFloatCompare(), {lessOrEqual}),
      coreCase("maxMagnitude", {single, single}, new DMFloatMinMax(), {greater, magnitude}),
      coreCase("min", {single, single}, new DMFloatMinMax()),
      coreCase("dim", {single, single}, new DMFloatDim()),
      coreCase("ldexp", {single, Format::fixed(8, 0, true)}, new DMFloatLdExp()),
      coreCase("fusedAddSub", {single, single}, new DMFloatFusedAddSub(), {rounding}),
      // The conversion to the FPLib encoding, with the exceptions read from
      // the fields (flag false) and with every code 1 (flag true).
      {"toFPLib", {single},
       [](std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
          vorsk::FunctionGenerationOptions&) { os = {convertIEE754ToFPLib(is[0], enable, "r", false)}; }},
      {"toFPLibNormal", {Format::ieee(5, 10)},
       [](std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
          vorsk::FunctionGenerationOptions&) { os = {convertIEE754ToFPLib(is[0], enable, "r", true)}; }},
  };
  return cases;
}

class KitPathCores : public emitkit_test::GenerationTest, public ::testing::WithParamInterface<std::size_t> {
protected:
  ~KitPathCores() override { SignalManager::clearCreatedSignals(); }
};

TEST_P(KitPathCores, BothPathsGiveTheSameSignalsAndTheSameBits) {
  expectBothPathsAgree(design, coreCases().at(GetParam()), 11 + static_cast<unsigned>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cores, KitPathCores, ::testing::Range<std::size_t>(0, coreCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return coreCases().at(info.param).name;
                         });

} // namespace kitpath_cores_test
