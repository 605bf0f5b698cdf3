/*
 * Turns a circuit description into a netlist database or into Verilog text, builds a simulation
 * from it and co-simulates that against the same description. ForBuilder first adjusts class names
 * and width parameters, because the builder sees only an operator code and parameters. DatabaseOf
 * then writes the nodes and links, and NetlistTextOf can turn that database into text, which is
 * parsed back into a second database. Both routes meet in BuildThroughFile, which saves, reloads
 * and builds, and then checks that each built cell has the class its circuit names. Cells are
 * matched throughout by the node name "c" plus their index, so cell order must not change between
 * the steps.
 */
#include "circuit_database.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <typeinfo>

#include "ketrel/cell_map.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"
#include "ketrel/voparser.h"
#include "ostrel_test_paths.h"

namespace ketrel_cosim {

namespace fs = std::filesystem;

namespace {

// The operator codes, written from the builder's table of codes and classes.
const std::map<std::string, int>& Codes() {
    // Several classes share one code, such as the three multiplexers under 2, so a code alone does
    // not tell which class will be built. ForBuilder settles that through parameters. A code added
    // here must also exist in the map file, or NetlistTextOf stops with "no module of code".
    static const std::map<std::string, int> codes{
        {"Node_DFFE_Bit", 1},        {"Node_DFFE", 1},          {"Node_MuxSimple", 2},       {"Node_MuxSmall", 2},
        {"Node_Mux2to1", 2},         {"Node_CombOr_Sm", 3},     {"Node_CombOr", 3},          {"Node_SignAdd", 4},
        {"Node_UnsnAdd_Sm", 4},      {"Node_UnsnAdd", 4},       {"Node_SignMul", 5},         {"Node_UnsnMul", 5},
        {"Node_CombXor_Sm", 6},      {"Node_CombXor", 6},       {"Node_CombAnd_Sm", 7},      {"Node_CombAnd", 7},
        {"Node_SignAddSub", 8},      {"Node_UnsnAddSub", 8},    {"Node_Selector_Sm", 9},     {"Node_Selector", 9},
        {"Node_SignCmpLE", 10},      {"Node_UnsnCmpLE", 10},    {"Node_BufTri", 11},         {"Node_Mux_Sm", 12},
        {"Node_Mux", 12},            {"Node_SignDiv", 13},      {"Node_UnsnDiv", 13},        {"Node_SignMod", 14},
        {"Node_UnsnMod", 14},        {"Node_SHL", 15},          {"Node_SHR", 16},            {"Node_ROL", 17},
        {"Node_ROR", 18},            {"Node_BufDrn", 19},       {"Node_Decoder", 21},        {"Node_BusMux2", 22},
        {"Node_Latch", 23},          {"Node_PdcSyncRam", 100},  {"Node_LpmMult", 101},       {"Node_PdcAccumulate", 102},
        {"Node_LpmCompare", 103},    {"Node_LpmComparePiped", 103}, {"Node_LpmAddSub", 104}, {"Node_PdcShiftTaps", 105},
        {"Node_ParallelAdd", 106},   {"Node_Counter", 107},     {"Node_RamDP", 108},         {"Node_PdcMultAdd", 109},
        {"Node_GrayCounter", 110},   {"Node_Abs", 111},         {"Node_MuxConc", 112},       {"Node_MuxPiped", 112},
        {"Node_SnglFifo", 113},      {"Node_DualFifo", 114},    {"Node_PendricSyncRam", 115},
    };
    return codes;
}

// A node of the cell's class with its parameters, made in `scratch`.
Sim::Node_Base* Probe(Sim::Manager& scratch, const Cell& cell, int k) {
    // The node serves only to be asked for its ports, their widths and its dynamic type. A class
    // without a maker gives null, which callers must handle.
    Sim::NodeMaker maker = Sim::FindNodeMaker(cell.cls);
    if (!maker) return nullptr;
    return maker(scratch, "p" + std::to_string(k), ParamSource(&LookUp, &cell.params));
}

// A port the node does not have counts as one bit wide, so a missing port leads to the narrowest
// class in ForBuilder.
int PortWidth(Sim::Node_Base* node, const std::string& port) {
    auto found = node->portsByName.find(port);
    return found == node->portsByName.end() ? 1 : found->second->GetWidth();
}

// The conversion wraps a negative value to a large unsigned number: -1 becomes 4294967295.
// NetlistTextOf refuses numbers above INT32_MAX, so such a parameter cannot take the text route.
void SetNumber(Cell& cell, const std::string& name, int value) { cell.params[name] = KDB::ParamValue(uint32_t(value)); }

// Keeps the model-library directory of the process across a scope.
class DirectoryScope {
public:
    // The old directory is saved even when the argument is empty. In that case the current setting
    // stays in force and the destructor writes back what was there at entry.
    explicit DirectoryScope(const std::string& directory) : saved_(Sim::GetModelLibraryDirectory()) {
        if (!directory.empty()) Sim::SetModelLibraryDirectory(directory);
    }
    ~DirectoryScope() { Sim::SetModelLibraryDirectory(saved_); }

private:
    std::string saved_;
};

} // namespace

// Zero means that the class is not in the table. DatabaseOf still stores that code in the node.
int CodeOf(const std::string& cls) {
    auto found = Codes().find(cls);
    return found == Codes().end() ? 0 : found->second;
}

// Works on a copy, so the caller's circuit keeps its original class names and parameters. The
// returned circuit is the one to pass on to later steps, since BuildThroughFile compares the built
// classes with the names set here.
Circuit ForBuilder(const Circuit& circuit) {
    Circuit c = circuit;
    Sim::Manager scratch("for builder");
    for (size_t k = 0; k < c.cells.size(); ++k) {
        Cell& cell = c.cells[k];
        const std::string cls = cell.cls;
        // This comes before the code test below, so signed classes get the parameter whatever
        // their code is. Signed and unsigned classes share codes, for example 4 for both adders,
        // and differ in the database by this parameter.
        if (cls.rfind("Node_Sign", 0) == 0) SetNumber(cell, "signed", 1);
        if (CodeOf(cls) > 23) continue;  // library modules and the classes of one code each
        Sim::Node_Base* probe = Probe(scratch, cell, int(k));
        if (!probe) continue;
        if (cls == "Node_DFFE") {
            // Widths are read from a probe node rather than from the cell's parameters, so they
            // are what the class itself derives. A one-bit register becomes Node_DFFE_Bit, while
            // an eight-bit one stays Node_DFFE with array_width 8.
            const int w = PortWidth(probe, "dataout");
            SetNumber(cell, "array_width", w);
            if (w == 1) cell.cls = "Node_DFFE_Bit";
        } else if (cls == "Node_MuxSmall" || cls == "Node_Mux2to1") {
            const int w = PortWidth(probe, "dataout");
            SetNumber(cell, "array_width", w);
            // Width 1 gives Node_MuxSimple, 2 to 32 gives Node_MuxSmall, and 33 or more gives
            // Node_Mux2to1.
            cell.cls = w == 1 ? "Node_MuxSimple" : w <= 32 ? "Node_MuxSmall" : "Node_Mux2to1";
        } else if (cls.rfind("Node_CombOr", 0) == 0 || cls.rfind("Node_CombAnd", 0) == 0 ||
                   cls.rfind("Node_CombXor", 0) == 0) {
            const int w = PortWidth(probe, "datain");
            SetNumber(cell, "width_datain", w);
            // When the name has no "_Sm", find returns npos and substr keeps the whole name, so
            // both spellings reduce to the same base. A Node_CombOr_Sm with 40 input bits
            // therefore becomes Node_CombOr.
            const std::string base = cls.substr(0, cls.find("_Sm"));
            cell.cls = w <= 32 ? base + "_Sm" : base;
        } else if (cls == "Node_UnsnAdd" || cls == "Node_UnsnAdd_Sm") {
            const int w = PortWidth(probe, "dataout");
            SetNumber(cell, "width_o", w);
            // The limit is strict here, unlike the "<= 32" of the other classes: an adder with a
            // 32-bit result is a Node_UnsnAdd, one with 31 bits a Node_UnsnAdd_Sm.
            if (w < 32) {
                cell.cls = "Node_UnsnAdd_Sm";
                // Operand widths are capped at 31 for the small class. A 40-bit dataa with a
                // 16-bit result is recorded as width_a 31.
                SetNumber(cell, "width_a", std::min(PortWidth(probe, "dataa"), 31));
                SetNumber(cell, "width_b", std::min(PortWidth(probe, "datab"), 31));
            } else {
                cell.cls = "Node_UnsnAdd";
            }
        } else if (cls == "Node_Selector" || cls == "Node_Selector_Sm") {
            const int w = PortWidth(probe, "data");
            SetNumber(cell, "width_data", w);
            cell.cls = w <= 32 ? "Node_Selector_Sm" : "Node_Selector";
        } else if (cls == "Node_Mux" || cls == "Node_Mux_Sm") {
            const int w = PortWidth(probe, "datain");
            SetNumber(cell, "width_data", w);
            cell.cls = w <= 32 ? "Node_Mux_Sm" : "Node_Mux";
        }
    }
    return c;
}

std::unique_ptr<KDB::Netlist> DatabaseOf(const Circuit& circuit, const std::string& dllPath) {
    // Probes may depend on the model-library directory, so it is set before any is made and
    // restored on return. The path is also stored as a netlist parameter, which travels with the
    // saved file.
    DirectoryScope directory(dllPath);
    auto netlist = std::make_unique<KDB::Netlist>();
    if (!dllPath.empty()) netlist->SetParam("dll_path", dllPath);
    // Directions are seen from inside the netlist: a design input drives logic, so it is a top
    // output here, and a design output becomes a top input further down.
    for (const DesignPort& in : circuit.inputs) netlist->NewTopOutput(in.name)->width = uint32_t(in.width);

    // The nodes and their outputs first, so that every source exists.
    Sim::Manager scratch("database");
    // The scratch manager gets the circuit's directories before the probes are made, as
    // BuildThroughFile does for its own managers. The probes are used again in the second pass, so
    // this manager has to live until then.
    scratch.designDirectory = circuit.designDirectory;
    scratch.memoryFileDirectory = circuit.memoryFileDirectory;
    std::vector<Sim::Node_Base*> probes;
    for (size_t k = 0; k < circuit.cells.size(); ++k) {
        const Cell& cell = circuit.cells[k];
        KDB::Node* node = netlist->NewNode("c" + std::to_string(k));
        node->SetOperatorCode(CodeOf(cell.cls));
        node->SetState(1);
        for (const auto& [name, value] : cell.params) node->SetParam(name, value);
        Sim::Node_Base* probe = Probe(scratch, cell, int(k));
        // A null probe is stored too, which keeps the vector's index equal to the cell index. The
        // second pass relies on that.
        probes.push_back(probe);
        if (!probe) continue;
        for (const auto& [name, port] : probe->portsByName)
            if (!port->IsInput()) node->NewPort(name, 1)->width = uint32_t(port->GetWidth());
    }
    auto sourceOf = [&](const Source& s) -> KDB::Port* {
        // A negative cell index names a design input by its port name. Otherwise the index selects
        // node "c" plus the number, and null comes back when that node does not exist.
        if (s.cell < 0) return netlist->FindTopPort(s.port);
        KDB::Node* node = netlist->FindNode("c" + std::to_string(s.cell));
        return node ? node->FindPort(s.port) : nullptr;
    };
    auto connect = [&](KDB::Input* input, const std::vector<Slice>& slices) {
        for (const Slice& s : slices) {
            // Only the constants 0 and 1 select the fixed ports; any other value means that the
            // slice has a real source.
            KDB::Port* source = s.constant == 0   ? netlist->ZeroPort()
                                : s.constant == 1 ? netlist->OnePort()
                                                  : sourceOf(s.source);
            if (KDB::Link* link = input->NewSlice(s.ownLow, s.width, source, s.sourceLow))
                link->inverted = link->inverted != s.inverted;
        }
    };
    // An unsliced source becomes one slice of the full port width, with the other fields of Slice
    // at their defaults.
    auto whole = [](const Source& source, int width) {
        Slice s;
        s.source = source;
        s.width = width;
        return std::vector<Slice>{s};
    };
    for (size_t k = 0; k < circuit.cells.size(); ++k) {
        const Cell& cell = circuit.cells[k];
        Sim::Node_Base* probe = probes[k];
        if (!probe) continue;
        KDB::Node* node = netlist->FindNode("c" + std::to_string(k));
        for (const auto& [name, port] : probe->portsByName) {
            if (!port->IsInput()) continue;
            auto plain = cell.inputs.find(name);
            auto sliced = cell.sliced.find(name);
            // An input that the circuit does not mention gets no port in the database at all, and
            // so stays unconnected in the build.
            if (plain == cell.inputs.end() && sliced == cell.sliced.end()) continue;
            auto* input = static_cast<KDB::Input*>(node->NewPort(name, 0));
            input->width = uint32_t(port->GetWidth());
            // When a port appears in both maps, the sliced form wins.
            connect(input, sliced != cell.sliced.end() ? sliced->second : whole(plain->second, port->GetWidth()));
        }
    }
    for (const DesignPort& out : circuit.outputs) {
        auto* input = static_cast<KDB::Input*>(netlist->NewTopInput(out.name));
        input->width = uint32_t(out.width);
        connect(input, out.isSliced ? out.slices : whole(out.source, out.width));
    }
    return netlist;
}

// Saving and loading puts the file format under test along with the builder. The loaded netlist is
// local and is gone on return, while the manager moves into the graph.
Graph BuildThroughFile(const Circuit& circuit, const KDB::Netlist& netlist, const std::string& file) {
    netlist.Save(file);
    KDB::Netlist loaded;
    loaded.Load(file, false, false);
    auto manager = std::make_unique<Sim::Manager>("cosim");
    manager->designDirectory = circuit.designDirectory;
    manager->memoryFileDirectory = circuit.memoryFileDirectory;
    const bool failed = Sim::BuildFromDatabase(loaded, *manager);
    Graph g = GraphOf(circuit, std::move(manager));
    // A failed build does not return early. The reason is appended to the graph's error text, so
    // the class mismatches found below are reported with it.
    if (failed) g.error += "the build failed; ";
    // Every cell must be of the class the circuit names.
    Sim::Manager scratch("classes");
    scratch.designDirectory = circuit.designDirectory;
    scratch.memoryFileDirectory = circuit.memoryFileDirectory;
    for (size_t k = 0; k < g.cells.size(); ++k) {
        if (!g.cells[k]) continue;
        Sim::Node_Base* probe = Probe(scratch, circuit.cells[k], int(k));
        // typeid of the dereferenced pointers compares the dynamic classes, so a Node_Mux built
        // where the circuit names Node_Mux_Sm is caught even if both behave alike.
        if (!probe || typeid(*probe) != typeid(*g.cells[k]))
            g.error += "c" + std::to_string(k) + " is not a " + circuit.cells[k].cls + "; ";
    }
    return g;
}

CosimResult CosimulateThroughDatabase(const Circuit& circuit, int cycles, uint64_t seed, const std::string& dllPath) {
    const Circuit adjusted = ForBuilder(circuit);
    std::unique_ptr<KDB::Netlist> netlist = DatabaseOf(adjusted, dllPath);
    static int files = 0;
    // The process id separates test processes running side by side, and the counter separates
    // calls within one process.
    const fs::path file = fs::temp_directory_path() /
                          ("ketrel_db_" + std::to_string(::getpid()) + "_" + std::to_string(files++) + ".simdb");
    Graph graph = BuildThroughFile(adjusted, *netlist, file.string());
    fs::remove(file);
    // The database is released before the co-simulation, which needs only the adjusted circuit and
    // the built graph.
    netlist.reset();
    return Cosimulate(adjusted, std::move(graph), cycles, seed);
}

namespace {

std::string Range(int64_t high, int64_t low) { return "[" + std::to_string(high) + ":" + std::to_string(low) + "]"; }

// The Verilog name of a node's output port.
std::string WireOf(const KDB::Port& port) { return port.GetNode()->GetName() + "__" + port.GetName(); }

// The expression of an input's links; empty with `why` set when the text
// cannot say it.
std::string Expression(const KDB::Input& input, std::string* why) {
    std::vector<const KDB::Link*> links;
    // The links are sorted by their lowest own bit because the checks and the gap filling below
    // make one upward pass.
    input.ForEachLink([&](const KDB::Link& l) { links.push_back(&l); });
    std::sort(links.begin(), links.end(), [](auto* a, auto* b) { return a->ownLowBit < b->ownLowBit; });
    const std::string where = input.GetNode()->GetName() + "." + input.GetName();
    if (links.empty() || links.front()->ownLowBit != 0) {
        *why = "a floating input " + where;
        return "";
    }
    auto term = [](const KDB::Link& l) {
        int32_t low = 0;
        const KDB::Port* s = l.GetSource(&low);
        if (s->GetNode()->GetName() == "(top)" && (s->GetName() == "(zero)" || s->GetName() == "(one)")) {
            const bool one = (s->GetName() == "(one)") != l.inverted;
            return std::to_string(l.width) + (one ? "'b1" : "'b0");
        }
        const std::string name = s->GetNode()->GetName() == "(top)" ? s->GetName() : WireOf(*s);
        // A link may read past its source's top bit, where the simulator
        // reads zeros; the grammar takes only selects inside a signal's
        // range, so those bits are written as a constant.
        const int64_t inside = std::min<int64_t>(l.width, std::max<int64_t>(0, int64_t(s->width) - low));
        // Suppose a link of 8 bits starts at bit 4 of an 8-bit source. Then inside is min(8, 8 -
        // 4) = 4, past is 4'b0 and the select is name[7:4], which together give {4'b0, name[7:4]}.
        // A link starting at bit 8 or above has inside 0 and is written as the constant alone.
        const std::string past = std::to_string(l.width - inside) + (l.inverted ? "'b1" : "'b0");
        if (inside == 0) return past;
        const std::string select = std::string(l.inverted ? "~" : "") + name + Range(int64_t(low) + inside - 1, low);
        return inside == l.width ? select : "{" + past + ", " + select + "}";
    };
    if (links.size() == 1) return term(*links.front());
    // Two or more: side by side from bit 0 up to the port's width, gaps read 0.
    std::vector<std::string> terms;  // from bit 0 up
    int64_t next = 0;
    for (const KDB::Link* l : links) {
        // The variable next is the first bit not yet covered. After a link on bits 7 to 0 it is 8,
        // so a link starting at bit 4 is refused, as a concatenation cannot drive one bit twice.
        if (l->ownLowBit < next) {
            *why = "overlapping slices on " + where;
            return "";
        }
        if (l->ownLowBit > next) terms.push_back(std::to_string(l->ownLowBit - next) + "'b0");
        terms.push_back(term(*l));
        next = int64_t(l->ownLowBit) + l->width;
    }
    // For a 16-bit port with links on bits 3:0 and 11:8, the loop adds 4'b0 for bits 7:4 and
    // leaves next at 12. This line then adds 4'b0 for bits 15:12.
    if (next < int64_t(input.width)) terms.push_back(std::to_string(int64_t(input.width) - next) + "'b0");
    std::string text = "{";
    // Verilog lists a concatenation from the top bit down, so the terms collected from bit 0 up
    // are joined in reverse.
    for (auto t = terms.rbegin(); t != terms.rend(); ++t) text += (t == terms.rbegin() ? "" : ", ") + *t;
    return text + "}";
}

} // namespace

// The string behind why must be empty on entry, since a non-empty one is taken as an earlier
// failure and ends the work. An empty result means failure, with the reason left in why.
std::string NetlistTextOf(const KDB::Netlist& netlist, const std::string& mapPath, std::string* why) {
    XmlMapSmc map(mapPath);
    if (map.Read() != 1) {
        *why = "the map " + mapPath + " cannot be read";
        return "";
    }
    std::map<int, LibModule*> byCode;
    // The pointers belong to the map object, which has to outlive this index. If modules share a
    // code, the last one visited is used.
    for (const auto& [name, module] : map.Modules()) byCode[module->type_code] = module.get();
    auto netlistName = [](const std::vector<LibPort>& ports, const std::string& simulatorName) -> std::string {
        for (const LibPort& p : ports)
            if (p.simulatorName == simulatorName && !p.isClock) return p.netlistName;
        return "";
    };

    std::string header, declarations, wires, body, assigns;
    netlist.ForEachTopPort([&](const KDB::Port& p) {
        if (p.GetName() == "(zero)" || p.GetName() == "(one)") return;
        header += (header.empty() ? "" : ", ") + p.GetName();
        declarations += std::string(p.IsOutput() ? "input " : "output ") + Range(int64_t(p.width) - 1, 0) + " " +
                        p.GetName() + ";\n";
        if (!p.IsOutput()) {
            const std::string e = Expression(static_cast<const KDB::Input&>(p), why);
            if (e.empty()) return;
            assigns += "assign " + p.GetName() + " = " + e + ";\n";
        }
    });
    netlist.ForEachNode([&](const KDB::Node& node) {
        // The visiting functions are not told to stop, so once a reason is set the remaining nodes
        // are skipped here. That keeps the first reason found in this pass.
        if (!why->empty()) return;
        auto found = byCode.find(node.GetOperatorCode());
        if (found == byCode.end()) {
            *why = "no module of code " + std::to_string(node.GetOperatorCode());
            return;
        }
        LibModule* module = found->second;
        std::string connections;
        node.ForEachPort([&](const KDB::Port& p) {
            if (!why->empty()) return;
            const std::string name = netlistName(p.IsOutput() ? module->OutputPorts() : module->InputPorts(), p.GetName());
            if (name.empty()) {
                *why = "the map's module " + module->GetName() + " lacks the port " + p.GetName();
                return;
            }
            std::string e;
            if (p.IsOutput()) {
                // Each output gets its own wire, named like c3__dataout. Expression builds the
                // same name through WireOf, and that shared name is what joins a reader to its
                // driver.
                wires += "wire " + Range(int64_t(p.width) - 1, 0) + " " + WireOf(p) + ";\n";
                e = WireOf(p);
            } else {
                e = Expression(static_cast<const KDB::Input&>(p), why);
            }
            connections += (connections.empty() ? "" : ", ") + ("." + name + "(" + e + ")");
        });
        std::string params;
        node.ForEachParam([&](const KDB::ParamEntry& entry) {
            std::string verilog;
            for (const auto& [netlistParam, simulatorParam] : module->ParameterNames())
                if (simulatorParam == entry.name) verilog = netlistParam;
            if (verilog.empty()) {
                *why = "the map's module " + module->GetName() + " lacks the parameter " + entry.name;
                return;
            }
            std::string value;
            // A parameter is written as a quoted string when its text is non-empty, and as a
            // decimal number otherwise.
            if (!entry.value.text.empty()) {
                value = "\"" + entry.value.text + "\"";
            } else if (entry.value.number <= uint32_t(INT32_MAX)) {
                value = std::to_string(entry.value.number);
            } else {
                *why = "the number of " + entry.name + " is negative";
                return;
            }
            params += (params.empty() ? "" : ", ") + node.GetName() + "." + verilog + " = " + value;
        });
        if (connections.empty()) connections = ".(" ")";  // never: every node has an output
        body += module->GetName() + " " + node.GetName() + " (" + connections + ");\n";
        if (!params.empty()) body += "defparam " + params + ";\n";
    });
    if (!why->empty()) return "";
    // All wires come before the instances, so a cell may read the output of one that appears
    // later, as feedback through registers does.
    return "// written from a netlist database\nmodule top (" + header + ");\n" + declarations + wires + body + assigns +
           "endmodule\n";
}

namespace {

// The netlist file parsed with the project's map, built through the file and
// co-simulated; `text` is shown when the parse fails.
CosimResult ParseAndCosimulate(const Circuit& circuit, const std::string& netlistPath, const std::string& stem,
                               int cycles, uint64_t seed, const std::string& dllPath, bool instructions = true) {
    CosimResult failed;
    KDB::Netlist parsed;
    int result = 0;
    std::string parseError;
    {
        bool copied = false;
        VoParser parser(netlistPath, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml", &parsed, copied);
        // The parser reports through copied whether it can go on. If not, Parse is not called and
        // the result 0 takes the failure path below.
        result = copied ? parser.Parse() : 0;
        parseError = parser.GetErrorText();
    }
    if (result != 1) {
        failed.buildError = "the parse failed: " + parseError;
        return failed;
    }
    if (!dllPath.empty()) parsed.SetParam("dll_path", dllPath);
    // The directory stays in force until this function returns, so it covers both the build and
    // the co-simulation.
    DirectoryScope directory(dllPath);
    Graph graph = BuildThroughFile(circuit, parsed, stem + ".simdb");
    fs::remove(stem + ".simdb");
    if (graph.manager) graph.manager->UseInstructions(instructions);
    return Cosimulate(circuit, std::move(graph), cycles, seed);
}

// The result has no extension. Callers add .vo or .simdb, so the files of one run share a stem.
std::string ScratchStem(const char* kind) {
    static int files = 0;
    return (fs::temp_directory_path() /
            (std::string(kind) + std::to_string(::getpid()) + "_" + std::to_string(files++)))
        .string();
}

} // namespace

CosimResult CosimulateThroughText(const Circuit& circuit, int cycles, uint64_t seed, const std::string& dllPath) {
    const Circuit adjusted = ForBuilder(circuit);
    std::unique_ptr<KDB::Netlist> database = DatabaseOf(adjusted, dllPath);
    std::string why;
    const std::string text = NetlistTextOf(*database, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml", &why);
    database.reset();
    if (text.empty()) {
        CosimResult failed;
        failed.buildError = "no netlist text: " + why;
        return failed;
    }
    const std::string stem = ScratchStem("ketrel_text_");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the parser opens it.
    std::ofstream(stem + ".vo") << text;
    CosimResult r = ParseAndCosimulate(adjusted, stem + ".vo", stem, cycles, seed, dllPath);
    fs::remove(stem + ".vo");
    // The prefix must match the message set in ParseAndCosimulate. Only then is the start of the
    // text added, limited to 4000 characters, as a later build error does not come from reading
    // it.
    if (r.buildError.rfind("the parse failed: ", 0) == 0) r.buildError += "\n" + text.substr(0, 4000);
    return r;
}

CosimResult CosimulateNetlistFile(const Circuit& ports, const std::string& netlistPath, int cycles, uint64_t seed,
                                  const std::string& dllPath, bool instructions) {
    // The circuit is used as given, without ForBuilder, so any cells it lists must already carry
    // the class names the builder will choose. The named netlist file is left in place; only the
    // temporary .simdb is removed.
    return ParseAndCosimulate(ports, netlistPath, ScratchStem("ketrel_file_"), cycles, seed, dllPath, instructions);
}

} // namespace ketrel_cosim
