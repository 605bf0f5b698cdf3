// The unit-factory protocol for one design-kit block.

#include "mqx_common/unit_factory_protocol.h"

#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/wire.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"

namespace mqx {

namespace {

// Drives a unit factory through its call sequence for one block and logs each call with the
// answers it gave. driveUnitFactory first settles the factory's float setting, using isDataPort to
// find the port that decides it, then collects port counts and mappings, and creates the unit
// last. In between, fillFuncUnitInfo turns the block type and the port formats into the record
// that setupParam and create receive. formatOfKitType stands apart and translates one kit type
// into a Format.
bool isType(const vorsk::ValueRefBase<const vorsk::Value>& blockType, const vorsk::StaticString& key,
            vorsk::Context* ctx) {
  return blockType.valid() && blockType.get_ptr() == static_cast<const vorsk::Value*>(key.get(ctx).get_ptr());
}

} // namespace

Format formatOfKitType(const vorsk::PureValueRef& type, vorsk::Context* ctx) {
  // Types without a scalar number format, such as complex and vector types, give an empty Format()
  // rather than an error, so callers must be ready for one.
  if (!type.valid()) return Format();
  const vorsk::NumTypeSpec spec(type, ctx);
  if (!spec.valid() || spec.isComplex() || spec.isVector()) return Format();
  if (spec.isFixed()) return Format::fixed(spec.fixedBits(), spec.fracBits(), spec.isSigned());
  // Tested before isFloat, so a type that answers yes to both becomes an fplib format.
  if (spec.isFloatFPLib()) return Format::fplib(spec.exponentWidth(), spec.significandWidth());
  if (spec.isFloat()) return Format::ieee(spec.exponentWidth(), spec.significandWidth());
  return Format();
}

// Works on top of what info already holds: a block type that matches no case below keeps the
// method and intParams it came with.
void fillFuncUnitInfo(FuncUnitInfo& info, const vorsk::Block& block, CModel* model, const BlockFormats& formats,
                      bool keepPresetMethod) {
  vorsk::Context* ctx = block.getContext();
  // Inputs go before outputs, so the first float input decides wE and wF. An input with wE 8 and
  // wF 23 and an output with wE 11 and wF 52 leave 8 and 23; without a float format the old values
  // stay.
  std::vector<Format> all = formats.ports;
  all.insert(all.end(), formats.wires.begin(), formats.wires.end());
  for (const Format& f : all)
    if (f.isFloat()) {
      info.wE = static_cast<std::uint32_t>(f.wE);
      info.wF = static_cast<std::uint32_t>(f.wF);
      break;
    }
  // The list is rebuilt on each call, with one entry per fixed format in input-then-output order
  // and duplicates kept: two fixed inputs and one fixed output give three entries.
  info.fixedTypes.clear();
  for (const Format& f : all)
    if (f.isFixed()) info.fixedTypes.push_back(static_cast<vorsk::FixedPoint*>(model->newType(f)));

  const vorsk::ValueRefBase<const vorsk::Value> blockType = block.getParam(vorsk::A_BLOCK_TYPE.get(ctx));
  const Format firstIn = formats.ports.empty() ? Format() : formats.ports.front();
  const Format firstOut = formats.wires.empty() ? Format() : formats.wires.front();
  // Only method and intParams are protected here; the widths and fixedTypes above have already
  // been refreshed from the formats.
  if (keepPresetMethod) {
    // The preset's method and intParams stand.
  } else if (isType(blockType, vorsk::A_CMP_LT_BLOCK, ctx)) {
    // The four comparison cases set the method alone and leave intParams as they were.
    info.method = -2;
  } else if (isType(blockType, vorsk::A_CMP_GE_BLOCK, ctx)) {
    info.method = 1;
  } else if (isType(blockType, vorsk::A_CMP_EQ_BLOCK, ctx)) {
    info.method = 0;
  } else if (isType(blockType, vorsk::A_CMP_NE_BLOCK, ctx)) {
    info.method = 3;
  } else if (isType(blockType, vorsk::A_CAST_BLOCK, ctx)) {
    // 0 fixed to float, 1 float to fixed (output width, fraction bits,
    // sign), 2 float to float (output exponent and fraction widths).
    info.intParams.clear();
    // The input is looked at first: a fixed input takes method 0 with empty intParams, whatever
    // the output is.
    if (firstIn.isFixed()) {
      info.method = 0;
    } else if (firstOut.isFixed()) {
      info.method = 1;
      // A signed 18-bit output with 10 fraction bits gives {18, 10, 1}.
      info.intParams = {firstOut.w, firstOut.f, firstOut.s ? 1 : 0};
    } else {
      info.method = 2;
      info.intParams = {firstOut.wE, firstOut.wF};
    }
  } else if (isType(blockType, vorsk::A_ADD_BLOCK, ctx) || isType(blockType, vorsk::A_SCALAR_PRODUCT_BLOCK, ctx)) {
    // The tree over every input, rounding type 0: the FPC tree renormalised
    // every "fpcNormThreshold" levels when the block gives a positive whole
    // number there, else the IEEE tree.
    info.method = 0;
    const auto* period =
        dynamic_cast<const vorsk::NumberValue*>(block.getParam(vorsk::A_FPC_NORM_THRESHOLD.get(ctx)).get_ptr());
    // A missing or non-numeric parameter makes period null, and method 0 stands. A threshold of 3
    // gives method 3, while 0, -1 or 2.5 leave 0.
    if (period && period->isInt() && period->toInt() > 0) info.method = period->toInt();
    info.intParams = {static_cast<std::int32_t>(block.port_size()), 0};
  } else if (isType(blockType, vorsk::A_FIXED_MFUNC_BLOCK, ctx)) {
    info.intParams = {firstIn.isFixed() ? firstIn.w : 0};
  }
}

// Names are compared by pointer with the kit's static strings, not by text.
bool isDataPort(const vorsk::Port& port, const Format& format) {
  for (const vorsk::StaticString* control :
       {&vorsk::A_PORT_ENABLE, &vorsk::A_PORT_VALID, &vorsk::A_PORT_CHANNEL, &vorsk::A_PORT_PACKET_BEGIN})
    if (port.getName().get_ptr() == control->get_ptr()) return false;
  // A signed one-bit port still counts as data, and so does a port whose format is not fixed.
  return !(format.isFixed() && format.w == 1 && !format.s);
}

FactoryRun driveUnitFactory(vorsk::CModelGenContext::UnitFactory& factory, const vorsk::Block& block,
                            const BlockFormats& formats, CModel* model, const std::string& name,
                            const FuncUnitInfo& preset, std::optional<bool> isFloat, bool keepPresetMethod) {
  FactoryRun run;
  // The float setting follows the first data port (not an enable, valid,
  // channel or packet-begin port, nor a one-bit unsigned flag); formats.ports
  // is in the order of block.ports().
  std::optional<Format> firstData;
  std::size_t index = 0;
  for (const vorsk::Port& port : block.ports()) {
    // Ports and formats advance together; a format list shorter than the port list ends the
    // search.
    if (index >= formats.ports.size()) break;
    const Format& format = formats.ports[index++];
    if (isDataPort(port, format)) {
      firstData = format;
      break;
    }
  }
  // A caller's isFloat overrides the search, and a block without a data port counts as not float.
  // The value is set before initParam so that it is in place for all the factory calls below.
  factory.m_isFloat = isFloat ? *isFloat : (firstData && firstData->isFloat());
  run.calls.push_back("initParam");
  factory.initParam(block, false);
  run.calls.push_back("numInputs");
  run.numInputs = factory.numInputs();
  run.calls.push_back("numOutputs");
  run.numOutputs = factory.numOutputs();
  // The loop bounds are the factory's own answers, not the block's port counts.
  for (int i = 0; i < run.numInputs; ++i) {
    run.calls.push_back("portMap " + std::to_string(i));
    FactoryRun::InputMapping mapping;
    auto [key, mapInt] = factory.portMap(i);
    mapping.key = key;
    mapping.mapInt = mapInt;
    // The index is asked for only when the factory gives no key; otherwise blockInput keeps its
    // default. Outputs follow the same rule.
    if (!key.valid()) {
      run.calls.push_back("mapInputIndex " + std::to_string(i));
      mapping.blockInput = factory.mapInputIndex(i);
    }
    run.inputs.push_back(mapping);
  }
  for (int k = 0; k < run.numOutputs; ++k) {
    run.calls.push_back("wireMap " + std::to_string(k));
    FactoryRun::OutputMapping mapping;
    mapping.key = factory.wireMap(k);
    if (!mapping.key.valid()) {
      run.calls.push_back("mapOutputIndex " + std::to_string(k));
      mapping.blockOutput = factory.mapOutputIndex(k);
    }
    run.outputs.push_back(mapping);
  }

  // The record: the preset, then what the layer fills.
  run.info = preset;
  // Must run before setupParam, which then sees the block's values; create gets the same record
  // last.
  fillFuncUnitInfo(run.info, block, model, formats, keepPresetMethod);
  run.calls.push_back("setupParam");
  factory.setupParam(run.info, block);
  run.calls.push_back("create");
  run.unit = factory.create(model, name, run.info);
  return run;
}

} // namespace mqx
