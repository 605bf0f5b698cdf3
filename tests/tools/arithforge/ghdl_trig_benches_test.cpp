// The generator's own benches of the trigonometric cores of x and of the
// sine and cosine of pi x in GHDL, with the bound each run reports (no
// "-error": 1 for the functions of x): random, special and hand vectors
// and the windows around the first multiples of pi/2 (kept to a few hundred
// a row), and appended to the bench's stimulus and response files the
// hardest arguments with MPFR's values (600 bits) as the alternatives:
// for the functions of x at (8,23) and (11,52) the floats nearest to the
// multiples k pi/2 (one a binade, the 48 nearest of all binades, both
// signs), where the results are tiny or huge, the two neighbours of the
// exact value; for the sine and cosine of pi x the half-integers, whose
// exact sine +-1 and cosine +0 are the only alternatives. One test case per
// operator and format; a missing ghdl fails them.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "ghdl_operators_support.h"
#include "nearest_multiples.h"

namespace ghdl_trig_benches_test {

using Function = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct TrigBench {
  std::string name;
  std::vector<std::string> op;
  // The function of each output, by the output's name in the bench.
  std::vector<std::pair<std::string, Function>> outputs;
  // The appended arguments: next to the multiples of pi/2, at the
  // half-integers, or none.
  enum Hard { NONE, HALF_TURNS, HALF_INTEGERS } hard = NONE;
  // Options before the vector options.
  std::vector<std::string> options = {};
};

void PrintTo(const TrigBench& b, std::ostream* os) { *os << b.name; }

// The bits of a value of (8,23) or (11,52) (a float or a double).
std::string bitsOf(mpfr_srcptr v, int wF) {
  if (wF == 23) {
    const float f = mpfr_get_flt(v, MPFR_RNDN);
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return std::bitset<32>(u).to_string();
  }
  const double d = mpfr_get_d(v, MPFR_RNDN);
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return std::bitset<64>(u).to_string();
}

// The floats of (wE, wF) nearest to a multiple of pi/2, one a binade, the
// count nearest of them in quarter turns, each with both signs.
std::vector<std::string> nearHalfTurns(int wE, int wF, std::size_t count) {
  const auto halfPi = [](mpfr_ptr c) {
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_div_2ui(c, c, 1, MPFR_RNDN);
  };
  mpfr_t c, x, q;
  mpfr_inits2(4000, c, x, q, static_cast<mpfr_ptr>(nullptr));
  std::vector<std::pair<double, std::string>> found;
  for (const mpz_class& k : ostrel_test::nearestMultiples(halfPi, wE, wF)) {
    halfPi(c);
    mpfr_mul_z(x, c, k.get_mpz_t(), MPFR_RNDN);
    mpfr_prec_round(x, wF + 1, MPFR_RNDN);
    // The distance in quarter turns, relative to the binade: |x / (pi/2) - k|.
    mpfr_div(q, x, c, MPFR_RNDN);
    mpfr_sub_z(q, q, k.get_mpz_t(), MPFR_RNDN);
    mpfr_abs(q, q, MPFR_RNDN);
    found.emplace_back(mpfr_get_d(q, MPFR_RNDN), bitsOf(x, wF));
    mpfr_prec_round(x, 4000, MPFR_RNDN);
  }
  mpfr_clears(c, x, q, static_cast<mpfr_ptr>(nullptr));
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < found.size() && i < count; ++i)
    for (char sign : {'0', '1'}) out.push_back(sign + found[i].second.substr(1));
  return out;
}

// The half-integers n + 1/2 of (11,52) and (8,23), both signs.
std::vector<std::string> halfIntegers(int wF) {
  std::vector<std::string> out;
  mpfr_t x;
  mpfr_init2(x, wF + 1);
  for (double v : {0.5, 1.5, 2.5, 1000.5, 123456.5, 4194303.5})
    for (double s : {1.0, -1.0}) {
      mpfr_set_d(x, s * v, MPFR_RNDN);
      out.push_back(bitsOf(x, wF));
    }
  if (wF == 52)
    for (double s : {1.0, -1.0}) {
      mpfr_set_d(x, s * 2251799813685247.5, MPFR_RNDN);
      out.push_back(bitsOf(x, wF));
    }
  mpfr_clear(x);
  return out;
}

// The value of a pattern of (8,23) or (11,52).
void valueOf(mpfr_ptr out, const std::string& bits, int wF) {
  const std::uint64_t u = std::stoull(bits, nullptr, 2);
  if (wF == 23) {
    const std::uint32_t w = static_cast<std::uint32_t>(u);
    float f;
    std::memcpy(&f, &w, sizeof f);
    mpfr_set_flt(out, f, MPFR_RNDN);
  } else {
    double d;
    std::memcpy(&d, &u, sizeof d);
    mpfr_set_d(out, d, MPFR_RNDN);
  }
}

// The alternatives of one output for an argument: the exact value (600
// bits) rounded down and up into the format, as many times as the bench
// reads; an exact value alone.
std::vector<std::string> alternatives(Function f, const std::string& x, int wF, std::size_t count) {
  mpfr_t a, exact, r;
  mpfr_inits2(600, a, exact, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(r, wF + 1);
  valueOf(a, x, wF);
  const int ternary = f(exact, a, MPFR_RNDN);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < count; ++k) {
    mpfr_set(r, exact, ternary == 0 || k % 2 == 0 ? MPFR_RNDD : MPFR_RNDU);
    out.push_back(bitsOf(r, wF));
  }
  mpfr_clears(a, exact, r, static_cast<mpfr_ptr>(nullptr));
  return out;
}

std::vector<std::string> readLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void writeLines(const std::filesystem::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p, std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

std::string channelBits(std::size_t i) { return std::bitset<8>(i % 256).to_string(); }

class TrigBenches : public arithforge_flow_test::GhdlOperatorsTest,
                    public ::testing::WithParamInterface<TrigBench> {
protected:
  // The arguments appended after the bench's own vectors, before the lines
  // that flush the pipeline (valid 0 at the stimulus file's end), and their
  // responses after the response file's last line.
  void append(const TrigBench& b, const std::vector<std::string>& arguments, int wF) {
    const std::filesystem::path dir = m_directory / "topModel";
    const std::vector<std::string> bench = readLines(dir / "topModel_tb.vhd");
    // The outputs in the order the bench reads them, with their counts.
    std::vector<std::pair<std::string, std::size_t>> read;
    const std::regex field("read_field\\(response_line, e_([A-Za-z0-9]+)_([0-9]+), true");
    for (const std::string& line : bench) {
      std::smatch m;
      if (!std::regex_search(line, m, field)) continue;
      if (read.empty() || read.back().first != m[1].str()) read.emplace_back(m[1].str(), 0);
      ++read.back().second;
    }
    ASSERT_EQ(read.size(), b.outputs.size());
    std::vector<std::string> stimulus = readLines(dir / "topModel_xIn.stm");
    std::vector<std::string> response = readLines(dir / "topModel_xOut.stm");
    std::size_t flush = 0;
    while (flush < stimulus.size() && stimulus[stimulus.size() - 1 - flush].rfind(" 0 ", 0) == 0) ++flush;
    ASSERT_LT(flush, stimulus.size());
    std::vector<std::string> added;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      added.push_back(" 1  " + channelBits(i) + "  " + arguments[i] + " ");
      std::string line = " 1  " + channelBits(i) + " ";
      for (std::size_t k = 0; k < read.size(); ++k) {
        ASSERT_EQ(read[k].first, b.outputs[k].first);
        for (const std::string& alt : alternatives(b.outputs[k].second, arguments[i], wF, read[k].second))
          line += " " + alt + " ";
      }
      response.push_back(line);
    }
    stimulus.insert(stimulus.end() - static_cast<long>(flush), added.begin(), added.end());
    writeLines(dir / "topModel_xIn.stm", stimulus);
    writeLines(dir / "topModel_xOut.stm", response);
  }
};

TEST_P(TrigBenches, PassInGhdl) {
  const TrigBench& b = GetParam();
  const int wE = std::stoi(b.op[1]), wF = std::stoi(b.op[2]);
  std::vector<std::string> args = b.options;
  for (const char* a : {"-testbench", "200", "-randomTests", "-specialCaseTests"}) args.push_back(a);
  // The hand-selected vectors and the regions around multiples of pi/2
  // where the operator has them (the functions of pi x have neither).
  if (arithforge_flow_test::hasHandTests(b.op.front())) args.push_back("-handTesting");
  if (b.op.front().find("PiX") == std::string::npos)
    for (const char* a : {"-piTesting", "8", "4"}) args.push_back(a);
  args.insert(args.end(), b.op.begin(), b.op.end());
  const arithforge_flow_test::ProgramRun program = arithforge_flow_test::runProgram(args, m_directory);
  ASSERT_EQ(program.status, 0) << program.out << program.err;
  const int cases = arithforge_flow_test::printedNumber(program.out, "Finished generating testbench having ");
  ASSERT_GT(cases, 0) << program.out;
  std::vector<std::string> hard;
  if (b.hard == TrigBench::HALF_TURNS) hard = nearHalfTurns(wE, wF, 48);
  if (b.hard == TrigBench::HALF_INTEGERS) hard = halfIntegers(wF);
  if (!hard.empty()) append(b, hard, wF);
  if (HasFatalFailure()) return;
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  EXPECT_TRUE(run.passed()) << b.name << ": " << run.describe();
  EXPECT_EQ(run.checked, cases + static_cast<long>(hard.size())) << run.describe();
}

std::vector<TrigBench> benches() {
  const std::vector<std::pair<std::string, Function>> sine{{"q", mpfr_sin}}, cosine{{"q", mpfr_cos}};
  std::vector<TrigBench> rows;
  auto add = [&rows](const std::string& op, const std::string& wE, const std::string& wF,
                     std::vector<std::pair<std::string, Function>> outputs, TrigBench::Hard hard) {
    rows.push_back({op + "_" + wE + "_" + wF, {op, wE, wF}, std::move(outputs), hard});
  };
  // The functions of x at double precision (the forms without range
  // reduction build the same datapath off hard floating point: the
  // accuracy tables hold them to MPFR and GHDL); the joint and the
  // quotients at the narrower formats.
  add("FPSinX", "11", "52", sine, TrigBench::HALF_TURNS);
  add("FPCosX", "11", "52", cosine, TrigBench::HALF_TURNS);
  for (const auto& [wE, wF] : std::vector<std::pair<std::string, std::string>>{{"5", "10"}, {"8", "23"}, {"11", "52"}}) {
    const TrigBench::Hard hard = wE == "5" ? TrigBench::NONE : TrigBench::HALF_TURNS;
    add("FPSinCosX", wE, wF, {{"s", mpfr_sin}, {"c", mpfr_cos}}, hard);
    add("FPTanX", wE, wF, {{"q", mpfr_tan}}, hard);
    add("FPCotX", wE, wF, {{"q", mpfr_cot}}, hard);
  }
  // Without range reduction on hard single-precision nodes, bounds 2 and
  // 14: the random values beyond 2 pi are outside their domain, and their
  // models mark them.
  for (const auto& [op, outputs] : std::vector<std::pair<std::string, std::vector<std::pair<std::string, Function>>>>{
           {"FPSinXNoRR", sine}, {"FPCosXNoRR", cosine}}) {
    add(op, "8", "23", outputs, TrigBench::NONE);
    rows.back().name += "_hard";
    rows.back().options = {"-target", "Helvane10", "-enableHardFP", "1"};
  }
  // The sine and cosine of pi x with their half-integers.
  add("FPSinCosPiX", "11", "52", {{"s", mpfr_sinpi}, {"c", mpfr_cospi}}, TrigBench::HALF_INTEGERS);
  add("FPSinCosPiX", "8", "23", {{"s", mpfr_sinpi}, {"c", mpfr_cospi}}, TrigBench::HALF_INTEGERS);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Operators, TrigBenches, ::testing::ValuesIn(benches()),
                         [](const ::testing::TestParamInfo<TrigBench>& info) { return info.param.name; });

} // namespace ghdl_trig_benches_test
