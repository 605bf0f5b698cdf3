// The accuracy tables' runs, measurements, inputs and oracles.

#include "accuracy_table_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "nearest_multiples.h"

namespace accuracy_table {

namespace {

using accuracy_oracle::FloatFormat;

// MPFR's widest exponent range while it lives; the old one restored.
class WidestRange {
public:
  // MPFR keeps one exponent range for all numbers (per thread in thread-safe builds), so the
  // widening acts on all MPFR work in the scope, not on selected variables. The old limits are
  // read in the initializer list, before the body overwrites them.
  WidestRange() : m_emin(mpfr_get_emin()), m_emax(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WidestRange() {
    mpfr_set_emin(m_emin);
    mpfr_set_emax(m_emax);
  }
  // A copy's destructor would put the old range back while the original is still meant to hold the
  // wide one.
  WidestRange(const WidestRange&) = delete;
  WidestRange& operator=(const WidestRange&) = delete;

private:
  mpfr_exp_t m_emin, m_emax;
};

// The number after "@error " in the machine-readable report, -1 without.
float reportedBound(const std::string& printed) {
  // "@error " has seven characters, so the number starts at `at + 7`. strtof stops at the first
  // character that cannot belong to it: "@error 1.5" followed by a line end gives 1.5.
  const std::size_t at = printed.find("@error ");
  if (at == std::string::npos) return -1.0f;
  return std::strtof(printed.c_str() + at + 7, nullptr);
}

std::string patternText(const Vector& v) {
  std::string text;
  for (const mpz_class& x : v) text += (text.empty() ? "0x" : " 0x") + x.get_str(16);
  return text;
}

FloatFormat floatFormat(const mqx::Format& f, bool subnormals) { return FloatFormat{f.wE, f.wF, subnormals}; }

// A floating-point result against the exact value: steps beyond the
// faithful neighbours and the distance in steps from the exact value.
void measureFloat(const mpz_class& result, mpfr_srcptr exact, int ternary, const FloatFormat& f, long& steps,
                  double& error) {
  using namespace accuracy_oracle;
  // The ternary value matters when exact was rounded onto a value of the format. The bracket then
  // widens by a step towards the true value, so that both of its real neighbours count as
  // faithful.
  const Bracket b = bracketOf(exact, f, ternary);
  steps = stepsBeyond(result, b, f);
  const mpz_class infinity = magnitudeNumber(f.maxMagnitudeCode(), f) + 1;
  // In these cases there is no finite gap to place the exact value in: a NaN, an infinity, or both
  // neighbours at or past the infinity on one side. The whole number of steps then serves as the
  // error as well. Past this point at most one neighbour is infinite.
  if (b.nan || steps >= kFar || mpfr_inf_p(exact) || b.down >= infinity || b.up <= -infinity) {
    error = static_cast<double>(steps);
    return;
  }
  const mpz_class n = numberOf(result, f);
  // The exact value's place between its neighbours.
  double place = 0.0;
  // When both neighbours are the same number the exact value is itself in the format. The place
  // stays 0 and the error is the whole distance in numbers.
  if (b.down != b.up) {
    mpfr_t lo, hi, t;
    // The variadic MPFR calls end their list at a null pointer, and the cast makes sure a pointer
    // is passed and not an integer.
    mpfr_inits2(mpfr_get_prec(exact) + 8, lo, hi, t, static_cast<mpfr_ptr>(nullptr));
    valueOf(lo, patternOfNumber(b.down, f), f, true);
    valueOf(hi, patternOfNumber(b.up, f), f, true);
    // Beyond the largest finite magnitude the infinity stands for 2^emax,
    // one step beyond it, as rounding to nearest reads it (from half that
    // step on the result is the infinity).
    if (mpfr_inf_p(hi)) mpfr_set_ui_2exp(hi, 1, mpfr_get_exp(lo), MPFR_RNDN);
    // mpfr_get_exp needs a nonzero finite argument, which the early return above ensures. MPFR's
    // significands lie in [1/2, 1), so for single precision the largest finite magnitude has
    // exponent 128 and lo becomes -2^128.
    if (mpfr_inf_p(lo)) mpfr_set_si_2exp(lo, -1, mpfr_get_exp(hi), MPFR_RNDN);
    mpfr_sub(t, exact, lo, MPFR_RNDN);
    // From here on hi holds the width of the gap and no longer the upper neighbour.
    mpfr_sub(hi, hi, lo, MPFR_RNDN);
    mpfr_div(t, t, hi, MPFR_RNDN);
    // After a bracket widened by the ternary value, exact sits on one of its ends and the place is
    // 0 or 1. The clamp takes off what the rounding of the division may add.
    place = std::clamp(mpfr_get_d(t, MPFR_RNDN), 0.0, 1.0);
    mpfr_clears(lo, hi, t, static_cast<mpfr_ptr>(nullptr));
  }
  // With down = 10, up = 11 and a place of 0.25, a result numbered 10 has error 0.25, 11 has 0.75
  // and 12 has 1.75. In the gap next to zero of a format without subnormal numbers the two
  // neighbours are 2^wF numbers apart, so this difference is no distance there and the cap below
  // replaces it.
  const mpz_class fromDown = n - b.down;
  error = std::fabs(fromDown.get_d() - place);
  // Without subnormal numbers a result below the smallest normal one is
  // flushed to zero, or rounded up to that number: either is the rounded
  // result there.
  if (!f.subnormals && steps == 0 && b.down * b.up == 0 && b.down != b.up) error = std::min(error, 0.5);
}

// A fixed-point result against the exact value, clamped to the format.
void measureFixed(const mpz_class& raw, mpfr_srcptr exact, const mqx::Format& f, long& steps, double& error) {
  steps = 0;
  error = 0.0;
  // A fixed-point format has no NaN, so where the exact value is one, whatever the unit returns
  // passes with zero steps and zero error.
  if (mpfr_nan_p(exact)) return;
  mpz_class r, lo, hi;
  mqx::decodeFixed(r.get_mpz_t(), raw.get_mpz_t(), f);
  mqx::fixedMin(lo.get_mpz_t(), f);
  mqx::fixedMax(hi.get_mpz_t(), f);
  mpfr_t v;
  // The precision is at least that of exact, so the scaling loses nothing, and over twice the
  // format's width, so that the limits lo and hi can be stored in v unrounded.
  mpfr_init2(v, std::max<mpfr_prec_t>(mpfr_get_prec(exact), 2 * f.w + 64));
  // Scaled by 2^f the exact value is in units of the last place, the same units as r, lo and hi.
  mpfr_mul_2si(v, exact, f.f, MPFR_RNDN);
  mpz_class down, up;
  if ((mpfr_inf_p(v) && mpfr_sgn(v) > 0) || (!mpfr_inf_p(v) && mpfr_cmp_z(v, hi.get_mpz_t()) >= 0)) {
    // v is replaced as well as the neighbours, so the error is measured from the limit. With a
    // largest value of 127 units and an exact 300.2, a result of 127 has zero steps and zero
    // error.
    down = up = hi;
    mpfr_set_z(v, hi.get_mpz_t(), MPFR_RNDN);
  } else if (mpfr_inf_p(v) || mpfr_cmp_z(v, lo.get_mpz_t()) <= 0) {
    // A positive infinity went into the branch above, so an infinity that arrives here is the
    // negative one.
    down = up = lo;
    mpfr_set_z(v, lo.get_mpz_t(), MPFR_RNDN);
  } else {
    // Rounding down and up gives neighbours one unit apart, or the same number when v is whole.
    // For v = 2.3 they are 2 and 3; a result of 5 is then 2 steps beyond, with an error of 2.7.
    mpfr_get_z(down.get_mpz_t(), v, MPFR_RNDD);
    mpfr_get_z(up.get_mpz_t(), v, MPFR_RNDU);
  }
  if (r < down) steps = mpz_class(down - r).get_si();
  if (r > up) steps = mpz_class(r - up).get_si();
  mpfr_sub_z(v, v, r.get_mpz_t(), MPFR_RNDN);
  error = std::fabs(mpfr_get_d(v, MPFR_RNDN));
  mpfr_clear(v);
}

} // namespace

void inputValue(mpfr_ptr out, const mpz_class& bits, const mqx::Format& f, bool subnormals) {
  if (f.isFloat()) {
    // With subnormals off, a subnormal input reads as a zero of its sign, so the oracle is asked
    // about the value that such a run takes the input to be.
    accuracy_oracle::valueOf(out, bits, floatFormat(f, subnormals), subnormals);
    return;
  }
  mpz_class v;
  mqx::decodeFixed(v.get_mpz_t(), bits.get_mpz_t(), f);
  // The raw integer counts units of 2^-f: 12 with f = 3 is 1.5. The result is exact as long as out
  // has as many bits as the integer.
  mpfr_set_z_2exp(out, v.get_mpz_t(), -f.f, MPFR_RNDN);
}

void measureResult(const mpz_class& result, mpfr_srcptr exact, int ternary, const mqx::Format& f, bool subnormals,
                   long& steps, double& error) {
  // The ternary value goes no further than the floating-point branch; the fixed-point one takes
  // exact as it stands.
  if (f.isFloat())
    measureFloat(result, exact, ternary, floatFormat(f, subnormals), steps, error);
  else
    measureFixed(result, exact, f, steps, error);
}

std::string Measurement::describe() const {
  std::ostringstream out;
  out << vectors << " vectors, reported bound " << reported;
  // An output without an entry in bounds is printed with the bound -1, although expectWithinBounds
  // judges it by the first bound.
  for (std::size_t k = 0; k < maxSteps.size(); ++k)
    out << "; output " << k << ": bound " << (k < bounds.size() ? bounds[k] : -1.0f) << ", farthest "
        << maxError[k] << " steps from the exact value, " << maxSteps[k] << " beyond faithful, "
        << beyondFaithful[k] << " results not faithful";
  for (std::size_t k = 0; k < worst.size() && k < 4; ++k)
    out << "\n  output " << worst[k].output << " at inputs " << patternText(worst[k].inputs) << ": 0x"
        << worst[k].result.get_str(16) << ", " << worst[k].error << " steps from the exact value";
  return out.str();
}

// Runs the tool once for the row, then evaluates the unit model it leaves in run for the row's
// vectors and sets each measured output against the row's oracle. A failed run is reported through
// status, with the measurements left at their defaults, so callers must look at status first. keep
// limits how many of the worst results are stored; 0 stores none.
Measurement measure(const Row& row, arithforge_flow_test::ReadRun& run, std::size_t keep) {
  Measurement m;
  std::vector<std::string> args = {"-noFileGenerate", "-printMachineReadable"};
  args.insert(args.end(), row.options.begin(), row.options.end());
  args.insert(args.end(), row.command.begin(), row.command.end());
  int status = -1;
  try {
    status = arithforge_flow_test::runLine(run, args);
  } catch (const std::exception& e) {
    m.status = std::string("the run threw: ") + e.what();
    return m;
  }
  // The evaluator below dereferences unitModel, so a run that ended well but left no model must
  // stop here too.
  if (status != 0 || !run.run->unitModel) {
    m.status = "the run ended with status " + std::to_string(status) + ":\n" + run.printed;
    return m;
  }
  m.reported = reportedBound(run.printed);
  m.bounds = run.run->testing.errors;
  const bool subnormals = run.run->testing.subnormals;

  mqx::Evaluator evaluator(*run.run->unitModel);
  std::vector<mqx::Format> inFormats, outFormats;
  for (int k = 0; k < evaluator.numInputs(); ++k) inFormats.push_back(evaluator.inputFormat(k));
  for (int k = 0; k < evaluator.numOutputs(); ++k) outFormats.push_back(evaluator.outputFormat(k));
  // The vectors are made from the formats of the model itself, so their patterns have the widths
  // of its inputs.
  const Vectors vectors = row.inputs(inFormats);
  m.vectors = vectors.size();
  const std::size_t outputs = outFormats.size();
  m.maxSteps.assign(outputs, 0);
  m.maxError.assign(outputs, 0.0);
  m.beyondFaithful.assign(outputs, 0);

  // With a narrower range an oracle's result could underflow to zero or overflow to an infinity
  // inside MPFR. bracketOf takes these as exact values and ignores the ternary value for them, so
  // the steps would be counted from the wrong place.
  WidestRange range;
  Numbers in(inFormats.size(), 256);
  Numbers exact(1, 400);
  Numbers value(1, 256);
  // mpfr_set_prec discards the number's value, so this must come before the first input is stored.
  // The width plus two bits holds an input of its format without rounding.
  for (std::size_t k = 0; k < inFormats.size(); ++k)
    mpfr_set_prec(in[k], std::max(inFormats[k].width() + 2, 64));
  for (const Vector& v : vectors) {
    for (std::size_t k = 0; k < inFormats.size(); ++k) {
      // The model gets the bits and the oracle the number they stand for, both from the same v[k].
      evaluator.setInput(static_cast<int>(k), v[k].get_mpz_t());
      inputValue(in[k], v[k], inFormats[k], subnormals);
    }
    evaluator.evaluate();
    for (std::size_t j = 0; j < outputs; ++j) {
      // A skipped output keeps the zeros assigned above, so the later checks of steps and error
      // count it as exact.
      if (std::find(row.skippedOutputs.begin(), row.skippedOutputs.end(), j) != row.skippedOutputs.end()) continue;
      const mpz_class result(evaluator.output(static_cast<int>(j)));
      const int ternary = row.oracle(exact[0], in.values(), j);
      long steps = 0;
      double error = 0.0;
      measureResult(result, exact[0], ternary, outFormats[j], subnormals, steps, error);
      if (row.inRange && outFormats[j].isFloat()) {
        // Subnormals are read as values here whatever the run's setting, so that a tiny result is
        // judged by its own sign and size and not as a zero.
        inputValue(value[0], result, outFormats[j], true);
        // The increment stands last in the condition, so it counts the offending results alone,
        // and its old value of 0 picks out the first one for the message.
        if (!mpfr_nan_p(value[0]) && !row.inRange(value[0], j) && m.outOfRange++ == 0)
          m.firstOutOfRange = "output " + std::to_string(j) + " at inputs " + patternText(v) + ": 0x" +
                              result.get_str(16);
      }
      // Without subnormal numbers no IEEE result is one (the flush rule).
      if (!subnormals && outFormats[j].kind == mqx::Format::IEEE) {
        // Without the sign, a nonzero magnitude below 2^wF has a zero exponent field and a nonzero
        // fraction. For single precision 0x80000001 is counted, while 0x80000000, a negative zero,
        // is not.
        const mpz_class magnitude = result & ((mpz_class(1) << (outFormats[j].wE + outFormats[j].wF)) - 1);
        if (magnitude != 0 && magnitude < (mpz_class(1) << outFormats[j].wF) && m.subnormalResults++ == 0)
          m.firstSubnormal = "output " + std::to_string(j) + " at inputs " + patternText(v) + ": 0x" +
                             result.get_str(16);
      }
      m.maxSteps[j] = std::max(m.maxSteps[j], steps);
      m.maxError[j] = std::max(m.maxError[j], error);
      if (steps > 0) ++m.beyondFaithful[j];
      // Results within half a step are not stored, so a correctly rounded unit leaves worst empty.
      if (keep == 0 || error <= 0.5) continue;
      // back() is reached when worst already holds keep entries, and keep is not 0 here, so the
      // list is not empty.
      if (m.worst.size() < keep || error > m.worst.back().error) {
        Worst w{error, steps, j, v, result};
        // worst is sorted by falling error. upper_bound puts a new entry behind those of equal
        // error, so the earlier vector keeps its place when the last one is dropped.
        auto at = std::upper_bound(m.worst.begin(), m.worst.end(), w,
                                   [](const Worst& a, const Worst& b) { return a.error > b.error; });
        m.worst.insert(at, std::move(w));
        if (m.worst.size() > keep) m.worst.pop_back();
      }
    }
  }
  return m;
}

// The ASSERT lines leave the function at once, as the checks after them would read measurements
// that were not made. The EXPECT lines go on, so one run shows all the bounds that a row breaks.
void expectWithinBounds(const Row& row, const Measurement& m) {
  ASSERT_TRUE(m.status.empty()) << row.name << ": " << m.status;
  ASSERT_FALSE(m.bounds.empty()) << row.name;
  // Both numbers come from the same run, one through the printed text and one through its data. A
  // report without "@error " gives -1 and shows up here as well.
  EXPECT_EQ(m.reported, m.bounds.front()) << row.name << ": the report and the run's bound";
  for (std::size_t k = 0; k < m.maxSteps.size(); ++k) {
    // Outputs past the end of the list take the first bound.
    const float bound = k < m.bounds.size() ? m.bounds[k] : m.bounds.front();
    // A bound of 0.5 promises correct rounding, which whole steps cannot show: a faithful result
    // may still be 0.9 steps away. This case therefore looks at the error. 0.5 is exact in binary,
    // so the comparison is too.
    if (bound == 0.5f) {
      EXPECT_LE(m.maxError[k], 0.5) << row.name << ": output " << k << " is not correctly rounded\n" << m.describe();
    } else {
      // A bound of k + 1 allows k steps beyond the neighbours: bound 1 asks for 0 steps, and bound
      // 2.5 is cut to 2 and allows 1.
      EXPECT_LE(m.maxSteps[k] + 1, static_cast<long>(std::floor(bound)))
          << row.name << ": output " << k << " beyond its bound " << bound << "\n" << m.describe();
    }
  }
  if (row.faithful) {
    for (std::size_t k = 0; k < m.maxSteps.size(); ++k)
      EXPECT_EQ(m.maxSteps[k], 0) << row.name << ": output " << k << " is not faithful\n" << m.describe();
  }
  // A figure of 0 means that the row sets none.
  if (row.within > 0.0) {
    for (std::size_t k = 0; k < m.maxError.size(); ++k)
      EXPECT_LE(m.maxError[k], row.within)
          << row.name << ": output " << k << " beyond the page's figure " << row.within << "\n" << m.describe();
  }
  EXPECT_EQ(m.outOfRange, 0u) << row.name << ": results outside the function's range, first " << m.firstOutOfRange;
  // The count can be above zero only for runs without subnormal numbers, as measure leaves it
  // alone otherwise.
  if (!row.subnormalResults) {
    EXPECT_EQ(m.subnormalResults, 0u) << row.name << ": subnormal results of a run without them, first "
                                      << m.firstSubnormal;
  }
  // Without vectors the maxima stay 0 and the checks above would pass on nothing.
  EXPECT_GT(m.vectors, 0u) << row.name;
}

// Simulates the unit in GHDL on the inputs of the worst results stored by measure, so it needs a
// measurement with keep above 0 and the same run, whose model is still there.
void expectGhdlAgrees(arithforge_flow_test::ReadRun& run, const Measurement& m) {
  ASSERT_TRUE(m.status.empty()) << m.status;
  ASSERT_TRUE(run.run && run.run->unitModel);
  std::vector<mqx::testing::StimulusLine> lines;
  std::vector<Vector> seen;
  for (const Worst& w : m.worst) {
    // The same inputs can stand in worst several times, once for each output that was off, but
    // need one simulation line.
    if (std::find(seen.begin(), seen.end(), w.inputs) != seen.end()) continue;
    seen.push_back(w.inputs);
    mqx::testing::StimulusLine line;
    line.channel = static_cast<int>(lines.size() % 256);
    for (const mpz_class& x : w.inputs) line.inputs.emplace_back(x.get_mpz_t());
    lines.push_back(std::move(line));
  }
  // Also fails when no stored result was more than half a step off, since worst is then empty.
  ASSERT_FALSE(lines.empty()) << "no results to simulate";
  const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(*run.run->unitModel, lines);
  EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
  // A simulation that stopped early could pass on the lines it reached; the count shows that it
  // went through all of them.
  EXPECT_EQ(ghdl.checked, static_cast<long>(lines.size())) << ghdl.describe();
}

// ---------------------------------------------------------------- inputs

InputMaker given(Vectors vectors) {
  return [vectors](const std::vector<mqx::Format>&) { return vectors; };
}

InputMaker everyPattern() {
  return [](const std::vector<mqx::Format>& formats) {
    Vectors out;
    const int width = formats.at(0).width();
    // The shift needs a width below the 64 bits of unsigned long, and memory sets a lower limit:
    // 16 bits give 65536 vectors. The vectors have one entry, so this suits units with one input.
    const unsigned long count = 1ul << width;
    out.reserve(count);
    for (unsigned long k = 0; k < count; ++k) out.push_back({mpz_class(k)});
    return out;
  };
}

namespace {

mpz_class randomBits(std::mt19937_64& random, int width) {
  mpz_class bits = 0;
  // The bits come in draws of 64 and the surplus is masked off: a width of 80 takes two draws and
  // keeps the low 80 of 128 bits. A width of 0 takes none and gives 0.
  for (int done = 0; done < width; done += 64) bits = (bits << 64) + mpz_class(static_cast<unsigned long>(random()));
  return bits & ((mpz_class(1) << width) - 1);
}

// The special patterns of the formats: every combination when there are at
// most 400, else the i-th pattern of every input together.
Vectors specialVectors(const std::vector<mqx::Format>& formats) {
  std::vector<std::vector<mpz_class>> specials;
  std::size_t combinations = 1, longest = 0;
  for (const mqx::Format& f : formats) {
    std::vector<mpz_class> list;
    for (const simulation::MPZ& p : mqx::testing::specialPatterns(f)) list.emplace_back(p.get());
    combinations *= list.size();
    longest = std::max(longest, list.size());
    specials.push_back(std::move(list));
  }
  Vectors out;
  if (combinations <= 400) {
    for (std::size_t c = 0; c < combinations; ++c) {
      Vector v;
      // c is read as a number whose digits index the lists, the first list being the lowest digit.
      // With lists of 3 and 2 patterns, c = 4 gives 4 % 3 = 1 and then 1 % 2 = 1, the second
      // pattern of both.
      std::size_t rest = c;
      for (const auto& list : specials) {
        v.push_back(list[rest % list.size()]);
        rest /= list.size();
      }
      out.push_back(std::move(v));
    }
  } else {
    for (std::size_t i = 0; i < longest; ++i) {
      Vector v;
      // Shorter lists start again from their beginning until the longest is used up.
      for (const auto& list : specials) v.push_back(list[i % list.size()]);
      out.push_back(std::move(v));
    }
  }
  return out;
}

} // namespace

InputMaker everyPairOfSample(std::size_t count, unsigned seed) {
  return [count, seed](const std::vector<mqx::Format>& formats) {
    // The generator is created inside the lambda, so a second call with the same formats gives the
    // same samples.
    std::mt19937_64 random(seed);
    std::vector<std::vector<mpz_class>> samples;
    for (const mqx::Format& f : formats) {
      std::vector<mpz_class> sample;
      // Special patterns come first and are all kept, even when there are more than count. The
      // number of pairs is the product of the two sample sizes, so it grows with the square of
      // count.
      for (const simulation::MPZ& p : mqx::testing::specialPatterns(f)) sample.emplace_back(p.get());
      while (sample.size() < count) sample.push_back(randomBits(random, f.width()));
      samples.push_back(std::move(sample));
    }
    Vectors out;
    for (const mpz_class& a : samples.at(0))
      for (const mpz_class& b : samples.at(1)) out.push_back({a, b});
    return out;
  };
}

InputMaker seeded(std::size_t count, unsigned seed, std::vector<ValueMaker> makers) {
  return [count, seed, makers](const std::vector<mqx::Format>& formats) {
    std::mt19937_64 random(seed);
    WidestRange range;
    Numbers value(1, 256);
    // The special vectors count towards count. If they alone reach it, no random vector is added
    // and none of them is dropped.
    Vectors out = specialVectors(formats);
    out.reserve(count);
    while (out.size() < count) {
      Vector v;
      for (std::size_t k = 0; k < formats.size(); ++k) {
        const mqx::Format& f = formats[k];
        // With fewer makers than inputs the makers are used again in turn; the list must not be
        // empty, as its size is the divisor.
        makers[k % makers.size()](value[0], random, f);
        if (f.isFloat()) {
          v.emplace_back(simulation::MPZ(packFloatingPointToMPZ(value[0], f.wE, f.wF, false, true)).get());
        } else {
          mpz_class n;
          mpfr_t scaled;
          // 512 bits hold the 256-bit value with room to spare, so the scaling is exact and the
          // rounding to an integer below is the only one.
          mpfr_init2(scaled, 512);
          mpfr_mul_2si(scaled, value[0], f.f, MPFR_RNDN);
          // A NaN or an infinity has no fixed-point value; n then stays 0.
          if (mpfr_number_p(scaled)) mpfr_get_z(n.get_mpz_t(), scaled, MPFR_RNDN);
          mpfr_clear(scaled);
          mpz_class encoded;
          mqx::encodeFixed(encoded.get_mpz_t(), n.get_mpz_t(), f.w);
          v.push_back(encoded);
        }
      }
      out.push_back(std::move(v));
    }
    return out;
  };
}

ValueMaker mixture(std::vector<std::pair<int, ValueMaker>> makers) {
  int total = 0;
  for (const auto& [weight, maker] : makers) total += weight;
  return [makers, total](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    // pick lies in [0, total) and the loop takes each weight off until it falls inside one. With
    // weights 3 and 1, picks 0 to 2 take the first maker; 3 becomes 0 after the subtraction and
    // takes the second. The weights must add up to more than 0.
    int pick = static_cast<int>(random() % static_cast<unsigned long>(total));
    for (const auto& [weight, maker] : makers) {
      if (pick < weight) {
        maker(out, random, f);
        return;
      }
      pick -= weight;
    }
  };
}

ValueMaker anyPattern() {
  return [](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    if (!f.isFloat()) {
      mpz_class n;
      mqx::decodeFixed(n.get_mpz_t(), randomBits(random, f.w).get_mpz_t(), f);
      mpfr_set_z_2exp(out, n.get_mpz_t(), -f.f, MPFR_RNDN);
      return;
    }
    // All encodings can come up here, NaNs and infinities included, and subnormals keep their
    // value whether or not the run supports them.
    accuracy_oracle::valueOf(out, randomBits(random, f.width()), FloatFormat{f.wE, f.wF, true}, true);
  };
}

ValueMaker exponentsBetween(long lo, long hi, int sign) {
  return [lo, hi, sign](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    const long bias = (1L << (f.wE - 1)) - 1;
    // The limits are cut to the exponents of normal numbers, so the values made are neither
    // subnormal nor infinite.
    const long a = std::max(lo, 1 - bias), b = std::min(hi, bias);
    // If the cut leaves an empty interval, the max keeps the divisor at 1 and e becomes a.
    const long e = a + static_cast<long>(random() % static_cast<unsigned long>(std::max(1L, b - a + 1)));
    // The leading one plus wF random bits gives a significand in [2^wF, 2^(wF + 1)), so the value
    // lies in [2^e, 2^(e + 1)).
    const mpz_class significand = (mpz_class(1) << f.wF) + randomBits(random, f.wF);
    mpfr_set_z_2exp(out, significand.get_mpz_t(), e - f.wF, MPFR_RNDN);
    const bool negative = sign < 0 || (sign == 0 && (random() & 1));
    if (negative) mpfr_neg(out, out, MPFR_RNDN);
  };
}

ValueMaker near(std::function<void(mpfr_ptr, long)> centre, long kMin, long kMax, int spreadBits) {
  return [centre, kMin, kMax, spreadBits](mpfr_ptr out, std::mt19937_64& random, const mqx::Format& f) {
    // Both ends can be drawn, and kMax must not be below kMin.
    const long k = kMin + static_cast<long>(random() % static_cast<unsigned long>(kMax - kMin + 1));
    mpfr_t c, r;
    mpfr_init2(c, 256);
    // With wF + 1 bits the neighbours MPFR steps to in r are those of a normal number of the
    // format.
    mpfr_init2(r, f.wF + 1);
    centre(c, k);
    mqx::roundToFloatFormat(r, c, f.wE, f.wF, true);
    const unsigned long span = spreadBits <= 0 ? 1ul : (1ul << std::min(spreadBits, 62));
    // The count runs from 0 to span with both included; a spreadBits of 0 still allows one step.
    const long steps = static_cast<long>(random() % (span + 1));
    const bool down = random() & 1;
    if (steps <= 64) {
      // mpfr_regular_p ends the walk at a zero or an infinity, which also covers a centre that
      // rounded to one of them.
      for (long s = 0; s < steps && mpfr_regular_p(r); ++s) down ? mpfr_nextbelow(r) : mpfr_nextabove(r);
    } else if (mpfr_regular_p(r)) {
      // Many steps at once: a multiple of the value's unit in the last place.
      mpfr_t unit;
      mpfr_init2(unit, 64);
      // MPFR's exponent E puts r in [2^(E - 1), 2^E), so its last place is 2^(E - 1 - wF). For 1.0
      // with wF = 23, E is 1 and the unit is 2^-23.
      mpfr_set_ui_2exp(unit, static_cast<unsigned long>(steps), mpfr_get_exp(r) - f.wF - 1, MPFR_RNDN);
      if (down)
        mpfr_sub(c, r, unit, MPFR_RNDN);
      else
        mpfr_add(c, r, unit, MPFR_RNDN);
      // The sum may cross into another binade or leave the range of the format, so it is rounded
      // to the format again.
      mqx::roundToFloatFormat(r, c, f.wE, f.wF, true);
      mpfr_clear(unit);
    }
    mpfr_set(out, r, MPFR_RNDN);
    mpfr_clears(c, r, static_cast<mpfr_ptr>(nullptr));
  };
}

ValueMaker integersBetween(long lo, long hi) {
  return [lo, hi](mpfr_ptr out, std::mt19937_64& random, const mqx::Format&) {
    // Both ends are included and hi must not be below lo.
    mpfr_set_si(out, lo + static_cast<long>(random() % static_cast<unsigned long>(hi - lo + 1)), MPFR_RNDN);
  };
}

std::vector<mpz_class> nearestToMultiples(const std::function<void(mpfr_ptr)>& constant, int wE, int wF) {
  std::vector<mpz_class> out;
  const FloatFormat f{wE, wF, true};
  WidestRange range;
  mpfr_t x, r;
  mpfr_init2(x, 4000);
  mpfr_init2(r, wF + 1);
  for (const mpz_class& k : ostrel_test::nearestMultiples(constant, wE, wF)) {
    constant(x);
    // x has 4000 bits, so the product with a large k still has far more correct bits than the
    // rounding to wF + 1 bits below needs.
    mpfr_mul_z(x, x, k.get_mpz_t(), MPFR_RNDN);
    mpfr_set(r, x, MPFR_RNDN);
    const mpz_class number = accuracy_oracle::numberOf(mpz_class(packFloatingPointToMPZ(r, wE, wF, false, true).get()), f);
    // The rounded multiple and its neighbour on either side are taken, each with both signs, six
    // patterns for one k.
    for (long step : {-1L, 0L, 1L})
      for (int sign : {1, -1}) out.push_back(accuracy_oracle::patternOfNumber(sign * (number + step), f));
  }
  mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
  return out;
}

namespace {

// The 128-bit window of the bits of 2^(e - wF) / c of a binade e of
// nearIntegerQuotients: frac(2^(e - wF) / c) 2^128, cut, so that x / c mod 1
// = m window mod 2^128 in units of 2^-128 for x = m 2^(e - wF), within
// m 2^-128 < 2^(wF + 1 - 128).
mpz_class quotientWindow(const std::function<void(mpfr_ptr)>& constant, long e, int wF, mpfr_ptr c, mpfr_ptr w) {
  constant(c);
  mpfr_ui_div(w, 1, c, MPFR_RNDN);
  mpfr_mul_2si(w, w, e - wF, MPFR_RNDN);
  // The integer part can go, because times the integer m it adds a whole number to x / c. If 2^(e
  // - wF) / c were 2.25, the window would be 2^126; for m = 4 the product is 2^128, which is 0 mod
  // 2^128, and x / c = 9 is indeed whole.
  mpfr_frac(w, w, MPFR_RNDN);
  mpfr_mul_2ui(w, w, 128, MPFR_RNDN);
  mpz_class window;
  mpfr_get_z(window.get_mpz_t(), w, MPFR_RNDD);
  return window;
}

} // namespace

std::vector<mpz_class> nearIntegerQuotientsByScan(const std::function<void(mpfr_ptr)>& constant, int wE, int wF,
                                                   int bits) {
  EXPECT_LE(wE + wF, 31) << "the scan visits every float";
  // A bits of 0 would shift the 128-bit one below by 128 places, which C++ leaves undefined.
  EXPECT_GE(bits, 1);
  EXPECT_LT(bits, 100);
  std::vector<mpz_class> out;
  const FloatFormat f{wE, wF, true};
  const long bias = (1L << (wE - 1)) - 1;
  mpfr_t c, w;
  mpfr_inits2(4000, c, w, static_cast<mpfr_ptr>(nullptr));
  constant(c);
  // Below c / 4 no x lies near a nonzero multiple.
  const long first = std::max(1 - bias, static_cast<long>(mpfr_get_exp(c)) - 3);
  using Wide = unsigned __int128;
  const Wide limit = Wide(1) << (128 - bits);
  for (long e = first; e <= bias; ++e) {
    const mpz_class window = quotientWindow(constant, e, wF, c, w);
    // GMP's integers do not convert to a 128-bit type, so the window is carried over in two halves
    // of 64 bits.
    const Wide step = (Wide(mpz_class(window >> 64).get_ui()) << 64) | Wide(mpz_class(window & 0xFFFFFFFFFFFFFFFFul).get_ui());
    const unsigned long lo = 1ul << wF, hi = 1ul << (wF + 1);
    // Unsigned arithmetic wraps at 2^128, which is the reduction mod 1 of x / c. The loop then
    // adds step once for each m in place of a multiplication.
    Wide r = step * lo;
    for (unsigned long m = lo; m < hi; ++m, r += step) {
      // r is the distance above the integer below and 0 - r, wrapped, the distance to the one
      // above. The value is skipped when both are at least limit, that is 2^-bits.
      if (r >= limit && Wide(0) - r >= limit) continue;
      // The exponent field and the fraction put together as a number: for single precision 1.5 has
      // e = 0 and m = 12582912, which gives 127 * 2^23 + 2^22 = 0x3FC00000.
      const mpz_class number = mpz_class(static_cast<unsigned long>(e + bias)) * lo + (m - lo);
      for (int sign : {1, -1}) out.push_back(accuracy_oracle::patternOfNumber(sign * number, f));
    }
  }
  mpfr_clears(c, w, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// Finds the patterns of nearIntegerQuotientsByScan, in the same order, but jumps from one fitting
// m to the next, so its time depends on how many there are and not on the number of floats.
std::vector<mpz_class> nearIntegerQuotients(const std::function<void(mpfr_ptr)>& constant, int wE, int wF, int bits) {
  EXPECT_LE(wE + wF, 31) << "the patterns of the format fit 32 bits";
  EXPECT_GE(bits, 1);
  EXPECT_LT(bits, 100);
  std::vector<mpz_class> out;
  const FloatFormat f{wE, wF, true};
  const long bias = (1L << (wE - 1)) - 1;
  mpfr_t c, w;
  mpfr_inits2(4000, c, w, static_cast<mpfr_ptr>(nullptr));
  constant(c);
  // With MPFR's exponent E, c is at least 2^(E - 1), so 2^(E - 3) is at most c / 4. For c = 1.57,
  // E is 1 and the search starts at x = 0.25.
  const long first = std::max(1 - bias, static_cast<long>(mpfr_get_exp(c)) - 3);
  // m is taken where r = m window mod 2^128 lies below 2^(128 - bits) or
  // above 2^128 - 2^(128 - bits): where (r + limit - 1) mod 2^128 lies in
  // [0, 2 limit - 2].
  const mpz_class n = mpz_class(1) << 128;
  const mpz_class limit = mpz_class(1) << (128 - bits);
  const mpz_class last = 2 * limit - 2;
  for (long e = first; e <= bias; ++e) {
    const mpz_class step = quotientWindow(constant, e, wF, c, w);
    const mpz_class lo = mpz_class(1) << wF, hi = mpz_class(1) << (wF + 1);
    for (mpz_class m = lo; m < hi; ++m) {
      // The next m: the smallest y >= 0 with (u + step y) mod 2^128 in
      // [0, last], u the shifted remainder at m; that is (step y) mod 2^128
      // in [2^128 - u, 2^128 - u + last] when u lies past last.
      const mpz_class u = (m * step + limit - 1) % n;
      if (u > last) {
        // With 16 in place of 2^128, last = 2, step = 5 and u = 7, the window is [9, 11]. The
        // smallest y is 2, as 10 lies in it, and 7 + 10 = 17 leaves 1, which is within [0, 2].
        const mpz_class y = ostrel_test::firstInWindow(step, n, n - u, n - u + last);
        // A negative answer means that no y reaches the window, so the rest of this binade has
        // nothing to add.
        if (y < 0) break;
        m += y;
        // The jump may go past the end of the binade, where the exponent and with it step change;
        // the next round of the outer loop starts there afresh.
        if (m >= hi) break;
      }
      const mpz_class number = mpz_class(static_cast<unsigned long>(e + bias)) * lo + (m - lo);
      for (int sign : {1, -1}) out.push_back(accuracy_oracle::patternOfNumber(sign * number, f));
    }
  }
  mpfr_clears(c, w, static_cast<mpfr_ptr>(nullptr));
  return out;
}

InputMaker plus(InputMaker base, std::function<std::vector<mpz_class>(const mqx::Format&)> extra) {
  return [base, extra](const std::vector<mqx::Format>& formats) {
    Vectors out = base(formats);
    // The extra patterns become vectors of one entry, so base must be a maker for a unit with one
    // input. Patterns that base already made are not removed.
    for (const mpz_class& p : extra(formats.at(0))) out.push_back({p});
    return out;
  };
}

// ---------------------------------------------------------------- oracles

Oracle unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  // The function's return value is passed on, as measureResult needs the side on which the rounded
  // value lies.
  return [f](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return f(out, in[0], MPFR_RNDN); };
}

Oracle binary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return f(out, in[0], in[1], MPFR_RNDN); };
}

Oracle pairOf(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), int (*g)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f, g](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
    // Output 0 is checked against f and any later one against g.
    return (k == 0 ? f : g)(out, in[0], MPFR_RNDN);
  };
}

int powerOfInteger(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  // The second input must hold an integer that fits a long; it is turned into one before the power
  // is taken.
  return mpfr_pow_si(out, in[0], mpfr_get_si(in[1], MPFR_RNDN), MPFR_RNDN);
}

int recipSqrt(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  // MPFR's reciprocal square root gives +infinity for both zeros, while IEEE 754 gives the
  // infinity the sign of the zero. The 0 returned marks the result as exact.
  if (mpfr_zero_p(in[0])) {
    mpfr_set_inf(out, mpfr_signbit(in[0]) ? -1 : 1);
    return 0;
  }
  return mpfr_rec_sqrt(out, in[0], MPFR_RNDN);
}

int inverse(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_ui_div(out, 1, in[0], MPFR_RNDN); }

int cotPi(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  mpfr_t t;
  // Twice the precision of out keeps the tangent's own rounding far below the one of the quotient.
  mpfr_init2(t, 2 * mpfr_get_prec(out));
  const int exactTangent = mpfr_tanpi(t, in[0], MPFR_RNDN);
  int ternary = 0;
  // The tangent is infinite halfway between two integers, where the cotangent is exactly zero; it
  // is given a positive sign.
  if (mpfr_inf_p(t)) {
    mpfr_set_zero(out, 1);
  } else {
    ternary = mpfr_ui_div(out, 1, t, MPFR_RNDN);
    // If the division came out exact but the tangent was rounded, the result is still not the true
    // value. A tangent rounded up makes its reciprocal too small, hence the opposite sign.
    if (exactTangent != 0 && ternary == 0) ternary = exactTangent > 0 ? -1 : 1;
  }
  mpfr_clear(t);
  return ternary;
}

Oracle turnFraction() {
  return [](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    // Zero is handled first because mpfr_get_exp below has no meaning for it; the sign of the zero
    // is kept.
    if (mpfr_zero_p(in[0])) return mpfr_set(out, in[0], MPFR_RNDN);
    if (!mpfr_number_p(in[0])) {
      mpfr_set_nan(out);
      return 0;
    }
    // The integer part of x / 2 pi takes as many bits as x has integer
    // bits; a tiny negative x leaves 1 - |x| / 2 pi, which needs as many
    // bits as x lies below 1.
    const mpfr_prec_t p = 2 * mpfr_get_prec(out) + 2200 + std::labs(static_cast<long>(mpfr_get_exp(in[0])));
    mpfr_t turn, r;
    mpfr_inits2(p, turn, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(turn, MPFR_RNDN);
    mpfr_mul_2ui(turn, turn, 1, MPFR_RNDN);
    mpfr_div(r, in[0], turn, MPFR_RNDN);
    mpfr_frac(r, r, MPFR_RNDN);
    // mpfr_frac keeps the sign of its argument, so a negative x needs one turn added. For x = -pi
    // / 2 the fraction is -0.25 and the result 0.75.
    if (mpfr_sgn(r) < 0) mpfr_add_ui(r, r, 1, MPFR_RNDN);
    // The quotient (irrational for x not 0) at 2200 more bits than out
    // holds: its own rounding lies far below out's.
    const int ternary = mpfr_set(out, r, MPFR_RNDN);
    mpfr_clears(turn, r, static_cast<mpfr_ptr>(nullptr));
    return ternary;
  };
}

int ieeePowr(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  // A negative base, minus infinity included, gives NaN whatever the exponent, even an integer
  // one. A negative zero is let through to mpfr_powr.
  if (mpfr_nan_p(in[0]) || mpfr_nan_p(in[1]) || (!mpfr_zero_p(in[0]) && mpfr_sgn(in[0]) < 0)) {
    mpfr_set_nan(out);
    return 0;
  }
  return mpfr_powr(out, in[0], in[1], MPFR_RNDN);
}

} // namespace accuracy_table
