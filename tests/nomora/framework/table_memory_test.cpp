// The coefficient-table generator's memories, fused and one per
// coefficient, through the core harness: every address gives each
// coefficient of the fixture files exactly.

#include <gtest/gtest.h>

#include <memory>

#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "table_test_support.h"
#include "vorsk/generator_types.h"

namespace nomora_table_memory_test {

using mqx::testing::CoreHarness;
using mqx::testing::HarnessReport;
using nomora_test::FixtureTable;
using nomora_test::Fmt;

// The stacked fixtures as the test decodes them: per coefficient, the value
// of every row, and the formats the outputs must have.
struct Expected {
  // The files' rows are appended in request order, so the inner index is the address across the
  // stack. Exact rationals let values compare equal whatever format holds them.
  std::vector<std::vector<mpq_class>> values; // [coefficient][address]
  std::vector<Fmt> formats;
  // Sum over the stacked files; it need not be a power of two, so some addresses can lie past the
  // last row.
  int rows = 0;
};

// Pairs names[k] with requests[k]. The first file sets the number of coefficients, so the lists
// must not be empty and later files need at least as many coefficients.
Expected expectedOf(const std::vector<TabGenParams>& requests, const std::vector<std::string>& names) {
  std::vector<FixtureTable> tables;
  for (std::size_t k = 0; k < names.size(); ++k) tables.push_back(nomora_test::readFixture(names[k], requests[k]));
  Expected e;
  const std::size_t count = tables[0].formats.size();
  e.values.assign(count, {});
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<Fmt> each;
    for (const FixtureTable& t : tables) {
      each.push_back(t.formats[i]);
      // Decoded with the file's own format, not the common one, so a wrong realignment in the
      // generator shows up as a different value.
      for (const mpz_class& raw : t.raw[i]) e.values[i].push_back(nomora_test::valueOfRaw(raw, t.formats[i]));
    }
    // A single file keeps its formats unchanged; a common format is worked out only for a stack.
    e.formats.push_back(tables.size() == 1 ? each[0] : nomora_test::commonFormat(each));
  }
  for (const FixtureTable& t : tables) e.rows += t.rows;
  return e;
}

// The generator whose bit-accurate model gives the fixture's numbers for
// the address (zeros past the last row, as the memories give).
class FixtureGenerator : public DMFxPTableGenerator {
public:
  // The base class gets the same requests and names for its memories, while the model's numbers
  // come from the test's own decoding of the files.
  FixtureGenerator(bool fuse, const std::vector<TabGenParams>& requests, const std::vector<std::string>& names)
      : DMFxPTableGenerator(fuse, requests, names), m_expected(expectedOf(requests, names)) {}

  // The base class version ends the process with an error, so the model needs this override. It
  // appends one value per coefficient, in coefficient order.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    const mpz_class address(in[0].bits);
    for (std::size_t i = 0; i < m_expected.values.size(); ++i) {
      mpq_class value = 0;
      // With 3 rows and 2 address bits, address 3 has no row and keeps the value 0; without the
      // check the index would run off the vector.
      if (address < m_expected.rows) value = m_expected.values[i][address.get_ui()];
      mpfr_ptr v = NumValue::allocateMPFR(precisions[i]);
      // Rounds to nearest, so the value stays exact only while precisions[i] bits can hold it.
      mpfr_set_q(v, value.get_mpq_t(), MPFR_RNDN);
      out.emplace_back(v);
    }
  }

private:
  Expected m_expected;
};

// requests and names run in parallel. The text in what becomes the test's name, so it must be
// unique and hold only letters and digits.
struct MemoryRow {
  std::string what;
  std::vector<TabGenParams> requests;
  std::vector<std::string> names;
  bool fuse;
};

void PrintTo(const MemoryRow& r, std::ostream* os) { *os << r.what; }

class NomoraTableMemory : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(NomoraTableMemory, EveryAddressGivesItsCoefficients) {
  const MemoryRow& row = GetParam();
  const Expected expected = expectedOf(row.requests, row.names);
  const int addressBits = static_cast<int>(simulation::bitsForAddr(expected.rows));
  std::vector<mqx::Format> outputs;
  for (const Fmt& f : expected.formats) outputs.push_back(f.layer());
  // The kit reports the width-0 address of a one-row table on standard
  // output.
  ::testing::internal::CaptureStdout();
  CoreHarness harness([&row] { return new FixtureGenerator(row.fuse, row.requests, row.names); },
                      {mqx::Format::fixed(addressBits, 0, false)}, outputs);
  ::testing::internal::GetCapturedStdout();
  const HarnessReport report = harness.runExhaustive();
  EXPECT_TRUE(report.passed()) << report.describe();
  // Counts the addresses past the last row too; a one-row table has 0 address bits and exactly 1
  // address.
  EXPECT_EQ(report.checked, std::size_t{1} << addressBits);

  // The memories and the bit selections carry their names.
  const std::size_t count = expected.formats.size();
  std::vector<std::string> names;
  for (CFuncUnit* u : harness.model().GetFuncUnits()) names.push_back(u->GetName());
  // Demands exactly one match, so a duplicated name fails like a missing one.
  auto has = [&names](const std::string& name) { return std::count(names.begin(), names.end(), name) == 1; };
  // The per-coefficient names are expected in the fused form as well; only dut_memoryFused tells
  // the two forms apart. The number after _uid is left open, so those names are matched by their
  // stem.
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(has("dut_memoryC" + std::to_string(i))) << i;
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [i](const std::string& n) {
                              return nomora_test::stemAndNumber(n, "dut_coeff" + std::to_string(i) + "_uid");
                            }),
              1)
        << i;
  }
  EXPECT_EQ(has("dut_memoryFused"), row.fuse);
  if (!row.fuse) return;
  // The fused word: coefficient 0 in its lowest bits, each next one above.
  CNet* word = nullptr;
  for (CFuncUnit* u : harness.model().GetFuncUnits())
    if (u->GetName() == "dut_memoryFused") word = u->getOutPort(0)->GetNet();
  ASSERT_NE(word, nullptr);
  int total = 0;
  for (const Fmt& f : expected.formats) total += f.w;
  EXPECT_EQ(word->GetWidth(), total);
  mqx::Evaluator& ev = harness.evaluator();
  // Only real rows are read here, since expected.values has no entry for the zero addresses.
  for (int address = 0; address < expected.rows; ++address) {
    ev.setInput(0, address);
    ev.evaluate();
    // Taken apart from the bottom: the lowest w bits are coefficient i, then the shift brings the
    // next one down. With widths 10 and 14, the word 1 + 2 * 2^10 gives 1, shifts to 2 and gives
    // 2.
    mpz_class rest(ev.net(word));
    for (std::size_t i = 0; i < count; ++i) {
      const mpz_class part = nomora_test::rawOf(rest, expected.formats[i].w);
      EXPECT_EQ(nomora_test::valueOfRaw(part, expected.formats[i]),
                expected.values[i][static_cast<std::size_t>(address)])
          << "coefficient " << i << " address " << address;
      mpz_fdiv_q_2exp(rest.get_mpz_t(), rest.get_mpz_t(), static_cast<mp_bitcnt_t>(expected.formats[i].w));
    }
    // Anything left would be bits above the last coefficient.
    EXPECT_EQ(rest, 0);
  }
}

std::vector<MemoryRow> memoryRows() {
  const TabGenParams k1{20, 22, 2}, k3{21, 23, 2};
  std::vector<MemoryRow> rows;
  for (bool fuse : {false, true}) {
    const std::string form = fuse ? "Fused" : "PerCoefficient";
    rows.push_back({"oneFile" + form, {k1}, {"test_stack1.cache"}, fuse});
    rows.push_back({"twoFiles" + form, {k1, k1}, {"test_stack1.cache", "test_stack2.cache"}, fuse});
    // k3 asks for other precisions but the same degree 2, which stacking requires.
    rows.push_back(
        {"threeFiles" + form, {k1, k1, k3}, {"test_stack1.cache", "test_stack2.cache", "test_stack3.cache"}, fuse});
    rows.push_back({"oneRow" + form, {k3}, {"test_stack3.cache"}, fuse});
    // The requested record follows others in its file, so the reader has to step over them first.
    rows.push_back({"skippedRecords" + form, {{17, 20, 2}}, {"test_basic.cache"}, fuse});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, NomoraTableMemory, ::testing::ValuesIn(memoryRows()),
                         [](const ::testing::TestParamInfo<MemoryRow>& info) { return info.param.what; });

// Formats of 10, 14 and 18 bits fused: one 42-bit word, coefficient 0 in
// bits 9..0, coefficient 1 in bits 23..10, coefficient 2 in bits 41..24.
TEST(NomoraTableMemoryFused, WordLayoutOfThreeFormats) {
  // Row 0 has a distinct number per coefficient, which shows their order; row 1 has the largest
  // raw value of each width, which sets every bit of the word. The fixture is declared before the
  // harness and so outlives it.
  const nomora_test::CacheFixture file(
      "test_gen_fused3.cache",
      nomora_test::cacheRecord(
          "fused3", {9, 9, 2}, {{10, 9, true}, {14, 13, false}, {18, 17, true}},
          {{mpz_class(1), mpz_class(2), mpz_class(3)}, {mpz_class(1023), mpz_class(16383), mpz_class(262143)}}));
  CoreHarness harness(
      [&file] {
        return new FixtureGenerator(true, {{9, 9, 2}}, {file.name()});
      },
      {mqx::Format::fixed(1, 0, false)},
      {mqx::Format::fixed(10, 9, true), mqx::Format::fixed(14, 13, false), mqx::Format::fixed(18, 17, true)});
  const HarnessReport report = harness.runExhaustive();
  EXPECT_TRUE(report.passed()) << report.describe();
  CNet* word = nullptr;
  for (CFuncUnit* u : harness.model().GetFuncUnits())
    if (u->GetName() == "dut_memoryFused") word = u->getOutPort(0)->GetNet();
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->GetWidth(), 42);
  mqx::Evaluator& ev = harness.evaluator();
  ev.setInput(0, 0l);
  ev.evaluate();
  // 1 + 2048 + 50331648 = 50333697; swapped or shifted coefficients would give another sum.
  EXPECT_EQ(mpz_class(ev.net(word)), mpz_class(1) + (mpz_class(2) << 10) + (mpz_class(3) << 24));
  ev.setInput(0, 1l);
  ev.evaluate();
  // 10 + 14 + 18 = 42 ones in a row, so a gap between neighbouring fields would show as a zero
  // bit.
  EXPECT_EQ(mpz_class(ev.net(word)), (mpz_class(1) << 42) - 1);
}

} // namespace nomora_table_memory_test
