// Configuration of the node models: for every class, the parameters read (in
// order, presets, the later name winning), the ports made with their widths
// and default sources (and what an unconnected input reads), the messages of
// the small variants at their exact thresholds and of the word multiplexers
// and pipelined comparator, and the width check that keeps a bad parameter
// from building a port outside 1 .. 65536 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;

namespace {

struct ConfigRow {
    const char* cls;
    ParamMap params;
    std::vector<std::string> asked;    // names asked, in order
    std::vector<std::string> inputs;   // "name:width:default", in creation order
    std::vector<std::string> outputs;  // "name:width", sorted by name
    std::vector<std::string> messages;
};

const char* kLimit = "outside 1 to 65536 bits; the port is built 1 bit wide.";

std::string WidthMessage(const std::string& param, long long width) {
    return "4:Node 'cell': parameter '" + param + "' gives the width " + std::to_string(width) + ", " + kLimit;
}

using V = std::vector<std::string>;
const V kAdderNames{"width", "width", "width", "width_a", "width_b", "width_o"};
const V kShiftNames{"width", "width", "width", "width_in", "width_amount", "width_out", "fill"};
const V kRotateNames{"width", "width", "width", "width_in", "width_amount", "width_out"};
const V kTapsNames{"number_of_taps", "tap_distance", "width", "power_up_state", "lpm_type", "lpm_hint",
                   "intended_device_family"};
const V kWordMuxNames{"lpm_width", "lpm_size", "lpm_widths", "lpm_pipeline"};
const V kRegisterInputs(int w) {
    const std::string n = std::to_string(w);
    return {"datain:" + n + ":unused", "adata:" + n + ":zero", "preset:" + n + ":zero", "clear:" + n + ":zero",
            "aload:" + n + ":zero",    "ena:" + n + ":one",    "sclr:" + n + ":zero",   "sload:" + n + ":zero"};
}
V Flags() { return {"aeb:1", "agb:1", "ageb:1", "alb:1", "aleb:1", "aneb:1"}; }

std::vector<ConfigRow> Rows() {
    std::vector<ConfigRow> rows{
        // Registers, latch, shift register.
        {"Node_DFFE", {}, {"width", "array_width"}, kRegisterInputs(1), {"dataout:1"}, {}},
        {"Node_DFFE", {{"width", 8}, {"array_width", 40}}, {"width", "array_width"}, kRegisterInputs(40),
         {"dataout:40"}, {}},
        {"Node_DFFE", {{"width", 12}}, {"width", "array_width"}, kRegisterInputs(12), {"dataout:12"}, {}},
        {"Node_DFFE_Bit", {{"width", 8}}, {}, kRegisterInputs(1), {"dataout:1"}, {}},
        {"Node_Latch", {}, {}, {"datain:1:unused", "latch_enable:1:unused", "aclr:1:unused", "apre:1:unused"},
         {"dataout:1"}, {}},
        {"Node_PdcShiftTaps", {}, kTapsNames, {"shiftin:8:unused", "clken:1:one", "aclr:1:zero"},
         {"shiftout:8", "taps:32"}, {}},
        {"Node_PdcShiftTaps", {{"width", 5}, {"number_of_taps", 3}, {"tap_distance", 2}}, kTapsNames,
         {"shiftin:5:unused", "clken:1:one", "aclr:1:zero"}, {"shiftout:5", "taps:15"}, {}},
        // Multiplexers, selectors, decoder.
        {"Node_MuxSimple", {}, {"width", "data_width"}, {"dataa:1:unused", "datab:1:unused", "outputselect:1:unused"},
         {"dataout:1"}, {}},
        {"Node_MuxSimple", {{"width", 4}, {"data_width", 40}}, {"width", "data_width"},
         {"dataa:40:unused", "datab:40:unused", "outputselect:1:unused"}, {"dataout:40"}, {}},
        {"Node_MuxSmall", {{"width", 6}}, {"width", "array_width"},
         {"dataa:6:unused", "datab:6:unused", "outputselect:6:unused"}, {"dataout:6"}, {}},
        {"Node_Mux2to1", {{"width", 6}, {"array_width", 70}}, {"width", "array_width"},
         {"dataa:70:unused", "datab:70:unused", "outputselect:70:unused"}, {"dataout:70"}, {}},
        {"Node_Mux", {}, {"width", "width", "width_data", "width_select"}, {"datain:6:unused", "select:6:unused"},
         {"dataout:1"}, {}},
        {"Node_Mux", {{"width", 16}, {"width_select", 4}}, {"width", "width", "width_data", "width_select"},
         {"datain:16:unused", "select:4:unused"}, {"dataout:1"}, {}},
        {"Node_Mux_Sm", {{"width_data", 32}}, {"width", "width", "width_data", "width_select"},
         {"datain:32:unused", "select:6:unused"}, {"dataout:1"}, {}},
        {"Node_Mux_Sm", {{"width_data", 33}}, {"width", "width", "width_data", "width_select"},
         {"datain:33:unused", "select:6:unused"}, {"dataout:1"}, {"5:Small Node_Mux configured above bitwidth limit"}},
        {"Node_BusMux2", {{"width", 10}, {"width_b", 3}}, kAdderNames,
         {"dataa:10:unused", "datab:3:unused", "select:1:unused"}, {"dataout:10"}, {}},
        {"Node_Selector", {}, {"width_sel", "width_data"}, {"data:6:unused", "mask:6:unused"}, {"out:1"}, {}},
        {"Node_Selector", {{"width_sel", 9}}, {"width_sel", "width_data"}, {"data:9:unused", "mask:9:unused"},
         {"out:1"}, {}},
        {"Node_Selector", {{"width_sel", 9}, {"width_data", 3}}, {"width_sel", "width_data"},
         {"data:3:unused", "mask:9:unused"}, {"out:1"}, {}},
        {"Node_Selector_Sm", {{"width_sel", 4}, {"width_data", 32}}, {"width_sel", "width_data"},
         {"data:32:unused", "mask:4:unused"}, {"out:1"}, {}},
        {"Node_Selector_Sm", {{"width_sel", 40}, {"width_data", 33}}, {"width_sel", "width_data"},
         {"data:33:unused", "mask:40:unused"}, {"out:1"}, {"5:Small Selector configured beyond bitwidth limits"}},
        {"Node_Selector_Sm", {{"width_sel", 40}, {"width_data", 8}}, {"width_sel", "width_data"},
         {"data:8:unused", "mask:40:unused"}, {"out:1"}, {}},
        {"Node_Decoder", {}, {"width", "width", "width_i", "width_o"}, {"datain:1:unused"}, {"dataout:2"}, {}},
        {"Node_Decoder", {{"width", 3}}, {"width", "width", "width_i", "width_o"}, {"datain:3:unused"},
         {"dataout:3"}, {}},
        {"Node_Decoder", {{"width", 3}, {"width_i", 2}, {"width_o", 4}}, {"width", "width", "width_i", "width_o"},
         {"datain:2:unused"}, {"dataout:4"}, {}},
        {"Node_MuxConc", {}, kWordMuxNames, {"data:2:unused", "sel:1:unused", "aclr:1:unused", "clken:1:unused"},
         {"result:1"}, {}},
        {"Node_MuxConc", {{"lpm_width", 8}, {"lpm_size", 3}, {"lpm_widths", 2}, {"lpm_pipeline", 1}}, kWordMuxNames,
         {"data:24:unused", "sel:2:unused", "aclr:1:unused", "clken:1:unused"}, {"result:8"},
         {"4:Concurrent lpm_mux model given invalid pipeline depth"}},
        {"Node_MuxPiped", {{"lpm_width", 8}, {"lpm_size", 3}, {"lpm_widths", 2}, {"lpm_pipeline", 2}}, kWordMuxNames,
         {"data:24:unused", "sel:2:unused", "aclr:1:zero", "clken:1:one"}, {"result:8"}, {}},
        {"Node_MuxPiped", {{"lpm_width", 8}}, kWordMuxNames,
         {"data:16:unused", "sel:1:unused", "aclr:1:zero", "clken:1:one"}, {"result:8"},
         {"4:Pipelined lpm_mux model given invalid pipeline depth"}},
        // Reduction gates and buffers.
        {"Node_CombOr", {}, {"width", "width_datain"}, {"datain:2:unused"}, {"dataout:1"}, {}},
        {"Node_CombAnd", {{"width", 5}, {"width_datain", 40}}, {"width", "width_datain"}, {"datain:40:unused"},
         {"dataout:1"}, {}},
        {"Node_CombXor", {{"width", 5}}, {"width", "width_datain"}, {"datain:5:unused"}, {"dataout:1"}, {}},
        {"Node_CombOr_Sm", {{"width", 32}}, {"width", "width_datain"}, {"datain:32:unused"}, {"dataout:1"}, {}},
        {"Node_CombOr_Sm", {{"width", 33}}, {"width", "width_datain"}, {"datain:33:unused"}, {"dataout:1"},
         {"5:Small CombOr config exceeded size limits"}},
        {"Node_CombAnd_Sm", {{"width", 7}}, {"width_datain"}, {"datain:2:unused"}, {"dataout:1"}, {}},
        {"Node_CombAnd_Sm", {{"width_datain", 32}}, {"width_datain"}, {"datain:32:unused"}, {"dataout:1"}, {}},
        {"Node_CombAnd_Sm", {{"width_datain", 33}}, {"width_datain"}, {"datain:33:unused"}, {"dataout:1"},
         {"5:Small CombAnd config exceeded size limits"}},
        {"Node_CombXor_Sm", {{"width_datain", 32}}, {"width", "width_datain"}, {"datain:32:unused"}, {"dataout:1"},
         {}},
        {"Node_CombXor_Sm", {{"width", 33}}, {"width", "width_datain"}, {"datain:33:unused"}, {"dataout:1"},
         {"5:Small CombXor config exceeded size limits"}},
        {"Node_BufTri", {}, {"width"}, {"datain:1:unused", "enable:1:unused"}, {"dataout:1"}, {}},
        {"Node_BufDrn", {{"width", 48}}, {"width"}, {"datain:48:unused"}, {"dataout:48"}, {}},
        // Arithmetic.
        {"Node_UnsnAdd", {}, kAdderNames, {"dataa:1:unused", "datab:1:unused", "cin:1:unused"},
         {"cout:1", "dataout:1"}, {}},
        {"Node_SignAdd", {{"width", 8}, {"width_o", 9}}, kAdderNames, {"dataa:8:unused", "datab:8:unused", "cin:1:unused"},
         {"cout:1", "dataout:9"}, {}},
        {"Node_UnsnAdd_Sm", {{"width", 31}}, kAdderNames, {"dataa:31:unused", "datab:31:unused", "cin:1:unused"},
         {"cout:1", "dataout:31"}, {}},
        {"Node_UnsnAdd_Sm", {{"width", 8}, {"width_o", 32}}, kAdderNames,
         {"dataa:8:unused", "datab:8:unused", "cin:1:unused"}, {"cout:1", "dataout:32"},
         {"5:Small UnsnAdd configured with bitwidth beyond limits"}},
        {"Node_UnsnAddSub", {}, kAdderNames, {"dataa:32:unused", "datab:32:unused", "flag:1:unused"},
         {"dataout:32"}, {}},
        {"Node_SignAddSub", {{"width_a", 4}, {"width_o", 9}}, kAdderNames,
         {"dataa:4:unused", "datab:32:unused", "flag:1:unused"}, {"dataout:9"}, {}},
        {"Node_UnsnMul", {}, kAdderNames, {"dataa:1:unused", "datab:1:unused"}, {"dataout:1"}, {}},
        {"Node_SignMul", {{"width_a", 4}, {"width_b", 5}}, kAdderNames, {"dataa:4:unused", "datab:5:unused"},
         {"dataout:1"}, {}},
        {"Node_UnsnDiv", {}, kAdderNames, {"dataa:6:unused", "datab:6:unused"}, {"dataout:6"}, {}},
        {"Node_SignDiv", {{"width", 40}}, kAdderNames, {"dataa:40:unused", "datab:40:unused"}, {"dataout:40"}, {}},
        {"Node_UnsnMod", {{"width_b", 3}}, kAdderNames, {"dataa:6:unused", "datab:3:unused"}, {"dataout:6"}, {}},
        {"Node_SignMod", {{"width_o", 70}}, kAdderNames, {"dataa:6:unused", "datab:6:unused"}, {"dataout:70"}, {}},
        {"Node_Abs", {}, {"lpm_width"}, {"data:1:unused"}, {"overflow:1", "result:1"}, {}},
        {"Node_Abs", {{"lpm_width", 12}, {"width", 3}}, {"lpm_width"}, {"data:12:unused"}, {"overflow:1", "result:12"},
         {}},
        // Shifts, rotations, comparisons.
        {"Node_SHL", {}, kShiftNames, {"datain:6:unused", "amount:6:unused", "fill:1:unused"}, {"dataout:6"}, {}},
        {"Node_SHR", {{"width", 8}, {"width_in", 4}, {"fill", 1}}, kShiftNames,
         {"datain:4:unused", "amount:8:unused", "fill:1:unused"}, {"dataout:8"}, {}},
        {"Node_ROL", {}, kRotateNames, {"datain:6:unused", "amount:6:unused"}, {"dataout:6"}, {}},
        {"Node_ROR", {{"width_in", 40}, {"width_amount", 3}}, kRotateNames, {"datain:40:unused", "amount:3:unused"},
         {"dataout:6"}, {}},
        {"Node_UnsnCmpLE", {}, {"width", "width", "width_a", "width_b"},
         {"dataa:6:unused", "datab:6:unused", "equ_ok:1:unused"}, {"out:1"}, {}},
        {"Node_SignCmpLE", {{"width", 4}, {"width_b", 8}}, {"width", "width", "width_a", "width_b"},
         {"dataa:4:unused", "datab:8:unused", "equ_ok:1:unused"}, {"out:1"}, {}},
        {"Node_LpmCompare", {}, {"lpm_width", "lpm_representation"},
         {"dataa:1:unused", "datab:1:unused", "aclr:1:zero", "clken:1:one"}, Flags(), {}},
        {"Node_LpmComparePiped", {{"lpm_width", 40}}, {"lpm_width", "lpm_pipeline", "lpm_representation"},
         {"dataa:40:unused", "datab:40:unused", "aclr:1:zero", "clken:1:one"}, Flags(), {}},
        {"Node_LpmComparePiped", {{"lpm_pipeline", 0}}, {"lpm_width", "lpm_pipeline", "lpm_representation"},
         {"dataa:1:unused", "datab:1:unused", "aclr:1:zero", "clken:1:one"}, Flags(),
         {"4:Pipelined LpmCompare model given invalid pipeline depth"}},
    };
    return rows;
}

// What an unconnected input of the width reads from its default source.
::testing::AssertionResult ReadsItsDefault(Sim::Port_Base* port, const std::string& source) {
    const int w = port->GetWidth();
    const NUML_UINTEGER v = port->GetValue();
    if (source == "zero" && v == 0u) return ::testing::AssertionSuccess();
    if (source == "one" && v == ~NUML_UINTEGER(0u, w)) return ::testing::AssertionSuccess();
    if (source == "unused" && w < 32 && v == 0u) return ::testing::AssertionSuccess();
    if (source == "unused" && w >= 32 && v.is_undefined() && v.unknown_word(0) == 0xFFFFFFFFu &&
        v.unknown_word(1) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << port->GetName() << " of width " << w << " reads "
                                         << v.to_hex_string() << " from " << source;
}

class NodeConfig : public NodeTest {};

TEST_F(NodeConfig, ParametersPortsAndMessagesOfEveryClass) {
    ketrel_case::Isolated([&] {
        std::set<std::string> covered;
        for (ConfigRow& row : Rows()) {
            SCOPED_TRACE(std::string(row.cls) + " row " + std::to_string(covered.size()));
            covered.insert(row.cls);
            Sim::Manager manager("config");
            Sim::NodeMaker maker = Sim::FindNodeMaker(row.cls);
            ASSERT_NE(maker, nullptr);
            Sim::Node_Base* node = maker(manager, "cell", row.params.Source());
            EXPECT_EQ(row.params.asked, row.asked);
            V inputs, outputs;
            for (Sim::Port_Base* port : node->inputPorts) {
                auto* in = dynamic_cast<Sim::Port_In*>(port);
                ASSERT_NE(in, nullptr);
                std::string source = in->GetSource()->GetName();
                source = source.substr(1, source.size() - 2);
                inputs.push_back(port->GetName() + ":" + std::to_string(port->GetWidth()) + ":" + source);
                EXPECT_TRUE(ReadsItsDefault(port, source));
                // Ports below 32 bits hold numbers, from 32 bits up values.
                EXPECT_EQ(dynamic_cast<Sim::Port_In_Int*>(port) != nullptr, port->GetWidth() < 32);
            }
            for (const auto& [name, port] : node->portsByName)
                if (!port->IsInput()) outputs.push_back(name + ":" + std::to_string(port->GetWidth()));
            std::sort(outputs.begin(), outputs.end());
            EXPECT_EQ(inputs, row.inputs);
            EXPECT_EQ(outputs, row.outputs);
            EXPECT_EQ(Messages(), row.messages);
        }
        EXPECT_EQ(covered.size(), 43u) << "every primitive class has a row";
    });
}

// Every width a class takes from its parameters, and every product of them
// that sizes a port, lies in 1 .. 65536 bits: another value is reported with
// the node's and the parameter's names, and the port is built 1 bit wide.
TEST_F(NodeConfig, WidthsOutsideTheLimitAreReportedAndBuiltOneBitWide) {
    ketrel_case::Isolated([&] {
        struct WidthRow {
            const char* cls;
            ParamMap params;
            const char* port;
            int width;
            V messages;
        };
        const std::string ringMessage = "4:Node 'cell': parameters 'number_of_taps' ";
        std::vector<WidthRow> rows{
            {"Node_DFFE", {{"width", 0}}, "datain", 1, {WidthMessage("width", 0)}},
            {"Node_DFFE", {{"width", 8}, {"array_width", -3}}, "dataout", 1, {WidthMessage("array_width", -3)}},
            {"Node_DFFE", {{"width", 65537}}, "ena", 1, {WidthMessage("width", 65537)}},
            {"Node_DFFE", {{"width", 65536}}, "ena", 65536, {}},
            {"Node_DFFE", {{"width", 0x80000000LL}}, "datain", 1, {WidthMessage("width", -2147483648LL)}},
            {"Node_UnsnAdd", {{"width", 8}, {"width_b", 0}}, "datab", 1, {WidthMessage("width_b", 0)}},
            {"Node_SHL", {{"width_amount", 70000}}, "amount", 1, {WidthMessage("width_amount", 70000)}},
            {"Node_Selector", {{"width_sel", -1}}, "mask", 1, {WidthMessage("width_sel", -1), WidthMessage("width_sel", -1)}},
            {"Node_MuxConc", {{"lpm_width", 65536}, {"lpm_size", 2}}, "data", 1,
             {WidthMessage("lpm_width * lpm_size", 131072)}},
            // A product beyond 32 bits is taken whole, not wrapped.
            {"Node_MuxConc", {{"lpm_width", 65536}, {"lpm_size", 65536}}, "data", 1,
             {WidthMessage("lpm_width * lpm_size", 4294967296LL)}},
            {"Node_MuxConc", {{"lpm_width", 8}, {"lpm_size", 0}}, "data", 1, {WidthMessage("lpm_width * lpm_size", 0)}},
            {"Node_MuxPiped", {{"lpm_width", 4}, {"lpm_size", -2}, {"lpm_pipeline", 1}}, "data", 1,
             {WidthMessage("lpm_width * lpm_size", -8)}},
            {"Node_PdcShiftTaps", {{"width", 8}, {"number_of_taps", 0}}, "taps", 1,
             {WidthMessage("width * number_of_taps", 0),
              ringMessage + "0 and 'tap_distance' 3 give no shift register that can be built; its outputs hold their "
                            "values."}},
            {"Node_PdcShiftTaps", {{"width", 8}, {"tap_distance", -1}}, "taps", 32,
             {ringMessage + "4 and 'tap_distance' -1 give no shift register that can be built; its outputs hold their "
                            "values."}},
            {"Node_PdcShiftTaps", {{"width", 1000}, {"number_of_taps", 100}, {"tap_distance", 100000}}, "taps", 1,
             {WidthMessage("width * number_of_taps", 100000),
              ringMessage + "100 and 'tap_distance' 100000 give no shift register that can be built; its outputs hold "
                            "their values."}},
            {"Node_ROL", {{"width_in", 0}}, "datain", 1, {WidthMessage("width_in", 0)}},
            {"Node_Abs", {{"lpm_width", 100000}}, "result", 1, {WidthMessage("lpm_width", 100000)}},
            {"Node_LpmComparePiped", {{"lpm_pipeline", 0x80000000LL}}, "alb", 1,
             {"4:Pipelined LpmCompare model given invalid pipeline depth"}},
            {"Node_LpmComparePiped", {{"lpm_pipeline", 1LL << 30}}, "alb", 1,
             {"4:Node 'cell': parameter 'lpm_pipeline' gives 1073741824 stages, more than a pipeline may hold; the node "
              "is built without stages."}},
            {"Node_MuxPiped", {{"lpm_width", 64}, {"lpm_pipeline", 1 << 21}}, "result", 64,
             {"4:Node 'cell': parameter 'lpm_pipeline' gives 2097152 stages of 64 bits, more than a pipeline may hold; "
              "the node is built without stages."}},
            // The state a node may hold, 2^26 bits, exactly and one stage more.
            {"Node_MuxPiped", {{"lpm_width", 65536}, {"lpm_size", 1}, {"lpm_pipeline", 1024}}, "result", 65536, {}},
            {"Node_MuxPiped", {{"lpm_width", 65536}, {"lpm_size", 1}, {"lpm_pipeline", 1025}}, "result", 65536,
             {"4:Node 'cell': parameter 'lpm_pipeline' gives 1025 stages of 65536 bits, more than a pipeline may hold; "
              "the node is built without stages."}},
            {"Node_LpmComparePiped", {{"lpm_pipeline", 1LL << 26}}, "alb", 1, {}},
            {"Node_LpmComparePiped", {{"lpm_pipeline", (1LL << 26) + 1}}, "alb", 1,
             {"4:Node 'cell': parameter 'lpm_pipeline' gives 67108865 stages, more than a pipeline may hold; the node "
              "is built without stages."}},
            {"Node_PdcShiftTaps", {{"width", 64}, {"number_of_taps", 1024}, {"tap_distance", 1024}}, "taps", 65536, {}},
            {"Node_PdcShiftTaps", {{"width", 64}, {"number_of_taps", 1024}, {"tap_distance", 1025}}, "taps", 65536,
             {ringMessage + "1024 and 'tap_distance' 1025 give no shift register that can be built; its outputs hold "
                            "their values."}},
        };
        for (WidthRow& row : rows) {
            SCOPED_TRACE(std::string(row.cls) + " " + row.port);
            Sim::Manager manager("widths");
            Sim::Node_Base* node = Sim::FindNodeMaker(row.cls)(manager, "cell", row.params.Source());
            EXPECT_EQ(node->GetPort(row.port)->GetWidth(), row.width);
            EXPECT_EQ(Messages(), row.messages);
            // The node still runs.
            manager.Run(2);
            Messages();
        }
    });
}

// The configurations left open must not crash: a rotator without an input
// width, a shift register without stages and pipelines without a depth leave
// the node unchanged at every call.
TEST_F(NodeConfig, NodesWithoutStagesOrWidthStayUnchanged) {
    ketrel_case::Isolated([&] {
        struct Open {
            const char* cls;
            ParamMap params;
            std::vector<std::string> outputs;
        };
        std::vector<Open> rows{
            {"Node_ROL", {{"width_in", 0}, {"width_out", 8}}, {"dataout"}},
            {"Node_ROR", {{"width_in", -4}, {"width_out", 8}}, {"dataout"}},
            {"Node_PdcShiftTaps", {{"number_of_taps", 0}}, {"shiftout", "taps"}},
            {"Node_PdcShiftTaps", {{"tap_distance", 0}}, {"shiftout", "taps"}},
            {"Node_PdcShiftTaps", {{"number_of_taps", -3}, {"tap_distance", -3}}, {"shiftout", "taps"}},
            {"Node_MuxPiped", {{"lpm_width", 8}, {"lpm_pipeline", 0}}, {"result"}},
            {"Node_MuxPiped", {{"lpm_width", 8}, {"lpm_pipeline", -1}}, {"result"}},
            {"Node_LpmComparePiped", {{"lpm_width", 8}, {"lpm_pipeline", 0}}, {"alb", "aeb", "agb", "aleb", "aneb", "ageb"}},
        };
        for (Open& row : rows) {
            SCOPED_TRACE(row.cls);
            Sim::Manager manager("open");
            Sim::Node_Base* node = Sim::FindNodeMaker(row.cls)(manager, "cell", row.params.Source());
            // Every input driven with ones.
            for (Sim::Port_Base* port :
                 std::vector<Sim::Port_Base*>(node->inputPorts.begin(), node->inputPorts.end())) {
                uint32_t w = uint32_t(port->GetWidth());
                auto* in = manager.NewNode<Sim::Node_Perimeter_In>("in:" + port->GetName(), WidthOnly(w));
                in->SetValue(~NUML_UINTEGER(0u, int(w)));
                port->SetSource(in->GetPort("(perimeter io)"));
            }
            for (int i = 0; i < 3; ++i) {
                manager.Run(1);
                EXPECT_FALSE(node->Evaluate());
                EXPECT_FALSE(node->ClockEdge());
            }
            for (const std::string& out : row.outputs) EXPECT_TRUE(node->GetPort(out)->GetValue() == 0u) << out;
            Messages();
        }
    });
}

// Every class made with its defaults and no input connected evaluates, clocks
// and traces without a message (beyond the configuration's own).
TEST_F(NodeConfig, UnconnectedNodesRunWithoutMessages) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("unconnected");
        std::vector<Sim::Node_Base*> nodes;
        for (size_t i = 0; i < Sim::kCatalogueRows; ++i) {
            const Sim::CatalogueRow& row = Sim::CatalogueRows()[i];
            Sim::NodeMaker maker = Sim::FindNodeMaker(row.className);
            // The primitive cells: no boundary node and no library module.
            if (!maker || std::string(row.className).find("Perimeter") != std::string::npos ||
                std::string(row.className) == "Node_Adapter" || std::string(row.className) == "Node_Downshifter" ||
                std::string(row.baseName) == "Node_VEXL")
                continue;
            ParamMap params{{"lpm_pipeline", std::string(row.className) == "Node_MuxConc" ? 0 : 2}};
            nodes.push_back(maker(manager, row.className, params.Source()));
        }
        EXPECT_EQ(nodes.size(), 43u);
        EXPECT_TRUE(Messages().empty());
        manager.Run(0);
        manager.Run(5);
        for (Sim::Node_Base* node : nodes) node->Trace();
        EXPECT_TRUE(Messages().empty());
    });
}

} // namespace
