// Counters, RAMs and FIFOs against plain references kept by the test (a
// modular counter, a std::vector memory, a std::deque queue) over seeded
// control sequences, each output checked after the inputs' evaluation and
// after the clock edge.

#include <deque>
#include <optional>
#include <random>

#include "vexl_test_support.h"

using namespace vexl_test;

namespace {

using Word = std::optional<uint64_t>;  // empty: undefined

class Bits {
public:
    explicit Bits(unsigned seed) : rng_(seed) {}
    uint64_t take(int w) { return w >= 64 ? rng_() : rng_() & ((uint64_t(1) << w) - 1); }
    bool chance(int percent) { return int(rng_() % 100) < percent; }
    int below(int n) { return int(rng_() % unsigned(n)); }

private:
    std::mt19937_64 rng_;
};

::testing::AssertionResult Shows(Model& m, const char* port, const Word& want) {
    const NUML_UINTEGER v = m.get(port);
    if (!want) {
        if (v.is_undefined()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << port << " = " << v.to_hex_string() << ", expected undefined";
    }
    if (v.is_undefined() || v.has_unknown())
        return ::testing::AssertionFailure() << port << " is undefined, expected " << std::hex << *want;
    const uint64_t got = uint64_t(v.word(0)) | uint64_t(v.word(1)) << 32;
    if (got != *want) return ::testing::AssertionFailure() << port << " = " << std::hex << got << ", expected " << *want;
    return ::testing::AssertionSuccess();
}

uint64_t Mask(int w) { return w >= 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1; }

} // namespace

// ---------------------------------------------------------------------------

namespace {
struct CounterCase {
    int width;
    int modulus;
    const char* direction;
    const char *avalue, *svalue, *pvalue;
};
} // namespace

TEST(VexlCounters, TheCounterMatchesAModularCounterWithEveryControlAndItsPrecedence) {
    const std::vector<CounterCase> cases = {
        {4, 0, "UP", "UNUSED", "UNUSED", "UNUSED"}, {4, 10, "DOWN", "3", "7", "9"},
        {5, 21, "UNUSED", "7", "UNUSED", "3"},      {1, 0, "UNUSED", "UNUSED", "0", "1"},
        {12, 1000, "UP", "999", "500", "998"},      {40, 0, "UNUSED", "1099511627775", "12345678901", "1"},
        {33, 7, "DOWN", "6", "0", "UNUSED"},
    };
    Bits r(7);
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " bits, modulus " + std::to_string(c.modulus) + ", " + c.direction);
        Model m("lpm_counter");
        m.integer("lpm_width", c.width);
        m.integer("lpm_modulus", c.modulus);
        m.text("lpm_direction", c.direction);
        m.text("lpm_avalue", c.avalue);
        m.text("lpm_svalue", c.svalue);
        m.text("lpm_pvalue", c.pvalue);
        m.clock("clock");
        m.input("data", c.width);
        const char* const controls[] = {"clk_en", "cnt_en", "updown", "aclr", "aset", "aload",
                                        "sclr",   "sset",   "sload",  "cin"};
        for (const char* in : controls) m.input(in, 1);
        m.output("q", c.width);
        m.output("cout", 1);
        m.output("eq", 16);
        m.init();

        const uint64_t mask = Mask(c.width);
        const uint64_t last = c.modulus ? uint64_t(c.modulus) - 1 : mask;
        auto number = [&](const char* text, uint64_t unused) {
            return std::string(text) == "UNUSED" ? unused : std::stoull(text);
        };
        const uint64_t avalue = number(c.avalue, mask), svalue = number(c.svalue, mask);
        uint64_t count = number(c.pvalue, 0);
        for (int step = 0; step < 200; ++step) {
            const uint64_t data = r.take(c.width);
            // Each control is 1 now and then; asynchronous ones rarely.
            const bool clkEn = !r.chance(15), cntEn = !r.chance(20), updown = r.chance(50), aclr = r.chance(3),
                       aset = r.chance(3), aload = r.chance(3), sclr = r.chance(6), sset = r.chance(6),
                       sload = r.chance(6);
            m.set("data", data, c.width);
            const bool values[] = {clkEn, cntEn, updown, aclr, aset, aload, sclr, sset, sload, r.chance(50)};
            for (int k = 0; k < 10; ++k) m.setBit(controls[k], values[k]);
            const bool up = std::string(c.direction) == "UP" || (std::string(c.direction) == "UNUSED" && updown);
            auto async = [&] {
                if (aclr)
                    count = 0;
                else if (aset)
                    count = avalue;
                else if (aload)
                    count = data;
            };
            auto check = [&](const char* when) {
                ASSERT_TRUE(Shows(m, "q", count)) << "step " << step << " " << when;
                ASSERT_TRUE(Shows(m, "cout", uint64_t(cntEn && (up ? count == last : count == 0)))) << step;
                ASSERT_TRUE(Shows(m, "eq", count < 16 ? uint64_t(1) << count : 0)) << step;
            };
            m.evaluate();
            async();
            check("before the edge");
            m.clockEdge({"clock"});
            if (clkEn) {
                if (sclr)
                    count = 0;
                else if (sset)
                    count = svalue;
                else if (sload)
                    count = data;
                else if (cntEn)
                    count = up ? (count == last ? 0 : (count + 1) & mask) : (count == 0 ? last : count - 1);
            }
            async();
            check("after the edge");
        }
    }
}

TEST(VexlCounters, TheGrayCounterCountsInBinaryAndShowsTheGrayCode) {
    for (const int width : {1, 3, 4, 36}) {
        SCOPED_TRACE(width);
        Bits r{unsigned(width)};
        Model m("p_graycounter");
        m.integer("width", width);
        m.integer("pvalue", 5 % (1 << std::min(width, 16)));
        m.text("lpm_type", "p_graycounter");
        m.clock("clock");
        for (const char* in : {"cnt_en", "clk_en", "updown", "aclr", "sclr"}) m.input(in, 1);
        m.output("q", width);
        m.output("qbin", width);
        m.init();
        uint64_t count = 5 % (1 << std::min(width, 16));
        for (int step = 0; step < 150; ++step) {
            const bool cntEn = !r.chance(20), clkEn = !r.chance(15), down = r.chance(40), aclr = r.chance(4),
                       sclr = r.chance(5);
            m.setBit("cnt_en", cntEn);
            m.setBit("clk_en", clkEn);
            m.setBit("updown", down);
            m.setBit("aclr", aclr);
            m.setBit("sclr", sclr);
            m.evaluate();
            if (aclr) count = 0;
            ASSERT_TRUE(Shows(m, "qbin", count)) << step;
            m.clockEdge({"clock"});
            if (clkEn) {
                if (sclr)
                    count = 0;
                else if (cntEn)
                    count = (down ? count - 1 : count + 1) & Mask(width);
            }
            if (aclr) count = 0;
            ASSERT_TRUE(Shows(m, "qbin", count)) << step;
            ASSERT_TRUE(Shows(m, "q", count ^ (count >> 1))) << step;
        }
    }
}

// ---------------------------------------------------------------------------

TEST(VexlRams, TheDualPortRamMatchesAVectorMemory) {
    struct Case {
        bool rdRegistered, outRegistered, rdenUsed;
        int numwords;
    };
    const std::vector<Case> cases = {{true, true, true, 16}, {true, false, true, 16}, {false, true, false, 12},
                                     {false, false, true, 16}, {true, true, false, 11}, {false, false, false, 16}};
    Bits r(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rdRegistered ? "registered" : "unregistered") + " address, " +
                     (c.outRegistered ? "registered" : "unregistered") + " output, rden " +
                     (c.rdenUsed ? "used" : "unused") + ", " + std::to_string(c.numwords) + " words");
        const int width = 10, widthad = 4;
        Model m("lpm_ram_dp");
        m.integer("lpm_width", width);
        m.integer("lpm_widthad", widthad);
        m.integer("lpm_numwords", c.numwords);
        m.text("lpm_rdaddress_control", c.rdRegistered ? "REGISTERED" : "UNREGISTERED");
        m.text("lpm_outdata", c.outRegistered ? "REGISTERED" : "UNREGISTERED");
        m.text("rden_used", c.rdenUsed ? "TRUE" : "FALSE");
        m.clock("rdclock");
        m.clock("wrclock");
        m.input("data", width);
        m.input("rdaddress", widthad);
        m.input("wraddress", widthad);
        for (const char* in : {"rdclken", "wrclken", "rden", "wren"}) m.input(in, 1);
        m.output("q", width);
        m.init();

        std::vector<uint64_t> mem(size_t(c.numwords), 0);
        uint64_t addressReg = 0;
        Word q = uint64_t(0);
        auto read = [&](uint64_t a) { return a < mem.size() ? Word(mem[a]) : Word(); };
        for (int step = 0; step < 300; ++step) {
            const uint64_t data = r.take(width), wa = r.take(widthad);
            // Reads of the word being written, often.
            const uint64_t ra = r.chance(30) ? wa : r.take(widthad);
            const bool rdclken = !r.chance(15), wrclken = !r.chance(15), rden = !r.chance(25), wren = r.chance(60);
            m.set("data", data, width);
            m.set("rdaddress", ra, widthad);
            m.set("wraddress", wa, widthad);
            m.setBit("rdclken", rdclken);
            m.setBit("wrclken", wrclken);
            m.setBit("rden", rden);
            m.setBit("wren", wren);
            const bool reading = !c.rdenUsed || rden;
            auto combinational = [&] {
                if (!c.outRegistered && reading) q = read(c.rdRegistered ? addressReg : ra);
            };
            m.evaluate();
            combinational();
            ASSERT_TRUE(Shows(m, "q", q)) << "step " << step << " before the edge";
            m.clockEdge({"rdclock", "wrclock"});
            if (c.outRegistered && rdclken && reading) q = read(c.rdRegistered ? addressReg : ra);
            if (c.rdRegistered && rdclken) addressReg = ra;
            if (wrclken && wren && wa < mem.size()) mem[wa] = data;
            combinational();
            ASSERT_TRUE(Shows(m, "q", q)) << "step " << step << " after the edge";
        }
    }
}

namespace {
struct SyncCase {
    const char* mode;
    int enables;         // byte enables of port A
    const char* outReg;  // of the read port
    const char* outClear;
    bool inputBypass;
};
} // namespace

TEST(VexlRams, TheSynchronousRamsMatchAVectorMemory) {
    const std::vector<SyncCase> cases = {
        {"SINGLE_PORT", 1, "UNREGISTERED", "NONE", false}, {"SINGLE_PORT", 2, "CLOCK0", "CLEAR0", false},
        {"SINGLE_PORT", 4, "CLOCK1", "CLEAR1", true},      {"DUAL_PORT", 2, "UNREGISTERED", "NONE", false},
        {"DUAL_PORT", 1, "CLOCK1", "CLEAR1", false},       {"DUAL_PORT", 4, "CLOCK0", "CLEAR0", true},
        {"ROM", 1, "CLOCK0", "CLEAR0", false},
    };
    for (const char* module : {"pdcsyncram", "pendric_syncram"}) {
        Bits r(13);
        for (const SyncCase& c : cases) {
            SCOPED_TRACE(std::string(module) + " " + c.mode + ", " + std::to_string(c.enables) + " byte enables, " +
                         c.outReg + " " + c.outClear + (c.inputBypass ? ", input enable bypassed" : ""));
            const int width = 16, widthad = 3, byteSize = width / c.enables;
            const bool dual = std::string(c.mode) == "DUAL_PORT", rom = std::string(c.mode) == "ROM";
            Model m(module);
            m.text("operation_mode", c.mode);
            m.text(dual ? "outdata_reg_b" : "outdata_reg_a", c.outReg);
            m.text(dual ? "outdata_aclr_b" : "outdata_aclr_a", c.outClear);
            m.text(dual ? "clock_enable_input_b" : "clock_enable_input_a", c.inputBypass ? "BYPASS" : "NORMAL");
            m.text("address_reg_b", "CLOCK1");
            m.text("init_file", "");
            m.integer("width_a", width);
            m.integer("width_b", width);
            m.integer("widthad_a", widthad);
            m.integer("widthad_b", widthad);
            m.integer("numwords_a", 8);
            m.integer("numwords_b", 8);
            m.integer("byte_size", byteSize);
            m.integer("width_byteena_a", c.enables);
            m.clock("clock0");
            m.clock("clock1");
            for (const char* in : {"data_a", "data_b"}) m.input(in, width);
            for (const char* in : {"address_a", "address_b"}) m.input(in, widthad);
            for (const char* in : {"wren_a", "rden_a", "wren_b", "rden_b", "clocken0", "clocken1", "clocken2",
                                   "clocken3", "aclr0", "aclr1", "addressstall_a", "addressstall_b"})
                m.input(in, 1);
            m.input("byteena_a", c.enables);
            m.input("byteena_b", 1);
            m.output("q_a", width);
            m.output("q_b", width);
            m.output("eccstatus", 2);
            m.init();

            std::vector<uint64_t> mem(8, 0);
            // The read port's address register, the word it read and its
            // output register; port A's address register when B reads.
            uint64_t addr = 0, word = 0, out = 0, writeAddr = 0;
            const int outClock = std::string(c.outReg) == "UNREGISTERED" ? -1 : c.outReg[5] - '0';
            const int clear = std::string(c.outClear) == "NONE" ? -1 : c.outClear[5] - '0';
            for (int step = 0; step < 250; ++step) {
                const uint64_t dataA = r.take(width), addrA = r.take(widthad), addrB = r.take(widthad);
                const uint64_t byteena = r.take(c.enables);
                const bool wren = r.chance(60), rdenB = !r.chance(25), stallA = r.chance(15), stallB = r.chance(15);
                const bool en0 = !r.chance(15), en1 = !r.chance(15), aclr0 = r.chance(5), aclr1 = r.chance(5);
                m.set("data_a", dataA, width);
                m.set("data_b", r.take(width), width);
                m.set("address_a", addrA, widthad);
                m.set("address_b", addrB, widthad);
                m.set("byteena_a", byteena, c.enables);
                m.setBit("wren_a", wren);
                m.setBit("wren_b", r.chance(50));  // port B never writes
                m.setBit("rden_a", r.chance(50));  // not used
                m.setBit("rden_b", rdenB);
                m.setBit("addressstall_a", stallA);
                m.setBit("addressstall_b", stallB);
                m.setBit("clocken0", en0);
                m.setBit("clocken1", en1);
                m.setBit("aclr0", aclr0);
                m.setBit("aclr1", aclr1);
                const bool cleared = clear == 0 ? aclr0 : clear == 1 ? aclr1 : false;
                auto check = [&](const char* when) {
                    const uint64_t shown = outClock >= 0 ? out : word;
                    ASSERT_TRUE(Shows(m, dual ? "q_b" : "q_a", shown)) << "step " << step << " " << when;
                    ASSERT_TRUE(Shows(m, dual ? "q_a" : "q_b", uint64_t(0))) << step;
                    ASSERT_TRUE(Shows(m, "eccstatus", uint64_t(0))) << step;
                };
                m.evaluate();
                if (cleared) out = 0;
                check("before the edge");
                m.clockEdge({"clock0", "clock1"});
                // The bypass belongs to the read port: A, or B (whose address
                // register runs on clock 1's enable).
                const bool enA = (!dual && c.inputBypass) || en0;
                const bool enRead = c.inputBypass || (dual ? en1 : en0);
                const bool stall = dual ? stallB : stallA;
                if (outClock >= 0 && (outClock == 0 ? en0 : en1)) out = word;
                if (enRead) {
                    if (!stall) addr = dual ? addrB : addrA;
                    if (!dual || rdenB) word = mem[addr];
                }
                if (dual) {
                    if (enA && !stallA) writeAddr = addrA;
                } else {
                    writeAddr = addr;
                }
                if (!rom && enA && wren) {
                    uint64_t mask = 0;
                    for (int j = 0; j < c.enables; ++j)
                        if ((byteena >> j) & 1u) mask |= Mask(byteSize) << (j * byteSize);
                    mem[writeAddr] = (mem[writeAddr] & ~mask) | (dataA & mask);
                }
                if (cleared) out = 0;
                check("after the edge");
            }
        }
    }
}

// ---------------------------------------------------------------------------

namespace {
struct FifoCase {
    int numwords, widthu;
    bool showahead, rwcycle;
    int almostFull, almostEmpty;
};

void DriveFifo(const FifoCase& c, bool dual, Bits& r) {
    const int width = 9;
    Model m(dual ? "dcfifo" : "scfifo");
    m.integer("lpm_width", width);
    m.integer("lpm_widthu", c.widthu);
    m.integer("lpm_numwords", c.numwords);
    m.text("lpm_showahead", c.showahead ? "ON" : "OFF");
    if (!dual) {
        m.text("allow_rwcycle_when_full", c.rwcycle ? "ON" : "OFF");
        m.integer("almost_full_value", c.almostFull);
        m.integer("almost_empty_value", c.almostEmpty);
    }
    if (dual) {
        m.clock("rdclk");
        m.clock("wrclk");
    } else {
        m.clock("clock");
    }
    m.input("data", width);
    for (const char* in : {"wrreq", "rdreq", "aclr", "sclr"}) m.input(in, 1);
    const char* const ones[] = {"full", "empty", "almost_full", "almost_empty"};
    const char* const dualOnes[] = {"rdfull", "wrfull", "rdempty", "wrempty"};
    m.output("q", width);
    for (const char* o : dual ? dualOnes : ones) m.output(o, 1);
    for (const char* o : {"usedw", "rdusedw", "wrusedw"}) m.output(o, c.widthu);
    m.init();

    std::deque<uint64_t> queue;
    uint64_t lastRead = 0;
    // Runs of writes and of reads, so that the queue fills and empties.
    int writeBias = 50;
    for (int step = 0; step < 400; ++step) {
        if (step % 40 == 0) writeBias = r.below(100);
        const uint64_t data = r.take(width);
        const bool wrreq = r.chance(writeBias), rdreq = r.chance(100 - writeBias), aclr = r.chance(2),
                   sclr = !dual && r.chance(2);
        m.set("data", data, width);
        m.setBit("wrreq", wrreq);
        m.setBit("rdreq", rdreq);
        m.setBit("aclr", aclr);
        if (!dual) m.setBit("sclr", sclr);
        auto clearAll = [&] {
            queue.clear();
            lastRead = 0;
        };
        auto check = [&](const char* when) {
            const uint64_t n = queue.size();
            const uint64_t q = (c.showahead && n) ? queue.front() : lastRead;
            ASSERT_TRUE(Shows(m, "q", q)) << "step " << step << " " << when;
            const bool full = n == uint64_t(c.numwords), empty = n == 0;
            if (dual) {
                for (const char* o : {"rdusedw", "wrusedw"}) ASSERT_TRUE(Shows(m, o, n & Mask(c.widthu))) << step;
                ASSERT_TRUE(Shows(m, "rdfull", uint64_t(full))) << step;
                ASSERT_TRUE(Shows(m, "wrfull", uint64_t(full))) << step;
                ASSERT_TRUE(Shows(m, "rdempty", uint64_t(empty))) << step;
                ASSERT_TRUE(Shows(m, "wrempty", uint64_t(empty))) << step;
            } else {
                ASSERT_TRUE(Shows(m, "usedw", n & Mask(c.widthu))) << step;
                ASSERT_TRUE(Shows(m, "full", uint64_t(full))) << step;
                ASSERT_TRUE(Shows(m, "empty", uint64_t(empty))) << step;
                ASSERT_TRUE(Shows(m, "almost_full", uint64_t(c.almostFull > 0 && n >= uint64_t(c.almostFull)))) << step;
                ASSERT_TRUE(Shows(m, "almost_empty", uint64_t(n < uint64_t(c.almostEmpty)))) << step;
            }
        };
        m.evaluate();
        if (aclr) clearAll();
        check("before the edge");
        m.clockEdge(dual ? std::vector<const char*>{"rdclk", "wrclk"} : std::vector<const char*>{"clock"});
        if (sclr) {
            clearAll();
        } else {
            const bool read = rdreq && !queue.empty();
            const bool write = wrreq && (queue.size() < size_t(c.numwords) || (c.rwcycle && read));
            if (read) {
                lastRead = queue.front();
                queue.pop_front();
            }
            if (write) queue.push_back(data);
        }
        if (aclr) clearAll();
        check("after the edge");
    }
}
} // namespace

TEST(VexlFifos, TheSingleClockFifoMatchesADeque) {
    const std::vector<FifoCase> cases = {
        {6, 3, false, false, 4, 2}, {6, 3, true, false, 5, 1}, {8, 3, false, true, 0, 0},
        {8, 4, true, true, 8, 8},   {1, 1, false, false, 1, 1}, {3, 2, true, false, 0, 3},
    };
    Bits r(17);
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.numwords) + " words, showahead " + (c.showahead ? "on" : "off") +
                     (c.rwcycle ? ", read-write cycle when full" : ""));
        DriveFifo(c, false, r);
        if (HasFatalFailure()) return;
    }
}

TEST(VexlFifos, TheDualClockFifoMatchesADequeWithBothSidesEqual) {
    const std::vector<FifoCase> cases = {{8, 4, false, false, 0, 0}, {8, 3, true, false, 0, 0}, {5, 3, false, false, 0, 0}};
    Bits r(19);
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.numwords) + " words, showahead " + (c.showahead ? "on" : "off"));
        DriveFifo(c, true, r);
        if (HasFatalFailure()) return;
    }
}
