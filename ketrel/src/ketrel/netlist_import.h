#pragma once
// The work of the netlist-import MEX function behind its MATLAB arguments:
// parse a netlist, save its database beside it, find the inputs that reach
// outputs through gates, and write the entity-import file. Kept to standard
// strings so that a MEX source built against any host's API can call it.
// Also the checks and reasons that the import MEX functions share: what
// keeps a file from being read as a netlist, and why a parse failed.

#include <string>

class VoParser;

#define KETREL_IMPORT_EXPORT __attribute__((visibility("default")))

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
    // After a failure: the mnemonic of the error's identifier (notFound,
    // notReadable, notText, notWritable, mapNotRead, parseError,
    // buildFailed, outOfMemory) and the reason, one sentence naming the file.
    std::string errorId;
    std::string errorText;
};

// True with `result` filled when the netlist was imported: parsed, its
// database written and built, the entity-import file written. False with
// the error fields of `result` set otherwise (and the other fields empty
// after running out of memory, "outOfMemory", which no exception leaves);
// the front end's messages and the texts the import prints are printed
// through mexPrintf first. The database and the entity-import file are each
// written under a name of their own and renamed once complete, so that no
// failure leaves a part of either.
KETREL_IMPORT_EXPORT bool ImportNetlistFile(const NetlistImportRequest& request, NetlistImportResult& result);

// What keeps a file from being read as a netlist: it is not there, it
// cannot be opened, it is a folder, or it is not text (it holds a NUL byte).
enum class NetlistFileProblem { kNone, kNotFound, kUnreadable, kFolder, kNotText };

// Looks at the file without opening it (a named pipe is read once, by the
// parser): whether it is there, is a folder, and may be read. For a
// problem, `reason` gets one sentence naming the file and the problem and
// `id` the mnemonic (notFound, notReadable, notText). A file that is not
// text is found when the parser reads it (DescribeParseFailure).
KETREL_IMPORT_EXPORT NetlistFileProblem CheckNetlistFile(const std::string& path, std::string& id,
                                                         std::string& reason);

// Why the parse of `netlistPath` failed, from its parser (null when none was
// made): what its reading of the netlist found (the netlist missing, not
// readable, a folder, not text), a parse error with its line ("parse error at
// line N of ...", or "parse error in ..." when it has none), a cell-name map
// that cannot be read, or no working copy that could be written. Sets the
// mnemonic and the reason as CheckNetlistFile does.
KETREL_IMPORT_EXPORT void DescribeParseFailure(const VoParser* parser, const std::string& netlistPath,
                                               const std::string& mapPath, std::string& id, std::string& reason);
