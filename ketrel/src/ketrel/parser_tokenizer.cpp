#include "ketrel/parser_tokenizer.h"

#include <cstring>
#include <string_view>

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
    bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
constexpr WordCharacters kIsWordCharacter;

struct Keyword {
    std::string_view lexeme;
    int32_t code;
};
const Keyword kKeywords[] = {
    {"module", kKwModule}, {"input", kKwInput},       {"output", kKwOutput}, {"inout", kKwInout},
    {"wire", kKwWire},     {"defparam", kKwDefparam}, {"assign", kKwAssign}, {"endmodule", kKwEndmodule},
};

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
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

Tokenizer::Tokenizer(const std::string& path) {
    word_.reserve(kMaxWord);
    file_ = std::fopen(path.c_str(), "r");
    opened_ = file_ != nullptr;
    if (!opened_) {
        // Nothing to read: the input is empty.
        block_[0] = kEndMarker;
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
    if (n < kBlockSize) {
        block_[n] = kEndMarker;
        std::fclose(file_);
        file_ = nullptr;
        atEof_ = true;
    }
}

Token* Tokenizer::Current() {
    if (!current_) Advance();
    return current_;
}

void Tokenizer::Advance() {
    if (Lex()) current_ = &eof_;
}

void Tokenizer::ReadWord() {
    word_.clear();
    // Runs of word characters within the block are appended at once.
    for (;;) {
        if (position_ == kBlockSize) Refill();
        const uint32_t start = position_;
        while (position_ < kBlockSize && word_.size() + (position_ - start) < kMaxWord) {
            if (!kIsWordCharacter(block_[position_])) break;
            ++position_;
        }
        word_.append(block_ + start, position_ - start);
        if (position_ < kBlockSize || word_.size() == kMaxWord) return;
    }
}

void Tokenizer::SkipLine() {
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
        ReadWord();
        for (const Keyword& k : kKeywords) {
            if (word_ == k.lexeme) {
                keyword_.code = k.code;
                current_ = &keyword_;
                return false;
            }
        }
        ident_.text.swap(word_);  // the word buffer keeps the old text's storage
        current_ = &ident_;
        return false;
    }
    if (IsDigit(c)) {
        ReadWord();
        number_.value = LeadingNumber(word_);
        current_ = &number_;
        return false;
    }
    if (c == '"') {
        Consume();
        word_.clear();
        for (char d = Peek(); d != '"' && d != kEndMarker && word_.size() < kMaxWord; d = Peek()) {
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
        error_.text = "Malformed bit constant";
        current_ = &error_;
        return false;
    }
    Consume();
    error_.text = std::string("Unrecognized symbol: ") + c;
    current_ = &error_;
    return false;
}

} // namespace Parser
