// The tests' own reading of the cache files and the generator's tables,
// their functions and their truncation bound.

#include "cache_test_support.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core_table.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "vorsk/generator_types.h"
#include "ostrel_test_paths.h"

namespace nomora_cache_test {

namespace {

// Reads the whole file in one go, in binary mode so that the bytes reach the caller unconverted. A
// file that can't be opened throws with its path, while an empty one yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads a run of whitespace-separated records. Each has a header of id, two precisions, degree and
// row count, then degree + 1 formats, then one integer per coefficient for each row. With degree 2
// and 4 rows, that is 3 formats of three numbers followed by 12 integers. The loop ends at the
// first header that doesn't parse, which is also how the end of the text is met.
CacheFile parseFile(const std::string& name) {
  CacheFile f;
  f.name = name;
  f.text = slurp(nomora_test::polycacheDirectory() + "/" + name);
  std::istringstream in(f.text);
  CacheRecord r;
  while (in >> r.id >> r.key.inPrecision >> r.key.outPrecision >> r.key.degree >> r.rows) {
    // r is reused from record to record, so its lists must be emptied or the formats and rows of
    // the previous record would pile up in front.
    r.formats.clear();
    r.raw.clear();
    for (int k = 0; k <= r.key.degree; ++k) {
      Fmt fmt;
      int s = 0;
      in >> fmt.w >> fmt.f >> s;
      fmt.s = s != 0;
      r.formats.push_back(fmt);
    }
    for (int row = 0; row < r.rows; ++row) {
      std::vector<mpz_class> values;
      for (int k = 0; k <= r.key.degree; ++k) {
        std::string digits;
        in >> digits;
        // The constructor throws std::invalid_argument for text that isn't a decimal integer. A
        // record cut short leaves digits empty and so ends here instead of yielding zeros.
        values.emplace_back(digits, 10);
      }
      r.raw.push_back(std::move(values));
    }
    f.records.push_back(r);
  }
  return f;
}

// Turns "6/4" into 3/2. GMP compares rationals correctly only in lowest terms, hence the
// canonicalize call; the denominator must not be zero.
mpq_class fraction(const std::string& text) {
  mpq_class q(text, 10);
  q.canonicalize();
  return q;
}

// Splits on tabs and drops blank lines and lines starting with '#'. Two tabs in a row give an
// empty field, but a tab at the end of a line adds none. Callers use at(), so a row with too few
// columns throws.
std::vector<std::vector<std::string>> tsv(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Ends in a slash, so file names are appended directly.
const std::string kTools = ostrel_test::sourceDir() + "/tools/polycachegen/";

} // namespace

// Finds the smallest a with 2^a >= rows, which is the exact logarithm when the count is a power of
// two: 128 rows give 7. Counts of 0 and 1 both give 0.
int CacheRecord::a() const {
  int a = 0;
  while ((1L << a) < rows) ++a;
  return a;
}

// Returns the first record with an equal key, or null. The pointer leads into records and lasts
// only while that vector is unchanged.
const CacheRecord* CacheFile::find(const TabGenParams& key) const {
  for (const CacheRecord& r : records)
    if (r.key == key) return &r;
  return nullptr;
}

// Each name without its ".cache" ending is an id that evaluate() accepts, so a new entry here
// needs a branch there too.
const std::vector<std::string>& fileNames() {
  static const std::vector<std::string> names{
      "sinpixo2o2x.cache",   "arctanxox.cache",     "arcsinxo2x.cache",    "arcsinx.cache",      "arccosxo2.cache",
      "inverse.cache",       "inv1o1pX.cache",      "sin.cache",           "sqrt1pxo2.cache",    "sqrt2p2xo2.cache",
      "recipSqrtOdd.cache",  "recipSqrtEven.cache", "log1pxox.cache",      "log1pxo2oxm1.cache", "log21pxo2x.cache",
      "log21pxo2oxm1.cache", "tlog101pxox.cache",   "tlog101pxo2ox.cache", "eatxo2.cache",       "eatxm1o2x.cache",
      "eatmxm1omx.cache",    "twoatxo2.cache",      "tenatxo2o2.cache",    "cbrt1pxo2.cache",    "cbrt2p2xo2.cache",
      "cbrt4p4xo2.cache"};
  return names;
}

// Parses on the first call and keeps the result until the program ends, so references and record
// pointers taken from it stay valid. If a file fails to parse, the exception leaves the static
// uninitialized and the next call tries again.
const std::vector<CacheFile>& installedFiles() {
  static const std::vector<CacheFile> files = [] {
    std::vector<CacheFile> out;
    for (const std::string& name : fileNames()) out.push_back(parseFile(name));
    return out;
  }();
  return files;
}

// The name includes the ".cache" ending; an unknown one throws, so callers need no null check.
const CacheFile& installedFile(const std::string& name) {
  for (const CacheFile& f : installedFiles())
    if (f.name == name) return f;
  throw std::runtime_error("no installed file " + name);
}

// Columns are id, the three key numbers, a comma-separated list of constraints and the requester.
// The item "gt:1/2" sets lower to 1/2 and lowerStrict to true, and "-" stands for no constraint.
const std::vector<ManifestRow>& manifest() {
  static const std::vector<ManifestRow> rows = [] {
    std::vector<ManifestRow> out;
    for (const std::vector<std::string>& f : tsv(kTools + "manifest.tsv")) {
      ManifestRow r;
      r.id = f.at(0);
      r.key = {std::stoi(f.at(1)), std::stoi(f.at(2)), std::stoi(f.at(3))};
      std::istringstream items(f.at(4));
      for (std::string item; std::getline(items, item, ',');) {
        if (item == "-") continue;
        if (item == "onesided") {
          r.oneSided = true;
        } else if (item.rfind("exact:", 0) == 0) {
          // Six characters are the length of "exact:". What follows is split at its first colon,
          // so "exact:0:1/2" adds the pair (0, 1/2).
          const std::string rest = item.substr(6);
          const std::size_t colon = rest.find(':');
          r.exact.emplace_back(fraction(rest.substr(0, colon)), fraction(rest.substr(colon + 1)));
        } else {
          const std::string kind = item.substr(0, 2);
          const mpq_class v = fraction(item.substr(3));
          if (kind == "ge" || kind == "gt") {
            r.lower = v;
            r.lowerStrict = kind == "gt";
          } else {
            // Reached by every kind other than ge and gt, with only lt making the bound strict.
            r.upper = v;
            r.upperStrict = kind == "lt";
          }
        }
      }
      r.requestedBy = f.at(5);
      out.push_back(r);
    }
    return out;
  }();
  return rows;
}

// Only neighbouring rows with the same name are joined, so the members of a group must stand
// together in the table; a name that returns later would start a second group.
const std::vector<Group>& groups() {
  static const std::vector<Group> out = [] {
    std::vector<Group> gs;
    for (const std::vector<std::string>& f : tsv(kTools + "groups.tsv")) {
      if (gs.empty() || gs.back().name != f.at(0)) gs.push_back(Group{f.at(0), {}});
      gs.back().members.push_back(
          GroupMember{f.at(1), {std::stoi(f.at(2)), std::stoi(f.at(3)), std::stoi(f.at(4))}, std::stoi(f.at(5))});
    }
    return gs;
  }();
  return out;
}

// Selects the formula by id and rounds into out once, at the end. Since u is not read after that,
// out and u may be the same number.
void evaluate(const std::string& id, mpfr_ptr out, mpfr_srcptr u) {
  // 32 bits more than asked, the limits where the quotients are 0/0.
  const mpfr_prec_t p = mpfr_get_prec(out) + 32;
  mpfr_t x, y, l;
  mpfr_inits2(p, x, y, l, static_cast<mpfr_ptr>(nullptr));
  const bool zero = mpfr_zero_p(u) != 0;
  const bool one = mpfr_cmp_ui(u, 1) == 0;
  // Leaves ln b in l. Any base other than 2 and 10 gives 1, so dividing by l then keeps the
  // natural logarithm.
  auto logBase = [&](unsigned b) {
    if (b == 2)
      mpfr_const_log2(l, MPFR_RNDN);
    else if (b == 10)
      mpfr_log_ui(l, 10, MPFR_RNDN);
    else
      mpfr_set_ui(l, 1, MPFR_RNDN);
  };
  if (id == "sinpixo2o2x") {
    mpfr_const_pi(x, MPFR_RNDN);
    // sin(pi u / 2) / (2u) tends to pi/4 at 0; at u = 1 the other branch gives 1/2.
    if (zero) {
      mpfr_div_ui(y, x, 4, MPFR_RNDN);
    } else {
      mpfr_mul(x, x, u, MPFR_RNDN);
      mpfr_div_ui(x, x, 2, MPFR_RNDN);
      mpfr_sin(y, x, MPFR_RNDN);
      mpfr_div(y, y, u, MPFR_RNDN);
      mpfr_div_ui(y, y, 2, MPFR_RNDN);
    }
  } else if (id == "arctanxox") {
    if (zero)
      mpfr_set_ui(y, 1, MPFR_RNDN);
    else {
      mpfr_atan(y, u, MPFR_RNDN);
      mpfr_div(y, y, u, MPFR_RNDN);
    }
  } else if (id == "arcsinxo2x") {
    if (zero)
      mpfr_set_d(y, 0.5, MPFR_RNDN);
    else {
      mpfr_asin(y, u, MPFR_RNDN);
      mpfr_div(y, y, u, MPFR_RNDN);
      mpfr_div_ui(y, y, 2, MPFR_RNDN);
    }
  } else if (id == "arcsinx") {
    mpfr_asin(y, u, MPFR_RNDN);
  } else if (id == "arccosxo2") {
    mpfr_acos(y, u, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else if (id == "inverse" || id == "inv1o1pX") {
    mpfr_add_ui(x, u, 1, MPFR_RNDN);
    mpfr_ui_div(y, 1, x, MPFR_RNDN);
  } else if (id == "sin") {
    mpfr_sin(y, u, MPFR_RNDN);
  } else if (id == "sqrt1pxo2" || id == "sqrt2p2xo2") {
    mpfr_add_ui(x, u, 1, MPFR_RNDN);
    if (id == "sqrt2p2xo2") mpfr_mul_ui(x, x, 2, MPFR_RNDN);
    mpfr_sqrt(y, x, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else if (id == "recipSqrtOdd" || id == "recipSqrtEven") {
    mpfr_add_ui(x, u, 1, MPFR_RNDN);
    if (id == "recipSqrtOdd") mpfr_mul_ui(x, x, 2, MPFR_RNDN);
    mpfr_sqrt(x, x, MPFR_RNDN);
    mpfr_ui_div(y, 1, x, MPFR_RNDN);
  } else if (id == "log1pxox" || id == "log21pxo2x" || id == "tlog101pxox") {
    // log_b(1 + u) / (c u) with c = 2 for log2, else 1; the limit 1/(c ln b).
    const unsigned b = id == "log21pxo2x" ? 2 : id == "tlog101pxox" ? 10 : 0;
    const unsigned c = id == "log21pxo2x" ? 2 : 1;
    logBase(b);
    if (zero) {
      mpfr_ui_div(y, 1, l, MPFR_RNDN);
    } else {
      // log1p keeps the low bits of a small u, which forming 1 + u first would round away.
      mpfr_log1p(y, u, MPFR_RNDN);
      mpfr_div(y, y, l, MPFR_RNDN);
      mpfr_div(y, y, u, MPFR_RNDN);
    }
    // Stands after both branches so that the limit is divided by c as well: log21pxo2x at 0 gives
    // 1/(2 ln 2).
    mpfr_div_ui(y, y, c, MPFR_RNDN);
  } else if (id == "log1pxo2oxm1" || id == "log21pxo2oxm1" || id == "tlog101pxo2ox") {
    // log_b((1 + u) / 2) / (u - 1); the limit 1/(2 ln b) at u = 1.
    const unsigned b = id == "log21pxo2oxm1" ? 2 : id == "tlog101pxo2ox" ? 10 : 0;
    logBase(b);
    if (one) {
      mpfr_ui_div(y, 1, l, MPFR_RNDN);
      mpfr_div_ui(y, y, 2, MPFR_RNDN);
    } else {
      // (1 + u) / 2 equals 1 + (u - 1) / 2, so log1p of (u - 1) / 2 avoids cancellation close to u
      // = 1. At u = 0 the natural form is ln(1/2) / -1 = ln 2.
      mpfr_sub_ui(x, u, 1, MPFR_RNDN);
      mpfr_div_ui(y, x, 2, MPFR_RNDN);
      mpfr_log1p(y, y, MPFR_RNDN);
      mpfr_div(y, y, l, MPFR_RNDN);
      mpfr_div(y, y, x, MPFR_RNDN);
    }
  } else if (id == "eatxo2") {
    mpfr_exp(y, u, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else if (id == "eatxm1o2x") {
    if (zero)
      mpfr_set_d(y, 0.5, MPFR_RNDN);
    else {
      mpfr_expm1(y, u, MPFR_RNDN);
      mpfr_div(y, y, u, MPFR_RNDN);
      mpfr_div_ui(y, y, 2, MPFR_RNDN);
    }
  } else if (id == "eatmxm1omx") {
    if (zero)
      mpfr_set_ui(y, 1, MPFR_RNDN);
    else {
      // With x = -u this is (e^x - 1) / x, which equals (1 - e^-u) / u and is about 0.632 at u =
      // 1.
      mpfr_neg(x, u, MPFR_RNDN);
      mpfr_expm1(y, x, MPFR_RNDN);
      mpfr_div(y, y, x, MPFR_RNDN);
    }
  } else if (id == "twoatxo2") {
    mpfr_exp2(y, u, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else if (id == "tenatxo2o2") {
    mpfr_div_ui(x, u, 2, MPFR_RNDN);
    mpfr_exp10(y, x, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else if (id == "cbrt1pxo2" || id == "cbrt2p2xo2" || id == "cbrt4p4xo2") {
    mpfr_add_ui(x, u, 1, MPFR_RNDN);
    // The factor scales 1 + u under the root; with 4 and u = 1 the result is cbrt(8) / 2 = 1.
    mpfr_mul_ui(x, x, id == "cbrt1pxo2" ? 1 : id == "cbrt2p2xo2" ? 2 : 4, MPFR_RNDN);
    mpfr_cbrt(y, x, MPFR_RNDN);
    mpfr_div_ui(y, y, 2, MPFR_RNDN);
  } else {
    // The mpfr_t variables have no destructor, so they must be cleared by hand before the throw.
    mpfr_clears(x, y, l, static_cast<mpfr_ptr>(nullptr));
    throw std::runtime_error("no function " + id);
  }
  mpfr_set(out, y, MPFR_RNDN);
  mpfr_clears(x, y, l, static_cast<mpfr_ptr>(nullptr));
}

Domain domainOf(const std::string& id) {
  Domain d;
  if (id == "arcsinxo2x" || id == "arcsinx") {
    d.upper = mpq_class(1, 2);
    d.closed = true;
  } else if (id == "arccosxo2") {
    d.upper = mpq_class(1, 2);
  } else if (id == "sin") {
    d.grid = true;
  }
  return d;
}

// Only the start r / 2^a of the segment is compared with the upper end. With a = 7, row 64 starts
// at 1/2: it counts for arcsinx, whose domain is closed, but not for arccosxo2.
bool meetsDomain(const std::string& id, int a, long r) {
  const Domain d = domainOf(id);
  mpq_class start(r);
  mpq_div_2exp(start.get_mpq_t(), start.get_mpq_t(), static_cast<mp_bitcnt_t>(a));
  return d.closed ? start <= d.upper : start < d.upper;
}

std::vector<Configuration> configurationsOf(const CacheFile& file, const CacheRecord& record) {
  std::vector<Configuration> out{{"own", record.formats, record.a()}};
  for (const Group& g : groups()) {
    bool member = false;
    for (const GroupMember& m : g.members) member |= m.id == record.id && m.key == record.key;
    if (!member) continue;
    // The large ac is only a starting value for the minimum taken over the members below.
    Configuration c{g.name, {}, 1 << 20};
    std::vector<const CacheRecord*> records;
    for (const GroupMember& m : g.members) {
      const CacheRecord* r = installedFile(m.id + ".cache").find(m.key);
      if (!r) throw std::runtime_error("group " + g.name + " names a missing record");
      records.push_back(r);
      c.ac = std::min(c.ac, r->a());
    }
    for (std::size_t k = 0; k < record.formats.size(); ++k) {
      std::vector<Fmt> each;
      // at() throws if another member has fewer coefficients than record, so a group is expected
      // to share one degree.
      for (const CacheRecord* r : records) each.push_back(r->formats.at(k));
      c.formats.push_back(nomora_test::commonFormat(each));
    }
    out.push_back(c);
  }
  (void)file;
  return out;
}

// Adds up, for each Horner step j, the error of cutting the argument and of cutting the product.
// Every operation rounds up, so out can't fall below the exact sum. The formats start with the
// constant term and must not be empty; with a single one the loop is skipped and the bound is 0.
void truncationBound(const std::vector<Fmt>& formats, int ac, mpfr_ptr out) {
  const int n = static_cast<int>(formats.size()) - 1;
  int widest = 0;
  for (const Fmt& f : formats) widest = std::max(widest, f.w);
  // An argument wider than every coefficient, its top bit of weight
  // 2^-(ac + 1).
  const Fmt x{widest + 1, ac + widest + 1, false};
  const DMFxPPolynomialEvaluator e(nomora_test::kitFormat(x), nomora_test::kitFormats(formats));
  mpfr_t total, term, part;
  mpfr_inits2(2048, total, term, part, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(total, 1);
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    // Argument bits dropped below the sum that step j multiplies.
    mpfr_set(term, e.m_sumFormats[J - 1]->magnitude(), MPFR_RNDU);
    // The argument lies below 2^-ac and keeps as many bits as the previous coefficient is wide, so
    // what is dropped is below 2^-(ac + w). For ac = 7 and w = 20 that is 2^-27.
    mpfr_mul_2si(term, term, -(ac + formats[static_cast<std::size_t>(n - j + 1)].w), MPFR_RNDU);
    // The product cut below the coefficient plus its guard bits.
    if (e.m_truncProductFormats[J]->fraction() < e.m_productFormats[J]->fraction()) {
      mpfr_set_ui_2exp(part, 1, -(formats[static_cast<std::size_t>(n - j)].f + e.m_guardBits[J]), MPFR_RNDU);
      mpfr_add(term, term, part, MPFR_RNDU);
    }
    // Carried through the later steps, each multiplying by less than 2^-ac.
    mpfr_mul_2si(term, term, -static_cast<long>(ac) * (n - j), MPFR_RNDU);
    mpfr_add(total, total, term, MPFR_RNDU);
  }
  mpfr_set(out, total, MPFR_RNDU);
  mpfr_clears(total, term, part, static_cast<mpfr_ptr>(nullptr));
}

// Neither index is checked, so row and k must lie within the record.
mpq_class coefficientValue(const CacheRecord& record, long row, int k) {
  return nomora_test::valueOfRaw(record.raw[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)],
                                 record.formats[static_cast<std::size_t>(k)]);
}

} // namespace nomora_cache_test
