// The synchronous RAM nodes' own configuration: word counts filled in from
// the address widths, the initialisation file looked up in the manager's
// directories (files in temporary directories, the working directory moved
// there), the reports on missing files posted before the model library is
// bound, and the parameters only one of the two classes passes.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "isolated_case.h"
#include "library_test_support.h"
#include "vexl_test_support.h"

using namespace library_test;
using node_test::ParamMap;

namespace {

namespace fs = std::filesystem;

// Moves the working directory for the life of the object.
class InDirectory {
public:
    // The old directory is stored in the initialiser before the body changes it. If changing to
    // "dir" throws, the object never comes to life, its destructor does not run and the working
    // directory is still the old one.
    explicit InDirectory(const std::string& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

void Touch(const fs::path& file) {
    // An output file stream does not create missing directories, so "mem/rom.hex" needs "mem" made
    // first. A parent that already exists, as for a plain "rom.hex" in the base directory, is no
    // error.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << ":00000001FF\n";
}

// The text or number a parameter reached the model with, or "(not passed)".
std::string Passed(Sim::Node_VEXL& node, const std::string& name) {
    // The first matching journal line wins. For "numwords_a" the line "integer numwords_a=1024"
    // gives "1024", so numbers and texts are both compared as text.
    for (const std::string& line : Journal(node)) {
        for (const char* kind : {"string ", "integer "}) {
            const std::string prefix = kind + name + "=";
            // Searching backwards from position 0 can match only at the start of the line, which
            // makes this a prefix test. The "=" at the end of the prefix keeps a name from
            // matching a longer one that begins with it.
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        }
    }
    // A text of its own keeps a parameter that was never passed apart from one passed with an
    // empty value.
    return "(not passed)";
}

// Expected reports are written as level, colon, text and are compared whole. A ROM without its
// contents is reported at level 4, a RAM at level 2.
const char* const kUninitialisedRom =
    "4:Design contains an uninitialized ROM. Initialization files must be provided for all ROMs for the design to "
    "simulate correctly";
std::string MissingRom(const std::string& file) {
    return "4:Could not find ROM initialization file '" + file +
           "'. Initialization files should be in the design import directory for the design to simulate correctly.";
}
std::string MissingRam(const std::string& file) { return "2:Could not find RAM initialization file '" + file + "'."; }
// The blank at the end of the text belongs to the report; the exact comparison fails without it.
std::string Duplicate(const std::string& file) {
    return "2:Using ROM initialization file '" + file +
           "', located in the import directory - but detected a duplicate in the model (base) directory, which will "
           "be ignored. ";
}


class SyncRam : public LibraryTest {};

// Each row sets a few parameters and states what both word counts reach the model as, along with
// the complete list of reports. The counts are read from the journal right after the node is made,
// so they must be filled in by then.
TEST_F(SyncRam, AZeroWordCountBecomesTwoToTheAddressWidth) {
    ketrel_case::Isolated([&] {
        struct Case {
            // "numbers" are given through Number() and "texts" through Text(). The split matters
            // because a "numwords_a" given as the text "0" is passed on unchanged, while the
            // number 0 is replaced by a power of two.
            std::vector<std::pair<const char*, long long>> numbers;
            std::vector<std::pair<const char*, const char*>> texts;
            const char* numwordsA;
            const char* numwordsB;
            std::vector<std::string> problems;
        };
        // Width 30 still gives 1073741824, but 2 to the power 31 is 2147483648, one more than a
        // signed 32-bit integer holds. From there on the count stays 0 and this report is posted.
        const char* const kTooWide = "4:Node 'ram': parameter 'widthad_a' is 31, so 2 to that power is no word count; "
                                     "'numwords_a' is passed as 0.";
        // The port that a row leaves alone is expected at 4 words. Width 0 gives a valid count, 2
        // to the power 0 = 1, and is reported only as a port width; 31 is a valid port width and
        // is reported only as a power; -1 fails both ways, with the word count reported first.
        const std::vector<Case> cases = {
            {{{"numwords_a", 0}, {"widthad_a", 10}}, {}, "1024", "4", {}},
            {{{"numwords_a", 0}}, {}, "4", "4", {}},
            {{{"numwords_b", 0}, {"widthad_b", 5}}, {}, "4", "32", {}},
            {{{"numwords_a", 0}, {"widthad_a", 30}}, {}, "1073741824", "4", {}},
            {{{"numwords_a", 0}, {"widthad_a", 0}}, {}, "1", "4",
             {"4:Node 'ram': parameter 'widthad_a' gives the width 0, outside 1 to 65536 bits; the port is built 1 bit "
              "wide."}},
            {{{"numwords_a", 0}, {"widthad_a", 31}}, {}, "0", "4", {kTooWide}},
            {{{"numwords_a", 0}, {"widthad_a", -1}},
             {},
             "0",
             "4",
             {"4:Node 'ram': parameter 'widthad_a' is -1, so 2 to that power is no word count; 'numwords_a' is passed as "
              "0.",
              "4:Node 'ram': parameter 'widthad_a' gives the width -1, outside 1 to 65536 bits; the port is built 1 bit "
              "wide."}},
            // Only a zero number with an empty text is filled in.
            {{{"numwords_a", 7}, {"widthad_a", 31}}, {}, "7", "4", {}},
            {{{"widthad_a", 9}}, {{"numwords_a", "0"}}, "0", "4", {}},
        };
        for (const Case& c : cases) {
            for (const char* cls : {"Node_PdcSyncRam", "Node_PendricSyncRam"}) {
                SCOPED_TRACE(std::string(cls) + " numwords_a " + c.numwordsA);
                ParamMap given;
                for (const auto& [name, number] : c.numbers) given.Number(name, number);
                for (const auto& [name, text] : c.texts) given.Text(name, text);
                Sim::Manager manager("words");
                Sim::Node_VEXL* node = MakeNode(manager, cls, given, "ram");
                EXPECT_EQ(Passed(*node, "numwords_a"), c.numwordsA);
                EXPECT_EQ(Passed(*node, "numwords_b"), c.numwordsB);
                // The whole list is compared, so a row without problems also proves that nothing
                // was reported. Reports of an earlier round must be gone by now, which is why this
                // call belongs inside the loop.
                EXPECT_EQ(Problems(), c.problems);
            }
        }
        // A word count of 0 is the model's to reject.
        Sim::Manager manager("reject");
        ParamMap tooWide{{"numwords_a", 0}, {"widthad_a", 31}};
        Sim::Node_VEXL* node = MakeNode(manager, "Node_PdcSyncRam", tooWide, "ram");
        // The parameters are already in the journal once the node is made; the model's verdict on
        // them is looked for after this call.
        node->PrepareModel();
        EXPECT_EQ(Lines(Journal(*node), "unsupported "), std::vector<std::string>{"unsupported numwords_a=0"});
        // The model's refusal shows up in the journal alone. The one report is still the one about
        // the width.
        EXPECT_EQ(Problems(), std::vector<std::string>{kTooWide});
    });
}

// One row of the file search: the files that exist, the two directories set on the manager, and
// the exact path text and reports expected.
struct FileCase {
    const char* title;
    std::vector<const char*> files;  // made below the base directory ("@" stands for the base's own path)
    const char* memoryDir;           // "@" prefix: the base directory's absolute path
    const char* designDir;
    // When false, the node is built without a manager and the two directory fields are not used.
    bool withManager;
    const char* mode;
    const char* passed;  // "@" prefix as above
    std::vector<std::string> problems;
};

// With the base "/tmp/b", "@/mem" becomes "/tmp/b/mem". Text without the mark, including the empty
// text that stands for no directory, comes back unchanged.
std::string Expand(const std::string& text, const std::string& base) {
    return !text.empty() && text[0] == '@' ? base + text.substr(1) : text;
}

TEST_F(SyncRam, TheInitialisationFileIsSoughtInTheManagersDirectories) {
    ketrel_case::Isolated([&] {
        // The rows fix the order: memory-file directory, design directory, then the name as given.
        // The path is compared as text, so the "./" put before a relative directory counts. A
        // second copy in the design directory goes unreported; one in the working directory is
        // reported as a duplicate. A file found nowhere is still passed under its given name.
        const std::vector<FileCase> cases = {
            {"in the memory-file directory", {"mem/rom.hex"}, "@/mem", "@/design", true, "ROM", "@/mem/rom.hex", {}},
            {"the memory-file directory before the design directory",
             {"mem/rom.hex", "design/rom.hex"},
             "@/mem",
             "@/design",
             true,
             "ROM",
             "@/mem/rom.hex",
             {}},
            {"in the design directory when the memory-file directory is empty",
             {"design/rom.hex"},
             "",
             "@/design",
             true,
             "ROM",
             "@/design/rom.hex",
             {}},
            {"a relative directory is tried after '.'", {"mem/rom.hex"}, "mem", "", true, "ROM", "./mem/rom.hex", {}},
            {"a duplicate under its own name in the working directory",
             {"mem/rom.hex", "rom.hex"},
             "@/mem",
             "",
             true,
             "ROM",
             "@/mem/rom.hex",
             {Duplicate("rom.hex")}},
            {"the same file under two names is no duplicate", {"rom.hex"}, ".", "", true, "ROM", "././rom.hex", {}},
            {"as given when no directory has it", {"rom.hex"}, "@/mem", "@/design", true, "ROM", "rom.hex", {}},
            {"without a manager only the file as given",
             {"mem/rom.hex"},
             "@/mem",
             "",
             false,
             "ROM",
             "rom.hex",
             {MissingRom("rom.hex")}},
            {"without a manager the file as given is found", {"rom.hex"}, "", "", false, "ROM", "rom.hex", {}},
            // An absolute directory is never joined to "." (which would name a
            // file below the working directory).
            {"an absolute directory is not looked up below the working directory",
             {"@/mem/rom.hex"},
             "@/mem",
             "",
             true,
             "ROM",
             "rom.hex",
             {MissingRom("rom.hex")}},
            {"a missing RAM file is only a warning", {}, "@/mem", "", true, "DUAL_PORT", "rom.hex", {MissingRam("rom.hex")}},
            {"both directories empty: only the file as given", {}, "", "", true, "SINGLE_PORT", "rom.hex",
             {MissingRam("rom.hex")}},
        };
        for (const FileCase& c : cases) {
            SCOPED_TRACE(c.title);
            // A new directory for each row keeps files made for an earlier row from being found.
            vexl_test::TempDir base("ketrel_ram_files");
            // Declared after "base" and therefore destroyed before it, so the working directory
            // has moved back by the time the temporary directory's object goes away.
            InDirectory cwd(base.path());
            for (const char* f : c.files) {
                std::string file = f;
                // "@/x" made below the base as the absolute path without its
                // leading slash.
                if (file[0] == '@') file = (base.path() + file.substr(1)).substr(1);
                // Joining a path with an absolute one discards the left side, so with the slash
                // kept the file would land in the real "@/mem" and be found. Without it, a base of
                // "/tmp/b" gives "/tmp/b/tmp/b/mem/rom.hex", the very place a wrong join with "."
                // would look.
                Touch(fs::path(base.path()) / file);
            }
            ParamMap given;
            given.Text("operation_mode", c.mode).Text("init_file", "rom.hex");
            // Both owners live outside the branches because "node" is a plain pointer that is
            // still read after them.
            std::unique_ptr<Sim::Manager> manager;
            std::unique_ptr<Sim::Node_PdcSyncRam> bare;
            Sim::Node_VEXL* node = nullptr;
            if (c.withManager) {
                manager = std::make_unique<Sim::Manager>("files");
                // The directories must be set before the node is made, since the file is looked up
                // while it is being made.
                manager->memoryFileDirectory = Expand(c.memoryDir, base.path());
                manager->designDirectory = Expand(c.designDir, base.path());
                node = MakeNode(*manager, "Node_PdcSyncRam", given, "ram");
            } else {
                bare = std::make_unique<Sim::Node_PdcSyncRam>();
                bare->Init("ram", given.Source(), 1);
                node = bare.get();
            }
            EXPECT_EQ(Passed(*node, "init_file"), Expand(c.passed, base.path()));
            EXPECT_EQ(Problems(), c.problems);
        }
    });
}

TEST_F(SyncRam, ReportsComeBeforeTheBindingAndStayWhenTheLibraryIsMissing) {
    ketrel_case::Isolated([&] {
        struct Case {
            const char* mode;
            const char* file;
            std::string report;
        };
        // "rom" and "Rom" must both count as ROM, so the mode is matched without regard to case.
        // The file text "unused" means that no file was given, which has a report of its own and
        // names no file.
        const std::vector<Case> cases = {
            {"rom", "unused", kUninitialisedRom},
            {"Rom", "absent.hex", MissingRom("absent.hex")},
            {"SINGLE_PORT", "absent.hex", MissingRam("absent.hex")},
        };
        vexl_test::TempDir empty("ketrel_no_libraries");
        for (const char* cls : {"Node_PdcSyncRam", "Node_PendricSyncRam"}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(cls) + " " + c.mode + " " + c.file);
                // With the layer's libraries the node is bound after the report.
                {
                    // The inner scope ends this manager before the library directory is changed
                    // for the second half.
                    Sim::Manager manager("bound");
                    ParamMap given;
                    given.Text("operation_mode", c.mode).Text("init_file", c.file);
                    Sim::Node_VEXL* node = MakeNode(manager, cls, given, "ram");
                    EXPECT_TRUE(node->IsModelReady());
                    // Messages() also returns the level 1 lines, such as the library path, which
                    // Problems() leaves out. They are needed here to show that the report precedes
                    // the binding.
                    const std::vector<std::string> all = node_test::Messages();
                    // The size is asserted, not just expected, because the lines below index the
                    // list; a failure leaves the lambda at once.
                    ASSERT_EQ(all.size(), 3u);
                    EXPECT_EQ(all[0], c.report);
                    EXPECT_EQ(all[1].rfind("1:DLL PATH = ", 0), 0u);
                }
                // Without them the report is still posted, first.
                Sim::SetModelLibraryDirectory(empty.path());
                Sim::Manager manager("unbound");
                ParamMap given;
                given.Text("operation_mode", c.mode).Text("init_file", c.file);
                testing::internal::CaptureStdout();
                Sim::Node_VEXL* node = MakeNode(manager, cls, given, "ram");
                const std::string printed = testing::internal::GetCapturedStdout();
                // Put back before the checks, since a failing assertion leaves the lambda early
                // and the next round's first half needs the real libraries.
                Sim::SetModelLibraryDirectory(VexlBin());
                // The rest of the library's file name is left open, so the check holds for both
                // classes.
                EXPECT_NE(printed.find("Couldn't load library '" + empty.path() + "/vexl_"), std::string::npos)
                    << printed;
                EXPECT_FALSE(node->IsModelReady());
                EXPECT_TRUE(node->portsByName.empty());
                const std::vector<std::string> problems = Problems();
                ASSERT_EQ(problems.size(), 4u);
                EXPECT_EQ(problems[0], c.report);
                EXPECT_EQ(problems[1].rfind("4:Unable to load DLL: ", 0), 0u);
            }
        }
        // A RAM without a file and a ROM with one found report nothing.
        Sim::Manager manager("quiet");
        ParamMap ram;
        MakeNode(manager, "Node_PdcSyncRam", ram, "ram");
        EXPECT_EQ(Problems(), std::vector<std::string>{});
    });
}

TEST_F(SyncRam, TheTwoClassesPassTheirOwnParameterSets) {
    ketrel_case::Isolated([&] {
        Sim::Manager manager("classes");
        // Each node gets its own map because a map records the names asked of it; "none.asked"
        // then shows what the first class alone has read.
        ParamMap none, again;
        Sim::Node_VEXL* pdc = MakeNode(manager, "Node_PdcSyncRam", none, "pdc");
        Sim::Node_VEXL* pendric = MakeNode(manager, "Node_PendricSyncRam", again, "pendric");
        // Both classes give the same type name, so only the parameters they pass tell them apart
        // here.
        EXPECT_EQ(pdc->GetTypeName(), "SYNC RAM");
        EXPECT_EQ(pendric->GetTypeName(), "SYNC RAM");
        for (const char* name : {"indata_aclr_a", "wrcontrol_aclr_b", "eccstatus_reg", "width_byteena"}) {
            EXPECT_NE(Passed(*pdc, name), "(not passed)") << name;
            EXPECT_EQ(Passed(*pendric, name), "(not passed)") << name;
        }
        for (const char* name : {"implement_in_les", "power_up_uninitialized", "sim_show_memory_data_in_port_b_layout",
                                 "lpm_type"}) {
            EXPECT_EQ(Passed(*pdc, name), "(not passed)") << name;
            EXPECT_NE(Passed(*pendric, name), "(not passed)") << name;
        }
        EXPECT_EQ(Passed(*pendric, "lpm_type"), "pdcsyncram");
        // "hint" reaches both models as "lpm_hint"; the core clock enables are
        // read and reach neither.
        EXPECT_EQ(Passed(*pdc, "lpm_hint"), "UNUSED");
        EXPECT_EQ(Passed(*pendric, "lpm_hint"), "UNUSED");
        for (const char* name : {"clock_enable_core_a", "clock_enable_core_b"}) {
            // Looking at the names asked for separates a parameter that is read and dropped from
            // one that is never read; the journal alone would show the same for both.
            EXPECT_NE(std::find(none.asked.begin(), none.asked.end(), name), none.asked.end()) << name;
            EXPECT_EQ(Passed(*pdc, name), "(not passed)") << name;
            EXPECT_EQ(Passed(*pendric, name), "(not passed)") << name;
        }
        // Both keep their manager.
        EXPECT_EQ(pdc->GetManager(), &manager);
        EXPECT_EQ(pendric->GetManager(), &manager);
    });
}

} // namespace
