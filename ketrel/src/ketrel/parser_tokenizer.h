#pragma once
// The tokenizer of the netlist front end: turns the text of a gate-level
// Verilog netlist into tokens, one current token at a time.
//
// The file is read in blocks of 4096 bytes through one buffer. The end of the
// input is the byte 0x04 in that buffer: it is stored after the last (short)
// block, and one inside the file ends the input as well. Whitespace, line
// comments ("//"), block comments ("/* */") and compiler directives (a
// backquote up to the line end) are skipped; line feeds outside block
// comments and strings count the lines. The tokenizer never fails: text it
// cannot read becomes an error token, and the grammar decides what it means.
//
// Vocabulary: identifiers (a letter, then letters, digits and underscores),
// unsigned decimal numbers (a digit run above 2^31 - 1 reads as 2^31 - 1),
// strings without escapes, eight keywords, the bit constants 'b0 and 'b1 and
// twelve symbols. Identifiers, numbers and strings are read whole, whatever
// their length (a name goes into the SimDB file whole).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace Parser {

// Token kinds: one number space for the classes, the keywords and the
// symbols.
enum TokenKind : int32_t {
    kTokEof = 1,
    kTokError = 2,
    kTokIdent = 3,
    kTokNumber = 4,
    kTokString = 5,
    kKwModule = 6,
    kKwInput = 7,
    kKwOutput = 8,
    kKwInout = 9,
    kKwWire = 10,
    kKwDefparam = 11,
    kKwAssign = 12,
    kKwEndmodule = 13,
    kKwBit0 = 14,
    kKwBit1 = 15,
    kSymComma = 16,
    kSymDot = 17,
    kSymEquals = 18,
    kSymColon = 19,
    kSymSemicolon = 20,
    kSymLParen = 21,
    kSymRParen = 22,
    kSymLBracket = 23,
    kSymRBracket = 24,
    kSymLBrace = 25,
    kSymRBrace = 26,
    kSymTilde = 27,
};

class Token {
public:
    virtual ~Token() = default;
    virtual int32_t Kind() const = 0;
};

class Tok_Eof : public Token {
public:
    int32_t Kind() const override { return kTokEof; }
};

class Tok_Error : public Token {
public:
    explicit Tok_Error(std::string message) : text(std::move(message)) {}
    int32_t Kind() const override { return kTokError; }
    std::string text;
};

class Tok_Ident : public Token {
public:
    explicit Tok_Ident(std::string name) : text(std::move(name)) {}
    int32_t Kind() const override { return kTokIdent; }
    std::string text;
};

class Tok_Number : public Token {
public:
    explicit Tok_Number(int32_t number) : value(number) {}
    int32_t Kind() const override { return kTokNumber; }
    int32_t value;
};

class Tok_String : public Token {
public:
    explicit Tok_String(std::string literal) : text(std::move(literal)) {}
    int32_t Kind() const override { return kTokString; }
    std::string text;
};

class Tok_Keyword : public Token {
public:
    explicit Tok_Keyword(int32_t keyword) : code(keyword) {}
    int32_t Kind() const override { return code; }
    int32_t code;
};

class Tok_Symbol : public Token {
public:
    explicit Tok_Symbol(int32_t symbol) : code(symbol) {}
    int32_t Kind() const override { return code; }
    int32_t code;
};

class Tokenizer {
public:
    static constexpr uint32_t kBlockSize = 4096;
    // The room a word's buffer is made with; a longer word makes it grow.
    static constexpr size_t kWordReserve = 1024;
    static constexpr char kEndMarker = 0x04;

    // Opens the file; a failed open is not an error here (IsOpen).
    explicit Tokenizer(const std::string& path);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    bool IsOpen() const { return opened_; }
    uint32_t GetLine() const { return line_; }
    // The current token; the first call scans the first one. The token is
    // one of the tokenizer's own objects: it stays valid, with its payload,
    // until the next Advance.
    Token* Current() {
        if (!current_) Advance();
        return current_;
    }
    // Scans the next token. At the end of the input the current token
    // becomes (and then stays) a Tok_Eof.
    void Advance() {
        if (Lex()) current_ = &eof_;
    }

private:
    // Scans one token into current_; true when the input ended instead.
    bool Lex();
    void Refill();
    char Peek() {
        if (position_ == kBlockSize) Refill();
        return block_[position_];
    }
    void Consume() { ++position_; }
    // Letters, digits and underscores into `word`, all of them.
    void ReadWord(std::string& word);
    // Skips to the next return, line feed or end of input.
    void SkipLine();

    std::FILE* file_ = nullptr;
    char block_[kBlockSize] = {};
    uint32_t position_ = kBlockSize;
    bool opened_ = false;
    bool atEof_ = false;
    uint32_t line_ = 1;
    // The current token is one of the tokenizer's own token objects, refilled
    // by each scan (a scan replaces the token it leaves behind; no token is
    // allocated per scan).
    Token* current_ = nullptr;
    Tok_Eof eof_;
    Tok_Error error_{""};
    Tok_Ident ident_{""};
    Tok_Number number_{0};
    Tok_String string_{""};
    Tok_Keyword keyword_{0};
    Tok_Symbol symbol_{0};
    std::string word_;
};

// The leading decimal digits of a text as a number, held to 2^31 - 1; 0
// when it starts with none.
int32_t LeadingNumber(const std::string& text);

} // namespace Parser
