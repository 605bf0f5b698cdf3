// The library-module node base: binding a model library and driving its
// model.

#include <vector>

#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"

namespace Sim {

namespace {

// Loads a model from a shared library and runs it as a simulation node through entry points looked
// up by name. The libraries come from one directory, kept here for the whole process and read
// whenever a model is loaded. LoadModel comes first, as it binds the functions and creates the
// model; then parameters and ports are declared, and InitialiseModel starts the model once. After
// that Evaluate passes changed inputs to the model, ClockEdge pulses its clocks, and both copy the
// model's outputs to the ports. If loading fails, the node keeps its ports but the calls to the
// model are skipped.
std::string& Directory() {
    static std::string directory;
    return directory;
}

// The models of destroyed nodes. The node never deletes its model through
// the library, so the model lives on with its library for the rest of the
// process; this list keeps it reachable to the end (it is never destroyed,
// so not even the process's exit frees it before the last look at memory).
std::vector<void*>& RetainedModels() {
    static auto* models = new std::vector<void*>;
    return *models;
}

// The file of a library in the model-library directory.
std::string LibraryFile(const std::string& directory, const std::string& name) {
    return directory + "/" + name + ".so";
}

// `all` stays false once one symbol is missing, so a run of calls can be checked once at the end.
// The cast trusts that the library's function has the type of `entry`.
template <class F>
void Bind(DynamicLibrary& library, const char* name, F& entry, bool& all) {
    entry = reinterpret_cast<F>(library.getSymbolAddress(name));
    all = all && entry != nullptr;
}

} // namespace

void SetModelLibraryDirectory(const std::string& directory) { Directory() = directory; }
const std::string& GetModelLibraryDirectory() { return Directory(); }

Node_VEXL::Node_VEXL() : scratch(0u, 32) {}

Node_VEXL::~Node_VEXL() {
    inputs.clear();
    outputs.clear();
    clocks.clear();
    // The records are released with the node, but the model pointer moves to the retained list. A
    // node whose loading failed has none to keep.
    if (model) RetainedModels().push_back(model);
    model = nullptr;
}

// Dropping the library instance as well as the model makes later tests of the instance see a
// library that isn't loaded.
void Node_VEXL::MarkFailed() {
    model = nullptr;
    if (modelLibrary) modelLibrary->setLibraryInstance(nullptr);
}

// Opens the supporting libraries before the model library, which may depend on them, and keeps
// them all in members. A failure is posted as a message and leaves the node without a model.
void Node_VEXL::LoadModel(const std::string& libraryName) {
    const std::string directory = GetModelLibraryDirectory();
    const std::string modelFile = LibraryFile(directory, libraryName);
    PostMessage(kTrace, "DLL PATH = " + directory);
    PostMessage(kTrace, "LOADING DLL: " + modelFile);

    model = nullptr;
    stlLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "vast_stl"), true);
    utilLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "tarv_util"), true);
    xmlLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "vast_xml_parser"), true);
    infoLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "vast_info"), true);
    intLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "numl_int"), true);
    baseLibrary = std::make_unique<DynamicLibrary>(LibraryFile(directory, "vexl_base"), true);
    modelLibrary = std::make_unique<DynamicLibrary>(modelFile, true);

    // tarv_util and numl_int are not checked: a model library that needs
    // them does not load, and is reported itself.
    struct Required {
        DynamicLibrary* library;
        const char* tag;
    };
    const Required required[] = {
        {baseLibrary.get(), "(VEXL req BASE)"}, {modelLibrary.get(), " (Function Model)"},
        {stlLibrary.get(), "(VEXL req STL)"},   {xmlLibrary.get(), "(VEXL req XML)"},
        {infoLibrary.get(), "(VEXL req VAST)"},
    };
    // The names are gathered first, so one message lists every library that is missing.
    std::string missing;
    for (const Required& r : required)
        if (!r.library->getLibraryInstance()) missing += r.library->getFileName() + r.tag;
    if (!missing.empty()) {
        PostMessage(kFatal, "Unable to load DLL: " + missing + "dll_path: " + directory);
        MarkFailed();
    }

    // MarkFailed has cleared the instance if any required library was missing, so nothing is bound
    // then, even if the model library itself was loaded.
    bool all = modelLibrary->getLibraryInstance() != nullptr;
    if (all) {
        DynamicLibrary& lib = *modelLibrary;
        Bind(lib, "vexl_create_model", createModel, all);
        Bind(lib, "vexl_init_model", initModel, all);
        Bind(lib, "vexl_delete_model", deleteModel, all);
        Bind(lib, "vexl_add_string_parameter_information", addStringParameter, all);
        Bind(lib, "vexl_add_integer_parameter_information", addIntegerParameter, all);
        Bind(lib, "vexl_add_port_information", addPortInformation, all);
        Bind(lib, "vexl_get_port_value_as_numl_int", getPortValueNuml, all);
        Bind(lib, "vexl_set_port_value_by_numl_int", setPortValueNuml, all);
        Bind(lib, "vexl_get_port_value", getPortValue, all);
        Bind(lib, "vexl_set_port_value", setPortValue, all);
        Bind(lib, "vexl_evaluate_model", evaluateModel, all);
    }
    if (all && modelLibrary->getLibraryInstance()) {
        model = createModel();
    } else {
        PostMessage(kFatal, "Unable to link to DLL model: " + modelFile);
        MarkFailed();
    }
    // This is reached after a failed link too, where the model is still null, as well as when
    // createModel returns null.
    if (!model) {
        PostMessage(kFatal, "DLL failed to create a model: " + modelFile);
        MarkFailed();
    }
}

void Node_VEXL::AddStringParameter(const std::string& name, const std::string& value) {
    if (IsModelReady()) addStringParameter(model, name.c_str(), value.c_str());
}

void Node_VEXL::AddIntegerParameter(const std::string& name, int32_t value) {
    if (IsModelReady()) addIntegerParameter(model, name.c_str(), value);
}

Node_VEXL::ClockRecord* Node_VEXL::AddClockPort(const std::string& name) {
    // Each record has its own allocation, so the returned pointer stays valid when the vector
    // grows. The node owns the record, and the caller must not delete it.
    clocks.push_back(std::make_unique<ClockRecord>(ClockRecord{this, name}));
    if (IsModelReady()) addPortInformation(model, name.c_str(), 1, 1);
    return clocks.back().get();
}

Node_VEXL::InputRecord* Node_VEXL::AddInputPort(const std::string& name, int width, int unconnected) {
    inputs.push_back(std::make_unique<InputRecord>(InputRecord{this, name, nullptr, NUML_UINTEGER(0u, width)}));
    InputRecord* record = inputs.back().get();
    if (IsModelReady()) addPortInformation(model, name.c_str(), 0, width);
    // The port is added whether or not a model was loaded, so the node can still be connected.
    record->port = AddPort(NewInputPort(name, width, unconnected));
    return record;
}

Node_VEXL::OutputRecord* Node_VEXL::AddOutputPort(const std::string& name, int width) {
    outputs.push_back(std::make_unique<OutputRecord>(OutputRecord{this, name, nullptr}));
    OutputRecord* record = outputs.back().get();
    if (IsModelReady()) addPortInformation(model, name.c_str(), 1, width);
    record->port = AddPort(NewOutputPort(name, width));
    return record;
}

// Declares an existing port to the model without making an input record, so Evaluate doesn't send
// its value. A null port is ignored.
void Node_VEXL::DeclareConnectedInput(Port_Base* inputPort) {
    if (inputPort && IsModelReady()) addPortInformation(model, inputPort->GetName().c_str(), 1, inputPort->GetWidth());
}

void Node_VEXL::InitialiseModel() {
    // A manager registers its nodes again whenever it makes a new schedule;
    // initialising again would reset the model's state in mid-simulation.
    if (initialised || !IsModelReady()) return;
    initialised = true;
    initModel(model);
}

// Needs a loaded model, which both callers check. Every output is visited even after one has
// changed; a null value from the model leaves its port as it was.
bool Node_VEXL::PullOutputs() {
    bool changed = false;
    for (const std::unique_ptr<OutputRecord>& out : outputs) {
        const NUML_UINTEGER* value = getPortValueNuml(model, out->name.c_str());
        if (value && out->port && out->port->SetValue(*value)) changed = true;
    }
    return changed;
}

bool Node_VEXL::Evaluate() {
    if (!IsModelReady()) return false;
    for (const std::unique_ptr<InputRecord>& in : inputs) {
        if (!in->port) continue;
        const NUML_UINTEGER& value = in->port->GetValue();
        // Only inputs that differ from the value last sent are passed on. That value starts as
        // zero, so an input that is zero from the start isn't sent until it changes.
        if (value == in->lastSent) continue;
        in->lastSent = value;
        // The model gets the address of the node's own copy, so the copy must be updated before
        // this call.
        setPortValueNuml(model, in->name.c_str(), &in->lastSent);
    }
    evaluateModel(model);
    return PullOutputs();
}

bool Node_VEXL::ClockEdge() {
    if (!IsModelReady()) return false;
    // All clocks rise together before the model is evaluated, so it sees one common edge. They
    // then fall together, which prepares the next rise, and the outputs are read only after that.
    // The data inputs are those sent by the last Evaluate.
    for (const std::unique_ptr<ClockRecord>& clock : clocks) setPortValueNuml(model, clock->name.c_str(), &OneBitOne);
    evaluateModel(model);
    for (const std::unique_ptr<ClockRecord>& clock : clocks) setPortValueNuml(model, clock->name.c_str(), &OneBitZero);
    evaluateModel(model);
    return PullOutputs();
}

std::unique_ptr<std::string> Node_VEXL::Trace() {
    auto text = std::make_unique<std::string>("VEXL |In ");
    // Shows the values last sent to the model, which can differ from those now at the ports. The
    // outputs below are likewise read from the model itself.
    for (const std::unique_ptr<InputRecord>& in : inputs) *text += " " + in->name + " = " + in->lastSent.to_hex_string();
    *text += " |Out ";
    if (IsModelReady()) {
        for (const std::unique_ptr<OutputRecord>& out : outputs) {
            const NUML_UINTEGER* value = getPortValueNuml(model, out->name.c_str());
            if (!value) continue;
            const NUML_UINTEGER copy(*value);
            *text += " " + out->name + " = " + copy.to_hex_string();
        }
    }
    return text;
}

} // namespace Sim
