// Products of one-word inputs into outputs of 33 to 64 bits, which the
// schedule writes from a 64-bit number: the product modulo 2^width is what
// the output holds and what every reader sees, against GMP. The readers are
// a 64-bit adder (which reads the product zero-extended, so that any bit
// left above the output's width would enter its sum) and the output's own
// zero test, on random operands, on the largest operands (every bit of the
// 64-bit product above the output's width set) and on a product of exactly
// 2^width where the inputs reach it (zero in the output's width). Products
// of wide operands, unsigned and signed, on both paths, the same way.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "isolated_case.h"
#include "node_test_support.h"
#include "test_nodes.h"

namespace {

using node_test::ParamMap;

class WideProductReaders : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

// A product of a and b (signed or not) into an output of `out` bits, read
// by an adder of `sum` bits whose other operand and carry are zero.
struct ProductReadByAnAdder {
    Sim::Node_Base* mul = nullptr;
    Sim::Node_Base* add = nullptr;
    Sim::Node_Perimeter_In* a = nullptr;
    Sim::Node_Perimeter_In* b = nullptr;

    ProductReadByAnAdder(Sim::Manager& m, bool sign, int widthA, int widthB, int out, int sum) {
        ParamMap mulParams{{"width_a", widthA}, {"width_b", widthB}, {"width_o", out}};
        ParamMap addParams{{"width", sum}};
        if (sign)
            mul = m.NewNode<Sim::Node_SignMul>("mul", mulParams.Source());
        else
            mul = m.NewNode<Sim::Node_UnsnMul>("mul", mulParams.Source());
        add = m.NewNode<Sim::Node_UnsnAdd>("add", addParams.Source());
        a = ketrel_test::CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", widthA);
        b = ketrel_test::CreateWithWidth<Sim::Node_Perimeter_In>(m, "b", widthB);
        auto* zero = ketrel_test::CreateWithWidth<Sim::Node_Perimeter_In>(m, "zero", sum);
        auto* carry = ketrel_test::CreateWithWidth<Sim::Node_Perimeter_In>(m, "carry", 1);
        ketrel_test::Connect(mul, "dataa", a, "(perimeter io)");
        ketrel_test::Connect(mul, "datab", b, "(perimeter io)");
        ketrel_test::Connect(add, "dataa", mul, "dataout");
        ketrel_test::Connect(add, "datab", zero, "(perimeter io)");
        ketrel_test::Connect(add, "cin", carry, "(perimeter io)");
        zero->SetValue(NUML_UINTEGER(0u, sum));
        carry->SetValue64(0);
    }
};

TEST_F(WideProductReaders, SeeTheProductModuloTheOutputWidth) {
    ketrel_case::Isolated([&] {
        struct Widths {
            int a, b, out;
        };
        // Inputs below 32 bits (the schedule's one-word numbers), products
        // wider than the output up to 61 bits, and one that fits 64.
        const std::vector<Widths> rows = {{20, 20, 33}, {24, 24, 40}, {16, 31, 45}, {31, 31, 48}, {31, 31, 61}, {31, 31, 64}};
        std::mt19937_64 g(162);
        for (const Widths& w : rows) {
            SCOPED_TRACE(std::to_string(w.a) + " x " + std::to_string(w.b) + " -> " + std::to_string(w.out));
            Sim::Manager m("design");
            const ProductReadByAnAdder f(m, false, w.a, w.b, w.out, 64);
            Sim::Node_Base* mul = f.mul;
            Sim::Node_Base* add = f.add;
            Sim::Node_Perimeter_In* a = f.a;
            Sim::Node_Perimeter_In* b = f.b;
            // Random operands, the largest ones, and 2^(out - b + 1) 2^(b - 1).
            std::vector<std::pair<mpz_class, mpz_class>> operands;
            for (int i = 0; i < 40; ++i)
                operands.emplace_back(mpz_class(std::to_string(g() >> (64 - w.a))),
                                      mpz_class(std::to_string(g() >> (64 - w.b))));
            operands.emplace_back((mpz_class(1) << w.a) - 1, (mpz_class(1) << w.b) - 1);
            if (w.out - w.b + 1 < w.a)
                operands.emplace_back(mpz_class(1) << (w.out - w.b + 1), mpz_class(1) << (w.b - 1));
            for (const auto& [x, y] : operands) {
                SCOPED_TRACE(x.get_str(16) + " * " + y.get_str(16));
                a->SetValue(numl_test::Make(x, w.a));
                b->SetValue(numl_test::Make(y, w.b));
                m.Run(0);
                const mpz_class product = x * y;
                Sim::Port_Base* out = mul->GetPort("dataout");
                EXPECT_TRUE(numl_test::Holds(out->GetValue(), product, w.out));
                EXPECT_EQ(out->IsZero(), numl_test::Mod2(product, w.out) == 0);
                EXPECT_TRUE(numl_test::Holds(add->GetPort("dataout")->GetValue(), numl_test::Mod2(product, w.out), 64));
            }
            EXPECT_GE(m.GetSchedule()->WordNodes(), 1u);
            EXPECT_TRUE(ketrel_test::TakeMessages().empty());
        }
    });
}

// Products of wide operands (33 to 128 bits) into outputs narrower or wider
// than the product, unsigned and signed, on both paths (the schedule's own
// evaluations and every node through its Evaluate), against GMP. A 255-bit
// adder reads the output zero-extended from the schedule's table of wide
// values, so that a high word of the product lost (a carry out of a low
// limb) or one kept above the output's width (the signed product's
// evaluation writes all its bits and the output's slot cuts them to its
// width) shows in the sum; the output's zero test likewise. An undefined
// operand leaves unknown exactly the product's bits within the output.
TEST_F(WideProductReaders, WideOperandsSeeTheProductModuloTheOutputWidthOnBothPaths) {
    ketrel_case::Isolated([&] {
        struct Row {
            bool sign;
            int a, b, out;
        };
        const std::vector<Row> rows = {
            {false, 40, 40, 70},  {false, 64, 64, 128}, {false, 33, 100, 133}, {false, 100, 100, 150},
            {false, 128, 120, 248}, {false, 70, 60, 100}, {false, 40, 50, 130}, {false, 60, 60, 200},
            {true, 50, 50, 70},   {true, 40, 40, 100},
            {true, 64, 64, 120},  {true, 100, 33, 133},
        };
        std::mt19937_64 g(168);
        for (const Row& w : rows)
            for (bool instructions : {true, false}) {
                SCOPED_TRACE(std::string(w.sign ? "signed " : "unsigned ") + std::to_string(w.a) + " x " +
                             std::to_string(w.b) + " -> " + std::to_string(w.out) +
                             (instructions ? ", instructions" : ", Evaluate"));
                Sim::Manager m("design");
                m.UseInstructions(instructions);
                const ProductReadByAnAdder f(m, w.sign, w.a, w.b, w.out, 255);
                Sim::Node_Base* mul = f.mul;
                Sim::Node_Base* add = f.add;
                Sim::Node_Perimeter_In* a = f.a;
                Sim::Node_Perimeter_In* b = f.b;
                // Random operands (the largest, the most negative and one that
                // carries out of each limb among them), and a product of exactly
                // 2^out where the operands reach it.
                numl_test::Operands operands(g());
                std::vector<std::pair<mpz_class, mpz_class>> pairs;
                for (int i = 0; i < 30; ++i) pairs.emplace_back(operands.Bits(w.a), operands.Bits(w.b));
                pairs.emplace_back(numl_test::Pow2(w.a) - 1, numl_test::Pow2(w.b) - 1);
                pairs.emplace_back(numl_test::Pow2(w.a - 1), numl_test::Pow2(w.b - 1));
                if (w.out - w.b + 1 < w.a)
                    pairs.emplace_back(numl_test::Pow2(w.out - w.b + 1), numl_test::Pow2(w.b - 1));
                for (const auto& [x, y] : pairs) {
                    SCOPED_TRACE(x.get_str(16) + " * " + y.get_str(16));
                    a->SetValue(numl_test::Make(x, w.a));
                    b->SetValue(numl_test::Make(y, w.b));
                    m.Run(0);
                    auto value = [&](const mpz_class& v, int width) {
                        return w.sign && mpz_tstbit(v.get_mpz_t(), mp_bitcnt_t(width - 1)) ? v - numl_test::Pow2(width)
                                                                                           : v;
                    };
                    const mpz_class product = numl_test::Mod2(value(x, w.a) * value(y, w.b), w.out);
                    Sim::Port_Base* out = mul->GetPort("dataout");
                    EXPECT_TRUE(numl_test::Holds(out->GetValue(), product, w.out));
                    EXPECT_EQ(out->IsZero(), product == 0);
                    EXPECT_TRUE(numl_test::Holds(add->GetPort("dataout")->GetValue(), product, 255));
                }
                // An undefined operand: the product's bits unknown, those of
                // the output above the product's width known zeros.
                if (!w.sign) {
                    NUML_UINTEGER x = numl_test::Make(5, w.a);
                    x.set_undefined();
                    a->SetValue(x);
                    b->SetValue(numl_test::Make(3, w.b));
                    m.Run(0);
                    const NUML_UINTEGER& product = mul->GetPort("dataout")->GetValue();
                    EXPECT_TRUE(product.is_undefined());
                    std::vector<uint32_t> words;
                    for (int i = 0; i < product.num_words(); ++i) words.push_back(product.unknown_word(i));
                    mpz_class unknown;
                    mpz_import(unknown.get_mpz_t(), words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
                    EXPECT_EQ(unknown, numl_test::Pow2(std::min(w.a + w.b, w.out)) - 1) << unknown.get_str(16);
                }
                EXPECT_TRUE(ketrel_test::TakeMessages().empty());
            }
    });
}

} // namespace
