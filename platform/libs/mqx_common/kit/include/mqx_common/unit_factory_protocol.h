#pragma once
// The protocol that turns one design-kit block into a function-core unit
// through the unit factory bound to its block type (see
// modelgen_context.h): the layer's filling of FuncUnitInfo and the driver of
// the factory's operations. Generation from kit models and the tests'
// mqx::testing::runFactory both go through it.

#include <optional>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/modelgen_context.h"

class CMathFunc;
class CModel;

namespace vorsk {
class Block;
class Context;
} // namespace vorsk

namespace mqx {

// The format of a kit type value: fixed point, IEEE-style or FPLib; NONE for
// an empty value, a complex or vector type, or any other value.
Format formatOfKitType(const vorsk::PureValueRef& type, vorsk::Context* ctx);

// The formats of a block's input ports (in the block's port order) and of
// its output wires (in its wire order), as the kit's type inference gives
// them for the instance.
struct BlockFormats {
  std::vector<Format> ports;
  std::vector<Format> wires;
};

// The layer's part of the record, over what is there: wE and wF from the
// first floating-point port or wire, fixedTypes (the fixed-point formats of
// the ports, then of the wires; formats owned by the model) and, for the
// comparison, cast, adder-tree, scalar-product and fixed-point
// multi-function blocks, method and intParams as those cores read them
// (with keepPresetMethod the preset's method and intParams stand).
void fillFuncUnitInfo(FuncUnitInfo& info, const vorsk::Block& block, CModel* model, const BlockFormats& formats,
                      bool keepPresetMethod = false);

// One run of the protocol.
struct FactoryRun {
  CMathFunc* unit = nullptr;
  FuncUnitInfo info;
  int numInputs = 0;
  int numOutputs = 0;
  // Per unit input: the block port it connects to (the port map's key, or
  // the block input mapInputIndex gives when the key is empty), the port
  // map's int, and the block input index (-1 when a key names the port).
  struct InputMapping {
    vorsk::ValueRefBase<const vorsk::Value> key;
    int mapInt = -1;
    int blockInput = -1;
  };
  std::vector<InputMapping> inputs;
  // Per unit output: the block wire key, or the block output index.
  struct OutputMapping {
    vorsk::ValueRefBase<const vorsk::Value> key;
    int blockOutput = -1;
  };
  std::vector<OutputMapping> outputs;
  // The calls in the order made: "initParam", "numInputs", "numOutputs",
  // "portMap i", "mapInputIndex i", "wireMap k", "mapOutputIndex k",
  // "setupParam", "create".
  std::vector<std::string> calls;
};

// Whether a port carries data rather than control: not one of the kit's
// enable, valid, channel and packet-begin ports, and not a one-bit unsigned
// flag. A factory's float setting follows the first data port.
bool isDataPort(const vorsk::Port& port, const Format& format);

// Sets m_isFloat (isFloat, else whether the block's first data port has a
// floating-point format), runs initParam(block, false), numInputs,
// numOutputs, the port and wire maps for every index, fills the record over
// the preset (fillFuncUnitInfo), then setupParam and create in the model
// under the name. One block goes through the whole protocol before the next.
FactoryRun driveUnitFactory(vorsk::CModelGenContext::UnitFactory& factory, const vorsk::Block& block,
                            const BlockFormats& formats, CModel* model, const std::string& name,
                            const FuncUnitInfo& preset = FuncUnitInfo(), std::optional<bool> isFloat = std::nullopt,
                            bool keepPresetMethod = false);

} // namespace mqx
