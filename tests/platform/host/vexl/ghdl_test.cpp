// GHDL as the outside oracle: for one configuration of each of the twelve
// modules, the same behaviour written in VHDL-2008 (data/vhdl/) simulated by
// GHDL over a seeded stimulus equals the model driven through its entry
// points with the node's protocol (inputs set, evaluate, outputs read; every
// clock to 1, evaluate, every clock to 0, evaluate, outputs read), output by
// output and step by step. The RAMs read their contents from an
// initialisation file; the VHDL has the same words as a constant.

#include <filesystem>
#include <fstream>
#include <random>

#include "ostrel_test_paths.h"
#include "vexl_test_support.h"

using namespace vexl_test;

namespace {

// One input column of the stimulus. Wide inputs use a negative percentOne for evenly random bits;
// controls use a percentage, so that a reset stays rare and an enable is mostly on.
struct Field {
    const char* name;
    int width;
    int percentOne;  // a control's chance of 1 in percent; below 0: random bits
};

// One configuration of one module. The order of inputs and outputs is part of the contract with
// the VHDL, because the stimulus and response files hold bare columns without names.
struct GhdlCase {
    const char* module;
    std::vector<std::pair<const char*, std::string>> texts;
    std::vector<std::pair<const char*, int>> integers;
    std::vector<const char*> clocks;
    std::vector<Field> inputs;                          // in stimulus order
    std::vector<std::pair<const char*, int>> outputs;  // in response order
    // When null, the case has no memory contents, and neither the initialisation file nor the VHDL
    // package is written.
    const char* initParameter = nullptr;                // the RAMs' file parameter
    int initWidth = 0, initWords = 0;
};

// The table is built once and returned by reference, so a pointer to one of its entries stays
// valid for the whole run. The parameters and widths here must agree with those in the module's
// VHDL; changing one side alone makes the comparison fail.
const std::vector<GhdlCase>& Cases() {
    static const std::vector<GhdlCase> cases = {
        {"lpm_mult",
         {{"lpm_representation", "SIGNED"}},
         {{"lpm_widtha", 12}, {"lpm_widthb", 9}, {"lpm_widthp", 24}, {"lpm_widths", 16}, {"lpm_pipeline", 2}},
         {"clock"},
         {{"dataa", 12, -1}, {"datab", 9, -1}, {"sum", 16, -1}, {"aclr", 1, 5}, {"clken", 1, 85}},
         {{"result", 24}}},
        {"lpm_add_sub",
         {{"lpm_representation", "SIGNED"}, {"lpm_direction", "UNUSED"}},
         {{"lpm_width", 10}, {"lpm_pipeline", 1}},
         {"clock"},
         {{"cin", 1, 50}, {"dataa", 10, -1}, {"datab", 10, -1}, {"add_sub", 1, 50}, {"clken", 1, 85}, {"aclr", 1, 5}},
         {{"result", 10}, {"cout", 1}, {"overflow", 1}}},
        {"pdcaccumulate",
         {{"lpm_representation", "UNSIGNED"}},
         {{"width_in", 6}, {"width_out", 10}, {"extra_latency", 1}},
         {"clock"},
         {{"cin", 1, 50},
          {"data", 6, -1},
          {"add_sub", 1, 70},
          {"sload", 1, 15},
          {"clken", 1, 85},
          {"sign_data", 1, 40},
          {"aclr", 1, 4}},
         {{"result", 10}, {"cout", 1}, {"overflow", 1}}},
        {"parallel_add",
         {{"representation", "SIGNED"}, {"msw_subtract", "YES"}, {"result_alignment", "LSB"}},
         {{"width", 5}, {"size", 3}, {"widthr", 12}, {"shift", 2}, {"pipeline", 1}},
         {"clock"},
         {{"data", 15, -1}, {"aclr", 1, 5}, {"clken", 1, 85}},
         {{"result", 12}}},
        {"lpm_counter",
         {{"lpm_direction", "UNUSED"}, {"lpm_avalue", "7"}, {"lpm_svalue", "UNUSED"}, {"lpm_pvalue", "3"}},
         {{"lpm_width", 5}, {"lpm_modulus", 21}},
         {"clock"},
         {{"data", 5, -1},
          {"clk_en", 1, 85},
          {"cnt_en", 1, 80},
          {"updown", 1, 50},
          {"aclr", 1, 3},
          {"aset", 1, 3},
          {"aload", 1, 3},
          {"sclr", 1, 5},
          {"sset", 1, 5},
          {"sload", 1, 5},
          {"cin", 1, 50}},
         {{"q", 5}, {"cout", 1}, {"eq", 16}}},
        {"lpm_ram_dp",
         {{"lpm_rdaddress_control", "REGISTERED"}, {"lpm_outdata", "REGISTERED"}, {"rden_used", "TRUE"}},
         {{"lpm_width", 8}, {"lpm_widthad", 4}, {"lpm_numwords", 16}},
         {"rdclock", "wrclock"},
         {{"data", 8, -1},
          {"rdaddress", 4, -1},
          {"wraddress", 4, -1},
          {"rdclken", 1, 85},
          {"wrclken", 1, 85},
          {"rden", 1, 75},
          {"wren", 1, 60}},
         {{"q", 8}},
         "lpm_file",
         8,
         16},
        {"pdcsyncram",
         {{"operation_mode", "DUAL_PORT"},
          {"outdata_reg_b", "CLOCK1"},
          {"outdata_aclr_b", "CLEAR1"},
          {"address_reg_b", "CLOCK1"},
          {"indata_aclr_a", "CLEAR0"},
          {"wrcontrol_aclr_a", "CLEAR0"}},
         {{"width_a", 8}, {"width_b", 8}, {"widthad_a", 4}, {"widthad_b", 4}, {"numwords_a", 16}, {"numwords_b", 16}},
         {"clock0", "clock1"},
         {{"data_a", 8, -1},
          {"address_a", 4, -1},
          {"address_b", 4, -1},
          {"wren_a", 1, 60},
          {"rden_b", 1, 75},
          {"clocken0", 1, 85},
          {"clocken1", 1, 85},
          {"aclr1", 1, 5},
          {"addressstall_a", 1, 15},
          {"addressstall_b", 1, 15}},
         {{"q_a", 8}, {"q_b", 8}, {"eccstatus", 2}},
         "init_file",
         8,
         16},
        {"pendric_syncram",
         {{"operation_mode", "SINGLE_PORT"}, {"outdata_reg_a", "CLOCK0"}, {"outdata_aclr_a", "CLEAR0"}},
         {{"width_a", 16}, {"widthad_a", 3}, {"numwords_a", 8}, {"byte_size", 8}, {"width_byteena_a", 2}},
         {"clock0", "clock1"},
         {{"data_a", 16, -1},
          {"address_a", 3, -1},
          {"byteena_a", 2, -1},
          {"wren_a", 1, 60},
          {"clocken0", 1, 85},
          {"aclr0", 1, 5},
          {"addressstall_a", 1, 15}},
         {{"q_a", 16}, {"q_b", 16}, {"eccstatus", 2}},
         "init_file",
         16,
         8},
        {"pdcmult_add",
         {{"representation_a", "UNUSED"},
          {"representation_b", "SIGNED"},
          {"multiplier1_direction", "UNUSED"},
          {"multiplier3_direction", "ADD"}},
         {{"number_of_multipliers", 2}, {"width_a", 6}, {"width_b", 5}, {"width_result", 14}},
         {"clock0", "clock1", "clock2", "clock3"},
         {{"dataa", 12, -1},
          {"datab", 10, -1},
          {"aclr3", 1, 5},
          {"aclr0", 1, 5},
          {"ena0", 1, 85},
          {"signa", 1, 50},
          {"addnsub1", 1, 50}},
         {{"result", 14}, {"scanouta", 6}, {"scanoutb", 5}}},
        {"p_graycounter",
         {{"lpm_type", "p_graycounter"}},
         {{"width", 4}, {"pvalue", 5}},
         {"clock"},
         {{"cnt_en", 1, 80}, {"clk_en", 1, 85}, {"updown", 1, 40}, {"aclr", 1, 4}, {"sclr", 1, 5}},
         {{"q", 4}, {"qbin", 4}}},
        {"scfifo",
         {{"lpm_showahead", "ON"}},
         {{"lpm_width", 8}, {"lpm_widthu", 3}, {"lpm_numwords", 6}, {"almost_full_value", 4}, {"almost_empty_value", 2}},
         {"clock"},
         {{"data", 8, -1}, {"wrreq", 1, 55}, {"rdreq", 1, 45}, {"aclr", 1, 2}, {"sclr", 1, 2}},
         {{"q", 8}, {"usedw", 3}, {"full", 1}, {"empty", 1}, {"almost_full", 1}, {"almost_empty", 1}}},
        {"dcfifo",
         {{"lpm_showahead", "OFF"}},
         {{"lpm_width", 8}, {"lpm_widthu", 4}, {"lpm_numwords", 8}},
         {"rdclk", "wrclk"},
         {{"data", 8, -1}, {"aclr", 1, 2}, {"rdreq", 1, 45}, {"wrreq", 1, 55}},
         {{"rdfull", 1}, {"wrfull", 1}, {"rdempty", 1}, {"wrempty", 1}, {"rdusedw", 4}, {"wrusedw", 4}, {"q", 8}}},
    };
    return cases;
}

// Writes the highest bit first, as a VHDL bit string is read. An unknown bit becomes X, so an
// output that is undefined in the model matches only an X in the response.
std::string Binary(const NUML_UINTEGER& v) {
    std::string s;
    for (int i = v.get_width() - 1; i >= 0; --i) s += v.is_unknown(i) ? 'X' : char('0' + v.bit(i));
    return s;
}

// The same form for a plain number, used for the stimulus and the memory words. Leading zeros are
// kept: 5 in 4 bits is 0101.
std::string Binary(uint64_t x, int width) {
    std::string s;
    for (int i = width - 1; i >= 0; --i) s += char('0' + ((x >> i) & 1u));
    return s;
}

// Trailing blanks are removed so that they cannot cause a mismatch. A file that cannot be opened
// gives no lines, which the caller notices by the count.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The parameter is a module name, not a case, so a module without an entry in the table fails its
// test instead of being left out.
class VexlAgainstGhdl : public ::testing::TestWithParam<std::string> {};

TEST_P(VexlAgainstGhdl, TheModelEqualsTheVhdlStepByStep) {
    const GhdlCase* found = nullptr;
    for (const GhdlCase& c : Cases())
        if (GetParam() == c.module) found = &c;
    // Has to be an assertion that ends the test, since the pointer is dereferenced next.
    ASSERT_NE(found, nullptr);
    const GhdlCase& c = *found;
    TempDir dir(std::string("vexl_ghdl_") + c.module);
    // The seed depends on the module name alone, so repeated runs with the same standard library
    // use the same stimulus. Another library may hash differently, which does no harm: GHDL works
    // from the stimulus file written in this run, not from stored results.
    std::mt19937_64 rng(std::hash<std::string>{}(c.module) & 0xFFFF);

    // The RAM contents: an initialisation file for the model, a constant for
    // the VHDL.
    std::string initPackage;
    if (c.initParameter) {
        std::vector<uint64_t> words(size_t(c.initWords));
        // These draws come from the same generator as the stimulus, so changing the number of
        // words also changes every input that follows. The mask keeps a word within its width,
        // 0xFF for 8 bits.
        for (uint64_t& w : words) w = rng() & ((uint64_t(1) << c.initWidth) - 1);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the model is given its path.
        std::ofstream(dir.path() + "/init.hex") << IhexFile(words, c.initWidth);
        std::ofstream pkg(dir.path() + "/vexl_init.vhd");
        pkg << "library ieee;\nuse ieee.std_logic_1164.all;\npackage vexl_init is\n"
            << "  type words_t is array (0 to " << c.initWords - 1 << ") of std_logic_vector(" << c.initWidth - 1
            << " downto 0);\n  constant INIT : words_t := (";
        // The words are listed by position, word 0 first, matching the "0 to" range of the array
        // type above and the order of the words given to the initialisation file.
        for (size_t k = 0; k < words.size(); ++k) pkg << (k ? ", " : "") << '"' << Binary(words[k], c.initWidth) << '"';
        pkg << ");\nend package;\n";
        // The quoted path ends in a blank so that it can be put straight into the command line. It
        // stays empty for modules without memory contents. The package stream closes at the end of
        // this block, well before GHDL reads it.
        initPackage = "'" + dir.path() + "/vexl_init.vhd' ";
    }

    // The model, declared as its node declares it.
    Model m(c.module);
    for (const auto& [name, value] : c.integers) m.integer(name, value);
    for (const auto& [name, value] : c.texts) m.text(name, value);
    if (c.initParameter) m.text(c.initParameter, dir.path() + "/init.hex");
    for (const char* clock : c.clocks) m.clock(clock);
    for (const Field& f : c.inputs) m.input(f.name, f.width);
    for (const auto& [name, width] : c.outputs) m.output(name, width);
    // Each input is declared a second time with the connected argument at 1 and the same width.
    // Clocks do not need this, as they are declared connected from the start.
    for (const Field& f : c.inputs) m.port(f.name, 1, f.width);  // connected
    m.init();

    const int steps = 300;
    std::ofstream stimulus(dir.path() + "/stimulus.txt");
    std::vector<std::string> expected;
    // Adds one line with all outputs in table order, separated by single blanks. It is called
    // twice per step, so 300 steps give 600 lines.
    auto observe = [&] {
        std::string line;
        for (const auto& [name, width] : c.outputs) line += (line.empty() ? "" : " ") + Binary(m.get(name));
        expected.push_back(line);
    };
    for (int step = 0; step < steps; ++step) {
        std::string line;
        for (const Field& f : c.inputs) {
            // A negative percentage takes as many random bits as the field is wide. Otherwise
            // rng() % 100 lies between 0 and 99, so a percentage of 85 gives a 1 for 85 of the 100
            // remainders.
            const uint64_t x = f.percentOne < 0 ? rng() & ((uint64_t(1) << f.width) - 1)
                                                : uint64_t(int(rng() % 100) < f.percentOne);
            // The value passes through an unsigned, so a random field may have at most 32 bits. A
            // wider one would reach the model cut off while the stimulus file kept all its bits.
            m.set(f.name, NUML_UINTEGER(unsigned(x), f.width));
            line += (line.empty() ? "" : " ") + Binary(x, f.width);
        }
        stimulus << line << "\n";
        // Evaluating with the clocks still low lets the new inputs take effect without an edge,
        // and the first observation records that state. It shows what asynchronous controls and
        // unregistered paths do on their own.
        m.evaluate();
        observe();
        // All clocks of the case go through one call, so modules with two or more clocks see their
        // edges together. The clocks are low again afterwards, ready for the next step's edge.
        m.clockEdge(c.clocks);
        observe();
    }
    // Flushes the stimulus to disk. The stream is still in scope when GHDL runs, so without this
    // the simulation could read an incomplete file.
    stimulus.close();
    // A refused parameter would make the outputs undefined and show up only as a confusing
    // mismatch, so the journal line is reported here first.
    for (const std::string& line : m.journal()) EXPECT_EQ(line.rfind("unsupported", 0), std::string::npos) << line;
    for (const std::string& line : m.journal()) EXPECT_EQ(line.rfind("file", 0), std::string::npos) << line;

    const std::string vhdl = ostrel_test::testDataDir() + "/vhdl/";
    int status = 0;
    // GHDL works in the temporary directory, where the stimulus lies and the response is expected.
    // A VHDL package must be analysed before the units that use it, so the helper file and the
    // memory contents come before the module. The commands are joined by &&, so a failed analysis
    // stops the run and sets the status, and its messages are captured for the report.
    const std::string output = vexl_test::Run("cd '" + dir.path() + "' && ghdl -a --std=08 '" + vhdl + "tb_io.vhd' " +
                                       initPackage + "'" + vhdl + c.module + ".vhd' 2>&1 && " +
                                       "ghdl --elab-run --std=08 tb 2>&1",
                                   status);
    ASSERT_EQ(status, 0) << "GHDL (package ghdl) did not simulate " << c.module << ".vhd:\n" << output;
    const std::vector<std::string> got = Lines(dir.path() + "/response.txt");
    // Checked before the loop, which indexes both lists with the same k.
    ASSERT_EQ(got.size(), expected.size());
    // Even lines were observed before the edge and odd ones after it, so k = 7 is step 3 after the
    // edge. The first difference ends the test, since a wrong state would usually spoil the later
    // lines as well.
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(expected[k], got[k]) << "step " << k / 2 << (k % 2 ? " after" : " before") << " the edge ("
                                       << c.outputs.size() << " outputs in the order of the VHDL's response)";
}

// The module name becomes the test name, which makes it possible to run a single module by filter.
// GoogleTest accepts only letters, digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(EveryModule, VexlAgainstGhdl, ::testing::ValuesIn(Modules()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
