#include "ketrel/parser_tokenizer.h"

#include <cstring>

namespace Parser {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Keyword {
    const char* lexeme;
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
    return current_.get();
}

void Tokenizer::Advance() {
    if (Lex()) {
        if (!current_ || current_->Kind() != kTokEof) current_ = std::make_unique<Tok_Eof>();
    }
}

void Tokenizer::ReadWord() {
    word_.clear();
    for (char c = Peek(); word_.size() < kMaxWord && (IsLetter(c) || IsDigit(c) || c == '_'); c = Peek()) {
        word_.push_back(c);
        Consume();
    }
}

void Tokenizer::SkipLine() {
    for (char c = Peek(); c != '\r' && c != '\n' && c != kEndMarker; c = Peek()) Consume();
}

bool Tokenizer::Lex() {
    if (Peek() == kEndMarker) return true;
    current_.reset();
    // Whitespace, comments and directives, in a loop: any number of them in a
    // row takes no stack.
    for (;;) {
        char c = Peek();
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '\n') ++line_;
            Consume();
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
            current_ = std::make_unique<Tok_Error>("/");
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
                current_ = std::make_unique<Tok_Keyword>(k.code);
                return false;
            }
        }
        current_ = std::make_unique<Tok_Ident>(word_);
        return false;
    }
    if (IsDigit(c)) {
        ReadWord();
        current_ = std::make_unique<Tok_Number>(LeadingNumber(word_));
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
        current_ = std::make_unique<Tok_String>(word_);
        return false;
    }
    if (const int32_t symbol = SymbolCode(c)) {
        Consume();
        current_ = std::make_unique<Tok_Symbol>(symbol);
        return false;
    }
    if (c == '\'') {
        Consume();
        if (Peek() == 'b') {
            Consume();
            const char bit = Peek();
            if (bit == '0' || bit == '1') {
                Consume();
                current_ = std::make_unique<Tok_Keyword>(bit == '0' ? kKwBit0 : kKwBit1);
                return false;
            }
        }
        current_ = std::make_unique<Tok_Error>("Malformed bit constant");
        return false;
    }
    Consume();
    current_ = std::make_unique<Tok_Error>(std::string("Unrecognized symbol: ") + c);
    return false;
}

} // namespace Parser
