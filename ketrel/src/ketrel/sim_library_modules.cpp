// The twelve library-module classes: each configures itself from its
// class's table (library_modules.tsv): the parameters preset, read through the
// parameter source and passed to the model, and the ports declared. The
// synchronous RAMs also fill in their word counts and look up their
// initialisation file.

#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "ketrel/kdb_param.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_model_support.h"

namespace Sim {

using namespace library;

namespace {

namespace fs = std::filesystem;

// One parameter while a node configures itself: its row and its value,
// preset to the row's default.
struct Record {
    const ParamRow* row;
    KDB::ParamValue value;
};

struct Family {
    bool vGeneration = false;
    bool tenthGeneration = false;
    bool newer = false;
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(other[i])) return false;
    }
    return true;
}

Family Classify(const std::string& family) {
    Family f;
    for (const FamilyRow& row : kFamilies) {
        if (!EqualsIgnoringCase(family, row.name)) continue;
        switch (row.familyClass) {
        case FamilyClass::VGeneration:
            f.vGeneration = true;
            break;
        case FamilyClass::TenthGeneration:
            f.tenthGeneration = true;
            break;
        case FamilyClass::Newer:
            f.newer = true;
            break;
        }
    }
    // Every V-generation family is a newer family too.
    f.newer = f.newer || f.vGeneration;
    return f;
}

std::vector<Record> Preset(const ClassTable& table) {
    std::vector<Record> records;
    records.reserve(table.paramCount);
    for (size_t k = 0; k < table.paramCount; ++k) {
        const ParamRow& row = table.params[k];
        Record r{&row, KDB::ParamValue(row.defaultNumber)};
        r.value.text = row.defaultText;
        records.push_back(std::move(r));
    }
    return records;
}

void Read(Record& record, const ParamSource& source) { source.Invoke(record.row->name, &record.value); }

Record* Find(std::vector<Record>& records, const std::string& name) {
    for (Record& r : records)
        if (name == r.row->name) return &r;
    return nullptr;
}

bool Exists(Condition condition, const Family& family) {
    switch (condition) {
    case Condition::Always:
        return true;
    case Condition::Newer:
        return family.newer;
    case Condition::NotNewer:
        return !family.newer;
    case Condition::VOrTenth:
        return family.vGeneration || family.tenthGeneration;
    }
    return false;
}

// A port's width from its expression: a number, or the product of the
// numbers of the parameters it names. A factor below 1, or a width above the
// widest port a node builds, is reported at level 4 naming the node and the
// parameter (or the product) and gives 1.
int32_t PortWidth(const Node_Base& node, std::vector<Record>& records, const std::string& expression) {
    int64_t width = 1;
    size_t at = 0;
    while (at <= expression.size()) {
        const size_t star = expression.find('*', at);
        const std::string term = expression.substr(at, star == std::string::npos ? std::string::npos : star - at);
        int64_t factor = 0;
        if (!term.empty() && term.find_first_not_of("0123456789") == std::string::npos) {
            factor = std::stoll(term);
        } else if (Record* r = Find(records, term)) {
            factor = int32_t(r->value.number);
        } else {
            PostMessage(kInternal, "Node '" + node.GetName() + "': port width '" + expression +
                                       "' names no parameter of the node; the port is built 1 bit wide.");
            return 1;
        }
        if (factor < 1) return models::CheckWidth(node, term, factor);
        // Saturates long before it could overflow: anything this large is
        // reported anyway.
        width = width > (int64_t(1) << 40) ? width : width * factor;
        if (star == std::string::npos) break;
        at = star + 1;
    }
    return models::CheckWidth(node, expression, width);
}

// Passes every parameter that the family lets through, in table order:
// integers by number, texts by ToString (the initialisation file by its
// resolved path).
void Pass(Node_VEXL& node, const std::vector<Record>& records, const Family& family, const Record* initFile = nullptr,
          const std::string& initPath = std::string()) {
    for (const Record& r : records) {
        if (r.row->role == Role::ReadOnly || (r.row->role == Role::NotNewer && family.newer)) continue;
        if (r.row->kind == Kind::Integer)
            node.AddIntegerParameter(r.row->modelName, int32_t(r.value.number));
        else
            node.AddStringParameter(r.row->modelName, &r == initFile ? initPath : r.value.ToString());
    }
}

void DeclarePorts(Node_VEXL& node, const ClassTable& table, std::vector<Record>& records, const Family& family) {
    for (size_t k = 0; k < table.portCount; ++k) {
        const PortRow& port = table.ports[k];
        if (!Exists(port.condition, family)) continue;
        switch (port.direction) {
        case Direction::Clock:
            node.AddClockPort(port.name);
            break;
        case Direction::Input:
            node.AddInputPort(port.name, PortWidth(node, records, port.width), port.unconnected);
            break;
        case Direction::Output:
            node.AddOutputPort(port.name, PortWidth(node, records, port.width));
            break;
        }
    }
}

// "numwords" 0 (with an empty text) becomes 2 to the power "widthad". An
// address width outside 0 .. 30 has no such word count: it is reported and
// 0 words are passed, which the model rejects.
void FillWordCount(const Node_Base& node, std::vector<Record>& records, const char* numwords, const char* widthad) {
    Record* words = Find(records, numwords);
    Record* address = Find(records, widthad);
    if (!words || !address || !(words->value == KDB::ParamValue(0u))) return;
    const int32_t bits = int32_t(address->value.number);
    if (bits < 0 || bits > 30) {
        PostMessage(kFatal, "Node '" + node.GetName() + "': parameter '" + widthad + "' is " + std::to_string(bits) +
                                ", so 2 to that power is no word count; '" + numwords + "' is passed as 0.");
        words->value = 0u;
        return;
    }
    words->value = 1u << bits;
}

// A file that opens for reading (a directory does not count).
bool Opens(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return false;
    std::ifstream file(path);
    return file.is_open();
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// The initialisation file's path: looked up in the manager's memory-file
// directory (its design directory when that is empty), then taken as given.
// Posts the duplicate warning when the file found in the directory also
// opens, as another file, under its own name.
std::string ResolveInitFile(const std::string& file, Manager* manager, bool& found) {
    found = false;
    if (manager) {
        const std::string directory =
            !manager->memoryFileDirectory.empty() ? manager->memoryFileDirectory : manager->designDirectory;
        if (!directory.empty()) {
            std::vector<fs::path> candidates;
            // "." joined to a relative directory, then the directory itself;
            // an absolute directory is tried only as it is.
            if (fs::path(directory).is_relative()) candidates.push_back(fs::path(".") / directory / file);
            candidates.push_back(fs::path(directory) / file);
            for (const fs::path& candidate : candidates) {
                if (!Opens(candidate)) continue;
                found = true;
                if (Opens(file) && !SameFile(candidate, file))
                    PostMessage(kWarning, "Using ROM initialization file '" + file +
                                              "', located in the import directory - but detected a duplicate in the "
                                              "model (base) directory, which will be ignored. ");
                return candidate.string();
            }
        }
    }
    found = Opens(file);
    return file;
}

const ClassTable* TableOrReport(const Node_Base& node, const char* className) {
    const ClassTable* table = FindLibraryTable(className);
    if (!table) PostMessage(kInternal, "No parameter table for the library-module class " + std::string(className) +
                                           " of node '" + node.GetName() + "'.");
    return table;
}

} // namespace

const ClassTable* FindLibraryTable(const std::string& className) {
    for (const ClassTable& table : kClasses)
        if (className == table.className) return &table;
    return nullptr;
}

void ConfigureLibraryModule(Node_VEXL& node, const ClassTable& table, const ParamSource& source) {
    node.LoadModel(table.modelLibrary);
    if (!node.IsModelReady()) return;
    std::vector<Record> records = Preset(table);
    Family family;
    for (Record& r : records) {
        if (r.row->role != Role::Family) continue;
        Read(r, source);
        family = Classify(r.value.ToString());
    }
    if (family.newer) {
        for (Record& r : records)
            if (r.row->newerDefault) r.value = KDB::ParamValue(r.row->newerDefault);
    }
    for (Record& r : records)
        if (r.row->role != Role::Family) Read(r, source);
    Pass(node, records, family);
    DeclarePorts(node, table, records, family);
}

void ConfigureSyncRam(Node_VEXL& node, const ClassTable& table, Manager* manager, const ParamSource& source) {
    std::vector<Record> records = Preset(table);
    for (Record& r : records) Read(r, source);
    FillWordCount(node, records, "numwords_a", "widthad_a");
    FillWordCount(node, records, "numwords_b", "widthad_b");

    const Record* mode = Find(records, "operation_mode");
    const Record* init = Find(records, "init_file");
    const bool rom = mode && EqualsIgnoringCase(mode->value.ToString(), "ROM");
    const std::string file = init ? init->value.ToString() : std::string("UNUSED");
    const bool given = !EqualsIgnoringCase(file, "UNUSED");
    std::string path;
    bool found = false;
    if (given) path = ResolveInitFile(file, manager, found);
    if (rom && !given)
        PostMessage(kFatal, "Design contains an uninitialized ROM. Initialization files must be provided for all ROMs "
                            "for the design to simulate correctly");
    else if (rom && !found)
        PostMessage(kFatal, "Could not find ROM initialization file '" + file +
                                "'. Initialization files should be in the design import directory for the design to "
                                "simulate correctly.");
    else if (given && !found)
        PostMessage(kWarning, "Could not find RAM initialization file '" + file + "'.");

    node.LoadModel(table.modelLibrary);
    if (!node.IsModelReady()) return;
    Pass(node, records, Family{}, init, path);
    DeclarePorts(node, table, records, Family{});
}

#define KETREL_CONFIGURE(cls)                                                          \
    void cls::CreatePorts(const ParamSource& source) {                                 \
        if (const ClassTable* table = TableOrReport(*this, #cls))                      \
            ConfigureLibraryModule(*this, *table, source);                             \
    }
#define KETREL_CONFIGURE_RAM(cls)                                                      \
    void cls::CreatePorts(const ParamSource& source) {                                 \
        if (const ClassTable* table = TableOrReport(*this, #cls))                      \
            ConfigureSyncRam(*this, *table, manager, source);                          \
    }

KETREL_CONFIGURE_RAM(Node_PdcSyncRam)
KETREL_CONFIGURE_RAM(Node_PendricSyncRam)
KETREL_CONFIGURE(Node_LpmMult)
KETREL_CONFIGURE(Node_PdcAccumulate)
KETREL_CONFIGURE(Node_LpmAddSub)
KETREL_CONFIGURE(Node_ParallelAdd)
KETREL_CONFIGURE(Node_Counter)
KETREL_CONFIGURE(Node_RamDP)
KETREL_CONFIGURE(Node_PdcMultAdd)
KETREL_CONFIGURE(Node_GrayCounter)
KETREL_CONFIGURE(Node_SnglFifo)
KETREL_CONFIGURE(Node_DualFifo)

#undef KETREL_CONFIGURE
#undef KETREL_CONFIGURE_RAM

} // namespace Sim
