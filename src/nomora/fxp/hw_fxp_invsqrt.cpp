// The fixed-point inverse square root core, and the frame and datapath
// stages it shares with the square root core.
// Input x and the enable; one output.

#include "nomora/fxp/hw_fxp_invsqrt.h"

#include <algorithm>
#include <functional>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// ---------------------------------------------------------------- the inverse square root core

DMFxPInvSQRT::DMFxPInvSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method)
    : inputType(inputType), outputType(outputType), inputInOneTwo(inputInOneTwo ? 1 : 0), method(method) {
  // Both types may be null here, which leaves the derived numbers 0 and the name empty; decompose
  // is stricter and asserts that both are set. The name found here depends on the width and the
  // method alone, and decompose replaces it with that of the datapath it builds.
  std::tie(inputFraction, inputIntegerBits, outputFraction, outputIntegerBits, methodName) =
      nomora::fxproot::derivedMembers(inputType, outputType, method);
}

// A memberwise copy: both objects then point to the same two FixedPoint types, and the defaulted
// destructor deletes neither, so the types must outlive each copy that still uses them.
DMFxPInvSQRT::DMFxPInvSQRT(const DMFxPInvSQRT& other) = default;
DMFxPInvSQRT& DMFxPInvSQRT::operator=(const DMFxPInvSQRT& other) = default;
DMFxPInvSQRT::~DMFxPInvSQRT() = default;

int DMFxPInvSQRT::getClassId() { return m_classId.getId(); }
int DMFxPInvSQRT::getTypeId() const { return getClassId(); }

std::string DMFxPInvSQRT::getMethod() const { return methodName; }

// The trailing subnormalize flag is ignored. The core's settings are bundled into a RootCore for
// each call, so a changed member takes effect at the next call.
void DMFxPInvSQRT::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fxproot::rootFunction({nomora::fxproot::Root::Inverse, inputType, outputType, inputInOneTwo != 0, method},
                                out, in, precisions, roundings);
}

// methodName goes in by reference and is overwritten once the datapath has been built.
bool DMFxPInvSQRT::decompose(CMathFunc* unit) {
  return nomora::fxproot::decomposeRoot(
      {nomora::fxproot::Root::Inverse, inputType, outputType, inputInOneTwo != 0, method}, unit, methodName);
}

// The result is a bit count, not an error size: inputs whose pattern is at least 2 to that power
// meet the half-unit bound of the bipartite approximation, smaller ones need a table of exact
// words.
int DMFxPInvSQRT::computeMethod16Error(int w, int g) {
  return nomora::fxproot::method16Error(nomora::fxproot::Root::Inverse, w, g, inputFraction, outputFraction);
}

// Same kind of result as computeMethod16Error, for the table and multiplication approximation; the
// second argument has no influence.
int DMFxPInvSQRT::computeMethod24Error(int w, int) {
  return nomora::fxproot::method24Error(w, inputFraction, outputFraction);
}

int DMFxPInvSQRT::computeMethodNRError(vorsk::FixedPoint*, vorsk::FixedPoint*) { return 0; }

// ---------------------------------------------------------------- shared

namespace nomora::fxproot {

namespace {

using vorsk::Signal;

const char* coreName(Root root) { return root == Root::Inverse ? "DMFxPInvSQRT" : "DMFxPSQRT"; }

mqx::Format formatOf(const vorsk::FixedPoint& f) { return mqx::Format::fixed(f.width(), f.fraction(), f.sign()); }

simulation::MPZ patternOf(const mpz_class& value) { return simulation::MPZ(value.get_mpz_t()); }

// An MPFR number of its own precision, freed on every way out.
class Real {
public:
  // mpfr_init2 accepts no precision below MPFR_PREC_MIN, so a small request, such as one derived
  // from a very narrow input, is raised to it.
  explicit Real(mpfr_prec_t precision) { mpfr_init2(m_value, std::max<mpfr_prec_t>(precision, MPFR_PREC_MIN)); }
  ~Real() { mpfr_clear(m_value); }
  // A copied mpfr_t would share its limbs with the source and be cleared twice, so copying is
  // ruled out.
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_ptr get() { return m_value; }
  // Lets a Real be passed straight to the mpfr functions. Macros such as mpfr_sgn reach into the
  // struct and apply no conversion, so they need get().
  operator mpfr_ptr() { return m_value; }

private:
  mpfr_t m_value;
};

// The integer nearest to v (ties to even).
mpz_class nearestInteger(mpfr_srcptr v) {
  mpz_class z;
  // An infinity or a NaN converts to 0 here, not to a large number. Callers that can meet
  // 1/sqrt(0) therefore choose the word for x = 0 before they call this.
  mpfr_get_z(z.get_mpz_t(), v, MPFR_RNDN);
  return z;
}

// i * 2^e, exact.
void setScaled(mpfr_ptr r, long i, long e) { mpfr_set_si_2exp(r, i, e, MPFR_RNDN); }

// v rounded to a multiple of 2^-n, to nearest.
void roundToMultiple(mpfr_ptr v, long n) {
  // Scaling by a power of two changes only the exponent, so the rint in the middle is the one
  // place where bits are lost. With n = 2, 0.3 becomes 1.2, then 1, then 0.25. A negative n gives
  // multiples above 1, and an infinity stays infinite.
  mpfr_mul_2si(v, v, n, MPFR_RNDN);
  mpfr_rint(v, v, MPFR_RNDN);
  mpfr_mul_2si(v, v, -n, MPFR_RNDN);
}

// p^(-3/2) (inverse) or p^(-1/2) (square root) halved: the slope of the
// first-order expansion of 1/sqrt or sqrt around p, in magnitude.
void halfSlope(Root root, mpfr_ptr r, mpfr_srcptr p) {
  // The derivative of p^(-1/2) is -p^(-3/2)/2; the sign is dropped here and put back by the
  // datapaths. For p = 4 the reciprocal root is 0.5, its cube 0.125 and the result 0.0625. The
  // cube uses the precision of r, so the caller's choice of r sets the accuracy.
  if (root == Root::Inverse) {
    mpfr_rec_sqrt(r, p, MPFR_RNDN);
    Real cube(mpfr_get_prec(r));
    mpfr_pow_ui(cube, r, 3, MPFR_RNDN);
    mpfr_div_2ui(r, cube, 1, MPFR_RNDN);
  } else {
    mpfr_rec_sqrt(r, p, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
  }
}

// The precision of r decides how finely the root is rounded. For v = 0 the inverse root is plus
// infinity, which callers must catch before they convert it to a word.
void rootOf(Root root, mpfr_ptr r, mpfr_srcptr v) {
  if (root == Root::Inverse)
    mpfr_rec_sqrt(r, v, MPFR_RNDN);
  else
    mpfr_sqrt(r, v, MPFR_RNDN);
}

mpz_class bitLength(const mpz_class& v) {
  // mpz_sizeinbase reports 1 for the number 0, so 0 is treated apart: the lengths of 0, 1 and 5
  // are 0, 1 and 3.
  return v == 0 ? mpz_class(0) : mpz_class(static_cast<unsigned long>(mpz_sizeinbase(v.get_mpz_t(), 2)));
}

enum class Datapath { Tables, BipartiteOneTwo, BipartiteGeneral, TableMult, Taylor, Halley, NewtonRaphson, None };

struct Plan {
  // None stays in place for widths outside 1 to 32 and for unsupported methods; decomposeRoot
  // refuses such a plan before it builds anything.
  Datapath datapath = Datapath::None;
  const char* name = "";
  // When set, normalise must run before the datapath and finalScaling after it, with the datapath
  // handing back an unrounded word that still has guard bits.
  bool normalise = false;
};

// The datapath decompose builds for a w-bit input, as the dispatch tables
// of the two cores give it.
Plan planFor(const RootCore& c, int w) {
  Plan p;
  const bool inverse = c.root == Root::Inverse;
  if (w < 1 || w > 32) return p;
  // Wide inputs that may lie anywhere are first shifted into [1, 2), the range the wide datapaths
  // approximate. Up to 16 bits the tables cover the whole input range directly, so no shift is
  // needed.
  p.normalise = w > 16 && !c.inputInOneTwo;
  // The inverse root leaves the plain tables one bit earlier than the root: 11 bits give it a
  // bipartite datapath while the root still gets one full table. onOneTwoDatapath repeats these
  // limits and must change with them.
  if (w <= (inverse ? 10 : 11)) {
    p.datapath = Datapath::Tables;
    p.name = "tables";
  } else if (w <= 16) {
    p.datapath = c.inputInOneTwo ? Datapath::BipartiteOneTwo : Datapath::BipartiteGeneral;
    p.name = "multipartite tables";
  } else if (w <= 24) {
    p.datapath = Datapath::TableMult;
    p.name = "table and multiplication";
  } else if (inverse) {
    // Above 24 bits the inverse root ties method to range: [1, 2) is served by methods 1 and 2
    // alone, while a general input gets Newton-Raphson whatever the method says. The root below
    // lets the method decide for both ranges.
    if (c.inputInOneTwo && c.method == 1) {
      p.datapath = Datapath::Taylor;
      p.name = "taylor";
    } else if (c.inputInOneTwo && c.method == 2) {
      p.datapath = Datapath::Halley;
      p.name = "halley";
    } else if (!c.inputInOneTwo) {
      p.datapath = Datapath::NewtonRaphson;
      p.name = "multipartite table + newton-raphson";
    }
  } else if (c.method == 0) {
    p.datapath = Datapath::NewtonRaphson;
    p.name = "multipartite tables + newton-rapshon";
  } else if (c.method == 1) {
    p.datapath = Datapath::Taylor;
    p.name = "taylor";
  } else if (c.method == 2) {
    p.datapath = Datapath::Halley;
    p.name = "halley";
  }
  return p;
}

// The datapaths for x in [1, 2) begin past the tables.
bool onOneTwoDatapath(const RootCore& c, int w) {
  // Used twice, so that model and hardware agree: rootFunction marks results outside [1, 2) as
  // don't-cares, and decomposeRoot insists on the matching formats.
  return c.inputInOneTwo && w > (c.root == Root::Inverse ? 10 : 11);
}

// ---------------------------------------------------------------- building

// The model, the enable and the formats every builder call of a datapath
// uses.
struct Build {
  Root root;
  CModel* model;
  std::string base;
  Signal* en;
  int W, F, I, Wo, Fo, Io;
  vorsk::Type* outType;

  bool inverse() const { return root == Root::Inverse; }
  vorsk::Type* T(int w, int f, bool s) const { return model->newType(mqx::Format::fixed(w, f, s)); }
  vorsk::Type* U(int w) const { return T(w, 0, false); }
  Signal* cst(vorsk::Type* type, const mpz_class& value, const std::string& name) const {
    return constant(model, type, patternOf(value), name, base);
  }
  // Word i belongs to address i. Where an address is a concatenation, its first field is the most
  // significant, so the word loops run over that field on the outside.
  Signal* tab(Signal* address, const std::vector<simulation::MPZ>& words, vorsk::Type* type,
              const std::string& name) const {
    return table(address, words, type, en, name, true);
  }
  // The code of the largest output, all ones.
  mpz_class allOnes() const { return (mpz_class(1) << Wo) - 1; }
};

int widthOf(Signal* s) { return mqx::Format::of(s->getType()).w; }
int fractionOf(Signal* s) { return mqx::Format::of(s->getType()).f; }

// The exponent's parity and the shift that lines the result up with the
// output, from the normalisation stage.
struct Normalised {
  Signal* x = nullptr;
  // One when the exponent of the input is odd. The root of the leftover factor 2 is then applied
  // by finalScaling through a multiplication with 1/sqrt(2).
  Signal* parity = nullptr;
  // A signed right-shift count; a negative value means that the result lies above the output range
  // and has to saturate.
  Signal* shiftOutVal = nullptr;
};

// A signed or unsigned type wide enough for the constant v of a shift
// computation, at least `width` bits.
vorsk::Type* exponentConstantType(const Build& b, long v, bool asSigned, int width) {
  // The type is sized from Io but also has to hold Io - 1, whose magnitude is the larger one when
  // Io is negative; the extra bit leaves room for that, and a signed type gets one more for its
  // sign.
  const int bits = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(v < 0 ? -v : v))) + 1;
  return b.T(std::max(bits + (asSigned ? 1 : 0), width), 0, asSigned);
}

// Writes the input as x 2^E with x in [1, 2) and turns E into a shift count for the output. The
// root of x itself is left to the datapath between this stage and finalScaling, which uses the
// parity and the count returned here.
Normalised normalise(const Build& b, Signal* xFxp) {
  Normalised n;
  const bool inverse = b.inverse();
  Signal* leadingZeros = lzc(xFxp, b.en, "leadingZeros");
  const int lzWidth = widthOf(leadingZeros);
  // The constant I - 1 is signed where it is negative, so that the
  // exponent of an input without integer bits keeps its sign.
  const long iMinusOne = b.I - 1;
  const int magnitudeBits =
      static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(iMinusOne < 0 ? -iMinusOne : iMinusOne)));
  vorsk::Type* shiftType = b.T(std::max(magnitudeBits + 1, lzWidth), 0, iMinusOne <= 0);
  Signal* shiftConstant = b.cst(shiftType, mpz_class(iMinusOne), "shiftConstant");
  // E = I - 1 - leadingZeros. With a (20,10) input, 5.0 has its leading one at bit 12, so 7
  // leading zeros and E = 9 - 7 = 2, matching 5 = 1.25 * 4.
  Signal* inExponent = sub(shiftConstant, leadingZeros, b.en, "inExponent");
  const bool oddConstant = (iMinusOne % 2) != 0;
  Signal* parity = lsbU(leadingZeros, inverse ? "parityOdd" : "parityOddOriginal");
  // E is odd when exactly one of I - 1 and leadingZeros is odd, so an odd I - 1 flips the low bit.
  // In the example with I - 1 = 9 and 7 zeros, the bit 1 becomes 0 and E = 2 is even.
  if (oddConstant) parity = inv(parity, b.en, inverse ? "parityOddInv" : "parityOddOriginalInv");
  n.parity = parity;
  // Halving only moves the binary point: the low bit of E becomes a fraction bit, and dropping it
  // later gives E/2 rounded down, for negative E as well.
  Signal* outExponentFxp = mul2si(inExponent, -1, "outExponentFxp");
  const int half = widthOf(outExponentFxp) - 1;
  if (inverse) {
    Signal* outExponent = rangeS(outExponentFxp, b.T(half, 0, true), false, "outExponent");
    vorsk::Type* ct = exponentConstantType(b, b.Io, true, half);
    Signal* msbo = b.cst(ct, mpz_class(b.Io - 1), "msbo");
    Signal* msbop1 = b.cst(ct, mpz_class(b.Io), "msbop1");
    Signal* msboCst = mux(msbo, msbop1, parity, b.en, "msboCst");
    // For E = 2k the count is k + Io - 1, for E = 2k + 1 it is k + Io. The odd case needs one more
    // because its mantissa, 1/sqrt(2x), lies below 1 and is handed to the shifter doubled.
    n.shiftOutVal = add(outExponent, msboCst, b.en, "shiftOutVal");
  } else {
    Signal* ulpOutExponentFxp = ulp(outExponentFxp, "ulpOutExponentFxp");
    // For the root an odd E = 2k + 1 is rounded up instead: k + 1/2 plus the unit 1/2 gives k + 1.
    // The mantissa is then sqrt(x)/sqrt(2), so one constant 1/sqrt(2) serves both cores.
    Signal* oddSum = add(outExponentFxp, ulpOutExponentFxp, b.en, "outExponentOdd");
    Signal* outExponentOdd = rangeS(oddSum, b.T(half, 0, true), false, "outExponentOdd");
    Signal* outExponentEven = rangeS(outExponentFxp, b.T(half, 0, true), false, "outExponentEven");
    Signal* outputExponent = mux(outExponentEven, outExponentOdd, parity, b.en, "outputExponent");
    Signal* msbo = b.cst(exponentConstantType(b, b.Io, true, half), mpz_class(b.Io - 1), "msbo");
    // A larger exponent means a smaller right shift. With Io = 4 and E = 5 the exponent of the
    // result is 3 and the count 3 - 3 = 0: the leading bit stays at the top of the output.
    n.shiftOutVal = sub(msbo, outputExponent, b.en, "shiftOutVal");
  }
  Signal* xLeftShift = leftShift(xFxp, leadingZeros, lzWidth, b.en, "xLeftShift");
  // The shift has brought the leading one to the top bit, so W - 1 fraction bits make the word a
  // number in [1, 2). An input of 0 has no leading one; decomposeRoot replaces its result at the
  // end.
  n.x = reinterpret(xLeftShift, b.T(b.W, b.W - 1, false), "x");
  return n;
}

// Steps shared by both final scaling stages: the shift of the selected
// word, the rounding and the saturation.
Signal* shiftRoundSaturate(const Build& b, Signal* shifterInData, Signal* shiftOutValUpdated) {
  // The sign bit of the count. When it is set, the unsigned reading passed to the shifter is
  // meaningless, which does no harm because the final OR forces the output to ones.
  Signal* sat = msbU(shiftOutValUpdated, "sat");
  Signal* shifterInValue = reinterpret(shiftOutValUpdated, b.U(widthOf(shiftOutValUpdated)), "shifterInValue");
  Signal* shifted =
      rightShiftNoSticky(shifterInData, shifterInValue, widthOf(shifterInValue), b.en, "xRightShiftFinal");
  // The shifted word is one bit wider than the output, and that bit sits below the output's last
  // place. Adding one unit of this word therefore adds half an output unit, and the cut that
  // follows rounds to nearest with ties upward.
  Signal* xRightShiftFinal = reinterpret(shifted, b.T(b.Wo + 1, b.Fo + 1, false), "xRightShiftFinal");
  Signal* roundCst = ulp(xRightShiftFinal, "roundCst");
  Signal* resultFinalPostRnd = add(xRightShiftFinal, roundCst, b.en, "resultFinalPostRnd");
  Signal* resultFinalPreSat = rangeS(resultFinalPostRnd, b.outType, false, "resultFinalPreSat");
  // This bit has the weight 2^Io, just above the output range. It catches a carry from the
  // rounding, as when a word of ones is rounded up.
  Signal* ovfPostRnd = rangeS(resultFinalPostRnd, b.T(1, b.Fo - b.Wo, false), true, "ovfPostRnd");
  Signal* satOrOvfPostRnd = Or(sat, ovfPostRnd, b.en, "satOrOvfPostRnd");
  // Sign extension turns the one-bit flag into a full word of ones, so the OR yields the largest
  // code on saturation and leaves the result alone otherwise.
  return Or(resultFinalPreSat, CastSigned(satOrOvfPostRnd), b.en, "resultFinal");
}

// Chooses between the datapath's word r and r/sqrt(2) by the parity, takes the slice whose leading
// one is on top, and corrects the shift count when that slice was moved up by one place. Rounding
// happens once, after the shift.
Signal* finalScaling(const Build& b, const Normalised& n, Signal* r) {
  Real c(10 * (b.F + b.I) + 2);
  mpfr_sqrt_ui(c, 2, MPFR_RNDN);
  mpfr_ui_div(c, 1, c, MPFR_RNDN);
  // 1/sqrt(2) with Wo + 2 fraction bits; for Wo = 8 the word is 724, from 724.08. Being below 1,
  // it needs no integer bit.
  mpfr_mul_2si(c, c, b.Wo + 2, MPFR_RNDN);
  Signal* P = n.parity;
  if (b.inverse()) {
    Signal* constantISqrt2 = b.cst(b.T(b.Wo + 2, b.Wo + 2, false), nearestInteger(c), "constantISqrt2");
    Signal* finalMult = mult(constantISqrt2, r, b.en, "finalMult");
    Signal* finalMultLSBRange = rangeS(finalMult, b.T(b.Wo + 1, b.Wo + 1, false), false, "finalMultLSBRange");
    // The integer bit of r. For the inverse root it is set only when r has reached 1, as for x =
    // 1; otherwise the leading one is a place lower.
    Signal* invNegShiftEven = msbU(r, "invNegShiftEven");
    Signal* negShiftEven = inv(invNegShiftEven, b.en, "negShiftEven");
    Signal* invParityOdd = inv(P, b.en, "invParityOdd");
    Signal* evenAndLeadingZero = And(invParityOdd, negShiftEven, b.en, "evenAndLeadingZero");
    // An even exponent with r below 1 takes the slice that starts one place lower, which doubles
    // the word, so the shift grows by one to compensate. In the odd case normalise has already
    // counted that place.
    Signal* shiftOutValUpdated = add(n.shiftOutVal, evenAndLeadingZero, b.en, "shiftOutValUpdated");
    Signal* resultBottomBits = rangeS(r, b.T(b.Wo + 1, b.Wo + 1, false), true, "resultBottomBits");
    Signal* resultUpperRange = rangeS(r, b.T(b.Wo + 1, b.Wo, false), true, "resultUpperRange");
    Signal* select = conc(negShiftEven, P, "negShiftEvenParityOdd");
    // The select is 2 negShiftEven + parity. Entries 1 and 3 are equal because with odd parity the
    // scaled product is used whatever the top bit of r says.
    Signal* shifterInData =
        mux(resultUpperRange, finalMultLSBRange, resultBottomBits, finalMultLSBRange, select, b.en, "shifterInData");
    return shiftRoundSaturate(b, shifterInData, shiftOutValUpdated);
  }
  Signal* constantSqrt2 = b.cst(b.T(b.Wo + 2, b.Wo + 2, false), nearestInteger(c), "constantSqrt2");
  Signal* finalMult = mult(constantSqrt2, r, b.en, "finalMult");
  Signal* finalMultLSBRange = rangeS(finalMult, b.T(b.Wo + 1, b.Wo, false), false, "finalMultLSBRange");
  Signal* invNegShiftEven = msbU(r, "invNegShiftEven");
  Signal* negShiftEven = inv(invNegShiftEven, b.en, "negShiftEven");
  // The integer bit of r/sqrt(2), inverted: a product below 1 has to be read one place lower, just
  // as r is in the even case.
  Signal* negShiftOdd = inv(rangeS(finalMultLSBRange, b.U(1), false, "negShiftOdd"), b.en, "negShiftOdd");
  Signal* invParityOddOriginal = inv(P, b.en, "invParityOddOriginal");
  Signal* evenUpdate = And(invParityOddOriginal, negShiftEven, b.en, "EvenBranchAndNegUpdate");
  Signal* oddUpdate = And(P, negShiftOdd, b.en, "OddBranchAndNegUpdate");
  // At most one of the two terms can be set, since they require opposite parities. The same bit
  // selects the finer slice and raises the shift count, and the two uses must stay together or the
  // result is off by a factor of 2.
  Signal* shiftUpdateValue = Or(oddUpdate, evenUpdate, b.en, "shiftUpdateValue");
  Signal* select = conc(shiftUpdateValue, P, "negShiftEvenParityOdd");
  Signal* finalMultBottomBitsFine =
      rangeSE(finalMult, b.T(b.Wo + 1, b.Wo + 1, false), b.en, "finalMultBottomBits", false, true);
  Signal* resultBottomBits = rangeSE(r, b.T(b.Wo + 1, b.Wo + 1, false), b.en, "resultBottomBits", true, true);
  Signal* finalMultBottomBits =
      rangeSE(finalMult, b.T(b.Wo + 1, b.Wo, false), b.en, "finalMultBottomBits", false, true);
  Signal* resultUpperRange = rangeSE(r, b.T(b.Wo + 1, b.Wo, false), b.en, "resultUpperRange", true, true);
  // Index 2 shiftUpdateValue + parity: 0 takes r, 1 the product, 2 and 3 the same two with one
  // more fraction bit and without the integer bit.
  Signal* shifterInData = mux(resultUpperRange, finalMultBottomBits, resultBottomBits, finalMultBottomBitsFine, select,
                              b.en, "shifterInData");
  Signal* shiftOutValUpdated = add(n.shiftOutVal, shiftUpdateValue, b.en, "shiftOutValUpdated");
  return shiftRoundSaturate(b, shifterInData, shiftOutValUpdated);
}

// ---------------------------------------------------------------- tables

std::vector<simulation::MPZ> directWords(const Build& b) {
  std::vector<simulation::MPZ> words;
  // The precision of r is part of the table's definition: an inverse root is rounded to W bits
  // first and then to Fo fraction bits, so changing it can change single words.
  Real bound(30), v(b.W + 2), r(b.inverse() ? b.W : 1000), scaled(1100);
  mpfr_set_z(bound, b.allOnes().get_mpz_t(), MPFR_RNDN);
  mpfr_mul_2si(bound, bound, -b.Fo, MPFR_RNDN);
  const long count = 1L << b.W;
  for (long i = 0; i < count; ++i) {
    setScaled(v, i, -b.F);
    rootOf(b.root, r, v);
    mpz_class word;
    // The inverse root of 0 and roots above the largest output take the code of all ones. The min
    // below also covers a root that lies under the bound but rounds past the last code.
    if ((b.inverse() && i == 0) || mpfr_greater_p(r, bound)) {
      word = b.allOnes();
    } else {
      mpfr_mul_2si(scaled, r, b.Fo, MPFR_RNDN);
      word = std::min(nearestInteger(scaled), b.allOnes());
    }
    words.push_back(patternOf(word));
  }
  return words;
}

Signal* buildTables(const Build& b, Signal* x) {
  // The input bits are the address and the words are final results, already rounded and saturated,
  // so no arithmetic follows. Word 0 settles x = 0 here.
  return b.tab(x, directWords(b), b.outType, b.inverse() ? "inverseSQRTTable" : "sqrtTable");
}

// ---------------------------------------------------------------- bipartite for [1, 2)

Signal* buildBipartiteOneTwo(const Build& b, Signal* x, const Split& s) {
  const int W = b.W;
  // Bit W - 1 is the integer bit, known to be 1 in [1, 2), so the fields start below it. For the
  // inverse root at W = 16 the split is 5, 5, 5: x0 is bits 14 to 10, x1 bits 9 to 5, x2 bits 4 to
  // 0.
  Signal* x0 = range(x, W - 2, W - s.s0 - 1, b.U(s.s0), "x0");
  Signal* x1 = range(x, W - s.s0 - 2, s.s2, b.U(s.s1), "x1");
  Signal* x2 = range(x, s.s2 - 1, 0, b.U(s.s2), "x2");
  Signal* a0Addr = conc(x0, x1, "a0Addr");
  Signal* x2Msb = of(x2, s.s2 - 1, "x2_msb");
  Signal* x2Short = range(x2, s.s2 - 2, 0, b.U(s.s2 - 1), "x2_short");
  // Folds the upper half of x2 onto the lower, because distances from the middle are symmetric.
  // With five bits, x2 = 20 has its top bit set and its low bits 0100 become 1011, or 11 = 31 -
  // 20, so half the words suffice.
  Signal* x2Xored = Xor(x2Short, CastSigned(x2Msb), b.en, "x2_xored");
  Signal* a1Addr = conc(x0, x2Xored, "a1Addr");

  const mpfr_prec_t precision = b.inverse() ? W + 1 : 10 * W;
  Real delta(10 * W), mu(10 * W), t(10 * W);
  setScaled(delta, 1, -(s.s0 + s.s1 + 1));
  setScaled(t, 1, -W);
  // delta is the middle of the x2 range measured from its start. For W = 16 and a 5, 5, 5 split it
  // is 2^-11 - 2^-16, that is 15.5 steps of 2^-15, halfway between x2 = 0 and 31.
  mpfr_sub(delta, delta, t, MPFR_RNDN);
  setScaled(mu, 1, -(s.s0 + 1));
  setScaled(t, 1, -(s.s0 + s.s1 + 1));
  // mu is likewise the middle of the x1 range; the slope is taken there, as one slope has to serve
  // the whole x0 interval.
  mpfr_sub(mu, mu, t, MPFR_RNDN);

  std::vector<simulation::MPZ> a0Words, a1Words;
  Real p(10 * W + 8), r(precision), slope(b.inverse() ? W + 6 : 10 * W), d(10 * W + 8);
  for (long i = 0; i < (1L << s.s0); ++i)
    for (long j = 0; j < (1L << s.s1); ++j) {
      setScaled(p, (1L << (s.s0 + s.s1)) + (i << s.s1) + j, -(s.s0 + s.s1));
      mpfr_add(p, p, delta, MPFR_RNDN);
      rootOf(b.root, r, p);
      // Words carry W + 1 fraction bits, two more than the output, so that the rounding of the
      // tables stays small beside the last output bit.
      mpfr_mul_2si(r, r, W + 1, MPFR_RNDN);
      a0Words.push_back(patternOf(nearestInteger(r)));
    }
  for (long i = 0; i < (1L << s.s0); ++i)
    for (long k = 0; k < (1L << (s.s2 - 1)); ++k) {
      Real base(W + 1);
      setScaled(p, (1L << s.s0) + i, -s.s0);
      mpfr_add(p, p, mu, MPFR_RNDN);
      mpfr_add(p, p, delta, MPFR_RNDN);
      mpfr_set(base, p, MPFR_RNDN);
      halfSlope(b.root, slope, base);
      // The inverse root falls: -slope (k 2^-(W-1) - delta); the root rises:
      // slope (delta - k 2^-(W-1)). Both are positive magnitudes.
      setScaled(d, k, -(W - 1));
      mpfr_sub(d, delta, d, MPFR_RNDN);
      mpfr_mul(slope, slope, d, MPFR_RNDN);
      mpfr_mul_2si(slope, slope, W + 1, MPFR_RNDN);
      a1Words.push_back(patternOf(nearestInteger(slope)));
    }
  Signal* a0Table = b.tab(a0Addr, a0Words, b.T(W + 2, W + 1, false), "a0Table");
  Signal* a1Table = b.tab(a1Addr, a1Words, b.T(s.s2 + 2, W + 1, false), "a1Table");
  // A zero on top keeps the magnitude positive until the XOR. Inverting all bits of v gives -v -
  // 1, which spares an adder for the negation.
  Signal* a1TableOutSxt = conc(zero(b.model, "", b.base), a1Table, "a1TableOutSxt");
  // The correction is negated where x2 lies on the far side of its middle:
  // above it for the inverse root, below it for the root.
  Signal* flip = b.inverse() ? x2Msb : inv(x2Msb, b.en, "inv_x2_msb");
  Signal* a1TableOutXored = Xor(a1TableOutSxt, CastSigned(flip), b.en, "a1TableOut_xored");
  // The low s2 + 2 bits are enough: a slope of at most 1/2 times delta, in units of 2^-(W+1), does
  // not exceed 2^s2, so the top kept bit acts as the sign.
  Signal* a1Signed = range(a1TableOutXored, s.s2 + 1, 0, b.T(s.s2 + 2, W + 1, true), "a1TableOut_xored_rintrpr");
  Signal* a0AddA1Xored = add(a0Table, a1Signed, b.en, "a0AddA1Xored");
  // The constant 2 in units of 2^-(W+1) is 2^-W, half of the output's last place; the range below
  // then drops the two guard bits.
  Signal* roundConstant = b.cst(b.T(W + 2, W + 1, false), 2, "roundConstant");
  Signal* resultInt = add(a0AddA1Xored, roundConstant, b.en, "resultInt");
  return range(resultInt, W + 1, 2, b.outType, "result");
}

// ---------------------------------------------------------------- general bipartite

struct GeneralWords {
  std::vector<simulation::MPZ> combined;
  int a1Bits = 0;
  // Starts true and is cleared by the first interval whose root fits the output; when it survives,
  // the datapath collapses to a constant.
  bool everyA0Saturated = true;
};

// Computes, for each interval given by x0 and x1, the root at its middle and the slope there, and
// packs both into one word with the slope above the a0 field. Unlike the [1, 2) datapath, the
// slope goes to a multiplier and not into a table of products.
GeneralWords generalWords(const Build& b, const Split& s, int a0Field) {
  GeneralWords g;
  const mpfr_prec_t precision = 10 * b.W;
  Real delta(precision), t(precision), p(precision), a(precision);
  setScaled(delta, 1, s.s2 - b.F - 1);
  setScaled(t, 1, -b.F - 1);
  // The middle of the x2 range, (2^s2 - 1) 2^(-F-1). It is above 0 for s2 >= 1, so the first
  // interval is evaluated at a positive p and its inverse root is finite.
  mpfr_sub(delta, delta, t, MPFR_RNDN);
  const mpz_class limit = mpz_class(1) << (b.Wo + 2);
  // Since the three fields add up to W, this is Fo + s2 - s0. For W = 16, Fo = 8 and a 5, 5, 6
  // split it is 9. buildBipartiteGeneral uses the same expression to place the binary point, so
  // the two must agree.
  const int a1Scale = b.Fo + 2 * s.s2 + s.s1 - b.W;
  std::vector<mpz_class> a0s, a1s;
  mpz_class largest = 0;
  for (long i = 0; i < (1L << s.s0); ++i)
    for (long j = 0; j < (1L << s.s1); ++j) {
      setScaled(p, (i << s.s1) + j, b.I - s.s0 - s.s1);
      mpfr_add(p, p, delta, MPFR_RNDN);
      rootOf(b.root, a, p);
      mpfr_mul_2si(a, a, b.Fo + 2, MPFR_RNDN);
      mpz_class a0 = nearestInteger(a);
      const bool saturated = a0 >= limit;
      // A clipped a0 lies a quarter unit below the end of the output range, and the rounding
      // constant of half a unit then carries it into the overflow bit, which saturates the output.
      // The slope is set to 0 so that the product cannot pull the sum down again.
      if (saturated) a0 = limit - 1;
      halfSlope(b.root, a, p);
      mpfr_mul_2si(a, a, a1Scale, MPFR_RNDN);
      mpz_class a1 = nearestInteger(a);
      if (saturated || a1 >= limit) a1 = 0;
      g.everyA0Saturated = g.everyA0Saturated && saturated;
      largest = std::max(largest, a1);
      a0s.push_back(a0);
      a1s.push_back(a1);
    }
  // The slope field is made just wide enough for the largest slope. A length of 0 means that the
  // slopes all rounded to zero.
  g.a1Bits = static_cast<int>(bitLength(largest).get_ui());
  for (std::size_t k = 0; k < a0s.size(); ++k) g.combined.push_back(patternOf((a1s[k] << a0Field) + a0s[k]));
  return g;
}

// Rounded and saturated roots for the inputs below 2^e, where the curve bends too much for one
// straight line per interval. With e = W it becomes a table of the complete function.
std::vector<simulation::MPZ> smallInputWords(const Build& b, int e) {
  std::vector<simulation::MPZ> words;
  Real v(b.W + 2), r(10 * b.W);
  for (long i = 0; i < (1L << e); ++i) {
    setScaled(v, i, -b.F);
    rootOf(b.root, r, v);
    mpfr_mul_2si(r, r, b.Fo, MPFR_RNDN);
    mpz_class word = b.inverse() && i == 0 ? b.allOnes() : nearestInteger(r);
    if (word > b.allOnes()) word = b.allOnes();
    words.push_back(patternOf(word));
  }
  return words;
}

// Computes a0 plus slope times distance from the middle of x2, rounds and saturates, and swaps in
// a table word when the input is below 2^e. The value e comes from method16Error, which must
// describe the same split and the same word grids as used here.
Signal* buildBipartiteGeneral(const Build& b, Signal* x, const Split& s, int e) {
  const int W = b.W;
  Signal* x0 = range(x, W - 1, W - s.s0, b.U(s.s0), "x0");
  Signal* x1 = range(x, W - s.s0 - 1, s.s2, b.U(s.s1), "x1");
  Signal* x2 = range(x, s.s2 - 1, 0, b.T(s.s2, b.F, false), "x2");
  Signal* tableAddr = conc(x0, x1, "tableAddr");
  // The a0 field holds a0 of up to Wo + 2 bits even where the output is
  // wider than the input, so that a0 never spills into the slope.
  const int a0Field = std::max(W, b.Wo) + 2;
  GeneralWords g = generalWords(b, s, a0Field);
  if (g.everyA0Saturated) {
    // Every output saturates.
    return b.cst(b.outType, b.allOnes(), "result");
  }
  // Slopes that all round to zero still leave a0: the slope field keeps one
  // bit of zeros.
  const int a1Bits = std::max(g.a1Bits, 1);
  Signal* a0a1TableOut = b.tab(tableAddr, g.combined, b.U(a1Bits + a0Field), "a0a1TableOut");
  const int a1Scale = b.Fo + 2 * s.s2 + s.s1 - W;
  Signal* a1Table =
      range(a0a1TableOut, a1Bits + a0Field - 1, a0Field, b.T(a1Bits, a1Scale, false), "a1Table");
  Signal* a0Table = range(a0a1TableOut, a0Field - 1, 0, b.T(a0Field, b.Fo + 2, false), "a0Table");
  // Twice the middle of x2 as an integer, with one more fraction bit than x2: the middle lies half
  // a step between two codes and is exact only in this finer unit.
  Signal* delta2Cst = b.cst(b.T(s.s2 + 1, b.F + 1, false), (mpz_class(1) << s.s2) - 1, "delta2Cst");
  // The order of the operands carries the sign of the slope: the inverse root falls with x2 and
  // the root rises, so the stored slope can stay an unsigned magnitude.
  Signal* x2SubDelta2Full =
      b.inverse() ? sub(delta2Cst, x2, b.en, "x2SubDelta2Full") : sub(x2, delta2Cst, b.en, "x2SubDelta2Full");
  Signal* a1MultX2SubDelta2 = mult(a1Table, x2SubDelta2Full, b.en, "a1MultX2SubDelta2");
  Signal* resultFull = add(a0Table, a1MultX2SubDelta2, b.en, "resultFull");
  Signal* roundConstant = b.cst(b.T(1, b.Fo + 1, false), 1, "roundConstant");
  Signal* resultIntPreSaturate = add(resultFull, roundConstant, b.en, "resultIntPreSaturate");
  const int f = fractionOf(resultIntPreSaturate);
  // The index of the bit with weight 2^Io, counted from the last place of the sum. The width of
  // the sum depends on the slope field, so the index is derived from its format and not fixed.
  const int ovf = f - b.Fo + b.Wo;
  ZARN_ASSERT(ovf < widthOf(resultIntPreSaturate), "the rounded sum has the bit above the output range");
  Signal* ovfBit = of(resultIntPreSaturate, ovf, "ovfBit");
  // An overflow bit of 1 is spread over the word, so the slice taken below reads all ones; with 0
  // the sum passes unchanged.
  Signal* resultInt = Or(resultIntPreSaturate, CastSigned(ovfBit), b.en, "resultInt");
  Signal* resultIntR = reinterpret(resultInt, resultIntPreSaturate->getType(), "resultIntR");
  Signal* resultBranchCompute = range(resultIntR, ovf - 1, f - b.Fo, b.outType, "resultBranchCompute");
  // No input is left for the linear approximation, so the full table answers alone. This case also
  // has to leave before branchBits, which would have no bits.
  if (e >= W) return b.tab(x, smallInputWords(b, W), b.outType, "a2Table");
  Signal* a2Table = nullptr;
  // These bits are nonzero exactly when x >= 2^e. With e = 0 that leaves x = 0 as the one input
  // that gets the constant.
  Signal* branchBits = range(x, W - 1, e, b.U(W - e), "branchBits");
  if (e == 0) {
    // An address without bits: the single word.
    a2Table = b.cst(b.outType, b.inverse() ? b.allOnes() : mpz_class(0), "a2Table");
  } else {
    Signal* a2TableAddr = range(x, e - 1, 0, b.U(e), "a2TableAddr");
    a2Table = b.tab(a2TableAddr, smallInputWords(b, e), b.outType, "a2Table");
  }
  Signal* finalMuxSelect = OrR(branchBits, b.en, "finalMuxSelect");
  return mux(a2Table, resultBranchCompute, finalMuxSelect, b.en, "result");
}

// ---------------------------------------------------------------- table and multiplication

// c(y) of the table and multiplication at the precision of r: for the
// inverse root y^(-3/2) - 3 2^(-t-2) y^(-5/2) + 33 2^(-2t-6) y^(-7/2), for
// the root y^(-1/2) - 2^(-t-2) y^(-3/2) + 7 2^(-2t-6) y^(-5/2).
void tableMultCoefficient(Root root, mpfr_ptr r, mpfr_srcptr y, int t) {
  // The series moves the expansion point from the left end y of an interval to its middle y +
  // 2^(-t-1), with the last term tuned to second order, so the table can be addressed by the left
  // end. For y = 1 and t = 8 the inverse root's value is 1 - 3/1024 + 33/2^22.
  const mpfr_prec_t precision = mpfr_get_prec(r);
  Real s(precision), term(precision);
  mpfr_rec_sqrt(s, y, MPFR_RNDN);  // y^(-1/2)
  Real y1(precision);
  mpfr_ui_div(y1, 1, y, MPFR_RNDN);  // y^-1
  const bool inverse = root == Root::Inverse;
  // lead = y^(-1/2) or y^(-3/2)
  Real lead(precision);
  if (inverse)
    mpfr_mul(lead, s, y1, MPFR_RNDN);
  else
    mpfr_set(lead, s, MPFR_RNDN);
  mpfr_set(r, lead, MPFR_RNDN);
  mpfr_mul(term, lead, y1, MPFR_RNDN);
  mpfr_mul_ui(term, term, inverse ? 3 : 1, MPFR_RNDN);
  mpfr_mul_2si(term, term, -t - 2, MPFR_RNDN);
  mpfr_sub(r, r, term, MPFR_RNDN);
  // The third term is built again from lead, not from the previous term, which already holds the
  // factor 3 and the power of two.
  mpfr_mul(term, lead, y1, MPFR_RNDN);
  mpfr_mul(term, term, y1, MPFR_RNDN);
  mpfr_mul_ui(term, term, inverse ? 33 : 7, MPFR_RNDN);
  mpfr_mul_2si(term, term, -2 * t - 6, MPFR_RNDN);
  mpfr_add(r, r, term, MPFR_RNDN);
}

std::vector<simulation::MPZ> tableMultWords(const Build& b, int addressBits, int t, int scale) {
  std::vector<simulation::MPZ> words;
  Real y(10 * b.W), c(10 * b.W);
  for (long i = 0; i < (1L << addressBits); ++i) {
    // y runs over 1 + i 2^-addressBits, the left ends of the intervals in [1, 2). The result is
    // scaled by 2^scale, so scale is the number of fraction bits of the table's type.
    setScaled(y, (1L << addressBits) + i, -addressBits);
    tableMultCoefficient(b.root, c, y, t);
    mpfr_mul_2si(c, c, scale, MPFR_RNDN);
    words.push_back(patternOf(nearestInteger(c)));
  }
  return words;
}

// With y the middle of an interval and d = x - y, the inverse root is close to y^(-3/2) (y - d/2)
// and the root to y^(-1/2) (y + d/2). The bracket is formed from the bits of x almost without
// arithmetic, so one table and one multiplication give a first-order result.
Signal* buildTableMult(const Build& b, Signal* x, bool normalised) {
  const int W = b.W;
  const int u = W / 2;
  if (b.inverse()) {
    // x1 holds the integer bit and t fraction bits: t = u for [1, 2), u - 1
    // after the normalisation.
    const int t = normalised ? u - 1 : u;
    Signal* x1 = range(x, W - 1, W - t - 1, b.T(t + 1, t, false), "x1");
    Signal* xMp1 = of(x, W - t - 2, "x_mp1");
    Signal* negXMp1 = inv(xMp1, b.en, "neg_x_mp1");
    Signal* x2 = range(x, W - t - 3, 0, b.U(W - t - 2), "x2");
    Signal* negX2 = inv(x2, b.en, "neg_x2");
    // Let h = 2^(-t-1) be the weight of x_mp1. The bits spell x1 + h - (tail - h)/2: for x_mp1 = 0
    // they add h + h/2, for x_mp1 = 1 only h/2, and the inverted x2, now at half weight, supplies
    // h/2 minus half its value, short of one last place.
    Signal* xPrimeTmp = conc(x1, negXMp1, xMp1, negX2, "x_prime_tmp");
    Signal* xPrime = reinterpret(xPrimeTmp, b.T(W + 1, W, false), "x_prime");
    // The missing last place: inverting x2 gives its negative only up to one unit, and this
    // constant supplies that unit.
    Signal* xPrimeConstant = b.cst(b.T(W + 1, W, false), 1, "xPrimeConstant");
    Signal* xPrimeAdd = add(xPrime, xPrimeConstant, b.en, "x_prime_add");
    Signal* xPrimeAddShort = range(xPrimeAdd, widthOf(xPrimeAdd) - 2, 0, b.T(W + 1, W, false), "x_prime_add_short");
    Signal* addrTable = range(x1, t - 1, 0, b.U(t), "addrTable");
    // The coefficient's own t is the table's for [1, 2); after the
    // normalisation the series takes u - 1 with its constants 2^(-u-1) and
    // 2^(-2u-4), which is t = u - 1 in the same formula.
    const int scale = normalised ? W + 1 : W;
    Signal* cPrime = b.tab(addrTable, tableMultWords(b, t, t, scale), b.T(scale + 1, scale, false), "cPrimeTableOut");
    Signal* resultFull = mult(xPrimeAddShort, cPrime, b.en, "resultFull");
    const int w = widthOf(resultFull);
    // The product of two numbers with one integer bit has two; the result does not reach 2, so the
    // top bit is skipped. Two guard bits beyond W - 1 fraction bits are kept for finalScaling.
    if (normalised) return range(resultFull, w - 2, w - W - 3, b.T(W + 2, W + 1, false), "result");
    Signal* resultFullShort = range(resultFull, w - 2, w - W - 2, b.T(b.F + b.I + 1, b.F + 1, false), "resultFullShort");
    Signal* roundConstant = b.cst(b.T(b.F + b.I + 1, b.F + 1, false), 1, "roundConstant");
    Signal* resultFullShortRnd = add(resultFullShort, roundConstant, b.en, "resultFullShortRnd");
    const int w2 = widthOf(resultFullShortRnd);
    // Drops the carry bit of the addition at the top and the guard bit at the bottom, leaving W
    // bits.
    return range(resultFullShortRnd, w2 - 2, w2 - W - 1, b.T(b.F + b.I, b.F, false), "resultFullShortRndShort");
  }
  Signal* x1 = range(x, W - 1, W - u - 1, b.T(u + 1, u, false), "x1");
  Signal* xMp1 = of(x, W - u - 2, "x_mp1");
  Signal* negXMp1 = inv(xMp1, b.en, "neg_x_mp1");
  Signal* x2 = range(x, W - u - 3, 0, b.U(W - u - 2), "x2");
  // The root adds half the distance instead of subtracting it. With h the weight of x_mp1, the
  // pair x_mp1 and its inverse adds h/2 for 0 and h for 1, and x2 follows at half weight; no
  // inversion of x2 and so no correcting unit is needed.
  Signal* xPrimeTmp = conc(x1, xMp1, negXMp1, x2, "x_prime_tmp");
  Signal* xPrime = reinterpret(xPrimeTmp, b.T(W + 1, W, false), "x_prime");
  Signal* addrTable = range(x1, u - 1, 0, b.U(u), "addrTable");
  const int scale = normalised ? W + 1 : W;
  Signal* cPrime = b.tab(addrTable, tableMultWords(b, u, u, scale), b.T(scale + 1, scale, false), "cPrimeTableOut");
  Signal* resultFull = mult(xPrime, cPrime, b.en, "resultFull");
  if (normalised) {
    const int w = widthOf(resultFull);
    return range(resultFull, w - 2, w - W - 3, b.T(W + 2, W + 1, false), "result");
  }
  Signal* resultFullShort = rangeS(resultFull, b.T(b.Wo + 1, b.Fo + 1, false), false, "resultFullShort");
  // The word has one fraction bit more than the output, so its unit is half an output unit and the
  // addition rounds to nearest.
  Signal* ulpResultFullShort = ulp(resultFullShort, "ulpResultFullShort");
  Signal* resultFullShortRnd = add(resultFullShort, ulpResultFullShort, b.en, "resultFullShortRnd");
  return rangeS(resultFullShortRnd, b.outType, false, "result");
}

// ---------------------------------------------------------------- taylor

// x^ of the Taylor datapaths: word i is 1/(1 + i 2^-k) rounded down to k + 1
// fraction bits.
std::vector<mpz_class> reciprocalEstimates(int k, mpfr_prec_t precision) {
  std::vector<mpz_class> words;
  Real y(precision);
  for (long i = 0; i < (1L << k); ++i) {
    setScaled(y, (1L << k) + i, -k);
    mpfr_ui_div(y, 1, y, MPFR_RNDN);
    mpfr_mul_2si(y, y, k + 1, MPFR_RNDN);
    mpz_class word;
    mpfr_get_z(word.get_mpz_t(), y, MPFR_RNDD);
    words.push_back(word);
  }
  return words;
}

std::vector<simulation::MPZ> patterns(const std::vector<mpz_class>& words) {
  std::vector<simulation::MPZ> out;
  for (const mpz_class& w : words) out.push_back(patternOf(w));
  return out;
}

// Multiplies x by a short reciprocal estimate x^ to get 1 + A with a tiny A. Then 1/sqrt(x) =
// sqrt(x^) (1 + A)^(-1/2) and sqrt(x) = (1 + A)^(1/2) / sqrt(x^): the first factors come from
// mTableOut, the others are short series in A called B.
Signal* buildTaylor(const Build& b, Signal* x, bool normalised) {
  const int W = b.W;
  // k is the address width, and A is handled in groups of k bits. W = 32 gives k = 9 and 36
  // fraction bits in A.
  const int k = (W + 7) / 4;
  const bool inverse = b.inverse();
  Signal* upper = range(x, W - 2, W - k - 1, b.U(k), "xFractionUpperKBits");
  const std::vector<mpz_class> xHat = reciprocalEstimates(k, 10 * W);
  std::vector<simulation::MPZ> mWords;
  {
    Real v(10 * W);
    for (const mpz_class& h : xHat) {
      mpfr_set_z_2exp(v, h.get_mpz_t(), -(k + 1), MPFR_RNDN);
      // sqrt(x^) for the inverse root, 1/sqrt(x^) for the root.
      if (inverse)
        mpfr_sqrt(v, v, MPFR_RNDN);
      else
        mpfr_rec_sqrt(v, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, 4 * k, MPFR_RNDN);
      mWords.push_back(patternOf(nearestInteger(v)));
    }
  }
  Signal* xHatTableOut = b.tab(upper, patterns(xHat), b.T(k + 2, k + 1, false), "xHatTableOut");
  Signal* mTableOut = b.tab(upper, mWords, b.T(4 * k + 1, 4 * k, false), "mTableOut");
  Signal* xMulXHat = mult(x, xHatTableOut, b.en, "xMulXHat");
  const mqx::Format pf = mqx::Format::of(xMulXHat->getType());
  // x x^ is below 2, so the top bit of the product is always 0 and is removed before the
  // subtraction.
  Signal* xMulXHatShort = rangeS(xMulXHat, b.T(pf.w - 1, pf.f, false), false, "xMulXHatShort");
  Signal* constOne = b.cst(b.U(1), 1, "constOne");
  Signal* aFull = sub(xMulXHatShort, constOne, b.en, "aFull");
  Signal* a = rangeS(aFull, b.T(4 * k + 1, 4 * k, true), false, "a");
  Signal* B = nullptr;
  if (inverse) {
    // B = 1 - A/2 + 3A^2/8 - 5A^3/16 with A^2 as A2^2 + 2 A2 A3 and A^3 as
    // A2 times the top of that.
    Signal* a2 = range(a, 3 * k, 2 * k, b.T(k + 1, 0, true), "a2");
    Signal* a3 = range(a, 2 * k - 1, k, b.U(k), "a3");
    Signal* aShifted = reinterpret(a, b.T(4 * k + 1, 4 * k + 1, true), "aShifted");
    // Reading a3 with k - 1 fraction bits instead of k doubles it, which gives the 2 A3 of the
    // square without an adder or a shifter.
    Signal* a3Shifted = reinterpret(a3, b.T(k, k - 1, false), "a3Shifted");
    Signal* a2AddA3Shifted = add(a2, a3Shifted, b.en, "a2AddA3Shifted");
    Signal* bOne = mult(a2, a2AddA3Shifted, b.en, "bOne");
    const mqx::Format bf = mqx::Format::of(bOne->getType());
    // A2 is taken as an integer, so bOne is A^2 scaled by 2^(4k). Reading it with 4k + 3 and 4k +
    // 2 more fraction bits gives A^2/8 and A^2/4, whose sum is 3 A^2/8.
    Signal* bOneReint = reinterpret(bOne, b.T(bf.w, bf.f + 4 * k + 3, true), "bOneReint");
    Signal* bOneReintShifted = reinterpret(bOne, b.T(bf.w, bf.f + 4 * k + 2, true), "bOneReintShifted");
    Signal* term2 = add(bOneReint, bOneReintShifted, b.en, "term2");
    // The top of A2 (A2 + 2 A3) in units of 2^(4k) 2^k, as an integer.
    Signal* bOneShortValue = rangeS(bOne, b.T(k + 2, -k, true), false, "bOneShort");
    Signal* bOneShort = reinterpret(bOneShortValue, b.T(k + 2, 0, true), "bOneShort");
    Signal* a2MultbOneShort = mult(a2, bOneShort, b.en, "a2MultbOneShort");
    const mqx::Format cf = mqx::Format::of(a2MultbOneShort->getType());
    // The product stands for A^3 scaled by 2^(5k). The two readings are A^3/16 and A^3/4 = 4
    // A^3/16, together 5 A^3/16.
    Signal* t3a = reinterpret(a2MultbOneShort, b.T(cf.w, cf.f + 5 * k + 4, true), "a2MultbOneShortReint");
    Signal* t3b = reinterpret(a2MultbOneShort, b.T(cf.w, cf.f + 5 * k + 2, true), "a2MultbOneShortReintShifted");
    Signal* term3 = add(t3a, t3b, b.en, "term3");
    Signal* t0Subt1 = sub(constOne, aShifted, b.en, "t0Subt1");
    Signal* t0Subt1Addt2 = add(t0Subt1, term2, b.en, "t0Subt1Addt2");
    B = sub(t0Subt1Addt2, term3, b.en, "t0Subt1Addt2Subt3");
    Signal* bFullShort = rangeS(B, b.T(4 * k + 1, 4 * k, false), false, "bFullShort");
    // One unit of 2^(-4k), half the last place of the 4k - 1 fraction bits kept in b, so that B is
    // rounded and not cut.
    Signal* bRndCst = b.cst(b.T(4 * k + 1, 4 * k, false), 1, "bRndCst");
    Signal* bFullShortRnd = add(bFullShort, bRndCst, b.en, "bFullShortRnd");
    Signal* bRounded = rangeS(bFullShortRnd, b.T(4 * k, 4 * k - 1, false), false, "b");
    // M B is computed as M + M (B - 1). B - 1 is about -A/2, so its upper bits only repeat the
    // sign, and 3k + 1 bits times a shortened M replace a full-width product.
    Signal* bHatFull = sub(bRounded, constOne, b.en, "bHatFull");
    Signal* bHat = rangeS(bHatFull, b.T(3 * k + 1, 4 * k - 1, true), false, "bHat");
    const int wM = 4 * k + 1;
    Signal* mShort = range(mTableOut, wM - 1, wM - 3 * k - 2, b.T(3 * k + 2, 3 * k + 1, false), "mShort");
    Signal* bHatMultM = mult(bHat, mShort, b.en, "bHatMultM");
    Signal* bHatMultMShort = rangeS(bHatMultM, b.T(4 * k + 1, 5 * k - 2, true), false, "bHatMultMShort");
    Signal* resultFull = add(mTableOut, bHatMultMShort, b.en, "resultFull");
    Signal* resultFullShort = rangeS(resultFull, b.T(W + 1, W, false), false, "resultFullShort");
    // planFor gives the inverse root this datapath for [1, 2) alone, so the rounding to the output
    // takes place here: one unit of 2^-W is half of the last place 2^-(W-1).
    Signal* roundConstant = b.cst(b.T(W + 1, W, false), 1, "roundConstant");
    Signal* resultRnd = add(resultFullShort, roundConstant, b.en, "resultRnd");
    return rangeS(resultRnd, b.T(W, W - 1, false), false, "result");
  }
  // B = 1 + A/2 - A^2/8 + A^3/16 with A^2 as A2^2 + 2 A2 A3 and A^3 as A2^3.
  Signal* a2 = range(a, 3 * k, 2 * k, b.T(k + 1, 2 * k, true), "a2");
  Signal* a3 = range(a, 2 * k - 1, k, b.T(k, 3 * k, false), "a3");
  // In this branch a2 and a3 keep their true binary points, so the factors of the series become
  // plain moves of the point: A/2, A2^2/8, 2 A2 A3/8 = A2 A3/4 and A2^3/16.
  Signal* aShifted = mul2si(a, -1, "aShifted");
  Signal* a2Squared = mult(a2, a2, b.en, "a2Squared");
  Signal* term2 = mul2si(a2Squared, -3, "term2");
  Signal* a2a3 = mult(a2, a3, b.en, "a2a3");
  Signal* term3 = mul2si(a2a3, -2, "term3");
  // The cube is the smallest term, so only the leading bits of the square go into its multiplier.
  Signal* a2SquaredShort1 = topRangeS(a2Squared, k + 2, "a2SquaredShort1");
  Signal* a2SquaredShort = bottomRangeS(a2SquaredShort1, k + 1, "a2SquaredShort");
  Signal* a2Cubed = mult(a2, a2SquaredShort, b.en, "a2Cubed");
  Signal* term4 = mul2si(a2Cubed, -4, "term4");
  Signal* t0Addt1 = add(constOne, aShifted, b.en, "t0Addt1");
  Signal* t0Addt1Subt2 = sub(t0Addt1, term2, b.en, "t0Addt1Subt2");
  Signal* t0Addt1Subt2Subt3 = sub(t0Addt1Subt2, term3, b.en, "t0Addt1Subt2Subt3");
  B = add(t0Addt1Subt2Subt3, term4, b.en, "t0Addt1Subt2Subt3Add4");
  Signal* bFullShort = rangeS(B, b.T(4 * k, 4 * k - 1, false), false, "bFullShort");
  Signal* resultFull = mult(bFullShort, mTableOut, b.en, "resultFull");
  Signal* resultFullShort = rangeS(resultFull, b.T(W + 1, W, false), false, "resultFullShort");
  // After the normalisation the word goes out unrounded with W fraction bits; rounding here and
  // again after the final shift would round twice.
  if (normalised) return resultFullShort;
  Signal* roundConstant = b.cst(b.T(1, W, false), 1, "roundConstant");
  Signal* resultRnd = add(resultFullShort, roundConstant, b.en, "resultRnd");
  return rangeS(resultRnd, b.T(W, W - 1, false), false, "result");
}

// ---------------------------------------------------------------- halley

// The estimate of 1/sqrt(x), x in [1, 2): a tabulated x0 corrected to
// second order, x0 (1 - h)^(-1/2) with h = 1 - x x0^2.
Signal* halleyEstimate(const Build& b, Signal* x) {
  const int W = b.W;
  // x0 has about a third of the input's bits. The error left by the second-order step shrinks with
  // h^3, so this suffices for the full width; W = 32 gives k = 11.
  const int k = (W + 2) / 3;
  Signal* xShort = range(x, W - 2, W - k - 1, b.U(k), "xShort");
  std::vector<simulation::MPZ> x0Words, x0SqrWords;
  {
    Real v(10 * W);
    for (long i = 0; i < (1L << k); ++i) {
      setScaled(v, (1L << k) + i, -k);
      mpfr_rec_sqrt(v, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, k, MPFR_RNDN);
      const mpz_class x0 = nearestInteger(v);
      x0Words.push_back(patternOf(x0));
      // The square of the rounded x0, kept exact in 2k bits. Tabulating a rounded 1/x instead
      // would make h describe another number than the x0 it corrects.
      x0SqrWords.push_back(patternOf(x0 * x0));
    }
  }
  Signal* x0TableOut = b.tab(xShort, x0Words, b.T(k + 1, k, false), "x0TableOut");
  Signal* x0SqrTableOut = b.tab(xShort, x0SqrWords, b.T(2 * k + 1, 2 * k, false), "x0SqrTableOut");
  Signal* xMultX0Sqr = mult(x, x0SqrTableOut, b.en, "xMultX0Sqr");
  Signal* xMultX0SqrTrunc = topRangeS(xMultX0Sqr, W + 3, "xMultX0SqrTrunc");
  Signal* constOne = b.cst(b.U(1), 1, "constOne");
  Signal* hFull = sub(constOne, xMultX0SqrTrunc, b.en, "hFull");
  // h is small because x x0^2 is close to 1, so its upper bits only repeat the sign and can be
  // dropped to narrow the multipliers that follow.
  Signal* h = bottomRangeS(hFull, W - k + 3, "h");
  Signal* hMult4 = mul2si(h, 2, "hMult4");
  Signal* hSqr = mult(h, h, b.en, "hSqr");
  Signal* hSqrTrunc = topRangeS(hSqr, W - 2 * k + 3, "hSqrTrunc");
  Signal* hSqrShifted = mul2si(hSqrTrunc, 1, "hSqrShifted");
  // (1 - h)^(-1/2) is about 1 + h/2 + 3 h^2/8. The sum here is 4h + 2h^2 + h^2 = 8 (h/2 + 3
  // h^2/8), and x0Shifted supplies the factor 1/8, so the 3 needs no multiplier.
  Signal* term1 = add(hMult4, hSqrShifted, hSqrTrunc, b.en, "term1");
  Signal* term1Trunc = topRangeS(term1, widthOf(h), "term1Trunc");
  Signal* x0Shifted = mul2si(x0TableOut, -3, "x0Shifted");
  Signal* term2 = mult(x0Shifted, term1Trunc, b.en, "term2");
  return add(x0TableOut, term2, b.en, "resultFull");
}

// Both cores use the estimate of 1/sqrt(x); the root multiplies it by x, since x / sqrt(x) =
// sqrt(x).
Signal* buildHalley(const Build& b, Signal* x, bool normalised) {
  Signal* resultFull = halleyEstimate(b, x);
  if (b.inverse()) {
    // Half of the output's last place, added before the low bits are cut.
    Signal* rndCst = b.cst(b.T(1, b.Fo + 1, false), 1, "rndCst");
    Signal* resPostRnd = add(resultFull, rndCst, b.en, "resPostRnd");
    return rangeS(resPostRnd, b.outType, true, "result");
  }
  Signal* resultMultFull = mult(resultFull, x, b.en, "resultMultFull");
  // Two fraction bits beyond the Wo - 1 that accompany one integer bit stay for finalScaling,
  // which reads r at several alignments and rounds last.
  if (normalised) return rangeS(resultMultFull, b.T(b.Wo + 2, b.Wo + 1, false), true, "result");
  Signal* resultRndCst = b.cst(b.T(1, b.Fo + 1, false), 1, "resultRndCst");
  Signal* resultMultFullRnd = add(resultMultFull, resultRndCst, b.en, "resultMultFullRnd");
  return rangeS(resultMultFullRnd, b.outType, true, "result");
}

// ---------------------------------------------------------------- newton-raphson

// The estimate of 1/sqrt(x), x in [1, 2): a bipartite y0 of about half the
// precision and one Newton-Raphson step y0 (3 - x y0^2) / 2.
Signal* newtonRaphsonEstimate(const Build& b, Signal* x) {
  const int W = b.W;
  const int m = W / 2;
  const int p = m + 2;
  const int s0 = (p + 1) / 3;
  const int s1 = (p - s0) / 2;
  // The three fields cover m + 1 fraction bits. For W = 32: m = 16, p = 18 and the fields have 6,
  // 6 and 5 bits.
  const int s2 = p - s0 - s1 - 1;
  Signal* x0 = rangeS(x, b.T(s0, s0, false), false, "x0");
  Signal* x1 = rangeS(x, b.T(s1, s0 + s1, false), false, "x1");
  Signal* x2 = rangeS(x, b.T(s2, m + 1, false), false, "x2");
  // The fields do not overlap, so the sum sets their bits side by side;
  // the address is those s0 + s1 bits.
  Signal* a0AddrFull = add(x0, x1, b.en, "a0AddrFull");
  Signal* a0Addr = range(a0AddrFull, s0 + s1 - 1, 0, b.U(s0 + s1), "a0Addr");
  Signal* x2Msb = msbU(x2, "x2_msb");
  // The same folding as in buildBipartiteOneTwo: an upper-half x2 is mirrored onto the lower half,
  // and its top bit later decides the sign of the correction.
  Signal* x2Xored = Xor(x2, CastSigned(x2Msb), b.en, "x2_xored");
  Signal* x2XoredNoMsb = bottomRangeS(x2Xored, s2 - 1, "x2_xoredNoMsb");
  Signal* a1Addr = conc(x0, x2XoredNoMsb, "a1Addr");
  const mpfr_prec_t precision = 10 * W + 1;
  Real delta(precision), mu(precision), t(precision), v(precision), slope(precision), d(precision);
  setScaled(delta, 1, -(s0 + s1 + 1));
  setScaled(t, 1, -(m + 2));
  // The middle of the x2 range, whose last place is 2^-(m+1). For W = 32 it is 2^-13 - 2^-18, or
  // 15.5 steps of 2^-17.
  mpfr_sub(delta, delta, t, MPFR_RNDN);
  setScaled(mu, 1, -(s0 + 1));
  setScaled(t, 1, -(s0 + s1 + 1));
  mpfr_sub(mu, mu, t, MPFR_RNDN);
  std::vector<simulation::MPZ> a0Words, a1Words;
  for (long i = 0; i < (1L << s0); ++i)
    for (long j = 0; j < (1L << s1); ++j) {
      setScaled(v, (1L << (s0 + s1)) + (i << s1) + j, -(s0 + s1));
      mpfr_add(v, v, delta, MPFR_RNDN);
      mpfr_rec_sqrt(v, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, m + 3, MPFR_RNDN);
      a0Words.push_back(patternOf(nearestInteger(v)));
    }
  for (long i = 0; i < (1L << s0); ++i)
    for (long k = 0; k < (1L << (s2 - 1)); ++k) {
      setScaled(v, (1L << s0) + i, -s0);
      mpfr_add(v, v, mu, MPFR_RNDN);
      mpfr_add(v, v, delta, MPFR_RNDN);
      // The slope is that of the inverse root for both cores, because the seed approximates
      // 1/sqrt(x) even when the root is wanted. For the same reason the correction below is
      // negated by x2_msb without the case split of buildBipartiteOneTwo.
      halfSlope(Root::Inverse, slope, v);
      setScaled(d, k, -(m + 1));
      mpfr_sub(d, delta, d, MPFR_RNDN);
      mpfr_mul(slope, slope, d, MPFR_RNDN);
      mpfr_mul_2si(slope, slope, m + 3, MPFR_RNDN);
      a1Words.push_back(patternOf(nearestInteger(slope)));
    }
  Signal* a0Table = b.tab(a0Addr, a0Words, b.T(m + 4, m + 3, false), "a0Table");
  Signal* a1Table = b.tab(a1Addr, a1Words, b.T(s2 + 2, m + 3, false), "a1Table");
  Signal* a1TableOutSxt = conc(zero(b.model, "", b.base), a1Table, "a1TableOutSxt");
  Signal* a1TableOutXored = Xor(a1TableOutSxt, CastSigned(x2Msb), b.en, "a1TableOut_xored");
  Signal* a1Signed = reinterpret(a1TableOutXored, b.T(s2 + 3, m + 3, true), "a1TableOut_xored_rintrpr");
  Signal* initApproxFull = add(a0Table, a1Signed, b.en, "initApproxFull");
  Signal* y0 = rangeS(initApproxFull, b.T(m + 4, m + 3, false), true, "initApprox");
  Signal* squaredFull = mult(y0, y0, b.en, "initApproxSquaredFull");
  const mqx::Format sf = mqx::Format::of(squaredFull->getType());
  // y0^2 is below 2, so the top bit of the square carries nothing.
  Signal* squared = rangeS(squaredFull, b.T(sf.w - 1, sf.f, false), true, "initApproxSquared");
  Signal* xMulFull = mult(x, squared, b.en, "xMulInitApproxSquaredFull");
  Signal* xMul = rangeS(xMulFull, b.T(W + 2, W + 1, false), false, "xMulInitApproxSquared");
  Signal* xMulO2 = mul2si(xMul, -1, "xMulInitApproxSquaredO2");
  // 3 with one fraction bit is 1.5. Halving x y0^2 first gives 1.5 - x y0^2/2, the factor (3 - x
  // y0^2)/2, without a later shift.
  Signal* oneAndHalf = b.cst(b.T(2, 1, false), 3, "oneAndHalf");
  Signal* diffFull = sub(oneAndHalf, xMulO2, b.en, "oneAndHalfSubXMIASFull");
  Signal* diff = rangeS(diffFull, b.T(W + 3, W + 2, false), true, "oneAndHalfSubXMIAS");
  return mult(y0, diff, b.en, "resultFull");
}

Signal* buildNewtonRaphson(const Build& b, Signal* x, bool normalised) {
  const int W = b.W;
  Signal* resultFull = newtonRaphsonEstimate(b, x);
  // planFor sends the inverse root here only after the normalisation, so the word keeps two guard
  // bits and is rounded by finalScaling.
  if (b.inverse()) return rangeS(resultFull, b.T(W + 2, W + 1, false), true, "result");
  if (normalised) {
    Signal* resultPreMultX = rangeS(resultFull, b.T(W + 2, W + 1, false), true, "resultPreMultX");
    Signal* resultMultFull = mult(resultPreMultX, x, b.en, "resultMultFull");
    return rangeS(resultMultFull, b.T(W + 2, W + 1, false), true, "result");
  }
  // x in [1, 2): sqrt(x) = x / sqrt(x) with the output's last bit at
  // 2^-(W - 1). The estimate cut at 2^-(W + 2) and the product at
  // 2^-(W + 1) each lose a quarter of that unit at most (cut at 2^-W, the
  // estimate's loss times x reached a whole unit), and half a unit rounds
  // to nearest.
  Signal* resultPreMultX = rangeS(resultFull, b.T(W + 3, W + 2, false), true, "resultPreMultX");
  Signal* resultMultFull = mult(resultPreMultX, x, b.en, "resultMultFull");
  Signal* resultPreRnd = rangeS(resultMultFull, b.T(W + 2, W + 1, false), true, "resultPreRnd");
  // The unit of the kept word is 2^-(W+1); doubled it is 2^-W, half of the output's last place.
  Signal* halfUnit = mul2si(ulp(resultPreRnd, "ulpResultPreRnd"), 1, "halfUnitResultPreRnd");
  Signal* resultRnd = add(resultPreRnd, halfUnit, b.en, "resultRnd");
  return rangeS(resultRnd, b.outType, true, "result");
}

} // namespace

// ---------------------------------------------------------------- the shared interface

std::string constructorMethodName(int w, int method) {
  // Looks at neither the kind of root nor the input range, so the name can differ from the one
  // that planFor gives; decomposeRoot stores the latter. Widths above 32 give an empty name.
  if (w <= 11) return "tables";
  if (w <= 16) return "multipartite tables";
  if (w <= 24) return "table and multiplication";
  if (w <= 32 && method == 0) return "multipartite tables + newton-rapshon";
  if (w <= 32 && method == 1) return "taylor";
  return "";
}

// The tuple order is the order in which the constructor ties its members: input fraction, input
// integer bits, output fraction, output integer bits, name. Integer bits are width minus fraction,
// so a sign bit is counted among them.
std::tuple<int, int, int, int, std::string> derivedMembers(const vorsk::FixedPoint* in,
                                                           const vorsk::FixedPoint* out, int method) {
  std::tuple<int, int, int, int, std::string> d{0, 0, 0, 0, ""};
  if (in != nullptr) {
    std::get<0>(d) = in->fraction();
    std::get<1>(d) = in->width() - in->fraction();
    std::get<4>(d) = constructorMethodName(in->width(), method);
  }
  if (out != nullptr) {
    std::get<2>(d) = out->fraction();
    std::get<3>(d) = out->width() - out->fraction();
  }
  return d;
}

void rootFunction(const RootCore& core, std::vector<NumValue>& out, const std::vector<NumValue>& in,
                  const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings) {
  mpfr_srcptr x = in.at(0).fp;
  // The extra 64 bits leave room for the addition of the wrap value below, which could need more
  // digits than the argument itself carries.
  Real v(mpfr_get_prec(x) + 64);
  mpfr_set(v, x, MPFR_RNDN);
  // A signed input is read as the unsigned number its bits spell.
  if (core.inputType != nullptr && core.inputType->sign() && mpfr_sgn(v.get()) < 0) {
    Real wrap(mpfr_get_prec(v));
    // Adds 2^(width - fraction), the step from the signed to the unsigned reading of the same
    // bits: for eight bits with four fraction bits, -1 becomes 16 - 1 = 15. decomposeRoot
    // reinterprets the input in the same way.
    setScaled(wrap, 1, core.inputType->width() - core.inputType->fraction());
    mpfr_add(v, v, wrap, MPFR_RNDN);
  }
  // The root is taken once at the requested precision and in the caller's rounding mode, and the
  // number is handed over to out. An input of 0 gives infinity for the inverse root.
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions.at(0)));
  if (core.root == Root::Inverse)
    mpfr_rec_sqrt(r, v, roundings.at(0));
  else
    mpfr_sqrt(r, v, roundings.at(0));
  out.emplace_back(r);
  // The datapaths for [1, 2) are not defined elsewhere: a don't-care.
  if (core.inputType != nullptr && onOneTwoDatapath(core, core.inputType->width()) &&
      (mpfr_cmp_ui(v.get(), 1) < 0 || mpfr_cmp_ui(v.get(), 2) >= 0))
    out.back().flag = 1;
}

Split generalSplit(Root root, int w, int fo) {
  // The fields always add up to w. Widths 16 and 17 give 5, 5, 6 and 5, 6, 6. Both method16Error
  // and the datapath call this, so their intervals are the same.
  Split s;
  s.s0 = w / 3;
  s.s1 = (w - s.s0) / 2;
  s.s2 = w - s.s0 - s.s1;
  // The square root's slope guard widens the first field while the slope
  // of its coarsest interval would take fewer bits than the output; x2
  // keeps at least one bit.
  if (root == Root::Square)
    while (s.s1 + 2 * s.s0 < fo + 1 && s.s2 > 1) {
      // Each step moves one bit from x2 to x0, so the sum is kept. For w = 16 and fo = 15, 5 + 10
      // = 15 is below 16, and one step gives 6, 5, 5 with 5 + 12 = 17.
      ++s.s0;
      --s.s2;
    }
  return s;
}

Split oneTwoSplit(Root root, int w, int fo) {
  Split s;
  // One bit less than in generalSplit is shared out, because the integer bit of a number in [1, 2)
  // is constant and addresses nothing. For w = 16 the start is 5, 5, 5.
  s.s0 = (w - 1) / 3;
  s.s1 = (w - s.s0 - 1) / 2;
  s.s2 = w - s.s0 - s.s1 - 1;
  // x2 keeps its top bit and one more.
  if (root == Root::Square)
    while (s.s1 + 2 * s.s0 < fo + 1 && s.s2 > 2) {
      // With w = 16 and fo = 15 the root ends at 6, 5, 4. The limit of 2 exists because x2 is cut
      // into its top bit and a nonempty rest that addresses the slope table.
      ++s.s0;
      --s.s2;
    }
  return s;
}

// Replays the general bipartite approximation for the inputs from the largest down and stops at
// the first whose error exceeds half an output unit. The bit length of that input tells how many
// low input bits the exact table has to cover.
int method16Error(Root root, int w, int g, int f, int fo) {
  const Split s = generalSplit(root, w, fo);
  const int i = w - f;
  const mpfr_prec_t precision = 10 * w;
  Real delta(precision), t(precision), bound(precision), p(precision), x(precision), exact(precision),
      a0(precision), a1(precision), approx(precision), d(precision);
  setScaled(delta, 1, s.s2 - f - 1);
  setScaled(t, 1, -f - 1);
  mpfr_sub(delta, delta, t, MPFR_RNDN);
  setScaled(bound, 1, -(fo + 1));
  // With g = 2, the value decomposeRoot passes, this grid equals the a1Scale of generalWords, and
  // fo + g equals the grid of its a0 words; another g would measure different tables from those
  // that are built.
  const int a1Grid = fo + s.s1 + 2 * s.s2 - w + g - 2;
  for (long i0 = (1L << s.s0) - 1; i0 >= 0; --i0)
    for (long i1 = (1L << s.s1) - 1; i1 >= 0; --i1) {
      setScaled(p, (i0 << s.s1) + i1, i - s.s0 - s.s1);
      mpfr_add(p, p, delta, MPFR_RNDN);
      rootOf(root, a0, p);
      roundToMultiple(a0, fo + g);
      halfSlope(root, a1, p);
      roundToMultiple(a1, a1Grid);
      for (long i2 = (1L << s.s2) - 1; i2 >= 0; --i2) {
        const long raw = (((i0 << s.s1) + i1) << s.s2) + i2;
        setScaled(x, raw, -f);
        rootOf(root, exact, x);
        setScaled(d, i2, -f);
        if (root == Root::Inverse)
          mpfr_sub(d, delta, d, MPFR_RNDN);
        else
          mpfr_sub(d, d, delta, MPFR_RNDN);
        mpfr_mul(approx, a1, d, MPFR_RNDN);
        mpfr_add(approx, approx, a0, MPFR_RNDN);
        mpfr_sub(d, exact, approx, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        // A failing pattern of 37 gives 6, so inputs 0 to 63 go to the table. If the inverse root
        // fails only at 0, where the exact value is infinite, the length is 0, the same as for no
        // failure; the datapath handles x = 0 as a constant then.
        if (mpfr_greater_p(d, bound) || mpfr_nan_p(d)) return static_cast<int>(bitLength(mpz_class(raw)).get_ui());
      }
    }
  return 0;
}

// Checks the formula (x1 + h - (x2 - h)/2) c of the inverse root over the whole input range, again
// from the largest input down, with x1 the top q bits and h half their step.
int method24Error(int w, int f, int fo) {
  const int q = w / 2;
  const int t = q - 1;
  const int i = w - f;
  const mpfr_prec_t precision = 10 * w;
  Real x1(precision), c(precision), h(precision), x2(precision), approx(precision), exact(precision),
      d(precision), bound(precision);
  setScaled(h, 1, i - q - 1);
  setScaled(bound, 1, -(fo + 1));
  for (long g = (1L << q) - 1; g >= 0; --g) {
    setScaled(x1, g, i - q);
    if (g == 0) {
      // The coefficient at 0 is infinite, so the approximation fails for inputs whose top field is
      // 0. The result is therefore at least w - q.
      mpfr_set_inf(c, 1);
    } else {
      tableMultCoefficient(Root::Inverse, c, x1, t);
      roundToMultiple(c, w);
    }
    for (long n = (1L << (w - q)) - 1; n >= 0; --n) {
      setScaled(x2, n, -f);
      // (x1 + h - (x2 - h)/2) c
      mpfr_sub(approx, x2, h, MPFR_RNDN);
      mpfr_div_2ui(approx, approx, 1, MPFR_RNDN);
      mpfr_sub(approx, h, approx, MPFR_RNDN);
      mpfr_add(approx, approx, x1, MPFR_RNDN);
      mpfr_mul(approx, approx, c, MPFR_RNDN);
      mpfr_add(exact, x1, x2, MPFR_RNDN);
      mpfr_rec_sqrt(exact, exact, MPFR_RNDN);
      mpfr_sub(d, exact, approx, MPFR_RNDN);
      mpfr_abs(d, d, MPFR_RNDN);
      if (mpfr_greater_p(d, bound) || mpfr_nan_p(d))
        return static_cast<int>(bitLength(mpz_class((g << (w - q)) + n)).get_ui());
    }
  }
  return 0;
}

// Checks the request, wraps the input and enable nets as signals, builds the planned datapath
// between the optional normalisation and final scaling, and binds the result to the output. The
// format checks come before the nets are taken from the ports.
bool decomposeRoot(const RootCore& c, CMathFunc* unit, std::string& methodName) {
  const char* core = coreName(c.root);
  ZARN_ASSERT(c.inputType != nullptr && c.outputType != nullptr, "the root cores are made with their two types");
  const mqx::Format in = formatOf(*c.inputType), out = formatOf(*c.outputType);
  const int W = in.w;
  const std::string format = in.toString() + " to " + out.toString();
  const Plan plan = planFor(c, W);
  if (plan.datapath == Datapath::None)
    refuseFormat(core, format,
                 "no datapath for an input of " + std::to_string(W) + " bits with inputInOneTwo " +
                     std::to_string(c.inputInOneTwo ? 1 : 0) + " and method " + std::to_string(c.method));
  if (out.w < 1 || out.s)
    refuseFormat(core, format, "the output is not an unsigned format of at least one bit");
  // The builders for [1, 2) fix one integer bit and W - 1 fraction bits in their slices and
  // constants, so other formats would misplace the binary point. Plain tables have no such limit
  // and are left out of the test.
  if (onOneTwoDatapath(c, W) && (in.f != W - 1 || out != mqx::Format::fixed(W, W - 1, false)))
    refuseFormat(core, format,
                 "with inputInOneTwo the input and the output are both (" + std::to_string(W) + "," +
                     std::to_string(W - 1) + ",u)");
  CFuncUnit::Port* inPort = unit->getInPort(0);
  // A port without a format takes the core's. For one that has a format only the width is
  // compared; fraction and sign come from the core's own type.
  if (inPort->getFormat().kind == mqx::Format::NONE)
    inPort->setFormat(in);
  else if (inPort->getFormat().width() != W)
    refuseFormat(core, formatText(*inPort),
                 "the input port " + inPort->getName() + " has " + std::to_string(inPort->getFormat().width()) +
                     " bits where the core's input has " + std::to_string(W));
  CFuncUnit::Port* outPort = unit->getOutPort(0);
  if (outPort->getFormat().kind == mqx::Format::NONE) outPort->setFormat(out);
  FxPOutputStage stage(unit, core,
                       {{0, "fxpInvSQRT_uid%d", "", out.w - 1, 0, true, mqx::Format(),
                         plan.normalise ? "resultFinalN!=NULL" : "resultN!=NULL", ""}});

  CModel* model = unit->GetModel();
  // The enable and the output type are still null here and are filled in below, before the first
  // builder call uses them.
  Build b{c.root, model,  unit->GetName(), nullptr, W,   in.f, W - in.f, out.w, out.f,
          out.w - out.f, nullptr};
  auto* xFxp = new Signal(model, inPort->disconnectAndGetOldNet(), model->adoptType(new vorsk::FixedPoint(*c.inputType)),
                          "xFxp", b.base);
  b.en = new Signal(model, unit->getInPort(1)->disconnectAndGetOldNet(),
                    model->adoptType(new vorsk::FixedPoint(1, 0, false)), "enableSignal", b.base);
  b.outType = b.T(out.w, out.f, false);
  // The datapaths read the input's bits as unsigned.
  Signal* x = in.s ? reinterpret(xFxp, b.T(W, in.f, false), "xFxpU") : xFxp;

  Normalised n;
  if (plan.normalise) {
    n = normalise(b, x);
    x = n.x;
  }
  Signal* result = nullptr;
  switch (plan.datapath) {
  case Datapath::Tables:
    result = buildTables(b, x);
    break;
  case Datapath::BipartiteOneTwo:
    result = buildBipartiteOneTwo(b, x, oneTwoSplit(c.root, W, out.f));
    break;
  case Datapath::BipartiteGeneral:
    // The 2 is the number of guard bits in the a0 words of generalWords. The search visits up to
    // 2^16 inputs at high precision, so building this datapath takes noticeable work.
    result = buildBipartiteGeneral(b, x, generalSplit(c.root, W, out.f), method16Error(c.root, W, 2, in.f, out.f));
    break;
  case Datapath::TableMult:
    result = buildTableMult(b, x, plan.normalise);
    break;
  case Datapath::Taylor:
    result = buildTaylor(b, x, plan.normalise);
    break;
  case Datapath::Halley:
    result = buildHalley(b, x, plan.normalise);
    break;
  case Datapath::NewtonRaphson:
    result = buildNewtonRaphson(b, x, plan.normalise);
    break;
  case Datapath::None:
    break;
  }
  // The reference leads back to the core object, so getMethod reports the datapath that was built
  // and no longer the constructor's guess.
  methodName = plan.name;
  if (plan.normalise) {
    result = finalScaling(b, n, result);
    // The normalisation has no exponent for x = 0: the largest code of the
    // inverse root, and 0, are chosen by a test of the input.
    Signal* xIsZero = compareEQ(xFxp, zero(model, "", b.base), b.en, "xIsZero");
    Signal* zeroResult =
        b.cst(b.outType, c.root == Root::Inverse ? b.allOnes() : mpz_class(0), "zeroInputResult");
    result = mux(result, zeroResult, xIsZero, b.en, "resultFinalOrZero");
  }
  stage.bind(0, result);
  return true;
}

} // namespace nomora::fxproot
