// Agreement of the comparison, conversion, root, exponent, fused and
// three-operand factories' work objects with the function cores that the
// hardware uses for the same blocks: the core's bit-accurate model (its
// Function) against the simulated block over seeded operands and special
// values, for single, double and a custom precision where the core has that
// format. Where the two define a rounding or a special case differently, the
// row or the case is named with its reason.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core_models.h"
#include "mqx_prim/mqx_prim_compare_factories.h"
#include "mqx_prim/mqx_prim_convert_factories.h"
#include "mqx_prim/mqx_prim_function_factories.h"
#include "mqx_prim/mqx_prim_operand_set_factories.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_inverse_sqrt.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_sincospix.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fxp/hw_fp_to_fxp.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "nomora/fxp/hw_ieee_to_ieee.h"
#include "prim_float_ports.h"

using namespace mqx_prim_testing;
using simulation::testing::TempStacksGuard;

namespace {

// Equal: equal patterns (every NaN one value). EqualExceptTies: equal
// except where the exact value lies halfway between two results, which the
// core rounds away from zero and the block to even. OneUlp: both within one
// unit in the last place of each other, MPFR's correctly rounded value
// within one unit of both. Formula: the block's own formula, bounded by the
// largest distance to the core measured over the inputs.
enum class Relation { Equal, EqualExceptTies, OneUlp, Formula };

// What the test needs of a port, read before the work object takes the
// port descriptions over.
struct PortFacts {
  const simulation::VarFloatType* floatType = nullptr; // null: fixed point
  int width = 0, frac = 0;
  bool isSigned = false;
  int wE() const { return floatType->getWE(); }
  int wF() const { return floatType->getWF(); }
};

// Operand draw of one input: a float in [lo, hi] (a multiple of grid when
// grid > 0), or a fixed-point integer in [lo, hi].
struct Draw {
  double lo, hi, grid = 0;
};

struct AgreeRow {
  std::string name;
  Factory factory;
  // Port items without the width; "%" stands for the row's type.
  std::vector<std::string> ins, outs;
  std::function<CFuncUnitFunctionInterface*(const std::vector<PortFacts>& ins, const std::vector<PortFacts>& outs)>
      core;
  Relation relation;
  std::vector<Draw> draws;
  std::vector<std::string> types = {"single", "double", "float26_m17"};
  // The core's operands from the block's input values (default: the same).
  std::function<std::vector<double>(const std::vector<double>&)> operands = {};
  // MPFR's correctly rounded result k at p bits (one-unit rows).
  std::function<double(const std::vector<double>& operands, int p, size_t k)> exact = {};
  // Formula rows: the largest distance to the core measured, in units in
  // the last place.
  double maxUlps = 0;
  // Special operands the row names (not compared), with the reason at the row.
  std::function<bool(const std::vector<double>& in, const std::string& type)> named = {};
  // Ties the draws must meet (rows made to show the two roundings of ties).
  int minTies = 0;
};

PortFacts factsOf(const PPortInfo& p) {
  PortFacts f;
  f.floatType = p.dataType->getFloatPrecision();
  f.width = p.dataType->width;
  f.frac = p.dataType->frac;
  f.isSigned = p.dataType->isSigned;
  return f;
}

std::string replaceType(std::string item, const std::string& type) {
  const size_t at = item.find('%');
  if (at != std::string::npos) item.replace(at, 1, type);
  return item;
}

// The value of input (output) port k, element e.
double valueAt(const simulation::WideTypedFormat& w, const PortFacts& f) {
  if (f.floatType) return getFloat(w, f.floatType);
  return std::ldexp(mpz_get_d(w.m_value), -f.frac);
}

void putValue(simulation::WideTypedFormat& w, const PortFacts& f, double v) {
  if (f.floatType) {
    putFloat(w, f.floatType, v);
  } else {
    mpz_set_d(w.m_value, std::ldexp(v, f.frac));
  }
}

// x lies halfway between two neighbours of precision p (exact at p + 1 bits
// only).
bool midpoint(double x, int p) {
  mpfr_t a, b;
  mpfr_inits2(p, a, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(b, p + 1);
  const bool half = mpfr_set_d(a, x, MPFR_RNDN) != 0 && mpfr_set_d(b, x, MPFR_RNDN) == 0;
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
  return half;
}

// MPFR's f(x) (or f(x, n)) rounded to p bits, as a double.
double mpfrAt(int p, const std::function<void(mpfr_ptr, mpfr_srcptr)>& f, double x) {
  mpfr_t a, r;
  mpfr_init2(a, 64);
  mpfr_init2(r, p);
  mpfr_set_d(a, x, MPFR_RNDN);
  f(r, a);
  const double v = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  return v;
}

// x rounded in the direction given (ties to even or away from zero) to p
// bits, or to the fixed-point grid of the port.
double roundTie(double x, const PortFacts& port, int p, mpfr_rnd_t rnd) {
  mpfr_t r;
  mpfr_init2(r, port.floatType ? p : 64);
  mpfr_set_d(r, x, MPFR_RNDN);
  if (port.floatType) {
    mpfr_set_prec(r, p);
    mpfr_set_d(r, x, rnd);
  } else {
    mpfr_mul_2si(r, r, port.frac, MPFR_RNDN);
    if (rnd == MPFR_RNDN)
      mpfr_rint(r, r, MPFR_RNDN);
    else
      mpfr_round(r, r);
    mpfr_mul_2si(r, r, -port.frac, MPFR_RNDN);
  }
  const double v = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  return v;
}

int cls(double v) { return std::isnan(v) ? 0 : std::isinf(v) ? 1 : v == 0 ? 2 : 3; }

void checkRow(const AgreeRow& row, const std::string& type, std::mt19937_64& random) {
  std::string in, out;
  for (const std::string& i : row.ins) in += (in.empty() ? "" : ";") + replaceType(i, type) + ":4";
  for (const std::string& o : row.outs) out += (out.empty() ? "" : ";") + replaceType(o, type) + ":4";
  ArithBlock b(static_cast<int>(row.ins.size()), static_cast<int>(row.outs.size()), in, out);
  std::vector<PortFacts> ins, outs;
  for (PPortInfo* p : b.ports->inputs) ins.push_back(factsOf(*p));
  for (PPortInfo* p : b.ports->outputs) outs.push_back(factsOf(*p));
  std::unique_ptr<CFuncUnitFunctionInterface> core(row.core(ins, outs));
  std::unique_ptr<PWork> w = b.run(row.factory);
  ASSERT_NE(w, nullptr);
  // The core's format: the first float output's, else the first float
  // input's; a fixed-point result is taken at 64 bits.
  const PortFacts* format = nullptr;
  for (const PortFacts& f : outs)
    if (!format && f.floatType) format = &f;
  for (const PortFacts& f : ins)
    if (!format && f.floatType) format = &f;
  const int wE = format->wE(), wF = format->wF();
  std::vector<unsigned> precisions;
  for (const PortFacts& f : outs) precisions.push_back(f.floatType ? static_cast<unsigned>(f.wF() + 1) : 64u);
  auto toCore = [&](const std::vector<double>& v) { return row.operands ? row.operands(v) : v; };

  // One step on the given input values (one vector per input port, 4
  // elements); the block's outputs per port and element.
  auto run = [&](const std::vector<std::vector<double>>& values) {
    Step step(32, 32);
    size_t flat = 0;
    for (size_t k = 0; k < ins.size(); ++k)
      for (size_t e = 0; e < 4; ++e) putValue(step.inputs[flat++], ins[k], values[k][e]);
    for (size_t k = 0, o = 0; k < outs.size(); ++k)
      for (size_t e = 0; e < 4; ++e, ++o)
        if (outs[k].floatType && outs[k].floatType != kSingle && outs[k].floatType != kDouble)
          step.outputs[o].setVarType(outs[k].floatType);
    w->executeStep(step.param);
    // The operands as the ports hold them (rounded to their types).
    std::vector<std::vector<double>> held(ins.size(), std::vector<double>(4)), got(outs.size(), std::vector<double>(4));
    flat = 0;
    for (size_t k = 0; k < ins.size(); ++k)
      for (size_t e = 0; e < 4; ++e) held[k][e] = valueAt(step.inputs[flat++], ins[k]);
    flat = 0;
    for (size_t k = 0; k < outs.size(); ++k)
      for (size_t e = 0; e < 4; ++e) got[k][e] = valueAt(step.outputs[flat++], outs[k]);
    return std::make_pair(held, got);
  };

  double largest = 0;
  int tiesSeen = 0;
  for (int trial = 0; trial < 25; ++trial) {
    std::vector<std::vector<double>> values(ins.size(), std::vector<double>(4));
    for (size_t k = 0; k < ins.size(); ++k)
      for (size_t e = 0; e < 4; ++e) {
        const Draw& d = row.draws.at(k);
        if (!ins[k].floatType) {
          std::uniform_int_distribution<long> u(static_cast<long>(d.lo), static_cast<long>(d.hi));
          values[k][e] = std::ldexp(static_cast<double>(u(random)), -ins[k].frac);
        } else {
          std::uniform_real_distribution<double> u(d.lo, d.hi);
          values[k][e] = d.grid > 0 ? std::round(u(random) / d.grid) * d.grid : u(random);
        }
      }
    const auto [held, got] = run(values);
    for (size_t e = 0; e < 4; ++e) {
      std::vector<double> operands;
      for (size_t k = 0; k < ins.size(); ++k) operands.push_back(held[k][e]);
      const std::vector<double> model = coreOutputs(*core, wE, wF, toCore(operands), 64, precisions);
      for (size_t k = 0; k < outs.size(); ++k) {
        const double g = got[k][e], m = model.at(k);
        const int p = outs[k].floatType ? outs[k].wF() + 1 : 64;
        SCOPED_TRACE("operand " + std::to_string(operands[0]) + " output " + std::to_string(k));
        switch (row.relation) {
          case Relation::Equal:
            EXPECT_TRUE(sameDouble(g, m)) << "got " << g << " core " << m;
            break;
          case Relation::EqualExceptTies: {
            // The value the result rounds: the input's for a conversion to
            // float, the scaled input's for a conversion to fixed point.
            // (A value that saturates is no tie.)
            const PortFacts& o = outs[k];
            const double scaled = std::ldexp(operands[0], o.frac);
            const double top = std::ldexp(1.0, o.width - (o.isSigned ? 1 : 0)) - 1, bottom = o.isSigned ? -top - 1 : 0;
            const bool tie = o.floatType ? midpoint(operands[0], p)
                                         : std::fabs(scaled - std::trunc(scaled)) == 0.5 && scaled > bottom && scaled < top;
            if (tie) {
              // The block to even, the core away from zero.
              ++tiesSeen;
              EXPECT_TRUE(sameDouble(g, roundTie(operands[0], outs[k], p, MPFR_RNDN))) << "got " << g;
              EXPECT_TRUE(sameDouble(m, roundTie(operands[0], outs[k], p, MPFR_RNDA))) << "core " << m;
            } else {
              EXPECT_TRUE(sameDouble(g, m)) << "got " << g << " core " << m;
            }
            break;
          }
          case Relation::OneUlp: {
            EXPECT_LE(std::fabs(g - m), ulpAt(m, p)) << "got " << g << " core " << m;
            const double x = row.exact(toCore(operands), p, k);
            EXPECT_LE(std::fabs(x - g), ulpAt(x, p)) << "got " << g << " mpfr " << x;
            EXPECT_LE(std::fabs(x - m), ulpAt(x, p)) << "core " << m << " mpfr " << x;
            break;
          }
          case Relation::Formula:
            largest = std::max(largest, std::fabs(g - m) / ulpAt(m, p));
            break;
        }
      }
    }
  }
  if (row.relation == Relation::Formula) {
    EXPECT_LE(largest, row.maxUlps);
    return;
  }
  EXPECT_GE(tiesSeen, row.minTies);

  // Special operands on every float input (each pair for two float inputs),
  // compared by class and sign; fixed-point inputs take their draw's middle.
  const std::vector<double> specials = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0};
  std::vector<size_t> floatInputs;
  for (size_t k = 0; k < ins.size(); ++k)
    if (ins[k].floatType) floatInputs.push_back(k);
  std::vector<std::vector<double>> combos;
  std::function<void(std::vector<double>&)> expand = [&](std::vector<double>& partial) {
    if (partial.size() == floatInputs.size()) {
      combos.push_back(partial);
      return;
    }
    for (double s : specials) {
      partial.push_back(s);
      expand(partial);
      partial.pop_back();
    }
  };
  std::vector<double> partial;
  expand(partial);
  for (const std::vector<double>& combo : combos) {
    std::vector<std::vector<double>> values(ins.size(), std::vector<double>(4));
    for (size_t k = 0, f = 0; k < ins.size(); ++k) {
      double v = 0;
      if (ins[k].floatType) {
        v = combo[f++];
      } else {
        v = std::ldexp(std::round((row.draws.at(k).lo + row.draws.at(k).hi) / 2), -ins[k].frac);
      }
      values[k].assign(4, v);
    }
    const auto [held, got] = run(values);
    std::vector<double> operands;
    for (size_t k = 0; k < ins.size(); ++k) operands.push_back(held[k][0]);
    if (row.named && row.named(operands, type)) continue;
    const std::vector<double> model = coreOutputs(*core, wE, wF, toCore(operands), 64, precisions);
    for (size_t k = 0; k < outs.size(); ++k) {
      const double g = got[k][0], m = model.at(k);
      std::string at;
      for (double o : operands) at += std::to_string(o) + " ";
      SCOPED_TRACE("special " + at + "output " + std::to_string(k));
      EXPECT_EQ(cls(g), cls(m)) << "got " << g << " core " << m;
      if (!std::isnan(g) && !std::isnan(m)) {
        EXPECT_EQ(std::signbit(g), std::signbit(m)) << "got " << g << " core " << m;
        if (!outs[k].floatType || row.relation == Relation::Equal) {
          EXPECT_EQ(g, m);
        }
      }
    }
  }
}

bool anyNaN(const std::vector<double>& v) {
  return std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
}

} // namespace

TEST(PrimMisc, WorkObjectsAgreeWithTheFunctionCores) {
  TempStacksGuard stacks;
  using Facts = std::vector<PortFacts>;
  const auto compare = [](int relation) {
    return [relation](const Facts& in, const Facts&) {
      return new DMFloatCompare(static_cast<unsigned>(in[0].wE()), static_cast<unsigned>(in[0].wF()), relation);
    };
  };
  const Draw ordered{-4, 4, 0.5};
  std::vector<AgreeRow> rows = {
      // The comparisons: equal on every operand, NaN and signed zeros included.
      {"lt", createCompareLTWork, {"%", "%"}, {"ufix1"}, compare(-2), Relation::Equal, {ordered, ordered}},
      {"gte", createCompareGTEWork, {"%", "%"}, {"ufix1"}, compare(1), Relation::Equal, {ordered, ordered}},
      {"eq", createCompareEQWork, {"%", "%"}, {"ufix1"}, compare(0), Relation::Equal, {ordered, ordered}},
      {"ne", createCompareNEWork, {"%", "%"}, {"ufix1"}, compare(3), Relation::Equal, {ordered, ordered}},
      // The controlled comparison: control values 0 to 4 select the same
      // relation, any other value the ordered inequality (the core's 5).
      {"compare ctrl", createCompareCtrlWork, {"ufix3", "%", "%"}, {"ufix1"},
       [](const Facts& in, const Facts&) {
         return new DMFloatCompareFused(static_cast<unsigned>(in[1].wE()), static_cast<unsigned>(in[1].wF()));
       },
       Relation::Equal, {{0, 7}, ordered, ordered}, {"single", "double", "float26_m17"},
       [](const std::vector<double>& v) { return std::vector<double>{v[1], v[2], v[0] <= 4 ? v[0] : 5}; }},
      // ilogb, named specials: the block limits its zero's and NaN's
      // smallest int to the lower limit -2^(E-1) and an infinity's largest
      // int to the upper 2^(E-1) - 1, where the core gives a zero 1 - 2^(E-1)
      // and an infinity -2^(E-1) (the exponent codes of the format); the NaN
      // agrees.
      {"ilogb", createILogBWork, {"%"}, {"sfix16"},
       [](const Facts& in, const Facts&) {
         return new DMFloatILogB(static_cast<unsigned>(in[0].wE()), static_cast<unsigned>(in[0].wF()));
       },
       Relation::Equal, {{-1e6, 1e6}}, {"single", "double", "float26_m17"}, {}, {}, 0,
       [](const std::vector<double>& v, const std::string&) { return v[0] == 0 || std::isinf(v[0]); }},
      // ldexp in the normal range.
      {"ldexp", createLdExpWork, {"%", "sfix8"}, {"%"},
       [](const Facts& out, const Facts&) {
         return new DMFloatLdExp(static_cast<int>(out[0].wE()), static_cast<int>(out[0].wF()), 1, 8);
       },
       Relation::Equal, {{-100, 100}, {-20, 20}}},
      // Square root and reciprocal, correctly rounded as the unit factories
      // build them.
      {"sqrt", createSqrtWork, {"%"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatSqrt(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()), true);
       },
       Relation::Equal, {{0, 1e4}}},
      {"reciprocal", createReciprocalWork, {"%"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatInverse(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()), true);
       },
       Relation::Equal, {{-100, 100}}},
      {"fused add-sub", createAddSubFusedWork, {"%", "%"}, {"%", "%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatFusedAddSub(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
       },
       Relation::Equal, {{-100, 100}, {-100, 100}}},
      // The variable-precision reciprocal square root, pown and the fused
      // sine and cosine of pi x (every kind in variable precision).
      {"rsqrt", createRecipSqrtWork, {"%"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatInverseSqrt(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
       },
       Relation::OneUlp, {{1e-3, 1e4}}, {"float26_m17"}, {},
       [](const std::vector<double>& v, int p, size_t) {
         return mpfrAt(p, [](mpfr_ptr r, mpfr_srcptr a) { mpfr_rec_sqrt(r, a, MPFR_RNDN); }, v[0]);
       }},
      {"pown", createPownWork, {"%", "sfix8"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatPown(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
       },
       Relation::OneUlp, {{0.5, 4}, {-8, 8}}, {"single", "double", "float26_m17"}, {},
       [](const std::vector<double>& v, int p, size_t) {
         const long n = static_cast<long>(v[1]);
         return mpfrAt(p, [n](mpfr_ptr r, mpfr_srcptr a) { mpfr_pow_si(r, a, n, MPFR_RNDN); }, v[0]);
       }},
      {"sincospi", createSinCosPiXWork, {"%"}, {"%", "%"},
       [](const Facts& in, const Facts&) {
         return new DMFloatSinCosPiX(static_cast<unsigned>(in[0].wE()), static_cast<unsigned>(in[0].wF()));
       },
       Relation::OneUlp, {{-4, 4}}, {"single", "double", "float26_m17"}, {},
       [](const std::vector<double>& v, int p, size_t k) {
         return mpfrAt(
             p, [k](mpfr_ptr r, mpfr_srcptr a) { k == 0 ? mpfr_sinpi(r, a, MPFR_RNDN) : mpfr_cospi(r, a, MPFR_RNDN); },
             v[0]);
       },
       0,
       // Named: sin(pi x) at a non-zero integer x is a value of tiny
       // magnitude (double) or a zero of the other sign, pi being a 1000-bit
       // approximation in the block, where the core gives an exact zero.
       [](const std::vector<double>& v, const std::string&) {
         return std::isfinite(v[0]) && v[0] != 0 && v[0] == std::trunc(v[0]);
       }},
      // Formula rows, the largest distance to the core measured over these
      // inputs (units in the last place): the single and double reciprocal
      // square root of the legacy form, 1 / sqrt rounded twice, 1; the
      // three-operand hypotenuse, its seven steps each rounded, 1.
      {"rsqrt legacy", createRecipSqrtWork, {"%"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatInverseSqrt(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
       },
       Relation::Formula, {{1e-3, 1e4}}, {"single", "double"}, {}, {}, 1},
      {"hypot3d", createHypot3dWork, {"%", "%", "%"}, {"%"},
       [](const Facts&, const Facts& out) {
         return new DMFloatHypot3d(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
       },
       Relation::Formula, {{-100, 100}, {-100, 100}, {-100, 100}}, {"single", "double", "float26_m17"}, {}, {}, 1},
  };
  // Conversions within the range where both round once. Fixed to float
  // (inputs of at most 53 bits): the core rounds ties away from zero, the
  // block to even (single and the custom precision; double is exact).
  rows.push_back({"fixed to float", createConvertWork, {"sfix40_En20"}, {"%"},
                  [](const Facts&, const Facts& out) {
                    return new DMFxPToFP(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
                  },
                  Relation::EqualExceptTies, {{-549755813888.0, 549755813887.0}}});
  // Inputs one bit wider than the result's significand: every odd input is
  // a tie.
  rows.push_back({"fixed to single, ties", createConvertWork, {"ufix25"}, {"%"},
                  [](const Facts&, const Facts& out) {
                    return new DMFxPToFP(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
                  },
                  Relation::EqualExceptTies, {{16777216.0, 33554431.0}}, {"single"}, {}, {}, 0, {}, 20});
  rows.push_back({"fixed to custom, ties", createConvertWork, {"ufix19"}, {"%"},
                  [](const Facts&, const Facts& out) {
                    return new DMFxPToFP(static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
                  },
                  Relation::EqualExceptTies, {{262144.0, 524287.0}}, {"float26_m17"}, {}, {}, 0, {}, 20});
  // Float to fixed: single and double round ties away from zero as the core
  // does; the custom precision rounds ties to even (named by the relation).
  const auto toFixed = [](int w, int wf, int isSigned) {
    return [w, wf, isSigned](const Facts& in, const Facts&) {
      return new DMFPToFxP(static_cast<unsigned>(in[0].wE()), static_cast<unsigned>(in[0].wF()), w, wf, isSigned, 1);
    };
  };
  rows.push_back({"float to signed fixed", createConvertWork, {"%"}, {"sfix16_En4"}, toFixed(16, 4, 1),
                  Relation::Equal, {{-3000, 3000, 1.0 / 32}}, {"single", "double"}});
  rows.push_back({"float to unsigned fixed", createConvertWork, {"%"}, {"ufix12_En4"}, toFixed(12, 4, 0),
                  Relation::Equal, {{-100, 300, 1.0 / 32}}, {"single", "double"}});
  // Named: a NaN from a custom precision gives 0 in the block, the largest
  // value in the core.
  rows.push_back({"custom to fixed", createConvertWork, {"%"}, {"sfix16_En4"}, toFixed(16, 4, 1),
                  Relation::EqualExceptTies, {{-3000, 3000, 1.0 / 32}}, {"float26_m17"}, {}, {}, 0,
                  [](const std::vector<double>& v, const std::string&) { return anyNaN(v); }, 10});
  // Float to float.
  const auto ieee = [](const Facts& in, const Facts& out) {
    return new DMFPIEEEToFPIEEE(static_cast<unsigned>(in[0].wE()), static_cast<unsigned>(in[0].wF()),
                                static_cast<unsigned>(out[0].wE()), static_cast<unsigned>(out[0].wF()));
  };
  rows.push_back({"double to float", createConvertWork, {"double"}, {"%"}, ieee, Relation::Equal, {{-1e6, 1e6}},
                  {"single", "float26_m17"}});
  rows.push_back({"float to double", createConvertWork, {"%"}, {"double"}, ieee, Relation::Equal, {{-1e6, 1e6}},
                  {"single", "float26_m17"}});

  std::mt19937_64 random(134);
  for (const AgreeRow& row : rows)
    for (const std::string& type : row.types) {
      SCOPED_TRACE(row.name + " " + type);
      checkRow(row, type, random);
    }
}
