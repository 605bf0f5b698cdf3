#pragma once
// Arithmetic on SystemC's fixed-point values that the models share: a
// quotient formed with a chosen number of significant bits, and the integer
// square root.

#include "model_helpers.h"

#include <algorithm>

namespace arithmetic {

// SystemC's quotient a / b with at least `bits` significant bits (never fewer
// than SystemC's default of 64), truncated toward zero beyond them. Plain
// division keeps 64 bits, which drops low bits of quotients that a wide
// format holds.
inline sc_fxval quotient(const sc_fxval& a, const sc_fxval& b, int bits) {
  return sc_fxval(sc_dt::div_scfx_rep(*a.get_rep(), *b.get_rep(), std::max(bits, sc_dt::SC_DEFAULT_DIV_WL_)));
}

} // namespace arithmetic

// floor(sqrt(d)) of an unsigned integer d (its integer word length equal to
// its word length w), as an unsigned value of w bits, w integer bits, SC_TRN
// and SC_WRAP: Newton's iteration from 2^floor(m/2), m the position of d's
// most significant 1, until two estimates differ by at most 1, then stepped
// down while its square exceeds d. The quotients keep enough bits for any w.
// A d with fraction bits, and a broken invariant of the iteration, raise
// std::logic_error "Internal error: <condition>".
inline sc_dt::sc_ufix integer_sqrt(const sc_dt::sc_ufix& d) {
  using arithmetic::require;
  using sc_dt::sc_fxval;
  using sc_dt::sc_ufix;
  const int w = d.wl();
  const int d_bitwidth = w;
  require(d_bitwidth == d.iwl(), "d_bitwidth == d.iwl()");
  const int bits = w + 8;
  sc_ufix q(w, w, sc_dt::SC_TRN, sc_dt::SC_WRAP);
  sc_ufix q_temp(w, w, sc_dt::SC_TRN, sc_dt::SC_WRAP);
  sc_ufix x(w, w, sc_dt::SC_TRN, sc_dt::SC_WRAP);
  const sc_fxval exact_d(d);
  if (d == 0) {
    q = 0;
  } else {
    int m = w - 1;
    while (m > 0 && !d[m]) --m;
    q_temp = 0;
    q_temp[m / 2] = true;
    x = arithmetic::quotient(exact_d, sc_fxval(q_temp), bits);
    x = (sc_fxval(q_temp) + x) >> 1;
    while (q_temp - x > 1 || x - q_temp > 1) {
      q_temp = x;
      require(q_temp != 0, "q_temp != 0");
      x = arithmetic::quotient(exact_d, sc_fxval(q_temp), bits);
      x = (sc_fxval(q_temp) + x) >> 1;
    }
    while (x * x > d) x = x - 1;
    q = x;
  }
  require(q * q <= d && d < (q + 1) * (q + 1), "q*q <= d && d < (q+1)*(q+1)");
  return q;
}
