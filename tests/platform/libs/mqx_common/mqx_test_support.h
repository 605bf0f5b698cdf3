#pragma once
// Shared helpers of the generation-layer tests: a model with inputs and
// outputs, exact rational readings of raw bits, the small formats the
// format tests enumerate, a temporary directory and whole files read back.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gmpxx.h>

#include "scratch_dir.h"

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace mqx_test {

using mqx::Format;

// A model under test: inputs are added with input(), the evaluator is
// compiled on first use after make().
class TestModel {
public:
  explicit TestModel(const std::string& name = "m", mqx::LintMode mode = mqx::LintMode::Strict) {
    model = std::make_unique<CModel>(&options, name);
    model->setLintMode(mode);
  }
  ~TestModel() { SignalManager::clearCreatedSignals(); }

  vorsk::Signal* input(const std::string& name, const Format& format) {
    std::unique_ptr<vorsk::Type> type(format.newType());
    return model->AddInputPort(name, type.get());
  }
  void output(const std::string& name, vorsk::Signal* s) { model->AddOutputPort(name, s); }

  mqx::Evaluator& make() {
    model->Make();
    evaluator = std::make_unique<mqx::Evaluator>(*model);
    return *evaluator;
  }

  CModelOptions options{true};
  std::unique_ptr<CModel> model;
  std::unique_ptr<mqx::Evaluator> evaluator;
};

inline Format formatOf(const vorsk::Signal* s) { return Format::of(s->getType()); }

// The value V * 2^-f that raw bits stand for in a fixed-point format.
inline mpq_class valueOf(mpz_srcptr raw, const Format& f) {
  mpz_class v;
  mqx::decodeFixed(v.get_mpz_t(), raw, f);
  mpq_class q(v);
  if (f.f >= 0)
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(f.f));
  else
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-f.f));
  return q;
}

// num/den in canonical form.
inline mpq_class ratio(long num, long den) {
  mpq_class q(num, den);
  q.canonicalize();
  return q;
}

// The integer of a value on the grid 2^-f, floored.
inline mpz_class floorOnGrid(const mpq_class& value, int f) {
  mpq_class scaled = value;
  if (f >= 0)
    mpq_mul_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<mp_bitcnt_t>(f));
  else
    mpq_div_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<mp_bitcnt_t>(-f));
  mpz_class out;
  mpz_fdiv_q(out.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  return out;
}

// The raw pattern of an integer in w bits (wrapped).
inline mpz_class wrap(const mpz_class& v, int w) {
  mpz_class out;
  mpz_fdiv_r_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  return out;
}

// The fewest bits (at least 1) holding the integers lo..hi.
inline int fewestBits(const mpz_class& lo, const mpz_class& hi, bool isSigned) {
  auto bits = [](const mpz_class& v) { return v <= 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)); };
  if (!isSigned) return std::max(1, bits(hi));
  return 1 + std::max(bits(hi), bits(mpz_class(-lo - 1)));
}

// Fixed-point formats of the exhaustive tables: widths 1, 2 and 5, signed
// and unsigned, with a negative fraction count, an ordinary one and one
// beyond the width.
inline std::vector<Format> smallFormats() {
  std::vector<Format> formats;
  for (int w : {1, 2, 5})
    for (int f : {-2, 1, w + 2})
      for (bool s : {false, true}) formats.push_back(Format::fixed(w, f, s));
  return formats;
}

inline std::string describe(const Format& a, const Format& b) { return a.toString() + " with " + b.toString(); }

// The fixed-point multiply-add datapaths s = a * b + c, cut to `out` and
// multiplied by c with `keep` kept bits: signs mixed, negative fraction
// counts, widths above 64 bits. Evaluated against plain integers and
// simulated in GHDL.
struct MultiplyAddRow {
  Format a, b, c, out;
  int keep;  // bits truncMult keeps of s * c
};

inline std::vector<MultiplyAddRow> multiplyAddRows() {
  return {
      {Format::fixed(20, 10, true), Format::fixed(30, -5, false), Format::fixed(70, 40, true),
       Format::fixed(80, 20, true), 60},
      {Format::fixed(64, 63, true), Format::fixed(64, 0, false), Format::fixed(100, 60, false),
       Format::fixed(128, 60, true), 130},
      {Format::fixed(7, 9, false), Format::fixed(5, -3, true), Format::fixed(3, 12, true), Format::fixed(10, 4, true),
       5},
      {Format::fixed(90, 90, false), Format::fixed(90, 0, false), Format::fixed(40, -10, true),
       Format::fixed(64, 0, false), 100},
      {Format::fixed(65, 1, true), Format::fixed(65, 70, true), Format::fixed(1, 0, true), Format::fixed(66, 70, true),
       66},
  };
}

// A temporary directory removed at the end of the test (a scratch folder of
// the shared helper).
class ScratchDirectory {
public:
  ScratchDirectory() : scratch("mqx_scratch"), path(scratch.str()) {}
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
  ostrel_test::ScratchDir scratch;

public:
  std::string path;
};

// The whole file, byte for byte.
inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the character is an ASCII letter or digit.
inline bool isAsciiLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether the text is a basic identifier: a letter, then letters, digits
// and single underscores, not ending in one.
inline bool isBasicIdentifier(const std::string& s) {
  if (s.empty() || !isAsciiLetterOrDigit(s[0]) || (s[0] >= '0' && s[0] <= '9')) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '_') {
      if (i + 1 == s.size() || s[i + 1] == '_') return false;
    } else if (!isAsciiLetterOrDigit(s[i])) {
      return false;
    }
  }
  return true;
}

} // namespace mqx_test
