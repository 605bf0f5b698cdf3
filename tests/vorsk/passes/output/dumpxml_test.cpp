// The XML dump: the file name it chooses, the design it writes, and dumps
// that cannot be written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dump_test_support.h"
#include "test_design.h"
#include "vorsk/passes/output/dumppasses.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/xmlservices.h"

namespace dumpxml_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;

using XmlParams = std::map<std::string, PureValueRef>;

class DumpXmlTest : public test_design::DesignTest {
protected:
  dump_test_support::ScratchDirectory scratch;

  // A design with parameters of several kinds, a model block and
  // connections across blocks.
  void buildDesign() {
    design.setParam(str("designNote"), str("dumped"));
    Model* sub = model("sub");
    Block* in = inputBlock(sub, "in", {"x"});
    Block* gain = block(sub, "gain", &vorsk::A_MULT_BLOCK);
    connect(in->getWire(str("x")), gain, 0);
    connect(wire(gain, "out"), outputBlock(sub, "out"), "y");
    gain->setParam(str("factor"), pv("(3 \"a b\" 0x1.8p+1)"));
    Model* top = model("top");
    setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
    Block* mb = modelBlock(top, "mb", sub);
    connect(wire(block(top, "src", "someBlock"), "s"), mb, "x");
  }

  void runDump(const XmlParams& params) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DumpXMLPass::sName, vorsk::ParamContext(params));
    scheduler.apply(design);
  }

  // The file read back into a fresh design, written again as XML text.
  std::string readBack(const std::string& path) {
    vorsk::Design copy(ctx);
    std::ifstream in(path, std::ios::binary);
    vorsk::XMLServices().fromXML(in, copy, vorsk::XMLServices::silentErrorFunc);
    EXPECT_FALSE(in.fail()) << path;
    EXPECT_THAT(test_design::crossModelProblems(copy), IsEmpty());
    return test_design::designXml(copy);
  }
};

// The dump reads back with XMLServices into the same design.
TEST_F(DumpXmlTest, ReadsBackIntoTheSameDesign) {
  buildDesign();
  runDump({{"P_FILENAME", str("design.xml")}});
  ASSERT_TRUE(dump_test_support::fileExists("design.xml"));
  EXPECT_EQ(readBack("design.xml"), test_design::designXml(design));
  EXPECT_NE(dump_test_support::readFile("design.xml").find("dumped"), std::string::npos);
  EXPECT_THAT(listener.lines(), IsEmpty());
}

// Given names: existing files and their numbered alternatives, names without
// or with several ".", directories in the path, clobber on.
TEST_F(DumpXmlTest, NumbersGivenNames) {
  buildDesign();
  const std::string expected = test_design::designXml(design);
  struct Case {
    const char* name;
    std::vector<const char*> existing;  // files ("dir/" for a directory) made first
    PureValueRef clobber;               // empty for the default
    const char* target;
  };
  const std::vector<Case> cases = {
      {"x.xml", {}, {}, "x.xml"},
      {"x.xml", {"x.xml", "x-2.xml"}, {}, "x-3.xml"},
      {"dump", {"dump"}, {}, "dump-2"},
      {"a.b.xml", {"a.b.xml"}, {}, "a-2.b.xml"},
      {"out.d/x.xml", {"out.d/", "out.d/x.xml"}, {}, "out.d/x-2.xml"},
      {"out.d/x", {"out.d/", "out.d/x"}, {}, "out.d/x-2"},
      {"taken.xml", {"taken.xml/"}, {}, "taken-2.xml"},  // a directory of the name exists too
      {"x.xml", {"x.xml"}, key(vorsk::A_TRUE), "x.xml"},
      {"x.xml", {"x.xml"}, str("yes"), "x-2.xml"},  // only "true" clobbers
  };
  for (const Case& c : cases) {
    dump_test_support::ScratchDirectory caseDirectory;
    std::map<std::string, std::string> before;
    for (const char* path : c.existing) {
      const std::string p = path;
      if (p.back() == '/') {
        std::filesystem::create_directories(p);
      } else {
        dump_test_support::writeFile(p, "old " + p);
        before[p] = "old " + p;
      }
    }
    XmlParams params{{"P_FILENAME", str(c.name)}};
    if (c.clobber.valid()) params.emplace("P_CLOBBER", c.clobber);
    runDump(params);
    ASSERT_TRUE(dump_test_support::fileExists(c.target)) << c.name << " -> " << c.target;
    EXPECT_EQ(readBack(c.target), expected) << c.name;
    for (const auto& [path, text] : before) {
      if (path != c.target) {
        EXPECT_EQ(dump_test_support::readFile(path), text) << c.name << ": " << path;
      }
    }
  }
  EXPECT_THAT(listener.lines(), IsEmpty());
}

// The number n of a generated name "dump-<time>-<n>.xml" with that time.
bool generatedNumber(const std::string& name, const std::string& time, long& number) {
  const std::string prefix = "dump-" + time + "-";
  const std::string suffix = ".xml";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::stol(digits);
  return true;
}

// Without a string name: "dump-<time>-<n>.xml" with the process-wide
// counter, one higher for every generated name.
TEST_F(DumpXmlTest, GeneratesNamesWithTheProcessCounter) {
  buildDesign();
  bool checked = false;
  for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
    dump_test_support::ScratchDirectory attemptDirectory;
    const std::string before = dump_test_support::localTimeText();
    runDump({});
    runDump({{"P_FILENAME", num(7)}});  // not a string: a generated name too
    if (dump_test_support::localTimeText() != before) continue;
    const std::vector<std::string> files = dump_test_support::directoryEntries(".");
    ASSERT_EQ(files.size(), 2u);
    long a = -1, b = -1;
    ASSERT_TRUE(generatedNumber(files[0], before, a)) << files[0];
    ASSERT_TRUE(generatedNumber(files[1], before, b)) << files[1];
    EXPECT_EQ(std::max(a, b), std::min(a, b) + 1) << files[0] << " " << files[1];
    EXPECT_EQ(readBack(files[0]), test_design::designXml(design));
    checked = true;
  }
  EXPECT_TRUE(checked) << "the clock moved on in every attempt";
}

// A file that cannot be opened or written is a keyed error naming the path,
// and nothing half-written stays.
TEST_F(DumpXmlTest, UnwritableDumpsAreReported) {
  buildDesign();
  std::filesystem::create_directory("taken.xml");
  struct Case {
    const char* name;
    XmlParams params;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"missing directory", {{"P_FILENAME", str("missing/x.xml")}}, "missing/x.xml"},
      {"a directory in the way", {{"P_FILENAME", str("taken.xml")}, {"P_CLOBBER", key(vorsk::A_TRUE)}}, "taken.xml"},
  };
  for (const Case& c : cases) {
    listener.clear();
    runDump(c.params);
    EXPECT_THAT(listener.lines(), ElementsAre(std::string("DUMP_FILE_NOT_WRITTEN{path=") + c.path + "}")) << c.name;
  }
  EXPECT_FALSE(dump_test_support::fileExists("missing"));
  EXPECT_TRUE(std::filesystem::is_directory("taken.xml"));

  // A name that XML cannot carry: the writer reports it, and the empty file
  // is not left behind.
  listener.clear();
  block(model("top"), std::string("bell\a"), "someBlock");
  runDump({{"P_FILENAME", str("bad.xml")}});
  EXPECT_THAT(listener.ids(), ElementsAre("XML_TEXT_NOT_WRITABLE", "DUMP_FILE_NOT_WRITTEN"));
  EXPECT_EQ(listener.messages.back().params.get("path"), "bad.xml");
  EXPECT_FALSE(dump_test_support::fileExists("bad.xml"));
}

} // namespace dumpxml_test
