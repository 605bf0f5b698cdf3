// The netlist tokenizer: a table of texts and the token streams they give
// (kinds, payloads, lines), tokens across the 4096-byte block boundary, the
// end marker byte, line counting, unterminated comments and strings, long
// words, many comment lines, and the current token before and after the end.

#include <gtest/gtest.h>
#include "isolated_case.h"

#include "scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ketrel/parser_tokenizer.h"

namespace fs = std::filesystem;
using namespace Parser;

namespace {

// Turns a token into a short text, so that a whole stream can be compared as a vector of strings
// and a mismatch prints readably. The kind alone decides which type the token is cast to, so a
// kind that carries a payload needs its own case here. Keywords and symbols carry no payload in
// the text, just the number of their kind.
std::string Describe(Token* t) {
    switch (t->Kind()) {
    case kTokEof: return "eof";
    case kTokError: return "error:" + static_cast<Tok_Error*>(t)->text;
    case kTokIdent: return "id:" + static_cast<Tok_Ident*>(t)->text;
    case kTokNumber: return "num:" + std::to_string(static_cast<Tok_Number*>(t)->value);
    case kTokString: return "str:" + static_cast<Tok_String*>(t)->text;
    default: break;
    }
    // Relies on the keyword kinds being consecutive, with the two bit constants inside the range.
    // The numbers also stand in the expected streams ("kw6", "sym16"), so inserting or reordering
    // a kind shifts those texts.
    if (t->Kind() >= kKwModule && t->Kind() <= kKwBit1) {
        EXPECT_NE(dynamic_cast<Tok_Keyword*>(t), nullptr);
        return "kw" + std::to_string(t->Kind());
    }
    EXPECT_NE(dynamic_cast<Tok_Symbol*>(t), nullptr);
    return "sym" + std::to_string(t->Kind());
}

class TokenizerTest : public ::testing::Test {
protected:
    // The tokens of a text up to and including the first eof, each with the
    // line at which it was made ("@<line>").
    std::vector<std::string> Tokens(const std::string& text, bool withLines = false) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tokenizer opens it. Binary mode keeps "\r\n" and the byte count as
        // given; the block boundary cases depend on exact offsets. Each call overwrites the
        // previous text.
        std::ofstream(path_, std::ios::binary) << text;
        Tokenizer t(path_);
        EXPECT_TRUE(t.IsOpen());
        std::vector<std::string> out;
        // Bounds the loop should the tokenizer never reach its end; the result then lacks the
        // final "eof" and the comparison fails instead of hanging.
        for (int guard = 0; guard < 1000000; ++guard) {
            Token* tok = t.Current();
            // The line is read after Current(), which is what scans the token, and before
            // Advance().
            out.push_back(Describe(tok) + (withLines ? "@" + std::to_string(t.GetLine()) : ""));
            if (tok->Kind() == kTokEof) break;
            t.Advance();
        }
        return out;
    }

    const ostrel_test::ScratchDir scratch_{"tokens"};
    // Must stay declared after scratch_, since members are initialised in declaration order and
    // this one is built from it.
    std::string path_ = (scratch_ / "tokens").string();
};

using V = std::vector<std::string>;

TEST_F(TokenizerTest, TextsAndTheirTokens) {
    ketrel_case::Isolated([&] {
        struct Case {
            const char* what;
            std::string text;
            V tokens;
        };
        // After an error, scanning goes on with the rest of the text: in "4'h1" the size is a
        // number of its own, the quote gives the error and "h1" is read as a word, while in "'bx"
        // the b is used up and only "x" remains. The blank after \x04 also ends the hex escape,
        // which would otherwise take in the b. The NUL text needs its explicit length of 3, or it
        // would stop at "a".
        const Case cases[] = {
            {"empty file", "", {"eof"}},
            {"only blanks", " \t\r\n ", {"eof"}},
            {"the eight keywords", "module input output inout wire defparam assign endmodule",
             {"kw6", "kw7", "kw8", "kw9", "kw10", "kw11", "kw12", "kw13", "eof"}},
            {"keywords are exact", "moduleX Module MODULE module_", {"id:moduleX", "id:Module", "id:MODULE", "id:module_", "eof"}},
            {"words of a keyword's length that are none",
             "wira inpux inouu modulf outpus assigm defparan endmodula wir endmodules",
             {"id:wira", "id:inpux", "id:inouu", "id:modulf", "id:outpus", "id:assigm", "id:defparan", "id:endmodula",
              "id:wir", "id:endmodules", "eof"}},
            {"the twelve symbols", ",.=:;()[]{}~",
             {"sym16", "sym17", "sym18", "sym19", "sym20", "sym21", "sym22", "sym23", "sym24", "sym25", "sym26", "sym27",
              "eof"}},
            {"bit constants", "4'b1 1'b0 'b1", {"num:4", "kw15", "num:1", "kw14", "kw15", "eof"}},
            {"other based literal", "4'h1", {"num:4", "error:Malformed bit constant", "id:h1", "eof"}},
            {"'b without a bit", "'bx 'b", {"error:Malformed bit constant", "id:x", "error:Malformed bit constant", "eof"}},
            {"leading underscore", "_a", {"error:Unrecognized symbol: _", "id:a", "eof"}},
            {"escaped identifier", "\\esc ", {"error:Unrecognized symbol: \\", "id:esc", "eof"}},
            {"lone slash", "/a", {"error:/", "id:a", "eof"}},
            {"slash at the end", "a /", {"id:a", "error:/", "eof"}},
            {"number with letters", "12ab 007", {"num:12", "num:7", "eof"}},
            {"number beyond 32 bits saturates", "2147483647 2147483648 99999999999999999999",
             {"num:2147483647", "num:2147483647", "num:2147483647", "eof"}},
            {"line comment", "a // b c\nd", {"id:a", "id:d", "eof"}},
            {"block comment", "a /* b\n c */ d", {"id:a", "id:d", "eof"}},
            {"block comment with stars", "a /** b **/ d", {"id:a", "id:d", "eof"}},
            {"unterminated block comment", "a /* b c", {"id:a", "eof"}},
            {"directive", "`timescale 1ns/1ps\nmodule", {"kw6", "eof"}},
            {"string", "\"a b\" x", {"str:a b", "id:x", "eof"}},
            {"unterminated string", "\"abc", {"str:abc", "eof"}},
            {"string holding a line feed", "\"a\nb\"", {"str:a\nb", "eof"}},
            {"other characters", "# $", {"error:Unrecognized symbol: #", "error:Unrecognized symbol: $", "eof"}},
            {"end marker ends the input", std::string("a\x04 b"), {"id:a", "eof"}},
            {"NUL byte is unrecognised", std::string("a\0b", 3), {"id:a", std::string("error:Unrecognized symbol: ") + '\0', "id:b", "eof"}},
        };
        for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.what;
    });
}

TEST_F(TokenizerTest, LinesCountLineFeedsOutsideBlockCommentsAndStrings) {
    ketrel_case::Isolated([&] {
        EXPECT_EQ(Tokens("a\r\nb\r\n\r\nc", true), (V{"id:a@1", "id:b@2", "id:c@4", "eof@4"}));
        EXPECT_EQ(Tokens("a /*\n\n*/ b // x\n c", true), (V{"id:a@1", "id:b@1", "id:c@2", "eof@2"}));
        EXPECT_EQ(Tokens("\"x\ny\" z\n", true), (V{"str:x\ny@1", "id:z@1", "eof@2"}));
        EXPECT_EQ(Tokens("`define X 1\r\nq", true), (V{"id:q@2", "eof@2"}));
    });
}

TEST_F(TokenizerTest, TokensAcrossTheBlockBoundary) {
    ketrel_case::Isolated([&] {
        // Each token is placed so that it starts a few bytes before byte 4096 of
        // the file and ends after it.
        struct Case {
            std::string token;
            V expected;
        };
        const Case cases[] = {
            {"abcdefgh", {"id:abcdefgh"}},
            {"12345678", {"num:12345678"}},
            {"\"str ing\"", {"str:str ing"}},
            {"// comment\nz", {"id:z"}},
            {"/* com\nment */z", {"id:z"}},
            {"'b1", {"kw15"}},
        };
        for (const Case& c : cases) {
            // Runs from 1 to size - 1, so at least one byte of the token lies on either side of
            // the boundary.
            for (size_t before = 1; before < c.token.size(); ++before) {
                // For "'b1" and before = 2 this gives 4094 blanks: the quote and the b close the
                // first block and the 1 opens the second.
                std::string text(Tokenizer::kBlockSize - before, ' ');
                // The word after the token shows that scanning resumes at the right byte; its
                // leading blank keeps it from joining a word or number.
                text += c.token + " end";
                V expected = c.expected;
                expected.push_back("id:end");
                expected.push_back("eof");
                EXPECT_EQ(Tokens(text), expected) << c.token << " split after " << before;
            }
        }
        // A file of exactly one block, and of one block and one byte.
        EXPECT_EQ(Tokens(std::string(Tokenizer::kBlockSize - 1, ' ') + "a"), (V{"id:a", "eof"}));
        EXPECT_EQ(Tokens(std::string(Tokenizer::kBlockSize, ' ') + "a"), (V{"id:a", "eof"}));
    });
}

// Words and strings of any length are read whole, across blocks: no part of
// one starts another token.
TEST_F(TokenizerTest, WordsAndStringsAreReadWholeWhateverTheirLength) {
    ketrel_case::Isolated([&] {
        EXPECT_EQ(Tokens(std::string(1030, 'w')), (V{"id:" + std::string(1030, 'w'), "eof"}));
        // An underscore may continue a word but not start one, so a word cut anywhere after its
        // first letter would show up as error tokens.
        const std::string million = "a" + std::string(999999, '_');
        EXPECT_EQ(Tokens(" " + million + "(x"), (V{"id:" + million, "sym21", "id:x", "eof"}));
        // The 12288 digits must give one saturated number; a cut at a block's end would give
        // several.
        EXPECT_EQ(Tokens(std::string(3 * Tokenizer::kBlockSize, '7') + ";"), (V{"num:2147483647", "sym20", "eof"}));
        // Longer than a block, so the string crosses a boundary although it starts at the file's
        // first byte.
        const std::string text(5000, 's');
        EXPECT_EQ(Tokens("\"" + text + "\" x"), (V{"str:" + text, "id:x", "eof"}));
    });
}

TEST_F(TokenizerTest, ManyCommentLinesInARow) {
    ketrel_case::Isolated([&] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += i % 2 ? "// comment line\n" : "/* block */ `directive\n";
        text += "module";
        EXPECT_EQ(Tokens(text, true), (V{"kw6@100001", "eof@100001"}));
    });
}

TEST_F(TokenizerTest, CurrentBeforeAdvanceAndTheEndKept) {
    ketrel_case::Isolated([&] {
        std::ofstream(path_) << "a b";
        Tokenizer t(path_);
        ASSERT_TRUE(t.IsOpen());
        EXPECT_EQ(t.GetLine(), 1u);
        EXPECT_EQ(Describe(t.Current()), "id:a");  // scans the first token
        EXPECT_EQ(Describe(t.Current()), "id:a");  // and keeps it
        t.Advance();
        EXPECT_EQ(Describe(t.Current()), "id:b");
        t.Advance();
        // The pointer is held across later Advance() calls and compared by address below, so the
        // end token must stay alive and not be made anew.
        Token* eof = t.Current();
        EXPECT_EQ(eof->Kind(), kTokEof);
        t.Advance();
        t.Advance();
        EXPECT_EQ(t.Current(), eof);  // the same end token stays

        // A file that can't be opened is reported by IsOpen() alone; Current() still gives an end
        // token, so a loop that runs until eof stops at once.
        Tokenizer missing(path_ + ".absent");
        EXPECT_FALSE(missing.IsOpen());
        EXPECT_EQ(missing.Current()->Kind(), kTokEof);
    });
}

} // namespace
