// The netlist import out of memory: a generated chain of cells imported in
// a child whose address space is bounded (setrlimit RLIMIT_AS) at several
// sizes, so that the parse, the save of the database, the build or the
// entity-import file runs out, called directly and through the MEX function
// in the MATLAB layer's host. Every run either imports the netlist whole or
// ends with the error "outOfMemory" (in the MEX function the MATLAB error
// pdc_ostrel_ParseVo:outOfMemory) and no exception, and leaves no part of a
// file: no partial database or entity-import file, no working copy of the
// netlist, and a database that is there loads whole. The writers also run
// with their allocations failing, every one from some allocation on or one
// alone, called directly and (the entity-import file's) within the whole
// import, where running out of memory is never reported as another error.
// The bounds and the failing allocations are a sample; with
// KETREL_IMPORT_MEMORY_ALL=1 (scripts/import_memory.sh) a longer chain runs
// under every megabyte of bound, and the writers' allocations fail from
// every one of the first thousand on, then in steps of a thousandth.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <iterator>
#include <new>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel/entity_import.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"
#include "scratch_dir.h"
#include "support/limited_child.h"

namespace import_memory_test {
namespace {

namespace fs = std::filesystem;

// The whole sweep (scripts/import_memory.sh) rather than its sample.
bool All() {
    const char* all = std::getenv("KETREL_IMPORT_MEMORY_ALL");
    return all && std::string(all) == "1";
}

// A chain of `cells` one-bit cells: w1 = NOT a, w[k] = NOT w[k-1] (one-input
// AND gates of an inverted input), q = the last.
void WriteChain(const std::string& path, int cells) {
    std::ofstream out(path);
    out << "module chain (a, q);\ninput a;\noutput q;\n";
    for (int k = 1; k <= cells; ++k) out << "wire w" << k << ";\n";
    for (int k = 1; k <= cells; ++k)
        out << "ket_and g" << k << " (.datain(~" << (k > 1 ? "w" + std::to_string(k - 1) : "a") << "), .dataout(w"
            << k << "));\ndefparam g" << k << ".width_datain = 1;\n";
    out << "assign q = w" << cells << ";\nendmodule\n";
}

// A module of `ports` one-bit inputs and as many outputs, o[k] = i[k].
void WritePorts(const std::string& path, int ports) {
    std::ofstream out(path);
    out << "module chain (";
    for (int k = 0; k < ports; ++k) out << "i" << k << ", o" << k << (k + 1 < ports ? ", " : ");\n");
    for (int k = 0; k < ports; ++k) out << "input i" << k << ";\noutput o" << k << ";\n";
    for (int k = 0; k < ports; ++k) out << "assign o" << k << " = i" << k << ";\n";
    out << "endmodule\n";
}

// What a run left in the folder besides the netlist: empty when every file
// is whole, else what is wrong.
std::string LeftOver(const fs::path& folder, const std::string& netlist, bool imported) {
    std::string wrong;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    const std::string stem = fs::path(netlist).filename().string();
    for (const std::string& name : names)
        if (name != stem && name != stem + ".simdb" && name != "chain_import.entityimport")
            wrong += "left: " + name + "\n";
    if (imported && (!names.count(stem + ".simdb") || !names.count("chain_import.entityimport")))
        wrong += "imported without its database or entity-import file\n";
    if (names.count("chain_import.entityimport") && !imported) wrong += "an entity-import file of a failed import\n";
    if (names.count(stem + ".simdb")) {
        // A database that is there loads whole.
        Sim::MessageList::Instance().Clear();
        KDB::Netlist loaded;
        loaded.Load(netlist + ".simdb", false, true);
        for (const Sim::Message& m : Sim::MessageList::Instance().Take())
            if (m.level >= Sim::kError) wrong += "the database does not load: " + m.text + "\n";
    }
    return wrong;
}

// Scratch files the parser may make in the temporary folder.
std::set<std::string> ScratchCopies() {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind("ostrel_netlist_", 0) == 0) found.insert(entry.path().string());
    return found;
}

class ImportOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the sanitizers' allocator ends the program when the address space runs out";
#endif
    }
    static void SetUpTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
        return;
#endif
        source_ = new ostrel_test::ScratchDir("ketrel_import_memory");
        WriteChain((source_->path() / "chain.vo").string(), All() ? 60000 : kCells);
        WriteChain((source_->path() / "long.vo").string(), kLongCells);
    }
    static void TearDownTestSuite() {
        delete source_;
        source_ = nullptr;
    }
    // A fresh folder holding a copy of the chain (or of the long chain);
    // answers the netlist's path.
    std::string Fresh(const std::string& name, const char* which = "chain.vo") {
        const fs::path folder = scratch_.path() / name;
        fs::create_directories(folder);
        const fs::path netlist = folder / "chain.vo";
        fs::copy_file(source_->path() / which, netlist);
        return netlist.string();
    }
    static std::string MapPath() { return ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml"; }
    // The long chain needs hundreds of megabytes, more than the allocator
    // of this program may hold free when a child is made.
    static constexpr int kCells = 20000, kLongCells = 200000;
    static ostrel_test::ScratchDir* source_;
    const ostrel_test::ScratchDir scratch_{"ketrel_import_memory_runs"};
};

ostrel_test::ScratchDir* ImportOutOfMemory::source_ = nullptr;

// The import called directly under bounds rising by three megabytes from 2 MB
// until it succeeds (so that every step runs out somewhere: the parse, the
// save of the database, the build): each run ends with the error and its
// identifier and no exception, names the step, and leaves no part of a
// file; the first bound that imports, and one far above it, import whole.
TEST_F(ImportOutOfMemory, DirectCallEndsWithItsIdentifierAndLeavesNoPartOfAFile) {
    const std::set<std::string> scratchBefore = ScratchCopies();
    std::set<std::string> stages;
    auto run = [&](long megabytes) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const std::string netlist = Fresh("direct_" + std::to_string(megabytes));
        const std::string folder = fs::path(netlist).parent_path().string();
        const ketrel_limits::ChildResult child = ketrel_limits::RunLimited(
            [&] {
                NetlistImportRequest request;
                request.netlistPath = netlist;
                request.mapPath = MapPath();
                request.outputFolder = folder;
                request.inputTypes = request.outputTypes = "-";
                request.computeFeedthrough = true;
                NetlistImportResult result;
                const bool ok = ImportNetlistFile(request, result);
                return std::string(ok ? "imported" : "failed") + "\n" + result.errorId + "\n" + result.errorText +
                       "\n" + result.feedthrough + "|" + result.topLevelName;
            },
            60, megabytes);
        // Ended by _exit, not by a signal; an exception that escaped would
        // be reported in place of the outcome.
        EXPECT_TRUE(child.exited) << child.Describe();
        std::istringstream report(child.report);
        std::string outcome, id, text, results;
        std::getline(report, outcome);
        std::getline(report, id);
        std::getline(report, text);
        std::getline(report, results);
        if (outcome == "imported") {
            EXPECT_EQ(id, "");
            EXPECT_EQ(results, "0|chain");
        } else {
            EXPECT_EQ(outcome, "failed") << child.report;
            EXPECT_EQ(id, "outOfMemory") << text;
            EXPECT_EQ(results, "|");
            const std::string start = "the import of netlist file '" + netlist + "' ran out of memory while ";
            EXPECT_EQ(text.compare(0, start.size(), start), 0) << text;
            if (text.compare(0, start.size(), start) == 0) stages.insert(text.substr(start.size()));
        }
        EXPECT_EQ(LeftOver(folder, netlist, outcome == "imported"), "");
        fs::remove_all(folder);
        return outcome == "imported";
    };
    long megabytes = 2;
    while (megabytes < 400 && !run(megabytes)) megabytes += All() ? 1 : 3;
    EXPECT_LT(megabytes, 400);
    EXPECT_TRUE(run(1024));
    // Which steps ran out depends on what the allocator held free when the
    // children were made; every run that failed named one of them.
    EXPECT_FALSE(stages.empty());
    for (const std::string& stage : stages)
        EXPECT_TRUE(stage == "parsing it and saving its database" || stage == "building its simulator") << stage;
    EXPECT_EQ(ScratchCopies(), scratchBefore);
}

// Every allocation through operator new, in this program, may be made to
// fail: from the `failFrom`-th allocation on (counting from 0) every one
// throws std::bad_alloc until the count is set back to -1; the
// `failOnce`-th alone throws. Only the children of the tests below set
// them (and count allocations by setting failFrom far ahead and reading how
// far it came down).
std::atomic<long> failFrom{-1};
std::atomic<long> failOnce{-1};
constexpr long kFarAhead = 1L << 50;

#if !defined(__SANITIZE_ADDRESS__)
void* Allocate(size_t size) {
    const long left = failFrom.load(std::memory_order_relaxed);
    if (left == 0) throw std::bad_alloc();
    if (left > 0) failFrom.store(left - 1, std::memory_order_relaxed);
    const long once = failOnce.load(std::memory_order_relaxed);
    if (once >= 0) failOnce.store(once - 1, std::memory_order_relaxed);
    if (once == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#endif

} // namespace
} // namespace import_memory_test

// The sanitizers' allocator keeps operator new to itself, and ends the
// program when the address space runs out (so the tests below do not run
// in the sanitized build).
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size) { return import_memory_test::Allocate(size); }
void* operator new[](size_t size) { return import_memory_test::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace import_memory_test {
namespace {

// What a writer did: "written", "not written", "out of memory" (it threw
// std::bad_alloc) or "another exception".
std::string WriterOutcome(const std::function<bool()>& write) {
    try {
        return write() ? "written" : "not written";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (...) {
        return "another exception";
    }
}

// The allocations `work` makes through operator new.
long Allocations(const std::function<void()>& work) {
    failFrom = kFarAhead;
    work();
    const long left = failFrom;
    failFrom = -1;
    return kFarAhead - left;
}

// The two files the import writes, the database (KDB::Netlist::Save) and
// the entity-import file (WriteEntityImport), each in children whose
// allocations fail from the 0th, 1st, 2nd, ... on (the step growing by a
// fifth; by a thousandth with KETREL_IMPORT_MEMORY_ALL) until it is
// written: running out of memory throws std::bad_alloc out of the writer
// (or, where the file cannot even be opened, the writer answers false),
// which leaves no partial file and the file written before it as it was.
TEST_F(ImportOutOfMemory, WritersLeaveNoPartialFileAndTheEarlierFile) {
    // The chain for the database, a module of many ports for the
    // entity-import file.
    const std::string chain = Fresh("writers");
    const std::string folder = fs::path(chain).parent_path().string();
    const std::string ports = folder + "/ports.vo";
    WritePorts(ports, 2000);
    KDB::Netlist chainDatabase, portsDatabase;
    bool copied = false;
    VoParser chainParser(chain, MapPath(), &chainDatabase, copied);
    ASSERT_TRUE(copied);
    ASSERT_EQ(chainParser.Parse(), 1) << chainParser.GetErrorText();
    VoParser portsParser(ports, MapPath(), &portsDatabase, copied);
    ASSERT_TRUE(copied);
    ASSERT_EQ(portsParser.Parse(), 1) << portsParser.GetErrorText();
    matlab::Host host;
    matlab::CurrentHost current(host);
    // As the import does before it parses (the XML library's first
    // initialization ends the process when it runs out of memory).
    PrepareEntityImport();
    struct Writer {
        const char* what;
        std::string file;
        std::function<bool()> write;
    };
    const Writer writers[] = {
        {"the database", chain + ".simdb", [&] { return chainDatabase.Save(chain + ".simdb"); }},
        {"the entity-import file", folder + "/ports_import.entityimport",
         [&] {
             std::string in, out;
             return WriteEntityImport(&portsParser, folder, "-", "-", in, out);
         }},
    };
    const std::string earlier = "an earlier file";
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        int runsOut = 0;
        std::string reports;
        for (long from = 0;; from += 1 + from / (All() ? 1000 : 5)) {
            SCOPED_TRACE("allocations fail from " + std::to_string(from) + " on");
            ASSERT_LT(from, 10000000) << reports;
            std::ofstream(w.file, std::ios::binary) << earlier;
            const ketrel_limits::ChildResult child = ketrel_limits::RunLimited([&] {
                failFrom = from;
                const std::string outcome = WriterOutcome(w.write);
                failFrom = -1;
                return outcome;
            });
            EXPECT_TRUE(child.exited) << child.Describe();
            if (child.report == "written") break;
            reports += child.report + "\n";
            if (child.report == "out of memory")
                ++runsOut;
            else
                EXPECT_EQ(child.report, "not written");
            EXPECT_FALSE(fs::exists(w.file + ".part"));
            std::ifstream in(w.file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
        }
        EXPECT_GT(runsOut, 0);
        EXPECT_FALSE(fs::exists(w.file + ".part"));
    }
    // The entity-import file's writer with one allocation failing alone (the
    // later ones succeed, as when one large request is refused): it throws
    // std::bad_alloc, whichever allocation it is, and prints nothing.
    const Writer& entity = writers[1];
    const ketrel_limits::ChildResult counted = ketrel_limits::RunLimited([&] {
        bool written = false;
        const long allocations = Allocations([&] { written = entity.write(); });
        return written ? std::to_string(allocations) : std::string("not written");
    });
    ASSERT_TRUE(counted.exited) << counted.Describe();
    const long allocations = std::stol(counted.report);
    for (long once = 0; once < allocations; once += 1 + once / 4) {
        SCOPED_TRACE("allocation " + std::to_string(once) + " of the entity-import file's writer fails");
        const ketrel_limits::ChildResult child = ketrel_limits::RunLimited([&] {
            failOnce = once;
            const std::string outcome = WriterOutcome(entity.write);
            failOnce = -1;
            return outcome + (host.console().empty() ? "" : ", printed: " + host.console());
        });
        EXPECT_EQ(child.report, "out of memory") << child.Describe();
        EXPECT_FALSE(fs::exists(entity.file + ".part"));
    }
}

// The entity-import file's writer out of memory within the whole import:
// children import a small module with their k-th allocation failing, for k
// over the allocations of the writer (the import's last step) and a few
// before them. (Every allocation from the k-th on failing would leave the
// import no memory for its error, which a real shortage frees while it
// unwinds.) Every run either imports the netlist whole or ends with the
// error "outOfMemory" naming the step, prints no other error and leaves no
// part of a file; most end in the writer's step.
TEST_F(ImportOutOfMemory, WriterOutOfMemoryEndsTheImportWithItsIdentifier) {
    const fs::path folder = scratch_.path() / "entity";
    const std::string netlist = (folder / "chain.vo").string();
    const std::string source = (scratch_.path() / "ports.vo").string();
    WritePorts(source, 12);
    struct Outcome {
        std::string outcome, id, text, console;
        long allocations = 0;
    };
    // One import in a fresh folder (of the same path every time, so that
    // every run allocates alike), its allocations counted, the one of the
    // number given failing (none for -1).
    auto run = [&](long once) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(source, netlist);
        const ketrel_limits::ChildResult child = ketrel_limits::RunLimited(
            [&] {
                matlab::Host host;
                matlab::CurrentHost current(host);
                NetlistImportRequest request;
                request.netlistPath = netlist;
                request.mapPath = MapPath();
                request.outputFolder = folder.string();
                request.inputTypes = request.outputTypes = "-";
                NetlistImportResult result;
                bool ok = false;
                failOnce = once;
                const long allocations = Allocations([&] { ok = ImportNetlistFile(request, result); });
                failOnce = -1;
                return std::string(ok ? "imported" : "failed") + "\n" + result.errorId + "\n" + result.errorText +
                       "\n" + std::to_string(allocations) + "\n" + host.console();
            },
            60);
        EXPECT_TRUE(child.exited) << child.Describe();
        Outcome o;
        std::istringstream report(child.report);
        std::string count;
        std::getline(report, o.outcome);
        std::getline(report, o.id);
        std::getline(report, o.text);
        std::getline(report, count);
        o.console.assign(std::istreambuf_iterator<char>(report), {});
        o.allocations = count.empty() ? 0 : std::stol(count);
        EXPECT_EQ(LeftOver(folder.string(), netlist, o.outcome == "imported"), "");
        return o;
    };
    const Outcome whole = run(-1);
    ASSERT_EQ(whole.outcome, "imported") << whole.id << ": " << whole.text << "\n" << whole.console;
    // The writer's own allocations, called on the parsed module.
    const ketrel_limits::ChildResult writer = ketrel_limits::RunLimited([&] {
        matlab::Host host;
        matlab::CurrentHost current(host);
        KDB::Netlist database;
        bool copied = false;
        VoParser parser(netlist, MapPath(), &database, copied);
        if (!copied || parser.Parse() != 1) return std::string("the parse failed");
        PrepareEntityImport();
        std::string in, out;
        bool written = false;
        const long allocations =
            Allocations([&] { written = WriteEntityImport(&parser, folder.string(), "-", "-", in, out); });
        return written ? std::to_string(allocations) : std::string("not written");
    });
    ASSERT_TRUE(writer.exited) << writer.Describe();
    const long writes = std::stol(writer.report);
    ASSERT_GT(writes, 20);
    ASSERT_GT(whole.allocations, writes);
    const std::string start = "the import of netlist file '" + netlist + "' ran out of memory while ";
    int runs = 0, inWriter = 0;
    // Every one of the first allocations (the writer's own texts before the
    // XML library's), then a sample.
    const long first = std::max(0L, whole.allocations - writes - 20);
    for (long k = first; k < whole.allocations; k += k < first + 60 ? 1 : 1 + writes / 40) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        const Outcome o = run(k);
        ++runs;
        EXPECT_EQ(o.console.find("unexpected"), std::string::npos) << o.console;
        if (o.outcome == "imported") continue;
        EXPECT_EQ(o.id, "outOfMemory") << o.text;
        EXPECT_EQ(o.text.compare(0, start.size(), start), 0) << o.text;
        if (o.text == start + "writing its entity-import file") ++inWriter;
    }
    EXPECT_GT(inWriter, runs / 2);
}

// Through the MEX function in the MATLAB layer's host, on the long chain:
// the MATLAB error pdc_ostrel_ParseVo:outOfMemory with its reason, no
// results, no part of a file.
TEST_F(ImportOutOfMemory, MexFunctionEndsInItsMatlabError) {
    for (long megabytes : {16L, 64L}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const std::string netlist = Fresh("mex_" + std::to_string(megabytes), "long.vo");
        const std::string folder = fs::path(netlist).parent_path().string();
        const ketrel_limits::ChildResult child = ketrel_limits::RunLimited(
            [&] {
                matlab::Host host;
                matlab::CurrentHost current(host);
                std::vector<mxArray*> owned;
                std::vector<const mxArray*> in;
                for (const std::string& a : {netlist, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml", folder,
                                             std::string("-"), std::string("-"), std::string(""),
                                             std::string("false"), std::string("true")}) {
                    owned.push_back(mxCreateString(a.c_str()));
                    in.push_back(owned.back());
                }
                matlab::CallResult r = host.call("pdc_ostrel_ParseVo", 4, in);
                for (mxArray* a : owned) mxDestroyArray(a);
                return std::string(r.ok ? "ok" : "error") + "\n" + r.identifier + "\n" + r.error + "\n" +
                       std::to_string(r.outputs.size());
            },
            60, megabytes);
        // Ended by _exit, not by a signal; an exception that escaped would
        // be reported in place of the outcome.
        ASSERT_TRUE(child.exited) << child.Describe();
        std::istringstream report(child.report);
        std::string outcome, id, text, outputs;
        std::getline(report, outcome);
        std::getline(report, id);
        std::getline(report, text);
        std::getline(report, outputs);
        EXPECT_EQ(outcome, "error") << child.report;
        EXPECT_EQ(id, "pdc_ostrel_ParseVo:outOfMemory") << child.report;
        const std::string start = "the import of netlist file '" + netlist + "' ran out of memory while ";
        EXPECT_EQ(text.compare(0, start.size(), start), 0) << text;
        EXPECT_EQ(outputs, "0");
        EXPECT_EQ(LeftOver(folder, netlist, false), "");
    }
}

} // namespace
} // namespace import_memory_test
