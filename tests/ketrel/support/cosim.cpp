/*
 * Runs one circuit twice on the same stimulus, through the simulator's node graph and as generated
 * VHDL under GHDL, and compares the outputs bit by bit. Build makes the graph from the circuit,
 * and GraphOf finds it in a manager that already holds the nodes. Both keep the circuit's order,
 * so cell k is graph.cells[k] and owns the VHDL signals c<k>_ and n<k>_. TopVhdl reads port widths
 * back from the nodes, so the graph has to exist before the VHDL is written. Cosimulate records
 * the simulator's answers first, then runs GHDL in a scratch directory and reads its response
 * file. Failures to build travel as text in Graph::error and CosimResult::buildError.
 */
#include "cosim.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"
#include "ostrel_test_paths.h"
#include "scratch_dir.h"

namespace ketrel_cosim {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Circuit

namespace {

// Serves both directions: an input passes an empty source, an output passes Stimulus::Any(), which
// is not drawn because Cosimulate draws for the inputs alone.
DesignPort MakePort(const std::string& name, int width, Stimulus stimulus, Source source, bool mayBeReleased) {
    DesignPort port;
    port.name = name;
    port.width = width;
    port.stimulus = stimulus;
    port.source = std::move(source);
    port.mayBeReleased = mayBeReleased;
    return port;
}

} // namespace

// Cell number -1 marks a design input, which is then found by its name. Names have to be distinct,
// because Build keeps the input nodes in a map by name and a second one would replace the first.
Source Circuit::Input(const std::string& name, int width, Stimulus stimulus) {
    inputs.push_back(MakePort(name, width, stimulus, Source{}, false));
    return Source{-1, name};
}

// Returns the cell's index, which callers put in Source::cell to connect from it. Cells are only
// appended here, so earlier indexes stay valid. A name given in both maps ends up with its text,
// since the texts are stored second.
int Circuit::Add(const std::string& cls, std::map<std::string, long long> numbers,
                 std::map<std::string, std::string> texts) {
    Cell cell;
    cell.cls = cls;
    // Numbers are kept as 32 bits without sign: -2 is stored as 4294967294, and DescribeCell casts
    // it back to -2 for the VHDL generic.
    for (const auto& [name, number] : numbers) cell.params[name] = KDB::ParamValue(uint32_t(number));
    for (const auto& [name, text] : texts) cell.params[name] = KDB::ParamValue(text.c_str());
    cells.push_back(std::move(cell));
    return int(cells.size()) - 1;
}

// The source is not checked here; Build reports one that does not exist. The width may differ from
// the source's, as TopVhdl fits the signal to the port with zx.
void Circuit::Output(const std::string& name, int width, Source source, bool mayBeReleased) {
    outputs.push_back(MakePort(name, width, Stimulus::Any(), source, mayBeReleased));
}

// The plain source stays empty and isSliced tells readers to use the slices instead. Build refuses
// such a circuit, so its graph has to come from a manager passed through GraphOf.
void Circuit::OutputSlices(const std::string& name, int width, std::vector<Slice> slices) {
    DesignPort port = MakePort(name, width, Stimulus::Any(), Source{}, false);
    port.isSliced = true;
    port.slices = std::move(slices);
    outputs.push_back(std::move(port));
}

namespace {

// Gives "c3.dataout" for a cell's port and the bare name for a design input; the c<k> matches the
// node names given in Build.
std::string SourceText(const Source& s) { return s.cell < 0 ? s.port : "c" + std::to_string(s.cell) + "." + s.port; }

// One entry per slice: four bits of c3.dataout from its bit 1, placed at bit 8 of the port, read "
// [8+4]c3.dataout@1". An inverted slice has "~" before the source, and a constant of 0 or more
// takes the place of the source.
std::string SlicesText(const std::vector<Slice>& slices) {
    std::string text = "{";
    for (const Slice& s : slices)
        text += " [" + std::to_string(s.ownLow) + "+" + std::to_string(s.width) + "]" + (s.inverted ? "~" : "") +
                (s.constant >= 0 ? "const" + std::to_string(s.constant) : SourceText(s.source)) + "@" +
                std::to_string(s.sourceLow);
    return text + " }";
}

} // namespace

// Cosimulate stores this text in the result so that Summary can show the circuit of a failed run.
// Parameters come out in name order because they sit in a std::map, so equal cells read the same
// whatever order their parameters were added in.
std::string Circuit::Describe() const {
    std::ostringstream text;
    for (const DesignPort& in : inputs)
        text << "input " << in.name << "[" << in.width << "] kind " << int(in.stimulus.kind) << " every "
             << in.stimulus.every << " phase " << in.stimulus.phase << "\n";
    for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& c = cells[k];
        text << "c" << k << " " << c.cls << " {";
        for (const auto& [name, value] : c.params) text << " " << name << "=" << value.ToString();
        text << " }";
        for (const auto& [port, source] : c.inputs) text << " " << port << "<-" << SourceText(source);
        for (const auto& [port, slices] : c.sliced) text << " " << port << "<-" << SlicesText(slices);
        text << "\n";
    }
    for (const DesignPort& out : outputs)
        text << "output " << out.name << "[" << out.width << "] <- "
             << (out.isSliced ? SlicesText(out.slices) : SourceText(out.source)) << "\n";
    return text.str();
}

// ---------------------------------------------------------------------------
// The node graph

bool LookUp(const std::map<std::string, KDB::ParamValue>* params, const char* name, KDB::ParamValue* value) {
    // A null name counts as a parameter that is not set. On a false return the caller's value is
    // left as it was, so a preset placed there beforehand survives.
    if (!name) return false;
    auto found = params->find(name);
    if (found == params->end()) return false;
    *value = found->second;
    return true;
}

namespace {

using Params = std::map<std::string, KDB::ParamValue>;

// Answers whatever parameter name is asked for with the same number, so a perimeter node gets its
// width without this code knowing the name. The source is given the address of the width inside
// the circuit's port.
bool AnswerWidth(const int* width, const char*, KDB::ParamValue* value) {
    *value = uint32_t(*width);
    return true;
}

// Null for an unknown name lets Build turn a misspelt port into an error text and lets the VHDL
// side fall back to a width of 1.
Sim::Port_Base* FindPort(Sim::Node_Base* node, const std::string& port) {
    auto found = node->portsByName.find(port);
    return found == node->portsByName.end() ? nullptr : found->second;
}

} // namespace

// Works in passes: input nodes, then all cells, then the connections. A cell may read from one
// with a higher index, as in a feedback loop through a register, so no connection can be made
// until every cell exists. On an error the graph comes back partly filled, and callers have to
// look at its error before using the nodes.
Graph Build(const Circuit& circuit) {
    Graph g;
    // Connections below join one whole port to another, which leaves no place for a slice. The
    // check comes first, so a refused circuit returns before a manager has been made.
    for (const Cell& cell : circuit.cells)
        if (!cell.sliced.empty()) g.error = "sliced connections are made by the netlist builder";
    for (const DesignPort& out : circuit.outputs)
        if (out.isSliced) g.error = "sliced connections are made by the netlist builder";
    if (!g.error.empty()) return g;
    g.manager = std::make_unique<Sim::Manager>("cosim");
    // The directories are set before any maker runs, so a cell that looks at them while it is
    // being made already finds them.
    g.manager->designDirectory = circuit.designDirectory;
    g.manager->memoryFileDirectory = circuit.memoryFileDirectory;
    std::map<std::string, Sim::Node_Perimeter_In*> byName;
    for (const DesignPort& in : circuit.inputs) {
        auto* node = g.manager->NewNode<Sim::Node_Perimeter_In>(in.name, ParamSource(&AnswerWidth, &in.width));
        g.inputs.push_back(node);
        byName[in.name] = node;
    }
    for (size_t k = 0; k < circuit.cells.size(); ++k) {
        const Cell& cell = circuit.cells[k];
        Sim::NodeMaker maker = Sim::FindNodeMaker(cell.cls);
        if (!maker) {
            g.error = "no class " + cell.cls;
            return g;
        }
        // GraphOf looks nodes up by this same "c<k>" name. The parameters are passed by address
        // and read through LookUp.
        g.cells.push_back(maker(*g.manager, "c" + std::to_string(k), ParamSource(&LookUp, &cell.params)));
    }
    // Null stands for everything that cannot drive: an unknown design input, a cell index past the
    // end, an unknown port, or a port that is not an output. The callers turn it into one message
    // that names both ends.
    auto resolve = [&](const Source& s) -> Sim::Port_Base* {
        if (s.cell < 0) {
            auto found = byName.find(s.port);
            return found == byName.end() ? nullptr : found->second->GetPort("(perimeter io)");
        }
        if (s.cell >= int(g.cells.size())) return nullptr;
        Sim::Port_Base* port = FindPort(g.cells[size_t(s.cell)], s.port);
        return port && port->IsOutput() ? port : nullptr;
    };
    // Only the inputs named in the circuit are touched. The others keep the source their node gave
    // them, and DefaultConstant later reads that source to write the same constant in VHDL.
    for (size_t k = 0; k < circuit.cells.size(); ++k) {
        for (const auto& [portName, source] : circuit.cells[k].inputs) {
            Sim::Port_Base* input = FindPort(g.cells[k], portName);
            Sim::Port_Base* driver = resolve(source);
            if (!input || !input->IsInput() || !driver) {
                g.error = "cannot connect c" + std::to_string(k) + "." + portName + " to " + SourceText(source);
                return g;
            }
            input->SetSource(driver);
        }
    }
    // Outputs come after the cells because resolve needs the driving cell's port to exist.
    for (const DesignPort& out : circuit.outputs) {
        auto* node = g.manager->NewNode<Sim::Node_Perimeter_Out>(out.name, ParamSource(&AnswerWidth, &out.width));
        Sim::Port_Base* driver = resolve(out.source);
        if (!driver) {
            g.error = "cannot connect output " + out.name + " to " + SourceText(out.source);
            return g;
        }
        node->GetPort("(perimeter io)")->SetSource(driver);
        g.outputs.push_back(node);
    }
    return g;
}

// Goes on after a failed lookup and gathers all names in the error. A null is pushed for each node
// not found, which keeps the vectors in step with the circuit, so the error has to be checked
// before any entry is dereferenced; Cosimulate does that first.
Graph GraphOf(const Circuit& circuit, std::unique_ptr<Sim::Manager> manager) {
    Graph g;
    g.manager = std::move(manager);
    for (const DesignPort& in : circuit.inputs) {
        // The cast gives null both when there is no such node and when the name belongs to a node
        // of another class, so one message covers the two cases.
        auto* node = dynamic_cast<Sim::Node_Perimeter_In*>(g.manager->FindNode(in.name));
        if (!node) g.error += "no design input " + in.name + "; ";
        g.inputs.push_back(node);
    }
    for (size_t k = 0; k < circuit.cells.size(); ++k) {
        // For cells only the existence of the name is checked here, not whether the node has the
        // class the circuit asks for.
        Sim::Node_Base* node = g.manager->FindNode("c" + std::to_string(k));
        if (!node) g.error += "no node c" + std::to_string(k) + "; ";
        g.cells.push_back(node);
    }
    for (const DesignPort& out : circuit.outputs) {
        auto* node = dynamic_cast<Sim::Node_Perimeter_Out*>(g.manager->FindNode(out.name));
        if (!node) g.error += "no design output " + out.name + "; ";
        g.outputs.push_back(node);
    }
    return g;
}

// ---------------------------------------------------------------------------
// VHDL

namespace {

// What TopVhdl needs to write one instance. The ports are not listed because they are taken from
// the node itself.
struct VhdlCell {
    using Numbers = std::vector<std::pair<std::string, long long>>;
    using Texts = std::vector<std::pair<std::string, std::string>>;
    VhdlCell(std::string name, Numbers numbers, bool withClock = false, Texts textGenerics = {})
        : entity(std::move(name)), generics(std::move(numbers)), clocked(withClock), texts(std::move(textGenerics)) {}

    std::string entity;
    // Written as name => value, so their order is free but each name has to be a generic of the
    // entity.
    Numbers generics;
    // When set, TopVhdl puts clk => clk ahead of the node's own ports in the port map.
    bool clocked;
    Texts texts;  // string generics
};

// The cell description that stands for a node, with its generics taken from
// the node's port widths and the cell's parameters.
VhdlCell DescribeCell(const Circuit& circuit, const Cell& cell, Sim::Node_Base* node) {
    // A port the node does not have counts as one bit wide, so the generic made from it still
    // gives a legal vector.
    auto w = [&](const char* port) -> long long {
        Sim::Port_Base* p = FindPort(node, port);
        return p ? p->GetWidth() : 1;
    };
    // The preset applies when the cell does not set the parameter. It has to agree with what the
    // simulator's node assumes in that case, or the two sides would run different circuits.
    auto num = [&](const char* name, long long preset) -> long long {
        auto found = cell.params.find(name);
        return found == cell.params.end() ? preset : (long long)int32_t(found->second.number);
    };
    // An absent text reads as empty, so comparisons such as the one with "SIGNED" come out false
    // and the generic becomes 0.
    auto text = [&](const char* name) -> std::string {
        auto found = cell.params.find(name);
        return found == cell.params.end() ? std::string() : found->second.ToString();
    };
    auto isSigned = [&]() -> long long { return text("lpm_representation") == "SIGNED" ? 1 : 0; };
    const std::string& k = cell.cls;
    // The _Sm classes map to entities of their own rather than to those of the wide classes, so a
    // run tests the description that belongs to the class the graph holds.
    if (k == "Node_DFFE") return {"dffe_reg", {{"W", w("dataout")}}, true};
    if (k == "Node_DFFE_Bit") return {"dffe_bit", {}, true};
    if (k == "Node_Latch") return {"latch_cc", {}};
    if (k == "Node_PdcShiftTaps")
        return {"shift_taps", {{"W", w("shiftin")}, {"T", num("number_of_taps", 4)}, {"D", num("tap_distance", 3)}}, true};
    if (k == "Node_MuxSimple") return {"mux_simple", {{"W", w("dataout")}}};
    if (k == "Node_MuxSmall") return {"mux_small", {{"W", w("dataout")}}};
    if (k == "Node_Mux2to1") return {"mux_2to1", {{"W", w("dataout")}}};
    if (k == "Node_BusMux2") return {"bus_mux2", {{"A", w("dataa")}, {"B", w("datab")}, {"O", w("dataout")}}};
    if (k == "Node_Mux") return {"mux_bit", {{"D", w("datain")}, {"S", w("select")}}};
    if (k == "Node_Mux_Sm") return {"mux_bit_sm", {{"D", w("datain")}, {"S", w("select")}}};
    if (k == "Node_Selector") return {"selector", {{"D", w("data")}, {"S", w("mask")}}};
    if (k == "Node_Selector_Sm") return {"selector_sm", {{"D", w("data")}, {"S", w("mask")}}};
    if (k == "Node_Decoder") return {"decoder", {{"I", w("datain")}, {"O", w("dataout")}}};
    if (k == "Node_MuxConc") return {"mux_conc", {{"W", w("result")}, {"N", num("lpm_size", 2)}, {"S", w("sel")}}};
    if (k == "Node_MuxPiped")
        return {"mux_piped",
                {{"W", w("result")}, {"N", num("lpm_size", 2)}, {"S", w("sel")}, {"P", num("lpm_pipeline", 0)}},
                true};
    if (k == "Node_CombOr") return {"comb_or", {{"W", w("datain")}}};
    if (k == "Node_CombAnd") return {"comb_and", {{"W", w("datain")}}};
    if (k == "Node_CombXor") return {"comb_xor", {{"W", w("datain")}}};
    if (k == "Node_CombOr_Sm") return {"comb_or_sm", {{"W", w("datain")}}};
    if (k == "Node_CombAnd_Sm") return {"comb_and_sm", {{"W", w("datain")}}};
    if (k == "Node_CombXor_Sm") return {"comb_xor_sm", {{"W", w("datain")}}};
    if (k == "Node_BufTri") return {"buf_tri", {{"W", w("dataout")}}};
    if (k == "Node_BufDrn") return {"buf_drn", {{"W", w("dataout")}}};
    // The same three widths under two sets of names: the adders call the output width W, the other
    // arithmetic entities call it O. Generics are matched by name, so the wrong list would not
    // elaborate.
    const std::vector<std::pair<std::string, long long>> abw{{"A", w("dataa")}, {"B", w("datab")}, {"W", w("dataout")}};
    const std::vector<std::pair<std::string, long long>> abo{{"A", w("dataa")}, {"B", w("datab")}, {"O", w("dataout")}};
    if (k == "Node_UnsnAdd") return {"unsn_add", abw};
    if (k == "Node_SignAdd") return {"sign_add", abw};
    if (k == "Node_UnsnAdd_Sm") return {"unsn_add_sm", abw};
    if (k == "Node_UnsnAddSub") return {"unsn_addsub", abo};
    if (k == "Node_SignAddSub") return {"sign_addsub", abo};
    if (k == "Node_UnsnMul") return {"unsn_mul", abo};
    if (k == "Node_SignMul") return {"sign_mul", abo};
    if (k == "Node_UnsnDiv") return {"unsn_div", abo};
    if (k == "Node_SignDiv") return {"sign_div", abo};
    if (k == "Node_UnsnMod") return {"unsn_mod", abo};
    if (k == "Node_SignMod") return {"sign_mod", abo};
    if (k == "Node_Abs") return {"abs_cell", {{"W", w("data")}}};
    const std::vector<std::pair<std::string, long long>> ino{{"I", w("datain")}, {"N", w("amount")}, {"O", w("dataout")}};
    // Both shifts take the three widths of the rotates plus F, the fill parameter, which is 0 when
    // the cell does not set it.
    if (k == "Node_SHL" || k == "Node_SHR") {
        auto g = ino;
        g.emplace_back("F", num("fill", 0));
        return {k == "Node_SHL" ? "shl_cell" : "shr_cell", g};
    }
    if (k == "Node_ROL") return {"rol_cell", ino};
    if (k == "Node_ROR") return {"ror_cell", ino};
    if (k == "Node_UnsnCmpLE") return {"unsn_cmple", {{"A", w("dataa")}, {"B", w("datab")}}};
    if (k == "Node_SignCmpLE") return {"sign_cmple", {{"A", w("dataa")}, {"B", w("datab")}}};
    if (k == "Node_LpmCompare") return {"lpm_compare", {{"W", w("dataa")}, {"SGN", isSigned()}}};
    if (k == "Node_LpmComparePiped")
        return {"lpm_compare_piped", {{"W", w("dataa")}, {"SGN", isSigned()}, {"P", num("lpm_pipeline", 1)}}, true};
    // The library modules (modules.vhd).
    if (k == "Node_LpmMult")
        return {"mod_lpm_mult",
                {{"WA", w("dataa")}, {"WB", w("datab")}, {"WS", w("sum")}, {"WP", w("result")}, {"SGN", isSigned()},
                 {"P", num("lpm_pipeline", 0)}},
                true};
    if (k == "Node_PdcAccumulate") return {"mod_pdcaccumulate", {{"WI", w("data")}, {"WO", w("result")}}, true};
    if (k == "Node_Counter") {
        // A modulus of 0, or none, means the counter uses its full range: with a 4-bit q, M
        // becomes 1 << 4 = 16.
        const long long modulus = num("modulus", 0);
        return {"mod_lpm_counter", {{"W", w("q")}, {"M", modulus ? modulus : 1LL << w("q")}}, true};
    }
    // The two comparisons become the numbers 1 and 0, because generics are held as integers and
    // written without quotes.
    if (k == "Node_ParallelAdd")
        return {"mod_parallel_add",
                {{"W", num("width_in", 4)}, {"N", num("size", 2)}, {"WR", w("result")}, {"S", num("shift", 0)},
                 {"SGN", text("representation") == "SIGNED"}, {"MSW", text("msw") == "YES"}},
                true};
    // Both RAM classes share one entity. GHDL runs in a scratch directory, so the path of the
    // contents leads through the design directory. The ending is added, not exchanged: an
    // init_file of rom.mif is read from rom.mif.words.
    if (k == "Node_PdcSyncRam" || k == "Node_PendricSyncRam")
        return {"mod_syncram_rom",
                {{"W", w("q_a")}, {"AW", w("address_a")}, {"WB", w("q_b")}, {"AWB", w("address_b")},
                 {"BEA", w("byteena_a")}, {"BEB", w("byteena_b")}},
                true,
                {{"WORDS", circuit.designDirectory + "/" + text("init_file") + ".words"}}};
    if (k == "Node_RamDP") return {"mod_lpm_ram_dp", {{"W", w("q")}, {"AW", w("rdaddress")}}, true};
    if (k == "Node_PdcMultAdd")
        return {"mod_pdcmult_add4", {{"WA", num("width_a", 1)}, {"WB", num("width_b", 1)}, {"WR", w("result")}}, true};
    if (k == "Node_GrayCounter") return {"mod_graycounter", {{"W", w("q")}, {"PV", num("pvalue", 0)}}, true};
    if (k == "Node_SnglFifo")
        return {"mod_scfifo",
                {{"W", w("q")}, {"WU", w("usedw")}, {"D", num("lpm_numwords", 2)}, {"SHOW", text("lpm_showahead") == "ON"},
                 {"AF", num("almost_full_value", 0)}, {"AE", num("almost_empty_value", 0)}},
                true};
    if (k == "Node_DualFifo")
        return {"mod_dcfifo",
                {{"W", w("q")}, {"WU", w("rdusedw")}, {"D", num("lpm_numwords", 2)},
                 {"SHOW", text("lpm_showahead") == "ON"}},
                true};
    // No exception here: the made-up entity name carries the class into the VHDL, so GHDL rejects
    // the top and its output in the summary shows which class has no description.
    return {"no_such_cell_" + k, {}};
}

// Port names that are VHDL reserved words carry "_p" in the descriptions.
std::string VhdlPort(const std::string& port) { return port == "out" || port == "select" ? port + "_p" : port; }

// A width of 8 gives (7 downto 0) and a width of 1 gives (0 downto 0). One-bit ports are therefore
// vectors too, and the cell descriptions have to declare them so.
std::string Slv(int width) { return "std_logic_vector(" + std::to_string(width - 1) + " downto 0)"; }

// For example "n3_dataout". The port name goes in unchanged, without VhdlPort, since the prefix
// already keeps a name like "out" from being a reserved word.
std::string Signal(const Source& s) { return s.cell < 0 ? s.port : "n" + std::to_string(s.cell) + "_" + s.port; }

// The constant an unconnected input reads from its default source.
std::string DefaultConstant(Sim::Port_Base* input) {
    const int w = input->GetWidth();
    auto* in = dynamic_cast<Sim::Port_In*>(input);
    // The default is recognised by the name of the source port. An input that is not a Port_In, or
    // has no source at all, is treated like "(unused)".
    const std::string source = in && in->GetSource() ? in->GetSource()->GetName() : "(unused)";
    if (source == "(zero)") return "zeros(" + std::to_string(w) + ")";
    if (source == "(one)") return "ones(" + std::to_string(w) + ")";
    // "(unused)": a narrow port reads its value bits, 0; a wide one the
    // undefined 32-bit constant, zero-extended.
    if (w < 32) return "zeros(" + std::to_string(w) + ")";
    // At 40 bits this gives 'X' in bits 31 to 0 and '0' in bits 39 to 32.
    return "zx(std_logic_vector'(31 downto 0 => 'X'), " + std::to_string(w) + ")";
}

// Each stimulus line goes through the same steps as one cycle in Cosimulate: set the inputs, let
// them settle, record the outputs, then clock once. Moving any of them on one side only would
// shift the answers by a cycle. One response line is written per stimulus line, and Passed relies
// on that count.
std::string BenchVhdl(const Circuit& circuit) {
    std::ostringstream v;
    v << "library ieee;\nuse ieee.std_logic_1164.all;\nuse std.textio.all;\n\n"
      << "entity bench is\nend entity;\n\narchitecture run of bench is\n  signal clk : std_logic := '0';\n";
    // Bench signals carry the design ports' own names, so a design port cannot be called clk or
    // take the name of a process variable such as li, lo, at or answer.
    for (const DesignPort& p : circuit.inputs) v << "  signal " << p.name << " : " << Slv(p.width) << ";\n";
    for (const DesignPort& p : circuit.outputs) v << "  signal " << p.name << " : " << Slv(p.width) << ";\n";
    v << "begin\n  dut : entity work.top port map (clk => clk";
    for (const DesignPort& p : circuit.inputs) v << ", " << p.name << " => " << p.name;
    for (const DesignPort& p : circuit.outputs) v << ", " << p.name << " => " << p.name;
    // A line is read by walking an index over it and the response line is
    // filled in one string: textio's reads and writes copy the rest of the
    // line, or all of it, at every field, which made the bench quadratic in
    // the line's length.
    int responseLength = 0;
    // One extra character per output holds the separating blank: outputs of 8 and 1 bits need 9 +
    // 2 = 11 characters. The string has a fixed length, so this sum has to match the positions
    // filled further down.
    for (const DesignPort& p : circuit.outputs) responseLength += p.width + 1;
    v << ");\n  process\n    file stimulus : text open read_mode is \"stimulus.txt\";\n"
      << "    file response : text open write_mode is \"response.txt\";\n    variable li, lo : line;\n"
      << "    variable at : integer;\n    variable answer : string(1 to " << responseLength << ");\n";
    for (const DesignPort& p : circuit.inputs) v << "    variable v_" << p.name << " : " << Slv(p.width) << ";\n";
    // The index is inout, so each call goes on where the last one stopped. The vectors run downto,
    // so the first character lands in the highest bit, the order in which Draw writes its text and
    // FromBits reads it. A short line or a strange character ends the run with a failure.
    v << "    -- The next blank-separated field of l from index at, one character per bit.\n"
      << "    procedure take(variable l : in line; variable at : inout integer; variable v : out std_logic_vector) is\n"
      << "    begin\n"
      << "      while at <= l'right and (l(at) = ' ' or l(at) = HT) loop\n        at := at + 1;\n      end loop;\n"
      << "      for i in v'range loop\n"
      << "        assert at <= l'right report \"stimulus line too short\" severity failure;\n"
      << "        case l(at) is\n"
      << "          when 'U' => v(i) := 'U';\n          when 'X' => v(i) := 'X';\n"
      << "          when '0' => v(i) := '0';\n          when '1' => v(i) := '1';\n"
      << "          when 'Z' => v(i) := 'Z';\n          when 'W' => v(i) := 'W';\n"
      << "          when 'L' => v(i) := 'L';\n          when 'H' => v(i) := 'H';\n"
      << "          when '-' => v(i) := '-';\n"
      << "          when others => report \"bad stimulus character \" & l(at) severity failure;\n"
      << "        end case;\n        at := at + 1;\n      end loop;\n    end procedure;\n";
    v << "  begin\n    while not endfile(stimulus) loop\n      readline(stimulus, li);\n      at := li'left;\n";
    for (const DesignPort& p : circuit.inputs)
        v << "      take(li, at, v_" << p.name << ");\n      " << p.name << " <= v_" << p.name << ";\n";
    // A signal assignment takes effect only once the process waits. Without this pause the outputs
    // recorded next would still belong to the previous inputs.
    v << "      wait for 1 ns;\n";
    // VHDL strings count from 1. An 8-bit output fills positions 1 to 8, its blank goes to 9 and
    // the next output starts at 10.
    int at = 1;
    for (const DesignPort& p : circuit.outputs) {
        v << "      answer(" << at << " to " << at + p.width - 1 << ") := to_string(" << p.name << ");\n"
          << "      answer(" << at + p.width << ") := ' ';\n";
        at += p.width + 1;
    }
    // The rising edge comes after the outputs are recorded, so a line shows the registers as they
    // stood before its own edge. The clock is low again before the next inputs are applied.
    v << "      write(lo, answer);\n"
      << "      writeline(response, lo);\n      clk <= '1';\n      wait for 1 ns;\n      clk <= '0';\n"
      << "      wait for 1 ns;\n    end loop;\n    wait;\n  end process;\nend architecture;\n";
    return v.str();
}

} // namespace

namespace {

// The "(unused)" constant at a port's width: a narrow port reads its value
// bits, 0; a wide one the undefined 32-bit constant, zero-extended.
std::string UnusedConstant(int w) {
    // The same rule as the end of DefaultConstant, given a width instead of a port so that sliced
    // connections can use it. The two have to change together.
    if (w < 32) return "zeros(" + std::to_string(w) + ")";
    return "zx(std_logic_vector'(31 downto 0 => 'X'), " + std::to_string(w) + ")";
}

// The assignments of a connection made of slices to `target` (w bits), with
// the helper signals they need declared in `decls`; `sourceWidth` gives the
// width of a source signal.
void SlicedVhdl(const std::string& target, int w, const std::vector<Slice>& slices,
                const std::function<int(const Source&)>& sourceWidth, std::ostream& decls, std::ostream& body) {
    const std::string W = std::to_string(w);
    // True for a lone slice that covers bit 0 of the port. Such a slice drives the whole port, and
    // its width is not used again below.
    const bool single = slices.size() == 1 && slices[0].ownLow <= 0 && slices[0].ownLow + slices[0].width - 1 >= 0;
    // Reached with no slices at all, or with one that misses bit 0, such as ownLow 2 and width 3:
    // the port then reads as if nothing were connected.
    if (slices.size() < 2 && !single) {
        body << "  " << target << " <= " << UnusedConstant(w) << ";\n";
        return;
    }
    if (single) {
        const Slice& s = slices[0];
        if (s.constant >= 0) {
            // The constant one reads as ones in every bit of the port.
            const std::string base = s.constant == 1 ? "ones(" + W + ")" : "zeros(" + W + ")";
            body << "  " << target << " <= " << (s.inverted ? "not " : "") << base << ";\n";
            return;
        }
        const int S = sourceWidth(s.source);
        const std::string src = Signal(s.source);
        // The inversion is applied after zx, so bits filled in above the source turn to one: a
        // one-bit source of 1 inverted into a 4-bit port goes from 0001 to 1110.
        const std::string inv = s.inverted ? "not " : "";
        // Three cases keep the range legal. From bit 0 the source is used whole; a start at or
        // above its top leaves only zeros; otherwise the upper part is taken through a helper.
        // With a 16-bit source, a start of 4 and an 8-bit port, that is zx(..._d(15 downto 4), 8).
        if (s.sourceLow == 0) {
            body << "  " << target << " <= " << inv << "zx(" << src << ", " << W << ");\n";
        } else if (s.sourceLow >= S) {
            body << "  " << target << " <= " << inv << "zeros(" << W << ");\n";
        } else {
            decls << "  signal " << target << "_d : " << Slv(S) << ";\n";
            body << "  " << target << "_d <= " << src << ";\n";
            body << "  " << target << " <= " << inv << "zx(" << target << "_d(" << S - 1 << " downto " << s.sourceLow
                 << "), " << W << ");\n";
        }
        return;
    }
    // Marks the bits that have a driver, so the rest can be filled at the end. The slices are
    // expected not to overlap: two assignments to the same bit would be two drivers, which resolve
    // to 'X' wherever they differ.
    std::vector<bool> covered(size_t(w), false);
    for (size_t i = 0; i < slices.size(); ++i) {
        const Slice& s = slices[i];
        // Cuts a slice at the top of the port: ownLow 6 and width 4 on an 8-bit port give hi = 7,
        // leaving 2 bits.
        const int hi = std::min(s.ownLow + s.width, w) - 1;
        // A slice that starts below bit 0, lies above the port or has no width is passed over, and
        // its place falls to the zero fill.
        if (s.ownLow < 0 || hi < s.ownLow) continue;
        const int bits = hi - s.ownLow + 1;
        for (int b = s.ownLow; b <= hi; ++b) covered[size_t(b)] = true;
        const std::string range = "(" + std::to_string(hi) + " downto " + std::to_string(s.ownLow) + ")";
        if (s.constant >= 0) {
            // The constant and the inversion combine as an exclusive or: 1 plain and 0 inverted
            // give '1', 1 inverted and 0 plain give '0'.
            body << "  " << target << range << " <= (others => '" << ((s.constant == 1) != s.inverted ? '1' : '0')
                 << "');\n";
            continue;
        }
        const std::string helper = target + "_s" + std::to_string(i);
        // The helper is made wide enough for the slice's top bit, so a slice may reach past its
        // source. Four bits from bit 6 of an 8-bit source use a 10-bit helper, whose bits 9 and 8
        // are zero from the extension.
        const int top = s.sourceLow + bits;
        decls << "  signal " << helper << " : " << Slv(top) << ";\n";
        body << "  " << helper << " <= zx(" << Signal(s.source) << ", " << top << ");\n";
        body << "  " << target << range << " <= " << (s.inverted ? "not " : "") << helper << "(" << top - 1
             << " downto " << s.sourceLow << ");\n";
    }
    // Each run of bits without a driver gets one assignment of zeros; left alone they would stay
    // 'U'. On an 8-bit port with bits 3 and 2 covered, the runs are (1 downto 0) and (7 downto 4).
    for (int b = 0; b < w;) {
        if (covered[size_t(b)]) {
            ++b;
            continue;
        }
        int e = b;
        while (e + 1 < w && !covered[size_t(e + 1)]) ++e;
        body << "  " << target << "(" << e << " downto " << b << ") <= (others => '0');\n";
        b = e + 1;
    }
}

} // namespace

// The graph has to be the one made from this circuit and free of errors, as its nodes are indexed
// together with the cells. Declarations and statements are gathered in separate streams, because a
// sliced connection finds out it needs a helper signal while its assignment is being written, and
// VHDL wants all declarations before "begin".
std::string TopVhdl(const Circuit& circuit, const Graph& graph) {
    std::ostringstream v, decls, body;
    v << "library ieee;\nuse ieee.std_logic_1164.all;\nuse work.cells_pkg.all;\n\nentity top is\n  port (clk : in std_logic";
    for (const DesignPort& p : circuit.inputs) v << ";\n        " << p.name << " : in " << Slv(p.width);
    for (const DesignPort& p : circuit.outputs) v << ";\n        " << p.name << " : out " << Slv(p.width);
    v << ");\nend entity;\n\narchitecture netlist of top is\n";
    // One signal per cell port: c<k>_<port> for inputs, n<k>_<port> for outputs.
    for (size_t k = 0; k < graph.cells.size(); ++k)
        for (const auto& [name, port] : graph.cells[k]->portsByName)
            v << "  signal " << (port->IsInput() ? "c" : "n") << k << "_" << name << " : " << Slv(port->GetWidth())
              << ";\n";
    // An unknown source counts as one bit wide, so a declaration made from the answer still has a
    // legal range.
    auto sourceWidth = [&](const Source& s) -> int {
        if (s.cell < 0) {
            for (const DesignPort& p : circuit.inputs)
                if (p.name == s.port) return p.width;
            return 1;
        }
        if (s.cell >= int(graph.cells.size())) return 1;
        Sim::Port_Base* port = FindPort(graph.cells[size_t(s.cell)], s.port);
        return port ? port->GetWidth() : 1;
    };
    for (size_t k = 0; k < graph.cells.size(); ++k) {
        const Cell& cell = circuit.cells[k];
        Sim::Node_Base* node = graph.cells[k];
        // Every input port gets its signal assigned in one of three ways, tried in this order:
        // slices, a plain connection, the constant of its default source. An input passed over
        // would read 'U' throughout the run.
        for (const auto& [name, port] : node->portsByName) {
            if (!port->IsInput()) continue;
            const std::string target = "c" + std::to_string(k) + "_" + name;
            auto sliced = cell.sliced.find(name);
            if (sliced != cell.sliced.end()) {
                SlicedVhdl(target, port->GetWidth(), sliced->second, sourceWidth, decls, body);
                continue;
            }
            auto connected = cell.inputs.find(name);
            body << "  " << target << " <= "
                 << (connected == cell.inputs.end() ? DefaultConstant(port)
                                                    : "zx(" + Signal(connected->second) + ", " +
                                                          std::to_string(port->GetWidth()) + ")")
                 << ";\n";
        }
        const VhdlCell d = DescribeCell(circuit, cell, node);
        body << "  u" << k << " : entity work." << d.entity;
        // VHDL does not allow an empty generic map, so the clause is left out for entities without
        // generics, such as dffe_bit.
        if (!d.generics.empty() || !d.texts.empty()) {
            body << " generic map (";
            for (size_t i = 0; i < d.generics.size(); ++i)
                body << (i ? ", " : "") << d.generics[i].first << " => " << d.generics[i].second;
            for (size_t i = 0; i < d.texts.size(); ++i)
                body << (i || !d.generics.empty() ? ", " : "") << d.texts[i].first << " => \"" << d.texts[i].second
                     << "\"";
            body << ")";
        }
        body << "\n    port map (";
        bool first = true;
        if (d.clocked) {
            body << "clk => clk";
            first = false;
        }
        // Only the entity's side of each pair goes through VhdlPort; the signal keeps the plain
        // name behind its prefix. Port "select" of cell 4 becomes select_p => c4_select.
        for (const auto& [name, port] : node->portsByName) {
            body << (first ? "" : ", ") << VhdlPort(name) << " => " << (port->IsInput() ? "c" : "n") << k << "_"
                 << name;
            first = false;
        }
        body << ");\n";
    }
    for (size_t j = 0; j < circuit.outputs.size(); ++j) {
        const DesignPort& out = circuit.outputs[j];
        if (out.isSliced)
            SlicedVhdl(out.name, out.width, out.slices, sourceWidth, decls, body);
        else
            body << "  " << out.name << " <= zx(" << Signal(out.source) << ", " << out.width << ");\n";
    }
    // The helper signals gathered on the way go in ahead of "begin", after the port signals
    // already in v.
    v << decls.str() << "begin\n" << body.str() << "end architecture;\n";
    return v.str();
}

// ---------------------------------------------------------------------------
// Stimulus and comparison

namespace {

// Takes one draw from the generator per bit, so widening a port changes what a given seed produces
// for everything drawn after it.
std::string RandomBits(std::mt19937_64& g, int width) {
    std::string bits(size_t(width), '0');
    for (int i = 0; i < width; ++i) bits[size_t(i)] = (g() & 1) ? '1' : '0';
    return bits;
}

// Returns one character per bit, highest bit first, which is the form of both the stimulus file
// and FromBits.
std::string Draw(const Stimulus& s, int width, std::mt19937_64& g) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    switch (s.kind) {
    case Stimulus::Rare:
        return chance(g) < s.chance ? RandomBits(g, width) : std::string(size_t(width), '0');
    case Stimulus::Flag:
        // One decision for the whole port: its bits are all ones or all zeros.
        return std::string(size_t(width), chance(g) < s.chance ? '1' : '0');
    case Stimulus::Below: {
        // Gives 0 to bound - 1, and 0 for a bound of 0, where the remainder would be undefined. A
        // port too narrow for the value keeps its low bits: 9 in 3 bits is written as 001.
        uint64_t value = s.bound ? g() % s.bound : 0;
        std::string bits(size_t(width), '0');
        for (int i = 0; i < width && i < 64; ++i) bits[size_t(width - 1 - i)] = ((value >> i) & 1) ? '1' : '0';
        return bits;
    }
    case Stimulus::Divisor: {
        // The loop below refuses all zeros, a division by zero, and all ones, which is -1 to a
        // signed divider. One bit has no other patterns, so without this line the loop would never
        // end.
        if (width == 1) return "1";
        for (;;) {
            std::string bits = RandomBits(g, width);
            if (bits.find('1') != std::string::npos && bits.find('0') != std::string::npos) return bits;
        }
    }
    case Stimulus::Edges: {
        std::string bits(size_t(width), '1');
        // Picks values where carries and signs turn over. For 4 bits: 0000, 1111, all ones with
        // one bit cleared, 1000 (the lowest signed value, -8), 0111 (the highest, 7), and
        // otherwise random bits.
        switch (g() % 6) {
        case 0: return std::string(size_t(width), '0');
        case 1: return bits;
        case 2: bits[g() % size_t(width)] = '0'; return bits;
        case 3: return "1" + std::string(size_t(width - 1), '0');
        case 4: bits[0] = '0'; return bits;
        default: return RandomBits(g, width);
        }
    }
    case Stimulus::Unknown: {
        std::string bits = RandomBits(g, width);
        for (char& b : bits)
            if (chance(g) < s.chance) b = 'X';
        return bits;
    }
    case Stimulus::Uniform:
        break;
    }
    return RandomBits(g, width);
}

// The value of a stimulus text: 'X' an unknown bit (with the value bit 0).
NUML_UINTEGER FromBits(const std::string& bits) {
    // The text has its highest bit first, so the loop reads it from the end: the last character is
    // bit 0.
    NUML_UINTEGER v(0u, int(bits.size()));
    for (size_t i = 0; i < bits.size(); ++i) {
        const char b = bits[bits.size() - 1 - i];
        if (b == '1') v.set_bit(int(i), 1);
        // Unknown bits are kept in words of 32, so bit 37 is bit 5 of word 1. The word is read and
        // written back with the new bit added, which keeps the marks set before.
        if (b == 'X') v.set_unknown_word(int(i / 32), v.unknown_word(int(i / 32)) | (1u << (i % 32)));
    }
    return v;
}

// Undoes FromBits for 0, 1 and X. High impedance is a state of the whole value, so it turns every
// bit into Z except those marked unknown, which are tested first.
std::string ToBits(const NUML_UINTEGER& v) {
    std::string s(size_t(v.get_width()), '0');
    for (int i = 0; i < v.get_width(); ++i) {
        char c = v.bit(i) ? '1' : '0';
        if (v.is_unknown(i))
            c = 'X';
        else if (v.is_high_impedance())
            c = 'Z';
        s[size_t(v.get_width() - 1 - i)] = c;
    }
    return s;
}

std::string LibraryFile(const char* name) { return ostrel_test::testDataDir() + "/vhdl/" + name; }

} // namespace

// Every cycle has to be answered, so a GHDL run that stops early fails even if all its lines
// agree. An output that never had a bit compared also fails, as it would prove nothing, unless the
// circuit said it may stay released. Messages from building are kept apart and do not count here.
bool CosimResult::Passed() const {
    if (!buildError.empty() || !ghdl.ok() || responseLines != cycles || mismatches != 0 || !messages.empty())
        return false;
    for (const auto& [name, bits] : compared)
        if (bits == 0 && std::find(mayStayUncompared.begin(), mayStayUncompared.end(), name) == mayStayUncompared.end())
            return false;
    return true;
}

// The circuit's text is added only when the run did not pass. GHDL's output and the circuit are
// cut at a fixed length so that a large case cannot flood the test log.
std::string CosimResult::Summary() const {
    std::ostringstream s;
    if (!buildError.empty()) s << "building the node graph failed: " << buildError << "\n";
    s << "GHDL " << ghdl.step << " status " << ghdl.status << "; " << responseLines << " of " << cycles
      << " cycles answered; " << comparedBits << " bits compared (" << unknownBits << " unknown on both sides), "
      << mismatches << " differ\n";
    for (const auto& [name, bits] : compared)
        if (bits == 0 && std::find(mayStayUncompared.begin(), mayStayUncompared.end(), name) == mayStayUncompared.end())
            s << "output " << name << " was never compared (no known bit on both sides)\n";
    for (const std::string& m : firstMismatches) s << m << "\n";
    for (const std::string& m : messages) s << "simulator message: " << m << "\n";
    if (!ghdl.ok()) s << "GHDL output:\n" << ghdl.output.substr(0, 6000) << "\n";
    if (!Passed()) s << "circuit:\n" << circuit.substr(0, 20000);
    return s.str();
}

// For circuits with plain connections only; one with slices comes back with a buildError, and
// needs the overload that takes a finished graph.
CosimResult Cosimulate(const Circuit& circuit, int cycles, uint64_t seed) {
    return Cosimulate(circuit, Build(circuit), cycles, seed);
}

CosimResult Cosimulate(const Circuit& circuit, Graph graph, int cycles, uint64_t seed) {
    CosimResult result;
    result.cycles = cycles;
    result.circuit = circuit.Describe();
    // Has to come before any use of the graph, whose manager or nodes may be null after an error.
    if (!graph.error.empty()) {
        result.buildError = graph.error;
        return result;
    }

    // The stimulus, one line of input values per cycle.
    std::mt19937_64 g(seed);
    std::vector<std::vector<std::string>> stimulus(static_cast<size_t>(cycles));
    // Kept from cycle to cycle, so an input that changes only every few cycles holds its last
    // value in between.
    std::vector<std::string> current(circuit.inputs.size());
    for (int c = 0; c < cycles; ++c) {
        for (size_t i = 0; i < circuit.inputs.size(); ++i) {
            const DesignPort& in = circuit.inputs[i];
            const int every = std::max(1, in.stimulus.every);
            // With every 4 and phase 6 the remainder is 2, so new values come at cycles 0, 2, 6,
            // 10 and so on. Cycle 0 draws for every input, so none is ever written as an empty
            // field. An interval below 1 counts as 1, which avoids a remainder by zero.
            if (c == 0 || c % every == in.stimulus.phase % every) current[i] = Draw(in.stimulus, in.width, g);
        }
        stimulus[size_t(c)] = current;
    }

    // The simulator: write the inputs, settle, read the outputs, clock.
    for (const Sim::Message& m : Sim::MessageList::Instance().Take())
        if (m.level >= Sim::kWarning) result.buildMessages.push_back(std::to_string(m.level) + ":" + m.text);
    std::vector<std::vector<std::string>> ours(static_cast<size_t>(cycles));
    for (int c = 0; c < cycles; ++c) {
        for (size_t i = 0; i < graph.inputs.size(); ++i) graph.inputs[i]->SetValue(FromBits(stimulus[size_t(c)][i]));
        // Settles without a clock step, so the outputs read next match those the bench records
        // before its rising edge. The clocking Run(1) settles again, which is why the largest
        // settle is updated after both.
        graph.manager->Run(0);
        const Sim::Schedule& schedule = *graph.manager->GetSchedule();
        result.largestSettle = std::max(result.largestSettle, schedule.lastSettleEvaluations);
        for (Sim::Node_Perimeter_Out* out : graph.outputs) ours[size_t(c)].push_back(ToBits(out->Value()));
        graph.manager->Run(1);
        result.largestSettle = std::max(result.largestSettle, schedule.lastSettleEvaluations);
    }
    // With no cycles Run was never called, so the schedule is tested before use here.
    if (const Sim::Schedule* schedule = graph.manager->GetSchedule()) {
        result.nodes = schedule->allNodes.size();
        result.evaluations = schedule->evaluations;
    }
    // The list was emptied before the first cycle, so what it holds now arose during the run and
    // makes Passed fail.
    for (const Sim::Message& m : Sim::MessageList::Instance().Take())
        if (m.level >= Sim::kWarning) result.messages.push_back(std::to_string(m.level) + ":" + m.text);
    result.stimulus = stimulus;
    result.simulated = ours;

    // GHDL on the same stimulus, in a directory of its own.
    ostrel_test::ScratchDir scratch("ketrel_cosim");
    const fs::path dir = scratch.path();
    {
        // A hand-written top replaces the generated one. It has to declare an entity named top
        // with a clk port and the circuit's design ports, because the bench connects to it by
        // those names.
        if (circuit.topVhdlFile.empty())
            std::ofstream(dir / "top.vhd") << TopVhdl(circuit, graph);
        else
            fs::copy_file(circuit.topVhdlFile, dir / "top.vhd", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "bench.vhd") << BenchVhdl(circuit);
        // The enclosing block ends this stream's life, so the file is flushed and closed before
        // GHDL opens it.
        std::ofstream file(dir / "stimulus.txt");
        for (const std::vector<std::string>& line : stimulus) {
            for (size_t i = 0; i < line.size(); ++i) file << (i ? " " : "") << line[i];
            file << "\n";
        }
    }
    // VHDL units have to be analysed before those that use them, so the package comes first, then
    // the cell descriptions, the top that instantiates them, and the bench last.
    result.ghdl = RunGhdl(dir.string(),
                          {LibraryFile("cells_pkg.vhd"), LibraryFile("registers.vhd"), LibraryFile("muxes.vhd"),
                           LibraryFile("logic.vhd"), LibraryFile("arith.vhd"), LibraryFile("shifts.vhd"),
                           LibraryFile("modules.vhd"), "top.vhd", "bench.vhd"},
                          "bench");

    // Every output starts with an entry of 0, so one that is never compared still appears in the
    // map and is caught by Passed, even if GHDL wrote no response.
    for (const DesignPort& out : circuit.outputs) {
        result.compared[out.name] = 0;
        if (out.mayBeReleased) result.mayStayUncompared.push_back(out.name);
    }
    // If GHDL failed there may be no such file; the loop then reads nothing and responseLines
    // stays 0, which is enough to fail the run.
    std::ifstream response(dir / "response.txt");
    std::string line;
    for (int c = 0; c < cycles && std::getline(response, line); ++c) {
        ++result.responseLines;
        std::istringstream tokens(line);
        std::vector<std::string>& answered = result.ghdlResponse.emplace_back();
        for (size_t j = 0; j < circuit.outputs.size(); ++j) {
            std::string theirs;
            // When the line runs out of fields this leaves an empty string, whose length differs
            // from ours, so the output counts as a mismatch.
            tokens >> theirs;
            answered.push_back(theirs);
            const std::string& mine = ours[size_t(c)][j];
            const std::string& name = circuit.outputs[j].name;
            // From 32 bits up a port carries unknown bits: a bit GHDL does
            // not know must be unknown here too.
            const bool carriesUnknown = circuit.outputs[j].width >= 32;
            bool differs = theirs.size() != mine.size();
            for (size_t b = 0; b < mine.size() && !differs; ++b) {
                const char o = mine[b], t = theirs[b];
                // Our Z demands a Z from GHDL. Otherwise a bit GHDL knows has to be equal, so our
                // X against its 1 differs. Unknown bits are judged only on ports that carry them:
                // on an 8-bit output, GHDL's X against our 0 is passed over and not counted as
                // compared.
                if (o == 'Z') {
                    differs = t != 'Z';
                } else if (t == '0' || t == '1') {
                    differs = o != t;
                } else if (carriesUnknown && (t == 'X' || t == 'U' || t == 'W' || t == '-')) {
                    differs = o != 'X';
                    // A bit unknown on both sides is agreement: it counts here and also among the
                    // output's compared bits just below.
                    if (!differs) ++result.unknownBits;
                } else {
                    continue;  // GHDL's Z, L or H, or a narrow port's bit GHDL does not know
                }
                if (!differs) ++result.compared[name];
            }
            if (differs) {
                // Counts one per output and cycle, not per bit, since the loop stops at the first
                // difference. Only the first 12 are described, while the count goes on.
                ++result.mismatches;
                if (result.firstMismatches.size() < 12)
                    result.firstMismatches.push_back("cycle " + std::to_string(c) + ", " + name +
                                                     ": simulator " + mine + ", GHDL " + theirs);
            }
        }
    }
    for (const auto& [name, bits] : result.compared) result.comparedBits += bits;
    // Setting the variable to anything, even an empty text, keeps the directory with the VHDL, the
    // stimulus and the response for inspection.
    if (std::getenv("KETREL_KEEP_COSIM")) scratch.keep();
    return result;
}

} // namespace ketrel_cosim
