// The records through a bit-exact model of the polynomial evaluator: a
// Horner model of the evaluator's plan on GMP integers, fed with the
// argument the class bound gives (the inPrecision - a fraction bits below
// the address) and with one eight bits wider, agrees with the function
// within 2^-outPrecision, in every configuration the record is read in.
// Records with inPrecision up to 12 are checked at every argument, the
// others at every segment's ends, at each checked segment's Chebyshev nodes
// and at 64 seeded points.

#include <gtest/gtest.h>

#include <random>

#include "cache_test_support.h"

namespace nomora_cache_model_test {

using nomora_cache_test::CacheFile;
using nomora_cache_test::CacheRecord;
using nomora_test::Fmt;
using nomora_test::HornerPlan;

#ifdef OSTREL_POLYCACHE_FULL
constexpr int kEveryArgumentUpTo = 20;
#else
constexpr int kEveryArgumentUpTo = 12;
#endif

// |model - f| <= 2^-out at the argument x (raw, in format X) of row r.
struct Checker {
  const CacheRecord& record;
  const nomora_cache_test::Configuration& config;
  std::vector<std::vector<mpz_class>> raws; // the rows in the configuration's formats
  mpfr_t u, f, m, gap, limit;

  Checker(const CacheRecord& r, const nomora_cache_test::Configuration& c) : record(r), config(c) {
    for (long row = 0; row < r.rows; ++row) {
      std::vector<mpz_class> values;
      for (int k = 0; k <= r.key.degree; ++k)
        values.push_back(nomora_test::encodeValue(nomora_cache_test::coefficientValue(r, row, k),
                                                  c.formats[static_cast<std::size_t>(k)]));
      raws.push_back(values);
    }
    const mpfr_prec_t p = r.key.outPrecision + 96;
    mpfr_inits2(p, u, f, m, gap, limit, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ui_2exp(limit, 1, -r.key.outPrecision, MPFR_RNDN);
  }
  ~Checker() { mpfr_clears(u, f, m, gap, limit, static_cast<mpfr_ptr>(nullptr)); }

  // Returns false (and says why) when the model leaves the bound.
  ::testing::AssertionResult check(const HornerPlan& plan, long row, const mpz_class& x) {
    const nomora_test::HornerResult r = nomora_test::hornerModel(plan, x, raws[static_cast<std::size_t>(row)], false);
    const mpq_class value = r.value();
    mpfr_set_q(m, value.get_mpq_t(), MPFR_RNDN);
    // u = row 2^-a + x's value.
    mpq_class at = nomora_test::valueOfRaw(x, plan.X);
    mpq_class start(row);
    mpq_div_2exp(start.get_mpq_t(), start.get_mpq_t(), static_cast<mp_bitcnt_t>(record.a()));
    at += start;
    mpfr_set_q(u, at.get_mpq_t(), MPFR_RNDN);
    nomora_cache_test::evaluate(record.id, f, u);
    mpfr_sub(gap, m, f, MPFR_RNDN);
    if (mpfr_cmpabs(gap, limit) <= 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << config.name << " row " << row << " argument " << x.get_str() << " of "
                                         << plan.X.text() << ": model - f = " << mpfr_get_d(gap, MPFR_RNDN);
  }
};

class NomoraCacheModel : public ::testing::TestWithParam<std::string> {};

TEST_P(NomoraCacheModel, HornerModelWithinOneUnit) {
  const CacheFile& file = nomora_cache_test::installedFile(GetParam());
  for (const CacheRecord& r : file.records) {
    SCOPED_TRACE(file.name + " (" + std::to_string(r.key.inPrecision) + ", " + std::to_string(r.key.outPrecision) +
                 ", " + std::to_string(r.key.degree) + ")");
    const int a = r.a(), in = r.key.inPrecision;
    std::vector<long> rows;
    for (long s = 0; s < r.rows; ++s)
      if (nomora_cache_test::domainOf(r.id).grid || nomora_cache_test::meetsDomain(r.id, a, s)) rows.push_back(s);
    std::mt19937_64 random(static_cast<std::uint64_t>(in * 7 + r.key.outPrecision * 131 + r.key.degree));
    for (const auto& config : nomora_cache_test::configurationsOf(file, r)) {
      Checker checker(r, config);
      // The sine's grid rows serve their one argument only: no wider one.
      const bool grid = nomora_cache_test::domainOf(r.id).grid && a == in;
      for (int wider : {0, 8}) {
        if (grid && wider > 0) continue;
        // The argument of the configuration's reader: its top bit of weight
        // 2^-(ac + 1); this record's rows use the values below 2^-a.
        const Fmt x{in - config.ac + wider, in + wider, false};
        const std::optional<HornerPlan> plan = HornerPlan::make(x, config.formats);
        ASSERT_TRUE(plan.has_value());
        const int bits = in - a + wider; // the bits this record's arguments use
        const mpz_class top = (mpz_class(1) << bits) - 1;
        if (wider == 0 && in <= kEveryArgumentUpTo) {
          for (long row : rows)
            for (mpz_class v = 0; v <= top; ++v) ASSERT_TRUE(checker.check(*plan, row, v));
          continue;
        }
        std::vector<long> checked{rows.front(), rows.back()};
        for (int i = 0; i < 16; ++i) checked.push_back(rows[random() % rows.size()]);
        for (long row : checked) {
          ASSERT_TRUE(checker.check(*plan, row, 0));
          ASSERT_TRUE(checker.check(*plan, row, top));
          // The Chebyshev nodes of the segment, on the argument's grid.
          const int n = r.key.degree + 2;
          for (int j = 0; j < n; ++j) {
            mpfr_t node;
            mpfr_init2(node, 128);
            mpfr_const_pi(node, MPFR_RNDN);
            mpfr_mul_si(node, node, j, MPFR_RNDN);
            mpfr_div_si(node, node, n - 1, MPFR_RNDN);
            mpfr_cos(node, node, MPFR_RNDN);
            mpfr_ui_sub(node, 1, node, MPFR_RNDN);
            mpfr_mul_2si(node, node, bits - 1, MPFR_RNDN);
            mpz_class v;
            mpfr_get_z(v.get_mpz_t(), node, MPFR_RNDD);
            mpfr_clear(node);
            if (v > top) v = top;
            ASSERT_TRUE(checker.check(*plan, row, v));
          }
        }
        gmp_randclass bitsRandom(gmp_randinit_default);
        bitsRandom.seed(static_cast<unsigned long>(random()));
        for (int i = 0; i < 64; ++i) {
          const long row = rows[random() % rows.size()];
          ASSERT_TRUE(checker.check(*plan, row, bits > 0 ? bitsRandom.get_z_bits(bits) : mpz_class(0)));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NomoraCacheModel, ::testing::ValuesIn(nomora_cache_test::fileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.size() - 6);
                         });

} // namespace nomora_cache_model_test
