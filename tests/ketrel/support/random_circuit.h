#pragma once
// Seeded random circuits of the primitive node classes for co-simulation:
// acyclic graphs of combinational cells with registers (and the other
// sequential cells) on every feedback, random widths and parameters within
// each class's configuration. The same Circuit gives the node graph (Build)
// and an equivalent VHDL architecture (TopVhdl); later builders and parsers
// can emit it in their own forms.
//
// The stimulus keeps both sides deterministic: asynchronous controls and
// latch controls come from a bank of control inputs that change in cycles of
// their own, latches take their data from registers without asynchronous
// controls, divisors from inputs that are never zero or all ones, word
// multiplexers have a word for every select value, and the buffers (whose
// outputs may be released) drive design outputs only.

#include <cstdint>
#include <string>

#include "cosim.h"
#include "random_datapath.h"

namespace ketrel_cosim {

Circuit RandomCircuit(uint64_t seed, int cells);

// The same kind of circuit whose free inputs (those not tied to a control,
// a divisor or a latch's clean data) are, about half of them, connected by
// bit slices as a netlist database holds them: a random concatenation of up
// to four slices of random signals (at random low bits, some inverted, some
// constant zeros or ones), or one slice over the whole port from a random low
// bit of one signal. Such circuits are built through a database
// (circuit_database.h).
Circuit RandomSlicedCircuit(uint64_t seed, int cells);

// The same kind of circuit at mixed widths from 1 to 200 bits: most widths
// around the machine words (1, 7, 31, 32, 33, 63, 64, 65, 100, 128 and 200
// bits), the rest any width up to 200, products of up to 100 x 100 bits into
// outputs that hold them, and a register of each of those widths besides the
// sequential cells of random widths; every output of a sequential cell is a
// design output.
Circuit RandomMixedWidthCircuit(uint64_t seed, int cells);

// The circuit of a word-level datapath (random_datapath.h) over the
// catalogue's classes: the 16-bit adder on words, the multiplier, the two-way
// bus multiplexer, the small parity gate and the multi-bit register. Its
// design inputs "x0", "x1", ... change every cycle; its outputs are "y0",
// "y1", ... Operands read from a bit above 0 are connected by a slice, so
// the circuit is built through a database (circuit_database.h), whose linker
// adds a downshifter for each. Cell k of the circuit is the datapath's cell k when `shuffle` is
// 0; otherwise the cells are placed in an order shuffled with that seed, as a
// netlist database may list them (the cell of datapath cell k is then
// Place(datapath, shuffle)[k]).
Circuit DatapathCircuit(const ketrel_datapath::Datapath& datapath, uint64_t shuffle = 0);
std::vector<int> Place(const ketrel_datapath::Datapath& datapath, uint64_t shuffle);

// The VHDL entity "top" of a datapath written from its description alone, as
// the circuit above has its ports: one combinational process computing every
// signal in the description's order on numeric_std values (sums, products,
// choices, the reduction xor) and one clocked process for the registers,
// which start at zero. GHDL runs it with one pass of the process per change
// of the inputs or the registers, where the cells' own descriptions would
// take one pass of each cell per delta cycle that reaches it, hundreds of
// them on deep logic.
std::string DatapathVhdl(const ketrel_datapath::Datapath& datapath);

} // namespace ketrel_cosim
