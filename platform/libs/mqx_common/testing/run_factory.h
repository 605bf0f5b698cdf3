#pragma once
// Drives a unit factory through its protocol for one block of a design-kit
// model, as the generation layer does when it meets a block of the type the
// factory is bound to.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mqx_common/modelgen_context.h"
#include "mqx_common/unit_factory_protocol.h"

class CMathFunc;
class CModel;

namespace vorsk {
class Block;
}

namespace mqx::testing {

// The record of one run (mqx_common/unit_factory_protocol.h).
using FactoryRun = mqx::FactoryRun;

// Sets m_isFloat (isFloat, else whether the block's first data port, in
// the block's port order, has a floating-point type: enable, valid, channel
// and packet-begin ports and one-bit unsigned flags are passed over; false
// when no port is left), runs initParam(block,
// false), numInputs, numOutputs, the port and wire maps for every index,
// fills the record over preset (wE, wF, fixedTypes and, for the comparison,
// cast, adder-tree, scalar-product and fixed-point multi-function block
// types, method and intParams), then setupParam and create in the model.
// With keepPresetMethod the preset's method and intParams stand for every
// block type, so that a test reaches the values the block types do not give
// (the FPC trees and dot products, the other casts, a short intParams).
// Types of the block's ports and wires come from the design kit's global
// type inference of the block's design. fixedTypes are formats of the
// model.
FactoryRun runFactory(vorsk::CModelGenContext::UnitFactory& factory, const vorsk::Block& block, CModel* model,
                      const std::string& name, const FuncUnitInfo& preset = FuncUnitInfo(),
                      std::optional<bool> isFloat = std::nullopt, bool keepPresetMethod = false);

} // namespace mqx::testing
