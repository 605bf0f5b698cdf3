#pragma once
// The kit path of the signal builders under test: a kernel (what a core's
// decomposeKernel builds) run on signals of a generation model and on kit
// signals of a one-model design built as the core generator builds it
// (input block, type pins, channel-in block, the kernel, channel-out block,
// output block), the design generated through runVorskGeneration, and both
// core models compared bit for bit on the same inputs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generation_support.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace kitpath {

using Kernel = std::function<void(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options)>;

struct KernelCase {
  std::string name;
  std::vector<mqx::Format> inputs;
  Kernel kernel;
  // Pushes the option FUNC_GEN_OPT_SUBNORMALS.
  bool subnormals = false;
  // The device family of the kit model.
  std::string family = "Helvane IV";
};

// One signal the kernel made: its name and format.
struct MadeSignal {
  std::string name;
  mqx::Format format;
  vorsk::Signal* signal = nullptr;
  bool operator==(const MadeSignal& other) const { return name == other.name && format == other.format; }
};
std::ostream& operator<<(std::ostream& os, const MadeSignal& s);

// The kernel on signals of a generation model of its own, made.
struct LayerRun {
  std::unique_ptr<CModelOptions> options;
  std::unique_ptr<CModel> model;
  std::vector<MadeSignal> made;
};
LayerRun runOnLayer(const KernelCase& kernelCase);

// The kernel on kit signals of a one-model design (an HDL root named after
// the case, on a device, with a clock of 400 MHz).
struct KitRun {
  vorsk::Model* model = nullptr;
  std::vector<MadeSignal> made;
  std::vector<std::unique_ptr<vorsk::Type>> inputTypes;
};
KitRun buildUnitDesign(vorsk::Design& design, const KernelCase& kernelCase);

// The outputs of both core models, evaluated combinationally on the same
// seeded inputs and special values, agree bit for bit; gives the number of
// input vectors compared.
int expectSameOutputs(CModel& layer, CModel& kit, unsigned seed);

// The oracle for one kernel: on kit signals in a one-model design of
// `design` it makes the signals (names and formats) it makes on layer
// signals, the kit types every result wire exactly so before and after the
// pre-generation schedule of runVorskGeneration, that schedule rewrites no
// placed block (it may remove dead ones), and both core models give the
// same bits.
void expectBothPathsAgree(vorsk::Design& design, const KernelCase& kernelCase, unsigned seed);

// The builder blocks of a kit model that have a result wire (a block whose
// results all have width 0 carries nothing, and dead-block removal may take
// it): "name opcode" lines, in model order.
std::vector<std::string> operatorBlocks(const vorsk::Model& model);

// The kernels of the oracle.
KernelCase floatAddCase();
KernelCase floatMultCase();
KernelCase everyBuilderCase();
// Patterns the pre-generation passes rewrite when they are made of kit
// primitives, on a device with hard floating point.
KernelCase fusableCase();
std::vector<KernelCase> oracleCases();

} // namespace kitpath
