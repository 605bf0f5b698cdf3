#pragma once
// Circuits of the co-simulation support as netlist databases: the netlist the
// parser would make of the same circuit, built into nodes by the simulator's
// builder instead of by Build (cosim.h).
//
// ForBuilder gives each cell the class the builder chooses for it: it adds
// the deciding parameter of the cell's operator code ("signed" 1 for the
// signed classes; the cell's own width for the codes that choose between a
// one-word class and its wide twin) and, where the builder then chooses the
// twin, takes the twin (a one-bit register is a DFFE_Bit, a one-word
// reduction gate the _Sm class, an adder below 32 output bits UnsnAdd_Sm with
// its inputs kept below 32 bits). DatabaseOf writes the circuit as a
// database: node "c<k>" with the operator code and the parameters, its output
// ports and its connected inputs with their links (one link over the whole
// port for a plain connection, the given slices otherwise); design inputs and
// outputs as ports of the top node.

#include <memory>
#include <string>

#include "cosim.h"
#include "ketrel/kdb_netlist.h"

namespace ketrel_cosim {

// The netlist operator code of a class, or 0.
int CodeOf(const std::string& cls);

// The circuit with the classes and parameters the builder will choose.
Circuit ForBuilder(const Circuit& circuit);

// The database of a circuit (as ForBuilder leaves it); "dll_path" is set to
// `dllPath` when it is not empty.
std::unique_ptr<KDB::Netlist> DatabaseOf(const Circuit& circuit, const std::string& dllPath = "");

// The database saved to `file`, loaded into a fresh netlist and built into a
// fresh manager (named "cosim", with the circuit's directories); `error`
// gathers what went wrong, the class of any node that is not the circuit's
// included.
Graph BuildThroughFile(const Circuit& circuit, const KDB::Netlist& netlist, const std::string& file);

// ForBuilder, DatabaseOf, BuildThroughFile (in a scratch file) and Cosimulate.
CosimResult CosimulateThroughDatabase(const Circuit& circuit, int cycles, uint64_t seed,
                                      const std::string& dllPath = "");

// The database written as netlist text in the grammar of the front end, for
// the cell-name map at `mapPath`: one wire per node output, one instance per
// node with its parameters in a defparam statement, each input connection a
// concatenation of part selects (inverted ones with "~") and sized constants
// from the highest bit down, the design outputs as assignments. Empty when
// the database holds what the text cannot say (a floating input, overlapping
// slices, a name or number the map or the grammar lacks), with the reason in
// `why`.
std::string NetlistTextOf(const KDB::Netlist& netlist, const std::string& mapPath, std::string* why);

// ForBuilder, DatabaseOf, NetlistTextOf with the project's map, then the text
// parsed into a fresh netlist (with "dll_path" set), BuildThroughFile and
// Cosimulate. `buildError` of the result names what failed before simulating.
CosimResult CosimulateThroughText(const Circuit& circuit, int cycles, uint64_t seed, const std::string& dllPath = "");

// A netlist file parsed with the project's map (with "dll_path" set when
// given), then saved, loaded, built and co-simulated against the circuit's
// hand-written VHDL (`topVhdlFile`); the circuit gives the design ports only.
// `instructions` false has the simulator evaluate every node through its
// Evaluate (Sim::Manager::UseInstructions).
CosimResult CosimulateNetlistFile(const Circuit& ports, const std::string& netlistPath, int cycles, uint64_t seed,
                                  const std::string& dllPath = "", bool instructions = true);

} // namespace ketrel_cosim
