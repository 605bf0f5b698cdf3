// The import half of the simulation context: parse a netlist and save its
// database. It lives with the front end, so that the simulator library needs
// no parser.
#include <memory>

#include "ketrel/export_gateway.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_arena.h"
#include "ketrel/voparser.h"

std::pair<std::unique_ptr<VoParser>, bool> KetrelContext::ImportNetlist(const std::string& netlistPath,
                                                                        const std::string& mapPath) {
    SetNamesFromPath(netlistPath);
    const std::string databasePath = netlistPath + ".simdb";
    netlist_ = std::make_unique<KDB::Netlist>();
    databaseSaved_ = false;
    bool copied = false;
    auto parser = std::make_unique<VoParser>(netlistPath, mapPath, netlist_.get(), copied);
    // A file that is not text is not parsed (its reason is the parser's
    // source state).
    const bool parsed =
        copied && parser->GetSourceState() != VoParser::SourceState::kNotText && parser->Parse() == 1;
    PrintMessages(0);
    if (parsed) {
        databaseSaved_ = netlist_->Save(databasePath);
        PrintMessages(0);
    }
    netlist_.reset();
    Sim::ReturnFreedMemory();
    return {std::move(parser), parsed};
}

// ---------------------------------------------------------------- MEX work

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "ketrel/entity_import.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_manager.h"
#include "mex.h"

namespace {

std::string NotFound(const std::string& path) { return "netlist file '" + path + "' not found"; }
std::string Unopenable(const std::string& path, int error) {
    return "netlist file '" + path + "' cannot be opened: " + std::strerror(error);
}
std::string Folder(const std::string& path) { return "netlist '" + path + "' is a folder, not a text file"; }

} // namespace

NetlistFileProblem CheckNetlistFile(const std::string& path, std::string& id, std::string& reason) {
    // Nothing here opens the file: a named pipe is read once, by the
    // parser's working copy, which also finds a file that is not text.
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        const int error = path.empty() ? ENOENT : errno;
        if (error == ENOENT || error == ENOTDIR) {
            id = "notFound";
            reason = NotFound(path);
            return NetlistFileProblem::kNotFound;
        }
        id = "notReadable";
        reason = Unopenable(path, error);
        return NetlistFileProblem::kUnreadable;
    }
    if (S_ISDIR(status.st_mode)) {
        id = "notText";
        reason = Folder(path);
        return NetlistFileProblem::kFolder;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        id = "notReadable";
        reason = Unopenable(path, errno);
        return NetlistFileProblem::kUnreadable;
    }
    return NetlistFileProblem::kNone;
}

void DescribeParseFailure(const VoParser* parser, const std::string& netlistPath, const std::string& mapPath,
                          std::string& id, std::string& reason) {
    using State = VoParser::SourceState;
    switch (parser ? parser->GetSourceState() : State::kRead) {
    case State::kRead: break;
    case State::kNotFound:
        id = "notFound";
        reason = NotFound(netlistPath);
        return;
    case State::kUnopenable:
        id = "notReadable";
        reason = Unopenable(netlistPath, parser->GetSourceError());
        return;
    case State::kFolder:
        id = "notText";
        reason = Folder(netlistPath);
        return;
    case State::kUnreadable:
        id = "notReadable";
        reason = "netlist file '" + netlistPath + "' cannot be read: " + std::strerror(parser->GetSourceError());
        return;
    case State::kNotText:
        id = "notText";
        reason = "netlist file '" + netlistPath + "' is not a text file (a NUL byte at byte " +
                 std::to_string(parser->GetNulOffset()) + ")";
        return;
    }
    const std::string error = parser ? parser->GetErrorText() : "0";
    if (error == "0") {
        // The parse stopped before the grammar: its working copy could not
        // be opened, which after the netlist was read means that no copy
        // could be written.
        id = "notWritable";
        reason = "no working copy of netlist file '" + netlistPath +
                 "' can be written, neither beside it nor in the temporary folder";
    } else if (error == "Unable to load XML map file") {
        id = "mapNotRead";
        reason = "cell-name map '" + mapPath + "' cannot be read";
    } else {
        id = "parseError";
        const int line = parser->GetErrorLine();
        reason = "parse error" + (line > 0 ? " at line " + std::to_string(line) + " of '" : " in '") + netlistPath +
                 "': " + error;
    }
}

namespace {

bool Fail(NetlistImportResult& result, const char* id, const std::string& text) {
    result.errorId = id;
    result.errorText = text;
    return false;
}

// The import; `stage` names the step under way, for the out-of-memory
// message.
bool Import(const NetlistImportRequest& request, NetlistImportResult& result, const char*& stage) {
    std::string id, reason;
    stage = "reading it";
    switch (CheckNetlistFile(request.netlistPath, id, reason)) {
    case NetlistFileProblem::kNone: break;
    case NetlistFileProblem::kNotFound:
    case NetlistFileProblem::kUnreadable:
        // A line of its own: the error that follows (its identifier and
        // message) starts on the next.
        mexPrintf(" Couldn't find the specified file, %s!\n", request.netlistPath.c_str());
        return Fail(result, id.c_str(), reason);
    case NetlistFileProblem::kFolder:
    case NetlistFileProblem::kNotText: return Fail(result, id.c_str(), reason);
    }
    PrepareEntityImport();
    KetrelContext context;
    stage = "parsing it and saving its database";
    auto [parser, parsed] = context.ImportNetlist(request.netlistPath, request.mapPath);
    if (!parsed || !parser || parser->GetErrorText() != "0") {
        DescribeParseFailure(parser.get(), request.netlistPath, request.mapPath, id, reason);
        // What the reading of the netlist found is told as the checks above
        // tell it; a parse that failed gets the notice.
        if (id == "notFound" || id == "notReadable")
            mexPrintf(" Couldn't find the specified file, %s!\n", request.netlistPath.c_str());
        else if (id != "notText")
            mexPrintf("\nThe netlist files could not be parsed.\n");
        return Fail(result, id.c_str(), reason);
    }
    const std::string databasePath = request.netlistPath + ".simdb";
    // The feed-through analysis and every later simulation read the
    // database beside the netlist: without it the import has not happened.
    if (!context.DatabaseSaved())
        return Fail(result, "notWritable",
                    "the folder of netlist file '" + request.netlistPath + "' takes no new file: its database '" +
                        databasePath + "' cannot be written");
    const int inputs = parser->GetNumInputs();
    std::vector<std::string> names;
    for (int i = 0; i < inputs; ++i) names.push_back(parser->GetInputName(i));
    result.topLevelName = parser->GetModuleName();
    Sim::FeedThroughMap map;
    stage = "building its simulator";
    if (context.LoadAndBuild(request.netlistPath, request.isIpCore, names, map, request.computeFeedthrough))
        return Fail(result, "buildFailed",
                    "the database '" + databasePath + "' of netlist file '" + request.netlistPath +
                        "' does not build into a simulator (see the messages above)");
    result.feedthrough.clear();
    auto append = [&](const char* flag) {
        if (!result.feedthrough.empty()) result.feedthrough += ' ';
        result.feedthrough += flag;
    };
    if (request.computeFeedthrough) {
        for (const auto& [key, reaches] : map) append(reaches ? "0" : "1");
    } else {
        for (int i = 0; i < inputs; ++i) append("0");
    }
    stage = "writing its entity-import file";
    if (!WriteEntityImport(parser.get(), request.outputFolder, request.inputTypes, request.outputTypes,
                           result.inputLetters, result.outputLetters))
        return Fail(result, "notWritable",
                    "the entity-import file '" + request.outputFolder + "/" + result.topLevelName +
                        "_import.entityimport' cannot be written");
    return true;
}

} // namespace

bool ImportNetlistFile(const NetlistImportRequest& request, NetlistImportResult& result) {
    result = NetlistImportResult();
    const char* stage = "starting it";
    try {
        return Import(request, result, stage);
    } catch (const std::bad_alloc&) {
        // Everything the import held is freed by now, and every file it
        // writes is written under a name of its own and renamed once
        // complete (the working copies of the netlist go with the parser).
        result = NetlistImportResult();
        return Fail(result, "outOfMemory",
                    "the import of netlist file '" + request.netlistPath + "' ran out of memory while " + stage);
    }
}
