// The project's cell-name map (data/ketrel/KetrelCMap.xml, read from the build
// tree) against the simulator: one module per operator code of the builder's
// code table, and for each module exactly the parameters and ports that the
// node classes of its code read and make. The primitive classes are asked
// directly (a node made through the catalogue's maker with a parameter source
// that records every name asked); the library-module classes are taken from
// their checked-in table (library_modules.tsv), since their ports depend on
// the model library and its device family.

#include <gtest/gtest.h>
#include "isolated_case.h"


#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ketrel/build_codes.h"
#include "ketrel/cell_map.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"
#include "ostrel_test_paths.h"

namespace {

using Names = std::set<std::string>;

// What a module of the map must hold.
struct Expected {
    Names params, inputs, outputs, clocks;
    std::string moduleName;  // fixed for library modules, else empty
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

// The rows of one section of a checked-in table ("" = the rows before the
// first section), header row left out.
std::vector<std::vector<std::string>> Section(const std::string& file, const std::string& name) {
    std::ifstream in(ostrel_test::sourceDir() + "/ketrel/src/ketrel/" + file);
    EXPECT_TRUE(in) << file;
    std::vector<std::vector<std::string>> rows;
    std::string section, line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.size() - 2);
            header = true;
            continue;
        }
        if (section != name || line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        rows.push_back(Split(line, '\t'));
    }
    return rows;
}

Names* recording = nullptr;
bool Record(void*, const char* name, KDB::ParamValue*) {
    if (name) recording->insert(name);
    return false;
}

std::map<int, Expected> ExpectedModules() {
    std::map<std::string, std::vector<std::string>> catalogue;  // by class
    for (auto& row : Section("node_catalogue.tsv", "")) catalogue[row[0]] = row;
    std::map<std::string, std::string> libraries;  // class -> model library
    for (auto& row : Section("library_modules.tsv", "modules")) libraries[row[0]] = row[1];
    const auto params = Section("library_modules.tsv", "parameters");
    const auto ports = Section("library_modules.tsv", "ports");
    auto hasClass = [](const std::string& list, const std::string& cls) {
        for (const std::string& c : Split(list, ','))
            if (c == cls) return true;
        return false;
    };

    std::map<int, Expected> expected;
    for (const Sim::build::CodeRow& row : Sim::build::kCodeRows) {
        Expected& e = expected[row.code];
        if (row.parameter) e.params.insert(row.parameter);
        const std::string cls = row.className;
        if (libraries.count(cls)) {
            e.moduleName = libraries[cls].substr(std::string("vexl_").size());
            for (auto& p : params)
                if (hasClass(p[0], cls)) e.params.insert(p[1]);
            for (auto& p : ports) {
                if (!hasClass(p[0], cls)) continue;
                (p[2] == "clock" ? e.clocks : p[2] == "in" ? e.inputs : e.outputs).insert(p[1]);
            }
            continue;
        }
        Sim::Manager manager("map");
        Names asked;
        recording = &asked;
        Sim::Node_Base* node = Sim::FindNodeMaker(cls)(manager, "n", Sim::ParamSource(&Record, static_cast<void*>(nullptr)));
        recording = nullptr;
        e.params.insert(asked.begin(), asked.end());
        Names inputs;
        for (Sim::Port_Base* port : node->inputPorts) inputs.insert(port->GetName());
        for (const auto& [name, port] : node->portsByName) (inputs.count(name) ? e.inputs : e.outputs).insert(name);
        EXPECT_EQ(catalogue.count(cls), 1u) << cls;
        if (catalogue[cls].size() > 9 && catalogue[cls][9] == "own") e.clocks.insert("clock");
    }
    Sim::MessageList::Instance().Clear();
    return expected;
}

TEST(ProjectMap, OneModulePerCodeWithTheNamesItsNodesRead) {
    ketrel_case::Isolated([&] {
        Sim::MessageList::Instance().Clear();
        XmlMapSmc map(ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml");
        ASSERT_EQ(map.Read(), 1);
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());

        const std::map<int, Expected> expected = ExpectedModules();
        std::map<int, LibModule*> byCode;
        for (const auto& [name, module] : map.Modules()) {
            EXPECT_EQ(byCode.count(module->type_code), 0u) << "two modules of code " << module->type_code;
            byCode[module->type_code] = module.get();
        }
        std::set<int> codes, mapped;
        for (const auto& [code, e] : expected) codes.insert(code);
        for (const auto& [code, m] : byCode) mapped.insert(code);
        EXPECT_EQ(mapped, codes);

        for (const auto& [code, e] : expected) {
            SCOPED_TRACE("operator code " + std::to_string(code));
            LibModule* m = byCode.count(code) ? byCode[code] : nullptr;
            ASSERT_NE(m, nullptr);
            if (!e.moduleName.empty()) {
                EXPECT_EQ(m->GetName(), e.moduleName);
            }
            Names params, inputs, outputs, clocks;
            for (const auto& [netlistName, simulatorName] : m->ParameterNames()) {
                params.insert(simulatorName);
                EXPECT_FALSE(netlistName.empty());
            }
            for (const LibPort& p : m->InputPorts()) {
                (p.isClock ? clocks : inputs).insert(p.simulatorName);
                // Every netlist name leads to its simulator name.
                EXPECT_EQ(m->GetInputPortName(p.netlistName), p.simulatorName);
                EXPECT_EQ(m->IsClockPort(p.netlistName), p.isClock);
            }
            for (const LibPort& p : m->OutputPorts()) {
                outputs.insert(p.simulatorName);
                EXPECT_EQ(m->GetOutputPortName(p.netlistName), p.simulatorName);
            }
            EXPECT_EQ(params, e.params);
            EXPECT_EQ(inputs, e.inputs);
            EXPECT_EQ(outputs, e.outputs);
            EXPECT_EQ(clocks, e.clocks);
        }
    });
}

} // namespace
