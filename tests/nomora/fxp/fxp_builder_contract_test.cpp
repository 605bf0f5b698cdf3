// The call forms of the generation layer's builders as the fixed-point
// cores use them, in their argument order, read through the layer's
// evaluator: one row per call form, each checked on the values that matter
// to the cores (zero and full-width operands, every select and amount).

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core_table.h"
#include "fxp_testkit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;

// A model of some inputs, the builders' nodes and some outputs, evaluated
// combinationally.
class Bench {
public:
  Bench() : m_model(std::make_unique<CModel>(&m_options, "contract")) { m_model->setLintMode(mqx::LintMode::Lenient); }
  // The evaluator was made from the model, so it goes first, then the created signals, and the
  // model with the other members after this body. The signals are cleared without naming a bench,
  // so two benches must not overlap; the rows that loop make a new one per pass.
  ~Bench() {
    m_evaluator.reset();
    SignalManager::clearCreatedSignals();
  }
  CModel* model() { return m_model.get(); }
  // Ports are numbered in the order of these calls, and run takes its values in that order.
  vorsk::Signal* input(const Format& format) {
    std::unique_ptr<vorsk::Type> type(format.newType());
    return m_model->AddInputPort("i" + std::to_string(m_inputs++), type.get());
  }
  void output(vorsk::Signal* s) { m_model->AddOutputPort("o" + std::to_string(m_outputs++), s); }
  // The raw outputs for raw inputs.
  std::vector<mpz_class> run(const std::vector<mpz_class>& inputs) {
    // The model is made on the first run and the evaluator kept for later ones, so a row has to
    // add all its inputs, nodes and outputs before it first calls run.
    if (!m_evaluator) {
      m_model->Make();
      m_evaluator = std::make_unique<mqx::Evaluator>(*m_model, mqx::LintMode::Lenient);
    }
    // The values are bit patterns, not signed numbers: -107 on a ten-bit port is passed as 1024 -
    // 107 = 917.
    for (std::size_t k = 0; k < inputs.size(); ++k) m_evaluator->setInput(static_cast<int>(k), inputs[k].get_mpz_t());
    m_evaluator->evaluate();
    std::vector<mpz_class> out;
    for (int k = 0; k < m_outputs; ++k) out.emplace_back(m_evaluator->output(k));
    return out;
  }
  std::string typeOf(vorsk::Signal* s) const { return Format::of(s->getType()).toString(); }

private:
  CModelOptions m_options{true};
  std::unique_ptr<CModel> m_model;
  std::unique_ptr<mqx::Evaluator> m_evaluator;
  int m_inputs = 0;
  int m_outputs = 0;
};

// Besides giving full-width operands, the mask turns a negative expected value into the raw bits
// an output returns, since GMP treats negative integers as two's complement in bit operations: -1
// & mask(4) is 15.
mpz_class mask(int w) { return (mpz_class(1) << w) - 1; }

struct ContractRow {
  std::string name;
  std::function<void()> check;
};

void PrintTo(const ContractRow& row, std::ostream* os) { *os << row.name; }

std::vector<ContractRow> contractRows() {
  std::vector<ContractRow> rows;

  rows.push_back({"lzcShifter at zero and full width", [] {
                    Bench b;
                    vorsk::Signal* s = b.input(Format::fixed(6, 2, true));
                    // The first result is the operand shifted until its top bit is set, in the
                    // operand's own format, and the second is the shift count: 000101 becomes
                    // 101000 with count 3. A zero operand stays zero and counts the full width, 6.
                    const std::vector<vorsk::Signal*> r = lzcShifter(s, nullptr, "n");
                    ASSERT_EQ(r.size(), 2u);
                    EXPECT_EQ(b.typeOf(r[0]), "(6,2,s)");
                    b.output(r[0]);
                    b.output(r[1]);
                    EXPECT_EQ(b.run({0}), (std::vector<mpz_class>{0, 6}));
                    EXPECT_EQ(b.run({0b100000}), (std::vector<mpz_class>{0b100000, 0}));
                    EXPECT_EQ(b.run({0b000101}), (std::vector<mpz_class>{0b101000, 3}));
                  }});
  rows.push_back({"lzc at zero and full width", [] {
                    Bench b;
                    vorsk::Signal* s = b.input(Format::fixed(12, 0, false));
                    // The count runs from 0 to 12 inclusive, with 12 for a zero operand, which
                    // takes the four bits checked here.
                    vorsk::Signal* c = lzc(s, nullptr, "c");
                    EXPECT_EQ(b.typeOf(c), "(4,0,u)");
                    b.output(c);
                    EXPECT_EQ(b.run({0})[0], 12);
                    EXPECT_EQ(b.run({mask(12)})[0], 0);
                    EXPECT_EQ(b.run({1})[0], 11);
                  }});
  rows.push_back({"Xor with a one-bit signed second operand", [] {
                    Bench b;
                    vorsk::Signal* x = b.input(Format::fixed(6, 3, true));
                    vorsk::Signal* y = b.input(Format::fixed(4, 0, true));
                    // The sign bit of y is cast to a signed one-bit value so that it extends to
                    // x's width as copies of itself: a 1 becomes 111111 and inverts x, a 0 leaves
                    // x as it is. The result is a plain (6,0,u), without x's fraction count.
                    vorsk::Signal* r = Xor(x, CastSigned(msb(y, "m")), nullptr, "r");
                    EXPECT_EQ(b.typeOf(r), "(6,0,u)");
                    b.output(r);
                    EXPECT_EQ(b.run({0b010110, 0b0111})[0], 0b010110);
                    EXPECT_EQ(b.run({0b010110, 0b1000})[0], 0b101001);
                  }});
  rows.push_back({"add of three", [] {
                    Bench b;
                    vorsk::Signal* x = b.input(Format::fixed(8, 0, false));
                    vorsk::Signal* y = b.input(Format::fixed(8, 0, false));
                    vorsk::Signal* z = b.input(Format::fixed(8, 0, false));
                    // The result is wide enough for the full sum: 3 * 255 = 765 needs ten bits,
                    // where nine end at 511.
                    vorsk::Signal* r = add(x, y, z, nullptr, "r");
                    EXPECT_EQ(b.typeOf(r), "(10,0,u)");
                    b.output(r);
                    EXPECT_EQ(b.run({255, 255, 255})[0], 765);
                    EXPECT_EQ(b.run({1, 2, 3})[0], 6);
                  }});
  rows.push_back({"getExceptions (x, enable, true, false)", [] {
                    Bench b;
                    vorsk::Signal* x = b.input(Format::ieee(4, 3));
                    vorsk::Signal* en = one(b.model(), "en");
                    // The first four flags are zero, finite non-zero, infinity and NaN, and one of
                    // them is set for each operand here. An operand is a sign, four exponent bits
                    // and three fraction bits: 0x38 is 0 0111 000, the value 1, and 0x7C has an
                    // exponent of all ones with a non-zero fraction.
                    const std::vector<vorsk::Signal*> f = getExceptions(x, en, true, false);
                    ASSERT_GE(f.size(), 4u);
                    for (int k = 0; k < 4; ++k) b.output(f[static_cast<std::size_t>(k)]);
                    // zero, subnormal (flushed: zero), one, -infinity, NaN
                    EXPECT_EQ(b.run({0x80}), (std::vector<mpz_class>{1, 0, 0, 0}));
                    EXPECT_EQ(b.run({0x03}), (std::vector<mpz_class>{1, 0, 0, 0}));
                    EXPECT_EQ(b.run({0x38}), (std::vector<mpz_class>{0, 1, 0, 0}));
                    EXPECT_EQ(b.run({0xF8}), (std::vector<mpz_class>{0, 0, 1, 0}));
                    EXPECT_EQ(b.run({0x7C}), (std::vector<mpz_class>{0, 0, 0, 1}));
                  }});
  rows.push_back({"muxSelectEnc with the conversion cores' codes", [] {
                    for (const std::string codes : {"0 1 3 3 0 2 3 3", "0 1 3 0 2 2 2 2"}) {
                      Bench b;
                      vorsk::Signal* sel = b.input(Format::fixed(3, 0, false));
                      vorsk::Type* u2 = b.model()->newType(Format::fixed(2, 0, false));
                      b.output(muxSelectEnc(sel, codes, u2, nullptr, "m"));
                      // The codes are single digits with one blank between, so the code for select
                      // value k is at character 2 * k; a code of two digits would break this
                      // indexing. Select 5 in the first string reads character 10, a 2.
                      for (int k = 0; k < 8; ++k)
                        EXPECT_EQ(b.run({k})[0], codes[static_cast<std::size_t>(2 * k)] - '0') << codes << " at " << k;
                    }
                  }});
  rows.push_back({"table of simulation::MPZ words with the flag set", [] {
                    Bench b;
                    vorsk::Signal* a = b.input(Format::fixed(2, 0, false));
                    std::vector<simulation::MPZ> words;
                    // The words are 3, 4 and 5 shifted up by 70, so they need as many as 73 bits
                    // and do not fit a 64-bit integer. Three words leave address 3 of the two-bit
                    // select without one.
                    for (int k = 0; k < 3; ++k) words.emplace_back(mpz_class(mpz_class(3 + k) << 70).get_mpz_t());
                    vorsk::Type* u = b.model()->newType(Format::fixed(73, 0, false));
                    b.output(table(a, words, u, nullptr, "t", true));
                    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.run({k})[0], mpz_class(3 + k) << 70);
                    EXPECT_EQ(b.run({3})[0], 0) << "past the words: zero";
                  }});
  rows.push_back({"leftShift by a leading-zero count, bound the width", [] {
                    const int wy = 7;
                    Bench b;
                    vorsk::Signal* y = b.input(Format::fixed(wy, 2, true));
                    vorsk::Signal* n = lzc(y, nullptr, "n");
                    // A zero operand has a count of 7, so the bound must admit the full width and
                    // not just 6. For 0000101 the count is 4 and the result 1010000.
                    vorsk::Signal* r = leftShift(y, n, wy, nullptr, "r");
                    EXPECT_EQ(b.typeOf(r), "(7,2,s)");
                    b.output(r);
                    for (long v = 0; v < (1l << wy); ++v) {
                      mpz_class want = v;
                      // A zero would never get its top bit set and the loop below would not end,
                      // so it is left at 0.
                      if (want != 0)
                        while (!mpz_tstbit(want.get_mpz_t(), wy - 1)) want <<= 1;
                      EXPECT_EQ(b.run({v})[0], want) << v;
                    }
                  }});
  rows.push_back({"rightShiftNoSticky, bound the amount's bits", [] {
                    // The divider's shift back (amounts up to wy + s - 1 of
                    // a 2-bit signed divisor: 2, in 2 amount bits) and the
                    // float-to-fixed shifter (bound u + 1).
                    for (int bound : {2, 5}) {
                      Bench b;
                      vorsk::Signal* s = b.input(Format::fixed(6, 0, true));
                      // bound is both the width of the amount port and the builder's argument.
                      // With 5 bits the amounts reach 31, far past the six bits of the operand,
                      // where the result is all copies of the sign bit.
                      vorsk::Signal* a = b.input(Format::fixed(bound, 0, false));
                      b.output(rightShiftNoSticky(s, a, bound, nullptr, "r"));
                      for (long amount = 0; amount < (1l << bound); ++amount)
                        for (long v : {0b011011l, 0b101101l}) {
                          mpz_class value = v >= 32 ? v - 64 : v;
                          mpz_class want;
                          // Floor division by a power of two is the arithmetic right shift, for
                          // negative values too: 101101 is -19, and shifted by 2 it gives
                          // floor(-4.75) = -5, which is 111011 in six bits.
                          mpz_fdiv_q_2exp(want.get_mpz_t(), value.get_mpz_t(), static_cast<mp_bitcnt_t>(amount));
                          EXPECT_EQ(b.run({v, amount})[0], want & mask(6)) << v << " >> " << amount;
                        }
                    }
                  }});
  rows.push_back({"every conc form", [] {
                    Bench b;
                    vorsk::Signal* a = b.input(Format::fixed(2, 0, false));
                    vorsk::Signal* c = b.input(Format::fixed(3, 1, true));
                    vorsk::Signal* d = b.input(Format::fixed(1, 0, false));
                    vorsk::Signal* e = b.input(Format::fixed(4, 4, false));
                    vorsk::FloatingPoint fp(3, 2);
                    // The argument forms put the first operand at the top: 10 and 011 give 10011.
                    // The list form runs the other way, so {a, c, d} gives the same bits as
                    // conc(d, c, a), 1 011 10.
                    vorsk::Signal* two = conc(a, c, "two");
                    vorsk::Signal* three = conc(a, c, d, "three");
                    vorsk::Signal* four = conc(a, c, d, e, "four");
                    vorsk::Signal* list = conc(std::vector<vorsk::Signal*>{a, c, d}, "list");
                    vorsk::Signal* typed = conc(d, c, a, "typed", &fp);
                    EXPECT_EQ(b.typeOf(two), "(5,0,u)");
                    EXPECT_EQ(b.typeOf(four), "(10,0,u)");
                    EXPECT_EQ(b.typeOf(typed), "ieee(3,2)");
                    for (vorsk::Signal* s : {two, three, four, list, typed}) b.output(s);
                    const std::vector<mpz_class> r = b.run({0b10, 0b011, 1, 0b1001});
                    EXPECT_EQ(r[0], 0b10011);
                    EXPECT_EQ(r[1], 0b100111);
                    EXPECT_EQ(r[2], 0b1001111001);
                    EXPECT_EQ(r[3], 0b101110) << "element 0 at the bottom";
                    EXPECT_EQ(r[4], 0b101110);
                  }});
  rows.push_back({"buildFPSignal and the fields", [] {
                    Bench b;
                    vorsk::Signal* raw = b.input(Format::fixed(10, 0, false));
                    // Both wrappers below are built on the net behind this port; they are checked
                    // for their types and the name, not for values.
                    CNet* net = static_cast<CNet*>(raw->getConnection());
                    vorsk::Signal* ieee = buildFPSignal(b.model(), net, true, 4, 3, "x", "u");
                    EXPECT_EQ(b.typeOf(ieee), "ieee(4,3)");
                    // The fields are read from the low eight bits typed as (4,3): 10110101 splits
                    // into sign 1, exponent 0110 and fraction 101.
                    vorsk::Signal* x = range(raw, 7, 0, b.model()->newType(Format::ieee(4, 3)), "low");
                    vorsk::Signal* fplib = buildFPSignal(b.model(), net, false, 4, 5, "y", "u");
                    EXPECT_EQ(b.typeOf(fplib), "fplib(4,5)");
                    EXPECT_EQ(ieee->basename(), "u");
                    b.output(sign(x, "s"));
                    b.output(exponent(x, "e"));
                    b.output(fraction(x, "f"));
                    EXPECT_EQ(b.run({0b10110101}), (std::vector<mpz_class>{1, 0b0110, 0b101}));
                  }});
  rows.push_back({"Min and Max of signed values", [] {
                    Bench b;
                    vorsk::Signal* x = b.input(Format::fixed(4, 0, true));
                    vorsk::Signal* y = b.input(Format::fixed(4, 0, true));
                    b.output(Min(x, y, nullptr, "min"));
                    b.output(Max(x, y, nullptr, "max"));
                    for (long i = 0; i < 16; ++i)
                      for (long j = 0; j < 16; ++j) {
                        // Raw 8 to 15 stand for -8 to -1. With x = 15 and y = 1 the minimum is 15
                        // and the maximum 1; an unsigned comparison would swap them.
                        const long a = i >= 8 ? i - 16 : i, c = j >= 8 ? j - 16 : j;
                        const std::vector<mpz_class> r = b.run({i, j});
                        EXPECT_EQ(r[0], mpz_class(std::min(a, c)) & mask(4));
                        EXPECT_EQ(r[1], mpz_class(std::max(a, c)) & mask(4));
                      }
                  }});
  rows.push_back({"rev, Nand, Nor, Xnor, AndR, OrR", [] {
                    Bench b;
                    vorsk::Signal* x = b.input(Format::fixed(5, 0, true));
                    vorsk::Signal* y = b.input(Format::fixed(5, 0, true));
                    vorsk::Signal* z = b.input(Format::fixed(5, 0, true));
                    b.output(rev(x, "rev"));
                    b.output(Nand(x, y, z, nullptr, "nand"));
                    b.output(Nor(x, y, z, nullptr, "nor"));
                    b.output(Xnor(x, y, nullptr, "xnor"));
                    b.output(AndR(x, nullptr, "andr"));
                    b.output(OrR(x, nullptr, "orr"));
                    const std::vector<mpz_class> r = b.run({0b00011, 0b01010, 0b11011});
                    EXPECT_EQ(r[0], 0b11000);
                    // The complement is taken within five bits by an xor with the mask. The three
                    // operands share the bit 00010, so the expected result is 11101.
                    EXPECT_EQ(r[1], mask(5) ^ (0b00011 & 0b01010 & 0b11011));
                    EXPECT_EQ(r[2], mask(5) ^ (0b00011 | 0b01010 | 0b11011));
                    EXPECT_EQ(r[3], mask(5) ^ (0b00011 ^ 0b01010));
                    // AndR is 1 for all ones alone and OrR is 0 for zero alone, so each gets a
                    // further run that shows its other value.
                    EXPECT_EQ(r[4], 0);
                    EXPECT_EQ(r[5], 1);
                    EXPECT_EQ(b.run({0b11111, 0, 0})[4], 1);
                    EXPECT_EQ(b.run({0, 0, 0})[5], 0);
                  }});
  rows.push_back({"a 32-entry table and mux over a list", [] {
                    Bench b;
                    vorsk::Signal* op = b.input(Format::fixed(5, 0, false));
                    vorsk::Signal* a = b.input(Format::fixed(3, 0, true));
                    std::vector<std::int64_t> words(32);
                    // 7k mod 4 runs through 0, 3, 2, 1 and repeats, so the 32 entries reach all
                    // four mux positions.
                    for (int k = 0; k < 32; ++k) words[static_cast<std::size_t>(k)] = (k * 7) % 4;
                    vorsk::Type* u2 = b.model()->newType(Format::fixed(2, 0, false));
                    vorsk::Signal* sel = table(op, words, u2, nullptr, "sel", false);
                    // The constants 1, 2 and 3 sit at the list positions of the same numbers, so
                    // the mux output equals its selector, except at 0, where a shows as 110.
                    vorsk::Signal* c0 = constant(b.model(), b.model()->newType(Format::fixed(3, 0, true)), 1, "c0");
                    vorsk::Signal* c1 = constant(b.model(), b.model()->newType(Format::fixed(3, 0, true)), 2, "c1");
                    vorsk::Signal* c2 = constant(b.model(), b.model()->newType(Format::fixed(3, 0, true)), 3, "c2");
                    b.output(sel);
                    b.output(mux(std::vector<vorsk::Signal*>{a, c0, c1, c2}, sel, nullptr, "m"));
                    for (int k = 0; k < 32; ++k) {
                      const std::vector<mpz_class> r = b.run({k, 0b110});
                      EXPECT_EQ(r[0], (k * 7) % 4);
                      EXPECT_EQ(r[1], (k * 7) % 4 == 0 ? 0b110 : (k * 7) % 4);
                    }
                  }});
  rows.push_back({"rangeSE with two flags", [] {
                    // floor(V 2^(fT - fs)) wrapped into T, whatever the flags: the
                    // four flag pairs of the fixed-point cores' cuts.
                    Bench b;
                    vorsk::Signal* s = b.input(Format::fixed(10, 6, true));
                    // Against the (10,6,s) operand, narrow drops one low bit and loses high bits,
                    // while wide drops two low bits and has to extend the sign.
                    vorsk::Type* narrow = b.model()->newType(Format::fixed(5, 5, false));
                    vorsk::Type* wide = b.model()->newType(Format::fixed(12, 4, true));
                    for (auto [first, second] : {std::pair{false, true}, std::pair{true, true}, std::pair{true, false},
                                                 std::pair{false, false}}) {
                      vorsk::Signal* r = rangeSE(s, narrow, nullptr, "n", first, second);
                      EXPECT_EQ(b.typeOf(r), "(5,5,u)");
                      // Each pass adds a narrow and then a wide output, so even results are narrow
                      // and odd ones wide, four pairs from one run.
                      b.output(r);
                      b.output(rangeSE(s, wide, nullptr, "w", first, second));
                    }
                    // s = -1.671875 (raw -107): into (5,5,u) the bits of
                    // floor(-107 / 2) = -54 mod 32 = 10; into (12,4,s)
                    // floor(-107 / 4) = -27.
                    const std::vector<mpz_class> r = b.run({mpz_class(1024 - 107)});
                    for (std::size_t k = 0; k < r.size(); k += 2) {
                      EXPECT_EQ(r[k], 10);
                      EXPECT_EQ(r[k + 1], mpz_class(4096 - 27));
                    }
                  }});
  return rows;
}

class NomoraFxPBuilderContract : public ::testing::TestWithParam<ContractRow> {};

// A failed ASSERT inside the row's lambda returns from the lambda, which also ends the test since
// nothing follows the call.
TEST_P(NomoraFxPBuilderContract, CallForm) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Rows, NomoraFxPBuilderContract, ::testing::ValuesIn(contractRows()),
                         [](const ::testing::TestParamInfo<ContractRow>& info) { return testName(info.param.name); });

} // namespace
