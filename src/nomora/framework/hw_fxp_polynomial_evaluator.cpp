// The fixed-point polynomial evaluator: the truncation plan and its formats,
// the Horner datapath, the wiring of its unit, the error terms and the text
// reports of the plan.

#include "nomora/framework/hw_fxp_polynomial_evaluator.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using vorsk::FixedPoint;

// Line and function come from the caller, because the macros expanded here would name this helper
// instead of the failed check.
[[noreturn]] void restriction(const char* expression, unsigned line, const char* function, const std::string& text) {
  zarn_assert_handler(expression, __FILE__, line, function, text.c_str());
}

// The integers a format spans, scaled to F fraction bits (F >= its own).
void scaledRange(const FixedPoint& f, int F, mpz_class& lo, mpz_class& hi) {
  // A negative width counts as zero, and zero bits span only the value 0.
  const mp_bitcnt_t w = static_cast<mp_bitcnt_t>(std::max(f.width(), 0));
  if (f.sign() && w > 0) {
    mpz_ui_pow_ui(hi.get_mpz_t(), 2, w - 1);
    // lo takes the negated power before hi is lowered by one: 4 signed bits give -8..7.
    lo = -hi;
    hi -= 1;
  } else {
    lo = 0;
    mpz_ui_pow_ui(hi.get_mpz_t(), 2, w);
    hi -= 1;
  }
  // The shift count is unsigned, so F below the format's fraction would wrap to a huge shift. With
  // fraction 2 and F = 3, the range -8..7 becomes -16..14.
  lo <<= static_cast<mp_bitcnt_t>(F - f.fraction());
  hi <<= static_cast<mp_bitcnt_t>(F - f.fraction());
}

// GMP reports one digit for zero, so zero is handled apart. Examples: 7 needs 3 bits, 8 needs 4.
int bitLength(const mpz_class& v) { return v <= 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)); }

// The width of the format the signal builders give a + b: the fewest bits
// (at least one) that hold the exact range of the sum.
int exactSumWidth(const FixedPoint& a, const FixedPoint& b) {
  // Both ranges must share one scale before their ends can be added; the larger fraction loses no
  // bits of either.
  const int F = std::max(a.fraction(), b.fraction());
  mpz_class loA, hiA, loB, hiB;
  scaledRange(a, F, loA, hiA);
  scaledRange(b, F, loB, hiB);
  const mpz_class lo = loA + loB, hi = hiA + hiB;
  // Two unsigned operands need no sign bit: 15 + 15 = 30 takes 5 bits. The minimum of 1 covers
  // operands without any bits.
  if (!(a.sign() || b.sign())) return std::max(1, bitLength(hi));
  // Two's complement reaches one further below zero than above, hence -lo - 1. Signed 4 bits plus
  // unsigned 4 bits at equal fractions span -8..22: 5 bits for 22, 3 for 7, and the sign make 6.
  return 1 + std::max(bitLength(hi), bitLength(mpz_class(-lo - 1)));
}

void printRule() {
  std::fputs("          |", stdout);
  for (int i = 0; i < 80; ++i) std::fputc('-', stdout);
  std::fputc('\n', stdout);
}

} // namespace

// The argument and coefficient formats are borrowed and must outlive the evaluator and its copies;
// only the formats derived from them are owned. Coefficients are ordered by power, a_0 first, so
// the last one starts the Horner scheme.
DMFxPPolynomialEvaluator::DMFxPPolynomialEvaluator(FixedPoint* xFormat, std::vector<FixedPoint*> coefFormats)
    : m_xFormat(xFormat), m_coefFormats(coefFormats),
      m_degree(coefFormats.empty() ? 0u : static_cast<std::uint32_t>(coefFormats.size() - 1)),
      m_ownedFormats(std::make_shared<std::vector<std::unique_ptr<FixedPoint>>>()) {
  if (coefFormats.empty())
    restriction("!coefFormats.empty()", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPPolynomialEvaluator: a polynomial evaluator needs at least one coefficient format");
  if (!xFormat || std::count(coefFormats.begin(), coefFormats.end(), nullptr) != 0)
    restriction("xFormat!=NULL", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPPolynomialEvaluator: the argument format and every coefficient format must be given");
  const int n = static_cast<int>(m_degree);
  // Step j multiplies by the sum that began with a_(n-j+1): x is cut to that
  // coefficient's width, never widened.
  m_xDropBits.push_back(0);
  // Entry 0 is a placeholder, as multiplication starts with step 1. If x has 20 bits and the
  // coefficient 12, the step drops 8 low bits; with a 24-bit coefficient it drops none.
  for (int j = 1; j <= n; ++j)
    m_xDropBits.push_back(
        std::max(0, m_xFormat->width() - m_coefFormats[static_cast<std::size_t>(n - j + 1)]->width()));
  // One guard bit beyond the coefficient added next, two in the last step.
  for (int j = 0; j <= n; ++j) m_guardBits.push_back(j < n ? 1 : 2);
  // Needs both vectors complete, because it reads their entries for each step.
  errorEstimator(m_xDropBits, m_guardBits);
  // The signal slots stay null until decomposeKernel fills them.
  m_sumSignals.assign(m_degree + 1, nullptr);
  m_xSignals.assign(m_degree + 1, nullptr);
  m_productSignals.assign(m_degree + 1, nullptr);
}

// Copies share the list of owned formats, so the format pointers they copy stay valid until the
// last copy is gone.
DMFxPPolynomialEvaluator::DMFxPPolynomialEvaluator(const DMFxPPolynomialEvaluator& other) = default;
DMFxPPolynomialEvaluator& DMFxPPolynomialEvaluator::operator=(const DMFxPPolynomialEvaluator& other) = default;
DMFxPPolynomialEvaluator::~DMFxPPolynomialEvaluator() = default;

int DMFxPPolynomialEvaluator::getClassId() { return m_classId.getId(); }
int DMFxPPolynomialEvaluator::getTypeId() const { return getClassId(); }
// The inputs are x, degree + 1 coefficients and the enable. Degree 2 gives 5: x at port 0, a_0 to
// a_2 at ports 1 to 3, the enable at port 4.
int DMFxPPolynomialEvaluator::countInputs() const { return static_cast<int>(m_degree) + 3; }
int DMFxPPolynomialEvaluator::countOutputs() const { return 1; }

FixedPoint* DMFxPPolynomialEvaluator::keep(FixedPoint* format) {
  // Takes ownership, so the format must come from new and be handed over only once. Formats are
  // only added here, which keeps pointers from an earlier plan valid.
  m_ownedFormats->emplace_back(format);
  return format;
}

void DMFxPPolynomialEvaluator::errorEstimator(const std::vector<int>& dropBits, const std::vector<int>& guardBits) {
  const int n = static_cast<int>(m_degree);
  // Index 0 of these three lists is a null placeholder, so that index j means Horner step j
  // everywhere. Only the sums have a real entry 0, the format of the highest coefficient.
  m_truncXFormats.assign(1, nullptr);
  m_productFormats.assign(1, nullptr);
  m_truncProductFormats.assign(1, nullptr);
  m_sumFormats.assign(1, keep(new FixedPoint(*m_coefFormats[static_cast<std::size_t>(n)])));
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    // Step j adds a_(n-j): for degree 2, step 1 adds a_1 and step 2 adds a_0.
    FixedPoint* c = m_coefFormats[static_cast<std::size_t>(n - j)];
    FixedPoint* xt = keep(FixedPoint::trunc(m_xFormat, FixedPoint::BIT, dropBits[J]));
    // Uses the sum format of the step before, so the steps must be planned in ascending order.
    FixedPoint* pt = keep(FixedPoint::mul(xt, m_sumFormats[J - 1]));
    // Keep the product's bits of weight 2^-(fraction(c) + guard) and above;
    // a product with fewer fraction bits keeps its format.
    FixedPoint* ptt = keep(FixedPoint::trunc(pt, FixedPoint::POS, -(c->fraction() + guardBits[J])));
    // The kernel holds the width of an unrounded sum against this format and extends a narrower
    // one to it.
    FixedPoint* st = keep(FixedPoint::add(c, ptt));
    m_truncXFormats.push_back(xt);
    m_productFormats.push_back(pt);
    m_truncProductFormats.push_back(ptt);
    m_sumFormats.push_back(st);
  }
}

// The pointer stays owned by the evaluator and its copies; the caller must not delete it.
FixedPoint* DMFxPPolynomialEvaluator::getOutputFormat() const { return m_sumFormats[m_degree]; }

void DMFxPPolynomialEvaluator::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                        std::vector<mpfr_rnd_t>, bool) {
  zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                      "DMFxPPolynomialEvaluator doesnt have an implementation for Function()");
}

bool DMFxPPolynomialEvaluator::decompose(CMathFunc* unit) {
  const int n = static_cast<int>(m_degree);
  CModel* model = unit->GetModel();
  const std::string unitName = unit->GetName();
  // The port numbers here must match the order in which connectPolyEval joins the nets: x first,
  // then the coefficients from a_0, then the enable.
  CNet* xNet = unit->getInPort(0)->disconnectAndGetOldNet();
  CNet* enableNet = unit->getInPort(n + 2)->disconnectAndGetOldNet();
  std::vector<CNet*> coefficientNets;
  for (int i = 0; i <= n; ++i) coefficientNets.push_back(unit->getInPort(i + 1)->disconnectAndGetOldNet());
  // Detaching leaves the ports without nets, so a second call on the same unit ends here.
  if (!xNet || !enableNet || std::count(coefficientNets.begin(), coefficientNets.end(), nullptr) != 0)
    restriction("inputs connected", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPPolynomialEvaluator: unit '" + unitName +
                    "' has an input without a net (a unit is decomposed once, after connectPolyEval)");

  auto* x = new vorsk::Signal(model, xNet, m_xFormat, "x", unitName);
  auto* enable = new vorsk::Signal(model, enableNet, model->adoptType(new vorsk::Boolean()), "enableSignal", unitName);
  std::vector<vorsk::Signal*> inputs{x};
  // The kernel expects x at index 0 and a_i at index i + 1. The model adopts a copy of each
  // coefficient format, because the originals are only borrowed.
  for (int i = 0; i <= n; ++i)
    inputs.push_back(new vorsk::Signal(model, coefficientNets[static_cast<std::size_t>(i)],
                                       model->adoptType(new FixedPoint(*m_coefFormats[static_cast<std::size_t>(i)])),
                                       indexedName("a", i), unitName));
  std::vector<vorsk::Signal*> outputs;
  vorsk::FunctionGenerationOptions options;
  // Builds the datapath and fills m_sumSignals, from which the width of the output select is read
  // below.
  decomposeKernel(outputs, inputs, enable, options);

  CNet* outNet = unit->getOutPort(0)->disconnectAndGetOldNet();
  if (!outNet)
    restriction("outNet!=NULL", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPPolynomialEvaluator: the output of unit '" + unitName + "' has no net");
  const std::string selectName = model->CreateLocalName("R_uid" + std::to_string(model->getCreationId() + 1), unitName);
  vorsk::Signal* result = m_sumSignals[m_degree];
  // Takes all bits of the last sum as it was built: a 20-bit sum gives bits 19..0.
  auto* select = new CBitSelect(model, selectName, result->getType()->width() - 1, 0);
  auto* sSigmaPdN = dynamic_cast<CNet*>(outputs.front()->getConnection());
  if (sSigmaPdN == nullptr) zarn_assert_handler("sSigmaPdN!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  select->Connect(outNet, sSigmaPdN);
  return true;
}

void DMFxPPolynomialEvaluator::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                               vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  const int n = static_cast<int>(m_degree);
  // Expects x and degree + 1 coefficients; the enable is passed separately and does not count.
  if (is.size() != m_degree + 2 || std::count(is.begin(), is.end(), nullptr) != 0)
    restriction("is.size()==n+2", __LINE__, __PRETTY_FUNCTION__,
                "DMFxPPolynomialEvaluator: the kernel takes x and " + std::to_string(n + 1) +
                    " coefficient signals, got " + std::to_string(is.size()) + " signals");
  vorsk::Signal* x = is[0];
  CModel* model = getCModels({x}).front();
  const std::string base = x->basename();

  // Clears the signals of an earlier run, so the lists describe only the datapath built now.
  m_sumSignals.assign(m_degree + 1, nullptr);
  m_xSignals.assign(m_degree + 1, nullptr);
  m_productSignals.assign(m_degree + 1, nullptr);
  // The sum starts with the highest coefficient. For degree 0 the loop below does not run and this
  // signal is the output.
  vorsk::Signal* s = new vorsk::Signal(is[static_cast<std::size_t>(n + 1)]);
  m_sumSignals[0] = s;
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    // x takes index 0, so a_(n-j) lies at n - j + 1. For degree 2, step 1 reads index 2, which is
    // a_1, and step 2 reads index 1, which is a_0.
    vorsk::Signal* c = is[static_cast<std::size_t>(n - j + 1)];
    // Cuts x at its low end: 20 bits with 8 to drop leave bits 19..8.
    vorsk::Signal* yT = range(x, m_xFormat->width() - 1, m_xDropBits[J], m_truncXFormats[J], indexedName("yT", j));
    const TruncMultResult pT = truncMult(yT, s, m_truncProductFormats[J]->width(), enable, indexedName("pT", j), true);
    // The fractions are taken from the product as built, not from the plan, since they decide
    // whether a rounding bit is needed.
    const FixedPoint* pFormat = pT.signal->fxp();
    const FixedPoint* cFormat = c->fxp();
    if (!cFormat)
      restriction("c->fxp()!=NULL", __LINE__, __PRETTY_FUNCTION__,
                  "DMFxPPolynomialEvaluator: coefficient signal '" + c->name() + "' is not fixed point");
    const int fp = pFormat->fraction();
    const int fc = cFormat->fraction();
    // A rounding bit belongs one place below the coefficient's last bit; a
    // product with no bits below it has nothing to round, and its sum is
    // exact.
    if (!pT.roundingBitRequested || fp <= fc) {
      FixedPoint* planned = m_sumFormats[J];
      // The width is worked out before the adder is made, because it decides the name: a sum that
      // still has to be extended is called "sE", which leaves "s" for the final signal of the
      // step.
      const bool narrower = exactSumWidth(*cFormat, *pFormat) < planned->width();
      s = add(c, pT.signal, enable, indexedName(narrower ? "sE" : "s", j));
      const int built = s->getType()->width();
      // A sum wider than planned ends the run, since extension can only make up for missing bits.
      if (built > planned->width())
        restriction("sum format", __LINE__, __PRETTY_FUNCTION__,
                    "DMFxPPolynomialEvaluator: Horner sum " + std::to_string(j) + " was built " +
                        std::to_string(built) + " bits wide, planned " + std::to_string(planned->width()));
      // The builders give the sum its exact range, which with an unsigned
      // operand can be a bit narrower than the plan: extend it to the plan.
      if (built < planned->width()) s = rangeS(s, planned, false, indexedName("s", j));
    } else {
      // Fills the places between the coefficient's last bit and the product's. With fractions 14
      // and 15 this is a single 1 of weight 2^-15, half the coefficient's last place. Joining it
      // to the coefficient lets one adder do both the sum and the rounding.
      vorsk::Unsigned roundType(fp - fc);
      vorsk::Signal* r = constant(model, &roundType, 1, "rndBit", base);
      vorsk::Signal* cr = conc(c, r, "cIncludingRoundingBit");
      // The added bits all lie below the point, so sign and integer bits stay as they were: 16
      // bits with fraction 14 become 17 bits with fraction 15.
      FixedPoint crType(cFormat->width() - fc + fp, fp, cFormat->sign());
      cr = reinterpret(cr, &crType, "cIncludingRoundingBitFxP");
      vorsk::Signal* t = add(cr, pT.signal, enable, indexedName("ts", j));
      const FixedPoint* tFormat = t->fxp();
      // Dropping the lowest bit completes the rounding. It costs one bit of width and one of
      // fraction, so the value keeps its scale: 18 bits with fraction 15 become 17 with fraction
      // 14.
      FixedPoint sType(tFormat->width() - 1, tFormat->fraction() - 1, tFormat->sign());
      s = range(t, tFormat->width() - 1, 1, &sType, indexedName("s", j));
    }
    m_xSignals[J] = yT;
    m_productSignals[J] = pT.signal;
    // The next step multiplies by this sum, and decompose reads the last entry for its output.
    m_sumSignals[J] = s;
  }
  os.push_back(s);
}

// Allocates a new number on each call, so results are never shared between error terms.
mpfr_ptr DMFxPPolynomialEvaluator::zero() {
  mpfr_ptr e = NumValue::allocateMPFR(100);
  mpfr_set_zero(e, 1);
  return e;
}

mpfr_ptr DMFxPPolynomialEvaluator::initialError() { return zero(); }

mpfr_ptr DMFxPPolynomialEvaluator::amplifyError(mpfr_srcptr error, FixedPoint* format) {
  mpfr_ptr e = NumValue::allocateMPFR(100);
  // An error in one factor grows by the size of the other, so it is scaled by the magnitude of
  // that factor's format. The argument is left unchanged.
  mpfr_mul(e, error, format->magnitude(), MPFR_RNDN);
  return e;
}

mpfr_ptr DMFxPPolynomialEvaluator::sumErrors(mpfr_srcptr a, mpfr_srcptr b) {
  mpfr_ptr e = NumValue::allocateMPFR(100);
  // Adds two error terms into a new number; neither operand is changed.
  mpfr_add(e, a, b, MPFR_RNDN);
  return e;
}

void DMFxPPolynomialEvaluator::printFxPNumber(std::string name, FixedPoint* format, int column) {
  const int w = format->width(), f = format->fraction();
  // Cutting the name to 10 characters also keeps the padding count below from going negative.
  std::string line = name.substr(0, 10);
  line.append(10 - line.size(), ' ');
  // Lines up the binary points by reserving five places for integer bits. With w = 8 and f = 6,
  // three blanks precede the two integer bits, so the fraction starts after column 15. More than
  // five integer bits get no padding and shift the line to the right.
  if (5 + f - w > 0) line.append(static_cast<std::size_t>(5 + f - w), ' ');
  if (w > 0) {
    line += format->sign() ? 'S' : 'U';
    line.append(static_cast<std::size_t>(w - 1), 'X');
  }
  // Fills up to the given number of fraction places, so that lines of different precision end in
  // the same column.
  if (column - f > 0) line.append(static_cast<std::size_t>(column - f), ' ');
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// Both lists are indexed by Horner step and need degree + 1 entries; entry 0 of the products is
// not read.
void DMFxPPolynomialEvaluator::printDatapath(std::vector<FixedPoint*>& sums, std::vector<FixedPoint*>& products) {
  std::fputs("          |     .\n", stdout);
  printFxPNumber("s0", sums[0], 80);
  for (int i = 1; i <= static_cast<int>(m_degree); ++i) {
    const auto I = static_cast<std::size_t>(i);
    printFxPNumber("y", m_xFormat, 80);
    printRule();
    printFxPNumber(indexedName("p", i), products[I], 80);
    std::fputs("\n", stdout);
    printFxPNumber(indexedName("p", i), products[I], 80);
    // The label counts steps, not powers: for degree 3, "c1" shows the format of a_2.
    printFxPNumber(indexedName("c", i), m_coefFormats[m_degree - I], 80);
    printRule();
    printFxPNumber(indexedName("s", i), sums[I], 80);
  }
  std::fflush(stdout);
}

// Shows the argument and each product before and after their cut. Entry 0 is read only from the
// sums, so the null placeholders in the other plan lists do no harm.
void DMFxPPolynomialEvaluator::printTruncatedDatapath(std::vector<FixedPoint*>& sums,
                                                      std::vector<FixedPoint*>& products,
                                                      std::vector<FixedPoint*>& truncatedProducts,
                                                      std::vector<FixedPoint*>& arguments) {
  std::fputs("          |     .\n", stdout);
  printFxPNumber("sp0", sums[0], 80);
  for (int i = 1; i <= static_cast<int>(m_degree); ++i) {
    const auto I = static_cast<std::size_t>(i);
    printFxPNumber("y", m_xFormat, 80);
    printFxPNumber(indexedName("y", i), arguments[I], 80);
    printRule();
    printFxPNumber(indexedName("pp", i), products[I], 80);
    printFxPNumber(indexedName("ppt", i), truncatedProducts[I], 80);
    std::fputs("\n", stdout);
    printFxPNumber(indexedName("ppt", i), truncatedProducts[I], 80);
    printFxPNumber(indexedName("c", i), m_coefFormats[m_degree - I], 80);
    printRule();
    printFxPNumber(indexedName("sp", i), sums[I], 80);
  }
  std::fflush(stdout);
}

// The index is printed as unsigned, so a negative one would appear as a large number rather than
// with a minus sign.
std::string indexedName(std::string stem, int index) { return stem + std::to_string(static_cast<unsigned>(index)); }

// The coefficients must come in the order a_0 to a_n and number degree + 1, which is not checked
// here. The order fixes the input ports that decompose later reads; the enable goes to Connect
// separately.
void connectPolyEval(CMathFunc* unit, CNet* output, CNet* x, const std::vector<CNet*>& coefficients, CNet* enable) {
  std::vector<CNet*> inputs{x};
  inputs.insert(inputs.end(), coefficients.begin(), coefficients.end());
  unit->Connect({output}, inputs, enable);
}
