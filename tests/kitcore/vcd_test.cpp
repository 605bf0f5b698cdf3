// The VCD capture block: the dump read back by a reader of the test's own
// equals what recorders saw on the same inputs; the exact header, names,
// identifiers, records, time stamps and the waveform script.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "kitcore_support.h"
#include "kitgen_support.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/names.h"

namespace kitcore_vcd_test {

using kitcore_testing::KitcoreModel;

// Runs the mqx_vcd S-function on known inputs and checks the dump file and waveform script it
// leaves in a temporary directory. Each running test connects sources, compiles, attaches the
// cache, adds a control block with the output directory and a clock figure, runs, and calls
// terminate() before reading the files. Either the text is compared line by line, or parseDump
// rebuilds the signals as a Dump whose values are compared with recorders on the same sources. The
// parser shares no code with the block, so an error in the writer is not mirrored in the check.
// The clock figure sets the time scale: step t is stamped t * 1000000 / clock.
std::string readAll(const std::string& path) {
  // Binary mode keeps the carriage returns, which the script comparison depends on. A file that
  // cannot be opened gives an empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at line feeds. A final line feed adds no empty entry, so the last element is the last
// real line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A dump read back: the wire of each identifier, and per signal its value
// (two's complement read of its bits) after each time stamp.
struct Dump {
  // Each bit of a signal is a wire of its own in the dump, so an identifier leads to a signal name
  // and a bit position.
  struct Wire {
    std::string signal;
    int bit = 0;
  };
  std::map<std::string, Wire> wires;
  std::map<std::string, int> widths;        // bits per signal
  std::vector<std::string> signalOrder;
  std::vector<std::string> varIds;          // identifiers in $var order
  std::vector<double> stamps;
  // Runs parallel to stamps: entry k is the state after all records under stamp k, including bits
  // that did not change there.
  std::vector<std::map<std::string, std::string>> bitsAt;  // per stamp: signal -> bits, msb first

  // The signal's value at stamp k, read as signed when asked.
  long long value(std::size_t k, const std::string& signal, bool isSigned) const {
    const std::string& b = bitsAt[k].at(signal);
    long long v = 0;
    for (char c : b) v = v * 2 + (c == '1');
    if (isSigned && b[0] == '1') v -= 1LL << b.size();
    return v;
  }
};

// Reads the definitions first and then the records, keeping one running bit string per signal and
// copying it whenever a stamp is complete. An identifier without a definition makes the lookup
// throw, which fails the test.
Dump parseDump(const std::string& text) {
  Dump d;
  std::map<std::string, std::string> bits;
  bool inDefinitions = true;
  for (const std::string& l : lines(text)) {
    if (inDefinitions) {
      if (l.rfind("$var wire 1 ", 0) == 0) {
        // The prefix just matched is 12 characters long; what follows is the identifier, the name
        // and the bit, as in ! uinA [7].
        std::istringstream in(l.substr(12));
        std::string id, name, bit;
        in >> id >> name >> bit;
        // Strips the brackets: [7] becomes 7.
        const int b = std::stoi(bit.substr(1, bit.size() - 2));
        d.wires[id] = {name, b};
        d.varIds.push_back(id);
        // The width comes from the first line of a signal, so this relies on the most significant
        // bit being declared first: [7] means 8 bits.
        if (!d.widths.count(name)) {
          d.signalOrder.push_back(name);
          d.widths[name] = b + 1;
          // Bits start as x, so one that the dump never sets does not look like a written 0 in the
          // string.
          bits[name] = std::string(static_cast<std::size_t>(b + 1), 'x');
        }
      }
      if (l == "$enddefinitions $end") inDefinitions = false;
      continue;
    }
    // Whole lines are compared because $ is also a valid identifier character: the record 0$ must
    // not be taken for a keyword.
    if (l.empty() || l == "$dumpvars" || l == "$end") continue;
    // Only the first character decides. A record such as 0# has the mark in its identifier and is
    // still a value.
    if (l[0] == '#') {
      // Records follow their stamp, so the state of a stamp is complete only when the next one
      // starts.
      if (!d.stamps.empty()) d.bitsAt.push_back(bits);
      d.stamps.push_back(std::stod(l.substr(1)));
      continue;
    }
    // The first character is the new value and the rest, one or more characters, is the
    // identifier.
    const Dump::Wire& w = d.wires.at(l.substr(1));
    std::string& b = bits[w.signal];
    // The string is ordered from the most significant bit, so bit 0 sits at the end: in an 8-bit
    // signal bit 7 has index 0.
    b[b.size() - 1 - static_cast<std::size_t>(w.bit)] = l[0];
  }
  // No further stamp closes the last one, so its state is added here and bitsAt ends up as long as
  // stamps.
  if (!d.stamps.empty()) d.bitsAt.push_back(bits);
  return d;
}

// Applies the same name rule the block is expected to use for its file, so block paths can be
// passed unchanged.
std::string dumpPath(const std::string& dir, const std::string& block) {
  return dir + "/" + SanitiseName(block, 1) + ".vcd";
}

// The definitions of a dump after its date lines.
std::vector<std::string> afterDate(const std::string& text) {
  // The line between the two markers holds the date itself and is left uncompared, as it changes
  // from run to run. Index 0 of the result is therefore the $version line.
  std::vector<std::string> all = lines(text);
  EXPECT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], "$date");
  EXPECT_EQ(all[2], "$end");
  return std::vector<std::string>(all.begin() + 3, all.end());
}

// Compares every element of every step with the recorders, over a signed vector, an unsigned
// fixed-point scalar and a complex signal.
TEST(KitcoreVcd, TheDumpReadBackEqualsWhatRecordersSaw) {
  kitgen::TempDir dir;
  KitcoreModel m;
  std::mt19937 random(3);
  const int steps = 40;
  std::vector<double> a, b, c;
  for (int t = 0; t < steps; ++t) {
    for (int i = 0; i < 3; ++i) a.push_back(static_cast<double>(static_cast<int>(random() % 65536) - 32768));
    b.push_back(static_cast<double>(random() % 4096) / 16);
    // Complex data is interleaved, real part first, which is why step u is read back at 2 * u and
    // 2 * u + 1.
    c.push_back(static_cast<double>(static_cast<int>(random() % 200) - 100));
    c.push_back(static_cast<double>(static_cast<int>(random() % 200) - 100));
  }
  auto& sa = m.model().addSource("top/a", simhost::namedType("int16"), a).width(3);
  auto& sb = m.model().addSource("top/b", simhost::fixdt(false, 12, 4), b);
  auto& sc = m.model().addSource("top/c", simhost::namedType("int8"), c).complex();
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"3"});
  auto& ra = m.model().addRecorder("top/ra");
  auto& rb = m.model().addRecorder("top/rb");
  auto& rc = m.model().addRecorder("top/rc");
  m.model().connect(sa.out(0), vcd.in(0));
  m.model().connect(sb.out(0), vcd.in(1));
  m.model().connect(sc.out(0), vcd.in(2));
  m.model().connect(sa.out(0), ra.in(0));
  m.model().connect(sb.out(0), rb.in(0));
  m.model().connect(sc.out(0), rc.in(0));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 100);
  ASSERT_TRUE(m.sim().run(steps)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  const Dump d = parseDump(readAll(dumpPath(dir.path(), "top/Vcd")));
  // Names are built from a type prefix, a letter for the port, and an element index or a real and
  // imaginary suffix where needed.
  EXPECT_EQ(d.signalOrder, (std::vector<std::string>{"sinA_0", "sinA_1", "sinA_2", "uinB", "sinC_re", "sinC_im"}));
  const auto va = ra.storedIntegers(), vb = rb.storedIntegers(), vc = rc.storedIntegers();
  // Every step whose inputs changed has a stamp; the values hold until the next.
  std::size_t k = 0;
  for (int t = 0; t < steps; ++t) {
    // With a clock figure of 100 the steps are 10000 units apart.
    const double stamp = t * 1000000.0 / 100;
    while (k + 1 < d.stamps.size() && d.stamps[k + 1] <= stamp) ++k;
    ASSERT_LE(d.stamps[k], stamp);
    const auto u = static_cast<std::size_t>(t);
    for (std::size_t i = 0; i < 3; ++i)
      ASSERT_EQ(d.value(k, "sinA_" + std::to_string(i), true), va[3 * u + i]) << "step " << t;
    ASSERT_EQ(d.value(k, "uinB", false), vb[u]) << "step " << t;
    ASSERT_EQ(d.value(k, "sinC_re", true), vc[2 * u]) << "step " << t;
    ASSERT_EQ(d.value(k, "sinC_im", true), vc[2 * u + 1]) << "step " << t;
  }
  // The seed is fixed, so the count is repeatable; two equal steps in a row would leave one stamp
  // fewer.
  EXPECT_EQ(d.stamps.size(), static_cast<std::size_t>(steps)) << "random inputs change at every step";
}

// Checks the exact header and script for a spread of types and shapes, with one port for each
// naming rule. The data is all zero because only the definitions matter.
TEST(KitcoreVcd, HeaderNamesAndWaveScript) {
  kitgen::TempDir dir;
  KitcoreModel m;
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"7"});
  // Each entry is a type, then the width and whether the port is complex.
  const std::vector<std::pair<simhost::DataType, std::pair<int, bool>>> ports = {
      {simhost::namedType("uint8"), {1, false}},  {simhost::fixdt(false, 3, 0), {10, false}},
      {simhost::namedType("int16"), {1, true}},   {simhost::fixdt(true, 2, 0), {3, true}},
      {simhost::fixdt(false, 2, 1), {12, false}}, {simhost::singleType(), {1, false}},
      {simhost::booleanType(), {1, false}}};
  for (std::size_t p = 0; p < ports.size(); ++p) {
    const int width = ports[p].second.first;
    const bool complex = ports[p].second.second;
    // A complex element takes two numbers, so the one step of data is twice the width.
    auto& s = m.model().addSource("top/s" + std::to_string(p), ports[p].first,
                                  std::vector<double>(static_cast<std::size_t>(width * (complex ? 2 : 1)), 0.0))
                  .width(width);
    if (complex) s.complex();
    m.model().connect(s.out(0), vcd.in(static_cast<int>(p)));
  }
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 250);
  ASSERT_TRUE(m.sim().run(2)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  const std::string module = SanitiseName("top/Vcd", 1);
  const std::vector<std::string> header = afterDate(readAll(dumpPath(dir.path(), "top/Vcd")));
  ASSERT_GE(header.size(), 7u);
  EXPECT_EQ(header[0], "$version");
  EXPECT_EQ(header[1], "\tOstrel 16.0 b211");
  EXPECT_EQ(header[2], "$end");
  EXPECT_EQ(header[3], "$timescale");
  EXPECT_EQ(header[4], "\t1ps");
  EXPECT_EQ(header[5], "$end");
  EXPECT_EQ(header[6], "$scope module " + module + " $end");
  const Dump d = parseDump(readAll(dumpPath(dir.path(), "top/Vcd")));
  std::vector<std::string> expected = {"uinA"};
  // Width 10 ends at index 9 and needs one digit, while width 12 below ends at 11, so its indices
  // are padded to two: uinE_00 to uinE_11.
  for (int e = 0; e < 10; ++e) expected.push_back("uinB_" + std::to_string(e));
  expected.push_back("sinC_re");
  expected.push_back("sinC_im");
  for (int e = 0; e < 3; ++e) {
    // With an index present, the suffix follows it without a second underscore: sinD_0re, but
    // sinC_re for a scalar.
    expected.push_back("sinD_" + std::to_string(e) + "re");
    expected.push_back("sinD_" + std::to_string(e) + "im");
  }
  for (int e = 0; e < 12; ++e) expected.push_back(std::string("uinE_") + (e < 10 ? "0" : "") + std::to_string(e));
  expected.push_back("fltF");
  // The boolean port takes the same prefix as the signed types, which also gives it a decimal
  // radix in the script.
  expected.push_back("sinG");
  EXPECT_EQ(d.signalOrder, expected);
  EXPECT_EQ(d.widths.at("uinA"), 8);
  EXPECT_EQ(d.widths.at("sinC_re"), 16);
  EXPECT_EQ(d.widths.at("fltF"), 32);
  EXPECT_EQ(d.widths.at("sinG"), 1);
  // The first $var line: the most significant bit of the first signal.
  EXPECT_EQ(header[7], "$var wire 1 ! uinA [7] $end");

  const std::string script = readAll(dir.path() + "/" + module + "_vcd.tcl");
  // The script uses carriage return and line feed throughout, and the module name appears as file
  // name, dataset and scope.
  std::string expectedScript = "cd {" + dir.path() + "}\r\ndestroy .wave\r\ncatch {dataset close " + module +
                               "}\r\nvcd2wlf " + module + ".vcd " + module + ".wlf\r\nvsim -view " + module + ".wlf\r\n";
  // Builds one expected line. The doubled backslashes are single ones in the script, enclosing the
  // scope name; a one-bit signal still gets the range [0:0].
  auto wave = [&](const std::string& radix, const std::string& name, int bits) {
    return "add wave" + radix + " {" + module + ":/\\" + module + "\\/" + name + "[" + std::to_string(bits - 1) +
           ":0]}\r\n";
  };
  for (const std::string& name : expected) {
    const std::string radix = name.rfind("sin", 0) == 0 ? " -radix decimal" : name.rfind("uin", 0) == 0 ? " -radix unsigned" : "";
    // The widths come from the dump, so the script and the dump must agree with each other as well
    // as with the expected names.
    expectedScript += wave(radix, name, d.widths.at(name));
  }
  expectedScript += "\r\nwave zoomfull\r\n";
  EXPECT_EQ(script, expectedScript);
}

// Needs far more signals than other tests to reach identifiers of three characters and port
// letters of three letters.
TEST(KitcoreVcd, IdentifiersAndPortLetters) {
  kitgen::TempDir dir;
  KitcoreModel m;
  // 703 boolean ports: one bit each, identifiers 0 to 702; then a 32-bit
  // port of width 260 for the identifiers up to 9022.
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"704"});
  auto& one = m.model().addSource("top/one", simhost::booleanType(), {0});
  for (int p = 0; p < 703; ++p) m.model().connect(one.out(0), vcd.in(p));
  auto& wide = m.model().addSource("top/wide", simhost::namedType("int32"), std::vector<double>(260, 0.0)).width(260);
  m.model().connect(wide.out(0), vcd.in(703));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 100);
  ASSERT_TRUE(m.sim().run(1)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  const Dump d = parseDump(readAll(dumpPath(dir.path(), "top/Vcd")));
  // 260 elements of 32 bits add 8320 wires to the first 703, so the last identifier has index
  // 9022.
  ASSERT_EQ(d.varIds.size(), 703u + 260u * 32u);
  // Identifiers count through the 94 characters from ! to ~ with the first character changing
  // fastest. Indices 0 to 93 take one character; index 95 is 1 past the start of the two-character
  // ones, hence "!. Those end after 94 + 94 * 94 = 8930, where !!! begins.
  const std::map<std::size_t, std::string> ids = {{0, "!"},     {1, "\""},    {93, "~"},     {94, "!!"},  {95, "\"!"},
                                                  {187, "~!"},  {188, "!\""}, {8929, "~~"}, {8930, "!!!"}};
  for (const auto& [index, id] : ids) EXPECT_EQ(d.varIds[index], id) << "index " << index;
  // Letters count like spreadsheet columns, without a zero: 26 single and 676 double names make ZZ
  // port 702 and AAA port 703.
  const std::map<std::size_t, std::string> letters = {{1, "A"},   {26, "Z"},   {27, "AA"}, {28, "AB"},
                                                      {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  // Each of these ports is a scalar and yields one signal, so port p is entry p - 1.
  for (const auto& [port, name] : letters) EXPECT_EQ(d.signalOrder[port - 1], "sin" + name) << "port " << port;
}

// Expects a full dump at the first step and afterwards only the bits that differ, with no stamp
// for a step without changes.
TEST(KitcoreVcd, RecordsOfChangedBitsOnly) {
  kitgen::TempDir dir;
  KitcoreModel m;
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"2"});
  // The list is shorter than the run: the last value is held, so the 5 stays after step 2.
  auto& u = m.model().addSource("top/u", simhost::namedType("uint8"), {0, 0, 5});
  auto& s = m.model().addSource("top/s", simhost::fixdt(true, 4, 0), {-1, -1, -1, -2});
  m.model().connect(u.out(0), vcd.in(0));
  m.model().connect(s.out(0), vcd.in(1));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 250);
  ASSERT_TRUE(m.sim().run(5)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  std::vector<std::string> all = lines(readAll(dumpPath(dir.path(), "top/Vcd")));
  const auto end = std::find(all.begin(), all.end(), "$enddefinitions $end");
  ASSERT_NE(end, all.end());
  const std::vector<std::string> records(end + 1, all.end());
  // uinA bits 7..0 are ids ! to (, sinB bits 3..0 are ) to ,.
  EXPECT_EQ(records, (std::vector<std::string>{"#0", "$dumpvars", "0!", "0\"", "0#", "0$", "0%", "0&", "0'", "0(",
                                               "1)", "1*", "1+", "1,", "$end", "#8000", "1&", "1(", "#12000", "0,"}));
}

// Uses a clock figure that does not divide 1000000, so the rounding becomes visible.
TEST(KitcoreVcd, TimeStampsFollowTheClock) {
  kitgen::TempDir dir;
  KitcoreModel m;
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"1"});
  auto& u = m.model().addSource("top/u", simhost::booleanType(), {0, 0, 0, 0, 0, 0, 0, 1});
  m.model().connect(u.out(0), vcd.in(0));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 240);
  ASSERT_TRUE(m.sim().run(9)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  const std::vector<std::string> all = lines(readAll(dumpPath(dir.path(), "top/Vcd")));
  // Step 7 falls at 7 * 1000000 / 240 = 29166.67, stamped 29167. Adding up a rounded period of
  // 4167 would give 29169, and cutting off the fraction 29166. Step 8 repeats the 1 and adds
  // nothing after it.
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"#29167", "1!"}));
}

// Zero inputs still produce a complete dump with an empty scope and an empty first record block.
TEST(KitcoreVcd, ABlockWithoutInputs) {
  kitgen::TempDir dir;
  KitcoreModel m;
  m.model().addSFunction("top/Vcd", "mqx_vcd", {"0"});
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  m.addControl(dir.path(), 100);
  ASSERT_TRUE(m.sim().run(3)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  const std::string module = SanitiseName("top/Vcd", 1);
  const std::vector<std::string> header = afterDate(readAll(dumpPath(dir.path(), "top/Vcd")));
  // Skips the version and time scale blocks, three lines each.
  EXPECT_EQ(std::vector<std::string>(header.begin() + 6, header.end()),
            (std::vector<std::string>{"$scope module " + module + " $end", "$upscope $end", "$enddefinitions $end",
                                      "#0", "$dumpvars", "$end"}));
  const std::string script = readAll(dir.path() + "/" + module + "_vcd.tcl");
  // With no signals there are no add wave lines, so the blank line follows the view command
  // directly.
  EXPECT_NE(script.find("vsim -view " + module + ".wlf\r\n\r\nwave zoomfull\r\n"), std::string::npos) << script;
}

// Steps by hand so that the control block can be added between steps 1 and 2 of a running
// simulation.
TEST(KitcoreVcd, WithoutAControlBlockNothingIsOpenedUntilOneAppears) {
  kitgen::TempDir dir;
  KitcoreModel m;
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"1"});
  auto& u = m.model().addSource("top/u", simhost::namedType("uint8"), {1, 2, 3, 3, 4});
  m.model().connect(u.out(0), vcd.in(0));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  ASSERT_TRUE(m.sim().start());
  ASSERT_TRUE(m.sim().step());
  ASSERT_TRUE(m.sim().step());
  // Opening for reading serves as a test of existence and creates nothing.
  std::ifstream none(dumpPath(dir.path(), "top/Vcd"));
  EXPECT_FALSE(none.good()) << "no control block: nothing opened";
  m.addControl(dir.path(), 250);
  for (int t = 0; t < 3; ++t) ASSERT_TRUE(m.sim().step());
  ASSERT_TRUE(m.sim().terminate());
  std::vector<std::string> all = lines(readAll(dumpPath(dir.path(), "top/Vcd")));
  const auto end = std::find(all.begin(), all.end(), "$enddefinitions $end");
  ASSERT_NE(end, all.end());
  // The first call with a control block (time 2) dumps every bit of 3; the
  // values seen before (2) are the previous ones, so time 4 changes bits 2
  // and 1 and 0.
  EXPECT_EQ(std::vector<std::string>(end + 1, all.end()),
            (std::vector<std::string>{"#8000", "$dumpvars", "0!", "0\"", "0#", "0$", "0%", "0&", "1'", "1(", "$end",
                                      "#16000", "1&", "0'", "0("}));
}

TEST(KitcoreVcd, AFileThatCannotBeOpenedIsReportedAndNothingIsWritten) {
  kitgen::TempDir dir;
  KitcoreModel m;
  auto& vcd = m.model().addSFunction("top/Vcd", "mqx_vcd", {"1"});
  auto& u = m.model().addSource("top/u", simhost::namedType("uint8"), {1, 2});
  m.model().connect(u.out(0), vcd.in(0));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Vcd");
  // A directory below a plain file can be neither created nor opened.
  std::ofstream(dir.path() + "/blocker") << "x";
  const std::string missing = dir.path() + "/blocker/vcd";
  m.addControl(missing, 250);
  // The failed opening must stop the run, with the block's path and the full file name in the
  // message.
  EXPECT_FALSE(m.sim().run(3));
  EXPECT_EQ(m.sim().errorText(),
            mqx::formatMessage("VCD_FILE_NOT_OPENED",
                               {{"block", "top/Vcd"}, {"file", missing + "/" + SanitiseName("top/Vcd", 1) + ".vcd"}}));
}

// Looks only at the sizes call. An empty error text in the table marks a parameter that must be
// accepted.
TEST(KitcoreVcd, ParameterChecks) {
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"[]", "Input number parameter must not be empty."},
           {"-1", "Input number parameter must not be negative."},
           {"-0.5", ""},
           {"2.7", ""}}) {
    simhost::Model model("top");
    model.addSFunction("top/Vcd", "mqx_vcd", {text});
    simhost::Simulation sim(model);
    const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/Vcd");
    if (error.empty()) {
      EXPECT_TRUE(sizes.ok) << text << ": " << sizes.error;
      // Fractions are cut toward zero: 2.7 declares 2 inputs and -0.5 declares none. So -0.5 is
      // not reported as negative, while -1 is.
      EXPECT_EQ(static_cast<int>(sizes.inputs.size()), text == "2.7" ? 2 : 0) << text;
    } else {
      EXPECT_FALSE(sizes.ok) << text;
      EXPECT_EQ(sizes.error, error) << text;
      // A rejected parameter must leave no ports declared.
      EXPECT_TRUE(sizes.inputs.empty());
    }
  }
}

} // namespace kitcore_vcd_test
