#include "simulation/c_model_class.h"

#include <algorithm>
#include <stdexcept>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/format.hpp>

#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "util/zarn_assert.h"

namespace simulation::cmodel {

namespace {

constexpr const char* kSource = "src/simulation/c_model_class";

template <class T> std::string formatWith(const std::string& format, const T& argument) {
  return str(boost::format(format) % argument);
}

// The standard library's text for a missing map key, as the system reports it.
[[noreturn]] void throwMissingKey() { throw std::out_of_range("invalid map<K, T> key"); }

const char* pageArray(VariableKind kind) { return kind == Native ? "Page.N" : "Page.W"; }

} // namespace

// ---------------------------------------------------------------------------
// PageIndex

PageIndex::PageIndex(VariableKind kind, const MPZ& reset, std::size_t position, std::int32_t width)
    : Variable(std::to_string(position), kind, std::string(pageArray(kind)) + "[" + std::to_string(position) + "]"),
      reset(reset), width(width) {}

// ---------------------------------------------------------------------------
// ClassImpl

ClassImpl::ClassImpl(const Config& config) : m_config(&config) {}

void ClassImpl::Build(Class& handle, const ExecutionModel& model) {
  const Config& config = *m_config;
  m_name = formatWith(config.classNameFormat, model.getName());
  m_sourceFileName = m_name + "." + config.sourceExtension;
  m_headerFileName = m_name + "." + config.headerExtension;
  m_pageCount = 1;

  // Cells: native and wide numbered apart, each in location order.
  const std::vector<LocationInfo>& locations = model.getLocationInfos();
  const std::vector<MPZ>& resets = model.getResetValues();
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const int width = locations[i].width;
    const MPZ reset = i < resets.size() ? resets[i] : MPZ();
    const bool native = width < 0 ? config.nativeNegativeWidths : width <= 64;
    if (native)
      m_execToCModelIndex.emplace(static_cast<int>(i), PageIndex(Native, reset, m_nativeCount++, width));
    else
      m_execToCModelIndex.emplace(static_cast<int>(i), PageIndex(Wide, reset, m_wideCount++, width < 0 ? 0 : width));
  }

  // IO sets, in storage-name order.
  std::map<const InOutLocations*, std::size_t> readyIndexOf;
  for (const auto& [storageName, storage] : model.getInOutMap()) {
    IoSet set;
    const int type = storage.m_ports.empty() ? 0 : storage.m_ports.front().getPortType();
    for (const ExecModelPortInfo& port : storage.m_ports) {
      const auto cell = m_execToCModelIndex.find(port.getLocation());
      if (cell == m_execToCModelIndex.end())
        throwMissingKey();
      m_indexConstants.emplace(cell->second, boost::to_upper_copy(port.getName()));
      set.ports.push_back(IoPort{cell->second, boost::to_lower_copy(port.getName())});
      if (port.getPortType() != type)
        zarn_error_printf(
            "Unexpected ExecModelPortInfo structure for C simulation model generation with mix of port types");
    }
    set.name = MakeIdentifier(storageName);
    set.stimulusPath = storage.m_label;
    set.readyIndex = m_ioSets.size();
    set.isInput = type == ExecModelPortInfo::INPUT_PORT;
    readyIndexOf.emplace(&storage, set.readyIndex);
    m_ioSets.push_back(std::move(set));
  }

  // One function per segment. A segment waits for its sets in ready-index
  // order (the model keeps them by address, which differs from run to run);
  // segments whose names format alike share a function that waits for the
  // sets of all of them.
  for (const ExecSegment& segment : model.getSegments()) {
    const std::string name = formatWith(config.functionNameFormat, segment.index);
    Function& f = AddFunction(name);
    StepVisitorCpp03 visitor(handle, f);
    for (const ExecStepBase* step : segment.steps)
      step->accept(visitor);
    std::vector<std::size_t>& ready = m_functionReadyInputs[name];
    for (const InOutLocations* storage : segment.depends) {
      const auto it = readyIndexOf.find(storage);
      if (it == readyIndexOf.end())
        throwMissingKey();
      ready.push_back(it->second);
    }
    std::sort(ready.begin(), ready.end());
    ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
  }

  // The update function, last: it waits for every set.
  const std::string update = formatWith(config.functionNameFormat, "Update");
  Function& f = AddFunction(update);
  StepVisitorCpp03 visitor(handle, f);
  for (const ExecStepBase* step : model.getUpdateSegment().steps)
    step->accept(visitor);
  std::vector<std::size_t>& ready = m_functionReadyInputs[update];
  ready.clear();
  for (const IoSet& set : m_ioSets)
    ready.push_back(set.readyIndex);

  AddStaticMember(formatWith("ReadyIO[%d]", m_ioSets.size()), "bool", false, "{}", "");
  AddStaticMember(formatWith("CycleState[%d]", m_functions.size() - 1), "bool", false, "{}", "");
}

const Variable& ClassImpl::GetVariable(Function& f, int index) const {
  if (index < 0)
    return *f.GetTemporary(static_cast<int>(-static_cast<long long>(index)));
  const auto it = m_execToCModelIndex.find(index);
  if (it == m_execToCModelIndex.end()) {
    const std::string message = formatWith("Model does not contain index %d", index);
    zarn_assert_handler("m_execToCModelIndex.count(index) > 0", kSource, __LINE__, __PRETTY_FUNCTION__,
                        message.c_str());
  }
  return it->second;
}

std::string ClassImpl::GetVariableName(Function& f, int location) const {
  return GetVariableName(GetVariable(f, location));
}

std::string ClassImpl::GetVariableName(const Variable& v) const {
  if (v.IsTemporary())
    return v.name;
  if (const auto* cell = dynamic_cast<const PageIndex*>(&v)) {
    const auto constant = m_indexConstants.find(*cell);
    if (constant != m_indexConstants.end())
      return std::string(pageArray(v.kind)) + "[" + constant->second + "]";
  }
  return std::string(pageArray(v.kind)) + "[" + v.index + "]";
}

std::string ClassImpl::GetVariableExpression(const Variable& v, VariableKind wanted) const {
  const std::string text = GetVariableName(v);
  if (wanted == Native && v.kind != Native)
    return formatWith("%s.convert_to<int>()", text);
  return text;
}

void ClassImpl::AddStaticMember(const std::string& name, const std::string& type, bool isConst,
                                const std::string& init, const std::string& preamble) {
  m_staticMembers.emplace(name, StaticMember{isConst, name, type, init, preamble});
}

Function& ClassImpl::AddFunction(const std::string& name) {
  const auto [position, added] = m_functionPositions.emplace(name, m_functions.size());
  if (added)
    m_functions.emplace_back(name);
  return m_functions[position->second];
}

// ---------------------------------------------------------------------------
// Class

Class::Class(const Config& config) : m_impl(std::make_unique<ClassImpl>(config)) {}
Class::Class(const Class& other) : m_impl(std::make_unique<ClassImpl>(*other.m_impl)) {}
Class& Class::operator=(const Class& other) {
  if (this != &other)
    m_impl = std::make_unique<ClassImpl>(*other.m_impl);
  return *this;
}
Class::~Class() = default;

void Class::Build(const ExecutionModel& model) { m_impl->Build(*this, model); }
const Variable& Class::GetVariable(Function& f, int location) const { return m_impl->GetVariable(f, location); }
std::string Class::GetVariableName(Function& f, int location) const { return m_impl->GetVariableName(f, location); }
std::string Class::GetVariableName(const Variable& v) const { return m_impl->GetVariableName(v); }
std::string Class::GetVariableExpression(const Variable& v, VariableKind wanted) const {
  return m_impl->GetVariableExpression(v, wanted);
}
void Class::AddStaticMember(const std::string& name, const std::string& type, bool isConst, const std::string& init,
                            const std::string& preamble) {
  m_impl->AddStaticMember(name, type, isConst, init, preamble);
}
Function& Class::AddFunction(const std::string& name) { return m_impl->AddFunction(name); }

// ---------------------------------------------------------------------------

std::string MakeIdentifier(const std::string& text) {
  std::string id;
  for (char c : text) {
    if (c == '\\' || c == '/')
      c = '_';
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep)
      id += c;
  }
  return id;
}

} // namespace simulation::cmodel
