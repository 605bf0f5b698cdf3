// Fixed-point lowerings of the float nodes.

#include "mqx_common/lowering.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include <gmpxx.h>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace mqx {

FloatNodeSpec FloatNodeSpec::of(const COperator& node) {
  ZARN_ASSERT(isFloatOpcode(node.GetOpcode()),
              ("lowerFloatNode: node '" + node.GetName() + "' is not a float node").c_str());
  FloatNodeSpec spec;
  spec.op = detail::floatOpOf(node.GetOpcode());
  for (int i = 0; i < node.countOperands(); ++i) spec.operands.push_back(node.operandFormat(i));
  spec.result = node.resultFormat(0);
  spec.subnormals = node.intAttr(1) != 0;
  spec.tie = node.intAttr(2) != 0 ? FloatTie::Away : FloatTie::Even;
  spec.stages = node.GetStages();
  return spec;
}

namespace {

auto formatKey(const Format& f) { return std::make_tuple(static_cast<int>(f.kind), f.w, f.f, f.s, f.wE, f.wF); }

} // namespace

bool FloatNodeSpec::operator<(const FloatNodeSpec& other) const {
  auto key = [](const FloatNodeSpec& s) {
    std::vector<decltype(formatKey(Format()))> operands;
    for (const Format& f : s.operands) operands.push_back(formatKey(f));
    return std::make_tuple(static_cast<int>(s.op), operands, formatKey(s.result), s.subnormals, static_cast<int>(s.tie),
                           s.stages);
  };
  return key(*this) < key(other);
}

bool FloatNodeSpec::operator==(const FloatNodeSpec& other) const { return !(*this < other) && !(other < *this); }

std::string FloatNodeSpec::describe() const {
  std::ostringstream out;
  out << floatOpName(op) << ' ';
  for (std::size_t i = 0; i < operands.size(); ++i) out << (i ? "," : "") << operands[i].toString();
  out << "->" << result.toString() << (subnormals ? " subnormals" : " flush")
      << (tie == FloatTie::Away ? " ties-away " : " ties-even ") << stages << " stages";
  return out.str();
}

namespace {

using vorsk::Signal;

// Builds the datapath of one lowering; every signal it makes is deleted
// with it (the model keeps the nets).
class Lowerer {
public:
  Lowerer(CModel& model, const FloatNodeSpec& spec) : m_model(model), m_spec(spec) {}
  ~Lowerer() {
    for (Signal* s : m_made) delete s;
  }
  Lowerer(const Lowerer&) = delete;
  Lowerer& operator=(const Lowerer&) = delete;

  void build();

private:
  // One operand, unpacked: value m * 2^(e - wF) with m an integer of wF + 1
  // bits (0 for zeros) and e a signed integer of the common exponent
  // format; exception classes as one-bit signals.
  struct Unpacked {
    Signal* sign = nullptr;
    Signal* zero = nullptr;
    Signal* inf = nullptr;
    Signal* nan = nullptr;
    Signal* m = nullptr;
    Signal* e = nullptr;
    int wF = 0;
  };
  // The exact (or rounded to odd) magnitude before the final rounding:
  // value mag * 2^x, with its sign, the sign an exact zero takes, and the
  // exception conditions.
  struct Magnitude {
    Signal* mag = nullptr;
    Signal* x = nullptr;
    Signal* sign = nullptr;
    Signal* zeroSign = nullptr;
    Signal* nan = nullptr;
    Signal* inf = nullptr;
    Signal* infSign = nullptr;
  };
  struct Aligned {
    Signal* mag;
    Signal* x;
    Signal* sign;
  };

  Signal* keep(Signal* s) {
    m_made.push_back(s);
    return s;
  }
  vorsk::Type* type(const Format& f) { return m_model.newType(f); }
  static Format uns(int w) { return Format::fixed(w, 0, false); }
  static Format sgn(int w) { return Format::fixed(w, 0, true); }
  static int widthOf(Signal* s) { return Format::of(s->getType()).width(); }
  Signal* constant(const Format& f, const mpz_class& v, const std::string& name) {
    mpz_class wrapped;
    mpz_fdiv_r_2exp(wrapped.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(f.width()));
    return keep(::constant(&m_model, type(f), simulation::MPZ(wrapped.get_mpz_t()), name));
  }
  Signal* zeros(int w) { return constant(uns(w), 0, "zeros"); }
  // A non-negative integer constant in the fewest bits.
  Signal* number(long v, const std::string& name) {
    return constant(uns(std::max(1, detail::bitLength(mpz_class(v)))), v, name);
  }
  Signal* AND(Signal* a, Signal* b, const std::string& n) { return keep(::And(a, b, nullptr, n)); }
  Signal* OR(Signal* a, Signal* b, const std::string& n) { return keep(::Or(a, b, nullptr, n)); }
  Signal* XOR(Signal* a, Signal* b, const std::string& n) { return keep(::Xor(a, b, nullptr, n)); }
  Signal* NOT(Signal* a, const std::string& n) { return keep(::inv(a, nullptr, n)); }
  Signal* MUX(Signal* a, Signal* b, Signal* sel, const std::string& n) { return keep(::mux(a, b, sel, nullptr, n)); }
  Signal* ADD(Signal* a, Signal* b, const std::string& n) { return keep(::add(a, b, nullptr, n)); }
  Signal* SUB(Signal* a, Signal* b, const std::string& n) { return keep(::sub(a, b, nullptr, n)); }
  Signal* RESIZE(Signal* s, const Format& f, const std::string& n) { return keep(::rangeS(s, type(f), false, n)); }
  Signal* AS(Signal* s, const Format& f, const std::string& n) { return keep(::reinterpret(s, type(f), n)); }
  // s * 2^k as an integer k bits wider (zeros appended).
  Signal* appendZeros(Signal* s, int k, const std::string& n) {
    if (k <= 0) return s;
    return keep(::conc(s, zeros(k), n));
  }
  // The sticky-aware right shift of an unsigned integer by a clamped amount:
  // [floor(v / 2^a), whether bits were shifted out].
  std::pair<Signal*, Signal*> shiftRightSticky(Signal* v, Signal* amount, const std::string& n) {
    const int bits = widthOf(amount);
    Signal* shifted = keep(::rightShiftNoSticky(v, amount, bits, nullptr, n));
    Signal* back = keep(::leftShift(shifted, amount, bits, nullptr, n + "Back"));
    Signal* sticky = NOT(keep(::compareEQ(back, v, nullptr, n + "Exact")), n + "Sticky");
    return {shifted, sticky};
  }

  Unpacked unpack(Signal* x, const Format& f, bool normalise, const std::string& n);
  Aligned addMagnitudes(Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy, int F, int W);
  Signal* roundAndPack(const Magnitude& m);

  CModel& m_model;
  const FloatNodeSpec& m_spec;
  std::vector<Signal*> m_made;
  Format m_exponentFormat;
  mpz_class m_zeroExponent;
};

Lowerer::Unpacked Lowerer::unpack(Signal* x, const Format& f, bool normalise, const std::string& n) {
  const bool subnormals = m_spec.subnormals;
  Unpacked u;
  u.wF = f.wF;
  u.sign = keep(::sign(x, n + "Sign"));
  Signal* e = keep(::exponent(x, n + "Exp"));
  Signal* fr = AS(keep(::fraction(x, n + "Frac")), uns(f.wF), n + "FracBits");
  Signal* expZero = keep(::NOrR(e, nullptr, n + "ExpZero"));
  Signal* fracZero = keep(::NOrR(fr, nullptr, n + "FracZero"));
  if (f.kind == Format::FPLIB) {
    Signal* c1 = keep(::of(x, f.wE + f.wF + 2, n + "Code1"));
    Signal* c0 = keep(::of(x, f.wE + f.wF + 1, n + "Code0"));
    u.nan = AND(c1, c0, n + "Nan");
    u.inf = AND(c1, NOT(c0, n + "NotCode0"), n + "Inf");
    Signal* codeZero =
        keep(::NOrR(keep(::range(x, f.wE + f.wF + 2, f.wE + f.wF + 1, nullptr, n + "Code")), nullptr, n + "CodeZero"));
    if (subnormals) {
      u.zero = codeZero;
    } else {
      // A regular code with a zero exponent field is a subnormal, read as
      // zero.
      Signal* flushed = AND(AND(NOT(c1, n + "NotCode1"), c0, n + "Regular"), expZero, n + "Flushed");
      u.zero = OR(codeZero, flushed, n + "Zero");
    }
  } else {
    Signal* expOnes = keep(::AndR(e, nullptr, n + "ExpOnes"));
    u.nan = AND(expOnes, NOT(fracZero, n + "FracNonZero"), n + "Nan");
    u.inf = AND(expOnes, fracZero, n + "Inf");
    u.zero = subnormals ? AND(expZero, fracZero, n + "Zero") : expZero;
  }
  Signal* m = keep(::conc(NOT(expZero, n + "Hidden"), fr, n + "Significand"));
  u.m = MUX(m, zeros(f.wF + 1), u.zero, n + "M");
  // max(e, 1) - bias.
  Signal* eAdj = OR(e, expZero, n + "ExpAdj");
  const long bias = (1l << (f.wE - 1)) - 1;
  Signal* biased = SUB(eAdj, number(bias, n + "Bias"), n + "E");
  if (normalise) {
    std::vector<Signal*> norm = ::lzcShifter(u.m, nullptr, n + "Norm");
    for (Signal* s : norm) keep(s);
    u.m = norm[0];
    biased = SUB(biased, norm[1], n + "ENorm");
  }
  Signal* exponentValue = RESIZE(biased, m_exponentFormat, n + "EInt");
  u.e = MUX(exponentValue, constant(m_exponentFormat, m_zeroExponent, n + "EZero"), u.zero, n + "Exponent");
  return u;
}

// The signed sum (-1)^sx mx 2^ex + (-1)^sy my 2^ey of two significands of W
// bits with F fraction bits (value M * 2^(E - F)), as a magnitude rounded to
// odd at the last bit of a window G bits below the larger exponent: exact
// when the smaller operand fits the window, else its dropped bits set the
// last bit, which keeps every rounding at least two bits coarser equal to
// the rounding of the exact sum. Zeros carry the smallest exponent, so
// they never stand for the larger operand.
Lowerer::Aligned Lowerer::addMagnitudes(Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy, int F,
                                        int W) {
  const int h = W - F;
  const int G = std::max(F + h + 1, m_spec.result.wF + 3);
  Signal* swap = keep(::compareLT(ex, ey, nullptr, "swap"));
  Signal* mb = MUX(mx, my, swap, "mBig");
  Signal* ms = MUX(my, mx, swap, "mSmall");
  Signal* eb = MUX(ex, ey, swap, "eBig");
  Signal* es = MUX(ey, ex, swap, "eSmall");
  Signal* sb = MUX(sx, sy, swap, "sBig");
  Signal* ss = MUX(sy, sx, swap, "sSmall");
  Signal* d = SUB(eb, es, "expDiff");
  // Shifting by G + h or more leaves only the sticky bit.
  Signal* amount = keep(::saturateShiftValue(d, G + h, nullptr, "alignShift"));
  Signal* big = appendZeros(mb, G - F, "bigWindow");
  Signal* small = appendZeros(ms, G - F, "smallWindow");
  auto [aligned, sticky] = shiftRightSticky(small, amount, "align");
  Signal* sum = ADD(big, aligned, "sum");
  Signal* difference = SUB(big, ADD(aligned, sticky, "alignedUp"), "difference");
  const int wt = G + h + 2;
  Signal* effectiveSub = XOR(sb, ss, "effectiveSub");
  Signal* t =
      MUX(RESIZE(sum, sgn(wt), "sumWide"), RESIZE(difference, sgn(wt), "differenceWide"), effectiveSub, "signedSum");
  Signal* negative = keep(::of(t, wt - 1, "negative"));
  // Magnitude rounded to odd: |t| when exact; for t >= 0 with dropped bits
  // t | 1; for t < 0 (floor of the true value) -t - 1 | 1.
  Signal* ones = XOR(t, keep(::msb(t, "signSpread")), "onesComplement");
  Signal* carry = AND(negative, NOT(sticky, "exact"), "negateCarry");
  Signal* magnitude = OR(ADD(ones, carry, "magnitudeExact"), sticky, "magnitude");
  Aligned out;
  out.mag = magnitude;
  out.x = SUB(eb, number(G, "window"), "lsbExponent");
  out.sign = XOR(sb, negative, "sumSign");
  return out;
}

Signal* Lowerer::roundAndPack(const Magnitude& in) {
  const Format& r = m_spec.result;
  const int wE = r.wE;
  const int wF = r.wF;
  const long bias = (1l << (wE - 1)) - 1;
  Signal* mag = in.mag;
  Signal* x = in.x;
  int k = widthOf(mag);
  if (k < wF + 3) {
    const int pad = wF + 3 - k;
    mag = appendZeros(mag, pad, "magnitudePadded");
    x = SUB(x, number(pad, "padding"), "xPadded");
    k += pad;
  }
  Signal* magZero = keep(::NOrR(mag, nullptr, "magnitudeZero"));
  std::vector<Signal*> norm = ::lzcShifter(mag, nullptr, "normalise");
  for (Signal* s : norm) keep(s);
  Signal* n = norm[0];
  // Biased exponent of the leading bit: x + k - 1 + bias - lz.
  const long offset = k - 1 + bias;
  Signal* b = SUB(ADD(x, number(offset, "exponentOffset"), "exponentPlusOffset"), norm[1], "biasedExponent");
  Signal* stickyShift = nullptr;
  Signal* exponentField = b;
  if (m_spec.subnormals) {
    // Below the smallest normal number the significand moves right by
    // 1 - b onto the subnormal grid; wF + 2 or more leaves only the sticky.
    Signal* below = SUB(constant(uns(1), 1, "one"), b, "subnormalDistance");
    Signal* shift = keep(::saturateShiftValue(below, wF + 2, nullptr, "subnormalShift"));
    auto [shifted, sticky] = shiftRightSticky(n, shift, "denormalise");
    n = shifted;
    stickyShift = sticky;
    Signal* isSubnormal = keep(::OrR(shift, nullptr, "subnormal"));
    exponentField = MUX(b, constant(Format::of(b->getType()), 0, "zeroExponent"), isSubnormal, "exponentField");
  }
  Signal* fraction = keep(::range(n, k - 2, k - 1 - wF, nullptr, "fractionKept"));
  Signal* guard = keep(::of(n, k - 2 - wF, "guard"));
  Signal* sticky = keep(::OrR(keep(::range(n, k - 3 - wF, 0, nullptr, "below")), nullptr, "sticky"));
  if (stickyShift) sticky = OR(sticky, stickyShift, "stickyAll");
  Signal* up = guard;
  if (m_spec.tie == FloatTie::Even)
    up = AND(guard, OR(sticky, keep(::of(n, k - 1 - wF, "lastKept")), "oddOrAbove"), "roundUp");
  const Format ef = Format::of(exponentField->getType());
  Signal* packed = AS(keep(::conc(exponentField, fraction, "packed")), sgn(ef.width() + wF), "packedValue");
  Signal* t = ADD(packed, up, "rounded");

  mpz_class overflowAt = (mpz_class(1) << wE) - 1;
  overflowAt <<= wF;
  Signal* overflow = keep(::compareGTE(t, constant(uns(wE + wF), overflowAt, "overflowBound"), nullptr, "overflow"));
  Signal* resultZero = nullptr;
  if (m_spec.subnormals)
    resultZero = keep(::compareEQ(t, constant(uns(1), 0, "zeroValue"), nullptr, "roundedToZero"));
  else
    resultZero = keep(::compareLT(t, constant(uns(wF + 1), mpz_class(1) << wF, "smallestNormal"), nullptr, "flushed"));
  resultZero = OR(magZero, resultZero, "resultZero");
  Signal* bits = keep(::range(t, wE + wF - 1, 0, nullptr, "fields"));

  // Classes: 0 zero, 1 regular, 2 infinity, 3 NaN.
  Signal* notNan = NOT(in.nan, "notNan");
  Signal* infinite =
      AND(notNan, OR(in.inf, AND(NOT(resultZero, "nonZero"), overflow, "overflowed"), "infOrOverflow"), "infinite");
  Signal* zero = AND(NOT(OR(in.nan, infinite, "special"), "finite"), resultZero, "zero");
  Signal* code1 = OR(in.nan, infinite, "code1");
  Signal* code0 = OR(in.nan, AND(NOT(infinite, "notInfinite"), NOT(zero, "notZero"), "regular"), "code0");
  Signal* code = keep(::conc(code1, code0, "code"));
  Signal* finiteSign = MUX(in.sign, in.zeroSign, magZero, "finiteSign");
  Signal* signOut = AND(MUX(finiteSign, in.infSign, in.inf, "signBeforeNan"), notNan, "resultSign");

  mpz_class infField = (mpz_class(1) << wE) - 1;
  infField <<= wF;
  const Format fieldFormat = uns(wE + wF);
  Signal* fields =
      keep(::mux(constant(fieldFormat, 0, "zeroFields"), bits, constant(fieldFormat, infField, "infFields"),
                 constant(fieldFormat, infField + 1, "nanFields"), code, nullptr, "resultFields"));
  if (r.kind == Format::FPLIB) return keep(::conc(code, signOut, fields, "r", type(r)));
  return keep(::conc(signOut, fields, "r", type(r)));
}

void Lowerer::build() {
  const FloatNodeSpec& spec = m_spec;
  ZARN_ASSERT(spec.result.isFloat() && static_cast<int>(spec.operands.size()) == floatOpArity(spec.op),
              ("lowerFloatNode: " + spec.describe() + " needs one floating-point format per operand").c_str());
  int maxWE = spec.result.wE;
  int maxWF = spec.result.wF;
  for (const Format& f : spec.operands) {
    ZARN_ASSERT(f.isFloat() && f.wE >= 2 && f.wF >= 1,
                ("lowerFloatNode: " + spec.describe() + " has an operand that is not a floating-point format").c_str());
    maxWE = std::max(maxWE, f.wE);
    maxWF = std::max(maxWF, f.wF);
  }
  ZARN_ASSERT(spec.result.wE >= 2 && spec.result.wF >= 1,
              ("lowerFloatNode: " + spec.describe() + " has a result format without fields").c_str());
  // Every exponent (biased field less the bias, less a normalising count,
  // and the sums of the products) fits with room to spare; the smallest
  // value of the format stands for zeros.
  const int exponentBits = maxWE + 4 + static_cast<int>(detail::bitLength(mpz_class(maxWF + 2)));
  m_exponentFormat = sgn(exponentBits);
  m_zeroExponent = -(mpz_class(1) << (exponentBits - 1));

  static const char* const kNames[] = {"a", "b", "c"};
  std::vector<Signal*> inputs;
  for (std::size_t i = 0; i < spec.operands.size(); ++i)
    inputs.push_back(keep(m_model.AddInputPort(kNames[i], type(spec.operands[i]))));

  const bool normalise = spec.subnormals;
  Magnitude m;
  switch (spec.op) {
  case FloatOp::Add:
  case FloatOp::Sub: {
    Unpacked x = unpack(inputs[0], spec.operands[0], normalise, "x");
    Unpacked y = unpack(inputs[1], spec.operands[1], normalise, "y");
    Signal* sy = spec.op == FloatOp::Sub ? NOT(y.sign, "ySignSub") : y.sign;
    const int F = std::max(x.wF, y.wF);
    Signal* mx = appendZeros(x.m, F - x.wF, "xAligned");
    Signal* my = appendZeros(y.m, F - y.wF, "yAligned");
    Aligned sum = addMagnitudes(mx, x.e, x.sign, my, y.e, sy, F, F + 1);
    m.mag = sum.mag;
    m.x = sum.x;
    m.sign = sum.sign;
    m.zeroSign = AND(AND(x.zero, y.zero, "bothZero"), AND(x.sign, sy, "bothNegative"), "zeroSign");
    m.inf = OR(x.inf, y.inf, "operandInf");
    m.infSign = MUX(sy, x.sign, x.inf, "infSign");
    m.nan = OR(OR(x.nan, y.nan, "operandNan"),
               AND(AND(x.inf, y.inf, "bothInf"), XOR(x.sign, sy, "signsDiffer"), "infMinusInf"), "nan");
    break;
  }
  case FloatOp::Mul: {
    Unpacked a = unpack(inputs[0], spec.operands[0], false, "a");
    Unpacked b = unpack(inputs[1], spec.operands[1], false, "b");
    m.mag = keep(::mult(a.m, b.m, nullptr, "product"));
    Signal* e = ADD(a.e, b.e, "productExponent");
    m.x = SUB(e, number(a.wF + b.wF, "productFraction"), "lsbExponent");
    m.sign = XOR(a.sign, b.sign, "productSign");
    m.zeroSign = m.sign;
    m.inf = OR(a.inf, b.inf, "operandInf");
    m.infSign = m.sign;
    m.nan = OR(OR(a.nan, b.nan, "operandNan"),
               OR(AND(a.inf, b.zero, "infTimesZero"), AND(a.zero, b.inf, "zeroTimesInf"), "invalid"), "nan");
    break;
  }
  case FloatOp::MultAdd:
  case FloatOp::MultSub: {
    Unpacked a = unpack(inputs[0], spec.operands[0], normalise, "a");
    Unpacked b = unpack(inputs[1], spec.operands[1], normalise, "b");
    Unpacked c = unpack(inputs[2], spec.operands[2], normalise, "c");
    Signal* sc = spec.op == FloatOp::MultSub ? NOT(c.sign, "cSignSub") : c.sign;
    Signal* sp = XOR(a.sign, b.sign, "productSign");
    Signal* productZero = OR(a.zero, b.zero, "productZero");
    Signal* product = keep(::mult(a.m, b.m, nullptr, "product"));
    const int fp = a.wF + b.wF;
    const int F = std::max(fp, c.wF);
    Signal* pm = appendZeros(product, F - fp, "productAligned");
    Signal* cm = RESIZE(appendZeros(c.m, F - c.wF, "cAligned"), uns(F + 2), "cWide");
    Signal* ep = MUX(RESIZE(ADD(a.e, b.e, "productExponentSum"), m_exponentFormat, "productExponentInt"),
                     constant(m_exponentFormat, m_zeroExponent, "pZero"), productZero, "productExponent");
    Aligned sum = addMagnitudes(pm, ep, sp, cm, c.e, sc, F, F + 2);
    m.mag = sum.mag;
    m.x = sum.x;
    m.sign = sum.sign;
    m.zeroSign = AND(AND(productZero, c.zero, "bothZero"), AND(sp, sc, "bothNegative"), "zeroSign");
    Signal* productInf = OR(a.inf, b.inf, "productInf");
    m.inf = OR(productInf, c.inf, "operandInf");
    m.infSign = MUX(sc, sp, productInf, "infSign");
    Signal* invalidProduct =
        OR(AND(a.inf, b.zero, "infTimesZero"), AND(a.zero, b.inf, "zeroTimesInf"), "invalidProduct");
    Signal* infMinusInf = AND(AND(productInf, c.inf, "bothInf"), XOR(sp, sc, "signsDiffer"), "infMinusInf");
    m.nan = OR(OR(OR(a.nan, b.nan, "abNan"), c.nan, "operandNan"), OR(invalidProduct, infMinusInf, "invalid"), "nan");
    break;
  }
  }
  m_model.AddOutputPort("r", roundAndPack(m));
}

} // namespace

FloatLowering::FloatLowering(const FloatNodeSpec& spec, const CModelOptions& parentOptions, const std::string& name)
    : m_spec(spec), m_options(parentOptions) {
  ZARN_ASSERT(spec.stages >= 0, ("lowerFloatNode: " + spec.describe() + " has a negative stage count").c_str());
  // The lowering's registers are gated by its own enable input, which the
  // parent drives with the node's enable and the global enable.
  m_options.setOptionValue(synthOption::genGlobalEnableInput, 1);
  m_options.setOptionValue(synthOption::forceCombinational, spec.stages == 0 ? 1 : 0);
  m_options.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, 0);
  m_model = std::make_unique<CModel>(&m_options, name);
  m_model->setLintMode(LintMode::Structural);
  {
    Lowerer lowerer(*m_model, m_spec);
    lowerer.build();
    if (spec.stages > 0) {
      ModelSchedulerConstraints& constraint = m_model->GetSchedulerConstraints();
      constraint.setConstraintRelation(ModelSchedulerConstraints::EQ);
      constraint.setConstraintLimit(spec.stages);
    }
    m_model->Make();
  }
  ZARN_ASSERT(m_model->inputToOutputLatency() == spec.stages,
              ("lowerFloatNode: the lowering of " + spec.describe() + " has " +
               std::to_string(m_model->inputToOutputLatency()) + " stages")
                  .c_str());
}

FloatLowering::~FloatLowering() = default;

std::unique_ptr<FloatLowering> lowerFloatNode(const FloatNodeSpec& spec, const CModelOptions& parentOptions,
                                              const std::string& name) {
  return std::make_unique<FloatLowering>(spec, parentOptions, name);
}

std::unique_ptr<FloatLowering> lowerFloatNode(const COperator& node, const std::string& name) {
  return lowerFloatNode(FloatNodeSpec::of(node), node.GetModel()->GetOptions(), name.empty() ? node.GetName() : name);
}

} // namespace mqx
