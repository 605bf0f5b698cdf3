#pragma once
// The test kit of the fixed-point cores, beside the floating-point cores'
// kit (whose pattern helpers it shares): every pattern of a fixed-point
// format and seeded patterns with the extremes, exact references on GMP
// rationals (rounded once onto a fixed grid, or once into a float format
// with ties away from zero and flushed underflow), MPFR references carried
// as exact rationals, the error of a datapath result in units of the
// output's last bit, and a GHDL run of a harness's made model.

#include <memory>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "fp_test_kit.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"

namespace nomora_test {

// ---------------------------------------------------------------- patterns

// Every raw pattern of a fixed-point format (at most 2^24 of them).
std::vector<Pattern> everyPattern(const Format& format);
// The extremes of a fixed-point format as raw patterns, each once: zero,
// one unit, the largest value, the most negative value (signed formats),
// every power of two and all ones.
std::vector<Pattern> extremePatterns(const Format& format);
// Vectors of one pattern per input: every combination of the inputs'
// extremes (at most 4,096 of them, else each extreme among random others),
// then `count` seeded random patterns per input.
Vectors seededFixedVectors(const std::vector<Format>& inputs, std::size_t count, unsigned long seed);
// Every combination of the patterns of each input (the first input varies
// fastest).
Vectors everyCombination(const std::vector<std::vector<Pattern>>& patterns);

// ---------------------------------------------------------------- exact values

// The value a raw pattern stands for in a fixed-point format, and the raw
// pattern of a value of the format's grid (taken modulo 2^w).
mpq_class fixedValue(const Pattern& bits, const Format& format);
Pattern fixedPatternOf(const mpz_class& integer, const Format& format);
// The smallest and largest integer V of a fixed-point format (the value is
// V 2^-f).
mpz_class fixedMinInteger(const Format& format);
mpz_class fixedMaxInteger(const Format& format);

enum class Rounding { NearestEven, NearestAway, TowardZero, Down };
// The integer nearest to value * 2^f by the rounding: the value rounded
// once onto the grid of 2^-f.
mpz_class roundToGrid(const mpq_class& value, int f, Rounding rounding);
// The integer clamped to the format's range.
mpz_class clampToFormat(const mpz_class& integer, const Format& format);

// An exact rational (and the sign of a zero) rounded once into (wE, wF)
// with ties away from zero: a rounded value below the smallest normal
// number gives a zero of its sign, one beyond the largest finite number an
// infinity of its sign.
Pattern roundRationalAway(const mpq_class& value, bool negativeZero, int wE, int wF);

// ---------------------------------------------------------------- MPFR references

// fn(x) rounded to nearest at `precision` bits (x, a dyadic rational, read
// exactly), as an exact rational.
mpq_class mpfrReference(int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const mpq_class& x, int precision);
// The exact value of an MPFR number (finite).
mpq_class rationalOf(mpfr_srcptr value);

// ---------------------------------------------------------------- errors

// |value(got) - reference| in units of the format's last bit, 2^-f.
mpq_class errorInUnits(const Pattern& got, const Format& format, const mpq_class& reference);

// ---------------------------------------------------------------- hand-made models

// A hand-made model around one unit "dut": an input port x, the unit with
// its ports in the given formats (with `formatPorts` false, or a format
// NONE, a port is left without one), the enable on the model's VCC, an
// output net per output left at width 0. Expand the unit to run its core's
// decompose.
struct OneUnitModel {
  CModelOptions options{true};
  std::unique_ptr<CModel> model;
  CMathFunc* unit = nullptr;
  std::vector<CNet*> outputs;

  OneUnitModel(DecomposeMathFunc* core, const mqx::Format& in, const std::vector<mqx::Format>& out,
            bool formatPorts = true);
  ~OneUnitModel();
  OneUnitModel(const OneUnitModel&) = delete;
  OneUnitModel& operator=(const OneUnitModel&) = delete;

  // The unit of that name, if it is a bit select.
  CBitSelect* select(const std::string& name) const;
};

// ---------------------------------------------------------------- runs

// Runs the harness's made model (made at 300 MHz: at300MHz) through GHDL:
// the layer's seeded stimulus (its special patterns, then randomCount
// random lines), then every input's extremes among the others' extremes;
// responses from the evaluator.
mqx::testing::GhdlRun runFixedHarnessInGhdl(mqx::testing::CoreHarness& harness, int randomCount, unsigned seed);

} // namespace nomora_test
