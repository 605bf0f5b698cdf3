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

#include "cosim.h"

namespace ketrel_cosim {

Circuit RandomCircuit(uint64_t seed, int cells);

} // namespace ketrel_cosim
