// Work objects, port flattening, dialog data types, operator descriptions,
// buffers, channel layouts, the folding context of primitive blocks, the
// kind lookup, dialog parameters and the conversion of constants.

#include "mqx_prim_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mpfr.h>
#include <strings.h>

#include "mex.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/block_kinds.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/tblock.h"
#include "mqx_sfunc_common/type_readers.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/execution_model.h"

using simulation::VarFloatType;
using simulation::WideTypedFormat;

namespace {

// Up to 29 characters of a text array; empty for anything else.
std::string kindText(const mxArray* value) {
  char buffer[30] = {0};
  if (value && mxIsChar(value)) mxGetString(value, buffer, sizeof buffer);
  return buffer;
}

} // namespace

PRIM_TYPE getPrimBlockType(SimStruct* S) {
  const mxArray* param = ssGetSFcnParamsCount(S) > 0 ? ssGetSFcnParam(S, 0) : nullptr;
  SIM_RESTRICT(param && mxIsChar(param), "mxIsChar(param)", nullptr);
  std::string name = kindText(param);
  if (isMultiFunctionBlock(name.c_str())) name = kindText(getParamFromPath(ssGetPath(S), "functionExpr", false));
  return LookupBlockType(name.c_str());
}

// ---------------------------------------------------------------------------

PBlockPortInfo::PBlockPortInfo(SimStruct* S) : type(getPrimBlockType(S)) {
  const int nIn = ssGetNumInputPorts(S);
  const int nOut = ssGetNumOutputPorts(S);
  for (int i = 0; i < nIn; ++i) inputs.push_back(new PPortInfo(S, i, true));
  for (int i = 0; i < nOut; ++i) outputs.push_back(new PPortInfo(S, i, false));
  inputFlags.assign(static_cast<size_t>(nIn), 0);
}

PBlockPortInfo::~PBlockPortInfo() {
  for (PPortInfo* p : inputs) delete p;
  for (PPortInfo* p : outputs) delete p;
}

void PBlockPortInfo::setAllInputFlags() { std::fill(inputFlags.begin(), inputFlags.end(), 1); }

bool PBlockPortInfo::hasFloatPort() const {
  auto isFloat = [](const PPortInfo* p) { return p && p->dataType && p->dataType->isFloat(); };
  return std::any_of(inputs.begin(), inputs.end(), isFloat) || std::any_of(outputs.begin(), outputs.end(), isFloat);
}

PDialogDataTypeInfo::PDialogDataTypeInfo(SimStruct* S) {
  const int mode = ssGetSFcnParamsCount(S) > 3 ? getTypeMode(ssGetSFcnParam(S, 3)) : -1;
  switch (mode) {
  case 0: {
    dataType_t t;
    isValid = getDataTypeAndScale(S, 3, 4, 5, t);
    if (!isValid) return;
    kind = 3;
    if (t.floatPrecision) {
      dataType = std::make_unique<PDataType>(0, 0, false, false);
      dataType->init(t.floatPrecision);
    } else {
      dataType = std::make_unique<PDataType>(t.width, t.frac, t.isSigned, false);
    }
    return;
  }
  case 1:
  case 2:
    kind = 3;
    dataType = std::make_unique<PDataType>(0, 0, false, false);
    dataType->init(mode == 1 ? static_cast<const VarFloatType*>(&simulation::SysSingleType::builtIn)
                             : static_cast<const VarFloatType*>(&simulation::SysDoubleType::builtIn));
    break;
  case 3:
    kind = 3;
    dataType = std::make_unique<PDataType>(1, 0, true, true);
    break;
  case 4:
  case 5:
  case 6: kind = mode - 4; break;
  case 7: {
    kind = 3;
    const VarFloatType* fpreci = sim_util::maskFloatPrecision(S);
    dataType = std::make_unique<PDataType>(0, 0, false, false);
    dataType->init(fpreci);
    break;
  }
  default: return;
  }
  isValid = true;
}

PDialogDataTypeInfo::~PDialogDataTypeInfo() = default;

DTypeId PDialogDataTypeInfo::GetDataTypeId(SimStruct* S) const {
  SIM_RESTRICT(isValid, "isValid", nullptr);
  return kind == 3 ? dataType->getDataTypeId(S) : -1;
}

// ---------------------------------------------------------------------------

int PWork::ChannelState::advance(double time) {
  if (!started) {
    started = true;
    lastTime = time;
    current = 0;
    return current;
  }
  if (time == lastTime) return current;
  lastTime = time;
  current = channelCount > 0 ? (current + 1) % channelCount : 0;
  return current;
}

void PWork::FileDeallocator::operator()(std::FILE* f) const {
  if (f) std::fclose(f);
}

PWork::PWork(SimStruct* S, PBlockPortInfo& ports)
    : type(ports.type), nInputs(static_cast<int>(ports.inputs.size())),
      nOutputs(static_cast<int>(ports.outputs.size())), inputs(ports.inputs), outputs(ports.outputs) {
  std::fill(ports.inputs.begin(), ports.inputs.end(), nullptr);
  std::fill(ports.outputs.begin(), ports.outputs.end(), nullptr);
  int offset = 0;
  for (const PPortInfo* p : inputs) {
    inputOffsets.push_back(offset);
    offset += p->vecWidth * p->complexity;
  }
  dialogType = std::make_unique<PDialogDataTypeInfo>(S);
}

PWork::~PWork() {
  for (PPortInfo* p : inputs) delete p;
  for (PPortInfo* p : outputs) delete p;
}

bool PWork::prepareOutputs(StepParam&) { return true; }
bool PWork::hasUpdate() { return false; }
void PWork::updateStep(StepParam&) {}

PWork::ChannelState& PWork::getChannelState() {
  if (!channelState) channelState = std::make_unique<ChannelState>();
  return *channelState;
}

int PWork::flatInputIndex(unsigned input, unsigned element, bool imaginary, bool realIfNotComplex) const {
  const PPortInfo* port = inputs[input];
  if (element >= static_cast<unsigned>(port->vecWidth)) {
    SIM_RESTRICT(port->vecWidth == 1, "inputs[input]->vecWidth == 1", nullptr);
    element = 0;
  }
  int index = inputOffsets[input] + static_cast<int>(element) * port->complexity;
  if (imaginary) {
    if (port->complexity == 2) return index + 1;
    return realIfNotComplex ? index : -1;
  }
  return index;
}

int PWork::flatOutputIndex(unsigned output, unsigned element, bool imaginary) const {
  SIM_RESTRICT(output < static_cast<unsigned int>(nOutputs), "output < static_cast<unsigned int>(nOutputs)", nullptr);
  const PPortInfo* port = outputs[output];
  SIM_RESTRICT(element < static_cast<unsigned int>(port->vecWidth),
               "element < static_cast<unsigned int>(outputs[output]->vecWidth)", nullptr);
  SIM_RESTRICT(!imaginary || port->complexity == 2, "outputs[output]->complexity == 2", nullptr);
  int index = 0;
  for (unsigned q = 0; q < output; ++q) index += outputs[q]->vecWidth * outputs[q]->complexity;
  return index + static_cast<int>(element) * port->complexity + (imaginary ? 1 : 0);
}

int PWork::flatInputCount() const {
  if (inputs.empty()) return 0;
  return inputOffsets.back() + inputs.back()->vecWidth * inputs.back()->complexity;
}

int PWork::flatOutputCount() const {
  int n = 0;
  for (const PPortInfo* p : outputs) n += p->vecWidth * p->complexity;
  return n;
}

void PWork::alignInputFractions(PBlockPortInfo& ports) {
  auto aligned = [&](int i) {
    return ports.inputFlags[static_cast<size_t>(i)] == 0 && !inputs[static_cast<size_t>(i)]->dataType->isFloat();
  };
  bool any = false;
  int largest = 0;
  for (int i = 0; i < nInputs; ++i) {
    if (!aligned(i)) continue;
    const int f = inputs[static_cast<size_t>(i)]->dataType->frac;
    largest = any ? std::max(largest, f) : f;
    any = true;
  }
  for (int i = 0; i < nInputs; ++i) {
    PPortInfo* p = inputs[static_cast<size_t>(i)];
    p->alignShift = aligned(i) ? largest - p->dataType->frac : 0;
  }
}

void PWork::setFile(std::FILE* f) { file = std::shared_ptr<std::FILE>(f, FileDeallocator()); }

// ---------------------------------------------------------------------------

PWorkChannelVector::PWorkChannelVector(SimStruct* S, PBlockPortInfo& ports, int numChannels)
    : PWork(S, ports), m_numChannels(numChannels) {}

PWorkChannelVector::~PWorkChannelVector() {
  for (PWork* w : m_works) delete w;
}

void PWorkChannelVector::addChannel(PWork* work) { m_works.push_back(work); }

PWork* PWorkChannelVector::getPWork(int chanNum) const {
  SIM_RESTRICT(chanNum >= 0, "chanNum >= 0", nullptr);
  SIM_RESTRICT(chanNum < m_numChannels, "chanNum < m_numChannels", nullptr);
  SIM_RESTRICT(static_cast<size_t>(chanNum) < m_works.size(), "chanNum < m_works.size()", nullptr);
  return m_works[static_cast<size_t>(chanNum)];
}

int PWorkChannelVector::executeStep(StepParam&) { return -1; }

PWork::ChannelState& PWorkChannelVector::getChannelState() {
  if (!channelState) {
    channelState = std::make_unique<ChannelState>();
    channelState->channelised = 1;
    channelState->channelCount = m_numChannels;
  }
  return *channelState;
}

namespace {

TFoldingBlock* foldingBlockOf(TSubSystemBlock* subsystem) {
  return subsystem ? dynamic_cast<TFoldingBlock*>(subsystem->FindTBlock(mqx::sfunc::BLOCK_TYPE_FOLDING)) : nullptr;
}

} // namespace

int PWorkFactory::getNumChannelsInContext(CControl* control, SimStruct* S) {
  TSubSystemBlock* parentSubsystem = FindBlock(ssGetPath(S), control, true);
  SIM_RESTRICT(parentSubsystem != nullptr, "parentSubsystem != NULL", nullptr);
  TFoldingBlock* siblingFoldingBlock = foldingBlockOf(parentSubsystem);
  SIM_RESTRICT(siblingFoldingBlock != nullptr, "siblingFoldingBlock != NULL", nullptr);
  return siblingFoldingBlock->getChannelCount();
}

bool PWorkFactory::isChannelisedInContext(CControl* control, SimStruct* S) {
  if (!control) return false;
  TFoldingBlock* folding = foldingBlockOf(FindBlock(ssGetPath(S), control, true));
  return folding && folding->isChannelised();
}

// ---------------------------------------------------------------------------

const VarFloatType* POperatorInfo::vTypeSilver = nullptr;
const VarFloatType* POperatorInfo::vTypeSP = nullptr;
const VarFloatType* POperatorInfo::vTypeDP = nullptr;

void POperatorInfo::addSilverOutputVarType() {
  SIM_RESTRICT(vTypeSilver != nullptr, "vTypeSilver != NULL", nullptr);
  m_outTypes.push_back(vTypeSilver);
}

void POperatorInfo::initializeClass() {
  static bool initialized = false;
  if (initialized) return;
  vTypeSilver = PFloatPrecisionDict::lookupName("floatSilver");
  vTypeSP = PFloatPrecisionDict::lookupName("float32_m23");
  vTypeDP = PFloatPrecisionDict::lookupName("float64_m52");
  SIM_RESTRICT(vTypeSilver != nullptr && vTypeSP != nullptr && vTypeDP != nullptr,
               "vTypeSilver != NULL && vTypeSP != NULL && vTypeDP != NULL", nullptr);
  initialized = true;
}

const simulation::VarType* POperatorInfo::portVarType(const PDataType& type, int flags) {
  const simulation::VarType* t = type.getFloatPrecision();
  if ((flags & 2) != 0) {
    if (type.isSingle())
      t = vTypeSP;
    else if (type.isDouble())
      t = vTypeDP;
  }
  if (!t && (flags & 1) != 0) t = &simulation::WideFixedType::legacy;
  return t;
}

// ---------------------------------------------------------------------------

PInOutBuffer::~PInOutBuffer() = default;

void PInOutBuffer::bufferedRewrite(WideTypedFormat* values, int count) {
  if (m_data.empty()) {
    m_nData = count;
    m_data.resize(static_cast<size_t>(m_nData) * static_cast<size_t>(depth));
  } else {
    SIM_RESTRICT(m_nData == count, "m_nData == count", nullptr);
  }
  const size_t d = static_cast<size_t>(depth);
  const size_t next = static_cast<size_t>((pos + 1) % depth);
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    simulation::BIGNUM_Copy(m_data[i * d + static_cast<size_t>(pos)], values[i]);
    simulation::BIGNUM_Set(values[i], m_data[i * d + next]);
  }
  pos = static_cast<int>(next);
}

void PInOutBuffer::readFromModel(WideTypedFormat* values, int count, bool phase) {
  if (!model || phase != model->isCycleAccurate()) return;
  model->executeSteps(locations);
  for (int i = 0; i < count; ++i) model->read(locations, static_cast<unsigned>(i), values[i].m_value);
}

void PInOutBuffer::writeToModel(const WideTypedFormat* values, int count, bool phase) {
  if (!model || phase != model->isCycleAccurate()) return;
  for (int i = 0; i < count; ++i)
    if (model->getLocationExists(locations, static_cast<unsigned>(i)) == simulation::ExecutionModel::LOOKUP_OK)
      model->write(locations, static_cast<unsigned>(i), values[i].m_value);
  model->executeSteps(locations);
}

PChannelIn::PChannelIn(const std::vector<int>& widths, const std::vector<bool>& complexities) {
  SIM_RESTRICT(widths.size() == complexities.size(), "widths.size() == complexities.size()", nullptr);
  PortRecord controls;
  controls.count = 2;
  controls.real.resize(2);
  records.push_back(std::move(controls));
  for (size_t i = 0; i < widths.size(); ++i) {
    PortRecord r;
    r.count = widths[i];
    r.complex = complexities[i];
    r.real.resize(static_cast<size_t>(r.count));
    if (r.complex) r.imag.resize(static_cast<size_t>(r.count));
    records.push_back(std::move(r));
  }
}

PChannelIn::~PChannelIn() = default;

int PChannelIn::pack(WideTypedFormat* out) {
  int n = 0;
  out[n++] = records[0].real[0];
  out[n++] = records[0].real[1];
  for (size_t r = 1; r < records.size(); ++r) {
    const PortRecord& rec = records[r];
    for (int e = 0; e < rec.count; ++e) {
      out[n++] = rec.real[static_cast<size_t>(e)];
      if (rec.complex) out[n++] = rec.imag[static_cast<size_t>(e)];
    }
  }
  mpz_set_ui(records[0].real[0].m_value, 0);
  return n;
}

// ---------------------------------------------------------------------------

void SignalsWrapper::SignalsDeletor::operator()(WideTypedFormat* signals) const { delete[] signals; }

SignalsWrapper::SignalsWrapper(int numSignals)
    : m_numSignals(numSignals),
      m_signals(new WideTypedFormat[static_cast<size_t>(numSignals > 0 ? numSignals : 0)], SignalsDeletor{numSignals}) {
}

SignalsWrapper::~SignalsWrapper() = default;

WideTypedFormat& SignalsWrapper::getWidePtrSignal(int signalIndex) {
  SIM_RESTRICT(signalIndex >= 0, "signalIndex >= 0", nullptr);
  SIM_RESTRICT(signalIndex < m_numSignals, "signalIndex < m_numSignals", nullptr);
  return m_signals.get()[signalIndex];
}

const WideTypedFormat& SignalsWrapper::getWidePtrSignal(int signalIndex) const {
  SIM_RESTRICT(signalIndex >= 0, "signalIndex >= 0", nullptr);
  SIM_RESTRICT(signalIndex < m_numSignals, "signalIndex < m_numSignals", nullptr);
  return m_signals.get()[signalIndex];
}

void SignalsInHardwareOrder::setSignalBitWidth(int signalIndex, int width) {
  m_signalWidthMap[&getWidePtrSignal(signalIndex)] = width;
}

int SignalsInHardwareOrder::getSignalBitWidth(int signalIndex) const {
  auto it = m_signalWidthMap.find(&getWidePtrSignal(signalIndex));
  SIM_RESTRICT(it != m_signalWidthMap.end(), "it != m_signalWidthMap.end()", nullptr);
  return it->second;
}

int ChannelBlockdex::getPacketBeginInIndex() const {
  SIM_RESTRICT(hasPacketBeginIn(), "hasPacketBeginIn()", nullptr);
  return 0;
}

int ChannelBlockdex::getPacketBeginOutIndex() const {
  SIM_RESTRICT(hasPacketBeginOut(), "hasPacketBeginOut()", nullptr);
  return 0;
}

// ---------------------------------------------------------------------------

PChannelOut::PChannelOut(int numDataOutputs, const std::vector<int>& vecWidths, const std::vector<bool>& complexities)
    : numDataOutputs(numDataOutputs) {
  SIM_RESTRICT((size_t)numDataOutputs == vecWidths.size(), "(size_t)numDataOutputs == vecWidths.size()", nullptr);
  SIM_RESTRICT((size_t)numDataOutputs == complexities.size(), "(size_t)numDataOutputs == complexities.size()", nullptr);
  for (int i = 0; i < numDataOutputs; ++i) {
    DataPortRecord r;
    r.count = vecWidths[static_cast<size_t>(i)];
    r.complex = complexities[static_cast<size_t>(i)];
    r.real.resize(static_cast<size_t>(r.count));
    if (r.complex) r.imag.resize(static_cast<size_t>(r.count));
    records.push_back(std::move(r));
  }
}

PChannelOut::~PChannelOut() = default;

int PChannelOut::storeRecord(int dataPort, const WideTypedFormat* values) {
  DataPortRecord& r = records.at(static_cast<size_t>(dataPort));
  int n = 0;
  for (int e = 0; e < r.count; ++e) {
    r.real[static_cast<size_t>(e)] = values[n++];
    if (r.complex) r.imag[static_cast<size_t>(e)] = values[n++];
  }
  return n;
}

void PChannelOut::untransformOutputsIfRequired(WideTypedFormat* outputs, const PWork* basePWork,
                                               const ChannelBlockdex& layout, const SignalsInHardwareOrder& signals) {
  int inIndex = 0;
  int outIndex = 0;
  if (!layout.hasPacketBeginOut()) {
    const int n = basePWork->flatOutputCount();
    for (; outIndex < n; ++outIndex) outputs[outIndex] = signals.getWidePtrSignal(inIndex++);
    return;
  }
  const int pbOutputNum = layout.getPacketBeginOutIndex();
  SIM_RESTRICT(basePWork->outputs[pbOutputNum]->vecWidth == 1, "basePWork->outputs[pbOutputNum]->vecWidth == 1",
               nullptr);
  SIM_RESTRICT(basePWork->outputs[pbOutputNum]->complexity == 1, "basePWork->outputs[pbOutputNum]->complexity == 1",
               nullptr);
  // Port 0 holds one value; the data ports follow it in flat order.
  outIndex = 1;
  const int n = basePWork->flatOutputCount();
  for (; outIndex < n; ++outIndex) outputs[outIndex] = signals.getWidePtrSignal(inIndex++);
  outputs[0] = signals.getWidePtrSignal(inIndex++);
  SIM_RESTRICT(outIndex == inIndex, "outIndex == inIndex", nullptr);
}

namespace {

void setControl(WideTypedFormat& v, long value) {
  v.setSimPortType(simulation::SPT_FIXED);
  mpz_set_si(v.m_value, value);
}

} // namespace

int PChannelOutFlat::capture(int dataPort, int packetBegin, int valid, int channel, const WideTypedFormat* values) {
  lastPacketBegin = packetBegin;
  lastValid = static_cast<std::uint8_t>(valid);
  lastChannel = channel;
  return storeRecord(dataPort, values);
}

int PChannelOutFlat::emit(const ChannelBlockdex& layout, WideTypedFormat* outputs) {
  int n = 0;
  if (layout.hasPacketBeginOut()) setControl(outputs[n++], lastPacketBegin);
  setControl(outputs[n++], lastValid);
  setControl(outputs[n++], lastChannel);
  for (const DataPortRecord& r : records) {
    for (int e = 0; e < r.count; ++e) {
      outputs[n++] = r.real[static_cast<size_t>(e)];
      if (r.complex) outputs[n++] = r.imag[static_cast<size_t>(e)];
    }
  }
  return n;
}

// ---------------------------------------------------------------------------
// Input type rules

namespace {

bool samePrecision(const VarFloatType* a, const VarFloatType* b) {
  return a->getWE() == b->getWE() && a->getWF() == b->getWF();
}

// The wider of two float types (fraction width first, then exponent width);
// a null type gives the other.
const VarFloatType* wider(const VarFloatType* a, const VarFloatType* b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? b : a;
}

// Port numbers as a list: "0", "0 and 1", "0, 1 and 3".
std::string portList(const std::vector<int>& ports) {
  std::string text;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) text += i + 1 == ports.size() ? " and " : ", ";
    text += std::to_string(ports[i]);
  }
  return text;
}

[[noreturn]] void raise(SimStruct* S, const char* id, std::map<std::string, std::string> params) {
  params["block"] = ssGetPath(S);
  OSRLA_showErrorMessage(id, params);
}

} // namespace

InputTypeValidation& InputTypeValidation::instance() {
  static InputTypeValidation validation;
  return validation;
}

void InputTypeValidation::buildRuleTable() {
  if (m_built) return;
  // The rule of each kind that has one, from the kind table.
  const std::pair<int, const char*> table[] = {
#define MQX_PRIM_KIND(kind, registrar, factory, validator, inputs) {kind, inputs},
#include "mqx_prim_kinds.def"
  };
  for (const auto& [kind, rule] : table)
    if (rule) m_rules[kind] = rule;
  m_built = true;
}

const std::string* InputTypeValidation::rule(int primType) const {
  auto it = m_rules.find(primType);
  return it == m_rules.end() ? nullptr : &it->second;
}

std::string InputTypeValidation::expandRule(const std::string& rule, int inputs) {
  if (rule.empty() || rule.back() < '0' || rule.back() > '9') return rule;
  const size_t repeat = static_cast<size_t>(rule.back() - '0');
  std::string expanded = rule.substr(0, rule.size() - 1);
  if (repeat == 0 || repeat > expanded.size()) return expanded;
  const std::string group = expanded.substr(expanded.size() - repeat);
  while (expanded.size() < static_cast<size_t>(inputs)) expanded += group;
  return expanded;
}

bool InputTypeValidation::checkInputTypes(SimStruct* S, const VarFloatType* const* floatTypes, const int* widths,
                                          int inputCount, int primType) {
  buildRuleTable();
  const std::string* found = rule(primType);
  if (!found) {
    m_commonFloat = nullptr;
    m_classes.clear();
    for (int i = 0; i < inputCount; ++i) m_commonFloat = wider(m_commonFloat, floatTypes[i]);
    return true;
  }
  return checkRule(S, *found, floatTypes, widths, inputCount);
}

bool InputTypeValidation::checkRule(SimStruct* S, const std::string& rule, const VarFloatType* const* floatTypes,
                                    const int* widths, int inputCount) {
  m_commonFloat = nullptr;
  m_classes.clear();
  const VarFloatType* single = PFloatPrecisionDict::lookupName("s");
  const VarFloatType* dbl = PFloatPrecisionDict::lookupName("d");
  const std::string expanded = expandRule(rule, inputCount);
  std::vector<int> mixing;
  char lastMixing = 0;
  int previousV = -1;

  for (int port = 0; port < inputCount && static_cast<size_t>(port) < expanded.size(); ++port) {
    const VarFloatType* t = floatTypes[port];
    const std::string portText = std::to_string(port);
    switch (expanded[static_cast<size_t>(port)]) {
    case 'm':
    case 'M': {
      const bool byPrecision = expanded[static_cast<size_t>(port)] == 'm';
      if (t) m_commonFloat = wider(m_commonFloat, t);
      bool joined = false;
      for (PrecisionClass& c : m_classes) {
        const bool matches = (!c.type && !t) || (c.type && t && (!byPrecision || samePrecision(c.type, t)));
        if (!matches) continue;
        c.ports.push_back(port);
        joined = true;
      }
      if (!joined) m_classes.push_back({t, {port}});
      mixing.push_back(port);
      lastMixing = expanded[static_cast<size_t>(port)];
      break;
    }
    case 'b':
      if (t) raise(S, "FLOAT_DRIVES_BOOLEAN_PORT", {{"port", portText}});
      if (widths[port] != 1)
        raise(S, "BOOLEAN_PORT_TOO_WIDE", {{"port", portText}, {"width", std::to_string(widths[port])}});
      break;
    case 'i':
      if (t) raise(S, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", portText}});
      break;
    case 'f':
      if (!t) raise(S, "FIXEDPOINT_DRIVES_FLOAT_PORT", {{"port", portText}});
      if (!samePrecision(t, single) && !samePrecision(t, dbl))
        raise(S, "SINGLE_DOUBLE_FLOAT_ONLY", {{"port", portText}});
      m_commonFloat = wider(m_commonFloat, t);
      break;
    case 's':
      if (!t) raise(S, "FIXEDPOINT_DRIVES_SINGLE_PORT", {{"port", portText}});
      if (!samePrecision(t, single))
        raise(S, "WRONG_PRECISION_DRIVES_SINGLE_PORT", {{"port", portText}, {"wrong", t->getName()}});
      m_commonFloat = single;
      break;
    case 'd':
      if (!t) raise(S, "FIXEDPOINT_DRIVES_DOUBLE_PORT", {{"port", portText}});
      if (!samePrecision(t, dbl))
        raise(S, "WRONG_PRECISION_DRIVES_DOUBLE_PORT", {{"port", portText}, {"wrong", t->getName()}});
      m_commonFloat = dbl;
      break;
    case 'v':
      if (!t) raise(S, "FIXEDPOINT_DRIVES_FLOAT_PORT", {{"port", portText}});
      if (previousV >= 0 && !samePrecision(floatTypes[previousV], t))
        raise(S, "MIXED_PRECISION_INPUT_PORTS",
              {{"port0", std::to_string(previousV)},
               {"prec0", floatTypes[previousV]->getName()},
               {"port1", portText},
               {"prec1", t->getName()}});
      previousV = port;
      m_commonFloat = wider(m_commonFloat, t);
      break;
    default: SIM_RESTRICT(false, "false", "Invalid type character");
    }
  }

  if (!mixing.empty() && m_classes.size() > 1) {
    const std::string q = mixing.size() == 2 ? "both" : "all";
    std::string ruleText = q + " fixed point, or " + q + " floating point";
    if (lastMixing == 'm') ruleText += " without mixing different precisions";
    std::string violated;
    for (size_t i = 0; i < m_classes.size(); ++i) {
      const PrecisionClass& c = m_classes[i];
      if (i > 0) violated += "; ";
      if (i + 1 == m_classes.size()) violated += "and ";
      violated += portList(c.ports);
      violated += c.ports.size() == 1 ? " is " : " are ";
      violated += c.type ? c.type->getName() + " precision" : std::string(" fixed point");
    }
    violated += ".";
    raise(S, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
          {{"ports", portList(mixing)}, {"rule", ruleText}, {"violated", violated}});
  }
  return true;
}

// ---------------------------------------------------------------------------
// Latency queries of the set-up commands

CModel* nearestGeneratedModel(CControl* control, SimStruct* S) {
  for (TSubSystemBlock* s = FindBlock(ssGetPath(S), control, true); s; s = s->m_parent)
    if (s->HasModel() && s->GetModel()) return s->GetModel();
  return nullptr;
}

InOutBufferSetup::~InOutBufferSetup() = default;

int InOutBufferSetup::getLatencyCorrection(CControl* control) {
  CModel* model = nearestGeneratedModel(control, m_block);
  return model ? model->bufferIOCorrection(ssGetPath(m_block)) : 0;
}

int InOutBufferSetup::getTestbenchLatency(CControl* control) { return getLatencyCorrection(control); }

int ChannelOutSetupAluFold::getLatencyCorrection(CControl* control) {
  CModel* model = nearestGeneratedModel(control, m_block);
  if (!model) return 0;
  const bool bitAccurate = model->getWideSimulation();
  if (bitAccurate && control && control->m_cycleAccurate) return 0;
  return model->testbenchLatency(!bitAccurate);
}

int ChannelOutSetupAluFold::getTestbenchLatency(CControl* control) {
  CModel* model = nearestGeneratedModel(control, m_block);
  return model ? model->testbenchLatency(true) : 0;
}

// ===========================================================================
// Kind sets, dialog and mask parameters, the convert block's data, the
// conversion of constant parameters and the CORDIC angle table.

using simulation::WideTypedFormat;

bool isChannelCyclingPrimType(int primType) {
  switch (primType) {
  case P_DUALMEM:
  case P_ADDSLOAD:
  case P_SAMPLEDELAY:
  case P_COUNTER:
  case P_KIND49:
  case P_FIFO:
  case P_NESTEDLOOP:
  case P_FORLOOPA:
  case P_FORLOOPB:
  case P_FORLOOPBLOCK:
  case P_FLOATMULTACC:
  case P_FLOATACC:
  case P_ACCUMULATOR:
  case P_LOADABLECOUNTER: return true;
  default: return false;
  }
}

bool isChannelCyclingPrimType(SimStruct* S) { return isChannelCyclingPrimType(static_cast<int>(getPrimBlockType(S))); }

namespace {

[[noreturn]] void blockError(SimStruct* S, const char* id) { OSRLA_showErrorMessage(id, {{"block", ssGetPath(S)}}); }

const mxArray* dialogParameter(SimStruct* S, int position) {
  return ssGetSFcnParamsCount(S) > position ? ssGetSFcnParam(S, position) : nullptr;
}

} // namespace

void readPortCounts(SimStruct* S, int& inputs, int& outputs) {
  const mxArray* in = dialogParameter(S, 1);
  if (!in || mxIsEmpty(in)) blockError(S, "EMPTY_INPUT_NUMBER_PARAM");
  inputs = static_cast<int>(mxGetScalar(in));
  if (inputs < 0) blockError(S, "NEGATIVE_INPUT_NUMBER_PARAM");
  const mxArray* out = dialogParameter(S, 2);
  if (!out || mxIsEmpty(out)) blockError(S, "EMPTY_OUTPUT_NUMBER_PARAM");
  outputs = static_cast<int>(mxGetScalar(out));
}

const mxArray* readValueParameter(SimStruct* S, int position) {
  const mxArray* value = dialogParameter(S, position);
  if (!value || std::strcmp(mxGetClassName(value), "embedded.fi") != 0) return value;
  mxArray* result[1] = {nullptr};
  mxArray* argument[1] = {const_cast<mxArray*>(value)};
  if (mexCallMATLABWithTrap(1, result, 1, argument, "double") != nullptr || !result[0])
    blockError(S, "TYPE_UNSUPPORTED_ARRAY_INITIALIZE");
  return result[0];
}

int PrimMaskParameters::value(SimStruct* S) { return getIntParamFromPath(ssGetPath(S), "value", false); }
int PrimMaskParameters::banks(SimStruct* S) { return getIntParamFromPath(ssGetPath(S), "banks", false); }
double PrimMaskParameters::wordGrowth(SimStruct* S) {
  return getScalarOptionParamFromPath(ssGetPath(S), "advOptions", "wordGrowth", 0.0, false);
}
bool PrimMaskParameters::flexible(SimStruct* S) { return getBoolParamFromPath(ssGetPath(S), "flexible", false); }
std::string PrimMaskParameters::slackGroup(SimStruct* S) {
  return getStringParamFromPath(ssGetPath(S), "slackgroup", false);
}

MatrixParam getMatrixParam(SimStruct* S, int index) {
  MatrixParam param;
  const mxArray* value = dialogParameter(S, index);
  if (!value || param.initializeFromArray(value) < 0) blockError(S, "TYPE_UNSUPPORTED_ARRAY_INITIALIZE");
  return param;
}

// ---------------------------------------------------------------------------
// Convert block

namespace {

// Up to 29 characters of a text dialog parameter.
std::string shortText(SimStruct* S, int position) {
  char buffer[30] = {0};
  const mxArray* p = dialogParameter(S, position);
  if (p && mxIsChar(p)) mxGetString(p, buffer, sizeof buffer);
  return buffer;
}

int nameIndex(const std::string& name, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* n : names) {
    if (strcasecmp(name.c_str(), n) == 0) return i;
    ++i;
  }
  SIM_RESTRICT(false, "false", "Code should be unreachable");
  return 0;
}

void setPowerOfTwo(WideTypedFormat& v, int exponent, long minus) {
  mpz_ui_pow_ui(v.m_value, 2, static_cast<unsigned long>(exponent));
  mpz_sub_ui(v.m_value, v.m_value, static_cast<unsigned long>(minus));
}

} // namespace

PConvertData::PConvertData(SimStruct* S, int inputFractionBits, int outputWidth, int outputFractionBits,
                           bool inputSigned, bool outputSigned, bool secondOutput)
    : roundingMode(nameIndex(shortText(S, 6), {"Biased", "Unbiased", "Truncate", "TruncateToZero"})),
      saturationMode(nameIndex(shortText(S, 8), {"None", "Asymmetric", "Symmetric"})),
      shift(inputFractionBits - outputFractionBits), hasSecondOutput(secondOutput) {
  if (shift > 0) {
    setPowerOfTwo(roundHalf, shift - 1, 0);
    if (roundingMode == 1) setPowerOfTwo(roundMask, shift, 1);
  }
  if (saturationMode == 0) return;
  if (outputSigned) {
    setPowerOfTwo(satLimit, outputWidth - 1, 0);
    setPowerOfTwo(satMax, outputWidth - 1, 1);
    if (!inputSigned)
      mpz_set_ui(satMin.m_value, 0);
    else if (saturationMode == 2)
      mpz_neg(satMin.m_value, satMax.m_value);
    else
      mpz_neg(satMin.m_value, satLimit.m_value);
  } else {
    setPowerOfTwo(satLimit, outputWidth, 0);
    setPowerOfTwo(satMax, outputWidth, 1);
    mpz_set_ui(satMin.m_value, 0);
  }
}

PConvertData::~PConvertData() {
  for (WideTypedFormat* v : {&roundHalf, &roundMask, &satLimit, &satMax, &satMin}) mpz_set_ui(v->m_value, 0);
}

// ---------------------------------------------------------------------------
// Constant parameters

InitParamToWideTypedFormat::InitParamToWideTypedFormat(const PDataType& target) : target(target) {
  const simulation::VarFloatType* precision = target.getFloatPrecision();
  if (precision && !target.isSingle() && !target.isDouble()) {
    m_floatRef = std::make_unique<simulation::VarFloatRef>(precision);
    m_doubleRef = std::make_unique<simulation::DoubleRef>(&simulation::SysDoubleType::builtIn);
  }
}

InitParamToWideTypedFormat::~InitParamToWideTypedFormat() = default;

void InitParamToWideTypedFormat::setParam(const MatrixParam* param, const std::string& blockPath) {
  m_param = param;
  m_blockPath = blockPath;
}

void InitParamToWideTypedFormat::checkFinite() const {
  if (!m_param || target.isFloat() || m_param->isFixedPoint()) return;
  for (const double* data : {m_param->getRealData(), m_param->getImagData()}) {
    if (!data) continue;
    for (int i = 0; i < m_param->getNumElements(); ++i)
      if (std::isinf(data[i]))
        OSRLA_showErrorMessage("NONFINITE_CONSTANT_PARAMETER",
                               {{"block", m_blockPath}, {"index", std::to_string(i + 1)}});
  }
}

void InitParamToWideTypedFormat::roundSatArray(unsigned index, bool imag) {
  SIM_RESTRICT(m_param != nullptr, "param != NULL", "No parameter to convert");
  SIM_RESTRICT(index < static_cast<unsigned>(m_param->getNumElements()), "index < param->getNumElements()", nullptr);
  const double* data = imag ? m_param->getImagData() : m_param->getRealData();
  const double d = data ? data[index] : 0.0;
  if (target.isSingle()) {
    value.setSimPortType(simulation::SPT_SINGLE);
    simulation::IEEE_Single(static_cast<float>(d)).Set(value);
    return;
  }
  if (target.isDouble()) {
    value.setSimPortType(simulation::SPT_DOUBLE);
    simulation::IEEE_Double(d).Set(value);
    return;
  }
  if (target.isFloat()) {
    value.setVarType(target.getFloatPrecision());
    m_doubleRef->getRef() = d;
    m_floatRef->setValue(*m_doubleRef);
    m_floatRef->bindIO(&value);
    m_floatRef->write();
    m_floatRef->bindReset();
    return;
  }
  if (m_param->isFixedPoint()) {
    m_param->getFixedPoint(index, imag, target.frac, value.m_value);
    roundSatWideTypedFormat(value, target.width, target.isSigned);
    return;
  }
  if (std::isinf(d))
    OSRLA_showErrorMessage("NONFINITE_CONSTANT_PARAMETER",
                           {{"block", m_blockPath}, {"index", std::to_string(index + 1)}});
  roundSatDoubleToWideTypedFormat(value, std::isnan(d) ? 0.0 : d, target.width, target.frac, target.isSigned);
}

POperatorArrayInit::POperatorArrayInit(const MatrixParam& param, const PDataType& portType,
                                       const std::string& blockPath)
    : param(param), m_blockPath(blockPath), m_converter(std::make_unique<InitParamToWideTypedFormat>(portType)) {
  m_converter->setParam(&this->param, blockPath);
  m_converter->checkFinite();
}

POperatorArrayInit::POperatorArrayInit(const POperatorArrayInit& other)
    : POperatorInfo(other), param(other.param), m_blockPath(other.m_blockPath),
      m_converter(std::make_unique<InitParamToWideTypedFormat>(other.m_converter->target)) {
  innerInfo = other.innerInfo;
  m_converter->setParam(&param, m_blockPath);
}

POperatorArrayInit::~POperatorArrayInit() = default;

void POperatorArrayInit::initFixedParam(mpz_ptr out, unsigned index, bool imag) const {
  m_converter->roundSatArray(index, imag);
  mpz_set(out, m_converter->value.m_value);
}

double POperatorArrayInit::getDoubleParam(unsigned index, bool imag) const {
  const double* ddata = imag ? param.getImagData() : param.getRealData();
  SIM_RESTRICT(ddata != nullptr, "ddata != NULL", nullptr);
  SIM_RESTRICT(index < static_cast<unsigned>(param.getNumElements()), "index < param.getNumElements()", nullptr);
  return ddata[index];
}

// ---------------------------------------------------------------------------
// Validators of the memory and the sequencers and counters

bool dualMemHasSixInputs(SimStruct* S) {
  const mxArray* in = dialogParameter(S, 1);
  if (!in || mxIsEmpty(in)) blockError(S, "EMPTY_INPUT_NUMBER_PARAM");
  const double count = std::trunc(mxGetScalar(in));
  if (count < 0) blockError(S, "NEGATIVE_INPUT_NUMBER_PARAM");
  return count == 6;
}

namespace {

std::string wholeNumberText(double v) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", v);
  return buffer;
}

} // namespace

void validateSeqCount(SimStruct* S, PBlockPortInfo&) {
  const bool sequencer = getPrimBlockType(S) == P_SEQUENCE;
  const MatrixParam param = getMatrixParam(S, 10);
  if (param.getNumElements() != 3 || !param.getRealData()) blockError(S, "SEQCOUNT_WRONG_NUMBER_INITVALUES");
  if (!sequencer) {
    bool builtinFloat = false;
    const vorsk::NumTypeSpec type =
        getTypeInfo(dialogParameter(S, 4), dialogParameter(S, 5), ssGetPath(S), builtinFloat);
    if (!type.isFixed() || type.fracBits() > 0) blockError(S, "COUNTER_INVALID_OUTPUT_TYPE");
  }
  const double* v = param.getRealData();
  const int modulus = sequencer ? 2 : 1;
  // Only a value that truncates to 0 is a zero modulus; one beyond the
  // 32-bit range (or NaN) meets the range check instead.
  const double m = v[modulus];
  if (m > -1.0 && m < 1.0) blockError(S, sequencer ? "SEQUENCER_ZERO_MODULUS" : "COUNTER_ZERO_MODULUS");
  static const char* const sequencerNames[] = {"initial", "step", "period"};
  static const char* const counterNames[] = {"initial", "modulo", "step"};
  const double limit = 9007199254740992.0; // 2^53
  for (int i = 0; i < 3; ++i) {
    const double low = i == modulus ? 0.0 : -limit;
    if (v[i] >= low && v[i] <= limit) continue;
    OSRLA_showErrorMessage("SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                           {{"block", ssGetPath(S)},
                            {"ptype", sequencer ? "Sequencer" : "Counter"},
                            {"pname", (sequencer ? sequencerNames : counterNames)[i]},
                            {"val", wholeNumberText(v[i])},
                            {"min", wholeNumberText(low)},
                            {"max", wholeNumberText(limit)}});
  }
}

// ---------------------------------------------------------------------------
// CORDIC angle table

void cordicInitialise(WideTypedFormat** slot, int stages, int fracBits) {
  if (*slot) return;
  *slot = new WideTypedFormat[static_cast<size_t>(stages)];
  // atan(2^-i) * 2^fracBits + 0.5, cut to its integer part: computed with
  // enough bits that the cut is exact whenever the double computation is.
  if (g_debug) mexPrintf("Cordic initialisation stages=%d, fracBits=%d\n", stages, fracBits);
  mpfr_t a;
  mpfr_init2(a, 200);
  for (int i = 0; i < stages; ++i) {
    mpfr_set_ui_2exp(a, 1, -i, MPFR_RNDN);
    mpfr_atan(a, a, MPFR_RNDN);
    mpfr_mul_2si(a, a, fracBits, MPFR_RNDN);
    mpfr_add_d(a, a, 0.5, MPFR_RNDN);
    mpfr_get_z((*slot)[i].m_value, a, MPFR_RNDZ);
    if (g_debug)
      mexPrintf("i=%d: atan=%d\n", i, static_cast<int>(static_cast<std::uint32_t>(mpz_get_ui((*slot)[i].m_value))));
  }
  mpfr_clear(a);
}

void cordicRelease(WideTypedFormat** slot, int) {
  delete[] * slot;
  *slot = nullptr;
}
