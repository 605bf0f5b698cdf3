// Port data types of the input/output S-function.

#include "import_utils/sPortio/port_datatypes.h"

#include "blockdex/matlab_helpers.h"
#include "import_utils/common/osrl_datatypes.h"

#include "fixedpoint.h"

#include <algorithm>

namespace {

const char* const kUnsupported = "This data type is not currently supported.";

// Port j of a list; a port that the list lacks reads as an undescribed one.
const Blockdex::PortInfo& portAt(const std::vector<Blockdex::PortInfo>& ports, int j) {
  static const Blockdex::PortInfo undescribed;
  return j < static_cast<int>(ports.size()) ? ports[static_cast<std::size_t>(j)] : undescribed;
}

// The number of ports of a list that the block has declared to the host.
std::size_t declared(const std::vector<Blockdex::PortInfo>& ports, int_T count) {
  return std::min(ports.size(), static_cast<std::size_t>(std::max(count, 0)));
}

// The port paired with port j of the other direction, or null.
const Blockdex::PortInfo* paired(const std::vector<Blockdex::PortInfo>& others, int j) {
  return j < static_cast<int>(others.size()) ? &others[static_cast<std::size_t>(j)] : nullptr;
}

// An external port's type as mdlInitializeSizes sets it.
DTypeId externalType(SimStruct* S, ExternalKind kind, const Blockdex::PortInfo* pair) {
  switch (kind) {
  case ExternalKind::Double: return SS_DOUBLE;
  case ExternalKind::FixedPoint: return pair ? fixedPointTypeOf(S, *pair) : DYNAMICALLY_TYPED;
  case ExternalKind::Open: break;
  }
  return DYNAMICALLY_TYPED;
}

DTypeId registeredType(SimStruct* S, const Blockdex::PortInfo& port) {
  return registerPortDataType(S, port.name, port.is_complex);
}

// A proposal for an external port: taken (and marked) when its category is
// accepted, else the error status. False when refused.
bool takeProposal(SimStruct* S, Blockdex::PortInfo& port, DTypeId id, void (*set)(SimStruct*, int_T, DTypeId),
                  int index) {
  if (!acceptedCategory(ssGetDataTypeStorageContainCat(S, id))) {
    ssSetErrorStatus(S, kUnsupported);
    return false;
  }
  set(S, index, id);
  port.type_registered = true;
  return true;
}

} // namespace

ExternalKind externalKindOf(const std::string& text) {
  if (text == "Simulink Fixed Point Type") return ExternalKind::FixedPoint;
  if (text == "Double") return ExternalKind::Double;
  return ExternalKind::Open;
}

std::string readExternalType(SimStruct* S) {
  char* text = get_param_string(ssGetPath(S), "externalType");
  std::string copy = text ? text : "";
  if (text) mxFree(text);
  return copy;
}

DTypeId fixedPointTypeOf(SimStruct* S, const Blockdex::PortInfo& port) {
  if (port.bwl < 0) return DYNAMICALLY_TYPED;
  return ssRegisterDataTypeFxpBinaryPoint(S, port.is_signed ? 1 : 0, port.bwl + port.bwr, port.bwr, 0);
}

bool acceptedCategory(int category) {
  switch (category) {
  case FXP_STORAGE_DOUBLE:
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_INT8:
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_INT16:
  case FXP_STORAGE_UINT32:
  case FXP_STORAGE_INT32:
  case FXP_STORAGE_CHUNKARRAY:
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD: return true;
  default: return false;
  }
}

bool setUpPorts(SimStruct* S, Blockdex& block) {
  const ExternalKind kind = externalKindOf(readExternalType(S));
  if (!ssSetNumInputPorts(S, block.input_count)) return false;
  for (int j = 0; j < block.input_count; ++j) {
    const Blockdex::PortInfo& port = portAt(block.inputs, j);
    ssSetInputPortWidth(S, j, 1);
    ssSetInputPortRequiredContiguous(S, j, 1);
    ssSetInputPortDirectFeedThrough(S, j, 1);
    ssSetInputPortDataType(S, j, port.type_from_outside ? externalType(S, kind, paired(block.outputs, j))
                                                        : DYNAMICALLY_TYPED);
  }
  if (!ssSetNumOutputPorts(S, block.output_count)) return false;
  for (int j = 0; j < block.output_count; ++j) {
    const Blockdex::PortInfo& port = portAt(block.outputs, j);
    ssSetOutputPortWidth(S, j, 1);
    DTypeId id = DYNAMICALLY_TYPED;
    if (port.type_from_outside) {
      id = externalType(S, kind, paired(block.inputs, j));
    } else if (!port.name.empty()) {
      id = registeredType(S, port);
    }
    ssSetOutputPortDataType(S, j, id);
  }
  return true;
}

void setPortDataTypes(SimStruct* S, Blockdex& block) {
  for (std::size_t j = 0; j < declared(block.inputs, ssGetNumInputPorts(S)); ++j) {
    const Blockdex::PortInfo& port = block.inputs[j];
    if (!port.type_from_outside) ssSetInputPortDataType(S, static_cast<int_T>(j), registeredType(S, port));
  }
  for (std::size_t m = 0; m < declared(block.outputs, ssGetNumOutputPorts(S)); ++m) {
    const Blockdex::PortInfo& port = block.outputs[m];
    const int_T index = static_cast<int_T>(m);
    if (!port.type_from_outside) {
      ssSetOutputPortDataType(S, index, registeredType(S, port));
      continue;
    }
    if (externalKindOf(readExternalType(S)) != ExternalKind::FixedPoint) continue;
    const Blockdex::PortInfo* pair = paired(block.inputs, index);
    if (ssGetOutputPortDataType(S, index) == DYNAMICALLY_TYPED && pair && pair->bwl >= 0)
      ssSetOutputPortDataType(S, index, fixedPointTypeOf(S, *pair));
  }
}

void setInputPortDataType(SimStruct* S, Blockdex& block, int port, DTypeId id) {
  if (port >= 0 && static_cast<std::size_t>(port) < declared(block.inputs, ssGetNumInputPorts(S))) {
    Blockdex::PortInfo& info = block.inputs[static_cast<std::size_t>(port)];
    if (info.type_from_outside && !takeProposal(S, info, id, ssSetInputPortDataType, port)) return;
  }
  setPortDataTypes(S, block);
}

void setOutputPortDataType(SimStruct* S, Blockdex& block, int port, DTypeId id) {
  if (port >= 0 && static_cast<std::size_t>(port) < declared(block.outputs, ssGetNumOutputPorts(S))) {
    Blockdex::PortInfo& info = block.outputs[static_cast<std::size_t>(port)];
    if (info.type_from_outside && !takeProposal(S, info, id, ssSetOutputPortDataType, port)) return;
  }
  setPortDataTypes(S, block);
}

void setDefaultPortDataTypes(SimStruct* S, Blockdex& block) {
  // Only an external port that nothing has typed yet becomes double: the
  // block's own choices come first (a fixed-point type of the paired port's
  // format, known by now), and a type that mdlInitializeSizes fixed stays, as
  // the ports it was proposed to already hold it.
  setPortDataTypes(S, block);
  for (std::size_t j = 0; j < declared(block.inputs, ssGetNumInputPorts(S)); ++j) {
    const int_T index = static_cast<int_T>(j);
    const Blockdex::PortInfo& port = block.inputs[j];
    if (port.type_from_outside && !port.type_registered && ssGetInputPortDataType(S, index) == DYNAMICALLY_TYPED)
      ssSetInputPortDataType(S, index, SS_DOUBLE);
  }
  for (std::size_t m = 0; m < declared(block.outputs, ssGetNumOutputPorts(S)); ++m) {
    const int_T index = static_cast<int_T>(m);
    const Blockdex::PortInfo& port = block.outputs[m];
    if (port.type_from_outside && !port.type_registered && ssGetOutputPortDataType(S, index) == DYNAMICALLY_TYPED)
      ssSetOutputPortDataType(S, index, SS_DOUBLE);
  }
}
