#pragma once
// What the tests of the polynomial evaluator and the coefficient-table
// generator compute on their own: the evaluator's plan from the kit's
// format operations, an exact Horner model on GMP integers, the reading of
// the fixture cache files, the common format of stacked files, and cache
// files written for one test into the build tree's "polycache" directory.

#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/format.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace vorsk {
class FixedPoint;
}

namespace nomora_test {

// A fixed-point format (w, f, s): V in w bits stands for V * 2^-f.
struct Fmt {
  int w = 0;
  int f = 0;
  bool s = false;

  bool operator==(const Fmt&) const = default;
  static Fmt of(const vorsk::FixedPoint* format);
  mqx::Format layer() const { return mqx::Format::fixed(w, f, s); }
  std::string text() const;
};

// The format as a kit format that lives as long as the test program.
vorsk::FixedPoint* kitFormat(const Fmt& format);
std::vector<vorsk::FixedPoint*> kitFormats(const std::vector<Fmt>& formats);

// The integer a raw pattern of the format stands for, and its value.
mpz_class decodeRaw(const mpz_class& raw, const Fmt& format);
mpq_class valueOfRaw(const mpz_class& raw, const Fmt& format);
// V * 2^-f.
mpq_class scaledValue(const mpz_class& v, int f);
// The raw pattern of V in w bits (two's complement).
mpz_class rawOf(const mpz_class& v, int w);
// The raw pattern of the value in the format; the value must lie on its grid.
mpz_class encodeValue(const mpq_class& value, const Fmt& format);
// The smallest and largest integer of the format.
mpz_class minOf(const Fmt& format);
mpz_class maxOf(const Fmt& format);

// The evaluator's plan as the tests compute it with the kit's format
// operations. Index j is the Horner step; XT, PT and PTT are unused at 0.
struct HornerPlan {
  Fmt X;
  std::vector<Fmt> C;
  int n = 0;
  std::vector<int> drop, guard;
  std::vector<Fmt> XT, PT, PTT, ST;

  // Empty when the kit's trunc would refuse a cut position.
  static std::optional<HornerPlan> make(const Fmt& x, const std::vector<Fmt>& coefficients);
};

// The evaluator's value on raw inputs: x without its dropped bits, each
// product exact and floored at the kept bits, each sum exact. With rounding,
// a step whose product has bits below the coefficient's last bit adds one
// unit of the product's last place and drops it again (the rounding
// branch). The result and its format.
struct HornerResult {
  mpz_class v;
  Fmt format;
  mpq_class value() const { return scaledValue(v, format.f); }
};
HornerResult hornerModel(const HornerPlan& plan, const mpz_class& xRaw, const std::vector<mpz_class>& aRaw,
                         bool rounding);

// The format the layer's add gives a + b: the finer fraction, signed when
// either is, the fewest bits holding the exact range.
Fmt exactSum(const Fmt& a, const Fmt& b);

// One table of a fixture cache file, read by the test: the first record of
// the request's numbers.
struct FixtureTable {
  int rows = 0;
  std::vector<Fmt> formats;
  std::vector<std::vector<mpz_class>> raw; // [coefficient][row]
};
FixtureTable readFixture(const std::string& fileName, const TabGenParams& request);

// The format that holds coefficient i of every stacked table: signed when
// any is, from the finest last bit to the highest top bit (one bit above an
// unsigned one when signed).
Fmt commonFormat(const std::vector<Fmt>& formats);

// Whether the text is the stem followed by one or more digits (unit names
// made local with a number).
bool stemAndNumber(const std::string& text, const std::string& stem);

// The build tree's "polycache" directory.
std::string polycacheDirectory();

// A cache file of the given text in the polycache directory while it lives.
class CacheFixture {
public:
  CacheFixture(std::string name, const std::string& text);
  ~CacheFixture();
  CacheFixture(const CacheFixture&) = delete;
  CacheFixture& operator=(const CacheFixture&) = delete;
  const std::string& name() const { return m_name; }

private:
  std::string m_name;
};

// A record of the cache-file format; rows of decimal patterns.
std::string cacheRecord(const std::string& name, const TabGenParams& key, const std::vector<Fmt>& formats,
                        const std::vector<std::vector<mpz_class>>& rows);

} // namespace nomora_test
