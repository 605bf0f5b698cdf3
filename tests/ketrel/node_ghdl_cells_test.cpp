// Every node class against a VHDL description of its cell written by hand
// (tests/ketrel/data/vhdl, one file per family), simulated by GHDL: each
// class in a small circuit of its own with a few configurations side by
// side, every input driven from a design input of its own over a seeded
// stimulus chosen to reach every branch of the class's Evaluate and
// ClockEdge. GHDL missing is a failure, not a skip.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "isolated_case.h"
#include "ketrel/sim_primitives.h"
#include "support/cosim.h"

using ketrel_cosim::Circuit;
using ketrel_cosim::Stimulus;

namespace {

using Numbers = std::map<std::string, long long>;

// One instance of a class: every input port gets a design input
// "u<k>_<port>" (stimulus from `stimuli`, uniform otherwise), every output a
// design output "u<k>_<port>_q".
void Instance(Circuit& c, const std::string& cls, Numbers numbers, std::map<std::string, Stimulus> stimuli = {},
              std::map<std::string, std::string> texts = {}) {
    // The port widths come from a node made with the same parameters.
    Sim::Manager scratch("widths");
    // The map must outlive the node's construction, because ParamSource gets only its address.
    // Numbers are cut to 32 bits here, and each text is passed as a pointer into `texts`, which
    // lives until Instance returns.
    std::map<std::string, KDB::ParamValue> params;
    for (const auto& [name, number] : numbers) params[name] = KDB::ParamValue(uint32_t(number));
    for (const auto& [name, text] : texts) params[name] = KDB::ParamValue(text.c_str());
    // The unary plus turns the lambda into a plain function pointer, which works only while it
    // captures nothing, so the map comes in as an argument. A null or unknown name returns false
    // and leaves `*v` untouched.
    auto lookup = +[](std::map<std::string, KDB::ParamValue>* p, const char* name, KDB::ParamValue* v) {
        auto found = name ? p->find(name) : p->end();
        if (found == p->end()) return false;
        *v = found->second;
        return true;
    };
    // The maker is called without a null check, so `cls` has to be a registered class name.
    // EveryPrimitiveClassHasACase checks that for the names in Cases.
    Sim::Node_Base* node = Sim::FindNodeMaker(cls)(scratch, "scratch", ParamSource(lookup, &params));
    // The index keeps the design names of several instances in one circuit apart: the ports of the
    // first two start with "u0_" and "u1_" when counting from zero.
    const int k = c.Add(cls, numbers, texts);
    const std::string prefix = "u" + std::to_string(k) + "_";
    // Design inputs are created in the order of `inputPorts`. The signed product test relies on
    // this when it finds the operands in the recorded stimulus by position.
    for (Sim::Port_Base* port : node->inputPorts) {
        auto s = stimuli.find(port->GetName());
        c.Connect(k, port->GetName(),
                  c.Input(prefix + port->GetName(), port->GetWidth(), s == stimuli.end() ? Stimulus::Any() : s->second));
    }
    // `portsByName` holds inputs as well as outputs, hence the filter.
    for (const auto& [name, port] : node->portsByName)
        if (!port->IsInput()) c.Output(prefix + name + "_q", port->GetWidth(), Circuit::Of(k, name));
}

// One parameter of the suite. `build` only adds instances to the circuit it is given, so making a
// list of cases simulates nothing.
struct CellCase {
    const char* cls;
    std::function<void(Circuit&)> build;
    // Some inputs carry unknown bits, which some outputs of 32 bits or more
    // must show.
    bool unknownBits = false;
};

// Asynchronous controls change in phases of their own, so that no two of them
// (nor a load and its data) change in one cycle.
std::map<std::string, Stimulus> RegisterStimuli(bool perBitEnable) {
    // The trailing pairs are a period of four cycles and a phase. Phases 0 to 3 are each used
    // once, so a new asynchronous input would need a longer period in all of them. `ena` has no
    // phase; with `perBitEnable` it takes uniform values, so its bits can differ from each other.
    return {{"ena", perBitEnable ? Stimulus::Any() : Stimulus::Ones(0.8)},
            {"preset", Stimulus::RareValue(0.3, 4, 0)},
            {"clear", Stimulus::RareValue(0.3, 4, 1)},
            {"aload", Stimulus::RareValue(0.3, 4, 2)},
            {"adata", Stimulus::Every(4, 3)}};
}

// Having static storage, it can be used in the builders below without being captured.
const Stimulus kEdges = Stimulus::EdgeValues();

// Called both to instantiate the suite and by the coverage test. Each class may appear in one
// entry only, because its name becomes the test's name and GoogleTest rejects duplicates; further
// configurations belong in the same builder.
std::vector<CellCase> Cases() {
    std::vector<CellCase> cases{
        {"Node_DFFE",
         [](Circuit& c) {
             // Even widths (8 and 70) get uniform enables, odd ones (1 and 33) get enables that
             // are mostly ones.
             for (int w : {1, 8, 33, 70}) Instance(c, "Node_DFFE", {{"width", w}}, RegisterStimuli(w % 2 == 0));
             // Data with unknown bits on both sides of the one-word limit.
             for (int w : {31, 32, 33, 64, 100}) {
                 // RegisterStimuli has no entry for `datain`, so the next line adds one; without
                 // it Instance would fall back to uniform values. These instances let the case
                 // meet its `unknownBits` demand.
                 std::map<std::string, Stimulus> s = RegisterStimuli(w % 2 == 0);
                 s["datain"] = Stimulus::PartlyUnknown(0.2);
                 Instance(c, "Node_DFFE", {{"width", w}}, s);
             }
         },
         true},
        {"Node_DFFE_Bit",
         [](Circuit& c) {
             // The two instances have the same parameters and differ only in how `ena` is driven.
             Instance(c, "Node_DFFE_Bit", {}, RegisterStimuli(false));
             Instance(c, "Node_DFFE_Bit", {}, RegisterStimuli(true));
         }},
        {"Node_Latch",
         [](Circuit& c) {
             // Data, enable, clear and preset each have their own phase of the four-cycle period,
             // so a change at the output can be traced to one input.
             for (int i = 0; i < 2; ++i)
                 Instance(c, "Node_Latch", {},
                          {{"datain", Stimulus::Every(4, 0)},
                           {"latch_enable", Stimulus::Ones(0.5, 4, 1)},
                           {"aclr", Stimulus::RareValue(0.25, 4, 2)},
                           {"apre", Stimulus::RareValue(0.25, 4, 3)}});
         }},
        {"Node_PdcShiftTaps",
         [](Circuit& c) {
             for (auto [t, d, w] : {std::tuple{1, 1, 8}, std::tuple{3, 2, 4}, std::tuple{2, 3, 40}})
                 Instance(c, "Node_PdcShiftTaps", {{"number_of_taps", t}, {"tap_distance", d}, {"width", w}},
                          {{"clken", Stimulus::Ones(0.75)}});
         }},
        {"Node_MuxSimple",
         [](Circuit& c) {
             for (int w : {1, 8, 40}) Instance(c, "Node_MuxSimple", {{"width", w}});
         }},
        {"Node_MuxSmall",
         [](Circuit& c) {
             // The classes whose names end in Small or `_Sm` get no width parameter above 32 in
             // this list, while their counterparts also get wider ones.
             for (int w : {4, 31}) Instance(c, "Node_MuxSmall", {{"width", w}});
         }},
        {"Node_Mux2to1",
         [](Circuit& c) {
             for (int w : {4, 40, 70}) Instance(c, "Node_Mux2to1", {{"width", w}});
         }},
        {"Node_BusMux2",
         [](Circuit& c) {
             // The output is narrower than one operand and wider than the other in every row, so
             // both cutting and extending occur: 8 and 4 bits into 6, or 3 and 70 bits into 64.
             for (auto [a, b, o] : {std::tuple{8, 4, 6}, std::tuple{40, 33, 36}, std::tuple{3, 70, 64}})
                 Instance(c, "Node_BusMux2", {{"width_a", a}, {"width_b", b}, {"width_o", o}});
         }},
        {"Node_Mux",
         [](Circuit& c) {
             // The bound lies a little past the last data bit, so wide selects also run out of
             // range: 16 data bits with a 6-bit select get values up to 19. It also keeps the
             // 40-bit select useful, since uniform values would practically never land on one of 5
             // data bits.
             for (auto [d, s] : {std::pair{16, 4}, std::pair{16, 6}, std::pair{40, 7}, std::pair{5, 40}})
                 Instance(c, "Node_Mux", {{"width_data", d}, {"width_select", s}},
                          {{"select", Stimulus::Under(uint64_t(d + 4))}});
         }},
        {"Node_Mux_Sm",
         [](Circuit& c) {
             // The select is uniform here and a quarter of its values are in range: 16 of 64 and
             // 32 of 128.
             for (auto [d, s] : {std::pair{16, 6}, std::pair{32, 7}})
                 Instance(c, "Node_Mux_Sm", {{"width_data", d}, {"width_select", s}});
         }},
        {"Node_Selector",
         [](Circuit& c) {
             for (auto [d, s] : {std::pair{4, 4}, std::pair{40, 40}, std::pair{64, 8}})
                 Instance(c, "Node_Selector", {{"width_data", d}, {"width_sel", s}},
                          {{"data", Stimulus::RareValue(0.6)}, {"mask", Stimulus::RareValue(0.6)}});
         }},
        {"Node_Selector_Sm",
         [](Circuit& c) {
             for (auto [d, s] : {std::pair{4, 4}, std::pair{32, 8}})
                 Instance(c, "Node_Selector_Sm", {{"width_data", d}, {"width_sel", s}},
                          {{"data", Stimulus::RareValue(0.6)}, {"mask", Stimulus::RareValue(0.6)}});
         }},
        {"Node_Decoder",
         [](Circuit& c) {
             // Three input bits give eight codes for four outputs, so codes 4 to 7 name no output;
             // two bits for four outputs match exactly, and six bits for 40 leave codes 40 to 63
             // over.
             for (auto [i, o] : {std::pair{3, 4}, std::pair{2, 4}, std::pair{6, 40}})
                 Instance(c, "Node_Decoder", {{"width_i", i}, {"width_o", o}});
         }},
        {"Node_MuxConc",
         [](Circuit& c) {
             // Three words with two select bits leave select value 3 without a word; four words
             // use every value.
             for (auto [w, n, s] : {std::tuple{8, 3, 2}, std::tuple{32, 3, 2}, std::tuple{5, 4, 2}})
                 Instance(c, "Node_MuxConc", {{"lpm_width", w}, {"lpm_size", n}, {"lpm_widths", s}});
         }},
        {"Node_MuxPiped",
         [](Circuit& c) {
             for (auto [w, n, s, p] : {std::tuple{8, 3, 2, 2}, std::tuple{33, 2, 1, 1}, std::tuple{4, 4, 2, 3}})
                 Instance(c, "Node_MuxPiped", {{"lpm_width", w}, {"lpm_size", n}, {"lpm_widths", s}, {"lpm_pipeline", p}},
                          {{"aclr", Stimulus::RareValue(0.1)}, {"clken", Stimulus::Ones(0.8)}});
         }},
        {"Node_CombOr",
         [](Circuit& c) {
             // Edge values matter for the wide reductions: 70 uniform bits are practically never
             // all zero, so an OR would read 1 in every cycle, and an AND would likewise read 0.
             for (int w : {1, 3, 32, 70}) Instance(c, "Node_CombOr", {{"width", w}}, {{"datain", kEdges}});
         }},
        {"Node_CombAnd",
         [](Circuit& c) {
             for (int w : {1, 3, 32, 70}) Instance(c, "Node_CombAnd", {{"width", w}}, {{"datain", kEdges}});
         }},
        {"Node_CombXor",
         [](Circuit& c) {
             for (int w : {1, 5, 32, 70}) Instance(c, "Node_CombXor", {{"width", w}}, {{"datain", kEdges}});
         }},
        {"Node_CombOr_Sm",
         [](Circuit& c) {
             for (int w : {2, 32}) Instance(c, "Node_CombOr_Sm", {{"width", w}}, {{"datain", kEdges}});
         }},
        {"Node_CombAnd_Sm",
         [](Circuit& c) {
             // The width parameter is `width_datain` here and in Node_CombXor_Sm, but `width` in
             // Node_CombOr_Sm.
             for (int w : {2, 7, 32}) Instance(c, "Node_CombAnd_Sm", {{"width_datain", w}}, {{"datain", kEdges}});
         }},
        {"Node_CombXor_Sm",
         [](Circuit& c) {
             for (int w : {2, 7, 32}) Instance(c, "Node_CombXor_Sm", {{"width_datain", w}}, {{"datain", kEdges}});
         }},
        {"Node_BufTri",
         [](Circuit& c) {
             for (int w : {8, 40}) Instance(c, "Node_BufTri", {{"width", w}});
         }},
        {"Node_BufDrn",
         [](Circuit& c) {
             for (int w : {8, 32, 40}) Instance(c, "Node_BufDrn", {{"width", w}}, {{"datain", Stimulus::RareValue(0.5)}});
         }},
    };
    // Arithmetic: operands of edge values.
    const std::map<std::string, Stimulus> operands{{"dataa", kEdges}, {"datab", kEdges}};
    // The inner lambda copies `cls`, `widths` and `operands` because it runs after Cases has
    // returned, when references to these locals would dangle. The outer one may capture by
    // reference, as it is called only inside Cases.
    auto arith = [&](const char* cls, std::vector<std::tuple<int, int, int>> widths) {
        cases.push_back({cls, [cls, widths, operands](Circuit& c) {
                             for (auto [a, b, o] : widths)
                                 Instance(c, cls, {{"width_a", a}, {"width_b", b}, {"width_o", o}}, operands);
                         }});
    };
    // Equal widths drop the carry and one more bit keeps it: 255 + 1 gives 0 in 8 bits and 256 in
    // 9. The last row keeps just the lowest bit of a 70-bit sum.
    const std::vector<std::tuple<int, int, int>> adders{{8, 8, 8}, {5, 7, 9}, {8, 8, 9}, {40, 33, 35}, {64, 64, 64}, {3, 70, 1}};
    arith("Node_UnsnAdd", adders);
    arith("Node_SignAdd", adders);
    arith("Node_UnsnAdd_Sm", {{8, 8, 8}, {16, 20, 31}});
    arith("Node_UnsnAddSub", {{8, 8, 8}, {32, 32, 32}, {4, 40, 36}, {70, 3, 9}});
    arith("Node_SignAddSub", {{8, 8, 8}, {32, 32, 32}, {4, 40, 36}, {70, 3, 9}});
    // The outputs are as wide as the full product (4 + 4 = 8, 33 + 40 = 73), wider (12) and
    // narrower (5 bits of a 16-bit product).
    arith("Node_UnsnMul", {{4, 4, 8}, {4, 4, 12}, {20, 20, 40}, {33, 40, 73}, {8, 8, 5}});
    arith("Node_SignMul", {{4, 4, 8}, {4, 4, 12}, {20, 20, 40}, {33, 40, 73}, {8, 8, 5}});
    // Edge values include zero, so zero divisors occur too. The 32-bit output of the last row has
    // room for 128, the quotient of -128 and -1, which 8 signed bits cannot hold.
    const std::vector<std::tuple<int, int, int>> dividers{{8, 4, 8}, {16, 8, 12}, {40, 33, 40}, {70, 40, 64}, {8, 8, 32}};
    arith("Node_UnsnDiv", dividers);
    arith("Node_SignDiv", dividers);
    arith("Node_UnsnMod", dividers);
    arith("Node_SignMod", dividers);
    // The edge values include the most negative one, whose magnitude does not fit the signed
    // width: -8 in 4 bits.
    cases.push_back({"Node_Abs", [](Circuit& c) {
                         for (int w : {1, 4, 33, 64}) Instance(c, "Node_Abs", {{"lpm_width", w}}, {{"data", kEdges}});
                     }});
    // Shifts, rotations, comparisons.
    auto shifter = [&](const char* cls) {
        // The amount stays below the larger width plus 3, so shifts past the whole word occur
        // often: for 8 bits in and out it reaches 10. In the row with a 3-bit amount the port
        // itself stops at 7.
        cases.push_back({cls, [cls](Circuit& c) {
                             for (auto [i, n, o, f] : {std::tuple{8, 4, 8, 0}, std::tuple{8, 4, 8, 1}, std::tuple{4, 3, 8, 1},
                                                       std::tuple{40, 6, 36, 0}, std::tuple{12, 5, 40, 2}})
                                 Instance(c, cls, {{"width_in", i}, {"width_amount", n}, {"width_out", o}, {"fill", f}},
                                          {{"amount", Stimulus::Under(uint64_t(std::max(i, o) + 3))}});
                         }});
    };
    shifter("Node_SHL");
    shifter("Node_SHR");
    for (const char* cls : {"Node_ROL", "Node_ROR"})
        cases.push_back({cls, [cls](Circuit& c) {
                             // Amounts are uniform and go beyond a full turn: 4 bits reach 15 on
                             // an 8-bit word, and 7 bits reach 127 on a 40-bit one, more than
                             // three turns.
                             for (auto [i, n, o] : {std::tuple{8, 4, 8}, std::tuple{40, 7, 40}, std::tuple{5, 40, 9}})
                                 Instance(c, cls, {{"width_in", i}, {"width_amount", n}, {"width_out", o}});
                         }});
    for (const char* cls : {"Node_UnsnCmpLE", "Node_SignCmpLE"})
        cases.push_back({cls, [cls, operands](Circuit& c) {
                             // Unequal widths show how the shorter operand is extended: eight ones
                             // against 40 bits count as 255 unsigned but as -1 signed.
                             for (auto [a, b] : {std::pair{4, 4}, std::pair{8, 40}, std::pair{40, 40}})
                                 Instance(c, cls, {{"width_a", a}, {"width_b", b}}, operands);
                         }});
    cases.push_back({"Node_LpmCompare", [operands](Circuit& c) {
                         // A copy is needed because the captured map is const inside the lambda.
                         auto s = operands;
                         s["aclr"] = Stimulus::RareValue(0.1);
                         // Width 4 appears in both representations because the same bits order
                         // differently: 1000 is -8 when signed and 8 when unsigned.
                         for (auto [w, repr] : {std::pair{4, "SIGNED"}, std::pair{4, "UNSIGNED"}, std::pair{40, "SIGNED"},
                                                std::pair{70, "UNSIGNED"}})
                             Instance(c, "Node_LpmCompare", {{"lpm_width", w}}, s, {{"lpm_representation", repr}});
                     }});
    cases.push_back({"Node_LpmComparePiped", [operands](Circuit& c) {
                         auto s = operands;
                         s["aclr"] = Stimulus::RareValue(0.1);
                         s["clken"] = Stimulus::Ones(0.8);
                         for (auto [w, repr, p] : {std::tuple{8, "SIGNED", 2}, std::tuple{40, "UNSIGNED", 1},
                                                   std::tuple{5, "SIGNED", 3}})
                             Instance(c, "Node_LpmComparePiped", {{"lpm_width", w}, {"lpm_pipeline", p}}, s,
                                      {{"lpm_representation", repr}});
                     }});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the class name for a parameter
// instead of its raw bytes.
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.cls; }

class CellAgainstGhdl : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellAgainstGhdl, AgreesOnEveryKnownBit) {
    ketrel_case::Isolated([&] {
        Circuit circuit;
        GetParam().build(circuit);
        // 80 cycles, with a seed derived from the number of instances: reruns repeat the same
        // stimulus, but adding an instance to a builder changes it for the whole case.
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(circuit, 80, 1000 + circuit.cells.size());
        EXPECT_TRUE(r.Passed()) << r.Summary();
        // Only known bits are compared, so a run whose outputs were all unknown would otherwise
        // have nothing to disagree on.
        EXPECT_GT(r.comparedBits, 0);
        if (GetParam().unknownBits) {
            EXPECT_GT(r.unknownBits, 0) << r.Summary();
        }
    });
}

// The class name serves as the test name suffix, so a single class can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(EveryClass, CellAgainstGhdl, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.cls); });

// Signed products into outputs as wide as A + B bits and wider carry the
// product's value, sign-extended, as numeric_std resizes it: a table of
// widths from 4 x 4 -> 16 (the schedule's one-word instruction), through the
// 64-bit products of narrow inputs, to 2 x 300 -> 512, on operands of edge
// values (zero, -1, the most negative and most positive values, one bit
// cleared) and seeded random ones, on both evaluation paths (beside them one
// output narrower than the product, which keeps its low bits). Each row must
// meet a negative times a positive product, whose bits above A + B - 1 are
// all ones, and the most negative value as an operand.
TEST(SignedProductAgainstGhdl, AWiderOutputCarriesTheSignExtendedProduct) {
    ketrel_case::Isolated([&] {
        // The order of the rows matters: row n becomes instance n, and the checks below find its
        // ports by that position.
        const std::tuple<int, int, int> widths[] = {{4, 4, 16},   {3, 5, 9},     {7, 9, 31},     {8, 8, 32},
                                                    {16, 15, 40}, {20, 20, 64},  {31, 33, 100},  {33, 40, 128},
                                                    {64, 64, 200}, {100, 28, 256}, {2, 300, 512}, {8, 8, 12}};
        const std::map<std::string, Stimulus> operands{{"dataa", Stimulus::EdgeValues()},
                                                       {"datab", Stimulus::EdgeValues()}};
        Circuit c;
        for (auto [a, b, o] : widths) Instance(c, "Node_SignMul", {{"width_a", a}, {"width_b", b}, {"width_o", o}}, operands);
        for (bool instructions : {true, false}) {
            SCOPED_TRACE(instructions ? "instructions" : "Evaluate");
            // The graph is moved into Cosimulate, so each evaluation path needs a new one. Circuit
            // and seed stay the same, which gives both paths the same operands.
            ketrel_cosim::Graph graph = ketrel_cosim::Build(c);
            graph.manager->UseInstructions(instructions);
            const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, std::move(graph), 150, 167);
            // A fatal assertion leaves only the enclosing lambda, here before the recorded values
            // are indexed.
            ASSERT_TRUE(r.Passed()) << r.Summary();
            // The bits of every output row were compared whole, every cycle.
            long bits = 0;
            // The widths add up to 1400 bits, so 150 cycles must compare 210000. Equality also
            // shows that no output bit was unknown in any cycle.
            for (auto [a, b, o] : widths) bits += o;
            EXPECT_EQ(r.comparedBits, 150 * bits);
            for (size_t row = 0; row < std::size(widths); ++row) {
                const auto [a, b, o] = widths[row];
                SCOPED_TRACE(std::to_string(a) + " x " + std::to_string(b) + " -> " + std::to_string(o));
                int mixedSigns = 0, mostNegative = 0;
                for (size_t cycle = 0; cycle < r.simulated.size(); ++cycle) {
                    // Each instance adds two design inputs, `dataa` then `datab`, and one output,
                    // hence 2 * row, 2 * row + 1 and row. The strings start with the most
                    // significant bit, so `x[0]` is the sign.
                    const std::string& x = r.stimulus[cycle][2 * row];
                    const std::string& y = r.stimulus[cycle][2 * row + 1];
                    const std::string& product = r.simulated[cycle][row];
                    ASSERT_EQ(product.size(), size_t(o));
                    // Zero has to be excluded because 0 times -1 has differing sign bits but a
                    // product without any ones.
                    const bool zero = x.find('1') == std::string::npos || y.find('1') == std::string::npos;
                    if (!zero && x[0] != y[0] && o >= a + b) {
                        // For 4 x 4 -> 16 the check covers 16 - 8 + 1 = 9 leading characters: -8 *
                        // 7 = -56 is 1111111111001000, which starts with ten ones.
                        ++mixedSigns;
                        // Bits O - 1 down to A + B - 1 (first characters) are ones.
                        EXPECT_EQ(product.substr(0, size_t(o - a - b + 1)), std::string(size_t(o - a - b + 1), '1'))
                            << x << " * " << y << " -> " << product;
                    }
                    // Counts cycles in which `dataa` is a one followed by zeros, such as 1000 for
                    // 4 bits. Random values would practically never give this at 100 bits, so it
                    // depends on the edge values.
                    mostNegative += x == "1" + std::string(size_t(a - 1), '0');
                }
                // The 8 x 8 -> 12 row never counts mixed signs, as its output has no bits above
                // the product.
                if (o >= a + b) {
                    EXPECT_GT(mixedSigns, 0);
                }
                EXPECT_GT(mostNegative, 0);
            }
        }
    });
}

TEST(CellAgainstGhdlCoverage, EveryPrimitiveClassHasACase) {
    ketrel_case::Isolated([&] {
        std::set<std::string> classes;
        for (const CellCase& c : Cases()) classes.insert(c.cls);
        // The count is written by hand and has to change whenever a class joins or leaves Cases.
        // The set ignores repeated names, so a duplicate entry does not make up for a dropped
        // class.
        EXPECT_EQ(classes.size(), 43u);
        for (const std::string& cls : classes) EXPECT_NE(Sim::FindNodeMaker(cls), nullptr) << cls;
    });
}

} // namespace
