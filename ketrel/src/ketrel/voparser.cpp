#include "ketrel/voparser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ketrel/sim_arena.h"
#include "ketrel/sim_message.h"

VoParser::VoParser(const std::string& netlistPath, const std::string& mapPath, KDB::Netlist* netlist, bool& copied)
    : netlistPath_(netlistPath),
      workingPath_(netlistPath + "dctr.vo"),
      secondPath_(netlistPath + "kdb.vo"),
      mapPath_(mapPath),
      netlist_(netlist) {
    copied = true;
    MakeWorkingCopy();
}

VoParser::~VoParser() {
    tokenizer_.reset();  // closes the working copy if it is still open
    std::remove(secondPath_.c_str());
    std::remove(workingPath_.c_str());
}

void VoParser::MakeWorkingCopy() {
    std::FILE* in = std::fopen(netlistPath_.c_str(), "r");
    struct stat status {};
    if (!in || ::fstat(::fileno(in), &status) != 0 || S_ISDIR(status.st_mode)) {
        if (!in) {
            sourceError_ = errno;
            sourceState_ = sourceError_ == ENOENT || sourceError_ == ENOTDIR || netlistPath_.empty()
                               ? SourceState::kNotFound
                               : SourceState::kUnopenable;
        } else {
            // A folder, which the C library opens and then fails to read.
            sourceState_ = SourceState::kFolder;
            std::fclose(in);
        }
        // No copy: a working copy left by an earlier run must not be read
        // in place of a netlist that is not there.
        std::remove(workingPath_.c_str());
        return;
    }
    // The target is chosen before the netlist is read, since a pipe is read
    // once: beside the netlist, else (its folder takes no new file: read-only,
    // or /dev/fd for a pipe) a scratch file of the temporary folder, made by
    // mkstemp so that no other file of that folder is followed or replaced.
    std::FILE* out = std::fopen(workingPath_.c_str(), "w");
    if (!out) {
        std::error_code error;
        std::string scratch = (std::filesystem::temp_directory_path(error) / "ostrel_netlist_XXXXXX").string();
        const int descriptor = error ? -1 : ::mkstemp(scratch.data());
        if (descriptor >= 0) {
            out = ::fdopen(descriptor, "w");
            if (out) {
                workingPath_ = scratch;
            } else {
                ::close(descriptor);
                std::remove(scratch.c_str());
            }
        }
        if (!out) {
            std::fclose(in);
            return;
        }
    }
    // The text, its lines and its first NUL byte, then one line end.
    char buffer[1 << 16];
    size_t n;
    bool written = true;
    unsigned long long offset = 0;
    long long lineEnds = 0;
    char last = '\n';
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (sourceState_ == SourceState::kRead)
            if (const void* nul = std::memchr(buffer, 0, n)) {
                sourceState_ = SourceState::kNotText;
                nulOffset_ = offset + size_t(static_cast<const char*>(nul) - buffer);
            }
        lineEnds += std::count(buffer, buffer + n, '\n');
        last = buffer[n - 1];
        offset += n;
        if (std::fwrite(buffer, 1, n, out) != n) {
            written = false;
            break;
        }
    }
    const bool read = !std::ferror(in);
    if (!read) sourceError_ = errno;
    if (written) written = std::fputc('\n', out) != EOF;
    std::fclose(in);
    written = std::fclose(out) == 0 && written;
    netlistLines_ = lineEnds + (last != '\n' ? 1 : 0);
    if (!read) sourceState_ = SourceState::kUnreadable;
    if (!read || !written) std::remove(workingPath_.c_str());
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
        IndexPorts();
        errorText_ = e.what();
        errorLine_ = e.GetLine();
        // An error at the end of the input stands after the line end that
        // the working copy adds: it is at the netlist's last line, and an
        // empty netlist has none.
        if (errorLine_ > netlistLines_) errorLine_ = netlistLines_ > 0 ? int(netlistLines_) : -1;
        Sim::PostMessage(Sim::kFatal, errorText_);
        return 0;
    }
    IndexPorts();
    // The questions asked after the parse need the ports, the clocks and the
    // module name only: the wiring's tables and the tokenizer go before the
    // caller builds a simulator beside the parser.
    grammar_->ReleaseWiring();
    tokenizer_.reset();
    Sim::ReturnFreedMemory();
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

void VoParser::IndexPorts() {
    inputs_.clear();
    outputs_.clear();
    for (const Parser::IoDecl& io : grammar_->GetIoList()) (io.isInput ? inputs_ : outputs_).push_back(&io);
}

const Parser::IoDecl* VoParser::Io(bool inputs, int index) const {
    const std::vector<const Parser::IoDecl*>& list = inputs ? inputs_ : outputs_;
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

int VoParser::Count(bool inputs) const { return int((inputs ? inputs_ : outputs_).size()); }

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
