// Files of models as the front ends open them: descriptions with their four
// flags, opening that answers null instead of failing, names made from
// block paths, directories, and the record of a generation run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kitgen_support.h"
#include "mqx_common/file_desc.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"

namespace frontend_files_test {

namespace fs = std::filesystem;
using kitgen::readFile;
using kitgen::TempDir;

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool recorded(const CModel& model, const std::string& path) {
  for (const CFileDesc& d : model.GetGeneratedFiles())
    if (d.path == path) return true;
  return false;
}

// Collects the warnings reported while it lives.
class WarningCollector : public OSRLAMessageHandler {
public:
  WarningCollector() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~WarningCollector() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity == WARNING) warnings.push_back(id + ": " + text);
  }
  std::vector<std::string> warnings;

private:
  OSRLAMessageHandler* m_previous;
};

class MqxFrontendFiles : public ::testing::Test {
protected:
  MqxFrontendFiles() {
    options.setOutputDirectory(dir.path());
    options.setCreateFlatFileStructure(false);
  }
  TempDir dir;
  CModelOptions options{true};
};

TEST_F(MqxFrontendFiles, DirectoriesOfModelsAndOptions) {
  CModel model(&options, "top/dut");
  EXPECT_EQ(model.GetOutputDirectory(), dir.path()) << "the options' directory without one of the model's own";
  EXPECT_EQ(model.GetModelDirectory(), dir.path() + "/top_dut");
  model.SetOutputDirectory(dir.file("own"));
  EXPECT_EQ(model.GetOutputDirectory(), dir.file("own"));
  // Nested directories are made; under a plain file they cannot be.
  model.SetOutputDirectory(dir.file("a/b/c"));
  EXPECT_TRUE(model.CreateDestRootDirectory());
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
  EXPECT_TRUE(model.CreateDestRootDirectory()) << "an existing directory is fine";
  writeText(dir.file("plain"), "x");
  model.SetOutputDirectory(dir.file("plain/sub"));
  EXPECT_FALSE(model.CreateDestRootDirectory());
}

TEST_F(MqxFrontendFiles, DescriptionFlagsEachSetAndCleared) {
  CModel model(&options, "m");
  const std::string directory = dir.path() + "/m";
  // createDirectory: the missing directory is made, or opening fails.
  {
    CFileDesc desc = model.GetFileInModelDir("memory", ".h", FILE_TYPE_C_HEADER, false, true, true, false);
    EXPECT_EQ(desc.path, directory + "/memory.h");
    EXPECT_EQ(desc.fileType, FILE_TYPE_C_HEADER);
    EXPECT_EQ(model.OpenFileDesc(desc, "w"), nullptr);
    EXPECT_FALSE(fs::exists(directory));
    desc.createDirectory = true;
    std::FILE* file = model.OpenFileDesc(desc, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("first", file);
    std::fclose(file);
    EXPECT_TRUE(recorded(model, desc.path)) << "record set";
  }
  // replace: without it an existing file is refused and left alone.
  {
    const CFileDesc desc = model.GetFileInModelDir("memory", ".h", FILE_TYPE_C_HEADER, false, false, false, true);
    EXPECT_EQ(model.OpenFileDesc(desc, "w"), nullptr);
    EXPECT_EQ(readFile(desc.path), "first");
  }
  // keepPrevious: the old file becomes "<file>.bak".
  {
    const CFileDesc desc = model.GetFileInModelDir("memory", ".h", FILE_TYPE_C_HEADER, true, true, false, true);
    std::FILE* file = model.OpenFileDesc(desc, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("second", file);
    std::fclose(file);
    EXPECT_EQ(readFile(desc.path + ".bak"), "first");
    EXPECT_EQ(readFile(desc.path), "second");
  }
  // Without keepPrevious the file is overwritten and no backup is made.
  {
    fs::remove(directory + "/memory.h.bak");
    const CFileDesc desc = model.GetFileInModelDir("memory", ".h", FILE_TYPE_C_HEADER, false, true, false, true);
    std::FILE* file = model.OpenFileDesc(desc, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("third", file);
    std::fclose(file);
    EXPECT_EQ(readFile(desc.path), "third");
    EXPECT_FALSE(fs::exists(desc.path + ".bak"));
  }
  // record cleared: the file is not listed.
  {
    const CFileDesc desc = model.GetFileInModelDir("other", ".txt", FILE_TYPE_OTHER, false, true, false, true);
    std::FILE* file = model.OpenFileDesc(desc, "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_FALSE(recorded(model, desc.path));
    EXPECT_TRUE(recorded(model, directory + "/memory.h"));
  }
  // A name leaving the directory is the keyed error it always was.
  EXPECT_THROW(model.GetFileInModelDir("../x", ".h", 5, false, true, true, true), OSRLAException);
}

TEST_F(MqxFrontendFiles, OpeningThatCannotSucceedGivesNullWithoutAnException) {
  CModel model(&options, "m");
  writeText(dir.file("plain"), "x");
  fs::create_directories(dir.file("m/taken.txt"));
  // An empty description, a directory that cannot be made, a file that is
  // a directory.
  CFileDesc empty;
  EXPECT_EQ(model.OpenFileDesc(empty, "w"), nullptr);
  CFileDesc blocked;
  blocked.path = dir.file("plain/sub/file.txt");
  EXPECT_EQ(model.OpenFileDesc(blocked, "w"), nullptr);
  const CFileDesc directory = model.GetFileInModelDir("taken", ".txt", FILE_TYPE_OTHER, false, true, true, true);
  EXPECT_EQ(model.OpenFileDesc(directory, "w"), nullptr);
  EXPECT_EQ(model.OpenFileDesc(directory, nullptr), nullptr);
  // The six-argument form: a directory that cannot be made, a name whose
  // file is a directory, a suffix that would leave the directory.
  std::string path;
  CFileDesc desc;
  options.setOutputDirectory(dir.file("plain"));
  EXPECT_NO_THROW(EXPECT_EQ(model.OpenFile("top/dut", ".vcd", "w", &path, &desc, false), nullptr));
  EXPECT_EQ(path, dir.file("plain") + "/top_dut.vcd");
  options.setOutputDirectory(dir.path());
  fs::create_directories(dir.file("top_dut.vcd"));
  EXPECT_NO_THROW(EXPECT_EQ(model.OpenFile("top/dut", ".vcd", "w", &path, &desc, false), nullptr));
  EXPECT_NO_THROW(EXPECT_EQ(model.OpenFile("top", "/../x", "w", &path, &desc, false), nullptr));
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(model.GetGeneratedFiles().empty()) << "nothing that failed is recorded";
}

TEST_F(MqxFrontendFiles, DumpsOfBlockPathsLandWhereTheirScriptsLook) {
  CModel model(&options, "model_of_subsystem");
  model.SetOutputDirectory(dir.file("elsewhere"));
  const std::string blockPath = "top/Subsystem/VCD Capture";
  std::string path;
  CFileDesc desc;
  std::FILE* file = model.OpenFile(blockPath, ".vcd", "w", &path, &desc, false);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // In the options' output directory, whatever the model's own.
  EXPECT_EQ(path, dir.path() + "/" + SanitiseName(blockPath, 1) + ".vcd");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(desc.path, path);
  EXPECT_TRUE(recorded(model, path));
  // In the model's directory with the flag set; a ".tcl" suffix is a script.
  file = model.OpenFile(blockPath, ".tcl", "w", &path, nullptr, true);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(path, dir.file("elsewhere") + "/model_of_subsystem/" + SanitiseName(blockPath, 1) + ".tcl");
  ASSERT_FALSE(model.GetGeneratedFiles().empty());
  EXPECT_EQ(model.GetGeneratedFiles().back().fileType, FILE_TYPE_PROJECT);
  // A path longer than a file name may be still gives one.
  std::string longPath = "top";
  while (longPath.size() < 600) longPath += "/Nested subsystem";
  file = model.OpenFile(longPath, ".vcd", "w", &path, nullptr, false);
  ASSERT_NE(file, nullptr) << path;
  std::fclose(file);
  EXPECT_LE(fs::path(path).filename().string().size(), 255u);
}

TEST_F(MqxFrontendFiles, GenerationRunsWarnWhenTwoModelsWriteOneFile) {
  WarningCollector collector;
  const int first = newGeneration();
  EXPECT_EQ(newGeneration(), first + 1) << "runs are numbered";
  CModel a(&options, "a");
  CModel b(&options, "b");
  a.SetOutputDirectory(dir.path());
  b.SetOutputDirectory(dir.path());
  options.setCreateFlatFileStructure(true);
  auto write = [&](CModel& model, const std::string& name) {
    const CFileDesc desc = model.GetFileInModelDir(name, ".txt", FILE_TYPE_OTHER, false, true, true, true);
    std::FILE* file = model.OpenFileDesc(desc, "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  };
  write(a, "shared");
  write(a, "shared");
  EXPECT_TRUE(collector.warnings.empty()) << "one model writing its file again";
  write(b, "own");
  EXPECT_TRUE(collector.warnings.empty());
  write(b, "shared");
  ASSERT_EQ(collector.warnings.size(), 1u);
  EXPECT_EQ(collector.warnings[0].rfind("MQX_FILE_WRITTEN_TWICE: ", 0), 0u) << collector.warnings[0];
  EXPECT_NE(collector.warnings[0].find("'a'"), std::string::npos) << collector.warnings[0];
  EXPECT_NE(collector.warnings[0].find("'b'"), std::string::npos) << collector.warnings[0];
  EXPECT_TRUE(a.WasGeneratedInRun());
  // A new run forgets the files of the last one.
  newGeneration();
  EXPECT_FALSE(a.WasGeneratedInRun());
  write(a, "shared");
  EXPECT_EQ(collector.warnings.size(), 1u);
  EXPECT_TRUE(a.WasGeneratedInRun());
  EXPECT_FALSE(b.WasGeneratedInRun());
}

} // namespace frontend_files_test
