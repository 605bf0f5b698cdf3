// The help text of the core generator: one write per line, no formatting.
// The operators' lines are those of the operator table, in its order.

#include "cmd_tools/usage.h"

#include <cstdio>

#include "cmd_tools/operator_table.h"

namespace {

// The lines before the operators.
const char* const kUsageHeader[] = {
    " -- Command-line HDL generation tool based on OSRLA -- \n",
    " -- version 2.03.11 -- \n",
    " Supported components: \n",
};

// The options. Every line ends with a line feed except the three
// explanation lines of "-forceRegisters", which share one printed line with
// the entry of "-constrainLatency".
const char* const kUsageOptions[] = {
    " Supported options: \n",
    "    -vorsk\n",
    "        /-> builds the operator as a one-unit design of the design kit through its generation flow;\n",
    "            anywhere on the command line; reads only -testbench, -randomTests, -exhaustiveTests,\n",
    "            -subnormals, -expRange, -positiveStimuli, -negativeStimuli, -target, -enableHardFP,\n",
    "            -speedgrade, -frequency, -pipelining 0, -correctRounding, -faithfulRounding and -error\n",
    "            and refuses the others\n",
    "    -subcomponents\n",
    "    Arithmetic: \n",
    "        -correctRounding\n",
    "        -faithfulRounding\n",
    "        -error u\n",
    "            u the number of ulps of error acceptable\n",
    "        -errors c u0 u1 u2 ...\n",
    "            c the number of outputs \n",
    "            uN the number of ulps of error acceptable for out N\n",
    "        -roundType r\n",
    "            r = 0 round to nearest, 1 round down, 2 round up, 3 round toward zero\n",
    "        -enableHardFP e\n",
    "            /-> e is either 0 (disable use of fp macros on D10/H10) or 1/ use if available; \n",
    "                default setting in true (1) \n",
    "    Deployment: \n",
    "        -splitOutputPorts\n",
    "            /-> each output port of the unit will have its own latency \n",
    "        -fuseCoefTables\n",
    "            /-> enables width stitching of polyonmial approx. coeff tables\n",
    "        -target <Device Family>\n",
    "                   e.g. DorsaV, QuorvelIVGX, HelvaneIV\n",
    "        -speedgrade S\n",
    "        -frequency MHz\n",
    "        -pipelining type\n",
    "            type = 0 -> combinatorial \n",
    "                 | 1 -> subcycle DAG-based \n",
    "                 | 2 -> subcycle DAG-based gen2 \n",
    "                 | 3 -> large granularity (no subcycle - old way) \n",
    "                 | 4 -> combined scheduler \n",
    "        -forceRegisters k\n",
    "            k = binary encoding of enabled register stage (MSB input, LSB output)",
    "                for FPMul 1 1 1 = 7 (enable all registers) ",
    "                for FPMul 0 0 1 = 1 (enable only the output register) ",
    "        -constrainLatency cycles\n",
    "        -name N\n",
    "        -enable (generates global enable signal)\n",
    "        -dontCareOnReset\n",
    "        -wrapper\n",
    "        -wrapperIn\n",
    "        -wrapperOut\n",
    "        -qnan\n",
    "        -noTruncMult\n",
    "        -useDSPForAlignment\n",
    "            the alignment stage in floating-point addition requiring a right shift (with sticky) will use DSPs \n",
    "    Testing: \n",
    "        -testOutputType N\n",
    "            0 - BINARY; 1 - HEX; 2 - SIGNED; (BINARY ONLY SUPPORTED) \n",
    "        -testbench N\n",
    "            /-> a testbench of N test cases is generated \n",
    "        -allTests\n",
    "        -expRange eMin eMax\n",
    "            /-> the stimuli are generated in the eMin eMax range \n",
    "            /-> unbiased exponents of normal numbers: no subnormal stimuli, also with -subnormals 1 \n",
    "        -valRange valMin valMax\n",
    "            /-> the stimuli are generated in the valMin valMax range \n",
    "            /-> bit patterns: a floating-point input's encodings (without -expRange), \n",
    "                a fixed-point input's two's-complement patterns \n",
    "        -valRangeB valMin valMax\n",
    "            /-> same as valRange but inputs in binary \n",
    "        -injectTestVector n v(0) ... v(n-1)\n",
    "            /-> n number of elements \n",
    "        -genNaN v\n",
    "        -subnormals v\n",
    "            /-> v=0 => don't, v=1 do \n",
    "        -genInf v\n",
    "            /-> v=0 => don't, v=1 do \n",
    "        -positiveStimuli\n",
    "            /-> the stimuli are positive\n",
    "        -negativeStimuli\n",
    "            /-> the stimuli are negative\n",
    "        -specialCaseTests\n",
    "            /-> floating-point inputs: their special values, every combination \n",
    "            /-> fixed-point inputs: EVERY value (2^w per w-bit input), as many vectors \n",
    "                as -exhaustiveTests; for a smaller bench use -randomTests \n",
    "        -cancellationTests\n",
    "            /-> test addition for cancellations \n",
    "        -nearInfinityTests\n",
    "            /-> tests close to the max FP number \n",
    "        -nearZeroTests\n",
    "            /-> tests close to the min FP number \n",
    "        -handTesting\n",
    "            /-> runs the associated hand built test vectors \n",
    "        -randomTests\n",
    "            /-> runs the test bench with N test vectors (N is an input to -testbench)\n",
    "        -exhaustiveTests\n",
    "            /-> runs the full combination of inputs (warning: can take quite long) \n",
    "            /-> for fixed-point, can be used in combination with valRange \n",
    "            /-> for floating-point, can be used in combination with expRange \n",
    "        -piTesting n w\n",
    "            /-> runs tests around the k*(pi/2) regions, where k=[0,n-1]. 1024 values are tested around each "
    "value\n",
    "            /-> the number of values around each multiple is 2*w\n",
    "        -simulateHardFP\n",
    "            /-> temporary solution for enabling the simulation of cores built using hard fp primitives\n",
    "        -noChanValid\n",
    "            no channel and valid data are generated in the stimuli and response files\n",
    "        -noFileGenerate\n",
    "            Do not write out any files\n",
    "        -printMachineReadable\n",
    "            Print information such as latency in the following machine readable format:\n",
    "            @@start\n",
    "            @filed1_name field1_value@\n",
    "            @filed2_name field2_value@\n",
    "            @@end\n",
    "        -useExecuteModel\n",
    "            /-> Test the Ostrel Advanced Execute() model\n",
    "            /-> not built: a run that gives it is refused \n",
    "        -generateFabrixProject\n",
    "            /-> Creates a Fabrix project for this unit \n",
    "        -vsimToFile\n",
    "            /-> will generate the code to write out to a file the output of modelsim \n",
    "            /-> such a bench compares nothing: -evaluateAccuracy checks the outputs it writes \n",
    "        -evaluateAccuracy f_in.stm f_out.stm.sim\n",
    "            /-> all other arguments must be identical to ones used to generate the initial core (except "
    "-testbench) \n",
    "            /-> reads the two files and writes nothing \n",
    "    Other: \n",
    "        -hardFPAddLatency c\n",
    "        -hardFPMultLatency c\n",
    "        -hardFPMultAddLatency c\n",
    "            /-> the latency in cycles of the hard floating-point adders, multipliers, multiply-adds \n",
    "        -base2stimuli\n",
    "        -intStimuli\n",
    "            /-> the stimuli as bit strings (the default; the only form the bench reads) or as integers \n",
    "        -lang L\n",
    "            /-> the language of the generated files: VHDL (the only one written) \n",
    "        -label text\n",
    "            /-> ignored: a label for scripts \n",
    "        -verbose n\n",
    "        -debug\n",
    "            /-> sets the scheduler's debug settings (a log file log.txt, dot graphs), which this\n",
    "                generator does not read: it writes neither \n",
};

} // namespace

// Prints the complete help text to standard output in three passes: the fixed header, the lines of
// each operator, then the options. The fixed parts come from the two arrays above, while the
// operators' parts are read from operatorTable() at each call, so a change to a row's text shows
// up here without an edit. Strings go out through fputs, which neither adds a line feed nor
// interprets percent signs; each string therefore has to bring its own line end, and the text may
// contain any printable character.
void printUsage() {
  // The loop takes its length from the array's initializer, so a line can be added without
  // adjusting a count or an end marker. The entries must be non-null strings, as fputs needs a
  // valid one. The last header line introduces the operators, which is why this pass comes first.
  for (const char* line : kUsageHeader) std::fputs(line, stdout);
  // Rows are taken by reference, without copying their strings, and in table order, so moving a
  // row in the table moves its text in the help. A row whose two lists are both empty prints
  // nothing.
  for (const OperatorTableRow& row : operatorTable()) {
    // The heading has to precede the usage lines of the same row, since nothing else in the output
    // ties the two together. A row with an empty heading continues directly below the lines of the
    // row before it.
    for (const std::string& line : row.heading) std::fputs(line.c_str(), stdout);
    // As with the heading, no separator is added between strings: two strings without a final line
    // feed would share one printed line. A row with one heading line and two usage lines, each
    // ending in a line feed, gives three lines of help.
    for (const std::string& line : row.usage) std::fputs(line.c_str(), stdout);
  }
  // Entries are printed back to back, so where one entry stops and the next starts does not show
  // in the output; only the line feeds inside the strings do. That is why the long lines of
  // -piTesting and -evaluateAccuracy can be split into two adjacent literals, which the language
  // joins into a single entry. The order of the array is the order of the help, and each
  // explanation has to stay right below its option.
  for (const char* line : kUsageOptions) std::fputs(line, stdout);
  // Standard output is usually buffered in full when it goes to a file or a pipe. One flush at the
  // end hands over the whole text before the caller continues, so that later messages on standard
  // error do not overtake it, and it costs less than flushing after each line.
  std::fflush(stdout);
}
