#pragma once
// The library-module nodes: RAMs, multipliers, accumulators, adders,
// counters, a multiply-add block and FIFOs whose behaviour lives in a model
// library loaded at run time.
//
// Sim::Node_VEXL binds a model library "<directory>/<name>.so" (and the six
// support libraries beside it), creates one model in it, declares the model's
// parameters and ports, and then passes input values in, evaluates the model,
// drives its clocks and reads its output values back. The twelve classes
// below derive from it and differ only in their type name and in how they
// configure themselves from their netlist parameters (CreatePorts); their
// parameter and port tables are the build's rendering of
// library_modules.tsv.
//
// A node whose model library cannot be loaded or bound, or whose model
// cannot be created, posts level-4 messages, gets no ports and never calls
// into a library again. Libraries stay loaded for the life of the process;
// the node never deletes its model through the library.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/dynamic_library.h"
#include "ketrel/library_tables.h"
#include "ketrel/node_type_names.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_node.h"

namespace Sim {

// The process-wide directory of the model libraries: empty until set. The
// builder sets it from the netlist's "dll_path"; every node reads it when it
// loads its model library.
void SetModelLibraryDirectory(const std::string& directory);
const std::string& GetModelLibraryDirectory();

// The entry points of a model library, looked up by name.
namespace vexl_entry {
using CreateModel = void* (*)();
using ModelCall = void (*)(void* model);
using AddStringParameter = void (*)(void* model, const char* name, const char* value);
using AddIntegerParameter = void (*)(void* model, const char* name, int value);
// flag: 0 for an input when it is declared; 1 for an output, a clock and an
// input once it is connected.
using AddPortInformation = void (*)(void* model, const char* name, unsigned char flag, int width);
// A value owned by the model, valid until the next call into it.
using GetPortValueNuml = const NUML_UINTEGER* (*)(void* model, const char* name);
using SetPortValueNuml = void (*)(void* model, const char* name, const NUML_UINTEGER* value);
using GetPortValue = uint64_t (*)(void* model, const char* name);
using SetPortValue = void (*)(void* model, const char* name, uint64_t value);
} // namespace vexl_entry

class Node_VEXL : public Node_Concurrent {
public:
    struct ClockRecord {
        Node_VEXL* owner;
        std::string name;
    };
    struct InputRecord {
        Node_VEXL* owner;
        std::string name;
        Port_In* port;
        // The value last handed to the model; zero of the port's width
        // until the first send.
        NUML_UINTEGER lastSent;
    };
    struct OutputRecord {
        Node_VEXL* owner;
        std::string name;
        Port_Out* port;
    };

    // Nothing loaded, no records, a 32-bit zero scratch value.
    Node_VEXL();
    // Frees the records. The model is not deleted through its library: it
    // stays, with the libraries, for the life of the process.
    ~Node_VEXL() override;

    bool IsSequential() override { return true; }
    // Sends the inputs that changed since their last send, evaluates the
    // model and drives the outputs; true when an output changed.
    bool Evaluate() override;
    // Every clock to one, evaluate, every clock to zero, evaluate, then the
    // outputs; the inputs are those of the last evaluation.
    bool ClockEdge() override;
    // "VEXL |In " with " <input> = <hex of the value last sent>" per input,
    // then " |Out " with " <output> = <hex of the model's value>" per output.
    std::unique_ptr<std::string> Trace() override;
    virtual bool IsLibraryModule() { return true; }

    // Loads the support libraries and the model library "<name>.so" from
    // the model-library directory, binds the eleven entry points and creates
    // the model; every failure is posted at level 4.
    void LoadModel(const std::string& libraryName);
    // The model library is loaded and the model exists.
    bool IsModelReady() { return modelLibrary && modelLibrary->getLibraryInstance() && model; }

    // Declarations, passed to the model only while it is ready. A clock gets
    // no simulator port; an input or output record gets the port it creates
    // (unconnected: 0 "(unused)", 1 "(zero)", 2 "(one)").
    void AddStringParameter(const std::string& name, const std::string& value);
    void AddIntegerParameter(const std::string& name, int32_t value);
    ClockRecord* AddClockPort(const std::string& name);
    InputRecord* AddInputPort(const std::string& name, int width, int unconnected);
    OutputRecord* AddOutputPort(const std::string& name, int width);
    void AddClock(const std::string& name) { AddClockPort(name); }
    void AddInput(const std::string& name, int width, int unconnected) { AddInputPort(name, width, unconnected); }
    void AddOutput(const std::string& name, int width) { AddOutputPort(name, width); }

    // The model, its library and the records, for inspection.
    void* GetModel() const { return model; }
    DynamicLibrary* GetModelLibrary() const { return modelLibrary.get(); }
    const std::vector<std::unique_ptr<ClockRecord>>& Clocks() const { return clocks; }
    const std::vector<std::unique_ptr<InputRecord>>& Inputs() const { return inputs; }
    const std::vector<std::unique_ptr<OutputRecord>>& Outputs() const { return outputs; }

protected:
    // The implementations that every library-module class binds to
    // AddPortInformation and PrepareModel: a connected input declared again
    // with flag 1 and its width; the model initialised (once per node, however
    // often the manager registers its nodes).
    void DeclareConnectedInput(Port_Base* inputPort);
    void InitialiseModel();

private:
    // No model, and the model library counted as not loaded.
    void MarkFailed();
    // Reads every output from the model into its port.
    bool PullOutputs();

    void* model = nullptr;
    std::unique_ptr<DynamicLibrary> modelLibrary;
    std::unique_ptr<DynamicLibrary> stlLibrary, utilLibrary, xmlLibrary, infoLibrary, intLibrary, baseLibrary;
    vexl_entry::CreateModel createModel = nullptr;
    vexl_entry::ModelCall initModel = nullptr;
    vexl_entry::ModelCall deleteModel = nullptr;
    vexl_entry::AddStringParameter addStringParameter = nullptr;
    vexl_entry::AddIntegerParameter addIntegerParameter = nullptr;
    vexl_entry::AddPortInformation addPortInformation = nullptr;
    vexl_entry::GetPortValueNuml getPortValueNuml = nullptr;
    vexl_entry::SetPortValueNuml setPortValueNuml = nullptr;
    vexl_entry::GetPortValue getPortValue = nullptr;
    vexl_entry::SetPortValue setPortValue = nullptr;
    vexl_entry::ModelCall evaluateModel = nullptr;
    // Whether parameters are traced as they are passed; off, and read by
    // nothing.
    uint8_t parameterTrace = 0;
    std::vector<std::unique_ptr<ClockRecord>> clocks;
    std::vector<std::unique_ptr<InputRecord>> inputs;
    std::vector<std::unique_ptr<OutputRecord>> outputs;
    NUML_UINTEGER scratch;
    bool initialised = false;
};

// Configures a library-module node from its class's table: the model library
// bound, then (only while the model is ready) every parameter preset to its
// default, read through the source and passed, and the ports declared. For
// the multiply-add node the family row is read first and decides the
// newer-family defaults, the parameters passed and the ports.
void ConfigureLibraryModule(Node_VEXL& node, const library::ClassTable& table, const ParamSource& source);
// The class's table, or null.
const library::ClassTable* FindLibraryTable(const std::string& className);

// Configures a synchronous RAM node: parameters read first, word counts
// filled in from the address widths, the initialisation file looked up in the
// manager's directories (none without a manager) and reported, then the model
// library bound, the parameters passed and the ports declared.
void ConfigureSyncRam(Node_VEXL& node, const library::ClassTable& table, Manager* manager, const ParamSource& source);

// The classes configured from their tables; the synchronous RAMs keep the
// manager, whose directories they search.
#define KETREL_LIBRARY_MODULE_SLOTS(cls)                                                     \
    std::string GetTypeName() override { return TypeName::cls; }                            \
    void AddPortInformation(Port_Base* port) override { DeclareConnectedInput(port); }     \
    void PrepareModel() override { InitialiseModel(); }

#define KETREL_LIBRARY_MODULE(cls)                                                            \
    class cls : public Node_VEXL {                                                            \
    public:                                                                                   \
        void CreatePorts(const ParamSource& source) override;                                 \
        KETREL_LIBRARY_MODULE_SLOTS(cls)                                                      \
    };

#define KETREL_SYNC_RAM(cls)                                                                  \
    class cls : public Node_VEXL {                                                            \
    public:                                                                                   \
        void CreatePorts(const ParamSource& source) override;                                 \
        KETREL_LIBRARY_MODULE_SLOTS(cls)                                                      \
        void SetManager(Manager* m) override { manager = m; }                                 \
        Manager* GetManager() override { return manager; }                                    \
                                                                                              \
    private:                                                                                  \
        Manager* manager = nullptr;                                                           \
    };

KETREL_SYNC_RAM(Node_PdcSyncRam)
KETREL_SYNC_RAM(Node_PendricSyncRam)
KETREL_LIBRARY_MODULE(Node_LpmMult)
KETREL_LIBRARY_MODULE(Node_PdcAccumulate)
KETREL_LIBRARY_MODULE(Node_LpmAddSub)
KETREL_LIBRARY_MODULE(Node_ParallelAdd)
KETREL_LIBRARY_MODULE(Node_Counter)
KETREL_LIBRARY_MODULE(Node_RamDP)
KETREL_LIBRARY_MODULE(Node_PdcMultAdd)
KETREL_LIBRARY_MODULE(Node_GrayCounter)
KETREL_LIBRARY_MODULE(Node_SnglFifo)
KETREL_LIBRARY_MODULE(Node_DualFifo)

#undef KETREL_SYNC_RAM
#undef KETREL_LIBRARY_MODULE
#undef KETREL_LIBRARY_MODULE_SLOTS

} // namespace Sim
