// Generated VHDL simulated with GHDL through the automatic test bench equals
// the evaluator (or, with enable patterns, the cycle simulator) bit for bit:
// fixed-point multiply-add datapaths, float nodes at the common formats, one
// small model per opcode family and format class at several clock
// frequencies and combinational, enable patterns with a feedback register,
// split outputs, wrapper kinds and the reset policy. The bench's verdicts:
// fill lines and lines with valid 0 are not compared on data while valid and
// channel always are; corrupted, short, malformed, empty and missing files
// fail it. A bench asked for results writes them instead of comparing, and
// one asked for other than bit strings fails at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <mpfr.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace ghdl_test {

using mqx::Format;
using mqx::testing::GhdlOptions;
using mqx::testing::GhdlRun;
using mqx::testing::ResponseSource;
using mqx::testing::StimulusLine;
namespace fs = std::filesystem;

// A single-entity model built from builder calls: inputs of given formats,
// outputs added as signals, made at a clock frequency (0: combinational).
struct BenchModel {
  // The defaults are set before tweak runs, so a test can replace any of them, errors included. A
  // clock of 0 or less still leaves 100 in clockFrequencyMHz and asks for a combinational model
  // through the option instead. stimulusBase2 has to be on because the bench refuses files that
  // are not bit strings. The model is given the address of options, so the options must be final
  // before it is built and must stay in place as long as it lives.
  BenchModel(const std::string& name, const std::vector<Format>& inputs, double mhz, bool validAndChannel,
             const std::function<void(CModelOptions&)>& tweak = {}, WrapperTypeEnum wrapper = WRAPPER_NONE) {
    options.clockFrequencyMHz = mhz > 0 ? mhz : 100;
    if (mhz <= 0) options.setOptionValue(synthOption::forceCombinational, 1);
    options.stimulusBase2 = true;
    options.errors = {0.5f};
    if (tweak) tweak(options);
    PortSpecList specs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // specs takes raw pointers into types. Growing the vector moves the unique_ptrs but not the
      // Type objects they own, so pointers handed out earlier stay valid when make() and fixedType
      // append more.
      types.emplace_back(inputs[i].newType());
      specs.push_back({"x" + std::to_string(i), types.back().get()});
    }
    model = std::make_unique<CSynthSingleEntity>(&options, name, specs, PortSpecList{}, wrapper);
    model->setHasValidAndChannel(validAndChannel);
  }
  // The destructor body runs before the members are destroyed, so the signals made by the builders
  // go while the model and the types still exist.
  ~BenchModel() { SignalManager::clearCreatedSignals(); }

  vorsk::Signal* in(int k) { return model->GetInputSignal(k); }
  // The order of these calls fixes the output names and response fields: the first signal added
  // becomes q0, the second q1. Everything has to be added before make(), which reads the list
  // once.
  void out(vorsk::Signal* s) { outputs.push_back(s); }
  // Turns the collected signals into ports. Each port takes the format of its own signal, so
  // results reach the bench at full width with no conversion that could hide a wrong high bit. The
  // ports have to exist before signals are bound to them by index, and Make comes last because it
  // works on the finished graph.
  void make() {
    PortSpecList specs;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      types.emplace_back(Format::of(outputs[k]->getType()).newType());
      specs.push_back({"q" + std::to_string(k), types.back().get()});
    }
    model->setOutputPorts(specs);
    for (std::size_t k = 0; k < outputs.size(); ++k) model->SetOutputSignal(static_cast<int>(k), outputs[k]);
    model->Make();
  }

  // Members are destroyed in reverse order of declaration: model first, then types, then options.
  // The model holds pointers into both of the others, so keep these two above it.
  CModelOptions options{true};
  std::vector<std::unique_ptr<vorsk::Type>> types;
  std::unique_ptr<CSynthSingleEntity> model;
  std::vector<vorsk::Signal*> outputs;
};

// Frees the signals the builders made when a test's own model goes (the
// models built without BenchModel).
struct SignalsFreedAtEnd {
  // Declare one after the options and types but before the model. It is then destroyed after the
  // model and before the types, and it also runs when an ASSERT leaves the test early.
  ~SignalsFreedAtEnd() { SignalManager::clearCreatedSignals(); }
};

// Runs the model in GHDL on the lines and expects the bench's verdict of
// success with `checked` compared cycles (any positive count for -1).
void expectBenchPasses(CModel& model, const std::vector<StimulusLine>& lines, long checked,
                       ResponseSource source = ResponseSource::Evaluator) {
  // Besides the verdict this checks how many cycles were compared, so a bench that silently
  // skipped lines does not count as success. Pass lines.size() when every line is valid and
  // enabled. Pass -1 when enables or valid gaps make the number depend on the pattern; a checked
  // of 0 would demand that nothing was compared.
  GhdlOptions options;
  options.source = source;
  const GhdlRun run = mqx::testing::runGhdl(model, lines, options);
  EXPECT_TRUE(run.passed()) << run.describe();
  if (checked >= 0)
    EXPECT_EQ(run.checked, checked) << run.describe();
  else
    EXPECT_GT(run.checked, 0) << run.describe();
}

// Makes a type that lives as long as the model and returns a plain pointer for the builders. The
// caller must not delete it.
vorsk::Type* fixedType(BenchModel& m, const Format& f) {
  m.types.emplace_back(f.newType());
  return m.types.back().get();
}

// The multiply-add datapaths of the builder tests (products, exact sums,
// resizes that wrap, truncated products, slices; widths to 130 bits) in
// one model at 300 MHz, without valid and channel.
TEST(MqxGhdl, FixedPointMultiplyAddDatapaths) {
  const std::vector<mqx_test::MultiplyAddRow> rows = mqx_test::multiplyAddRows();
  std::vector<Format> inputs;
  // The three formats of each row are laid end to end, so row r owns inputs 3r to 3r + 2. Row 2,
  // for example, reads x6, x7 and x8, and its three outputs are q6, q7 and q8.
  for (const mqx_test::MultiplyAddRow& row : rows) inputs.insert(inputs.end(), {row.a, row.b, row.c});
  BenchModel m("multiply_add", inputs, 300, false);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    vorsk::Signal* a = m.in(static_cast<int>(3 * r));
    vorsk::Signal* b = m.in(static_cast<int>(3 * r + 1));
    vorsk::Signal* c = m.in(static_cast<int>(3 * r + 2));
    vorsk::Signal* s = add(mult(a, b, nullptr, "p"), c, nullptr, "s");
    m.out(rangeS(s, fixedType(m, rows[r].out)));
    m.out(truncMult(s, c, rows[r].keep, nullptr, "t"));
    const int w = Format::of(s->getType()).w;
    // The upper half of the sum as a plain slice: for w = 130 these are bits 129 down to 65, for w
    // = 1 the single bit 0. Taking w from the signal keeps the indexes in range whatever width add
    // chose.
    m.out(range(s, w - 1, w / 2));
  }
  m.make();
  // Two stages or more show that the datapaths really are pipelined; with latency 0 the run would
  // say nothing about register placement.
  ASSERT_GE(m.model->inputToOutputLatency(), 2);
  const auto lines = mqx::testing::seededStimulus(*m.model, 200, 7);
  expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
}

// ---------------------------------------------------------------- float nodes

struct FloatRow {
  const char* name;
  Format format;
  bool subnormals;
  bool fused;  // a * b + c and a + c, else a + b, a - b and a * b
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// FloatRow. Without it a failing parameter would be printed as raw bytes of the struct.
void PrintTo(const FloatRow& row, std::ostream* out) { *out << row.name; }

class MqxGhdlFloat : public ::testing::TestWithParam<FloatRow> {};

TEST_P(MqxGhdlFloat, MatchesTheEvaluatorAt300MHz) {
  const FloatRow& row = GetParam();
  // Fused rows need the third operand c. With n = 2 the index in(2) would not exist, so the branch
  // below and this count have to change together.
  const int n = row.fused ? 3 : 2;
  BenchModel m(std::string("fp_") + row.name, std::vector<Format>(static_cast<std::size_t>(n), row.format), 300, true);
  // This flag goes in as the last argument of each builder call. The false just before it is the
  // argument that the hard float test sets to true.
  const bool sn = row.subnormals;
  if (row.fused) {
    m.out(fpMultAdd(m.in(0), m.in(1), m.in(2), nullptr, "fma", false, sn));
    m.out(fpAdd(m.in(0), m.in(2), nullptr, "sum", false, sn));
  } else {
    m.out(fpAdd(m.in(0), m.in(1), nullptr, "sum", false, sn));
    m.out(fpSub(m.in(0), m.in(1), nullptr, "difference", false, sn));
    m.out(fpMul(m.in(0), m.in(1), nullptr, "product", false, sn));
  }
  m.make();
  ASSERT_GE(m.model->inputToOutputLatency(), 1);
  const auto lines = mqx::testing::seededStimulus(*m.model, 300, 21);
  expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
}

// The lambda gives the test names, which gtest wants unique and made of letters, digits and
// underscores, hence e8f7 rather than a name with a dash or dot. The rows differ in more than
// width: only e8f7 runs without subnormals and only double takes the fused path.
INSTANTIATE_TEST_SUITE_P(Formats, MqxGhdlFloat,
                         ::testing::Values(FloatRow{"half", Format::ieee(5, 10), true, false},
                                           FloatRow{"e8f7", Format::ieee(8, 7), false, false},
                                           FloatRow{"single", Format::ieee(8, 23), true, false},
                                           FloatRow{"double", Format::ieee(11, 52), true, true}),
                         [](const ::testing::TestParamInfo<FloatRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- opcode families

struct FamilyRow {
  // Serves as the test name as well as the model name, so it must be unique among the rows and
  // valid as an identifier in both places.
  const char* name;
  std::vector<Format> inputs;
  double mhz;  // 0: combinational
  bool validAndChannel;
  // Adds the outputs of the family to a model whose inputs already exist. The test calls it
  // between the constructor and make(), so it must not call make() itself.
  std::function<void(BenchModel&)> build;
};

// The rows hold formats and lambdas only. No signal or model is made while the list is built,
// since gtest asks for it when it registers the tests; the work happens when the test body calls
// build.
std::vector<FamilyRow> familyRows() {
  std::vector<FamilyRow> rows;
  // The second number of a fixed format counts fraction bits and may be negative or as large as
  // the width. The 7-bit unsigned input with -3 has a unit of 8 and reaches 127 * 8 = 1016, while
  // the 70-bit input with 70 fraction bits stays below 1 and does not fit a 64-bit word.
  rows.push_back({"bits",
                  {Format::fixed(40, 10, true), Format::fixed(7, -3, false), Format::fixed(70, 70, false)},
                  300,
                  true,
                  [](BenchModel& m) {
                    vorsk::Signal *x = m.in(0), *y = m.in(1), *z = m.in(2);
                    m.out(range(x, 30, 5));
                    m.out(of(y, 6));
                    m.out(msb(x));
                    m.out(lsbU(z));
                    m.out(topRangeS(x, 9));
                    m.out(bottomRangeS(z, 66));
                    m.out(rangeS(x, fixedType(m, Format::fixed(12, 2, true))));
                    m.out(rangeS(y, fixedType(m, Format::fixed(20, 5, true))));
                    m.out(signExtend(y, 11));
                    m.out(truncateToLSB(x, 3));
                    m.out(rev(y));
                    m.out(addLeadingOne(y));
                    // range(y, 2, 3) has its high index below its low one, so it names no bits.
                    // Concatenation has to cope with such an empty piece between two real ones,
                    // here 40 and 7 bits wide.
                    m.out(conc(x, range(y, 2, 3), y, "withEmpty"));
                    m.out(conc(std::vector<vorsk::Signal*>{y, x, z}, "list"));
                    simulation::MPZ big;
                    // 7^35 lies between 2^98 and 2^99, so it fills 99 bits and still fits the
                    // signed 100-bit type with a sign bit of 0. A constant of that size cannot
                    // pass through a 64-bit integer, hence the MPZ.
                    mpz_ui_pow_ui(big, 7, 35);
                    vorsk::Signal* wide = constant(m.model.get(), fixedType(m, Format::fixed(100, 30, true)), big, "big");
                    m.out(add(wide, x, nullptr, "plusBig"));
                    m.out(conc(constant(m.model.get(), fixedType(m, Format::fixed(5, 0, false)), std::string("10110")),
                               constantFXP(m.model.get(), -3.375, 4)));
                  }});
  // The operands are 9, 5 and 1 bits wide and differ in sign and binary point, so the gates with
  // several inputs must first bring them to a common shape. The frequency of 0 makes this family
  // run without a single register.
  rows.push_back({"logic",
                  {Format::fixed(9, 0, false), Format::fixed(5, 2, true), Format::fixed(1, 0, true)},
                  0,
                  false,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *s = m.in(2);
                    m.out(inv(a));
                    m.out(And(a, b, nullptr, "and2"));
                    m.out(Or(a, b, s, nullptr, "or3"));
                    m.out(Xor(b, s, nullptr, "xor2"));
                    m.out(Nand(a, b, nullptr, "nand2"));
                    m.out(Nor(a, b, s, nullptr, "nor3"));
                    m.out(Xnor(std::vector<vorsk::Signal*>{a, s, b, a}, nullptr, "xnor4"));
                    m.out(AndR(a));
                    m.out(OrR(b));
                    m.out(NOrR(b));
                  }});
  rows.push_back({"sums",
                  {Format::fixed(18, 6, true), Format::fixed(16, -2, false), Format::fixed(70, 30, true),
                   Format::fixed(1, 0, false)},
                  600,
                  true,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *c = m.in(2), *d = m.in(3);
                    m.out(add(a, b, nullptr, "ab"));
                    m.out(add(a, b, c, nullptr, "abc"));
                    // The one-bit d takes part here as an ordinary unsigned addend of value 0 or
                    // 1. In addSub and addWithCarryAndReset below the same input serves as a
                    // control.
                    m.out(add(std::vector<vorsk::Signal*>{a, b, c, d}, nullptr, "all"));
                    m.out(sub(b, a));
                    m.out(addSub(a, c, d));
                    m.out(addWithCarryAndReset(a, b, d, of(a, 0)));
                  }});
  rows.push_back({"products",
                  {Format::fixed(20, 10, true), Format::fixed(30, -5, false), Format::fixed(90, 90, false),
                   Format::fixed(40, 0, true)},
                  300,
                  false,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *c = m.in(2), *d = m.in(3);
                    m.out(mult(a, b));
                    m.out(truncMult(a, b, 24));
                    // The full product of 90 and 40 bits is 130 bits wide, and its factors differ
                    // in sign: c is unsigned and d signed. The truncated product on the next line
                    // keeps 100 of them, so both forms are exercised beyond 64 bits.
                    m.out(mult(c, d));
                    m.out(truncMult(c, d, 100));
                    m.out(fxpCstMult(a, 3.14159, 20, nullptr, "pi", true));
                    m.out(fxpCstMult(b, -0.7, 16));
                    m.out(multNormNoLeadOne(mult(c, b), 20));
                  }});
  // Equal numbers have different codes in these inputs: 2 is code 32 in a, which has 4 fraction
  // bits, and code 1 in b, whose unit is 2. One input is also unsigned while the others are
  // signed, so comparing raw bits would give other answers than comparing values.
  rows.push_back({"compare",
                  {Format::fixed(12, 4, true), Format::fixed(9, -1, false), Format::fixed(64, 32, true)},
                  100,
                  true,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *c = m.in(2);
                    m.out(Min(a, b));
                    m.out(Max(a, c));
                    m.out(compareEQ(a, b));
                    m.out(compareLT(a, c));
                    m.out(compareLTE(b, c));
                    m.out(compareGT(a, b));
                    m.out(compareGTE(c, a));
                  }});
  rows.push_back({"select",
                  {Format::fixed(10, 0, false), Format::fixed(10, 3, true), Format::fixed(6, 0, false),
                   Format::fixed(2, 0, false), Format::fixed(3, 0, false), Format::fixed(5, 0, false)},
                  300,
                  true,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *c = m.in(2), *s2 = m.in(3), *s3 = m.in(4),
                                  *addr = m.in(5);
                    m.out(mux(a, b, of(s2, 0)));
                    m.out(mux(a, b, c, a, s2));
                    // Three data inputs under a 3-bit select leave the select values 3 to 7
                    // without an input of their own. The stimulus can reach them, so the VHDL and
                    // the evaluator have to agree on the result there too. The encoder on the next
                    // line is in the same position, with six entries for eight select values.
                    m.out(mux(std::vector<vorsk::Signal*>{a, b, c}, s3));
                    m.out(muxSelectEnc(s3, "5 3 7 1 0 2", fixedType(m, Format::fixed(3, 0, false))));
                    std::vector<std::int64_t> small;
                    // The words run from -300 to 19 * 37 - 300 = 403 and fit the signed 11-bit
                    // type. With 20 words behind a 5-bit address, addresses 20 to 31 lie past the
                    // end of the table and are covered as well.
                    for (int i = 0; i < 20; ++i) small.push_back(i * 37 - 300);
                    m.out(table(addr, small, fixedType(m, Format::fixed(11, 0, true))));
                    std::vector<simulation::MPZ> wide(8);
                    // The words are 13^25 to 20^25. Those for 13, 14 and 15 fit in 100 bits, but
                    // 16^25 is exactly 2^100, so the words from index 3 on are larger than the
                    // type below can hold. The row thus covers over-wide words too, and lowering
                    // the base or exponent would lose that.
                    for (int i = 0; i < 8; ++i) mpz_ui_pow_ui(wide[static_cast<std::size_t>(i)], 13 + i, 25);
                    m.out(table(range(addr, 2, 0), wide, fixedType(m, Format::fixed(100, 0, false))));
                    // The address range is empty here while the table has two words, which is the
                    // smallest address a table can be given.
                    m.out(table(range(addr, 2, 3), std::vector<std::int64_t>{9, 4}, fixedType(m, Format::fixed(4, 0, false))));
                    mpfr_t e0, e1, e2;
                    // The MPFR calls taking a list of variables need a null pointer of type
                    // mpfr_ptr as the end mark. A plain 0 or NULL may be passed with another size
                    // in a variadic call, so keep the cast here and in mpfr_clears.
                    mpfr_inits2(64, e0, e1, e2, static_cast<mpfr_ptr>(nullptr));
                    mpfr_set_d(e0, 0.1, MPFR_RNDN);
                    mpfr_set_d(e1, -2.75, MPFR_RNDN);
                    mpfr_set_d(e2, 65504.5, MPFR_RNDN);
                    // The same three values are stored in two formats. As a half, 0.1 is inexact
                    // and 65504.5 rounds to 65504, the largest finite value. The signed 16-bit
                    // format with 12 fraction bits ends just below 8, so there 65504.5 is out of
                    // range. The 2-bit address also leaves address 3 without a word.
                    m.out(table(range(addr, 1, 0), std::vector<mpfr_ptr>{e0, e1, e2}, fixedType(m, Format::ieee(5, 10))));
                    m.out(table(range(addr, 1, 0), std::vector<mpfr_ptr>{e0, e1, e2},
                                fixedType(m, Format::fixed(16, 12, true))));
                    mpfr_clears(e0, e1, e2, static_cast<mpfr_ptr>(nullptr));
                  }});
  // Shared by the next two rows, once clocked at 400 MHz and once combinational, so the same table
  // is written both with and without registers.
  auto memory = [](BenchModel& m) {
    std::vector<std::int64_t> words;
    // The remainder modulo 262144 = 2^18 keeps each word inside the unsigned 18-bit type. Word 33
    // is 261327, and word 34 wraps: 34 * 7919 = 269246 becomes 7102. The 9-bit address can name
    // 512 words, so 300 to 511 are beyond the table.
    for (int i = 0; i < 300; ++i) words.push_back((i * 7919) % 262144);
    vorsk::Signal* word = table(m.in(0), words, fixedType(m, Format::fixed(18, 0, false)));
    m.out(word);
    m.out(add(word, m.in(1), nullptr, "after"));
  };
  rows.push_back({"memory", {Format::fixed(9, 0, false), Format::fixed(12, 0, true)}, 400, true, memory});
  rows.push_back({"rom", {Format::fixed(9, 0, false), Format::fixed(12, 0, true)}, 0, true, memory});
  rows.push_back({"shifts",
                  {Format::fixed(24, 6, true), Format::fixed(20, 0, false), Format::fixed(6, 0, false),
                   Format::fixed(4, 0, true)},
                  400,
                  true,
                  [](BenchModel& m) {
                    // The amounts differ in kind: amt is unsigned with 6 bits, small is signed
                    // with 4 and so can be negative. Some calls below pass a last argument smaller
                    // than the width of the amount, such as 5 or 3 for the 6-bit amt, and others
                    // one that matches it.
                    vorsk::Signal *v = m.in(0), *u = m.in(1), *amt = m.in(2), *small = m.in(3);
                    m.out(leftShift(u, amt, 5));
                    m.out(leftShift(v, small, 4));
                    m.out(rightShiftNoSticky(v, amt, 6));
                    m.out(rightShiftNoSticky(u, amt, 3));
                    m.out(rightShift(v, range(amt, 2, 0), 3));
                    m.out(rightShift(u, amt, 6));
                    m.out(lzc(u));
                    // The builder returns several signals, and each becomes an output of its own.
                    // A wrong count therefore shows up apart from a wrong shifted value.
                    for (vorsk::Signal* s : lzcShifter(v)) m.out(s);
                    m.out(saturateShiftValue(v, 13));
                    for (vorsk::Signal* s : saturateShiftValueReportSat(u, 1000)) m.out(s);
                  }});
  rows.push_back({"float_fields",
                  {Format::ieee(8, 7), Format::fplib(5, 10), Format::fixed(10, 10, false), Format::fixed(1, 0, false)},
                  0,
                  false,
                  [](BenchModel& m) {
                    vorsk::Signal *x = m.in(0), *y = m.in(1), *f = m.in(2), *s = m.in(3);
                    m.out(sign(x));
                    m.out(exponent(x));
                    m.out(fraction(y));
                    for (vorsk::Signal* e : getExceptions(x, nullptr, true, false)) m.out(e);
                    for (vorsk::Signal* e : getExceptions(x, false)) m.out(e);
                    for (vorsk::Signal* e : getExceptions(y, true)) m.out(e);
                    m.out(fracPadSignExtend2C(f, s));
                  }});
  rows.push_back({"float_mixed",
                  {Format::fplib(5, 10), Format::ieee(5, 10), Format::ieee(8, 23)},
                  200,
                  true,
                  [](BenchModel& m) {
                    vorsk::Signal *a = m.in(0), *b = m.in(1), *c = m.in(2);
                    m.out(fpSub(a, b, nullptr, "fplibDifference", false, false));
                    m.out(fpAdd(b, a, nullptr, "ieeeSum", false, true));
                    m.out(fpMultSub(b, b, b, nullptr, "squareLess", false, true));
                    m.out(fpMul(c, c, nullptr, "square", false, false));
                    // An adder unit rounding ties away from zero, through its
                    // kernel on the model's signals.
                    CModelOptions holderOptions(true);
                    // This second model exists just to give the adder unit a parent. It ends with
                    // the lambda, before make() runs on the bench model, so nothing but the signal
                    // taken from os may be carried over. The operands come from m, which puts the
                    // kernel's nodes into the graph of m.
                    CModel holder(&holderOptions, "holder");
                    auto* away = new CFloatAdd(&holder, "away", 5, 10, 0, false, 0, 0, false, false);
                    std::vector<vorsk::Signal*> os;
                    vorsk::FunctionGenerationOptions generation;
                    away->decomposeKernel(os, {b, fpMul(b, b, nullptr, "bb", false, true)}, nullptr, generation);
                    // at() throws if the kernel delivered no signal, which fails the test instead
                    // of reading past the end.
                    m.out(os.at(0));
                  }});
  return rows;
}

void PrintTo(const FamilyRow& row, std::ostream* out) { *out << row.name; }

class MqxGhdlFamily : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(MqxGhdlFamily, MatchesTheEvaluator) {
  const FamilyRow& row = GetParam();
  BenchModel m(row.name, row.inputs, row.mhz, row.validAndChannel);
  row.build(m);
  m.make();
  // Guards the meaning of the row itself: a clocked family that came out without registers, or a
  // combinational one with some, could still match the evaluator and would hide that the wrong
  // kind of VHDL was tested.
  if (row.mhz > 0)
    EXPECT_GE(m.model->inputToOutputLatency(), 1);
  else
    EXPECT_EQ(m.model->inputToOutputLatency(), 0);
  const auto lines = mqx::testing::seededStimulus(*m.model, 250, 31);
  expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Families, MqxGhdlFamily, ::testing::ValuesIn(familyRows()),
                         [](const ::testing::TestParamInfo<FamilyRow>& info) { return std::string(info.param.name); });

// A nested model's nodes are written in place of the unit that holds it.
TEST(MqxGhdl, NestedModel) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 250;
  options.stimulusBase2 = true;
  options.errors = {0.5f};
  std::unique_ptr<vorsk::Type> type(Format::ieee(8, 23).newType());
  // The inner model adds its ports in the order ia, ib, isum. The unit around it numbers its ports
  // the same way, and the connections below rely on that: input 0 is ia, input 1 is ib and output
  // 0 is the sum.
  auto* inner = new CModel(&options, "inner");
  vorsk::Signal* ia = inner->AddInputPort("ia", type.get());
  vorsk::Signal* ib = inner->AddInputPort("ib", type.get());
  inner->AddOutputPort("isum", fpAdd(ia, ib, nullptr, "isum", false, true));
  CModel outer(&options, "outer");
  vorsk::Signal* x = outer.AddInputPort("x", type.get());
  vorsk::Signal* y = outer.AddInputPort("y", type.get());
  auto* holder = new CModelUnit(&outer, "holder", inner);
  holder->getInPort(0)->Connect(static_cast<CNet*>(x->getConnection()));
  holder->getInPort(1)->Connect(static_cast<CNet*>(y->getConnection()));
  // The unit is wired by hand rather than by a builder, so its output needs a net first and then a
  // Signal wrapped around that net before fpMul can use it. Clocks and widths are propagated in
  // between, once all three ports are connected.
  auto* sumNet = new CNet(&outer);
  holder->getOutPort(0)->Connect(sumNet);
  holder->PropagateClocksAndWidths(nullptr);
  auto* sum = new vorsk::Signal(&outer, sumNet, outer.newType(Format::ieee(8, 23)), "sum", "holder");
  // The result is (x + y) * x, for example 6 for x = 2 and y = 1. Since x is used again after the
  // nested adder, the outer pipeline has to delay it by as many stages as the adder takes, or the
  // product mixes two stimulus lines.
  outer.AddOutputPort("r", fpMul(sum, x, nullptr, "r", false, true));
  outer.Make();
  const auto lines = mqx::testing::seededStimulus(outer, 200, 5);
  expectBenchPasses(outer, lines, static_cast<long>(lines.size()));
  // This test builds its model without BenchModel and without the guard struct, so the signals are
  // cleared by hand. An ASSERT that returned before this line would skip it.
  SignalManager::clearCreatedSignals();
}

// A seeded random netlist mixing the families (shared register chains of
// many widths and depths, multiplexers over differing formats, tables and
// float nodes on the way) at 350 MHz.
TEST(MqxGhdl, SeededRandomNetlist) {
  std::mt19937 random(77);
  std::vector<Format> inputs;
  for (int i = 0; i < 6; ++i) {
    // Widths run from 4 to 43 and fraction bits from -2 to w + 1, so the binary point may lie
    // outside the stored bits on either side. The minimum of 4 matters: nodes below take bits 3 to
    // 0 of an operand as a shift amount or address.
    const int w = 4 + static_cast<int>(random() % 40);
    inputs.push_back(Format::fixed(w, static_cast<int>(random() % (w + 4)) - 2, random() % 2 == 0));
  }
  inputs.push_back(Format::ieee(8, 23));
  inputs.push_back(Format::ieee(8, 23));
  BenchModel m("random_netlist", inputs, 350, true);
  std::vector<vorsk::Signal*> fixed, floats{m.in(6), m.in(7)};
  for (int i = 0; i < 6; ++i) fixed.push_back(m.in(i));
  // Draws from the ten newest signals, or from all while there are fewer. Favouring new results
  // makes the graph deep instead of wide, so values have to travel through long register chains.
  auto pick = [&] { return fixed[fixed.size() - 1 - random() % std::min<std::size_t>(fixed.size(), 10)]; };
  // Products add the widths of their operands, so without a bound they would soon grow out of
  // hand. Above 72 bits the top 40 are kept by lowering the fraction bits as much as the width: 80
  // bits with 20 fraction bits become 40 bits with -20, and the weight of the highest bit stays
  // the same.
  auto limit = [&](vorsk::Signal* s) {
    const Format f = Format::of(s->getType());
    return f.w <= 72 ? s : rangeS(s, fixedType(m, Format::fixed(40, f.f - (f.w - 40), f.s)));
  };
  std::vector<std::int64_t> words;
  // Sixteen words below 2^13 match the 4-bit address and the unsigned 13-bit type of case 8, so
  // this table has a word for each address.
  for (int i = 0; i < 16; ++i) words.push_back(static_cast<std::int64_t>(random() % 8192));
  // Taking the kind from node % 10 gives each of the ten kinds exactly 20 nodes; the seed decides
  // just the operands and some widths.
  for (int node = 0; node < 200; ++node) {
    vorsk::Signal *a = pick(), *b = pick(), *out = nullptr;
    switch (node % 10) {
    case 0: out = add(a, b, nullptr, "s"); break;
    case 1: out = sub(a, b); break;
    case 2: out = mult(a, b); break;
    case 3: out = truncMult(a, b, 20); break;
    case 4: out = rangeS(a, fixedType(m, Format::fixed(6 + static_cast<int>(random() % 30), 3, true))); break;
    case 5: out = mux(a, b, of(pick(), 0)); break;
    case 6: out = rightShiftNoSticky(a, range(b, 2, 0), 3); break;
    case 7: out = leftShift(a, range(b, 3, 0), 4); break;
    case 8: out = table(range(a, 3, 0), words, fixedType(m, Format::fixed(13, 0, false))); break;
    default: {
      vorsk::Signal* x = floats[floats.size() - 1 - random() % 2];
      vorsk::Signal* y = floats[floats.size() - 1 - random() % std::min<std::size_t>(floats.size(), 4)];
      // Nodes 9, 29, 49 and so on add, while 19, 39 and so on multiply, ten of each. The exponent
      // of the new float joins the fixed-point list, so later integer nodes depend on float
      // results and the two pipelines have to be aligned.
      floats.push_back(node % 20 == 9 ? fpAdd(x, y, nullptr, "fs", false, true) : fpMul(x, y, nullptr, "fm", false, false));
      out = exponent(floats.back());
      break;
    }
    }
    fixed.push_back(limit(out));
  }
  // The ten newest fixed-point signals and the two newest floats become outputs. Earlier nodes are
  // checked through them, as far as they were picked as operands on the way.
  for (std::size_t i = fixed.size() - 10; i < fixed.size(); ++i) m.out(fixed[i]);
  m.out(floats.back());
  m.out(floats[floats.size() - 2]);
  m.make();
  ASSERT_GE(m.model->inputToOutputLatency(), 3);
  const auto lines = mqx::testing::seededStimulus(*m.model, 100, 8);
  expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
}

// ---------------------------------------------------------------- configurations

// Enables of about seven lines in ten and valid gaps of about one line in
// eight.
void randomEnables(std::vector<StimulusLine>& lines, std::mt19937& random) {
  // The two draws are independent, so all four combinations occur. A line that is valid but
  // disabled, the case that shows whether registers hold, comes up in about 0.3 * 7/8 = 26 of 100
  // lines.
  for (std::size_t c = 0; c < lines.size(); ++c) {
    lines[c].enable = random() % 10 < 7 ? 1 : 0;
    lines[c].valid = random() % 8 == 0 ? 0 : 1;
  }
}

// Random enables through the global enable input, valid and channel with
// gaps, responses from the cycle simulator; and a multiply-accumulator,
// whose feedback register holds its sum across disabled cycles.
TEST(MqxGhdl, EnablePatternsAndFeedback) {
  // One generator serves both blocks, so the pattern of the second depends on how many draws the
  // first has made. Changing the first block's line count changes the accumulator's enables too.
  std::mt19937 random(3);
  auto enablePattern = [&](std::vector<StimulusLine>& lines) { randomEnables(lines, random); };
  {
    BenchModel m("enabled", {Format::ieee(8, 23), Format::ieee(8, 23), Format::fixed(20, 4, true)}, 350, true,
                 [](CModelOptions& o) { o.setOptionValue(synthOption::genGlobalEnableInput, 1); });
    m.out(fpAdd(m.in(0), m.in(1), nullptr, "sum", false, true));
    m.out(mult(m.in(2), m.in(2)));
    m.make();
    ASSERT_NE(m.model->GetGlobalEnableInput(), nullptr);
    auto lines = mqx::testing::seededStimulus(*m.model, 300, 9);
    enablePattern(lines);
    // With gaps in enable and valid the number of compared cycles follows from the pattern, hence
    // -1. The cycle simulator is needed as the reference because a disabled cycle makes an output
    // depend on earlier lines and not on its own line alone.
    expectBenchPasses(*m.model, lines, -1, ResponseSource::CycleSimulator);
  }
  {
    CModelOptions options(true);
    options.clockFrequencyMHz = 200;
    options.stimulusBase2 = true;
    options.errors = {0.5f};
    options.setOptionValue(synthOption::genGlobalEnableInput, 1);
    std::unique_ptr<vorsk::Type> flag(Format::fixed(1, 0, false).newType());
    std::unique_ptr<vorsk::Type> f(Format::ieee(5, 10).newType());
    const SignalsFreedAtEnd freed;
    CSynthSingleEntity model(&options, "accumulator", {{"acc", flag.get()}, {"a", f.get()}, {"b", f.get()}},
                             {{"q", f.get()}}, WRAPPER_NONE);
    model.setHasValidAndChannel(true);
    auto* unit = new CFloatMultAcc(&model, "macc", 5, 10, false);
    // The option on the model creates the enable input, and this makes the unit take part in it.
    // Set it before the unit is handed over with setEntity.
    unit->setGlobalEnable(true);
    model.setEntity(unit);
    model.Make();
    auto lines = mqx::testing::seededStimulus(model, 300, 13);
    for (std::size_t c = 0; c < lines.size(); ++c) mpz_set_ui(lines[c].inputs[0], c % 5 != 0);
    enablePattern(lines);
    expectBenchPasses(model, lines, -1, ResponseSource::CycleSimulator);
  }
}

// Hard float nodes (simulated without a device) take their stage counts from
// the options: their lowerings are placed into exactly those stages (none
// to seven, at 100 to 600 MHz), and the multiply-accumulator's hard form
// keeps its sum across disabled cycles.
TEST(MqxGhdl, HardFloatNodesAtOptionLatencies) {
  struct Row {
    double mhz;
    int add, mult, multAdd;
  };
  // The latencies add up along the chain of adder, multiplier and multiply-add: 2 + 5 + 7 = 14
  // stages for the first row and 3 for the second. The last row has two nodes of 0 stages around a
  // multiplier of 3.
  for (const Row& row : {Row{300, 2, 5, 7}, Row{600, 1, 1, 1}, Row{100, 0, 3, 0}}) {
    SCOPED_TRACE(std::to_string(row.mhz) + " MHz, latencies " + std::to_string(row.add) + " " +
                 std::to_string(row.mult) + " " + std::to_string(row.multAdd));
    BenchModel m("hard", {Format::ieee(8, 23), Format::ieee(8, 23), Format::ieee(8, 23)}, row.mhz, true,
                 [&](CModelOptions& o) {
                   o.setOptionValue(floatOption::enableHardFP, 1);
                   o.setOptionValue(floatOption::simulateHardFP, 1);
                   o.setOptionValue(floatOption::overrideHardFPRegisters, 1);
                   o.setOptionValue(floatOption::hardFPAddLatency, row.add);
                   o.setOptionValue(floatOption::hardFPMultLatency, row.mult);
                   o.setOptionValue(floatOption::hardFPMultAddLatency, row.multAdd);
                 });
    vorsk::Signal* s = fpAdd(m.in(0), m.in(1), nullptr, "s", true, false);
    vorsk::Signal* p = fpMul(s, m.in(2), nullptr, "p", true, false);
    // p and s feed the chain, while in(0) and in(1) are used again at its end and so have to be
    // delayed to meet the values of their own line. s is an output too, although it is ready well
    // before the multiply-add.
    m.out(fpMultAdd(p, m.in(1), m.in(0), nullptr, "fma", true, false));
    m.out(s);
    m.make();
    // A chain of staged nodes ends on a register; a node of 0 stages adds
    // its delay, and the output may take a register of its own.
    const int stages = row.add + row.mult + row.multAdd;
    // Equality is asked for just when each node has a stage of its own. In the row with 0, 3 and 0
    // the sum of 3 is merely a lower bound.
    if (row.add > 0 && row.mult > 0 && row.multAdd > 0)
      EXPECT_EQ(m.model->inputToOutputLatency(), stages);
    else
      EXPECT_GE(m.model->inputToOutputLatency(), stages);
    const auto lines = mqx::testing::seededStimulus(*m.model, 200, 29);
    expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
  }
  // The accumulator uses the hard form without overriding its stage counts, unlike the loop above.
  // It is built directly rather than through BenchModel because the model wraps a finished unit
  // instead of a graph of signals.
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  options.stimulusBase2 = true;
  options.errors = {0.5f};
  options.setOptionValue(synthOption::genGlobalEnableInput, 1);
  options.setOptionValue(floatOption::enableHardFP, 1);
  options.setOptionValue(floatOption::simulateHardFP, 1);
  std::unique_ptr<vorsk::Type> flag(Format::fixed(1, 0, false).newType());
  std::unique_ptr<vorsk::Type> f(Format::ieee(8, 23).newType());
  const SignalsFreedAtEnd freed;
  CSynthSingleEntity model(&options, "hard_accumulator", {{"acc", flag.get()}, {"a", f.get()}, {"b", f.get()}},
                           {{"q", f.get()}}, WRAPPER_NONE);
  model.setHasValidAndChannel(true);
  auto* unit = new CFloatMultAcc(&model, "macc", 8, 23, false);
  unit->setGlobalEnable(true);
  model.setEntity(unit);
  model.Make();
  auto lines = mqx::testing::seededStimulus(model, 200, 31);
  // Zero on each seventh line leaves runs of six accumulating lines, longer than in the soft float
  // test, so disabled cycles are likely to fall inside a run.
  for (std::size_t c = 0; c < lines.size(); ++c) mpz_set_ui(lines[c].inputs[0], c % 7 != 0);
  std::mt19937 random(5);
  randomEnables(lines, random);
  expectBenchPasses(model, lines, -1, ResponseSource::CycleSimulator);
}

// The arithmetic units as the core generator places them: one unit in a
// single-entity model, its data ports given the model's port formats, made
// at 300 MHz, through the bench against the evaluator.
struct UnitRow {
  const char* name;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  // Makes the unit inside the given model. The number and order of its data ports must match the
  // formats in inputs and outputs, because the test pairs them by position.
  std::function<CFuncUnit*(CModel*)> create;
};

TEST(MqxGhdl, ArithmeticUnitsInSingleEntities) {
  const Format f510 = Format::ieee(5, 10), f823 = Format::ieee(8, 23), flag = Format::fixed(1, 0, false);
  const Format s16 = Format::fixed(16, 8, true), s12 = Format::fixed(12, 0, true);
  // Owns each type made by typeOf, including those the row lambdas ask for while a unit is
  // created. It is declared ahead of the rows and the models, so the raw pointers they hold
  // outlive them.
  std::vector<std::unique_ptr<vorsk::Type>> keep;
  auto typeOf = [&](const Format& f) {
    keep.emplace_back(f.newType());
    return keep.back().get();
  };
  const std::vector<UnitRow> rows{
      {"addsub", {f823, f823, flag}, {f823},
       [](CModel* m) { return new CFloatAddSub(m, "u", 8, 23, 1, false, 1, 0, false); }},
      {"add_away", {f510, f510}, {f510},
       [](CModel* m) { return new CFloatAdd(m, "u", 5, 10, 2, false, 0, 0, false, false); }},
      {"mult_mixed", {f510, Format::ieee(8, 7)}, {f823},
       [](CModel* m) { return new CFloatMult(m, "u", 8, 23, 1, true, false); }},
      {"multsub", {f510, f510, f510}, {f510},
       [](CModel* m) { return new CFloatMultAdd(m, "u", 5, 10, 1, false, true); }},
      {"abs", {f823}, {f823}, [](CModel* m) { return new CFloatAbs(m, "u"); }},
      {"dot2", {f510, f510, f510, f510}, {f510},
       [](CModel* m) { return new CFloatScalarProduct(m, "u", 2, false, 5, 10); }},
      {"fp_const", {f823}, {f823}, [](CModel* m) { return new CFPConstMult(m, "u", 8, 23, -3.14159); }},
      {"fxp_const", {s16}, {Format::fixed(12, 7, true)},
       [&](CModel* m) { return new CFxPConstMult(m, "u", typeOf(s16), 12, 0.7, true, -1); }},
      {"trunc_mult", {s16, Format::fixed(10, 10, false)}, {Format::fixed(14, 14, true)},
       [&](CModel* m) {
         // The types given here repeat the formats in the port lists of this row. The test later
         // sets the port formats from those lists, so the two places have to be changed together.
         return new CFxPTruncMult(m, "u", typeOf(s16), typeOf(Format::fixed(10, 10, false)),
                                  typeOf(Format::fixed(14, 14, true)), false);
       }},
      {"right_shift", {s12, Format::fixed(4, 0, false)}, {s12},
       [](CModel* m) { return new CBarrelShift(m, "u", 0, 16, 2); }},
  };
  for (const UnitRow& row : rows) {
    SCOPED_TRACE(row.name);
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    options.stimulusBase2 = true;
    options.errors = {0.5f};
    // Set for all rows, fixed-point ones included, so the float units in this table run with
    // subnormal numbers enabled.
    options.setOptionValue(floatOption::subnormals, 1);
    PortSpecList in, out;
    for (std::size_t i = 0; i < row.inputs.size(); ++i) in.push_back({"i" + std::to_string(i), typeOf(row.inputs[i])});
    for (std::size_t k = 0; k < row.outputs.size(); ++k)
      out.push_back({"o" + std::to_string(k), typeOf(row.outputs[k])});
    const SignalsFreedAtEnd freed;
    CSynthSingleEntity model(&options, std::string("unit_") + row.name, in, out, WRAPPER_NONE);
    model.setHasValidAndChannel(true);
    CFuncUnit* unit = row.create(&model);
    // These are the indexes of the data ports among all ports of the unit, so position i in the
    // row need not be port i. The two ASSERTs on the sizes stop the test before the loops below
    // could index past the row's formats.
    const std::vector<int> dataIn = unit->GetDataInputPorts();
    const std::vector<int> dataOut = unit->GetDataOutputPorts();
    ASSERT_EQ(dataIn.size(), row.inputs.size());
    ASSERT_EQ(dataOut.size(), row.outputs.size());
    // The formats go onto the ports before the unit enters the model and before Make, which needs
    // them to connect the unit to the model's own ports.
    for (std::size_t i = 0; i < dataIn.size(); ++i) unit->getInPort(dataIn[i])->setFormat(row.inputs[i]);
    for (std::size_t k = 0; k < dataOut.size(); ++k) unit->getOutPort(dataOut[k])->setFormat(row.outputs[k]);
    model.setEntity(unit);
    model.Make();
    const auto lines = mqx::testing::seededStimulus(model, 200, 37);
    expectBenchPasses(model, lines, static_cast<long>(lines.size()));
  }
}

// Split outputs keep their own latencies and are compared against their own
// response files, each with its own valid and channel.
TEST(MqxGhdl, SplitOutputs) {
  BenchModel m("split", {Format::ieee(8, 23), Format::ieee(8, 23), Format::fixed(16, 0, false)}, 400, true,
               [](CModelOptions& o) { o.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, 1); });
  m.out(add(m.in(2), m.in(2), nullptr, "shallow"));
  m.out(fpMultAdd(m.in(0), m.in(1), m.in(0), nullptr, "deep", false, true));
  m.make();
  // The latency is asked for each output by name, since split outputs have no common one. The
  // strict comparison after it is needed: with equal latencies the test would not show that the
  // outputs are kept apart.
  const int shallow = m.model->inputToOutputLatency(false, "q0");
  const int deep = m.model->inputToOutputLatency(false, "q1");
  ASSERT_LT(shallow, deep);
  // A cycle counts when either output is compared: the shallow output's
  // results start deep - shallow cycles before the deep output's.
  const auto lines = mqx::testing::seededStimulus(*m.model, 200, 17);
  // With latencies of 2 and 9, for example, q0 is compared in cycles 2 to 201 and q1 in 9 to 208.
  // Either one is compared in cycles 2 to 208, which is 207 = 200 + 9 - 2.
  expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()) + deep - shallow);
}

// The four wrapper kinds, the reset policy that resets only valid, and a
// model without valid and channel.
TEST(MqxGhdl, WrappersAndResetPolicy) {
  struct Row {
    WrapperTypeEnum wrapper;
    bool dontCareOnReset;
    bool validAndChannel;
  };
  // The options are spread over the wrapper kinds instead of fully crossed: the unwrapped model
  // goes without valid and channel, and the relaxed reset is tried with wrapped inputs and with
  // both sides wrapped.
  for (const Row& row : {Row{WRAPPER_NONE, false, false}, Row{WRAPPER_INPUTS, true, true},
                         Row{WRAPPER_OUTPUTS, false, true}, Row{WRAPPER_BOTH, true, true}}) {
    SCOPED_TRACE("wrapper " + std::to_string(row.wrapper));
    BenchModel m(
        "wrapped" + std::to_string(row.wrapper), {Format::ieee(5, 10), Format::fixed(10, 2, true)}, 300,
        row.validAndChannel,
        [&](CModelOptions& o) {
          if (row.dontCareOnReset) o.setOptionValue(synthOption::globalDontCareOnReset, 1);
        },
        row.wrapper);
    m.out(fpMul(m.in(0), m.in(0), nullptr, "square", false, true));
    m.out(sub(m.in(1), m.in(1)));
    m.make();
    const auto lines = mqx::testing::seededStimulus(*m.model, 120, 23);
    expectBenchPasses(*m.model, lines, static_cast<long>(lines.size()));
  }
}

// Without the ghdl program a run fails; it is never taken for a pass.
TEST(MqxGhdl, MissingGhdlFails) {
  // The value is copied into a string because setenv may invalidate the pointer getenv returned.
  // Being unset and being empty are different states, so the pointer is kept as well, to decide
  // which of the two to restore.
  const char* previous = std::getenv("PATH");
  const std::string saved = previous ? previous : "";
  setenv("PATH", "/nonexistent-directory", 1);
  const GhdlRun run = mqx::testing::runGhdl(fs::temp_directory_path().string(), {"missing.vhd"}, "missing");
  // PATH is put back before the first expectation, so later tests in this process still find ghdl
  // whatever happens here.
  if (previous)
    setenv("PATH", saved.c_str(), 1);
  else
    unsetenv("PATH");
  EXPECT_FALSE(run.passed());
  // 127 is the status shells use for a command that cannot be found. The step shows that the run
  // stopped at the first stage and did not go on to simulate.
  EXPECT_EQ(run.status, 127);
  EXPECT_EQ(run.step, "analysis");
  EXPECT_NE(run.output.find("cannot start ghdl"), std::string::npos) << run.describe();
}

// ---------------------------------------------------------------- verdicts

std::vector<std::string> fileLines(const std::string& path) {
  // A file that cannot be opened gives an empty list and no error, so callers check the number of
  // lines before they index into the result.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  // Replaces the whole file, and an empty list leaves an empty file. The stream closes when the
  // function returns, so the text is complete on disk before the next bench run reads it.
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

// Field i (from 0) of a line: its first character's index.
std::size_t fieldStart(const std::string& line, int index) {
  // Runs of spaces count as one separator. In "1 0010 0101" field 2 starts at index 7. If the line
  // has fewer fields the result is npos, which callers must not use as an index.
  std::size_t pos = 0;
  for (int i = 0;; ++i) {
    pos = line.find_first_not_of(' ', pos);
    if (i == index || pos == std::string::npos) return pos;
    pos = line.find(' ', pos);
  }
}

// Characters other than 0 and 1 become 1, so the result differs from the input in each case and an
// edit is certain to change the line.
char flipped(char c) { return c == '0' ? '1' : c == '1' ? '0' : '1'; }

// A kept run directory, removed at the end of the test.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor that may run while a test is being left.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The model's bench run on the lines in a directory that stays (removed
// by the caller's RemovedAtEnd), the written files in files.
GhdlRun runKept(CModel& model, const std::vector<mqx::testing::StimulusLine>& lines,
                mqx::testing::StimulusFiles& files) {
  GhdlOptions options;
  options.keepDirectory = true;
  // The callback changes nothing here; it copies the paths of the written files out to the caller,
  // who edits them between later runs. Capturing files by reference works because the call returns
  // before this function ends.
  options.editFiles = [&](const mqx::testing::StimulusFiles& written) { files = written; };
  return mqx::testing::runGhdl(model, lines, options);
}

// One model, analysed once; the bench run again on edited files.
TEST(MqxGhdl, BenchVerdicts) {
  BenchModel m("verdicts", {Format::ieee(5, 10), Format::ieee(5, 10)}, 300, true);
  m.out(fpAdd(m.in(0), m.in(1), nullptr, "sum", false, true));
  m.make();
  const int latency = m.model->inputToOutputLatency();
  ASSERT_GE(latency, 1);
  auto lines = mqx::testing::seededStimulus(*m.model, 40, 2);
  lines[5].valid = 0;  // its response, latency lines later, has valid 0
  mqx::testing::StimulusFiles files;
  const GhdlRun clean = runKept(*m.model, lines, files);
  const RemovedAtEnd cleanup{clean.directory};
  ASSERT_TRUE(clean.passed()) << clean.describe();
  EXPECT_EQ(clean.checked, static_cast<long>(lines.size()) - 1);
  const std::vector<std::string> stimulus = fileLines(files.stimulus);
  const std::vector<std::string> response = fileLines(files.responses[0]);
  ASSERT_EQ(stimulus.size(), response.size());
  // Both files hold latency more lines than the stimulus list. The response to stimulus line i
  // stands at line i + latency, and the first latency response lines are fill.
  ASSERT_EQ(static_cast<int>(stimulus.size()), static_cast<int>(lines.size()) + latency);

  // Writes both files on each call, so no edit leaks from one case into the next. The empty list
  // means that nothing is analysed again: the bench already in the directory just reads the new
  // files.
  auto rerun = [&](const std::vector<std::string>& stim, const std::vector<std::string>& resp) {
    writeLines(files.stimulus, stim);
    writeLines(files.responses[0], resp);
    return mqx::testing::runGhdl(clean.directory, {}, "verdicts_tb");
  };
  // Takes the lines by value and returns a changed copy, so response itself stays intact for the
  // next case. Field 0 is valid, field 1 the channel, and data start at field 2. bit counts
  // characters from the left, so bit 15 of a 16-bit field is the lowest one.
  auto edit = [&](std::vector<std::string> lines, std::size_t line, int field, int bit) {
    const std::size_t at = fieldStart(lines[line], field) + static_cast<std::size_t>(bit);
    lines[line][at] = flipped(lines[line][at]);
    return lines;
  };

  // Data are not compared on fill lines nor on lines with valid 0.
  std::vector<std::string> changed = response;
  // Overwrites the full 16-bit sum on the first fill line. The replacement has the same length,
  // since a field of another length would be reported as an error by itself.
  changed[0].replace(fieldStart(changed[0], 2), 16, "0101010101010101");
  const std::size_t invalidLine = 5 + static_cast<std::size_t>(latency);
  ASSERT_EQ(response[invalidLine].substr(fieldStart(response[invalidLine], 0), 1), "0");
  changed = edit(changed, invalidLine, 2, 3);
  GhdlRun run = rerun(stimulus, changed);
  EXPECT_TRUE(run.passed()) << run.describe();

  // Valid and channel are compared on every line, fill lines included.
  run = rerun(stimulus, edit(response, 0, 1, 7));
  EXPECT_FALSE(run.passed());
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.errors, 1) << run.describe();

  // One flipped data bit of a compared line.
  run = rerun(stimulus, edit(response, static_cast<std::size_t>(latency) + 10, 2, 15));
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.errors, 1) << run.describe();
  EXPECT_EQ(run.checked, clean.checked);

  // A short response file, a line with too few fields, a field of the
  // wrong length, and a stimulus line with too few fields.
  std::vector<std::string> shortResponse(response.begin(), response.end() - 1);
  run = rerun(stimulus, shortResponse);
  EXPECT_NE(run.status, 0);
  EXPECT_GE(run.errors, 1) << run.describe();
  std::vector<std::string> fewer = response;
  fewer[20].erase(fieldStart(fewer[20], 2));
  run = rerun(stimulus, fewer);
  EXPECT_NE(run.status, 0);
  EXPECT_GE(run.errors, 1) << run.describe();
  std::vector<std::string> longer = response;
  longer[21].insert(fieldStart(longer[21], 2), "1");
  run = rerun(stimulus, longer);
  EXPECT_NE(run.status, 0);
  EXPECT_GE(run.errors, 1) << run.describe();
  std::vector<std::string> fewerInputs = stimulus;
  fewerInputs[7].erase(fieldStart(fewerInputs[7], 3));
  run = rerun(fewerInputs, response);
  EXPECT_NE(run.status, 0);
  EXPECT_GE(run.errors, 1) << run.describe();

  // An empty stimulus file checks nothing; a missing one stops at once.
  run = rerun({}, {});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.checked, 0) << run.describe();
  // The responses are restored first, so the missing stimulus file is the one thing wrong. The run
  // is started directly because rerun would write that file again.
  writeLines(files.responses[0], response);
  fs::remove(files.stimulus);
  run = mqx::testing::runGhdl(clean.directory, {}, "verdicts_tb");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.checked, -1);
  EXPECT_NE(run.output.find("cannot open the stimulus file"), std::string::npos) << run.describe();

  // Every failing cycle counted, or a stop at the first one.
  writeLines(files.stimulus, stimulus);
  std::vector<std::string> twice = edit(edit(response, static_cast<std::size_t>(latency) + 10, 2, 15),
                                        static_cast<std::size_t>(latency) + 12, 2, 15);
  run = rerun(stimulus, twice);
  EXPECT_EQ(run.errors, 2) << run.describe();
  // The switch between counting and stopping is built into the bench when it is written. The bench
  // is therefore written again into the kept directory, closed so that its text is complete on
  // disk, and passed to runGhdl to be analysed; otherwise the earlier one would run.
  m.options.testBenchFlag2 = true;
  m.model->SetOutputDirectory(clean.directory);
  m.model->EnableGeneration(4);
  ASSERT_TRUE(m.model->WriteAutomaticKitcoreTestBench());
  m.model->CloseTestbenchHandles();
  writeLines(files.responses[0], twice);
  run = mqx::testing::runGhdl(clean.directory, {m.model->GetFileInModelDir("verdicts_tb.vhd")}, "verdicts_tb");
  EXPECT_NE(run.status, 0);
  // The same two faulty lines gave 2 errors before; a stop at the first leaves 1.
  EXPECT_EQ(run.errors, 1) << run.describe();
}

// From a bound of 33 on, a response holds the lowest and the highest
// accepted value of an output, and the bench takes any value between them
// in the order of the output's values: IEEE numbers by sign and magnitude
// (both zeros alike, a NaN only equal to a NaN end), signed and unsigned
// fixed point by their values. Each row below is one line whose three
// outputs (the inputs passed through) lie inside or outside their ranges.
TEST(MqxGhdl, BenchRangesOfLargeBounds) {
  // One bound per output, each above the 33 from which responses hold ranges. The clock of 0 gives
  // latency 0, so there are no fill lines and response line i belongs to row i.
  BenchModel m("ranges", {Format::ieee(5, 10), Format::fixed(8, 2, true), Format::fixed(8, 2, false)}, 0, true,
               [](CModelOptions& o) { o.errors = {40.0f, 40.0f, 40.0f}; });
  m.out(m.in(0));
  m.out(m.in(1));
  m.out(m.in(2));
  m.make();
  ASSERT_EQ(m.model->inputToOutputLatency(), 0);
  struct Row {
    const char* what;
    // All values in a row are raw codes. For the formats with 2 fraction bits 0xFC is -1 as signed
    // and 63 as unsigned, so the same code may be inside one range and outside another.
    unsigned v, lo, hi;  // of the IEEE output
    unsigned sv, slo, shi;  // of the signed fixed-point output
    unsigned uv, ulo, uhi;  // of the unsigned fixed-point output
    int outside;  // how many of the three lie outside
  };
  // The first row separates the orders. -1 in [-1.5, -0.5] has the codes 0xBC00, 0xBE00 and
  // 0xB800, so the low end is the larger code. Signed -2 to 0.25 is 0xF8 to 0x01, which runs
  // backwards if read as unsigned, and unsigned 31.75 to 63.75 is 0x7F to 0xFF, which runs
  // backwards if read as signed.
  const std::vector<Row> rows = {
      {"-1 in [-1.5, -0.5] (the codes in unsigned order are not); -1 in [-2, 0.25]; 32 in [31.75, 63.75]", 0xBC00,
       0xBE00, 0xB800, 0xFC, 0xF8, 0x01, 0x80, 0x7F, 0xFF, 0},
      {"-0 in [+0, 1]; an end itself; the lowest value", 0x8000, 0x0000, 0x3C00, 0xF8, 0xF8, 0x00, 0x00, 0x00, 0x01, 0},
      {"+0 in [-1, -0]; the highest values", 0x0000, 0xBC00, 0x8000, 0x7F, 0x00, 0x7F, 0xFF, 0x00, 0xFF, 0},
      {"+infinity at the upper end", 0x7C00, 0x3C00, 0x7C00, 0x00, 0xFF, 0x01, 0x10, 0x08, 0x10, 0},
      {"a NaN between infinities; 1 above [-0.25, 0.75]; 32 below [32.25, 63.75]", 0x7E00, 0xFC00, 0x7C00, 0x04, 0xFF,
       0x03, 0x80, 0x81, 0xFF, 3},
      {"2 one value above [1, 2 - 2^-10]; -1 below [-0.75, 0]; 0.25 in [0.25, 0.25]", 0x4000, 0x3C00, 0x3FFF, 0xFC,
       0xFD, 0x00, 0x01, 0x01, 0x01, 2},
      {"-1 above [-2, -1.5]; 2 above [0, 0.25]", 0xBC00, 0xC000, 0xBE00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 2},
  };
  std::vector<mqx::testing::StimulusLine> lines;
  for (const Row& r : rows) {
    mqx::testing::StimulusLine line;
    // The codes go in as nonnegative integers, so signed -1 is passed as 252 and not as -4.
    line.inputs = {simulation::MPZ(static_cast<long>(r.v)), simulation::MPZ(static_cast<long>(r.sv)),
                   simulation::MPZ(static_cast<long>(r.uv))};
    lines.push_back(line);
  }
  mqx::testing::StimulusFiles files;
  const GhdlRun clean = runKept(*m.model, lines, files);
  const RemovedAtEnd cleanup{clean.directory};
  // Each output's two fields hold its exact value.
  ASSERT_TRUE(clean.passed()) << clean.describe();
  std::vector<std::string> response = fileLines(files.responses[0]);
  ASSERT_EQ(response.size(), rows.size());
  // Writes the highest bit first, as the files do: bits(5, 8) gives 00000101. Higher bits of v
  // beyond width are dropped.
  auto bits = [](unsigned v, int width) {
    std::string text;
    for (int b = width - 1; b >= 0; --b) text += ((v >> b) & 1u) ? '1' : '0';
    return text;
  };
  int outside = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Each output has two fields, low end then high end, in output order after valid and channel.
    // Hence entry f goes to field f + 2, and the widths 16, 8 and 8 must match the three formats
    // of the model.
    const std::vector<std::pair<unsigned, int>> fields = {{r.lo, 16}, {r.hi, 16}, {r.slo, 8},
                                                          {r.shi, 8}, {r.ulo, 8}, {r.uhi, 8}};
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::size_t at = fieldStart(response[i], static_cast<int>(f) + 2);
      // The new text is as long as the old, so the positions of the fields after it do not move.
      response[i].replace(at, static_cast<std::size_t>(fields[f].second), bits(fields[f].first, fields[f].second));
    }
    outside += r.outside;
  }
  writeLines(files.responses[0], response);
  const GhdlRun run = mqx::testing::runGhdl(clean.directory, {}, "ranges_tb");
  // Errors are counted for each output and not for each line: the three outside rows give 3 + 2 +
  // 2 = 7. All seven lines count as compared all the same.
  EXPECT_EQ(run.errors, outside) << run.describe();
  EXPECT_EQ(run.checked, static_cast<long>(rows.size())) << run.describe();
  // Without the outside rows the bench passes.
  std::vector<std::string> inside;
  // A stimulus line and its response are kept or dropped together. Leaving out just one of them
  // would pair the remaining lines wrongly.
  std::vector<std::string> stimulus = fileLines(files.stimulus), kept;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].outside == 0) {
      inside.push_back(response[i]);
      kept.push_back(stimulus[i]);
    }
  writeLines(files.responses[0], inside);
  writeLines(files.stimulus, kept);
  const GhdlRun passing = mqx::testing::runGhdl(clean.directory, {}, "ranges_tb");
  EXPECT_TRUE(passing.passed()) << passing.describe();
}

// With vsimResultsToFile the bench writes what the model put out, one line
// per stimulus line in the response files' field layout; tokens with bits
// other than 0 and 1 become '-' characters. A bench asked to read other
// renderings than bit strings fails at once.
TEST(MqxGhdl, ResultsFileAndRenderings) {
  BenchModel m("results", {Format::ieee(8, 7), Format::fixed(12, 3, true)}, 300, true,
               [](CModelOptions& o) { o.vsimResultsToFile = true; });
  m.out(fpMul(m.in(0), m.in(0), nullptr, "square", false, false));
  m.out(add(m.in(1), m.in(1), nullptr, "twice"));
  m.make();
  const auto lines = mqx::testing::seededStimulus(*m.model, 60, 4);
  // The options are spelled out instead of using runKept, because this run also needs the cycle
  // simulator as its source.
  GhdlOptions options;
  options.keepDirectory = true;
  options.source = ResponseSource::CycleSimulator;
  mqx::testing::StimulusFiles files;
  options.editFiles = [&](const mqx::testing::StimulusFiles& written) { files = written; };
  const GhdlRun run = mqx::testing::runGhdl(*m.model, lines, options);
  const RemovedAtEnd cleanup{run.directory};
  ASSERT_EQ(run.status, 0) << run.describe();
  // No count of compared cycles exists, as the bench writes instead of comparing. The number of
  // written lines takes its place and must equal the lines in the files, or the line by line
  // comparison below would mean nothing.
  EXPECT_EQ(run.checked, -1);
  ASSERT_EQ(run.written, files.lines) << run.describe();
  // The cycle simulator's responses (one alternative per output) in the
  // same layout: equal after the pipeline has filled.
  const std::vector<std::string> results = fileLines(files.directory + "/results_xOut.stm.sim");
  const std::vector<std::string> expected = fileLines(files.responses[0]);
  ASSERT_EQ(results.size(), expected.size());
  const std::size_t latency = static_cast<std::size_t>(m.model->inputToOutputLatency());
  // Lines before the latency show the pipeline while it fills and may hold undefined bits, so the
  // comparison starts with the first real result.
  for (std::size_t c = latency; c < results.size(); ++c) ASSERT_EQ(results[c], expected[c]) << "line " << c;

  // The token rendering, checked by a small entity using the bench's
  // reading package.
  const std::string checker = run.directory + "/token_check.vhd";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before GHDL reads it. The asserted cases show that one undefined bit turns the whole token
  // into dashes of the same length: 01U1 becomes four of them. The final report copies the wording
  // of the bench's summary so that passed() can recognise the run.
  std::ofstream(checker) << "library ieee;\nuse ieee.std_logic_1164.all;\nuse work.results_tb_io.all;\n"
                            "entity token_check is\nend entity;\narchitecture a of token_check is\nbegin\n"
                            "  process\n  begin\n"
                            "    assert token(std_logic_vector'(\"0110\")) = \"0110\" severity failure;\n"
                            "    assert token(std_logic_vector'(\"01U1\")) = \"----\" severity failure;\n"
                            "    assert token(std_logic_vector'(\"X\")) = \"-\" severity failure;\n"
                            "    assert token(std_logic_vector'(\"0-\")) = \"--\" severity failure;\n"
                            "    report \"checked 4 cycles, 0 errors\";\n    wait;\n  end process;\nend architecture;\n";
  // Runs in the kept directory because the checker uses the package results_tb_io, which was
  // analysed there along with the bench.
  const GhdlRun tokens = mqx::testing::runGhdl(run.directory, {checker}, "token_check");
  EXPECT_TRUE(tokens.passed()) << tokens.describe();

  // Decimal or octal files are refused at once.
  m.options.vsimResultsToFile = false;
  m.options.stimulusBase2 = false;
  const GhdlRun refused = mqx::testing::runGhdl(*m.model, lines);
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.checked, -1);
  EXPECT_NE(refused.output.find("bit-string files only"), std::string::npos) << refused.describe();
  // The time in the message shows that the bench gave up at time zero, before the first clock edge
  // and before any line could be misread as bits.
  EXPECT_NE(refused.output.find("@0ms"), std::string::npos) << refused.describe();
}

} // namespace ghdl_test
