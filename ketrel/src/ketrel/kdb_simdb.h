#pragma once
// The SimDB file: the binary form of one netlist database, written and read
// strictly in sequence. All multi-byte values are little-endian:
// - a word is 4 bytes (a signed or unsigned 32-bit integer);
// - a flag is a word written as 0 or 1 and read as true when not 0;
// - a string is a word n (the byte count) and a block of 4 * (n / 4 + 1)
//   bytes holding the text and at least one zero byte, every 32-bit word of
//   the block exclusive-ORed with kSimDbScramble.
//
// The reader never trusts the file: a string length beyond what is left of
// the file, a list that runs off the end of the file, a name index outside the
// names read, and widths or bit ranges beyond the simulator's maximum width
// end the load as an invalid file (SimDbReader::Invalid).

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ketrel/kdb_name_table.h"

namespace KDB {

class Link;

constexpr uint32_t kSimDbMagic = 0x1234ABCDu;
constexpr uint32_t kSimDbVersion = 0x00010000u;
// The word every 32-bit word of a string block is exclusive-ORed with.
constexpr uint32_t kSimDbScramble = 0x5C3A96E5u;
// Port record markers and the end of a node's ports.
constexpr uint32_t kSimDbOutputPort = 66;
constexpr uint32_t kSimDbInputPort = 77;
constexpr uint32_t kSimDbEndOfPorts = 55;
// The widest port and the highest bit a loaded netlist may name: the
// simulator's maximum width.
constexpr uint32_t kSimDbMaxWidth = 65536;

// Writes words and strings to a file through a buffer of its own.
class SimDbWriter {
public:
    explicit SimDbWriter(std::FILE* file) : file_(file), buffer_(kBufferSize) {}
    ~SimDbWriter() { Flush(); }

    void Word(uint32_t word) {
        if (used_ + 4 > buffer_.size()) Flush();
        Put(buffer_.data() + used_, word);
        used_ += 4;
    }
    void Flag(bool flag) { Word(flag ? 1u : 0u); }
    void String(std::string_view text);
    // A link to write once every node is written.
    void AddLink(const Link* link) { links_.push_back(link); }
    const std::vector<const Link*>& Links() const { return links_; }
    // Writes what is buffered; false once any write failed.
    bool Flush();
    bool Failed() const { return failed_; }

    // The names written so far: a name's index is the position of its last
    // occurrence. The names must outlive the writer's use of them (they are
    // the netlist's own).
    int32_t NameIndex(std::string_view name) const {
        const int32_t* found = names_.Find(name);
        return found ? *found : 0;
    }
    void PrefetchName(std::string_view name) const { names_.Prefetch(name); }
    void AddName(std::string_view name) {
        auto [index, added] = names_.Insert(name, nextName_);
        if (!added) *index = nextName_;
        ++nextName_;
    }
    void SeedNames();

private:
    static constexpr size_t kBufferSize = 1 << 20;

    static void Put(uint8_t* at, uint32_t word) {
        at[0] = uint8_t(word);
        at[1] = uint8_t(word >> 8);
        at[2] = uint8_t(word >> 16);
        at[3] = uint8_t(word >> 24);
    }

    std::FILE* file_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
    NameTable<int32_t> names_;
    int32_t nextName_ = 0;
    std::vector<const Link*> links_;
};

// Reads words and strings from a file of a known size. Past the end every
// word reads 0, every flag false and every string empty, and AtEnd is true.
class SimDbReader {
public:
    // The file is damaged: the load ends.
    struct Invalid {};

    SimDbReader(std::FILE* file, uint64_t size);

    uint32_t Word() {
        if (end_ - at_ >= 4) {
            const uint8_t* p = buffer_.data() + at_;
            at_ += 4;
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        return SlowWord();
    }
    bool Flag() { return Word() != 0; }
    // A word that must be there: the end of the file raises Invalid.
    uint32_t RequiredWord() {
        const uint32_t word = Word();
        if (atEnd_) throw Invalid{};
        return word;
    }
    // A string; a length that the rest of the file cannot hold raises
    // Invalid.
    std::string String();
    bool AtEnd() const { return atEnd_; }
    // The bytes of the file not read yet.
    uint64_t Remaining() const {
        const uint64_t position = consumed_ + at_;
        return position < size_ ? size_ - position : 0;
    }

private:
    uint32_t SlowWord();
    // Makes at least n bytes available unless the file ends first.
    bool Fill(size_t n);
    bool ReadBytes(uint8_t* out, size_t n);

    std::FILE* file_;
    uint64_t size_;
    uint64_t consumed_ = 0;  // bytes of the file before buffer_[0]
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;
    std::vector<uint8_t> block_;  // the reusable string block
};

} // namespace KDB
