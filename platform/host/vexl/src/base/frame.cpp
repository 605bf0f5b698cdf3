/*
 * Keeps a model's ports, parameters and journal, and stands between callers, who name ports, and a
 * module, which addresses them by index. Parameters and port declarations come first; init then
 * configures the module and settles its power-up outputs. After that, set stores inputs, evaluate
 * finds clock edges and runs the module, and get reads the result. While the model is
 * uninitialised or marked unsupported, evaluate does not run the module and outputs read as
 * undefined.
 */
#include "vexl/frame.h"

namespace vexl {

void Journal::add(std::string line) {
  // Past kMaxLines a line is only counted, so a long run cannot grow the journal without bound;
  // text() reports the count as one last line.
  if (lines_.size() < kMaxLines)
    lines_.push_back(std::move(line));
  else
    ++dropped_;
}

std::string Journal::text() const {
  std::string t;
  for (const std::string& l : lines_) {
    t += l;
    t += '\n';
  }
  if (dropped_) t += "... " + std::to_string(dropped_) + " more\n";
  return t;
}

Module::~Module() = default;

Frame::Frame(std::vector<PortSpec> ports, std::unique_ptr<Module> module) : module_(std::move(module)) {
  for (const PortSpec& s : ports) {
    Port p;
    p.spec = s;
    ports_.push_back(std::move(p));
  }
  journal_.add("create");
}

Frame::~Frame() = default;

int Frame::find(const std::string& name) const {
  for (size_t i = 0; i < ports_.size(); ++i)
    if (name == ports_[i].spec.name) return int(i);
  return -1;
}

void Frame::addString(const std::string& name, const std::string& text) {
  journal_.add("string " + name + "=" + text);
  Parameter& p = parameters_[name];
  p.isText = true;
  p.text = text;
  p.number = 0;
}

void Frame::addInteger(const std::string& name, int32_t value) {
  journal_.add("integer " + name + "=" + std::to_string(value));
  Parameter& p = parameters_[name];
  p.isText = false;
  p.text.clear();
  p.number = value;
}

void Frame::declare(const std::string& name, unsigned char flag, int width) {
  const int k = find(name);
  if (k < 0) {
    journal_.add("unknown port " + name);
    return;
  }
  journal_.add("port " + name + " " + std::to_string(unsigned(flag)) + " " + std::to_string(width));
  Port& p = ports_[size_t(k)];
  // Width 0 means not yet declared. A width that is too large leaves it at 0 and is remembered in
  // badDeclaration_, which init turns into unsupported_.
  if (p.declaredWidth != 0) return; // a second declaration changes nothing
  if (width > kMaxPortWidth) {
    journal_.add("unsupported " + name + "=" + std::to_string(width));
    badDeclaration_ = true;
    return;
  }
  p.declaredWidth = width < 1 ? 1 : width;
  if (p.spec.kind == PortKind::Clock) p.declaredWidth = 1;
  if (p.spec.kind != PortKind::Output) {
    // A value set before the declaration survives, cut or zero-extended: 0xFF declared as 4 bits
    // becomes 0xF. Otherwise the port holds zero from here on and counts as present.
    p.held = p.present ? p.held.fit(p.declaredWidth) : PortValue(p.declaredWidth);
    p.present = true;
  }
}

void Frame::init() {
  journal_.add("init");
  unsupported_ = badDeclaration_;
  configured_ = false;
  for (Port& p : ports_)
    if (p.spec.kind == PortKind::Output) p.output = Value(p.declaredWidth ? p.declaredWidth : 1);
  // configure may itself call unsupported(), so the flag is tested again before the first
  // evaluation. That one passes no edge: outputs show the power-up state without a clock step.
  if (!unsupported_) module_->configure(*this);
  configured_ = true;
  if (!unsupported_) module_->evaluate(*this, false);
}

void Frame::set(const std::string& name, const PortValue& value, const std::string& hexText) {
  const int k = find(name);
  if (k < 0 || ports_[size_t(k)].spec.kind == PortKind::Output) {
    journal_.add("unknown port " + name);
    return;
  }
  journal_.add("set " + name + "=" + hexText);
  Port& p = ports_[size_t(k)];
  // An undeclared port keeps the width of the value; declare fits it later.
  p.held = p.declaredWidth ? value.fit(p.declaredWidth) : value;
  p.present = true;
}

void Frame::evaluate() {
  journal_.add("evaluate");
  // An edge is a clock's low bit going from 0 at the previous evaluate to 1 at this one. Changes
  // made by set between two evaluates go unseen, and rises on several clocks merge into one edge.
  bool edge = false;
  for (Port& p : ports_) {
    if (p.spec.kind != PortKind::Clock) continue;
    const bool level = (p.held.value[0] & 1u) != 0;
    if (level && !p.level) edge = true;
    p.level = level;
  }
  if (configured_ && !unsupported_) module_->evaluate(*this, edge);
}

bool Frame::get(const std::string& name, PortValue& out) {
  const int k = find(name);
  if (k < 0) {
    journal_.add("unknown port " + name);
    return false;
  }
  const Port& p = ports_[size_t(k)];
  if (p.spec.kind != PortKind::Output) {
    out = p.held;
    return true;
  }
  const int width = p.declaredWidth ? p.declaredWidth : p.output.width;
  const bool undefined = !configured_ || unsupported_ || p.output.undefined;
  out = PortValue(width);
  if (undefined) {
    // The unknown words must agree with the flag and stay clear above the width: 5 bits give 0x1F.
    for (uint32_t& u : out.unknown) u = ~0u;
    out.unknown.back() &= TopMask(width);
    out.flags = PortValue::kUndefined;
    return true;
  }
  const Value v = p.output.fit(width);
  out.value = v.words;
  return true;
}

void Frame::journalGet(const std::string& name, const std::string& hexText) {
  journal_.add("get " + name + "=" + hexText);
}

int Frame::setWidth(const std::string& name) const {
  const int k = find(name);
  return (k >= 0 && ports_[size_t(k)].declaredWidth) ? ports_[size_t(k)].declaredWidth : 64;
}

const Parameter* Frame::parameter(const std::string& name) const {
  const auto it = parameters_.find(name);
  return it == parameters_.end() ? nullptr : &it->second;
}

void Frame::unsupported(const std::string& name, const std::string& value) {
  journal_.add("unsupported " + name + "=" + value);
  unsupported_ = true;
}

Value Frame::data(int port, int width) const {
  const Port& p = ports_[size_t(port)];
  if (!p.present) return Value(width);
  // One unknown bit makes the whole operand undefined, whereas an absent port reads as zero.
  if (p.held.notANumber()) return Value::Undefined(width);
  return p.held.bits().fit(width);
}

bool Frame::control(int port) const {
  const Port& p = ports_[size_t(port)];
  // Controls never become undefined: they fall back to the port's default, so an absent clock
  // enable with defaultOne reads as enabled.
  if (absentOrUndefined(p)) return p.spec.defaultOne;
  return (p.held.value[0] & 1u) != 0;
}

Value Frame::controlBits(int port, int width) const {
  const Port& p = ports_[size_t(port)];
  if (absentOrUndefined(p)) return p.spec.defaultOne ? Value::Ones(width) : Value(width);
  return p.held.bits().fit(width);
}

void Frame::setOutput(int port, const Value& value) { ports_[size_t(port)].output = value; }

} // namespace vexl
