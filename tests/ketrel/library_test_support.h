#pragma once
// Helpers of the library-module node tests: the layer's model libraries
// (<build>/vexl/bin64) as the model-library directory, the journal of a
// node's model, the golden tables (library_modules.tsv read on its own, not
// through the generated code), and copies of the layer's tree.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ketrel/sim_library_nodes.h"
#include "node_test_support.h"

namespace library_test {

// <build>/vexl/bin64.
std::string VexlBin();

// The journal of the node's model, one line per call; empty without a
// model.
std::vector<std::string> Journal(Sim::Node_VEXL& node);
// The lines added since the journal had `from` lines.
std::vector<std::string> JournalSince(Sim::Node_VEXL& node, size_t from);
// The journal lines that begin with `prefix`.
std::vector<std::string> Lines(const std::vector<std::string>& journal, const std::string& prefix);

// The messages of level 2 (warning) and above posted so far, as
// "level:text", emptying the list.
std::vector<std::string> Problems();

// One row of the golden parameter table.
struct GoldenParam {
    std::set<std::string> classes;
    std::string name;
    bool isInteger = false;
    uint32_t defaultNumber = 0;
    std::string defaultText;
    std::string modelName;
    bool hasNewerDefault = false;
    std::string newerDefault;
    std::string role;  // "-", "family", "not_newer", "read_only"
};
struct GoldenPort {
    std::set<std::string> classes;
    std::string name;
    std::string direction;  // "clock", "in", "out"
    std::string width;
    std::string unconnected;
    std::string condition;
};
struct GoldenTable {
    std::map<std::string, std::string> modelLibrary;  // by class
    std::vector<std::string> classes;                 // in table order
    std::vector<GoldenParam> params;
    std::vector<GoldenPort> ports;
    std::vector<std::pair<std::string, std::string>> families;  // class, name
};
const GoldenTable& Golden();
std::vector<const GoldenParam*> ParamsOf(const std::string& cls);
std::vector<const GoldenPort*> PortsOf(const std::string& cls);

// A node of a library-module class made by its catalogue maker in the
// manager, under the name.
Sim::Node_VEXL* MakeNode(Sim::Manager& manager, const std::string& cls, node_test::ParamMap& params,
                         const std::string& name = "module");

// A fixture whose model-library directory is the layer's tree.
class LibraryTest : public node_test::NodeTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A copy of the layer's tree in `to` without the library `missing` and,
// when `replacement` is given, with the model library `replaced` taken from
// that file.
void CopyTree(const std::string& to, const std::string& missing, const std::string& replaced = "",
              const std::string& replacement = "");

} // namespace library_test
