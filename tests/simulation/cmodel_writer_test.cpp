// The exported writer: the class built in the constructor, the support
// library copied from the install root that FABRIX_ROOTDIR names, the
// target directory, repeated calls, and the failures.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <gtest/gtest.h>

#include "cmodel_compile_support.h"
#include "cmodel_test_support.h"
#include "simulation/c_model_class.h"
#include "simulation/c_model_writer.h"
#include "simulation/cmodel_visitor.h"
#include "util/zarn_assert.h"
#include "ostrel_test_paths.h"

namespace simulation::cmodel {
namespace {

namespace fs = boost::filesystem;
using CModelWriter = Writer<StepVisitorCpp03>;

using testing::readFile;

// Every regular file below a directory, by relative path, with its content.
std::map<std::string, std::string> tree(const fs::path& dir) {
  // Generic paths use forward slashes and the map sorts its keys, so two trees compare equal
  // whatever order the directory iterator returns.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (fs::is_regular_file(entry.path()))
      files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path());
  return files;
}

const char* const kNoRoot = "FABRIX_ROOTDIR not defined, can not copy VOKRA for C simulation model output";
// Must stay in byte order, because names() returns sorted names: '.' sorts before '_', which puts
// fir_atb.cpp last.
const std::vector<std::string> kClassFiles = {"fir.bat", "fir.cpp", "fir.gmake", "fir.h", "fir.lua", "fir_atb.cpp"};

class CModelWriterTest : public ::testing::Test {
protected:
  CModelWriterTest() : config(testing::FirModel::config()), dir(testing::scratchDirectory()) {}
  ~CModelWriterTest() override {
    // After a failure the directory stays on disk, so the written files can be examined.
    if (!HasFailure())
      fs::remove_all(dir);
  }

  // Sorted relative paths of regular files only; an empty directory does not show up here.
  std::vector<std::string> names(const fs::path& p) const {
    std::vector<std::string> all;
    for (const auto& [name, text] : tree(p))
      all.push_back(name);
    return all;
  }

  testing::FirModel fir;
  Config config;
  fs::path dir;
};

TEST_F(CModelWriterTest, WithoutTheInstallRootEachCallWarnsOnceAndWritesEveryFile) {
  testing::InstallRoot root(std::nullopt);
  testing::WarningCollector warnings;
  CModelWriter writer(fir.model, config);
  EXPECT_TRUE(warnings.texts.empty()) << "constructing writes nothing";
  writer.OutputToDirectory(dir, "cm");
  EXPECT_EQ(warnings.texts, std::vector<std::string>{kNoRoot});
  EXPECT_EQ(names(dir / "cm"), kClassFiles);
  writer.OutputToDirectory(dir, "cm");
  // The missing root stops only the library copy, not the class files, and the warning is not
  // remembered: two calls give two warnings.
  EXPECT_EQ(warnings.texts, (std::vector<std::string>{kNoRoot, kNoRoot}));
}

TEST_F(CModelWriterTest, CopiesTheLibraryFromTheInstallRootOnEveryCall) {
  testing::InstallRoot root(ostrel_test::vokraRoot());
  testing::WarningCollector warnings;
  CModelWriter writer(fir.model, config);
  const fs::path target = dir / "deep" / "cm";
  // Neither deep nor deep/cm exists yet, so the call has to create both levels.
  writer.OutputToDirectory(dir / "deep", "cm");
  EXPECT_TRUE(warnings.texts.empty());
  const std::string library = readFile(fs::path(ostrel_test::vokraRoot()) / "osrla" / "backend" / "Libraries" /
                                       "software" / "vokra" / "vokra.h");
  // With an empty library file the comparison below would also pass for an empty copy, hence the
  // fatal check.
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(readFile(target / "vokra" / "vokra.h"), library);
  std::vector<std::string> expected = kClassFiles;
  // 'v' sorts after 'f', so appending keeps the list in the order that names() returns.
  expected.push_back("vokra/vokra.h");
  EXPECT_EQ(names(target), expected);
  // A stale copy is replaced on the next call.
  std::ofstream((target / "vokra" / "vokra.h").string()) << "stale";
  // The temporary stream above closes at the end of its statement, so "stale" is on disk before
  // this call and survives unless the copy overwrites.
  writer.OutputToDirectory(dir / "deep", "cm");
  EXPECT_EQ(readFile(target / "vokra" / "vokra.h"), library);
}

TEST_F(CModelWriterTest, AnInstallRootWithoutTheLibraryCopiesNothingAndSaysWhere) {
  const fs::path empty = dir / "empty_root";
  fs::create_directories(empty);
  testing::InstallRoot root(empty.string());
  testing::WarningCollector warnings;
  CModelWriter writer(fir.model, config);
  writer.OutputToDirectory(dir, "cm");
  const std::string source = (empty / "osrla" / "backend" / "Libraries" / "software" / "vokra").string();
  EXPECT_EQ(warnings.texts,
            std::vector<std::string>{"VOKRA not found at " + source + ", can not copy it for C simulation model output"});
  EXPECT_EQ(names(dir / "cm"), kClassFiles);
  // Checked separately because names() would miss an empty vokra directory.
  EXPECT_FALSE(fs::exists(dir / "cm" / "vokra"));
}

TEST_F(CModelWriterTest, AnExistingTargetIsUsedAndAnEmptySubIsTheDirectory) {
  testing::InstallRoot root(std::nullopt);
  testing::WarningCollector warnings;
  fs::create_directories(dir / "cm");
  std::ofstream((dir / "cm" / "keep.txt").string()) << "mine";
  CModelWriter writer(fir.model, config);
  writer.OutputToDirectory(dir, "cm");
  EXPECT_EQ(readFile(dir / "cm" / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(dir / "cm" / "fir.h"));
  // keep.txt in cm would break an exact comparison with kClassFiles, so the empty sub is tried on
  // a fresh directory.
  const fs::path flat = dir / "flat";
  fs::create_directories(flat);
  writer.OutputToDirectory(flat, "");
  EXPECT_EQ(names(flat), kClassFiles);
}

TEST_F(CModelWriterTest, ASecondCallWritesTheSameBytes) {
  testing::InstallRoot root(ostrel_test::vokraRoot());
  CModelWriter writer(fir.model, config);
  writer.OutputToDirectory(dir, "cm");
  // With the library available, the comparison covers vokra/vokra.h as well as the class files, by
  // path and by content.
  const auto first = tree(dir / "cm");
  writer.OutputToDirectory(dir, "cm");
  EXPECT_EQ(tree(dir / "cm"), first);
}

TEST_F(CModelWriterTest, TwoWritersOverOneModelHoldIndependentClasses) {
  testing::InstallRoot root(std::nullopt);
  testing::WarningCollector warnings;
  // Held by pointer so that it can be destroyed before the second writer produces its files; state
  // shared between the two would be gone by then.
  auto first = std::make_unique<CModelWriter>(fir.model, config);
  Config other = config;
  other.classNameFormat = "%s_copy";
  CModelWriter second(fir.model, other);
  // The configuration was copied: changing the caller's record changes
  // nothing.
  config.classNameFormat = "changed%s";
  first->OutputToDirectory(dir, "a");
  first.reset();
  second.OutputToDirectory(dir, "b");
  // "%s_copy" applied to fir gives fir_copy. A writer that kept a reference to config would have
  // written changedfir.h here.
  EXPECT_TRUE(fs::exists(dir / "a" / "fir.h"));
  EXPECT_TRUE(fs::exists(dir / "b" / "fir_copy.h"));
  // Each class declared its own lookup table.
  const std::string a = readFile(dir / "a" / "fir.cpp");
  const std::string b = readFile(dir / "b" / "fir_copy.cpp");
  // Returns the first argument of the first lookup call. 23 is the length of the searched text, so
  // "StepLookupMap::Execute(tbl, x)" yields "tbl".
  const auto table = [](const std::string& source) {
    const std::size_t at = source.find("StepLookupMap::Execute(");
    return source.substr(at + 23, source.find(',', at) - at - 23);
  };
  // Both classes come from the same model, so different names show that the second did not reuse
  // the first one's table. Its definition must also be qualified with the renamed class.
  EXPECT_NE(table(a), table(b));
  EXPECT_NE(b.find("const std::map<int64_t, int64_t> fir_copy::" + table(b) + " = "), std::string::npos);
}

TEST_F(CModelWriterTest, FailuresOfTheBuildPropagateFromTheConstructor) {
  // The format has no placeholder for the argument fed to it, which boost::format answers with an
  // exception. No output call is needed to see it, since the constructor already applies the
  // format.
  config.functionNameFormat = "Seg";
  EXPECT_THROW(CModelWriter(fir.model, config), boost::io::format_error);
}

TEST_F(CModelWriterTest, ATargetThatIsAFileOrBelowAFileRaisesTheFilesystemError) {
  testing::InstallRoot root(ostrel_test::vokraRoot());
  CModelWriter writer(fir.model, config);
  std::ofstream((dir / "plain").string()) << "x";
  // First the target itself is a file, then its parent is. Both cases reach the caller as
  // exceptions, unlike the empty path in the death test below.
  EXPECT_THROW(writer.OutputToDirectory(dir, "plain"), fs::filesystem_error);
  EXPECT_THROW(writer.OutputToDirectory(dir / "plain", "cm"), fs::filesystem_error);
  EXPECT_EQ(readFile(dir / "plain"), "x");
  EXPECT_EQ(names(dir), std::vector<std::string>{"plain"}) << "nothing written anywhere else";
}

class CModelWriterDeathTest : public CModelWriterTest {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CModelWriterDeathTest, ATargetThatCannotBeCreatedEndsTheProcess) {
  testing::InstallRoot root(std::nullopt);
  CModelWriter writer(fir.model, config);
  // Directory and sub are both empty, so the target path is empty too; the two adjacent spaces in
  // the expected message are where it would stand.
  EXPECT_EXIT(writer.OutputToDirectory("", ""), ::testing::ExitedWithCode(100),
              "'false'. Could not create directory for C simulation model output:  in "
              "simulation::cmodel::WriterImpl::OutputToDirectory at src/simulation/c_model_writer");
}

} // namespace
} // namespace simulation::cmodel
