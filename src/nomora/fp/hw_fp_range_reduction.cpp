// The trigonometric range reduction core: (x mod 2 pi) / 2 pi in [0, 1). Input
// x and the enable; one output.
//
// The datapath reduces |x| = M 2^(e - wF) (M the significand as an integer)
// with one table entry T, the R = 3 wF + 11 bits of the expansion of 1/(2 pi)
// from weight 2^(wF + 1 - e) down to 2^-(e + 2 wF + 9): the low 3 wF + 9 bits
// of T M are frac(|x| / 2 pi) to within 2^-(2 wF + 8). In the kernel, which
// the trigonometric cores call on |x|, small, zero, subnormal and infinite
// arguments pass through unchanged (the cores have paths of their own for
// them), and the sign of x is not read.
//
// The unit of its own (the wrapper) reduces every finite x itself, as its
// model does: a negative x gives 1 - frac(|x| / 2 pi) (the two's complement
// of the product's fraction bits), down to the value below 1 for a tiny
// one; a small positive x gives x / 2 pi; a zero (or subnormal) passes with
// its sign, an infinity or NaN gives the positive NaN.

#include "nomora/fp/hw_fp_range_reduction.h"

#include <algorithm>
#include <string>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

int rangeReductionShift(unsigned wF) { return static_cast<int>((wF + 2) / 2); }

unsigned rangeReductionGuardBits(unsigned wE) { return wE + 2; }

TrigonometricReduction trigonometricReduction(unsigned wE, unsigned wF) {
  TrigonometricReduction r;
  r.shift = rangeReductionShift(wF) + 3;
  r.guard = static_cast<int>(wE) + 9;
  r.fractionWidth = 2 * static_cast<int>(wF) + 7 + r.guard;
  return r;
}

std::vector<simulation::MPZ> rangeReductionTable(unsigned wE, unsigned wF, unsigned guard, int shift) {
  const long bias = (1L << (wE - 1)) - 1;
  const long q = shift >= 0 ? shift : rangeReductionShift(wF);
  const long g = static_cast<long>(guard);
  const long tableWidth = 3L * wF + 11 + g;
  const long precision = (1L << wE) + tableWidth;
  // 1/(2 pi) at S bits, as the integer of its S significant bits: its
  // leading one (weight 2^-3) lands on bit S - 1.
  mpfr_t c;
  mpfr_init2(c, precision);
  mpfr_const_pi(c, MPFR_RNDN);
  mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
  mpfr_ui_div(c, 1, c, MPFR_RNDN);
  mpfr_mul_2si(c, c, precision + 2, MPFR_RNDN);
  mpz_class r;
  mpfr_get_z(r.get_mpz_t(), c, MPFR_RNDN);
  mpfr_clear(c);
  const mpz_class mask = (mpz_class(1) << static_cast<mp_bitcnt_t>(tableWidth)) - 1;
  std::vector<simulation::MPZ> entries;
  entries.reserve(static_cast<std::size_t>(bias + q + 2));
  for (long k = 0; k <= bias + q + 1; ++k) {
    const long e = k - q;
    mpz_class entry = r >> static_cast<mp_bitcnt_t>(precision - 2L * wF - 7 - e - g);
    entry &= mask;
    entries.emplace_back(entry.get_mpz_t());
  }
  return entries;
}

std::string rangeReductionCondition(unsigned wE, unsigned wF, int shift) {
  if (wE < 2 || wE > 30) return "the exponent width " + std::to_string(wE) + " is outside 2 to 30";
  const long bias = (1L << (wE - 1)) - 1;
  const long q = shift >= 0 ? shift : rangeReductionShift(wF);
  const long entries = bias + q + 2;
  if (entries > (1L << 16))
    return "the range-reduction table would have " + std::to_string(entries) + " entries, more than 65536";
  if (bias - q < 0)
    return "the constant bias - " + std::to_string(q) + " of the range reduction's small-argument test is negative";
  return std::string();
}

} // namespace nomora

namespace {

// The output fraction width must hold the input's fraction (the branch
// passes it on) and fit below the leading bit of the reduced product (of
// 3 wF + 9 + G fraction bits).
void requireOutputWidth(unsigned wF, long wfOut, int guard) {
  const long widest = 3L * wF + 8 + guard;
  if (wfOut >= static_cast<long>(wF) && wfOut <= widest) return;
  const std::string message = "DMFloatRangeReduction: the output fraction width " + std::to_string(wfOut) +
                              " is outside " + std::to_string(wF) + " (the input's) to " + std::to_string(widest);
  ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
}

} // namespace

DMFloatRangeReduction::DMFloatRangeReduction(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatRangeReduction::DMFloatRangeReduction(const DMFloatRangeReduction& other) = default;
DMFloatRangeReduction& DMFloatRangeReduction::operator=(const DMFloatRangeReduction& other) = default;
DMFloatRangeReduction::~DMFloatRangeReduction() = default;

int DMFloatRangeReduction::getClassId() { return m_classId.getId(); }
int DMFloatRangeReduction::getTypeId() const { return getClassId(); }

// frac(x / 2 pi) of every finite x (a negative x gives 1 - frac(|x| / 2
// pi)), from the remainder by 2 pi at 2100 bits beyond x's integer bits,
// rounded once to the output precision: r / 2 pi for a remainder r >= 0, 1 +
// r / 2 pi for a negative one (so that 1 - |x| / 2 pi of a tiny negative x
// stays below 1). Zero gives itself, an infinity or NaN a NaN.
void DMFloatRangeReduction::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                     std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_ptr y = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(y);
  if (mpfr_zero_p(x)) {
    mpfr_set(y, x, roundings[0]);
    return;
  }
  if (!mpfr_number_p(x)) {
    mpfr_set_nan(y);
    return;
  }
  // 2 pi at 2100 bits and as many more as x has integer bits: the
  // remainder of an x of exponent e loses e bits of 2 pi's precision.
  const mpfr_prec_t precision = 2100 + std::max<mpfr_prec_t>(mpfr_get_exp(x), 0);
  mpfr_t twoPi, r;
  mpfr_inits2(precision, twoPi, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(twoPi, MPFR_RNDN);
  mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDN);
  mpfr_remainder(r, x, twoPi, MPFR_RNDN);
  if (mpfr_sgn(r) < 0) {
    mpfr_div(r, r, twoPi, MPFR_RNDN);
    mpfr_add_ui(y, r, 1, roundings[0]);
  } else {
    mpfr_div(y, r, twoPi, roundings[0]);
  }
  mpfr_clears(twoPi, r, static_cast<mpfr_ptr>(nullptr));
}

namespace {

// How the datapath is built: the sign of x read (the unit's own kernel) or
// not, the pass-through bound and guard bits (-1: the defaults), and the
// flush below the normal numbers.
struct ReductionChoices {
  bool signedArgument = false;
  bool flushBelowNormal = true;
  int shift = -1;
  int guard = -1;
};

void buildReduction(std::vector<vorsk::Signal*>& os, const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                    vorsk::FunctionGenerationOptions& genOp, const ReductionChoices& choices);

// The unit's kernel: the reduction of x itself, its sign read.
class SignedReduction final : public DMKernelDecomposition {
public:
  explicit SignedReduction(bool flushBelowNormal) : m_flushBelowNormal(flushBelowNormal) {}
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override {
    ReductionChoices choices;
    choices.signedArgument = true;
    choices.flushBelowNormal = m_flushBelowNormal;
    buildReduction(os, is, enable, options, choices);
  }

private:
  bool m_flushBelowNormal;
};

} // namespace

// IEEE input only; the output port's fraction width is the kernel's wfOut.
bool DMFloatRangeReduction::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatRangeReduction";
  frame.operands = {{"x", nomora::FPCoreFrame::Operand::PLAIN_IEEE}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatRangeReduction: input format unsupported"};
  frame.unservable = [](unsigned wE, unsigned wF) { return nomora::rangeReductionCondition(wE, wF); };
  const CFuncUnit::Port* in = unit->getInPort(0);
  const CFuncUnit::Port* outPort = unit->getOutPort(0);
  const int wfOut = outPort->getFormat().isFloat() ? outPort->getWF() : 0;
  // The unit's output takes at most the 3 wF + 8 bits below the product's
  // leading bit that it had before its guard bits.
  if (in->isIEEE()) requireOutputWidth(static_cast<unsigned>(in->getWF()), wfOut, 0);
  nomora::FPCoreFrame::Option width;
  width.key = vorsk::FUNC_GEN_OPT_RANGE_RED_WFOUT;
  width.value = nomora::FPCoreFrame::Option::INT;
  width.number = wfOut;
  frame.options = {width};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "R_uid%d";
  output.resultNetCheck = {"rPostExcN!=NULL", ""};
  output.select = nomora::FrameLayout::ofBits(in->getWE() + wfOut + 1);
  frame.outputs = {output};
  SignedReduction kernel(m_flushBelowNormal);
  return frame.decompose(unit, kernel, m_wE, m_wF);
}

void DMFloatRangeReduction::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                            vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ReductionChoices choices;
  choices.flushBelowNormal = m_flushBelowNormal;
  choices.shift = m_shift;
  choices.guard = m_guardBits;
  buildReduction(os, is, enable, genOp, choices);
}

namespace {

// The datapath of the reduction of |x| (signedArgument false: the sign of x
// is not read) or of x itself.
void buildReduction(std::vector<vorsk::Signal*>& os, const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                    vorsk::FunctionGenerationOptions& genOp, const ReductionChoices& choices) {
  using namespace vorsk;
  const bool signedArgument = choices.signedArgument;
  const bool flushBelowNormal = choices.flushBelowNormal;
  // 1. The options and the operand.
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, "DMFloatRangeReduction decompose kernel only accepts IEEE754 formats");
  const bool portXIsIEEE = !x->isFPL();
  ZARN_ASSERT(portXIsIEEE, "DMFloatRangeReduction decompose kernel only accepts IEEE754 formats");
  ZARN_ASSERT(genOp.isOptionValid(FUNC_GEN_OPT_RANGE_RED_WFOUT), nullptr);
  auto* wfOutTypeOptV = dynamic_cast<FunctionGenerationOptionValue<int>*>(genOp.getOption(FUNC_GEN_OPT_RANGE_RED_WFOUT));
  ZARN_ASSERT(wfOutTypeOptV!=NULL, nullptr);
  const unsigned uE = fpX->exp(), uF = fpX->frac();
  const int wfOut = wfOutTypeOptV->getValue();
  const int wE = static_cast<int>(uE), wF = static_cast<int>(uF);
  const long bias = (1L << (wE - 1)) - 1;
  // The pass-through bound Q of the kernel. The unit reduces every finite
  // x: its table reaches down to the exponent 1 - qTable, where a negative
  // x, whose 1 - |x| / 2 pi the table's product gives, would round within
  // a step of 1 (qTable = wfOut, or every exponent of the format); a
  // positive x at or below 2^-Q is reduced as 2^(1 - Q) with its own
  // fraction, the result scaled back by the exponent (x / 2 pi has no
  // integer part to lose there).
  const int smallShift = nomora::rangeReductionShift(uF);
  const int q = signedArgument ? static_cast<int>(std::min<long>(wfOut, bias))
                               : choices.shift >= 0 ? choices.shift : smallShift;
  const std::string condition = nomora::rangeReductionCondition(uE, uF, q);
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatRangeReduction", uE, uF, condition);
  // The unit's own datapath carries its guard bits; the kernel those its
  // caller asks for (the trigonometric cores', through fpRangeReduction).
  const int g = signedArgument ? static_cast<int>(nomora::rangeReductionGuardBits(uE)) : std::max(choices.guard, 0);
  requireOutputWidth(uF, wfOut, g);
  const int tableWidth = 3 * wF + 11 + g;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // 2. The table: entry k is floor(2^(k - Q + 2 wF + 9 + G) / (2 pi)) mod 2^R.
  const std::vector<simulation::MPZ> entries = nomora::rangeReductionTable(uE, uF, static_cast<unsigned>(g), q);

  // 3. Fields.
  FloatingPoint fpType(uE, uF);
  Signal* fpx = reinterpret(x, &fpType, "fpx");
  const std::vector<Signal*> exc = getExceptions(fpx, enable, true, false);
  Unsigned expType(wE);
  Signal* expX = range(x, wE + wF - 1, wF, &expType, "expX");
  Fraction fracType(wF, false);
  Signal* fracX = range(x, wF - 1, 0, &fracType, "fracX");

  // 4. The branch: unbiased exponent at most -Q, zero, subnormal or
  // infinite (and NaN, for the unit).
  Signal* cwFo2 = constant(model, &expType, bias - q, "cwFo2", base);
  Signal* biasM1 = constant(model, &expType, bias - 1, "biasM1", base);
  Signal* xBranch0 = compareLTE(expX, cwFo2, enable, "xBranch0");
  Signal* xBranch = signedArgument ? Or(xBranch0, exc[2], exc[0], exc[3], enable, "xBranch")
                                   : Or(xBranch0, exc[2], exc[0], enable, "xBranch");
  Signal* signX = signedArgument ? sign(x, "signX") : nullptr;
  // The unit's small positive arguments (unbiased exponent at most -Q, not
  // zero) and tiny negative ones (on the branch, not zero).
  Signal* smallPositive = nullptr;
  Signal* tinyNegative = nullptr;
  if (signedArgument) {
    Signal* cSmall = constant(model, &expType, bias - smallShift, "cSmallArg", base);
    Signal* notZero = inv(exc[0], enable, "invExcXZero");
    smallPositive = And(compareLTE(expX, cSmall, enable, "xSmall"), inv(signX, enable, "invSignX"), notZero, enable,
                        "xSmallPositive");
    tinyNegative = And(xBranch0, signX, notZero, enable, "xTinyNegative");
  }

  // 5. The address, 0 on the branch (the unit's small positive arguments
  // read the entry of 2^(1 - Q)).
  Signal* expXTableAddrExt = sub(expX, cwFo2, enable, "expXTableAddrExt");
  Signal* expXTableAddr = range(expXTableAddrExt, wE - 1, 0, &expType, "expXTableAddr");
  Signed spread(1);
  Signal* invXBranch = reinterpret(inv(xBranch, enable, "invXBranchU"), &spread, "invXBranch");
  Signal* expXTableAddrPost = And(expXTableAddr, invXBranch, enable, "expXTableAddrPost");
  if (signedArgument)
    expXTableAddrPost = mux(expXTableAddrPost, constant(model, &expType, q + 1 - smallShift, "cSmallAddr", base),
                            smallPositive, enable, "expXTableAddrSmall");

  // 6 to 8. T M mod 2^(3 wF + 9 + G).
  FixedPoint tableType(tableWidth, 2 * wF + 10 + g, false);
  Signal* rrTable = table(expXTableAddrPost, entries, &tableType, enable, "rrTable", true);
  Signal* oFracX = add(one(model, "o", base), fracX, enable, "oFracX");
  Signal* prod = mult(rrTable, oFracX, enable, "prod");
  const int productBits = 3 * wF + 9 + g;
  Fraction productType(productBits, false);
  Signal* multFracBits = range(prod, productBits - 1, 0, &productType, "multFracBits");
  if (signedArgument) {
    // The product lies below frac(|x| / 2 pi) by less than 1.f < 2^(wF + 1)
    // of its units. A positive x takes it 2^(wF + 1) units up, so that the
    // truncated result never falls below the value under the exact one;
    // frac(x / 2 pi) of a negative x is 1 - frac(|x| / 2 pi), the two's
    // complement of the product, which lies above it already.
    Signal* onesComplement = Xor(multFracBits, CastSigned(signX), enable, "multFracBitsOC");
    // The addend in units of the product's last bit, as the complement's
    // bits are read; 2^(wF + 1) as a bit pattern (wF reaches 105).
    Unsigned addendType(static_cast<unsigned>(wF + 2));
    Signal* upward =
        constant(model, &addendType, "1" + std::string(static_cast<std::size_t>(wF + 1), '0'), "cstUpward", base);
    Signal* addend = mux(upward, constant(model, &addendType, 1, "cstOneLsb", base), signX, enable, "fracAddend");
    Signal* twosComplement = add(onesComplement, addend, enable, "multFracBitsTCExt");
    multFracBits = range(twosComplement, productBits - 1, 0, &productType, "multFracBitsSigned");
  }

  // 9. Normalisation over the top wF + 9 + G bits.
  const int window = wF + 9 + g;
  Unsigned topType(window);
  Signal* multFracBitsTop = topRange(multFracBits, window, &topType, "multFracBitsTop");
  Signal* zCount = lzc(multFracBitsTop, enable, "zCount");
  Signal* normMult = leftShift(multFracBits, zCount, zCount->fxp()->width(), enable, "normMult");

  // 10. 1.fracCompOut 2^(-1 - zCount), the fraction truncated.
  Unsigned outFracType(wfOut);
  Signal* fracCompOut = range(normMult, productBits - 2, productBits - 1 - wfOut, &outFracType, "fracCompOut");
  Signal* expCompOutExt = sub(biasM1, zCount, enable, "expCompOutExt");
  Signal* expCompOut = range(expCompOutExt, wE - 1, 0, &expType, "expCompOut");
  // The unit's small positive argument x = 1.f 2^e was reduced as 1.f
  // 2^(1 - Q): its result lies e - 1 + Q binades lower, the biased exponent
  // expX + Q - 2 - zCount, zero (the result below the normal numbers) at or
  // below 0.
  Signal* smallExp = nullptr;
  Signal* smallFrac = fracCompOut;
  if (signedArgument) {
    unsigned shiftBits = 1;
    while ((1L << shiftBits) <= smallShift) ++shiftBits;
    Unsigned shiftType(shiftBits);
    Unsigned twoType(2);
    Signal* smallExpExt = sub(add(expX, constant(model, &shiftType, smallShift, "cSmallShift", base), enable,
                                  "expSmallUp"),
                              add(zCount, constant(model, &twoType, 2, "cTwo", base), enable, "zCountP2"), enable,
                              "expSmallExt");
    Signal* zeroValue = constant(model, &expType, 0, "cZeroExpSmall", base);
    Signal* smallUdf = compareLTE(smallExpExt, zeroValue, enable, "smallUdf");
    smallExp = mux(range(smallExpExt, wE - 1, 0, &expType, "expSmall"), zeroValue, smallUdf, enable,
                   "expSmallPostUdf");
    smallFrac = mux(fracCompOut, constant(model, &outFracType, 0, "cZeroFracSmall", base), smallUdf, enable,
                    "fracSmallPostUdf");
  }

  // A reduced value below the output's smallest normal number (reachable
  // when bias - 1 <= wF + 9 + G, the deepest normalisation) would wrap the
  // exponent field: it becomes zero instead, unless the builder's stages
  // read the field as signed.
  if (flushBelowNormal && bias - 1 - window < 1) {
    Signal* zeroExp = constant(model, &expType, 0, "cstZeroExpOut", base);
    Signal* zeroFrac = constant(model, &outFracType, 0, "cstZeroFracOut", base);
    Signal* outUdf = compareLTE(expCompOutExt, zeroExp, enable, "outUdf");
    expCompOut = mux(expCompOut, zeroExp, outUdf, enable, "expCompOutPostUdf");
    fracCompOut = mux(fracCompOut, zeroFrac, outUdf, enable, "fracCompOutPostUdf");
  }

  // 11 and 12. An output as wide as the input takes fracX as it is.
  Signal* fracXRExt = nullptr;
  if (wfOut > wF) {
    Unsigned extraType(wfOut - wF);
    Signal* zerosGB = constant(model, &extraType, 0, "ZerosGB", base);
    fracXRExt = conc(fracX, zerosGB, "fracXRExt", &outFracType);
  } else {
    fracXRExt = reinterpret(fracX, &outFracType, "fracXRExt");
  }
  Signal* signR = zero(model, "signRR", base);
  Signal* finalFrac = nullptr;
  Signal* finalExp = nullptr;
  if (signedArgument) {
    // The reduced value; 1 - 2^-(wfOut + 1), the value below 1, for a tiny
    // negative x; zero passes through with its sign; an infinity or a NaN
    // gives the positive NaN of the output format (fraction 1).
    Signal* reducedFrac = mux(fracCompOut, smallFrac, smallPositive, enable, "fracReduced");
    Signal* reducedExp = mux(expCompOut, smallExp, smallPositive, enable, "expReduced");
    reducedFrac = mux(reducedFrac, constant(model, &outFracType, std::string(static_cast<std::size_t>(wfOut), '1'),
                                            "cstBelowOneFrac", base),
                      tinyNegative, enable, "fracReducedTiny");
    reducedExp = mux(reducedExp, biasM1, tinyNegative, enable, "expReducedTiny");
    Signal* infOrNaN = Or(exc[2], exc[3], enable, "excXInfOrNaN");
    Signal* fracNaN = constant(model, &outFracType, 1, "cstNaNFracOut", base);
    Signal* expNaN = constant(model, &expType, static_cast<std::int64_t>((1L << wE) - 1), "cstNaNExpOut", base);
    finalFrac = mux(mux(reducedFrac, fracXRExt, exc[0], enable, "fracPassZero"), fracNaN, infOrNaN, enable,
                    "finalFrac");
    finalExp = mux(mux(reducedExp, expX, exc[0], enable, "expPassZero"), expNaN, infOrNaN, enable, "finalExp");
    signR = And(signX, exc[0], enable, "signRR");
  } else {
    finalFrac = mux(fracCompOut, fracXRExt, xBranch, enable, "finalFrac");
    finalExp = mux(expCompOut, expX, xBranch, enable, "finalExp");
  }
  FloatingPoint resultType(uE, static_cast<unsigned>(wfOut));
  os.push_back(conc(signR, finalExp, finalFrac, "RRangeRed", &resultType));
}

} // namespace
