#pragma once
// How a record of a cache file is made: the segment count, the guard bits,
// the minimax fit of every segment, the rounding of its coefficients with
// re-fits, the common formats, the constraints, and the accuracy rule that
// decides between them.
//
// The accuracy rule, for every segment r that meets the function's accuracy
// domain: eps_r + T <= (1 - 2^-6) 2^-outPrecision, where eps_r is the
// largest |P_r(t) - f(r 2^-a + t)| on the segment (measured on
// 64 (d + 2) + 1 equally spaced points and refined at every local maximum
// by bisection on the sign of the error's slope) and T the bound of the
// evaluator's truncations (plan.h) for the formats the record is read with.
// Value ranges hold for P_r +- T, exact values exactly, and one-sided rows
// have f <= P_r - T and P_r + T < f + 2^-(inPrecision + 1).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "functions.h"
#include "plan.h"
#include "remez.h"

namespace polycache {

// The three numbers of a table request.
struct Key {
  int in = 0;
  int out = 0;
  int degree = 0;

  bool operator==(const Key&) const = default;
  auto operator<=>(const Key&) const = default;
};

// Constraints on the values of a record's polynomials.
struct Constraints {
  // P_r - T >= lower (or >) and P_r + T <= upper (or <) on every segment.
  std::optional<mpq_class> lower, upper;
  bool lowerStrict = false, upperStrict = false;
  // f <= P_r - T and P_r + T < f + 2^-(inPrecision + 1).
  bool oneSided = false;
  // At these points u0 (segment starts), c_0 = value exactly.
  std::vector<std::pair<mpq_class, mpq_class>> exact;
};

// One row of the manifest: a record a core requests.
struct Request {
  const Function* function = nullptr;
  Key key;
  Constraints constraints;
  std::string requestedBy;

  std::string file() const { return function->id() + ".cache"; }
  std::string describe() const;
};

// A record as it is written: the row count 2^a, the formats (all signed)
// and per row the bit patterns of the coefficients (two's complement,
// below 2^width).
struct Record {
  Request request;
  int a = 0;
  int guard = 0;
  std::vector<Format> formats;
  std::vector<std::vector<mpz_class>> rows;
};

// A stacking group: each member holds 2^-share of the group's address
// space. Members are indices into the component's requests.
struct StackGroup {
  std::string name;
  std::vector<std::pair<std::size_t, int>> members;
};

// Requests that must be solved together: linked by stacking groups (a
// single request is a component of its own).
struct Component {
  std::vector<Request> requests;
  std::vector<StackGroup> groups;
};

// The outcome of a component: its records in request order, or why the
// rule cannot be met within 2^16 rows and 8 guard bits.
struct Solution {
  std::vector<Record> records;
  std::string failure;
};

Solution solveComponent(const Component& component);

// One segment's minimax fit (in tau = t 2^a) and its coefficients rounded
// with re-fits for g guard bits: the integers C_k of c_k = C_k 2^-F_k.
struct SegmentFit {
  Fit fit;
  std::vector<mpz_class> rounded;
};
SegmentFit fitSegment(const Function& f, const Key& key, int a, int g, long segment);

// The precision of every number of fit and verification: outPrecision + 64.
inline mpfr_prec_t workingPrecision(const Key& key) { return key.out + 64; }

// The error of P (coefficients of t^k as values) against the function on
// segment [u0, u0 + 2^-a]: the largest and smallest P(t) - f(u0 + t) found by
// the measurement of the accuracy rule. With extremaOfBothSigns every local
// extremum of the error is refined, not only those of its magnitude.
void measureError(const Function& f, const Key& key, int a, long segment, const std::vector<mpq_class>& coefficients,
                  bool extremaOfBothSigns, mpfr_ptr low, mpfr_ptr high);

} // namespace polycache
