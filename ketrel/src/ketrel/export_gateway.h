#pragma once
// The simulator gateway through which a block model drives one simulated
// netlist: it loads the netlist's SimDB file, builds the simulator, binds the
// design's port names to the perimeter nodes and then writes inputs, runs
// clock cycles and reads outputs, as doubles converted by the port formatter
// or, for wide ports, as fixed-point values carried bit for bit.
//
// Order of calls: construct; ExportSetHexFileDirectory (optional);
// ExportAddInputNames / ExportAddOutputNames; Exportcreate_port_formatter;
// ExportSetupModels; then per step writes, ExportRun, reads; destroy.
//
// Failures are posted to the process-wide message list and printed (with the
// design's top-level name) by ExportRun and ExportSetupModels.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <systemc>

#include "ketrel/formatport.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_manager.h"

#define KETREL_EXPORT __attribute__((visibility("default")))

namespace KDB {
class Netlist;
}
namespace Sim {
class Node_Perimeter_In;
class Node_Perimeter_Out;
}
class VoParser;

class KETREL_EXPORT KetrelContext {
public:
    KetrelContext();
    // Clears the process-wide message list, then deletes the manager.
    ~KetrelContext();
    KetrelContext(const KetrelContext&) = delete;
    KetrelContext& operator=(const KetrelContext&) = delete;

    // Parses the netlist with the cell-name map and, when that succeeded,
    // saves its database to "<netlistPath>.simdb". Answers the parser (for
    // the caller to query) and whether parsing succeeded; a netlist that
    // holds a NUL byte is not parsed (the parser's GetSourceState says so).
    // Built into the front-end library KetrelParser.
    std::pair<std::unique_ptr<VoParser>, bool> ImportNetlist(const std::string& netlistPath,
                                                             const std::string& mapPath);
    // Whether the last ImportNetlist wrote the database (false after a failed
    // parse, and when the file could not be written).
    bool DatabaseSaved() const { return databaseSaved_; }
    // Loads "<netlistPath>.simdb", builds a new manager from it, numbers the
    // design inputs by `inputNames` and, when asked, fills `feedthrough`.
    // True when the build failed, an error was printed or an internal error
    // was posted (which sets the error flag too).
    bool LoadAndBuild(const std::string& netlistPath, bool isIpCore, const std::vector<std::string>& inputNames,
                      Sim::FeedThroughMap& feedthrough, bool computeFeedthrough);
    // Fills the perimeter tables from the name lists; a name without its
    // perimeter node posts a fatal error and leaves no gap.
    void BindPerimeter();
    // The top-level name is the file name without its extension; the netlist
    // directory is what precedes it (unchanged when the path has none).
    void SetNamesFromPath(const std::string& netlistPath);
    void AddInputNames(const std::vector<std::string>& names);
    void AddOutputNames(const std::vector<std::string>& names);
    void SetHexFileDirectory(const std::string& directory) { hexFileDirectory_ = directory; }

    // Each answers true when it posted a failure.
    bool WriteInput(int index, int64_t value);
    bool WriteWideInput(int index, NUML_UINTEGER value);
    // WriteWideInput from a value the caller keeps (copied into the input).
    bool CopyWideInput(int index, const NUML_UINTEGER& value);
    double ReadOutput(int index);
    NUML_UINTEGER ReadWideOutput(int index) { return WideOutput(index); }
    // ReadWideOutput answering the output's own value (valid until the next
    // run) or, on a failure, a 32-bit zero.
    const NUML_UINTEGER& WideOutput(int index);
    bool Run(int cycles);

    const std::string& GetTopLevelName() const { return topLevelName_; }
    const std::string& GetNetlistDirectory() const { return netlistDirectory_; }
    // Prints and removes the queued messages at or above `lowestLevel`; answers
    // the error flag.
    bool PrintMessages(int lowestLevel);
    bool ErrorFlag() const { return errorFlag_; }

    Sim::Manager* GetManager() const { return manager_.get(); }
    size_t NumBoundInputs() const { return perimeterInputs_.size(); }
    size_t NumBoundOutputs() const { return perimeterOutputs_.size(); }

private:
    std::unique_ptr<KDB::Netlist> netlist_;
    std::unique_ptr<Sim::Manager> manager_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    std::string topLevelName_;
    std::string netlistDirectory_;
    std::string hexFileDirectory_;
    bool errorFlag_ = false;
    bool databaseSaved_ = false;
    std::vector<Sim::Node_Perimeter_In*> perimeterInputs_;
    std::vector<Sim::Node_Perimeter_Out*> perimeterOutputs_;
};

class KETREL_EXPORT ExportKetrelC_Gateway {
public:
    ExportKetrelC_Gateway();
    ~ExportKetrelC_Gateway();
    ExportKetrelC_Gateway(const ExportKetrelC_Gateway&) = delete;
    ExportKetrelC_Gateway& operator=(const ExportKetrelC_Gateway&) = delete;

    void ExportSetHexFileDirectory(const std::string& directory);
    void ExportAddInputNames(const std::vector<std::string>& names);
    void ExportAddOutputNames(const std::vector<std::string>& names);
    // The two trailing numbers (the callers' port counts) are not used.
    void Exportcreate_port_formatter(const std::string& inputTypes, const std::string& outputTypes,
                                     const std::vector<int>& inputBwl, const std::vector<int>& inputBwr,
                                     const std::vector<int>& outputBwl, const std::vector<int>& outputBwr, int, int);
    void Exportdelete_port_formatter();
    // True when loading or building failed; a simulator that was built gets
    // its schedule made here (Sim::Manager::Run(-1)), not in the first
    // ExportRun. With computeFeedthrough, flag i
    // of `feedthrough` (which must hold numInputs entries) tells whether
    // input i reaches an output without a register; otherwise the vector is
    // left as it is.
    bool ExportSetupModels(const std::string& netlistPath, bool isIpCore, int numInputs,
                           const std::vector<std::string>& inputNames, std::vector<bool>& feedthrough,
                           bool computeFeedthrough);
    // The writes and the run answer true when they posted a failure. Without
    // a formatter scalar values pass unchanged.
    bool ExportWriteInput(int index, double value);
    bool ExportWriteWideInput(int index, const sc_dt::sc_fix& value);
    bool ExportWriteUnsignedWideInput(int index, const sc_dt::sc_ufix& value);
    bool ExportRun(int cycles);
    double ExportReadOutput(int index);
    void ExportReadWideOutput(sc_dt::sc_fix& target, int index);
    void ExportReadUnsignedWideOutput(sc_dt::sc_ufix& target, int index);
    std::string ExportGetTopLevelName();
    void HelloWorld();

    KetrelContext& Context() { return *context_; }
    formatport* Formatter() { return formatter_.get(); }

private:
    std::unique_ptr<KetrelContext> context_;
    std::unique_ptr<formatport> formatter_;
    std::string inputTypes_, outputTypes_;
    std::vector<int> inputBwl_, inputBwr_, outputBwl_, outputBwr_;
    // The bits of the last wide input written, kept so that each write
    // reuses their storage.
    NUML_UINTEGER wideBits_;
};
