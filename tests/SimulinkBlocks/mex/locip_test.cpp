// pdc_ostrel_mPndr_LocIp: the case table, and what it writes to the process's
// standard output about values it cannot read, over registry roots written
// in a temporary folder.

#include "mex_cases.h"

#include "matlab/host.h"
#include "mex.h"
#include "registry_root.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using mex_helpers_test::textOf;

using ostrel_test::RegistryRoot;

const char* const kLocIpModule = "pdc_ostrel_mPndr_LocIp";

struct Lookup {
  std::string names;
  std::string paths;
  std::string console;
  std::string output;
};

// Calls the lookup for both results; `output` is what it wrote to standard output.
Lookup lookUp() {
  matlab::Host host;
  testing::internal::CaptureStdout();
  matlab::CallResult result = host.call(kLocIpModule, 2, {});
  Lookup lookup;
  lookup.output = testing::internal::GetCapturedStdout();
  lookup.console = host.console();
  EXPECT_TRUE(result.ok) << result.error;
  if (result.ok && result.outputs.size() == 2) {
    lookup.names = textOf(result.outputs[0].get());
    lookup.paths = textOf(result.outputs[1].get());
  }
  return lookup;
}

// A core folder with a wizard file that passes.
void makeCore(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "wizard.xml") << "<wizard os_trel=\"true\"/>\n";
}

TEST(InstalledIpLookup, CaseTable) { mex_helpers_test::runMexCases(kLocIpModule, "pdc_ostrel_mPndr_LocIp.txt"); }

TEST(InstalledIpLookup, TheKeyFileIsOpenedOncePerLookup) {
  // The kernel's count of the opens of the key file (inotify) for one lookup
  // of a key of 300 values, a third of them too long for the enumeration or
  // for the directory buffer: one open, whatever the key holds.
  RegistryRoot root;
  makeCore(root.path() / "core");
  const std::string core = (root.path() / "core").string();
  std::string key;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "ip" + std::to_string(i);
    if (i % 3 == 1) key += std::string(2001, 'n') + "=" + core + "\n";
    else if (i % 3 == 2) key += name + "=" + core + "/" + std::string(300, 'x') + "\n";
    else key += name + "=" + core + "\n";
  }
  const std::filesystem::path file = root.write(RegistryRoot::kIpKeyFile, key);
  const int watcher = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(::inotify_add_watch(watcher, file.c_str(), IN_OPEN), 0);
  testing::internal::CaptureStdout();
  matlab::Host host;
  matlab::CallResult result = host.call(kLocIpModule, 1, {});
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(result.ok) << result.error;
  std::string expected;
  for (int i = 0; i < 300; i += 3) expected += "ip" + std::to_string(i) + " ";
  EXPECT_EQ(textOf(result.outputs[0].get()), expected);
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watcher, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      opens += (event->mask & IN_OPEN) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  ::close(watcher);
  EXPECT_EQ(opens, 1);
}

TEST(InstalledIpLookup, ADirectoryTextOf256BytesIsReportedOnStandardOutput) {
  RegistryRoot root;
  // A directory whose text is 255 bytes long, which fits the 256-byte buffer
  // with its terminating zero; with a trailing slash it is 256 bytes long.
  const std::string base = (root.path() / "cores").string();
  const std::string directory = base + "/" + std::string(255 - base.size() - 1, 'd');
  ASSERT_EQ(directory.size(), 255u);
  makeCore(directory);
  root.write(RegistryRoot::kIpKeyFile, "fits=" + directory + "\ntoo long=" + directory + "/\nlast=" + directory + "\n");
  Lookup lookup = lookUp();
  EXPECT_EQ(lookup.names, "fits last ");
  EXPECT_EQ(lookup.paths, "\"" + directory + "\" \"" + directory + "\" ");
  EXPECT_EQ(lookup.output, "Unable to open the key too long\n");
  EXPECT_EQ(lookup.console, "");
}

TEST(InstalledIpLookup, AValueTooLongForTheEnumerationIsReportedAndSkipped) {
  RegistryRoot root;
  makeCore(root.path() / "a");
  makeCore(root.path() / "b");
  const std::string a = (root.path() / "a").string(), b = (root.path() / "b").string();
  // A name of 2000 characters fits the enumeration; one of 2001 does not,
  // nor do data of 2000 bytes (2001 with the terminating zero). Data of 1999
  // bytes fit the enumeration and are then too long for the directory's
  // buffer: that value is reported by name.
  root.write(RegistryRoot::kIpKeyFile, std::string(2000, 'n') + "=" + a + "\n" + std::string(2001, 'n') + "=" + a +
                                           "\nbig=" + a + "/" + std::string(1999 - a.size(), 'x') + "\nmid=" + a +
                                           "/" + std::string(1998 - a.size(), 'x') + "\nb=" + b + "\n");
  Lookup lookup = lookUp();
  EXPECT_EQ(lookup.names, std::string(2000, 'n') + " b ");
  EXPECT_EQ(lookup.paths, "\"" + a + "\" \"" + b + "\" ");
  EXPECT_EQ(lookup.output,
            "Unable to open the key number 1\nUnable to open the key number 2\nUnable to open the key mid\n");
  EXPECT_EQ(lookup.console, "");
}

TEST(InstalledIpLookup, RootedDirectoriesKeepTheirLeadingSlash) {
  RegistryRoot root;
  makeCore(root.path() / "core");
  const std::string core = (root.path() / "core").string();
  ASSERT_EQ(core.front(), '/');
  // One trailing separator goes, a second one stays (and the file beside it
  // is then "<dir>//wizard.xml", which is the same file).
  root.write(RegistryRoot::kIpKeyFile, "plain=" + core + "\nslash=" + core + "/\ntwo=" + core + "//\nback=" + core +
                                           "\\\n");
  Lookup lookup = lookUp();
  EXPECT_EQ(lookup.names, "plain slash two back ");
  EXPECT_EQ(lookup.paths, "\"" + core + "\" \"" + core + "\" \"" + core + "/\" \"" + core + "\" ");
  EXPECT_EQ(lookup.output, "");
}

TEST(InstalledIpLookup, AMissingKeyPrintsNothing) {
  RegistryRoot root;
  Lookup lookup = lookUp();
  EXPECT_EQ(lookup.names, "");
  EXPECT_EQ(lookup.paths, "");
  EXPECT_EQ(lookup.output, "");
  EXPECT_EQ(lookup.console, "");
}

TEST(InstalledIpLookup, AWizardFileThatCannotBeReadFailsTheCheck) {
  RegistryRoot root;
  // A folder named wizard.xml, and a wizard file whose marker lies beyond a
  // line of 100,000 characters.
  std::filesystem::create_directories(root.path() / "folder" / "wizard.xml");
  std::filesystem::create_directories(root.path() / "late");
  std::ofstream(root.path() / "late" / "wizard.xml") << std::string(100000, 'y') << "\n<w os_trel=\"true\"/>";
  root.write(RegistryRoot::kIpKeyFile, "folder=" + (root.path() / "folder").string() + "\nlate=" +
                                           (root.path() / "late").string() + "\n");
  Lookup lookup = lookUp();
  EXPECT_EQ(lookup.names, "late ");
}

} // namespace
