#pragma once
// The work of the netlist-import MEX function behind its MATLAB arguments:
// parse a netlist, save its database beside it, find the inputs that reach
// outputs through gates, and write the entity-import file. Kept to standard
// strings so that a MEX source built against any host's API can call it.

#include <string>

struct NetlistImportRequest {
    std::string netlistPath;   // the database is this path followed by ".simdb"
    std::string mapPath;       // the cell-name map
    std::string outputFolder;  // receives the entity-import file
    std::string inputTypes;    // one letter per input, or "-"
    std::string outputTypes;   // one letter per output, or "-"
    bool isIpCore = false;
    bool computeFeedthrough = false;
};

struct NetlistImportResult {
    // Per input, in input order, separated by single spaces: "0" for an
    // input that reaches an output through gates, "1" for one that does not
    // (all "0" without the analysis).
    std::string feedthrough;
    std::string inputLetters;
    std::string outputLetters;
    std::string topLevelName;  // the module name
};

// True with `result` filled when the netlist was imported; false when the
// file could not be read or parsed (the reasons printed through mexPrintf).
__attribute__((visibility("default"))) bool ImportNetlistFile(const NetlistImportRequest& request,
                                                              NetlistImportResult& result);
