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

#include "ketrel/kdb_name_table.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_message.h"

namespace KDB {

namespace {

const char* const kInvalidFile = "SimDB Load Error: invalid marker in file. File format invalid? Unable to load netlist.";

bool IsConstantName(const std::string& name) { return name == "(zero)" || name == "(one)"; }

} // namespace

// ---------------------------------------------------------------------------
// Writer

void SimDbWriter::String(std::string_view text) {
    const size_t n = text.size();
    Word(uint32_t(n));
    // The block: the text, zero bytes up to the next word past it, every word
    // scrambled. A block larger than the buffer goes out in pieces.
    size_t done = 0;
    const size_t block = 4 * (n / 4 + 1);
    while (done < block) {
        if (used_ + 4 > buffer_.size()) Flush();
        const size_t take = std::min(block - done, (buffer_.size() - used_) / 4 * 4);
        uint8_t* out = buffer_.data() + used_;
        const size_t copy = done < n ? std::min(take, n - done) : 0;
        std::memcpy(out, text.data() + done, copy);
        std::memset(out + copy, 0, take - copy);
        for (size_t i = 0; i < take; i += 4) {
            uint8_t* p = out + i;
            const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            Put(p, word ^ kSimDbScramble);
        }
        used_ += take;
        done += take;
    }
}

bool SimDbWriter::Flush() {
    if (used_ != 0 && !failed_) {
        if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
    }
    used_ = 0;
    return !failed_;
}

void SimDbWriter::SeedNames() {
    names_.Clear();
    nextName_ = 0;
    for (const char* seed : {"(ERROR)", "(top)", "(one)", "(zero)"}) AddName(seed);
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
    ForEachLink([&writer](const Link& link) { writer.AddLink(&link); });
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

bool Netlist::Save(const std::string& path) const {
    // Written beside the target and moved over it once complete, so that a
    // failed save leaves an earlier file as it was.
    const std::string partial = path + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        Sim::PostMessage(Sim::kFatal, "SimDB Save Error: Unable to open/write netlist DB file.");
        return false;
    }
    bool ok = true;
    try {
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
        for (size_t k = 0; k < nodes_.size(); ++k) {
            // Every node name enters the name list at a slot of its own: the
            // slot is fetched a few nodes ahead.
            if (k + 4 < nodes_.size()) writer.PrefetchName(nodes_[k + 4]->GetName());
            const Node* node = nodes_[k];
            writer.Flag(true);
            writer.String(node->GetName());
            SaveBody(*node, writer);
        }
        writer.Flag(false);
        const std::vector<const Link*>& links = writer.Links();
        writer.Word(uint32_t(links.size()));
        for (size_t i = 0; i < links.size(); ++i) {
            // The sources are spread over the netlist: the links, their source
            // ports, nodes and name slots are fetched a few links ahead, one
            // step each.
            if (i + 16 < links.size()) __builtin_prefetch(links[i + 16]);
            if (i + 12 < links.size()) __builtin_prefetch(links[i + 12]->GetSource());
            if (i + 8 < links.size()) __builtin_prefetch(links[i + 8]->GetSource()->GetNode());
            if (i + 4 < links.size()) writer.PrefetchName(links[i + 4]->GetSource()->GetNode()->GetName());
            const Link* link = links[i];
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
    } catch (...) {
        // Out of memory while writing: no part of the file is left.
        std::fclose(file);
        std::remove(partial.c_str());
        throw;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        Sim::PostMessage(Sim::kFatal, "SimDB Save Error: Unable to open/write netlist DB file.");
        return false;
    }
    return true;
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
    // The block is unscrambled into block_ straight from the read buffer when
    // it lies there whole, else read into block_ first.
    const uint8_t* from = block_.data();
    if (end_ - at_ >= block) {
        from = buffer_.data() + at_;
        at_ += size_t(block);
    } else if (!ReadBytes(block_.data(), size_t(block))) {
        atEnd_ = true;
        return std::string();
    }
    uint8_t* to = block_.data();
    for (size_t i = 0; i < block; i += 4) {
        const uint32_t word = (uint32_t(from[i]) | uint32_t(from[i + 1]) << 8 | uint32_t(from[i + 2]) << 16 |
                               uint32_t(from[i + 3]) << 24) ^
                              kSimDbScramble;
        to[i] = uint8_t(word);
        to[i + 1] = uint8_t(word >> 8);
        to[i + 2] = uint8_t(word >> 16);
        to[i + 3] = uint8_t(word >> 24);
    }
    // The text ends at the first zero byte, at most n bytes in.
    size_t length = 0;
    while (length < n && to[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(to), length);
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

// The name list of a load. Beside each entry's text it keeps what made the
// entry: for a node body the node a link naming that text means (the node
// itself, or the top node for a body named "(top)") and the number of port
// records that follow the body; for a port record the port, and a number that
// is equal for equal port names. A link whose node index is a body and whose
// port index is a port record finds its port among the body's records by
// that number, without reading any name; every other link is resolved by
// text. The links counted against a record's port are added to its fanout
// once, at the end, so that resolving a link touches only this list.
struct NameList {
    // The list holds at most one entry per word of the file.
    static constexpr uint32_t kFastPorts = 16;  // bodies with more port records are searched by text

    struct Entry {
        void* object = nullptr;  // the Node of a body, the Port of a port record; null for the first four
        uint32_t portName = 0;   // port records: the number of the text among the port names (from 1)
        uint32_t count = 0;      // bodies: port records that follow; port records: links to add to the fanout
    };

    std::vector<std::string_view> texts{"(ERROR)", "(top)", "(one)", "(zero)"};
    std::vector<Entry> entries{4};
    NameTable<uint32_t> portNames;
    size_t body = 0;       // the latest body's entry
    bool bodyFast = false; // whether its port records may be searched by number

    // `made` is the node whose body this is, `meant` the node its name means
    // in a link.
    void AddBody(Node& made, Node* meant) {
        texts.push_back(made.GetName());
        entries.push_back(Entry{meant, 0, 0});
        body = entries.size() - 1;
        bodyFast = &made == meant;
    }
    // A port record; `port` is the port of that name on the body's node.
    void AddPort(Port* port) {
        const std::string_view text = port->GetName();
        const uint32_t number = *portNames.Insert(text, uint32_t(portNames.Size() + 1)).first;
        texts.push_back(text);
        entries.push_back(Entry{port, number, 0});
        if (bodyFast) ++entries[body].count;
    }
    bool IsBody(uint32_t i) const { return entries[i].object && entries[i].portName == 0; }

    // The port that the text at `port` names on the node of the body at
    // `nodeAt`, found by number; null when it must be looked up by text.
    // `slot` receives the entry whose count stands for the port's fanout.
    Port* FastPort(uint32_t nodeAt, uint32_t port, Entry*& slot) {
        const Entry& owner = entries[nodeAt];
        const uint32_t number = entries[port].portName;
        if (number == 0 || owner.portName != 0 || owner.count > kFastPorts) return nullptr;
        for (uint32_t k = nodeAt + 1; k <= nodeAt + owner.count; ++k) {
            if (entries[k].portName == number) {
                slot = &entries[k];
                return static_cast<Port*>(entries[k].object);
            }
        }
        return nullptr;
    }
    // Adds the counted links to their ports' fanouts.
    void AddFanouts() {
        for (Entry& e : entries) {
            if (e.portName != 0 && e.count != 0) {
                static_cast<Port*>(e.object)->fanout += e.count;
                e.count = 0;
            }
        }
    }
};

void LoadBody(Node& node, Node* meant, SimDbReader& reader, NameList& list) {
    list.AddBody(node, meant);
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
        Port* port = node.NewPort(reader.String(), output ? 1 : 0);
        list.AddPort(port);
        if (port->IsOutput() == output) {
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
                const std::vector<std::string_view>& names = list.texts;
                headerWord = reader.Word();
                // The node count is not trusted: it only sizes the node
                // table, no further than the rest of the file can hold nodes
                // (each takes at least 28 bytes).
                const size_t expected = size_t(std::min<uint64_t>(reader.Word(), reader.Remaining() / 28));
                index_.Reserve(expected);
                nodes_.reserve(expected);
                reader.String();  // the top node's name
                LoadBody(*top_, top_, reader, list);
                for (;;) {
                    const int32_t value = int32_t(reader.Word());
                    if (value == 0) break;
                    SetNamedValue(reader.String(), value);
                }
                while (reader.Flag()) {
                    Node* node = NewNode(reader.String());
                    LoadBody(*node, node->GetName() == "(top)" ? top_ : node, reader, list);
                }
                // A node name is that of a body (the node it means), "(top)"
                // (the top node), or another name, looked up.
                auto nodeAt = [&](uint32_t i) -> Node* {
                    if (list.IsBody(i)) return static_cast<Node*>(list.entries[i].object);
                    if (names[i] == "(top)") return top_;
                    return FindNode(names[i]);
                };
                // One link record, checked: its nodes and ports found, then
                // the slice made (or the missing node or port reported).
                auto linkRecord = [&](const uint32_t* w) {
                    const int sourceLow = int(w[4]), ownLow = int(w[5]), width = int(w[6]);
                    Node* sourceNode = nodeAt(w[0]);
                    Node* inputNode = nodeAt(w[2]);
                    if (!inputNode || !sourceNode) {
                        Sim::PostMessage(Sim::kInternal, "SimDB Load Error: Unable to find node '" +
                                                             std::string(inputNode ? names[w[0]] : names[w[2]]) +
                                                             "'. Could not link netlist.");
                        return;
                    }
                    NameList::Entry* unused = nullptr;
                    Port* inputPort = list.FastPort(w[2], w[3], unused);
                    if (!inputPort) inputPort = inputNode->FindPort(names[w[3]]);
                    Input* input = inputPort && !inputPort->IsOutput() ? static_cast<Input*>(inputPort) : nullptr;
                    NameList::Entry* fanout = nullptr;
                    Port* sourcePort = list.FastPort(w[0], w[1], fanout);
                    if (!sourcePort) sourcePort = sourceNode->FindPort(names[w[1]]);
                    if (!input || !sourcePort) {
                        Sim::PostMessage(Sim::kInternal, "SimDB Load Error: Unable to find port '" +
                                                             std::string(input ? names[w[1]] : names[w[3]]) +
                                                             "'. Could not link netlist.");
                        return;
                    }
                    Link* link = input->AddSlice(ownLow, width, sourcePort, sourceLow, /*countFanout=*/false);
                    if (!link) return;
                    link->inverted = w[7] != 0;
                    // A wide constant one is carried from the zero port.
                    if (fanout && link->GetSource() == sourcePort)
                        ++fanout->count;
                    else
                        ++link->GetSource()->fanout;
                };
                auto damagedRecord = [&](const uint32_t* w) {
                    const int64_t sourceLow = int32_t(w[4]), ownLow = int32_t(w[5]), width = int32_t(w[6]);
                    return w[0] >= names.size() || w[1] >= names.size() || w[2] >= names.size() ||
                           w[3] >= names.size() || sourceLow < 0 || ownLow < 0 || width < 0 ||
                           sourceLow + width > kSimDbMaxWidth || ownLow + width > kSimDbMaxWidth;
                };
                const uint32_t count = reader.Word();
                if (count > reader.Remaining() / 32) throw SimDbReader::Invalid{};
                // The fanouts counted in the list are added however the loop
                // ends.
                struct AddFanouts {
                    NameList& list;
                    ~AddFanouts() { list.AddFanouts(); }
                } addFanouts{list};
                // The records are read a few at a time and the list entries of
                // their sources fetched ahead, so that the lookups of a batch
                // wait for memory together; a damaged record ends the load
                // once the records before it are linked.
                constexpr uint32_t kBatch = 16;
                uint32_t batch[kBatch][8];
                bool damaged = false;
                for (uint32_t i = 0; i < count && !damaged;) {
                    uint32_t n = 0;
                    for (; n < kBatch && i + n < count; ++n) {
                        for (uint32_t& word : batch[n]) word = reader.Word();
                        if (damagedRecord(batch[n])) {
                            damaged = true;
                            break;
                        }
                        __builtin_prefetch(&list.entries[batch[n][0]]);
                        __builtin_prefetch(&list.entries[batch[n][0]] + 4);
                    }
                    i += n;
                    for (uint32_t b = 0; b < n; ++b) linkRecord(batch[b]);
                }
                if (damaged) throw SimDbReader::Invalid{};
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
