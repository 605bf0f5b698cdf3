#include "sharemill/backend/machine_implementation.h"

#include <climits>

#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace folder {

namespace machine_blocks {

vorsk::Block* create(vorsk::Model& model, const std::string& name, const vorsk::PureValueRef& type) {
  vorsk::Block* block = vorsk::Block::create(model, name);
  block->setParam(vorsk::PureValueRef(vorsk::A_BLOCK_TYPE), vorsk::ValueRefBase<vorsk::Value>(type));
  return block;
}

vorsk::Wire* output(vorsk::Block& block, const vorsk::PureValueRef& port) { return vorsk::Wire::create(block, port); }

vorsk::Wire* primOut(vorsk::Block& block) {
  const vorsk::PureValueRef name(vorsk::A_PRIM_WIRE_OUT);
  vorsk::Wire* wire = block.getWire(name);
  return wire ? wire : vorsk::Wire::create(block, name);
}

void connect(vorsk::Block& block, const vorsk::PureValueRef& port, vorsk::Wire& wire) { block[port] = wire; }

vorsk::PureValueRef number(int n) { return vorsk::NumberValue::get(n, vorsk::ContextMgr::get()); }

vorsk::PureValueRef ufixed(int width) { return vorsk::NumTypeSpec::ufixed(width, 0).toValue(vorsk::ContextMgr::get()); }

int widthOf(long value) { return value <= 0 ? 1 : static_cast<int>(simulation::bitsForValue(value)); }

vorsk::Wire* reinterpret(vorsk::Wire& wire, const vorsk::PureValueRef& type, const std::string& name) {
  vorsk::Block* cast = create(wire.getBlock().getModel(), name, vorsk::A_CAST_BLOCK);
  cast->setParam(vorsk::PureValueRef(vorsk::A_CAST_MODE), vorsk::ValueRefBase<vorsk::Value>(vorsk::PureValueRef(vorsk::A_CAST_MODE_REINTERP)));
  cast->setParam(vorsk::PureValueRef(vorsk::A_CAST_OUTPUT_TYPE), vorsk::ValueRefBase<vorsk::Value>(type));
  connect(*cast, number(0), wire);
  return primOut(*cast);
}

vorsk::Wire* delay(vorsk::Model& model, const std::string& name, int length, vorsk::Wire& input) {
  vorsk::Block* block = create(model, name, vorsk::A_DELAY_BLOCK);
  block->setParam(vorsk::PureValueRef(vorsk::A_DELAY_LENGTH), vorsk::ValueRefBase<vorsk::Value>(number(length)));
  connect(*block, number(0), input);
  return primOut(*block);
}

} // namespace machine_blocks

using namespace machine_blocks;

// ---------------------------------------------------------------- ROMs

namespace {

void setParam(vorsk::Block& block, const vorsk::StaticString& key, const vorsk::PureValueRef& value) {
  block.setParam(vorsk::PureValueRef(key), vorsk::ValueRefBase<vorsk::Value>(value));
}

} // namespace

Rom::Rom(const RomDescription& description, vorsk::Block& lutBlock)
    : m_romDescription(description), m_lutBlock(lutBlock) {
  setParam(m_lutBlock, vorsk::A_LUT_DATA, vorsk::PureTupleValue::get({number(0)}, vorsk::ContextMgr::get()));
}

Rom::Rom(const Rom& other)
    : m_values(other.m_values), m_romDescription(other.m_romDescription), m_lutBlock(other.m_lutBlock) {}

void Rom::specifyRomValue(int timestep, int value) {
  specifyRomValue(timestep, vorsk::NumberValue::get(value, vorsk::ContextMgr::get()));
}

void Rom::specifyRomValue(int timestep, const vorsk::ValueRefBase<vorsk::NumberValue>& value) {
  ZARN_ASSERT(timestep >= 0 && timestep < m_romDescription.getRomSize(), "timestep outside the ROM");
  m_values[timestep] = value;
}

int Rom::getRomValue(int timestep) const {
  const auto it = m_values.find(timestep);
  return it == m_values.end() ? 0 : it->second->toInt();
}

vorsk::ValueRefBase<vorsk::NumberValue> Rom::getRomValueRef(int timestep) const {
  const auto it = m_values.find(timestep);
  return it == m_values.end() ? vorsk::NumberValue::get(0, vorsk::ContextMgr::get()) : it->second;
}

void Rom::program() {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  std::vector<vorsk::PureValueRef> addresses, data;
  if (m_romDescription.getDefaultValue() == RomDescription::DEFAULT_ZERO) {
    for (int t = 0; t < m_romDescription.getRomSize(); ++t) {
      addresses.push_back(number(t));
      data.push_back(getRomValueRef(t));
    }
  } else {
    for (const auto& [t, value] : m_values) {
      addresses.push_back(number(t));
      data.push_back(value);
    }
  }
  setParam(m_lutBlock, vorsk::A_LUT_ADDRESSES, vorsk::PureTupleValue::get(addresses, ctx));
  setParam(m_lutBlock, vorsk::A_LUT_DATA, vorsk::PureTupleValue::get(data, ctx));
}

Rom* generateRomBlock(const RomDescription& description, vorsk::Model* model, vorsk::Wire* address,
                      vorsk::Block* target, const vorsk::PureValueRef& targetInput, vorsk::Block** romBlock) {
  vorsk::Block* lut = create(*model, "romBlock", vorsk::A_LUT_BLOCK);
  setParam(*lut, vorsk::A_LUT_TYPE, ufixed(description.getOutputBitWidth()));
  connect(*lut, vorsk::A_LUT_PORT_ADDR, *address);
  if (romBlock) *romBlock = lut;
  vorsk::Wire* out = primOut(*lut);
  if (description.getDefaultValue() == RomDescription::DEFAULT_ZERO) {
    const int last = description.getRomSize() - 1;
    vorsk::Block* lastPc = create(*model, "romLastPcConst", vorsk::A_CONST_BLOCK);
    setParam(*lastPc, vorsk::A_CONST_VALUE, number(last));
    setParam(*lastPc, vorsk::A_CONST_TYPE, ufixed(widthOf(last)));
    vorsk::Block* zero = create(*model, "romZeroConst", vorsk::A_CONST_BLOCK);
    setParam(*zero, vorsk::A_CONST_VALUE, number(0));
    setParam(*zero, vorsk::A_CONST_TYPE, ufixed(description.getOutputBitWidth()));
    vorsk::Block* beyond = create(*model, "romCmpLt", vorsk::A_CMP_LT_BLOCK);
    connect(*beyond, number(0), *primOut(*lastPc));
    connect(*beyond, number(1), *address);
    vorsk::Block* mux = create(*model, "romMux", vorsk::A_MUX_BLOCK);
    connect(*mux, number(0), *out);
    connect(*mux, number(1), *primOut(*zero));
    connect(*mux, vorsk::A_MUX_PORT_SELECT, *primOut(*beyond));
    out = primOut(*mux);
  }
  connect(*target, targetInput, *out);
  return new Rom(description, *lut);
}

// ---------------------------------------------------------------- program length

ProgramLengthChangeCallback::~ProgramLengthChangeCallback() = default;

ProgramLengthUnit::ProgramLengthUnit(int programLength)
    : m_lowerLimit(INT_MIN), m_upperLimit(INT_MAX), m_programLength(programLength) {}

ProgramLengthUnit::~ProgramLengthUnit() {
  for (ProgramLengthChangeCallback* callback : m_callbacks) delete callback;
}

void ProgramLengthUnit::setProgramLength(int length) {
  ZARN_ASSERT(m_lowerLimit <= length && length <= m_upperLimit, "program length outside its limits");
  m_programLength = length;
  for (ProgramLengthChangeCallback* callback : m_callbacks)
    if (callback) (*callback)(length);
}

void ProgramLengthUnit::requireProgramLengthRange(int lower, int upper) {
  m_lowerLimit = std::max(m_lowerLimit, lower);
  m_upperLimit = std::min(m_upperLimit, upper);
  ZARN_ASSERT(m_lowerLimit <= m_programLength && m_programLength <= m_upperLimit, "program length outside its limits");
}

void ProgramLengthUnit::requireProgramLengthLowerLimit(int lower) { requireProgramLengthRange(lower, INT_MAX); }

void ProgramLengthUnit::requireProgramLengthUpperLimit(int upper) { requireProgramLengthRange(INT_MIN, upper); }

void ProgramLengthUnit::addProgramLengthChangeCallback(ProgramLengthChangeCallback* callback) {
  m_callbacks.push_back(callback);
}

// ---------------------------------------------------------------- the machine

MachineImplementation::MachineImplementation(const MachineDescription& description, vorsk::Model& model)
    : m_description(description), m_model(model) {}

MachineImplementation::~MachineImplementation() {
  delete m_programLengthUnit;
  for (Rom* rom : m_roms) delete rom;
}

void MachineImplementation::addRom(Rom* rom) {
  m_roms.push_back(rom);
  m_descriptionToRomMap[&rom->getRomDescription()] = rom;
}

Rom* MachineImplementation::getRom(const RomDescription& description) {
  const auto it = m_descriptionToRomMap.find(&description);
  ZARN_ASSERT(it != m_descriptionToRomMap.end(), nullptr);
  return it->second;
}

const Rom* MachineImplementation::getRom(const RomDescription& description) const {
  return const_cast<MachineImplementation*>(this)->getRom(description);
}

ProgramLengthUnit& MachineImplementation::getProgramLengthUnit() {
  ZARN_ASSERT(m_programLengthUnit != NULL, nullptr);
  return *m_programLengthUnit;
}

const ProgramLengthUnit& MachineImplementation::getProgramLengthUnit() const {
  return const_cast<MachineImplementation*>(this)->getProgramLengthUnit();
}

void MachineImplementation::setProgramLengthUnit(ProgramLengthUnit* unit) {
  ZARN_ASSERT(m_programLengthUnit == nullptr, "the program length unit is set once");
  m_programLengthUnit = unit;
}

} // namespace folder
