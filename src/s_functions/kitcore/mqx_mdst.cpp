/*
 * The S-function of the streaming-interface source and sink blocks: both
 * declare the same six scalar inputs and six scalar outputs of fixed types,
 * except the fourth signal, whose type follows the signal connected to
 * input 4 and is handed on to output 4. In simulation it computes nothing
 * and never writes its outputs.
 *
 * Parameters (three): 1 the kind, "MDSTSink" or "MDSTSource" exactly; 2 and
 * 3 are not read here.
 */
#define S_FUNCTION_NAME mqx_mdst
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <array>
#include <memory>
#include <string>

#include "kitcore_common.h"
#include "vorsk/context.h"

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START
#define MDL_UPDATE

namespace {

constexpr int kPorts = 6;

enum MdstKind { kNone = 0, kSink = 1, kSource = 2 };

struct MdstBlock {
  SimStruct* S = nullptr;
  std::array<dataType_t, kPorts> inputs;
  std::array<dataType_t, kPorts> outputs;
};

int readMdstKind(SimStruct* S) {
  const mxArray* p = ssGetSFcnParam(S, 0);
  if (!p || !mxIsChar(p)) return kNone;
  char* text = mxArrayToString(p);
  const std::string kind = text ? text : "";
  mxFree(text);
  if (kind == "MDSTSink") return kSink;
  if (kind == "MDSTSource") return kSource;
  return kNone;
}

// The layout both kinds share: boolean, unsigned 8-bit, boolean, inherited,
// boolean, boolean.
std::array<dataType_t, kPorts> layout() {
  std::array<dataType_t, kPorts> types;
  for (dataType_t& t : types) {
    t = newKitcoreDataType();
    t.inherited = false;
    t.isBoolean = true;
    t.width = 1;
  }
  types[1].isBoolean = false;
  types[1].isSigned = false;
  types[1].width = 8;
  types[1].frac = 0;
  types[3] = newKitcoreDataType();
  return types;
}

std::unique_ptr<MdstBlock> createMdstBlock(SimStruct* S) {
  if (readMdstKind(S) == kNone) return nullptr;
  auto block = std::make_unique<MdstBlock>();
  block->S = S;
  block->inputs = layout();
  block->outputs = layout();
  return block;
}

DTypeId portTypeId(SimStruct* S, const dataType_t& type, DTypeId fallback) {
  if (type.inherited) return fallback;
  return registerPortDataType(S, type.isBoolean, false, type.isSigned, type.width, type.frac);
}

// The block object kept in PWork[0] during simulation, created at the first
// output or update call. A block of an unknown kind declared no work slot
// at sizing, so it has nowhere to keep one.
bool ensureBlock(SimStruct* S) {
  if (ssGetNumPWork(S) > 0 && ssGetPWork(S)[0]) return true;
  std::unique_ptr<MdstBlock> block = createMdstBlock(S);
  if (!block || ssGetNumPWork(S) < 1) {
    ssSetErrorStatus(S, "Couldn't initialise Meridel Streaming block.");
    return false;
  }
  ssGetPWork(S)[0] = block.release();
  return true;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  kitcoreBeginSizes(S);
  ssSetNumSFcnParams(S, 3);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const std::unique_ptr<MdstBlock> block = createMdstBlock(S);
  if (!block) return;
  if (!ssSetNumInputPorts(S, kPorts)) return;
  for (int p = 0; p < kPorts; ++p) {
    ssSetInputPortWidth(S, p, 1);
    ssSetInputPortRequiredContiguous(S, p, 1);
    ssSetInputPortDirectFeedThrough(S, p, 1);
    ssSetInputPortDataType(S, p, portTypeId(S, block->inputs[static_cast<std::size_t>(p)], DYNAMICALLY_TYPED));
  }
  if (!ssSetNumOutputPorts(S, kPorts)) return;
  for (int p = 0; p < kPorts; ++p) {
    ssSetOutputPortWidth(S, p, 1);
    ssSetOutputPortDataType(S, p, portTypeId(S, block->outputs[static_cast<std::size_t>(p)], DYNAMICALLY_TYPED));
  }
  kitcoreEndSizes(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) { kitcoreInitializeSampleTimes(S); }

// A type proposed for an input is handed on to the output of the same
// number, so that output 4 carries input 4's type.
static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  const std::unique_ptr<MdstBlock> block = createMdstBlock(S);
  if (!block) return;
  if (!isSupportedDataType(S, id)) return;
  ssSetInputPortDataType(S, port, id);
  ssSetOutputPortDataType(S, port, id);
}

static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) { ssSetOutputPortDataType(S, port, id); }
static void mdlSetDefaultPortDataTypes(SimStruct* S) { checkPortDataTypesKnown(S); }

static void mdlStart(SimStruct*) {}

static void mdlOutputs(SimStruct* S, int_T) {
  if (!ensureBlock(S)) return;
  const std::unique_ptr<vorsk::ContextMgr> context = borrowRootContext(S);
}

static void mdlUpdate(SimStruct* S, int_T) { ensureBlock(S); }

static void mdlTerminate(SimStruct* S) {
  if (ssGetNumPWork(S) < 1) return;
  delete static_cast<MdstBlock*>(ssGetPWork(S)[0]);
  ssGetPWork(S)[0] = nullptr;
}

#include "sfunction_template.inc"
