// The tests' own plan, Horner model, fixture reader and common formats.

#include "table_test_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core_table.h"
#include "vorsk/generator_types.h"
#include "ostrel_test_paths.h"

namespace nomora_test {

// Copies the three numbers and takes no ownership; the pointer must not be null.
Fmt Fmt::of(const vorsk::FixedPoint* format) { return Fmt{format->width(), format->fraction(), format->sign()}; }

std::string Fmt::text() const {
  return "(" + std::to_string(w) + "," + std::to_string(f) + "," + (s ? "s" : "u") + ")";
}

vorsk::FixedPoint* kitFormat(const Fmt& format) { return testFormat(format.w, format.f, format.s); }

std::vector<vorsk::FixedPoint*> kitFormats(const std::vector<Fmt>& formats) {
  std::vector<vorsk::FixedPoint*> out;
  for (const Fmt& f : formats) out.push_back(kitFormat(f));
  return out;
}

// Expects a raw value already within w bits, as nothing is masked here. In (4,1,s) raw 9 has bit 3
// set and becomes 9 - 16 = -7.
mpz_class decodeRaw(const mpz_class& raw, const Fmt& format) {
  mpz_class v = raw;
  if (format.s && format.w > 0 && mpz_tstbit(raw.get_mpz_t(), static_cast<mp_bitcnt_t>(format.w - 1))) {
    mpz_class top;
    mpz_ui_pow_ui(top.get_mpz_t(), 2, static_cast<unsigned long>(format.w));
    v -= top;
  }
  return v;
}

// Computes v * 2^-f; a negative f scales up, so v = 3 with f = -2 is 12.
mpq_class scaledValue(const mpz_class& v, int f) {
  mpq_class q(v);
  if (f >= 0)
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(f));
  else
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-f));
  return q;
}

mpq_class valueOfRaw(const mpz_class& raw, const Fmt& format) { return scaledValue(decodeRaw(raw, format), format.f); }

mpz_class rawOf(const mpz_class& v, int w) {
  mpz_class out;
  // The floor remainder is never negative, which makes it the two's complement pattern: -7 at
  // width 4 gives 9.
  mpz_fdiv_r_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  return out;
}

mpz_class encodeValue(const mpq_class& value, const Fmt& format) {
  mpq_class scaled = value;
  if (format.f >= 0)
    mpq_mul_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<mp_bitcnt_t>(format.f));
  else
    mpq_div_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<mp_bitcnt_t>(-format.f));
  // The fraction is canonical, so a denominator of 1 means exactly that the value lies on the
  // grid. In (4,1,s) -7/2 scales to -7 and passes, while 1/4 scales to 1/2 and throws.
  if (scaled.get_den() != 1) throw std::logic_error("value off the format's grid");
  const mpz_class v = scaled.get_num();
  // Must come before rawOf, which would wrap an outside value into the width without notice.
  if (v < minOf(format) || v > maxOf(format)) throw std::logic_error("value outside the format");
  return rawOf(v, format.w);
}

mpz_class minOf(const Fmt& format) {
  if (!format.s) return 0;
  mpz_class m;
  mpz_ui_pow_ui(m.get_mpz_t(), 2, static_cast<unsigned long>(format.w - 1));
  return -m;
}

mpz_class maxOf(const Fmt& format) {
  mpz_class m;
  mpz_ui_pow_ui(m.get_mpz_t(), 2, static_cast<unsigned long>(format.s ? format.w - 1 : format.w));
  return m - 1;
}

// Plans the evaluation from the highest coefficient down: ST[0] is the format of C[n], and stage j
// multiplies by x and adds C[n-j]. At least one coefficient is needed, since the last one starts
// the sum.
std::optional<HornerPlan> HornerPlan::make(const Fmt& x, const std::vector<Fmt>& coefficients) {
  HornerPlan p;
  p.X = x;
  p.C = coefficients;
  p.n = static_cast<int>(coefficients.size()) - 1;
  auto kit = [](const Fmt& f) { return std::make_unique<vorsk::FixedPoint>(f.w, f.f, f.s); };
  // Takes over the object a FixedPoint operation returns, copies its numbers and deletes it.
  auto own = [](vorsk::FixedPoint* f) {
    const Fmt out = Fmt::of(f);
    delete f;
    return out;
  };
  // Stage 0 has no product; placeholders at index 0 let all the lists be indexed by stage.
  p.drop.push_back(0);
  // x is cut to the width of the coefficient one stage earlier: 20 bits against a 12-bit
  // coefficient drop 8, and a narrower x drops none.
  for (int j = 1; j <= p.n; ++j)
    p.drop.push_back(std::max(0, x.w - coefficients[static_cast<std::size_t>(p.n - j + 1)].w));
  // One guard bit below the coefficient's last place, two in the final stage.
  for (int j = 0; j <= p.n; ++j) p.guard.push_back(j < p.n ? 1 : 2);
  p.XT.push_back({});
  p.PT.push_back({});
  p.PTT.push_back({});
  p.ST.push_back(coefficients[static_cast<std::size_t>(p.n)]);
  for (int j = 1; j <= p.n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    const Fmt& c = coefficients[static_cast<std::size_t>(p.n - j)];
    const Fmt xt = own(vorsk::FixedPoint::trunc(kit(x).get(), vorsk::FixedPoint::BIT, p.drop[J]));
    const Fmt pt = own(vorsk::FixedPoint::mul(kit(xt).get(), kit(p.ST[J - 1]).get()));
    const int position = -(c.f + p.guard[J]);
    // The top bit of the product weighs 2^(w-f-1), so the cut must not lie above it. With pt of
    // width 8 and fraction 14 the bound is -6: c.f = 4 and one guard bit give position -5, and
    // there is no plan.
    if (!(position < pt.w - pt.f)) return std::nullopt;
    const Fmt ptt = own(vorsk::FixedPoint::trunc(kit(pt).get(), vorsk::FixedPoint::POS, position));
    const Fmt st = own(vorsk::FixedPoint::add(kit(c).get(), kit(ptt).get()));
    p.XT.push_back(xt);
    p.PT.push_back(pt);
    p.PTT.push_back(ptt);
    p.ST.push_back(st);
  }
  return p;
}

namespace {

// mpz_sizeinbase reports 1 for zero, so zero is handled apart to need no bits.
int bits(const mpz_class& v) { return v <= 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)); }

// A right shift rounds toward minus infinity, like an arithmetic shift of two's complement: -5
// shifted right by one is -3.
mpz_class shifted(const mpz_class& v, int left) {
  mpz_class out;
  if (left >= 0)
    mpz_mul_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(left));
  else
    mpz_fdiv_q_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-left));
  return out;
}

} // namespace

Fmt exactSum(const Fmt& a, const Fmt& b) {
  const int F = std::max(a.f, b.f);
  // The smallest and largest sums on the finer of the two grids; the width follows from these
  // values, not from a fixed carry bit.
  const mpz_class lo = shifted(minOf(a), F - a.f) + shifted(minOf(b), F - b.f);
  const mpz_class hi = shifted(maxOf(a), F - a.f) + shifted(maxOf(b), F - b.f);
  const bool s = a.s || b.s;
  // A negative bound lo needs the bits of -lo - 1 plus a sign bit. (4,1,s) plus (3,0,u) spans -8
  // to 7 + 14 = 21 on the grid of 1/2, giving max(5, 3) + 1 = 6 bits.
  const int w = s ? 1 + std::max(bits(hi), bits(mpz_class(-lo - 1))) : std::max(1, bits(hi));
  return Fmt{w, F, s};
}

HornerResult hornerModel(const HornerPlan& plan, const mpz_class& xRaw, const std::vector<mpz_class>& aRaw,
                         bool rounding) {
  const mpz_class x = decodeRaw(xRaw, plan.X);
  HornerResult s{decodeRaw(aRaw[static_cast<std::size_t>(plan.n)], plan.C[static_cast<std::size_t>(plan.n)]),
                 plan.C[static_cast<std::size_t>(plan.n)]};
  for (int j = 1; j <= plan.n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    const Fmt& cf = plan.C[static_cast<std::size_t>(plan.n - j)];
    const mpz_class c = decodeRaw(aRaw[static_cast<std::size_t>(plan.n - j)], cf);
    // x without its low bits, the exact product, its top bits (floor).
    const mpz_class y = shifted(x, -plan.drop[J]);
    const Fmt yf = plan.XT[J];
    // Built from the running sum's own format, because with rounding that format can differ from
    // the planned ST; only the kept width comes from the plan.
    const Fmt pf{yf.w + s.format.w, yf.f + s.format.f, yf.s || s.format.s};
    const int keep = plan.PTT[J].w;
    const int cut = pf.w - keep;
    const mpz_class p = shifted(y * s.v, -cut);
    const Fmt ptf{keep, pf.f - cut, pf.s};
    // Without bits finer than the coefficient's last place there is nothing to round, so this case
    // adds as planned even when rounding is on.
    if (!rounding || ptf.f <= cf.f) {
      // The sum, exact, in the planned format.
      const Fmt st = plan.ST[J];
      s.v = shifted(c, st.f - cf.f) + shifted(p, st.f - ptf.f);
      s.format = st;
      continue;
    }
    // One unit of the product's last place below the coefficient, then
    // the sum without its last bit.
    const Fmt crf{cf.w - cf.f + ptf.f, ptf.f, cf.s};
    const Fmt tf = exactSum(crf, ptf);
    // With one extra fraction bit this rounds half up: c = 3 at f = 4 and p = 5 at f = 5 give 6 +
    // 1 + 5 = 12, then 6 at f = 4, where the exact sum was 5.5.
    const mpz_class t = shifted(c, ptf.f - cf.f) + 1 + p;
    s.v = shifted(t, -1);
    s.format = Fmt{tf.w - 1, tf.f - 1, tf.s};
  }
  return s;
}

bool stemAndNumber(const std::string& text, const std::string& stem) {
  // At least one character must follow the stem: for the stem "tab", "tab12" matches while "tab"
  // and "tab1x" do not.
  if (text.size() <= stem.size() || text.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string polycacheDirectory() { return (std::filesystem::path(ostrel_test::buildDir()) / "polycache").string(); }

FixtureTable readFixture(const std::string& fileName, const TabGenParams& request) {
  std::ifstream in(polycacheDirectory() + "/" + fileName);
  if (!in) throw std::runtime_error("no fixture " + fileName);
  std::string name;
  int key[3], rows;
  // Records follow one another with no length marks, so each is read in full, even one with
  // another key, to reach the next header. key[2] is the degree, hence degree + 1 formats and
  // columns.
  while (in >> name >> key[0] >> key[1] >> key[2] >> rows) {
    FixtureTable t;
    t.rows = rows;
    for (int i = 0; i <= key[2]; ++i) {
      Fmt f;
      int s = 0;
      in >> f.w >> f.f >> s;
      f.s = s != 0;
      t.formats.push_back(f);
    }
    t.raw.assign(static_cast<std::size_t>(key[2] + 1), {});
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i <= key[2]; ++i) {
        std::string digits;
        in >> digits;
        // The file goes row by row, while raw is indexed by coefficient first and row second.
        // Values are read as text because they may exceed a machine integer.
        t.raw[static_cast<std::size_t>(i)].push_back(mpz_class(digits, 10));
      }
    if (key[0] == request.inPrecision && key[1] == request.outPrecision && key[2] == request.degree) return t;
  }
  throw std::runtime_error("no table of the request in " + fileName);
}

// The narrowest format that holds every given one. (4,1,s) and (3,0,u) have top bits 2 and 2 + 1 =
// 3 and lowest bit -1, giving (5,1,s). The list must not be empty, or the starting bounds would
// form the width.
Fmt commonFormat(const std::vector<Fmt>& formats) {
  bool anySigned = false;
  int top = -1000000, low = 1000000;
  for (const Fmt& f : formats) anySigned |= f.s;
  for (const Fmt& f : formats) {
    // One more bit above an unsigned top bit when the result is signed.
    top = std::max(top, f.w - f.f - 1 + (anySigned && !f.s ? 1 : 0));
    low = std::min(low, -f.f);
  }
  return Fmt{top - low + 1, -low, anySigned};
}

CacheFixture::CacheFixture(std::string name, const std::string& text) : m_name(std::move(name)) {
  std::filesystem::create_directories(polycacheDirectory());
  // Uses m_name because name has been moved from. Binary mode keeps the newlines as they are in
  // the text.
  std::ofstream out(polycacheDirectory() + "/" + m_name, std::ios::binary);
  out << text;
  // The stream state also shows a failed open, so one check covers both steps.
  if (!out) throw std::runtime_error("cannot write " + m_name);
}

CacheFixture::~CacheFixture() {
  // The error_code overload reports a failure instead of throwing, which a destructor must not do;
  // a file already gone does no harm.
  std::error_code ignored;
  std::filesystem::remove(polycacheDirectory() + "/" + m_name, ignored);
}

// Writes the layout readFixture reads. The name must hold no white space, and each row needs
// degree + 1 values, one per format, or the reader loses its place. Rows come first here, unlike
// in FixtureTable::raw.
std::string cacheRecord(const std::string& name, const TabGenParams& key, const std::vector<Fmt>& formats,
                        const std::vector<std::vector<mpz_class>>& rows) {
  std::ostringstream out;
  out << name << " " << key.inPrecision << " " << key.outPrecision << " " << key.degree << "\n" << rows.size() << "\n";
  for (std::size_t i = 0; i < formats.size(); ++i)
    out << (i ? " " : "") << formats[i].w << " " << formats[i].f << " " << (formats[i].s ? 1 : 0);
  out << "\n";
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out << (i ? " " : "") << row[i].get_str();
    out << "\n";
  }
  return out.str();
}

} // namespace nomora_test
