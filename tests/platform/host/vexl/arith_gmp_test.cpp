// The arithmetic modules against GMP: seeded operands over widths 1 to 100,
// every output at every step (after the inputs' evaluation and after the
// clock edge) equal to the same computation on mpz_class.

#include <deque>

#include "vexl_test_support.h"

using namespace vexl_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

// A seeded source of operands and control bits.
class Stimulus {
public:
    // The generator is a Mersenne Twister with a fixed seed, so a failing case comes back on every
    // run. Each test has its own Stimulus and seed; within a test, one more draw shifts all
    // operands and widths that follow it.
    explicit Stimulus(unsigned long seed) : rng_(gmp_randinit_mt) { rng_.seed(seed); }
    mpz_class bits(int w) { return rng_.get_z_bits(mp_bitcnt_t(w)); }
    // Gives 0 to n - 1, so n must be at least 1.
    int below(int n) { return int(mpz_class(rng_.get_z_range(n)).get_si()); }
    // 1 with probability percent / 100.
    bool chance(int percent) { return below(100) < percent; }

private:
    gmp_randclass rng_;
};

// The number that w bits hold, read as two's complement when isSigned.
mpz_class Read(const mpz_class& bits, int w, bool isSigned) {
    // Expects bits within 0 to 2^w - 1. For w = 4, the bits 13 (1101) have the top bit set and
    // read as 13 - 16 = -3 when signed, and as 13 otherwise. The explicit mpz_class gives both
    // branches one type, since GMP's operators return expression objects.
    return (isSigned && mpz_tstbit(bits.get_mpz_t(), mp_bitcnt_t(w - 1))) ? mpz_class(bits - Pow2(w)) : bits;
}

// For w = 4 the range is -8 to 7, so 8 and -9 lie outside. The exact result has to be passed,
// before any reduction to w bits, or nothing would ever be outside.
bool OutsideSigned(const mpz_class& x, int w) { return x < -Pow2(w - 1) || x >= Pow2(w - 1); }

// The output equals x modulo 2^width, with no unknown bit.
::testing::AssertionResult Shows(Model& m, const char* port, const mpz_class& x, int width) {
    const NUML_UINTEGER v = m.get(port);
    // Undefined values are reported first, as they have no number to compare and the bit pattern
    // says more.
    if (v.is_undefined() || v.has_unknown())
        return ::testing::AssertionFailure() << port << " is undefined: " << v.to_hex_string();
    if (v.get_width() != width) return ::testing::AssertionFailure() << port << " has width " << v.get_width();
    // The expected value may be negative or too wide, since it is reduced here: -3 at width 4 is
    // compared as 13. Callers can therefore pass exact results.
    const mpz_class got = numl_test::Unsigned(v), want = Mod2(x, width);
    if (got != want) return ::testing::AssertionFailure() << port << " = " << got.get_str(16) << ", expected " << want.get_str(16);
    return ::testing::AssertionSuccess();
}

// A pipeline of register stages as the reference keeps it.
struct RefPipe {
    std::deque<std::vector<mpz_class>> stages;
    // The front stage is the newest and the back stage is the output. Stages start at zero, and
    // depth 0 leaves the deque empty, which stands for a module without registers.
    RefPipe(int depth, size_t width) : stages(size_t(depth), std::vector<mpz_class>(width, 0)) {}
    void advance(const std::vector<mpz_class>& in) {
        // With depth 0 there is nothing to shift, and pop_back on an empty deque would be
        // undefined behaviour.
        if (stages.empty()) return;
        stages.pop_back();
        stages.push_front(in);
    }
    // Zeroes the contents but keeps the stages, so the latency is the same after a clear.
    void clear() {
        for (auto& s : stages)
            for (auto& x : s) x = 0;
    }
    // Without stages, the output is the present value, passed in as now. The result is a
    // reference: it is good only while now lives and until the next advance drops the back stage,
    // so callers fetch it again after a clock edge.
    const std::vector<mpz_class>& out(const std::vector<mpz_class>& now) const {
        return stages.empty() ? now : stages.back();
    }
};

// The widths a case draws from: the edges and multi-word widths, then any.
int PickWidth(Stimulus& s) {
    static const int kEdges[] = {1, 2, 31, 32, 33, 40, 63, 64, 65, 72, 96, 100};
    // Half of the draws take one of the 12 listed widths and the other half fall evenly on 1 to
    // 100. The argument of below has to match the length of kEdges.
    return s.chance(50) ? kEdges[s.below(12)] : 1 + s.below(100);
}

} // namespace

TEST(VexlArithmetic, TheMultiplierMatchesGmpCycleByCycle) {
    Stimulus s(101);
    for (int c = 0; c < 48; ++c) {
        const int wa = PickWidth(s), wb = PickWidth(s), ws = PickWidth(s), wp = PickWidth(s);
        const bool isSigned = c % 2 == 1;
        // Sign and depth follow from the case number: c = 0 to 7 covers both representations with
        // depths 0 to 3, and 48 cases repeat that six times with other widths.
        const int depth = (c / 2) % 4;
        SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(wa) + "x" + std::to_string(wb) + "+" +
                     std::to_string(ws) + " -> " + std::to_string(wp) + (isSigned ? " signed" : " unsigned") +
                     ", pipeline " + std::to_string(depth));
        Model m("lpm_mult");
        m.text("lpm_representation", isSigned ? "SIGNED" : "UNSIGNED");
        m.integer("lpm_widtha", wa);
        m.integer("lpm_widthb", wb);
        m.integer("lpm_widthp", wp);
        m.integer("lpm_widths", ws);
        m.integer("lpm_pipeline", depth);
        m.clock("clock");
        m.input("dataa", wa);
        m.input("datab", wb);
        m.input("sum", ws);
        m.input("aclr", 1);
        m.input("clken", 1);
        m.output("result", wp);
        // Parameters, clocks and ports are declared before init, and values are set only
        // afterwards; the other tests keep the same order.
        m.init();
        RefPipe ref(depth, 1);
        for (int step = 0; step < 24; ++step) {
            const mpz_class a = s.bits(wa), b = s.bits(wb), sum = s.bits(ws);
            const bool aclr = s.chance(8), clken = !s.chance(20);
            m.set("dataa", a, wa);
            m.set("datab", b, wb);
            m.set("sum", sum, ws);
            m.setBit("aclr", aclr);
            m.setBit("clken", clken);
            // GMP numbers have no fixed width, so this is the true product plus sum. Shows cuts it
            // to wp bits, and so covers results both narrower and wider than the product.
            const mpz_class exact = Read(a, wa, isSigned) * Read(b, wb, isSigned) + Read(sum, ws, isSigned);
            m.evaluate();
            // The clear is asynchronous: it shows as soon as the inputs are evaluated, before the
            // clock edge. With depth 0 it changes nothing, because the output then comes straight
            // from the inputs.
            if (aclr) ref.clear();
            ASSERT_TRUE(Shows(m, "result", ref.out({exact})[0], wp)) << "step " << step << " before the edge";
            m.clockEdge({"clock"});
            // The reference shifts first and is cleared second, so that aclr wins over a load on
            // the same edge. In the other order, the new value would sit in the first stage
            // despite the clear. With clken low the stages keep their contents.
            if (clken) ref.advance({exact});
            if (aclr) ref.clear();
            ASSERT_TRUE(Shows(m, "result", ref.out({exact})[0], wp)) << "step " << step << " after the edge";
        }
    }
}

TEST(VexlArithmetic, TheAdderSubtractorMatchesGmpWithCarriesBorrowsAndOverflow) {
    Stimulus s(202);
    const char* const directions[] = {"ADD", "SUB", "UNUSED"};
    for (int c = 0; c < 48; ++c) {
        const int w = PickWidth(s);
        const bool isSigned = c % 2 == 1;
        // The index picks the text in directions: 0 adds, 1 subtracts, 2 leaves the choice to the
        // add_sub input. Together with sign and depth, one full round of combinations takes 18
        // cases.
        const int direction = (c / 2) % 3;
        const int depth = (c / 6) % 3;
        SCOPED_TRACE("case " + std::to_string(c) + ": width " + std::to_string(w) + " " + directions[direction] +
                     (isSigned ? " signed" : " unsigned") + ", pipeline " + std::to_string(depth));
        Model m("lpm_add_sub");
        m.text("lpm_representation", isSigned ? "SIGNED" : "UNSIGNED");
        m.text("lpm_direction", directions[direction]);
        m.integer("lpm_width", w);
        m.integer("lpm_pipeline", depth);
        m.clock("clock");
        m.input("cin", 1);
        m.input("dataa", w);
        m.input("datab", w);
        m.input("add_sub", 1);
        m.input("clken", 1);
        m.input("aclr", 1);
        m.output("result", w);
        m.output("cout", 1);
        m.output("overflow", 1);
        m.init();
        // Each stage carries three values, so the carry and overflow flags stay in step with the
        // result they belong to.
        RefPipe ref(depth, 3);
        for (int step = 0; step < 24; ++step) {
            // Operands near the ends of the range now and then, so that
            // carries, borrows and overflows all occur.
            mpz_class a = s.bits(w), b = s.bits(w);
            // At width 8, this picks a from 255, 254, 128 and 127, the ends of the unsigned and
            // signed ranges; b below gets 255, 254, 128 or 129. Mod2 matters at width 1, where 2^0
            // + 1 = 2 would not fit and becomes 0.
            if (s.chance(30)) a = Mod2(s.chance(50) ? mpz_class(Pow2(w) - 1 - s.below(2)) : mpz_class(Pow2(w - 1) - s.below(2)), w);
            if (s.chance(30)) b = Mod2(s.chance(50) ? mpz_class(Pow2(w) - 1 - s.below(2)) : mpz_class(Pow2(w - 1) + s.below(2)), w);
            const int cin = s.below(2);
            const bool addSub = s.chance(50), aclr = s.chance(8), clken = !s.chance(20);
            m.set("dataa", a, w);
            m.set("datab", b, w);
            m.setBit("cin", cin);
            m.setBit("add_sub", addSub);
            m.setBit("aclr", aclr);
            m.setBit("clken", clken);
            // add_sub counts only for direction 2, where high adds and low subtracts. For the
            // fixed directions it is still driven at random and must have no effect.
            const bool subtract = direction == 1 || (direction == 2 && !addSub);
            const mpz_class exactU = subtract ? mpz_class(a - b - cin) : mpz_class(a + b + cin);
            const mpz_class sa = Read(a, w, true), sb = Read(b, w, true);
            const mpz_class exactS = subtract ? mpz_class(sa - sb - cin) : mpz_class(sa + sb + cin);
            // When adding, cout is the carry: at width 8, 200 + 100 = 300 gives 1 with result 44.
            // When subtracting, it is 1 if no borrow occurs: 5 - 7 = -2 gives 0 with result 254.
            // cin is subtracted too, so it acts as a borrow in.
            const int cout = subtract ? (exactU >= 0) : (exactU >= Pow2(w));
            // Signed overflow means that the exact signed result leaves the range, such as 127 + 1
            // = 128 at width 8. For unsigned operands the expected overflow equals cout.
            const int overflow = isSigned ? OutsideSigned(exactS, w) : cout;
            // The unsigned sum serves signed cases as well, since both readings of the operands
            // agree modulo 2^w.
            const std::vector<mpz_class> now = {exactU, cout, overflow};
            m.evaluate();
            if (aclr) ref.clear();
            for (int phase = 0; phase < 2; ++phase) {
                // Fetched anew in each phase, because the edge at the end of phase 0 replaces the
                // stage the old reference pointed to.
                const std::vector<mpz_class>& out = ref.out(now);
                ASSERT_TRUE(Shows(m, "result", out[0], w)) << "step " << step << " phase " << phase;
                ASSERT_TRUE(Shows(m, "cout", out[1], 1)) << "step " << step << " phase " << phase;
                ASSERT_TRUE(Shows(m, "overflow", out[2], 1)) << "step " << step << " phase " << phase;
                if (phase == 0) {
                    m.clockEdge({"clock"});
                    if (clken) ref.advance(now);
                    if (aclr) ref.clear();
                }
            }
        }
    }
}

TEST(VexlArithmetic, TheAccumulatorMatchesGmp) {
    Stimulus s(303);
    for (int c = 0; c < 32; ++c) {
        const int win = PickWidth(s), wout = PickWidth(s);
        const bool isSigned = c % 2 == 1;
        const int extra = (c / 2) % 3;
        SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(win) + " into " + std::to_string(wout) +
                     (isSigned ? " signed" : " unsigned") + ", extra latency " + std::to_string(extra));
        Model m("pdcaccumulate");
        m.text("lpm_representation", isSigned ? "SIGNED" : "UNSIGNED");
        m.integer("width_in", win);
        m.integer("width_out", wout);
        m.integer("extra_latency", extra);
        m.clock("clock");
        for (const char* in : {"cin", "add_sub", "sload", "clken", "sign_data", "aclr"}) m.input(in, 1);
        m.input("data", win);
        m.output("result", wout);
        m.output("cout", 1);
        m.output("overflow", 1);
        m.init();
        // The accumulator register, holding result, cout and overflow, exists even with extra
        // latency 0, so the output shows acc and not the inputs of the current step.
        std::vector<mpz_class> acc = {0, 0, 0};
        RefPipe ref(extra, 3);
        for (int step = 0; step < 40; ++step) {
            const mpz_class data = s.bits(win);
            const int cin = s.below(2);
            const bool add = !s.chance(30), sload = s.chance(15), clken = !s.chance(15), signData = s.chance(30),
                       aclr = s.chance(5);
            m.set("data", data, win);
            m.setBit("cin", cin);
            m.setBit("add_sub", add);
            m.setBit("sload", sload);
            m.setBit("clken", clken);
            m.setBit("sign_data", signData);
            m.setBit("aclr", aclr);
            m.evaluate();
            if (aclr) {
                acc = {0, 0, 0};
                ref.clear();
            }
            for (int phase = 0; phase < 2; ++phase) {
                const std::vector<mpz_class>& out = ref.out(acc);
                ASSERT_TRUE(Shows(m, "result", out[0], wout)) << "step " << step << " phase " << phase;
                ASSERT_TRUE(Shows(m, "cout", out[1], 1)) << "step " << step << " phase " << phase;
                ASSERT_TRUE(Shows(m, "overflow", out[2], 1)) << "step " << step << " phase " << phase;
                if (phase == 1) break;
                m.clockEdge({"clock"});
                if (clken) {
                    // The pipeline takes acc before it is updated below, as registers on one edge
                    // load the values from before that edge. Updating acc first would make the
                    // latency one step too short.
                    ref.advance(acc);
                    // sign_data can change with every step, so an unsigned accumulator may read
                    // one operand as signed and the next as unsigned.
                    const bool sgn = isSigned || signData;
                    // Extends or cuts the data to the output width. With 4 bits in and 8 out, 1101
                    // becomes 253 (that is -3) when signed and 13 when unsigned.
                    const mpz_class d = Mod2(Read(data, win, sgn), wout);  // the data in wout bits
                    // sload drops the old total and starts from zero; data and cin still count, so
                    // a load while subtracting leaves -data - cin.
                    const mpz_class base = sload ? mpz_class(0) : acc[0];
                    const mpz_class exactU = add ? mpz_class(base + d + cin) : mpz_class(base - d - cin);
                    const mpz_class ds = Read(d, wout, true), bs = Read(base, wout, true);
                    const mpz_class exactS = add ? mpz_class(bs + ds + cin) : mpz_class(bs - ds - cin);
                    const int cout = add ? (exactU >= Pow2(wout)) : (exactU >= 0);
                    // With wout = 8, a total of 250 plus 10 is 260: the register keeps 4 and cout
                    // is 1. Without a signed operand, overflow repeats cout.
                    acc = {Mod2(exactU, wout), cout, sgn ? int(OutsideSigned(exactS, wout)) : cout};
                }
                if (aclr) {
                    acc = {0, 0, 0};
                    ref.clear();
                }
            }
        }
    }
}

TEST(VexlArithmetic, TheParallelAdderMatchesGmp) {
    Stimulus s(404);
    for (int c = 0; c < 40; ++c) {
        const int width = 1 + s.below(c % 3 == 0 ? 100 : 40), size = 1 + s.below(6);
        // Every fourth case allows shifts up to 39, which push later operands beyond a narrow
        // result; the others stay within 0 to 3, so that the operands overlap.
        const int widthr = PickWidth(s), shift = s.below(c % 4 == 0 ? 40 : 4);
        const bool isSigned = c % 2 == 1, msw = (c / 2) % 2 == 1;
        const int depth = (c / 4) % 3;
        SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(size) + " x " + std::to_string(width) +
                     " bits, shift " + std::to_string(shift) + " -> " + std::to_string(widthr) +
                     (isSigned ? " signed" : " unsigned") + (msw ? ", last subtracted" : "") + ", pipeline " +
                     std::to_string(depth));
        Model m("parallel_add");
        m.integer("width", width);
        m.integer("size", size);
        m.integer("widthr", widthr);
        m.integer("shift", shift);
        m.integer("pipeline", depth);
        m.text("representation", isSigned ? "SIGNED" : "UNSIGNED");
        m.text("msw_subtract", msw ? "YES" : "NO");
        m.text("result_alignment", "LSB");
        m.clock("clock");
        m.input("data", width * size);
        m.input("aclr", 1);
        m.input("clken", 1);
        m.output("result", widthr);
        m.init();
        RefPipe ref(depth, 1);
        for (int step = 0; step < 20; ++step) {
            const mpz_class data = s.bits(width * size);
            const bool aclr = s.chance(8), clken = !s.chance(20);
            m.set("data", data, width * size);
            m.setBit("aclr", aclr);
            m.setBit("clken", clken);
            mpz_class sum = 0;
            for (int k = 0; k < size; ++k) {
                // Operand k occupies the bits from k * width upward. With width 8, shift 4 and
                // data 0x0305, operand 0 is 5 and operand 1 is 3, weighted by 16, for a sum of 53.
                // Mod2 strips the operands lying above.
                const mpz_class op = Read(Mod2(data >> (k * width), width), width, isSigned) * Pow2(k * shift);
                // The last operand is the one in the highest bits. With size 1 it is also the
                // first, so the sum is simply its negative.
                sum += (msw && k == size - 1) ? mpz_class(-op) : op;
            }
            m.evaluate();
            if (aclr) ref.clear();
            ASSERT_TRUE(Shows(m, "result", ref.out({sum})[0], widthr)) << "step " << step;
            m.clockEdge({"clock"});
            if (clken) ref.advance({sum});
            if (aclr) ref.clear();
            ASSERT_TRUE(Shows(m, "result", ref.out({sum})[0], widthr)) << "step " << step;
        }
    }
}

namespace {

// One multiply-add configuration: the operands' representation (0 unsigned,
// 1 signed, 2 from the sign inputs), the directions of products 1 and 3 (0
// add, 1 subtract, 2 from the add/subtract inputs) and whether every
// register named by the defaults is in place.
struct MultAddCase {
    int n, wa, wb, wr, repA, repB, dir1, dir3;
    bool registered;
};

void DriveMultAdd(const MultAddCase& c, Stimulus& s) {
    // The numbers in MultAddCase index these two arrays, so their order must match the meaning
    // given at the struct.
    const char* const reps[] = {"UNSIGNED", "SIGNED", "UNUSED"};
    const char* const dirs[] = {"ADD", "SUB", "UNUSED"};
    Model m("pdcmult_add");
    m.integer("number_of_multipliers", c.n);
    m.integer("width_a", c.wa);
    m.integer("width_b", c.wb);
    m.integer("width_result", c.wr);
    m.text("representation_a", reps[c.repA]);
    m.text("representation_b", reps[c.repB]);
    m.text("multiplier1_direction", dirs[c.dir1]);
    m.text("multiplier3_direction", dirs[c.dir3]);
    if (!c.registered) {
        // Every register the defaults name, taken out.
        const std::string d = "0123";
        for (int k = 0; k < 4; ++k) {
            for (const char* r : {"input_register_a", "input_register_b", "multiplier_register"})
                m.text((r + d.substr(size_t(k), 1)).c_str(), "UNREGISTERED");
        }
        for (const char* r : {"output_register", "signed_register_a", "signed_register_b",
                              "addnsub_multiplier_register1", "addnsub_multiplier_register3",
                              "addnsub_multiplier_pipeline_register1", "addnsub_multiplier_pipeline_register3"})
            m.text(r, "UNREGISTERED");
    }
    // The four clocks are pulsed together below, so the reference needs just one common edge.
    for (const char* clk : {"clock0", "clock1", "clock2", "clock3"}) m.clock(clk);
    m.input("dataa", c.wa * c.n);
    m.input("datab", c.wb * c.n);
    for (const char* in : {"aclr3", "aclr0", "ena0", "signa", "signb", "addnsub1", "addnsub3"}) m.input(in, 1);
    m.output("result", c.wr);
    m.output("scanouta", c.wa);
    m.init();

    // The reference registers of the default layout: input stage (operands,
    // signs, add/subtract controls; cleared by aclr3), multiplier stage
    // (products and the controls' pipeline copies; aclr3) and output stage
    // (aclr0), all on clock 0 with ena0.
    std::vector<mpz_class> aI(4, 0), bI(4, 0), pM(4, 0);
    int signaI = 0, signbI = 0, add1I = 0, add3I = 0, add1M = 0, add3M = 0;
    mpz_class out = 0;
    for (int step = 0; step < 24; ++step) {
        const mpz_class dataa = s.bits(c.wa * c.n), datab = s.bits(c.wb * c.n);
        const int signa = s.below(2), signb = s.below(2), addnsub1 = s.below(2), addnsub3 = s.below(2);
        const bool ena = !s.chance(20), aclr3 = s.chance(6), aclr0 = s.chance(6);
        m.set("dataa", dataa, c.wa * c.n);
        m.set("datab", datab, c.wb * c.n);
        m.setBit("signa", signa);
        m.setBit("signb", signb);
        m.setBit("addnsub1", addnsub1);
        m.setBit("addnsub3", addnsub3);
        m.setBit("ena0", ena);
        m.setBit("aclr3", aclr3);
        m.setBit("aclr0", aclr0);
        // Yields 1 for signed and 0 for unsigned: a fixed representation is already that number,
        // and 2 takes the level of the sign input.
        const int sa = c.repA == 2 ? signa : c.repA, sb = c.repB == 2 ? signb : c.repB;
        // The value is 1 for adding. Direction 0 (add) becomes 1 and direction 1 (subtract)
        // becomes 0, while 2 takes the input's level.
        const int add1 = c.dir1 == 2 ? addnsub1 : c.dir1 == 0, add3 = c.dir3 == 2 ? addnsub3 : c.dir3 == 0;
        auto opA = [&](int k) { return Mod2(dataa >> (k * c.wa), c.wa); };
        auto opB = [&](int k) { return Mod2(datab >> (k * c.wb), c.wb); };
        // The signals of the network from the current registers and inputs.
        auto network = [&](std::vector<mpz_class>& prod, mpz_class& sum, mpz_class& result, mpz_class& scan) {
            sum = 0;
            for (int k = 0; k < c.n; ++k) {
                const mpz_class a = c.registered ? aI[size_t(k)] : opA(k);
                const mpz_class b = c.registered ? bI[size_t(k)] : opB(k);
                const int ssa = c.registered ? signaI : sa, ssb = c.registered ? signbI : sb;
                prod[size_t(k)] = Read(a, c.wa, ssa) * Read(b, c.wb, ssb);
                const mpz_class p = c.registered ? pM[size_t(k)] : prod[size_t(k)];
                // Only the products with index 1 and 3 have a direction; 0 and 2 are added in any
                // case.
                const bool adds = k == 1 ? (c.registered ? add1M : add1) : k == 3 ? (c.registered ? add3M : add3) : true;
                sum += adds ? p : mpz_class(-p);
                // scanouta shows the last of the n operands a, taken after the input register if
                // there is one.
                if (k == c.n - 1) scan = a;
            }
            result = c.registered ? out : sum;
        };
        std::vector<mpz_class> prod(4);
        mpz_class sum, result, scan;
        auto clears = [&] {
            if (aclr3) {
                aI.assign(4, 0);
                bI.assign(4, 0);
                pM.assign(4, 0);
                signaI = signbI = add1I = add3I = add1M = add3M = 0;
            }
            if (aclr0) out = 0;
        };
        m.evaluate();
        // Clearing comes before network, as zeroed registers change the sum and the scan output
        // already ahead of the edge. aclr3 leaves out alone, so an old result can outlast a clear
        // of the earlier stages.
        if (c.registered) clears();
        network(prod, sum, result, scan);
        ASSERT_TRUE(Shows(m, "result", result, c.wr)) << "step " << step << " before the edge";
        ASSERT_TRUE(Shows(m, "scanouta", scan, c.wa)) << "step " << step;
        m.clockEdge({"clock0", "clock1", "clock2", "clock3"});
        if (c.registered) {
            if (ena) {
                // prod and sum were computed before the edge, so the stages load old values as
                // real registers do. Where a register feeds another directly, the later one goes
                // first: add1M must take add1I before add1I is overwritten below.
                out = sum;
                add1M = add1I;
                add3M = add3I;
                for (int k = 0; k < c.n; ++k) {
                    pM[size_t(k)] = prod[size_t(k)];
                    aI[size_t(k)] = opA(k);
                    bI[size_t(k)] = opB(k);
                }
                signaI = sa;
                signbI = sb;
                add1I = add1;
                add3I = add3;
            }
            // Repeated after the load, since a clear that is still active overrides what the edge
            // has just stored.
            clears();
        }
        // Evaluated again for the new register contents. Without registers it yields the same
        // values as before, as the edge must not affect a combinational result.
        network(prod, sum, result, scan);
        ASSERT_TRUE(Shows(m, "result", result, c.wr)) << "step " << step << " after the edge";
    }
}

} // namespace

TEST(VexlArithmetic, TheMultiplyAddMatchesGmpWithOneToFourProducts) {
    Stimulus s(505);
    for (int c = 0; c < 48; ++c) {
        MultAddCase mc;
        mc.n = 1 + c % 4;
        // Operands are mostly up to 36 bits wide; every fifth case lets a, and every seventh lets
        // b, go up to 100, which brings in products wider than 64 bits.
        mc.wa = 1 + s.below(c % 5 == 0 ? 100 : 36);
        mc.wb = 1 + s.below(c % 7 == 0 ? 100 : 36);
        mc.wr = PickWidth(s);
        mc.repA = (c / 4) % 3;
        // repA changes every 4 cases and repB every 12, so the first 36 cases meet all nine pairs
        // of representations.
        mc.repB = (c / 12) % 3;
        mc.dir1 = c % 3;
        mc.dir3 = (c / 3) % 3;
        mc.registered = c % 2 == 0;
        SCOPED_TRACE("case " + std::to_string(c) + ": " + std::to_string(mc.n) + " products of " +
                     std::to_string(mc.wa) + "x" + std::to_string(mc.wb) + " -> " + std::to_string(mc.wr) +
                     ", representations " + std::to_string(mc.repA) + std::to_string(mc.repB) + ", directions " +
                     std::to_string(mc.dir1) + std::to_string(mc.dir3) + (mc.registered ? ", registered" : ""));
        DriveMultAdd(mc, s);
        // A failed ASSERT inside DriveMultAdd returns from that function alone, so the loop has to
        // check for it or it would run on through the remaining cases.
        if (HasFatalFailure()) return;
    }
}
