// Saving and loading a netlist database as a SimDB file.
//
// Layout, in order: the magic word, the format version, the word 1, the
// header word, the node count, the top node's name and body, the named
// values (pairs of a non-zero number and a name, ended by the word 0), the
// nodes (each the flag 1, the name and the body; ended by the flag 0), and
// the link count with that many link records.
//
// A node body: state word, operator code, port records in name order
// (66 name width for an output, 77 name width reserved for an input; ports
// named "(zero)" or "(one)" are left out), the word 55, the parameters (each
// the flag 0, name, number and text), and the flag 1.
//
// A link record: the name indices of the source node, the source port, the
// input node and the input port, then source low bit, own low bit, width and
// the inverted flag. Both sides keep a list of names that starts with
// "(ERROR)", "(top)", "(one)" and "(zero)" and grows by one for every node
// body (its own name) and every port record (the port's name); the writer
// indexes a name by its last occurrence, so an index names the same text on
// both sides and links are resolved by text.

#include "ketrel/kdb_simdb.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_message.h"

namespace KDB {

namespace {

const char* const kInvalidFile = "SimDB Load Error: invalid marker in file. File format invalid? Unable to load netlist.";

bool IsConstantName(const std::string& name) { return name == "(zero)" || name == "(one)"; }

} // namespace

// ---------------------------------------------------------------------------
// Writer

void SimDbWriter::String(const std::string& text) {
    const size_t n = text.size();
    const size_t block = 4 * (n / 4 + 1);
    Word(uint32_t(n));
    const size_t at = buffer_.size();
    buffer_.resize(at + block, 0);
    std::memcpy(buffer_.data() + at, text.data(), n);
    for (size_t i = 0; i < block; i += 4) {
        uint8_t* p = buffer_.data() + at + i;
        const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        Put(at + i, word ^ kSimDbScramble);
    }
    if (buffer_.size() >= kBufferSize) Flush();
}

bool SimDbWriter::Flush() {
    if (!buffer_.empty() && !failed_) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    }
    buffer_.clear();
    return !failed_;
}

void SimDbWriter::SeedNames() {
    names_.clear();
    names_["(ERROR)"] = 0;
    names_["(top)"] = 1;
    names_["(one)"] = 2;
    names_["(zero)"] = 3;
    nextName_ = 4;
}

void Port::Save(SimDbWriter& writer) const {
    writer.Word(kSimDbOutputPort);
    writer.String(GetName());
    writer.AddName(GetName());
    writer.Word(width);
}

void Input::Save(SimDbWriter& writer) const {
    writer.Word(kSimDbInputPort);
    writer.String(GetName());
    writer.AddName(GetName());
    writer.Word(width);
    writer.Word(reserved);
    for (const auto& link : links_) writer.AddLink(link.get());
}

namespace {

void SaveBody(const Node& node, SimDbWriter& writer) {
    writer.AddName(node.GetName());
    writer.Word(uint32_t(node.GetState()));
    writer.Word(uint32_t(node.GetOperatorCode()));
    node.ForEachPort([&writer](const Port& port) {
        if (!IsConstantName(port.GetName())) port.Save(writer);
    });
    writer.Word(kSimDbEndOfPorts);
    node.ForEachParam([&writer](const ParamEntry& entry) {
        writer.Flag(false);
        writer.String(entry.name);
        writer.Word(entry.value.number);
        writer.String(entry.value.text);
    });
    writer.Flag(true);
}

} // namespace

void Netlist::Save(const std::string& path) const {
    // Written beside the target and moved over it once complete, so that a
    // failed save leaves an earlier file as it was.
    const std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        Sim::PostMessage(Sim::kFatal, "SimDB Save Error: Unable to open/write netlist DB file.");
        return;
    }
    bool ok = true;
    {
        SimDbWriter writer(file);
        writer.Word(kSimDbMagic);
        writer.Word(kSimDbVersion);
        writer.Word(1);
        writer.Word(headerWord);
        writer.Word(uint32_t(nodeCount_));
        writer.SeedNames();
        writer.String(top_->GetName());
        SaveBody(*top_, writer);
        for (const auto& [name, value] : namedValues_) {
            if (value == 0) continue;  // 0 ends the list: such a value cannot be stored
            writer.Word(uint32_t(value));
            writer.String(name);
        }
        writer.Word(0);
        for (const auto& node : nodes_) {
            writer.Flag(true);
            writer.String(node->GetName());
            SaveBody(*node, writer);
        }
        writer.Flag(false);
        writer.Word(uint32_t(writer.Links().size()));
        for (const Link* link : writer.Links()) {
            const Port* source = link->GetSource();
            const Input* input = link->GetInput();
            writer.Word(uint32_t(writer.NameIndex(source->GetNode()->GetName())));
            writer.Word(uint32_t(writer.NameIndex(source->GetName())));
            writer.Word(uint32_t(writer.NameIndex(input->GetNode()->GetName())));
            writer.Word(uint32_t(writer.NameIndex(input->GetName())));
            writer.Word(uint32_t(link->sourceLowBit));
            writer.Word(uint32_t(link->ownLowBit));
            writer.Word(uint32_t(link->width));
            writer.Flag(link->inverted);
        }
        ok = writer.Flush();
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        Sim::PostMessage(Sim::kFatal, "SimDB Save Error: Unable to open/write netlist DB file.");
    }
}

// ---------------------------------------------------------------------------
// Reader

SimDbReader::SimDbReader(std::FILE* file, uint64_t size) : file_(file), size_(size) {
    // A small file takes a buffer of its own size, not the full megabyte.
    buffer_.resize(size_t(std::min<uint64_t>(size + 8, uint64_t(1) << 20)));
    block_.resize(128);
}

bool SimDbReader::Fill(size_t n) {
    if (end_ - at_ >= n) return true;
    // Keep the unread bytes at the front, then read behind them.
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    consumed_ += at_;
    end_ -= at_;
    at_ = 0;
    while (end_ < n) {
        const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        if (got == 0) return false;
        end_ += got;
    }
    return true;
}

uint32_t SimDbReader::SlowWord() {
    if (!Fill(4)) {
        // Fewer than four bytes are left: they read as nothing.
        at_ = end_;
        atEnd_ = true;
        return 0;
    }
    return Word();
}

bool SimDbReader::ReadBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        if (at_ == end_ && !Fill(1)) return false;
        const size_t take = std::min(n, end_ - at_);
        std::memcpy(out, buffer_.data() + at_, take);
        at_ += take;
        out += take;
        n -= take;
    }
    return true;
}

std::string SimDbReader::String() {
    const uint32_t n = Word();
    if (atEnd_) return std::string();
    if (n > 0x7FFFFFFFu) throw Invalid{};
    const uint64_t block = 4 * (uint64_t(n) / 4 + 1);
    if (block > Remaining()) throw Invalid{};
    if (block_.size() < block) block_.resize(size_t(block) + 32);
    if (!ReadBytes(block_.data(), size_t(block))) {
        atEnd_ = true;
        return std::string();
    }
    for (size_t i = 0; i < block; i += 4) {
        uint8_t* p = block_.data() + i;
        const uint32_t word =
            (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) ^ kSimDbScramble;
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        p[2] = uint8_t(word >> 16);
        p[3] = uint8_t(word >> 24);
    }
    const void* zero = std::memchr(block_.data(), 0, n);
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - block_.data()) : n;
    return std::string(reinterpret_cast<const char*>(block_.data()), length);
}

namespace {

uint32_t ReadWidth(SimDbReader& reader) {
    const uint32_t width = reader.RequiredWord();
    if (width > kSimDbMaxWidth) throw SimDbReader::Invalid{};
    return width;
}

} // namespace

void Port::Load(SimDbReader& reader) { width = ReadWidth(reader); }

void Input::Load(SimDbReader& reader) {
    width = ReadWidth(reader);
    reserved = reader.RequiredWord();
}

namespace {

// The name list of a load, and beside each entry the node whose body made it
// (null for a port name): a node name's lookup answers that node, so links
// resolve their nodes without searching the node table again.
struct NameList {
    std::vector<std::string> names{"(ERROR)", "(top)", "(one)", "(zero)"};
    std::vector<Node*> bodies{nullptr, nullptr, nullptr, nullptr};

    void Add(std::string name, Node* body) {
        names.push_back(std::move(name));
        bodies.push_back(body);
    }
};

void LoadBody(Node& node, SimDbReader& reader, NameList& list) {
    list.Add(node.GetName(), &node);
    node.SetState(int32_t(reader.Word()));
    node.SetOperatorCode(int32_t(reader.Word()));
    for (;;) {
        const uint32_t marker = reader.RequiredWord();
        if (marker == kSimDbEndOfPorts) break;
        if (marker != kSimDbOutputPort && marker != kSimDbInputPort) {
            Sim::PostMessage(Sim::kInternal, kInvalidFile);
            break;
        }
        const bool output = marker == kSimDbOutputPort;
        std::string name = reader.String();
        list.Add(name, nullptr);
        Port* port = node.NewPort(name, output ? 1 : 0);
        if (port && port->IsOutput() == output) {
            port->Load(reader);
        } else {
            // A name the node already has as a port of the other direction:
            // the record's fields are read as the marker says and dropped.
            ReadWidth(reader);
            if (!output) reader.RequiredWord();
        }
    }
    while (!reader.RequiredWord()) {
        std::string name = reader.String();
        ParamValue value;
        value.number = reader.RequiredWord();
        value.text = reader.String();
        node.SetParam(name, value);
    }
}

} // namespace

void Netlist::Load(const std::string& path, bool forIpCore, bool quiet) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        Sim::PostMessage(Sim::kFatal, forIpCore ? "The simulation model is missing. The Vastcore block needs to be "
                                                  "updated or refreshed."
                                                : "The simulation model is missing. Please open the HDL Import block "
                                                  "and recompile the simulation model.");
    }
    bool loaded = false;
    if (file) {
        struct stat info {};
        const uint64_t size = ::fstat(fileno(file), &info) == 0 && info.st_size > 0 ? uint64_t(info.st_size) : 0;
        ::posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
        SimDbReader reader(file, size);
        try {
            const uint32_t magic = reader.Word();
            const uint32_t version = reader.Word();
            if (magic == kSimDbMagic && version == kSimDbVersion) {
                reader.Word();
                NameList list;
                const std::vector<std::string>& names = list.names;
                headerWord = reader.Word();
                // The node count is not trusted: it only sizes the node
                // table, no further than the rest of the file can hold nodes
                // (each takes at least 28 bytes).
                index_.reserve(size_t(std::min<uint64_t>(reader.Word(), reader.Remaining() / 28)));
                reader.String();  // the top node's name
                LoadBody(*top_, reader, list);
                for (;;) {
                    const int32_t value = int32_t(reader.Word());
                    if (value == 0) break;
                    SetNamedValue(reader.String(), value);
                }
                while (reader.Flag()) {
                    Node* node = NewNode(reader.String());
                    LoadBody(*node, reader, list);
                }
                // A node name is "(top)" (the top node), a name that a node
                // body made (that node), or another name, looked up.
                auto nodeAt = [&](uint32_t i) -> Node* {
                    if (names[i] == "(top)") return top_.get();
                    if (list.bodies[i]) return list.bodies[i];
                    return FindNode(names[i]);
                };
                const uint32_t count = reader.Word();
                if (count > reader.Remaining() / 32) throw SimDbReader::Invalid{};
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t w[8];
                    for (uint32_t& word : w) word = reader.Word();
                    for (int k = 0; k < 4; ++k)
                        if (w[k] >= names.size()) throw SimDbReader::Invalid{};
                    const int64_t sourceLow = int32_t(w[4]), ownLow = int32_t(w[5]), width = int32_t(w[6]);
                    if (sourceLow < 0 || ownLow < 0 || width < 0 || sourceLow + width > kSimDbMaxWidth ||
                        ownLow + width > kSimDbMaxWidth)
                        throw SimDbReader::Invalid{};
                    const std::string& sourceNodeName = names[w[0]];
                    const std::string& sourcePortName = names[w[1]];
                    const std::string& inputNodeName = names[w[2]];
                    const std::string& inputPortName = names[w[3]];
                    Node* sourceNode = nodeAt(w[0]);
                    Node* inputNode = nodeAt(w[2]);
                    if (!inputNode || !sourceNode) {
                        Sim::PostMessage(Sim::kInternal, "SimDB Load Error: Unable to find node '" +
                                                             (inputNode ? sourceNodeName : inputNodeName) +
                                                             "'. Could not link netlist.");
                        continue;
                    }
                    Port* inputPort = inputNode->FindPort(inputPortName);
                    Input* input = inputPort && !inputPort->IsOutput() ? static_cast<Input*>(inputPort) : nullptr;
                    Port* sourcePort = sourceNode->FindPort(sourcePortName);
                    if (!input || !sourcePort) {
                        Sim::PostMessage(Sim::kInternal, "SimDB Load Error: Unable to find port '" +
                                                             (input ? sourcePortName : inputPortName) +
                                                             "'. Could not link netlist.");
                        continue;
                    }
                    if (Link* link = input->NewSlice(int(ownLow), int(width), sourcePort, int(sourceLow)))
                        link->inverted = w[7] != 0;
                }
                loaded = true;
            }
        } catch (const SimDbReader::Invalid&) {
            Sim::PostMessage(Sim::kInternal, kInvalidFile);
        }
        std::fclose(file);
    }
    if (!loaded && !quiet)
        Sim::PostMessage(Sim::kFatal, forIpCore ? " The simulation model is missing or outdated. The Vastcore block "
                                                  "needs to be updated or refreshed."
                                                : " The simulation model could not be found or is outdated. Please "
                                                  "ensure all HDL Import or State Machine Editor blocks are up-to-date "
                                                  "and all of their dialogue boxes are closed.");
}

} // namespace KDB
