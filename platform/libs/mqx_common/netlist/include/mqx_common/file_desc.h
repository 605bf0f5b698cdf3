#pragma once
// Descriptions of the files a model writes: where a file lies, what kind of
// file it is, and how it is opened.

#include <string>

// File types of a description.
enum CFileType {
  FILE_TYPE_VHDL = 0,
  FILE_TYPE_TESTBENCH = 1,
  FILE_TYPE_STIMULUS = 2,
  FILE_TYPE_PROJECT = 3,
  FILE_TYPE_REPORT = 4,
  FILE_TYPE_C_HEADER = 5,
  FILE_TYPE_LOG = 6,
  FILE_TYPE_OTHER = 7
};

// A file of a model (CModel::GetFileInModelDir, CFuncUnit::getSTMFileDesc):
// its path, its type and how CModel::OpenFileDesc opens it.
//   - keepPrevious: an existing file is renamed to "<file>.bak" when the
//     file is opened;
//   - replace: an existing file may be overwritten (else opening it fails);
//   - record: the file is added to the model's generated files when opened;
//   - createDirectory: the file's directory is created when it is opened.
// An empty description (no path) names no file; opening it fails.
struct CFileDesc {
  std::string path;
  int fileType = FILE_TYPE_OTHER;
  bool keepPrevious = false;
  bool replace = true;
  bool record = false;
  bool createDirectory = true;

  bool empty() const { return path.empty(); }
  // The file name without its directory.
  std::string fileName() const;
  // The directory of the file ("" when the path has none).
  std::string directory() const;
};

// The type a file's suffix names: ".vhd" VHDL, ".tcl" and ".sh" project or
// script, ".log" log, ".h" C header, ".stm" stimulus, ".txt" report; other
// suffixes FILE_TYPE_OTHER.
int fileTypeOfSuffix(const std::string& suffix);
