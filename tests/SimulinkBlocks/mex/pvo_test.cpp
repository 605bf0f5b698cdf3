// pdc_ostrel_mPndr_Pvo and pdc_ostrel_mPndr_PvoIp: the case table under both
// names, the database each successful read leaves beside the netlist, and a
// generated netlist of many ports with clock ports among them. Every call runs
// in a temporary folder that holds copies of the fixture netlists (data/pvo)
// and of the project's cell-name map.

#include "mex_cases.h"

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_message.h"
#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using mex_helpers_test::textOf;

const char* const kNames[] = {"pdc_ostrel_mPndr_Pvo", "pdc_ostrel_mPndr_PvoIp"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ten results as texts (the counts in decimal), the console and what the
// call wrote to standard output.
struct Query {
  std::vector<std::string> results;
  std::string console;
  std::string output;
  std::string warning;
  std::string warningId;
};

class NetlistQuery : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(ostrel_test::testDataDir() + "/pvo"))
      fs::copy_file(entry.path(), folder_ / entry.path().filename());
    fs::copy_file(ostrel_test::sourceDir() + "/data/ketrel/KetrelCMap.xml", folder_ / "KetrelCMap.xml");
  }
  Query query(const char* function, const std::string& netlist, const std::string& mapFile = "KetrelCMap.xml") {
    matlab::Host host;
    matlab::ArrayPtr path(mxCreateString((folder_ / netlist).string().c_str()));
    matlab::ArrayPtr map(mxCreateString((folder_ / mapFile).string().c_str()));
    testing::internal::CaptureStdout();
    matlab::CallResult result = host.call(function, 10, {path.get(), map.get()});
    Query q;
    q.output = testing::internal::GetCapturedStdout();
    q.console = host.console();
    q.warning = host.lastWarning();
    q.warningId = host.lastWarningIdentifier();
    EXPECT_TRUE(result.ok) << result.error;
    for (const matlab::ArrayPtr& value : result.outputs)
      q.results.push_back(mxIsChar(value.get()) ? textOf(value.get()) : std::to_string(mxGetScalar(value.get())));
    return q;
  }

  // The working copies of the front end left in the folder.
  std::vector<std::string> workingCopies() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      for (const std::string suffix : {"dctr.vo", "kdb.vo"})
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
          left.push_back(name);
    }
    return left;
  }

  const ostrel_test::ScratchDir scratch_{"ostrel_pvo"};
  const fs::path folder_ = scratch_.path();
};

TEST(NetlistQueryModule, BothBuildsExportTheEmptySystemCMain) {
  // A host without sc_main of its own (octave-cli) loads the module once the
  // simulator library brings SystemC along: the module answers for it.
  for (const std::string folder : {"/lib/mex/", "/octave/"})
    for (const char* name : kNames) {
      const std::string path = ostrel_test::buildDir() + folder + name + ".mex";
      SCOPED_TRACE(path);
      void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
      ASSERT_NE(handle, nullptr) << dlerror();
      auto* entry = reinterpret_cast<int (*)(int, char**)>(dlsym(handle, "sc_main"));
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry(0, nullptr), 0);
    }
}

TEST_F(NetlistQuery, CaseTableUnderBothNames) {
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    mex_helpers_test::runMexCases(name, "pdc_ostrel_mPndr_Pvo.txt", {}, folder_.string());
    for (const char* read : {"clocks", "derived", "comb", "sink"})
      EXPECT_TRUE(fs::exists(folder_ / (std::string(read) + ".vo.simdb"))) << read;
    for (const char* unread : {"bad", "missing", "binary"})
      EXPECT_FALSE(fs::exists(folder_ / (std::string(unread) + ".vo.simdb"))) << unread;
    EXPECT_EQ(workingCopies(), std::vector<std::string>{});
    EXPECT_TRUE(Sim::MessageList::Instance().Empty());
  }
}

TEST_F(NetlistQuery, TheDatabaseReplacesAnOlderOneAndHoldsTheDesign) {
  const fs::path database = folder_ / "clocks.vo.simdb";
  std::ofstream(database) << "an older file";
  Query q = query("pdc_ostrel_mPndr_PvoIp", "clocks.vo");
  ASSERT_EQ(q.results.size(), 10u);
  EXPECT_EQ(q.results[0], "2.000000");
  // Everything the front end says goes to the command window.
  EXPECT_EQ(q.output, "");
  EXPECT_NE(q.console.find("Ostrel Warning: clocks: 'clocks' is a multiple (2) clock system"), std::string::npos);
  EXPECT_TRUE(Sim::MessageList::Instance().Empty());
  EXPECT_EQ(workingCopies(), std::vector<std::string>{});

  // The new database loads and holds the netlist's two registers.
  KDB::Netlist loaded;
  loaded.Load(database.string(), false, false);
  EXPECT_TRUE(Sim::MessageList::Instance().Empty());
  Sim::MessageList::Instance().Clear();
  EXPECT_NE(loaded.FindNode("r1"), nullptr);
  EXPECT_NE(loaded.FindNode("r2"), nullptr);

  // A netlist that is not read leaves an older database as it was.
  const fs::path older = folder_ / "bad.vo.simdb";
  std::ofstream(older) << "kept";
  q = query("pdc_ostrel_mPndr_Pvo", "bad.vo");
  EXPECT_EQ(q.results[0], "0.000000");
  EXPECT_EQ(readFile(older), "kept");
  EXPECT_EQ(workingCopies(), std::vector<std::string>{});
}

TEST_F(NetlistQuery, ADatabaseThatCannotBeWrittenIsReportedAndTheAnswersStand) {
  // The database is written beside its target first; a folder in that place
  // makes the save fail after a successful parse.
  fs::create_directories(folder_ / "comb.vo.simdb.part");
  Query q = query("pdc_ostrel_mPndr_Pvo", "comb.vo");
  EXPECT_EQ(q.results, (std::vector<std::string>{"2.000000", "2.000000", "0.000000", "a b ", "y s ", "", "comb", "",
                                                 "4 1 ", "6 1 "}));
  // The answers stand; the reason the database is missing is a warning.
  const std::string netlist = (folder_ / "comb.vo").string();
  const std::string warning = "the folder of netlist file '" + netlist + "' takes no new file: its database '" +
                              netlist + ".simdb' cannot be written";
  EXPECT_EQ(q.console, "Ostrel Fatal Error: comb: SimDB Save Error: Unable to open/write netlist DB file.\n"
                       "Warning: " + warning + "\n");
  EXPECT_EQ(q.warning, warning);
  EXPECT_EQ(q.warningId, "pdc_ostrel_mPndr_Pvo:notWritable");
  EXPECT_FALSE(fs::exists(folder_ / "comb.vo.simdb"));
  EXPECT_EQ(workingCopies(), std::vector<std::string>{});
}

TEST_F(NetlistQuery, AnUnreadNetlistWarnsWithTheReasonsIdentifier) {
  // The texts are in the case table; here the identifiers that a caller's
  // code can tell the reasons by. A netlist that is read warns of nothing.
  fs::create_directory(folder_ / "folder.vo");
  struct Case {
    const char* netlist;
    const char* map;
    const char* id;
  };
  const Case cases[] = {
      {"missing.vo", "KetrelCMap.xml", "pdc_ostrel_mPndr_Pvo:notFound"},
      {"folder.vo", "KetrelCMap.xml", "pdc_ostrel_mPndr_Pvo:notText"},
      {"binary.vo", "KetrelCMap.xml", "pdc_ostrel_mPndr_Pvo:notText"},
      {"bad.vo", "KetrelCMap.xml", "pdc_ostrel_mPndr_Pvo:parseError"},
      {"comb.vo", "absent.xml", "pdc_ostrel_mPndr_Pvo:mapNotRead"},
      {"comb.vo", "KetrelCMap.xml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.netlist) + " " + c.map);
    const Query q = query("pdc_ostrel_mPndr_Pvo", c.netlist, c.map);
    EXPECT_EQ(q.warningId, c.id);
    EXPECT_EQ(q.warning.empty(), *c.id == 0) << q.warning;
    ASSERT_FALSE(q.results.empty());
    EXPECT_EQ(q.results[0], *c.id ? "0.000000" : "2.000000");
  }
  EXPECT_EQ(workingCopies(), std::vector<std::string>{});
}

TEST_F(NetlistQuery, ManyPortsInDeclarationOrderWithClockPortsAmongThem) {
  // A seeded design: 40 ports in a shuffled header order, each input either
  // a clock port (driving a register's clock) or a data port of width 1 to
  // 64, declared with or without a range; each output driven by an input of
  // its width. The expected lists follow from the generator.
  std::mt19937 random(129);
  struct Port {
    std::string name;
    enum Kind { Clock, Input, Output } kind;
    int width;
    bool ranged;
  };
  std::vector<Port> ports;
  for (int i = 0; i < 6; ++i) ports.push_back({"ck" + std::to_string(i), Port::Clock, 1, false});
  for (int i = 0; i < 20; ++i) {
    int width = 1 + int(random() % 64);
    bool ranged = width > 1 || random() % 2;
    ports.push_back({"in" + std::to_string(i), Port::Input, width, ranged});
    if (i < 14) ports.push_back({"out" + std::to_string(i), Port::Output, width, ranged});
  }
  std::shuffle(ports.begin(), ports.end(), random);

  std::ostringstream text;
  text << "module wide (";
  for (size_t i = 0; i < ports.size(); ++i) text << (i ? ", " : "") << ports[i].name;
  text << ");\n";
  std::string inputNames, outputNames, inputWidths, outputWidths, clockNames, firstClock, wires, cells, assigns;
  int inputs = 0, outputs = 0, clocks = 0;
  for (const Port& p : ports) {
    const std::string range = p.ranged ? "[" + std::to_string(p.width - 1) + ":0] " : "";
    text << (p.kind == Port::Output ? "output " : "input ") << range << p.name << ";\n";
    switch (p.kind) {
    case Port::Clock:
      clockNames += p.name + " ";
      if (firstClock.empty()) firstClock = p.name;
      ++clocks;
      wires += "wire w_" + p.name + ";\n";
      cells += "ket_dffe r_" + p.name + " (.clock(" + p.name + "), .datain(1'b0), .dataout(w_" + p.name + "));\n";
      break;
    case Port::Input:
      inputNames += p.name + " ";
      inputWidths += std::to_string(p.width) + " ";
      ++inputs;
      break;
    case Port::Output:
      outputNames += p.name + " ";
      outputWidths += std::to_string(p.width) + " ";
      ++outputs;
      assigns += "assign " + p.name + " = in" + p.name.substr(3) + ";\n";
      break;
    }
  }
  text << wires << cells << assigns << "endmodule\n";
  std::ofstream(folder_ / "wide.vo") << text.str();

  // The clock list keeps the order in which the registers met the clocks,
  // which is the order of the clock ports here.
  const std::vector<std::string> expected = {
      std::to_string(inputs) + ".000000", std::to_string(outputs) + ".000000", std::to_string(clocks) + ".000000",
      inputNames, outputNames, clockNames, "wide", firstClock, inputWidths, outputWidths};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    Query q = query(name, "wide.vo");
    EXPECT_EQ(q.results, expected) << text.str();
    EXPECT_EQ(q.console,
              "Ostrel Warning: wide: 'wide' is a multiple (6) clock system, but will be simulated as a single clock "
              "system.\nwide clocks:\n\t" + clockNames + "\n\n");
  }
}

} // namespace
