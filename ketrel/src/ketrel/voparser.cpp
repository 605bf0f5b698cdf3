#include "ketrel/voparser.h"

#include <cstdio>

#include "ketrel/sim_message.h"

VoParser::VoParser(const std::string& netlistPath, const std::string& mapPath, KDB::Netlist* netlist, bool& copied)
    : netlistPath_(netlistPath),
      workingPath_(netlistPath + "dctr.vo"),
      secondPath_(netlistPath + "kdb.vo"),
      mapPath_(mapPath),
      netlist_(netlist) {
    MakeWorkingCopy(netlistPath_, workingPath_, copied);
}

VoParser::~VoParser() {
    tokenizer_.reset();  // closes the working copy if it is still open
    std::remove(secondPath_.c_str());
    std::remove(workingPath_.c_str());
}

void VoParser::MakeWorkingCopy(const std::string& netlistPath, const std::string& workingPath, bool& copied) {
    copied = true;
    CopyTextFile(netlistPath, workingPath);
}

void VoParser::CopyTextFile(const std::string& source, const std::string& target) {
    std::FILE* in = std::fopen(source.c_str(), "r");
    std::FILE* out = std::fopen(target.c_str(), "w");
    if (in && out) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
        std::fputc('\n', out);
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}

int VoParser::Parse() {
    tokenizer_ = std::make_unique<Parser::Tokenizer>(workingPath_);
    if (!tokenizer_->IsOpen()) {
        Sim::PostMessage(Sim::kFatal, "Failed to open VO File");
        return 0;
    }
    grammar_ = std::make_unique<Parser::GrammarParser>(netlist_, mapPath_);
    try {
        grammar_->ParseDesign(*tokenizer_);
    } catch (const Parser::GrammarParserError& e) {
        errorText_ = e.what();
        errorLine_ = e.GetLine();
        Sim::PostMessage(Sim::kFatal, errorText_);
        return 0;
    }
    errorText_ = "0";
    errorLine_ = -1;
    const std::string& name = grammar_->GetModuleName();
    const auto& clocks = grammar_->GetClockList();
    if (clocks.size() > 1)
        Sim::PostMessage(Sim::kWarning, "'" + name + "'" + " is a multiple (" + std::to_string(clocks.size()) +
                                            ") clock system, but will be simulated as a single clock system.\n" +
                                            name + " clocks:\n\t" + GetClockNames() + "\n");
    const auto& internal = grammar_->GetInternalClockList();
    if (!internal.empty())
        Sim::PostMessage(Sim::kError, "'" + name + "' includes " + std::to_string(internal.size()) +
                                          " internally derived clock signal" + (internal.size() > 1 ? "s" : "") +
                                          ".\nIt will be simulated as a single clock system, so may not give "
                                          "correct simulation results.\n" +
                                          name + " intenal clocks:\n\t" + GetInternalClockNames());
    return 1;
}

const Parser::IoDecl* VoParser::Io(bool inputs, int index) const {
    if (!grammar_ || index < 0) return nullptr;
    int seen = 0;
    for (const Parser::IoDecl& io : grammar_->GetIoList()) {
        if (io.isInput != inputs) continue;
        if (seen++ == index) return &io;
    }
    return nullptr;
}

int VoParser::Count(bool inputs) const {
    if (!grammar_) return 0;
    int n = 0;
    for (const Parser::IoDecl& io : grammar_->GetIoList()) n += io.isInput == inputs;
    return n;
}

int VoParser::GetNumInputs() const { return Count(true); }
int VoParser::GetNumOutputs() const { return Count(false); }

int VoParser::GetInputWidth(int index) const {
    const Parser::IoDecl* io = Io(true, index);
    return io ? io->msb - io->lsb + 1 : 0;
}

int VoParser::GetOutputWidth(int index) const {
    const Parser::IoDecl* io = Io(false, index);
    return io ? io->msb - io->lsb + 1 : 0;
}

int VoParser::IsInputBus(int index) const {
    const Parser::IoDecl* io = Io(true, index);
    return io && io->ranged;
}

int VoParser::IsOutputBus(int index) const {
    const Parser::IoDecl* io = Io(false, index);
    return io && io->ranged;
}

std::string VoParser::GetInputName(int index) const {
    const Parser::IoDecl* io = Io(true, index);
    return io ? io->name : "***ERR***";
}

std::string VoParser::GetOutputName(int index) const {
    const Parser::IoDecl* io = Io(false, index);
    return io ? io->name : "***ERR***";
}

int VoParser::GetNumClocks() const { return grammar_ ? int(grammar_->GetClockList().size()) : 0; }

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

} // namespace

std::string VoParser::GetClockNames() const { return grammar_ ? Joined(grammar_->GetClockList()) : ""; }

std::string VoParser::GetInternalClockNames() const {
    return grammar_ ? Joined(grammar_->GetInternalClockList()) : "";
}

std::string VoParser::GetFirstClockName() const {
    return grammar_ && !grammar_->GetClockList().empty() ? grammar_->GetClockList().front() : "";
}

std::string VoParser::GetModuleName() const { return grammar_ ? grammar_->GetModuleName() : ""; }
