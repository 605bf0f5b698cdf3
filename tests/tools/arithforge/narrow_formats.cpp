// The floating-point operators at narrow formats: the operators with their
// oracles, the rows, and a row's runs and judgements.

#include "narrow_formats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include <mpfr.h>

#include "child_case.h"
#include "classic_flow_test_support.h"
#include "function_ranges.h"
#include "cmd_tools/operator_accuracy.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/float_values.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "operator_oracle_support.h"

namespace narrow_formats {

namespace {

using accuracy_table::Numbers;
using accuracy_table::Oracle;
using accuracy_table::Vector;
using accuracy_table::Vectors;

// x + y and x - y of the fused add/subtract unit.
int sumAndDifference(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t k) {
  // Output 0 is the sum and output 1 the difference. The value returned is MPFR's ternary, the
  // sign of the rounding error, which checkVectors hands on to measureResult.
  return k == 0 ? mpfr_add(out, in[0], in[1], MPFR_RNDN) : mpfr_sub(out, in[0], in[1], MPFR_RNDN);
}

// x + y where the select is 1, x - y where it is 0.
int sumOrDifference(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  // The select arrives as the third number in the list, already converted to an MPFR value, so it
  // is tested for zero and not read as a bit.
  return mpfr_zero_p(in[2]) ? mpfr_sub(out, in[0], in[1], MPFR_RNDN) : mpfr_add(out, in[0], in[1], MPFR_RNDN);
}

// v rounded to nearest into (wE, wF) without subnormal numbers: zero of
// its sign below the smallest normal number, an infinity of its sign from
// 2^(bias + 1) on.
void roundIntoFormat(mpfr_ptr v, int wE, int wF) {
  // Zeros, infinities and NaNs pass unchanged: mpfr_get_exp below has a meaning only for regular
  // numbers.
  if (!mpfr_regular_p(v)) return;
  // wF + 1 bits are the fraction and the leading one. Rounding comes before the exponent is read,
  // since a carry can lift v to the next power of two. The call also changes the precision of v
  // itself, so later operations that write to v round to wF + 1 bits.
  mpfr_prec_round(v, wF + 1, MPFR_RNDN);
  const long bias = (1L << (wE - 1)) - 1;
  // MPFR keeps its significand in [1/2, 1), hence the 1 taken off. At (5,10) the bias is 15: e
  // below -14 gives a zero and e above 15 an infinity.
  const long e = static_cast<long>(mpfr_get_exp(v)) - 1;  // |v| in [2^e, 2^(e+1))
  if (e < 1 - bias) mpfr_set_zero(v, mpfr_signbit(v) ? -1 : 1);
  if (e > bias) mpfr_set_inf(v, mpfr_signbit(v) ? -1 : 1);
}

// The remainder as its datapath forms it: x - trunc(q) y with the quotient
// q = x / y and the product rounded into the format, the subtraction
// exact (the result is its rounding).
Oracle truncatedRemainder(int wE, int wF) {
  // The format is captured by value because the oracle outlives this call. For x = 7.5 and y = 2:
  // q = 3.75, truncated to 3, the product is 6 and the result 1.5.
  return [wE, wF](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    mpfr_t q;
    // The quotient is first formed far wider than the format (108 bits for wF = 10), so that
    // rounding it again to wF + 1 bits gives what a single rounding of x / y would give.
    mpfr_init2(q, 4 * (wF + 1) + 64);
    mpfr_div(q, in[0], in[1], MPFR_RNDN);
    // From here q has only wF + 1 bits. The truncation is then exact, and the product written back
    // into q is rounded straight to the format's precision.
    roundIntoFormat(q, wE, wF);
    mpfr_trunc(q, q);
    mpfr_mul(q, q, in[1], MPFR_RNDN);
    roundIntoFormat(q, wE, wF);
    // The only rounding the ternary tells of is this last one into out; it is kept in a variable
    // because q has to be cleared before the return.
    const int ternary = mpfr_sub(out, in[0], q, MPFR_RNDN);
    mpfr_clear(q);
    return ternary;
  };
}

// The minimum or maximum of the values or of their magnitudes (equal
// magnitudes ordered by value, -0 before +0); a NaN gives the other
// operand.
Oracle minMax(bool maximum, bool magnitude) {
  return [maximum, magnitude](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    mpfr_srcptr a = in[0], b = in[1];
    // With two NaNs this line returns b, so the result is a NaN only when both operands are.
    if (mpfr_nan_p(a)) return mpfr_set(out, b, MPFR_RNDN);
    if (mpfr_nan_p(b)) return mpfr_set(out, a, MPFR_RNDN);
    // A strict order: by magnitude first if asked, then by value, then by sign. MPFR holds -0 and
    // +0 equal, so only the sign bit can part them. For -3 and 3 the magnitudes tie and the value
    // decides: the minimum of magnitudes is -3, the maximum 3.
    auto before = [&](mpfr_srcptr x, mpfr_srcptr y) {
      if (magnitude && mpfr_cmpabs(x, y) != 0) return mpfr_cmpabs(x, y) < 0;
      if (!mpfr_equal_p(x, y)) return mpfr_less_p(x, y) != 0;
      return mpfr_signbit(x) && !mpfr_signbit(y);
    };
    // If neither operand comes before the other, aFirst is true for a minimum and false for a
    // maximum; with the choice on the next line both then return a.
    const bool aFirst = before(a, b) || (!before(b, a) && !maximum);
    return mpfr_set(out, maximum ? (aFirst ? b : a) : (aFirst ? a : b), MPFR_RNDN);
  };
}

// A comparison's flag: 1 where it holds, 0 where not or for a NaN.
Oracle comparison(int type) {
  return [type](mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
    int holds = 0;
    // MPFR's comparison predicates return 0 when an operand is a NaN, so no separate NaN test is
    // needed. The default, reached by type 3, is "less or greater": it is 0 for equal operands and
    // for a NaN, unlike a negated equality.
    switch (type) {
      case -2: holds = mpfr_less_p(in[0], in[1]); break;
      case -1: holds = mpfr_lessequal_p(in[0], in[1]); break;
      case 0: holds = mpfr_equal_p(in[0], in[1]); break;
      case 1: holds = mpfr_greaterequal_p(in[0], in[1]); break;
      case 2: holds = mpfr_greater_p(in[0], in[1]); break;
      default: holds = mpfr_lessgreater_p(in[0], in[1]); break;
    }
    // The predicates promise only a nonzero value for true, so the flag is brought to exactly 1.
    return mpfr_set_ui(out, holds != 0 ? 1 : 0, MPFR_RNDN);
  };
}

// x 2^n with n the integer of the second input.
int scaled(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  // The second operand has already been converted to an MPFR number and is read back as a long
  // here. For x = 1.5 and n = 3 the result is 12.
  return mpfr_mul_2si(out, in[0], mpfr_get_si(in[1], MPFR_RNDN), MPFR_RNDN);
}

// Leaves inputs at the default of Operator; extra holds the arguments that Row::command puts after
// the format.
Operator one(std::string name, Oracle oracle, std::vector<std::string> extra = {}) {
  Operator op;
  op.name = std::move(name);
  op.oracle = std::move(oracle);
  op.extra = std::move(extra);
  return op;
}

// The count of 2 takes in the integer operand of FPLdExp and FPPown but not the select of the
// add/subtract units, whose bit otherInputBits adds. Row::exhaustive depends on this split.
Operator two(std::string name, Oracle oracle, std::vector<std::string> extra = {}) {
  Operator op = one(std::move(name), std::move(oracle), std::move(extra));
  op.inputs = 2;
  return op;
}

using accuracy_table::binary;
using accuracy_table::turnFraction;
using accuracy_table::pairOf;
using accuracy_table::unary;

// One entry for each operator and set of extra arguments, so a name can occur more than once, as
// FPAddExpert does. A null oracle marks an operator whose oracle oracleOf supplies; calling
// op.oracle directly would fail for FPMod and FPRangeReduction.
std::vector<Operator> makeOperators() {
  std::vector<Operator> ops = {
      one("FPSqrt", unary(mpfr_sqrt)),
      one("FPRecipSqrt", accuracy_table::recipSqrt),
      one("FPCbrt", unary(mpfr_cbrt)),
      one("FPInverse", accuracy_table::inverse),
      one("FPFloor", [](mpfr_ptr o, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_floor(o, in[0]); }),
      one("FPCeil", [](mpfr_ptr o, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_ceil(o, in[0]); }),
      one("FPRound", [](mpfr_ptr o, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_round(o, in[0]); }),
      one("FPRint", unary(mpfr_rint)),
      one("FPFrac", unary(mpfr_frac)),
      one("FPAbs", unary(mpfr_abs)),
      one("FPLn", unary(mpfr_log)),
      one("FPLn1px", unary(mpfr_log1p)),
      one("FPLog2", unary(mpfr_log2)),
      one("FPLog10", unary(mpfr_log10)),
      one("FPExp", unary(mpfr_exp)),
      one("FPExpM1", unary(mpfr_expm1)),
      one("FPExp2", unary(mpfr_exp2)),
      one("FPExp10", unary(mpfr_exp10)),
      one("FPSinX", unary(mpfr_sin)),
      one("FPCosX", unary(mpfr_cos)),
      one("FPSinCosX", pairOf(mpfr_sin, mpfr_cos)),
      one("FPTanX", unary(mpfr_tan)),
      one("FPCotX", unary(mpfr_cot)),
      one("FPSinXNoRR", unary(mpfr_sin)),
      one("FPCosXNoRR", unary(mpfr_cos)),
      one("FPSinXNoRRExpert", unary(mpfr_sin), {"0"}),
      one("FPCosXNoRRExpert", unary(mpfr_cos), {"0"}),
      one("FPArcsinX", unary(mpfr_asin)),
      one("FPArccosX", unary(mpfr_acos)),
      one("FPArctanX", unary(mpfr_atan)),
      one("FPArcsinPi", unary(mpfr_asinpi)),
      one("FPArccosPi", unary(mpfr_acospi)),
      one("FPArctanPi", unary(mpfr_atanpi)),
      one("FPSinPiX", unary(mpfr_sinpi)),
      one("FPCosPiX", unary(mpfr_cospi)),
      one("FPSinCosPiX", pairOf(mpfr_sinpi, mpfr_cospi)),
      one("FPTanPiX", unary(mpfr_tanpi)),
      one("FPCotPiX", accuracy_table::cotPi),
      one("FPRangeReduction", nullptr),
      two("FPAdd", binary(mpfr_add)),
      two("FPSub", binary(mpfr_sub)),
      two("FPAddExpert", binary(mpfr_add), {"1", "0", "0"}),
      two("FPAddExpert", binary(mpfr_add), {"0", "1", "0"}),
      two("FPSubExpert", binary(mpfr_sub), {"0", "1", "1"}),
      two("FPAddSub", sumOrDifference),
      two("FPAddSubExpert", sumOrDifference, {"1", "0", "0"}),
      two("FPFusedAddSub", sumAndDifference),
      two("FPMul", binary(mpfr_mul)),
      two("FPMulExpert", binary(mpfr_mul)),
      two("FPDiv", binary(mpfr_div), {"0"}),
      two("FPMod", nullptr),
      two("FPDim", binary(mpfr_dim)),
      two("FPMin", minMax(false, false)),
      two("FPMax", minMax(true, false)),
      two("FPMinAbs", minMax(false, true)),
      two("FPMaxAbs", minMax(true, true)),
      two("FPLdExp", scaled),
      two("FPPow", binary(mpfr_pow)),
      two("FPPowr", accuracy_table::ieeePowr),
      two("FPPown", accuracy_table::powerOfInteger),
      two("FPArctan2", binary(mpfr_atan2)),
      two("FPHypot", binary(mpfr_hypot)),
  };
  // The same number picks the oracle's predicate and goes on the command line as the extra
  // argument, so the two cannot drift apart.
  for (int type = -2; type <= 3; ++type) ops.push_back(two("FPCompare", comparison(type), {std::to_string(type)}));
  // The forms over pi, faithful (their inner function has guard bits), also
  // at the formats where results next to the smallest normal number came
  // out zero (the input nearest pi 2^emin at (5,13) and (6,13),
  // acos(0.703125)/pi at (3,6)) or beyond the bound (asin(0.5219727)/pi at
  // (5,11)), and at wider fractions of exponent widths 3 and 4, where
  // acos(x)/pi reaches 2^emin next to 1/sqrt(2) and next to 1.
  for (Operator& op : ops)
    if (op.name == "FPArcsinPi" || op.name == "FPArccosPi" || op.name == "FPArctanPi") {
      // allRows adds these formats to the common ones for these operators alone; sampleRows leaves
      // their rows out.
      op.ownFormats = {{3, 6}, {3, 11}, {4, 12}, {5, 11}, {5, 13}, {6, 13}};
      // With this set, checkEvaluator also fails a row for results that are not faithful, even if
      // they lie within the output's bound.
      op.faithful = true;
    }
  // The tests with rfind at position 0 are prefix tests, so FPMinAbs and FPMaxAbs are included.
  // For these operators checkEvaluator drops vectors with a subnormal operand unless the row sets
  // -subnormals.
  for (Operator& op : ops)
    op.subnormalPatternsAsValues = op.name == "FPCompare" || op.name == "FPAbs" || op.name.rfind("FPMin", 0) == 0 ||
                                   op.name.rfind("FPMax", 0) == 0;
  return ops;
}

// The width of the integer input of the operators that take one.
int integerWidth(const Row& row) { return row.format.wE + 2; }

// Names the operators whose second operand is an integer. The command line, the width count and
// the choice of exhaustive vectors all ask here, so a new operator of this kind has to be added to
// this test.
bool takesInteger(const std::string& name) { return name == "FPLdExp" || name == "FPPown"; }

// The bits of the inputs beside the floating-point ones: the integer, the
// add/subtract units' select.
int otherInputBits(const Row& row) {
  // For wE = 5 the integer has 7 bits.
  if (takesInteger(row.op->name)) return integerWidth(row);
  // A prefix test again: it takes in FPAddSub and FPAddSubExpert. FPFusedAddSub does not match,
  // and has no select, since it gives both results at once.
  if (row.op->name.rfind("FPAddSub", 0) == 0) return 1;
  return 0;
}

// The oracle of the row's format.
Oracle oracleOf(const Row& row) {
  // The two operators with a null oracle in the table are answered here, before the table's entry
  // is used. The one for FPMod is made for each row because its inner roundings depend on the
  // format.
  if (row.op->name == "FPRangeReduction") return turnFraction();
  if (row.op->name == "FPMod") return truncatedRemainder(row.format.wE, row.format.wF);
  return row.op->oracle;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The arguments that choose the test vectors, by precedence: a window of patterns, then every
// pattern, then random ones. Row::text and runRow both take them from here, so the command shown
// for a row is the one that is run.
std::vector<std::string> vectorOptions(const Row& row, int randomVectors) {
  if (row.window)
    return {"-testbench", "1", "-exhaustiveTests", "-valRange", std::to_string(row.window->first),
            std::to_string(row.window->second)};
  if (row.exhaustive()) return {"-testbench", "1", "-exhaustiveTests"};
  // Only this branch uses the random count. The design-kit flow gets no -specialCaseTests.
  std::vector<std::string> v = {"-testbench", std::to_string(randomVectors), "-randomTests"};
  if (!row.kit) v.push_back("-specialCaseTests");
  return v;
}

// checkVectors indexes the result by output, so outputs has to be the operator's real number of
// outputs there.
std::vector<float> boundsOf(const Row& row, std::size_t outputs) {
  AccuracySetting setting;
  setting.operatorName = row.op->name;
  setting.wE = row.format.wE;
  setting.wF = row.format.wF;
  setting.correctRounding = row.correctRounding;
  setting.outputs = outputs;
  return operatorErrorBounds(setting);
}

// Whether -correctRounding changes the operator's bounds.
bool correctRoundingCounts(const Operator& op) {
  // One probe at (5,10) answers for the operator at every format. Two outputs are asked for so
  // that a pair such as sine and cosine is covered; allRows makes -correctRounding rows only if
  // the two sets of bounds differ.
  Row a;
  a.op = &op;
  a.format = {5, 10};
  Row b = a;
  b.correctRounding = true;
  return boundsOf(a, 2) != boundsOf(b, 2);
}

// A refusal by design: a format or an option the operator states it does
// not take.
bool refusedByDesign(const std::string& printed) {
  // The match is on the wording of the program's messages. If a message is reworded and this list
  // is not, runRow counts the refusal as a failure.
  for (const char* phrase : {"cannot be built for the format", "needs an exponent width", "needs a fraction width",
                             "does not take -subnormals 1", "(-subnormals) only with -correctRounding"})
    if (printed.find(phrase) != std::string::npos) return true;
  return false;
}

// Gives at most count lines, each ended by a newline. The size is compared first because the
// subtraction is unsigned and would wrap for a text with fewer lines.
std::string lastLines(const std::string& text, std::size_t count) {
  const std::vector<std::string> lines = arithforge_flow_test::textLines(text);
  std::string out;
  for (std::size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k) out += lines[k] + "\n";
  return out;
}

// The port formats of the operator as the classic flow makes them.
struct Ports {
  // The formats are in the classic flow's port order; they are usable only while problem is empty.
  std::vector<mqx::Format> inputs, outputs;
  std::string problem;
};

Ports portsOf(const Row& row) {
  Ports p;
  std::vector<std::string> args = {"-noFileGenerate"};
  // A design-kit row is read as its classic twin, with -vorsk taken off. Both kinds of row
  // therefore get the same port order, and kitColumns maps the design-kit files onto it.
  Row classic = row;
  classic.kit = false;
  for (const std::string& o : classic.options()) args.push_back(o);
  for (const std::string& c : classic.command()) args.push_back(c);
  const arithforge_flow_test::ReadRun r = arithforge_flow_test::readLine(args);
  // Having no run to read is handed back as text, so that checkVectors can report it as the row's
  // problem.
  if (r.stop || !r.run) {
    p.problem = "the classic flow did not read the operator: " + lastLines(r.printed, 3);
    return p;
  }
  for (const PortSpec& s : r.run->inputs) p.inputs.push_back(mqx::Format::of(s.type));
  for (const PortSpec& s : r.run->outputs) p.outputs.push_back(mqx::Format::of(s.type));
  return p;
}

// The data ports of the generated entity, inputs and outputs, in the order
// of its port list (the stimulus and response files' order).
void entityPorts(const std::filesystem::path& vhdl, std::vector<std::string>& inputs, std::vector<std::string>& outputs) {
  std::ifstream in(vhdl);
  bool inside = false;
  // Matches one port to a line, such as "a : in std_logic_vector(15 downto 0);", giving the name
  // and the direction. White space is required after the direction.
  const std::regex port(R"(^\s*(\w+)\s*:\s*(in|out)\s)");
  for (std::string line; std::getline(in, line);) {
    // Ports of entities that come earlier in the file are passed over until topModel starts.
    if (line.find("entity topModel is") != std::string::npos) inside = true;
    if (!inside) continue;
    // Stopping at the end of the entity keeps later declarations in the same file out of the
    // lists.
    if (line.find("end entity") != std::string::npos || line.find("end topModel") != std::string::npos) break;
    std::smatch m;
    if (!std::regex_search(line, m, port)) continue;
    const std::string name = m[1];
    // These names are not data ports. They have to be left out because kitColumns accepts the
    // lists only if they hold as many names as the table has ports.
    if (name == "clk" || name == "areset" || name == "xv" || name == "xc" || name == "qv" || name == "qc" ||
        name == "en")
      continue;
    (m[2] == "in" ? inputs : outputs).push_back(name);
  }
}

// Where each column of the design-kit flow's files lies among the
// operator's ports as its table lists them (the classic flow's order):
// the design names its ports and the files follow its port list.
std::string kitColumns(const Row& row, const std::filesystem::path& directory, std::vector<std::size_t>& inputs,
                       std::vector<std::size_t>& outputs) {
  const OperatorTableRow* t = findOperatorTableRow(row.op->name);
  if (!t || t->kit.empty()) return "the operator has no row of the design-kit flow";
  // The operator's first design-kit form is the one whose port names are compared.
  const KitForm& form = t->kit.front();
  std::vector<std::string> in, out;
  entityPorts(directory / "topModel" / "topModel.vhd", in, out);
  // For each name, in file order, appends its index among the table's ports. With table ports a, b
  // and an entity that lists b, a, the result is {1, 0}. An unknown name fails at once, a port
  // left out fails at the size test; the lists must be empty on entry.
  auto place = [](const std::vector<KitPort>& ports, const std::vector<std::string>& names, std::vector<std::size_t>& at) {
    for (const std::string& n : names) {
      std::size_t k = 0;
      while (k < ports.size() && ports[k].name != n) ++k;
      if (k == ports.size()) return false;
      at.push_back(k);
    }
    return at.size() == ports.size();
  };
  if (!place(form.inputs, in, inputs) || !place(form.outputs, out, outputs))
    return "the entity's ports do not match the design-kit flow's table";
  // An empty text means success here, as it does for checkEvaluator and checkVectors.
  return std::string();
}

std::string patternText(const std::vector<mpz_class>& v) {
  std::string text;
  for (const mpz_class& x : v) text += (text.empty() ? "0x" : " 0x") + x.get_str(16);
  return text;
}

// Every combination of the inputs' patterns: every pattern of an input of
// at most `every` bits, else a seeded sample of count patterns (its
// special patterns among them).
accuracy_table::InputMaker combinations(int every, std::size_t count, unsigned seed) {
  // The lists are made only when the maker is called, since the ports' formats are not known
  // before. The limits and the seed are captured by value for that reason.
  return [every, count, seed](const std::vector<mqx::Format>& formats) {
    std::vector<std::vector<mpz_class>> lists;
    for (std::size_t k = 0; k < formats.size(); ++k) {
      const int width = formats[k].width();
      if (width <= every) {
        std::vector<mpz_class> all;
        // The loop runs over 2^width patterns, 64 for a width of 6, so every has to stay small
        // enough for the lists and their product to fit in memory.
        for (unsigned long p = 0; p < (1ul << width); ++p) all.emplace_back(p);
        lists.push_back(std::move(all));
      } else {
        std::vector<mpz_class> sample;
        // The special patterns go in first and are never cut: if there are more than count of
        // them, the sample is longer than count and no random ones are added.
        for (const simulation::MPZ& p : mqx::testing::specialPatterns(formats[k])) sample.emplace_back(p.get());
        // Each input gets a seed of its own. With one shared seed, two operands of the same format
        // would draw the same random patterns; the fixed seed makes a failing row repeatable.
        std::mt19937_64 random(seed + k);
        while (sample.size() < count) sample.push_back(mpz_class(static_cast<unsigned long>(random() & ((1ul << width) - 1))));
        lists.push_back(std::move(sample));
      }
    }
    // Starts from one empty vector, which each list then extends. Starting from none would leave
    // the product empty. Two lists of 64 patterns give 4,096 vectors.
    Vectors out(1);
    for (const std::vector<mpz_class>& list : lists) {
      Vectors next;
      next.reserve(out.size() * list.size());
      for (const Vector& v : out)
        for (const mpz_class& p : list) {
          next.push_back(v);
          next.back().push_back(p);
        }
      out = std::move(next);
    }
    return out;
  };
}

// The made unit of the classic flow, evaluated on every pattern (or pair,
// or every pair of a sample) and measured against MPFR.
std::string checkEvaluator(const Row& row, const Settings& settings) {
  // The row handed to accuracy_table::measure carries the same options and command as the
  // program's run, so the unit measured is the one the row names.
  accuracy_table::Row r;
  r.name = row.text(settings.randomVectors);
  r.options = row.options();
  r.command = row.command();
  r.oracle = oracleOf(row);
  // A range reduction may give subnormal results without counting as a fault; this switches off
  // the report on them further down.
  r.subnormalResults = row.op->name == "FPRangeReduction";
  // An exhaustive row runs through every pattern of inputs up to 32 bits wide. Otherwise only
  // inputs of at most 8 bits are complete: FPAddSub at (5,10) samples both 16-bit operands but
  // still takes both values of the select. The seed follows from the format, 510 at (5,10).
  r.inputs = combinations(row.exhaustive() ? 32 : 8, static_cast<std::size_t>(settings.pairSample),
                          static_cast<unsigned>(row.format.wE * 100 + row.format.wF));
  // A window replaces the inputs chosen above, both ends included. Its vectors hold a single
  // pattern, so it fits operators with one input only.
  if (row.window) {
    Vectors patterns;
    for (long p = row.window->first; p <= row.window->second; ++p) patterns.push_back({mpz_class(p)});
    r.inputs = accuracy_table::given(patterns);
  }
  if (row.op->subnormalPatternsAsValues && !row.subnormals) {
    // The earlier maker is copied before r.inputs is replaced, because the new one calls it;
    // reading r.inputs inside the lambda would not reach the old maker.
    const accuracy_table::InputMaker all = r.inputs;
    r.inputs = [all](const std::vector<mqx::Format>& formats) {
      Vectors kept;
      for (Vector& v : all(formats)) {
        bool subnormal = false;
        for (std::size_t k = 0; k < v.size(); ++k) {
          const mqx::Format& f = formats[k];
          // Without the sign, a subnormal pattern is nonzero and below 2^wF. At (5,10) these are
          // 0001 to 03FF and 8001 to 83FF; both zeros are kept.
          const mpz_class magnitude = v[k] & ((mpz_class(1) << (f.wE + f.wF)) - 1);
          subnormal = subnormal || (f.isFloat() && magnitude != 0 && magnitude < (mpz_class(1) << f.wF));
        }
        if (!subnormal) kept.push_back(std::move(v));
      }
      return kept;
    };
  }
  arithforge_flow_test::ReadRun run;
  const accuracy_table::Measurement m = accuracy_table::measure(r, run, 4);
  if (!m.status.empty()) return "the evaluator's run: " + m.status;
  std::ostringstream problems;
  if (m.reported != m.bounds.front()) problems << "the report's bound " << m.reported << " is not the run's " << m.bounds.front() << "; ";
  for (std::size_t k = 0; k < m.maxSteps.size(); ++k) {
    // An output without a bound of its own takes the first one.
    const float bound = k < m.bounds.size() ? m.bounds[k] : m.bounds.front();
    // A bound of 0.5 is judged on the measured error, any other on whole steps: a bound of 1
    // allows 0 steps and a bound of 2 allows 1. checkVectors applies the same rule, and the two
    // have to change together.
    const bool within = bound == 0.5f ? m.maxError[k] <= 0.5 : m.maxSteps[k] + 1 <= static_cast<long>(std::floor(bound));
    if (!within) problems << "output " << k << " beyond its bound " << bound << "; ";
    if (row.op->faithful && m.beyondFaithful[k] > 0)
      problems << "output " << k << ": " << m.beyondFaithful[k] << " results not faithful; ";
  }
  if (m.subnormalResults > 0 && !r.subnormalResults)
    problems << m.subnormalResults << " subnormal results without subnormal numbers, first " << m.firstSubnormal << "; ";
  // A run that measured nothing would otherwise pass, for example if the filter above had dropped
  // every vector.
  if (m.vectors == 0) problems << "no vectors; ";
  const std::string p = problems.str();
  return p.empty() ? std::string() : "the evaluator: " + p + "\n  " + m.describe();
}

} // namespace

// Built once, on the first call, and never changed after that. Row::op points into this vector, so
// those pointers hold for the life of the program.
const std::vector<Operator>& operators() {
  static const std::vector<Operator> ops = makeOperators();
  return ops;
}

// Where a name occurs several times the first entry is returned: "FPCompare" gives the one of type
// -2. An unknown name gives a null pointer.
const Operator* findOperator(const std::string& name) {
  for (const Operator& op : operators())
    if (op.name == name) return &op;
  return nullptr;
}

// The formats each operator is swept at, before its own formats are added.
const std::vector<Format>& formats() {
  static const std::vector<Format> f = {{3, 2}, {3, 4}, {4, 3}, {4, 7}, {4, 8}, {5, 6}, {5, 10}, {6, 12}};
  return f;
}

// These come before the vector options, and the operator's command comes last. Row::text, runRow
// and portsOf all keep the options ahead of the command.
std::vector<std::string> Row::options() const {
  std::vector<std::string> o;
  if (kit) o.push_back("-vorsk");
  if (correctRounding) o.push_back("-correctRounding");
  if (subnormals) o.insert(o.end(), {"-subnormals", "1"});
  return o;
}

std::vector<std::string> Row::command() const {
  const std::string e = std::to_string(format.wE), f = std::to_string(format.wF);
  std::vector<std::string> c = {op->name};
  // This operator takes the format three times and then a further argument, so it leaves before
  // the common form below.
  if (op->name == "FPMulExpert") {
    c.insert(c.end(), {e, f, e, f, e, f, "1"});
    return c;
  }
  c.insert(c.end(), {e, f});
  // The integer's width stands right after the format and before the extra arguments. FPLdExp at
  // (5,10) becomes "FPLdExp 5 10 7", the first FPAddExpert entry "FPAddExpert 5 10 1 0 0".
  if (takesInteger(op->name)) c.push_back(std::to_string(integerWidth(*this)));
  c.insert(c.end(), op->extra.begin(), op->extra.end());
  return c;
}

std::string Row::text(int randomVectors) const {
  std::vector<std::string> words = options();
  for (const std::string& v : vectorOptions(*this, randomVectors)) words.push_back(v);
  for (const std::string& c : command()) words.push_back(c);
  return "arithforge " + joined(words);
}

bool Row::exhaustive() const {
  const int width = format.wE + format.wF + 1;
  // One input is always run through in full, even at (6,13), whose 20 bits make 1,048,576
  // patterns.
  if (op->inputs == 1) return true;
  // At most 16 input bits in all. FPAdd at (3,4) has 2 * 8 = 16 and is exhaustive; FPAddSub there
  // has 17 with its select and gets random vectors. FPLdExp at (4,3) has 8 + 6 = 14.
  return width * (takesInteger(op->name) ? 1 : 2) + otherInputBits(*this) <= 16;
}

std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (const Operator& op : operators()) {
    const OperatorTableRow* tableRow = findOperatorTableRow(op.name);
    // An operator missing from the table, or with no design-kit form in it, gets classic rows
    // only.
    const bool kitBuilds = tableRow && !tableRow->kit.empty();
    const bool rounding = correctRoundingCounts(op);
    const bool subnormals = arithforge_flow_test::takesSubnormals(op.name);
    // A copy, because the operator's own formats are appended to it and the shared list must stay
    // as it is.
    std::vector<Format> all = formats();
    all.insert(all.end(), op.ownFormats.begin(), op.ownFormats.end());
    for (const Format& f : all)
      for (const bool kit : {false, true}) {
        if (kit && !kitBuilds) continue;
        for (const bool cr : {false, true}) {
          if (cr && !rounding) continue;
          for (const bool sub : {false, true}) {
            if (sub && !subnormals) continue;
            Row r;
            // Has to point at the entry in operators() and not at a copy, which would be gone when
            // the rows are used.
            r.op = &op;
            r.format = f;
            r.kit = kit;
            r.correctRounding = cr;
            r.subnormals = sub;
            rows.push_back(r);
          }
        }
      }
  }
  return rows;
}

std::vector<Row> sampleRows(std::uint64_t seed, std::size_t count) {
  std::vector<Row> rows;
  // Benches of at most 4,096 vectors, at the sweep's formats.
  const auto ownFormat = [](const Row& r) {
    return std::any_of(r.op->ownFormats.begin(), r.op->ownFormats.end(),
                       [&](const Format& f) { return f.wE == r.format.wE && f.wF == r.format.wF; });
  };
  // Rows with random vectors pass whatever their format, since their count is set elsewhere.
  // Exhaustive ones are held to 12 bits for one input and 6 for each of two: FPSqrt at (4,7)
  // stays, FPAdd at (3,4) with its 65,536 pairs does not.
  for (const Row& r : allRows())
    if (!ownFormat(r) && (!r.exhaustive() || r.format.wE + r.format.wF + 1 <= (r.op->inputs == 1 ? 12 : 6)))
      rows.push_back(r);
  std::mt19937_64 random(seed);
  // The same seed gives the same sample with one standard library; another library may shuffle
  // differently.
  std::shuffle(rows.begin(), rows.end(), random);
  if (rows.size() > count) rows.resize(count);
  return rows;
}

// Judges the written stimulus and response files without running the design: for each line the
// exact result is computed anew with MPFR, and every value the response accepts is held against
// it.
std::string checkVectors(const Row& row, const std::filesystem::path& directory) {
  const Ports ports = portsOf(row);
  if (!ports.problem.empty()) return ports.problem;
  const std::vector<float> bounds = boundsOf(row, ports.outputs.size());
  const auto in = arithforge_flow_test::dataLines((directory / "topModel" / "topModel_xIn.stm").string());
  const auto out = arithforge_flow_test::dataLines((directory / "topModel" / "topModel_xOut.stm").string());
  std::ostringstream problems;
  std::size_t wrong = 0;
  // Empty files would otherwise pass, with no line to be wrong.
  if (in.empty()) return "no stimulus lines";
  if (in.size() != out.size())
    return std::to_string(in.size()) + " stimulus lines and " + std::to_string(out.size()) + " response lines";
  // A response line lists, for each output, as many accepted values as its bound calls for. The
  // sum over the outputs is the number of values every line must hold.
  std::vector<int> counts;
  std::size_t values = 0;
  for (const float b : bounds) {
    counts.push_back(alternativesForBound(b));
    values += static_cast<std::size_t>(counts.back());
  }
  // The columns of the files in the order of the operator's ports.
  std::vector<std::size_t> inColumn, outColumn;
  for (std::size_t k = 0; k < ports.inputs.size(); ++k) inColumn.push_back(k);
  for (std::size_t k = 0; k < ports.outputs.size(); ++k) outColumn.push_back(k);
  if (row.kit) {
    std::vector<std::size_t> inAt, outAt;
    const std::string problem = kitColumns(row, directory, inAt, outAt);
    if (!problem.empty()) return problem;
    // inAt gives the port of each file column; this turns it round to give the column of each
    // port, which is what the loop over the ports needs.
    for (std::size_t c = 0; c < inAt.size(); ++c) inColumn[inAt[c]] = c;
    // Column c of the response holds port outAt[c].
    std::vector<std::size_t> firstOf(outAt.size());
    // An output takes several columns, so its first one is a running sum in file order. With
    // counts {2, 1} and the file listing port 1 first, port 1 starts at column 0 and port 0 at
    // column 1.
    std::size_t at = 0;
    for (std::size_t c = 0; c < outAt.size(); ++c) {
      firstOf[outAt[c]] = at;
      at += static_cast<std::size_t>(counts[outAt[c]]);
    }
    outColumn = firstOf;
  } else {
    // The classic files already follow the port order, so the running sum is enough: counts {2, 2}
    // start at columns 0 and 2.
    std::size_t at = 0;
    for (std::size_t j = 0; j < ports.outputs.size(); ++j) {
      outColumn[j] = at;
      at += static_cast<std::size_t>(counts[j]);
    }
  }
  mqx::MPFRExponentRange range;
  range.setWidest();
  // The operands are held at 256 bits and the exact results at 400, far beyond the formats, so an
  // oracle's own rounding hardly counts beside a step of the output.
  Numbers inValues(ports.inputs.size(), 256), exact(1, 400), accepted(1, 256), nearest(1, 256), ends(2, 400);
  const Oracle oracle = oracleOf(row);
  // The function's range, where it is bounded: no accepted value beyond it.
  const bool bounded = arithforge_test::functionRange(row.op->name, ends[0], ends[1]);
  for (std::size_t line = 0; line < in.size(); ++line) {
    // A line too short to index is counted as wrong and skipped. Further stimulus fields are
    // tolerated, but the response must have exactly the expected number of values.
    if (in[line].size() < ports.inputs.size() || out[line].size() != values) {
      ++wrong;
      // Only the first four wrong lines are written out; the count goes on.
      if (wrong <= 4) problems << "  line " << line + 1 << ": " << in[line].size() << " stimulus fields and " << out[line].size()
                               << " response values, " << values << " expected\n";
      continue;
    }
    std::vector<mpz_class> operands;
    for (std::size_t k = 0; k < ports.inputs.size(); ++k) {
      operands.push_back(in[line][inColumn[k]]);
      accuracy_table::inputValue(inValues[k], operands.back(), ports.inputs[k], row.subnormals);
    }
    bool lineWrong = false;
    for (std::size_t j = 0; j < ports.outputs.size(); ++j) {
      const std::size_t first = outColumn[j];
      // The exact result is computed once for each output and compared with all its accepted
      // values. The ternary goes along because exact[0] is itself rounded and may lie just beside
      // the true value.
      const int ternary = oracle(exact[0], inValues.values(), j);
      double best = 1e300;
      std::string bad;
      for (int a = 0; a < counts[j]; ++a) {
        const mpz_class& value = out[line][first + static_cast<std::size_t>(a)];
        // A negative entry is no bit pattern but stands for a result left unchecked. That is a
        // fault here, since such a line would test nothing.
        if (value < 0) {
          bad = "accepts any value";
          best = 0.0;
          break;
        }
        long steps = 0;
        double error = 0.0;
        accuracy_table::measureResult(value, exact[0], ternary, ports.outputs[j], row.subnormals, steps, error);
        // Kept over all the alternatives, to tell after the loop whether the nearest value is
        // among them.
        best = std::min(best, error);
        const bool within = bounds[j] == 0.5f ? error <= 0.5 : steps + 1 <= static_cast<long>(std::floor(bounds[j]));
        // Only the first fault of an output is kept for the report.
        if (!within && bad.empty()) bad = "accepts 0x" + value.get_str(16) + ", " + std::to_string(error) + " steps from the exact value";
        // The tests of the zero's sign and of the range need a floating-point value, and they are
        // pointless once a fault has been found.
        if (!bad.empty() || !ports.outputs[j].isFloat()) continue;
        accuracy_table::inputValue(accepted[0], value, ports.outputs[j], row.subnormals);
        // A result flushed to zero is the zero of its sign.
        if (mpfr_zero_p(accepted[0]) && mpfr_regular_p(exact[0]) &&
            (mpfr_signbit(accepted[0]) != 0) != (mpfr_signbit(exact[0]) != 0))
          bad = "accepts the zero 0x" + value.get_str(16) + " of the other sign";
        else if (bounded && mpfr_number_p(accepted[0]) &&
                 (mpfr_cmp(accepted[0], ends[0]) < 0 || mpfr_cmp(accepted[0], ends[1]) > 0))
          bad = "accepts 0x" + value.get_str(16) + ", beyond the function's range";
      }
      // The nearest value may lie beyond the function's range: then the
      // one nearest inside it stands for it.
      bool nearestBeyond = false;
      if (bounded && mpfr_number_p(exact[0]) && ports.outputs[j].isFloat()) {
        // Setting the precision discards the old value, so it has to come before the assignment.
        // Where a range ends at pi/2 = 1.5708, a result just below it rounds at wF = 6, in steps
        // of 1/64, to 101/64 = 1.578, beyond the end.
        mpfr_set_prec(nearest[0], ports.outputs[j].wF + 1);
        mpfr_set(nearest[0], exact[0], MPFR_RNDN);
        nearestBeyond = mpfr_cmp(nearest[0], ends[0]) < 0 || mpfr_cmp(nearest[0], ends[1]) > 0;
      }
      // Every accepted value can lie within the bound while the nearest one is missing; a core
      // that rounds correctly would then fail its bench.
      if (bad.empty() && best > 0.5 && !nearestBeyond)
        bad = "does not accept the nearest value (its nearest is " + std::to_string(best) + " steps away)";
      if (bad.empty()) continue;
      // A line counts once, however many of its outputs are wrong.
      if (!lineWrong) ++wrong;
      lineWrong = true;
      if (wrong <= 4) {
        char exactText[64];
        mpfr_snprintf(exactText, sizeof exactText, "%.12Rg", exact[0]);
        problems << "  line " << line + 1 << ", inputs " << patternText(operands)
                 << ", output " << j << " (exact " << exactText << ", bound " << bounds[j] << "): " << bad << "\n";
      }
    }
  }
  if (wrong == 0) return std::string();
  return "the vectors: " + std::to_string(wrong) + " of " + std::to_string(in.size()) + " lines wrong against MPFR\n" +
         problems.str();
}

// Runs the row in a child process, which leaves its verdict in a file, the first line the outcome
// and the rest the detail; the parent reads that file. On return the directory has been emptied,
// whatever the outcome.
Result runRow(const Row& row, const Settings& settings, const std::filesystem::path& directory) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path verdict = directory / "verdict.txt";
  // The row's runs in a process of its own: a core that kills its process
  // fails the row alone.
  ostrel_test::inChildProcess(
      [&] {
        // Opened before any work starts, so a child that dies early leaves a verdict without an
        // outcome, which is read below as a failure.
        std::ofstream file(verdict);
        std::vector<std::string> args = row.options();
        for (const std::string& v : vectorOptions(row, settings.randomVectors)) args.push_back(v);
        for (const std::string& c : row.command()) args.push_back(c);
        const arithforge_flow_test::ProgramRun program = arithforge_flow_test::runProgram(args, directory, settings.timeLimit);
        if (program.status != 0) {
          // A run that timed out is never taken as a refusal, even if its output holds one of the
          // phrases.
          if (!program.timedOut && refusedByDesign(program.out))
            file << "refused\n" << lastLines(program.out, 1);
          else
            file << "failed\nthe program ended with status " << program.status << (program.timedOut ? " (timed out)" : "")
                 << ":\n" << lastLines(program.out + program.err, 6);
          return;
        }
        std::string problems;
        // The checks do not stop at the first failure: the bench, the vectors and the evaluator
        // each add their problems, so the detail shows which of them disagree.
        const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(
            directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb", settings.timeLimit);
        if (!ghdl.passed()) problems += "the bench: " + ghdl.describe().substr(0, 1500) + "\n";
        const std::string vectors = checkVectors(row, directory);
        if (!vectors.empty()) problems += vectors + "\n";
        // The evaluator measures the unit made by the classic flow, so a design-kit row is judged
        // by its bench and vectors alone.
        if (!row.kit) {
          const std::string evaluator = checkEvaluator(row, settings);
          if (!evaluator.empty()) problems += evaluator + "\n";
        }
        file << (problems.empty() ? "passed\n" : "failed\n" + problems);
      },
      settings.timeLimit * 3 + 60);
  Result result;
  std::ifstream file(verdict);
  std::string outcome;
  std::getline(file, outcome);
  std::ostringstream detail;
  detail << file.rdbuf();
  result.detail = detail.str();
  // Anything but the two known words is a failure, the empty outcome of a killed process included.
  result.outcome = outcome == "passed" ? Outcome::Passed : outcome == "refused" ? Outcome::Refused : Outcome::Failed;
  if (outcome.empty()) result.detail = "the row's process ended without a verdict";
  // Has to follow the reading of the verdict, which lies in this directory. Everything in it goes,
  // also files that were there before the run; the directory itself stays.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) std::filesystem::remove_all(entry.path());
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

} // namespace narrow_formats
