// The simulator gateway over netlists parsed from text: names, scalar values
// through the port formatter, wide values as fixed-point types, runs,
// messages and feed-through flags; and one netlist driven through the gateway
// as the IP-core block model drives it, compared step by step with GHDL
// running the same circuit's VHDL (GHDL missing is a failure).

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "scratch_dir.h"
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "isolated_case.h"
#include "ketrel/export_gateway.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"
#include "ostrel_test_paths.h"
#include "support/circuit_database.h"

namespace gateway_test {

namespace fs = std::filesystem;

const std::string kInternalLine =
    " A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance.";

// Four scalar ports of the four letter kinds, five pass-through ports of
// 33 to 128 bits and a 100-bit adder.
const char kPassNetlist[] = R"(module pass (s, u, f, b, w33, w40, w64, w100, w128, p, q,
  ys, yu, yf, yb, y33, y40, y64, y100, y128, sum);
input [7:0] s;
input [7:0] u;
input [7:0] f;
input b;
input [32:0] w33;
input [39:0] w40;
input [63:0] w64;
input [99:0] w100;
input [127:0] w128;
input [99:0] p;
input [99:0] q;
output [7:0] ys;
output [7:0] yu;
output [7:0] yf;
output yb;
output [32:0] y33;
output [39:0] y40;
output [63:0] y64;
output [99:0] y100;
output [127:0] y128;
output [99:0] sum;
wire [99:0] t;
ket_add adder (.dataa(p), .datab(q), .cin(1'b0), .dataout(t), .cout());
defparam adder.width_a = 100, adder.width_b = 100, adder.width_o = 100, adder.signed = 0;
assign ys = s, yu = u, yf = f, yb = b, y33 = w33, y40 = w40, y64 = w64, y100 = w100, y128 = w128, sum = t;
endmodule
)";

// Pass-through ports of 1 to 128 bits around the word boundaries.
const char kWidthsNetlist[] = R"(module widths (i1, i63, i64, i65, i100, i128, o1, o63, o64, o65, o100, o128);
input i1;
input [62:0] i63;
input [63:0] i64;
input [64:0] i65;
input [99:0] i100;
input [127:0] i128;
output o1;
output [62:0] o63;
output [63:0] o64;
output [64:0] o65;
output [99:0] o100;
output [127:0] o128;
assign o1 = i1, o63 = i63, o64 = i64, o65 = i65, o100 = i100, o128 = i128;
endmodule
)";

// An 8-bit counter: a register fed with its own value plus one.
const char kCounterNetlist[] = R"(module counter (clk, q);
input clk;
output [7:0] q;
wire [7:0] n;
wire [7:0] r;
ket_add inc (.dataa(r), .datab({7'b0, 1'b1}), .cin(1'b0), .dataout(n), .cout());
defparam inc.width_a = 8, inc.width_b = 8, inc.width_o = 8, inc.signed = 0;
ket_dffe cnt (.clock(clk), .datain(n), .ena({8{1'b1}}), .adata(8'b0), .preset(8'b0), .clear(8'b0), .aload(8'b0),
              .sclr(), .sload(), .dataout(r));
defparam cnt.array_width = 8;
assign q = r;
endmodule
)";

std::string MapPath() { return ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml"; }

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
    }
    void TearDown() override {
        Sim::MessageList::Instance().Clear();
    }

    // Writes the netlist text to <dir>/<name>.vo and saves its database
    // beside it; answers the netlist path.
    std::string Parsed(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / (name + ".vo")).string();
        std::ofstream(path) << text;
        return ParsedAt(path);
    }
    // A hand-written netlist of tests/ketrel/data/netlists, copied and parsed.
    std::string ParsedCopy(const std::string& file) {
        const std::string path = (dir_ / file).string();
        fs::copy_file(ostrel_test::testDataDir() + "/netlists/" + file, path);
        return ParsedAt(path);
    }
    std::string ParsedAt(const std::string& path) {
        KDB::Netlist netlist;
        bool copied = false;
        int parsed = 0;
        {
            VoParser parser(path, MapPath(), &netlist, copied);
            parsed = copied ? parser.Parse() : 0;
            EXPECT_EQ(parsed, 1) << parser.GetErrorText();
        }
        netlist.Save(path + ".simdb");
        Sim::MessageList::Instance().Clear();
        return path;
    }

    const ostrel_test::ScratchDir scratch_{"ketrel_gateway"};
    const fs::path dir_ = scratch_.path();
    matlab::Host host_;
    matlab::CurrentHost current_{host_};
};

TEST_F(GatewayTest, CreatedGatewayPostsInternalErrorsAndChangesNothing) {
    ketrel_case::Isolated([&] {
        ExportKetrelC_Gateway g;
        EXPECT_TRUE(g.ExportWriteInput(0, 1.0));
        EXPECT_TRUE(g.ExportWriteWideInput(0, sc_dt::sc_fix(3, 40, 40)));
        EXPECT_EQ(g.ExportReadOutput(0), 0.0);
        sc_dt::sc_fix target(40, 40);
        target.range(39, 32) = 0xA5u;
        target.range(31, 0) = 0x12345678u;
        g.ExportReadWideOutput(target, 0);
        // A 32-bit zero vector: bits 0 to 31 cleared, the rest kept.
        EXPECT_EQ(target.range(31, 0).to_uint64(), 0u);
        EXPECT_EQ(target.range(39, 32).to_uint64(), 0xA5u);
        EXPECT_EQ(host_.console(), "");  // queued, not printed yet
        EXPECT_TRUE(g.ExportRun(1));
        std::string five;
        for (int i = 0; i < 5; ++i) five += kInternalLine;
        EXPECT_EQ(host_.console(), five);
        EXPECT_FALSE(g.Context().ErrorFlag());  // internal errors do not set the flag
    });
}

TEST_F(GatewayTest, NamesFromPath) {
    ketrel_case::Isolated([&] {
        struct Case {
            const char* path;
            const char* name;
            const char* directory;
        };
        const Case cases[] = {
            {"C:\\work\\fir.vo", "fir", "C:\\work"},
            {"/data/fir.vo", "fir", "/data"},
            {"/data/sub\\mixed/top.vo", "top", "/data/sub\\mixed"},
            {"fir.vo", "fir", "(before)"},
            {"/fir.vo", "/fir", "(before)"},
            {"plain", "plain", "(before)"},
        };
        for (const Case& c : cases) {
            KetrelContext context;
            context.SetNamesFromPath("(before)/x.vo");
            context.SetNamesFromPath(c.path);
            EXPECT_EQ(context.GetTopLevelName(), c.name) << c.path;
            EXPECT_EQ(context.GetNetlistDirectory(), c.directory) << c.path;
        }
    });
}

TEST_F(GatewayTest, ScalarLettersThroughTheFormatter) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("pass", kPassNetlist);
        ExportKetrelC_Gateway g;
        g.ExportAddInputNames({"s", "u", "f", "b"});
        g.ExportAddOutputNames({"ys", "yu", "yf", "yb"});
        g.Exportcreate_port_formatter("sufb", "sufb", {8, 8, 4, 1}, {0, 0, 4, 0}, {8, 8, 4, 1}, {0, 0, 4, 0}, 4, 4);
        std::vector<bool> ft(4, false);
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 4, {"s", "u", "f", "b"}, ft, false)) << host_.console();
        EXPECT_EQ(g.ExportGetTopLevelName(), "pass");
        struct Step {
            double s, u, f, b;
            double ys, yu, yf, yb;
        };
        const Step steps[] = {
            {-56, 200, 1.5, 1, -56, 200, 1.5, 1},
            {127, 255, -1.5, 0, 127, 255, -1.5, 0},
            {-128, 0, 0.03, 1, -128, 0, 0.0, 1},          // 0.48 truncated to 0
            {-1, 1, -0.0625, 0, -1, 1, -0.0625, 0},
            {300, 256 + 7, 7.9375, 3, 44, 7, 7.9375, 1},  // the nodes keep their widths
        };
        for (const Step& st : steps) {
            EXPECT_FALSE(g.ExportWriteInput(0, st.s));
            EXPECT_FALSE(g.ExportWriteInput(1, st.u));
            EXPECT_FALSE(g.ExportWriteInput(2, st.f));
            EXPECT_FALSE(g.ExportWriteInput(3, st.b));
            EXPECT_FALSE(g.ExportRun(0));
            EXPECT_EQ(g.ExportReadOutput(0), st.ys) << st.s;
            EXPECT_EQ(g.ExportReadOutput(1), st.yu) << st.u;
            EXPECT_EQ(g.ExportReadOutput(2), st.yf) << st.f;
            EXPECT_EQ(g.ExportReadOutput(3), st.yb) << st.b;
        }
        // Without a formatter the raw patterns cross unchanged.
        g.Exportdelete_port_formatter();
        EXPECT_EQ(g.Formatter(), nullptr);
        g.ExportWriteInput(0, -1);
        g.ExportWriteInput(2, 24);
        g.ExportRun(0);
        EXPECT_EQ(g.ExportReadOutput(0), 255.0);
        EXPECT_EQ(g.ExportReadOutput(2), 24.0);
        EXPECT_EQ(host_.console(), "");
    });
}

TEST_F(GatewayTest, RunZeroSettlesAndRunThreeClocksThreeTimes) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("counter", kCounterNetlist);
        ExportKetrelC_Gateway g;
        g.ExportAddOutputNames({"q"});
        std::vector<bool> ft;
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 0, {}, ft, true)) << host_.console();
        g.ExportRun(0);
        const double start = g.ExportReadOutput(0);
        g.ExportRun(0);
        EXPECT_EQ(g.ExportReadOutput(0), start);
        g.ExportRun(3);
        EXPECT_EQ(g.ExportReadOutput(0), start + 3);
        g.ExportRun(1);
        EXPECT_EQ(g.ExportReadOutput(0), start + 4);
    });
}

TEST_F(GatewayTest, IndicesAndNamesOutOfRange) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("pass", kPassNetlist);
        ExportKetrelC_Gateway g;
        // "nope" is not a design input: "u" and "f" answer to indices 1 and 2.
        g.ExportAddInputNames({"s", "nope", "u"});
        g.ExportAddInputNames({"f"});  // names accumulate
        g.ExportAddOutputNames({"yu", "missing", "yf"});
        std::vector<bool> ft(4, false);
        EXPECT_FALSE(g.ExportSetupModels(netlist, false, 4, {"s", "nope", "u", "f"}, ft, false));
        EXPECT_EQ(host_.console(), "Ostrel Fatal Error: pass: Unable to locate design input #1 named nope\n"
                                   "Ostrel Fatal Error: pass: Unable to locate design output named missing\n");
        EXPECT_TRUE(g.Context().ErrorFlag());
        host_.clearConsole();
        g.ExportWriteInput(1, 9);
        g.ExportWriteInput(2, 17);
        g.ExportRun(0);
        EXPECT_EQ(g.ExportReadOutput(0), 9.0);
        EXPECT_EQ(g.ExportReadOutput(1), 17.0);
        EXPECT_TRUE(g.ExportWriteInput(3, 1));
        EXPECT_TRUE(g.ExportWriteInput(-1, 1));
        EXPECT_EQ(g.ExportReadOutput(2), 0.0);
        sc_dt::sc_ufix wide(64, 64);
        wide = 0;
        wide.range(63, 32) = 0xFFFFFFFFu;
        g.ExportReadUnsignedWideOutput(wide, 7);
        EXPECT_EQ(wide.range(63, 32).to_uint64(), 0xFFFFFFFFu);
        EXPECT_EQ(host_.console(), "");
        EXPECT_FALSE(g.ExportRun(0));
        EXPECT_EQ(host_.console(), "Ostrel Fatal Error: pass: Passed an input index (3) that was out of bounds\n"
                                   "Ostrel Fatal Error: pass: Passed an input index (-1) that was out of bounds\n"
                                   "Ostrel Fatal Error: pass: Passed an output index (2) that was out of bounds\n"
                                   "Ostrel Fatal Error: pass: Passed an output index (7) that was out of bounds\n");
    });
}

// A database that is missing, outdated, garbage, cut short or unbuildable
// makes the set-up answer true with the load's or the build's own message,
// whether or not the feed-through analysis was asked for; with the analysis
// only the repeated second line for a missing file is left out, and the
// caller's flags stay as they were.
TEST_F(GatewayTest, SetupAnswersTrueWithTheMessageForUnusableDatabases) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("pass", kPassNetlist);
        std::string good;
        {
            std::ifstream in(netlist + ".simdb", std::ios::binary);
            good.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(good.size(), 64u);
        }
        auto write = [&](const std::string& vo, const std::string& bytes) {
            std::ofstream(vo + ".simdb", std::ios::binary) << bytes;
            return vo;
        };
        std::string outdatedBytes = good;
        outdatedBytes[4] = char(outdatedBytes[4] ^ 0x01);  // the format version word
        const std::string missing = (dir_ / "missing.vo").string();
        const std::string outdated = write((dir_ / "outdated.vo").string(), outdatedBytes);
        const std::string garbage = write((dir_ / "garbage.vo").string(), "this is not a database");
        const std::string cut = write((dir_ / "cut.vo").string(), good.substr(0, good.size() / 2));
        const std::string unbuildable = (dir_ / "bogus.vo").string();
        {
            KDB::Netlist db;
            db.NewNode("bogus");  // a node without an operator code
            db.Save(unbuildable + ".simdb");
        }
        // A database that builds with an internal error (a reduction gate whose
        // class the build chooses by one width parameter while the gate reads
        // another): the simulator is not the design.
        const std::string internal =
            Parsed("wide_or", "module wide_or (s, u, y);\ninput [39:0] s;\ninput u;\noutput y;\n"
                              "wire w;\nket_or g (.datain(s), .dataout(w));\n"
                              "defparam g.width = 40;\nassign y = w;\nendmodule\n");
        const std::string missingLine =
            "The simulation model is missing. The Vastcore block needs to be updated or refreshed.\n";
        const std::string outdatedLine =
            " The simulation model is missing or outdated. The Vastcore block needs to be updated or refreshed.\n";
        auto fatal = [](const std::string& name, const std::string& text) {
            return "Ostrel Fatal Error: " + name + ": " + text;
        };
        struct Case {
            std::string path;
            bool analysis;
            std::string console;  // how the console begins; empty: a fatal line of the build
        };
        const Case cases[] = {
            {missing, false, fatal("missing", missingLine) + fatal("missing", outdatedLine)},
            {missing, true, fatal("missing", missingLine)},
            {outdated, false, fatal("outdated", outdatedLine)},
            {outdated, true, fatal("outdated", outdatedLine)},
            {garbage, false, fatal("garbage", outdatedLine)},
            {garbage, true, fatal("garbage", outdatedLine)},
            {cut, false, kInternalLine + fatal("cut", outdatedLine)},
            {cut, true, kInternalLine + fatal("cut", outdatedLine)},
            {internal, false, kInternalLine},
            {internal, true, kInternalLine},
            {unbuildable, false, ""},
            {unbuildable, true, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + (c.analysis ? " with the analysis" : " without the analysis"));
            ExportKetrelC_Gateway g;
            std::vector<bool> ft(2, true);
            EXPECT_TRUE(g.ExportSetupModels(c.path, true, 2, {"s", "u"}, ft, c.analysis));
            EXPECT_TRUE(g.Context().ErrorFlag());
            EXPECT_EQ(ft, std::vector<bool>(2, true));
            if (c.console.empty()) {
                EXPECT_NE(host_.console().find("Ostrel Fatal Error: bogus: "), std::string::npos) << host_.console();
            } else {
                EXPECT_EQ(host_.console().substr(0, c.console.size()), c.console);
            }
            // The missing, outdated and garbage files load nothing, so nothing
            // more is printed; the cut file built what it loaded before the cut.
            if (c.path != cut && !c.console.empty()) {
                EXPECT_EQ(host_.console(), c.console);
            }
            host_.clearConsole();
        }
        // The intact database with the analysis loads and analyses: s and u pass
        // straight to outputs.
        ExportKetrelC_Gateway g;
        std::vector<bool> ft(2, false);
        EXPECT_FALSE(g.ExportSetupModels(netlist, true, 2, {"s", "u"}, ft, true));
        EXPECT_EQ(ft, std::vector<bool>(2, true));
        EXPECT_FALSE(g.Context().ErrorFlag());
    });
}

TEST_F(GatewayTest, FeedthroughFlagsAndSecondSetup) {
    ketrel_case::Isolated([&] {
        const std::string netlist = ParsedCopy("hand_datapath.vo");
        const std::vector<std::string> inputs = {"en", "a", "sel", "b"};
        ExportKetrelC_Gateway g;
        g.ExportAddInputNames(inputs);
        std::vector<bool> ft(4, true);
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 4, inputs, ft, false));
        EXPECT_EQ(ft, std::vector<bool>(4, true));  // untouched without the analysis
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 4, inputs, ft, true));
        // en only enables the register; a, sel and b reach "mixed" through gates.
        EXPECT_EQ(ft, (std::vector<bool>{false, true, true, true}));
        // The second set-up bound the names again from the same (accumulated)
        // list: four inputs, not eight.
        EXPECT_EQ(g.Context().NumBoundInputs(), 4u);
        // A vector shorter than the map is never written past.
        std::vector<bool> shortFt(2, false);
        EXPECT_FALSE(g.ExportSetupModels(netlist, false, 4, inputs, shortFt, true));
        EXPECT_EQ(shortFt, (std::vector<bool>{false, true}));
        EXPECT_NE(host_.console().find(kInternalLine), std::string::npos);
    });
}

TEST_F(GatewayTest, WideValuesBitForBit) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("pass", kPassNetlist);
        ExportKetrelC_Gateway g;
        g.ExportAddInputNames({"w33", "w40", "w64", "w100", "w128", "p", "q"});
        g.ExportAddOutputNames({"y33", "y40", "y64", "y100", "y128", "sum"});
        std::vector<bool> ft(7, false);
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 7, {}, ft, false)) << host_.console();
        std::mt19937_64 rng(125);
        const int widths[] = {33, 40, 64, 100, 128};
        for (int round = 0; round < 20; ++round) {
            for (int k = 0; k < 5; ++k) {
                const int w = widths[k];
                // A random pattern of w bits, built as text so that both types
                // receive exactly the same bits.
                std::string bits;
                for (int i = 0; i < w; ++i) bits += char('0' + (rng() & 1));
                if (round == 0) bits = std::string(size_t(w), '1');
                if (round == 1) bits = "1" + std::string(size_t(w - 1), '0');
                // Random bits above a lowest 32-bit word of zeros.
                if (round == 2) bits = bits.substr(0, size_t(w - 32)) + std::string(32, '0');
                sc_dt::sc_fix in(w, w);
                sc_dt::sc_ufix uin(w, w);
                for (int i = 0; i < w; ++i) {
                    in[i] = bits[size_t(w - 1 - i)] == '1';
                    uin[i] = bits[size_t(w - 1 - i)] == '1';
                }
                EXPECT_FALSE(g.ExportWriteWideInput(k, in));
                g.ExportRun(0);
                sc_dt::sc_fix out(w, w);
                g.ExportReadWideOutput(out, k);
                EXPECT_EQ(out.to_bin(), in.to_bin()) << w;
                EXPECT_FALSE(g.ExportWriteUnsignedWideInput(k, uin));
                g.ExportRun(0);
                sc_dt::sc_ufix uout(w, w);
                g.ExportReadUnsignedWideOutput(uout, k);
                EXPECT_EQ(uout.to_bin(), uin.to_bin()) << w;
                for (int i = 0; i < w; ++i)
                    ASSERT_EQ(bool(uout[i]), bits[size_t(w - 1 - i)] == '1') << w << " bit " << i;
            }
            // The 100-bit adder against GMP.
            mpz_class a, b;
            std::string ta, tb;
            for (int i = 0; i < 100; ++i) {
                ta += char('0' + (rng() & 1));
                tb += char('0' + (rng() & 1));
            }
            a.set_str(ta, 2);
            b.set_str(tb, 2);
            sc_dt::sc_ufix fa(100, 100), fb(100, 100);
            for (int i = 0; i < 100; ++i) {
                fa[i] = ta[size_t(99 - i)] == '1';
                fb[i] = tb[size_t(99 - i)] == '1';
            }
            g.ExportWriteUnsignedWideInput(5, fa);
            g.ExportWriteUnsignedWideInput(6, fb);
            g.ExportRun(0);
            sc_dt::sc_ufix sum(100, 100);
            g.ExportReadUnsignedWideOutput(sum, 5);
            const mpz_class expected = (a + b) % (mpz_class(1) << 100);
            std::string got;
            for (int i = 99; i >= 0; --i) got += sum[i] ? '1' : '0';
            EXPECT_EQ(mpz_class(got, 2), expected);
        }
        // A 40-bit output read into a 64-bit target leaves bits 40 to 63 alone.
        sc_dt::sc_fix in40(40, 40);
        in40.range(39, 0) = sc_dt::uint64(0x12'3456'789AULL);
        g.ExportWriteWideInput(1, in40);
        g.ExportRun(0);
        sc_dt::sc_fix target(64, 64);
        target.range(63, 40) = 0xABCDEFu;
        target.range(39, 0) = sc_dt::uint64(0);
        g.ExportReadWideOutput(target, 1);
        EXPECT_EQ(target.range(63, 40).to_uint64(), 0xABCDEFu);
        EXPECT_EQ(target.range(39, 0).to_uint64(), 0x12'3456'789AULL);
        // A target shorter than the output: SystemC's out-of-range report, and
        // the simulator state unchanged.
        sc_dt::sc_fix shortTarget(39, 39);
        EXPECT_THROW(g.ExportReadWideOutput(shortTarget, 1), sc_core::sc_report);
        sc_dt::sc_fix again(40, 40);
        g.ExportReadWideOutput(again, 1);
        EXPECT_EQ(again.range(39, 0).to_uint64(), 0x12'3456'789AULL);
        EXPECT_EQ(host_.console(), "");
    });
}

// Wide values of 1 to 128 bits, signed and unsigned, written in turn through
// one gateway, so that every write follows one of another width. GMP reads
// the bit text: the design input holds exactly those bits at its width, and
// the value read back has them too and stands for the number GMP gives them
// (two's complement for sc_fix). Values of another width than the port are
// cut or zero-extended to it.
TEST_F(GatewayTest, WideValuesOfEveryWidthInTurn) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("widths", kWidthsNetlist);
        const int widths[] = {128, 1, 65, 63, 100, 64};
        std::vector<std::string> ins, outs;
        for (int w : widths) {
            ins.push_back("i" + std::to_string(w));
            outs.push_back("o" + std::to_string(w));
        }
        ExportKetrelC_Gateway g;
        g.ExportAddInputNames(ins);
        g.ExportAddOutputNames(outs);
        std::vector<bool> ft(6, false);
        ASSERT_FALSE(g.ExportSetupModels(netlist, false, 6, {}, ft, false)) << host_.console();
        auto pending = [&](int k) -> const NUML_UINTEGER& {
            auto* node = dynamic_cast<Sim::Node_Perimeter_In*>(g.Context().GetManager()->FindNode(ins[size_t(k)]));
            EXPECT_NE(node, nullptr);
            return node->PendingValue();
        };
        // The words of a bit vector against a number, at the given width.
        auto holds = [](const NUML_UINTEGER& v, const mpz_class& x, int w) -> ::testing::AssertionResult {
            if (v.get_width() != w) return ::testing::AssertionFailure() << "width " << v.get_width();
            if (v.get_flags() != 0 || v.has_unknown()) return ::testing::AssertionFailure() << "unknown bits or flags";
            for (int c = 0; c < v.num_words(); ++c) {
                const mpz_class word = (x >> (32 * c)) & mpz_class(0xFFFFFFFFu);
                if (v.word(c) != word.get_ui())
                    return ::testing::AssertionFailure() << "word " << c << " " << v.word(c) << ", expected "
                                                         << word.get_ui();
            }
            return ::testing::AssertionSuccess();
        };
        std::mt19937_64 rng(1);
        auto random = [&rng](int w) {
            std::string r;
            for (int i = 0; i < w; ++i) r += char('0' + (rng() & 1));
            return r;
        };
        for (int pattern = 0; pattern < 8; ++pattern) {
            for (int k = 0; k < 6; ++k) {
                const int w = widths[k];
                // The bits, most significant first.
                std::string bits;
                switch (pattern) {
                case 0: bits = std::string(size_t(w), '1'); break;               // -1 when signed
                case 1: bits = "1" + std::string(size_t(w - 1), '0'); break;     // the most negative
                case 2: bits = std::string(size_t(w), '0'); break;
                case 3: bits = "0" + std::string(size_t(w - 1), '1'); break;     // the largest positive
                case 4:                                                          // a lowest word of zeros
                    bits = w > 32 ? "1" + random(w - 33) + std::string(32, '0') : random(w);
                    break;
                default: bits = random(w);
                }
                const mpz_class u(bits, 2);
                const mpz_class s = bits[0] == '1' ? u - (mpz_class(1) << w) : u;
                sc_dt::sc_fix in(w, w);
                sc_dt::sc_ufix uin(w, w);
                for (int i = 0; i < w; ++i) {
                    in[i] = bits[size_t(w - 1 - i)] == '1';
                    uin[i] = bits[size_t(w - 1 - i)] == '1';
                }
                ASSERT_EQ(in.to_string(sc_dt::SC_DEC), s.get_str()) << w;  // the text made the intended value

                EXPECT_FALSE(g.ExportWriteWideInput(k, in));
                EXPECT_TRUE(holds(pending(k), u, w)) << "signed " << bits;
                g.ExportRun(0);
                sc_dt::sc_fix out(w, w);
                g.ExportReadWideOutput(out, k);
                EXPECT_EQ(out.to_string(sc_dt::SC_DEC), s.get_str()) << bits;
                for (int i = 0; i < w; ++i) ASSERT_EQ(bool(out[i]), bits[size_t(w - 1 - i)] == '1') << bits << " " << i;

                EXPECT_FALSE(g.ExportWriteUnsignedWideInput(k, uin));
                EXPECT_TRUE(holds(pending(k), u, w)) << "unsigned " << bits;
                g.ExportRun(0);
                sc_dt::sc_ufix uout(w, w);
                g.ExportReadUnsignedWideOutput(uout, k);
                EXPECT_EQ(uout.to_string(sc_dt::SC_DEC), u.get_str()) << bits;
                // A second read of the same output gives the same value.
                sc_dt::sc_ufix again(w, w);
                g.ExportReadUnsignedWideOutput(again, k);
                EXPECT_EQ(again.to_string(sc_dt::SC_DEC), u.get_str()) << bits;
            }
        }
        // Values of another width: a 128-bit -1 into the 65-bit input keeps its
        // low 65 bits, a 1-bit -1 into the 100-bit input is zero-extended, and a
        // 64-bit value into the 1-bit input keeps bit 0.
        struct Other {
            int port, width;
            std::string bits;
        };
        const Other others[] = {{2, 128, std::string(128, '1')},
                                {4, 1, "1"},
                                {1, 64, std::string(63, '0') + "1"},
                                {0, 65, "1" + std::string(64, '0')}};
        for (const Other& o : others) {
            sc_dt::sc_fix in(o.width, o.width);
            for (int i = 0; i < o.width; ++i) in[i] = o.bits[size_t(o.width - 1 - i)] == '1';
            EXPECT_FALSE(g.ExportWriteWideInput(o.port, in));
            const int w = widths[o.port];
            EXPECT_TRUE(holds(pending(o.port), mpz_class(o.bits, 2) & ((mpz_class(1) << w) - 1), w))
                << w << "/" << o.width;
        }
        EXPECT_EQ(host_.console(), "");
    });
}

TEST_F(GatewayTest, MessagesCarryTheTopLevelNameAndDestructionDropsTheQueue) {
    ketrel_case::Isolated([&] {
        const std::string netlist = Parsed("fir", kCounterNetlist);
        ExportKetrelC_Gateway a;
        std::vector<bool> ft;
        ASSERT_FALSE(a.ExportSetupModels(netlist, false, 0, {}, ft, false));
        Sim::PostMessage(Sim::kWarning, "careful");
        a.ExportRun(0);
        EXPECT_EQ(host_.console(), "Ostrel Warning: fir: careful\n");
        EXPECT_FALSE(a.Context().ErrorFlag());
        Sim::PostMessage(Sim::kError, "broken");
        a.ExportRun(0);
        EXPECT_TRUE(a.Context().ErrorFlag());
        host_.clearConsole();
        a.ExportWriteInput(5, 1);  // queued by a
        {
            ExportKetrelC_Gateway b;
        }
        a.ExportRun(0);
        EXPECT_EQ(host_.console(), "");
        a.HelloWorld();
        EXPECT_EQ(host_.console(), "hello world!\n");
    });
}

// Sets an environment variable for the life of the scope and restores it.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : name_(name) {
        const char* saved = std::getenv(name);
        had_ = saved != nullptr;
        if (had_) saved_ = saved;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        if (had_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string saved_;
};

// One circuit (data/netlists/ipcore.vo: a multiply-add module over
// registered operands, a register chain, an adder from two design inputs
// straight to a design output and a reset) driven through the gateway as the
// IP-core block model drives it, and compared cycle for cycle with GHDL
// running the same circuit's hand-written VHDL on the same inputs. In a
// normal step the model writes the feed-through inputs, calls ExportRun(0),
// reads every output, writes the other inputs and calls ExportRun(0) and
// ExportRun(1); GHDL applies the step's inputs, samples the outputs and
// clocks once. The reset input is held in blocks of three cycles; the model
// applies such a block as a reset (the active level, ExportRun(0) and
// ExportRun(1) per cycle, the inactive level, ExportRun(0)), after which
// the registered outputs read 0.
TEST_F(GatewayTest, IpCoreDrivingAgreesWithGhdlCycleForCycle) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("rst", 1, Stimulus::Ones(0.1, 3, 0));
        ports.Input("a", 24, Stimulus::EdgeValues());
        ports.Input("b", 20);
        ports.Input("en", 1, Stimulus::Ones(0.8));
        ports.Input("x", 8);
        ports.Input("y", 8, Stimulus::EdgeValues());
        ports.Output("mac", 16, {});
        ports.Output("chain_q", 8, {});
        ports.Output("sum", 9, {});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/ipcore.vhd";
        const int cycles = 300;
        const std::string libraries = ostrel_test::buildDir() + "/vexl/bin64";
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
            ports, ostrel_test::testDataDir() + "/netlists/ipcore.vo", cycles, 125, libraries);
        ASSERT_TRUE(r.ghdl.ok()) << r.Summary() << r.ghdl.output;
        ASSERT_EQ(r.ghdlResponse.size(), size_t(cycles)) << r.Summary();
        ASSERT_EQ(r.stimulus.size(), size_t(cycles));

        // The gateway gives the build the install location's bin64 folder as the
        // model-library directory: an install root of <build>/vexl makes that
        // <build>/vexl/bin64.
        EnvironmentScope root("FABRIX_ROOTDIR_OVERRIDE", ostrel_test::buildDir() + "/vexl");
        const std::string netlist = ParsedCopy("ipcore.vo");
        const std::vector<std::string> inputs = {"rst", "a", "b", "en", "x", "y"};
        const std::vector<std::string> outputs = {"mac", "chain_q", "sum"};
        ExportKetrelC_Gateway g;
        g.ExportAddInputNames(inputs);
        g.ExportAddOutputNames(outputs);
        // mac is read as a signed number, the rest unsigned.
        g.Exportcreate_port_formatter("uuuuuu", "suu", {1, 24, 20, 1, 8, 8}, {0, 0, 0, 0, 0, 0}, {16, 8, 9}, {0, 0, 0},
                                      6, 3);
        std::vector<bool> ft(6, false);
        ASSERT_FALSE(g.ExportSetupModels(netlist, true, 6, inputs, ft, true)) << host_.console();
        // x and y reach sum through the adder alone; a, b and en only through
        // registers. The reset reaches mac through the multiply-add's clear, which
        // the library module does not declare as an asynchronous path, so it
        // counts as registered and is written in the update phase (it changes
        // only inside the reset blocks, which the model applies on their own).
        EXPECT_EQ(ft, (std::vector<bool>{false, false, false, false, true, true}));

        auto bits = [](const std::string& text) {
            EXPECT_EQ(text.find_first_not_of("01"), std::string::npos) << text;
            return std::stoull(text, nullptr, 2);
        };
        auto ghdlValue = [&](const std::string& text, bool isSigned) {
            const unsigned long long v = bits(text);
            const size_t w = text.size();
            return isSigned && (v >> (w - 1)) ? double(v) - std::ldexp(1.0, int(w)) : double(v);
        };
        long compared = 0;
        int resets = 0;
        for (int c = 0; c < cycles;) {
            const std::vector<std::string>& in = r.stimulus[size_t(c)];
            if (in[0] == "1") {
                int length = 0;
                while (c + length < cycles && r.stimulus[size_t(c + length)][0] == "1") ++length;
                EXPECT_EQ(length % 3, 0) << "cycle " << c;
                g.ExportWriteInput(0, 1);
                for (int k = 0; k < length; ++k) {
                    g.ExportRun(0);
                    g.ExportRun(1);
                }
                g.ExportWriteInput(0, 0);
                g.ExportRun(0);
                EXPECT_EQ(g.ExportReadOutput(0), 0.0) << "after the reset at cycle " << c;
                EXPECT_EQ(g.ExportReadOutput(1), 0.0) << "after the reset at cycle " << c;
                ++resets;
                c += length;
                continue;
            }
            for (size_t i = 0; i < inputs.size(); ++i)
                if (ft[i]) g.ExportWriteInput(int(i), double(bits(in[i])));
            g.ExportRun(0);
            for (size_t o = 0; o < outputs.size(); ++o) {
                EXPECT_EQ(g.ExportReadOutput(int(o)), ghdlValue(r.ghdlResponse[size_t(c)][o], o == 0))
                    << "cycle " << c << " output " << outputs[o];
                ++compared;
            }
            for (size_t i = 0; i < inputs.size(); ++i)
                if (!ft[i]) g.ExportWriteInput(int(i), double(bits(in[i])));
            g.ExportRun(0);
            g.ExportRun(1);
            ++c;
        }
        EXPECT_GE(resets, 3);
        EXPECT_GT(compared, long(cycles) * 3 / 2);
        EXPECT_EQ(host_.console(), "");
        // The simulator driven directly agreed with GHDL as well.
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

} // namespace gateway_test
