// Files of a model: directories, file descriptions, opening as described,
// and the record of the files a model wrote.

#include "mqx_common/file_desc.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mqx_common/generation_runs.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "util/created_files.h"

namespace {

// Works out where a model's files lie, opens them and keeps the list of those generated. OpenFile
// turns a name and suffix into a CFileDesc and passes it to OpenFileDesc, which applies the
// description's flags and, on success, calls RecordGeneratedFile. That call also stamps the model
// with the current run number, which WasGeneratedInRun compares later.
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Only the first letter counts: "wb" is a write, while "a" and "r" skip the replace and backup
// steps in OpenFileDesc.
bool writesFile(const char* mode) { return mode && mode[0] == 'w'; }

// A file name stays in its directory: not empty, not "." or "..", no '/'
// and no NUL.
bool staysInDirectory(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

} // namespace

std::string CFileDesc::fileName() const { return std::filesystem::path(path).filename().string(); }

std::string CFileDesc::directory() const { return std::filesystem::path(path).parent_path().string(); }

int fileTypeOfSuffix(const std::string& suffix) {
  // The "x" gives the path a stem, because a bare ".vhd" would count as a file name without
  // extension. "_tb.vhd" becomes "x_tb.vhd" and yields ".vhd". The comparisons are case-sensitive.
  const std::string extension = std::filesystem::path("x" + suffix).extension().string();
  if (extension == ".vhd") return FILE_TYPE_VHDL;
  if (extension == ".tcl" || extension == ".sh") return FILE_TYPE_PROJECT;
  if (extension == ".log") return FILE_TYPE_LOG;
  if (extension == ".h") return FILE_TYPE_C_HEADER;
  if (extension == ".stm" || extension == ".sim") return FILE_TYPE_STIMULUS;
  if (extension == ".txt") return FILE_TYPE_REPORT;
  return FILE_TYPE_OTHER;
}

std::string CModel::GetOutputDirectory() const {
  return m_outputDirectory.empty() ? m_options->getOutputDirectory() : m_outputDirectory;
}

std::string CModel::GetModelDirectory() const {
  const std::string output = GetOutputDirectory();
  // With output directory "out" and file name "fir" this gives "out/fir", or just "out" in the
  // flat structure.
  return m_options->getCreateFlatFileStructure() ? output : joinPath(output, GetFileName());
}

bool CModel::CreateDestRootDirectory() const {
  const std::string directory = GetOutputDirectory();
  // makeFolders returns true on failure, hence the negation.
  return !directory.empty() && !util::files::makeFolders(directory);
}

CFileDesc CModel::GetFileInModelDir(const std::string& name, const std::string& suffix, int fileType, bool keepPrevious,
                                    bool replace, bool record, bool createDirectory) const {
  CFileDesc desc;
  desc.path = GetFileInModelDir(name + suffix);
  desc.fileType = fileType;
  desc.keepPrevious = keepPrevious;
  desc.replace = replace;
  desc.record = record;
  desc.createDirectory = createDirectory;
  return desc;
}

std::FILE* CModel::OpenFileDesc(const CFileDesc& desc, const char* mode) {
  if (desc.empty() || !mode) return nullptr;
  try {
    std::error_code error;
    const std::filesystem::path target(desc.path);
    // A bare file name has no parent path, so no directory is created for it.
    if (desc.createDirectory && target.has_parent_path() && util::files::makeFolders(target.parent_path()))
      return nullptr;
    if (writesFile(mode) && std::filesystem::exists(target, error)) {
      // Checked before the rename, so a refused file stays untouched under its own name.
      if (!desc.replace) return nullptr;
      if (desc.keepPrevious) {
        // "a.vhd" becomes "a.vhd.bak", replacing an earlier backup, so only one previous version
        // survives.
        std::filesystem::rename(target, desc.path + ".bak", error);
        if (error) return nullptr;
      }
    }
    std::FILE* file = util::files::openForWriting(desc.path, mode);
    if (!file) return nullptr;
    // Reached only after a successful open, so failed attempts never enter the list.
    if (desc.record) RecordGeneratedFile(desc.path, desc.fileType);
    return file;
  } catch (...) {
    // A failure of any kind leaves the caller without a file, as documented.
    return nullptr;
  }
}

std::FILE* CModel::OpenFile(const std::string& name, const std::string& suffix, const char* mode, std::string* path,
                            CFileDesc* desc, bool inModelDirectory) {
  // The suffix is added after sanitising, so the whole name still has to pass staysInDirectory.
  const std::string fileName = SanitiseName(name, 1) + suffix;
  CFileDesc made;
  // A refused name leaves the description empty: path and desc come back empty and OpenFileDesc
  // returns null.
  if (staysInDirectory(fileName)) {
    made.path = joinPath(inModelDirectory ? GetModelDirectory() : m_options->getOutputDirectory(), fileName);
    made.fileType = fileTypeOfSuffix(suffix);
    made.record = true;
  }
  if (path) *path = made.path;
  if (desc) *desc = made;
  return OpenFileDesc(made, mode);
}

void CModel::RecordGeneratedFile(const std::string& path, int fileType) {
  bool known = false;
  for (CFileDesc& file : m_generatedFiles)
    if (file.path == path) {
      file.fileType = fileType;
      known = true;
    }
  if (!known) {
    CFileDesc file;
    file.path = path;
    file.fileType = fileType;
    file.record = true;
    m_generatedFiles.push_back(file);
  }
  m_generatedInRun = mqx::currentGeneration();
  mqx::recordFileOfRun(*this, path);
}

// Turns false as soon as newGeneration advances the run number.
bool CModel::WasGeneratedInRun() const { return m_generatedInRun == mqx::currentGeneration(); }

CFileDesc CInOutBase::getSTMFileDesc() const {
  CFileDesc desc;
  // With an empty base name the inner join ends in '/', and the file lands directly in the model
  // directory.
  desc.path = joinPath(joinPath(GetModel()->GetModelDirectory(), GetModel()->GetSTMFileBaseName()),
                       SanitiseName(getUniquePath(), 1) + ".stm");
  desc.fileType = FILE_TYPE_STIMULUS;
  desc.keepPrevious = false;
  desc.replace = true;
  desc.record = false;
  desc.createDirectory = true;
  return desc;
}
