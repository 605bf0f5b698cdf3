#pragma once
// The parse driver: parses one netlist file into a netlist database and then
// answers questions about the design's ports and clocks.
//
// The constructor copies the netlist's text to a working copy next to it
// (the netlist path followed by "dctr.vo"), which is all that Parse reads;
// the netlist file itself is opened and read once, by that copy, so that a
// named pipe reads as a file does. When the netlist's folder takes no new
// file (or the netlist is a pipe of /dev/fd), the copy goes to a scratch
// file of the system's temporary folder instead. The copy notes what it
// read: the netlist's lines and the first NUL byte, by which a caller tells
// a file that is not text (GetSourceState). A netlist that cannot be read
// (missing, a folder, unreadable) gets no copy, so that Parse reports that
// it cannot open it. Parse runs the tokenizer and the grammar with its
// wiring, posts a failure as a fatal error (and keeps its text and line: a
// line past the netlist's last one, where the input ended, is its last line,
// and an empty netlist's error has none), and reports several clocks and
// internally derived clocks through the message list. The destructor
// removes the working files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/parser_grammar.h"
#include "ketrel/parser_tokenizer.h"

class VoParser {
public:
    // `copied` is set when the working copy was made; callers parse only
    // then.
    VoParser(const std::string& netlistPath, const std::string& mapPath, KDB::Netlist* netlist, bool& copied);
    virtual ~VoParser();
    VoParser(const VoParser&) = delete;
    VoParser& operator=(const VoParser&) = delete;

    // 1 when the netlist was parsed and wired, else 0.
    int Parse();

    int GetNumInputs() const;
    int GetNumOutputs() const;
    int GetInputWidth(int index) const;
    int GetOutputWidth(int index) const;
    int IsInputBus(int index) const;
    int IsOutputBus(int index) const;
    std::string GetInputName(int index) const;
    std::string GetOutputName(int index) const;
    int GetNumClocks() const;
    // The names, each followed by one blank.
    std::string GetClockNames() const;
    std::string GetInternalClockNames() const;
    std::string GetFirstClockName() const;
    std::string GetModuleName() const;
    // "0", or the message of the failed parse.
    std::string GetErrorText() const { return errorText_; }
    // The line of the failed parse's error; -1 when it has none.
    int GetErrorLine() const { return errorLine_; }

    const std::string& GetWorkingCopyPath() const { return workingPath_; }

    // What the working copy found when it read the netlist: the netlist was
    // read, it does not exist, it cannot be opened, it is a folder, reading
    // it failed, or it holds a NUL byte (it is copied all the same).
    enum class SourceState { kRead, kNotFound, kUnopenable, kFolder, kUnreadable, kNotText };
    SourceState GetSourceState() const { return sourceState_; }
    // The error number of a failed open or read.
    int GetSourceError() const { return sourceError_; }
    // The offset of the first NUL byte (kNotText).
    unsigned long long GetNulOffset() const { return nulOffset_; }

private:
    // Opens the netlist once and copies its text to the working copy
    // followed by one line end (beside the netlist, else a scratch file);
    // notes what it read. A netlist that cannot be read leaves no working
    // copy (an earlier one of that name is removed), and neither does a
    // copy that cannot be written completely.
    void MakeWorkingCopy();
    // The inputs (outputs) of the design, in the header's order, as the
    // grammar left its port list (a failed parse leaves the ports it read).
    void IndexPorts();
    const Parser::IoDecl* Io(bool inputs, int index) const;
    int Count(bool inputs) const;

    std::string netlistPath_;
    std::string workingPath_;
    std::string secondPath_;
    std::string mapPath_;
    KDB::Netlist* netlist_;
    std::unique_ptr<Parser::Tokenizer> tokenizer_;
    std::unique_ptr<Parser::GrammarParser> grammar_;
    std::vector<const Parser::IoDecl*> inputs_;
    std::vector<const Parser::IoDecl*> outputs_;
    std::string errorText_ = "0";
    int errorLine_ = -1;
    SourceState sourceState_ = SourceState::kRead;
    int sourceError_ = 0;
    unsigned long long nulOffset_ = 0;
    // The lines of the netlist (a last line without its line end counted).
    long long netlistLines_ = 0;
};
