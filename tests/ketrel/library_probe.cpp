// A program that binds library-module nodes over one tree of model
// libraries, in a process of its own: no earlier load of another tree can
// stand in for a file missing from this one (the loader resolves a library's
// dependencies by name among the libraries a process has already loaded).
//
//   ketrel_library_probe <report file> <model-library directory> <class>...
//
// Makes one node of each class (without parameters) and writes to the report
// file, per node, "<class> ports <count> ready <0|1>", then every message
// posted as "message <level>:<text>". Standard output carries what the loader
// prints.

#include <fstream>
#include <iostream>

#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"

namespace {
bool NoParameters(void*, const char*, KDB::ParamValue*) { return false; }
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ketrel_library_probe <report file> <directory> <class>...\n";
        return 2;
    }
    std::ofstream report(argv[1]);
    Sim::SetModelLibraryDirectory(argv[2]);
    Sim::Manager manager("probe");
    for (int k = 3; k < argc; ++k) {
        Sim::NodeMaker maker = Sim::FindNodeMaker(argv[k]);
        auto* node = maker ? dynamic_cast<Sim::Node_VEXL*>(maker(manager, argv[k], ParamSource(&NoParameters, nullptr)))
                           : nullptr;
        if (!node) {
            std::cerr << "not a library-module class: " << argv[k] << "\n";
            return 3;
        }
        report << argv[k] << " ports " << node->portsByName.size() << " ready " << node->IsModelReady() << "\n";
    }
    for (const Sim::Message& m : Sim::MessageList::Instance().Take()) report << "message " << m.level << ":" << m.text << "\n";
    return report ? 0 : 4;
}
