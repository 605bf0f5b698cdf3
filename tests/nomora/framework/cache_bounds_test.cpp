// The accuracy rule of every record, checked by the test's own oracle: the
// functions coded again, 97 (d + 2) seeded sample points per segment and a
// golden-section search at each local extremum. Per segment of a record:
// its largest error plus the truncation bound T of each configuration it is
// read in stays within (1 - 2^-6) 2^-outPrecision; its value ranges hold for
// P -+ T, its exact values exactly, and one-sided rows lie above the
// function by at least T and by less than 2^-(inPrecision + 1) - T.
//
// Every segment of the records with inPrecision up to 17 is checked, and
// the first, the last and 16 seeded segments of the others (every segment
// of every record with OSTREL_POLYCACHE_FULL).

#include <gtest/gtest.h>

#include <random>

#include "cache_test_support.h"

namespace nomora_cache_bounds_test {

using nomora_cache_test::CacheFile;
using nomora_cache_test::CacheRecord;

#ifdef OSTREL_POLYCACHE_FULL
constexpr bool kEverySegment = true;
#else
constexpr bool kEverySegment = false;
#endif

// MPFR numbers of one precision, freed together.
class Numbers {
public:
  Numbers(mpfr_prec_t p, int count) : m_values(static_cast<std::size_t>(count)) {
    for (auto& v : m_values) mpfr_init2(v, p);
  }
  ~Numbers() {
    for (auto& v : m_values) mpfr_clear(v);
  }
  Numbers(const Numbers&) = delete;
  Numbers& operator=(const Numbers&) = delete;
  mpfr_ptr operator[](int i) { return m_values[static_cast<std::size_t>(i)]; }

private:
  std::vector<mpfr_t> m_values;
};

// One segment of a record: P(t) and f(r 2^-a + t) for t in [0, 2^-a].
class Segment {
public:
  Segment(const CacheRecord& record, long r)
      : m_id(record.id), m_a(record.a()), m_r(r), m_p(record.key.outPrecision + 40), m_c(m_p, record.key.degree + 1),
        m_s(m_p + 80, 3) {
    for (int k = 0; k <= record.key.degree; ++k) {
      const mpq_class v = nomora_cache_test::coefficientValue(record, r, k);
      mpfr_set_q(m_c[k], v.get_mpq_t(), MPFR_RNDN);
    }
    m_degree = record.key.degree;
  }

  void polynomial(mpfr_ptr out, mpfr_srcptr t) {
    mpfr_set(out, m_c[m_degree], MPFR_RNDN);
    for (int k = m_degree - 1; k >= 0; --k) mpfr_fma(out, out, t, m_c[k], MPFR_RNDN);
  }

  // e(t) = P(t) - f(u).
  void error(mpfr_ptr out, mpfr_srcptr t) {
    mpfr_set_si_2exp(m_s[0], m_r, -m_a, MPFR_RNDN);
    mpfr_add(m_s[0], m_s[0], t, MPFR_RNDN); // exact
    mpfr_set_prec(m_s[1], m_p);
    nomora_cache_test::evaluate(m_id, m_s[1], m_s[0]);
    polynomial(out, t);
    mpfr_sub(out, out, m_s[1], MPFR_RNDN);
  }

  mpfr_prec_t precision() const { return m_p; }
  int a() const { return m_a; }

private:
  std::string m_id;
  int m_a;
  long m_r;
  mpfr_prec_t m_p;
  int m_degree = 0;
  Numbers m_c;
  Numbers m_s;
};

// The extremes of g on [0, 2^-a]: seeded samples and both ends, then every
// local extremum refined by golden-section search between its neighbours.
template <class G>
void extremes(G&& g, int a, int samples, std::mt19937_64& random, mpfr_prec_t p, mpfr_ptr low, mpfr_ptr high) {
  std::vector<std::uint64_t> points{0, ~std::uint64_t{0}};
  for (int i = 0; i < samples; ++i) points.push_back(random());
  std::sort(points.begin(), points.end());
  const std::size_t n = points.size();
  Numbers t(p, static_cast<int>(n)), v(p, static_cast<int>(n)), w(p, 6);
  for (std::size_t i = 0; i < n; ++i) {
    // t = (point / 2^64) 2^-a, the last point the segment's end itself.
    if (i + 1 == n)
      mpfr_set_ui_2exp(t[static_cast<int>(i)], 1, -a, MPFR_RNDN);
    else
      mpfr_set_ui_2exp(t[static_cast<int>(i)], points[i], -(64 + a), MPFR_RNDN);
    g(v[static_cast<int>(i)], t[static_cast<int>(i)]);
  }
  mpfr_set(low, v[0], MPFR_RNDN);
  mpfr_set(high, v[0], MPFR_RNDN);
  for (std::size_t i = 0; i < n; ++i) {
    mpfr_min(low, low, v[static_cast<int>(i)], MPFR_RNDN);
    mpfr_max(high, high, v[static_cast<int>(i)], MPFR_RNDN);
  }
  mpfr_ptr lo = w[0], hi = w[1], c = w[2], d = w[3], vc = w[4], vd = w[5];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const int I = static_cast<int>(i);
    for (int sense : {1, -1}) { // a maximum, then a minimum
      const bool peak = sense > 0 ? mpfr_cmp(v[I], v[I - 1]) >= 0 && mpfr_cmp(v[I], v[I + 1]) >= 0
                                  : mpfr_cmp(v[I], v[I - 1]) <= 0 && mpfr_cmp(v[I], v[I + 1]) <= 0;
      if (!peak) continue;
      mpfr_set(lo, t[I - 1], MPFR_RNDN);
      mpfr_set(hi, t[I + 1], MPFR_RNDN);
      for (int step = 0; step < 30; ++step) {
        // c and d at 0.382 and 0.618 of [lo, hi].
        mpfr_sub(c, hi, lo, MPFR_RNDN);
        mpfr_mul_d(c, c, 0.381966011250105, MPFR_RNDN);
        mpfr_sub(d, hi, c, MPFR_RNDN);
        mpfr_add(c, lo, c, MPFR_RNDN);
        g(vc, c);
        g(vd, d);
        mpfr_min(low, low, vc, MPFR_RNDN);
        mpfr_max(high, high, vc, MPFR_RNDN);
        mpfr_min(low, low, vd, MPFR_RNDN);
        mpfr_max(high, high, vd, MPFR_RNDN);
        const int better = mpfr_cmp(vc, vd) * sense;
        if (better > 0)
          mpfr_set(hi, d, MPFR_RNDN);
        else
          mpfr_set(lo, c, MPFR_RNDN);
      }
    }
  }
}

// The records of a file and the segments each checks.
std::vector<long> checkedSegments(const CacheRecord& r) {
  std::vector<long> inside;
  for (long s = 0; s < r.rows; ++s)
    if (nomora_cache_test::domainOf(r.id).grid || nomora_cache_test::meetsDomain(r.id, r.a(), s)) inside.push_back(s);
  if (kEverySegment || r.key.inPrecision <= 17 || inside.size() <= 18) return inside;
  std::mt19937_64 random(
      static_cast<std::uint64_t>(r.key.inPrecision * 1000003 + r.key.outPrecision * 101 + r.key.degree));
  std::vector<long> out{inside.front(), inside.back()};
  for (int i = 0; i < 16; ++i) out.push_back(inside[random() % inside.size()]);
  return out;
}

class NomoraCacheBounds : public ::testing::TestWithParam<std::string> {};

TEST_P(NomoraCacheBounds, EverySegmentMeetsTheRule) {
  const CacheFile& file = nomora_cache_test::installedFile(GetParam());
  const std::string id = file.name.substr(0, file.name.size() - 6);
  for (const CacheRecord& r : file.records) {
    const nomora_cache_test::ManifestRow* row = nullptr;
    for (const auto& m : nomora_cache_test::manifest())
      if (m.id == id && m.key == r.key) row = &m;
    ASSERT_NE(row, nullptr);
    const std::string what = file.name + " (" + std::to_string(r.key.inPrecision) + ", " +
                             std::to_string(r.key.outPrecision) + ", " + std::to_string(r.key.degree) + ")";
    const mpfr_prec_t p = r.key.outPrecision + 40;
    Numbers n(2048, 6);
    mpfr_ptr T = n[0], budget = n[1], x = n[2], y = n[3], lowE = n[4], highE = n[5];
    // The largest T over the configurations the record is read in.
    mpfr_set_zero(T, 1);
    for (const auto& config : nomora_cache_test::configurationsOf(file, r)) {
      nomora_cache_test::truncationBound(config.formats, config.ac, x);
      mpfr_max(T, T, x, MPFR_RNDU);
    }
    mpfr_set_ui_2exp(budget, 63, -(r.key.outPrecision + 6), MPFR_RNDN);
    const bool grid = nomora_cache_test::domainOf(id).grid && r.a() == r.key.inPrecision;
    for (long s : checkedSegments(r)) {
      SCOPED_TRACE(what + " segment " + std::to_string(s));
      Segment seg(r, s);
      Numbers m(p, 2);
      mpfr_ptr pLow = m[0], pHigh = m[1];
      if (grid) {
        // The sine's one argument of the row: P = c_0, exact.
        Numbers z(p, 1);
        mpfr_set_zero(z[0], 1);
        seg.error(lowE, z[0]);
        mpfr_set(highE, lowE, MPFR_RNDN);
        seg.polynomial(pLow, z[0]);
        mpfr_set(pHigh, pLow, MPFR_RNDN);
        mpfr_set_zero(T, 1);
      } else {
        std::mt19937_64 random(static_cast<std::uint64_t>(s) * 7919 + static_cast<std::uint64_t>(r.key.outPrecision));
        const int samples = 97 * (r.key.degree + 2);
        extremes([&seg](mpfr_ptr out, mpfr_srcptr t) { seg.error(out, t); }, r.a(), samples, random, p, lowE, highE);
        extremes([&seg](mpfr_ptr out, mpfr_srcptr t) { seg.polynomial(out, t); }, r.a(), samples, random, p, pLow,
                 pHigh);
      }
      // The rule: the largest error and T within the budget.
      mpfr_neg(x, lowE, MPFR_RNDU);
      mpfr_max(x, x, highE, MPFR_RNDU);
      mpfr_add(x, x, T, MPFR_RNDU);
      ASSERT_LE(mpfr_cmp(x, budget), 0) << "error + T = " << mpfr_get_d(x, MPFR_RNDN) << " above "
                                        << mpfr_get_d(budget, MPFR_RNDN);
      // Value ranges for P -+ T.
      if (row->lower) {
        mpfr_sub(y, pLow, T, MPFR_RNDD);
        const int c = mpfr_cmp_q(y, row->lower->get_mpq_t());
        EXPECT_TRUE(row->lowerStrict ? c > 0 : c >= 0) << "P - T below its lower bound";
      }
      if (row->upper) {
        mpfr_add(y, pHigh, T, MPFR_RNDU);
        const int c = mpfr_cmp_q(y, row->upper->get_mpq_t());
        EXPECT_TRUE(row->upperStrict ? c < 0 : c <= 0) << "P + T above its upper bound";
      }
      // Exact values at the segments' starts.
      for (const auto& [u0, value] : row->exact) {
        mpq_class start(s);
        mpq_div_2exp(start.get_mpq_t(), start.get_mpq_t(), static_cast<mp_bitcnt_t>(r.a()));
        if (start == u0) {
          EXPECT_EQ(nomora_cache_test::coefficientValue(r, s, 0), value);
        }
      }
      // One-sided rows: f <= P - T and P + T < f + 2^-(in + 1).
      if (row->oneSided) {
        EXPECT_GE(mpfr_cmp(lowE, T), 0) << "P - T below the function";
        mpfr_add(y, highE, T, MPFR_RNDU);
        mpfr_set_ui_2exp(x, 1, -(r.key.inPrecision + 1), MPFR_RNDN);
        EXPECT_LT(mpfr_cmp(y, x), 0) << "P + T too far above the function";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NomoraCacheBounds, ::testing::ValuesIn(nomora_cache_test::fileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.size() - 6);
                         });

} // namespace nomora_cache_bounds_test
