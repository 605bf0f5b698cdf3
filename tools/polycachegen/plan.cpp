// The evaluator's plan, its truncation bound and common formats.

#include "plan.h"

#include <algorithm>

#include "real.h"

namespace polycache {

namespace {

Format mul(const Format& a, const Format& b) {
  return {a.width + b.width, a.fraction + b.fraction, a.isSigned || b.isSigned};
}

// The kit's sum format: the larger integer part and the finer fraction, one
// growth bit when exactly one operand is signed and the unsigned one has
// the most integer bits, and one more bit.
Format add(const Format& a, const Format& b) {
  const int ia = a.width - a.fraction, ib = b.width - b.fraction;
  const int intBits = std::max(ia, ib), fracBits = std::max(a.fraction, b.fraction);
  int growth = 0;
  if (a.isSigned != b.isSigned && (a.isSigned ? ib : ia) == intBits) growth = 1;
  return {intBits + fracBits + growth + 1, fracBits, a.isSigned || b.isSigned};
}

// The largest magnitude of a format: 2^(w-f-1) signed, (2^w - 1) 2^-f
// unsigned.
void magnitude(mpfr_ptr out, const Format& f) {
  if (f.isSigned) {
    setPow2(out, f.width - f.fraction - 1);
  } else {
    setPow2(out, f.width);
    mpfr_sub_ui(out, out, 1, MPFR_RNDU);
    mpfr_mul_2si(out, out, -f.fraction, MPFR_RNDU);
  }
}

} // namespace

Plan makePlan(const std::vector<Format>& C, int ac) {
  Plan p;
  p.n = static_cast<int>(C.size()) - 1;
  const int n = p.n;
  p.guard.assign(static_cast<std::size_t>(n + 1), 1);
  p.guard[static_cast<std::size_t>(n)] = 2;
  p.XT.assign(static_cast<std::size_t>(n + 1), Format{});
  p.PT = p.XT;
  p.PTT = p.XT;
  p.cut.assign(static_cast<std::size_t>(n + 1), false);
  p.ST.assign(1, C[static_cast<std::size_t>(n)]);
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    const Format& next = C[static_cast<std::size_t>(n - j + 1)];
    const Format& c = C[static_cast<std::size_t>(n - j)];
    // x cut to the width of the coefficient that began the sum.
    p.XT[J] = Format{next.width, ac + next.width, false};
    p.PT[J] = mul(p.XT[J], p.ST[J - 1]);
    const int position = -(c.fraction + p.guard[J]);
    const int intBits = p.PT[J].width - p.PT[J].fraction;
    if (!(position < intBits)) {
      p.valid = false;
      return p;
    }
    const int kept = std::max(-p.PT[J].fraction, position);
    p.PTT[J] = Format{intBits - kept, -kept, p.PT[J].isSigned};
    p.cut[J] = p.PTT[J].fraction < p.PT[J].fraction;
    p.ST.push_back(add(c, p.PTT[J]));
  }
  return p;
}

bool truncationBound(const std::vector<Format>& C, int ac, mpfr_ptr out) {
  const Plan p = makePlan(C, ac);
  if (!p.valid) return false;
  // Wide enough to add the powers of two and magnitudes exactly.
  const mpfr_prec_t precision = 1024;
  Real total(precision, 0), term(precision), part(precision);
  const int n = p.n;
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    magnitude(term, p.ST[J - 1]);
    mpfr_mul_2si(term, term, -(ac + C[static_cast<std::size_t>(n - j + 1)].width), MPFR_RNDU);
    if (p.cut[J]) {
      setPow2(part, -(C[static_cast<std::size_t>(n - j)].fraction + p.guard[J]));
      mpfr_add(term, term, part, MPFR_RNDU);
    }
    mpfr_mul_2si(term, term, -static_cast<long>(ac) * (n - j), MPFR_RNDU);
    mpfr_add(total, total, term, MPFR_RNDU);
  }
  mpfr_set(out, total, MPFR_RNDU);
  return true;
}

Format commonFormat(const std::vector<Format>& formats) {
  bool anySigned = false;
  for (const Format& f : formats) anySigned |= f.isSigned;
  int top = formats.front().top() + (anySigned && !formats.front().isSigned ? 1 : 0);
  int lowest = -formats.front().fraction;
  for (const Format& f : formats) {
    top = std::max(top, f.top() + (anySigned && !f.isSigned ? 1 : 0));
    lowest = std::min(lowest, -f.fraction);
  }
  return Format{top - lowest + 1, -lowest, anySigned};
}

} // namespace polycache
