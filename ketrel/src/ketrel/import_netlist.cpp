// The import half of the simulation context: parse a netlist and save its
// database. It lives with the front end, so that the simulator library needs
// no parser.
#include <memory>

#include "ketrel/export_gateway.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/voparser.h"

std::pair<std::unique_ptr<VoParser>, bool> KetrelContext::ImportNetlist(const std::string& netlistPath,
                                                                        const std::string& mapPath) {
    SetNamesFromPath(netlistPath);
    const std::string databasePath = netlistPath + ".simdb";
    netlist_ = std::make_unique<KDB::Netlist>();
    bool copied = false;
    auto parser = std::make_unique<VoParser>(netlistPath, mapPath, netlist_.get(), copied);
    const bool parsed = copied && parser->Parse() == 1;
    PrintMessages(0);
    if (parsed) {
        netlist_->Save(databasePath);
        PrintMessages(0);
    }
    netlist_.reset();
    return {std::move(parser), parsed};
}

// ---------------------------------------------------------------- MEX work

#include <cstdio>

#include "ketrel/entity_import.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_manager.h"
#include "mex.h"

bool ImportNetlistFile(const NetlistImportRequest& request, NetlistImportResult& result) {
    if (std::FILE* probe = std::fopen(request.netlistPath.c_str(), "r")) {
        std::fclose(probe);
    } else {
        mexPrintf(" Couldn't find the specified file, %s!", request.netlistPath.c_str());
        return false;
    }
    KetrelContext context;
    auto [parser, parsed] = context.ImportNetlist(request.netlistPath, request.mapPath);
    if (!parsed || !parser) {
        mexPrintf("\nThe netlist files could not be parsed.\n");
        return false;
    }
    if (parser->GetErrorText() != "0") return false;
    const int inputs = parser->GetNumInputs();
    std::vector<std::string> names;
    for (int i = 0; i < inputs; ++i) names.push_back(parser->GetInputName(i));
    result.topLevelName = parser->GetModuleName();
    Sim::FeedThroughMap map;
    context.LoadAndBuild(request.netlistPath, request.isIpCore, names, map, request.computeFeedthrough);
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
    WriteEntityImport(parser.get(), request.outputFolder, request.inputTypes, request.outputTypes,
                      result.inputLetters, result.outputLetters);
    return true;
}
