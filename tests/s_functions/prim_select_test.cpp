// The factories and validators of the selection and bit-field blocks and the
// validator of the lookup table, on blocks of the simulation host; the
// expected values come from the raw bits with GMP.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "prim_blocks.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::Step;
using mqx_prim_testing::ValueBlock;
using simulation::testing::TempStacksGuard;

namespace {


// Bits low .. low + width - 1 of x, read signed or unsigned.
long field(long x, int low, int width, bool isSigned) {
  mpz_class v(x), r;
  mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(low));
  mpz_fdiv_r_2exp(r.get_mpz_t(), r.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  if (isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(width - 1))) r -= mpz_class(1) << width;
  return r.get_si();
}

const std::map<std::string, std::string> kBlock = {{"block", "top/b"}};

// The block's input ports ("type:width[:c]" items) and the slots each takes
// in the flat inputs: complex ports interleave the real and imaginary part
// of each element.
struct PortSlots {
  explicit PortSlots(const std::vector<std::string>& ports) {
    for (const std::string& port : ports) {
      text += (text.empty() ? "" : ";") + port;
      const size_t first = port.find(':'), second = port.find(':', first + 1);
      width.push_back(std::stoul(port.substr(first + 1, second - first - 1)));
      parts.push_back(second == std::string::npos ? 1 : 2);
      offset.push_back(total);
      total += width.back() * parts.back();
    }
  }
  std::string text;
  std::vector<size_t> offset, width, parts;
  size_t total = 0;
};

} // namespace

TEST(PrimSelect, MultiplexerAndSelectorFactories) {
  TempStacksGuard stacks;
  {
    ValueBlock b("Mux", 3, 1, "sfix8:1;sfix16_En4:2:c;sfix16_En4:2:c", "sfix16_En4:2:c");
    validateMux(b.S, *b.ports);
    std::unique_ptr<PWork> work(createMuxWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{1, 0, 0}));
    Step step(12, 4);
    for (size_t i = 0; i < 8; ++i) mpz_set_si(step.inputs[1 + i].m_value, 10 + static_cast<long>(i));
    for (auto [control, want] : {std::pair<long, std::vector<long>>{0, {10, 11, 12, 13}}, {1, {14, 15, 16, 17}},
                                 {2, {0, 0, 0, 0}}}) {
      mpz_set_si(step.inputs[0].m_value, control);
      work->executeStep(step.param);
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mpz_get_si(step.outputs[i].m_value), want[i]) << control << " " << i;
    }
  }
  {
    // Five inputs: parameters [3, 3], the conditions 1 and 3 keep their
    // fraction lengths.
    ValueBlock b("Select", 5, 1, "sfix16:1;ufix1:1;sfix16:1;ufix1:1;sfix16:1", "sfix16:1");
    std::unique_ptr<PWork> work(createSelectorWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{0, 1, 0, 1, 0}));
    Step step(8, 4);
    const long in[] = {-7, 0, 100, 1, 200};
    for (size_t i = 0; i < 5; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 200);
    mpz_set_si(step.inputs[3].m_value, 0);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), -7);
  }
  // Declined and refused.
  ValueBlock two("Mux", 2, 1, "sfix8:1;sfix16:1", "sfix16:1");
  EXPECT_EQ(createMuxWork(two.S, *two.ports), nullptr);
  EXPECT_EQ(createSelectorWork(two.S, *two.ports), nullptr);
  ValueBlock wide("Mux", 3, 1, "sfix8:2;sfix16:4;sfix16:4", "sfix16:4");
  expectKeyedError([&] { validateMux(wide.S, *wide.ports); }, "MUX_SELECT_VECTOR_MISMATCH", kBlock);
  ValueBlock complexSelect("Mux", 3, 1, "sfix8:1:c;sfix16:1;sfix16:1", "sfix16:1");
  expectKeyedError([&] { validateMux(complexSelect.S, *complexSelect.ports); }, "MUX_SELECT_COMPLEX", kBlock);
  ValueBlock both("Mux", 3, 1, "sfix8:2:c;sfix16:4;sfix16:4", "sfix16:4");
  expectKeyedError([&] { validateMux(both.S, *both.ports); }, "MUX_SELECT_VECTOR_MISMATCH", kBlock);
}

// The selector with condition inputs of width 1 and of the data width, over
// real and complex data: each element (both parts of a complex one) takes
// the value of the first case whose condition for that element is not zero,
// else the default input 0. A condition of width 1 serves every element.
TEST(PrimSelect, SelectorConditionsAtTheDataWidth) {
  TempStacksGuard stacks;
  struct Row {
    const char* name;
    std::vector<std::string> in; // default, then (condition, value) pairs
    std::string out;
  };
  const std::vector<Row> rows = {
      {"real, conditions of width 4", {"sfix16:4", "ufix1:4", "sfix16:4", "ufix1:4", "sfix16:4"}, "sfix16:4"},
      {"complex, real conditions of width 2",
       {"sfix16:2:c", "ufix1:2", "sfix16:2:c", "ufix1:2", "sfix16:2:c"},
       "sfix16:2:c"},
      {"a scalar and a vector condition", {"sfix16:3", "ufix1:1", "sfix16:3", "ufix1:3", "sfix16:3"}, "sfix16:3"},
      {"three cases, signed conditions of width 3",
       {"sfix16:3:c", "sfix8:3", "sfix16:3:c", "sfix8:3", "sfix16:3:c", "sfix8:3", "sfix16:3:c"},
       "sfix16:3:c"},
  };
  std::mt19937 random(61);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PortSlots slots(row.in);
    const std::vector<size_t>&offset = slots.offset, &width = slots.width, &parts = slots.parts;
    const size_t total = slots.total;
    ValueBlock b("Select", static_cast<int>(row.in.size()), 1, slots.text, row.out);
    std::unique_ptr<PWork> work(createSelectorWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    const size_t n = width[0], p = parts[0];
    Step step(static_cast<int>(total), static_cast<int>(n * p));
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<long> value(total);
      for (size_t port = 0; port < row.in.size(); ++port) {
        const bool condition = port % 2 == 1;
        const bool signedCondition = row.in[port][0] == 's';
        for (size_t k = 0; k < width[port] * parts[port]; ++k) {
          // Conditions are zero more often than not, so that every case and
          // the default are taken; signed ones are also negative.
          long v = static_cast<long>(random() % 65536) - 32768;
          if (condition) v = random() % 3 == 0 ? (signedCondition ? static_cast<long>(random() % 5) - 2 : 1) : 0;
          value[offset[port] + k] = v;
          mpz_set_si(step.inputs[offset[port] + k].m_value, v);
        }
      }
      work->executeStep(step.param);
      for (size_t e = 0; e < n; ++e) {
        size_t chosen = 0;
        for (size_t c = 1; c + 1 < row.in.size(); c += 2) {
          const long cond = value[offset[c] + (width[c] == 1 ? 0 : e)];
          if (cond != 0) {
            chosen = c + 1;
            break;
          }
        }
        for (size_t q = 0; q < p; ++q)
          EXPECT_EQ(mpz_get_si(step.outputs[e * p + q].m_value), value[offset[chosen] + e * p + q])
              << "element " << e << " part " << q << " input " << chosen;
      }
    }
  }
}

// The multiplexer through its factory with a select input of width 1 and of
// the data width, over real and complex data: select k takes data input
// k + 1 for that element (both parts), any other value gives 0.
TEST(PrimSelect, MultiplexerSelectAtTheDataWidth) {
  TempStacksGuard stacks;
  const std::vector<std::vector<std::string>> rows = {
      {"sfix8:4", "sfix16:4", "sfix16:4", "sfix16:4"},
      {"sfix8:3", "sfix16:3:c", "sfix16:3:c"},
      {"sfix8:1", "sfix16:2:c", "sfix16:2:c", "sfix16:2:c"},
  };
  std::mt19937 random(67);
  for (const std::vector<std::string>& row : rows) {
    const PortSlots slots(row);
    SCOPED_TRACE(slots.text);
    const size_t n = slots.width[1], p = slots.parts[1], data = row.size() - 1;
    ValueBlock b("Mux", static_cast<int>(row.size()), 1, slots.text, row[1]);
    validateMux(b.S, *b.ports);
    std::unique_ptr<PWork> work(createMuxWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(static_cast<int>(slots.total), static_cast<int>(n * p));
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<long> value(slots.total);
      for (size_t k = 0; k < slots.total; ++k) {
        // Selects from -1 to the data input count, both out of range.
        value[k] = k < slots.width[0] ? static_cast<long>(random() % (data + 2)) - 1
                                      : static_cast<long>(random() % 65536) - 32768;
        mpz_set_si(step.inputs[k].m_value, value[k]);
      }
      work->executeStep(step.param);
      for (size_t e = 0; e < n; ++e) {
        const long select = value[slots.width[0] == 1 ? 0 : e];
        for (size_t q = 0; q < p; ++q) {
          const long want =
              select >= 0 && static_cast<size_t>(select) < data ? value[slots.offset[select + 1] + e * p + q] : 0;
          EXPECT_EQ(mpz_get_si(step.outputs[e * p + q].m_value), want)
              << "element " << e << " part " << q << " select " << select;
        }
      }
    }
  }
}

TEST(PrimSelect, BitExtractAndChooseBits) {
  TempStacksGuard stacks;
  std::mt19937 random(47);
  auto extract = [&](const std::string& positions, const std::string& out, const std::vector<int>& expectedPositions,
                     int outWidth, bool outSigned) {
    ValueBlock b("BitExtract", 1, 1, "sfix8:4", out, positions);
    validateBitExtract(b.S, *b.ports);
    std::unique_ptr<PWork> work(createBitExtractWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<long> x;
      for (size_t i = 0; i < 4; ++i) {
        x.push_back(static_cast<long>(random() % 256) - 128);
        mpz_set_si(step.inputs[i].m_value, x.back());
      }
      work->executeStep(step.param);
      for (size_t j = 0; j < 4; ++j)
        EXPECT_EQ(mpz_get_si(step.outputs[j].m_value), field(x[j], expectedPositions[j], outWidth, outSigned))
            << positions << " element " << j << " of " << x[j];
    }
  };
  // [-1]: position 7 everywhere; more elements than positions reuse the last.
  extract("-1", "ufix3:4", {7, 7, 7, 7}, 3, false);
  extract("[0 2]", "sfix3:4", {0, 2, 2, 2}, 3, true);
  extract("[1 -8 5 3]", "ufix2:4", {1, 0, 5, 3}, 2, false);
  // Out of range positions.
  ValueBlock out("BitExtract", 1, 1, "sfix8:2", "ufix1:2", "[2 9]");
  expectKeyedError([&] { validateBitExtract(out.S, *out.ports); }, "BITEXTRACT_OUT_OF_RANGE",
                   {{"block", "top/b"}, {"pos", "9"}, {"msb", "7"}});
  ValueBlock negative("BitExtract", 1, 1, "sfix8:1", "ufix1:1", "-9");
  expectKeyedError([&] { validateBitExtract(negative.S, *negative.ports); }, "BITEXTRACT_OUT_OF_RANGE",
                   {{"block", "top/b"}, {"pos", "-1"}, {"msb", "7"}});
  ValueBlock none("BitExtract", 1, 1, "sfix8:1", "ufix1:1", "[]");
  expectKeyedError([&] { validateBitExtract(none.S, *none.ports); }, "MISSING_INITIALIZATION_BITEXTRACT", kBlock);

  // The zero-shift extract reads from bit 0 with the output's signedness.
  for (const char* type : {"sfix3:2", "ufix3:2"}) {
    ValueBlock z("BitSelect", 1, 1, "sfix8:2", type);
    std::unique_ptr<PWork> work(createZeroShiftExtractWork(z.S, *z.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    mpz_set_si(step.inputs[0].m_value, 0b1101);
    mpz_set_si(step.inputs[1].m_value, -2);
    work->executeStep(step.param);
    const bool isSigned = type[0] == 's';
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), field(0b1101, 0, 3, isSigned)) << type;
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), field(-2, 0, 3, isSigned)) << type;
  }

  // Choose bits: every index, negative ones from the top; bit i of the
  // result is bit index[i] of the input.
  ValueBlock c("ChooseBits", 1, 1, "sfix8:1", "ufix4:1", "[0 -1 3 3]");
  validateChooseBits(c.S, *c.ports);
  std::unique_ptr<PWork> choose(createChooseBitsWork(c.S, *c.ports));
  ASSERT_NE(choose, nullptr);
  Step step(4, 4);
  for (long x = -128; x < 128; ++x) {
    mpz_set_si(step.inputs[0].m_value, x);
    choose->executeStep(step.param);
    const int idx[] = {0, 7, 3, 3};
    long want = 0;
    for (int i = 0; i < 4; ++i) want |= static_cast<long>(mpz_tstbit(mpz_class(x).get_mpz_t(), idx[i])) << i;
    ASSERT_EQ(mpz_get_si(step.outputs[0].m_value) & 15, want) << x;
  }
  ValueBlock bad("ChooseBits", 1, 1, "sfix8:1", "ufix2:1", "[1 8]");
  expectKeyedError([&] { validateChooseBits(bad.S, *bad.ports); }, "CHOOSEBITS_OUT_OF_RANGE",
                   {{"block", "top/b"}, {"pos", "8"}, {"msb", "7"}});
  ValueBlock empty("ChooseBits", 1, 1, "sfix8:1", "ufix2:1", "[]");
  expectKeyedError([&] { validateChooseBits(empty.S, *empty.ports); }, "MISSING_INITIALIZATION_CHOOSEBITS", kBlock);
  ValueBlock twoIn("ChooseBits", 2, 1, "sfix8:1;sfix8:1", "ufix2:1", "1");
  EXPECT_EQ(createChooseBitsWork(twoIn.S, *twoIn.ports), nullptr);
  EXPECT_EQ(createBitExtractWork(twoIn.S, *twoIn.ports), nullptr);
}

TEST(PrimSelect, BitCombineOffsetsAndValues) {
  TempStacksGuard stacks;
  // One input of width 3 with 4-bit elements: offsets 0, 4, 8.
  {
    ValueBlock b("BitCombine", 1, 1, "ufix4:3", "ufix12:1");
    std::unique_ptr<PWork> work(createBitCombineWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    const long x[] = {0x5, 0xA, 0x3};
    for (size_t i = 0; i < 3; ++i) mpz_set_si(step.inputs[i].m_value, x[i]);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 0x3A5);
  }
  // Inputs of widths 4, 8 and 1: offsets 0, 4, 12; the concatenation of the
  // raw bits.
  ValueBlock b("BitCombine", 3, 1, "ufix4:2;sfix8:2;ufix1:2", "ufix13:2");
  std::unique_ptr<PWork> work(createBitCombineWork(b.S, *b.ports));
  ASSERT_NE(work, nullptr);
  Step step(8, 4);
  std::mt19937 random(53);
  for (int trial = 0; trial < 50; ++trial) {
    long a[2], m[2], t[2];
    for (size_t e = 0; e < 2; ++e) {
      a[e] = static_cast<long>(random() % 16);
      m[e] = static_cast<long>(random() % 256) - 128;
      t[e] = static_cast<long>(random() % 2);
      mpz_set_si(step.inputs[e].m_value, a[e]);
      mpz_set_si(step.inputs[2 + e].m_value, m[e]);
      mpz_set_si(step.inputs[4 + e].m_value, t[e]);
    }
    work->executeStep(step.param);
    for (size_t e = 0; e < 2; ++e) {
      const long want = a[e] | ((m[e] & 0xFF) << 4) | (t[e] << 12);
      EXPECT_EQ(mpz_get_si(step.outputs[e].m_value) & 0x1FFF, want) << a[e] << " " << m[e] << " " << t[e];
    }
  }
}

TEST(PrimSelect, LookupTableValidator) {
  auto validate = [](const std::string& table, int width) {
    ValueBlock b("LUT", 1, 1, "ufix3:1", "sfix16:" + std::to_string(width), table);
    validateLookupTable(b.S, *b.ports);
  };
  EXPECT_NO_THROW(validate("[1 2 3 4; 5 6 7 8]", 4)); // 2 x 4, one column per element
  EXPECT_NO_THROW(validate("[1 2 3 4 5 6]", 1));      // a row
  EXPECT_NO_THROW(validate("[1; 2; 3]", 2));          // one column
  expectKeyedError([&] { validate("[1 2; 3 4; 5 6]", 4); }, "DUALMEM_INIT_DIMENSIONS_MISMATCH",
                   {{"block", "top/b"}, {"vecsize", "4"}, {"initcols", "2"}});
  expectKeyedError([&] { validate("[]", 1); }, "ZERO_SIZE_DUALMEM_LUT", kBlock);
  expectKeyedError([&] { validate("'text'", 1); }, "TYPE_UNSUPPORTED_ARRAY_INITIALIZE", kBlock);
}
