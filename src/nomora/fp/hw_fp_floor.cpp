// The floor core: the largest integral value not above x.
// Input x and the enable; one output.

#include "nomora/fp/hw_fp_floor.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

std::string integralBoundCondition(unsigned wE, unsigned wF) {
  if (wE < 2 || wE > 62 || std::uint64_t{wF} > (std::uint64_t{1} << (wE - 1)))
    return "the fraction width " + std::to_string(wF) + " is above 2^(wE-1), so the exponent of the first "
           "integral magnitude (bias + wF) does not fit in the exponent field";
  return std::string();
}

std::string nearestIntegralCondition(unsigned wE, unsigned wF) {
  if (wE < 3) return "the exponent width " + std::to_string(wE) + " leaves no room for the constant bias - 2";
  return integralBoundCondition(wE, wF);
}

void requireIntegralBound(const std::string& core, unsigned wE, unsigned wF) {
  const std::string condition = integralBoundCondition(wE, wF);
  if (!condition.empty()) raiseFormatUnsupported(core, wE, wF, condition);
}

FPCoreFrame integralFrame(const std::string& core, const std::string& namePattern, const std::string& resultNetCheck,
                          std::function<std::string(unsigned, unsigned)> unservable) {
  FPCoreFrame frame;
  frame.core = core;
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", core + " : unsupported data type"};
  frame.unservable = std::move(unservable);
  FPCoreFrame::Output output;
  output.namePattern = namePattern;
  output.resultNetCheck = {resultNetCheck, ""};
  output.select = FrameLayout::ieee();
  output.format = FrameLayout::ieee();
  frame.outputs = {output};
  return frame;
}

IntegralFields integralFields(vorsk::Signal* x, vorsk::Signal* enable, int wF) {
  vorsk::Unsigned fracType(wF);
  const std::vector<vorsk::Signal*> exc = getExceptions(x, enable, true, false, "excX");
  return {exponent(x, "expX"), reinterpret(fraction(x, "fracXF"), &fracType, "fracX"), sign(x, "signX"),
          exc[0], exc[1], exc[2], exc[3]};
}

void integralFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                      const std::vector<unsigned>& precisions, mpfr_rnd_t direction) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_rint(r, in[0].fp, direction);
  out.emplace_back(r);
}

// Floor and ceiling differ only in the sign that moves the magnitude up: a
// negative value with a fraction part for the floor, a positive one for the
// ceiling. Magnitudes below one give a zero of the input's sign or a unit
// of it; magnitudes of at least 2^wF and infinities pass unchanged, a NaN
// gives the NaN of sign 0 and fraction 1.
vorsk::Signal* floorCeilDatapath(vorsk::Signal* x, vorsk::Signal* enable, int wE, int wF, bool up) {
  using namespace vorsk;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  // A field ANDed with a one-bit flag made signed: the flag spread over the
  // field.
  Signed flagType(1);
  auto gate = [&](Signal* field, Signal* flag, const std::string& name) {
    return And(field, reinterpret(flag, &flagType, name + "Flag"), enable, name);
  };

  // 1 to 4. Fields, classes and ranges.
  const IntegralFields fields = integralFields(x, enable, wF);
  Signal* expX = fields.expX;
  Signal* fracX = fields.fracX;
  Signal* signX = fields.signX;
  Signal* zeroX = fields.zeroX;
  Signal* infX = fields.infX;
  Signal* nanX = fields.nanX;
  Unsigned fracType(wF);
  const std::int64_t biasValue = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* bias = cst(wE, biasValue, "bias");
  Signal* expLTBias = compareLT(expX, bias, enable, "expLTBias");
  Signal* invSignX = inv(signX, enable, "invSignX");
  // The sign whose values move away from zero, and the other one.
  Signal* awaySign = up ? invSignX : signX;
  Signal* towardSign = up ? signX : invSignX;
  Signal* resIsZero = And(towardSign, expLTBias, enable, "resIsZero");
  Signal* resIsUnit = And(awaySign, expLTBias, enable, up ? "resIsOne" : "resIsMOne");
  Signal* biasPwF = cst(wE, biasValue + wF, "biasPwF");
  Signal* resIsInteger = compareGTE(expX, biasPwF, enable, "resIsInteger");
  Signal* expCompRange = Nor(expLTBias, resIsInteger, enable, up ? "expComputingRange" : "expCompRange");

  // 5 to 7. The tables, addressed by the unbiased exponent e in 0 .. wF-1.
  Signal* unbiasedExp = sub(expX, bias, enable, "unbiasedExp");
  const int b1 = static_cast<int>(simulation::bitsForValue(wF));
  Unsigned b1Type(b1);
  Signal* lowerBits = range(unbiasedExp, b1 - 1, 0, &b1Type, "unbiasedExpLowerBits");
  // Exact integers: from 63 fraction bits on the words pass 64 bits.
  std::vector<simulation::MPZ> masks, increments;
  for (int e = 0; e < wF; ++e) {
    simulation::MPZ mask, low;
    simulation::pow2(mask, static_cast<unsigned>(wF));
    simulation::pow2(low, static_cast<unsigned>(wF - e));
    mpz_sub(mask, mask, low);
    masks.push_back(std::move(mask));
  }
  for (int e = 0; e <= wF; ++e) {
    simulation::MPZ increment;
    simulation::pow2(increment, static_cast<unsigned>(wF - e));
    increments.push_back(std::move(increment));
  }
  Signal* maskTable = table(lowerBits, masks, &fracType, enable, "maskTable", true);
  const int b2 = static_cast<int>(simulation::bitsForValue(wF + 1));
  Unsigned b2Type(b2);
  Signal* lowerBitsForInc = range(unbiasedExp, b2 - 1, 0, &b2Type, "unbiasedExpLowerBitsForInc");
  Unsigned incType(wF + 1);
  Signal* maskIncrementTable = table(lowerBitsForInc, increments, &incType, enable, "maskIncrementTable", true);

  // 8 and 9. The truncated fraction and whether bits below the unit are set.
  Signal* fracPostMask = And(fracX, maskTable, enable, "fracPostMask");
  Signal* zeroWF = cst(wF, 0, "zeroWF");
  Signal* intFracValue = mux(fracPostMask, zeroWF, resIsUnit, enable, "intFracValue", false);
  Signal* invertedMaskBits = inv(maskTable, enable, "invertedMaskBits");
  Signal* discardedFracBits = And(invertedMaskBits, fracX, enable, "discardedFracBits");
  Signal* discardedBitsAllZeros = compareEQ(discardedFracBits, zeroWF, enable, "discardedBitsAllZeros");
  Signal* flagDiscardedFracBits = inv(discardedBitsAllZeros, enable, "flagDiscardedFracBits");
  Signal* invFlagDiscardedFracBits = inv(flagDiscardedFracBits, enable, "invFlagDiscardedFracBits");

  // 10. The magnitude plus one unit: a carry out of the fraction raises the
  // exponent.
  Signal* zeroBit = up ? zero(model, "zero", base) : cst(1, 0, "zero");
  Signal* ovfExpFrac = conc(std::vector<Signal*>{intFracValue, expX, zeroBit}, "ovfExpFrac");
  Signal* incremented = add(ovfExpFrac, maskIncrementTable, enable, "ovfExpIntFracValuePostIncMask");

  // 11 to 15. The fraction: incremented (away from zero with a fraction
  // part), truncated (the other sign, or no fraction part), or the input's
  // (integral already); zero for zeros and infinities.
  Signal* incFrac =
      range(incremented, wF - 1, 0, &fracType, up ? "intFracPosWNonZeroDiscardedBits" : "intFracNegWNonZeroDiscardedBits");
  Signal* moveUp = And(awaySign, flagDiscardedFracBits, expCompRange, enable, "negDiscBitsCompRange");
  Signal* fracMovedUp = gate(incFrac, moveUp, up ? "fracPosAndFracBits" : "fracNegAndFracBits");
  Signal* towardInRange = And(towardSign, expCompRange, enable, up ? "negCompRange" : "posXAndCompRange");
  Signal* awayNoDiscard =
      And(awaySign, invFlagDiscardedFracBits, expCompRange, enable, up ? "posCompRangeNoDiscBIts" : "expCompRangeNegNoDiscBits");
  Signal* truncates = Or(towardInRange, awayNoDiscard, enable,
                         up ? "nCompNegOrPosWithZeroDiscBits" : "nCompPosOrNegWithZeroDiscBits");
  Signal* invResIsZero = inv(resIsZero, enable, up ? "invResIsZero" : "invResIszero");
  Signal* truncAndNotZero = And(truncates, invResIsZero, enable, "resNotZeroAndComp");
  Signal* fracTruncated = gate(intFracValue, truncAndNotZero,
                               up ? "fracNegOrPosWithZeroDisBitsComp" : "fracPosOrNegWithZeroDisBitsComp");
  Signal* fracPassed = gate(fracX, resIsInteger, "fracAndExpandedFlagResInt");
  Signal* fracRNoExc = Or(fracMovedUp, fracTruncated, fracPassed, enable, "fracRNoExc");
  Signal* notInfOrZero = Nor(infX, zeroX, enable, up ? "NotExcIOrZ" : "notInfOrZero");
  Signal* fracR = gate(fracRNoExc, notInfOrZero, "fracR");

  // 16 to 21. The exponent: of the incremented magnitude, of a unit, or the
  // input's; all ones for infinities and NaNs, zero for zeros.
  Unsigned expType(wE);
  Signal* incExp = range(incremented, wF + wE - 1, wF, &expType, "expNegNonZeroFrac");
  Signal* moveUpExp = And(awaySign, flagDiscardedFracBits, expCompRange, enable,
                          up ? "negCompDiscBits" : "negDiscBitsCompRange");
  Signal* expMovedUp = gate(incExp, moveUpExp, up ? "compPosNonZeroDiscBits" : "compNegNonZeroDiscBits");
  Signal* expUnit = gate(bias, resIsUnit, up ? "expResIsOne" : "expResIsMOne");
  Signal* intCase = Or(awayNoDiscard, towardInRange, resIsInteger, enable, up ? "compOrInteger" : "intCase");
  Signal* expPassed = gate(expX, intCase,
                           up ? "expIntegerOrCompPosDiscBitsZeroOrCompNeg" : "expIntegerOrCompNegDiscBitsZeroOrCompPos");
  Signal* expRNoExc = Or(expMovedUp, expUnit, expPassed, enable, up ? "expRNoException" : "expRNoExc");
  Signal* excXNOrI = Or(nanX, infX, enable, "excXNOrI");
  Signal* expWithNaNInf = Or(expRNoExc, reinterpret(excXNOrI, &flagType, "excXNOrIS"), enable, "expWithNaNInf");
  Signal* forcedZero = up ? Or(zeroX, resIsZero, enable, "rZero") : zeroX;
  Signal* keepExp = inv(forcedZero, enable, up ? "invRZero" : "invExcXZ");
  Signal* expR = gate(expWithNaNInf, keepExp, "expR");

  // 22. The sign is the input's; a NaN gives the NaN of sign 0 and
  // fraction 1, whatever its own sign and fraction.
  Signal* fracRNaN = mux(fracR, cst(wF, 1, "cstNaNFrac"), nanX, enable, "fracRNaN");
  Signal* signR = And(signX, inv(nanX, enable, "invNaNX"), enable, "signR");
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  return conc(std::vector<Signal*>{fracRNaN, expR, signR}, up ? "ceilX" : "floorX", &resultType);
}

} // namespace nomora

DMFloatFloor::DMFloatFloor(int wE, int wF)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatFloor::DMFloatFloor(const DMFloatFloor& other) = default;
DMFloatFloor& DMFloatFloor::operator=(const DMFloatFloor& other) = default;
DMFloatFloor::~DMFloatFloor() = default;

int DMFloatFloor::getClassId() { return m_classId.getId(); }
int DMFloatFloor::getTypeId() const { return getClassId(); }

// The MPFR floor: an integral value not representable at the precision is
// rounded further down.
void DMFloatFloor::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::integralFunction(out, in, precisions, MPFR_RNDD);
}

// IEEE ports only, no options.
bool DMFloatFloor::decompose(CMathFunc* unit) {
  return nomora::integralFrame("DMFloatFloor", "floorX_uid%d", "floorXN!=NULL", nomora::integralBoundCondition)
      .decompose(unit, *this, m_wE, m_wF);
}

// The kernel builds on the widths it holds (set by decompose or the
// constructor); an input of another format would be sliced wrongly, so its
// type must carry exactly those widths.
void DMFloatFloor::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL && !x->isFPL() && fpX->exp() == m_wE && fpX->frac() == m_wF,
              "DMFloatFloor: the input is not an IEEE number of the core's format");
  nomora::requireIntegralBound("DMFloatFloor", m_wE, m_wF);
  os.push_back(nomora::floorCeilDatapath(x, enable, static_cast<int>(m_wE), static_cast<int>(m_wF), false));
}
