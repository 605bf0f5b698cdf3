#pragma once
// The accuracy tables of the core operators: an operator is generated as
// the program generates it (a classic run in-process, no files written),
// its made unit model is evaluated bit for bit on a set of inputs, and each
// result is measured against MPFR (accuracy_oracle.h) and held to the error
// bound the run reports in its machine-readable report. The inputs where a
// result lies farthest from the exact value are kept, for a GHDL run of the
// generated VHDL on them.

#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "accuracy_oracle.h"
#include "classic_flow_test_support.h"
#include "mqx_common/format.h"

namespace accuracy_table {

// MPFR numbers that free themselves.
class Numbers {
public:
  Numbers(std::size_t count, mpfr_prec_t precision) {
    for (std::size_t k = 0; k < count; ++k) {
      m_values.push_back(new __mpfr_struct);
      mpfr_init2(m_values.back(), precision);
    }
  }
  ~Numbers() {
    for (mpfr_ptr v : m_values) {
      mpfr_clear(v);
      delete v;
    }
  }
  Numbers(const Numbers&) = delete;
  Numbers& operator=(const Numbers&) = delete;
  std::vector<mpfr_ptr>& values() { return m_values; }
  mpfr_ptr operator[](std::size_t k) { return m_values[k]; }

private:
  std::vector<mpfr_ptr> m_values;
};

// One input vector: the raw bits of each input port.
using Vector = std::vector<mpz_class>;
using Vectors = std::vector<Vector>;

// The exact result of output k for the inputs' values (NaN for a NaN
// result; infinities and signed zeros as IEEE 754 gives them), into out
// (at least 300 bits); returns MPFR's ternary value (0 when exact, else the
// sign of out minus the true value).
using Oracle = std::function<int(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k)>;

// The inputs of a row, from the formats of the made model's inputs.
using InputMaker = std::function<Vectors(const std::vector<mqx::Format>& inputs)>;

struct Row {
  // The case's name: the operator, the format and the input set.
  std::string name;
  // Options before the operator, then the operator with its arguments.
  std::vector<std::string> options;
  std::vector<std::string> command;
  InputMaker inputs;
  Oracle oracle;
  // Outputs left unmeasured (the flag of the multifunction unit).
  std::vector<std::size_t> skippedOutputs = {};
  // The range of the function: whether a result's value (not NaN) lies in
  // it; none: every value.
  std::function<bool(mpfr_srcptr value, std::size_t k)> inRange = nullptr;
  // Every result faithful, whatever the bound (the rows of results that
  // were plainly wrong before their mend).
  bool faithful = false;
  // A figure the accuracy page gives: every result at most this many steps
  // of the format from the exact value (0: the bound alone).
  double within = 0.0;
  // Subnormal results tolerated in a run without subnormal numbers (a core
  // that passes subnormal operands through).
  bool subnormalResults = false;
};

// Inputs given as patterns.
InputMaker given(Vectors vectors);

// The value of an input's raw bits: floating point with the run's subnormal
// setting (a subnormal pattern is a zero of its sign without), fixed point
// exactly.
void inputValue(mpfr_ptr out, const mpz_class& bits, const mqx::Format& f, bool subnormals);
// A result's raw bits against the exact value (ternary as the oracle gives
// it): the steps beyond the faithful neighbours (for a fixed-point output
// the value clamped to the format) and the distance in steps of the format
// from the exact value.
void measureResult(const mpz_class& result, mpfr_srcptr exact, int ternary, const mqx::Format& f, bool subnormals,
                   long& steps, double& error);

// A result that lies farthest from the exact value.
struct Worst {
  double error = 0.0;  // distance from the exact value in steps of the format
  long steps = 0;      // steps beyond the faithful neighbours
  std::size_t output = 0;
  Vector inputs;
  mpz_class result;
};

struct Measurement {
  std::string status;          // empty when the run and the evaluation went through
  std::vector<float> bounds;   // the run's bound of each output
  float reported = 0.0f;       // "@error" of the machine-readable report
  std::size_t vectors = 0;
  std::vector<long> maxSteps;  // per output
  std::vector<double> maxError;
  std::vector<std::size_t> beyondFaithful;
  // Results outside the function's range, and the first of them.
  std::size_t outOfRange = 0;
  std::string firstOutOfRange;
  // Subnormal IEEE results of a run without subnormal numbers, and the
  // first of them.
  std::size_t subnormalResults = 0;
  std::string firstSubnormal;
  std::vector<Worst> worst;    // the farthest results, farthest first
  std::string describe() const;
};

// Generates the row's operator, evaluates it on the row's inputs and
// measures every result. keep: how many of the farthest results to keep.
// The run stays alive in run for a GHDL run of its model afterwards.
Measurement measure(const Row& row, arithforge_flow_test::ReadRun& run, std::size_t keep = 24);

// Holds the measurement to the run's bounds: for a bound N >= 1 no result
// is more than N - 1 steps beyond the faithful neighbours; for 0.5 every
// result is the nearer neighbour (either at a tie); with a figure
// (Row::within) no result lies farther from the exact value. No result lies
// outside the function's range, and none is subnormal where the run has no
// subnormal numbers.
void expectWithinBounds(const Row& row, const Measurement& m);

// The run's generated VHDL in GHDL on the inputs of the farthest results
// (and their neighbours in the vector list), expected to give exactly what
// the evaluator gives.
void expectGhdlAgrees(arithforge_flow_test::ReadRun& run, const Measurement& m);

// ---------------------------------------------------------------- inputs

// Every pattern of a one-input format (at most 2^20).
InputMaker everyPattern();
// Every pair of a seeded sample of count patterns of each input's format
// (the format's special patterns among them), for two-input operators.
InputMaker everyPairOfSample(std::size_t count, unsigned seed);

// A generator of values of a floating-point format, for the seeded sets.
using ValueMaker = std::function<void(mpfr_ptr out, std::mt19937_64& random, const mqx::Format& format)>;

// count seeded vectors; input k takes its values from makers[k % size].
// The values are rounded into the input's format (to nearest, subnormals
// kept as the format's patterns) and packed.
InputMaker seeded(std::size_t count, unsigned seed, std::vector<ValueMaker> makers);

// A value picked from several makers in turn, each with its weight.
ValueMaker mixture(std::vector<std::pair<int, ValueMaker>> makers);
// Uniformly random bit patterns.
ValueMaker anyPattern();
// Values of random sign (or the sign given: +1, -1) whose exponents are
// uniform in [lo, hi] (clamped to the format's normal range), random
// fractions.
ValueMaker exponentsBetween(long lo, long hi, int sign = 0);
// c(k) for a random integer k in [kMin, kMax], moved by a random number of
// steps of the format from 0 to 2^spreadBits (either side).
ValueMaker near(std::function<void(mpfr_ptr, long)> centre, long kMin, long kMax, int spreadBits);
// Integers in [lo, hi].
ValueMaker integersBetween(long lo, long hi);

// The floats of a one-input format nearest to the multiples k c of a
// constant c (given at 4000 bits), one in each binade [2^e, 2^(e+1)) from
// e = 0 up to the largest: found through the convergents of c 2^(wF - e),
// whose multiples come nearest to integers. With both signs and their
// neighbours one step either side. Where a function of x has a zero or a
// pole at the multiples of c, these are its hardest arguments.
std::vector<mpz_class> nearestToMultiples(const std::function<void(mpfr_ptr)>& constant, int wE, int wF);
// Every float of a one-input format of at most 32 bits whose quotient
// x / c by a constant c (given at 4000 bits) lies within 2^-bits of a
// nonzero integer, of either sign, in the order of their patterns in each
// binade from c / 4 up: the floats of a binade whose 128-bit window of the
// bits of 2^(e - wF) / c, times their significand, falls near an integer,
// found one after the other by Euclid's descent on the window. Where a
// function of x has a zero or a pole at the multiples of c (or reduces x
// modulo c), these are all its arguments next to them.
std::vector<mpz_class> nearIntegerQuotients(const std::function<void(mpfr_ptr)>& constant, int wE, int wF, int bits);
// The same floats by a scan of every float of every binade on the same
// windows: the reference of nearIntegerQuotients.
std::vector<mpz_class> nearIntegerQuotientsByScan(const std::function<void(mpfr_ptr)>& constant, int wE, int wF,
                                                   int bits);
// The vectors of base, then one vector per pattern of extra (one-input
// operators).
InputMaker plus(InputMaker base, std::function<std::vector<mpz_class>(const mqx::Format&)> extra);

// ---------------------------------------------------------------- oracles

// A unary MPFR function of the first input.
Oracle unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t));
// A binary MPFR function of the first two inputs.
Oracle binary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t));
// Both results of the joint cores: output 0 of f, output 1 of g, of the
// first input.
Oracle pairOf(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), int (*g)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t));
// x^n with n the integer of the second input.
int powerOfInteger(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t);
// 1/sqrt(x), with IEEE 754's -infinity for -0.
int recipSqrt(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t);
// 1/x.
int inverse(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t);
// cot(pi x) = 1 / tan(pi x): an infinity at the integers (of the sign of
// the zero the tangent gives), 0 at the odd multiples of 1/2.
int cotPi(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t);
// The fraction of a turn x / (2 pi) mod 1, in [0, 1), of every finite x
// (zero for a zero, of its sign); a NaN for the infinities and NaN.
Oracle turnFraction();
// IEEE 754's powr: NaN for a NaN operand (also beside x = 1) and for
// x < 0, else MPFR's powr.
int ieeePowr(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t);

} // namespace accuracy_table
