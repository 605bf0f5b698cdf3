#pragma once
// The fixed-point polynomial evaluator's truncation plan as the generator
// computes it for itself (the same rules as the evaluator's: drop counts,
// guard bits, the kit's format operations), the bound of the error that the
// plan's truncations add, and the common formats of stacked tables.

#include <vector>

#include <mpfr.h>

namespace polycache {

// A fixed-point format (width, fraction bits, signed).
struct Format {
  int width = 0;
  int fraction = 0;
  bool isSigned = true;

  bool operator==(const Format&) const = default;
  int top() const { return width - fraction - 1; }
};

// The evaluator's plan for coefficient formats C (C[k] the format of the
// coefficient of t^k) and an argument whose top bit has weight 2^-(ac + 1)
// and which is at least as wide as every coefficient, so that every step
// drops argument bits (the worst case over all argument widths).
struct Plan {
  int n = 0;
  std::vector<int> guard;              // g_j
  std::vector<Format> XT, PT, PTT, ST; // index j = 1 .. n (ST from 0)
  std::vector<bool> cut;               // PTT[j] keeps fewer bits than PT[j]
  bool valid = true;                   // the kit's trunc accepts every cut
};
Plan makePlan(const std::vector<Format>& C, int ac);

// T = sum over the steps j = 1 .. n of (M(ST[j-1]) 2^-(ac + width(C[n-j+1]))
// + 2^-(fraction(C[n-j]) + g_j), the second where the step cuts its
// product) 2^(-ac (n - j)), rounded up into out; M is a format's largest
// magnitude. False when the plan is invalid.
bool truncationBound(const std::vector<Format>& C, int ac, mpfr_ptr out);

// The format that holds coefficient i of every stacked table: signed when
// any is, from the finest last bit to the highest top bit (one bit above an
// unsigned top bit when signed).
Format commonFormat(const std::vector<Format>& formats);

} // namespace polycache
