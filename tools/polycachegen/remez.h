#pragma once
// The minimax polynomial of a function on [0, 1] by the Remez exchange.
//
// The function is known on a grid of equally spaced points (the grid of the
// accuracy measurement) and can be evaluated anywhere. The exchange starts
// at the d + 2 Chebyshev extrema; each round solves the levelled system on
// the reference, takes the largest error of each sign run of the grid as
// the next reference (d + 2 of them, alternating), moves each to the vertex
// of the parabola through its grid neighbours and evaluates the function
// there. It stops when the d + 2 levelled errors agree within 2^-10
// relative, after at most 12 rounds, and keeps the polynomial with the
// smallest largest error it has seen.

#include <functional>
#include <vector>

#include "real.h"

namespace polycache {

// The points i / (m - 1), i = 0 .. m - 1, at the precision.
std::vector<Real> unitGrid(int points, mpfr_prec_t precision);

// Evaluates the fitted function at a point of [0, 1].
using PointFunction = std::function<void(mpfr_ptr out, mpfr_srcptr tau)>;

struct Fit {
  // b_0 .. b_d of Q(tau) = sum b_k tau^k.
  std::vector<Real> coefficients;
  // The largest |Q - g| seen for these coefficients: on the grid and at the
  // refined extrema.
  Real error;
  // The levelled errors agreed within 2^-10 relative.
  bool converged = false;
  int rounds = 0;
  // The reference of the last round (d + 2 points) and the errors there.
  std::vector<Real> reference;
  std::vector<Real> referenceErrors;
  // A lower bound of the minimax error: the smallest error at the
  // reference when its signs alternate (de la Vallee Poussin), else 0.
  Real lowerBound;

  explicit Fit(mpfr_prec_t precision) : error(precision), lowerBound(precision, 0) {}
};

// Q(tau) by Horner's rule at the precision of out (which must not be tau).
void evaluatePolynomial(mpfr_ptr out, const std::vector<Real>& coefficients, mpfr_srcptr tau);

// The minimax polynomial of degree d of the function whose grid values are
// `values` (one per point of `grid`) and which `g` evaluates elsewhere.
// With polish, the extrema of the result are placed more exactly (two steps
// of successive parabolic interpolation each), so that its error and lower
// bound are those of the continuous extrema.
Fit remez(const std::vector<Real>& grid, const std::vector<Real>& values, const PointFunction& g, int degree,
          mpfr_prec_t precision, bool polish = false);

} // namespace polycache
