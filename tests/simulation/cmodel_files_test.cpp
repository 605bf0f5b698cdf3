// The files of a generated class: model header and source, test bench and
// build files as exact texts, their variations, the relative stimulus
// paths, the names made legal and unique, and the failures of writing.

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "cmodel_compile_support.h"
#include "cmodel_test_support.h"
#include "simulation/c_model_class.h"
#include "simulation/step_factories.h"

namespace simulation::cmodel {
namespace {

namespace fs = boost::filesystem;
using Port = ExecModelPortInfo;

using testing::readFile;

// Replaces every "lutK" of an expected text by the table name the class got.
std::string withTable(std::string text, const std::string& table) {
  // The search resumes behind the inserted name, so a table name that itself contained "lutK"
  // would not be replaced again. The match covers four characters, so with the table "lut3" the
  // text "lutKData" becomes "lut3Data".
  for (std::size_t at = text.find("lutK"); at != std::string::npos; at = text.find("lutK", at + table.size()))
    text.replace(at, 4, table);
  return text;
}

// The files of the class of the model "fir" (see FirModel).
class ClassFiles : public ::testing::Test {
protected:
  // model, in and out are taken from fir, so fir has to stay declared before them: members are
  // initialized in declaration order, whatever the order written here.
  ClassFiles() : config(testing::FirModel::config()), model(fir.model), in(fir.in), out(fir.out) {}
  ~ClassFiles() override {
    // dir is empty until a test sets it, and then there is nothing to remove. After a failed
    // expectation the directory stays on disk, so the generated files can still be read.
    if (!dir.empty() && !HasFailure())
      fs::remove_all(dir);
  }

  // Builds the class and writes its files into a fresh directory / "cm".
  void write() {
    // A new Class for each call, built from the config as it is now. Tests therefore change
    // config, or the model, before they call write().
    cls = std::make_unique<Class>(config);
    cls->Build(model);
    // The generator chooses the table's name, so it is looked up among the static members by its
    // prefix. rfind with position 0 matches at the start of the name only; with several matches
    // the last one would win.
    for (const auto& [name, member] : cls->GetImpl().GetStaticMembers())
      if (name.rfind("lut", 0) == 0)
        table = name;
    dir = testing::scratchDirectory();
    fs::create_directories(dir / "cm");
    cls->GetImpl().OutputToDirectory(dir, "cm");
  }
  std::string file(const std::string& name) const { return readFile(dir / "cm" / name); }

  testing::FirModel fir;
  Config config;
  // model, in and out refer into fir and are not deleted here. A change through them, such as
  // clearing a label, is seen by the next Build.
  ExecutionModel& model;
  InOutLocations* in;
  InOutLocations* out;
  // Null until write() has run; tests that build their own Class leave it so.
  std::unique_ptr<Class> cls;
  // Empty until write() finds the table. Pass it to withTable after write(), not before.
  std::string table;
  // Tests that bypass write() assign their scratch directory here too, so that the destructor
  // removes it.
  fs::path dir;
};

// The class text shared by both header tests, with "lutK" standing for the table name. The 16-bit
// din becomes an int64_t in Page.N, the 100-bit dout an mp_int in Page.W. Execute() shows the
// gating: Seg0 waits for nothing, Seg1 for both ready flags, and SegUpdate for both segments,
// after which StartCycle clears the flags for the next cycle.
const char* const kClassBody =
    "class fir\n{\n"
    "public:\n"
    "    static void Reset();\n"
    "    static void Seg0();\n"
    "    static void Seg1();\n"
    "    static void SegUpdate();\n"
    "    struct in\n    {\n"
    "        int64_t din;\n\n"
    "        in() :\n            din(0)\n        {\n        }\n\n"
    "        in(StimulusFile& stm)\n        {\n            stm.Get<16>(din);\n        }\n"
    "    };\n    \n"
    "    struct out\n    {\n"
    "        mp_int dout;\n\n"
    "        out() :\n            dout(0)\n        {\n        }\n\n"
    "        out(StimulusFile& stm)\n        {\n            stm.Get<100>(dout);\n        }\n"
    "    };\n    \n"
    "    static void Read(in& ioSet)\n    {\n        ioSet.din = Page.N[DIN];\n    }\n    \n"
    "    static void Write(const in& ioSet)\n    {\n        Page.N[DIN] = ioSet.din;\n    }\n    \n"
    "    static void Execute(const in& ioSet)\n    {\n        ReadyIO[0] = true;\n        Execute();\n    }\n    \n"
    "    static void Read(out& ioSet)\n    {\n        ioSet.dout = Page.W[DOUT];\n    }\n    \n"
    "    static void Write(const out& ioSet)\n    {\n        Page.W[DOUT] = ioSet.dout;\n    }\n    \n"
    "    static void Execute(const out& ioSet)\n    {\n        ReadyIO[1] = true;\n        Execute();\n    }\n    \n"
    "    static void StartCycle()\n    {\n"
    "        memset(ReadyIO, 0, sizeof(bool) * 2);\n"
    "        memset(CycleState, 0, sizeof(bool) * 2);\n"
    "    }\n    \n"
    "private:\n"
    "    static void Execute()\n    {\n"
    "        if (!CycleState[0])\n        {\n            Seg0();\n            CycleState[0] = true;\n        }\n"
    "        if (!CycleState[1] && ReadyIO[0] && ReadyIO[1])\n        {\n            Seg1();\n"
    "            CycleState[1] = true;\n        }\n"
    "        if (true && CycleState[0] && CycleState[1])\n        {\n            SegUpdate();\n"
    "            StartCycle();\n        }\n"
    "    }\n    \n"
    "    static const size_t PAGE_COUNT = 1;\n    \n"
    "    static const size_t DIN;\n"
    "    static const size_t DOUT;\n\n"
    "    static bool CycleState[2];\n"
    "    static bool ReadyIO[2];\n"
    "    static const std::map<int64_t, int64_t> lutK;\n\n"
    "    static size_t CurrentPage;\n"
    "    static CPage<2, 2> State[PAGE_COUNT];\n"
    "};\n\n";

// The guard style that the fixture's config selects. The text ends right after the #endif comment,
// without a line break, and as the comparison is exact, adding one would fail the test.
TEST_F(ClassFiles, HeaderWithIncludeGuards) {
  write();
  EXPECT_EQ(file("fir.h"), withTable(std::string("#ifndef _INCLUDE_FIR_H_\n#define _INCLUDE_FIR_H_\n\n"
                                                 "#include \"vokra/vokra.h\"\n\nusing namespace vokra;\n") +
                                         kClassBody + "#endif // _INCLUDE_FIR_H_",
                                     table));
}

// The header wraps the class in the namespace, while the two sources get a using directive for it.
// Defining fir::Reset() that way compiles because the global namespace encloses ns.
TEST_F(ClassFiles, HeaderWithPragmaOnceInANamespace) {
  config.headerGuardStyle = 1;
  config.useNamespace = true;
  write();
  EXPECT_EQ(file("fir.h"), withTable(std::string("#pragma once\n#include \"vokra/vokra.h\"\n\nusing namespace vokra;\n"
                                                 "namespace ns\n{\n\n") +
                                         kClassBody + "}\n",
                                     table));
  EXPECT_NE(file("fir.cpp").find("using namespace vokra;\nusing namespace ns;\nvoid fir::Reset()"), std::string::npos);
  EXPECT_NE(file("fir_atb.cpp").find("using namespace vokra;\n\nusing namespace ns;\n\nint main("), std::string::npos);
}

// Reset() clears the page first and then sets the cells with reset values; in the other order the
// values would be lost. DIN and DOUT are both 0 without clashing, since one indexes Page.N and the
// other Page.W. The map is filled from a pair array by iterator range, so the "+ 2" has to equal
// the number of entries.
TEST_F(ClassFiles, Source) {
  write();
  EXPECT_EQ(file("fir.cpp"),
            withTable("#include \"fir.h\"\n\n"
                      "using namespace vokra;\n"
                      "void fir::Reset()\n{\n    Page.Reset();\n    Page.N[1] = -3;\n    Page.W[1] = 5;\n}\n\n"
                      "void fir::Seg0()\n{\n    StepAdd::Execute(Page.W[1], Page.N[1], Page.N[1]);\n}\n\n"
                      "void fir::Seg1()\n{\n    StepLookupMap::Execute(lutK, Page.W[DOUT], Page.N[DIN]);\n}\n\n"
                      "void fir::SegUpdate()\n{\n    StepForward::Execute(Page.N[1], Page.N[DIN]);\n}\n\n"
                      "size_t fir::CurrentPage = 0;\n\n"
                      "const size_t fir::DIN = 0;\n"
                      "const size_t fir::DOUT = 0;\n\n"
                      "bool fir::CycleState[2] = {};\n\n"
                      "bool fir::ReadyIO[2] = {};\n\n"
                      "static const std::pair<int64_t, int64_t> lutKData[] = { std::pair<int64_t, int64_t>(1, 10), "
                      "std::pair<int64_t, int64_t>(2, 20) };\n"
                      "const std::map<int64_t, int64_t> fir::lutK = std::map<int64_t, int64_t>(lutKData, lutKData + 2);\n\n"
                      "CPage <2, 2> fir::State[PAGE_COUNT] = {\n    CPage <2, 2>()\n};\n",
                      table));
}

// The table does not occur in the test bench, so withTable is not needed. The bench lies in "cm",
// hence the "../" before the stimulus paths. In this model Seg1 waits for ReadyIO[1], which only
// Execute(out0) sets, so Read(out0) sees the dout left by the cycle before.
TEST_F(ClassFiles, TestBench) {
  write();
  EXPECT_EQ(file("fir_atb.cpp"),
            "#include \"vokra/vokra.h\"\n#include \"fir.h\"\n#include <iostream>\n\n"
            "namespace vokra\n{\n"
            "    void Fatal(const std::string& msg)   { std::cout << \"Fatal: \" << msg; }\n"
            "    void Error(const std::string& msg)   { std::cout << \"Error: \" << msg; }\n"
            "    void Warning(const std::string& msg) { std::cout << \"Warning: \" << msg; }\n"
            "    void Info(const std::string& msg)    { std::cout << \"Info: \" << msg; }\n"
            "}\nusing namespace vokra;\n\n"
            "int main(int argc, char** argv)\n{\n"
            "    fir::Reset();\n"
            "    StimulusFile in_stm(\"../stim/in.stm\");\n"
            "    StimulusFile out_stm(\"../stim/out.stm\");\n"
            "    out_stm.SkipLines(0);\n"
            "    while(in_stm.NextLine())\n    {\n"
            "        fir::in in0(in_stm);\n"
            "        fir::Write(in0);\n"
            "        fir::Execute(in0);\n"
            "        fir::out out0;\n"
            "        fir::Read(out0);\n"
            "        if (out_stm.NextLine())\n        {\n"
            "            fir::out referenceValue(out_stm);\n"
            "            vokra::Assert(CompareStm(referenceValue.dout, out0.dout), \"Stimulus mismatch\");\n"
            "        }\n"
            "        fir::Execute(out0);\n"
            "    }\n"
            "    return 0;\n}\n");
}

// The include directories appear in both premake configurations, the release library directories
// under Release only, which leaves the Debug list as "{ }". Each directory entry carries its own
// trailing comma. The gmake file does not pick up these lists, and its recipe lines must begin
// with a tab, as make requires.
TEST_F(ClassFiles, BuildFiles) {
  config.includeDirs = {"inc", "lib/inc"};
  config.releaseLibDirs = {"r1", "r2"};
  write();
  EXPECT_EQ(file("fir.bat"), "@echo off\npremake5.exe --file=fir.lua --os=windows vs2013\n");
  EXPECT_EQ(file("fir.lua"), "solution \"fir\"\n"
                             "    configurations { \"Debug\", \"Release\" }\n"
                             "    platforms{ \"x64\" }\n"
                             "    project \"fir\"\n"
                             "        kind \"ConsoleApp\"\n"
                             "        language \"C++\"\n"
                             "            files { \"vokra/**.h\", \"vokra/**.cpp\", \"**.h\", \"**.cpp\" }\n"
                             "        configuration \"Debug\"\n"
                             "            defines{ \"_CRT_SECURE_NO_WARNINGS\", \"DEBUG\" }\n"
                             "            flags{ \"Symbols\" }\n"
                             "            links{ \"mpir\" }\n"
                             "            includedirs{ \"inc\", \"lib/inc\", }\n"
                             "            libdirs{ }\n"
                             "        configuration \"Release\"\n"
                             "            defines{ \"_CRT_SECURE_NO_WARNINGS\", \"NDEBUG\" }\n"
                             "            flags { \"Optimize\" }\n"
                             "            links { \"mpir\" }\n"
                             "            includedirs{ \"inc\", \"lib/inc\", }\n"
                             "            libdirs{ \"r1\", \"r2\", }\n");
  EXPECT_EQ(file("fir.gmake"),
            "LIBS = -L/usr/lib64 -L/lib/mpir/2.2.1/linux64-gc43/lib -L/lib/mpfr/3.1.0/linux64-gc43/lib\n"
            "LINK = -lpendric_mpir -lpendric_mpfr\n"
            "OBJS = fir.o fir_atb.o\n"
            "INCLUDES = -I. -I/lib/mpir/2.2.1/linux64-gc43/include -I/lib/mpfr/3.1.0/linux64-gc43/include\n"
            "ALL_CPPFLAGS += $(CPPFLAGS) -MMD -MP\n"
            "ALL_CFLAGS += $(CFLAGS) $(ALL_CPPFLAGS) -m64 -O2\n"
            "CXX = g++ -v $(INCLUDES)\n"
            "PROG = fir\n"
            "\n"
            "all:\t$(OBJS)\n"
            "\t$(CXX) $(ALL_CFLAGS) -o $(PROG) $(OBJS) $(LIBS) $(LINK)\n"
            "\n"
            "clean:\n"
            "\trm fir fir.o fir_atb.o\n");
}

// The three switches are turned on one at a time. The source and the header are written in every
// row; premake adds two files, the other switches one each.
TEST_F(ClassFiles, OnlyTheFilesTheConfigurationAsksFor) {
  struct Row {
    bool bench, premake, gmake;
    std::vector<std::string> files;
  };
  const Row rows[] = {
      {false, false, true, {"fir.cpp", "fir.gmake", "fir.h"}},
      {false, true, false, {"fir.bat", "fir.cpp", "fir.h", "fir.lua"}},
      {true, false, false, {"fir.cpp", "fir.h", "fir_atb.cpp"}},
  };
  for (const Row& row : rows) {
    config.writeTestBench = row.bench;
    config.writePremake = row.premake;
    config.writeGmake = row.gmake;
    // Each pass writes into a new directory, so files of the row before cannot show up in the
    // listing.
    write();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir / "cm"))
      files.push_back(entry.path().filename().string());
    // A directory iterator has no defined order, so the names are sorted to match the rows. In
    // byte order '.' comes before '_', which puts "fir.h" before "fir_atb.cpp".
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, row.files);
  }
}

// --- variations -----------------------------------------------------------------------------------

// Two input sets recording into b/x.stm and a/y.stm (in this set order) and
// an output set without a stimulus file; the port cells are Page.N[10],
// Page.N[2] and Page.W[0].
class OrderedFiles : public ClassFiles {
protected:
  // Locations 0 to 10 are 8 bits wide and fill Page.N[0] to Page.N[10]; location 11 has 65 bits,
  // too many for a native cell, and becomes Page.W[0]. The layout is set last, once all 12
  // locations have their widths.
  OrderedFiles() {
    ordered = std::make_unique<ExecutionModel>("order");
    for (unsigned l = 0; l < 11; ++l)
      ordered->setLocationInfo(l, LocationInfo{8});
    ordered->setLocationInfo(11, LocationInfo{65});
    ordered->createNamedInOutStorage("i1", {Port(10, Port::INPUT_PORT, "Ten", true)})->m_label = "b/x.stm";
    ordered->createNamedInOutStorage("i2", {Port(2, Port::INPUT_PORT, "Two", true)})->m_label = "a/y.stm";
    ordered->createNamedInOutStorage("o", {Port(11, Port::OUTPUT_PORT, "W", true)});
    ordered->setStorageLayout(12, 0);
  }
  std::unique_ptr<ExecutionModel> ordered;
};

// The constants follow their cells compared as text: "Page.N[10]" sorts before "Page.N[2]" because
// '1' is less than '2'. The streams are declared in set order, x then y, but the loop reads them
// in path order, "a/y.stm" before "b/x.stm".
TEST_F(OrderedFiles, ConstantsInByteOrderAndTheLoopInPathOrder) {
  config.writeTestBench = true;
  Class c(config);
  c.Build(*ordered);
  dir = testing::scratchDirectory();
  // With an empty subdirectory the files land in dir itself, and the stimulus paths appear in the
  // bench exactly as they are in the labels.
  c.GetImpl().OutputToDirectory(dir, "");
  const std::string header = readFile(dir / "order.h");
  EXPECT_NE(header.find("    static const size_t TEN;\n    static const size_t TWO;\n    static const size_t W;\n\n"),
            std::string::npos)
      << header;
  EXPECT_NE(readFile(dir / "order.cpp")
                .find("const size_t order::TEN = 10;\nconst size_t order::TWO = 2;\nconst size_t order::W = 0;\n\n"),
            std::string::npos);
  const std::string bench = readFile(dir / "order_atb.cpp");
  EXPECT_NE(bench.find("    StimulusFile x_stm(\"b/x.stm\");\n    StimulusFile y_stm(\"a/y.stm\");\n"
                       "    while(y_stm.NextLine() && x_stm.NextLine())\n"),
            std::string::npos)
      << bench;
  // The output set without a file is read back but not compared, and no
  // input file skips lines.
  EXPECT_NE(bench.find("        order::o o0;\n        order::Read(o0);\n        order::Execute(o0);\n"),
            std::string::npos)
      << bench;
  EXPECT_EQ(bench.find("SkipLines"), std::string::npos);
  EXPECT_EQ(bench.find("referenceValue"), std::string::npos);
}

// Without any input or output set the bench file is still created, but with no content. This
// differs from a model that has sets but no input stimulus file, which ends the process. The ready
// array gets length 0, while the model's one segment still has its CycleState entry.
TEST_F(ClassFiles, AClassWithoutIoSetsHasAnEmptyTestBench) {
  ExecutionModel plain("plain");
  plain.setLocationInfo(0, LocationInfo{8});
  plain.setStorageLayout(1, 0);
  Class c(config);
  c.Build(plain);
  dir = testing::scratchDirectory();
  c.GetImpl().OutputToDirectory(dir, "");
  EXPECT_TRUE(fs::exists(dir / "plain_atb.cpp"));
  EXPECT_EQ(readFile(dir / "plain_atb.cpp"), "");
  const std::string header = readFile(dir / "plain.h");
  EXPECT_NE(header.find("memset(ReadyIO, 0, sizeof(bool) * 0);"), std::string::npos);
  EXPECT_NE(header.find("    static bool CycleState[1];\n    static bool ReadyIO[0];\n"), std::string::npos);
}

// The first four cells are native and the last three wide. 18446744073709551615 is 2^64 - 1, whose
// 64 bits read as signed give -1. The smallest value is written as a subtraction because
// 9223372036854775808 alone does not fit a signed 64-bit literal. Of the wide values, only 2^63 is
// too large for a plain literal and needs the mp_int string; the reset to 0 produces no line.
TEST_F(ClassFiles, ResetValuesKeepEveryBit) {
  ExecutionModel resets("resets");
  const std::vector<std::pair<int, const char*>> cells = {
      {8, "-1"}, {64, "18446744073709551615"}, {64, "-9223372036854775808"}, {64, "9223372036854775807"},
      {100, "-9223372036854775807"}, {100, "9223372036854775808"}, {100, "0"}};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    resets.setLocationInfo(static_cast<unsigned>(i), LocationInfo{cells[i].first});
    MPZ v;
    mpz_set_str(v.value, cells[i].second, 10);
    resets.locationResetValue(static_cast<int>(i), v);
  }
  resets.setStorageLayout(static_cast<int>(cells.size()), 0);
  Class c(config);
  c.Build(resets);
  dir = testing::scratchDirectory();
  c.GetImpl().OutputToDirectory(dir, "");
  EXPECT_NE(readFile(dir / "resets.cpp")
                .find("void resets::Reset()\n{\n    Page.Reset();\n    Page.N[0] = -1;\n    Page.N[1] = -1;\n"
                      "    Page.N[2] = (-9223372036854775807 - 1);\n    Page.N[3] = 9223372036854775807;\n"
                      "    Page.W[0] = -9223372036854775807;\n    Page.W[1] = mp_int(\"9223372036854775808\");\n}\n"),
            std::string::npos)
      << readFile(dir / "resets.cpp");
}

// The shared leading directories are dropped, and each remaining part of the base turns into one
// "..". For "a/b/c" and "a/d/e.stm" the shared part is "a", so b and c give "../../" in front of
// "d/e.stm". An empty base or an absolute target returns the target unchanged.
TEST(CModelRelativePath, FromTheTestBenchToAStimulusFile) {
  const struct {
    const char* base;
    const char* target;
    const char* relative;
  } rows[] = {
      {"cmodel", "stimulus/in.stm", "../stimulus/in.stm"},
      {"a/b", "a/b/in.stm", "in.stm"},
      {"a/b/c", "a/d/e.stm", "../../d/e.stm"},
      {"x/y/z", "a/b.stm", "../../../a/b.stm"},
      {"", "s/in.stm", "s/in.stm"},
      {"cm", "/abs/in.stm", "/abs/in.stm"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(MakeRelativePath(row.base, row.target), row.relative) << row.base << " " << row.target;
}

TEST(CModelNames, LegalNames) {
  // In "a/b c" the slash becomes '_' and the blank is dropped. A name with nothing left becomes
  // "x", and a leading digit or underscore gets an 'x' in front. Keywords, support-library names,
  // the macro EOF and main get an underscore at the end.
  const std::pair<const char*, const char*> rows[] = {
      {"din", "din"}, {"a/b c", "a_bc"}, {"", "x"}, {"+-", "x"}, {"1st", "x1st"}, {"_x", "x_x"},
      {"int", "int_"}, {"class", "class_"}, {"Page", "Page_"}, {"StepAdd", "StepAdd_"}, {"EOF", "EOF_"},
      {"main", "main_"},
  };
  for (const auto& [text, name] : rows)
    EXPECT_EQ(LegalName(text), name) << text;
  // The scope starts with names already in use. Claim returns a free name as it is and otherwise
  // appends a number from 2 upwards; as it records what it returns, the second claim of "taken"
  // gives "taken_3".
  NameScope scope({"taken", "lut3"});
  EXPECT_EQ(scope.Claim("free"), "free");
  EXPECT_EQ(scope.Claim("taken"), "taken_2");
  EXPECT_EQ(scope.Claim("taken"), "taken_3");
  // "lut" or "muxLookup" followed by digits is refused although nobody has claimed it here. "lutX"
  // has no digits there and passes unchanged.
  EXPECT_EQ(scope.Claim("lut7"), "lut7_2") << "the visitor's table names stay free";
  EXPECT_EQ(scope.Claim("muxLookup0"), "muxLookup0_2");
  EXPECT_EQ(scope.Claim("lutX"), "lutX");
}

// Three kinds of scope are at work: struct names, field names within one set, and index constants
// across the whole class. A change to how names are claimed has to keep them apart.
TEST_F(ClassFiles, NamesThatWouldNotCompileAreMadeLegalAndUnique) {
  ExecutionModel m("a/b c");
  for (unsigned l = 0; l < 8; ++l)
    m.setLocationInfo(l, LocationInfo{8});
  // Ports differing by case, a keyword and a leading digit in one set; the
  // same port name in a second set; a set named like its port; a set named
  // like a support-library class.
  m.createNamedInOutStorage("g", {Port(0, Port::INPUT_PORT, "Din", true), Port(1, Port::INPUT_PORT, "DIN", true),
                                  Port(2, Port::INPUT_PORT, "int", true), Port(3, Port::INPUT_PORT, "1st", true)})
      ->m_label = "a/in.stm";
  m.createNamedInOutStorage("h", {Port(4, Port::INPUT_PORT, "Din", true)})->m_label = "b/in.stm";
  m.createNamedInOutStorage("q", {Port(5, Port::OUTPUT_PORT, "q", true)});
  m.createNamedInOutStorage("StepAdd", {Port(6, Port::OUTPUT_PORT, "stm", true)});
  m.setStorageLayout(8, 0);
  Class c(config);
  c.Build(m);
  const ClassImpl& impl = c.GetImpl();
  EXPECT_EQ(impl.GetName(), "a_bc");
  EXPECT_EQ(impl.GetHeaderFileName(), "a_bc.h");
  std::vector<std::string> structs, fields;
  for (const IoSet& set : impl.GetIoSets()) {
    structs.push_back(set.name);
    for (const IoPort& port : set.ports)
      fields.push_back(set.name + "." + port.fieldName);
  }
  // The sets come in byte order of their names, not in order of creation, so the capital S puts
  // "StepAdd" first. Its underscore keeps the struct from hiding the library class.
  EXPECT_EQ(structs, (std::vector<std::string>{"StepAdd_", "g", "h", "q"}));
  // Field names are lower case, so "Din" and "DIN" collide within g, while h starts afresh with
  // "din". "stm" is already the parameter of the reading constructor, and a field "q" would bear
  // the name of its own struct, so both get "_2".
  EXPECT_EQ(fields, (std::vector<std::string>{"StepAdd_.stm_2", "g.din", "g.din_2", "g.int_", "g.x1st", "h.din",
                                              "q.q_2"}));
  std::vector<std::string> constants;
  for (const auto& [cell, name] : impl.GetIndexConstants())
    constants.push_back(name);
  // The constants are listed by cell and share one scope, so the "Din" of set h becomes DIN_3
  // after the two of g. In upper case "int" is no keyword and needs no underscore.
  EXPECT_EQ(constants, (std::vector<std::string>{"DIN", "DIN_2", "INT", "X1ST", "DIN_3", "Q", "STM"}));
  // Two stimulus files with one stem get two variables.
  dir = testing::scratchDirectory();
  c.GetImpl().OutputToDirectory(dir, "");
  const std::string bench = readFile(dir / "a_bc_atb.cpp");
  // The number goes on the stem, before the "_stm" ending: "in" is taken by the first file, so the
  // second variable is in_2_stm.
  EXPECT_NE(bench.find("StimulusFile in_stm(\"a/in.stm\");\n    StimulusFile in_2_stm(\"b/in.stm\");"), std::string::npos)
      << bench;
  EXPECT_NE(bench.find("while(in_stm.NextLine() && in_2_stm.NextLine())"), std::string::npos);
}

// The last Port argument says whether the port is in the stimulus record. For b and c it is false,
// so the reading constructor sets them to 0 instead of taking a value from the line; reading one
// would shift the fields that follow. On the output side c is left out of the comparison too.
TEST_F(ClassFiles, APortLeftOutOfTheRecordsIsNeitherReadNorCompared) {
  ExecutionModel m("skip");
  for (unsigned l = 0; l < 4; ++l)
    m.setLocationInfo(l, LocationInfo{8});
  m.createNamedInOutStorage("i", {Port(0, Port::INPUT_PORT, "a", true), Port(1, Port::INPUT_PORT, "b", false)})
      ->m_label = "i.stm";
  m.createNamedInOutStorage("o", {Port(2, Port::OUTPUT_PORT, "c", false), Port(3, Port::OUTPUT_PORT, "d", true)})
      ->m_label = "o.stm";
  m.setStorageLayout(4, 0);
  Class c(config);
  c.Build(m);
  dir = testing::scratchDirectory();
  c.GetImpl().OutputToDirectory(dir, "");
  const std::string header = readFile(dir / "skip.h");
  EXPECT_NE(header.find("        i(StimulusFile& stm) :\n            b(0)\n        {\n            stm.Get<8>(a);\n        }\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("        o(StimulusFile& stm) :\n            c(0)\n        {\n            stm.Get<8>(d);\n        }\n"),
            std::string::npos)
      << header;
  // Every field is still copied in and out of the page.
  EXPECT_NE(header.find("Page.N[B] = ioSet.b;"), std::string::npos);
  const std::string bench = readFile(dir / "skip_atb.cpp");
  EXPECT_NE(bench.find("vokra::Assert(CompareStm(referenceValue.d, o0.d), \"Stimulus mismatch\");"), std::string::npos);
  EXPECT_EQ(bench.find("referenceValue.c"), std::string::npos) << bench;
}

// --- failures ------------------------------------------------------------------------------------

class ClassFilesDeathTest : public ClassFiles {
protected:
  // In the "threadsafe" style the child process runs the test again from its start up to the
  // EXPECT_EXIT statement, so the setup before that statement is executed twice.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ClassFilesDeathTest, AFileThatCannotBeCreatedEndsTheProcess) {
  Class c(config);
  c.Build(model);
  dir = testing::scratchDirectory();
  // Opening a directory for writing as a file fails whatever the user's permissions are, so the
  // test does not depend on who runs it.
  fs::create_directories(dir / "fir.cpp"); // a directory where the source goes
  // The exit happens in the child process; the parent checks the status 100 and matches the
  // message on stderr as a regular expression, then goes on to the fixture's clean-up.
  EXPECT_EXIT(c.GetImpl().OutputToDirectory(dir, ""), ::testing::ExitedWithCode(100),
              "'false'. Could not create file for C simulation model output: .*fir.cpp in "
              "simulation::cmodel::ClassImpl::OutputToDirectory at src/simulation/c_model_class");
}

TEST_F(ClassFilesDeathTest, AModelWithoutAnInputStimulusFileEndsTheProcess) {
  // in is the only input set of this model, so clearing its label leaves no input stimulus file at
  // all. The label has to be cleared before Build and the writing.
  in->m_label.clear();
  Class c(config);
  c.Build(model);
  dir = testing::scratchDirectory();
  EXPECT_EXIT(c.GetImpl().OutputToDirectory(dir, ""), ::testing::ExitedWithCode(100),
              "'inputStms.size\\(\\) > 0'. No input stimulus for model! in "
              "simulation::cmodel::ClassImpl::WriteATBFile at src/simulation/c_model_class");
}

// Set a has a file, so the check for at least one input stimulus passes, and the failure comes
// later as an exception that the caller can catch. An output set without a file is accepted, as
// OrderedFiles shows; an input set without one is not.
TEST_F(ClassFiles, AnInputSetWithoutAFileBesideOneWithAFileIsAMissingKey) {
  ExecutionModel m("two");
  m.setLocationInfo(0, LocationInfo{8});
  m.setLocationInfo(1, LocationInfo{8});
  m.createNamedInOutStorage("a", {Port(0, Port::INPUT_PORT, "a", true)})->m_label = "a.stm";
  m.createNamedInOutStorage("b", {Port(1, Port::INPUT_PORT, "b", true)});
  m.setStorageLayout(2, 0);
  Class c(config);
  c.Build(m);
  dir = testing::scratchDirectory();
  try {
    c.GetImpl().OutputToDirectory(dir, "");
    // Reached only if the writing returns normally, which would mean that the missing file went
    // unnoticed.
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

} // namespace
} // namespace simulation::cmodel
