// The tree of model libraries as the simulator finds it: names, exported
// entry points, dependencies and RUNPATH, loading with a support library
// missing, the failure variants, and the install location that names the
// tree.

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "ketrel/sim_message.h"
#include "ostrel_test_paths.h"
#include "vexl_test_support.h"

namespace fs = std::filesystem;
using namespace vexl_test;

namespace {

const std::vector<std::string> kEntryPoints = {
    "vexl_create_model",
    "vexl_init_model",
    "vexl_delete_model",
    "vexl_add_string_parameter_information",
    "vexl_add_integer_parameter_information",
    "vexl_add_port_information",
    "vexl_get_port_value_as_numl_int",
    "vexl_set_port_value_by_numl_int",
    "vexl_get_port_value",
    "vexl_set_port_value",
    "vexl_evaluate_model",
    "vexl_journal",
};
const std::vector<std::string> kSupport = {"vexl_base", "vast_stl", "vast_xml_parser", "vast_info", "numl_int",
                                           "tarv_util"};
const std::set<std::string> kRams = {"pdcsyncram", "pendric_syncram", "lpm_ram_dp"};

bool IsRam(const std::string& module) { return kRams.count(module) != 0; }

std::string Tool(const std::string& command) {
    int status = 0;
    const std::string out = Run(command + " 2>&1", status);
    EXPECT_EQ(status, 0) << command << " (package binutils):\n" << out;
    return out;
}

// Runs `body` in a child process and answers its exit status: loading in a
// child keeps the libraries it loads (and their names) out of this process,
// whose earlier loads would otherwise satisfy a missing dependency.
template <class F>
int InChild(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A copy of vexl/bin64 with `missing` left out and, optionally, one file
// replaced.
void CopyTree(const std::string& to, const std::string& missing, const std::string& replace = "",
              const std::string& with = "") {
    for (const auto& entry : fs::directory_iterator(BinDir())) {
        const std::string name = entry.path().filename().string();
        if (name == missing + ".so") continue;
        fs::copy_file(entry.path(), fs::path(to) / name);
    }
    if (!replace.empty()) fs::copy_file(with, fs::path(to) / (replace + ".so"), fs::copy_options::overwrite_existing);
}

} // namespace

TEST(VexlTree, EveryModuleExportsTheEntryPointsAndNoValueClassName) {
    for (const std::string& module : Modules()) {
        SCOPED_TRACE(module);
        const std::string path = ModelPath(module);
        ASSERT_TRUE(fs::exists(path));
        const std::string symbols = Tool("nm -D '" + path + "'");
        std::set<std::string> defined;
        std::istringstream lines(symbols);
        std::string line;
        while (std::getline(lines, line)) {
            // The simulator's value class is compiled in hidden: neither
            // exported nor expected from the process.
            EXPECT_EQ(line.find("NUML"), std::string::npos) << line;
            std::istringstream fields(line);
            std::string a, b, c;
            fields >> a >> b >> c;
            if (!c.empty() && b == "T") defined.insert(c);
        }
        for (const std::string& name : kEntryPoints) EXPECT_TRUE(defined.count(name)) << name;
    }
}

TEST(VexlTree, ModulesCarryRunpathOriginAndTheirDependencies) {
    std::vector<std::string> all = Modules();
    for (std::string& m : all) m = "vexl_" + m;
    all.insert(all.end(), kSupport.begin(), kSupport.end());
    for (const std::string& name : all) {
        SCOPED_TRACE(name);
        const std::string dynamic = Tool("readelf -d '" + BinDir() + "/" + name + ".so'");
        EXPECT_NE(dynamic.find("(RUNPATH)            Library runpath: [$ORIGIN]"), std::string::npos) << dynamic;
        EXPECT_NE(dynamic.find("Library soname: [" + name + ".so]"), std::string::npos);
        const bool model = name.rfind("vexl_", 0) == 0 && name != "vexl_base";
        for (const std::string& support : kSupport) {
            const bool needed = dynamic.find("Shared library: [" + support + ".so]") != std::string::npos;
            const bool expected = model && (support != "tarv_util" || IsRam(name.substr(5)));
            EXPECT_EQ(needed, expected) << support;
        }
    }
}

TEST(VexlTree, AMissingSupportLibraryStopsExactlyTheModelLibrariesThatNeedIt) {
    for (const std::string& support : kSupport) {
        SCOPED_TRACE(support);
        TempDir dir("vexl_tree");
        CopyTree(dir.path(), support);
        for (const std::string& module : Modules()) {
            const std::string path = dir.path() + "/vexl_" + module + ".so";
            const int loaded = InChild([&] { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) ? 0 : 1; });
            const bool fails = support != "tarv_util" || IsRam(module);
            EXPECT_EQ(loaded, fails ? 1 : 0) << module;
        }
        // The support libraries themselves load without one another.
        for (const std::string& other : kSupport) {
            if (other == support) continue;
            const std::string path = dir.path() + "/" + other + ".so";
            EXPECT_EQ(InChild([&] { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) ? 0 : 1; }), 0) << other;
        }
    }
}

TEST(VexlTree, TheVariantsLackDeletionOrAnswerNoModel) {
    const std::string variants = ostrel_test::buildDir() + "/vexl_variants";
    {
        TempDir dir("vexl_no_delete");
        CopyTree(dir.path(), "", "vexl_lpm_mult", variants + "/no_delete/vexl_lpm_mult.so");
        const std::string path = dir.path() + "/vexl_lpm_mult.so";
        EXPECT_EQ(InChild([&] {
                      void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                      if (!h) return 1;
                      if (dlsym(h, "vexl_delete_model")) return 2;
                      for (const std::string& name : kEntryPoints)
                          if (name != "vexl_delete_model" && !dlsym(h, name.c_str())) return 3;
                      return 0;
                  }),
                  0);
    }
    {
        TempDir dir("vexl_null_create");
        CopyTree(dir.path(), "", "vexl_lpm_mult", variants + "/null_create/vexl_lpm_mult.so");
        const std::string path = dir.path() + "/vexl_lpm_mult.so";
        EXPECT_EQ(InChild([&] {
                      void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                      if (!h) return 1;
                      auto create = reinterpret_cast<vexl_create_model_fn>(dlsym(h, "vexl_create_model"));
                      if (!create || !dlsym(h, "vexl_delete_model")) return 2;
                      return create() == nullptr ? 0 : 3;
                  }),
                  0);
    }
}

TEST(VexlTree, EveryModelLibraryMakesAModelThatRecordsItsCreation) {
    for (const std::string& module : Modules()) {
        SCOPED_TRACE(module);
        Model m(module);
        EXPECT_EQ(m.journal(), std::vector<std::string>{"create"});
    }
}

TEST(VexlTree, TheInstallLocationOverrideNamesTheTree) {
    const std::string root = ostrel_test::buildDir() + "/vexl";
    ASSERT_EQ(setenv("FABRIX_ROOTDIR_OVERRIDE", root.c_str(), 1), 0);
    const std::string dllPath = GetDllPath();
    unsetenv("FABRIX_ROOTDIR_OVERRIDE");
    EXPECT_EQ(dllPath, BinDir());
    EXPECT_TRUE(fs::exists(dllPath + "/vexl_base.so"));
}
