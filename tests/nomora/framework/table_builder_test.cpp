// The builders of coefficient tables and polynomials: tableGenerator,
// polyEval and fpHornerReducedExpert on generation models, their misuse,
// and the design-kit path, which ends in the generation layer's
// restriction until that path exists.

#include <cstdlib>
#include <gtest/gtest.h>

#include <memory>

#include "core_table.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "table_test_support.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace nomora_table_builder_test {

using nomora_test::CacheFixture;
using nomora_test::Fmt;
using nomora_test::HornerPlan;

// A generation model with input ports.
struct Bench {
  // The model keeps a pointer to the options member, so options is declared ahead of model and is
  // complete when this initializer runs. Swapping the two declarations would hand the model the
  // address of an object not yet built.
  Bench() : model(&options, "b") { model.setLintMode(mqx::LintMode::Structural); }
  // SignalManager's list of created signals is static and outlives a bench. Clearing it here,
  // while model and types are still alive, keeps the scan of createdSignals in the polyEval test
  // from meeting signals of an earlier bench.
  ~Bench() { SignalManager::clearCreatedSignals(); }
  vorsk::Signal* input(const std::string& name, const Fmt& f) {
    // Each type has its own heap object, so the pointer given to the port stays valid when the
    // vector grows. Storing the types by value would leave earlier ports with dangling pointers
    // after a reallocation.
    types.push_back(std::make_unique<vorsk::FixedPoint>(f.w, f.f, f.s));
    return model.AddInputPort(name, types.back().get());
  }
  template <class T>
  std::vector<T*> units() {
    // Keeps the order of GetFuncUnits. Tests that build two units rely on it: index 0 is the first
    // unit built, index 1 the second.
    std::vector<T*> out;
    for (CFuncUnit* u : model.GetFuncUnits())
      if (auto* t = dynamic_cast<T*>(u)) out.push_back(t);
    return out;
  }
  // The cast is unchecked, so this fits only signals whose connection is a CNet, as on a Bench
  // model. The signals of KitOperand below carry a vorsk::Wire instead and must not be passed
  // here.
  static CNet* net(vorsk::Signal* s) { return static_cast<CNet*>(s->getConnection()); }

  CModelOptions options{true};
  CModel model;
  std::vector<std::unique_ptr<vorsk::Type>> types;
};

// A cache file of `rows` rows of degree 1.
std::string rowsRecord(int rows) {
  // Two coefficients a row, each reduced to its field: 8 bits for the first, 6 bits for the
  // second. Row 10 gives 10 and 70 % 64 = 6; row 299 gives 299 % 256 = 43 and 2093 % 64 = 45.
  std::vector<std::vector<mpz_class>> values;
  for (int r = 0; r < rows; ++r) values.push_back({mpz_class(r % 256), mpz_class((r * 7) % 64)});
  // The key {40, 40, 1} must equal the request made in AddressWidthOfIntervalCounts, and its
  // degree 1 must agree with the two formats and the two values in each row.
  return nomora_test::cacheRecord("rows", {40, 40, 1}, {{8, 8, false}, {6, 4, true}}, values);
}

// ---------------------------------------------------------------- tableGenerator

TEST(NomoraTableBuilder, SignalsNamesAndFormats) {
  Bench b;
  vorsk::Signal* y = b.input("y", {12, 12, false});
  // The result is a raw pointer that the caller owns; each test puts it in a unique_ptr.
  TableGeneratorOutput* out =
      tableGenerator(y, nullptr, TableGeneratorOptions({17, 20, 2}, false, "test_basic.cache"), "sin");
  ASSERT_NE(out, nullptr);
  std::unique_ptr<TableGeneratorOutput> owned(out);
  EXPECT_EQ(out->addressBits, 2);
  const std::vector<CMathFunc*> units = b.units<CMathFunc>();
  ASSERT_EQ(units.size(), 1u);
  CMathFunc* unit = units[0];
  EXPECT_EQ(unit->GetName(), "sin");
  EXPECT_TRUE(unit->GetFlag());
  auto* core = dynamic_cast<DMFxPTableGenerator*>(unit->GetCore());
  ASSERT_NE(core, nullptr);
  EXPECT_FALSE(core->m_fuseTables);
  ASSERT_EQ(out->coefficients.size(), 3u);
  // Position k ties three things together: the coefficient signal, the core's k-th format and the
  // unit's output port k. A change in the order of any of them fails here.
  for (std::size_t k = 0; k < 3; ++k) {
    vorsk::Signal* c = out->coefficients[k];
    EXPECT_EQ(c->name(), "sin_coef" + std::to_string(k));
    EXPECT_EQ(c->basename(), y->basename());
    EXPECT_EQ(c->getType(), core->getCoefFormat()[k]);
    EXPECT_EQ(unit->getOutPort(static_cast<int>(k))->GetNet(), Bench::net(c));
  }
  // The address: the top bits of y, on the unit's address input.
  CNet* address = unit->getInPort(0)->GetNet();
  // Stops the test before the name and width are read through a null net.
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->GetName(), "yAddr");
  EXPECT_EQ(address->GetWidth(), 2);
  EXPECT_EQ(unit->getInPort(1)->GetNet(), b.model.GetEnableNet());

  // Made and evaluated, the coefficients are the rows the top bits pick.
  for (std::size_t k = 0; k < 3; ++k) b.model.AddOutputPort("c" + std::to_string(k), out->coefficients[k]);
  // Make comes after the last output port is added and before the evaluator is built on the model.
  b.model.Make();
  mqx::Evaluator ev(b.model);
  // The expected rows are read from the cache file with the same key as the request, not taken
  // from the core under test.
  const nomora_test::FixtureTable table = nomora_test::readFixture("test_basic.cache", {17, 20, 2});
  // Steps of 97 give 43 arguments spread over all four rows. The two address bits are the top of
  // 12, so the row is yr >> 10: yr = 1067 picks row 1 and yr = 4074 picks row 3.
  for (long yr = 0; yr < 4096; yr += 97) {
    ev.setInput(0, yr);
    ev.evaluate();
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(mpz_class(ev.output(static_cast<int>(k))), table.raw[k][static_cast<std::size_t>(yr >> 10)]);
  }
}

TEST(NomoraTableBuilder, AddressWidthOfIntervalCounts) {
  // Row counts on and beside powers of two: 4 rows need 2 address bits, 5 rows need 3, and 300
  // rows need 9, since the last index is 299. One row needs no address at all.
  for (int rows : {1, 2, 4, 5, 16, 300}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    // The file name carries the row count, so no two iterations share a cache file. The fixture is
    // declared before the bench and therefore outlives it.
    const CacheFixture file("test_gen_builder_rows" + std::to_string(rows) + ".cache", rowsRecord(rows));
    Bench b;
    vorsk::Signal* y = b.input("y", {12, 12, false});
    ::testing::internal::CaptureStdout();
    std::unique_ptr<TableGeneratorOutput> out(
        tableGenerator(y, nullptr, TableGeneratorOptions({40, 40, 1}, true, file.name()), "t"));
    ::testing::internal::GetCapturedStdout();
    // The width follows from the largest index, rows - 1, not from the count: 4 rows end at index
    // 3, which fits 2 bits. A single row is handled apart, as its only index is 0.
    const int expected = rows <= 1 ? 0 : static_cast<int>(simulation::bitsForValue(rows - 1));
    EXPECT_EQ(out->addressBits, expected);
    EXPECT_EQ(Bench::net(out->coefficients[0]) != nullptr, true);
    CMathFunc* unit = b.units<CMathFunc>().at(0);
    // This holds for one row too: the address input is still connected, to a net of width 0.
    EXPECT_EQ(unit->getInPort(0)->GetNet()->GetWidth(), expected);
    EXPECT_TRUE(dynamic_cast<DMFxPTableGenerator*>(unit->GetCore())->m_fuseTables);
  }
}

TEST(NomoraTableBuilder, EnableFromTheSignalOrTheModel) {
  for (bool fuse : {false, true}) {
    Bench b;
    vorsk::Signal* y = b.input("y", {8, 8, false});
    vorsk::Signal* enable = b.input("en", {1, 0, false});
    // Both requests go into one model, the one with its own enable first, so units[0] must carry
    // that signal's net and units[1] the model's enable net.
    std::unique_ptr<TableGeneratorOutput> given(
        tableGenerator(y, enable, TableGeneratorOptions({17, 20, 2}, fuse, "test_basic.cache"), "g"));
    std::unique_ptr<TableGeneratorOutput> absent(
        tableGenerator(y, nullptr, TableGeneratorOptions({17, 20, 2}, fuse, "test_basic.cache"), "h"));
    const std::vector<CMathFunc*> units = b.units<CMathFunc>();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->getInPort(1)->GetNet(), Bench::net(enable));
    EXPECT_EQ(units[1]->getInPort(1)->GetNet(), b.model.GetEnableNet());
    for (CMathFunc* u : units) EXPECT_EQ(dynamic_cast<DMFxPTableGenerator*>(u->GetCore())->m_fuseTables, fuse);
  }
}

TEST(NomoraTableBuilder, StackedRequestsAndAMissingFile) {
  Bench b;
  vorsk::Signal* y = b.input("y", {10, 10, false});
  // Requests and file names pair up by position. The three tables share one address and one format
  // for each coefficient, which is why a single width and a single Fmt are checked below.
  std::unique_ptr<TableGeneratorOutput> out(
      tableGenerator(y, nullptr,
                     TableGeneratorOptions({{20, 22, 2}, {20, 22, 2}, {21, 23, 2}}, false,
                                           {"test_stack1.cache", "test_stack2.cache", "test_stack3.cache"}),
                     "stack"));
  EXPECT_EQ(out->addressBits, 3);
  EXPECT_EQ(Fmt::of(out->coefficients[0]->fxp()), (Fmt{14, 10, true}));
  // A missing file leaves the builder with the generator's exception.
  ::testing::internal::CaptureStdout();
  // The generator throws a plain C string, so the handler must name const char*; an exception of
  // another type would pass it by and fail the test.
  const char* thrown = nullptr;
  try {
    tableGenerator(y, nullptr, TableGeneratorOptions({1, 2, 3}, false, "test_none.cache"), "none");
  } catch (const char* text) {
    thrown = text;
  }
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(thrown, nullptr);
  // Converted to std::string so that the characters are compared; two const char* values would be
  // compared as addresses.
  EXPECT_EQ(std::string(thrown), "table generator: Could not open polynomial cache file \n");
  // Still the one unit of the stacked request: the failed call left none behind in the model.
  EXPECT_EQ(b.units<CMathFunc>().size(), 1u);
}

TEST(NomoraTableBuilder, OptionsCopyTheirLists) {
  // The short constructor wraps a single request and a single file name into lists of one element.
  const TableGeneratorOptions one({10, 13, 1}, true, "a.cache");
  EXPECT_EQ(one.params, (std::vector<TabGenParams>{{10, 13, 1}}));
  EXPECT_TRUE(one.generatorFlag);
  EXPECT_EQ(one.tableNames, (std::vector<std::string>{"a.cache"}));
  TableGeneratorOptions two({{1, 2, 3}, {4, 5, 3}}, false, {"b.cache", "c.cache"});
  const TableGeneratorOptions copy(two);
  // The original is changed only after the copy is made. If the copy shared its lists, it would
  // now have no requests and the name d.cache.
  two.params.clear();
  two.tableNames[0] = "d.cache";
  EXPECT_EQ(copy.params.size(), 2u);
  EXPECT_EQ(copy.params[1], (TabGenParams{4, 5, 3}));
  EXPECT_EQ(copy.tableNames[0], "b.cache");
  EXPECT_FALSE(copy.generatorFlag);
  const TableGeneratorOutput result({nullptr, nullptr}, 7);
  EXPECT_EQ(result.coefficients.size(), 2u);
  EXPECT_EQ(result.addressBits, 7);
}

// ---------------------------------------------------------------- polyEval

struct PolyEvalRow {
  // Also used as the suffix of the test's name, so it may hold only letters, digits and
  // underscores.
  std::string what;
  // An accepted row needs addressBits <= usedBits <= 12, the width of x, and resultBits no larger
  // than the fraction bits of the evaluator's output. NomoraBuilderDeath covers the cases beyond
  // these bounds.
  unsigned addressBits, usedBits, resultBits;
};

// GoogleTest finds this by overload and prints the row's name in reports instead of the bytes of
// the struct.
void PrintTo(const PolyEvalRow& r, std::ostream* os) { *os << r.what; }

class NomoraPolyEval : public ::testing::TestWithParam<PolyEvalRow> {};

// x of 12 bits; the reduced argument is bits 11 - addressBits down to
// 12 - usedBits, weighted as a fraction of usedBits bits.
TEST_P(NomoraPolyEval, ReducedArgumentNamesAndLeadingBits) {
  const PolyEvalRow& row = GetParam();
  const Fmt x{12, 12, false};
  const std::vector<Fmt> c{{14, 12, true}, {12, 11, true}};
  // The width shrinks by the address bits but the fraction stays at usedBits, so the weight of
  // each bit is unchanged. With 4 address bits and 12 used bits the argument has 8 bits and 12
  // fraction bits, and is therefore below 1/16.
  const Fmt reduced{static_cast<int>(row.usedBits - row.addressBits), static_cast<int>(row.usedBits), false};
  // The plan holds the formats expected of the evaluator; the last entry of its ST list is used as
  // the output format, both for the signal check and for the bit positions of the result.
  const std::optional<HornerPlan> plan = HornerPlan::make(reduced, c);
  ASSERT_TRUE(plan.has_value());
  Bench b;
  vorsk::Signal* xs = b.input("x", x);
  std::vector<vorsk::Signal*> a{b.input("a0", c[0]), b.input("a1", c[1])};
  std::vector<vorsk::FixedPoint*> formats{nomora_test::testFormat(14, 12, true), nomora_test::testFormat(12, 11, true)};
  // The fields are set by position: signals, address bits, coefficient formats, used bits, result
  // bits. The formats must match the signals in number and order.
  CoeffTableSignalBus bus{a, row.addressBits, formats, row.usedBits, row.resultBits};
  ::testing::internal::CaptureStdout();
  // The output capture around this call has to end before the one around Make starts, because
  // GoogleTest allows a single stdout capture at a time.
  vorsk::Signal* r = polyEval(&bus, xs, nullptr, "F");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(r->name(), "polyEvalSigF");
  // The result is an unsigned pure fraction: the sign and integer bits of the evaluator's output
  // are not part of it.
  EXPECT_EQ(Fmt::of(r->fxp()), (Fmt{static_cast<int>(row.resultBits), static_cast<int>(row.resultBits), false}));
  const std::vector<CMathFunc*> units = b.units<CMathFunc>();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0]->GetName(), "polyEvalF");
  auto* core = dynamic_cast<DMFxPPolynomialEvaluator*>(units[0]->GetCore());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(Fmt::of(core->m_xFormat), reduced);
  EXPECT_EQ(units[0]->getInPort(0)->GetNet()->GetName(), "zPF");
  EXPECT_EQ(units[0]->getInPort(0)->GetNet()->GetWidth(), reduced.w);
  // The evaluator's output signal on the unit's output net.
  int outputs = 0;
  // polyEval returns only the signal with the leading bits. The full-width output is found through
  // the list of created signals, by the net on the unit's output port.
  for (const vorsk::Signal* s : SignalManager::createdSignals)
    if (s->getConnection() == units[0]->getOutPort(0)->GetNet()) {
      ++outputs;
      EXPECT_EQ(s->name(), "polyEvalSigName");
      EXPECT_EQ(s->basename(), xs->basename());
      EXPECT_EQ(Fmt::of(s->fxp()), plan->ST.back());
    }
  // The checks in the loop run only for a matching signal, so without this count they would pass
  // silently if none were found.
  EXPECT_EQ(outputs, 1);
  EXPECT_EQ(bus.coefficients, a); // the bus is read, not changed

  b.model.AddOutputPort("r", r);
  // An empty reduced argument is a width-0 signal, which the kit reports.
  ::testing::internal::CaptureStdout();
  b.model.Make();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Tests both directions: the width 0 message must appear for the row with 5 address bits and 5
  // used bits, and must be absent for the others.
  EXPECT_EQ(printed.find("width 0") != std::string::npos, reduced.w == 0) << printed;
  mqx::Evaluator ev(b.model);
  const Fmt out = plan->ST.back();
  // The inputs are raw bit patterns, chosen around the sign change. In 14 signed bits 9000 stands
  // for -7384 and 16383 for -1; in 12 signed bits 2047 is the largest value, 2048 stands for -2048
  // and 4095 for -1.
  for (long xr = 0; xr < 4096; xr += 37)
    for (long a0 : {0l, 1l, 9000l, 16383l})
      for (long a1 : {0l, 2047l, 2048l, 4095l}) {
        ev.setInput(0, xr);
        ev.setInput(1, a0);
        ev.setInput(2, a1);
        ev.evaluate();
        // The bits of x between the address and the used bits.
        const mpz_class z = nomora_test::rawOf(mpz_class(xr >> (12 - row.usedBits)), reduced.w);
        const nomora_test::HornerResult want = nomora_test::hornerModel(*plan, z, {a0, a1}, false);
        // Keeps the first resultBits bits after the binary point. If the output had 20 fraction
        // bits and 10 were wanted, the shift by 10 would leave bits 19 to 10 at the bottom and
        // rawOf would cut off the integer bits. The shift rounds down, so negative values keep
        // their two's complement bits.
        const mpz_class lead =
            nomora_test::rawOf(want.v >> (out.f - static_cast<int>(row.resultBits)), static_cast<int>(row.resultBits));
        ASSERT_EQ(mpz_class(ev.output(0)), lead) << "x " << xr << " a0 " << a0 << " a1 " << a1;
      }
}

// Each row sits on a limit: no address bits, used bits down to bit 0 of x, a one-bit result, and
// an address that takes every used bit and leaves no argument.
INSTANTIATE_TEST_SUITE_P(Bounds, NomoraPolyEval,
                         ::testing::Values(PolyEvalRow{"noAddressBits", 0, 8, 10},
                                           PolyEvalRow{"reducedArgumentToBitZero", 4, 12, 12},
                                           PolyEvalRow{"everyBitUsed", 0, 12, 1},
                                           PolyEvalRow{"noReducedArgumentBits", 5, 5, 9}),
                         [](const ::testing::TestParamInfo<PolyEvalRow>& info) { return info.param.what; });

// ---------------------------------------------------------------- fpHornerReducedExpert

TEST(NomoraFusedHornerBuilder, UnitPortsAndCore) {
  Bench b;
  std::unique_ptr<vorsk::FloatingPoint> type = std::make_unique<vorsk::FloatingPoint>(8, 23);
  vorsk::Signal* x = b.model.AddInputPort("x", type.get());
  vorsk::Signal* enable = b.input("en", {1, 0, false});
  const std::vector<std::vector<mpfr_ptr>> coefficients = nomora_test::testCoefficients({4});
  vorsk::Signal* r = fpHornerReducedExpert(x, enable, "H", coefficients, 12, 3, true, false, -6);
  EXPECT_EQ(r->name(), "polyEvalFPH");
  EXPECT_EQ(r->basename(), x->basename());
  EXPECT_EQ(r->getType(), x->getType());
  const std::vector<CMathFunc*> units = b.units<CMathFunc>();
  ASSERT_EQ(units.size(), 1u);
  CMathFunc* unit = units[0];
  EXPECT_EQ(unit->GetName(), "fpFusedHornerTest");
  EXPECT_TRUE(unit->GetFlag());
  // The builder takes no widths, so the 8 and 23 on both ports have to come from the type of x.
  for (CFuncUnit::Port* port : {unit->getInPort(0), unit->getOutPort(0)}) {
    EXPECT_TRUE(port->isIEEE());
    EXPECT_EQ(port->getWE(), 8);
    EXPECT_EQ(port->getWF(), 23);
  }
  EXPECT_EQ(unit->getInPort(0)->GetNet(), Bench::net(x));
  // The enable is the last input port. Its index is taken from the port count rather than fixed.
  EXPECT_EQ(unit->getInPort(unit->countInPorts() - 1)->GetNet(), Bench::net(enable));
  EXPECT_EQ(unit->getOutPort(0)->GetNet(), Bench::net(r));
  auto* core = dynamic_cast<DMFloatFusedHorner*>(unit->GetCore());
  ASSERT_NE(core, nullptr);
  // A reference core with the same trailing arguments as the builder call; the widths 8 and 23 and
  // the flag after them are what the builder adds. Comparing field by field also covers values the
  // core works out itself, such as m_guardBits and m_pOut.
  const DMFloatFusedHorner expected(coefficients, 8, 23, true, 12, 3, true, false, -6);
  EXPECT_EQ(core->m_wE, expected.m_wE);
  EXPECT_EQ(core->m_wF, expected.m_wF);
  EXPECT_EQ(core->m_degree, expected.m_degree);
  EXPECT_EQ(core->m_polyCount, expected.m_polyCount);
  EXPECT_EQ(core->m_restrictedRange, expected.m_restrictedRange);
  // Equality with the reference would also hold if both were false, so the value itself is checked
  // as well.
  EXPECT_TRUE(core->m_restrictedRange);
  EXPECT_EQ(core->m_maxCS, expected.m_maxCS);
  EXPECT_EQ(core->m_coefficients, expected.m_coefficients);
  EXPECT_EQ(core->m_guardBits, expected.m_guardBits);
  EXPECT_EQ(core->m_pOut, expected.m_pOut);
  EXPECT_EQ(core->m_pIn, expected.m_pIn);
  EXPECT_EQ(core->m_maxInExp, expected.m_maxInExp);
  // Without an enable signal the unit takes the model's enable net.
  fpHornerReducedExpert(x, nullptr, "G", coefficients, 4, 2, false, true, -3);
  // The second call adds to the same model, hence index 1.
  CMathFunc* second = b.units<CMathFunc>().at(1);
  EXPECT_EQ(second->getInPort(second->countInPorts() - 1)->GetNet(), b.model.GetEnableNet());
}

// ---------------------------------------------------------------- misuse

class NomoraBuilderDeath : public ::testing::Test {
protected:
  // In this style the child process runs the test binary again up to the death statement instead
  // of continuing from a fork, so threads of the parent do not matter. It must be set before the
  // first EXPECT_EXIT.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// polyEval with a bus that contradicts its argument.
TEST_F(NomoraBuilderDeath, PolyEvalBusContradictions) {
  // The bench is built inside the lambda, so the whole setup happens in the child process. The
  // formats always number two, and resize cuts only the signal list, which is how the last case
  // gets one signal for two formats.
  auto call = [](unsigned address, unsigned used, unsigned result, std::size_t coefficients) {
    Bench b;
    vorsk::Signal* x = b.input("x", {12, 12, false});
    std::vector<vorsk::Signal*> a{b.input("a0", {14, 12, true}), b.input("a1", {12, 11, true})};
    a.resize(coefficients);
    CoeffTableSignalBus bus{
        a, address, {nomora_test::testFormat(14, 12, true), nomora_test::testFormat(12, 11, true)}, used, result};
    polyEval(&bus, x, nullptr, "F");
  };
  // Each case breaks one relation. Here the reduced argument would have 5 - 6 bits; then 13 used
  // bits exceed the 12 of x, 40 result bits exceed the output's fraction, and the signals are
  // fewer than the formats. The fraction width is matched by a pattern because it depends on the
  // evaluator.
  EXPECT_EXIT(call(6, 5, 4, 2), ::testing::ExitedWithCode(100),
              "Internal Error: .*polyEval: 5 used bits with 6 address bits");
  EXPECT_EXIT(call(2, 13, 4, 2), ::testing::ExitedWithCode(100),
              "Internal Error: .*polyEval: 13 used bits with 2 address bits of an argument of 12 bits");
  EXPECT_EXIT(call(2, 10, 40, 2), ::testing::ExitedWithCode(100),
              "Internal Error: .*polyEval: 40 result bits of an evaluator output with [0-9]+ fraction bits");
  EXPECT_EXIT(call(2, 10, 4, 1), ::testing::ExitedWithCode(100),
              "Internal Error: .*polyEval: 1 coefficient signals for 2 coefficient formats");
}

TEST_F(NomoraBuilderDeath, TableGeneratorRequestLists) {
  auto call = [](std::vector<TabGenParams> params, std::vector<std::string> names) {
    Bench b;
    tableGenerator(b.input("y", {8, 8, false}), nullptr, TableGeneratorOptions(params, false, names), "t");
  };
  // Two empty lists agree in length and are refused all the same.
  EXPECT_EXIT(call({}, {}), ::testing::ExitedWithCode(100),
              "Internal Error: .*tableGenerator: 0 table requests for 0 cache files");
  EXPECT_EXIT(call({{17, 20, 2}}, {"test_basic.cache", "test_basic.cache"}), ::testing::ExitedWithCode(100),
              "Internal Error: .*tableGenerator: 1 table requests for 2 cache files");
}

// A signal on a design-kit model, its connection a kit wire.
struct KitOperand {
  // The signals use the address of type, which is declared after model. That works because all
  // members with initializers are ready before this body runs.
  KitOperand() : scope(), model(vorsk::Model::create(design, "k")) {
    vorsk::Block* block = vorsk::Block::create(*model, "b");
    for (int i = 0; i < 3; ++i) {
      vorsk::Wire* wire = vorsk::Wire::create(*block, "w" + std::to_string(i));
      signals.push_back(new vorsk::Signal(model, wire, &type, "k" + std::to_string(i), "k"));
    }
  }
  // Declaration order is construction order: the context comes first, then the design, then the
  // model created inside that design.
  vorsk::ContextMgr scope;
  vorsk::Design design;
  vorsk::Model* model;
  vorsk::FixedPoint type{8, 8, false};
  std::vector<vorsk::Signal*> signals;
};

TEST_F(NomoraBuilderDeath, DesignKitOperands) {
  // A lambda rather than a block inside the macro: the commas in the braces of the bus are not
  // shielded by parentheses, so the preprocessor would split them into separate macro arguments.
  auto kitPolyEval = [] {
    KitOperand k;
    CoeffTableSignalBus bus{{k.signals[1]}, 2, {&k.type}, 6, 4};
    polyEval(&bus, k.signals[0], nullptr, "F");
  };
  EXPECT_EXIT(kitPolyEval(), ::testing::ExitedWithCode(100), "Internal Error: .*polyEval not implemented in VORSK");
  EXPECT_EXIT(
      {
        KitOperand k;
        fpHornerReducedExpert(k.signals[0], nullptr, "H", nomora_test::testCoefficients({2}), 4, 2, false, false, -2);
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*FPHornerReducedExpert not implemented in VORSK");
  // The kernels run on the kit signals; their builder calls place kit
  // blocks and give the result.
  EXPECT_EXIT(
      {
        KitOperand k;
        std::exit(polynomialEvaluator(k.signals[0], {k.signals[1], k.signals[2]}, nullptr, "P") == nullptr ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // A death test fails if its statement simply returns, so the child turns success into an exit
  // status itself: 0 for a result, 1 for null. std::exit does not unwind the stack, so k is not
  // destroyed on the way out.
  EXPECT_EXIT(
      {
        KitOperand k;
        // The caller owns the output; kept where the end of the process
        // still reaches it.
        static TableGeneratorOutput* made = nullptr;
        made = tableGenerator(k.signals[0], nullptr, TableGeneratorOptions({17, 20, 2}, false, "test_basic.cache"), "t");
        std::exit(made == nullptr ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // An operand of no model at all.
  EXPECT_EXIT(
      {
        vorsk::FixedPoint type(8, 8, false);
        vorsk::Signal loose(nullptr, nullptr, &type, "loose", "loose");
        polynomialEvaluator(&loose, {}, nullptr, "P");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*\\(m!=NULL\\) \\^ \\(mVORSK!=NULL\\)");
  // Here the argument is valid and only the coefficient is null, so the check on the list elements
  // is the one that reports. The backslashes make the parentheses and the star of the message
  // literal in the pattern.
  EXPECT_EXIT(
      {
        Bench b;
        vorsk::Signal* x = b.input("x", {8, 8, false});
        polynomialEvaluator(x, {nullptr}, nullptr, "P");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*\\(\\*i\\)!=NULL");
}

} // namespace nomora_table_builder_test
