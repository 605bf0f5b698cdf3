/*
 * Scans a cell-map file line by line and builds a table of cell types, keyed by cell name, that
 * later lookups query. XmlMapSmc::Read pulls lines from LineReader, tracks the enclosing module
 * and section in flags, and hands parameter and port lines to the LibModule under construction.
 * That module cuts the line with Tokens and Value, and its lookups then search what was gathered.
 * Modules enter the table at their end marker, so Read has to run before GetModule can find
 * anything.
 */
#include "ketrel/cell_map.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ketrel/sim_message.h"
#include "mex.h"

namespace cell_map {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

// Quotes have no special meaning here, so an attribute value containing a blank is split in two.
// Callers pass 3 to stop after the marker and two attributes, leaving the rest of the line
// unscanned.
std::vector<std::string> Tokens(const std::string& line, size_t most) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (tokens.size() < most) {
        while (at < line.size() && IsSeparator(line[at])) ++at;
        // Trailing separators end the scan here, so no empty token is produced and a blank line
        // gives an empty list.
        if (at == line.size()) break;
        const size_t start = at;
        while (at < line.size() && !IsSeparator(line[at])) ++at;
        tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

std::string Value(const std::string& token) {
    const size_t first = token.find('"');
    const size_t last = token.rfind('"');
    // Covers both no quote (both searches give npos) and a single quote (both give the same
    // position).
    if (first == std::string::npos || first == last) return token;
    // For VName="cell" the quotes are at 6 and 11, so 4 characters from 7 are taken. Text after
    // the last quote, such as a closing "/>", is dropped.
    return token.substr(first + 1, last - first - 1);
}

int32_t Number(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Holding the value at 2147483648 keeps the 64-bit product from overflowing on long digit
        // runs. The limit is one above INT32_MAX so that "-2147483648" still comes out exact; a
        // positive "4294967296" is cut to 2147483647 below.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

} // namespace cell_map

using cell_map::Tokens;
using cell_map::Value;

// ---------------------------------------------------------------------------
// LibModule

bool LibModule::HasInputPort(const std::string& netlistName) const {
    for (const LibPort& port : inputs_)
        if (port.netlistName == netlistName) return true;
    return false;
}

// With duplicate names the flag comes from the last match, while GetInputPortName takes the
// simulator name from the first.
bool LibModule::IsClockPort(const std::string& netlistName) const {
    bool clock = false;
    for (const LibPort& port : inputs_)
        if (port.netlistName == netlistName) clock = port.isClock;
    return clock;
}

bool LibModule::HasOutputPort(const std::string& netlistName) const {
    for (const LibPort& port : outputs_)
        if (port.netlistName == netlistName) return true;
    return false;
}

std::string LibModule::GetInputPortName(const std::string& netlistName) const {
    for (const LibPort& port : inputs_)
        if (port.netlistName == netlistName) return port.simulatorName;
    return std::string();
}

std::string LibModule::GetOutputPortName(const std::string& netlistName) const {
    for (const LibPort& port : outputs_)
        if (port.netlistName == netlistName) return port.simulatorName;
    return std::string();
}

std::string LibModule::GetParameterName(const std::string& netlistName) {
    // The index operator inserts missing names, which is why this lookup is not const. An
    // insertion may rehash the table and invalidate iterators held through ParameterNames().
    return parameters_[netlistName];
}

void LibModule::PrintParameterNames() const {
    mexPrintf("PARAM NAME LIST:\n");
    // The table is unordered, so the listing need not follow the file.
    for (const auto& [netlistName, simulatorName] : parameters_)
        mexPrintf(" '%s' -> '%s'\n", netlistName.c_str(), simulatorName.c_str());
}

void LibModule::AddPort(const std::string& line) {
    const std::vector<std::string> tokens = Tokens(line, 3);
    LibPort port;
    port.isClock = !tokens.empty() && tokens[0].find("<ClkPort") != std::string::npos;
    // Attributes are taken by position, not by name: the netlist name must come first and the
    // simulator name second. A missing one leaves its field empty.
    if (tokens.size() > 1) port.netlistName = Value(tokens[1]);
    if (tokens.size() > 2) port.simulatorName = Value(tokens[2]);
    // The blank inside the marker keeps longer element names that merely begin the same way from
    // matching.
    if (line.find("<InpPort ") != std::string::npos)
        inputs_.push_back(std::move(port));
    else if (line.find("<OutPort ") != std::string::npos)
        outputs_.push_back(std::move(port));
    else if (line.find("<ClkPort ") != std::string::npos)
        inputs_.push_back(std::move(port));
}

void LibModule::AddParameter(const std::string& line) {
    // Tokens 3 and 4 (the type and one more attribute) are not used.
    const std::vector<std::string> tokens = Tokens(line, 3);
    const std::string netlistName = tokens.size() > 1 ? Value(tokens[1]) : std::string();
    // A repeated parameter name overwrites the earlier entry, unlike ports, where duplicates are
    // kept.
    parameters_[netlistName] = tokens.size() > 2 ? Value(tokens[2]) : std::string();
}

// ---------------------------------------------------------------------------
// XmlMapSmc

namespace {

// Reads lines ended by a line feed through a buffer of its own. A line longer
// than the limit is skipped whole; the bytes after the last line feed are
// never a line.
class LineReader {
public:
    // The file is borrowed: the caller closes it, after the last call to Next.
    explicit LineReader(std::FILE* file) : file_(file) {}

    bool Next(std::string& line) {
        line.clear();
        bool tooLong = false;
        for (;;) {
            if (at_ == end_) {
                end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
                at_ = 0;
                // End of file and a read error both end here, and any partial line gathered so far
                // is discarded by the false return.
                if (end_ == 0) return false;
            }
            const char* start = buffer_ + at_;
            const void* feed = std::memchr(start, '\n', end_ - at_);
            // Without a line feed in the buffer the whole remainder is taken, and the loop refills
            // and appends, so a line may span two reads.
            const size_t take = feed ? size_t(static_cast<const char*>(feed) - start) : end_ - at_;
            if (!tooLong) {
                // A line of 4095 characters passes and one of 4096 is dropped. The flag then stays
                // set until the line feed, so the tail of a long line is not mistaken for a line
                // of its own.
                if (line.size() + take > XmlMapSmc::kMaxLine) {
                    tooLong = true;
                    line.clear();
                } else {
                    line.append(start, take);
                }
            }
            at_ += take;
            if (feed) {
                // Steps over the line feed, which is not part of the returned line. A preceding CR
                // does stay in it, and Tokens treats that as a separator.
                ++at_;
                if (!tooLong) return true;
                tooLong = false;  // the long line is over: read the next one
            }
        }
    }

private:
    std::FILE* file_;
    char buffer_[1 << 16];
    size_t at_ = 0;
    size_t end_ = 0;
};

bool Contains(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

// The line opens a parameter section: it holds the section's marker, and the
// count after it is not the single digit 0 in double quotes.
bool OpensParameters(const std::string& line) {
    // The comparison covers three characters, quotes included, so "10" opens a section and only an
    // exact "0" does not.
    static const std::string marker = "<ParameterSection n_Parameters=";
    const size_t at = line.find(marker);
    return at != std::string::npos && line.compare(at + marker.size(), 3, "\"0\"") != 0;
}

} // namespace

// The pointer stays good while other modules are added, since the table holds them through
// unique_ptr. It dangles once Read stores another module under the same name.
LibModule* XmlMapSmc::GetModule(const std::string& cellName) const {
    auto found = modules_.find(cellName);
    return found == modules_.end() ? nullptr : found->second.get();
}

int32_t XmlMapSmc::Read() {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) {
        Sim::PostMessage(Sim::kError, "Unable to open " + path_);
        return -1;
    }
    // On the heap because the reader carries a 64 KiB buffer.
    auto reader = std::make_unique<LineReader>(file);
    // The module being read until it is stored (owned here), and the module
    // that stays current after its end line (owned by the table).
    std::unique_ptr<LibModule> pending;
    LibModule* current = nullptr;
    bool inModule = false, inParameters = false, inPorts = false;
    bool stored = false;
    std::string line;
    while (reader->Next(line)) {
        if (line.empty()) continue;
        // The first marker that matches decides what a line does, so elements need lines of their
        // own: a module opened and closed on one line counts only as an end.
        if (Contains(line, "</Module>")) {
            inModule = false;
            // A module already stored under the name is replaced (and
            // deleted). The module stays current: another end line stores it
            // again under its name, where it already is.
            if (pending) {
                modules_[pending->GetName()] = std::move(pending);
                stored = true;
            }
            continue;
        }
        if (Contains(line, "<Module VName")) {
            const std::vector<std::string> tokens = Tokens(line, 3);
            // A start line met before the previous module's end replaces that pending module,
            // which is then lost. A missing type code becomes 0.
            pending = std::make_unique<LibModule>(tokens.size() > 1 ? Value(tokens[1]) : std::string(),
                                                  tokens.size() > 2 ? cell_map::Number(Value(tokens[2])) : 0);
            current = pending.get();
            inModule = true;
            continue;
        }
        // From here on current is not null, because inModule is set only together with it.
        if (!inModule) continue;
        if (Contains(line, "</ParameterSection>")) {
            inParameters = false;
            continue;
        }
        if (OpensParameters(line)) {
            inParameters = true;
            continue;
        }
        if (Contains(line, "</PortSection>")) {
            inPorts = false;
            continue;
        }
        if (Contains(line, "<PortSection")) {
            inPorts = true;
            continue;
        }
        if (inParameters && Contains(line, "<Param ")) {
            current->AddParameter(line);
            continue;
        }
        if (inPorts && (Contains(line, "<InpPort ") || Contains(line, "<OutPort ") || Contains(line, "<ClkPort ")))
            current->AddPort(line);
    }
    std::fclose(file);
    // Tests what this call stored, not whether the table is empty: modules from an earlier Read
    // remain but do not make this one succeed.
    if (!stored) {
        Sim::PostMessage(Sim::kError, "Incorrect KetrelC XML Mapping file format : " + path_);
        return -1;
    }
    return 1;
}
