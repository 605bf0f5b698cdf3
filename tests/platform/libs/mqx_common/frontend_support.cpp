// Helpers of the tests of the front ends' services.

#include "frontend_support.h"

#include <algorithm>
#include <sstream>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/messages.h"
#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/operator.h"

namespace frontend {

// The registry of signals is global, so this clears the signals of every model made so far. Locals
// are destroyed in reverse order, so a scope declared before the models runs after they are gone.
SignalScope::~SignalScope() { SignalManager::clearCreatedSignals(); }

// The signal names double as the names of the unit's data ports. For a CGPIn the valid and channel
// pointers of the result stay null.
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
  // Gives one output port its format, a net of that width and a signal on the net. The net is what
  // later reads go through: addOutput and delay connect to the signal's net, not to the port.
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
    // The control signals are unsigned, valid with 1 bit and channel with 8, and are named after
    // the unit: "xIn" gives "xIn_v" and "xIn_c".
    in.valid = signalOf(CPortIn::O_VALID, Format::fixed(1, 0, false), name + "_v");
    in.channel = signalOf(CPortIn::O_CHAN, Format::fixed(8, 0, false), name + "_c");
  }
  // Data ports are counted from firstDataPort(), so the same loop serves both unit types, whether
  // or not control ports come before the data.
  for (std::size_t i = 0; i < data.size(); ++i)
    in.data.push_back(signalOf(in.unit->firstDataPort() + static_cast<int>(i), data[i].second, data[i].first));
  return in;
}

// Connects existing nets to a new unit and creates none. For a CGPOut, valid and channel are
// ignored even when given.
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
    // The port takes its format from the signal's type, so a signal made by as() is read in its
    // new format although the net is the same.
    in->setFormat(Format::of(data[i].second->getType()));
    in->Connect(static_cast<CNet*>(data[i].second->getConnection()));
  }
  return unit;
}

vorsk::Signal* UnitModel::delay(vorsk::Signal* s, int stages, const std::string& name) {
  // With no stages the caller gets the same signal back, and the given name is not used.
  if (stages == 0) return s;
  COperator* reg = mqx::detail::explicitRegister(this, static_cast<CNet*>(s->getConnection()), stages, nullptr, name);
  return new vorsk::Signal(this, reg->GetResultNet(0), newType(Format::of(s->getType())), name, reg->GetName());
}

// Only the interpretation changes: the net is shared and no bits are converted. The width is not
// checked here, so the caller has to pass a format as wide as s.
vorsk::Signal* UnitModel::as(vorsk::Signal* s, const Format& f, const std::string& name) {
  return new vorsk::Signal(this, s->getConnection(), newType(f), name, s->basename());
}

// Data, valid and channel of "qOut" pass through the same number of stages, which keeps them
// aligned. "gp" has one stage whatever `stages` is, so the two outputs can differ in latency.
std::unique_ptr<UnitModel> streamModel(const CModelOptions* options, const std::string& name, int stages) {
  auto model = std::make_unique<UnitModel>(options, name);
  UnitModel::Input in =
      model->addInput("xIn", {{"x", Format::fixed(12, 0, true)}, {"y", Format::fixed(6, 0, false)}}, true);
  vorsk::Signal* product = mult(in.data[0], in.data[1], nullptr, "xy");
  vorsk::Signal* sum = add(product, in.data[0], nullptr, "q_sum");
  vorsk::Signal* q = model->delay(sum, stages, "q_d");
  vorsk::Signal* valid = model->delay(in.valid, stages, "v_d");
  vorsk::Signal* channel = model->delay(in.channel, stages, "c_d");
  model->addOutput("qOut", valid, channel, {{"q", q}}, true);
  vorsk::Signal* r = model->delay(add(in.data[0], in.data[1], nullptr, "r_sum"), 1, "r_d");
  model->addOutput("gp", nullptr, nullptr, {{"r", r}}, false);
  return model;
}

mpz_class portValue(mpz_srcptr raw, const CFuncUnit::Port* port) {
  const mpz_class r(raw);
  const mpz_class span = mpz_class(1) << port->getWidth();
  // Reads the bits as two's complement. At a signed port of 8 bits, 200 becomes 200 - 256 = -56,
  // while 127 stays as 2 * 127 is below 256.
  return port->isSigned() && 2 * r >= span ? mpz_class(r - span) : r;
}

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return e.getId() + ": " + e.getMessage();
  }
  return std::string();
}

CInOutBase* unitNamed(const CModel& model, const std::string& name) {
  for (CInOutBase* unit : model.GetInterfaceUnits())
    if (unit->GetName() == name) return unit;
  return nullptr;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end adds no empty line: "a\nb\n" gives two lines and an empty text gives
  // none. Empty lines in the middle are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The writer must leave the stream open, since it is flushed, rewound, read and closed here.
std::string captured(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  // Appending by count keeps zero bytes in the text; the loop ends at the first read that returns
  // nothing.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

} // namespace frontend
