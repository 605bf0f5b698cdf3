// The usage text: its header, the lines users rely on word for word, the
// "-forceRegisters" explanation sharing a printed line with
// "-constrainLatency", and the same text on every call.

#include <gtest/gtest.h>

#include <algorithm>

#include "classic_flow_test_support.h"
#include "cmd_tools/usage.h"

namespace {

// Runs printUsage with standard output redirected to GoogleTest's capture and returns what it
// printed. CaptureStdout and GetCapturedStdout must stay paired, since GoogleTest allows one
// capture of standard output at a time; a call that left the capture open would make the next one
// abort.
std::string usageText() {
  ::testing::internal::CaptureStdout();
  printUsage();
  return ::testing::internal::GetCapturedStdout();
}

// Works on one captured text in two views: as a whole for the header and the line feeds, and cut
// into printed lines for the quoted entries. The EXPECT checks do not stop the test, so one run
// reports each entry that is missing.
TEST(ArithforgeUsage, HeaderExplanationsAndLayout) {
  const std::string text = usageText();
  // A second capture has to give the same text, so the output of printUsage may not depend on
  // state that its first call changed, such as a flag or a stream format.
  EXPECT_EQ(text, usageText());
  // Searching backwards from position 0 can match at position 0 alone, so a result of 0 means the
  // text starts with this header; a header further down gives npos.
  EXPECT_EQ(text.rfind(" -- Command-line HDL generation tool based on OSRLA -- \n"
                       " -- version 2.03.11 -- \n"
                       " Supported components: \n"
                       "    Floating-Point: \n",
                       0),
            0u);
  // Three lines without a line end: 306 lines, 303 line feeds.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 303);
  // The last entry is ended, so the three without a line feed lie inside the text and run on into
  // the entry after them: 306 entries make 303 printed lines.
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = arithforge_flow_test::textLines(text);
  // Printed lines in full, kept character for character with their indents, trailing spaces and
  // spellings, both "architecture" and "archtiecture" among them. A change of wording or spacing
  // in the usage text has to be made here too. The last entry is two adjacent literals that the
  // compiler joins, so no comma belongs between them.
  const std::vector<std::string> quoted = {
      "                tieBreaksToEven = 1 (IEEE-754 RNE, works only with arch = 0)",
      "                                | 0 (IEEE-754 RNA)",
      "                architecture  = 0 single-path low resources ",
      "                archtiecture  = 0 single-path low resources ",
      "                              | 1 dual-path   low latency ",
      "                degradeAccuracy {0|1} 2's complement is 1's complement ",
      "            -------- ADDER TREE -------- ",
      "                n -  number of inputs in the tree ",
      "            -------- DOT PRODUCT -------- ",
      "                n -  number of elements in the vector ",
      "                only available for SP (wE=8, wF=23) of Dorsa10/Helvane10 devices ",
      "                for correctRounding, the sticky bits are not computed. Rnd=1",
      "                version = 0 -> polynomial approximation",
      "                version = 1 -> polynomial approximation + Newton Raphson (DP only)",
      "                version = 2 -> Newton Raphson (NYA)",
      "                       type: -2=LT -1=LE 0=EQ 1=GE 2=GT 3=NEQ",
      "                       (select line will select among LT, LE, EQ, GE, GT)",
      "                       wI-> width of integer (signed) ",
      "        Exp, Log and Power:",
      "        --- Log ------------------------------",
      "                       implements ln(1+x)",
      "            -input range is [-2pi, 2pi]. behaviour outside this range is undefined;",
      "            FPSinXNoRR wE wF (works only for single (8,23) on Dorsa10/Helvane10) ",
      "            FPSinXNoRRExpert wE wF useMemoryBlocks (works only for single (8,23) on Dorsa10/Helvane10) ",
      "                useMemoryBlocks -> use 2 B20Ks for approximately 100QLMs",
      "                Fr is 1 for faithfuly rounded divider",
      "                Sp (split ports) 1 => 3 separate output ports",
      "                maxInExp (-8/-9 tipically) ",
      "                <=/</==/>=/>/!=/Saturate/Mux3:1 ",
      "        wA a number in 5-9 which trades off DSPs for B20K. 5 (fewer B20k) ",
      "            w    - input and output width",
      "            allowed combinations (inputInOneTwo method): 00 11 12 ",
      "            redAnd, redOr, mux3:1, bitextract ",
      "            signed fixed-point divider, input and output formats provided",
      "            round to nearest iteger = 1",
      " Supported options: ",
      "        /-> NYA enables the VORSK flow for generating components; options needs to go first",
      "            uN the number of ulps of error acceptable for out N",
      "            /-> e is either 0 (disable use of fp macros on D10/H10) or 1/ use if available; ",
      "                   e.g. DorsaV, QuorvelIVGX, HelvaneIV",
      "            type = 0 -> combinatorial ",
      "                 | 4 -> combined scheduler ",
      "        -enable (generates global enable signal)",
      "            0 - BINARY; 1 - HEX; 2 - SIGNED; (BINARY ONLY SUPPORTED) ",
      "            /-> runs tests around the k*(pi/2) regions, where k=[0,n-1]. 1024 values are tested around each value",
      "            @filed1_name field1_value@",
      "            /-> all other arguments must be identical to ones used to generate the initial core (except "
      "-testbench) ",
  };
  // std::find compares whole lines, so a quoted line with one space more or less is not found.
  // Neither the order of the lines nor a repeated line is noticed here. The streamed text names
  // the line that is missing.
  for (const std::string& line : quoted) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The three explanation lines and the next entry on one printed line.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "            k = binary encoding of enabled register stage (MSB input, LSB output)"
                      "                for FPMul 1 1 1 = 7 (enable all registers) "
                      "                for FPMul 0 0 1 = 1 (enable only the output register) "
                      "        -constrainLatency cycles"),
            lines.end());
  // Every operator the program builds is listed with its parameters.
  for (const char* entry : {"            FPAdd wE wF", "            FPMultAcc wE wF", "            FPMultAdd wE wF",
                            "            FPAccHard wE wF",
                            "            FPAddExpert wE wF tieBreaksToEven architecrure degradeAccuracy"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), entry), lines.end()) << entry;
}

} // namespace
