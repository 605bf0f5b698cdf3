// Construction of the cores: the parameter types of every constructor,
// checked at compile time; default construction, which builds the
// single-precision core the listed defaults describe; and what the
// constructors keep of their arguments.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "all_cores.h"
#include "core_table.h"
#include "vorsk/generator_types.h"

namespace {

using nomora_test::CoreRow;

// Converts to T and to nothing else, so a constructor accepts it only where
// its parameter is of type T.
template <class T>
struct Exactly {
  template <class U>
    requires std::is_same_v<U, T>
  operator U() const;
};

// C takes exactly the parameters Params, in this order: it is built from
// them, and not from one more.
template <class C, class... Params>
constexpr bool takes = std::is_constructible_v<C, Exactly<Params>...> &&
                       !std::is_constructible_v<C, Exactly<Params>..., Exactly<int>> &&
                       !std::is_constructible_v<C, Exactly<Params>..., Exactly<unsigned>> &&
                       !std::is_constructible_v<C, Exactly<Params>..., Exactly<bool>>;

using Fxp = vorsk::FixedPoint*;
using Rows = std::vector<std::vector<mpfr_ptr>>;

// The classes whose widths are int keep them int, those whose widths are
// unsigned keep them unsigned.
static_assert(takes<DMFloatLdExp, int, int, int, int>);
static_assert(takes<DMFloatCompare, unsigned, unsigned, int>);
static_assert(takes<DMFloatILogB, unsigned, unsigned> && takes<DMFloatInverseSqrt, unsigned, unsigned> &&
              takes<DMFloatCompareFused, unsigned, unsigned> && takes<DMFloatFusedMultiFunction, unsigned, unsigned> &&
              takes<DMFloatCotX, unsigned, unsigned> && takes<DMFloatTanPiX, unsigned, unsigned> &&
              takes<DMFloatCotPiX, unsigned, unsigned> && takes<DMFloatArcCosPi, unsigned, unsigned> &&
              takes<DMFloatArcSinPi, unsigned, unsigned> && takes<DMFloatArcTanPi, unsigned, unsigned> &&
              takes<DMFloatCbrt, unsigned, unsigned> && takes<DMFloatHypot, unsigned, unsigned> &&
              takes<DMFloatHypot3d, unsigned, unsigned> && takes<DMFloatDim, unsigned, unsigned> &&
              takes<DMFloatSinCosPiX, unsigned, unsigned> && takes<DMFloatExp2, unsigned, unsigned> &&
              takes<DMFloatExp10, unsigned, unsigned> && takes<DMFloatLog2, unsigned, unsigned> &&
              takes<DMFloatLog10, unsigned, unsigned> && takes<DMFloatExpEM1, unsigned, unsigned> &&
              takes<DMFloatMagMin, unsigned, unsigned> && takes<DMFloatMagMax, unsigned, unsigned> &&
              takes<DMFloatMagMinMaxFused, unsigned, unsigned> && takes<DMFxPToFP, unsigned, unsigned>);
static_assert(takes<DMFloatRint, int, int> && takes<DMFloatRound, int, int> && takes<DMFloatMod, int, int> &&
              takes<DMFloatFrac, int, int> && takes<DMFloatFloor, int, int> && takes<DMFloatCeil, int, int>);
static_assert(takes<DMFloatLoge, unsigned, unsigned, bool> && takes<DMFloatExpE, unsigned, unsigned, bool>);
static_assert(takes<DMFloatFusedMinMax, unsigned, unsigned, bool> && takes<DMFloatFusedAddSub, unsigned, unsigned, bool>);
static_assert(takes<DMFloatMinMax, unsigned, unsigned, bool, bool>);
static_assert(takes<DMFloatTanX, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatArcTan2, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatSinCosX, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatLoge1px, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatPow, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatPowr, unsigned, unsigned, SubnormalSupport> &&
              takes<DMFloatPown, unsigned, unsigned, SubnormalSupport>);
static_assert(takes<DMFPToFxP, unsigned, unsigned, int, int, int, int>);
static_assert(takes<DMFPIEEEToFPIEEE, unsigned, unsigned, unsigned, unsigned>);
static_assert(takes<DMFloatFPCAdderTree, unsigned, unsigned, int, int, int> &&
              takes<DMFloatFPCDotProduct, unsigned, unsigned, int, int, int>);
static_assert(takes<DMFloatFPCIEEEAdderTree, unsigned, unsigned, int, int> &&
              takes<DMFloatFPCIEEEDotProduct, unsigned, unsigned, int, int>);
static_assert(takes<DMFloatDiv, unsigned, unsigned, bool, int, SubnormalSupport>);
static_assert(takes<DMFloatSqrt, unsigned, unsigned, bool>);
static_assert(takes<DMFloatInverse, unsigned, unsigned, bool, SubnormalSupport>);
static_assert(takes<DMFloatSinX, unsigned, unsigned, bool, bool> && takes<DMFloatCosX, unsigned, unsigned, bool, bool>);
static_assert(takes<DMFloatArcCosX, unsigned, unsigned> && takes<DMFloatArcSinX, unsigned, unsigned> &&
              takes<DMFloatArcTanX, unsigned, unsigned> && takes<DMFloatSinPiX, unsigned, unsigned> &&
              takes<DMFloatCosPiX, unsigned, unsigned> && takes<DMFloatRangeReduction, unsigned, unsigned>);
static_assert(takes<DMFloatCastIEEEtoFPC, unsigned, unsigned, unsigned> &&
              takes<DMFloatCastFPCToIEEE, unsigned, unsigned, unsigned> &&
              takes<DMFloatCastFPCtoFPC, unsigned, unsigned, unsigned>);
static_assert(takes<DMFloatFPCIEEEALU, unsigned, unsigned, int> && takes<DMFloatFPCIEEEMul, unsigned, unsigned, int> &&
              takes<DMFloatFPCMul, unsigned, unsigned, int> && takes<DMFloatFPCALU, unsigned, unsigned, int>);
static_assert(takes<DMFloatFPCNorm, unsigned, unsigned, unsigned, int>);
// No argument at all.
static_assert(std::is_default_constructible_v<DMFloatAbs> && !std::is_constructible_v<DMFloatAbs, Exactly<unsigned>> &&
              !std::is_constructible_v<DMFloatAbs, Exactly<int>>);
// Their own descriptions give these defaults too.
static_assert(takes<DMFloatDivExpLn, unsigned, unsigned, int, int> && takes<DMFloatDivSqrt, unsigned, unsigned> &&
              takes<DMFloatMultOrAddWSubnorm, unsigned, unsigned> && takes<DMFloatComplexMultiply, unsigned, unsigned>);
// The cores without defaults.
static_assert(takes<DMFxPDiv, Fxp, Fxp, Fxp> && !std::is_default_constructible_v<DMFxPDiv>);
static_assert(takes<DMFxPSin, Fxp, Fxp> && !std::is_default_constructible_v<DMFxPSin>);
static_assert(takes<DMFxPInvSQRT, Fxp, Fxp, bool, int> && takes<DMFxPSQRT, Fxp, Fxp, bool, int>);
static_assert(takes<DMFxPReciprocal, Fxp, Fxp, bool, int, int>);
static_assert(takes<DMFxPAtan2, Fxp, Fxp, constructConfigStruct>);
static_assert(takes<DMFxPSinCosPiX, Fxp, Fxp, int, int>);
static_assert(takes<DMFxPFusedMultiFunction, int> && !std::is_default_constructible_v<DMFxPFusedMultiFunction>);
static_assert(takes<DMFloatFusedHorner, Rows, unsigned, unsigned, bool, int, int, bool, bool, int> &&
              !std::is_default_constructible_v<DMFloatFusedHorner>);
// The subnormal setting: 0 follows the model, 1 on, 2 off; 32 bits.
static_assert(SUBNORM_FROM_MODEL == 0 && SUBNORM_ON == 1 && SUBNORM_OFF == 2 && sizeof(SubnormalSupport) == 4);

// A default-built core is the core built with the listed arguments written
// out, member by member, base members included.
TEST(NomoraConstruction, DefaultsAreTheListedArguments) {
  int checked = 0;
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      if (!row.makeDefault) continue;
      std::unique_ptr<DecomposeMathFunc> byDefault(row.makeDefault());
      std::unique_ptr<DecomposeMathFunc> listed(row.makeListed());
      EXPECT_TRUE(row.differingMembers(*byDefault, *listed).empty()) << row.name;
      EXPECT_TRUE(nomora_test::differingBaseMembers(*byDefault, *listed).empty()) << row.name;
      EXPECT_FALSE(byDefault->m_interfaceFlag) << row.name;
      EXPECT_EQ(byDefault->getOwner(), nullptr) << row.name;
      EXPECT_EQ(byDefault->getDeviceFamily(), -1) << row.name;
      ++checked;
    }
  // All but the nine classes without defaults.
  EXPECT_EQ(checked, 74);
}

// Built with other arguments, a core differs from the default one in every
// member its arguments set: the constructors keep what they are given.
TEST(NomoraConstruction, ArgumentsReachTheirMembers) {
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      if (!row.makeDefault) continue;
      std::unique_ptr<DecomposeMathFunc> byDefault(row.makeDefault());
      std::unique_ptr<DecomposeMathFunc> other(row.make());
      std::vector<int> same;
      const std::vector<int> differing = row.differingMembers(*byDefault, *other);
      for (int m = 0; m < row.memberCount; ++m)
        if (std::find(differing.begin(), differing.end(), m) == differing.end()) same.push_back(m);
      EXPECT_EQ(same, row.sharedWithDefault) << row.name;
    }
}

TEST(NomoraConstruction, SingleValuesKeptAsTheirDescriptionsSay) {
  // The divider's version sets exactly one of its three flags; an unknown
  // version is version 0.
  struct Version {
    int version;
    bool fr, panr, v2;
  };
  for (const Version& v : {Version{0, true, false, false}, Version{1, false, true, false},
                           Version{2, false, false, true}, Version{7, true, false, false}}) {
    const DMFloatDiv div(8, 23, false, v.version);
    EXPECT_EQ(div.m_algoFR, v.fr) << v.version;
    EXPECT_EQ(div.m_algoPANR, v.panr) << v.version;
    EXPECT_EQ(div.m_algoV2, v.v2) << v.version;
  }
  // Any non-zero signed argument makes a signed fixed-point result.
  EXPECT_FALSE(DMFPToFxP(8, 23, 8, 0, 0, 1).m_signed);
  EXPECT_TRUE(DMFPToFxP(8, 23, 8, 0, 1, 1).m_signed);
  EXPECT_TRUE(DMFPToFxP(8, 23, 8, 0, -3, 1).m_signed);
  // The cast from FPC to IEEE: mode 1 is the FPC mantissa with its leading
  // one, every other mode the FPC-IEEE mantissa, and the mode is kept.
  for (unsigned mode : {0u, 1u, 2u, 7u}) {
    const DMFloatCastFPCToIEEE cast(10, 24, mode);
    EXPECT_EQ(cast.m_explicitOne, mode);
    EXPECT_EQ(cast.explicitLeadingOne(), mode == 1) << mode;
  }
  // The subnormal setting is kept as given, values beyond 2 included.
  EXPECT_EQ(DMFloatTanX(8, 23, static_cast<SubnormalSupport>(5)).m_subnormalSupport, 5);
  // Fixed-point widths from a signed argument.
  EXPECT_EQ(DMFxPFusedMultiFunction(17).m_w, 17u);
  EXPECT_EQ(DMFloatFloor(5, 10).m_wE, 5u);
  EXPECT_EQ(DMFloatFloor(5, 10).m_wF, 10u);
}

TEST(NomoraConstruction, FormatsKeptOrCopied) {
  vorsk::FixedPoint* in = nomora_test::testFormat(14, 12, true);
  vorsk::FixedPoint* out = nomora_test::testFormat(16, 15, true);
  vorsk::FixedPoint* third = nomora_test::testFormat(20, 4, false);
  // The divider keeps copies of its three formats.
  const DMFxPDiv div(in, out, third);
  for (auto [kept, given] : {std::pair{div.m_dividendFormat, in}, std::pair{div.m_divisorFormat, out},
                             std::pair{div.m_resultFormat, third}}) {
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, given);
    EXPECT_TRUE(*kept == *given);
  }
  const DMFxPDiv bare(nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.m_resultFormat, nullptr);
  // The others keep the pointers they are given.
  const DMFxPSin sin(in, out);
  EXPECT_EQ(sin.m_argumentFormat, in);
  EXPECT_EQ(sin.m_resultFormat, out);
  const DMFxPInvSQRT invSqrt(in, out, true, 2);
  EXPECT_EQ(invSqrt.inputType, in);
  EXPECT_EQ(invSqrt.outputType, out);
  EXPECT_EQ(invSqrt.inputInOneTwo, 1);
  EXPECT_EQ(invSqrt.method, 2);
  const DMFxPSQRT sqrt(in, out, false, 1);
  EXPECT_EQ(sqrt.inputType, in);
  EXPECT_EQ(sqrt.inputInOneTwo, 0);
  EXPECT_EQ(sqrt.method, 1);
  const DMFxPReciprocal reciprocal(in, out, true, 3, 2);
  EXPECT_EQ(reciprocal.m_inFormat, in);
  EXPECT_EQ(reciprocal.m_outFormat, out);
  EXPECT_EQ(reciprocal.m_inputInOneTwo, 1);
  EXPECT_EQ(reciprocal.m_method, 3);
  EXPECT_EQ(reciprocal.m_function, 2);
  const constructConfigStruct config{3, 1, 0, 20, 1, 5};
  const DMFxPAtan2 cordic(in, out, config);
  EXPECT_EQ(cordic.inputFormat, in);
  EXPECT_EQ(cordic.outputFormat, out);
  EXPECT_TRUE(cordic.config == config);
  const DMFxPSinCosPiX sinCos(in, out, 9, 2);
  EXPECT_EQ(sinCos.inputFormat, in);
  EXPECT_EQ(sinCos.outputFormat, out);
  EXPECT_EQ(sinCos.wA, 9);
  EXPECT_EQ(sinCos.functionSelect, 2);
}

// The Horner core keeps its coefficient sets, their degree and their count;
// without any set, or with an empty first set, both are defined.
TEST(NomoraConstruction, HornerDegreeAndSetCount) {
  struct Case {
    std::vector<int> rowSizes;
    int degree, count, inputs;
  };
  for (const Case& c : {Case{{4}, 3, 1, 2}, Case{{3, 3, 3}, 2, 3, 3}, Case{{1, 1}, 0, 2, 3}, Case{{}, -1, 0, 2},
                        Case{{0}, -1, 1, 2}, Case{{0, 2}, -1, 2, 3}}) {
    const std::vector<std::vector<mpfr_ptr>> rows = nomora_test::testCoefficients(c.rowSizes);
    const DMFloatFusedHorner horner(rows, 11, 52, true, 24, 3, false, true, -6);
    EXPECT_EQ(horner.m_degree, c.degree) << c.rowSizes.size();
    EXPECT_EQ(horner.m_polyCount, c.count);
    EXPECT_EQ(horner.countInputs(), c.inputs);
    EXPECT_EQ(horner.countOutputs(), 1);
    EXPECT_EQ(horner.m_coefficients, rows);
    EXPECT_EQ(horner.m_wE, 11u);
    EXPECT_EQ(horner.m_wF, 52u);
    EXPECT_TRUE(horner.m_restrictedRange);
    EXPECT_EQ(horner.m_maxCS, 24);
    EXPECT_EQ(horner.m_guardBits, 3);
    EXPECT_FALSE(horner.m_pOut);
    EXPECT_TRUE(horner.m_pIn);
    EXPECT_EQ(horner.m_maxInExp, -6);
  }
}

// Each class's own members lie in the object in the order its description
// lists them, after the bases.
TEST(NomoraConstruction, MembersInTheirListedOrder) {
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      std::unique_ptr<DecomposeMathFunc> core(row.make());
      EXPECT_TRUE(row.membersInOrder(*core)) << row.name;
      EXPECT_GE(row.memberCount, 1) << row.name;
    }
}

TEST(NomoraConstruction, BasesAndKernels) {
  for (const std::vector<CoreRow>* table : {&nomora_test::coreRows(), &nomora_test::fixedFlagRows()})
    for (const CoreRow& row : *table) {
      std::unique_ptr<DecomposeMathFunc> core(row.make());
      EXPECT_EQ(nomora_test::baseOf(*core), row.base) << row.name;
      EXPECT_EQ(dynamic_cast<DMKernelDecomposition*>(core.get()) != nullptr, row.kernel) << row.name;
    }
  // The fixed-arity base adds no member to DecomposeMathFunc.
  static_assert(sizeof(DMInOutBase<4, 1>) == sizeof(DecomposeMathFunc));
  static_assert(sizeof(DMInOutBase<6, 2>) == sizeof(DecomposeMathFunc));
}

} // namespace
