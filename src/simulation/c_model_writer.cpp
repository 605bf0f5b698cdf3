#include "simulation/c_model_writer.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>

#include "simulation/c_model_class.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "util/file_util.h"
#include "util/output_writer.h"
#include "util/zarn_assert.h"

namespace simulation::cmodel {

namespace {
constexpr int kMaxIndentLevel = 19;
constexpr const char* kSource = "src/simulation/c_model_writer";
} // namespace

// ---------------------------------------------------------------------------
// Writer

// The writer's state: its own copy of the configuration (which every class
// of the writer refers to), the classes in creation order and the position
// of each model's class.
class WriterImpl {
public:
  explicit WriterImpl(const Config& config) : m_config(config) {}
  WriterImpl(const WriterImpl&) = delete;
  WriterImpl& operator=(const WriterImpl&) = delete;

  // The class of the model, built on first request.
  Class& GetClass(const ExecutionModel& model);
  void OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const;

private:
  Config m_config;
  std::vector<Class> m_classes;
  std::map<const ExecutionModel*, std::size_t> m_classIndex;
};

Class& WriterImpl::GetClass(const ExecutionModel& model) {
  const auto [entry, added] = m_classIndex.emplace(&model, m_classIndex.size());
  if (added) {
    Class built(m_config);
    built.Build(model);
    m_classes.push_back(built);
  }
  return m_classes[entry->second];
}

void WriterImpl::OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const {
  namespace fs = boost::filesystem;
  // The target first, so that nothing is written when it cannot be used:
  // an existing path must be a directory, a missing one is created with its
  // parents (a component that is a file raises the filesystem error).
  const fs::path target = dir / sub;
  if (fs::exists(target) && !fs::is_directory(target))
    throw fs::filesystem_error("C simulation model output", target,
                               boost::system::errc::make_error_code(boost::system::errc::not_a_directory));
  if (target.empty() || (!fs::exists(target) && !fs::create_directories(target))) {
    const std::string message =
        str(boost::format("Could not create directory for C simulation model output: %s") % target.string());
    zarn_assert_handler("false", kSource, __LINE__, __PRETTY_FUNCTION__, message.c_str());
  }

  // A fresh copy of the support library on every call.
  const char* root = std::getenv("FABRIX_ROOTDIR");
  if (root == nullptr) {
    zarn_warning_printf("FABRIX_ROOTDIR not defined, can not copy VOKRA for C simulation model output");
  } else {
    const fs::path source = fs::path(root) / "osrla" / "backend" / "Libraries" / "software" / "vokra";
    const fs::path copy = target / "vokra";
    if (fs::is_directory(source)) {
      boost::system::error_code ignored;
      fs::remove_all(copy, ignored);
    } else {
      zarn_warning_printf("VOKRA not found at %s, can not copy it for C simulation model output",
                          source.string().c_str());
    }
    util::io::CopyDirectory(source, copy);
  }

  for (const Class& c : m_classes)
    c.GetImpl().OutputToDirectory(dir, sub);
}

template <class Visitor>
Writer<Visitor>::Writer(const ExecutionModel& model, const Config& config)
    : m_impl(std::make_unique<WriterImpl>(config)) {
  m_impl->GetClass(model);
}

template <class Visitor> Writer<Visitor>::~Writer() = default;

template <class Visitor>
void Writer<Visitor>::OutputToDirectory(const boost::filesystem::path& dir, const boost::filesystem::path& sub) const {
  m_impl->OutputToDirectory(dir, sub);
}

template class Writer<StepVisitorCpp03>;

// ---------------------------------------------------------------------------
// Temporary

Temporary::Temporary(VariableKind kind, std::uint64_t k)
    : Variable(std::to_string(k), kind, (kind == Native ? "n[" : "w[") + std::to_string(k) + "]") {}

// ---------------------------------------------------------------------------
// FunctionImpl

// The temporaries of one execution-model temporary index: at most one native
// and one wide, and the one in use.
struct TemporarySlot {
  enum : unsigned { NATIVE_DECLARED = 1u, WIDE_DECLARED = 2u };

  explicit TemporarySlot(FunctionImpl* owner) : owner(owner) {}
  // The copy gets its own temporaries, equal to the source's; `current`
  // points at the copy of the source's choice. The owner is set by the
  // copying function.
  TemporarySlot(const TemporarySlot& other)
      : declared(other.declared), owner(other.owner),
        native(other.native ? std::make_unique<Temporary>(*other.native) : nullptr),
        wide(other.wide ? std::make_unique<Temporary>(*other.wide) : nullptr) {
    current = other.current == other.native.get() ? native.get() : wide.get();
  }
  TemporarySlot& operator=(const TemporarySlot&) = delete;

  // The temporary of the kind, created (and numbered by the owner's counter
  // of that kind) on first request; it becomes the current one.
  Temporary* Choose(VariableKind kind);

  unsigned declared = 0;
  FunctionImpl* owner;
  std::unique_ptr<Temporary> native;
  std::unique_ptr<Temporary> wide;
  Temporary* current = nullptr;
};

class FunctionImpl {
public:
  explicit FunctionImpl(const std::string& name) : m_name(name) {}
  FunctionImpl(const FunctionImpl& other)
      : m_nativeTemporaryCount(other.m_nativeTemporaryCount), m_wideTemporaryCount(other.m_wideTemporaryCount),
        m_slots(other.m_slots), m_name(other.m_name), m_body(other.m_body), m_indentLevel(other.m_indentLevel) {
    for (auto& [index, slot] : m_slots) {
      (void)index;
      slot.owner = this;
    }
  }
  FunctionImpl& operator=(const FunctionImpl&) = delete;

  TemporarySlot& Slot(int index) { return m_slots.try_emplace(index, this).first->second; }

  std::uint64_t m_nativeTemporaryCount = 0;
  std::uint64_t m_wideTemporaryCount = 0;
  std::map<int, TemporarySlot> m_slots;
  std::string m_name;
  std::string m_body;
  int m_indentLevel = 0;
};

Temporary* TemporarySlot::Choose(VariableKind kind) {
  std::unique_ptr<Temporary>& t = kind == Native ? native : wide;
  if (!t) {
    std::uint64_t& count = kind == Native ? owner->m_nativeTemporaryCount : owner->m_wideTemporaryCount;
    t = std::make_unique<Temporary>(kind, count);
    ++count;
    declared |= kind == Native ? NATIVE_DECLARED : WIDE_DECLARED;
  }
  current = t.get();
  return current;
}

// ---------------------------------------------------------------------------
// Function

Function::Function(const std::string& name) : m_impl(std::make_unique<FunctionImpl>(name)) {}

Function::Function(const Function& other) : m_impl(std::make_unique<FunctionImpl>(*other.m_impl)) {}

Function& Function::operator=(const Function& other) {
  if (this != &other)
    m_impl = std::make_unique<FunctionImpl>(*other.m_impl);
  return *this;
}

Function::Function(Function&&) noexcept = default;
Function& Function::operator=(Function&&) noexcept = default;
Function::~Function() = default;

const std::string& Function::GetName() const { return m_impl->m_name; }

void Function::WriteLine(const std::string& text) {
  m_impl->m_body += util::io::OutputWriter::indent_strings[m_impl->m_indentLevel];
  m_impl->m_body += text;
  m_impl->m_body += '\n';
}

void Function::Indent() {
  if (m_impl->m_indentLevel < kMaxIndentLevel)
    ++m_impl->m_indentLevel;
}

void Function::Outdent() {
  if (m_impl->m_indentLevel > 0)
    --m_impl->m_indentLevel;
}

int Function::GetIndentLevel() const { return m_impl->m_indentLevel; }

void Function::DeclareTemporary(int index, unsigned width) {
  // Widths 1 to 64 are native; 0 and everything above 64 wide.
  const bool native = width - 1u <= 63u;
  m_impl->Slot(index).Choose(native ? Native : Wide);
}

const Variable* Function::GetTemporary(int index) {
  TemporarySlot& slot = m_impl->Slot(index);
  if (slot.declared == 0)
    return slot.Choose(Wide);
  return slot.current;
}

std::string Function::GetText() const {
  std::ostringstream text;
  if (m_impl->m_nativeTemporaryCount != 0)
    text << "int64_t " << "n" << "[" << m_impl->m_nativeTemporaryCount << "];\n";
  if (m_impl->m_wideTemporaryCount != 0)
    text << "mp_int " << "w" << "[" << m_impl->m_wideTemporaryCount << "];\n";
  text << m_impl->m_body;
  return text.str();
}

// ---------------------------------------------------------------------------
// SwitchScope

SwitchScope::SwitchScope(Function& function, const std::string& selector)
    : m_function(function), m_selector(selector) {}

void SwitchScope::AddCase(const std::string& label, const std::string& body) { m_cases.emplace_back(label, body); }

void SwitchScope::SetDefault(const std::string& body) { m_defaultBody = body; }

SwitchScope::~SwitchScope() {
  // A destructor must not throw: should writing fail (out of memory), the
  // statement stays incomplete rather than ending the process.
  try {
    m_function.WriteLine(str(boost::format("switch (%s)\n{") % m_selector));
    for (const auto& [label, body] : m_cases)
      m_function.WriteLine(str(boost::format("case %s:\n    %s\n    break;\n") % label % body));
    m_function.WriteLine(str(boost::format("default:\n    %s\n    break;") % m_defaultBody));
    m_function.WriteLine("}");
  } catch (...) {
  }
  m_cases.clear();
}

} // namespace simulation::cmodel
