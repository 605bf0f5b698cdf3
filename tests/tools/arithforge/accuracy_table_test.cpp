// The accuracy tables of the core operators, one table per family of cores:
// every operator as the program generates it, measured against MPFR (the
// exact value, rounded by the oracle at the output's precision, subnormals
// as the run sets them) on every input at (5,10) for one-input operators,
// on every pair of a seeded sample at (5,10) for two-input ones, and on
// 100,000 seeded inputs at (8,23) and (11,52) drawn toward the regions where
// the cores are weakest. A result farther than the bound the run reports
// ("@error", the bench's tolerance) fails the case. At (5,10) and (8,23)
// the generated VHDL is simulated in GHDL on the inputs of the farthest
// results, and must give what was measured. Each row is a test case of its
// own, so that CTest runs them in parallel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <mpfr.h>

#include "accuracy_table_support.h"
#include "child_case.h"
#include "cmd_tools/operator_accuracy.h"
#include "mqx_common/float_values.h"
#include "ostrel_test_paths.h"

// A named namespace: the unity batches compile this file together with
// others, whose helpers must not meet these.
namespace accuracy_table_test {

using namespace accuracy_table;
using arithforge_flow_test::ReadRun;

constexpr std::size_t kSeeded = 100000;
// The formats of the floating-point rows, (wE, wF) as the command line
// gives them.
const std::vector<std::pair<std::string, std::string>> kFormats{{"5", "10"}, {"8", "23"}, {"11", "52"}};

struct TableRow {
  Row row;
  bool ghdl = false;
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.row.name; }

std::string formatTag(const std::string& wE, const std::string& wF) { return wE + "_" + wF; }

// ---------------------------------------------------------------- value makers of the hard regions

// x with its exponent in [lo, hi] given by the format.
ValueMaker exponentsOf(std::function<long(const mqx::Format&)> lo, std::function<long(const mqx::Format&)> hi,
                       int sign = 0) {
  return [lo, hi, sign](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    exponentsBetween(lo(f), hi(f), sign)(out, random, f);
  };
}

long fractionBits(const mqx::Format& f) { return f.wF; }

// Arguments of the exponentials: every exponent from below an ulp of 1 to
// the overflow range, values next to 0 and next to multiples of the
// reduction constant ln 2.
ValueMaker exponentialArguments() {
  return mixture({{1, anyPattern()},
                  {4, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 4; },
                                  [](const mqx::Format& f) { return static_cast<long>(f.wE) - 1; })},
                  {2, near([](mpfr_ptr c, long k) {
                             mpfr_const_log2(c, MPFR_RNDN);
                             mpfr_mul_si(c, c, k, MPFR_RNDN);
                           },
                           -600, 600, 8)},
                  {1, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 8; },
                                  [](const mqx::Format& f) { return -fractionBits(f) + 2; })}});
}

// Arguments of the logarithms: values next to 1 (from both sides), every
// exponent of the format.
ValueMaker logarithmArguments() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return 1 - (1L << (f.wE - 1)); },
                                  [](const mqx::Format& f) { return (1L << (f.wE - 1)) - 1; }, 1)},
                  {2, near([](mpfr_ptr c, long) { mpfr_set_ui(c, 1, MPFR_RNDN); }, 0, 0, 20)},
                  {1, near([](mpfr_ptr c, long k) { mpfr_set_si_2exp(c, 1, k, MPFR_RNDN); }, -100, 100, 6)}});
}

// Arguments of ln(1 + x): next to 0 and next to -1.
ValueMaker log1pArguments() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 6; },
                                  [](const mqx::Format&) { return 4L; })},
                  {1, near([](mpfr_ptr c, long) { mpfr_set_si(c, -1, MPFR_RNDN); }, 0, 0, 20)}});
}

// Next to the multiples k pi / 2 of small and large k.
ValueMaker nearHalfTurns() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) / 2 - 4; },
                                  [](const mqx::Format& f) { return std::min<long>(f.wF, (1L << (f.wE - 1)) - 1); })},
                  {3, near([](mpfr_ptr c, long k) {
                             mpfr_const_pi(c, MPFR_RNDN);
                             mpfr_mul_si(c, c, k, MPFR_RNDN);
                             mpfr_div_2ui(c, c, 1, MPFR_RNDN);
                           },
                           -2000, 2000, 6)},
                  {1, near([](mpfr_ptr c, long k) {
                             mpfr_const_pi(c, MPFR_RNDN);
                             mpfr_mul_si(c, c, k * 104729 + 1, MPFR_RNDN);
                             mpfr_div_2ui(c, c, 1, MPFR_RNDN);
                           },
                           -2000, 2000, 4)}});
}

// Next to the multiples k / 2 and next to 0.
ValueMaker nearHalves() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 4; },
                                  [](const mqx::Format& f) { return static_cast<long>(f.wF) + 2; })},
                  {3, near([](mpfr_ptr c, long k) { mpfr_set_si_2exp(c, k, -1, MPFR_RNDN); }, -4000, 4000, 10)},
                  {1, near([](mpfr_ptr c, long k) { mpfr_set_si_2exp(c, 2 * k + 1, -2, MPFR_RNDN); }, -400, 400, 10)}});
}

// Arguments of the arcsine and arccosine: next to -1, 0, 1/2 and 1.
ValueMaker unitArguments() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 4; },
                                  [](const mqx::Format&) { return 0L; })},
                  {2, near([](mpfr_ptr c, long k) { mpfr_set_si_2exp(c, k, -1, MPFR_RNDN); }, -2, 2, 20)}});
}

// Arguments of the arctangent: every exponent, next to +-1.
ValueMaker tangentArguments() {
  return mixture({{1, anyPattern()},
                  {3, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 4; },
                                  [](const mqx::Format& f) { return static_cast<long>(2 * f.wF + 4); })},
                  {1, near([](mpfr_ptr c, long k) { mpfr_set_si(c, k, MPFR_RNDN); }, -1, 1, 20)}});
}

// Every exponent of the format.
ValueMaker anyExponent() {
  return mixture({{1, anyPattern()},
                  {3, exponentsOf([](const mqx::Format& f) { return 1 - (1L << (f.wE - 1)); },
                                  [](const mqx::Format& f) { return (1L << (f.wE - 1)) - 1; })}});
}

// ---------------------------------------------------------------- oracles

// sqrt(a^2 + b^2 + c^2), exact squares and sum; an infinite operand gives
// +infinity (also beside a NaN), as for the two-operand hypotenuse.
int hypot3(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  for (int k = 0; k < 3; ++k)
    if (mpfr_inf_p(in[k])) {
      mpfr_set_inf(out, 1);
      return 0;
    }
  mpfr_t sum, square;
  mpfr_inits2(16384, sum, square, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(sum, 1);
  for (int k = 0; k < 3; ++k) {
    mpfr_sqr(square, in[k], MPFR_RNDN);
    mpfr_add(sum, sum, square, MPFR_RNDN);
  }
  const int ternary = mpfr_sqrt(out, sum, MPFR_RNDN);
  mpfr_clears(sum, square, static_cast<mpfr_ptr>(nullptr));
  return ternary;
}

// Both results of the joint cores: output 0 of f, output 1 of g.

// a / b when the select is 0, else sqrt(a).
int divOrSqrt(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  return mpfr_zero_p(in[2]) ? mpfr_div(out, in[0], in[1], MPFR_RNDN) : mpfr_sqrt(out, in[0], MPFR_RNDN);
}

// The three operations of the divide/exponential/logarithm unit by its
// select: e^a, ln a, a / b.
int divExpLn(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  const long select = mpfr_get_si(in[2], MPFR_RNDN);
  if (select == 0) return mpfr_exp(out, in[0], MPFR_RNDN);
  if (select == 1) return mpfr_log(out, in[0], MPFR_RNDN);
  return mpfr_div(out, in[0], in[1], MPFR_RNDN);
}

// a + b and a - b.
int sumAndDifference(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
  return k == 0 ? mpfr_add(out, in[0], in[1], MPFR_RNDN) : mpfr_sub(out, in[0], in[1], MPFR_RNDN);
}

// ---------------------------------------------------------------- rows

struct Operator {
  std::string name;
  Oracle oracle;
  ValueMaker arguments;
  std::vector<std::string> extra = {};
  std::function<bool(mpfr_srcptr, std::size_t)> inRange = nullptr;
  // Further arguments of the seeded sets, from the format.
  std::function<std::vector<mpz_class>(const mqx::Format&)> hard = nullptr;
  // The farthest results also in GHDL at (11,52).
  bool ghdlAtDouble = false;
};

// The floats nearest to the multiples of a constant c, one a binade, and
// up to 32 bits every float within 2^-(wF - slack) of one in units of c.
std::vector<mpz_class> nearMultiplesOf(const std::function<void(mpfr_ptr)>& constant, const mqx::Format& f, int slack) {
  std::vector<mpz_class> out = nearestToMultiples(constant, f.wE, f.wF);
  if (f.wE + f.wF <= 31) {
    const std::vector<mpz_class> every = nearIntegerQuotients(constant, f.wE, f.wF, f.wF - slack);
    out.insert(out.end(), every.begin(), every.end());
  }
  return out;
}

// Next to the multiples of pi/2, the zeros and poles of the trigonometric
// functions of x (those of pi x lie on exact multiples of 1/2 that the
// seeded sets hold already).
std::vector<mpz_class> nearHalfTurnMultiples(const mqx::Format& f) {
  return nearMultiplesOf([](mpfr_ptr c) {
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_div_2ui(c, c, 1, MPFR_RNDN);
  }, f, 4);
}

// Next to the multiples of 2 pi, where the fraction of a turn is tiny.
std::vector<mpz_class> nearTurnMultiples(const mqx::Format& f) {
  return nearMultiplesOf([](mpfr_ptr c) {
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
  }, f, 2);
}

// The ranges of the functions: |v| at most c pi (c = 1/2 or 1), or at most
// c; v from 0 to c pi; v not below 0.
std::function<bool(mpfr_srcptr, std::size_t)> magnitudeAtMostPi(double c) {
  return [c](mpfr_srcptr v, std::size_t) {
    mpfr_t bound;
    mpfr_init2(bound, 256);
    mpfr_const_pi(bound, MPFR_RNDN);
    mpfr_mul_d(bound, bound, c, MPFR_RNDN);
    const bool in = mpfr_cmpabs(v, bound) <= 0;
    mpfr_clear(bound);
    return in;
  };
}
std::function<bool(mpfr_srcptr, std::size_t)> fromZeroToPi(double c) {
  return [c](mpfr_srcptr v, std::size_t k) { return mpfr_sgn(v) >= 0 && magnitudeAtMostPi(c)(v, k); };
}
std::function<bool(mpfr_srcptr, std::size_t)> magnitudeAtMost(double c) {
  return [c](mpfr_srcptr v, std::size_t) { return mpfr_cmp_d(v, c) <= 0 && mpfr_cmp_d(v, -c) >= 0; };
}
std::function<bool(mpfr_srcptr, std::size_t)> fromZeroTo(double c) {
  return [c](mpfr_srcptr v, std::size_t) { return mpfr_sgn(v) >= 0 && mpfr_cmp_d(v, c) <= 0; };
}
// A fraction of a turn below 1, the small arguments passed through, or an
// infinity passed through.
bool belowOneTurn(mpfr_srcptr v, std::size_t) { return mpfr_inf_p(v) || mpfr_cmpabs_ui(v, 1) < 0; }
bool notNegative(mpfr_srcptr v, std::size_t) { return mpfr_sgn(v) >= 0 || mpfr_zero_p(v); }

// A row of its own inputs and oracle; ghdl: its farthest results also in
// GHDL.
TableRow tableRow(const std::string& name, std::vector<std::string> command, InputMaker inputs, Oracle oracle,
                  bool ghdl = true) {
  TableRow r;
  r.row.name = name;
  r.row.command = std::move(command);
  r.row.inputs = std::move(inputs);
  r.row.oracle = std::move(oracle);
  r.ghdl = ghdl;
  return r;
}

// The rows of an operator at (5,10), (8,23) and (11,52): every input (one
// input) or every pair of a sample of 300 (two) at (5,10), 100,000 seeded
// vectors of the makers (and the operator's hard arguments) at the others.
void formatRows(std::vector<TableRow>& rows, const Operator& op, unsigned seed, bool pairs,
                std::vector<ValueMaker> makers) {
  for (const auto& [wE, wF] : kFormats) {
    TableRow r;
    r.row.command = {op.name, wE, wF};
    r.row.command.insert(r.row.command.end(), op.extra.begin(), op.extra.end());
    r.row.oracle = op.oracle;
    r.row.inRange = op.inRange;
    const bool half = wE == "5";
    if (half) {
      r.row.inputs = pairs ? everyPairOfSample(300, seed) : everyPattern();
    } else {
      r.row.inputs = seeded(kSeeded, seed + static_cast<unsigned>(std::stoi(wF)), makers);
      if (op.hard) r.row.inputs = plus(r.row.inputs, op.hard);
    }
    r.row.name = op.name + "_" + formatTag(wE, wF) + (half ? (pairs ? "_pairs" : "_every") : "_seeded");
    r.ghdl = wE != "11" || op.ghdlAtDouble;
    rows.push_back(std::move(r));
  }
}

void unaryRows(std::vector<TableRow>& rows, const Operator& op, unsigned seed) {
  formatRows(rows, op, seed, false, {op.arguments});
}

void binaryRows(std::vector<TableRow>& rows, const Operator& op, unsigned seed, std::vector<ValueMaker> makers) {
  formatRows(rows, op, seed, true, std::move(makers));
}

class AccuracyTable : public arithforge_flow_test::ClassicFlowTest, public ::testing::WithParamInterface<TableRow> {};

// Each row builds and evaluates its core in a process of its own: a core
// that kills its process ends that row alone.
TEST_P(AccuracyTable, WithinTheReportedBound) {
  ostrel_test::inChildProcess([&] {
    const TableRow& t = GetParam();
    ReadRun run;
    const Measurement m = measure(t.row, run);
    expectWithinBounds(t.row, m);
    std::printf("%s: %s\n", t.row.name.c_str(), m.describe().c_str());
    if (t.ghdl && !HasFailure() && !m.worst.empty()) expectGhdlAgrees(run, m);
  });
}

std::string rowName(const ::testing::TestParamInfo<TableRow>& info) { return info.param.row.name; }

// ---------------------------------------------------------------- exponentials

std::vector<TableRow> exponentialRows() {
  std::vector<TableRow> rows;
  unaryRows(rows, {"FPExp", unary(mpfr_exp), exponentialArguments(), {}, notNegative}, 100);
  unaryRows(rows, {"FPExp2", unary(mpfr_exp2), exponentialArguments(), {}, notNegative}, 200);
  unaryRows(rows, {"FPExp10", unary(mpfr_exp10), exponentialArguments(), {}, notNegative}, 300);
  unaryRows(rows, {"FPExpM1", unary(mpfr_expm1), exponentialArguments()}, 400);
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Exponentials, AccuracyTable, ::testing::ValuesIn(exponentialRows()), rowName);

// ---------------------------------------------------------------- logarithms

std::vector<TableRow> logarithmRows() {
  std::vector<TableRow> rows;
  unaryRows(rows, {"FPLn", unary(mpfr_log), logarithmArguments()}, 500);
  unaryRows(rows, {"FPLog2", unary(mpfr_log2), logarithmArguments()}, 600);
  unaryRows(rows, {"FPLog10", unary(mpfr_log10), logarithmArguments()}, 700);
  unaryRows(rows, {"FPLn1px", unary(mpfr_log1p), log1pArguments()}, 800);
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Logarithms, AccuracyTable, ::testing::ValuesIn(logarithmRows()), rowName);

// ---------------------------------------------------------------- trigonometric functions

std::vector<TableRow> trigonometricRows() {
  std::vector<TableRow> rows;
  // The functions of x, faithful at every format: their farthest results,
  // next to the multiples of pi/2, in GHDL at (11,52) too.
  auto ofX = [](std::string name, Oracle oracle, std::function<bool(mpfr_srcptr, std::size_t)> inRange,
                std::vector<std::string> extra = {}) {
    Operator op{std::move(name), std::move(oracle), nearHalfTurns(), std::move(extra), std::move(inRange),
                nearHalfTurnMultiples};
    op.ghdlAtDouble = true;
    return op;
  };
  unaryRows(rows, ofX("FPSinX", unary(mpfr_sin), magnitudeAtMost(1)), 900);
  unaryRows(rows, ofX("FPCosX", unary(mpfr_cos), magnitudeAtMost(1)), 1000);
  unaryRows(rows, ofX("FPTanX", unary(mpfr_tan), nullptr), 1100);
  unaryRows(rows, ofX("FPCotX", unary(mpfr_cot), nullptr), 1200);
  unaryRows(rows, {"FPSinPiX", unary(mpfr_sinpi), nearHalves(), {}, magnitudeAtMost(1)}, 1300);
  unaryRows(rows, {"FPCosPiX", unary(mpfr_cospi), nearHalves(), {}, magnitudeAtMost(1)}, 1400);
  unaryRows(rows, {"FPTanPiX", unary(mpfr_tanpi), nearHalves()}, 1500);
  unaryRows(rows, {"FPCotPiX", cotPi, nearHalves()}, 1550);
  unaryRows(rows, ofX("FPSinCosX", pairOf(mpfr_sin, mpfr_cos), magnitudeAtMost(1)), 1560);
  unaryRows(rows, {"FPSinCosPiX", pairOf(mpfr_sinpi, mpfr_cospi), nearHalves(), {}, magnitudeAtMost(1)}, 1570);
  unaryRows(rows, ofX("FPSinXNoRR", unary(mpfr_sin), magnitudeAtMost(1)), 1580);
  unaryRows(rows, ofX("FPCosXNoRR", unary(mpfr_cos), magnitudeAtMost(1)), 1590);
  // The expert forms, their tables in logic.
  unaryRows(rows, ofX("FPSinXNoRRExpert", unary(mpfr_sin), magnitudeAtMost(1), {"0"}), 1591);
  unaryRows(rows, ofX("FPCosXNoRRExpert", unary(mpfr_cos), magnitudeAtMost(1), {"0"}), 1592);
  // Without range reduction on a device with hard single-precision
  // multiply-add and hard floating point on: the table-and-Taylor
  // evaluation of single operations, reported with bound 3, on its domain
  // [-2 pi, 2 pi].
  for (const std::string name : {"FPSinXNoRR", "FPCosXNoRR"}) {
    const ValueMaker inTurn = [](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
      const ValueMaker maker = mixture({{2, exponentsBetween(-30, 2)}, {1, near([](mpfr_ptr c, long k) {
                                                                              mpfr_const_pi(c, MPFR_RNDN);
                                                                              mpfr_mul_si(c, c, k, MPFR_RNDN);
                                                                              mpfr_div_2ui(c, c, 1, MPFR_RNDN);
                                                                            },
                                                                            -4, 4, 8)}});
      mpfr_t twoPi;
      mpfr_init2(twoPi, 64);
      mpfr_const_pi(twoPi, MPFR_RNDD);
      mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDD);
      do maker(out, random, f);
      while (mpfr_cmpabs(out, twoPi) > 0);
      mpfr_clear(twoPi);
    };
    // The special vectors of the seeded set beyond 2 pi left out (the
    // infinities and NaN kept): a float's magnitude orders as its bits.
    const InputMaker seededInTurn = seeded(20000, 1593, {inTurn});
    const InputMaker inputs = [seededInTurn](const std::vector<mqx::Format>& formats) {
      const mpz_class twoPiBits = 0x40C90FDA, magnitude = 0x7FFFFFFF, infinity = 0x7F800000;
      Vectors kept;
      for (Vector& v : seededInTurn(formats)) {
        const mpz_class m = v[0] & magnitude;
        if (m <= twoPiBits || m >= infinity) kept.push_back(std::move(v));
      }
      return kept;
    };
    // Every float within 64 steps of the multiples of pi/2 in [-2 pi, 2 pi].
    const auto nextToHalfTurns = [](const mqx::Format&) {
      std::vector<mpz_class> out;
      for (int k = 1; k <= 4; ++k) {
        const float nearest = static_cast<float>(k * M_PI / 2);
        std::uint32_t bits;
        std::memcpy(&bits, &nearest, sizeof bits);
        for (std::uint32_t b = bits - 64; b <= bits + 64; ++b)
          if (b <= 0x40C90FDAu)
            for (std::uint32_t sign : {0u, 0x80000000u}) out.push_back(mpz_class(static_cast<unsigned long>(b | sign)));
      }
      return out;
    };
    TableRow r = tableRow(name + "_8_23_hard", {name, "8", "23"}, plus(inputs, nextToHalfTurns),
                          name == "FPSinXNoRR" ? unary(mpfr_sin) : unary(mpfr_cos));
    r.row.options = {"-target", "Helvane10", "-enableHardFP", "1"};
    r.row.inRange = magnitudeAtMost(1);
    rows.push_back(std::move(r));
  }
  // Range reduction: the fraction of a turn, seven fraction bits wider.
  for (const auto& [wE, wF] : kFormats) {
    std::vector<TableRow> formats;
    unaryRows(formats, {"FPRangeReduction", turnFraction(), nearHalfTurns(), {}, belowOneTurn,
                        nearTurnMultiples},
              1595);
    // Its reduced argument passes subnormal operands through.
    for (TableRow& r : formats) {
      r.row.subnormalResults = true;
      if (r.row.command[1] == wE) rows.push_back(std::move(r));
    }
  }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Trigonometric, AccuracyTable, ::testing::ValuesIn(trigonometricRows()), rowName);

// ---------------------------------------------------------------- inverse trigonometric functions

std::vector<TableRow> inverseTrigonometricRows() {
  std::vector<TableRow> rows;
  unaryRows(rows, {"FPArcsinX", unary(mpfr_asin), unitArguments(), {}, magnitudeAtMostPi(0.5)}, 1600);
  unaryRows(rows, {"FPArccosX", unary(mpfr_acos), unitArguments(), {}, fromZeroToPi(1)}, 1700);
  unaryRows(rows, {"FPArctanX", unary(mpfr_atan), tangentArguments(), {}, magnitudeAtMostPi(0.5)}, 1800);
  unaryRows(rows, {"FPArcsinPi", unary(mpfr_asinpi), unitArguments(), {}, magnitudeAtMost(0.5)}, 1900);
  unaryRows(rows, {"FPArccosPi", unary(mpfr_acospi), unitArguments(), {}, fromZeroTo(1)}, 2000);
  unaryRows(rows, {"FPArctanPi", unary(mpfr_atanpi), tangentArguments(), {}, magnitudeAtMost(0.5)}, 2100);
  // The forms over pi are faithful where their inner function keeps its
  // guard bits: up to 49 fraction bits, 48 for the arccosine's (seeded
  // inputs at the widest of them).
  for (TableRow& r : rows)
    if (r.row.command[0].find("Pi") != std::string::npos && r.row.command[2] != "52") r.row.faithful = true;
  struct Widest {
    const char* name;
    int (*oracle)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    const char* wF;
    ValueMaker arguments;
  };
  for (const Widest& w : {Widest{"FPArcsinPi", mpfr_asinpi, "49", unitArguments()},
                          Widest{"FPArccosPi", mpfr_acospi, "48", unitArguments()},
                          Widest{"FPArctanPi", mpfr_atanpi, "49", tangentArguments()}}) {
    TableRow r = tableRow(std::string(w.name) + "_11_" + w.wF + "_seeded", {w.name, "11", w.wF},
                          seeded(20000, 2300, {w.arguments}), unary(w.oracle), false);
    r.row.faithful = true;
    rows.push_back(std::move(r));
  }
  binaryRows(rows, {"FPArctan2", binary(mpfr_atan2), nullptr, {}, magnitudeAtMostPi(1)}, 2200, {anyExponent()});
  return rows;
}
INSTANTIATE_TEST_SUITE_P(InverseTrigonometric, AccuracyTable, ::testing::ValuesIn(inverseTrigonometricRows()), rowName);

// ---------------------------------------------------------------- powers and roots

// Operands of the powers: x next to 1 and over every exponent, y over the
// exponents that keep x^y in range and next to small integers.
ValueMaker powerBases() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return 1 - (1L << (f.wE - 1)); },
                                  [](const mqx::Format& f) { return (1L << (f.wE - 1)) - 1; }, 1)},
                  {2, near([](mpfr_ptr c, long) { mpfr_set_ui(c, 1, MPFR_RNDN); }, 0, 0, 16)}});
}
ValueMaker powerExponents() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format& f) { return -fractionBits(f) - 4; },
                                  [](const mqx::Format& f) { return static_cast<long>(f.wE) + 2; })},
                  {1, integersBetween(-8, 8)},
                  {1, near([](mpfr_ptr c, long k) { mpfr_set_si(c, k, MPFR_RNDN); }, -4, 4, 3)}});
}

// Pairs of operands: either of similar magnitudes or far apart, so that one
// is negligible beside the other.
ValueMaker hypotenuseOperands() {
  return mixture({{1, anyPattern()},
                  {2, exponentsOf([](const mqx::Format&) { return -4L; }, [](const mqx::Format&) { return 4L; })},
                  {2, anyExponent()}});
}

std::vector<TableRow> rootRows() {
  std::vector<TableRow> rows;
  unaryRows(rows, {"FPSqrt", unary(mpfr_sqrt), anyExponent()}, 2300);
  unaryRows(rows, {"FPRecipSqrt", recipSqrt, anyExponent()}, 2400);
  unaryRows(rows, {"FPInverse", inverse, anyExponent()}, 2500);
  unaryRows(rows, {"FPCbrt", unary(mpfr_cbrt), anyExponent()}, 2600);
  binaryRows(rows, {"FPDiv", binary(mpfr_div), nullptr, {"0"}}, 2700, {anyExponent()});
  binaryRows(rows, {"FPHypot", binary(mpfr_hypot), nullptr}, 2800, {hypotenuseOperands()});
  binaryRows(rows, {"FPPow", binary(mpfr_pow), nullptr}, 2900, {powerBases(), powerExponents()});
  binaryRows(rows, {"FPPowr", ieeePowr, nullptr}, 3000, {powerBases(), powerExponents()});
  for (const auto& [wE, wF] : kFormats) {
    const std::string tag = "_" + formatTag(wE, wF);
    const bool ghdl = wE != "11";
    rows.push_back(tableRow("FPPown" + tag + "_seeded", {"FPPown", wE, wF, "6"},
                            seeded(kSeeded, 3100, {powerBases(), integersBetween(-32, 31)}), powerOfInteger, ghdl));
    rows.push_back(tableRow("FPHypot3d" + tag + "_seeded", {"FPHypot3d", wE, wF},
                            seeded(kSeeded, 3200, {hypotenuseOperands()}), hypot3, ghdl));
    // At (11,52), the class whose table holds the reciprocal at the roots'
    // degree, a sample of 4,000 vectors (the nomora tests sweep and measure
    // the class further).
    rows.push_back(tableRow("FPDivSqrt" + tag + "_seeded", {"FPDivSqrt", wE, wF},
                            seeded(wE == "11" ? 4000 : kSeeded, 3300,
                                   {anyExponent(), anyExponent(), integersBetween(0, 1)}),
                            divOrSqrt, ghdl));
    rows.push_back(tableRow("FPDivExpLn" + tag + "_seeded", {"FPDivExpLn", wE, wF, "1", "0"},
                            seeded(kSeeded, 3400, {exponentialArguments(), anyExponent(), integersBetween(0, 3)}),
                            divExpLn, ghdl));
    const bool half = wE == "5";
    rows.push_back(tableRow("FPFusedAddSub" + tag + (half ? "_pairs" : "_seeded"), {"FPFusedAddSub", wE, wF},
                            half ? everyPairOfSample(300, 3500) : seeded(kSeeded, 3500, {anyExponent()}),
                            sumAndDifference, ghdl));
  }
  // Wide exponents: |z| = |y ln x| reaches about 2^(wE - 1) before the
  // result overflows or underflows, and the powers' guard bits grow with wE.
  // At (16,23) and at (12,52), the widest exponent of the widest fraction
  // (wE + wF at most 64), bases in [1/2, 2) to exponents that take |z| up
  // there (leaning on the logarithm's polynomials), besides the far
  // exponents of x to small powers (leaning on e ln 2).
  for (const auto& [wE, wF] : {std::pair<std::string, std::string>{"16", "23"}, {"12", "52"}}) {
    const std::string tag = "_" + formatTag(wE, wF);
    const bool ghdl = wF == "23";
    const ValueMaker bases =
        mixture({{2, powerBases()}, {1, exponentsOf([](const mqx::Format&) { return -1L; },
                                                    [](const mqx::Format&) { return 0L; }, 1)}});
    const ValueMaker exponents =
        mixture({{2, powerExponents()}, {1, exponentsOf([](const mqx::Format& f) { return static_cast<long>(f.wE) - 8; },
                                                        [](const mqx::Format& f) { return static_cast<long>(f.wE); })}});
    rows.push_back(tableRow("FPPow" + tag + "_wideExponent", {"FPPow", wE, wF},
                            seeded(kSeeded, 3600, {bases, exponents}), binary(mpfr_pow), ghdl));
    rows.push_back(tableRow("FPPowr" + tag + "_wideExponent", {"FPPowr", wE, wF},
                            seeded(kSeeded, 3700, {bases, exponents}), ieeePowr, ghdl));
    rows.push_back(tableRow("FPPown" + tag + "_wideExponent", {"FPPown", wE, wF, "8"},
                            seeded(kSeeded, 3800, {bases, mixture({{1, integersBetween(-128, 127)},
                                                                   {1, integersBetween(-2, 2)}})}),
                            powerOfInteger, ghdl));
  }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Roots, AccuracyTable, ::testing::ValuesIn(rootRows()), rowName);

} // namespace accuracy_table_test

namespace accuracy_table_test {

// ---------------------------------------------------------------- fixed-point cores and conversions

int sinPi(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_sinpi(out, in[0], MPFR_RNDN); }
int cosPi(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_cospi(out, in[0], MPFR_RNDN); }
int sinCosPi(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
  return k == 0 ? mpfr_sinpi(out, in[0], MPFR_RNDN) : mpfr_cospi(out, in[0], MPFR_RNDN);
}
// 1/sqrt(x), +infinity at 0 (the output saturates there).
int reciprocalRoot(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  if (mpfr_zero_p(in[0])) {
    mpfr_set_inf(out, 1);
    return 0;
  }
  return mpfr_rec_sqrt(out, in[0], MPFR_RNDN);
}
// 1/x, an infinity of the sign of x at 0 (+infinity at +0).
int reciprocal(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  if (mpfr_zero_p(in[0])) {
    mpfr_set_inf(out, 1);
    return 0;
  }
  return mpfr_ui_div(out, 1, in[0], MPFR_RNDN);
}
// x / y; a zero divisor gives the infinity of the dividend's sign (the
// quotient saturates there).
int quotient(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  if (mpfr_zero_p(in[1])) {
    mpfr_set_inf(out, mpfr_sgn(in[0]) < 0 ? -1 : 1);
    return 0;
  }
  return mpfr_div(out, in[0], in[1], MPFR_RNDN);
}
// The value itself (the conversions).
int itself(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_set(out, in[0], MPFR_RNDN); }

TableRow fixedRow(const std::string& name, std::vector<std::string> command, InputMaker inputs, Oracle oracle) {
  return tableRow(name, std::move(command), std::move(inputs), std::move(oracle));
}

// A seeded sample of count patterns of each input, every pair.
InputMaker fixedPairs(std::size_t count, unsigned seed) { return everyPairOfSample(count, seed); }

std::vector<TableRow> fixedRows() {
  std::vector<TableRow> rows;
  rows.push_back(fixedRow("FXPSinCosPi_10_9_s", {"FXPSinCosPi", "10", "9", "1", "8", "5"}, everyPattern(), sinCosPi));
  rows.push_back(fixedRow("FXPSinCosPi_16_15_u", {"FXPSinCosPi", "16", "15", "0", "14", "6"}, everyPattern(), sinCosPi));
  rows.push_back(fixedRow("FXPSinPi_16_15_s", {"FXPSinPi", "16", "15", "1", "14", "6"}, everyPattern(), sinPi));
  rows.push_back(fixedRow("FXPCosPi_16_15_s", {"FXPCosPi", "16", "15", "1", "14", "6"}, everyPattern(), cosPi));
  // Table widths 7 and 8 of a 15-bit fraction (two units off when the
  // linear correction went alone).
  rows.push_back(fixedRow("FXPSinCosPi_16_15_s_wA7", {"FXPSinCosPi", "16", "15", "1", "14", "7"}, everyPattern(), sinCosPi));
  rows.push_back(fixedRow("FXPCosPi_16_15_u_wA8", {"FXPCosPi", "16", "15", "0", "15", "8"}, everyPattern(), cosPi));
  rows.push_back(fixedRow("FXPSqrt_10_9", {"FXPSqrt", "10", "9", "9"}, everyPattern(), unary(mpfr_sqrt)));
  rows.push_back(fixedRow("FXPSqrt_14_13", {"FXPSqrt", "14", "13", "13"}, everyPattern(), unary(mpfr_sqrt)));
  rows.push_back(fixedRow("FXPSqrt_20_19", {"FXPSqrt", "20", "19", "18"}, everyPattern(), unary(mpfr_sqrt)));
  rows.push_back(fixedRow("FXPInvSqrt_10_9", {"FXPInvSqrt", "10", "9", "9"}, everyPattern(), reciprocalRoot));
  rows.push_back(fixedRow("FXPInvSqrt_16_15", {"FXPInvSqrt", "16", "15", "15"}, everyPattern(), reciprocalRoot));
  rows.push_back(fixedRow("FXPInvSqrt_20_19", {"FXPInvSqrt", "20", "19", "19"}, everyPattern(), reciprocalRoot));
  // The widest operands, 25 to 32 bits: the Newton-Raphson, Taylor and
  // Halley refinements, seeded.
  const InputMaker wide = seeded(kSeeded, 4500, {anyPattern()});
  // x in [1, 2): the inputs below 1 are outside the operator's domain.
  const Oracle rootOfOneTwo = [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    if (mpfr_cmp_ui(in[0], 1) < 0) {
      mpfr_set_nan(out);
      return 0;
    }
    return mpfr_sqrt(out, in[0], MPFR_RNDN);
  };
  rows.push_back(fixedRow("FXPSqrtExpert_28_halley", {"FXPSqrtExpert", "28", "27", "27", "1", "1"}, wide, rootOfOneTwo));
  // The Newton-Raphson step for x in [1, 2) at both ends of its widths (its
  // product with x was cut at the output's width and came 1 unit below the
  // root's floor).
  rows.push_back(fixedRow("FXPSqrtExpert_25_newton", {"FXPSqrtExpert", "25", "24", "24", "1", "0"}, wide, rootOfOneTwo));
  rows.push_back(fixedRow("FXPSqrtExpert_32_newton", {"FXPSqrtExpert", "32", "31", "31", "1", "0"}, wide, rootOfOneTwo));
  rows.push_back(fixedRow("FXPSqrt_32_30", {"FXPSqrt", "32", "30", "30"}, wide, unary(mpfr_sqrt)));
  rows.push_back(fixedRow("FXPInvSqrtExpert_28", {"FXPInvSqrtExpert", "28", "27", "27", "0", "0"}, wide, reciprocalRoot));
  rows.push_back(fixedRow("FXPInvSqrt_32_31", {"FXPInvSqrt", "32", "31", "31"}, wide, reciprocalRoot));
  rows.push_back(fixedRow("FXPReciprocalExpert_28", {"FXPReciprocalExpert", "28", "27", "0", "27", "1", "2"}, wide,
                          [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
                            if (mpfr_cmp_ui(in[0], 1) < 0) {
                              mpfr_set_nan(out);
                              return 0;
                            }
                            return mpfr_ui_div(out, 1, in[0], MPFR_RNDN);
                          }));
  rows.push_back(fixedRow("FXPReciprocal_32_30_u", {"FXPReciprocal", "32", "30", "0", "28"}, wide, reciprocal));
  rows.push_back(fixedRow("FXPReciprocal_10_9_u", {"FXPReciprocal", "10", "9", "0", "6"}, everyPattern(), reciprocal));
  rows.push_back(fixedRow("FXPReciprocal_16_15_u", {"FXPReciprocal", "16", "15", "0", "12"}, everyPattern(), reciprocal));
  rows.push_back(
      fixedRow("FXPReciprocal_16_14_s", {"FXPReciprocal", "16", "14", "1", "12"}, everyPattern(), reciprocal));
  // An operand promised to lie in [1, 2): the others are outside the
  // core's domain.
  rows.push_back(fixedRow("FXPFuncExpert_root_14_13", {"FXPFuncExpert", "14", "13", "0", "13", "1", "0", "2"},
                          everyPattern(), [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
                            if (mpfr_cmp_ui(in[0], 1) < 0 || mpfr_cmp_ui(in[0], 2) >= 0) {
                              mpfr_set_nan(out);
                              return 0;
                            }
                            return mpfr_sqrt(out, in[0], MPFR_RNDN);
                          }));
  rows.push_back(fixedRow("FXPFuncExpert_recipRoot_10_9", {"FXPFuncExpert", "10", "9", "0", "9", "0", "0", "1"},
                          everyPattern(), reciprocalRoot));
  rows.push_back(fixedRow("FXPDivUI_8", {"FXPDivUI", "8"}, everyPairOfSample(256, 4000), quotient));
  rows.push_back(fixedRow("FXPDivUI_16", {"FXPDivUI", "16"}, fixedPairs(300, 4100), quotient));
  rows.push_back(fixedRow("FXPDivU_16", {"FXPDivU", "16", "8", "12", "4", "24", "12"}, fixedPairs(300, 4200), quotient));
  rows.push_back(fixedRow("FXPDivS_16", {"FXPDivS", "16", "8", "12", "4", "24", "12"}, fixedPairs(300, 4300), quotient));
  rows.push_back(fixedRow("FXPSin_10_12", {"FXPSin", "10", "12"}, everyPattern(), unary(mpfr_sin)));
  rows.push_back(fixedRow("FXPSin_16_16", {"FXPSin", "16", "16"}, everyPattern(), unary(mpfr_sin)));
  const Oracle angleOfVector = [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    return mpfr_atan2(out, in[1], in[0], MPFR_RNDN);
  };
  rows.push_back(fixedRow("FXPAtan2_10_8_s", {"FXPAtan2", "10", "8", "1", "8"}, fixedPairs(300, 4400), angleOfVector));
  // The angle tables indexed by four input bits, and unsigned operands.
  rows.push_back(fixedRow("FXPAtan2Expert_10_8_s_lut4", {"FXPAtan2Expert", "10", "8", "1", "8", "1", "4"},
                          fixedPairs(300, 4450), angleOfVector));
  rows.push_back(fixedRow("FXPAtan2Expert_10_9_u_lut4", {"FXPAtan2Expert", "10", "9", "0", "8", "1", "4"},
                          fixedPairs(300, 4460), angleOfVector));
  // The angle's domain is [-pi, pi].
  rows.push_back(fixedRow("FXPSinCosCordic_10_7_s", {"FXPSinCosCordic", "10", "7", "1", "9"}, everyPattern(),
                          [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
                            mpfr_t pi;
                            mpfr_init2(pi, 256);
                            mpfr_const_pi(pi, MPFR_RNDN);
                            const bool outside = mpfr_cmpabs(in[0], pi) > 0;
                            mpfr_clear(pi);
                            if (outside) {
                              mpfr_set_nan(out);
                              return 0;
                            }
                            return k == 0 ? mpfr_cos(out, in[0], MPFR_RNDN) : mpfr_sin(out, in[0], MPFR_RNDN);
                          }));
  // Vector translation with the gain compensated: the angle and the
  // magnitude; rotation by the angle a of the third input (|a| up to pi,
  // the vector within the unit square).
  rows.push_back(fixedRow("FXPVecTranslate_10_8_s", {"FXPVecTranslate", "10", "8", "1", "8", "1"},
                          fixedPairs(300, 4600), [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
                            return k == 0 ? mpfr_atan2(out, in[1], in[0], MPFR_RNDN)
                                          : mpfr_hypot(out, in[0], in[1], MPFR_RNDN);
                          }));
  rows.push_back(fixedRow("FXPVecRotate_8_6_s", {"FXPVecRotate", "8", "6", "1", "6", "1"},
                          seeded(kSeeded, 4700, {anyPattern()}),
                          [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
                            mpfr_t pi, s, c, a, b;
                            mpfr_inits2(400, pi, s, c, a, b, static_cast<mpfr_ptr>(nullptr));
                            mpfr_const_pi(pi, MPFR_RNDN);
                            int ternary = 1;
                            if (mpfr_cmpabs(in[2], pi) > 0 || mpfr_cmpabs_ui(in[0], 1) > 0 ||
                                mpfr_cmpabs_ui(in[1], 1) > 0) {
                              mpfr_set_nan(out);
                              ternary = 0;
                            } else {
                              mpfr_sin_cos(s, c, in[2], MPFR_RNDN);
                              mpfr_mul(a, in[0], k == 0 ? c : s, MPFR_RNDN);
                              mpfr_mul(b, in[1], k == 0 ? s : c, MPFR_RNDN);
                              if (k == 0)
                                mpfr_sub(out, a, b, MPFR_RNDN);
                              else
                                mpfr_add(out, a, b, MPFR_RNDN);
                            }
                            mpfr_clears(pi, s, c, a, b, static_cast<mpfr_ptr>(nullptr));
                            return ternary;
                          }));
  rows.push_back(fixedRow("FXPToFP_16_8_s_5_10", {"FXPToFP", "16", "8", "1", "5", "10"}, everyPattern(), itself));
  rows.push_back(fixedRow("FXPToFP_20_4_u_8_23", {"FXPToFP", "20", "4", "0", "8", "23"}, everyPattern(), itself));
  // A fraction count below zero puts the top input bit above the exponent
  // range: the zero input came out as an infinity.
  rows.push_back(fixedRow("FXPToFP_8_m21_u_2_22", {"FXPToFP", "8", "-21", "0", "2", "22"}, everyPattern(), itself));
  rows.push_back(fixedRow("FPToFXP_5_10_16_8_s", {"FPToFXP", "5", "10", "16", "8", "1"}, everyPattern(), itself));
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Fixed, AccuracyTable, ::testing::ValuesIn(fixedRows()), rowName);

} // namespace accuracy_table_test

namespace accuracy_table_test {

// ---------------------------------------------------------------- the hard sets

// The scan of the floats next to multiples of a constant finds, at (5,10),
// exactly the floats whose quotient by 2 pi lies within 2^-8 of a nonzero
// integer, as MPFR finds them float by float (both signs).
TEST(AccuracyHardSets, TheScanFindsEveryFloatNextToAMultiple) {
  const auto turn = [](mpfr_ptr c) {
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
  };
  std::vector<mpz_class> scanned = nearIntegerQuotients(turn, 5, 10, 8);
  std::vector<mpz_class> expected;
  mpfr_t x, c, q, d;
  mpfr_inits2(400, x, c, q, d, static_cast<mpfr_ptr>(nullptr));
  turn(c);
  for (unsigned long code = 1; code < 31ul << 10; ++code) {
    const long exponentField = static_cast<long>(code >> 10);
    const unsigned long significand = (exponentField == 0 ? 0 : 1ul << 10) + (code & 1023);
    mpfr_set_ui_2exp(x, significand, std::max(exponentField, 1L) - 15 - 10, MPFR_RNDN);
    mpfr_div(q, x, c, MPFR_RNDN);
    mpfr_round(d, q);
    if (mpfr_zero_p(d)) continue;
    mpfr_sub(d, q, d, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    if (mpfr_cmp_ui_2exp(d, 1, -8) >= 0) continue;
    expected.emplace_back(code);
    expected.emplace_back(code | (1ul << 15));
  }
  mpfr_clears(x, c, q, d, static_cast<mpfr_ptr>(nullptr));
  std::sort(scanned.begin(), scanned.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(scanned, expected);
}

// The descent finds the floats that the scan of every float finds, in the
// same order, for constants above and below 1, formats from 8 to 22 bits
// and windows from half a unit to far narrower than a step of the format.
TEST(AccuracyHardSets, TheDescentFindsWhatTheScanFinds) {
  const std::vector<std::pair<std::string, std::function<void(mpfr_ptr)>>> constants = {
      {"pi/2", [](mpfr_ptr c) {
         mpfr_const_pi(c, MPFR_RNDN);
         mpfr_div_2ui(c, c, 1, MPFR_RNDN);
       }},
      {"2 pi", [](mpfr_ptr c) {
         mpfr_const_pi(c, MPFR_RNDN);
         mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
       }},
      {"ln 2", [](mpfr_ptr c) { mpfr_const_log2(c, MPFR_RNDN); }},
      {"1/3", [](mpfr_ptr c) {
         mpfr_set_ui(c, 1, MPFR_RNDN);
         mpfr_div_ui(c, c, 3, MPFR_RNDN);
       }},
      {"e", [](mpfr_ptr c) {
         mpfr_set_ui(c, 1, MPFR_RNDN);
         mpfr_exp(c, c, MPFR_RNDN);
       }}};
  std::size_t found = 0;
  for (const auto& [name, constant] : constants)
    for (const auto& [wE, wF] : {std::pair{3, 4}, std::pair{4, 6}, std::pair{5, 10}, std::pair{6, 12}, std::pair{7, 14}})
      for (int bits : {1, 2, 3, wF - 2, wF, wF + 3, 2 * wF}) {
        // Wide windows only where the floats are few: they take most of them.
        if (bits < wF - 2 && wF > 6) continue;
        const std::vector<mpz_class> descent = nearIntegerQuotients(constant, wE, wF, bits);
        EXPECT_EQ(descent, nearIntegerQuotientsByScan(constant, wE, wF, bits))
            << name << " at (" << wE << "," << wF << "), 2^-" << bits;
        found += descent.size();
      }
  EXPECT_GT(found, 10000u);
}

// ---------------------------------------------------------------- the accuracy page's table

// The table of operator bounds on the accuracy page (docs/accuracy.md) is
// the generator's: every operator listed has the bounds of its row (each
// output's, for fraction widths up to 23 and above), and every operator
// whose bounds differ from the default is listed.
TEST(AccuracyBounds, TheReadmeTableIsTheGenerators) {
  const std::string readme = arithforge_flow_test::readWholeFile(ostrel_test::sourceDir() + "/docs/accuracy.md");
  const std::string begin = "<!-- operator bounds: begin -->", end = "<!-- operator bounds: end -->";
  const std::size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  auto numbers = [](const std::string& cell) {
    std::vector<float> out;
    std::istringstream in(cell);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stof(item));
    return out;
  };
  std::vector<std::string> listed;
  for (const std::string& line : arithforge_flow_test::textLines(readme.substr(from, to - from))) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 3u) << line;
    const std::vector<float> narrow = numbers(cells[1]), wide = numbers(cells[2]);
    ASSERT_EQ(narrow.size(), wide.size()) << line;
    for (std::size_t at = cells[0].find('`'); at != std::string::npos; at = cells[0].find('`', at + 1)) {
      const std::size_t close = cells[0].find('`', at + 1);
      ASSERT_NE(close, std::string::npos) << line;
      const std::string name = cells[0].substr(at + 1, close - at - 1);
      listed.push_back(name);
      AccuracySetting setting;
      setting.operatorName = name;
      setting.outputs = narrow.size();
      setting.wE = 8;
      setting.wF = 23;
      EXPECT_EQ(operatorErrorBounds(setting), narrow) << name;
      setting.wE = 11;
      setting.wF = 52;
      EXPECT_EQ(operatorErrorBounds(setting), wide) << name;
      EXPECT_TRUE(isOperatorBuilt(name)) << name;
      at = close;
    }
  }
  for (const std::string& name : operatorsWithOwnBounds())
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " is not in the accuracy page's table";
  // The paragraph after the table: the functions of x faithful, the forms
  // without range reduction on hard floating point with their bounds.
  std::string paragraph;
  {
    std::istringstream in(readme.substr(to + end.size()));
    for (std::string word; in >> word;) paragraph += (paragraph.empty() ? "" : " ") + word;
  }
  EXPECT_NE(paragraph.find("are faithful at every format"), std::string::npos);
  EXPECT_NE(paragraph.find("bounds 2 and 14"), std::string::npos);
  for (const char* name : {"FPSinX", "FPCosX", "FPSinCosX", "FPTanX", "FPCotX", "FPSinXNoRR", "FPCosXNoRR",
                           "FPSinXNoRRExpert", "FPCosXNoRRExpert"})
    for (const auto& [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
      AccuracySetting setting;
      setting.operatorName = name;
      setting.outputs = std::string(name) == "FPSinCosX" ? 2 : 1;
      setting.wE = wE;
      setting.wF = wF;
      EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>(setting.outputs, 1.0f)) << name;
      setting.hardFloatingPoint = true;
      const bool noRR = std::string(name).find("NoRR") != std::string::npos;
      const float hard = !noRR || wF != 23 ? 1.0f : std::string(name).rfind("FPSin", 0) == 0 ? 2.0f : 14.0f;
      EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>(setting.outputs, hard)) << name << " hard";
    }
}

// The three-dimensional hypotenuse on hard floating point (single
// precision on a device with hard multiply-add, hard floating point
// enabled) rounds its sum of squares before the root: it reports 2 there,
// 1 elsewhere, and meets the bound against MPFR.
TEST(AccuracyBounds, TheHardHypotenuseHasItsOwnBound) {
  AccuracySetting setting;
  setting.operatorName = "FPHypot3d";
  setting.wE = 8;
  setting.wF = 23;
  EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{1.0f});
  setting.hardFloatingPoint = true;
  EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{2.0f});
  setting.correctRounding = true;
  EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{2.0f});
  setting.wE = 5;
  setting.wF = 10;
  EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{1.0f}) << "the hard nodes take single precision only";
  setting.operatorName = "FPHypot";
  EXPECT_EQ(operatorErrorBounds(setting), std::vector<float>{1.0f}) << "faithful also with -correctRounding";

  Row row;
  row.name = "FPHypot3d_hard_8_23";
  row.options = {"-target", "Helvane 10", "-enableHardFP", "1"};
  row.command = {"FPHypot3d", "8", "23"};
  row.inputs = seeded(20000, 3210, {exponentsBetween(-20, 20)});
  row.oracle = hypot3;
  ReadRun run;
  const Measurement m = measure(row, run, 0);
  expectWithinBounds(row, m);
  EXPECT_EQ(m.reported, 2.0f) << m.describe();
  EXPECT_GT(m.beyondFaithful[0], 0u) << "the hard architecture is not faithful: " << m.describe();
}

} // namespace accuracy_table_test

namespace accuracy_table_test {

// ---------------------------------------------------------------- mended results

// The results that were plainly wrong, each through the generator on the
// inputs that showed it (and its neighbours): each is faithful now, or for
// the tangent within its bound (an infinity is far beyond it), and in the
// function's range.
Vector bits(std::initializer_list<unsigned long> words) {
  Vector v;
  for (unsigned long w : words) v.emplace_back(w);
  return v;
}

TableRow mended(const std::string& name, std::vector<std::string> options, std::vector<std::string> command,
                Vectors vectors, Oracle oracle, bool faithful = true,
                std::function<bool(mpfr_srcptr, std::size_t)> inRange = nullptr) {
  TableRow r;
  r.row.name = name;
  r.row.options = std::move(options);
  r.row.command = std::move(command);
  r.row.inputs = given(std::move(vectors));
  r.row.oracle = std::move(oracle);
  r.row.faithful = faithful;
  r.row.inRange = std::move(inRange);
  r.ghdl = true;
  return r;
}

// An exact dot product of the pairs of inputs (at most 4000 bits).
int exactDot(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  mpfr_t sum, product;
  mpfr_inits2(4000, sum, product, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(sum, 1);
  for (std::size_t k = 0; k + 1 < in.size(); k += 2) {
    mpfr_mul(product, in[k], in[k + 1], MPFR_RNDN);
    mpfr_add(sum, sum, product, MPFR_RNDN);
  }
  const int ternary = mpfr_set(out, sum, MPFR_RNDN);
  mpfr_clears(sum, product, static_cast<mpfr_ptr>(nullptr));
  return ternary;
}

// The (5,10) pattern of sign * m * 2^k for an integer 0 < m < 2048 (exact in
// 11 bits), assembled from its fields.
mpz_class halfPattern(long m, int k, bool negative = false) {
  int top = 0;
  while ((m >> (top + 1)) != 0) ++top;
  const long fraction = (m << (10 - top)) - 1024;
  return mpz_class((negative ? 1L << 15 : 0L) | (static_cast<long>(top + k + 15) << 10) | fraction);
}

// Every Pythagorean pair a^2 + b^2 = c^2 with c below 2^11, exact at (5,10),
// scaled by 2^-10, 2^-4, 1 and 2^4, in both orders and with signs; and the
// pairs of a zero with x, whose hypotenuse is |x|.
Vectors pythagoreanPairsAtHalf() {
  Vectors out;
  for (long c = 1; c < 2048; ++c)
    for (long a = 1; a < c; ++a) {
      const long bb = c * c - a * a;
      long b = static_cast<long>(std::sqrt(static_cast<double>(bb)));
      while (b * b > bb) --b;
      while ((b + 1) * (b + 1) <= bb) ++b;
      if (b * b != bb || b < a) continue;
      for (int k : {-10, -4, 0, 4}) {
        out.push_back({halfPattern(a, k), halfPattern(b, k, c % 2 == 0)});
        out.push_back({halfPattern(b, k, a % 3 == 0), halfPattern(a, k)});
      }
    }
  for (long m : {1L, 3L, 5L, 1023L, 1024L, 1025L, 2047L})
    for (int k : {-14, -10, 0, 5}) {
      out.push_back({mpz_class(0), halfPattern(m, k)});
      out.push_back({halfPattern(m, k, true), mpz_class(0x8000)});
    }
  return out;
}

// The exact value of a_0 + a_1 x + ... + a_d x^d (at most 4000 bits),
// the coefficients as decimal texts.
Oracle polynomialOf(std::vector<std::string> coefficients) {
  return [coefficients](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    mpfr_t sum, a;
    mpfr_inits2(4000, sum, a, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(sum, 1);
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
      mpfr_set_str(a, c->c_str(), 10, MPFR_RNDN);
      mpfr_mul(sum, sum, in[0], MPFR_RNDN);
      mpfr_add(sum, sum, a, MPFR_RNDN);
    }
    const int ternary = mpfr_set(out, sum, MPFR_RNDN);
    mpfr_clears(sum, a, static_cast<mpfr_ptr>(nullptr));
    return ternary;
  };
}

// The exact sum of the inputs (at most 4000 bits).
int exactSum(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  mpfr_t sum;
  mpfr_init2(sum, 4000);
  mpfr_set_zero(sum, 1);
  for (mpfr_ptr x : in) mpfr_add(sum, sum, x, MPFR_RNDN);
  const int ternary = mpfr_set(out, sum, MPFR_RNDN);
  mpfr_clear(sum);
  return ternary;
}

std::vector<TableRow> mendedRows() {
  std::vector<TableRow> rows;
  // Hypotenuses the format holds: exact (hypot(0, 3) at (5,10) gave
  // 3.00195, 168 scaled Pythagorean pairs one step high).
  rows.push_back(mended("FPHypot_exact_5_10", {}, {"FPHypot", "5", "10"}, pythagoreanPairsAtHalf(),
                        binary(mpfr_hypot)));
  // The three-dimensional one: zeros beside x give |x|, integer triples
  // exact ((0, 0, 3) at (5,10)); an infinity beside a NaN gives +infinity.
  for (const auto& [wE, wF] : {std::pair<std::string, std::string>{"5", "10"}, {"8", "23"}}) {
    const bool half = wE == "5";
    auto v = [&](float x) {
      if (half) {
        if (std::isnan(x)) return mpz_class(0x7E00);
        if (std::isinf(x)) return mpz_class(x > 0 ? 0x7C00 : 0xFC00);
        if (x == 0) return mpz_class(std::signbit(x) ? 0x8000 : 0);
        int k = 0;
        float m = std::fabs(x);
        while (m != std::floor(m)) m *= 2, --k;
        return halfPattern(static_cast<long>(m), k, x < 0);
      }
      std::uint32_t u;
      std::memcpy(&u, &x, sizeof u);
      return mpz_class(static_cast<unsigned long>(u));
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Vectors triples;
    for (const std::array<float, 3>& t : std::vector<std::array<float, 3>>{
             {0, 0, 3}, {0, -3, 0}, {-0.0f, 0, 1.5f}, {0, 3, 4}, {2, 3, 6}, {1, 2, 2}, {2, -6, 9}, {4, 4, 7},
             {0, inf, nan}, {nan, -inf, 1}, {inf, inf, nan}, {nan, 1, 1}, {1, 0, nan}, {0, 0, 0}})
      triples.push_back({v(t[0]), v(t[1]), v(t[2])});
    rows.push_back(mended("FPHypot3d_exact_" + wE + "_" + wF, {}, {"FPHypot3d", wE, wF}, triples,
                          hypot3));
  }
  // tan(532.5) at (5,10), about -22116: an infinity (the cosine lay below
  // the normal numbers); and its neighbours.
  rows.push_back(mended("FPTanX_532_5", {}, {"FPTanX", "5", "10"},
                        {bits({0x6028}), bits({0x6029}), bits({0x602A}), bits({0xE029})}, unary(mpfr_tan), false));
  // atan(x) at (5,10) from 1025 up: above pi/2.
  rows.push_back(mended("FPArctanX_large", {}, {"FPArctanX", "5", "10"},
                        {bits({0x6401}), bits({0x6402}), bits({0x7000}), bits({0x7BFF}), bits({0xE401}), bits({0x7C00})},
                        unary(mpfr_atan), false, magnitudeAtMostPi(0.5)));
  // e^x at (8,23) of tiny negative x: 0.99999988 (two steps below 1).
  rows.push_back(mended("FPExp_tiny_negative", {}, {"FPExp", "8", "23"},
                        {bits({0xB3800000}), bits({0xB4000000}), bits({0xA0000000}), bits({0x80800000}),
                         bits({0xB3000001})},
                        unary(mpfr_exp)));
  // cos x at (8,23) for 2^-12 <= |x| < 2^-11: exactly 1.
  rows.push_back(mended("FPCosX_small", {}, {"FPCosX", "8", "23"},
                        {bits({0x39800000}), bits({0x39B504F3}), bits({0x39B504F4}), bits({0x39C00000}),
                         bits({0x39FFFFFF}), bits({0xB9FFFFFF}), bits({0x397FFFFF})},
                        unary(mpfr_cos)));
  // hypot(a, b) at (8,23) with b negligible beside a: one unit below |a|.
  rows.push_back(mended("FPHypot_negligible", {}, {"FPHypot", "8", "23"},
                        {bits({0x3F800001, 0x2F800000}), bits({0x4049A2B5, 0x32000000}), bits({0x3FB504F3, 0xB3000000}),
                         bits({0x30000000, 0xC2C80001}), bits({0x7E000001, 0x3F800000})},
                        binary(mpfr_hypot)));
  // x^1 at (8,23) and (11,52): one unit below x for about half the x.
  rows.push_back(mended("FPPow_y_one", {}, {"FPPow", "8", "23"},
                        {bits({0x5FB691B9, 0x3F800000}), bits({0x44EB502E, 0x3F800000}), bits({0xBE7A0000, 0x3F800000}),
                         bits({0x00800001, 0x3F800000})},
                        binary(mpfr_pow)));
  rows.push_back(mended("FPPowr_y_one", {}, {"FPPowr", "11", "52"},
                        {bits({0x4C505D42555B0E83, 0x3FF0000000000000}), bits({0x3FF0000000000001, 0x3FF0000000000000})},
                        ieeePowr));
  // With subnormals at narrow exponents: the underflow threshold -wF of the
  // exponential wrapped around in wE + 1 bits (-18 read as 14 at (4,18)), so
  // (2^-17)^-0.0426 = 1.65 came out +0, as did every result up to 2^7; and
  // x^1 of a subnormal x went through e^(ln x), the smallest one a zero.
  rows.push_back(mended("FPPowr_subnormals_narrow", {"-subnormals", "1"}, {"FPPowr", "4", "18"},
                        {bits({0x000080, 0x497553}), bits({0x000001, 0x3C0000}), bits({0x01FFFF, 0x1C0000}),
                         bits({0x000001, 0x1C0000})},
                        ieeePowr, false));
  rows.push_back(mended("FPPown_subnormal_to_one", {"-subnormals", "1"}, {"FPPown", "4", "23", "6"},
                        {bits({0x8000001, 0x01}), bits({0x0000001, 0x01}), bits({0x03FFFFF, 0x01}),
                         bits({0x0000001, 0x3F})},
                        powerOfInteger));
  // The FPC dot product of two products that overflow singly and cancel,
  // beside a third: +0.
  rows.push_back(mended("FPDotProductFPC_cancel", {"-roundType", "0"}, {"FPDotProductFPC", "8", "23", "3"},
                        {bits({0x71800000, 0x71800000, 0xF1800000, 0x71800000, 0x3FC00000, 0x3F800000})}, exactDot));
  // 1 + (1 - 2^-40) x: the second coefficient's entry wrapped to -2^(W-1).
  rows.push_back(mended("FPFusedHorner_coefficient_below_one", {"-genInf", "0", "-genNaN", "0"},
                        {"FPFusedHorner", "8", "23", "0", "1", "1", "0.9999999999990905052982270717620849609375"},
                        {bits({0x3B000000}), bits({0x3B800000}), bits({0x3F000000})},
                        [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
                          mpfr_t a;
                          mpfr_init2(a, 100);
                          mpfr_set_ui_2exp(a, 1, -40, MPFR_RNDN);
                          mpfr_ui_sub(a, 1, a, MPFR_RNDN);
                          mpfr_mul(out, a, in[0], MPFR_RNDN);
                          const int ternary = mpfr_add_ui(out, out, 1, MPFR_RNDN);
                          mpfr_clear(a);
                          return ternary;
                        }));
  // The restricted range of degree 16 at (10,47), inputs up to its largest
  // exponent -8: a coefficient larger than a_0 shortened its table instead
  // of widening it, the tables lacked the bits that the products' factors
  // of up to 2^j ask, and the products were cut above the tables they are
  // added to (5 units below the exact value): within one unit now.
  {
    const std::vector<std::string> coefficients{"0.375", "0.500", "-0.250", "0.125", "0.375", "0.625",
                                                "-0.500", "0.625", "0.125", "-0.125", "0.250", "0.750",
                                                "0.375", "-0.500", "-0.125", "-0.500", "-0.500"};
    std::vector<std::string> command{"FPFusedHorner", "10", "47", "1", "16"};
    command.insert(command.end(), coefficients.begin(), coefficients.end());
    // The seeded set's special vectors outside the range left out (the
    // datapath reads no exceptions): magnitudes of exponent -8 at most,
    // zeros kept, subnormals not.
    const InputMaker seededInRange = seeded(20000, 3900, {exponentsOf([](const mqx::Format&) { return -60L; },
                                                                      [](const mqx::Format&) { return -8L; })});
    const InputMaker inRange = [seededInRange](const std::vector<mqx::Format>& formats) {
      const mpz_class magnitude = (mpz_class(1) << 57) - 1, smallestNormal = mpz_class(1) << 47;
      const mpz_class largest = ((mpz_class(511 - 8) + 1) << 47) - 1;
      Vectors kept;
      for (Vector& v : seededInRange(formats)) {
        const mpz_class m = v[0] & magnitude;
        if (m == 0 || (m >= smallestNormal && m <= largest)) kept.push_back(std::move(v));
      }
      return kept;
    };
    TableRow r = tableRow("FPFusedHorner_restricted_degree16", command, inRange,
                          polynomialOf(coefficients));
    r.row.options = {"-genInf", "0", "-genNaN", "0", "-expRange", "-510", "-8"};
    r.row.faithful = true;
    rows.push_back(std::move(r));
  }
  // The restricted range with a negative a_0: the sum's bits were read as
  // its magnitude (the result mirrored about a_0); at (5,46) table 1's 44
  // entries wrapped to -20 in the exponent difference's type and every x
  // read the zero entry (a_1 x lost).
  {
    const std::vector<std::string> coefficients{"-0.25", "-0.75", "-0.875"};
    rows.push_back(mended("FPFusedHorner_restricted_negative_8_23", {"-genInf", "0", "-genNaN", "0"},
                          {"FPFusedHorner", "8", "23", "1", "2", "-0.25", "-0.75", "-0.875"},
                          {bits({0x30C00000}), bits({0x3B800000}), bits({0xBB7FFFFF}), bits({0x3A200000}),
                           bits({0xB5E00000})},
                          polynomialOf(coefficients)));
    const std::vector<std::string> wide{"-0.5", "0.25", "-1.0"};
    rows.push_back(mended("FPFusedHorner_restricted_long_tables_5_46", {"-genInf", "0", "-genNaN", "0"},
                          {"FPFusedHorner", "5", "46", "1", "2", "-0.5", "0.25", "-1.0"},
                          {bits({0x1D00000000000}), bits({0x1600000000000}), bits({0x700000000000}),
                           bits({0x9880000000000}), bits({0x1FFFFFFFFFFFF})},
                          polynomialOf(wide)));
  }
  // The full range of degree 51 at (5,79): with three guard bits the d + 1
  // table roundings and d product cuts, multiplied by up to s^j, left the
  // result 3.96 units below the exact value; the sweep's first inputs.
  {
    const std::vector<std::string> coefficients{
        "0.125",  "-0.750", "-0.625", "0.750",  "-0.875", "0.750",  "0.875",  "0.875",  "-0.875", "-0.125", "-0.375",
        "0.625",  "0.875",  "-1.000", "0.250",  "0.125",  "-0.625", "-0.750", "0.500",  "0.250",  "0.625",  "-0.250",
        "-0.375", "0.875",  "0.500",  "0.500",  "-0.125", "-0.625", "-0.875", "1.000",  "1.000",  "0.375",  "-0.875",
        "1.000",  "0.875",  "-0.375", "0.875",  "-0.625", "0.375",  "0.375",  "0.625",  "0.500",  "0.375",  "0.250",
        "-0.500", "0.875",  "1.000",  "-0.375", "0.625",  "-0.625", "1.000",  "-0.375"};
    std::vector<std::string> command{"FPFusedHorner", "5", "79", "0", "51"};
    command.insert(command.end(), coefficients.begin(), coefficients.end());
    rows.push_back(mended("FPFusedHorner_full_degree51_5_79", {"-genInf", "0", "-genNaN", "0"}, command,
                          {{mpz_class("162d364c0de4a2cf0f05f", 16)}, {mpz_class("1337394cbdbc1275ae51f7", 16)},
                           {mpz_class("20d6ae784e88a6fd32568", 16)}},
                          polynomialOf(coefficients)));
  }
  // e^x, 2^x and 10^x of subnormal x at (5,52) with subnormals: x was read
  // as 1.f 2^-bias (2^-61 as about 2^-14), and the result 1 + 2^-15 where
  // 1 is; the smallest, the largest and a negative subnormal.
  for (const auto& [name, f] : {std::pair<const char*, int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>{"FPExp", mpfr_exp},
                                {"FPExp2", mpfr_exp2},
                                {"FPExp10", mpfr_exp10}})
    rows.push_back(mended(std::string(name) + "_subnormals_5_52", {"-subnormals", "1"}, {name, "5", "52"},
                          {bits({0x20}), bits({0x1}), bits({0xFFFFFFFFFFFFF}), bits({0x200010000000000})}, unary(f)));
  // The FPC tree at (3,41): the alignment's bound 46 wrapped to -18 in the
  // exponent difference's 6 bits, and every right operand was aligned away
  // (the sum came out as its largest operand).
  rows.push_back(mended("FPAddTreeFPC_narrow_exponent_3_41", {"-roundType", "0"}, {"FPAddTreeFPC", "3", "41", "8"},
                        {bits({0x60000000000, 0x40000000000, 0x20000000000, 0x70000000000, 0x80000000000,
                               0x50000000000, 0x20000000000, 0x90000000000})},
                        exactSum));
  // The fraction of a turn next to multiples of 2 pi: 26 steps off at
  // (8,23), 302 at (11,52) (its fixed absolute error on a tiny result).
  rows.push_back(mended("FPRangeReduction_near_turns_8_23", {}, {"FPRangeReduction", "8", "23"},
                        {bits({0x51a3e87f}), bits({0xd1a3e87f}), bits({0x7079be45}), bits({0xf079be45})},
                        turnFraction(), true, belowOneTurn));
  rows.push_back(mended("FPRangeReduction_near_turns_11_52", {}, {"FPRangeReduction", "11", "52"},
                        {bits({0x7526ac5b262ca1ff}), bits({0xf526ac5b262ca1ff}), bits({0x4066c6cbc45dc8de}),
                         bits({0x7506ac5b262ca1ff})},
                        turnFraction(), true, belowOneTurn));
  // The forms over pi where the result is a power of two or zero: exact
  // (atan(+-inf)/pi and acos(+-0)/pi at (8,23) gave 0.49999997).
  rows.push_back(mended("FPArctanPi_exact", {}, {"FPArctanPi", "8", "23"},
                        {bits({0x7F800000}), bits({0xFF800000}), bits({0x3F800000}), bits({0xBF800000})},
                        unary(mpfr_atanpi)));
  rows.push_back(mended("FPArccosPi_exact", {}, {"FPArccosPi", "8", "23"},
                        {bits({0x00000000}), bits({0x80000000}), bits({0x3F800000}), bits({0xBF800000})},
                        unary(mpfr_acospi)));
  rows.push_back(mended("FPArcsinPi_exact", {}, {"FPArcsinPi", "8", "23"}, {bits({0x3F800000}), bits({0xBF800000})},
                        unary(mpfr_asinpi)));
  rows.push_back(mended("FPArctanPi_exact_11_52", {}, {"FPArctanPi", "11", "52"},
                        {bits({0x7FF0000000000000}), bits({0xFFF0000000000000}), bits({0x3FF0000000000000})},
                        unary(mpfr_atanpi)));
  // The forms over pi, every encoding of (5,11) and (3,6), faithful:
  // asin(0.5219727)/pi at (5,11) lay 3.02 units off, beyond its bound of 3
  // (the arcsine there steps by three units between neighbouring inputs,
  // and its product by 1/pi cut after 12 bits added 0.44), and
  // acos(0.703125)/pi at (3,6) came out 0 where 2^emin = 1/4 is faithful.
  for (const auto& [name, wE, wF] : {std::tuple{"FPArcsinPi", "5", "11"}, std::tuple{"FPArccosPi", "5", "11"},
                                     std::tuple{"FPArctanPi", "5", "11"}, std::tuple{"FPArccosPi", "3", "6"}}) {
    const std::string n = name;
    TableRow r = tableRow(n + "_" + formatTag(wE, wF) + "_every", {n, wE, wF}, everyPattern(),
                          n == "FPArcsinPi"   ? unary(mpfr_asinpi)
                          : n == "FPArccosPi" ? unary(mpfr_acospi)
                                              : unary(mpfr_atanpi));
    r.row.faithful = true;
    r.row.inRange = n == "FPArccosPi" ? fromZeroTo(1) : magnitudeAtMost(0.5);
    rows.push_back(std::move(r));
  }
  // e^x - 1 at (8,23) in its close branch: 0x3C77AE3F (0.0151) lay two
  // steps beyond the faithful neighbours, its bound 2 missed (Q's argument
  // cut at wF + 1 bits, Q itself at wF + 3).
  rows.push_back(mended("FPExpM1_close_branch", {}, {"FPExpM1", "8", "23"},
                        {bits({0x3C77AE3F}), bits({0x3C77FDB4}), bits({0x3C74A30C}), bits({0x3CF9507E}),
                         bits({0xBC77AE3F})},
                        unary(mpfr_expm1), false));
  // Exponent width 4: the reduced argument's exponent wrapped past its
  // signed range; every encoding.
  for (const char* name : {"FPSinX", "FPCosX", "FPTanX", "FPCotX"}) {
    TableRow r;
    r.row.name = std::string(name) + "_4_7_every";
    r.row.command = {name, "4", "7"};
    r.row.inputs = everyPattern();
    const std::string n = name;
    r.row.oracle = n == "FPSinX" ? unary(mpfr_sin) : n == "FPCosX" ? unary(mpfr_cos) : n == "FPTanX" ? unary(mpfr_tan) : unary(mpfr_cot);
    r.ghdl = true;
    rows.push_back(std::move(r));
  }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Mended, AccuracyTable, ::testing::ValuesIn(mendedRows()), rowName);

} // namespace accuracy_table_test

namespace accuracy_table_test {

// ---------------------------------------------------------------- at the limits of the formats

// Operands of the powers x^y = 2^(t + d) with t an integer drawn by
// exponent and d in [0, 1/32), so that the result lies just above a power
// of two, where a unit in its last place is the smallest part of its value:
// z = y ln x = (t + d) ln 2. y (or the integer n) comes first, its exponent
// from 0 up to yExponents, then x = e^(z / y) rounded into its format.
// Every eighth pair is exact: y = +-k, k from 2 to 16, and x = 2^(t / y)
// with t a multiple of k, whose power 2^t the format holds exactly where t
// lies in its range.
using ResultExponent = std::function<long(std::mt19937_64& random, const mqx::Format& x)>;
InputMaker powerOperands(std::size_t count, unsigned seed, long yExponents, ResultExponent exponent) {
  return [count, seed, yExponents, exponent](const std::vector<mqx::Format>& formats) {
    const mqx::Format& fx = formats.at(0);
    const mqx::Format& fy = formats.at(1);
    std::mt19937_64 random(seed);
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_t y, z, x, rounded;
    mpfr_inits2(256, y, z, x, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(rounded, fx.wF + 1);
    Vectors out;
    while (out.size() < count) {
      Vector v(2);
      const bool exact = out.size() % 8 == 7;
      const long k = 2 + static_cast<long>(random() % 15);
      if (exact) {
        mpfr_set_si(y, random() & 1 ? -k : k, MPFR_RNDN);
      } else if (fy.isFloat()) {
        exponentsBetween(0, std::min(yExponents, static_cast<long>(fy.wE) - 2))(y, random, fy);
      } else {
        const long most = std::min(1L << (fy.w - 1), 1L << std::min(yExponents, 62L));
        long n = 0;
        while (n == 0) n = static_cast<long>(random() % static_cast<unsigned long>(2 * most)) - most;
        mpfr_set_si(y, n, MPFR_RNDN);
      }
      if (fy.isFloat()) {
        v[1] = mpz_class(packFloatingPointToMPZ(y, fy.wE, fy.wF, false, true).get());
      } else {
        const mpz_class integer(mpfr_get_si(y, MPFR_RNDN));
        mqx::encodeFixed(v[1].get_mpz_t(), integer.get_mpz_t(), fy.w);
      }
      const long d = static_cast<long>(random() >> 59);
      const long t = exponent(random, fx);
      if (exact) {
        // 2^(t' / y) with t' the multiple of k next to t toward zero.
        mpfr_set_si_2exp(x, 1, (t - t % k) / mpfr_get_si(y, MPFR_RNDN), MPFR_RNDN);
      } else {
        mpfr_set_si_2exp(z, d, -10, MPFR_RNDN);
        mpfr_add_si(z, z, t, MPFR_RNDN);
        mpfr_const_log2(x, MPFR_RNDN);
        mpfr_mul(z, z, x, MPFR_RNDN);
        mpfr_div(x, z, y, MPFR_RNDN);
        mpfr_exp(x, x, MPFR_RNDN);
      }
      mqx::roundToFloatFormat(rounded, x, fx.wE, fx.wF, true);
      v[0] = mpz_class(packFloatingPointToMPZ(rounded, fx.wE, fx.wF, false, true).get());
      out.push_back(std::move(v));
    }
    mpfr_clears(y, z, x, rounded, static_cast<mpfr_ptr>(nullptr));
    return out;
  };
}

// Uniform in [lo, hi].
long between(std::mt19937_64& random, long lo, long hi) {
  return lo + static_cast<long>(random() % static_cast<unsigned long>(hi - lo + 1));
}

std::vector<TableRow> limitRows() {
  std::vector<TableRow> rows;
  // The powers where their guard bits count: |z| = |y ln x| from a quarter
  // of the largest a normal result allows, (bias - 1) ln 2, up to it, of
  // either sign, with y up to 2^8 (x far from 1, e ln 2 carries ln x); at
  // the widest exponent they build, wE = 30, with the fraction of bound 2
  // and the widest one (wE + wF = 64, bound 3), and at (16,23) and (12,52).
  // The accuracy page gives the farthest result: 1.2 units (1.05 to 1.16
  // measured; with one guard bit fewer 1.15 to 1.29, six rows past 1.2).
  const ResultExponent large = [](std::mt19937_64& random, const mqx::Format& f) {
    const long most = (1L << (f.wE - 1)) - 2;
    const long t = between(random, most / 4, most);
    return random() & 1 ? -t : t;
  };
  for (const auto& [wE, wF] :
       {std::pair<std::string, std::string>{"30", "23"}, {"30", "34"}, {"16", "23"}, {"12", "52"}}) {
    const std::string tag = "_" + formatTag(wE, wF) + "_largeProducts";
    for (TableRow r : {tableRow("FPPow" + tag, {"FPPow", wE, wF}, powerOperands(20000, 4000, 8, large), binary(mpfr_pow)),
                       tableRow("FPPowr" + tag, {"FPPowr", wE, wF}, powerOperands(20000, 4100, 8, large), ieeePowr),
                       tableRow("FPPown" + tag, {"FPPown", wE, wF, "16"}, powerOperands(20000, 4200, 8, large),
                                powerOfInteger)}) {
      r.row.within = 1.2;
      rows.push_back(std::move(r));
    }
  }
  // With subnormals: results from below the smallest subnormal number up
  // to the smallest normal one, across the exponential's underflow
  // threshold; where -wF needs more than wE + 1 bits ((4,23), (5,40); the
  // integer test of pow keeps its wF within 2^(wE - 1)) and where it does
  // not ((8,23)).
  const ResultExponent subnormal = [](std::mt19937_64& random, const mqx::Format& f) {
    const long emin = 2 - (1L << (f.wE - 1));
    return between(random, emin - f.wF - 2, emin + 1);
  };
  for (TableRow r : {tableRow("FPPown_4_23_subnormalResults", {"FPPown", "4", "23", "8"},
                              powerOperands(4000, 4300, 6, subnormal), powerOfInteger),
                     tableRow("FPPowr_5_40_subnormalResults", {"FPPowr", "5", "40"},
                              powerOperands(4000, 4400, 3, subnormal), ieeePowr),
                     tableRow("FPPow_8_23_subnormalResults", {"FPPow", "8", "23"}, powerOperands(4000, 4500, 6, subnormal),
                              binary(mpfr_pow))}) {
    r.row.options = {"-subnormals", "1"};
    rows.push_back(std::move(r));
  }
  // Constants wider than 63 bits: the range reduction's 2^(wF + 1) at
  // (8,63), (8,64), (8,65) and (8,105), the widest fraction it builds, next
  // to the multiples of 2 pi (where the result has many leading zeros and
  // the constant keeps the truncated fraction of a turn faithful).
  for (const int wF : {63, 64, 65, 105}) {
    const std::string f = std::to_string(wF);
    TableRow r = tableRow("FPRangeReduction_8_" + f + "_seeded", {"FPRangeReduction", "8", f},
                          plus(seeded(4000, 4600 + static_cast<unsigned>(wF), {nearHalfTurns()}), nearTurnMultiples),
                          turnFraction());
    r.row.inRange = belowOneTurn;
    r.row.subnormalResults = true;
    rows.push_back(std::move(r));
  }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(Limits, AccuracyTable, ::testing::ValuesIn(limitRows()), rowName);

} // namespace accuracy_table_test
