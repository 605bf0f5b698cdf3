#pragma once
// The VHDL-2008 writer of made models.
//
// One file per model, on ieee.numeric_std:
//   - a package "<name>_pkg" of the priority and shift functions the nodes
//     use (leading-zero count, shifts by a data amount, bit reversal);
//   - one entity per float lowering ("<name>_fp<k>", one per operation,
//     formats, flags and stage count), written as models of their own;
//   - the model's entity "<name>" (SanitiseName of the model's name) with the
//     ports clk, areset (synchronous, active high), en (with the global
//     enable input), xv and xc in and qv and qc out (with valid and channel;
//     one qv<k>/qc<k> pair per output unit when outputs are split), then the
//     data inputs and outputs named after their ports.
// Every net of the flattened netlist is a std_logic_vector named after its
// first signal (else n<id>), nets of width 0 are not declared (a node
// reading one reads zeros). Each node is one concurrent assignment whose
// template follows the evaluator's semantics exactly: value nodes through
// signed and unsigned at a width that holds the exact result, then cut to
// the result's width; tables as a constant array padded to a power of two;
// shifters on the amount's low n bits, an amount at or beyond the width
// giving zeros or the sign; constants, table words and shift amounts as
// bit strings or unsigned values, never as VHDL integers. Registers (the
// scheduler's and explicit ones, the stages of memory tables) live in one
// clocked process: reset to zero, then "elsif en = '1'" with the node's own
// enable; with synthOption::globalDontCareOnReset only the valid registers
// are reset (every register starts at zero). The output is the same bytes
// for the same model.

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/netlist.h"

namespace mqx {

// The ports of a model's entity and what they carry.
struct ModelInterface {
  struct Data {
    std::string port; // entity port name
    Format format;
    CFuncUnit::Port* unitPort = nullptr; // the interface unit's port
    int latency = 0;                     // outputs: cycles from the inputs
    int group = 0;                       // outputs: the valid and channel pair (-1: none)
  };
  struct Group {
    std::string valid;
    std::string channel;
    CPortOut* unit = nullptr;
    int latency = 0;
  };
  // The valid and channel ports of input units.
  struct InGroup {
    std::string valid;
    std::string channel;
    CPortIn* unit = nullptr;
  };

  std::string entity;
  bool globalEnable = false;
  bool validAndChannel = false;
  bool split = false;
  // Each port unit has valid and channel ports of its own (see of()).
  bool perUnit = false;
  std::vector<Data> inputs;
  std::vector<Data> outputs;
  // One group, or one per output unit when outputs are split or per unit.
  std::vector<Group> groups;
  // "xv" and "xc" (with valid and channel), or one per input port unit.
  std::vector<InGroup> inputGroups;

  // Every port name of the entity (valid and channel ports, data ports),
  // for writers that must not reuse them.
  std::vector<std::string> portNames() const;

  // The interface of a made model under an entity name. A model has valid
  // and channel when one of its output units reads a valid or channel net.
  // The input port units (CPortIn) drive at most one valid and channel pair
  // of nets and the output port units (CPortOut) read at most one, as in
  // every model of one stream: then the entity has "xv", "xc" in and "qv",
  // "qc" out (numbered per output unit when outputs are split). A model
  // whose port units carry several pairs on a side (a design with several
  // channel blocks) has per-unit ports instead: "<unit>_valid" and
  // "<unit>_channel" for every port unit, in unit order before the data.
  static ModelInterface of(CModel& model, const std::string& entity);
  // The input group of a port unit, null when it has none.
  const InGroup* inputGroupOf(const CPortIn* unit) const;
  // The group of output data k, null when it has none.
  const Group* groupOf(const Data& output) const;
};

class VhdlWriter {
public:
  // The model must be made.
  explicit VhdlWriter(CModel& model);
  ~VhdlWriter();
  VhdlWriter(const VhdlWriter&) = delete;
  VhdlWriter& operator=(const VhdlWriter&) = delete;

  // The text of the model's file.
  std::string text();
  const ModelInterface& interface() const { return m_interface; }
  // Entities written for float lowerings (after text()).
  std::size_t loweringCount() const { return m_loweringCount; }

private:
  CModel& m_model;
  ModelInterface m_interface;
  std::size_t m_loweringCount = 0;
};

} // namespace mqx
