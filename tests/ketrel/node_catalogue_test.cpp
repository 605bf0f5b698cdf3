// The node catalogue: every row of node_catalogue.tsv (read here as the
// golden table) against the classes: type names of exactly eight
// characters, the class tree, the fixed answers of the node interface at
// construction, the members the constructors set up, and the two one-bit
// constants of the process.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "isolated_case.h"
#include "ketrel/sim_library_nodes.h"
#include "node_test_support.h"
#include "ostrel_test_paths.h"

using namespace node_test;

namespace {

// Read while the test program starts, before any node exists.
const bool kOneBitConstantsAtLoad = Sim::OneBitZero.get_width() == 1 && Sim::OneBitZero.low_word() == 0 &&
                                    Sim::OneBitOne.get_width() == 1 && Sim::OneBitOne.low_word() == 1;

struct Row {
    std::map<std::string, std::string> field;
    std::string Get(const std::string& name) const {
        auto found = field.find(name);
        return found == field.end() ? std::string() : found->second;
    }
};

std::vector<Row> ReadCatalogue() {
    std::ifstream in(ostrel_test::sourceDir() + "/ketrel/src/ketrel/node_catalogue.tsv");
    EXPECT_TRUE(in.good()) << "node_catalogue.tsv not found";
    std::vector<std::string> header;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') break;  // the builder's codes follow the class table
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream fields(line);
        while (std::getline(fields, cell, '\t')) cells.push_back(cell);
        if (header.empty()) {
            header = cells;
            continue;
        }
        EXPECT_EQ(cells.size(), header.size()) << line;
        Row row;
        for (size_t i = 0; i < cells.size() && i < header.size(); ++i) row.field[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// The quoted type name without its quotes.
std::string TypeText(const Row& row) {
    const std::string quoted = row.Get("type_name");
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return "(unquoted) " + quoted;
    return quoted.substr(1, quoted.size() - 2);
}

// Whether a node is of a class, by the class's name.
#define KETREL_CLASS(cls) {#cls, [](Sim::Node_Base* n) { return dynamic_cast<Sim::cls*>(n) != nullptr; }}
const std::map<std::string, std::function<bool(Sim::Node_Base*)>> kIsA{
    KETREL_CLASS(Node_DFFE_Bit),       KETREL_CLASS(Node_DFFE),          KETREL_CLASS(Node_MuxSimple),
    KETREL_CLASS(Node_MuxSmall),       KETREL_CLASS(Node_Mux2to1),       KETREL_CLASS(Node_CombOr_Sm),
    KETREL_CLASS(Node_CombOr),         KETREL_CLASS(Node_SignAdd),       KETREL_CLASS(Node_UnsnAdd_Sm),
    KETREL_CLASS(Node_UnsnAdd),        KETREL_CLASS(Node_UnsnMul),       KETREL_CLASS(Node_SignMul),
    KETREL_CLASS(Node_CombXor_Sm),     KETREL_CLASS(Node_CombXor),       KETREL_CLASS(Node_CombAnd_Sm),
    KETREL_CLASS(Node_CombAnd),        KETREL_CLASS(Node_UnsnAddSub),    KETREL_CLASS(Node_SignAddSub),
    KETREL_CLASS(Node_Selector),       KETREL_CLASS(Node_Selector_Sm),   KETREL_CLASS(Node_UnsnCmpLE),
    KETREL_CLASS(Node_SignCmpLE),      KETREL_CLASS(Node_BufTri),        KETREL_CLASS(Node_Mux_Sm),
    KETREL_CLASS(Node_Mux),            KETREL_CLASS(Node_UnsnDiv),       KETREL_CLASS(Node_SignDiv),
    KETREL_CLASS(Node_UnsnMod),        KETREL_CLASS(Node_SignMod),       KETREL_CLASS(Node_SHL),
    KETREL_CLASS(Node_SHR),            KETREL_CLASS(Node_ROL),           KETREL_CLASS(Node_ROR),
    KETREL_CLASS(Node_BufDrn),         KETREL_CLASS(Node_Decoder),       KETREL_CLASS(Node_BusMux2),
    KETREL_CLASS(Node_Latch),          KETREL_CLASS(Node_LpmCompare),    KETREL_CLASS(Node_LpmComparePiped),
    KETREL_CLASS(Node_PdcShiftTaps),   KETREL_CLASS(Node_Abs),           KETREL_CLASS(Node_MuxConc),
    KETREL_CLASS(Node_MuxPiped),       KETREL_CLASS(Node_Perimeter_In),  KETREL_CLASS(Node_Perimeter_Out),
    KETREL_CLASS(Node_Adapter),        KETREL_CLASS(Node_Downshifter),   KETREL_CLASS(Node_Constant_Sngl),
    KETREL_CLASS(Node_VEXL),           KETREL_CLASS(Node_PdcSyncRam),    KETREL_CLASS(Node_LpmMult),
    KETREL_CLASS(Node_PdcAccumulate),  KETREL_CLASS(Node_LpmAddSub),     KETREL_CLASS(Node_ParallelAdd),
    KETREL_CLASS(Node_Counter),        KETREL_CLASS(Node_RamDP),         KETREL_CLASS(Node_PdcMultAdd),
    KETREL_CLASS(Node_GrayCounter),    KETREL_CLASS(Node_SnglFifo),      KETREL_CLASS(Node_DualFifo),
    KETREL_CLASS(Node_PendricSyncRam),
};
#undef KETREL_CLASS

// A 32-bit zero without unknown bits or flags.
bool Zero32(const NUML_UINTEGER& v) { return v.get_width() == 32 && v == 0u && !v.has_unknown(); }
bool EmptyParam(const KDB::ParamValue& v) { return v.number == 0 && v.text.empty(); }

class Catalogue : public NodeTest {
protected:
    // A node of the row's class in the manager (the constant node is the
    // process's own).
    Sim::Node_Base* Make(Sim::Manager& manager, const std::string& cls) {
        if (cls == "Node_Constant_Sngl") return &Sim::Node_Constant_Sngl::Instance();
        Sim::NodeMaker maker = Sim::FindNodeMaker(cls);
        if (!maker) return nullptr;
        ParamMap none;
        return maker(manager, "n_" + cls, none.Source());
    }
};

TEST_F(Catalogue, TheTableHasEveryRowAndTheBuildTurnedItIntoTheConstants) {
    ketrel_case::Isolated([&] {
        const std::vector<Row> rows = ReadCatalogue();
        ASSERT_EQ(rows.size(), 60u);  // 48 primitive and boundary classes, 12 library modules
        ASSERT_EQ(Sim::kCatalogueRows, rows.size());
        const Sim::CatalogueRow* generated = Sim::CatalogueRows();
        int here = 0, kernel = 0, library = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(row.Get("class"));
            EXPECT_EQ(generated[i].className, row.Get("class"));
            EXPECT_EQ(generated[i].baseName, row.Get("base"));
            EXPECT_EQ(generated[i].code, row.Get("code"));
            EXPECT_EQ(*generated[i].typeName, TypeText(row));
            EXPECT_EQ(generated[i].typeName->size(), 8u);
            const std::string built = row.Get("built");
            here += built == "here";
            kernel += built == "kernel";
            library += built == "library";
            EXPECT_EQ(built == "library", row.Get("base") == "Node_VEXL");
            // A maker exists for every class but the shared constant node, which
            // the manager makes.
            const bool maker = Sim::FindNodeMaker(row.Get("class")) != nullptr;
            EXPECT_EQ(maker, row.Get("class") != "Node_Constant_Sngl");
        }
        EXPECT_EQ(here, 43);
        EXPECT_EQ(kernel, 5);
        EXPECT_EQ(library, 12);
        // The base of the library modules is never made alone.
        EXPECT_EQ(Sim::FindNodeMaker("Node_VEXL"), nullptr);
    });
}

TEST_F(Catalogue, EveryClassAnswersTheTablesFixedAnswersAtConstruction) {
    ketrel_case::Isolated([&] {
        // The library modules bind the layer's model libraries.
        Sim::SetModelLibraryDirectory(ostrel_test::buildDir() + "/vexl/bin64");
        Sim::Manager manager("catalogue");
        for (const Row& row : ReadCatalogue()) {
            const std::string cls = row.Get("class");
            SCOPED_TRACE(cls);
            Sim::Node_Base* node = Make(manager, cls);
            ASSERT_NE(node, nullptr);
            const std::string type = node->GetTypeName();
            EXPECT_EQ(type, TypeText(row));
            EXPECT_EQ(type.size(), 8u);
            EXPECT_EQ(node->IsSequential(), row.Get("sequential") == "true");
            EXPECT_EQ(node->HasAsyncInputs(), row.Get("async_inputs") == "true");
            EXPECT_EQ(node->IsOwnedByManager(), row.Get("owned_by_manager") == "true");
            // "pending" (registers) and "written" (design inputs) start false:
            // a register starts with a change pending, a design input undefined.
            const std::string noTick = row.Get("no_tick");
            EXPECT_EQ(node->NeedsNoTick(), noTick == "true") << noTick;
            const std::string keeps = row.Get("keeps_manager");
            EXPECT_EQ(node->GetManager(), keeps == "yes" ? &manager : nullptr) << keeps;
            if (cls != "Node_Constant_Sngl") {
                // A library module's clock edge reads its model's outputs, which
                // are undefined until the model is initialised: narrow ports show
                // no change.
                EXPECT_FALSE(node->ClockEdge());
                EXPECT_EQ(node->Trace() == nullptr, row.Get("trace") == "none" || cls == "Node_Adapter");
            }
            if (auto* module = dynamic_cast<Sim::Node_VEXL*>(node)) {
                EXPECT_TRUE(module->IsLibraryModule());
                EXPECT_TRUE(module->IsModelReady());
            }
            // Every class derives from its base, and no concrete class derives
            // from another one (a type name does not identify a class, and neither
            // may a cast).
            for (const auto& [other, isA] : kIsA) {
                const bool expected = other == cls || other == row.Get("base");
                EXPECT_EQ(isA(node), expected) << "as " << other;
            }
            EXPECT_NE(dynamic_cast<Sim::Node_Concurrent*>(node), nullptr);
        }
        Sim::SetModelLibraryDirectory("");
        // Made with no parameters, only the pipelined multiplexer complains: its
        // depth defaults to 0. (The library modules post the directory and the
        // file they load at level 1.)
        std::vector<std::string> problems;
        for (const std::string& m : Messages())
            if (m[0] != '1') problems.push_back(m);
        EXPECT_EQ(problems, std::vector<std::string>{"4:Pipelined lpm_mux model given invalid pipeline depth"});
    });
}

TEST_F(Catalogue, SharedTextsStaySharedAndTrailingBlanksStay) {
    ketrel_case::Isolated([&] {
        std::map<std::string, std::vector<std::string>> byText;
        for (const Row& row : ReadCatalogue()) byText[TypeText(row)].push_back(row.Get("class"));
        using V = std::vector<std::string>;
        EXPECT_EQ(byText["SELECTOR"], (V{"Node_Selector", "Node_Selector_Sm"}));
        EXPECT_EQ(byText["LPM COMP"], (V{"Node_LpmCompare", "Node_LpmComparePiped"}));
        EXPECT_EQ(byText["SYNC RAM"], (V{"Node_PdcSyncRam", "Node_PendricSyncRam"}));
        EXPECT_EQ(byText["PERIM IO"], (V{"Node_Perimeter_In", "Node_Perimeter_Out", "Node_Constant_Sngl"}));
        // Each class has a constant of its own even where the text is shared.
        EXPECT_NE(&Sim::TypeName::Node_Selector, &Sim::TypeName::Node_Selector_Sm);
        for (const char* text : {"COMB OR ", "UNSN <= ", "SIGN <= ", "BUF TRI ", "MUX     ", "MUX-    ", "DECODER ",
                                 "COUNTER ", "LPM +/- ", "SC FIFO ", "DC FIFO "})
            EXPECT_EQ(byText[text].size(), 1u) << '"' << text << '"';
        Sim::Manager manager("names");
        ParamMap none;
        EXPECT_EQ(manager.NewNode<Sim::Node_CombOr>("or", none.Source())->GetTypeName(), "COMB OR ");
        EXPECT_EQ(manager.NewNode<Sim::Node_Mux_Sm>("m", none.Source())->GetTypeName(), "MUX-    ");
        EXPECT_EQ(manager.NewNode<Sim::Node_UnsnCmpLE>("le", none.Source())->GetTypeName(), "UNSN <= ");
        // A class without a type name of its own answers "UNKNOWN!", a library
        // module too.
        struct Anonymous : Sim::Node_Concurrent {
            void CreatePorts(const ParamSource&) override {}
            bool Evaluate() override { return false; }
        };
        EXPECT_EQ(manager.NewNode<Anonymous>("anon", none.Source())->GetTypeName(), "UNKNOWN!");
        struct AnonymousModule : Sim::Node_VEXL {
            void CreatePorts(const ParamSource&) override {}
        };
        EXPECT_EQ(manager.NewNode<AnonymousModule>("module", none.Source())->GetTypeName(), "UNKNOWN!");
    });
}

TEST_F(Catalogue, ConstructorsSetUpTheirMembers) {
    ketrel_case::Isolated([&] {
        // One 32-bit zero value: the reduction gates, the pipelined multiplexer
        // and the perimeter nodes.
        EXPECT_TRUE(Zero32(Sim::Node_CombOr().Work()));
        EXPECT_TRUE(Zero32(Sim::Node_CombAnd().Work()));
        EXPECT_TRUE(Zero32(Sim::Node_CombXor().Work()));
        EXPECT_TRUE(Zero32(Sim::Node_MuxPiped().Current()));
        EXPECT_TRUE(Zero32(Sim::Node_Perimeter_In().PendingValue()));
        EXPECT_TRUE(Zero32(Sim::Node_Perimeter_Out().Value()));
        // Three empty parameter values and one 32-bit zero: the shift register.
        Sim::Node_PdcShiftTaps taps;
        EXPECT_TRUE(EmptyParam(taps.NumberOfTaps()));
        EXPECT_TRUE(EmptyParam(taps.TapDistance()));
        EXPECT_TRUE(EmptyParam(taps.TapWidth()));
        EXPECT_TRUE(Zero32(taps.LatchedInput()));
        // A node destroyed without a manager frees its members (sanitizers).
        auto* reg = new Sim::Node_DFFE();
        delete reg;
        // A library module starts with nothing bound, no records and a 32-bit
        // zero scratch value; constructing it loads nothing and posts nothing.
        Sim::Node_GrayCounter gray;
        EXPECT_EQ(gray.GetModel(), nullptr);
        EXPECT_EQ(gray.GetModelLibrary(), nullptr);
        EXPECT_FALSE(gray.IsModelReady());
        EXPECT_TRUE(gray.Clocks().empty() && gray.Inputs().empty() && gray.Outputs().empty());
        EXPECT_TRUE(gray.portsByName.empty());
        EXPECT_EQ(Messages(), std::vector<std::string>{});
    });
}

TEST(CatalogueConstants, TheOneBitConstantsExistBeforeAnyNode) {
    ketrel_case::Isolated([&] {
        EXPECT_TRUE(kOneBitConstantsAtLoad);
        EXPECT_EQ(Sim::OneBitZero.get_width(), 1);
        EXPECT_EQ(Sim::OneBitOne.get_width(), 1);
        EXPECT_TRUE(Sim::OneBitZero == 0u);
        EXPECT_TRUE(Sim::OneBitOne == 1u);
        EXPECT_FALSE(Sim::OneBitZero.has_unknown());
    });
}

} // namespace
