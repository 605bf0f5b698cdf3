// The feed-through analysis against two searches of its own answer, each run
// from every input on its own:
// - on seeded random netlist texts (adders with their carry outputs,
//   reduction gates, multiplexers and registers with asynchronous clear,
//   preset and load, whose inputs read concatenations of slices of any
//   signal, earlier or later, so that loops through gates and through
//   registers abound, some inputs left unconnected or constant), a search
//   over the netlist's own description: a cell passes a change from any
//   signal it reads to every signal it drives, a register only from what it
//   reads on "clear", "preset" and "aload"; imported through the import's
//   own entry point;
// - on the same netlists and on the checked-in netlists, a search over the
//   built simulator's connections with the node classes' answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ostrel_test_paths.h"
#include "scratch_dir.h"
#include "vexl_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string MapPath() { return ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml"; }

// A netlist as text and as the description the first search reads: its
// signals (design inputs first, then the cells' output wires), which
// signals each signal passes a change to at once, and the signals the
// design outputs read.
struct RandomNetlist {
    std::string text;
    std::vector<std::string> inputs;
    std::vector<std::vector<int>> passesTo;  // per signal
    std::vector<int> outputSources;          // -1 for a constant
};

RandomNetlist MakeNetlist(uint64_t seed, int cells) {
    std::mt19937_64 g(seed);
    auto below = [&g](int n) { return int(g() % uint64_t(n)); };
    struct Signal {
        std::string name;
        int width;
    };
    std::vector<Signal> signals;
    RandomNetlist n;
    const int inputs = 1 + below(6);
    for (int i = 0; i < inputs; ++i) {
        signals.push_back({"i" + std::to_string(i), 1 + below(4)});
        n.inputs.push_back(signals.back().name);
    }
    // The cells and the wires they drive, made before any connection so
    // that a cell may read a wire of a later cell.
    struct Cell {
        int kind;  // 0 adder, 1 reduction gate, 2 multiplexer, 3 register
        int width;
        std::vector<int> drives;
    };
    std::vector<Cell> list;
    for (int c = 0; c < cells; ++c) {
        Cell cell{below(4), 1 + below(4), {}};
        auto wire = [&](int width) {
            signals.push_back({"w" + std::to_string(signals.size()), width});
            cell.drives.push_back(int(signals.size()) - 1);
        };
        wire(cell.kind == 1 ? 1 : cell.width);
        if (cell.kind == 0 && below(2)) wire(1);  // the carry output
        list.push_back(cell);
    }
    n.passesTo.resize(signals.size());

    // A connection of `width` bits: unconnected, or a concatenation of
    // constants and slices (some inverted) of random signals; the signals
    // it reads pass to `to`.
    auto connection = [&](const std::string& port, int width, const std::vector<int>& to, double unconnected) {
        if (std::uniform_real_distribution<>(0, 1)(g) < unconnected) return std::string();
        std::vector<std::string> pieces;
        for (int left = width; left > 0;) {
            if (below(8) == 0) {
                const int k = 1 + below(left);
                pieces.push_back(std::to_string(k) + (below(2) ? "'b1" : "'b0"));
                left -= k;
                continue;
            }
            const int s = below(int(signals.size()));
            const int k = 1 + below(std::min(left, signals[s].width));
            const int low = below(signals[s].width - k + 1);
            std::string piece = (below(5) == 0 ? "~" : "") + signals[s].name;
            if (k < signals[s].width)
                piece += "[" + std::to_string(low + k - 1) + (k > 1 ? ":" + std::to_string(low) : "") + "]";
            pieces.push_back(piece);
            for (int t : to) n.passesTo[size_t(s)].push_back(t);
            left -= k;
        }
        std::string joined;
        for (const std::string& piece : pieces) joined += (joined.empty() ? "" : ", ") + piece;
        return ", ." + port + "(" + (pieces.size() == 1 ? joined : "{" + joined + "}") + ")";
    };

    std::string body;
    const std::vector<int> none;
    for (size_t c = 0; c < list.size(); ++c) {
        const Cell& cell = list[c];
        const std::string name = "c" + std::to_string(c);
        const std::string w = std::to_string(cell.width);
        const std::string out = ".dataout(" + signals[size_t(cell.drives[0])].name + ")";
        switch (cell.kind) {
        case 0:
            body += "ket_add " + name + " (" + out +
                    (cell.drives.size() > 1 ? ", .cout(" + signals[size_t(cell.drives[1])].name + ")" : "") +
                    connection("dataa", cell.width, cell.drives, 0.1) +
                    connection("datab", cell.width, cell.drives, 0.2) + connection("cin", 1, cell.drives, 0.5) +
                    ");\ndefparam " + name + ".width_a = " + w + ", " + name + ".width_b = " + w + ", " + name +
                    ".width_o = " + w + ", " + name + ".signed = 0;\n";
            break;
        case 1: {
            static const char* const gates[] = {"ket_xor", "ket_and", "ket_or"};
            const int inputsOfGate = 1 + below(5);
            body += std::string(gates[below(3)]) + " " + name + " (" + out +
                    connection("datain", inputsOfGate, cell.drives, 0) + ");\ndefparam " + name +
                    ".width_datain = " + std::to_string(inputsOfGate) + ";\n";
            break;
        }
        case 2:
            body += "ket_mux2 " + name + " (" + out + connection("dataa", cell.width, cell.drives, 0.1) +
                    connection("datab", cell.width, cell.drives, 0.1) +
                    connection("outputselect", cell.width, cell.drives, 0.2) + ");\ndefparam " + name +
                    ".array_width = " + w + ";\n";
            break;
        default:
            // Only the asynchronous controls pass a change on.
            body += "ket_dffe " + name + " (.clock(clk), " + out + connection("datain", cell.width, none, 0.1) +
                    connection("ena", cell.width, none, 0.5) + connection("adata", cell.width, none, 0.6) +
                    connection("sclr", 1, none, 0.7) + connection("sload", 1, none, 0.7) +
                    connection("clear", cell.width, cell.drives, 0.6) +
                    connection("preset", cell.width, cell.drives, 0.7) +
                    connection("aload", cell.width, cell.drives, 0.7) + ");\ndefparam " + name +
                    ".array_width = " + w + ";\n";
        }
    }
    // Outputs read a signal whole, now and then a design input or a constant.
    const int outputs = 1 + below(4);
    const int sources = int(signals.size());
    std::string assigns;
    for (int o = 0; o < outputs; ++o) {
        const std::string name = "o" + std::to_string(o);
        const int s = below(8) == 0 ? -1 : below(8) == 0 ? below(inputs) : below(sources);
        n.outputSources.push_back(s);
        const int width = s < 0 ? 1 : signals[size_t(s)].width;
        signals.push_back({name, width});
        assigns += "assign " + name + " = " + (s < 0 ? "1'b1" : signals[size_t(s)].name) + ";\n";
    }
    auto declared = [](const Signal& s) {
        return (s.width > 1 ? "[" + std::to_string(s.width - 1) + ":0] " : "") + s.name + ";\n";
    };
    // The clock, when a register reads it (else it would be a design input).
    const bool clocked = std::any_of(list.begin(), list.end(), [](const Cell& c) { return c.kind == 3; });
    std::string header = clocked ? "clk" : "", declarations = clocked ? "input clk;\n" : "", wires;
    for (size_t s = 0; s < signals.size(); ++s) {
        const bool input = s < size_t(inputs), output = s + size_t(outputs) >= signals.size();
        if (input || output) header += (header.empty() ? "" : ", ") + signals[s].name;
        if (input) declarations += "input " + declared(signals[s]);
        if (output) declarations += "output " + declared(signals[s]);
        if (!input && !output) wires += "wire " + declared(signals[s]);
    }
    n.text = "module random (" + header + ");\n" + declarations + wires + body + assigns + "endmodule\n";
    return n;
}

// Per design input, whether a path of signals that pass a change on at once
// leads from it to a signal a design output reads.
std::vector<bool> SearchDescription(const RandomNetlist& n) {
    std::vector<bool> flags;
    for (size_t i = 0; i < n.inputs.size(); ++i) {
        std::vector<bool> seen(n.passesTo.size(), false);
        std::vector<int> pending{int(i)};
        seen[i] = true;
        while (!pending.empty()) {
            const int s = pending.back();
            pending.pop_back();
            for (int t : n.passesTo[size_t(s)])
                if (!seen[size_t(t)]) {
                    seen[size_t(t)] = true;
                    pending.push_back(t);
                }
        }
        bool reaches = false;
        for (int s : n.outputSources) reaches = reaches || (s >= 0 && seen[size_t(s)]);
        flags.push_back(reaches);
    }
    return flags;
}

// Per design input in the schedule's order, whether a search from it along
// the built simulator's connections reaches a design output: into any node
// that is not sequential, into a sequential one only where it answers that
// it has an asynchronous path from the node the search comes from.
std::vector<bool> SearchSimulator(Sim::Manager& m) {
    m.Run(-1);
    const Sim::Schedule& s = *m.GetSchedule();
    std::map<Sim::Node_Base*, std::vector<Sim::Node_Base*>> readers;
    for (Sim::Node_Base* reader : s.allNodes)
        for (Sim::Port_Base* port : reader->inputPorts) {
            Sim::Port_Base* source = port->IsOutput() ? port : static_cast<Sim::Port_In*>(port)->GetSource();
            if (source && source->GetOwner()) readers[source->GetOwner()].push_back(reader);
        }
    std::vector<bool> flags;
    for (Sim::Node_Base* input : s.designInputs) {
        std::set<Sim::Node_Base*> seen{input};
        std::vector<Sim::Node_Base*> pending{input};
        bool reaches = false;
        while (!pending.empty() && !reaches) {
            Sim::Node_Base* from = pending.back();
            pending.pop_back();
            for (Sim::Node_Base* r : readers[from]) {
                if (dynamic_cast<Sim::Node_Perimeter_Out*>(r)) reaches = true;
                const bool passes = !r->IsSequential() || (r->HasAsyncInputs() && r->HasAsyncPathFrom(from));
                if (passes && seen.insert(r).second) pending.push_back(r);
            }
        }
        flags.push_back(reaches);
    }
    return flags;
}

std::vector<bool> Analyse(Sim::Manager& m) {
    Sim::FeedThroughMap result;
    m.ComputeFeedThrough(result);
    std::vector<bool> flags;
    for (const auto& [key, reaches] : result) flags.push_back(reaches);
    return flags;
}

// The import's text of the flags: "0" for an input that reaches an output
// through gates, "1" for one that does not.
std::string ImportText(const std::vector<bool>& flags) {
    std::string text;
    for (bool reaches : flags) text += std::string(text.empty() ? "" : " ") + (reaches ? "0" : "1");
    return text;
}

class FeedThrough : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    // The build sets the process's model-library directory from the
    // database.
    void TearDown() override {
        Sim::SetModelLibraryDirectory("");
        Sim::MessageList::Instance().Clear();
    }

    // Loads the database the import saved beside `netlist` and builds it,
    // with the design inputs in the parser's order.
    void Build(const std::string& netlist, Sim::Manager& m) {
        KDB::Netlist database;
        bool copied = false;
        VoParser parser(netlist, MapPath(), &database, copied);
        ASSERT_TRUE(copied);
        ASSERT_EQ(parser.Parse(), 1) << parser.GetErrorText();
        std::vector<std::string> names;
        for (int i = 0; i < parser.GetNumInputs(); ++i) names.push_back(parser.GetInputName(i));
        // The checked-in netlists hold library modules, whose nodes bind the
        // vexl layer's models.
        database.SetParam("dll_path", ostrel_test::buildDir() + "/vexl/bin64");
        ASSERT_FALSE(Sim::BuildFromDatabase(database, m));
        m.SetInputOrder(names);
    }

    const ostrel_test::ScratchDir scratch_{"ketrel_feed_through"};
    const fs::path dir_ = scratch_.path();
};

TEST_F(FeedThrough, RandomNetlistsAgreeWithSearchesFromEveryInput) {
    ketrel_case::Isolated([&] {
        size_t reaching = 0, registered = 0;
        for (uint64_t seed = 1; seed <= 150; ++seed) {
            const int cells = 2 + int(seed * 37 % 120);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(cells) + " cells");
            const RandomNetlist n = MakeNetlist(seed, cells);
            const std::string path = (dir_ / ("random" + std::to_string(seed) + ".vo")).string();
            std::ofstream(path) << n.text;
            NetlistImportRequest request{path, MapPath(), dir_.string(), "-", "-", false, true};
            NetlistImportResult result;
            ASSERT_TRUE(ImportNetlistFile(request, result)) << result.errorText << "\n" << n.text;
            const std::vector<bool> expected = SearchDescription(n);
            EXPECT_EQ(result.feedthrough, ImportText(expected)) << n.text;

            Sim::Manager m("random");
            Build(path, m);
            // The netlist is one the front end and the builder take as it is.
            for (const Sim::Message& message : Sim::MessageList::Instance().Entries())
                EXPECT_LT(message.level, Sim::kWarning) << message.text << "\n" << n.text;
            EXPECT_EQ(SearchSimulator(m), expected) << n.text;
            EXPECT_EQ(Analyse(m), expected) << n.text;
            for (bool reaches : expected) ++(reaches ? reaching : registered);
            Sim::MessageList::Instance().Clear();
        }
        // Both answers are common.
        EXPECT_GT(reaching, 100u);
        EXPECT_GT(registered, 100u);
    });
}

TEST_F(FeedThrough, CheckedInNetlistsAgreeWithASearchFromEveryInput) {
    ketrel_case::Isolated([&] {
        std::vector<fs::path> netlists{fs::path(ostrel_test::testDataDir()).parent_path() /
                                       "parser/data/parsevo_three.vo"};
        for (const auto& entry : fs::directory_iterator(fs::path(ostrel_test::testDataDir()) / "netlists"))
            if (entry.path().extension() == ".vo") netlists.push_back(entry.path());
        std::sort(netlists.begin(), netlists.end());
        ASSERT_GE(netlists.size(), 8u);
        // The ROMs of hand_memory.vo read their contents from the design folder.
        std::ofstream(dir_ / "rom.hex") << vexl_test::IhexFile({1, 2, 3, 4, 5, 6, 7, 8}, 8);
        for (const fs::path& netlist : netlists) {
            SCOPED_TRACE(netlist.filename().string());
            const fs::path copy = dir_ / netlist.filename();
            fs::copy_file(netlist, copy, fs::copy_options::overwrite_existing);
            Sim::Manager m(netlist.stem().string());
            m.designDirectory = dir_.string();
            Build(copy.string(), m);
            for (const Sim::Message& message : Sim::MessageList::Instance().Entries())
                EXPECT_LT(message.level, Sim::kWarning) << message.text;
            const std::vector<bool> searched = SearchSimulator(m);
            EXPECT_EQ(Analyse(m), searched);
            if (netlist.filename() == "parsevo_three.vo") {
                EXPECT_EQ(ImportText(searched), "1 0 0");
            }
            Sim::MessageList::Instance().Clear();
        }
    });
}

} // namespace
