// The fused Horner core: a_0 + x (a_1 + x (... + x a_d)) with the coefficient
// set chosen by an input when there are several. Inputs x, the set select
// (with more than one set) and the enable; one output.
//
// The input's exponent addresses tables that hold the coefficients already
// scaled by the power of two x^j contributes; the Horner steps run in fixed
// point on the significand 1.f with truncated products and exact sums, and
// one normalisation and one rounding (to nearest, ties away from zero on the
// magnitude) give the result. Two datapaths: the full range (any exponent,
// several sets) and the restricted range (inputs below 2^(maxInExp + 1), one
// set, narrower tables and a bounded normalisation window). Neither handles
// exceptions: zeros and subnormals are read as numbers of exponent field 0,
// infinities and NaNs as large numbers, and the result exponent wraps.

#include "nomora/fused/hw_fp_fused_horner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using simulation::bitsForAddr;
using simulation::bitsForValue;

namespace {

// The degree of a coefficient set: its size minus one, -1 when there is no
// set or the first set is empty (a polynomial block without coefficients).
std::int32_t degreeOf(const std::vector<std::vector<mpfr_ptr>>& coefficients) {
  return coefficients.empty() ? -1 : static_cast<std::int32_t>(coefficients.front().size()) - 1;
}

bool isNonZero(mpfr_srcptr a) { return mpfr_get_d(a, MPFR_RNDN) != 0; }
int exponentOf(mpfr_srcptr a) { return static_cast<int>(mpfr_get_exp(a)); }

// The table entry of a coefficient: a * 2^(W - 1 - E - s) rounded to an
// integer (ties to even), through a 100-bit copy of a; 0 for a zero a. A
// coefficient just below a power of two can round up to 2^(W - 1), which
// a W-bit signed entry does not hold (it wrapped to -2^(W - 1)): such an
// entry is 2^(W - 1) - 1, one unit of the entry below.
simulation::MPZ quantise(mpfr_srcptr a, int W, int E, int s) {
  simulation::MPZ entry;
  if (!isNonZero(a)) return entry;
  mpfr_t t;
  mpfr_init2(t, 100);
  mpfr_set(t, a, MPFR_RNDN);
  mpfr_mul_2si(t, t, W - 1 - E - s, MPFR_RNDN);
  mpfr_get_z(entry.value, t, MPFR_RNDN);
  mpfr_clear(t);
  if (W >= 1) {
    simulation::MPZ largest;
    mpz_setbit(largest.value, static_cast<mp_bitcnt_t>(W - 1));
    mpz_sub_ui(largest.value, largest.value, 1);
    if (mpz_cmp(entry.value, largest.value) > 0) mpz_set(entry.value, largest.value);
  }
  return entry;
}

// Bits hi..lo of s typed as the type; bits below bit 0 read as zeros and
// bits above the top as copies of the top bit of a signed signal (else
// zeros), so that a slice reaching past either end keeps the value.
vorsk::Signal* slice(vorsk::Signal* s, int hi, int lo, vorsk::Type* type, const std::string& name) {
  const int w = s->getType()->width();
  if (lo >= 0 && hi < w) return range(s, hi, lo, type, name);
  vorsk::GenericModel* model = s->getModel();
  vorsk::Signal* body = s;
  if (hi >= w) body = signExtend(s, hi + 1, name + "Ext");
  const int top = std::min(hi, std::max(w, hi + 1) - 1);
  if (lo >= 0) return range(body, top, lo, type, name);
  vorsk::Unsigned padType(-lo);
  vorsk::Signal* padding = constant(model, &padType, 0, name + "Pad", s->basename());
  vorsk::Signal* upper = range(body, top, 0, nullptr, name + "Hi");
  return conc(upper, padding, name, type);
}

// The core's own restrictions on its coefficients, raised as a keyed error
// before any port is touched: a set of another length than the first, no
// set or a constant polynomial, and a zero a_0 or a_d in any set.
void checkCoefficients(const DMFloatFusedHorner& core, const CMathFunc* unit) {
  auto refuse = [&](const std::string& restriction) {
    OSRLA_showErrorMessage("NOMORA_HORNER_COEFFICIENTS_UNSUPPORTED",
                           {{"core", "DMFloatFusedHorner"},
                            {"unit", unit != nullptr ? unit->GetName() : std::string()},
                            {"restriction", restriction}});
  };
  if (core.m_polyCount < 1 || core.m_degree < 1)
    refuse("a polynomial of degree 1 or more is needed, the coefficient sets give degree " +
           std::to_string(core.m_degree));
  for (std::size_t s = 0; s < core.m_coefficients.size(); ++s)
    if (static_cast<std::int32_t>(core.m_coefficients[s].size()) != core.m_degree + 1)
      refuse("every polynomial set must hold " + std::to_string(core.m_degree + 1) + " coefficients, set " +
             std::to_string(s) + " holds " + std::to_string(core.m_coefficients[s].size()));
  for (const std::vector<mpfr_ptr>& set : core.m_coefficients)
    if (!isNonZero(set.front()) || !isNonZero(set.back()))
      refuse("Current restriction: all coefficients a_0 and a_d from polynomial sets must be different than zero");
}

std::string typeLine(const char* stem, int index, vorsk::Signal* s, const char* fracWord) {
  const auto* t = dynamic_cast<const vorsk::FixedPoint*>(s != nullptr ? s->getType() : nullptr);
  const int w = t != nullptr ? t->width() : 0;
  const int f = t != nullptr ? t->fraction() : 0;
  char line[160];
  if (index < 0)
    std::snprintf(line, sizeof line, "\t %s is width=%d, int=%d, %s=%d \n\n", stem, w, w - f, fracWord, f);
  else
    std::snprintf(line, sizeof line, "\t %s[%d] is width=%d, int=%d, %s=%d \n", stem, index, w, w - f, fracWord, f);
  return line;
}

vorsk::FixedPoint* fixedOf(vorsk::Signal* s) { return dynamic_cast<vorsk::FixedPoint*>(s->getType()); }

// The datapath's shared state.
struct Datapath {
  const DMFloatFusedHorner& core;
  vorsk::GenericModel* model;
  std::string base;
  vorsk::Signal* enable;
  vorsk::Signal* expX;
  vorsk::Signal* fracX;
  vorsk::Signal* signX;
  vorsk::Signal* select;
  int wE, wF, d, bias;

  vorsk::Signal* cst(std::int64_t value, vorsk::Type* type, const std::string& name) const {
    return constant(model, type, value, name, base);
  }

  // "fxpX": 1.f as FixedPoint(wF + 2, wF, signed).
  vorsk::Signal* fxpX() const {
    vorsk::Unsigned twoBits(2);
    vorsk::FixedPoint fxpType(wF + 2, wF, true);
    return conc(constant(model, &twoBits, "01", "cst01", base), fracX, "fxpX", &fxpType);
  }

  // The rounding and packing stage: the magnitude's top wF + 1 bits below
  // its leading one, plus one at the rounding bit, carried into the exponent.
  vorsk::Signal* roundAndPack(vorsk::Signal* expR, vorsk::Signal* alignedRes, vorsk::Signal* msbSS0) const {
    const int w = alignedRes->getType()->width();
    vorsk::Unsigned fracType(wF + 1);
    vorsk::Signal* fracR = slice(alignedRes, w - 2, w - 2 - wF, &fracType, "fracR");
    vorsk::Signal* pre = conc(expR, fracR, "expFracRPreRnd");
    vorsk::Signal* post = add(pre, one(model, "one", base), enable, "expFracRPostRnd");
    vorsk::Unsigned fracOut(wF);
    vorsk::Unsigned expOut(wE);
    vorsk::Signal* fracPost = slice(post, wF, 1, &fracOut, "fracRPostRnd");
    vorsk::Signal* expPost = slice(post, wF + wE, wF + 1, &expOut, "expRPostRnd");
    vorsk::FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    return conc(msbSS0, expPost, fracPost, "finalRes", &resultType);
  }
};

// The coefficient survey of the full range: per power the smallest and
// largest exponent over the sets where it is non-zero.
struct Survey {
  std::vector<int> minE, maxE;
  std::vector<bool> present;
};

Survey survey(const std::vector<std::vector<mpfr_ptr>>& sets, int d) {
  Survey s;
  s.minE.assign(static_cast<std::size_t>(d + 1), 2048);
  s.maxE.assign(static_cast<std::size_t>(d + 1), -2048);
  s.present.assign(static_cast<std::size_t>(d + 1), false);
  for (const auto& set : sets)
    for (int j = 0; j <= d; ++j) {
      mpfr_srcptr a = set[static_cast<std::size_t>(j)];
      if (!isNonZero(a)) continue;
      const std::size_t at = static_cast<std::size_t>(j);
      s.minE[at] = std::min(s.minE[at], exponentOf(a));
      s.maxE[at] = std::max(s.maxE[at], exponentOf(a));
      s.present[at] = true;
    }
  return s;
}

// ---------------------------------------------------------------- full range

// The widths of the full-range tables, W_j bits with the reference
// exponent E_j of power j (the largest exponent of a_j over the sets).
//
// Table j holds a_j 2^(j e) for x = s 2^e, s in [1, 2), and the chain
// multiplies by s: the rounding of table j and the cut of the product
// added to it reach the result times s^j, which the j extra bits cover,
// each within half a unit of the result's last place. The d + 1 table
// roundings and d product cuts, all of one direction for the cuts, add
// up to (3 d + 1) / 4 units: G guard bits more, 2^G at least
// (3 d + 1) / 2, keep them within half a unit together. (With three bits
// alone degree 51 at (5,79) came out 3.96 units below the exact value.)
// The guard bits g of the expert form come on top of every table: each
// of them keeps the result within its bound where one more leading bit of
// the terms cancels.
struct FullRangeWidths {
  std::vector<int> W, E;
};

FullRangeWidths fullRangeWidths(const DMFloatFusedHorner& core, const Survey& sv, int wF) {
  const int d = core.m_degree;
  const auto at = [](int j) { return static_cast<std::size_t>(j); };
  const int G = static_cast<int>(bitsForValue(3 * d)) - 1;
  FullRangeWidths w;
  w.W.resize(at(d + 1));
  w.E.resize(at(d + 1));
  for (int j = 0; j <= d; ++j) {
    w.W[at(j)] = j + std::max({0, sv.maxE[at(j)] - sv.maxE[at(d)], sv.maxE[at(j)] - sv.maxE[at(0)]}) +
                 (sv.maxE[at(j)] - sv.minE[at(j)]) + wF + 3 + G + core.m_guardBits;
    w.E[at(j)] = sv.maxE[at(j)];
  }
  return w;
}

vorsk::Signal* fullRange(const Datapath& dp) {
  const DMFloatFusedHorner& core = dp.core;
  const int d = dp.d, wF = dp.wF, wE = dp.wE;
  const Survey sv = survey(core.m_coefficients, d);
  const auto at = [](int j) { return static_cast<std::size_t>(j); };
  const FullRangeWidths widths = fullRangeWidths(core, sv, wF);
  const std::vector<int>& W = widths.W;
  const std::vector<int>& E = widths.E;
  auto present = [&](int j) { return sv.present[at(j)] && W[at(j)] > 0; };

  std::vector<vorsk::Signal*> coefTable(at(d + 1), nullptr);
  for (int j = 0; j <= d; ++j) {
    if (!present(j)) continue;
    const int Wj = W[at(j)];
    std::vector<simulation::MPZ> entries;
    int perSet = 0, U = 0, V = 0;
    std::map<int, int> ltIndex;
    std::vector<int> gtIndex;
    for (std::size_t s = 0; s < core.m_coefficients.size(); ++s) {
      mpfr_srcptr a = core.m_coefficients[s][at(j)];
      ltIndex.clear();
      gtIndex.clear();
      const std::size_t first = entries.size();
      for (int k = 0; j == 0 ? k == 0 : k * j < Wj; ++k) {
        ltIndex[k * j] = static_cast<int>(entries.size() - first);
        entries.push_back(quantise(a, Wj, E[at(j)], k * j));
      }
      const int ltCount = static_cast<int>(entries.size() - first);
      for (int t = 0; j == d ? t == 0 : (d - j) * t < Wj; ++t) {
        const int shift = (d - j) * t;
        const auto found = ltIndex.find(shift);
        if (found != ltIndex.end()) {
          gtIndex.push_back(found->second);
        } else {
          gtIndex.push_back(static_cast<int>(entries.size() - first));
          entries.push_back(quantise(a, Wj, E[at(j)], shift));
        }
      }
      entries.emplace_back(0);
      if (s == 0) perSet = static_cast<int>(entries.size() - first);
      U = ltCount - 1;
      V = U + static_cast<int>(gtIndex.size());
    }

    // Addressing: e + U_j, saturated low and high.
    const std::string n = std::to_string(j);
    // bias - U_j as an unsigned constant of the exponent's width; a table
    // with more LT entries than the bias (narrow exponents) takes it signed,
    // in the width that holds it, so that the address keeps its value.
    vorsk::Unsigned expType(wE);
    vorsk::Signed negativeType(static_cast<int>(bitsForValue(U - dp.bias - 1)) + 1);
    vorsk::Signal* addrBias = dp.cst(dp.bias - U, dp.bias >= U ? static_cast<vorsk::FixedPoint*>(&expType) : &negativeType,
                                     indexedName("addrBias_", j));
    vorsk::Signal* preSat = sub(dp.expX, addrBias, dp.enable, indexedName("newAddrPreSat_", j));
    vorsk::Signal* satLowVal = dp.cst(0, preSat->getType(), "satLowVal");
    vorsk::Signal* satHighVal = nomora::boundConstant(V, preSat, "satHighVal");
    vorsk::Signal* satLow = compareGTE(satLowVal, preSat, dp.enable, indexedName("satLow", j));
    vorsk::Signal* satHigh = compareGTE(preSat, satHighVal, dp.enable, indexedName("satHigh", j));
    const int q = static_cast<int>(bitsForValue(V));
    vorsk::Unsigned qType(q);
    vorsk::Signal* raw = slice(preSat, q - 1, 0, &qType, indexedName("newAddr_", j));
    vorsk::Signal* preRemap = nullptr;
    if (j > 0 && j < d) {
      vorsk::Signal* sat = Or(satLow, satHigh, dp.enable, indexedName("sat_", j));
      preRemap = mux(raw, dp.cst(V, &qType, indexedName("satExp_", j)), sat, dp.enable,
                     indexedName("coefTableAddrPreRemap", j), false);
    } else {
      vorsk::Signal* sat = conc(satHigh, satLow, indexedName("sat_", j));
      const int low = j == 0 ? 0 : V;
      const int high = j == 0 ? V : V - 1;
      preRemap = mux(raw, dp.cst(low, &qType, indexedName("satLowAddr_", j)),
                     dp.cst(high, &qType, indexedName("satHighAddr_", j)), raw, sat, dp.enable,
                     indexedName("coefTableAddrPreRemap", j));
    }
    std::vector<std::int64_t> remap;
    for (int a = 0; a <= V; ++a)
      remap.push_back(a <= U ? U - a : (a < V ? gtIndex[at(a - U)] : perSet - 1));
    vorsk::Unsigned remapType(static_cast<int>(bitsForAddr(perSet)));
    vorsk::Signal* address =
        table(preRemap, remap, &remapType, dp.enable, indexedName("coefTableAddrPostRemap", j), true);
    if (core.m_polyCount > 1) {
      const int total = perSet * core.m_polyCount;
      const int b = static_cast<int>(bitsForAddr(total));
      vorsk::Unsigned offsetType(static_cast<int>(bitsForValue(total)));
      vorsk::Unsigned bType(b);
      std::vector<vorsk::Signal*> addresses;
      for (int i = 0; i < core.m_polyCount; ++i) {
        vorsk::Signal* offset = address;
        if (i > 0)
          offset = add(CastUnsigned(address), dp.cst(static_cast<std::int64_t>(i) * perSet, &offsetType,
                                                      indexedName("cstOffset_", i)),
                       dp.enable, indexedName("addrOffset", i));
        addresses.push_back(slice(offset, b - 1, 0, &bType, indexedName("addrIncWOffset", i)));
      }
      address = mux(addresses, dp.select, dp.enable, indexedName("coefTableAddrPostRemapMultiPoly", j));
    }
    vorsk::FixedPoint entryType(Wj, Wj - E[at(j)] - 1, true);
    coefTable[at(j)] = table(address, entries, &entryType, dp.enable, indexedName("coefTable", j), false);
  }

  // The multiplicand: 1.f, or -1.f for a negative x unless pIn.
  vorsk::Signal* fxpX = dp.fxpX();
  vorsk::FixedPoint pType(wF + 2, wF, true);
  vorsk::Signal* P = fxpX;
  if (!core.m_pIn) {
    vorsk::Signal* c1x = Xor(fxpX, CastSigned(dp.signX), dp.enable, "sfpXC1X");
    vorsk::Signal* c1 = reinterpret(c1x, fxpX->getType(), "sfpXC1");
    vorsk::FixedPoint ulpType(1, fixedOf(c1)->fraction(), false);
    vorsk::Signal* ulpWeight = reinterpret(dp.signX, &ulpType, "signXUlpWeight");
    vorsk::Signal* sfpX = add(c1, ulpWeight, dp.enable, "sfpX");
    P = rangeS(sfpX, &pType, false, "sfpXR");
  }

  // The Horner chain.
  std::vector<vorsk::Signal*> sigma(at(d + 1), nullptr), piSig(at(d + 1), nullptr);
  sigma[at(d)] = coefTable[at(d)];
  for (int R = d; R >= 1; --R) {
    vorsk::Signal* s = sigma[at(R)];
    std::unique_ptr<vorsk::FixedPoint> product(vorsk::FixedPoint::mul(fixedOf(P), fixedOf(s)));
    // Aligned to the next coefficient's last bit; with no next coefficient
    // the product keeps as many fraction bits as the partial sum has.
    const int lastBits = present(R - 1) ? fixedOf(coefTable[at(R - 1)])->fraction() : fixedOf(s)->fraction();
    const int dropped = product->fraction() - lastBits;
    const int keep = std::max(1, product->width() - std::max(0, dropped));
    piSig[at(R)] = truncMult(P, s, keep, dp.enable, indexedName("piSig_", R), true);
    vorsk::Signal* pi = piSig[at(R)];
    if (present(R - 1)) {
      vorsk::Signal* ext = add(coefTable[at(R - 1)], pi, dp.enable, indexedName("sigmaSigExt", R - 1));
      vorsk::FixedPoint* t = fixedOf(ext);
      sigma[at(R - 1)] = range(ext, t->width() - 1, 0, t, indexedName("sigmaSig", R - 1));
      std::printf("\t don't need bits %d \n", dropped);
      std::printf("\t extended sum %d is width=%d, int=%d, fraction=%d \n", R, t->width(), t->width() - t->fraction(),
                  t->fraction());
    } else {
      vorsk::FixedPoint* t = fixedOf(pi);
      const int k = std::min(t->width(), present(R) ? W[at(R)] : t->width());
      vorsk::FixedPoint top(k, k - t->width() + t->fraction(), t->sign());
      sigma[at(R - 1)] = topRange(pi, k, &top, indexedName("sigmaSig", R - 1));
    }
  }
  std::string lines = typeLine("sfpXR", -1, P, "frac");
  for (int j = d; j >= 1; --j) {
    lines += typeLine("coefTable", j, coefTable[at(j)], "frac");
    lines += typeLine("sigmaSig", j, sigma[at(j)], "frac");
    const auto* t = fixedOf(piSig[at(j)]);
    char line[160];
    std::snprintf(line, sizeof line, "\t piTruncSize %d is width=%d, int=%d, frac=%d \n\n", j, t->width(),
                  t->width() - t->fraction(), t->fraction());
    lines += line;
  }
  lines += typeLine("coefTable", 0, coefTable[0], "frac");
  lines += typeLine("sigmaSig", 0, sigma[0], "frac");
  std::fputs(lines.c_str(), stdout);

  // The sign, the magnitude (ones' complement of a negative sum) and its
  // normalisation over the whole width.
  vorsk::FixedPoint* s0Type = fixedOf(sigma[0]);
  const int w0 = s0Type->width(), f0 = s0Type->fraction();
  vorsk::Signal* s0 = range(sigma[0], w0 - 1, 0, s0Type, "sigmaSig0R");
  vorsk::Signal* msbSS0 = msbU(s0, "msbSS0");
  vorsk::Signal* M = s0;
  if (!core.m_pOut) M = Xor(CastUnsigned(s0), CastSigned(msbSS0), dp.enable, "sigmaSig0OC");
  const int n = M->getType()->width();
  vorsk::Signed topType(n);
  vorsk::Signal* top = reinterpret(M, &topType, "topResBits");
  vorsk::Signal* count = lzc(top, dp.enable, "countValue");
  vorsk::Signal* aligned = leftShift(M, count, n, dp.enable, "alignedRes");

  // The exponent: that of the sum, plus d e for inputs of 1 and above.
  vorsk::Signed sExpType(wE);
  vorsk::Unsigned uExpType(wE);
  vorsk::Signal* expLT =
      sub(dp.cst(dp.bias + (w0 - f0) - 1, &sExpType, "expLTCst"), count, dp.enable, "expLT");
  vorsk::Signal* cstBias = dp.cst(dp.bias, &uExpType, "cstBias");
  vorsk::Signal* expUB = sub(dp.expX, cstBias, dp.enable, "expUB");
  vorsk::Signal* expUBR = slice(expUB, wE - 1, 0, &uExpType, "expUBR");
  vorsk::Unsigned mdType(static_cast<int>(bitsForValue(d)));
  vorsk::Signal* cm = mult(expUBR, dp.cst(d, &mdType, "mdCst"), dp.enable, "cm");
  vorsk::Signal* expGT = add(expLT, cm, dp.enable, "expGT");
  vorsk::Signal* branch = compareGTE(dp.expX, cstBias, dp.enable, "branch");
  vorsk::Signal* expR = mux(slice(expLT, wE - 1, 0, &uExpType, "expLTFinal"),
                            slice(expGT, wE - 1, 0, &uExpType, "expGTFinal"), branch, dp.enable, "expR", false);
  return dp.roundAndPack(expR, aligned, msbSS0);
}

// ---------------------------------------------------------------- restricted range

// The widths of the restricted-range tables, W_j bits, and whether
// power j takes part.
//
// Table j holds a_j 2^(j e) for x = s 2^e, s in [1, 2): its last
// bit lies G guard bits below the result's last place (of a_0's binade)
// divided by 2^j, the most that the j factors s can multiply its rounding
// by, and it reaches up to a_j's binade, j m below. Each of the d + 1
// tables and d truncated products errs by at most half a unit or a unit
// of that last bit: with G the bits of 3 (d + 1) they stay within half a
// unit of the result together, and the rounding within one. (With the
// binade difference taken the wrong way round, no factor 2^j and no
// guard bit, degree 16 at (10,47) came out 5 units below the exact
// value.) A power with no width above the result's last bit contributes
// nothing and is taken as absent.
struct RestrictedWidths {
  std::vector<int> W;
  std::vector<bool> present;
};

RestrictedWidths restrictedWidths(const DMFloatFusedHorner& core, const Survey& sv, int wF) {
  const int d = core.m_degree, m = core.m_maxInExp;
  const auto at = [](int j) { return static_cast<std::size_t>(j); };
  const std::vector<mpfr_ptr>& set0 = core.m_coefficients.front();
  const int G = static_cast<int>(bitsForValue(3 * (d + 1)));
  RestrictedWidths w;
  w.W.assign(at(d + 1), 0);
  w.present.assign(at(d + 1), false);
  for (int j = 0; j <= d; ++j) {
    if (!sv.present[at(j)] || !isNonZero(set0[at(j)])) continue;
    const int D = exponentOf(set0[at(j)]) - exponentOf(set0[0]);
    w.W[at(j)] = core.m_guardBits + G + j + D + j * m + wF + 2;
    w.present[at(j)] = w.W[at(j)] > 0;
  }
  return w;
}

vorsk::Signal* restrictedRange(const Datapath& dp) {
  const DMFloatFusedHorner& core = dp.core;
  const int d = dp.d, wF = dp.wF, wE = dp.wE, m = core.m_maxInExp;
  const auto at = [](int j) { return static_cast<std::size_t>(j); };
  const std::vector<mpfr_ptr>& set0 = core.m_coefficients.front();
  const Survey sv = survey(core.m_coefficients, d);

  const RestrictedWidths widths = restrictedWidths(core, sv, wF);
  const std::vector<int>& W = widths.W;
  const std::vector<bool>& present = widths.present;

  // Entries: a_j scaled for e = maxInExp - k, then the zero entry.
  std::vector<std::vector<simulation::MPZ>> entries(at(d + 1));
  std::vector<int> U(at(d + 1), 0);
  for (const auto& set : core.m_coefficients)
    for (int j = 0; j <= d; ++j) {
      if (!present[at(j)]) continue;
      const std::size_t first = entries[at(j)].size();
      for (int k = 0; j == 0 ? k == 0 : k * j < W[at(j)]; ++k)
        entries[at(j)].push_back(quantise(set[at(j)], W[at(j)], sv.maxE[at(j)], k * j));
      U[at(j)] = static_cast<int>(entries[at(j)].size() - first);
      entries[at(j)].emplace_back(0);
    }

  // Addressing: maxInExp - e binades below the top of the range, saturated
  // high onto the zero entry.
  const int biasing = dp.bias + m;
  vorsk::Unsigned biasingType(static_cast<int>(bitsForValue(biasing)));
  vorsk::Signal* addrValue =
      sub(dp.cst(biasing, &biasingType, "biasingConstant"), dp.expX, dp.enable, "addrValue");
  std::vector<vorsk::Signal*> addresses(at(d + 1), nullptr);
  for (int j = 0; j <= d; ++j) {
    if (!present[at(j)]) continue;
    if (j == 0) {
      addresses[0] = zero(dp.model, "zero", dp.base);
      continue;
    }
    const int u = U[at(j)];
    // The entry count in as many bits as it needs: in addrValue's type 44
    // read as -20 at (5,46), and every input took the zero entry.
    vorsk::Signal* satHigh = compareGTE(addrValue, nomora::boundConstant(u, addrValue, "satHighVal"), dp.enable,
                                        indexedName("satHigh", j));
    const int q = std::max(1, static_cast<int>(bitsForValue(u)));
    vorsk::Unsigned qType(q);
    addresses[at(j)] = mux(slice(addrValue, q - 1, 0, &qType, indexedName("coefTableAddrPreSat_", j)),
                           dp.cst(u, &qType, indexedName("satExp_", j)), satHigh, dp.enable,
                           indexedName("coefTableAddr", j), false);
  }

  if (core.m_polyCount != 1)
    ::zarn_assert_handler("m_polyCount==1", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "Currently supporting only one polynomial for set");

  std::vector<vorsk::Signal*> coefTable(at(d + 1), nullptr);
  for (int j = 0; j <= d; ++j) {
    if (!present[at(j)]) continue;
    vorsk::FixedPoint type(W[at(j)], W[at(j)] - sv.maxE[at(j)] - j * m - 1, true);
    coefTable[at(j)] = table(addresses[at(j)], entries[at(j)], &type, dp.enable, indexedName("coefTable", j), false);
  }

  // The multiplicand.
  vorsk::FixedPoint pType(wF + 2, wF, true);
  vorsk::Signal* fxpX = dp.fxpX();
  vorsk::Signal* P = nullptr;
  if (core.m_pIn) {
    P = reinterpret(fxpX, &pType, "sfpXR");
  } else {
    vorsk::Signal* c1 = Xor(fxpX, CastSigned(dp.signX), dp.enable, "sfpXC1");
    vorsk::Unsigned oneBit(1);
    vorsk::Signal* sfpX = add(c1, reinterpret(dp.signX, &oneBit, "rSX"), dp.enable, "sfpX");
    const int w = sfpX->getType()->width();
    P = slice(sfpX, w - 2, w - wF - 3, &pType, "sfpXR");
  }

  // The chain: step R multiplies the top b_R bits of P by the partial sum
  // and drops the product's top bit. An absent power's step takes all of P;
  // a step asking more bits than P holds gets zeros below it.
  // A top power too narrow to contribute leaves the chain to start at the
  // highest present one.
  int top = d;
  while (top > 0 && !present[at(top)]) --top;
  std::vector<vorsk::Signal*> sigma(at(d + 1), nullptr);
  sigma[at(top)] = coefTable[at(top)];
  for (int R = top; R >= 1; --R) {
    // The product's last bit at the last bit of the table it is added to:
    // b - 2 - I fraction bits for the I integer bits of the partial sum
    // (which grow along the chain).
    const int I = fixedOf(sigma[at(R)])->width() - fixedOf(sigma[at(R)])->fraction();
    const int b = present[at(R)] && present[at(R - 1)] ? std::max(2, fixedOf(coefTable[at(R - 1)])->fraction() + 2 + I)
                  : present[at(R)]                     ? std::max(2, W[at(R)] + (R == 1 ? 2 : 0))
                                                       : wF + 2;
    vorsk::FixedPoint bType(b, b - 2, true);
    vorsk::Signal* xR = slice(P, wF + 1, wF + 2 - b, &bType, indexedName("sfpXR", R));
    vorsk::Signal* pi = truncMult(xR, sigma[at(R)], b, dp.enable, indexedName("piSig_", R), true);
    vorsk::FixedPoint* t = fixedOf(pi);
    vorsk::FixedPoint redType(t->width() - 1, t->fraction(), true);
    vorsk::Signal* red = range(pi, t->width() - 2, 0, &redType, indexedName("piSigSignRed_", R));
    if (present[at(R - 1)]) {
      sigma[at(R - 1)] = add(coefTable[at(R - 1)], red, dp.enable, indexedName("sigmaSigExt", R - 1));
    } else {
      const int k = std::min(redType.width(), present[at(R)] ? W[at(R)] : redType.width());
      vorsk::FixedPoint top(k, k - redType.width() + redType.fraction(), true);
      sigma[at(R - 1)] = topRange(red, k, &top, indexedName("sigmaSig", R - 1));
    }
  }

  // Normalisation within c bits below the sign weight of table 0. A
  // negative sum is normalised from its ones' complement, as in the full
  // range (one unit of its last place below its magnitude, far below the
  // result's last place); its bits read as they are gave a_0 minus the
  // higher terms instead of a_0 plus them (a negative a_0 came out mirrored
  // about a_0). With pOut the caller vouches for a non-negative value.
  vorsk::FixedPoint* s0Type = fixedOf(sigma[0]);
  const int n = s0Type->width();
  const int Z = n - s0Type->fraction();
  const int I0 = fixedOf(coefTable[0])->width() - fixedOf(coefTable[0])->fraction();
  const int t = I0 + n - Z - 2;
  const int c = std::max(1, std::min(core.m_maxCS, n));
  vorsk::Signal* s0 = range(sigma[0], n - 1, 0, s0Type, "sigmaSig0R");
  vorsk::Signal* msbSS0 = msbU(s0, "msbSS0");
  if (!core.m_pOut) s0 = Xor(CastUnsigned(s0), CastSigned(msbSS0), dp.enable, "sigmaSig0OC");
  vorsk::Signed cType(c);
  vorsk::Signal* count = lzc(slice(s0, t, t - c + 1, &cType, "topResBits"), dp.enable, "countValue");
  vorsk::Signed sExpType(wE);
  vorsk::Unsigned uExpType(wE);
  vorsk::Signal* expLT = sub(dp.cst(dp.bias + I0 - 2, &sExpType, "expLTCst"), count, dp.enable, "expLT");
  vorsk::Signal* expLTFinal = slice(expLT, wE - 1, 0, &uExpType, "expLTFinal");
  vorsk::Unsigned magType(t + 1);
  vorsk::Signal* aligned =
      leftShift(slice(s0, t, 0, &magType, "sigmaSig0OCrr"), count, c, dp.enable, "alignedRes");
  return dp.roundAndPack(expLTFinal, aligned, msbSS0);
}

// ---------------------------------------------------------------- the model

// The widest value the model carries exactly: a polynomial whose terms span
// more bits (a high degree at exponents far from 0 of a wide exponent
// field) is carried at this precision, rounded to nearest at every step.
constexpr mpfr_prec_t kExactHornerBits = mpfr_prec_t{1} << 20;

// The precision that holds a + b exactly (zeros hold in any), at least 2.
mpfr_prec_t exactSumBits(mpfr_srcptr a, mpfr_srcptr b) {
  if (!mpfr_regular_p(a) || !mpfr_regular_p(b)) return std::max({mpfr_get_prec(a), mpfr_get_prec(b), mpfr_prec_t{2}});
  const mpfr_exp_t top = std::max(mpfr_get_exp(a), mpfr_get_exp(b));
  const mpfr_exp_t low = std::min(mpfr_get_exp(a) - mpfr_get_prec(a), mpfr_get_exp(b) - mpfr_get_prec(b));
  return static_cast<mpfr_prec_t>(top - low) + 1;
}

// a_0 + x (a_1 + ... + x a_d) into sum (initialised, any precision, which
// it takes over): every product and sum exact while it takes at most
// kExactHornerBits, in MPFR's widest exponent range.
void exactHorner(mpfr_t sum, const std::vector<mpfr_ptr>& a, mpfr_srcptr x) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_t product;
  mpfr_init2(product, 2);
  mpfr_set_prec(sum, std::max<mpfr_prec_t>(mpfr_get_prec(a.back()), 2));
  mpfr_set(sum, a.back(), MPFR_RNDN);
  for (std::size_t i = a.size() - 1; i >= 1; --i) {
    mpfr_set_prec(product, std::min(mpfr_get_prec(sum) + mpfr_get_prec(x), kExactHornerBits));
    mpfr_mul(product, sum, x, MPFR_RNDN);
    mpfr_set_prec(sum, std::min(exactSumBits(product, a[i - 1]), kExactHornerBits));
    mpfr_add(sum, product, a[i - 1], MPFR_RNDN);
  }
  mpfr_clear(product);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// In the full range, where the last bit L of the final sum is too coarse
// for the bound in units of the result's last place, the sum still lies
// within (3 d + 3) / 2 units of L of the exact value, and the result is
// that sum rounded once to the format: every value the rounding can give
// lies from the exact value minus that bound rounded down to the exact
// value plus it rounded up. The line is judged where all of them are among
// the values a response line lists for the bound of three units (the
// exact value's neighbours and the next two values on each side) and they
// are normal numbers of one sign below the largest, so that the sum is not
// zero and the normalisation over its whole width gives its exponent.
bool withinListedValues(mpfr_srcptr exact, long lastBit, int d, int wF, long bias) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(wF) + 1;
  mpfr_t bound, lo, hi, lowest, highest, down, up, smallest, largest;
  mpfr_init2(bound, 64);
  mpfr_set_ui_2exp(bound, static_cast<unsigned long>(3 * d + 3), lastBit - 1, MPFR_RNDN);
  mpfr_init2(lo, std::min(exactSumBits(exact, bound), kExactHornerBits));
  mpfr_init2(hi, mpfr_get_prec(lo));
  mpfr_sub(lo, exact, bound, MPFR_RNDD);
  mpfr_add(hi, exact, bound, MPFR_RNDU);
  mpfr_inits2(p, lowest, highest, down, up, smallest, largest, static_cast<mpfr_ptr>(nullptr));
  mpfr_set(lowest, lo, MPFR_RNDD);
  mpfr_set(highest, hi, MPFR_RNDU);
  mpfr_set(down, exact, MPFR_RNDD);
  mpfr_set(up, exact, MPFR_RNDU);
  for (int step = 0; step < 2; ++step) {
    mpfr_nextbelow(down);
    mpfr_nextabove(up);
  }
  mpfr_set_ui_2exp(smallest, 1, 1 - bias, MPFR_RNDN);
  mpfr_set_ui_2exp(largest, 1, bias + 1, MPFR_RNDN);
  mpfr_nextbelow(largest);
  const bool oneSign = mpfr_regular_p(lowest) && mpfr_regular_p(highest) && mpfr_sgn(lowest) == mpfr_sgn(highest);
  const bool normal = oneSign && mpfr_cmpabs(lowest, smallest) >= 0 && mpfr_cmpabs(highest, smallest) >= 0 &&
                      mpfr_cmpabs(lowest, largest) <= 0 && mpfr_cmpabs(highest, largest) <= 0;
  const bool listed = normal && mpfr_lessequal_p(down, lowest) && mpfr_lessequal_p(highest, up);
  mpfr_clears(bound, lo, hi, lowest, highest, down, up, smallest, largest, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return listed;
}

// Whether the datapath gives the exact value at x a result within three
// units of its last place: a value of the format's normal range, and in
// the restricted range an input up to the largest input exponent and a
// value in the binades the normalisation covers (below 2^E_0, the sign
// weight of table 0, with at most maxCS leading zeros under it); and a
// last place of the value at least 2^k times the last bit L of the final
// sum (in the full range scaled by 2^(d e) for an input of exponent e >= 0,
// whose tables carry 2^(-d e)). The d + 1 table roundings (half a unit of
// L each), the d product cuts and the ones' complement of a negative sum
// (a unit each) add up to (3 d + 3) / 2 units of L, with 2^(k + 2) >=
// 3 d + 3 at most two units of the last place, and the final rounding half
// a unit more. Where more of the terms' leading bits cancel, the sum holds
// too few bits (an exact zero none); beyond the format the exponent wraps.
// In the full range a line below that last place is still judged where
// the bound in absolute terms keeps the result among the listed values
// (withinListedValues).
bool resultDefined(const DMFloatFusedHorner& core, mpfr_srcptr exact, mpfr_srcptr x) {
  const int wE = static_cast<int>(core.m_wE), wF = static_cast<int>(core.m_wF), d = core.m_degree;
  if (!mpfr_regular_p(exact) || !mpfr_number_p(x) || wE < 2) return false;
  const long bias = (1L << (wE - 1)) - 1;
  const long e = static_cast<long>(mpfr_get_exp(exact)) - 1;  // |exact| in [2^e, 2^(e + 1))
  const long ex = mpfr_zero_p(x) ? -bias : static_cast<long>(mpfr_get_exp(x)) - 1;
  if (e < 1 - bias || e > bias) return false;
  if (e == bias) {
    mpfr_t largest;
    mpfr_init2(largest, wF + 1);
    mpfr_set_ui_2exp(largest, 1, bias + 1, MPFR_RNDN);
    mpfr_nextbelow(largest);
    const bool inside = mpfr_cmpabs(exact, largest) < 0;
    mpfr_clear(largest);
    if (!inside) return false;
  }
  const Survey sv = survey(core.m_coefficients, d);
  long lastBit = 0;
  if (core.m_restrictedRange) {
    const long E0 = sv.maxE[0];
    if (ex > core.m_maxInExp || e > E0 - 1 || e < E0 - std::max(1, core.m_maxCS)) return false;
    lastBit = E0 + 1 - restrictedWidths(core, sv, wF).W[0];
  } else {
    const FullRangeWidths widths = fullRangeWidths(core, sv, wF);
    lastBit = widths.E[0] + 1 - widths.W[0] + static_cast<long>(d) * std::max(0L, ex);
  }
  long k = 0;
  while ((4L << k) < 3L * d + 3) ++k;
  if (e - wF >= lastBit + k) return true;
  return !core.m_restrictedRange && withinListedValues(exact, lastBit, d, wF, bias);
}

} // namespace

DMFloatFusedHorner::DMFloatFusedHorner(std::vector<std::vector<mpfr_ptr>> coefficients, unsigned wE, unsigned wF,
                                       bool restrictedRange, int maxCS, int guardBits, bool pOut, bool pIn,
                                       int maxInExp)
    : m_wE(wE), m_wF(wF), m_degree(degreeOf(coefficients)), m_polyCount(static_cast<std::int32_t>(coefficients.size())),
      m_restrictedRange(restrictedRange), m_maxCS(maxCS), m_coefficients(std::move(coefficients)),
      m_guardBits(guardBits), m_pOut(pOut), m_pIn(pIn), m_maxInExp(maxInExp) {}

DMFloatFusedHorner::DMFloatFusedHorner(const DMFloatFusedHorner& other) = default;
DMFloatFusedHorner& DMFloatFusedHorner::operator=(const DMFloatFusedHorner& other) = default;
DMFloatFusedHorner::~DMFloatFusedHorner() = default;

int DMFloatFusedHorner::getClassId() { return m_classId.getId(); }
int DMFloatFusedHorner::getTypeId() const { return getClassId(); }

int DMFloatFusedHorner::countInputs() const { return m_polyCount > 1 ? 3 : 2; }
int DMFloatFusedHorner::countOutputs() const { return 1; }

// The polynomial of the selected set at x, exact, rounded once at the first
// precision in the first rounding mode (the datapath rounds once too, at
// the end); with subnormalize onto the subnormal grid of MPFR's range.
// Flag 1 (no value) where the datapath defines no result (resultDefined),
// and for a select outside the sets (the set is the select's floor) or a
// set of another length than the first.
void DMFloatFusedHorner::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                  std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings,
                                  bool subnormalize) {
  ZARN_ASSERT(!precisions.empty() && !in.empty(), "the Horner model is given x and the precision of its result");
  const mpfr_prec_t p = static_cast<mpfr_prec_t>(precisions[0]);
  const mpfr_rnd_t rounding = roundings.empty() ? MPFR_RNDN : roundings[0];
  mpfr_ptr result = NumValue::allocateMPFR(p);
  double s = 0;
  if (m_polyCount >= 2) s = std::floor(mpfr_get_d(in.at(1).fp, MPFR_RNDN));
  const bool known = m_degree >= 0 && s >= 0 && s < m_polyCount &&
                     static_cast<std::int32_t>(m_coefficients[static_cast<std::size_t>(s)].size()) == m_degree + 1;
  if (!known) {
    mpfr_set_nan(result);
    out.emplace_back(result);
    out.back().flag = 1;
    return;
  }
  mpfr_t exact;
  mpfr_init2(exact, 2);
  exactHorner(exact, m_coefficients[static_cast<std::size_t>(s)], in[0].fp);
  int ternary = mpfr_set(result, exact, rounding);
  ternary = mpfr_check_range(result, ternary, rounding);
  if (subnormalize) mpfr_subnormalize(result, ternary, rounding);
  const bool defined = resultDefined(*this, exact, in[0].fp);
  mpfr_clear(exact);
  out.emplace_back(result);
  if (!defined) out.back().flag = 1;
}

bool DMFloatFusedHorner::decompose(CMathFunc* unit) {
  checkCoefficients(*this, unit);
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatFusedHorner";
  frame.operands = {{"x"}};
  if (m_polyCount > 1) {
    nomora::FPCoreFrame::Operand select;
    select.name = "polySelect";
    select.kind = nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED;
    select.bits = static_cast<int>(bitsForAddr(m_polyCount));
    frame.operands.push_back(select);
  }
  frame.formatCheck = {"", "DMFloatFusedHorner: input format unsupported"};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "fpHornerR_uid%d";
  output.resultNetCheck = {"finalResN!=NULL", ""};
  // The result is always IEEE: an FPLib output port would take it under a
  // wider type, and the frame refuses it naming the core and the port.
  output.select = nomora::FrameLayout::ofOutputPort();
  output.result = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& inputs) {
        Datapath dp{*this,
                    inputs.model,
                    inputs.base,
                    inputs.enable,
                    inputs.fields[0].exp,
                    inputs.fields[0].frac,
                    inputs.fields[0].sign,
                    m_polyCount > 1 ? inputs.signals[1] : nullptr,
                    static_cast<int>(m_wE),
                    static_cast<int>(m_wF),
                    m_degree,
                    (1 << (m_wE - 1)) - 1};
        return std::vector<vorsk::Signal*>{m_restrictedRange ? restrictedRange(dp) : fullRange(dp)};
      },
      m_wE, m_wF);
}
