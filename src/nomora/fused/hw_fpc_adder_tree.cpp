// The FPC adder tree: the sum of count IEEE numbers, added in FPC form. Inputs
// the addends and the enable; one output.
//
// Every addend is cast to FPC of mantissa width wF + 1; the pairs of the
// tree schedule are added by FPC adders, which do not normalise: a sum is
// two bits wider than its operands, and an operand narrower than the other
// is widened first. Every sum of every p-th level (p the normalisation
// period; levels p - 1, 2p - 1 and so on) is normalised to mantissa width
// wF + 1, the root once more unless it already has that width, and cast back
// to IEEE. With a period of 0 or less no level is normalised. The model
// follows the datapath bit for bit (fpcTreeFunction): the FPC adders'
// truncated alignment, the normalisers' rounding in the core's rounding
// type and the final cast's zeros and infinities; the rounding modes the
// caller gives play no part.

#include "nomora/fused/hw_fpc_adder_tree.h"

#include <algorithm>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFPCAdderTree::DMFloatFPCAdderTree(unsigned wE, unsigned wF, int count, int roundingType, int normalisationPeriod)
    : m_wE(wE), m_wF(wF), m_count(count), m_normalisationPeriod(normalisationPeriod), m_roundingType(roundingType) {
  // The unit gets count + 1 ports: at least one data input, and never a
  // negative number of ports or more than a unit can sensibly hold.
  ZARN_ASSERT(count >= 1 && count <= 65535, "DMFloatFPCAdderTree: the number of inputs must be from 1 to 65535");
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCAdderTree: Unsupported rounding type");
}

DMFloatFPCAdderTree::DMFloatFPCAdderTree(const DMFloatFPCAdderTree& other) = default;
DMFloatFPCAdderTree& DMFloatFPCAdderTree::operator=(const DMFloatFPCAdderTree& other) = default;
DMFloatFPCAdderTree::~DMFloatFPCAdderTree() = default;

int DMFloatFPCAdderTree::getClassId() { return m_classId.getId(); }
int DMFloatFPCAdderTree::getTypeId() const { return getClassId(); }

int DMFloatFPCAdderTree::countInputs() const { return m_count + 1; }
int DMFloatFPCAdderTree::countOutputs() const { return 1; }

namespace nomora {

namespace {

int mantissaWidth(const FPCValuePair& p) {
  const auto* type = dynamic_cast<const vorsk::FloatingPoint*>(p.first->getType());
  ZARN_ASSERT(type != nullptr, "an FPC number is a floating-point signal");
  return static_cast<int>(type->frac());
}

} // namespace

FPCValuePair fpcTreeNode(int level, int index, FPCValuePair a, FPCValuePair b, vorsk::Signal* zero,
                         vorsk::Signal* enable, std::int32_t roundingType, bool normalise, unsigned wE, unsigned wF) {
  const int g = mantissaWidth(a), h = mantissaWidth(b);
  if (g < h)
    a = castFPCToFPC(a, enable, treeNodeName(level, "_Cast", index), h);
  else if (g > h)
    b = castFPCToFPC(b, enable, treeNodeName(level, "_Cast", index), g);
  FPCValuePair sum = fpcAdd(a, b, zero, enable, treeNodeName(level, "_add", index), roundingType);
  if (normalise) {
    vorsk::FloatingPoint target(wE, wF);
    sum = fpcNorm(sum, enable, treeNodeName(level, "_norm", index), &target, roundingType);
  }
  return sum;
}

vorsk::Signal* fpcTreeResult(FPCValuePair root, vorsk::Signal* enable, std::int32_t roundingType, unsigned wE,
                             unsigned wF, const std::string& castName) {
  if (mantissaWidth(root) != static_cast<int>(wF) + 1) {
    vorsk::FloatingPoint target(wE, wF);
    root = fpcNorm(root, enable, "finalNorm", &target, roundingType);
  }
  return castFPCToIEEE(root, enable, castName);
}

namespace {

// An FPC number as the datapath carries it: the sign, the exponent field
// read as a two's-complement number of the FPC exponent width, the
// mantissa field of `width` bits (the leading one explicit, headroom
// (width - wF - 1) / 2) and the exception code (bit 2 infinity, bit 1
// zero, bit 0 NaN; none for a regular number).
struct FPCBits {
  bool sign = false;
  long exponent = 0;
  mpz_class mantissa;
  int width = 0;
  unsigned code = 0;

  bool infinity() const { return (code & 4u) != 0; }
  bool zero() const { return (code & 2u) != 0; }
  bool nan() const { return (code & 1u) != 0; }
  bool regular() const { return code == 0; }
};

// The fields of an IEEE operand and the code the casts' exception test
// gives it (subnormals flushed to zero).
struct IEEEWord {
  bool sign = false;
  long exponent = 0;
  mpz_class fraction;
  unsigned code = 0;
};

mpz_class lowBits(const mpz_class& v, int bits) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
  return r;
}
mpz_class shiftedDown(const mpz_class& v, int bits) {
  mpz_class r;
  mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
  return r;
}
mpz_class shiftedUp(const mpz_class& v, int bits) {
  mpz_class r;
  mpz_mul_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
  return r;
}
mpz_class power(int bits) { return shiftedUp(mpz_class(1), bits); }

// The operators of the FPC trees on bits, each as its datapath builds it.
class FPCBitModel {
public:
  FPCBitModel(int wE, int wF, std::int32_t roundingType)
      : m_wE(wE), m_wF(wF), m_type(roundingType), m_bias((1L << (wE - 1)) - 1) {}

  // The IEEE word of a value, rounded to nearest to wF + 1 bits.
  IEEEWord word(mpfr_srcptr x) const {
    IEEEWord w;
    w.sign = mpfr_signbit(x) != 0;
    const long allOnes = (1L << m_wE) - 1;
    if (mpfr_nan_p(x)) {
      w.code = 1;
      w.exponent = allOnes;
      w.fraction = 1;
      return w;
    }
    if (mpfr_inf_p(x)) {
      w.code = 4;
      w.exponent = allOnes;
      return w;
    }
    if (mpfr_zero_p(x)) {
      w.code = 2;
      return w;
    }
    mpfr_t r;
    mpfr_init2(r, m_wF + 1);
    mpfr_abs(r, x, MPFR_RNDN);
    const long e = static_cast<long>(mpfr_get_exp(r)) - 1;
    const long biased = e + m_bias;
    if (biased >= allOnes) {
      w.code = 4;
      w.exponent = allOnes;
    } else if (biased <= 0) {
      w.code = 2;  // a subnormal: exponent field 0, read as a zero
    } else {
      mpfr_mul_2si(r, r, m_wF - e, MPFR_RNDN);
      mpfr_get_z(w.fraction.get_mpz_t(), r, MPFR_RNDN);
      w.fraction -= power(m_wF);
      w.exponent = biased;
    }
    mpfr_clear(r);
    return w;
  }

  // The cast from IEEE: [1][fraction], the exponent field widened.
  FPCBits cast(const IEEEWord& x) const {
    FPCBits r;
    r.sign = x.sign;
    r.exponent = wrap(x.exponent);
    r.mantissa = power(m_wF) + x.fraction;
    r.width = m_wF + 1;
    r.code = x.code;
    return r;
  }

  // The multiplier with an FPC result: the exact product of the
  // significands rounded to wF + 1 bits in the rounding type, a carry out
  // of the mantissa raising the exponent.
  FPCBits multiply(const IEEEWord& x, const IEEEWord& y) const {
    const bool xZ = x.code == 2, yZ = y.code == 2, xI = x.code == 4, yI = y.code == 4;
    const bool xR = x.code == 0, yR = y.code == 0;
    const bool excZ = (xZ && (yZ || yR)) || (yZ && (xZ || xR));
    const bool excI = (xI && yR) || (yI && xR) || (xI && yI);
    const bool excN = x.code == 1 || y.code == 1 || (xZ && yI) || (yZ && xI);
    const bool sign = x.sign != y.sign;
    const mpz_class product = (power(m_wF) + x.fraction) * (power(m_wF) + y.fraction);
    const int normBit = mpz_tstbit(product.get_mpz_t(), static_cast<mp_bitcnt_t>(2 * m_wF + 1));
    const int dropped = m_wF + normBit;
    mpz_class kept = shiftedDown(product, dropped);
    long exponent = x.exponent + y.exponent - m_bias + normBit;
    if (roundsUp(sign, mpz_odd_p(kept.get_mpz_t()) != 0, lowBits(product, dropped), dropped)) ++kept;
    if (kept == power(m_wF + 1)) {
      kept = power(m_wF);
      ++exponent;
    }
    FPCBits r;
    r.sign = sign && !excN;
    r.exponent = wrap(exponent);
    r.mantissa = kept;
    r.width = m_wF + 1;
    r.code = (excI ? 4u : 0u) | (excZ ? 2u : 0u) | (excN ? 1u : 0u);
    return r;
  }

  // The FPC-to-FPC cast: as many zero bits above as below the mantissa.
  FPCBits widen(FPCBits a, int width) const {
    if (width - a.width > 1) a.mantissa = shiftedUp(a.mantissa, (width - a.width) / 2);
    a.width = width;
    return a;
  }

  // The FPC adder: the larger exponent's operand on the left, the other
  // aligned keeping two bits below its last one (no sticky bit), the
  // magnitude of the sum without its lowest bit: width + 2 bits, the
  // larger exponent.
  FPCBits add(const FPCBits& a, const FPCBits& b) const {
    const int w = a.width;
    const bool xZ = a.zero(), yZ = b.zero(), xI = a.infinity(), yI = b.infinity();
    const bool xR = a.regular(), yR = b.regular();
    const bool exponentSwitch = xZ || (a.exponent < b.exponent && !yZ);
    const long preShift = exponentSwitch ? b.exponent - a.exponent : a.exponent - b.exponent;
    const int maxShift = w + 4;
    const long amountMask = (1L << simulation::bitsForValue(maxShift)) - 1;
    const long shift = preShift > maxShift || xZ || yZ ? maxShift : (preShift & amountMask);
    // The tables that choose the mantissas: a zero operand's is zeros.
    const int select = (xZ ? 4 : 0) | (yZ ? 2 : 0) | (exponentSwitch ? 1 : 0);
    static const int leftChoice[8] = {0, 1, 0, 2, 2, 1, 2, 2};
    static const int rightChoice[8] = {0, 1, 2, 1, 0, 2, 2, 2};
    const mpz_class left = leftChoice[select] == 0 ? a.mantissa : leftChoice[select] == 1 ? b.mantissa : mpz_class(0);
    const mpz_class right =
        rightChoice[select] == 0 ? b.mantissa : rightChoice[select] == 1 ? a.mantissa : mpz_class(0);
    const mpz_class aligned = shiftedDown(shiftedUp(right, 2), static_cast<int>(shift));
    const bool subtract = a.sign != b.sign;
    const mpz_class alu = shiftedUp(left, 2) + (subtract ? mpz_class(-aligned) : aligned);
    const bool aluSign = sgn(alu) < 0;
    const mpz_class magnitude = abs(alu);

    const bool rSignPreExc = (exponentSwitch ? b.sign : a.sign) != aluSign;
    const bool excZ = xZ && yZ;
    const bool infPlusInf = xI && yI && !subtract;
    const bool excI = infPlusInf || (yI && (xZ || xR)) || (xI && (yZ || yR));
    const bool excN = a.nan() || b.nan() || (xI && yI && subtract);
    const bool infSign = (infPlusInf && a.sign) || (xI && a.sign) || (yI && b.sign);
    const bool zeroSign = m_type == 1 ? (a.sign || b.sign) : (a.sign && b.sign);
    const bool noInitialExc = !(excZ || excI || excN);

    FPCBits r;
    r.sign = (noInitialExc && rSignPreExc) || (excZ && zeroSign) || (excI && infSign);
    r.exponent = (exponentSwitch && xR && yR) || xZ ? b.exponent : a.exponent;
    r.mantissa = shiftedDown(magnitude, 1);
    r.width = w + 2;
    r.code = (excI ? 4u : 0u) | (excZ ? 2u : 0u) | (excN ? 1u : 0u);
    return r;
  }

  // The normaliser to mantissa width wF + 1: the headroom added to the
  // exponent, the leading one shifted to the top, the mantissa rounded in
  // the rounding type; an all-zero mantissa of a number is a zero.
  FPCBits normalise(const FPCBits& a) const {
    const int out = m_wF + 1;
    const int d = a.width - out;
    const bool allZeros = a.mantissa == 0;
    const int count = allZeros ? a.width : a.width - static_cast<int>(mpz_sizeinbase(a.mantissa.get_mpz_t(), 2));
    const mpz_class shifted = shiftedUp(a.mantissa, count);
    long exponent = a.exponent + d / 2 - count;
    const mpz_class kept = shiftedDown(shifted, d);
    mpz_class fraction = lowBits(kept, out - 1);
    if (roundsUp(a.sign, mpz_odd_p(kept.get_mpz_t()) != 0, lowBits(shifted, d), d)) ++fraction;
    if (fraction == power(out - 1)) {
      fraction = 0;
      ++exponent;
    }
    FPCBits r;
    r.sign = a.sign;
    r.exponent = wrap(exponent);
    r.mantissa = power(out - 1) + fraction;
    r.width = out;
    const bool infinityOrNaN = a.infinity() || a.nan();
    r.code = (a.code & 5u) | (a.zero() || (!infinityOrNaN && allZeros) ? 2u : 0u);
    return r;
  }

  // The cast to IEEE of a normalised FPC number: exponents of 0 or less
  // give a zero, those above the largest finite one an infinity, both of
  // the number's sign; the explicit one is dropped.
  mpfr_ptr toIEEE(const FPCBits& a, mpfr_prec_t precision) const {
    const bool underflow = a.exponent <= 0, overflow = a.exponent > (1L << m_wE) - 2;
    const bool infinity = a.infinity() || (a.regular() && overflow);
    const bool zero = a.zero() || (a.regular() && underflow);
    static const int encoding[8] = {1, 0, 2, 0, 3, 0, 0, 0};  // 0 zero, 1 regular, 2 infinity, 3 NaN
    const int kind = encoding[(a.nan() ? 4 : 0) | (infinity ? 2 : 0) | (zero ? 1 : 0)];
    mpfr_ptr r = NumValue::allocateMPFR(std::max<mpfr_prec_t>(precision, m_wF + 1));
    const int sign = a.sign ? -1 : 1;
    switch (kind) {
    case 0:
      mpfr_set_zero(r, sign);
      break;
    case 2:
      mpfr_set_inf(r, sign);
      break;
    case 3:
      mpfr_set_nan(r);
      mpfr_setsign(r, r, a.sign, MPFR_RNDN);
      break;
    default: {
      const mpz_class significand = power(m_wF) + lowBits(a.mantissa, m_wF);
      mpfr_set_z_2exp(r, significand.get_mpz_t(), a.exponent - m_bias - m_wF, MPFR_RNDN);
      if (a.sign) mpfr_neg(r, r, MPFR_RNDN);
      break;
    }
    }
    return r;
  }

private:
  // The exponent field: a two's-complement number of wE + 2 bits.
  long wrap(long e) const {
    const long span = 1L << (m_wE + 2);
    e = ((e % span) + span) % span;
    return e >= span / 2 ? e - span : e;
  }

  // The round-up bit of a magnitude whose last kept bit is lsb and whose
  // `bits` dropped bits are `rest`: to nearest with ties to even (type 0),
  // toward minus infinity (1), toward plus infinity (2), toward zero (3).
  bool roundsUp(bool sign, bool lsb, const mpz_class& rest, int bits) const {
    if (bits <= 0) return false;
    const bool guard = mpz_tstbit(rest.get_mpz_t(), static_cast<mp_bitcnt_t>(bits - 1)) != 0;
    const bool sticky = lowBits(rest, bits - 1) != 0;
    switch (m_type) {
    case 0:
      return guard && (lsb || sticky);
    case 1:
      return sign && (guard || sticky);
    case 2:
      return !sign && (guard || sticky);
    default:
      return false;
    }
  }

  int m_wE, m_wF;
  std::int32_t m_type;
  long m_bias;
};

} // namespace

void fpcTreeFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in, int count, bool products,
                     unsigned wE, unsigned wF, std::int32_t roundingType, std::int32_t period,
                     const std::vector<unsigned>& precisions) {
  ZARN_ASSERT(!precisions.empty(), "a tree's model is given the precision of its result");
  ZARN_ASSERT(count >= (products ? 2 : 1) && in.size() >= static_cast<std::size_t>(count),
              "a tree's model is given its operands");
  const FPCBitModel model(static_cast<int>(wE), static_cast<int>(wF), roundingType);
  std::vector<FPCBits> operands;
  int firstLevel = 0;
  if (products) {
    for (std::size_t j = 0; 2 * j + 1 < static_cast<std::size_t>(count); ++j)
      operands.push_back(model.multiply(model.word(in[2 * j].fp), model.word(in[2 * j + 1].fp)));
    firstLevel = 1;
  } else {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) operands.push_back(model.cast(model.word(in[i].fp)));
  }
  FPCBits root = treeSchedule(
      operands, firstLevel,
      [&](int level, int, const FPCBits& a, const FPCBits& b) {
        const int width = std::max(a.width, b.width);
        const FPCBits sum = model.add(model.widen(a, width), model.widen(b, width));
        const bool normalise = period > 0 && (products ? level % period == 0 : (level + 1) % period == 0);
        return normalise ? model.normalise(sum) : sum;
      },
      [](int, const FPCBits& a) { return a; });
  if (root.width != static_cast<int>(wF) + 1) root = model.normalise(root);
  out.emplace_back(model.toIEEE(root, static_cast<mpfr_prec_t>(precisions[0])));
}

} // namespace nomora

void DMFloatFPCAdderTree::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                   std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  nomora::fpcTreeFunction(out, in, m_count, false, m_wE, m_wF, m_roundingType, m_normalisationPeriod, precisions);
}

bool DMFloatFPCAdderTree::decompose(CMathFunc* unit) {
  nomora::requireTreeRounding(m_roundingType, "DMFloatFPCAdderTree: Unsupported rounding type");
  const nomora::FPCoreFrame frame = nomora::treeFrame("DMFloatFPCAdderTree", m_count, "adderTree_uid%d", false);
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        std::vector<FPCValuePair> values;
        for (vorsk::Signal* x : in.signals)
          values.push_back(castIEEEToFPC(x, in.enable, "CastIEEEToFPC", static_cast<std::int32_t>(m_wF) + 1));
        vorsk::Signal* zeroSignal = zero(in.model, "zero", in.base);
        const int p = m_normalisationPeriod;
        const FPCValuePair root = nomora::treeSchedule(
            values, 0,
            [&](int level, int i, const FPCValuePair& a, const FPCValuePair& b) {
              const bool normalise = p > 0 && (level + 1) % p == 0;
              return nomora::fpcTreeNode(level, i, a, b, zeroSignal, in.enable, m_roundingType, normalise, m_wE, m_wF);
            },
            [](int, const FPCValuePair& a) { return a; });
        return std::vector<vorsk::Signal*>{
            nomora::fpcTreeResult(root, in.enable, m_roundingType, m_wE, m_wF, "finalAdderTreeCast")};
      },
      m_wE, m_wF);
}
