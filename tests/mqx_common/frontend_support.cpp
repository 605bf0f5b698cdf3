// Helpers of the tests of the front ends' services.

#include "frontend_support.h"

#include <algorithm>
#include <sstream>

#include "mqx_common/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/operator.h"

namespace frontend {

// The call takes no argument that ties it to this scope, so signals should not be used once any
// such scope has ended.
SignalScope::~SignalScope() { SignalManager::clearCreatedSignals(); }

// Builds an input unit and hangs one net and one signal on each of its output ports. Only a unit
// with port set has valid and channel; for the other kind in.valid and in.channel are not assigned
// here.
UnitModel::Input UnitModel::addInput(const std::string& name, const std::vector<std::pair<std::string, Format>>& data,
                                     bool port) {
  std::vector<std::string> names;
  for (const auto& d : data) names.push_back(d.first);
  Input in;
  if (port) {
    auto* unit = new CPortIn(this, CreateLocalName(name, ""), names);
    RegisterInputUnit(unit);
    in.unit = unit;
  } else {
    auto* unit = new CGPIn(this, CreateLocalName(name, ""), names);
    RegisterInputUnit(unit);
    in.unit = unit;
  }
  // Port, net and signal all take their format or width from f, so the three agree. The signal is
  // tied to the unit by the unit's name.
  auto signalOf = [&](int p, const Format& f, const std::string& signalName) {
    CFuncUnit::Port* out = in.unit->getOutPort(p);
    out->setFormat(f);
    auto* net = new CNet(this);
    net->SetWidth(f.width());
    net->NameAfterSignal(signalName);
    out->Connect(net);
    return new vorsk::Signal(this, net, newType(f), signalName, in.unit->GetName());
  };
  if (port) {
    in.valid = signalOf(CPortIn::O_VALID, Format::fixed(1, 0, false), name + "_v");
    in.channel = signalOf(CPortIn::O_CHAN, Format::fixed(8, 0, false), name + "_c");
  }
  // Data ports are counted from firstDataPort(), so the same loop serves units with and without
  // valid and channel ahead of the data.
  for (std::size_t i = 0; i < data.size(); ++i)
    in.data.push_back(signalOf(in.unit->firstDataPort() + static_cast<int>(i), data[i].second, data[i].first));
  return in;
}

// Counterpart of addInput: connects existing signals to a new output unit. A null valid or channel
// leaves that port unconnected, and both are ignored when port is false.
CInOutBase* UnitModel::addOutput(const std::string& name, vorsk::Signal* valid, vorsk::Signal* channel,
                                 const std::vector<std::pair<std::string, vorsk::Signal*>>& data, bool port) {
  std::vector<std::string> names;
  for (const auto& d : data) names.push_back(d.first);
  CInOutBase* unit = nullptr;
  if (port) {
    auto* u = new CPortOut(this, CreateLocalName(name, ""), names);
    RegisterOutputUnit(u);
    unit = u;
    if (valid) u->getInPort(CPortOut::I_VALID)->Connect(static_cast<CNet*>(valid->getConnection()));
    if (channel) u->getInPort(CPortOut::I_CHAN)->Connect(static_cast<CNet*>(channel->getConnection()));
  } else {
    auto* u = new CGPOut(this, CreateLocalName(name, ""), names);
    RegisterOutputUnit(u);
    unit = u;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    CFuncUnit::Port* in = unit->getInPort(unit->firstDataPort() + static_cast<int>(i));
    // The port takes its format from the signal's type, so callers choose the output format
    // through the signal they pass.
    in->setFormat(Format::of(data[i].second->getType()));
    in->Connect(static_cast<CNet*>(data[i].second->getConnection()));
  }
  return unit;
}

// Puts the signal through an explicit register of the given depth and keeps its format. With zero
// stages the signal itself comes back, nothing is added to the model and name is not used.
vorsk::Signal* UnitModel::delay(vorsk::Signal* s, int stages, const std::string& name) {
  if (stages == 0) return s;
  COperator* reg = mqx::detail::explicitRegister(this, static_cast<CNet*>(s->getConnection()), stages, nullptr, name);
  return new vorsk::Signal(this, reg->GetResultNet(0), newType(Format::of(s->getType())), name, reg->GetName());
}

// Gives the same net a second signal with another type. No unit is added and no bit changes; only
// the reading of the bits differs.
vorsk::Signal* UnitModel::as(vorsk::Signal* s, const Format& f, const std::string& name) {
  return new vorsk::Signal(this, s->getConnection(), newType(f), name, s->basename());
}

// Test design with two results: q = x*y + x on a port output with valid and channel, and r = x + y
// on a plain output behind one register. For x = -3 and y = 5, q is -12 and r is 2. The parameter
// stages affects only the q stream.
std::unique_ptr<UnitModel> streamModel(const CModelOptions* options, const std::string& name, int stages) {
  auto model = std::make_unique<UnitModel>(options, name);
  UnitModel::Input in =
      model->addInput("xIn", {{"x", Format::fixed(12, 0, true)}, {"y", Format::fixed(6, 0, false)}}, true);
  vorsk::Signal* product = mult(in.data[0], in.data[1], nullptr, "xy");
  vorsk::Signal* sum = add(product, in.data[0], nullptr, "q_sum");
  // Data, valid and channel are delayed by the same number of stages; with different depths valid
  // would mark the wrong q.
  vorsk::Signal* q = model->delay(sum, stages, "q_d");
  vorsk::Signal* valid = model->delay(in.valid, stages, "v_d");
  vorsk::Signal* channel = model->delay(in.channel, stages, "c_d");
  model->addOutput("qOut", valid, channel, {{"q", q}}, true);
  vorsk::Signal* r = model->delay(add(in.data[0], in.data[1], nullptr, "r_sum"), 1, "r_d");
  model->addOutput("gp", nullptr, nullptr, {{"r", r}}, false);
  return model;
}

// Turns a raw bit pattern into the number the port means, reading signed ports as two's
// complement. The pattern must lie in 0 to 2^width - 1. On a signed port of width 6 the span is
// 64: raw 61 gives 122 >= 64 and so 61 - 64 = -3, while raw 31 gives 62 and stays 31.
mpz_class portValue(mpz_srcptr raw, const CFuncUnit::Port* port) {
  const mpz_class r(raw);
  const mpz_class span = mpz_class(1) << port->getWidth();
  return port->isSigned() && 2 * r >= span ? mpz_class(r - span) : r;
}

// Returns "id: message" of the exception, or an empty string if the call returns normally.
// Exceptions of other types pass through to the test.
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return e.getId() + ": " + e.getMessage();
  }
  return std::string();
}

// Gives the first interface unit with this name, or null if there is none, so callers have to
// check the result.
CInOutBase* unitNamed(const CModel& model, const std::string& name) {
  for (CInOutBase* unit : model.GetInterfaceUnits())
    if (unit->GetName() == name) return unit;
  return nullptr;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line, but empty lines inside the text are kept: "a\n\nb\n" gives
  // "a", "" and "b".
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a writer on a temporary file and returns what it wrote. The writer must leave the file
// open, since it is read back and closed here.
std::string captured(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  // A stream must be flushed or repositioned between writing and reading.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  // Appending by count keeps zero bytes, at which a C string would end.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// ---------------------------------------------------------------- container

namespace {

// For input false the test is for the two output kinds, not merely for "no input", so other unit
// types give false either way.
bool isKind(const CInOutBase* unit, bool input) {
  const int t = unit->m_fuType;
  return input ? (t == CFuncUnit::FU_PORTIN || t == CFuncUnit::FU_GPIN)
               : (t == CFuncUnit::FU_PORTOUT || t == CFuncUnit::FU_GPOUT);
}

} // namespace

// Numbers the ports by component, separately for inputs and outputs; signals with the same
// component become elements of one port. Input components 4, 2, 4 sort to 2, 4, 4: component 2 is
// port 0 with width 1 and offset 0, component 4 is port 1 with width 2 and offset 1. That makes
// three elements and two ports. The model must outlive the container, whose destructor still uses
// it.
KitcoreContainer::KitcoreContainer(CModel* model) : mModel(model) {
  // 1. Components of every signal of every interface unit, in unit order.
  std::vector<CInOutBase*> units;
  for (CFuncUnit* unit : model->GetFuncUnits()) {
    auto* io = dynamic_cast<CInOutBase*>(unit);
    const int t = unit->m_fuType;
    if (io && (t == CFuncUnit::FU_PORTIN || t == CFuncUnit::FU_GPIN || t == CFuncUnit::FU_PORTOUT ||
               t == CFuncUnit::FU_GPOUT))
      units.push_back(io);
  }
  std::vector<std::int32_t> inList, outList;
  for (CInOutBase* unit : units) {
    if (isKind(unit, true))
      for (const CFuncUnit::Port* p : unit->getOutPorts()) inList.push_back(unit->lookupComponent(p->getName()));
    else
      for (const CFuncUnit::Port* p : unit->getInPorts()) outList.push_back(unit->lookupComponent(p->getName()));
  }
  // 2. and 3. Sorted; each new number the next port, each occurrence one
  // element more.
  std::sort(inList.begin(), inList.end());
  std::sort(outList.begin(), outList.end());
  for (std::int32_t c : inList) {
    // The size is taken before the insertion, so a new component gets the next free number. For a
    // known one emplace changes nothing and returns the existing entry, whose width then grows.
    auto [it, fresh] = mInputComponentPort.emplace(c, static_cast<std::int32_t>(mInputComponentPort.size()));
    ++mInputWidth[it->second];
  }
  for (std::int32_t c : outList) {
    auto [it, fresh] = mOutputComponentPort.emplace(c, static_cast<std::int32_t>(mOutputComponentPort.size()));
    ++mOutputWidth[it->second];
  }
  // 4. Counts.
  mNumInputElements = static_cast<std::int32_t>(inList.size());
  mNumOutputElements = static_cast<std::int32_t>(outList.size());
  mNumInputPorts = static_cast<std::int32_t>(mInputComponentPort.size());
  mNumOutputPorts = static_cast<std::int32_t>(mOutputComponentPort.size());
  // 5. Offsets.
  std::int32_t sum = 0;
  // Running sum of the widths: widths 1, 2, 1 give offsets 0, 1, 3. Element j of port p is then
  // found at offset + j in the value array.
  for (std::int32_t p = 0; p < mNumInputPorts; ++p) {
    mInputOffset[p] = sum;
    sum += mInputWidth[p];
  }
  sum = 0;
  for (std::int32_t p = 0; p < mNumOutputPorts; ++p) {
    mOutputOffset[p] = sum;
    sum += mOutputWidth[p];
  }
  // 6. Types.
  mInputTypes.assign(static_cast<std::size_t>(mNumInputElements), PortType());
  // The length is the number of elements although the index is a port number. It suffices because
  // a port has at least one element.
  mOutputTypes.assign(static_cast<std::size_t>(mNumOutputElements), PortType());
  // 7. One map per unit.
  for (CInOutBase* unit : units) {
    const bool input = isKind(unit, true);
    FuPortMap map;
    map.fu = unit;
    map.isPort = unit->m_fuType == (input ? CFuncUnit::FU_PORTIN : CFuncUnit::FU_PORTOUT);
    auto& componentPort = input ? mInputComponentPort : mOutputComponentPort;
    auto& widths = input ? mInputWidth : mOutputWidth;
    auto& types = input ? mInputTypes : mOutputTypes;
    // The lookup cannot miss, as the components of these same signals were entered above.
    auto portOf = [&](const CFuncUnit::Port* p) { return componentPort.at(unit->lookupComponent(p->getName())); };
    const std::vector<CFuncUnit::Port*>& signals = input ? unit->getOutPorts() : unit->getInPorts();
    int first = 0;
    if (map.isPort) {
      // On port units signals 0 and 1 are valid and channel, so the data start at index 2.
      map.validPort = portOf(signals[0]);
      map.channelPort = portOf(signals[1]);
      types.at(static_cast<std::size_t>(map.validPort)) = {signals[0]->getWidth(), signals[0]->isSigned()};
      types.at(static_cast<std::size_t>(map.channelPort)) = {signals[1]->getWidth(), signals[1]->isSigned()};
      first = 2;
    }
    std::int32_t running = 0;
    std::size_t extra = 0;
    for (std::size_t i = static_cast<std::size_t>(first); i < signals.size(); ++i) {
      const std::int32_t p = portOf(signals[i]);
      map.dataPorts.push_back(p);
      types.at(static_cast<std::size_t>(p)) = {signals[i]->getWidth(), signals[i]->isSigned()};
      map.portWidth[p] = widths[p];
      // Elements of one port share one offset, set at the first of them. Data signals on ports 5,
      // 5, 6 with widths 2, 2, 1 give port 5 offset 0 and port 6 offset 2. dataPorts still lists
      // port 5 twice, so the update loops copy its words twice with the same values.
      if (!map.portOffset.count(p)) {
        map.portOffset[p] = running;
        running += widths[p];
      }
      extra += static_cast<std::size_t>(widths[p] - 1);
    }
    const std::size_t data = signals.size() - static_cast<std::size_t>(first);
    // Inputs get one word per data signal, which relies on all signals of a component sitting in
    // this unit. Outputs get the sum of the widths over the signals: two signals of one port of
    // width 2 give 2 + 2 = 4 words.
    map.words.assign(input ? data : data + extra, 0);
    (input ? mInputMaps : mOutputMaps).push_back(std::move(map));
  }
  // Output units are bound once, to the words where they live now.
  for (FuPortMap& map : mOutputMaps) {
    // The units keep addresses inside the maps, so this has to wait until the last push_back,
    // which may move the maps. mOutputMaps must not grow afterwards.
    if (map.isPort)
      static_cast<CPortBase*>(map.fu)->SetValuePtr(map.words.empty() ? nullptr : map.words.data(), &map.valid,
                                                   &map.channel);
    else
      static_cast<CGPBase*>(map.fu)->SetValuePtr(map.words.empty() ? nullptr : map.words.data());
  }
  // 8. Values.
  mInputValues.resize(static_cast<std::size_t>(mNumInputElements));
  mOutputValues.resize(static_cast<std::size_t>(mNumOutputElements));
}

KitcoreContainer::~KitcoreContainer() {
  // The units live on in the model, so the addresses of words, valid and channel are taken back
  // before the maps go. The cast selects the pointer overload, since SetValuePtr also accepts the
  // vector itself.
  for (FuPortMap& map : mOutputMaps) {
    if (map.isPort)
      static_cast<CPortBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
    else
      static_cast<CGPBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr));
  }
  for (FuPortMap& map : mInputMaps) {
    if (map.isPort)
      static_cast<CPortBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
    else
      static_cast<CGPBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr));
  }
  mModel->CloseLog();
  mModel->CloseTestbenchHandles();
}

// Carries mInputValues to the input units; the caller fills the values first. The words hold each
// number as a SINT, whereas the execution model, if there is one, is handed the mpz value itself.
void KitcoreContainer::UpdateInputData() {
  simulation::ExecutionModel* em = mModel->GetExecutionModel();
  for (FuPortMap& map : mInputMaps) {
    // 1. Words.
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mInputWidth.at(p); ++j)
        map.words.at(static_cast<std::size_t>(map.portOffset.at(p) + j)) = simulation::mpzToSINT(
            mInputValues.at(static_cast<std::size_t>(mInputOffset.at(p) + j)).m_value);
    // 2. Valid, channel and the binding.
    if (map.isPort) {
      const mpz_srcptr v = mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.validPort))).m_value;
      // Any nonzero value in the low 32 bits counts as valid: 2 is valid, 2^32 is not.
      map.valid = (static_cast<std::uint32_t>(mpz_get_ui(v)) & 0xffffffffu) != 0;
      const mpz_srcptr c = mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.channelPort))).m_value;
      map.channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(mpz_get_ui(c)));
      static_cast<CPortBase*>(map.fu)->SetValuePtr(map.words, &map.valid, &map.channel);
    } else {
      static_cast<CGPBase*>(map.fu)->SetValuePtr(map.words);
    }
    // 3. Without an execution model, the next map.
    if (!em) continue;
    // 4. to 9. With one: the unit's group.
    EXPECT_TRUE(map.fu->m_fuType == CFuncUnit::FU_PORTIN || map.fu->m_fuType == CFuncUnit::FU_GPIN);
    // The execution model is asked by path, or by unit name when the path is empty.
    // UpdateOutputData builds its key in the same way.
    std::string name = map.fu->getUniquePath();
    if (name.empty()) name = map.fu->GetName();
    simulation::InOutLocations* inLocs = em->getInOut(name);
    // EXPECT_NE only records the failure and goes on, so the null case still needs the skip below.
    EXPECT_NE(inLocs, nullptr) << name;
    if (!inLocs) continue;
    // Locations 0 and 1 of a port unit are valid and channel, which moves the data up by two.
    // Element 1 of a port with offset 1 goes to location 1 + 1 + 2 = 4.
    unsigned base = 0;
    if (map.isPort) {
      em->write(inLocs, 0, mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.validPort))).m_value);
      em->write(inLocs, 1, mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.channelPort))).m_value);
      base = 2;
    }
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mInputWidth.at(p); ++j)
        em->write(inLocs, static_cast<unsigned>(map.portOffset.at(p) + j) + base,
                  mInputValues.at(static_cast<std::size_t>(mInputOffset.at(p) + j)).m_value);
    // The steps need all values of the unit in place, so they come after the last write; the
    // stimulus record follows them.
    em->executeSteps(inLocs);
    if (std::FILE* file = map.fu->getStimulusFile()) em->writeStimulusRecord(file, inLocs);
  }
}

// Collects the results in mOutputValues, first from the words the units are bound to. With an
// execution model its values then overwrite them; if the unit's group is not found, those from the
// words remain.
void KitcoreContainer::UpdateOutputData() {
  simulation::ExecutionModel* em = mModel->GetExecutionModel();
  for (FuPortMap& map : mOutputMaps) {
    // 1. and 2. From the words, valid and channel.
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mOutputWidth.at(p); ++j)
        simulation::BIGNUM_SetLong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(p) + j)),
                                   map.words.at(static_cast<std::size_t>(map.portOffset.at(p) + j)));
    if (map.isPort) {
      simulation::BIGNUM_SetLong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.validPort))),
                                 map.valid ? 1 : 0);
      // Going through uint32 undoes the signed storage of the channel: -1 is reported as
      // 4294967295.
      simulation::BIGNUM_SetULong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.channelPort))),
                                  static_cast<std::uint32_t>(map.channel));
    }
    if (!em) continue;
    EXPECT_TRUE(map.fu->m_fuType == CFuncUnit::FU_PORTOUT || map.fu->m_fuType == CFuncUnit::FU_GPOUT);
    std::string name = map.fu->getUniquePath();
    if (name.empty()) name = map.fu->GetName();
    simulation::InOutLocations* outLocs = em->getInOut(name);
    EXPECT_NE(outLocs, nullptr) << name;
    if (!outLocs) continue;
    // Here the steps come before the reads, the reverse of the input side, because they produce
    // the values to be read.
    em->executeSteps(outLocs);
    unsigned base = 0;
    if (map.isPort) {
      em->read(outLocs, 0, mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.validPort))).m_value);
      em->read(outLocs, 1, mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.channelPort))).m_value);
      base = 2;
    }
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mOutputWidth.at(p); ++j)
        em->read(outLocs, static_cast<unsigned>(map.portOffset.at(p) + j) + base,
                 mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(p) + j)).m_value);
    if (std::FILE* file = map.fu->getStimulusFile()) em->writeStimulusRecord(file, outLocs);
  }
}

} // namespace frontend
