/*
 * Turns the bytes of a netlist file into tokens with one byte of lookahead. Lex skips blanks,
 * comments and directives, then picks the token class from the first character and refills the
 * matching token object. When position_ reaches kBlockSize, Refill loads the next block over the
 * old one, so text must be copied out before that. The end marker is peeked at but never consumed,
 * so once it is reached each further Lex reports the end again.
 */
#include "ketrel/parser_tokenizer.h"

#include <cstring>

namespace Parser {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The characters of a word (letters, digits, underscore), by byte.
struct WordCharacters {
    bool table[256] = {};
    constexpr WordCharacters() {
        for (int c = 0; c < 256; ++c)
            table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    // char may be signed, so without the cast a byte from 0x80 up could index below the table.
    bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
constexpr WordCharacters kIsWordCharacter;

// The keyword a word spells, or 0: decided by the length, then compared with
// the keywords of that length only.
int32_t KeywordCode(const std::string& word) {
    const char* w = word.data();
    // Spelling is case-sensitive: "Module" has six characters, matches none of the three and stays
    // an identifier.
    switch (word.size()) {
    case 4: return std::memcmp(w, "wire", 4) == 0 ? kKwWire : 0;
    case 5: return std::memcmp(w, "input", 5) == 0 ? kKwInput : std::memcmp(w, "inout", 5) == 0 ? kKwInout : 0;
    case 6:
        return std::memcmp(w, "module", 6) == 0   ? kKwModule
               : std::memcmp(w, "output", 6) == 0 ? kKwOutput
               : std::memcmp(w, "assign", 6) == 0 ? kKwAssign
                                                  : 0;
    case 8: return std::memcmp(w, "defparam", 8) == 0 ? kKwDefparam : 0;
    case 9: return std::memcmp(w, "endmodule", 9) == 0 ? kKwEndmodule : 0;
    default: return 0;
    }
}

int32_t SymbolCode(char c) {
    switch (c) {
    case ',': return kSymComma;
    case '.': return kSymDot;
    case '=': return kSymEquals;
    case ':': return kSymColon;
    case ';': return kSymSemicolon;
    case '(': return kSymLParen;
    case ')': return kSymRParen;
    case '[': return kSymLBracket;
    case ']': return kSymRBracket;
    case '{': return kSymLBrace;
    case '}': return kSymRBrace;
    case '~': return kSymTilde;
    default: return 0;
    }
}

} // namespace

int32_t LeadingNumber(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) break;
        value = value * 10 + (c - '0');
        // Stopping here keeps a digit run of any length from overflowing: value is at most
        // 2147483647 before each step, so ten times it plus a digit fits 64 bits.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

Tokenizer::Tokenizer(const std::string& path) {
    word_.reserve(kWordReserve);
    ident_.text.reserve(kWordReserve);
    file_ = std::fopen(path.c_str(), "r");
    opened_ = file_ != nullptr;
    if (!opened_) {
        // Nothing to read: the input is empty.
        block_[0] = kEndMarker;
        // Moves off the initial kBlockSize, where Peek would call Refill, get nothing because of
        // atEof_, and index past the block.
        position_ = 0;
        atEof_ = true;
    }
}

Tokenizer::~Tokenizer() {
    if (file_) std::fclose(file_);
}

void Tokenizer::Refill() {
    if (atEof_) return;
    const size_t n = std::fread(block_, 1, kBlockSize, file_);
    position_ = 0;
    // A short read ends the input and leaves room for the marker. A file of exactly 4096 bytes
    // fills the first block, so its marker comes from a second read of 0 bytes, at block_[0].
    if (n < kBlockSize) {
        block_[n] = kEndMarker;
        std::fclose(file_);
        file_ = nullptr;
        atEof_ = true;
    }
}

void Tokenizer::ReadWord(std::string& word) {
    word.clear();
    // Runs of word characters within the block are appended at once.
    for (;;) {
        if (position_ == kBlockSize) Refill();
        const uint32_t start = position_;
        uint32_t end = start;
        while (end < kBlockSize && kIsWordCharacter(block_[end])) ++end;
        position_ = end;
        word.append(block_ + start, end - start);
        // Stopping inside the block means a non-word character was met; at the block's end the
        // word may go on in the next one.
        if (end < kBlockSize) return;
    }
}

void Tokenizer::SkipLine() {
    // The line end stays unread, so the blank loop in Lex counts it.
    for (char c = Peek(); c != '\r' && c != '\n' && c != kEndMarker; c = Peek()) Consume();
}

bool Tokenizer::Lex() {
    if (Peek() == kEndMarker) return true;
    current_ = nullptr;
    // Whitespace, comments and directives, in a loop: any number of them in a
    // row takes no stack.
    for (;;) {
        char c = Peek();
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            line_ += c == '\n';
            // The rest of the block's blanks without a call per character.
            ++position_;
            while (position_ < kBlockSize && (block_[position_] == ' ' || block_[position_] == '\t')) ++position_;
            c = Peek();
        }
        if (c == kEndMarker) return true;
        if (c == '`') {
            SkipLine();
            continue;
        }
        if (c != '/') break;
        Consume();
        const char next = Peek();
        if (next == '/') {
            SkipLine();
            continue;
        }
        if (next != '*') {
            error_.text = "/";
            current_ = &error_;
            return false;
        }
        Consume();
        // A block comment: line feeds inside it are not counted.
        for (;;) {
            const char d = Peek();
            if (d == kEndMarker) return true;
            Consume();
            if (d == '*' && Peek() == '/') {
                Consume();
                break;
            }
        }
    }

    const char c = Peek();
    if (IsLetter(c)) {
        // Read into the identifier token itself: no copy for the common case.
        ReadWord(ident_.text);
        if (const int32_t keyword = KeywordCode(ident_.text)) {
            keyword_.code = keyword;
            current_ = &keyword_;
            return false;
        }
        current_ = &ident_;
        return false;
    }
    if (IsDigit(c)) {
        // Takes letters too, so "12ab" is one number token of value 12, with no identifier after
        // it.
        ReadWord(word_);
        number_.value = LeadingNumber(word_);
        current_ = &number_;
        return false;
    }
    if (c == '"') {
        Consume();
        word_.clear();
        for (char d = Peek(); d != '"' && d != kEndMarker; d = Peek()) {
            word_.push_back(d);
            Consume();
        }
        if (Peek() != kEndMarker) Consume();
        string_.text.swap(word_);
        current_ = &string_;
        return false;
    }
    if (const int32_t symbol = SymbolCode(c)) {
        Consume();
        symbol_.code = symbol;
        current_ = &symbol_;
        return false;
    }
    if (c == '\'') {
        Consume();
        if (Peek() == 'b') {
            Consume();
            const char bit = Peek();
            if (bit == '0' || bit == '1') {
                Consume();
                keyword_.code = bit == '0' ? kKwBit0 : kKwBit1;
                current_ = &keyword_;
                return false;
            }
        }
        // What follows the quote or the b is left unread: 'b2 gives this error, then the number 2.
        error_.text = "Malformed bit constant";
        current_ = &error_;
        return false;
    }
    // Consumed so that the next scan moves on: "_x" gives this error for the underscore, then the
    // identifier x.
    Consume();
    error_.text = std::string("Unrecognized symbol: ") + c;
    current_ = &error_;
    return false;
}

} // namespace Parser
