// The program on a device description that is damaged or missing: the
// program, its libraries and the build's device data are copied into a
// scratch folder of their own (the program finds "devices" above the
// folder of its libraries), where each damage is made in turn. Both flows
// name the file and what is wrong with it, with the status of their
// refusals, and write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "classic_flow_test_support.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runCommand;
using arithforge_flow_test::textLines;

class ArithforgeDeviceDescriptions : public arithforge_flow_test::ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    const fs::path build(ostrel_test::buildDir());
    m_copy = m_directory / "copy";
    fs::create_directories(m_copy / "bin");
    fs::create_directories(m_copy / "run");
    fs::copy_file(ostrel_test::arithforgeProgram(), m_copy / "bin" / "arithforge");
    // The libraries as links to the build's files where the file system
    // allows (a copy elsewhere): found by their own paths, not the build's.
    std::error_code error;
    fs::copy(build / "lib", m_copy / "lib", fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
    if (error) {
      fs::remove_all(m_copy / "lib");
      fs::copy(build / "lib", m_copy / "lib", fs::copy_options::recursive);
    }
    fs::copy(build / "devices", m_copy / "devices", fs::copy_options::recursive);
    m_shipped = arithforge_flow_test::readWholeFile(description().string());
  }

  fs::path description() const { return m_copy / "devices" / "device.xml"; }
  fs::path schema() const { return m_copy / "devices" / "device.xsd"; }
  void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // The copy's program in its own run folder; the folder is emptied after.
  ProgramRun run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(m_copy / "bin" / "arithforge").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun r = runCommand(argv, m_copy / "run");
    EXPECT_TRUE(fs::is_empty(m_copy / "run"));
    for (const auto& entry : fs::directory_iterator(m_copy / "run")) fs::remove_all(entry.path());
    return r;
  }

  fs::path m_copy;
  std::string m_shipped;
};

// Once the classic flow said "the device family 'Helvane V' is not found"
// for all of these, and the design-kit flow showed the parse error's keys.
TEST_F(ArithforgeDeviceDescriptions, DamageIsNamedInBothFlows) {
  // The copy works: its description gives the default family.
  const ProgramRun intact = run({"-noFileGenerate", "FPAdd", "8", "23"});
  ASSERT_EQ(intact.status, 0) << intact.out;
  ASSERT_NE(intact.out.find("    Deployment FPGA Helvane V \n"), std::string::npos) << intact.out;

  // The shipped file cut short inside its first family: the parser's place.
  const std::size_t cut = m_shipped.find("<speed-grade");
  ASSERT_NE(cut, std::string::npos);
  const std::string cutShort = m_shipped.substr(0, cut + 5);
  const int cutLine = 1 + static_cast<int>(std::count(cutShort.begin(), cutShort.end(), '\n'));
  struct Row {
    const char* damage;
    std::function<void()> make;
    std::string reason;
  };
  const std::string file = description().string();
  const std::vector<Row> rows = {
      {"cut short", [&] { write(description(), cutShort); }, file + ": line " + std::to_string(cutLine) + ", column "},
      {"emptied", [&] { write(description(), ""); }, file + ": the file is empty"},
      {"removed", [&] { fs::remove(description()); }, file + ": the file does not exist"},
      {"a folder in its place", [&] { fs::create_directory(description()); }, file + ": it is no file"},
      {"its schema removed",
       [&] {
         write(description(), m_shipped);
         fs::remove(schema());
       },
       schema().string() + ": the file does not exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    fs::remove_all(description());
    if (!fs::exists(schema())) fs::copy_file(ostrel_test::buildDir() + "/devices/device.xsd", schema());
    row.make();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"FPAdd", "8", "23"},
          std::vector<std::string>{"-testbench", "10", "-randomTests", "-target", "Dorsa10", "FPAdd", "8", "23"},
          std::vector<std::string>{"-vorsk", "FPAdd", "8", "23"},
          std::vector<std::string>{"-vorsk", "-testbench", "10", "-randomTests", "FPMul", "5", "10"}}) {
      SCOPED_TRACE(args.front());
      const ProgramRun r = run(args);
      EXPECT_EQ(r.status, 255) << r.out;
      const std::vector<std::string> lines = textLines(r.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back().rfind("Error: cannot read the device descriptions " + row.reason, 0), 0u) << r.out;
      EXPECT_EQ(r.out.find("is not found in the device descriptions"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
  // The cut-short file's reason is the parser's, after its place.
  write(description(), cutShort);
  const ProgramRun r = run({"FPAdd", "8", "23"});
  const std::string last = textLines(r.out).back();
  EXPECT_GT(last.size(), (file + ": line " + std::to_string(cutLine) + ", column 1: x").size()) << last;
}

} // namespace
