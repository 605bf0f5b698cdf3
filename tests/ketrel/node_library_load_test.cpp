// Binding model libraries: trees of the layer's libraries made at run time
// (a copy with one file removed or replaced by a failure variant), loaded by
// a program of their own (ketrel_library_probe) so that this process's
// earlier loads cannot stand in for a missing file. The messages of every load, the lines the loader prints on
// standard output, and what a node that failed to bind does (and does not do).

#include <filesystem>
#include <fstream>

#include "isolated_case.h"
#include "library_test_support.h"
#include "ostrel_test_paths.h"
#include "vexl_test_support.h"

using namespace library_test;
using node_test::ParamMap;

namespace {

// Replaces every "$D" in the text by the directory.
std::string WithDir(std::string text, const std::string& dir) {
    for (size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D", at + dir.size()))
        text.replace(at, 2, dir);
    return text;
}

struct ProbeResult {
    int status = -1;
    std::string standardOutput;
    std::vector<std::string> report;
};

// Makes one node of each class over the tree `dir` in the probe program:
// every message posted, and per node its port count and whether its model is
// ready.
ProbeResult Load(const std::string& dir, const std::vector<std::string>& classes) {
    const std::string reportFile = dir + "/report.txt";
    std::string command = "'" + ostrel_test::buildDir() + "/bin/ketrel_library_probe' '" + reportFile + "' '" + dir + "'";
    for (const std::string& cls : classes) command += " " + cls;
    ProbeResult r;
    r.standardOutput = vexl_test::Run(command, r.status);
    std::ifstream in(reportFile);
    std::string line;
    while (std::getline(in, line)) r.report.push_back(line);
    return r;
}

std::vector<std::string> Expected(const std::vector<std::string>& lines, const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(WithDir(line, dir));
    return out;
}

struct TreeCase {
    const char* title;
    const char* missing;  // a library left out of the copy, or ""
    const char* variant;  // a failure variant of vexl_lpm_mult, or ""
    std::vector<std::string> classes;
    std::vector<std::string> report;  // "$D" stands for the tree's directory
    const char* standardOutput;
};

const char* const kLinkFail = "message 4:Unable to link to DLL model: $D/vexl_lpm_mult.so";
const char* const kCreateFail = "message 4:DLL failed to create a model: $D/vexl_lpm_mult.so";

const std::vector<TreeCase>& TreeCases() {
    static const std::vector<TreeCase> cases = {
        {"complete tree",
         "",
         "",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 6 ready 1", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so"},
         ""},
        {"model library missing",
         "vexl_lpm_mult",
         "",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 0 ready 0", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so",
          "message 4:Unable to load DLL: $D/vexl_lpm_mult.so (Function Model)dll_path: $D", kLinkFail, kCreateFail},
         "Couldn't load library '$D/vexl_lpm_mult.so'\n"},
        {"vexl_base missing: the model library, which needs it, follows it in the list",
         "vexl_base",
         "",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 0 ready 0", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so",
          "message 4:Unable to load DLL: $D/vexl_base.so(VEXL req BASE)$D/vexl_lpm_mult.so (Function Model)dll_path: $D",
          kLinkFail, kCreateFail},
         "Couldn't load library '$D/vexl_base.so'\nCouldn't load library '$D/vexl_lpm_mult.so'\n"},
        {"vast_stl missing: listed after the model library",
         "vast_stl",
         "",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 0 ready 0", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so",
          "message 4:Unable to load DLL: $D/vexl_lpm_mult.so (Function Model)$D/vast_stl.so(VEXL req STL)dll_path: $D",
          kLinkFail, kCreateFail},
         "Couldn't load library '$D/vast_stl.so'\nCouldn't load library '$D/vexl_lpm_mult.so'\n"},
        {"tarv_util missing: never named; only the RAM, which needs it, fails",
         "tarv_util",
         "",
         {"Node_Counter", "Node_PdcSyncRam"},
         {"Node_Counter ports 14 ready 1", "Node_PdcSyncRam ports 0 ready 0", "message 1:DLL PATH = $D",
          "message 1:LOADING DLL: $D/vexl_lpm_counter.so", "message 1:DLL PATH = $D",
          "message 1:LOADING DLL: $D/vexl_pdcsyncram.so",
          "message 4:Unable to load DLL: $D/vexl_pdcsyncram.so (Function Model)dll_path: $D",
          "message 4:Unable to link to DLL model: $D/vexl_pdcsyncram.so",
          "message 4:DLL failed to create a model: $D/vexl_pdcsyncram.so"},
         "Couldn't load library '$D/tarv_util.so'\nCouldn't load library '$D/tarv_util.so'\n"
         "Couldn't load library '$D/vexl_pdcsyncram.so'\n"},
        {"numl_int missing: never named; every model library fails",
         "numl_int",
         "",
         {"Node_GrayCounter"},
         {"Node_GrayCounter ports 0 ready 0", "message 1:DLL PATH = $D",
          "message 1:LOADING DLL: $D/vexl_p_graycounter.so",
          "message 4:Unable to load DLL: $D/vexl_p_graycounter.so (Function Model)dll_path: $D",
          "message 4:Unable to link to DLL model: $D/vexl_p_graycounter.so",
          "message 4:DLL failed to create a model: $D/vexl_p_graycounter.so"},
         "Couldn't load library '$D/numl_int.so'\nCouldn't load library '$D/vexl_p_graycounter.so'\n"},
        {"the variant without vexl_delete_model is not used",
         "",
         "no_delete",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 0 ready 0", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so",
          kLinkFail, kCreateFail},
         ""},
        {"the variant whose create answers null",
         "",
         "null_create",
         {"Node_LpmMult"},
         {"Node_LpmMult ports 0 ready 0", "message 1:DLL PATH = $D", "message 1:LOADING DLL: $D/vexl_lpm_mult.so",
          kCreateFail},
         ""},
    };
    return cases;
}

class LibraryLoading : public LibraryTest {};

TEST_F(LibraryLoading, EachTreeGivesTheMessagesOfTheFailureTableInOrder) {
    ketrel_case::Isolated([&] {
        for (const TreeCase& c : TreeCases()) {
            SCOPED_TRACE(c.title);
            vexl_test::TempDir dir("ketrel_tree");
            const std::string variant =
                *c.variant ? ostrel_test::buildDir() + "/vexl_variants/" + c.variant + "/vexl_lpm_mult.so" : "";
            CopyTree(dir.path(), c.missing, *c.variant ? "vexl_lpm_mult" : "", variant);
            const ProbeResult r = Load(dir.path(), c.classes);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.report, Expected(c.report, dir.path()));
            EXPECT_EQ(r.standardOutput, WithDir(c.standardOutput, dir.path()));
        }
    });
}

TEST_F(LibraryLoading, AFailedNodeHasNoPortsAndCallsIntoNoLibrary) {
    ketrel_case::Isolated([&] {
        vexl_test::TempDir dir("ketrel_failed");
        CopyTree(dir.path(), "vexl_lpm_mult");
        Sim::SetModelLibraryDirectory(dir.path());
        Sim::Manager manager("failed");
        ParamMap none;
        testing::internal::CaptureStdout();
        Sim::Node_VEXL* failed = MakeNode(manager, "Node_LpmMult", none, "mult");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Couldn't load library '" + dir.path() + "/vexl_lpm_mult.so'\n");
        ParamMap wide{{"width", 40}};
        Sim::Node_VEXL* counter = MakeNode(manager, "Node_Counter", wide, "counter");
        ASSERT_TRUE(counter->IsModelReady());
        EXPECT_FALSE(failed->IsModelReady());
        EXPECT_TRUE(failed->portsByName.empty());
        EXPECT_TRUE(failed->Inputs().empty() && failed->Outputs().empty() && failed->Clocks().empty());
        // Not bound, it reads no parameter either.
        EXPECT_EQ(none.asked, std::vector<std::string>{});
        Sim::MessageList::Instance().Clear();
        // A connection to a port of the failed node reads the undefined
        // constant, and the lookup is reported.
        counter->GetPort("data")->SetSource(failed->GetPort("result"));
        EXPECT_TRUE(counter->GetPort("data")->GetValue().is_undefined());
        EXPECT_EQ(Problems(), std::vector<std::string>{"3:Referenced non-existent port name 'result' on 'LPM MULT'node "
                                                       "'mult'. Unable to connect models (using X instead)."});
        // Evaluation, clock edge and trace of the failed node touch no model: the
        // neighbour's journal stays as it was.
        const std::vector<std::string> before = Journal(*counter);
        EXPECT_FALSE(failed->Evaluate());
        EXPECT_FALSE(failed->ClockEdge());
        EXPECT_EQ(*failed->Trace(), "VEXL |In  |Out ");
        failed->PrepareModel();
        EXPECT_EQ(Journal(*counter), before);
        EXPECT_EQ(node_test::Messages(), std::vector<std::string>{});
    });
}

} // namespace
