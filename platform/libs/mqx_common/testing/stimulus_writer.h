#pragma once
// Stimulus and response files of a made model in the core generator's
// format, computed by the layer's evaluator or cycle simulator, and the
// input patterns tests drive models with.
//
// Files for a model whose stimulus base name is S (CModel::
// GetSTMFileBaseName) go to "<directory>/S/": "S_xIn.stm" and "S_xOut.stm",
// or one "S_xOut<k>.stm" per output when outputs are split. Every field is
// written as a blank, a bit string (most significant bit first) and a
// blank; a line ends with "\n".

#include <random>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "simulation/amath.h"

class CModel;

namespace mqx::testing {

// One clock cycle of stimulus: valid and channel (written when the model
// has them), the raw bits of each data input in port order, and the global
// enable (written when the model has that input).
struct StimulusLine {
  int valid = 1;
  int channel = 0;
  std::vector<simulation::MPZ> inputs;
  int enable = 1;
};

// Where the expected responses come from.
enum class ResponseSource {
  // The evaluator's combinational results: line c of output k holds the
  // result of stimulus line c - L_k (with that line's valid and channel);
  // the first L_k lines are pipeline-fill lines (valid 0, channel 0, data
  // "-"). Every enable must be 1.
  Evaluator,
  // CModel::Reset, then CModel::Execute per line: the outputs, valid and
  // channel of every cycle (enable patterns).
  CycleSimulator
};

struct StimulusFiles {
  std::string directory;              // "<directory>/S"
  std::string stimulus;               // path of the stimulus file
  std::vector<std::string> responses; // paths of the response files
  int lines = 0;                      // lines of each file
};

// Writes the stimulus file (the given lines, then L flush lines: valid 0,
// channel 1, zero inputs, enable 1, where L is the model's latency) and the
// response file(s). Each response value is written as many times as the
// output's error bound gives alternatives (CModelOptions::errors). The model
// must be made; a line with the wrong number of inputs, an enable of 0 with
// the evaluator, or an error bound without alternatives raises
// std::invalid_argument; a file that cannot be written std::runtime_error.
StimulusFiles writeStimulusFiles(CModel& model, const std::string& directory, const std::vector<StimulusLine>& lines,
                                 ResponseSource source);

// The special classes of a format as raw patterns. Floating point: both
// zeros, the smallest and largest subnormal, the smallest normal number,
// one, the largest finite number, both infinities and NaN (FPLib with their
// codes). Fixed point: 0, 1, the largest and smallest value, -1 when signed,
// and the top bit alone.
std::vector<simulation::MPZ> specialPatterns(const Format& format);
// Uniformly random raw bits of the format's width.
simulation::MPZ randomPattern(std::mt19937_64& random, const Format& format);
// Stimulus for a made model: the special patterns of its inputs (every
// combination when there are at most maxSpecial of them, else each special
// pattern of each input among random others), then randomCount lines of
// random patterns; valid 1, channels counting from 0 (wrapping at 256),
// enable 1.
std::vector<StimulusLine> seededStimulus(CModel& model, int randomCount, unsigned seed, int maxSpecial = 400);

} // namespace mqx::testing
