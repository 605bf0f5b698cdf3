// Models, nets, units and ports.

#include "mqx_common/netlist.h"

#include <algorithm>
#include <iostream>

#include "device/device.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/names.h"
#include "mqx_common/operator.h"
#include "mqx_common/messages.h"
#include "simulation/execution_model.h"
#include "util/zarn_assert.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"

namespace {

// Keeps the graph behind a generated model consistent while it is built, edited and torn down.
// Units and nets enter their model from their own constructors, which hand out creation numbers
// and net ids, and Port::Connect then links ports and nets in both directions. Nets live by
// shares, so removal and destruction first undo the links and then drop the model's share.
// Interface units carry values and component numbers in and out, and lintStructure compares the
// finished graph's widths and formats. The counter here rises in the CNet constructor and falls in
// its destructor, so it spans the models of the whole process.
std::size_t g_liveNets = 0;

} // namespace

// ---------------------------------------------------------------- ports

CFuncUnit::Port::Port(CFuncUnit* unit, std::string name, bool isInput)
    : m_unit(unit), m_name(std::move(name)), m_input(isInput) {}

// Takes the port out of its net's reader list or driver slot, since the net holds a raw pointer to
// it. For a port that is already disconnected this does nothing.
CFuncUnit::Port::~Port() { Connect(nullptr); }

// Fraction bits of either kind of format: f for fixed point, wF for a float, and 0 for a port
// without a format.
int CFuncUnit::Port::getWF() const {
  if (isFixedPoint()) return m_format.f;
  if (m_format.isFloat()) return m_format.wF;
  return 0;
}

int CFuncUnit::Port::getWE() const { return m_format.isFloat() ? m_format.wE : 0; }

void CFuncUnit::Port::setFixedPoint(bool isSigned, int width, int fraction) {
  m_format = mqx::Format::fixed(width, fraction, isSigned);
}

void CFuncUnit::Port::setIEEE(int exponentWidth, int fractionWidth) {
  m_format = mqx::Format::ieee(exponentWidth, fractionWidth);
}

void CFuncUnit::Port::setFPLib(int exponentWidth, int fractionWidth) {
  m_format = mqx::Format::fplib(exponentWidth, fractionWidth);
}

// On a port that is already fixed point only the width changes; sign and binary point stay.
// Otherwise any earlier format is replaced by an unsigned integer of that width, and m_widthOnly
// records that sign and point were not really given.
void CFuncUnit::Port::setFxPWidth(int width) {
  if (isFixedPoint()) {
    m_format.w = width;
  } else {
    m_format = mqx::Format::fixed(width, 0, false);
    m_widthOnly = true;
  }
}

// The port's own format wins over the net, so the two can differ until the widths are propagated.
// A port with no format reports its net's width, and 0 when it has no net either.
int CFuncUnit::Port::getWidth() const {
  if (m_format.kind != mqx::Format::NONE) return m_format.width();
  return m_net ? m_net->GetWidth() : 0;
}

// The returned net stays alive after the disconnect because ports hold no shares; the model's
// share, taken in registerNet, keeps it.
CNet* CFuncUnit::Port::disconnectAndGetOldNet() {
  CNet* old = m_net;
  Connect(nullptr);
  return old;
}

// Moves the port from its present net to another, or just disconnects it when given null. The old
// link is fully undone before the new one is checked, so reconnecting an output to the net it
// already drives passes the single-driver check. Reconnecting an input to the same net moves it to
// the end of the reader list.
void CFuncUnit::Port::Connect(CNet* net) {
  if (m_net) {
    if (m_input) {
      // Erasing in place keeps the other readers in their connection order.
      auto& readers = m_net->m_readers;
      auto it = std::find(readers.begin(), readers.end(), this);
      if (it != readers.end()) readers.erase(it);
    } else if (m_net->m_driver == this) {
      m_net->m_driver = nullptr;
    }
    m_net = nullptr;
  }
  if (!net) return;
  // Links may not cross models: a model clears and releases its own nets when it dies, and a port
  // of another model would be left pointing at one of them. A net whose model has died fails here
  // too, as its model is null.
  ZARN_ASSERT(net->GetModel() == m_unit->GetModel(),
              ("Port::Connect: net n" + std::to_string(net->GetId()) + " does not belong to the model of unit '" +
               m_unit->GetName() + "'")
                  .c_str());
  if (m_input) {
    net->m_readers.push_back(this);
  } else {
    // A net has at most one driver, so another output has to let go before this one can take over.
    // Inputs have no such limit.
    ZARN_ASSERT(net->m_driver == nullptr,
                ("Port::Connect: net n" + std::to_string(net->GetId()) + " already has a driver; unit '" +
                 m_unit->GetName() + "' port '" + m_name + "' cannot drive it")
                    .c_str());
    net->m_driver = this;
  }
  m_net = net;
  // Tells the model that its structure changed. A plain disconnect returns earlier and does not
  // reach this call; RemoveUnit calls touch itself.
  m_unit->GetModel()->touch();
}

// ---------------------------------------------------------------- units

CFuncUnit::CFuncUnit(CModel* model, const std::string& name, FUTYPE type)
    : m_fuType(type), m_model(model), m_name(name) {
  ZARN_ASSERT(model != nullptr, ("CFuncUnit: unit '" + name + "' needs a model").c_str());
  // Runs while only the base part of the unit exists, so the model may store the pointer and read
  // the name but must not yet ask for the derived type or the ports.
  m_creationIndex = model->registerUnit(this);
}

// Releases the nets while the ports still exist. The ports' own destructors then find nothing left
// to undo.
CFuncUnit::~CFuncUnit() { DisconnectAll(); }

const char* CFuncUnit::GetFuTypeName(int type) {
  switch (type) {
  case FU_PORTIN: return "CPortIn";
  case FU_GPIN: return "CGPIn";
  case FU_PORTOUT: return "CPortOut";
  case FU_GPOUT: return "CGPOut";
  case FU_MODEL: return "CModelUnit";
  case FU_BITSELECT: return "CBitSelect";
  case FU_MATHFUNC: return "CMathFunc";
  case FU_OPERATOR: return "COperator";
  case FU_FLOATADD: return "CFloatAdd";
  case FU_FLOATADDSUB: return "CFloatAddSub";
  case FU_FLOATMULT: return "CFloatMult";
  case FU_FLOATMULTADD: return "CFloatMultAdd";
  case FU_FLOATMULTACC: return "CFloatMultAcc";
  case FU_FLOATABS: return "CFloatAbs";
  case FU_FLOATSCALARPRODUCT: return "CFloatScalarProduct";
  case FU_FPSCALARPRODUCT: return "CFP_ScalarProduct";
  case FU_FPCONSTMULT: return "CFPConstMult";
  case FU_FXPCONSTMULT: return "CFxPConstMult";
  case FU_FXPTRUNCMULT: return "CFxPTruncMult";
  case FU_BARRELSHIFT: return "CBarrelShift";
  case FU_FPFOLDEDALUNR: return "CFPFoldedALUNR";
  case FU_FLOATACC: return "CFloatAcc";
  default: break;
  }
  return "unknown";
}

osrla_api::ResourceUsage CFuncUnit::GetResourceUsage() const { return m_resources; }

// The base unit declines to supply a net for an open input; the index is ignored.
bool CFuncUnit::ConnectOpenInput(int) { return false; }

// By default every input counts as data, and the result holds port indices, not ports.
std::vector<int> CFuncUnit::GetDataInputPorts() const {
  std::vector<int> ports;
  for (int p = 0; p < countInPorts(); ++p) ports.push_back(p);
  return ports;
}

std::vector<int> CFuncUnit::GetDataOutputPorts() const {
  std::vector<int> ports;
  for (int p = 0; p < countOutPorts(); ++p) ports.push_back(p);
  return ports;
}

// Snapshots the nets driven now, replacing the previous snapshot. Open outputs are skipped, so
// positions in the list need not match port numbers.
void CFuncUnit::RecordFormerOutputs() {
  m_formerOutputs.clear();
  for (Port* port : m_outPorts)
    if (port->GetNet()) m_formerOutputs.push_back(port->GetNet());
}

// The index counts inputs only, in the order addInPort made them; outputs have their own
// numbering.
CFuncUnit::Port* CFuncUnit::getInPort(int i) const {
  ZARN_ASSERT(i >= 0 && i < countInPorts(),
              ("getInPort: unit '" + m_name + "' has no input port " + std::to_string(i)).c_str());
  return m_inPorts[static_cast<std::size_t>(i)];
}

CFuncUnit::Port* CFuncUnit::getOutPort(int i) const {
  ZARN_ASSERT(i >= 0 && i < countOutPorts(),
              ("getOutPort: unit '" + m_name + "' has no output port " + std::to_string(i)).c_str());
  return m_outPorts[static_cast<std::size_t>(i)];
}

CNet* CFuncUnit::GetVCC() const { return m_model->GetVCC(); }

device::Device* CFuncUnit::GetDevice() const { return m_model->GetDevice(); }

// Pushes each output's format width onto the net it drives. The clock is unused here, and a net
// driven by a port without a format keeps the width it has.
void CFuncUnit::PropagateClocksAndWidths(CClock*) {
  for (Port* port : m_outPorts)
    if (port->GetNet() && port->getFormat().kind != mqx::Format::NONE)
      port->GetNet()->SetWidth(port->getFormat().width());
}

void CFuncUnit::DisconnectAll() {
  for (auto& port : m_ports) port->Connect(nullptr);
}

// m_ports owns the port, while m_inPorts holds a plain pointer that gives it its index. Since the
// object sits on the heap, the pointer stays valid when either vector grows, and nets may keep it
// as well.
CFuncUnit::Port* CFuncUnit::addInPort(const std::string& name) {
  m_ports.push_back(std::make_unique<Port>(this, name, true));
  m_inPorts.push_back(m_ports.back().get());
  return m_inPorts.back();
}

CFuncUnit::Port* CFuncUnit::addOutPort(const std::string& name) {
  m_ports.push_back(std::make_unique<Port>(this, name, false));
  m_outPorts.push_back(m_ports.back().get());
  return m_outPorts.back();
}

// ---------------------------------------------------------------- nets

CNet::CNet(CModel* model) : m_model(model), m_id(0) {
  ZARN_ASSERT(model != nullptr, "CNet: a net needs a model");
  ++g_liveNets;
  // Gives the net its id and takes the model's share. The id of 0 set above is only a placeholder
  // until this call.
  model->registerNet(this);
}

CNet::~CNet() { --g_liveNets; }

std::size_t CNet::liveCount() { return g_liveNets; }

// ---------------------------------------------------------------- bit select

CBitSelect::CBitSelect(CModel* model, const std::string& name, int hi, int lo)
    : CFuncUnit(model, name, FU_BITSELECT), m_hi(hi), m_lo(lo) {
  // The bound hi >= lo - 1 admits an empty selection: hi = 3, lo = 4 gives width 3 - 4 + 1 = 0. hi
  // = 7, lo = 4 gives 4 bits.
  ZARN_ASSERT(
      lo >= 0 && hi >= lo - 1,
      ("CBitSelect: unit '" + name + "' selects bits " + std::to_string(hi) + ".." + std::to_string(lo)).c_str());
  addInPort("I_A");
  addOutPort("O_DATA0")->setFixedPoint(false, hi - lo + 1, 0);
}

// Takes the output net first, then the input net. Either may be null, which leaves that side open.
void CBitSelect::Connect(CNet* outNet, CNet* inNet) {
  getOutPort(O_DATA0)->Connect(outNet);
  getInPort(I_A)->Connect(inNet);
}

// ---------------------------------------------------------------- model

CModel::CModel(const CModelOptions* options, const std::string& name) : m_options(options), m_name(name) {
  ZARN_ASSERT(options != nullptr, ("CModel: model '" + name + "' needs options").c_str());
}

// Tears down in a fixed order: files first, then links, units and finally nets. Nets go last
// because the units' ports point into them until they are disconnected.
CModel::~CModel() {
  finishTestbench();
  closeUnitFiles();
  if (m_log) std::fclose(m_log);
  m_log = nullptr;
  // Units first let go of their nets, so no net keeps a port of a dead unit.
  for (CFuncUnit* unit : m_units) unit->DisconnectAll();
  // Deletes in reverse creation order, so a later unit goes before the earlier ones it may have
  // been built upon.
  for (auto it = m_units.rbegin(); it != m_units.rend(); ++it) delete *it;
  m_units.clear();
  std::vector<CNet*> nets;
  // Empties the member list before any share is dropped, so the model no longer lists nets that
  // may be deleted below.
  nets.swap(m_nets);
  for (CNet* net : nets) {
    // A net that outlives the model must not lead back to it or to the deleted units. All nets are
    // cleared before the first release, so nothing touches a net after its share is gone.
    net->m_model = nullptr;
    net->m_driver = nullptr;
    net->m_readers.clear();
  }
  // Signals may still carry some nets; those outlive the model.
  for (CNet* net : nets) vorsk::releaseConnectionShare(net);
}

device::Device* CModel::GetDevice() const { return m_options->getDevice(); }

// The callback claims a candidate in the same step that tests it: insert reports true only when
// the name was not yet taken, so an accepted name is already reserved on return.
std::string CModel::CreateLocalName(const std::string& stem, const std::string& component) {
  return mqx::claimLocalName(stem, component, m_nextNameNumber,
                             [&](const std::string& name) { return m_usedNames.insert(name).second; });
}

// Gives a name back and lowers the number hints so it can be handed out again. For "add_12" the
// hint of "add_12" drops to at most 1 and that of "add" to at most 12. A name that was not in use
// changes nothing.
void CModel::releaseName(const std::string& name) {
  if (m_usedNames.erase(name) == 0) return;
  // The name is number 1 of its own base and, when it ends in "_<k>" with
  // k >= 2 written as CreateLocalName writes it, number k of the base before
  // that: both may now start lower.
  const auto lower = [this](const std::string& base, int number) {
    // Lowers an existing hint only; a base without an entry gets none, and a hint that is already
    // lower stays.
    const auto it = m_nextNameNumber.find(base);
    if (it != m_nextNameNumber.end() && it->second > number) it->second = number;
  };
  lower(name, 1);
  const std::size_t cut = name.rfind('_');
  // Leaves when there is no numeric suffix to undo: no underscore, nothing after it, or a leading
  // zero, as in "add_05". The limit of nine digits keeps the value at or below 999999999, which
  // fits a 32-bit int.
  if (cut == std::string::npos || cut + 1 >= name.size() || name[cut + 1] == '0' || name.size() - cut - 1 > 9) return;
  int number = 0;
  for (std::size_t i = cut + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return;
    number = number * 10 + (name[i] - '0');
  }
  if (number >= 2) lower(name.substr(0, cut), number);
}

int CModel::getOptionValue(const OptionLabel& label) const { return m_options->getOptionValue(label); }

// Properties are keyed by the address of the label, so reading one back needs the same label
// object, not an equal copy, and that object must stay alive.
void CModel::setPropertyValue(const OptionLabel& label, int value) { m_properties[&label] = value; }

int CModel::getPropertyValue(const OptionLabel& label) const {
  auto it = m_properties.find(&label);
  return it == m_properties.end() ? label.getDefaultValue() : it->second;
}

// Creates the one-bit constant 1 on first use and returns the same net afterwards. Asking for it
// can therefore add a unit and a net to the model, which matters to code that is walking m_units
// or m_nets.
CNet* CModel::GetVCC() {
  if (!m_vcc) {
    auto* one = new COperator(this, CreateLocalName("vcc", ""), mqx::Opcode::Const, {}, {},
                              {mqx::Format::fixed(1, 0, false)}, nullptr);
    std::vector<simulation::MPZ> values(1);
    mpz_set_ui(values[0], 1);
    one->setValues(std::move(values));
    m_vcc = one->GetResultNet(0);
  }
  return m_vcc;
}

// Without the global enable option the enable is the constant 1, so callers can connect the result
// without treating the two cases apart.
CNet* CModel::GetEnableNet() {
  if (!getOptionValue(synthOption::genGlobalEnableInput)) return GetVCC();
  return globalEnableNet();
}

// Builds a one-data-port input unit with its net and returns a signal on that net. The unit's name
// may be altered to be unique, while the port and the net keep the name as given.
vorsk::Signal* CModel::AddInputPort(const std::string& name, vorsk::Type* type) {
  const mqx::Format format = mqx::Format::of(type);
  ZARN_ASSERT(format.kind != mqx::Format::NONE,
              ("AddInputPort: input '" + name + "' needs a fixed-point or floating-point type").c_str());
  auto* unit = new CPortIn(this, CreateLocalName(name, ""), {name});
  // The component number is the count of input units before this one is registered, so the first
  // input gets 0 and the second 1. Registering first would shift it by one.
  unit->setComponent(name, static_cast<int>(m_inputUnits.size()));
  RegisterInputUnit(unit);
  CFuncUnit::Port* port = unit->getOutPort(CPortIn::O_DATA0);
  port->setFormat(format);
  auto* net = new CNet(this);
  net->SetWidth(format.width());
  net->NameAfterSignal(name);
  port->Connect(net);
  // The signal gets a fresh type made from the format and owned by the model, so it does not
  // depend on the caller's type object.
  return new vorsk::Signal(this, net, newType(format), name, unit->GetName());
}

// A CPortIn goes into two lists: one for its own kind and one shared with CGPIn units, which fixes
// the common input order. The CGPIn overload fills only the shared list.
void CModel::RegisterInputUnit(CPortIn* unit) {
  m_inputs.push_back(unit);
  m_inputUnits.push_back(unit);
}

void CModel::RegisterOutputUnit(CPortOut* unit) {
  m_outputs.push_back(unit);
  m_outputUnits.push_back(unit);
}

void CModel::RegisterInputUnit(CGPIn* unit) { m_inputUnits.push_back(unit); }

void CModel::RegisterOutputUnit(CGPOut* unit) { m_outputUnits.push_back(unit); }

// Scans all units rather than the registered lists, so it also finds interface units that were not
// passed to a Register call. The order is creation order.
std::vector<CInOutBase*> CModel::GetInterfaceUnits() const {
  std::vector<CInOutBase*> units;
  for (CFuncUnit* unit : m_units)
    if (auto* io = dynamic_cast<CInOutBase*>(unit)) units.push_back(io);
  return units;
}

// Searches registered inputs before registered outputs and returns the first match, so an input
// wins if both sides have the same path.
CInOutBase* CModel::FindUnitByUniquePath(const std::string& path) const {
  for (CInOutBase* unit : m_inputUnits)
    if (unit->getUniquePath() == path) return unit;
  for (CInOutBase* unit : m_outputUnits)
    if (unit->getUniquePath() == path) return unit;
  return nullptr;
}

CPortOut* CModel::AddOutputPort(const std::string& name, vorsk::Signal* signal) {
  const std::vector<CModel*> models = getCModels({signal});
  // For a null signal getCModels yields a null model, so this check fails before the signal is
  // read below. It also rejects signals of another model.
  ZARN_ASSERT(models[0] == this,
              ("AddOutputPort: output '" + name + "' is not a signal of model '" + m_name + "'").c_str());
  auto* unit = new CPortOut(this, CreateLocalName(name, ""), {name});
  unit->setComponent(name, static_cast<int>(m_outputUnits.size()));
  RegisterOutputUnit(unit);
  CFuncUnit::Port* port = unit->getInPort(CPortOut::I_DATA0);
  port->setFormat(mqx::Format::of(signal->getType()));
  port->Connect(static_cast<CNet*>(signal->getConnection()));
  return unit;
}

// Takes ownership of the type and returns the same pointer, so a call can be wrapped around an
// allocation. Null passes through and is not recorded.
vorsk::Type* CModel::adoptType(vorsk::Type* type) {
  if (type) m_types.emplace_back(type);
  return type;
}

vorsk::Type* CModel::newType(const mqx::Format& format) { return adoptType(format.newType()); }

int CModel::registerUnit(CFuncUnit* unit) {
  m_units.push_back(unit);
  // Reserves the name even when the caller chose it without CreateLocalName, so later generated
  // names avoid it.
  m_usedNames.insert(unit->GetName());
  touch();
  // The first unit gets index 1. RemoveUnit steps the counter back when the newest unit goes, so
  // these numbers can be reused.
  return ++m_creationId;
}

void CModel::registerNet(CNet* net) {
  net->m_id = m_nextNetId++;
  m_nets.push_back(net);
  // This is the model's own share; it is dropped in RemoveUnit or in the model's destructor.
  vorsk::holdConnectionShare(net);
  touch();
}

// Lists the data ports of all registered inputs in registration order, starting at each unit's
// first data port so that valid and channel are left out. CModelUnit mirrors this order, so port i
// here is input i of the unit that holds the model.
std::vector<CFuncUnit::Port*> CModel::GetInputDataPorts() const {
  std::vector<CFuncUnit::Port*> ports;
  for (CInOutBase* input : m_inputUnits)
    for (int p = input->firstDataPort(); p < input->countOutPorts(); ++p) ports.push_back(input->getOutPort(p));
  return ports;
}

std::vector<CFuncUnit::Port*> CModel::GetOutputDataPorts() const {
  std::vector<CFuncUnit::Port*> ports;
  for (CInOutBase* output : m_outputUnits)
    for (int p = output->firstDataPort(); p < output->countInPorts(); ++p) ports.push_back(output->getInPort(p));
  return ports;
}

// Creates the enable input and its one-bit net on first use. The unit is not passed to
// RegisterInputUnit here, so it gets no component number at this point; numberOpenComponents
// supplies one.
CNet* CModel::globalEnableNet() {
  if (!m_enableInput) {
    m_enableInput = new CGPIn(this, CreateLocalName("en", ""), {"en"});
    CFuncUnit::Port* port = m_enableInput->getOutPort(CGPIn::O_DATA0);
    port->setFixedPoint(false, 1, 0);
    auto* net = new CNet(this);
    net->SetWidth(1);
    port->Connect(net);
  }
  return m_enableInput->getOutPort(CGPIn::O_DATA0)->GetNet();
}

void CModel::numberOpenComponents() {
  // Every signal of an interface unit belongs to a component: those without
  // one (valid and channel of units made from port lists, the global enable
  // input) get the numbers after the largest of their side, in unit order.
  for (bool inputs : {true, false}) {
    std::vector<CInOutBase*> units;
    for (CInOutBase* unit : GetInterfaceUnits())
      if (unit->isInputUnit() == inputs) units.push_back(unit);
    // A port without a component reports -1 and so contributes 0 to the maximum. With data ports
    // numbered 0 and 1, next becomes 2, and an open valid and channel then get 2 and 3. Inputs and
    // outputs are numbered apart.
    int next = 0;
    for (CInOutBase* unit : units)
      for (const CFuncUnit::Port* port : unit->getSignalPorts())
        next = std::max(next, unit->lookupComponent(port->getName()) + 1);
    for (CInOutBase* unit : units)
      for (const CFuncUnit::Port* port : unit->getSignalPorts())
        if (unit->lookupComponent(port->getName()) < 0) unit->setComponent(port->getName(), next++);
  }
}

void CModel::AddToMemoryMap(MemoryMap&) const {}

osrla_api::ResourceUsage CModel::GetResourceUsage() const {
  osrla_api::ResourceUsage usage;
  for (const CFuncUnit* unit : m_units) usage += unit->GetResourceUsage();
  return usage;
}

// Removes and deletes a unit, then the nets that it alone kept in use. Names, creation numbers and
// net ids are handed back where possible, so removing the newest unit and adding it again can give
// the same numbering.
void CModel::RemoveUnit(CFuncUnit* unit) {
  auto it = std::find(m_units.begin(), m_units.end(), unit);
  ZARN_ASSERT(it != m_units.end(), ("RemoveUnit: the unit is not a unit of model '" + m_name + "'").c_str());
  // The driven nets must be noted before DisconnectAll, which clears the ports' net pointers.
  std::vector<CNet*> outputs;
  for (CFuncUnit::Port* port : unit->getOutPorts())
    if (port->GetNet()) outputs.push_back(port->GetNet());
  unit->DisconnectAll();
  m_units.erase(it);
  releaseName(unit->GetName());
  if (unit->GetCreationIndex() == m_creationId) --m_creationId;
  // The lists hold plain pointers, so the unit has to leave each of them before it is deleted.
  // Erasing a unit that is not in a list has no effect.
  m_inputs.erase(std::remove(m_inputs.begin(), m_inputs.end(), unit), m_inputs.end());
  m_outputs.erase(std::remove(m_outputs.begin(), m_outputs.end(), unit), m_outputs.end());
  m_inputUnits.erase(std::remove(m_inputUnits.begin(), m_inputUnits.end(), unit), m_inputUnits.end());
  m_outputUnits.erase(std::remove(m_outputUnits.begin(), m_outputUnits.end(), unit), m_outputUnits.end());
  if (unit == m_enableInput) m_enableInput = nullptr;
  delete unit;
  // Nets only this unit used, and that no signal carries, go with it.
  for (auto net = outputs.rbegin(); net != outputs.rend(); ++net) {
    CNet* n = *net;
    // Keeps a net that still has a driver or readers, or that somebody else holds a share of; a
    // count of 1 means only the model's own share is left. The constant-1 net is kept because
    // m_vcc still points to it.
    if (n->GetDriver() || !n->GetReaders().empty() || vorsk::connectionShareCount(n) != 1 || n == m_vcc) continue;
    auto found = std::find(m_nets.begin(), m_nets.end(), n);
    if (found == m_nets.end()) continue;
    m_nets.erase(found);
    if (n->GetId() == m_nextNetId - 1) --m_nextNetId;
    // Cleared before the release, which deletes the net since its last share goes here.
    n->m_model = nullptr;
    vorsk::releaseConnectionShare(n);
  }
  touch();
}

// Compares widths and mux formats over the whole model. Findings are all recorded and, when asked
// for, printed before anything is thrown, so the report is complete even when the model is
// rejected.
void CModel::lintStructure() {
  m_makeFindings.clear();
  struct First {
    std::string node;
    mqx::LintKind kind;
    std::string detail;
  };
  // Collects the findings that the lint mode turns into errors; only the first, in walk order, is
  // thrown at the end.
  std::vector<First> throwing;
  auto finding = [&](const std::string& node, mqx::LintKind kind, const std::string& detail) {
    m_makeFindings.add(node, kind);
    if (mqx::lintThrows(m_lintMode, kind)) throwing.push_back({node, kind, detail});
  };

  for (CFuncUnit* unit : m_units) {
    if (auto* op = dynamic_cast<COperator*>(unit)) {
      for (int i = 0; i < op->countOperands(); ++i) {
        const CNet* net = op->getInPort(i)->GetNet();
        const int expected = op->operandFormat(i).width();
        if (net && net->GetWidth() != expected)
          finding(op->GetName(), mqx::LintKind::Width,
                  "operand " + std::to_string(i) + " is read as " + op->operandFormat(i).toString() + " from net n" +
                      std::to_string(net->GetId()) + " of width " + std::to_string(net->GetWidth()));
      }
      if (op->GetOpcode() == mqx::Opcode::Mux) {
        // The last operand is the select and is left out: with two inputs and a select only
        // operand 1 is compared with operand 0. The break limits this to one finding per mux.
        for (int i = 1; i + 1 < op->countOperands(); ++i)
          if (op->operandFormat(i) != op->operandFormat(0)) {
            finding(op->GetName(), mqx::LintKind::MuxFormat,
                    "input " + std::to_string(i) + " is " + op->operandFormat(i).toString() + ", input 0 is " +
                        op->operandFormat(0).toString());
            break;
          }
      }
    } else if (auto* select = dynamic_cast<CBitSelect*>(unit)) {
      const CFuncUnit::Port* out = select->getOutPort(CBitSelect::O_DATA0);
      const int width = select->GetHi() - select->GetLo() + 1;
      if (out->GetNet() && out->getFormat().width() != width)
        finding(select->GetName(), mqx::LintKind::Width,
                "output format " + out->getFormat().toString() + " for " + std::to_string(width) + " selected bits");
      const CNet* in = select->getInPort(CBitSelect::I_A)->GetNet();
      // Bits count from 0, so selecting bit 7 needs a net of width 8 or more. An empty selection
      // reads no bit and is skipped.
      if (in && width > 0 && in->GetWidth() <= select->GetHi())
        finding(select->GetName(), mqx::LintKind::Width,
                "selects bit " + std::to_string(select->GetHi()) + " of net n" + std::to_string(in->GetId()) +
                    " of width " + std::to_string(in->GetWidth()));
    }
  }
  // Registered signals on this model's nets: the format must fit the net.
  std::set<const vorsk::GenericConnection*> ours(m_nets.begin(), m_nets.end());
  for (const vorsk::Signal* signal : SignalManager::createdSignals) {
    // The membership test comes before the cast below: only connections found among this model's
    // nets are taken to be a CNet. Signals without a type have no width to compare.
    if (!signal || !ours.count(signal->getConnection()) || !signal->getType()) continue;
    const auto* net = static_cast<const CNet*>(signal->getConnection());
    const int width = signal->getType()->width();
    if (width != net->GetWidth()) {
      const CFuncUnit::Port* driver = net->GetDriver();
      // The finding is charged to the unit that drives the net, or to the net itself, as "n" and
      // its id, when nothing drives it.
      const std::string node = driver ? driver->GetUnit()->GetName() : "n" + std::to_string(net->GetId());
      finding(node, mqx::LintKind::Width,
              "signal '" + signal->name() + "' of width " + std::to_string(width) + " on net n" +
                  std::to_string(net->GetId()) + " of width " + std::to_string(net->GetWidth()));
    }
  }
  if (getOptionValue(synthOption::verbosity) >= 1 && !m_makeFindings.empty()) {
    std::cout << "Model '" << m_name << "' after Make:\n";
    m_makeFindings.print(std::cout);
  }
  if (!throwing.empty()) throw mqx::LintError(throwing.front().node, throwing.front().kind, throwing.front().detail);
}

// ---------------------------------------------------------------- interface units

CInOutBase::CInOutBase(CModel* model, const std::string& name, FUTYPE type) : CFuncUnit(model, name, type) {}

CInOutBase::~CInOutBase() {
  if (m_stimulusFile) std::fclose(m_stimulusFile);
}

// A path that was set explicitly wins; otherwise it is built as model name, slash, unit name.
std::string CInOutBase::getUniquePath() const {
  return m_uniquePath.empty() ? GetModel()->GetName() + "/" + GetName() : m_uniquePath;
}

int CInOutBase::lookupComponent(const std::string& portName) const {
  auto it = m_components.find(portName);
  return it == m_components.end() ? -1 : it->second;
}

void CInOutBase::setComponent(const std::string& portName, int component) { m_components[portName] = component; }

// Sizes the store on demand, because ports are added after the base constructor has run. There is
// one value per port on the unit's value side, valid and channel included, so indices match port
// numbers. The const getter can resize it too.
std::vector<simulation::MPZ>& CInOutBase::values() const {
  const int count = isInputUnit() ? countOutPorts() : countInPorts();
  if (static_cast<int>(m_values.size()) != count) m_values.resize(static_cast<std::size_t>(count));
  return m_values;
}

void CInOutBase::setValue(int port, mpz_srcptr raw) {
  std::vector<simulation::MPZ>& v = values();
  ZARN_ASSERT(port >= 0 && port < static_cast<int>(v.size()),
              ("setValue: unit '" + GetName() + "' has no value port " + std::to_string(port)).c_str());
  const Port* p = isInputUnit() ? getOutPort(port) : getInPort(port);
  // Reduces the value modulo 2^width with floor rounding, which leaves the two's-complement bits
  // as a non-negative number: -3 on an 8-bit port is stored as 253. On a port of width 0 the
  // result is 0.
  mpz_fdiv_r_2exp(v[static_cast<std::size_t>(port)], raw, static_cast<mp_bitcnt_t>(p->getWidth()));
}

void CInOutBase::setValue(int port, long raw) {
  simulation::MPZ value(static_cast<simulation::SINT>(raw));
  setValue(port, value.get());
}

mpz_srcptr CInOutBase::getValue(int port) const {
  const std::vector<simulation::MPZ>& v = values();
  ZARN_ASSERT(port >= 0 && port < static_cast<int>(v.size()),
              ("getValue: unit '" + GetName() + "' has no value port " + std::to_string(port)).c_str());
  return v[static_cast<std::size_t>(port)].get();
}

// ---------------------------------------------------------------- nested models

CModelUnit::CModelUnit(CModel* model, const std::string& name, CModel* nested)
    : CFuncUnit(model, name, FU_MODEL), m_nested(nested) {
  ZARN_ASSERT(nested != nullptr && nested != model,
              ("CModelUnit: unit '" + name + "' needs a nested model of its own").c_str());
  // Marks the inner model as nested, then copies its data ports and their formats in order. The
  // copy is made once, so ports added to the inner model later do not appear on this unit.
  nested->m_nested = true;
  for (const Port* port : nested->GetInputDataPorts()) addInPort(port->getName())->setFormat(port->getFormat());
  for (const Port* port : nested->GetOutputDataPorts()) addOutPort(port->getName())->setFormat(port->getFormat());
}

CModelUnit::~CModelUnit() = default;

// Reports the inner model's sum, so a parent model's total includes nested models at any depth.
osrla_api::ResourceUsage CModelUnit::GetResourceUsage() const { return m_nested->GetResourceUsage(); }

// ---------------------------------------------------------------- latency constraint

void ModelSchedulerConstraints::setConstraintRelation(int relation) { m_relation = relation; }

void ModelSchedulerConstraints::setConstraintLimit(int limit) {
  m_limit = limit;
  // A separate flag tells a limit of 0 from no limit at all.
  m_limitSet = true;
}

void ModelSchedulerConstraints::constrainInputOutput(bool inputs, bool outputs) {
  m_inputs = inputs;
  m_outputs = outputs;
}

CPortIn::CPortIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames)
    : CPortBase(model, name, FU_PORTIN) {
  // Valid and channel are created first on purpose: they take indices 0 and 1, and the data ports
  // follow from index 2. Data ports start without a format, which the caller sets afterwards.
  addOutPort("O_VALID")->setFixedPoint(false, 1, 0);
  addOutPort("O_CHAN")->setFixedPoint(false, 8, 0);
  for (const std::string& data : dataNames) addOutPort(data);
}

CGPIn::CGPIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames)
    : CGPBase(model, name, FU_GPIN) {
  // This kind of unit has no valid or channel, so its data ports start at index 0.
  for (const std::string& data : dataNames) addOutPort(data);
}

CPortOut::CPortOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames)
    : CPortBase(model, name, FU_PORTOUT) {
  addInPort("I_VALID")->setFixedPoint(false, 1, 0);
  addInPort("I_CHAN")->setFixedPoint(false, 8, 0);
  for (const std::string& data : dataNames) addInPort(data);
}

CGPOut::CGPOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames)
    : CGPBase(model, name, FU_GPOUT) {
  for (const std::string& data : dataNames) addInPort(data);
}

// ---------------------------------------------------------------- model lists

std::vector<CModel*> getCModels(const std::vector<vorsk::Signal*>& signals) {
  std::vector<CModel*> models;
  models.reserve(signals.size());
  for (const vorsk::Signal* signal : signals) {
    CModel* model = nullptr;
    if (signal) {
      // The net tells whether its model still lives; the signal's own model
      // pointer is only compared, never followed, so a dead model is safe.
      if (auto* net = dynamic_cast<CNet*>(signal->getConnection())) {
        // Both views must agree: the net has a living model and the signal names that same model.
        // Otherwise the entry stays null.
        if (net->GetModel() && static_cast<vorsk::GenericModel*>(net->GetModel()) == signal->getModel())
          model = net->GetModel();
      } else if (signal->getConnection() == nullptr && signal->getModel()) {
        // Reached only when the signal has no connection at all; a connection that is not a CNet
        // gives null.
        model = dynamic_cast<CModel*>(signal->getModel());
      }
    }
    models.push_back(model);
  }
  return models;
}

std::vector<CNet*> getCNets(const std::vector<vorsk::Signal*>& signals) {
  std::vector<CNet*> nets;
  nets.reserve(signals.size());
  for (const vorsk::Signal* signal : signals)
    nets.push_back(signal ? dynamic_cast<CNet*>(signal->getConnection()) : nullptr);
  return nets;
}

std::vector<vorsk::Model*> getVORSKModels(const std::vector<vorsk::Signal*>& signals) {
  std::vector<vorsk::Model*> models;
  models.reserve(signals.size());
  for (const vorsk::Signal* signal : signals) {
    vorsk::Model* model = nullptr;
    // A signal on a CNet belongs to a CModel and is left out here. One without a connection passes
    // this test and is decided by the type of its model.
    if (signal && !dynamic_cast<CNet*>(signal->getConnection()) && signal->getModel())
      model = dynamic_cast<vorsk::Model*>(signal->getModel());
    models.push_back(model);
  }
  return models;
}

namespace {

template <class T>
bool allSame(const std::vector<T*>& items) {
  // Testing the first item for null is enough, since every other item must equal it. An empty list
  // counts as not valid.
  if (items.empty() || !items.front()) return false;
  return std::all_of(items.begin(), items.end(), [&](T* item) { return item == items.front(); });
}

} // namespace

bool validCModels(const std::vector<vorsk::Signal*>& signals) { return allSame(getCModels(signals)); }

bool validVORSKModels(const std::vector<vorsk::Signal*>& signals) { return allSame(getVORSKModels(signals)); }
