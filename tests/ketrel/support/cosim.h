#pragma once
// Co-simulation of a netlist of node models against GHDL.
//
// A Circuit describes cells of the catalogue's classes with their parameters,
// design inputs with the stimulus that drives them, and design outputs. Build
// makes the node graph in a manager (perimeter nodes for the design inputs
// and outputs, cells through the catalogue's makers, connections through
// SetSource); TopVhdl writes an equivalent VHDL entity "top" over the cell
// descriptions in tests/ketrel/data/vhdl (modules.vhd for the library
// modules, in the configurations the circuits use). Cosimulate drives both with the
// same seeded stimulus cycle by cycle (the simulator: write the inputs,
// Run(0), read the outputs, Run(1); the bench: apply the inputs, sample the
// outputs, one rising edge) and compares every bit that both sides know, and
// on outputs of 32 bits and more (which carry unknown bits) every bit that
// GHDL does not know, which the simulator must not know either.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ghdl_runner.h"
#include "ketrel/kdb_param.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"

namespace ketrel_cosim {

// How a design input changes from cycle to cycle. Its value changes only in
// cycles c with c % every == phase (and in cycle 0), so inputs that must not
// change together can be given different phases.
struct Stimulus {
    enum Kind {
        Uniform,  // any value
        Rare,     // zero, or with the chance a random value
        Flag,     // all ones with the chance, else zero
        Below,    // a value in 0 .. bound - 1
        Divisor,  // any value but zero and all ones
        Edges,    // zero, all ones, all ones but one bit, the top bit alone,
                  // all but the top bit, or any value
        Unknown,  // any value whose bits are unknown ('X') each with the
                  // chance; a port below 32 bits reads them as 0
    };
    Kind kind = Uniform;
    double chance = 0.5;
    uint64_t bound = 1;
    int every = 1;
    int phase = 0;

    static Stimulus Any() { return {}; }
    static Stimulus RareValue(double chance, int every = 1, int phase = 0) {
        return {Rare, chance, 1, every, phase};
    }
    // All ones with the chance, else zero.
    static Stimulus Ones(double chance, int every = 1, int phase = 0) { return {Flag, chance, 1, every, phase}; }
    static Stimulus Under(uint64_t bound, int every = 1, int phase = 0) { return {Below, 0.5, bound, every, phase}; }
    static Stimulus NonZero() { return {Divisor, 0.5, 1, 1, 0}; }
    static Stimulus Every(int every, int phase) { return {Uniform, 0.5, 1, every, phase}; }
    static Stimulus EdgeValues() { return {Edges, 0.5, 1, 1, 0}; }
    static Stimulus PartlyUnknown(double chance) { return {Unknown, chance, 1, 1, 0}; }
};

// A signal: the output port of a cell, or the design input named `port`
// (cell -1).
struct Source {
    int cell = -1;
    std::string port;
};

// One bit slice of a connection given as a netlist database gives it: the
// input's bits [ownLow, ownLow + width - 1] from the bits [sourceLow,
// sourceLow + width - 1] of the source, or `width` bits of a constant
// (constant 0 or 1, sourceLow 0), inverted when asked. Such connections are
// built by the netlist builder (database.h), not by Build below. Their VHDL
// follows the netlist's rules: two or more slices are placed side by side
// (bits no slice covers read 0); one slice that holds bit 0 is the source
// moved down by its low bit and taken at the port's width (inverted as a
// whole); any other connection floats and reads the undefined constant.
struct Slice {
    Source source;
    int constant = -1;  // -1: the source; 0 or 1: a constant
    int sourceLow = 0;
    int ownLow = 0;
    int width = 1;
    bool inverted = false;
};

struct Cell {
    std::string cls;
    std::map<std::string, KDB::ParamValue> params;
    // Input ports by name; an input not listed stays unconnected and reads
    // its default source (the VHDL side gives it the same constant).
    std::map<std::string, Source> inputs;
    // Input ports connected by slices (an empty list floats).
    std::map<std::string, std::vector<Slice>> sliced;
};

struct DesignPort {
    std::string name;  // a VHDL identifier
    int width = 1;
    Stimulus stimulus;  // design inputs
    Source source;      // design outputs
    // A design output that may show released (Z) bits all the time, which a
    // port below 32 bits shows as known zeros: it need not be compared.
    bool mayBeReleased = false;
    // A design output connected by slices instead of `source`.
    bool isSliced = false;
    std::vector<Slice> slices;
};

struct Circuit {
    std::vector<DesignPort> inputs;
    std::vector<Cell> cells;
    std::vector<DesignPort> outputs;
    // The manager's directories, given before any cell is made (the
    // synchronous RAMs look for their initialisation files there). A ROM's
    // VHDL description reads its words from "<design directory>/<init_file>
    // .words", one word per line, most significant bit first.
    std::string designDirectory;
    std::string memoryFileDirectory;
    // A VHDL file of the entity "top" written by hand for the circuit, used in
    // place of the one made from the cells (empty: made from the cells).
    std::string topVhdlFile;

    Source Input(const std::string& name, int width, Stimulus stimulus = Stimulus::Any());
    int Add(const std::string& cls, std::map<std::string, long long> numbers = {},
            std::map<std::string, std::string> texts = {});
    void Connect(int cell, const std::string& port, Source source) { cells[size_t(cell)].inputs[port] = source; }
    void Output(const std::string& name, int width, Source source, bool mayBeReleased = false);
    void ConnectSlices(int cell, const std::string& port, std::vector<Slice> slices) {
        cells[size_t(cell)].sliced[port] = std::move(slices);
    }
    void OutputSlices(const std::string& name, int width, std::vector<Slice> slices);
    static Source Of(int cell, const std::string& port) { return Source{cell, port}; }
    // One line per cell, for failure messages.
    std::string Describe() const;
};

// The node graph of a circuit.
struct Graph {
    std::unique_ptr<Sim::Manager> manager;
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_Base*> cells;
    std::vector<Sim::Node_Perimeter_Out*> outputs;
    // What went wrong while building (an unknown class or port), else empty.
    std::string error;
};

// The parameter reader of a cell's ParamSource over its parameters: the
// value of `name`, false when it has none.
bool LookUp(const std::map<std::string, KDB::ParamValue>* params, const char* name, KDB::ParamValue* value);

Graph Build(const Circuit& circuit);
// The graph of a circuit whose nodes a manager already holds under the names
// Build gives them (cells "c<k>", design ports by their names); `error` names
// what is missing.
Graph GraphOf(const Circuit& circuit, std::unique_ptr<Sim::Manager> manager);
// The VHDL entity "top" of the circuit over the cell descriptions.
std::string TopVhdl(const Circuit& circuit, const Graph& graph);

struct CosimResult {
    GhdlRun ghdl;
    std::string buildError;
    int cycles = 0;
    int responseLines = 0;
    std::map<std::string, long> compared;  // bits compared, by output
    std::vector<std::string> mayStayUncompared;
    long comparedBits = 0;
    // Of those, the bits that both sides held unknown.
    long unknownBits = 0;
    long mismatches = 0;
    std::vector<std::string> firstMismatches;
    // Messages the simulator posted at level 2 (warning) or above while it
    // ran, and while the node graph was built (the latter are not counted by
    // Passed).
    std::vector<std::string> messages;
    std::vector<std::string> buildMessages;
    // The simulator's work: the nodes its schedule holds, the evaluations of
    // all the settles while it ran (two per cycle) and of the largest one.
    size_t nodes = 0;
    uint64_t evaluations = 0;
    uint64_t largestSettle = 0;
    // Per cycle, the design inputs' bits and the simulator's outputs (before
    // the cycle's clock edge), in the circuit's order.
    std::vector<std::vector<std::string>> stimulus;
    std::vector<std::vector<std::string>> simulated;
    // Per cycle, GHDL's outputs (sampled at the same point), in the same order.
    std::vector<std::vector<std::string>> ghdlResponse;
    std::string circuit;  // Describe()

    // GHDL ran, answered every cycle, every output (but those that may be
    // released) was compared on some bits, no bit differed and the simulator
    // posted no warning.
    bool Passed() const;
    std::string Summary() const;
};

CosimResult Cosimulate(const Circuit& circuit, int cycles, uint64_t seed);
// The same over a graph made elsewhere (GraphOf), with the messages posted
// while it was made.
CosimResult Cosimulate(const Circuit& circuit, Graph graph, int cycles, uint64_t seed);

} // namespace ketrel_cosim
