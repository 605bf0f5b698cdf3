// How the floating-point cores read the layer's builders, one row per
// reading: each row builds the form on a model with the argument order the
// kernels use and checks its values through the evaluator. These keep a core
// from misreading a call; the builders themselves are the layer's tests.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;

// A model of builder calls on input ports, made in the lint mode of the
// core tests.
struct Bench : mqx_test::TestModel {
  Bench() : mqx_test::TestModel("readings", mqx::LintMode::Structural) {}
};

struct Reading {
  std::string name;
  std::function<void()> check;
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.name; }

class FPBuilderReadings : public ::testing::TestWithParam<Reading> {};

TEST_P(FPBuilderReadings, AsTheKernelsReadThem) { GetParam().check(); }

// getExceptions(x, enable, flush, false): zero, regular, infinity, NaN and
// fraction zero. IEEE: a subnormal raises the zero flag with flush and none
// of the first four without; FPLib: the classes come from the code alone.
void exceptionsRow(const Format& f, bool flush, const std::vector<Pattern>& patterns) {
  Bench b;
  vorsk::Signal* x = b.input("x", f);
  vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
  const std::vector<vorsk::Signal*> flags = getExceptions(x, enable, flush, false);
  ASSERT_EQ(flags.size(), 5u);
  for (std::size_t k = 0; k < flags.size(); ++k) b.output("f" + std::to_string(k), flags[k]);
  mqx::Evaluator& ev = b.make();
  ev.setInput(1, 1L);
  const bool fplib = f.kind == Format::FPLIB;
  for (const Pattern& p : patterns) {
    ev.setInput(0, p.get());
    ev.evaluate();
    const Fields fields = fieldsOf(p, f.wE, f.wF);
    bool expected[5] = {false, false, false, false, fields.fraction == 0};
    if (fplib) {
      mpz_class code;
      mpz_fdiv_q_2exp(code.get_mpz_t(), p.get(), static_cast<mp_bitcnt_t>(f.wE + f.wF + 1));
      const unsigned long c = code.get_ui() & 3ul;
      expected[c == 0 ? 0 : c == 1 ? 1 : c == 2 ? 2 : 3] = true;
    } else if (fields.exponent == 0) {
      expected[0] = fields.fraction == 0 || flush;
    } else if (fields.exponent == (1ul << f.wE) - 1) {
      expected[fields.fraction == 0 ? 2 : 3] = true;
    } else {
      expected[1] = true;
    }
    for (int k = 0; k < 5; ++k)
      ASSERT_EQ(mpz_get_ui(ev.output(k)), expected[k] ? 1ul : 0ul)
          << f.toString() << " flush " << flush << ", pattern " << bitsText(p, f.width()) << ", flag " << k;
  }
}

// muxSelectEnc(sel, codes, Unsigned(2)): the n-th code for sel = n.
void selectEncodingRow(const std::string& codes) {
  std::vector<unsigned long> values;
  std::istringstream in(codes);
  for (unsigned long v; in >> v;) values.push_back(v);
  int bits = 0;
  while ((1ul << bits) < values.size()) ++bits;
  Bench b;
  vorsk::Signal* sel = b.input("sel", Format::fixed(bits, 0, false));
  vorsk::Unsigned type(2);
  b.output("r", muxSelectEnc(sel, codes, &type, nullptr, "enc"));
  mqx::Evaluator& ev = b.make();
  for (unsigned long n = 0; n < values.size(); ++n) {
    ev.setInput(0, static_cast<long>(n));
    ev.evaluate();
    EXPECT_EQ(mpz_get_ui(ev.output(0)), values[n]) << "\"" << codes << "\" at " << n;
  }
}

// constantPi, constantPiO2, constantPiO4 and constantOOPi with n bits: the
// leading one on top, the constant rounded to nearest at the last bit.
void piRow(int kind, int n) {
  Bench b;
  vorsk::Signal* c = nullptr;
  int fraction = 0;
  mpfr_t value;
  mpfr_init2(value, 4 * n + 64);
  mpfr_const_pi(value, MPFR_RNDN);
  switch (kind) {
  case 0:
    c = constantPi(b.model.get(), n, "pi");
    fraction = n - 2;
    break;
  case 1:
    c = constantPiO2(b.model.get(), n, "piO2");
    mpfr_div_2ui(value, value, 1, MPFR_RNDN);
    fraction = n - 1;
    break;
  case 2:
    c = constantPiO4(b.model.get(), n, "piO4");
    mpfr_div_2ui(value, value, 2, MPFR_RNDN);
    fraction = n;
    break;
  default:
    c = constantOOPi(b.model.get(), n, "ooPi");
    mpfr_ui_div(value, 1, value, MPFR_RNDN);
    fraction = n + 1;
    break;
  }
  const Format f = Format::of(c->getType());
  EXPECT_EQ(f, Format::fixed(n, fraction, false)) << "kind " << kind << ", n " << n;
  mpfr_mul_2si(value, value, fraction, MPFR_RNDN);
  mpfr_rint(value, value, MPFR_RNDN);
  mpz_class expected;
  mpfr_get_z(expected.get_mpz_t(), value, MPFR_RNDN);
  mpfr_clear(value);
  b.output("c", c);
  mqx::Evaluator& ev = b.make();
  ev.evaluate();
  EXPECT_EQ(mpz_cmp(ev.output(0), expected.get_mpz_t()), 0) << "kind " << kind << ", n " << n;
  EXPECT_TRUE(mpz_tstbit(ev.output(0), static_cast<mp_bitcnt_t>(n - 1))) << "kind " << kind << ", n " << n;
}

// A float node (fpAdd, fpSub, fpMul, fpMultAdd) with its two Booleans hard
// and subnormals: hard changes no value; with subnormals the format's
// subnormal numbers are values, without they read and round to zeros; NaN
// results are canonical. Checked against the exact result rounded once.
enum class FloatOp { ADD, SUB, MUL, MULTADD };

void floatNodeRow(FloatOp op, bool hard, bool subnormals) {
  const int wE = 5, wF = 10;
  const Format f = Format::ieee(wE, wF);
  const int operands = op == FloatOp::MULTADD ? 3 : 2;
  Bench b;
  std::vector<vorsk::Signal*> in;
  for (int i = 0; i < operands; ++i) in.push_back(b.input("x" + std::to_string(i), f));
  vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
  vorsk::Signal* r = nullptr;
  switch (op) {
  case FloatOp::ADD:
    r = fpAdd(in[0], in[1], enable, "r", hard, subnormals);
    break;
  case FloatOp::SUB:
    r = fpSub(in[0], in[1], enable, "r", hard, subnormals);
    break;
  case FloatOp::MUL:
    r = fpMul(in[0], in[1], enable, "r", hard, subnormals);
    break;
  case FloatOp::MULTADD:
    r = fpMultAdd(in[0], in[1], in[2], enable, "r", hard, subnormals);
    break;
  }
  EXPECT_EQ(Format::of(r->getType()), f);
  b.output("r", r);
  mqx::Evaluator& ev = b.make();
  ev.setInput(operands, 1L);

  // Finite operands: the specials that are numbers, operands whose
  // difference is subnormal, and seeded ones.
  std::vector<Pattern> finite;
  for (const Pattern& p : allSpecialPatterns(wE, wF))
    if (!isNaN(p, wE, wF) && !isInf(p, wE, wF)) finite.push_back(p);
  for (unsigned long k : {1ul, 3ul, 1023ul}) {
    finite.push_back(ieeePattern(wE, wF, false, 1, k));
    finite.push_back(ieeePattern(wE, wF, true, 1, k + 1));
  }
  Vectors vectors;
  for (const std::vector<Pattern>& v : seededVectors(std::vector<Format>(static_cast<std::size_t>(operands), f), 3000, 99)) {
    bool numbers = true;
    for (const Pattern& p : v) numbers = numbers && !isNaN(p, wE, wF) && !isInf(p, wE, wF);
    if (numbers) vectors.push_back(v);
  }
  for (const Pattern& a : finite)
    for (const Pattern& c : finite) {
      std::vector<Pattern> v{a, c};
      if (operands == 3) v.push_back(a);
      vectors.push_back(v);
    }
  std::size_t subnormalResults = 0;
  for (const std::vector<Pattern>& v : vectors) {
    std::vector<mpq_class> q;
    std::vector<bool> negativeZero;
    for (int i = 0; i < operands; ++i) {
      bool nz = false;
      q.push_back(valueOf(v[static_cast<std::size_t>(i)], wE, wF, subnormals, &nz));
      negativeZero.push_back(nz);
      ev.setInput(i, v[static_cast<std::size_t>(i)].get());
    }
    ev.evaluate();
    // The exact result, and the sign of an exact zero: the sum of two zeros
    // is -0 only when both are -0; every other exact zero sum is +0; a
    // product has the sign of its factors.
    auto negative = [](const mpq_class& v, bool nz) { return v < 0 || (v == 0 && nz); };
    mpq_class exact;
    bool exactNegativeZero = false;
    switch (op) {
    case FloatOp::ADD:
    case FloatOp::SUB: {
      const mpq_class second = op == FloatOp::ADD ? q[1] : mpq_class(-q[1]);
      const bool secondNegative = op == FloatOp::ADD ? negative(q[1], negativeZero[1]) : !negative(q[1], negativeZero[1]);
      exact = q[0] + second;
      exactNegativeZero = q[0] == 0 && second == 0 && negative(q[0], negativeZero[0]) && secondNegative;
      break;
    }
    case FloatOp::MUL:
      exact = q[0] * q[1];
      exactNegativeZero = negative(q[0], negativeZero[0]) != negative(q[1], negativeZero[1]);
      break;
    case FloatOp::MULTADD: {
      const mpq_class product = q[0] * q[1];
      const bool productNegative = negative(q[0], negativeZero[0]) != negative(q[1], negativeZero[1]);
      exact = product + q[2];
      exactNegativeZero = product == 0 && q[2] == 0 && productNegative && negative(q[2], negativeZero[2]);
      break;
    }
    }
    const Pattern expected = roundRational(exact, exactNegativeZero, wE, wF, subnormals);
    if (isSubnormal(expected, wE, wF)) ++subnormalResults;
    ASSERT_EQ(mpz_cmp(ev.output(0), expected.get()), 0)
        << "op " << static_cast<int>(op) << " hard " << hard << " subnormals " << subnormals << ": "
        << bitsText(v[0], 16) << ", " << bitsText(v[1], 16) << " gave " << bitsText(Pattern(ev.output(0)), 16)
        << ", expected " << bitsText(expected, 16);
  }
  if (subnormals && op != FloatOp::MUL) {
    EXPECT_GT(subnormalResults, 0u);
  }
  // NaN results are canonical: a NaN operand, and infinity minus infinity.
  const Pattern nanIn = ieeePattern(wE, wF, true, 31, 0x155);
  const Pattern inf = infinity(wE, wF, false);
  const Pattern one = ieeePattern(wE, wF, false, 15, 0);
  std::vector<std::vector<Pattern>> nanCases{{nanIn, one, one}, {one, nanIn, one}};
  if (op == FloatOp::ADD) nanCases.push_back({inf, infinity(wE, wF, true), one});
  if (op == FloatOp::SUB) nanCases.push_back({inf, inf, one});
  if (op == FloatOp::MUL) nanCases.push_back({inf, ieeePattern(wE, wF, true, 0, 0), one});
  for (const auto& v : nanCases) {
    for (int i = 0; i < operands; ++i) ev.setInput(i, v[static_cast<std::size_t>(i)].get());
    ev.evaluate();
    EXPECT_EQ(mpz_cmp(ev.output(0), canonicalNaN(wE, wF).get()), 0) << "op " << static_cast<int>(op);
  }
}

std::vector<Reading> readings() {
  std::vector<Reading> rows;
  for (bool flush : {false, true}) {
    const std::string f = flush ? "Flush" : "NoFlush";
    rows.push_back({"GetExceptionsIEEE_5_10_" + f, [flush] { exceptionsRow(Format::ieee(5, 10), flush, everyEncoding(5, 10)); }});
    rows.push_back({"GetExceptionsFPLibRecoded_5_10_" + f, [flush] {
                      exceptionsRow(Format::fplib(5, 10), flush, recodeToFPLib(everyEncoding(5, 10), 5, 10));
                    }});
    // Every FPLib pattern, fields under every code included.
    rows.push_back({"GetExceptionsFPLibEveryPattern_4_3_" + f, [flush] {
                      std::vector<Pattern> all;
                      for (long v = 0; v < (1L << 10); ++v) all.emplace_back(static_cast<simulation::SINT>(v));
                      exceptionsRow(Format::fplib(4, 3), flush, all);
                    }});
  }
  const std::vector<std::string> codes{"1 0 2 0 3 0 2 0 3 0 3 3 3 3 3 3", "1 0 2 0 3 0 2 1", "0 1 2 2 3 3 0 0",
                                       "0 3 2 0 1 3 2 0 1 3 2 0 1 3 2 0"};
  for (std::size_t i = 0; i < codes.size(); ++i)
    rows.push_back({"MuxSelectEnc" + std::to_string(i), [c = codes[i]] { selectEncodingRow(c); }});
  // The widths the cores ask for: pi with wF + 1, wF + 3, wF + 4, wF + 5 and
  // 2 wF + 1 bits, pi/2 with wF + 3, pi/4 and 1/pi with wF + 1.
  for (int wF : {10, 23, 52}) {
    const std::string w = "_wF" + std::to_string(wF);
    rows.push_back({"ConstantPi" + w, [wF] {
                      for (int n : {wF + 1, wF + 3, wF + 4, wF + 5, 2 * wF + 1}) piRow(0, n);
                    }});
    rows.push_back({"ConstantPiO2" + w, [wF] { piRow(1, wF + 3); }});
    rows.push_back({"ConstantPiO4" + w, [wF] { piRow(2, wF + 1); }});
    rows.push_back({"ConstantOOPi" + w, [wF] { piRow(3, wF + 1); }});
  }
  const std::pair<FloatOp, const char*> ops[] = {
      {FloatOp::ADD, "FpAdd"}, {FloatOp::SUB, "FpSub"}, {FloatOp::MUL, "FpMul"}, {FloatOp::MULTADD, "FpMultAdd"}};
  for (auto [op, name] : ops)
    for (bool hard : {false, true})
      for (bool subnormals : {false, true})
        rows.push_back({std::string(name) + (hard ? "_hard" : "_soft") + (subnormals ? "_subnormals" : "_flush"),
                        [op = op, hard, subnormals] { floatNodeRow(op, hard, subnormals); }});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Builders, FPBuilderReadings, ::testing::ValuesIn(readings()),
                         [](const ::testing::TestParamInfo<Reading>& info) { return info.param.name; });

} // namespace
