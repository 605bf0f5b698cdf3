// The polynomial evaluator's text reports of its plan and its error terms.

#include <gtest/gtest.h>

#include <memory>

#include "core_table.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "table_test_support.h"
#include "vorsk/generator_types.h"

namespace nomora_poly_report_test {

using nomora_test::Fmt;

using nomora_test::kitFormat;

// One report line by the rules: the name in a field of ten characters (cut
// or filled with spaces), 5 + f - w spaces, "S" or "U" and w - 1 "X", then
// column - f spaces.
std::string reportLine(const std::string& name, const Fmt& f, int column = 80) {
  std::string out = name.size() >= 10 ? name.substr(0, 10) : name + std::string(10 - name.size(), ' ');
  if (5 + f.f - f.w > 0) out += std::string(static_cast<std::size_t>(5 + f.f - f.w), ' ');
  out += f.s ? 'S' : 'U';
  out += std::string(static_cast<std::size_t>(f.w - 1), 'X');
  if (column - f.f > 0) out += std::string(static_cast<std::size_t>(column - f.f), ' ');
  return out + "\n";
}

const std::string kHead = "          |     .\n";
const std::string kRule = "          |" + std::string(80, '-') + "\n";

std::string captured(const std::function<void()>& print) {
  ::testing::internal::CaptureStdout();
  print();
  return ::testing::internal::GetCapturedStdout();
}

struct LineRow {
  std::string name;
  Fmt format;
  int column;
  std::string expected;
};

TEST(NomoraPolynomialReport, OneFormatPerLine) {
  DMFxPPolynomialEvaluator e(kitFormat({8, 8, false}), {kitFormat({8, 6, true})});
  const std::vector<LineRow> rows{
      // A short name, three spaces before the pattern, 74 after it.
      {"s0", {8, 6, true}, 80, "s0" + std::string(8 + 3, ' ') + "SXXXXXXX" + std::string(74, ' ') + "\n"},
      // More than five integer bits: no space between field and pattern.
      {"p1", {12, 2, false}, 80, "p1" + std::string(8, ' ') + "UXXXXXXXXXXX" + std::string(78, ' ') + "\n"},
      // A name of exactly ten characters is printed whole.
      {"abcdefghij", {4, 4, true}, 80, "abcdefghij" + std::string(5, ' ') + "SXXX" + std::string(76, ' ') + "\n"},
      // Eleven characters lose the last.
      {"abcdefghijk", {4, 4, true}, 80, "abcdefghij" + std::string(5, ' ') + "SXXX" + std::string(76, ' ') + "\n"},
      // A negative fraction count: the pattern ends left of the point.
      {"c2", {6, -3, true}, 80, "c2" + std::string(8, ' ') + "SXXXXX" + std::string(83, ' ') + "\n"},
      // A column no further than the fraction: nothing after the pattern.
      {"y", {10, 12, false}, 12, "y" + std::string(9 + 7, ' ') + "UXXXXXXXXX\n"},
      {"y", {10, 12, false}, 5, "y" + std::string(9 + 7, ' ') + "UXXXXXXXXX\n"},
  };
  for (const LineRow& row : rows) {
    EXPECT_EQ(captured([&] { e.printFxPNumber(row.name, kitFormat(row.format), row.column); }), row.expected)
        << row.name;
    EXPECT_EQ(row.expected, reportLine(row.name, row.format, row.column)) << row.name;
  }
}

struct DatapathRow {
  std::string what;
  Fmt x;
  std::vector<Fmt> c;
};

void PrintTo(const DatapathRow& r, std::ostream* os) { *os << r.what; }

class NomoraPolynomialReports : public ::testing::TestWithParam<DatapathRow> {};

TEST_P(NomoraPolynomialReports, DatapathReportsFollowTheirFrame) {
  const DatapathRow& row = GetParam();
  std::vector<vorsk::FixedPoint*> c;
  for (const Fmt& f : row.c) c.push_back(kitFormat(f));
  DMFxPPolynomialEvaluator e(kitFormat(row.x), c);
  const int n = static_cast<int>(row.c.size()) - 1;
  auto at = [](const std::vector<vorsk::FixedPoint*>& list, int i) {
    return Fmt::of(list[static_cast<std::size_t>(i)]);
  };

  std::string plain = kHead + reportLine("s0", at(e.m_sumFormats, 0));
  std::string truncated = kHead + reportLine("sp0", at(e.m_sumFormats, 0));
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    const Fmt coefficient = row.c[static_cast<std::size_t>(n - i)];
    plain += reportLine("y", row.x) + kRule + reportLine("p" + k, at(e.m_productFormats, i)) + "\n" +
             reportLine("p" + k, at(e.m_productFormats, i)) + reportLine("c" + k, coefficient) + kRule +
             reportLine("s" + k, at(e.m_sumFormats, i));
    truncated += reportLine("y", row.x) + reportLine("y" + k, at(e.m_truncXFormats, i)) + kRule +
                 reportLine("pp" + k, at(e.m_productFormats, i)) +
                 reportLine("ppt" + k, at(e.m_truncProductFormats, i)) + "\n" +
                 reportLine("ppt" + k, at(e.m_truncProductFormats, i)) + reportLine("c" + k, coefficient) + kRule +
                 reportLine("sp" + k, at(e.m_sumFormats, i));
  }
  EXPECT_EQ(captured([&] { e.printDatapath(e.m_sumFormats, e.m_productFormats); }), plain);
  EXPECT_EQ(captured([&] {
              e.printTruncatedDatapath(e.m_sumFormats, e.m_productFormats, e.m_truncProductFormats, e.m_truncXFormats);
            }),
            truncated);
  if (n == 0) {
    EXPECT_EQ(plain, kHead + reportLine("s0", row.c[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Degrees, NomoraPolynomialReports,
                         ::testing::Values(DatapathRow{"degree0", {10, 10, false}, {{8, 6, true}}},
                                           DatapathRow{"degree1", {16, 16, false}, {{18, 17, true}, {12, 11, true}}},
                                           // Wide integer parts and a negative fraction count.
                                           DatapathRow{
                                               "degree3",
                                               {17, 17, false},
                                               {{30, 20, true}, {25, -2, true}, {20, 19, true}, {14, 13, true}}}),
                         [](const ::testing::TestParamInfo<DatapathRow>& info) { return info.param.what; });

// ---------------------------------------------------------------- error terms

// A new 100-bit number of the value, owned by the test.
struct Number {
  Number(mpfr_prec_t precision = 100) { mpfr_init2(v, precision); }
  ~Number() { mpfr_clear(v); }
  mpfr_t v;
};

TEST(NomoraPolynomialErrors, TermsAreExactOneHundredBitComputations) {
  DMFxPPolynomialEvaluator e(kitFormat({8, 8, false}), {kitFormat({8, 6, true})});
  for (mpfr_ptr z : {e.zero(), e.initialError()}) {
    EXPECT_EQ(mpfr_get_prec(z), 100);
    EXPECT_TRUE(mpfr_zero_p(z));
    NumValue::releaseMPFR(z);
  }
  // Errors: zero, a tiny power of two, 3/7 at 200 bits, a negative one.
  std::vector<std::unique_ptr<Number>> errors;
  for (int k = 0; k < 4; ++k) errors.push_back(std::make_unique<Number>(200));
  mpfr_set_zero(errors[0]->v, 1);
  mpfr_set_ui_2exp(errors[1]->v, 1, -120, MPFR_RNDN);
  mpfr_set_ui(errors[2]->v, 3, MPFR_RNDN);
  mpfr_div_ui(errors[2]->v, errors[2]->v, 7, MPFR_RNDN);
  mpfr_set_d(errors[3]->v, -2.5, MPFR_RNDN);
  const std::vector<Fmt> formats{{8, 6, true}, {8, 6, false}, {100, 3, false}, {4, -5, true}, {70, 90, true}};
  for (const auto& error : errors)
    for (const Fmt& f : formats) {
      Number before(200);
      mpfr_set(before.v, error->v, MPFR_RNDN);
      // The largest magnitude: 2^(w-1-f) signed, (2^w - 1) 2^-f unsigned.
      Number magnitude(400);
      if (f.s) {
        mpfr_set_ui_2exp(magnitude.v, 1, f.w - 1 - f.f, MPFR_RNDN);
      } else {
        mpfr_set_ui_2exp(magnitude.v, 1, f.w, MPFR_RNDN);
        mpfr_sub_ui(magnitude.v, magnitude.v, 1, MPFR_RNDN);
        mpfr_mul_2si(magnitude.v, magnitude.v, -f.f, MPFR_RNDN);
      }
      Number expected;
      mpfr_mul(expected.v, error->v, magnitude.v, MPFR_RNDN);
      mpfr_ptr got = e.amplifyError(error->v, kitFormat(f));
      EXPECT_EQ(mpfr_get_prec(got), 100);
      EXPECT_TRUE(mpfr_equal_p(got, expected.v) || (mpfr_zero_p(got) && mpfr_zero_p(expected.v))) << f.text();
      Number sum;
      mpfr_add(sum.v, got, error->v, MPFR_RNDN);
      mpfr_ptr total = e.sumErrors(got, error->v);
      EXPECT_EQ(mpfr_get_prec(total), 100);
      EXPECT_TRUE(mpfr_equal_p(total, sum.v) || (mpfr_zero_p(total) && mpfr_zero_p(sum.v))) << f.text();
      // The arguments are left as they were.
      EXPECT_TRUE(mpfr_equal_p(error->v, before.v) || mpfr_zero_p(before.v));
      EXPECT_EQ(mpfr_get_prec(error->v), 200);
      NumValue::releaseMPFR(got);
      NumValue::releaseMPFR(total);
    }
}

} // namespace nomora_poly_report_test
