/*
 * The S-function of the model-from-file block: at size initialisation it
 * reads the design file named by its parameter only to learn its ports (the
 * HDL root model's input-block wires and output-block ports with their
 * inferred types); at simulation time it drives the generated model that
 * the control block stored for the block, through a port mapping
 * container.
 *
 * Parameter (one): the path of the design file.
 */
#define S_FUNCTION_NAME mqx_kitcore_from_file
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <fstream>
#include <memory>
#include <string>

#include "kitcore_common.h"
#include "kitcore_from_file_container.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/messages.h"
#include "sim_util/sim_util_internal.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/wire.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/xmlservices.h"

namespace {

// Sets a port's data type, complexity and width from an inferred type;
// answers the bit width.
int setPortType(SimStruct* S, const vorsk::NumTypeSpec& spec, int port, bool input) {
  // Float and fixed types report their total bits through different calls.
  const int bits = spec.isFloat() ? spec.floatBits() : spec.fixedBits();
  const DTypeId id = registerPortDataType(S, false, spec.isFloat(), spec.isSigned(), bits, spec.fracBits());
  const CSignal_T complexity = spec.isComplex() ? COMPLEX_YES : COMPLEX_NO;
  // Anything that is not a vector is a port of one element; for a vector its first dimension
  // counts.
  const int width = spec.isVector() ? spec.vectorLength(0) : 1;
  if (input) {
    ssSetInputPortDataType(S, port, id);
    ssSetInputPortComplexSignal(S, port, complexity);
    ssSetInputPortWidth(S, port, width);
  } else {
    ssSetOutputPortDataType(S, port, id);
    ssSetOutputPortComplexSignal(S, port, complexity);
    ssSetOutputPortWidth(S, port, width);
  }
  return bits;
}

// A parameter that cannot be converted to text yields an empty path. The text is copied before
// mxFree releases MATLAB's buffer.
std::string parameterText(SimStruct* S) {
  char* text = mxArrayToString(ssGetSFcnParam(S, 0));
  std::string path = text ? text : "";
  mxFree(text);
  return path;
}

// Simulink keeps the pointer given to ssSetErrorStatus, not a copy, so the message needs storage
// that outlives the callback. The one string is shared by all blocks of this module and holds the
// latest message.
std::string& errorText() {
  static std::string text;
  return text;
}

} // namespace

// Ports come from the design file alone, since the generated model is looked up only in
// mdlOutputs. If the file cannot be opened or has no HDL root model, no ports are declared here,
// yet the sizes are still completed.
static void mdlInitializeSizes(SimStruct* S) {
  kitcoreBeginSizes(S);
  PFloatPrecisionDict::initialize(S);
  ssSetNumSFcnParams(S, 1);
  // On a parameter count mismatch Simulink itself reports the error once this returns.
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;

  // Every kit object below lives on the thread's current context.
  const std::unique_ptr<vorsk::ContextMgr> scope = borrowRootContext(S);
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  vorsk::Design design(ctx);
  {
    std::ifstream in(parameterText(S));
    if (in) vorsk::XMLServices().fromXML(in, design, vorsk::XMLServices::silentErrorFunc);
  }
  // Key and value are fetched from the same context as the design, because the search below
  // compares values by pointer. Should several models match, the last one is taken.
  const vorsk::Value* modeKey = vorsk::A_SYNTH_OUTPUT_MODE.get(ctx).get_ptr();
  const vorsk::Value* hdlRoot = vorsk::A_SYNTH_OUTPUT_HDL_ROOT.get(ctx).get_ptr();
  vorsk::Model* root = nullptr;
  for (vorsk::Model& model : design)
    if (model.findParam(modeKey) == hdlRoot) root = &model;

  if (root) {
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::GlobalTypePass::sName, vorsk::ParamContext());
    const vorsk::PassResults results = scheduler.apply(design);
    // May be null; every port type then counts as invalid, and the ports are declared without data
    // type or width.
    auto* types = dynamic_cast<vorsk::GlobalTypePass*>(results.getPass(vorsk::GlobalTypePass::sName));
    if (const vorsk::Block* in = root->getInputBlock()) {
      if (!ssSetNumInputPorts(S, static_cast<int>(in->getWireCount()))) return;
      int port = 0;
      for (const vorsk::Wire& wire : *in) {
        // mdlOutputs reads the inputs in the same call that writes the outputs, so Simulink has to
        // run the driving blocks first.
        ssSetInputPortDirectFeedThrough(S, port, 1);
        ssSetInputPortRequiredContiguous(S, port, 1);
        const vorsk::PureValueRef type = types ? types->getType(wire) : vorsk::PureValueRef();
        if (type.valid()) {
          const vorsk::NumTypeSpec spec(type, ctx);
          const int bits = setPortType(S, spec, port, true);
          if (spec.isVector()) zarn_log_printf("Set port %d to width %d\n", port, bits);
        }
        // Counts untyped wires as well, so port numbers keep following the order of the wires.
        ++port;
      }
    }
    if (const vorsk::Block* out = root->getOutputBlock()) {
      if (!ssSetNumOutputPorts(S, static_cast<int>(out->getPortCount()))) return;
      int port = 0;
      for (const vorsk::Port& p : out->ports()) {
        const vorsk::PureValueRef type = types ? types->getType(p) : vorsk::PureValueRef();
        if (type.valid()) setPortType(S, vorsk::NumTypeSpec(type, ctx), port, false);
        ++port;
      }
    }
  }
  kitcoreEndSizes(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) { kitcoreInitializeSampleTimes(S); }

// The container is built at the first call that finds a model and then reused from PWork[0]. Each
// call moves port signals into values, values through the model, and results back to the ports.
static void mdlOutputs(SimStruct* S, int_T tid) {
  auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)));
  // The context is needed for the scope below, so a cache without one is refused as well.
  if (!cache || !cache->getContext()) {
    errorText() = std::string("The block '") + ssGetPath(S) + "' needs a Control block in its model.";
    ssSetErrorStatus(S, errorText().c_str());
    return;
  }
  vorsk::ContextMgr scope(cache->getContext());
  auto* container = static_cast<KitcoreFromFileContainer*>(ssGetPWork(S)[0]);
  if (!container) {
    CModel* model = lookupBlockModel(S, ssGetPath(S));
    // No error is raised here: the outputs stay as they are and the lookup is repeated at the next
    // call.
    if (!model) return;
    std::string unit, port;
    // Has to precede the construction, because the container's constructor asserts that every
    // signal has a component.
    if (KitcoreFromFileContainer::findSignalWithoutComponent(*model, unit, port)) {
      try {
        OSRLA_showErrorMessage("KITCORE_SIGNAL_WITHOUT_COMPONENT",
                               {{"block", ssGetPath(S)}, {"unit", unit}, {"port", port}});
      } catch (const OSRLAException& e) {
        // Turns the exception into an error status so that it does not leave the callback.
        setErrorFromException(S, e);
      }
      return;
    }
    container = new KitcoreFromFileContainer(model);
    // Stored before the binding steps, so mdlTerminate can find and delete it from here on.
    ssGetPWork(S)[0] = container;
    kitcoreWriteBenchIfAsked(model);
    kitcoreBindStorageOrReset(S, model);
  }
  CModel* model = container->mModel;
  // Called on every step, but it acts only at task time 0.
  publishLatency(S, model, tid);
  for (int i = 0; i < container->mNumInputPorts; ++i) {
    const auto& type = container->mInputTypes.at(static_cast<std::size_t>(i));
    // Passes the first of the port's consecutive values. With port widths 1, 1 and 2, port 2
    // starts at element 2 and covers elements 2 and 3.
    setInputWide(S, i, type.width, type.isSigned,
                 &container->mInputValues.at(static_cast<std::size_t>(container->mInputOffset.at(i))));
  }
  container->UpdateInputData();
  // With an execution model the steps already run inside the two Update calls. Otherwise the model
  // executes here, after its input words are set and before its output words are read.
  if (!model->GetExecutionModel()) {
    model->Execute();
    model->StepTestbench();
    model->Trace(false);
  }
  container->UpdateOutputData();
  for (int i = 0; i < container->mNumOutputPorts; ++i) {
    const auto& type = container->mOutputTypes.at(static_cast<std::size_t>(i));
    setOutputWide(S, i, type.width, type.isSigned,
                  &container->mOutputValues.at(static_cast<std::size_t>(container->mOutputOffset.at(i))));
  }
}

static void mdlTerminate(SimStruct* S) {
  // Deleting null is harmless, so a block that never found its model ends cleanly. Clearing the
  // slot keeps a later output call from using the deleted container.
  delete static_cast<KitcoreFromFileContainer*>(ssGetPWork(S)[0]);
  ssGetPWork(S)[0] = nullptr;
}

#include "sfunction_template.inc"
