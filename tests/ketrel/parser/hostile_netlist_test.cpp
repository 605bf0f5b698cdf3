// Hostile netlists, one table: deep nesting, huge ranges and replications,
// widths that add past the maximum, unterminated strings and comments, end
// marker and NUL bytes, a million-letter identifier, 20 MB of comments, many
// instances of an unknown cell, repeated instance names and ports, a long
// chain and a long loop of design outputs read back, a missing file, and a
// thousand files of random bytes. Each row runs in a forked child
// bounded to 512 MB of address space and twenty seconds; the parse must end
// with its expected result and message, leave the netlist file and a SimDB
// file beside it byte for byte as they were, and leave no working file.

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ostrel_test_paths.h"
#include "support/limited_child.h"

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string what;
    std::function<std::string()> text;  // the netlist, or a null function for a missing file
    int result;                         // 1: must load (a refusal fails), 0: must be refused, -1: either
    std::string message;                // the error text of a failed parse (empty: not checked)
    int line;                           // the error's line (-2: not checked)
    std::vector<std::string> messages;  // messages that must be among those posted

    Row(std::string w, std::function<std::string()> t, int r, std::string m = "", int l = -2,
        std::vector<std::string> ms = {})
        : what(std::move(w)), text(std::move(t)), result(r), message(std::move(m)), line(l), messages(std::move(ms)) {}
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one row and answers what went wrong (empty when nothing).
std::string RunRow(const Row& row, const std::string& dir) {
    Sim::MessageList::Instance().Clear();
    const std::string netlist = dir + "/design.vo";
    const std::string simdb = netlist + ".simdb";
    const std::string simdbBytes = "earlier SimDB file\x01\x02";
    std::string text;
    if (row.text) {
        text = row.text();
        std::ofstream(netlist, std::ios::binary) << text;
    }
    std::ofstream(simdb, std::ios::binary) << simdbBytes;
    std::string report;
    int result = 0;
    std::string error;
    int line = -1;
    {
        KDB::Netlist database;
        bool copied = false;
        VoParser parser(netlist, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml", &database, copied);
        result = copied ? parser.Parse() : 0;
        error = parser.GetErrorText();
        line = parser.GetErrorLine();
    }
    std::vector<std::string> posted;
    for (const Sim::Message& m : Sim::MessageList::Instance().Take())
        posted.push_back(std::to_string(m.level) + ":" + m.text);
    if (row.result >= 0 && result != row.result)
        report += "result " + std::to_string(result) + " (" + error.substr(0, 200) + ")\n";
    if (!row.message.empty() && error != row.message) report += "error text '" + error.substr(0, 200) + "'\n";
    if (row.line != -2 && line != row.line) report += "line " + std::to_string(line) + "\n";
    if (result == 0 && !posted.empty() && posted.back() != "4:" + error && error != "0")
        report += "the last message is not the error\n";
    for (const std::string& m : row.messages)
        if (std::find(posted.begin(), posted.end(), m) == posted.end()) report += "missing message '" + m + "'\n";
    if (row.text ? Read(netlist) != text : fs::exists(netlist)) report += "the netlist file changed\n";
    if (Read(simdb) != simdbBytes) report += "the SimDB file changed\n";
    if (fs::exists(netlist + "dctr.vo") || fs::exists(netlist + "kdb.vo")) report += "a working file is left\n";
    fs::remove(netlist);
    fs::remove(simdb);
    return report.empty() ? "" : row.what + ": " + report;
}

class HostileNetlists : public ::testing::Test {
protected:
    void Run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const ketrel_limits::ChildResult r =
                ketrel_limits::RunLimited([&] { return RunRow(row, dir_); }, 20, 512);
            EXPECT_TRUE(r.Clean()) << row.what << ": " << r.Describe();
        }
    }

    const ostrel_test::ScratchDir scratch_{"hostile_netlist"};
    const std::string dir_ = scratch_.str();
};

const std::string kHead = "module m (a, q);\ninput a;\noutput q;\nwire w;\n";  // lines 1 to 4

std::function<std::string()> Text(std::string text) {
    return [text] { return text; };
}

// n design outputs, o<k> assigned from ~o<k-1> in the reverse order and o0
// from the input (or, closing a loop, from the last output).
std::string OutputChain(int n, bool loop) {
    std::string header = "a", declarations = "input a;\n", assigns;
    for (int k = 0; k < n; ++k) {
        header += ", o" + std::to_string(k);
        declarations += "output o" + std::to_string(k) + ";\n";
    }
    for (int k = n - 1; k > 0; --k) assigns += "assign o" + std::to_string(k) + " = ~o" + std::to_string(k - 1) + ";\n";
    assigns += "assign o0 = " + (loop ? "o" + std::to_string(n - 1) : std::string("a")) + ";\n";
    return "module m (" + header + ");\n" + declarations + assigns + "endmodule\n";
}

TEST_F(HostileNetlists, TheTable) {
    const std::string width = "Bit width or bit index beyond the supported maximum";
    const std::vector<Row> rows = {
        {"a million nested braces",
         [] { return kHead + "ket_dffe r (.datain(" + std::string(1000000, '{') + "a));\nendmodule\n"; }, 0,
         "Concatenations nested too deeply", 5},
        {"100,000 nested parentheses",
         [] { return kHead + "ket_dffe r (.datain(" + std::string(100000, '(') + "a));\nendmodule\n"; }, 0,
         "Expected a source identifier as part of a port connection", 5},
        {"the range [2147483647:0]", Text("module m (a);\ninput [2147483647:0] a;\nendmodule\n"), 0, width, 2},
        {"the range [99999999999999999999:0]", Text("module m (a);\ninput [99999999999999999999:0] a;\nendmodule\n"), 0,
         width, 2},
        {"the replication 2147483647{1'b1}", Text(kHead + "ket_dffe r (.datain(2147483647{1'b1}));\nendmodule\n"), 0, width,
         5},
        {"widths adding past the maximum",
         Text(kHead + "ket_dffe r (.datain({40000'b1, 30000'b0}));\nendmodule\n"), 0, width, -1},
        {"a thousand replications of 65,536 copies of a signal",
         [] {
             std::string items;
             for (int i = 0; i < 1000; ++i) items += (i ? ", " : "") + std::string("65536{a}");
             return kHead + "ket_dffe r (.datain({" + items + "}));\nendmodule\n";
         },
         0, width, 5},
        {"a concatenation of 70,000 terms",
         [] {
             std::string items;
             for (int i = 0; i < 70000; ++i) items += (i ? ", " : "") + std::string("a");
             return kHead + "ket_dffe r (.datain({" + items + "}));\nendmodule\n";
         },
         0, width, 5},
        {"an unterminated string", Text(kHead + "ket_add g (.dataa(a));\ndefparam g.width_o = \"abc\n"), 0,
         "Expected a semicolon / end of statement", 6},
        {"an unterminated block comment", Text(kHead + "/* never closed\nendmodule\n"), 0,
         "Expected 'endmodule' keyword; further declarations unrecognized", 5},
        {"an end marker byte in the module", Text("module m (a);\ninput a;\x04\nendmodule\n"), 0,
         "Expected 'endmodule' keyword; further declarations unrecognized", 2},
        {"NUL bytes in the module", Text(std::string("module m (a);\ninput a;\0\0\nendmodule\n", 33)), 0,
         "Expected 'endmodule' keyword; further declarations unrecognized", 2},
        {"a million-letter identifier",
         [] { return "module " + std::string(1000000, 'A') + " (a);\ninput a;\nendmodule\n"; }, 1},
        {"a million-letter identifier cut short by the end of the input",
         [] { return "module m (a);\ninput a;\nwire " + std::string(1000000, 'A'); }, 0,
         "Expected a semicolon / end of statement", 3},
        {"20 MB of comments before the module",
         [] {
             std::string text;
             const std::string line = "// a comment line of some length to fill twenty megabytes with text\n";
             while (text.size() < 20u << 20) text += line;
             return text + "module m (a);\ninput a;\nendmodule\n";
         },
         1},
        {"100,000 instances of a cell the map lacks",
         [] {
             std::string text = kHead;
             for (int i = 0; i < 100000; ++i) text += "NAND g" + std::to_string(i) + " (.a(a));\n";
             return text + "endmodule\n";
         },
         0,
         "The design contains a block of unsupported type 'NAND'.\nThis was either instantiated directly, or inferred by "
         "the\nFabrix Suite software.",
         5},
        {"an instance name used twice",
         Text(kHead + "wire v;\nket_dffe r (.datain(a), .dataout(w));\nket_dffe r (.datain(a), .dataout(v));\n"
                      "assign q = w;\nendmodule\n"),
         0, "Instance name 'r' is used more than once", 7},
        {"a port connected twice",
         Text("module m (a, q);\ninput [7:0] a;\noutput [7:0] q;\nwire [7:0] w;\n"
              "ket_dffe r (.datain(a), .datain(a), .dataout(w));\nassign q = w;\nendmodule\n"),
         0, "Port 'datain' of instance 'r' is connected more than once", 5},
        {"100,000 instances of one name",
         [] {
             std::string text = kHead;
             for (int i = 0; i < 100000; ++i) text += "ket_dffe r (.datain(a));\n";
             return text + "endmodule\n";
         },
         0, "Instance name 'r' is used more than once", 6},
        {"a chain of 100,000 design outputs, each read back from the one before",
         [] { return OutputChain(100000, false); }, 1},
        {"the same chain closed into a loop", [] { return OutputChain(100000, true); }, 0,
         "Design output 'o99999' is assigned from itself", 200002},
        {"a netlist file that does not exist", nullptr, 0, "", -1, {"4:Failed to open VO File"}},
    };
    Run(rows);
}

// Each limit of the front end exactly at the limit, where the netlist must
// load, and one past it, where it must be refused with its message: the
// replication count, the sized constant, the range width, the nesting depth,
// the number of terms of a concatenation and the width of the terms
// together; and words longer than the buffer a word starts with.
TEST_F(HostileNetlists, EachLimitAtTheLimitAndOnePast) {
    const std::string width = "Bit width or bit index beyond the supported maximum";
    auto connection = [](const std::string& expression) {
        return Text(kHead + "ket_dffe r (.datain(" + expression + "));\nendmodule\n");
    };
    auto concatenation = [](int terms, const std::string& term) {
        std::string items;
        for (int i = 0; i < terms; ++i) items += (i ? "," : "") + term;
        return "{" + items + "}";
    };
    auto nested = [](int depth) { return std::string(size_t(depth), '{') + "a" + std::string(size_t(depth), '}'); };
    const std::vector<Row> rows = {
        {"the replication {65536{a}}", connection("{65536{a}}"), 1},
        {"the replication {65537{a}}", connection("{65537{a}}"), 0, width, 5},
        {"65535 copies of a signal after one term", connection("{a, 65535{a}}"), 1},
        {"65536 copies of a signal after one term", connection("{a, 65536{a}}"), 0, width, 5},
        {"the constant replication 65536{1'b1}", connection("65536{1'b1}"), 1},
        {"the constant replication 65537{1'b1}", connection("65537{1'b1}"), 0, width, 5},
        {"32768 copies of a two-bit constant", connection("32768{2'b1}"), 1},
        {"32769 copies of a two-bit constant", connection("32769{2'b1}"), 0, width, 5},
        {"the sized constant 65536'b0", connection("65536'b0"), 1},
        {"the sized constant 65537'b0", connection("65537'b0"), 0, width, 5},
        {"the range [65535:0]", Text("module m (a);\ninput [65535:0] a;\nendmodule\n"), 1},
        {"the range [65536:0]", Text("module m (a);\ninput [65536:0] a;\nendmodule\n"), 0, width, 2},
        // Bit indices end at 65535, the highest bit the database holds.
        {"the range [65536:1]", Text("module m (a);\ninput [65536:1] a;\nendmodule\n"), 0, width, 2},
        {"256 nested concatenations", connection(nested(256)), 1},
        {"257 nested concatenations", connection(nested(257)), 0, "Concatenations nested too deeply", 5},
        {"a concatenation of 65536 terms", connection(concatenation(65536, "a")), 1},
        {"a concatenation of 65537 terms", connection(concatenation(65537, "a")), 0, width, 5},
        {"terms of 65536 bits together", connection("{32768'b1, 32768'b0}"), 1},
        {"terms of 65537 bits together", connection("{32768'b1, 32769'b0}"), 0, width, -1},
        // A word has no limit: an instance name of 1025 letters (past the
        // buffer a word starts with) and of four blocks and one letter.
        {"an instance name of 1025 letters",
         Text(kHead + "ket_dffe " + std::string(1025, 'r') + " (.datain(a));\nendmodule\n"), 1},
        {"an instance name of 16385 letters",
         Text(kHead + "ket_dffe " + std::string(16385, 'r') + " (.datain(a));\nendmodule\n"), 1},
    };
    Run(rows);
}

TEST_F(HostileNetlists, AThousandFilesOfRandomBytes) {
    std::vector<Row> rows;
    for (int i = 0; i < 1000; ++i) {
        std::mt19937_64 g(uint64_t(i) * 7919 + 1);
        std::string text = i % 2 ? kHead : "";
        const size_t n = g() % 3000;
        for (size_t k = 0; k < n; ++k) {
            // Half the bytes from the grammar's own characters.
            static const char kChars[] = "module input output wire assign defparam endmodule ket_dffe (){}[]:;,.=~'b01 \n";
            text.push_back(g() % 2 ? kChars[g() % (sizeof kChars - 1)] : char(g()));
        }
        rows.emplace_back("random file " + std::to_string(i), Text(text), -1);
    }
    // One child per hundred files.
    for (size_t first = 0; first < rows.size(); first += 100) {
        const std::vector<Row> part(rows.begin() + long(first), rows.begin() + long(first + 100));
        const ketrel_limits::ChildResult r = ketrel_limits::RunLimited(
            [&] {
                std::string report;
                for (const Row& row : part) report += RunRow(row, dir_);
                return report;
            },
            20, 512);
        EXPECT_TRUE(r.Clean()) << "files from " << first << ": " << r.Describe();
    }
}

} // namespace
