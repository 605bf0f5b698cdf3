#pragma once
// The functions of the coefficient cache files: one per file, named by the
// file's manifest id, with the part of [0, 1) on which the cores read them.

#include <string>
#include <vector>

#include <mpfr.h>

namespace polycache {

// Where a function's tables must be accurate: [0, upper) or [0, upper],
// upper a power of two; or, for the fixed-point sine, the grid of the
// arguments of inPrecision bits.
struct Domain {
  // log2 of the upper end (0 for 1, -1 for 1/2).
  int upperLog2 = 0;
  bool closed = false;
  bool grid = false;
};

class Function {
public:
  enum Kind {
    SinPiXo2o2X,     // sin(pi u / 2) / (2u)
    ArcTanXoX,       // atan(u) / u
    ArcSinXo2X,      // asin(u) / (2u)
    ArcSinX,         // asin(u)
    ArcCosXo2,       // acos(u) / 2
    Inverse,         // 1 / (1 + u)
    Sin,             // sin(u)
    Sqrt1pXo2,       // sqrt(1 + u) / 2
    Sqrt2p2Xo2,      // sqrt(2 + 2u) / 2
    RecipSqrtOdd,    // 1 / sqrt(2 + 2u)
    RecipSqrtEven,   // 1 / sqrt(1 + u)
    Log1pXoX,        // ln(1 + u) / u
    Log1pXo2oXm1,    // ln((1 + u) / 2) / (u - 1)
    Log21pXo2X,      // log2(1 + u) / (2u)
    Log21pXo2oXm1,   // log2((1 + u) / 2) / (u - 1)
    TLog101pXoX,     // log10(1 + u) / u
    TLog101pXo2oXm1, // log10((1 + u) / 2) / (u - 1)
    EAtXo2,          // e^u / 2
    EAtXm1o2X,       // (e^u - 1) / (2u)
    EAtMXm1oMX,      // (e^-u - 1) / (-u)
    TwoAtXo2,        // 2^u / 2
    TenAtXo2o2,      // 10^(u/2) / 2
    Cbrt1pXo2,       // cbrt(1 + u) / 2
    Cbrt2p2Xo2,      // cbrt(2 + 2u) / 2
    Cbrt4p4Xo2       // cbrt(4 + 4u) / 2
  };

  Function(std::string id, Kind kind, Domain domain) : m_id(std::move(id)), m_kind(kind), m_domain(domain) {}

  const std::string& id() const { return m_id; }
  Kind kind() const { return m_kind; }
  const Domain& domain() const { return m_domain; }

  // out = f(u), computed at `working` bits through a well-conditioned form
  // (at a removable singular point by its limit) and rounded to out's
  // precision. u is exact; 0 <= u <= 1.
  void evaluate(mpfr_ptr out, mpfr_srcptr u, mpfr_prec_t working) const;

private:
  std::string m_id;
  Kind m_kind;
  Domain m_domain;
};

// The function of a manifest id, null for an unknown one.
const Function* findFunction(const std::string& id);
// Every function, in the order of the files' table.
const std::vector<Function>& allFunctions();

} // namespace polycache
