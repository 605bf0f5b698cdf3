// The unit-factory driver of the tests.

#include "mqx_common/testing/run_factory.h"

#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace mqx::testing {

namespace {

// Drives one unit factory through a fixed sequence of calls and returns a record of the calls, the
// port and wire mappings, the filled parameter record and the unit made. A type pass over the
// whole design first gives a format for each port and wire of the block. These formats pick the
// factory's float flag, then the widths, fixed-point types, method and integer parameters laid
// over the caller's preset. initParam comes before the mapping questions, and setupParam before
// create, which uses the same record.
Format formatOfType(const vorsk::PureValueRef& type, vorsk::Context* ctx) {
  if (!type.valid()) return Format();
  const vorsk::NumTypeSpec spec(type, ctx);
  if (!spec.valid() || spec.isComplex() || spec.isVector()) return Format();
  if (spec.isFixed()) return Format::fixed(spec.fixedBits(), spec.fracBits(), spec.isSigned());
  // Tested before isFloat, so a type that answers both gets the FPLib format.
  if (spec.isFloatFPLib()) return Format::fplib(spec.exponentWidth(), spec.significandWidth());
  if (spec.isFloat()) return Format::ieee(spec.exponentWidth(), spec.significandWidth());
  return Format();
}

// Compares string identity, not text: both sides must be the same stored string. A block without a
// type parameter matches no key.
bool isType(const vorsk::ValueRefBase<const vorsk::Value>& blockType, const vorsk::StaticString& key) {
  return blockType.valid() && blockType.get_ptr() == key.get_ptr();
}

// Whether a port carries data rather than control: not one of the kit's
// enable, valid, channel and packet-begin ports, and not a one-bit unsigned
// flag.
bool isDataPort(const vorsk::Port& port, const Format& format) {
  for (const vorsk::StaticString* control :
       {&vorsk::A_PORT_ENABLE, &vorsk::A_PORT_VALID, &vorsk::A_PORT_CHANNEL, &vorsk::A_PORT_PACKET_BEGIN})
    if (port.getName().get_ptr() == control->get_ptr()) return false;
  // An unsigned fixed-point format of width 1 is a flag, whereas a signed one of width 1 still
  // counts as data.
  return !(format.isFixed() && format.w == 1 && !format.s);
}

} // namespace

FactoryRun runFactory(vorsk::CModelGenContext::UnitFactory& factory, const vorsk::Block& block, CModel* model,
                      const std::string& name, const FuncUnitInfo& preset, std::optional<bool> isFloat,
                      bool keepPresetMethod) {
  ZARN_ASSERT(model != nullptr, "runFactory: a model is needed");
  vorsk::Context* ctx = block.getContext();

  // Types of the block's ports (in port order) and wires (in wire order).
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::Design& design = *const_cast<vorsk::Design*>(static_cast<const vorsk::Design*>(block.getRoot()));
  vorsk::PassResults results = scheduler.apply(design);
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  std::vector<Format> portFormats, wireFormats;
  std::optional<Format> firstData;
  for (const vorsk::Port& port : block.ports()) {
    // An entry is pushed for untyped ports too, so that index i stays the block's port i.
    portFormats.push_back(formatOfType(types->getType(port), ctx));
    if (!firstData && isDataPort(port, portFormats.back())) firstData = portFormats.back();
  }
  for (const vorsk::Wire& wire : block) wireFormats.push_back(formatOfType(types->getType(wire), ctx));

  FactoryRun run;
  // The caller's choice wins; otherwise the first data port decides, and a block without one
  // counts as not floating. Set before initParam so that the factory can already read it there.
  factory.m_isFloat = isFloat ? *isFloat : (firstData && firstData->isFloat());
  run.calls.push_back("initParam");
  factory.initParam(block, false);
  run.calls.push_back("numInputs");
  run.numInputs = factory.numInputs();
  run.calls.push_back("numOutputs");
  run.numOutputs = factory.numOutputs();
  for (int i = 0; i < run.numInputs; ++i) {
    run.calls.push_back("portMap " + std::to_string(i));
    FactoryRun::InputMapping mapping;
    auto [key, mapInt] = factory.portMap(i);
    mapping.key = key;
    mapping.mapInt = mapInt;
    // An invalid key means the input is not tied to a named port, so the factory is asked for the
    // block's input index instead. That second call is logged only when it happens.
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
  FuncUnitInfo& info = run.info;
  // Ports come before wires, so a floating-point port decides the widths below ahead of any wire.
  // Without a floating format the preset's wE and wF stand.
  std::vector<Format> all = portFormats;
  all.insert(all.end(), wireFormats.begin(), wireFormats.end());
  for (const Format& f : all)
    if (f.isFloat()) {
      info.wE = static_cast<std::uint32_t>(f.wE);
      info.wF = static_cast<std::uint32_t>(f.wF);
      break;
    }
  info.fixedTypes.clear();
  // One entry per fixed-point port or wire, duplicates and one-bit control ports included. An
  // enable, two 16-bit inputs and a 16-bit result, all fixed point, give four entries.
  for (const Format& f : all)
    if (f.isFixed()) info.fixedTypes.push_back(static_cast<vorsk::FixedPoint*>(model->newType(f)));

  const vorsk::ValueRefBase<const vorsk::Value> blockType = block.getParam(vorsk::A_BLOCK_TYPE);
  // Port 0 whatever its role, unlike firstData, which passes over control ports.
  const Format firstIn = portFormats.empty() ? Format() : portFormats.front();
  const Format firstOut = wireFormats.empty() ? Format() : wireFormats.front();
  if (keepPresetMethod) {
    // The preset's method and intParams stand.
  } else if (isType(blockType, vorsk::A_CMP_LT_BLOCK)) {
    // The comparison branches set only the method; intParams keep the preset's values. A block
    // type that no branch names keeps both.
    info.method = -2;
  } else if (isType(blockType, vorsk::A_CMP_GE_BLOCK)) {
    info.method = 1;
  } else if (isType(blockType, vorsk::A_CMP_EQ_BLOCK)) {
    info.method = 0;
  } else if (isType(blockType, vorsk::A_CMP_NE_BLOCK)) {
    info.method = 3;
  } else if (isType(blockType, vorsk::A_CAST_BLOCK)) {
    // 0 fixed to float, 1 float to fixed (output width, fraction bits,
    // sign), 2 float to float (output exponent and fraction widths).
    info.intParams.clear();
    // The input is tested first, so a fixed-point input gives method 0 whatever the output is,
    // with intParams left empty.
    if (firstIn.isFixed()) {
      info.method = 0;
    } else if (firstOut.isFixed()) {
      info.method = 1;
      // A signed 16-bit output with 8 fraction bits gives 16, 8, 1.
      info.intParams = {firstOut.w, firstOut.f, firstOut.s ? 1 : 0};
    } else {
      info.method = 2;
      info.intParams = {firstOut.wE, firstOut.wF};
    }
  } else if (isType(blockType, vorsk::A_ADD_BLOCK) || isType(blockType, vorsk::A_SCALAR_PRODUCT_BLOCK)) {
    // The IEEE tree over every input, rounding type 0.
    info.method = 0;
    // Counts every port of the block: three ports give 3, 0.
    info.intParams = {static_cast<std::int32_t>(block.port_size()), 0};
  } else if (isType(blockType, vorsk::A_FIXED_MFUNC_BLOCK)) {
    info.intParams = {firstIn.isFixed() ? firstIn.w : 0};
  }

  run.calls.push_back("setupParam");
  // info refers to run.info, so setupParam, create and the caller all see one and the same record.
  factory.setupParam(info, block);
  run.calls.push_back("create");
  run.unit = factory.create(model, name, info);
  return run;
}

} // namespace mqx::testing
