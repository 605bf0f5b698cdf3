// The three table-request rules of the floating-point cores, for every
// member that follows them, on both sides of every class bound, at and below
// zero and far above the last bound.

#include <gtest/gtest.h>

#include <climits>

#include "all_cores.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace nomora_table_request_test {

// The rules' classes: (bound, precision, guarded precision, degree); the
// last row serves every width above 44.
struct ClassRow {
  // The bound belongs to its own row: classOf compares with <=, so 17 is served by the row of 17
  // and 18 by the row of 23.
  int bound;
  TabGenParams a, b, c;
};

// The rows must stay in ascending order of bound, because classOf takes the first one that fits.
// The INT_MAX row fits any int, so a new row has to go before it. The list is a function-local
// static, built on first use, so the references classOf returns stay valid after it ends.
const std::vector<ClassRow>& classes() {
  static const std::vector<ClassRow> rows{
      {10, {10, 14, 1}, {10, 13, 2}, {10, 12, 1}},      {17, {17, 21, 2}, {17, 20, 2}, {17, 19, 2}},
      {23, {23, 27, 2}, {23, 26, 2}, {23, 25, 2}},      {26, {26, 30, 2}, {26, 29, 2}, {26, 28, 2}},
      {35, {35, 39, 3}, {35, 38, 3}, {35, 37, 3}},      {44, {44, 48, 4}, {44, 47, 4}, {44, 46, 4}},
      {INT_MAX, {52, 56, 4}, {52, 55, 5}, {52, 54, 5}},
  };
  return rows;
}

// Scans from the smallest bound upwards. For 36 the rows up to 35 fail and the row of 44 matches;
// zero and negative widths stop at the row of 10.
const ClassRow& classOf(int w) {
  for (const ClassRow& row : classes())
    if (w <= row.bound) return row;
  return classes().back();
}

struct Member {
  std::string name;
  TabGenParams (*select)(int);
  // Names the column of ClassRow to expect: 'A' for a, 'B' for b, and any other letter falls
  // through to c.
  char rule;
};

std::vector<Member> members() {
  return {
      {"DMFloatDiv::getTableParamsPolyApproxCR", &DMFloatDiv::getTableParamsPolyApproxCR, 'A'},
      {"DMFloatDivExpLn::getTableParamsDivPolyApproxCR", &DMFloatDivExpLn::getTableParamsDivPolyApproxCR, 'A'},
      {"DMFloatArcCosX::getTableParamsAsin", &DMFloatArcCosX::getTableParamsAsin, 'B'},
      {"DMFloatArcSinX::getTableParamsArcsinxo2x", &DMFloatArcSinX::getTableParamsArcsinxo2x, 'B'},
      {"DMFloatCbrt::getTableParams", &DMFloatCbrt::getTableParams, 'C'},
      {"DMFloatCosPiX::getTableParams", &DMFloatCosPiX::getTableParams, 'C'},
      {"DMFloatSinPiX::getTableParams", &DMFloatSinPiX::getTableParams, 'C'},
      {"DMFloatInverse::getTableParamsCR", &DMFloatInverse::getTableParamsCR, 'C'},
      {"DMFloatSqrt::getTableParamsCR", &DMFloatSqrt::getTableParamsCR, 'C'},
      {"DMFloatLog2::getTableParamsCase1", &DMFloatLog2::getTableParamsCase1, 'C'},
      {"DMFloatLog2::getTableParamsCase2", &DMFloatLog2::getTableParamsCase2, 'C'},
  };
}

TEST(NomoraTableRequests, EveryMemberOnBothSidesOfEveryBound) {
  // Zero and the negative widths must be served by the first row, 1000 and INT_MAX by the last.
  std::vector<int> widths{INT_MIN, -100, -1, 0, 1, 1000, INT_MAX};
  for (int bound : {10, 17, 23, 26, 35, 44}) {
    widths.push_back(bound);
    // One above a bound is the smallest width of the next class, so 44 and 45 must give different
    // rows.
    widths.push_back(bound + 1);
  }
  for (const Member& m : members())
    for (int w : widths) {
      const ClassRow& row = classOf(w);
      const TabGenParams want = m.rule == 'A' ? row.a : m.rule == 'B' ? row.b : row.c;
      // A mismatch does not end the loops, so the member and width in the message are what tell
      // the failures apart.
      EXPECT_EQ(m.select(w), want) << m.name << " w=" << w;
    }
}

// The named cases of the rules.
TEST(NomoraTableRequests, NamedWidths) {
  // The parentheses around the braced value are needed: the preprocessor would otherwise split the
  // macro's arguments at the commas inside the braces.
  EXPECT_EQ(DMFloatDiv::getTableParamsPolyApproxCR(10), (TabGenParams{10, 14, 1}));
  EXPECT_EQ(DMFloatDiv::getTableParamsPolyApproxCR(11), (TabGenParams{17, 21, 2}));
  EXPECT_EQ(DMFloatDiv::getTableParamsPolyApproxCR(44), (TabGenParams{44, 48, 4}));
  EXPECT_EQ(DMFloatDiv::getTableParamsPolyApproxCR(45), (TabGenParams{52, 56, 4}));
  EXPECT_EQ(DMFloatArcSinX::getTableParamsArcsinxo2x(0), (TabGenParams{10, 13, 2}));
  EXPECT_EQ(DMFloatArcSinX::getTableParamsArcsinxo2x(52), (TabGenParams{52, 55, 5}));
  EXPECT_EQ(DMFloatSqrt::getTableParamsCR(23), (TabGenParams{23, 25, 2}));
  EXPECT_EQ(DMFloatSqrt::getTableParamsCR(-7), (TabGenParams{10, 12, 1}));
  EXPECT_EQ(DMFloatLog2::getTableParamsCase2(53), (TabGenParams{52, 54, 5}));
}

} // namespace nomora_table_request_test
