#pragma once
// The simulation test bench of a generated model: the second form of its
// automatic bench (CModelOptions::unitStimulusFiles), which replays the word
// files that the model's interface units recorded while it ran.
//
// Word files. One line per cycle; each signal of the unit in order (a port
// unit: valid, channel, then its data; a general-purpose unit: its data) as
// ceil(w / 32) chunks of 32 bits, least significant first, each printed
// "%d " as a signed 32-bit number, the last chunk masked to its w - 32k
// bits; a signal of width 0 writes nothing; then a line break. The file of
// an interface unit is CFuncUnit::getSTMFileDesc(), written by the blocks
// that record while the model runs, or by CModel::StepTestbench.
//
// The bench "<entity>_tb" (in "<entity>_tb.vhd" beside the model's VHDL)
// runs in the model's output directory and reads every unit file in step:
// each input unit's file drives that unit's entity ports, each output
// unit's file holds the expected values of its ports. Reset is held for two
// cycles; a line is applied after the rising edge and compared 1 ns later:
// valid and channel exactly, data exactly, data skipped on lines whose
// expected valid is 0 and on the first L_k lines of output unit k (its time
// step). Files of unequal length, a missing file or a malformed line
// (a chunk that is no integer, a last chunk beyond its bits, too few or too
// many chunks) are errors. At the end the bench reports "checked <n> cycles,
// <m> errors" and fails unless m = 0 and n > 0 (n counts the lines on which
// some data was compared). Whatever it compares, it writes each output
// unit's simulated values to "<unit file>.sim" in the word format, one line
// per cycle from the first.

#include <string>
#include <vector>

#include "mqx_common/vhdl_writer.h"

class CModel;

namespace mqx {

// One interface unit of a simulation bench.
struct SimBenchUnit {
  struct Signal {
    // The entity port the signal drives or is read from; empty when the
    // entity has none (an input's value is then not applied; an output's
    // is 0).
    std::string port;
    int width = 0;
    // The port is a single std_logic (valid), not a vector.
    bool scalar = false;
  };
  bool input = true;
  std::string name;
  // Paths relative to the directory the simulator runs in.
  std::string file;
  std::string results;
  // The unit has valid and channel (its first two signals).
  bool validAndChannel = false;
  // Outputs: the lines on which data are not compared.
  int latency = 0;
  std::vector<Signal> signals;
};

// The units of a model's simulation bench, in the model's unit order (the
// global enable input among the inputs), with their file paths relative to
// the model's output directory. The model must be made.
std::vector<SimBenchUnit> simBenchUnits(CModel& model, const ModelInterface& iface);

// The text of the simulation bench.
std::string simulationBenchText(const ModelInterface& iface, const std::vector<SimBenchUnit>& units);

// Whether the model writes benches at its level: level 4, or any level
// from 1 when its options' automaticTestBench is set.
bool benchLevelReached(const CModel& model);

// The path of "to" relative to the directory "from" (both as the model
// names them).
std::string relativePath(const std::string& to, const std::string& from);

} // namespace mqx
