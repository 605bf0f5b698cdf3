// The build glue: MEX modules land in lib/mex/ (the tests' own in
// lib/mex-tests/) without prefix, carry RUNPATH $ORIGIN, do not link the
// runtime (the process gives them the mx/mex symbols) and load in this
// program, which links it; Octave variants land in octave/.

#include "matlab/host.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct DynamicSection {
  std::vector<std::string> needed;
  std::string runpath;
  std::string rpath;
};

// Reads DT_NEEDED, DT_RUNPATH and DT_RPATH of a 64-bit little-endian ELF file.
DynamicSection readDynamic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DynamicSection d;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
    ADD_FAILURE() << path << " is not an ELF file";
    return d;
  }
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    std::memcpy(&sections[i], bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof(Elf64_Shdr));
  for (const auto& s : sections) {
    if (s.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr& strings = sections.at(s.sh_link);
    const char* table = bytes.data() + strings.sh_offset;
    for (size_t off = 0; off + sizeof(Elf64_Dyn) <= s.sh_size; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, bytes.data() + s.sh_offset + off, sizeof entry);
      if (entry.d_tag == DT_NEEDED) d.needed.emplace_back(table + entry.d_un.d_val);
      if (entry.d_tag == DT_RUNPATH) d.runpath = table + entry.d_un.d_val;
      if (entry.d_tag == DT_RPATH) d.rpath = table + entry.d_un.d_val;
    }
  }
  return d;
}

TEST(MexModules, LandInTheirFolderWithRunpathAndWithoutTheRuntime) {
  namespace fs = std::filesystem;
  // The test modules lie in lib/mex-tests/, apart from the product's
  // modules in lib/mex/.
  const fs::path products = fs::path(ostrel_test::buildDir()) / "lib" / "mex";
  fs::path folder = fs::path(ostrel_test::buildDir()) / "lib" / "mex-tests";
  for (const char* name : {"mx_conformance", "mx_error_probe", "mx_memory_probe"}) {
    SCOPED_TRACE(name);
    fs::path module = folder / (std::string(name) + ".mex");
    ASSERT_TRUE(fs::is_regular_file(module)) << module;
    EXPECT_FALSE(fs::exists(folder / (std::string("lib") + name + ".mex")));
    DynamicSection d = readDynamic(module.string());
    for (const auto& needed : d.needed) EXPECT_EQ(needed.find("matlabrt"), std::string::npos) << needed;
    EXPECT_EQ(d.runpath, "$ORIGIN:$ORIGIN/..");
    EXPECT_EQ(d.rpath, "");
  }
  for (const auto& entry : fs::directory_iterator(products)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_FALSE(fs::exists(folder / entry.path().filename())) << entry.path() << " is in both folders";
  }
  EXPECT_FALSE(fs::exists(products / "mx_conformance.mex"));
  // The runtime itself is a shared library beside the others, and the host
  // searches lib/mex/ and then lib/mex-tests/ from the start.
  matlab::Host host;
  ASSERT_EQ(host.mexPath().size(), 2u);
  EXPECT_EQ(fs::canonical(host.mexPath()[0]), fs::canonical(products));
  EXPECT_EQ(fs::canonical(host.mexPath()[1]), fs::canonical(folder));
  matlab::CallResult r = host.call("mx_conformance", 0, {matlab::ArrayPtr(mxCreateString("calloc")).get()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(host.console(), "zeroed 1\n");
}

TEST(MexModules, OctaveVariantsLandInOctave) {
  namespace fs = std::filesystem;
  for (const char* name : {"mx_conformance", "mx_eval_probe", "mx_error_probe"}) {
    fs::path module = fs::path(ostrel_test::buildDir()) / "octave" / (std::string(name) + ".mex");
    ASSERT_TRUE(fs::is_regular_file(module))
        << module << " is missing: install the packages octave and octave-dev (scripts/setup.sh)";
    // Like ours, Octave's build leaves the mx/mex symbols to the process; it
    // links none of our runtime and finds the project's libraries in lib/.
    DynamicSection d = readDynamic(module.string());
    for (const auto& needed : d.needed) EXPECT_EQ(needed.find("matlabrt"), std::string::npos) << needed;
    std::string paths = d.runpath + ":" + d.rpath;
    EXPECT_NE(paths.find((fs::path(ostrel_test::buildDir()) / "lib").string()), std::string::npos) << paths;
  }
}

} // namespace
