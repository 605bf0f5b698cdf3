// The system of a generation run: the tree of models, the whole-system
// build with its file list, the external-memory package, the report and the
// simulation benches of the whole system.

#include "mqx_common/system_build.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "device/device.h"
#include "mqx_common/hdl/internal/file_output.h"
#include "mqx_common/release.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/schedule.h"
#include "mqx_common/sim_testbench.h"
#include "mqx_common/synth.h"
#include "util/zarn_assert.h"

namespace {

// Gives two spellings of one location the same key, so out/../a.vhd and a.vhd compare equal. The
// file does not have to exist yet.
std::string normalPath(const std::string& path) {
  std::error_code error;
  return std::filesystem::absolute(path, error).lexically_normal().string();
}

// The root counts as part of its own tree. The recursion ends because AddSubModel refuses any
// child that would close a loop.
bool contains(CModel& root, const CModel* wanted) {
  if (&root == wanted) return true;
  for (CModel* child : root.GetSubModels())
    if (contains(*child, wanted)) return true;
  return false;
}

// Whether the model writes files in a whole-system build.
bool writes(const CModel& model) { return model.GetGenerationLevel() >= 1 && !model.GetFuncUnits().empty(); }

// The clash check and the source list both take the path from here, so they cannot disagree about
// the name.
std::string vhdlFileOf(const CModel& model) { return model.GetFileInModelDir(model.GetFileName() + ".vhd"); }

// The bits that address n words (at least 1).
int addressBits(long long words) {
  // Starts at 1, so a single word still gets an address bit. 8 words need 3 bits and 9 words need
  // 4. The limit of 62 keeps the shift within a signed 64-bit value.
  int bits = 1;
  while (bits < 62 && (1LL << bits) < words) ++bits;
  return bits;
}

} // namespace

namespace mqx {

// Converts the capacity to bytes and divides by the bus word, rounding up. For example 4 x 1024 x
// 8 = 32768 words of 4 bytes are 131072 bytes; with bus words of 64 bytes that is 2048 addresses,
// so 11 bits. Word sizes below 1 count as 1, which keeps the division defined.
int ExternalMemoryInterface::addressWidth() const {
  const long long words = rows * columns * banks;
  const long long bytes = words * std::max(1, memoryWordBytes);
  return addressBits((bytes + std::max(1, busWordBytes) - 1) / std::max(1, busWordBytes));
}

// Depth-first walk that lists each model once, even when several parents share it. If top holds A
// and B and both hold C, children first gives C, A, B, top, an order in which every model follows
// the ones it uses. Parents first gives top, A, C, B.
std::vector<CModel*> systemModels(CModel& top, bool childrenFirst) {
  std::vector<CModel*> order;
  std::set<const CModel*> seen;
  std::function<void(CModel&)> walk = [&](CModel& model) {
    // Marked on entry rather than when listed, so a shared model is walked only on the first
    // visit.
    if (!seen.insert(&model).second) return;
    if (!childrenFirst) order.push_back(&model);
    for (CModel* child : model.GetSubModels()) walk(*child);
    if (childrenFirst) order.push_back(&model);
  };
  walk(top);
  return order;
}

// Writes to a stream that the caller has opened and goes on owning. The paths are relative to the
// top model's output directory.
void writeSimulatorFileList(const CModel& top, std::FILE* file) {
  const std::string here = top.GetOutputDirectory();
  for (const CFileDesc& desc : top.GetSystemSourceFiles())
    std::fprintf(file, "%s\n", relativePath(desc.path, here).c_str());
}

// The name of the list depends only on the model, so a later call replaces the earlier list.
// WriteAutomaticTestBenches does this to the list of GenerateWholeSystem, adding the benches.
void writeFileList(CModel& model, const std::vector<CFileDesc>& files) {
  const std::string here = model.GetOutputDirectory();
  std::ostringstream text;
  for (const CFileDesc& desc : files) text << relativePath(desc.path, here) << "\n";
  const std::string path = here + "/" + model.GetFileName() + "_files.txt";
  writeWholeFile(model.GetName(), path, text.str());
  model.RecordGeneratedFile(path, FILE_TYPE_PROJECT);
}

} // namespace mqx

// Keeps the system free of loops: a child is refused if this model is found anywhere in its tree,
// which also covers adding a model to itself. A model may still be shared by several parents.
void CModel::AddSubModel(CModel* child) {
  ZARN_ASSERT(child != nullptr, ("AddSubModel: model '" + m_name + "' is given no model").c_str());
  ZARN_ASSERT(!contains(*child, this), ("AddSubModel: model '" + child->GetName() + "' contains model '" + m_name +
                                        "'; adding it below would make the system contain itself")
                                           .c_str());
  // Adding the same child again changes nothing; the first position is kept, and with it the build
  // order.
  if (std::find(m_subModels.begin(), m_subModels.end(), child) == m_subModels.end()) m_subModels.push_back(child);
}

// Lists children before their parents, so the files can be analysed from top to bottom. The files
// of models with a generation level are listed whether or not they have been written yet.
std::vector<CFileDesc> CModel::GetSystemSourceFiles() const {
  std::vector<CFileDesc> files;
  for (CModel* model : mqx::systemModels(const_cast<CModel&>(*this))) {
    if (model->GetFuncUnits().empty()) continue;
    const std::string path = vhdlFileOf(*model);
    std::error_code error;
    // A model at level 0 is not generated in this run; it contributes its VHDL only if the file is
    // already there.
    if (model->GetGenerationLevel() == 0 && !std::filesystem::exists(path, error)) continue;
    CFileDesc desc;
    desc.path = path;
    desc.fileType = FILE_TYPE_VHDL;
    files.push_back(desc);
  }
  return files;
}

// Runs in three passes: check for name clashes, generate, write the list. Reporting clashes first
// keeps one model from overwriting another's output halfway through the build.
void CModel::GenerateWholeSystem() {
  const std::vector<CModel*> models = mqx::systemModels(*this);
  // No two models may write one file: checked before anything is written.
  std::map<std::string, const CModel*> owners;
  for (CModel* model : models) {
    if (model->GetFuncUnits().empty()) continue;
    // The VHDL path is claimed for level 0 models too, although they write nothing, so a generated
    // model cannot replace the file that such a model provides.
    std::vector<std::string> paths{vhdlFileOf(*model)};
    if (writes(*model)) {
      paths.push_back(model->GetFileInModelDir(model->GetFileName() + "_pins.txt"));
      paths.push_back(model->GetFileInModelDir(model->GetFileName() + "_project.txt"));
    }
    for (const std::string& path : paths) {
      // emplace leaves the first owner in place, which lets the message name both models. The same
      // model claiming a path twice is no clash.
      auto [it, fresh] = owners.emplace(normalPath(path), model);
      if (!fresh && it->second != model)
        OSRLA_showErrorMessage("MQX_SYSTEM_FILE_CLASH",
                               {{"file", path}, {"first", it->second->GetName()}, {"second", model->GetName()}});
    }
  }
  for (CModel* model : models) {
    if (!writes(*model)) continue;
    // A model made earlier keeps its result; only the others are made here.
    if (!model->IsMade()) model->Make();
    model->Generate();
    model->GenerateVirtualPinAssignments();
    model->GenerateFabrixProject();
  }
  mqx::writeFileList(*this, GetSystemSourceFiles());
}

void CModel::AddExternalMemoryInterface(const mqx::ExternalMemoryInterface& memory) {
  m_externalMemories.push_back(memory);
}

const std::vector<mqx::ExternalMemoryInterface>& CModel::GetExternalMemoryInterfaces() const {
  return m_externalMemories;
}

// Gathers the memories of the whole system and writes their figures as constants of one VHDL
// package. Identifiers must be unique across all models, and port names within one memory; both
// are checked before the file is written.
void CModel::BuildExternalMemoryInterface() {
  std::vector<mqx::ExternalMemoryInterface> memories;
  // The vector must be complete before the map below is filled, since the map keeps pointers to
  // its elements and a later push_back could move them.
  for (CModel* model : mqx::systemModels(*this))
    for (const mqx::ExternalMemoryInterface& memory : model->GetExternalMemoryInterfaces()) memories.push_back(memory);
  std::map<std::string, const mqx::ExternalMemoryInterface*> byIdentifier;
  for (const mqx::ExternalMemoryInterface& memory : memories) {
    auto [it, fresh] = byIdentifier.emplace(memory.identifier, &memory);
    if (!fresh)
      OSRLA_showErrorMessage(
          "MQX_EXTMEM_IDENTIFIER",
          {{"model", m_name}, {"identifier", memory.identifier}, {"first", it->second->name}, {"second", memory.name}});
    std::set<std::string> ports;
    for (const mqx::ExternalMemoryInterface::Port& port : memory.ports)
      if (!ports.insert(port.name).second)
        OSRLA_showErrorMessage("MQX_EXTMEM_PORT", {{"model", m_name}, {"memory", memory.name}, {"port", port.name}});
  }
  // A system without external memories gets no package file.
  if (memories.empty()) return;
  const std::string package = GetFileName() + "_extmem_pkg";
  mqx::VhdlNames names({package});
  std::ostringstream o;
  o << "-- Figures of the external memories of " << GetFileName() << ", ordered by identifier.\n";
  o << "package " << package << " is\n";
  // The map iterates in the order of the identifiers, so the text does not depend on the order in
  // which models or memories were added.
  for (const auto& [identifier, memory] : byIdentifier) {
    const std::string id = SanitiseName(identifier);
    o << "  -- " << memory->name << " (" << identifier << "): " << memory->rows << " x " << memory->columns << " x "
      << memory->banks << " words of " << memory->memoryWordBytes << " bytes, bus words of " << memory->busWordBytes
      << " bytes\n";
    // Names pass through claim because two different identifiers may become equal once sanitised,
    // while a package can declare each constant only once.
    o << "  constant " << names.claim(id + "_ADDRESS_WIDTH") << " : natural := " << memory->addressWidth() << ";\n";
    // Bytes to bits: a bus word of 64 bytes gives a data width of 512.
    o << "  constant " << names.claim(id + "_DATA_WIDTH") << " : natural := " << 8 * memory->busWordBytes << ";\n";
    for (const mqx::ExternalMemoryInterface::Port& port : memory->ports) {
      const std::string stem = id + "_" + SanitiseName(port.name);
      o << "  constant " << names.claim(stem + "_WRITE") << " : natural := " << (port.write ? 1 : 0) << ";\n";
      o << "  constant " << names.claim(stem + "_BURST") << " : natural := " << port.largestBurst << ";\n";
      // One enable per byte of the bus word, for instance 64; a port without byte enables is given
      // 0.
      o << "  constant " << names.claim(stem + "_BYTE_ENABLES")
        << " : natural := " << (port.byteEnables ? memory->busWordBytes : 0) << ";\n";
    }
  }
  o << "end package " << package << ";\n";
  const std::string path = GetOutputDirectory() + "/" + package + ".vhd";
  mqx::writeWholeFile(m_name, path, o.str());
  RecordGeneratedFile(path, FILE_TYPE_VHDL);
}

// Reports on the state as it stands and makes nothing itself. Models come parents first, so the
// top model leads, and file paths are relative to this model's output directory.
void CModel::WriteGenerationReport() {
  const std::string here = GetOutputDirectory();
  std::ostringstream o;
  o << "Generation report\n";
  o << "Generator: " << GetQOVNVersionString() << "\n";
  o << "Design: " << m_options->getDesignName() << "\n";
  for (CModel* model : mqx::systemModels(*this, false)) {
    const CModelOptions& options = model->GetOptions();
    o << "\nModel " << model->GetName() << "\n";
    o << "  Simulink path: " << model->GetSimulinkPath() << "\n";
    o << "  Type: " << model->getModelType() << "\n";
    o << "  Library: " << model->GetLibrary() << "\n";
    o << "  Help page: " << model->GetHelpPath() << "\n";
    o << "  Level: " << model->GetGenerationLevel() << "\n";
    o << "  Generated in this run: " << (model->WasGeneratedInRun() ? "yes" : "no") << "\n";
    o << "  Bit-accurate simulation: " << (model->getWideSimulation() ? "yes" : "no") << "\n";
    o << "  Clock: " << options.clockFrequencyMHz << " MHz\n";
    device::Device* device = model->GetDevice();
    o << "  Device: " << (device ? device->GetPartName() : std::string("none")) << "\n";
    // The schedule is asked for only when the model is made. Without one, the latency, slack and
    // resource lines are replaced by a single remark.
    const mqx::ModelSchedule* schedule = model->IsMade() ? model->GetSchedule() : nullptr;
    if (!schedule) {
      o << "  Latency: not made\n";
    } else {
      o << "  Latency: " << schedule->latency << "\n";
      for (const mqx::ModelSchedule::Output& output : schedule->outputs)
        o << "  Output " << output.unit << ": " << output.latency << "\n";
      for (const auto& [group, slack] : schedule->slackGroups) o << "  Slack of " << group << ": " << slack << "\n";
      const osrla_api::ResourceUsage usage = model->GetResourceUsage();
      o << "  Resources: " << usage.get(0) << " LUTs, " << usage.get(1) << " DSP blocks, " << usage.get(2)
        << " memory blocks, " << usage.get(3) << " memory bits\n";
    }
    if (model->isFolded()) o << "  Folding latency: " << model->getFoldingLatency() << "\n";
    for (const CFileDesc& file : model->GetGeneratedFiles())
      o << "  File: " << mqx::relativePath(file.path, here) << " (type " << file.fileType << ")\n";
  }
  std::vector<const mqx::ExternalMemoryInterface*> memories;
  // Keeps pointers into the models' own lists, which stay usable because no memory is added while
  // the report is written.
  for (CModel* model : mqx::systemModels(*this, false))
    for (const mqx::ExternalMemoryInterface& memory : model->GetExternalMemoryInterfaces()) memories.push_back(&memory);
  // Unlike the package, the report accepts repeated identifiers; the stable sort leaves them in
  // model order.
  std::stable_sort(memories.begin(), memories.end(),
                   [](const auto* a, const auto* b) { return a->identifier < b->identifier; });
  o << "\nExternal memories: " << memories.size() << "\n";
  for (const mqx::ExternalMemoryInterface* memory : memories) {
    o << "  " << memory->identifier << " " << memory->name << ": " << memory->rows << " x " << memory->columns << " x "
      << memory->banks << ", memory words of " << memory->memoryWordBytes << " bytes, bus words of "
      << memory->busWordBytes << " bytes, " << memory->ports.size() << " ports\n";
    for (const mqx::ExternalMemoryInterface::Port& port : memory->ports)
      o << "    " << port.name << ": " << (port.write ? "write" : "read") << ", burst " << port.largestBurst
        << (port.byteEnables ? ", byte enables" : "") << "\n";
  }
  const std::string path = here + "/" + GetFileName() + "_report.txt";
  mqx::writeWholeFile(m_name, path, o.str());
  RecordGeneratedFile(path, FILE_TYPE_REPORT);
}

// Writes a bench for each model that benchLevelReached admits, then the file list including the
// benches and, if withScript is not zero, a shell script that runs them in GHDL.
void CModel::WriteAutomaticTestBenches(int withScript) {
  struct Bench {
    CModel* model;
    std::string file;
  };
  std::vector<Bench> benches;
  // Null when this model is not a CSynth; the benches are written all the same, but no simulated
  // output paths are passed on.
  auto* top = dynamic_cast<CSynth*>(this);
  const std::string here = GetOutputDirectory();
  for (CModel* model : mqx::systemModels(*this)) {
    if (!mqx::benchLevelReached(*model) || model->GetFuncUnits().empty()) continue;
    // The bench takes the latency of each output unit from the model, so the model has to be made
    // first.
    if (!model->IsMade()) model->Make();
    const std::vector<std::string> results = model->writeSimulationBenchFile();
    benches.push_back({model, model->GetFileInModelDir(model->GetFileName() + "_tb.vhd")});
    if (!top) continue;
    // Counts output units only, in step with the list returned by writeSimulationBenchFile.
    // Advancing it for an input unit would pair the remaining units with the wrong files.
    std::size_t k = 0;
    for (CInOutBase* unit : model->GetInterfaceUnits()) {
      if (unit->isInputUnit()) continue;
      const std::string sim = mqx::relativePath(model->GetOutputDirectory() + "/" + results[k++], here);
      top->pushSimOutputPath(unit->hasValidAndChannel(), sim);
    }
  }
  // The file list with the benches appended.
  std::vector<CFileDesc> files = GetSystemSourceFiles();
  // The benches go after all sources because each one instantiates its entity from the library
  // work, which must have been analysed by then.
  for (const Bench& bench : benches) {
    CFileDesc desc;
    desc.path = bench.file;
    desc.fileType = FILE_TYPE_TESTBENCH;
    files.push_back(desc);
  }
  mqx::writeFileList(*this, files);
  if (!withScript) return;
  std::ostringstream script;
  script << "#!/bin/sh\n";
  script << "# Runs the simulation test benches of " << GetFileName() << " in GHDL; each bench's output goes to\n";
  script << "# <bench>.log. Ends with status 1 when a bench fails.\n";
  // The paths in the script are relative to its own directory, so this makes it independent of
  // where it is started.
  script << "cd \"$(dirname \"$0\")\" || exit 1\n";
  // Kept as an absolute path, since the library and the logs are still needed after the change
  // into a model's directory.
  script << "top=$(pwd)\n";
  script << "work=\"$top/" << GetFileName() << "_atb_work\"\n";
  script << "mkdir -p \"$work\" || exit 1\n";
  script << "status=0\n";
  // The analysis follows the list order and stops at the first failure, because later files may
  // depend on the one that failed.
  for (const CFileDesc& file : files)
    script << "ghdl -a --std=08 --workdir=\"$work\" '" << mqx::relativePath(file.path, here) << "' || exit 1\n";
  // Each bench runs in the output directory of its model, where the relative names of its word
  // files hold. The parentheses confine the cd to a subshell, so the next bench starts from the
  // script's directory again. A failing bench only sets the status, and the others still run.
  for (const Bench& bench : benches) {
    const std::string tb = bench.model->GetFileName() + "_tb";
    const std::string directory = mqx::relativePath(bench.model->GetOutputDirectory(), here);
    script << "(cd '" << directory << "' && ghdl -e --std=08 --workdir=\"$work\" " << tb
           << " && ghdl -r --std=08 --workdir=\"$work\" " << tb << ") > \"$top/" << tb << ".log\" 2>&1 || status=1\n";
  }
  script << "exit $status\n";
  const std::string path = here + "/" + GetFileName() + "_atb.sh";
  mqx::writeWholeFile(m_name, path, script.str());
  // Adds the execute bits and leaves the other permissions as they are. This overload takes no
  // error code, so a failure throws filesystem_error.
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  RecordGeneratedFile(path, FILE_TYPE_PROJECT);
}
