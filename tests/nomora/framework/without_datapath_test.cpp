// The cores whose datapath this build does not have: their decompose (met
// when a model holding the core is made), decomposeKernel and Function raise
// the keyed error naming the class, and the model is destroyed whole
// afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core_table.h"
#include "fp_test_kit.h"
#include "mqx_common/messages.h"
#include "vorsk/signal.h"

namespace {

using nomora_test::CoreRow;

// The classes whose datapath has been built; every other class must be
// listed by coresWithoutDatapath().
const std::set<std::string> kCoresWithDatapath{
    "DMFxPPolynomialEvaluator", "DMFxPTableGenerator", "DMFloatAbs",          "DMFloatILogB",
    "DMFloatCompare",           "DMFloatMinMax",       "DMFloatDim",          "DMFloatLdExp",
    "DMFloatFusedAddSub",       "DMFloatFusedMinMax",  "DMFloatCompareFused", "DMFloatFusedMultiFunction",
    "DMFloatDiv",               "DMFloatInverse",      "DMFloatSqrt",         "DMFxPDiv",
    "DMFxPSin",                 "DMFxPToFP",           "DMFPToFxP",           "DMFPIEEEToFPIEEE",
    "DMFxPFusedMultiFunction",  "DMFloatExpE",         "DMFloatExp2",         "DMFloatExp10",
    "DMFloatLoge",              "DMFloatLog2",         "DMFloatLog10",        "DMFloatRangeReduction",
    "DMFloatSinX",              "DMFloatCosX",         "DMFloatSinCosX",      "DMFloatSinPiX",
    "DMFloatCosPiX",            "DMFloatSinCosPiX",    "DMFloatTanX",         "DMFloatCotX",
    "DMFloatTanPiX",            "DMFloatCotPiX",       "DMFloatExpEM1",       "DMFloatCbrt",
    "DMFloatLoge1px",           "DMFloatPow",          "DMFloatPowr",         "DMFloatPown",
    "DMFloatArcTanX",           "DMFloatArcTanPi",     "DMFloatArcSinX",      "DMFloatArcCosX",
    "DMFloatArcSinPi",          "DMFloatArcCosPi",     "DMFloatArcTan2",      "DMFxPReciprocal",
    "DMFxPInvSQRT",             "DMFxPSQRT",           "DMFxPSinCosPiX",      "DMFxPAtan2",
    "DMFloatCastIEEEtoFPC",     "DMFloatCastFPCToIEEE", "DMFloatCastFPCtoFPC", "DMFloatFPCIEEEMul",
    "DMFloatFPCMul",            "DMFloatFPCIEEEALU",   "DMFloatFPCALU",       "DMFloatFPCNorm",
    "DMFloatFPCIEEEAdderTree",  "DMFloatFPCIEEEDotProduct", "DMFloatFPCAdderTree", "DMFloatFPCDotProduct",
    "DMFloatInverseSqrt",       "DMFloatHypot",        "DMFloatMultOrAddWSubnorm", "DMFloatHypot3d",
    "DMFloatFloor",             "DMFloatCeil",         "DMFloatRint",         "DMFloatRound",
    "DMFloatFrac",              "DMFloatMod",          "DMFloatComplexMultiply", "DMFloatDivSqrt",
    "DMFloatDivExpLn",          "DMFloatFusedHorner"};

// The expected list is the golden class order without the classes marked later and without those
// in kCoresWithDatapath. A core that gains a datapath therefore has to enter that set and leave
// coresWithoutDatapath() in the same change.
TEST(NomoraWithoutDatapath, ListedInTheGoldenOrder) {
  const std::vector<std::string>& listed = nomora::coresWithoutDatapath();
  std::vector<std::string> expected;
  for (const auto& c : nomora_test::goldenCoreClasses())
    if (!c.later && !kCoresWithDatapath.count(c.name)) expected.push_back(c.name);
  // Vector equality checks order and count as well as membership. The loop after it asks of each
  // core row that exactly one of the two conditions holds: a name found in both places, or in
  // neither, gives two equal booleans and fails.
  EXPECT_EQ(listed, expected);
  // Every class is listed or has its datapath.
  for (const CoreRow& row : nomora_test::coreRows())
    EXPECT_NE(std::count(listed.begin(), listed.end(), row.name) == 1, kCoresWithDatapath.count(row.name) == 1)
        << row.name;
}

TEST(NomoraWithoutDatapath, DecomposeRaisesTheKeyedError) {
  for (const std::string& name : nomora::coresWithoutDatapath()) {
    const CoreRow* row = nomora_test::findCoreRow(name);
    // A failed assertion ends the whole test, not just this round, because row is dereferenced
    // right after it.
    ASSERT_NE(row, nullptr) << name;
    // The optional is empty when Make went through without an error, so it is tested before
    // getId() and getMessage() are read through it.
    const std::optional<OSRLAException> error = nomora_test::makeModelAround(row->make());
    ASSERT_TRUE(error.has_value()) << name << ": Make did not fail";
    EXPECT_EQ(error->getId(), "NOMORA_CORE_NOT_BUILT") << name;
    EXPECT_EQ(error->getMessage(), nomora_test::notBuiltText(name));
  }
}

TEST(NomoraWithoutDatapath, FunctionAndKernelRaiseTheKeyedError) {
  for (const std::string& name : nomora::coresWithoutDatapath()) {
    const CoreRow* row = nomora_test::findCoreRow(name);
    ASSERT_NE(row, nullptr) << name;
    // The core is not put into a model here, so the unique_ptr destroys it at the end of each
    // round, also when the round ends early at the continue below.
    std::unique_ptr<DecomposeMathFunc> core(row->make());
    // 1.5 needs two significant bits, so 24 bits hold it exactly. The one value stands in for all
    // four operands and its MPFR number is released once, after the call.
    NumValue x(NumValue::allocateMPFR(24));
    mpfr_set_d(x.fp, 1.5, MPFR_RNDN);
    std::vector<NumValue> out;
    try {
      core->Function(out, {x, x, x, x}, {24, 24}, {MPFR_RNDN}, false);
      // ADD_FAILURE records the failure and goes on, so the release of x below is still reached
      // when Function returns normally.
      ADD_FAILURE() << name << ": Function returned";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_CORE_NOT_BUILT") << name;
      EXPECT_EQ(e.getMessage(), nomora_test::notBuiltText(name));
    }
    // The error has to be raised before a result is appended; a core that pushed a placeholder
    // first would fail here.
    EXPECT_TRUE(out.empty()) << name;
    NumValue::releaseMPFR(x.fp);

    // The cast finds out whether the class offers decomposeKernel, and the table's kernel column
    // must say the same. get() leaves the ownership with core.
    auto* kernel = dynamic_cast<DMKernelDecomposition*>(core.get());
    EXPECT_EQ(kernel != nullptr, row->kernel) << name;
    if (!kernel) continue;
    std::vector<vorsk::Signal*> os;
    vorsk::FunctionGenerationOptions options;
    try {
      // The input list is empty and the third argument is null, so the kernel has to raise its
      // error before it needs either of them.
      kernel->decomposeKernel(os, {}, nullptr, options);
      ADD_FAILURE() << name << ": decomposeKernel returned";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getMessage(), nomora_test::notBuiltText(name));
    }
    EXPECT_TRUE(os.empty()) << name;
  }
}

} // namespace
