// Fixed-point lowerings of the float nodes.

#include "mqx_common/lowering.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include <gmpxx.h>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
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
  spec.datapath = floatNodeDatapath(node);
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
                           s.datapath.dualPath, s.datapath.onesComplement, s.stages);
  };
  return key(*this) < key(other);
}

bool FloatNodeSpec::operator==(const FloatNodeSpec& other) const { return !(*this < other) && !(other < *this); }

std::string FloatNodeSpec::describe() const {
  std::ostringstream out;
  out << floatOpName(op) << ' ';
  for (std::size_t i = 0; i < operands.size(); ++i) out << (i ? "," : "") << operands[i].toString();
  out << "->" << result.toString() << (subnormals ? " subnormals" : " flush")
      << (tie == FloatTie::Away ? " ties-away " : " ties-even ") << (datapath.dualPath ? "dual-path " : "")
      << (datapath.onesComplement ? "ones'-complement " : "") << stages << " stages";
  return out.str();
}

namespace {

using vorsk::Signal;

// The width G of the window the significands are added on: its last bit
// lies G bits below the larger operand's leading one, from the significands'
// fraction bits F and integer bits h and the result's fraction bits.
int windowBits(int F, int h, int resultFraction) { return std::max(F + h + 1, resultFraction + 3); }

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
  // The operands in the order a swap signal gives (the larger first), the
  // smaller one aligned on a window of G bits below the larger exponent,
  // with the bits shifted out as a sticky bit.
  struct Window {
    Signal* big;
    Signal* aligned;
    Signal* sticky;
    Signal* eb;
    Signal* d;
    Signal* sb;
    Signal* ss;
  };
  // A magnitude with its leading one on top (or zero): n of k bits, b the
  // biased exponent of the leading one in the result format.
  struct Normalised {
    Signal* n = nullptr;
    int k = 0;
    Signal* b = nullptr;
    Signal* magZero = nullptr;
  };
  // The result's exponent and fraction fields (wE + wF bits) with the
  // overflow and the zero (or flushed) result they stand for.
  struct Rounded {
    Signal* fields = nullptr;
    Signal* overflow = nullptr;
    Signal* zero = nullptr;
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
  Window alignWindow(Signal* swap, Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy, int F, int h,
                     int G);
  Signal* onesComplementSum(const Window& w, Signal* effectiveSub, int wt);
  Aligned addMagnitudes(Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy, int F, int W);
  Aligned addOnesComplement(Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy, int F);
  Signal* addDualPath(const Unpacked& x, const Unpacked& y, Signal* sy, Signal* mx, Signal* my, int F,
                      Magnitude& classes);
  Normalised normalise(const Magnitude& m);
  Normalised padded(Normalised m, const std::string& n);
  Rounded round(const Normalised& m, bool exact);
  Signal* pack(const Rounded& r, Signal* magZero, const Magnitude& classes);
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
      // A regular code with a zero exponent and fraction is a zero too.
      Signal* regularZero = AND(AND(NOT(c1, n + "NotCode1"), c0, n + "Regular"),
                                AND(expZero, fracZero, n + "FieldsZero"), n + "RegularZero");
      u.zero = OR(codeZero, regularZero, n + "Zero");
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

Lowerer::Window Lowerer::alignWindow(Signal* swap, Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey,
                                     Signal* sy, int F, int h, int G) {
  Signal* mb = MUX(mx, my, swap, "mBig");
  Signal* ms = MUX(my, mx, swap, "mSmall");
  Window w;
  w.eb = MUX(ex, ey, swap, "eBig");
  Signal* es = MUX(ey, ex, swap, "eSmall");
  w.sb = MUX(sx, sy, swap, "sBig");
  w.ss = MUX(sy, sx, swap, "sSmall");
  w.d = SUB(w.eb, es, "expDiff");
  // Shifting by G + h or more leaves only the sticky bit.
  Signal* amount = keep(::saturateShiftValue(w.d, G + h, nullptr, "alignShift"));
  w.big = appendZeros(mb, G - F, "bigWindow");
  Signal* small = appendZeros(ms, G - F, "smallWindow");
  std::tie(w.aligned, w.sticky) = shiftRightSticky(small, amount, "align");
  return w;
}

// The sum or (for an effective subtraction) the difference of the window's
// operands in wt bits, with one adder: the aligned operand inverted without
// the +1, which goes into the larger operand's last window bit (always
// zero) when no bit was shifted out; with bits shifted out the difference
// is one unit low, the floor of the exact one.
Signal* Lowerer::onesComplementSum(const Window& w, Signal* effectiveSub, int wt) {
  Signal* carryIn = AND(effectiveSub, NOT(w.sticky, "exact"), "carryIn");
  Signal* minuend = OR(RESIZE(w.big, uns(wt), "bigWide"), carryIn, "minuend");
  Signal* addend = XOR(RESIZE(w.aligned, uns(wt), "alignedWide"), AS(effectiveSub, sgn(1), "invert"), "addend");
  return RESIZE(ADD(minuend, addend, "onesSum"), uns(wt), "windowSum");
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
  const int G = windowBits(F, h, m_spec.result.wF);
  const Window w = alignWindow(keep(::compareLT(ex, ey, nullptr, "swap")), mx, ex, sx, my, ey, sy, F, h, G);
  Signal* sticky = w.sticky;
  Signal* sum = ADD(w.big, w.aligned, "sum");
  Signal* difference = SUB(w.big, ADD(w.aligned, sticky, "alignedUp"), "difference");
  const int wt = G + h + 2;
  Signal* effectiveSub = XOR(w.sb, w.ss, "effectiveSub");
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
  out.x = SUB(w.eb, number(G, "window"), "lsbExponent");
  out.sign = XOR(w.sb, negative, "sumSign");
  return out;
}

// The ones'-complement form of addMagnitudes (W = F + 1): the operands
// ordered by magnitude (exponent, then significand, compared side by side),
// so that the difference is never negative and needs no negation; the
// smaller one aligned with its sticky bit and, for a subtraction, inverted
// without the +1. The missing unit goes into the last window bit of the
// larger operand, which is always zero there, when no bit was shifted out
// (the difference is then exact); when bits were, the sum without it is the
// floor of the exact difference, which the sticky bit makes odd: the
// magnitude rounded to odd, as addMagnitudes gives it.
Lowerer::Aligned Lowerer::addOnesComplement(Signal* mx, Signal* ex, Signal* sx, Signal* my, Signal* ey, Signal* sy,
                                            int F) {
  const int h = 1;
  const int G = windowBits(F, h, m_spec.result.wF);
  Signal* swap = OR(keep(::compareLT(ex, ey, nullptr, "exponentBelow")),
                    AND(keep(::compareEQ(ex, ey, nullptr, "exponentEqual")),
                        keep(::compareLT(mx, my, nullptr, "significandBelow")), "significandSwap"),
                    "swap");
  const Window w = alignWindow(swap, mx, ex, sx, my, ey, sy, F, h, G);
  Aligned out;
  out.mag = OR(onesComplementSum(w, XOR(w.sb, w.ss, "effectiveSub"), G + h + 1), w.sticky, "magnitude");
  out.x = SUB(w.eb, number(G, "window"), "lsbExponent");
  out.sign = w.sb;
  return out;
}

// The dual-path add of two unpacked operands (significands mx and my of F
// fraction bits), y's sign already that of the subtrahend for a subtraction:
// the fields of the close or the far path and their classes.
Signal* Lowerer::addDualPath(const Unpacked& x, const Unpacked& y, Signal* sy, Signal* mx, Signal* my, int F,
                             Magnitude& classes) {
  const Format& r = m_spec.result;
  const int h = 1;
  const int G = windowBits(F, h, r.wF);
  const long bias = (1l << (r.wE - 1)) - 1;
  Signal* bothZero = AND(x.zero, y.zero, "bothZero");

  // Far path: swap by exponent, align with a sticky bit, add or subtract
  // (the two's complement with an adder for each, the ones' complement with
  // one for both). It is taken only where the result is positive with its
  // leading one at most one bit from the larger operand's.
  const Window w = alignWindow(keep(::compareLT(x.e, y.e, nullptr, "swap")), mx, x.e, x.sign, my, y.e, sy, F, h, G);
  Signal* eb = w.eb;
  Signal* effectiveSub = XOR(w.sb, w.ss, "effectiveSub");
  const int wt = G + h + 1;
  Signal* t = nullptr;
  if (m_spec.datapath.onesComplement) {
    t = onesComplementSum(w, effectiveSub, wt);
  } else {
    // The sum, and beside it the difference big - aligned - sticky as
    // big + ~aligned with the carry in 1 - sticky.
    Signal* sum = ADD(w.big, w.aligned, "sum");
    Signal* inverted = NOT(RESIZE(w.aligned, uns(wt), "alignedWide"), "alignedInverted");
    Signal* difference =
        keep(::addWithCarryAndReset(RESIZE(w.big, uns(wt), "bigWide"), inverted, NOT(w.sticky, "exact"),
                                    constant(uns(1), 0, "noReset"), nullptr, "difference"));
    t = MUX(RESIZE(sum, uns(wt), "sumWide"), RESIZE(difference, uns(wt), "differenceBits"), effectiveSub, "farSum");
  }
  Signal* farMag = OR(t, w.sticky, "farMagnitude");
  // The leading one at G + 1 (a carry), G or G - 1.
  Signal* select = keep(::conc(keep(::of(farMag, G + 1, "carry")), keep(::of(farMag, G, "leadKept")), "farLead"));
  Signal* up1 = keep(::conc(keep(::range(farMag, wt - 2, 0, nullptr, "farBelowTop")), zeros(1), "farShift1"));
  Signal* up2 = keep(::conc(keep(::range(farMag, wt - 3, 0, nullptr, "farBelowTwo")), zeros(2), "farShift2"));
  Normalised far;
  far.n = keep(::mux(up2, up1, farMag, farMag, select, nullptr, "farNormalised"));
  far.k = wt;
  const Format exponentWide = sgn(m_exponentFormat.width() + 2);
  auto exponentPlus = [&](long offset, const std::string& n) {
    return RESIZE(ADD(eb, number(offset, n + "Offset"), n), exponentWide, n + "Wide");
  };
  Signal* exponentDown = exponentPlus(bias - 1, "farExponentDown");
  Signal* exponentKept = exponentPlus(bias, "farExponent");
  Signal* exponentUp = exponentPlus(bias + 1, "farExponentUp");
  far.b = keep(::mux(exponentDown, exponentKept, exponentUp, exponentUp, select, nullptr, "farBiased"));
  far.magZero = bothZero;
  const Rounded farRounded = round(far, false);

  // Close path: the exponents' last two bits tell d = 0, +1 or -1 (when
  // |d| <= 1); the operand with the smaller exponent moves right one bit.
  Signal* x0 = keep(::of(x.e, 0, "xExp0"));
  Signal* y0 = keep(::of(y.e, 0, "yExp0"));
  Signal* odd = XOR(x0, y0, "expOdd");
  Signal* borrow = AND(NOT(x0, "xExp0Clear"), y0, "expBorrow");
  Signal* high = XOR(XOR(keep(::of(x.e, 1, "xExp1")), keep(::of(y.e, 1, "yExp1")), "expBits1"), borrow, "expHigh");
  Signal* yAbove = AND(odd, high, "yAbove");
  Signal* xAbove = AND(odd, NOT(high, "notHigh"), "xAbove");
  const Format closeFormat = uns(F + 2);
  Signal* xs = MUX(appendZeros(mx, 1, "xTwice"), RESIZE(mx, closeFormat, "xHalf"), yAbove, "xClose");
  Signal* ys = MUX(appendZeros(my, 1, "yTwice"), RESIZE(my, closeFormat, "yHalf"), xAbove, "yClose");
  Signal* p = SUB(xs, ys, "closeXY");
  Signal* q = SUB(ys, xs, "closeYX");
  Signal* yBigger = keep(::of(p, widthOf(p) - 1, "yBigger"));
  Signal* difference =
      MUX(RESIZE(p, closeFormat, "closeXYBits"), RESIZE(q, closeFormat, "closeYXBits"), yBigger, "closeDifference");
  std::vector<Signal*> norm = ::lzcShifter(difference, nullptr, "closeNormalise");
  for (Signal* s : norm) keep(s);
  // Bit F + 1 of the difference weighs 2^eb.
  Normalised close;
  close.n = norm[0];
  close.k = F + 2;
  close.b = SUB(ADD(eb, number(bias, "closeBias"), "closeTop"), norm[1], "closeBiased");
  close.magZero = keep(::NOrR(difference, nullptr, "closeZero"));
  const Rounded closeRounded = round(padded(close, "closePadded"), closePathExact(m_spec.operands, r));

  // The close path where |d| <= 1 and the difference lost its top bit.
  Signal* near = keep(::compareLT(w.d, number(2, "two"), nullptr, "nearExponents"));
  Signal* cancels = NOT(keep(::of(difference, F + 1, "closeLead")), "cancels");
  Signal* takeClose = AND(AND(effectiveSub, near, "closeCandidate"), cancels, "takeClose");
  Rounded chosen;
  chosen.fields = MUX(farRounded.fields, closeRounded.fields, takeClose, "pathFields");
  chosen.overflow = MUX(farRounded.overflow, closeRounded.overflow, takeClose, "pathOverflow");
  chosen.zero = MUX(farRounded.zero, closeRounded.zero, takeClose, "pathZero");
  Signal* magZero = MUX(bothZero, close.magZero, takeClose, "pathMagnitudeZero");
  classes.sign = MUX(w.sb, MUX(x.sign, sy, yBigger, "closeSign"), takeClose, "pathSign");
  return pack(chosen, magZero, classes);
}

Lowerer::Normalised Lowerer::normalise(const Magnitude& in) {
  const Format& r = m_spec.result;
  const int wF = r.wF;
  const long bias = (1l << (r.wE - 1)) - 1;
  Signal* mag = in.mag;
  Signal* x = in.x;
  int k = widthOf(mag);
  if (k < wF + 3) {
    const int pad = wF + 3 - k;
    mag = appendZeros(mag, pad, "magnitudePadded");
    x = SUB(x, number(pad, "padding"), "xPadded");
    k += pad;
  }
  Normalised out;
  out.magZero = keep(::NOrR(mag, nullptr, "magnitudeZero"));
  std::vector<Signal*> norm = ::lzcShifter(mag, nullptr, "normalise");
  for (Signal* s : norm) keep(s);
  out.n = norm[0];
  out.k = k;
  // Biased exponent of the leading bit: x + k - 1 + bias - lz.
  const long offset = k - 1 + bias;
  out.b = SUB(ADD(x, number(offset, "exponentOffset"), "exponentPlusOffset"), norm[1], "biasedExponent");
  return out;
}

Lowerer::Normalised Lowerer::padded(Normalised m, const std::string& n) {
  const int pad = m_spec.result.wF + 3 - m.k;
  if (pad > 0) {
    m.n = appendZeros(m.n, pad, n);
    m.k += pad;
  }
  return m;
}

// Rounds a normalised magnitude into the result's fields; exact: its value
// fits them, so only the exponent is checked.
Lowerer::Rounded Lowerer::round(const Normalised& in, bool exact) {
  const Format& r = m_spec.result;
  const int wE = r.wE;
  const int wF = r.wF;
  const int k = in.k;
  Signal* n = in.n;
  Signal* b = in.b;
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
  const Format ef = Format::of(exponentField->getType());
  Signal* packed = nullptr;
  Signal* t = nullptr;
  if (exact) {
    packed = AS(keep(::conc(exponentField, fraction, "packed")), sgn(ef.width() + wF), "packedValue");
    t = packed;
  } else {
    Signal* guard = keep(::of(n, k - 2 - wF, "guard"));
    Signal* sticky = keep(::OrR(keep(::range(n, k - 3 - wF, 0, nullptr, "below")), nullptr, "sticky"));
    if (stickyShift) sticky = OR(sticky, stickyShift, "stickyAll");
    Signal* up = guard;
    if (m_spec.tie == FloatTie::Even)
      up = AND(guard, OR(sticky, keep(::of(n, k - 1 - wF, "lastKept")), "oddOrAbove"), "roundUp");
    packed = AS(keep(::conc(exponentField, fraction, "packed")), sgn(ef.width() + wF), "packedValue");
    t = ADD(packed, up, "rounded");
  }

  mpz_class overflowAt = (mpz_class(1) << wE) - 1;
  overflowAt <<= wF;
  Rounded out;
  out.overflow = keep(::compareGTE(t, constant(uns(wE + wF), overflowAt, "overflowBound"), nullptr, "overflow"));
  Signal* resultZero = nullptr;
  if (m_spec.subnormals)
    resultZero = keep(::compareEQ(t, constant(uns(1), 0, "zeroValue"), nullptr, "roundedToZero"));
  else
    resultZero = keep(::compareLT(t, constant(uns(wF + 1), mpz_class(1) << wF, "smallestNormal"), nullptr, "flushed"));
  out.zero = OR(in.magZero, resultZero, "resultZero");
  out.fields = keep(::range(t, wE + wF - 1, 0, nullptr, "fields"));
  return out;
}

Signal* Lowerer::pack(const Rounded& in, Signal* magZero, const Magnitude& classes) {
  const Format& r = m_spec.result;
  const int wE = r.wE;
  const int wF = r.wF;
  // Classes: 0 zero, 1 regular, 2 infinity, 3 NaN.
  Signal* notNan = NOT(classes.nan, "notNan");
  Signal* infinite = AND(
      notNan, OR(classes.inf, AND(NOT(in.zero, "nonZero"), in.overflow, "overflowed"), "infOrOverflow"), "infinite");
  Signal* zero = AND(NOT(OR(classes.nan, infinite, "special"), "finite"), in.zero, "zero");
  Signal* code1 = OR(classes.nan, infinite, "code1");
  Signal* code0 = OR(classes.nan, AND(NOT(infinite, "notInfinite"), NOT(zero, "notZero"), "regular"), "code0");
  Signal* code = keep(::conc(code1, code0, "code"));
  Signal* finiteSign = MUX(classes.sign, classes.zeroSign, magZero, "finiteSign");
  Signal* signOut = AND(MUX(finiteSign, classes.infSign, classes.inf, "signBeforeNan"), notNan, "resultSign");

  mpz_class infField = (mpz_class(1) << wE) - 1;
  infField <<= wF;
  const Format fieldFormat = uns(wE + wF);
  Signal* fields =
      keep(::mux(constant(fieldFormat, 0, "zeroFields"), in.fields, constant(fieldFormat, infField, "infFields"),
                 constant(fieldFormat, infField + 1, "nanFields"), code, nullptr, "resultFields"));
  if (r.kind == Format::FPLIB) return keep(::conc(code, signOut, fields, "r", type(r)));
  return keep(::conc(signOut, fields, "r", type(r)));
}

Signal* Lowerer::roundAndPack(const Magnitude& in) {
  const Normalised normalised = normalise(in);
  return pack(round(normalised, false), normalised.magZero, in);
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
    auto classes = [&] {
      m.zeroSign = AND(AND(x.zero, y.zero, "bothZero"), AND(x.sign, sy, "bothNegative"), "zeroSign");
      m.inf = OR(x.inf, y.inf, "operandInf");
      m.infSign = MUX(sy, x.sign, x.inf, "infSign");
      m.nan = OR(OR(x.nan, y.nan, "operandNan"),
                 AND(AND(x.inf, y.inf, "bothInf"), XOR(x.sign, sy, "signsDiffer"), "infMinusInf"), "nan");
    };
    if (spec.datapath.dualPath) {
      classes();
      m_model.AddOutputPort("r", addDualPath(x, y, sy, mx, my, F, m));
      return;
    }
    Aligned sum = spec.datapath.onesComplement ? addOnesComplement(mx, x.e, x.sign, my, y.e, sy, F)
                                               : addMagnitudes(mx, x.e, x.sign, my, y.e, sy, F, F + 1);
    m.mag = sum.mag;
    m.x = sum.x;
    m.sign = sum.sign;
    classes();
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
