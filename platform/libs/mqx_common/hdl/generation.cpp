// Files of a model: VHDL, pin and project listings, the automatic test
// bench, and the file helpers behind them.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "device/device.h"
#include "mqx_common/format.h"
#include "mqx_common/hdl/internal/file_output.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/sim_testbench.h"
#include "mqx_common/synth.h"
#include "mqx_common/testbench_writer.h"
#include "mqx_common/vhdl_writer.h"
#include "util/created_files.h"
#include "util/zarn_assert.h"

namespace {

// An empty directory gives the bare name, a path relative to the current directory, and not one
// starting at the root.
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Creates the directory (and its parents) when missing, noting each folder
// made as this process's (created_files.h); the failure text, empty on
// success.
std::string makeDirectory(const std::string& directory) {
  const std::error_code error = util::files::makeFolders(directory);
  return error ? error.message() : std::string();
}

} // namespace

// Makes the parent folders first, then hands the text over to util::files. A folder that cannot be
// made is reported under the same key as a file that cannot be opened; only a failure after
// opening uses MQX_FILE_WRITE.
void mqx::writeWholeFile(const std::string& model, const std::string& path, const std::string& text) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    const std::string failure = makeDirectory(target.parent_path().string());
    if (!failure.empty())
      OSRLA_showErrorMessage("MQX_FILE_OPEN", {{"model", model}, {"file", path}, {"reason", failure}});
  }
  if (const std::optional<util::files::WriteFailure> failure = util::files::writeWholeFile(path, text))
    OSRLA_showErrorMessage(failure->opening ? "MQX_FILE_OPEN" : "MQX_FILE_WRITE",
                           {{"model", model}, {"file", path}, {"reason", failure->reason}});
}

namespace {
using mqx::writeWholeFile;
} // namespace

// Level 0 turns generation off: Generate and the pin and project listings then return false
// without checking or writing anything.
void CModel::EnableGeneration(int level) {
  ZARN_ASSERT(
      level >= 0 && level <= 4,
      ("EnableGeneration: model '" + m_name + "' is given the level " + std::to_string(level) + " (0 to 4)").c_str());
  m_generationLevel = level;
}

std::string CModel::GetFileName() const { return SanitiseName(m_name); }

// Accepts a plain file name only, so that the result stays directly inside the model directory. A
// zero character is refused as well, because C file functions would end the path there.
std::string CModel::GetFileInModelDir(const std::string& fileName) const {
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
      fileName.find('\0') != std::string::npos)
    OSRLA_showErrorMessage("MQX_FILE_NAME", {{"model", m_name}, {"file", fileName}});
  return joinPath(GetModelDirectory(), fileName);
}

// Reports a bad plain name, a folder that cannot be made or a failed open by a null pointer, where
// OpenFile raises the keyed error. A null mode means "w".
std::FILE* CModel::OpenFileDesc(const std::string& fileName, const char* mode) {
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos)
    return nullptr;
  const std::string path = GetFileInModelDir(fileName);
  const std::filesystem::path target(path);
  if (target.has_parent_path() && !makeDirectory(target.parent_path().string()).empty()) return nullptr;
  return util::files::openForWriting(path, mode ? mode : "w");
}

std::FILE* CModel::OpenFile(const std::string& fileName, const char* mode) {
  // Built before the attempt because the error message names the full path.
  const std::string path = GetFileInModelDir(fileName);
  // Cleared so that a failure which sets no errno is reported as "unknown" and not with the reason
  // of some earlier call.
  errno = 0;
  std::FILE* file = OpenFileDesc(fileName, mode);
  if (!file)
    OSRLA_showErrorMessage("MQX_FILE_OPEN",
                           {{"model", m_name}, {"file", path}, {"reason", errno ? std::strerror(errno) : "unknown"}});
  return file;
}

namespace {

// Shared precondition of the writers below: the model must be made and its language must be VHDL.
// They call it after their level check, so a model with generation switched off raises neither
// error.
void requireGeneration(const CModel& model) {
  if (!model.IsMade()) OSRLA_showErrorMessage("MQX_MODEL_NOT_MADE", {{"model", model.GetName()}});
  const LANGUAGE language = model.GetOptions().getLanguage();
  if (language != LANGUAGE_VHDL)
    OSRLA_showErrorMessage(
        "MQX_LANGUAGE_NOT_SUPPORTED",
        {{"model", model.GetName()}, {"language", language == LANGUAGE_VERILOG ? "Verilog" : "unknown-language"}});
}

} // namespace

// Writes the entity's source under the name that GenerateFabrixProject later looks for, and
// records the file only once it is written.
bool CModel::Generate() {
  if (m_generationLevel == 0) return false;
  requireGeneration(*this);
  mqx::VhdlWriter writer(*this);
  const std::string path = GetFileInModelDir(GetFileName() + ".vhd");
  writeWholeFile(m_name, path, writer.text());
  RecordGeneratedFile(path, FILE_TYPE_VHDL);
  return true;
}

bool CModel::GenerateVirtualPinAssignments() {
  if (m_generationLevel == 0) return false;
  requireGeneration(*this);
  // Port names and widths come from the same interface description that the test bench is built
  // from.
  const mqx::ModelInterface iface = mqx::ModelInterface::of(*this, GetFileName());
  std::ostringstream out;
  out << "# Virtual pins of entity " << iface.entity << ": every port but the clock.\n";
  out << "# virtual_pin <port> <direction> <width>\n";
  out << "clock clk\n";
  out << "virtual_pin areset in 1\n";
  // The enable is listed only when the model has a global one; likewise the valid and channel
  // inputs below depend on validAndChannel.
  if (iface.globalEnable) out << "virtual_pin en in 1\n";
  if (iface.validAndChannel) out << "virtual_pin xv in 1\nvirtual_pin xc in 8\n";
  for (const auto& d : iface.inputs) out << "virtual_pin " << d.port << " in " << d.format.width() << "\n";
  // Inputs share the one pair xv and xc, while each output group has a valid and a channel of its
  // own.
  if (iface.validAndChannel)
    for (const auto& g : iface.groups)
      out << "virtual_pin " << g.valid << " out 1\nvirtual_pin " << g.channel << " out 8\n";
  for (const auto& d : iface.outputs) out << "virtual_pin " << d.port << " out " << d.format.width() << "\n";
  const std::string path = GetFileInModelDir(GetFileName() + "_pins.txt");
  writeWholeFile(m_name, path, out.str());
  RecordGeneratedFile(path, FILE_TYPE_PROJECT);
  return true;
}

// Lists files that other methods write, so Generate has to run first.
// GenerateVirtualPinAssignments is optional, but must also come before this call for its listing
// to be named.
bool CModel::GenerateFabrixProject() {
  if (m_generationLevel == 0) return false;
  requireGeneration(*this);
  const std::string source = GetFileName() + ".vhd";
  const std::string pins = GetFileName() + "_pins.txt";
  // The core and the pin listing may still wait under temporary names
  // for the end of the run (util::files::StagedFiles).
  if (!util::files::StagedFiles::presentOrStaged(GetFileInModelDir(source)))
    OSRLA_showErrorMessage("MQX_PROJECT_SOURCE_MISSING", {{"model", m_name}, {"file", GetFileInModelDir(source)}});
  std::ostringstream out;
  out << "# Project of model '" << m_name << "'.\n";
  out << "project " << GetFileName() << "\n";
  out << "top " << GetFileName() << "\n";
  // The device line is left out when the model has no device.
  if (device::Device* device = GetDevice()) out << "device " << device->GetPartName() << "\n";
  out << "clock clk " << m_options->clockFrequencyMHz << " MHz\n";
  out << "vhdl_2008 " << source << "\n";
  // A missing pin listing is no error, unlike a missing source; the project then has no pins line.
  if (util::files::StagedFiles::presentOrStaged(GetFileInModelDir(pins))) out << "pins " << pins << "\n";
  const std::string path = GetFileInModelDir(GetFileName() + "_project.txt");
  writeWholeFile(m_name, path, out.str());
  RecordGeneratedFile(path, FILE_TYPE_PROJECT);
  return true;
}

// Takes the first name that is not empty: the single entity's, then the units' in order, then the
// model's file name. A name from an entity or a unit is sanitised here, while GetFileName has done
// that already.
std::string CModel::GetSTMFileBaseName() const {
  std::string base;
  if (auto* single = dynamic_cast<const CSynthSingleEntity*>(this))
    if (single->getEntity()) base = single->getEntity()->getSTMFileBaseName();
  for (std::size_t i = 0; base.empty() && i < m_units.size(); ++i) base = m_units[i]->getSTMFileBaseName();
  return base.empty() ? GetFileName() : SanitiseName(base);
}

// Leaves the finished text in an open temporary file held by m_testbench. The bench appears under
// its real name only when finishTestbench runs, through CloseTestbenchHandles or at the next call
// of this method.
bool CModel::WriteAutomaticKitcoreTestBench() {
  if (!mqx::benchLevelReached(*this)) return false;
  requireGeneration(*this);
  // A bench still pending from an earlier call is completed before m_testbench is filled anew;
  // otherwise its open file would be lost.
  finishTestbench();
  // With stimulus files per unit, the bench comes from writeSimulationBench and nothing below
  // applies.
  if (m_options->unitStimulusFiles) return writeSimulationBench();
  const mqx::ModelInterface iface = mqx::ModelInterface::of(*this, GetFileName());
  mqx::TestBenchSettings settings;
  settings.stimulusBase = GetSTMFileBaseName();
  settings.perOutputFiles = iface.split;
  settings.writeResults = m_options->vsimResultsToFile;
  settings.bitStrings = m_options->stimulusBase2;
  settings.reportEveryError = m_options->testBenchFlag1;
  settings.stopAtFirstError = m_options->testBenchFlag2;
  // Adds one entry per output to both lists, so that index k in them matches iface.outputs[k].
  for (std::size_t k = 0; k < iface.outputs.size(); ++k) {
    const float bound = mqx::outputErrorBound(m_options->errors, k);
    const int alternatives = mqx::responseAlternatives(bound);
    // A range is compared in the order of fixed-point or IEEE values.
    const bool range = mqx::responseIsRange(bound);
    const mqx::Format::Kind kind = iface.outputs[k].format.kind;
    // Range comparison needs an ordered format, so a range bound on an output of another kind is
    // an error, as is a bound that gives no alternative at all.
    if (alternatives < 1 || (range && kind != mqx::Format::FIXED && kind != mqx::Format::IEEE))
      OSRLA_showErrorMessage("MQX_TESTBENCH_ERROR_BOUND",
                             {{"model", m_name}, {"output", iface.outputs[k].port}, {"bound", std::to_string(bound)}});
    settings.alternatives.push_back(alternatives);
    settings.ranges.push_back(range);
  }
  const std::string text = mqx::testBenchText(iface, settings);
  // The stimulus directory the test-vector files go to.
  const std::string stimulusDirectory = joinPath(GetOutputDirectory(), settings.stimulusBase);
  const std::string failure = makeDirectory(stimulusDirectory);
  if (!failure.empty())
    OSRLA_showErrorMessage("MQX_FILE_OPEN", {{"model", m_name}, {"file", stimulusDirectory}, {"reason", failure}});
  const std::string path = GetFileInModelDir(GetFileName() + "_tb.vhd");
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    const std::string directoryFailure = makeDirectory(target.parent_path().string());
    if (!directoryFailure.empty())
      OSRLA_showErrorMessage("MQX_FILE_OPEN", {{"model", m_name}, {"file", path}, {"reason", directoryFailure}});
  }
  // The final path is kept beside the temporary one, since finishTestbench needs both for the
  // rename.
  m_testbench.path = path;
  m_testbench.file = util::files::createTemporaryBeside(path, m_testbench.temporary);
  if (!m_testbench.file) {
    // The reason is read before anything else can change errno; the reset then drops the path, so
    // no half-filled record remains.
    const std::string reason = std::strerror(errno);
    m_testbench = PendingFile();
    OSRLA_showErrorMessage("MQX_FILE_OPEN", {{"model", m_name}, {"file", path}, {"reason", reason}});
  }
  if (std::fwrite(text.data(), 1, text.size(), m_testbench.file) != text.size()) {
    // Saved before finishTestbench, whose own file calls may overwrite errno. That call closes the
    // stream and, finding its error flag set, removes the temporary file.
    const std::string reason = std::strerror(errno);
    finishTestbench();
    OSRLA_showErrorMessage("MQX_FILE_WRITE", {{"model", m_name}, {"file", path}, {"reason", reason}});
  }
  return true;
}

// Flushes, closes and renames the pending bench, and returns the failure text, empty on success.
// With nothing pending it does nothing and also returns empty, so repeated calls are harmless.
std::string CModel::finishTestbench() {
  if (!m_testbench.file) return std::string();
  // The member is cleared before any step that can fail, so no path out of here leaves a closed
  // file in m_testbench.
  PendingFile pending = m_testbench;
  m_testbench = PendingFile();
  const bool flushed = std::fflush(pending.file) == 0 && !std::ferror(pending.file);
  // Kept before fclose can change it.
  const int error = errno;
  // Runs even after a failed flush, so the stream is released in either case.
  const bool closed = std::fclose(pending.file) == 0;
  if (!flushed || !closed) {
    std::remove(pending.temporary.c_str());
    return std::strerror(error ? error : EIO);
  }
  // The rename comes only after a good flush and close, so an existing bench is replaced by a
  // complete file or stays as it was.
  if (const std::error_code renamed = util::files::renameOver(pending.temporary, pending.path)) {
    std::remove(pending.temporary.c_str());
    return renamed.message();
  }
  // Reached only when the file stands under its final name, so a failed bench is not recorded.
  RecordGeneratedFile(pending.path, FILE_TYPE_TESTBENCH);
  return std::string();
}

// Closes the units' files first and then completes the bench; this is where a failure of
// finishTestbench turns into a keyed error.
void CModel::CloseTestbenchHandles() {
  closeUnitFiles();
  // Copied first, because finishTestbench clears m_testbench and the message still needs the path.
  const std::string path = m_testbench.path;
  const std::string failure = finishTestbench();
  if (!failure.empty())
    OSRLA_showErrorMessage("MQX_FILE_WRITE", {{"model", m_name}, {"file", path}, {"reason", failure}});
}
