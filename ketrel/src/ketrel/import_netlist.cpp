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
    const bool parsed = copied && parser->Parse() == 1;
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

#include "ketrel/entity_import.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_manager.h"
#include "mex.h"

NetlistFileProblem CheckNetlistFile(const std::string& path, std::string& id, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || path.empty()) {
            id = "notFound";
            reason = "netlist file '" + path + "' not found";
            return NetlistFileProblem::kNotFound;
        }
        id = "notReadable";
        reason = "netlist file '" + path + "' cannot be opened: " + std::strerror(error);
        return NetlistFileProblem::kUnreadable;
    }
    struct stat status {};
    if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        id = "notText";
        reason = "netlist '" + path + "' is a folder, not a text file";
        return NetlistFileProblem::kFolder;
    }
    // Text holds no NUL byte; every binary format of note does.
    char buffer[1 << 16];
    size_t n;
    unsigned long long offset = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (const void* nul = std::memchr(buffer, 0, n)) {
            std::fclose(file);
            id = "notText";
            reason = "netlist file '" + path + "' is not a text file (a NUL byte at byte " +
                     std::to_string(offset + size_t(static_cast<const char*>(nul) - buffer)) + ")";
            return NetlistFileProblem::kNotText;
        }
        offset += n;
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        id = "notReadable";
        reason = "netlist file '" + path + "' cannot be read: " + std::strerror(error);
        return NetlistFileProblem::kUnreadable;
    }
    return NetlistFileProblem::kNone;
}

void DescribeParseFailure(const VoParser* parser, const std::string& netlistPath, const std::string& mapPath,
                          std::string& id, std::string& reason) {
    const std::string error = parser ? parser->GetErrorText() : "0";
    if (error == "0") {
        // The parse stopped before the grammar: its working copy could not
        // be opened, which after the checks of the netlist itself means that
        // no copy could be written.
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
        mexPrintf("\nThe netlist files could not be parsed.\n");
        DescribeParseFailure(parser.get(), request.netlistPath, request.mapPath, id, reason);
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
