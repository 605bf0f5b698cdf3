#pragma once
// Core models from design-kit models.
//
// A prepared kit design (flat, scalar, decomposed) is turned model instance
// by model instance into core models: each generated instance becomes one
// CSynth whose netlist the layer's builders make from the instance's blocks,
// typed as the kit's global type inference types them for the instance's
// reference chain.
//
// Interface. Input units follow the wires of the model's input blocks
// (blocks in name order, wires in wire order), output units the ports of its
// output blocks (in port order), one unit per data input or output, named
// after it (a legal VHDL identifier, clashes numbered apart). In a generated
// model an input wire that reaches a channel-in block's valid or channel
// port is not a data input: it is the valid or channel of the input units
// (CPortIn::O_VALID, O_CHAN; entity ports xv, xc), and the valid and channel
// of a channel-out block that reach the output block are those of every
// output unit (qv, qc). In a nested model every input and output is data.
//
// Blocks (T is the block's output wire type, "cut" takes the floor at T's
// least significant bit and wraps into T's width):
//   - constants: the value cut to T;
//   - add, subtract (input 0 minus the others), negate, multiply, minimum,
//     maximum, absolute value: the exact result, cut;
//   - casts: a reinterpreting cast moves the raw bits (kept low, or zeros
//     above); a converting cast cuts (truncation, no saturation: other
//     modes are left by cast decomposition and refused here);
//   - truncation, truncation towards zero, biased and unbiased rounding of
//     n fraction bits; bit select (the bits of the value from the offset up,
//     extended by the input's sign), bit join (input 0 at the bottom);
//     bitwise logic (operands extended by their own sign), NOT, bit reversal,
//     reductions, comparisons, multiplexers (input k for select k, zeros
//     beyond), select (the data of the first case whose control is set, else
//     the default; its valid wire tells whether a case was taken), barrel
//     shifts (the exact product or quotient by 2^amount, cut), raw shifts
//     (times 2^e, or 2^-e in the special right mode, cut), look-up tables
//     (entry at the address's raw value, zeros past the end; with an
//     address list "lutAddresses", the first entry whose address equals
//     the address's value; an address not listed, or a table without
//     entries, reads 0);
//   - loadable counters: count, modulo and increment kept in registers that
//     start at the block's initial value, limit and step; a load takes the
//     three load inputs, else an enable adds the increment (a negative one
//     taken as increment plus modulo) and reduces modulo a modulo that is
//     not 0; the output shows the count after the cycle's step;
//   - dual-port memories: one register per word of the initial contents;
//     port 1 writes its data where its write enable is set and reads the
//     addressed word or the data it writes, port 2 reads the addressed word
//     as it was before the cycle's write, an address past the words reads 0
//     (port 2 does not write; only the mode that ignores read/write
//     conflicts is built);
//   - delays of "delayLength" stages and registers (one stage, enabled by
//     "registerEnableInput" when it is connected, any bit set enabling):
//     explicit registers; the delays of one "delayEquivGroup" all get the
//     largest length of the group;
//   - type pins: nothing; signal and channel in and out blocks, fan-outs,
//     latency placeholders, unscheduled and boundary blocks (numbered input
//     to the output of the same number) and terminals (input 0 to wire 0):
//     their wires carry the values of their ports, without a node;
//   - NONS twins: as their kit types (the NONS register one stage), with no
//     register added on them;
//   - a model block: a CModelUnit holding the core model of that instance;
//   - an IP block (CIC, FIR, scale, mixer, NCO, channel view): a CModelUnit
//     named after the block holding the library IP model of its kind in kit
//     form (mqx_common/kit_ip.h), one port per port and wire of the block;
//     the IP queries of the generation context name the unit and its ports.
//     The block is built once its inputs exist, so a loop through it needs
//     a delay outside it; the answer of an exposed bus reaches the model's
//     outputs at their time step, one cycle after the read in the model's
//     time;
//   - a type with a unit factory: the factory's unit, when the factory is not
//     flagged, or the block has a floating-point port or wire, or the type
//     has no row above;
//   - anything else is the keyed error MQX_KIT_BLOCK_UNSUPPORTED.
//
// Timing. Nodes of a model the kit calls unscheduled, of a path in the
// schedule domain "scheduleDomainIgnore" and of NONS twins are unscheduled
// (CFuncUnit::SetUnscheduled); nested scheduled models keep their
// pipelining. The schedule constraints gathered on the generated model bind
// their points' nets (ModelSchedulerConstraints::addPointConstraint).
//
// Refusals, each a keyed error naming the node: a port or a read wire
// without a type (MQX_KIT_TYPE_MISSING), a model block without its model
// (MQX_KIT_MODEL_MISSING), a model block that instantiates a model
// containing it (MQX_KIT_RECURSIVE_MODEL), a parameter that cannot be
// generated (MQX_KIT_PARAMETER), a loop without a delay or register
// (MQX_COMBINATIONAL_CYCLE), a schedule point that names nothing
// (MQX_KIT_SCHEDULE_POINT). Nothing is half-recorded: a failed generation
// adds no entry to the database.

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/kit_options.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/options.h"

class CModel;

namespace vorsk {
class Block;
class CModelGenContext;
class DomainAnalysisInfo;
class GlobalTypePass;
class Model;
} // namespace vorsk

namespace mqx {

// Generates the model instance (model, chain) as a generated model,
// whatever its output mode: builds and makes its core model, adds it to the
// context's database and records there the correspondences of its inputs
// and outputs, its delay groups and the schedule times of its query keys.
// Returns the entry index. Writes no file.
int generateKitModel(vorsk::CModelGenContext& context, vorsk::GlobalTypePass& types,
                     const vorsk::DomainAnalysisInfo& domains, const vorsk::Model& model,
                     const std::vector<const vorsk::Block*>& chain);

// Sets the entry's core model to generation level 4 and writes its VHDL
// into its directory; records the files in the entry.
void writeKitModelFiles(GeneratedCore& core);

} // namespace mqx
