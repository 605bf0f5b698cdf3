// Install lookups under FABRIX_ROOTDIR and in the build tree, and the
// working directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "../../host/parameters/temp_dir.h"
#include "mqx_sfunc_common/install.h"
#include "ostrel_test_paths.h"
#include "sfunc_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string canonicalText(const std::string& path) { return fs::canonical(path).string(); }

TEST(FindInstall, SearchesTheInstallTreeInItsOrder) {
  TempDir root;
  for (const char* file : {"lib/mex/modA.mex", "lib/mex/plain", "lib/mex/both", "lib/mex/both.mex", "help/both",
                           "help/CControl_help.html", "help/onlyhelp", "onlyroot.txt", "lib/mex/dirfirst/x",
                           "help/dirfirst", "help/both.mex"})
    root.write(file, "x");
  const std::string r = fs::canonical(root.path()).string();
  sfunc_test::ScopedEnv env("FABRIX_ROOTDIR", r.c_str());
  struct Case {
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"modA", r + "/lib/mex/modA.mex"},        // found with ".mex" added
      {"modA.mex", r + "/lib/mex/modA.mex"},    // and as named
      {"plain", r + "/lib/mex/plain"},
      {"both", r + "/lib/mex/both"},            // the name itself before ".mex", lib/mex before help
      {"CControl_help.html", r + "/help/CControl_help.html"},
      {"onlyhelp", r + "/help/onlyhelp"},
      {"onlyroot.txt", r + "/onlyroot.txt"},
      {"dirfirst", r + "/help/dirfirst"},       // a directory is not a file
      {"missing", ""},
      {"lib", ""},                              // nor is the root's folder
      // Names that would leave the install tree.
      {"../onlyroot.txt", ""},
      {"mex/modA.mex", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(findInstall(c.name), c.found) << c.name;
  EXPECT_EQ(findInstall(nullptr), "");
}

// The build tree's lib/mex/ holds the product modules (the primitive-block
// S-function among them); the modules of the tests, in lib/mex-tests/, are
// no installed files.
TEST(FindInstall, WithoutTheVariableTheBuildTreeIsTheRoot) {
  sfunc_test::ScopedEnv env("FABRIX_ROOTDIR", nullptr);
  const std::string found = findInstall("mqx_prim");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(canonicalText(found), canonicalText(ostrel_test::buildDir() + "/lib/mex/mqx_prim.mex"));
  EXPECT_EQ(findInstall("sfc_test_prim"), "");
  EXPECT_EQ(findInstall("no_such_module_here"), "");
}

TEST(FindCWD, FollowsTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  EXPECT_EQ(findCWD(), before.string());
  {
    TempDir dir;
    fs::current_path(dir.path());
    EXPECT_EQ(canonicalText(findCWD()), canonicalText(dir.path().string()));
    fs::current_path(before);
  }
  EXPECT_EQ(findCWD(), before.string());
}

} // namespace
