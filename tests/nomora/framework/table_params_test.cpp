// The table-parameter selectors of the function cores, every member on both
// sides of every class bound, at and below zero and far above the last
// bound, from one table of the bodies.

#include <gtest/gtest.h>

#include <climits>

#include <map>
#include <string>
#include <vector>

#include "table_params_access.h"

namespace nomora_table_params_test {

// The bodies' values by class of wF (bounds 10, 17, 23, 26, 35, 44, above).
const std::map<char, std::vector<TabGenParams>>& bodies() {
  static const std::map<char, std::vector<TabGenParams>> table{
      {'A', {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2}, {35, 38, 3}, {44, 47, 4}, {52, 55, 5}}},
      {'B', {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2}, {35, 38, 4}, {44, 47, 4}, {52, 55, 5}}},
      {'C', {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2}, {35, 38, 3}, {44, 47, 4}, {52, 55, 4}}},
      {'D', {{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2}, {35, 37, 3}, {44, 46, 4}, {52, 54, 4}}},
      {'E', {{10, 11, 2}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2}, {35, 36, 3}, {44, 45, 4}, {52, 53, 5}}},
      {'F', {{10, 21, 2}, {17, 28, 2}, {23, 34, 3}, {26, 37, 3}, {35, 46, 4}, {44, 55, 5}, {52, 63, 6}}},
      {'G', {{10, 21, 2}, {17, 29, 2}, {23, 35, 3}, {26, 37, 3}, {35, 46, 4}, {44, 55, 5}, {52, 63, 6}}},
      {'H', {{21, 11, 1}, {28, 18, 2}, {34, 24, 2}, {37, 27, 2}, {46, 36, 3}, {55, 45, 4}, {63, 53, 5}}},
      {'S', {{10, 16, 1}, {17, 23, 2}, {23, 29, 3}, {26, 32, 3}, {35, 41, 4}, {44, 50, 4}, {52, 58, 5}}},
      {'T', {{10, 18, 2}, {17, 25, 2}, {23, 31, 3}, {26, 34, 3}, {35, 43, 4}, {44, 52, 4}, {52, 60, 5}}},
  };
  return table;
}

// The value a body gives for w, by the table and the special rows.
TabGenParams expected(char body, int w) {
  if (body == 'I') return w <= 10 ? TabGenParams{11, 12, 1} : TabGenParams{w, w + 1, (w + 2) / 10};
  if (body == 'E' && w > 52) return {52, 55, 4};
  const int bounds[] = {10, 17, 23, 26, 35, 44};
  std::size_t row = 6;
  for (std::size_t i = 0; i < 6; ++i)
    if (w <= bounds[i]) {
      row = i;
      break;
    }
  return bodies().at(body)[row];
}

TEST(NomoraTableParams, EveryMemberOnBothSidesOfEveryBound) {
  std::vector<int> widths{INT_MIN, -100, -1, 0, 1, 52, 53, 64, 1000, INT_MAX - 2};
  for (int bound : {10, 17, 23, 26, 35, 44}) {
    widths.push_back(bound);
    widths.push_back(bound + 1);
  }
  const std::vector<nomora::TableParamsAccess::Member> members = nomora::TableParamsAccess::members();
  EXPECT_EQ(members.size(), 34u);
  for (const auto& m : members)
    for (int w : widths) EXPECT_EQ(m.select(w), expected(m.body, w)) << m.name << " w=" << w;
}

// The cases the selectors are known by.
TEST(NomoraTableParams, NamedRows) {
  using A = nomora::TableParamsAccess;
  const std::vector<A::Member> m = A::members();
  auto of = [&m](const std::string& name, int w) {
    for (const auto& member : m)
      if (member.name == name) return member.select(w);
    return TabGenParams{0, 0, 0};
  };
  EXPECT_EQ(of("DMFloatSinX::getTableParams", 23), (TabGenParams{23, 29, 3}));
  EXPECT_EQ(of("DMFloatSinX::getTableParams", 52), (TabGenParams{52, 58, 5}));
  EXPECT_EQ(of("DMFloatSinX::getTableParams", 10), (TabGenParams{10, 16, 1}));
  EXPECT_EQ(of("DMFloatSinX::getTableParams", 11), (TabGenParams{17, 23, 2}));
  EXPECT_EQ(of("DMFloatTanX::getTableParams", 52), (TabGenParams{52, 60, 5}));
  EXPECT_EQ(of("DMFloatArcSinX::getTableParams", 23), (TabGenParams{23, 26, 2}));
  EXPECT_EQ(of("DMFloatExpEM1::getTableParamsCase2", 52), (TabGenParams{52, 53, 5}));
  EXPECT_EQ(of("DMFloatExpEM1::getTableParamsCase2", 53), (TabGenParams{52, 55, 4}));
  EXPECT_EQ(of("DMFloatArcTanX::getTableParamsAtanxOx", 35), (TabGenParams{35, 38, 4}));
  EXPECT_EQ(of("DMFloatDiv::getTableParamsPolyApproxFR", 45), (TabGenParams{52, 55, 4}));
  // Body I: integer division of w + 2 by 10.
  EXPECT_EQ(DMFxPDiv::getTableParams(10), (TabGenParams{11, 12, 1}));
  EXPECT_EQ(DMFxPDiv::getTableParams(11), (TabGenParams{11, 12, 1}));
  EXPECT_EQ(DMFxPDiv::getTableParams(18), (TabGenParams{18, 19, 2}));
  EXPECT_EQ(DMFxPDiv::getTableParams(23), (TabGenParams{23, 24, 2}));
  EXPECT_EQ(DMFxPDiv::getTableParams(52), (TabGenParams{52, 53, 5}));
  EXPECT_EQ(DMFxPDiv::getTableParams(0), (TabGenParams{11, 12, 1}));
  // Bodies F and H belong together: H's argument side is F's result side.
  for (int w : {10, 17, 23, 26, 35, 44, 52})
    EXPECT_EQ(of("DMFloatPow::getTableParamsExp", w).inPrecision,
              of("DMFloatPow::getTableParamsCase1Log", w).outPrecision);
}

} // namespace nomora_table_params_test
