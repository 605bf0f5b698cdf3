// The table-parameter selectors of the floating-point function cores: they
// map the fraction width wF of a core's format to the request of its
// coefficient tables (inPrecision, outPrecision, degree). Seven classes of
// wF (up to 10, 17, 23, 26, 35, 44, and above 44; signed comparison, the
// first class whose bound is not below wF) fix the precisions in which every
// table exists; each body below serves several cores, and the core table
// (core_table.def) names the members that take each.

#include "nomora/core_classes.h"

namespace nomora {

TabGenParams requestOfClass(const TabGenParams (&requests)[7], int w) {
  constexpr int bounds[6] = {10, 17, 23, 26, 35, 44};
  for (int i = 0; i < 6; ++i)
    if (w <= bounds[i]) return requests[i];
  return requests[6];
}

} // namespace nomora

namespace {

using nomora::requestOfClass;

// Body A: three bits more on the result side; degree 5 for the widest.
TabGenParams bodyA(int wF) {
  static const TabGenParams r[7] = {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                    {35, 38, 3}, {44, 47, 4}, {52, 55, 5}};
  return requestOfClass(r, wF);
}

// Body S: six bits more on the result side (the sine and cosine of x, whose
// evaluation keeps wF + 6 bits); degree 3 from the class of 23, 4 from 35,
// so that the tables keep 64 rows or fewer up to 35.
TabGenParams bodyS(int wF) {
  static const TabGenParams r[7] = {{10, 16, 1}, {17, 23, 2}, {23, 29, 3}, {26, 32, 3},
                                    {35, 41, 4}, {44, 50, 4}, {52, 58, 5}};
  return requestOfClass(r, wF);
}

// Body T: eight bits more on the result side (the tangent and cotangent of
// x, whose quotient reads wF + 8 bits of each operand's evaluation).
TabGenParams bodyT(int wF) {
  static const TabGenParams r[7] = {{10, 18, 2}, {17, 25, 2}, {23, 31, 3}, {26, 34, 3},
                                    {35, 43, 4}, {44, 52, 4}, {52, 60, 5}};
  return requestOfClass(r, wF);
}

// Body B: as A, but degree 4 in the class up to 35.
TabGenParams bodyB(int wF) {
  static const TabGenParams r[7] = {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                    {35, 38, 4}, {44, 47, 4}, {52, 55, 5}};
  return requestOfClass(r, wF);
}

// Body C: as A, but degree 4 for the widest.
TabGenParams bodyC(int wF) {
  static const TabGenParams r[7] = {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                    {35, 38, 3}, {44, 47, 4}, {52, 55, 4}};
  return requestOfClass(r, wF);
}

// Body D: two bits more on the result side.
TabGenParams bodyD(int wF) {
  static const TabGenParams r[7] = {{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                    {35, 37, 3}, {44, 46, 4}, {52, 54, 4}};
  return requestOfClass(r, wF);
}

// Body E: one bit more; above 44, degree 5 up to 52 and degree 4 with three
// bits more beyond.
TabGenParams bodyE(int wF) {
  static const TabGenParams r[7] = {{10, 11, 2}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2},
                                    {35, 36, 3}, {44, 45, 4}, {52, 53, 5}};
  if (wF > 52) return {52, 55, 4};
  return requestOfClass(r, wF);
}

// Body F: eleven bits more on the result side (the logarithm of the power
// cores, whose result the exponential table of body H reads).
TabGenParams bodyF(int wF) {
  static const TabGenParams r[7] = {{10, 21, 2}, {17, 28, 2}, {23, 34, 3}, {26, 37, 3},
                                    {35, 46, 4}, {44, 55, 5}, {52, 63, 6}};
  return requestOfClass(r, wF);
}

// Body G: as F, one bit more in the classes up to 17 and 23.
TabGenParams bodyG(int wF) {
  static const TabGenParams r[7] = {{10, 21, 2}, {17, 29, 2}, {23, 35, 3}, {26, 37, 3},
                                    {35, 46, 4}, {44, 55, 5}, {52, 63, 6}};
  return requestOfClass(r, wF);
}

// Body H: the argument side of F's result side, the class bound plus one on
// the result side.
TabGenParams bodyH(int wF) {
  static const TabGenParams r[7] = {{21, 11, 1}, {28, 18, 2}, {34, 24, 2}, {37, 27, 2},
                                    {46, 36, 3}, {55, 45, 4}, {63, 53, 5}};
  return requestOfClass(r, wF);
}

// Body I: the fixed-point divider's reciprocal: (11, 12, 1) up to 10 bits,
// then (w, w + 1, (w + 2) / 10).
TabGenParams bodyI(int w) {
  if (w <= 10) return {11, 12, 1};
  return {w, w + 1, (w + 2) / 10};
}

} // namespace

#define NOMORA_TABLE_BODY(Class, member, letter) \
  TabGenParams Class::member(int w) { return body##letter(w); }
#include "nomora/framework/core_table.def"
