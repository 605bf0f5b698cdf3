// The conformance probe's case table in our layer (the same table runs in
// GNU Octave: tests/octave/test_mx_conformance.m).

#include "case_table.h"

#include <gtest/gtest.h>

namespace {

TEST(ConformanceProbe, CaseTable) { matlab_test::runCaseTable("mx_conformance", "mx_conformance.txt"); }

TEST(CaseTable, RepeatsExpand) {
  EXPECT_EQ(matlab_test::expandRepeats("x = '{3*ab}';"), "x = 'ababab';");
  EXPECT_EQ(matlab_test::expandRepeats("{2*(}1{2*)}"), "((1))");
  EXPECT_EQ(matlab_test::expandRepeats("plain"), "plain");
  EXPECT_EQ(matlab_test::expandRepeats("{x*y} {2*} {3*z"), "{x*y}  {3*z");
}

} // namespace
