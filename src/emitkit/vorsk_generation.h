#pragma once
// The doors of generation: routing of the base libraries' keyed messages to
// the generation layer's message functions, the check and clean-up of a
// design before any generation work, the generation of a prepared design
// into core models, the generation of one model instance on its own, and
// the latency and net queries of the results.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emitkit/scheduling_info.h"
#include "mqx_common/modelgen_database.h"
#include "util/message_interface.h"
#include "vorsk/refbase.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/value.h"

class CNet;

namespace vorsk {
namespace util {
class QueryPoint;
}

class Block;
class CModelGenContext;
class Design;
class Model;
struct HDLGenOptions;

// The one message interface of the process that the base libraries (util,
// device, simulation) report through once generation is set up: errors are
// raised as the generation layer's keyed errors and never return, warnings
// and information go to its current message handler.
class OSRLAMessageInterface : public ::util::MessageInterface {
public:
  constexpr OSRLAMessageInterface() = default;

  using ::util::MessageInterface::error;
  using ::util::MessageInterface::info;
  using ::util::MessageInterface::warning;
  [[noreturn]] void error(const std::string& id, const std::map<std::string, std::string>& parameters) override;
  void warning(const std::string& id, const std::map<std::string, std::string>& parameters) override;
  void info(const std::string& id, const std::map<std::string, std::string>& parameters) override;

  // The instance. It is constant-initialised and never destroyed, so it is
  // there before any code runs and still there while libraries report from
  // their destructors at process exit.
  static OSRLAMessageInterface& instance();
};

// Routes the internal restrictions of the kit, simulation and device
// libraries to the generation layer's handler (reported with exit status
// 100), then installs the instance into simulation, device and util. Nothing
// undoes it; calling it again changes nothing.
void setupStaticsForGeneration();

// Ends with the keyed error "READYBLOCK_INCORRECT_USE" ("readyBlockHumanId")
// when a ready block of the design is used wrongly; otherwise removes the
// terminals and checks the stall/valid signalling.
void checkAndSanitizeDesign(Design& design);

// ---------------------------------------------------------------- generation entry

// Marks the roots of a design: every model whose "simulinkHasDeviceBlock"
// is "true" becomes an internal root ("synthOutputMode"
// "synthOutputInternalRoot"); every other model gets an empty mode, which
// clears an earlier one.
void vorskGenerationSetSimulinkSynth(Design& design);

// Generates the design: the pre-generation schedule (runPreCModelGen), the
// generation pass over every root, the conduit set-up and the component
// descriptions; then adds the schedule times of every query key the
// generation knows to the scheduling information and every delay group's
// delay of 0 or more to the delay groups (nothing in either is cleared).
// Returns the database of the generated core models, which outlives the
// call. A failure of a pass or of the generation layer passes through, and
// everything the call made is released.
CModelDatabaseHandle runVorskGeneration(Design& design, SchedulingInfo& scheduling, DelayGroupInfo& delays);
// The same with scheduling information and delay groups of its own, dropped
// at the end.
CModelDatabaseHandle runVorskGeneration(Design& design);

// On a caller's generation context: the pre-generation schedule, then the
// remaining generation of the services made with the options (every root
// without a core model in the context's database).
void runRemainingGeneration(CModelGenContext& context, Design& design, const HDLGenOptions& options);
void runRemainingGeneration(CModelGenContext& context, Design& design);

// Does nothing.
void associateMetaData(const Block& block, const ValueRefBase<Value>& value, const std::vector<const Block*>& refChain);

// ---------------------------------------------------------------- one model instance

// Generates the instance of the model that the reference chain names
// (outermost model block first) on its own: lifts it into a scratch design,
// prepares that design and generates the lifted copy through the context's
// services, recorded in the context's database under the copy and under
// the model. A valid handle carries the interface of the instance before
// unrolling (types, domains) and the unroll mappings of its inputs and
// outputs. The scratch design is freed before the call returns; the handle
// and the core model stay. The prepared scratch design must hold exactly one
// instance of the copy (an internal restriction otherwise).
ScheduledModelHandle runModelGeneration(CModelGenContext& context, Model& model,
                                        const std::vector<const Block*>& refChain);
// The same with a step on the scratch design between the lifting (and the
// record of the copy's interface) and the preparation for generation; the
// folding entry folds the lifted copy there.
ScheduledModelHandle runModelGeneration(CModelGenContext& context, Model& model,
                                        const std::vector<const Block*>& refChain,
                                        const std::function<void(Design&)>& beforePreparation);

// The cycles from the handle's inputs to its outputs: the outputs' common
// time step minus the inputs' (-1 stands for no input); -1 when the inputs,
// or the outputs, have differing time steps.
int getLatency(ScheduledModelHandle handle);
// The time step of the handle's input (output); -1 for an unknown name.
int getInputTimestep(ScheduledModelHandle handle, PureValueRef port);
int getOutputTimestep(ScheduledModelHandle handle, PureValueRef port);

// The net of the generated core model of the point's model that carries
// the point: a model input is the output port of its input unit, a model
// output the input port of its output unit; an IP block's input (output) is
// an input (output) port of its unit. Null when the model has no core
// model in the context's database, or no unit or port of the names.
CNet* findQueryPointNet(CModelGenContext& context, const util::QueryPoint& point);

} // namespace vorsk
