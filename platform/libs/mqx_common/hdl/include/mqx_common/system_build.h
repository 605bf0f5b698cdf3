#pragma once
// The system of a generation run: the tree of models the caller builds
// (CModel::AddSubModel), written whole (CModel::GenerateWholeSystem) with
// its simulator file list, its external-memory package
// (CModel::BuildExternalMemoryInterface) and its report
// (CModel::WriteGenerationReport).
//
// Files, each in the output directory of the model they are called on:
//   - "<file name>_files.txt": every VHDL source of the system in compile
//     order (children before parents), one path per line relative to that
//     directory, then, once WriteAutomaticTestBenches ran, the benches;
//   - "<file name>_extmem_pkg.vhd": the package "<file name>_extmem_pkg" with
//     one constant per figure of each external memory, memories ordered by
//     identifier: <ID>_ADDRESS_WIDTH (the bits that address rows x columns x
//     banks memory words in bus words), <ID>_DATA_WIDTH (bits of a bus
//     word), and per port <ID>_<PORT>_WRITE (1 for a write port),
//     <ID>_<PORT>_BURST and <ID>_<PORT>_BYTE_ENABLES (the byte-enable
//     count, 0 without byte enables);
//   - "<file name>_report.txt": the generation report, the same bytes for
//     the same system.

#include <cstdio>
#include <string>
#include <vector>

#include "mqx_common/file_desc.h"

class CModel;

namespace mqx {

// The models of the system of the model (itself and every model below it),
// each once: children before parents, or parents first.
std::vector<CModel*> systemModels(CModel& top, bool childrenFirst = true);

// Writes the simulator file list of the system to the stream (the paths of
// GetSystemSourceFiles relative to the top model's output directory).
void writeSimulatorFileList(const CModel& top, std::FILE* file);

// Writes the files as "<file name>_files.txt" in the model's output
// directory, one path per line relative to it, and records it.
void writeFileList(CModel& model, const std::vector<CFileDesc>& files);

} // namespace mqx
