#pragma once
// The folding driver and the hardware generation of the folded model.
//
// Sharemill folds one marked subsystem: from its operation graph through the
// schedules (unconstrained, on shared units with the requirements relaxed
// until one passes, storage-aware with the storage kinds refined until one
// passes), the allocations and the machine description to the folded
// machine, programmed from the schedule, cleaned up for generation and put
// in place of the subsystem. A run writes, into the design's output
// directory ("<generateOutputPath>/<generateSubPath>", else "."), the folder
// log "sharemill.log" and the folded design "folded_model.xml" (in which
// only the folded hierarchy top carries an output mode, the HDL root), and
// with the feature settings "ShareMillCharts" the data-path graph and the
// schedule chart. The driver owns the process-wide folder log while it
// exists.
//
// HardwareGenerator makes the folded design ready for generation: delays of
// length 0 are bypassed and removed, then terminals are elided, wide units
// decomposed and Boolean control ports unrelaxed.

#include <memory>
#include <vector>

namespace vorsk {
class Block;
class Design;
class Model;
struct SynthesisOptions;
} // namespace vorsk

namespace folder {

class MachineImplementation;
class SharemillImpl;

class HardwareGenerator {
public:
  HardwareGenerator(const vorsk::SynthesisOptions& options, bool usingExternalFlow);
  HardwareGenerator(const HardwareGenerator& other);
  HardwareGenerator& operator=(const HardwareGenerator& other);
  ~HardwareGenerator();

  // Prepares the design for generation; the machine names the machine just
  // generated and is not read.
  void generateHardware(vorsk::Design& design, const MachineImplementation& machine) const;

private:
  struct Impl {
    const vorsk::SynthesisOptions* options;
    bool usingExternalFlow;
  };
  std::unique_ptr<Impl> m_impl;
};

class Sharemill {
public:
  // Prepares the output directory (created with its parents where missing)
  // and opens the folder log in it. A path that exists but is no directory,
  // or a directory that cannot be made, is a SharemillException.
  Sharemill(vorsk::Design* design, vorsk::Model* model, const std::vector<const vorsk::Block*>& refChain,
            int foldingFactor, int numChannels, int maxLatency, bool hasIdleState, bool latchOutputs);
  Sharemill(const Sharemill&) = delete;
  Sharemill& operator=(const Sharemill&) = delete;
  // Closes the folder log; the process-wide log pointer is cleared.
  ~Sharemill();

  // Folds the model; called once. Exceptions of the folding core pass
  // through; the design keeps the changes made so far, but every model's
  // output mode is restored whatever happens.
  void generateFoldedModel();

private:
  std::unique_ptr<SharemillImpl> m_impl;
};

} // namespace folder
