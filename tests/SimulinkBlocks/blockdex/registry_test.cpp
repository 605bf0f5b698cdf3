// The model-library registry with block modules built by these tests, and the
// run-time library loader.

#include "blockdex/blockdex.h"
#include "blockdex_test_paths.h"
#include "blockdex_testing.h"
#include "ketrel/dynamic_library.h"
#include "matlab/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;

std::string modules() { return ostrel_test::blockdexModules(); }

// Registry calls print on the current MATLAB host's console; the loader on
// standard output.
class Registry : public ::testing::Test {
protected:
  Registry() : scope_(host_) {}
  // The console text and standard output of one call.
  template <typename Call>
  std::pair<std::string, std::string> capture(Call&& call) {
    // Text left by earlier calls in the same test is dropped here, so the returned pair holds the
    // output of this call alone.
    host_.clearConsole();
    ::testing::internal::CaptureStdout();
    call();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {host_.console(), out};
  }
  // The order of these two members matters: scope_ is built from host_, so host_ must be
  // constructed first, and it is destroyed last, after the scope that refers to it.
  matlab::Host host_;
  matlab::CurrentHost scope_;
};

// Each row expects a null factory plus the exact split of messages: a failed load is reported by
// the loader on standard output and by the registry on the console, while a module that loads but
// is of no use leaves standard output empty. The path is the directory, a slash and the library
// name with ".so", so an empty directory gives a path at the file system's root.
TEST_F(Registry, FailuresWithTheirMessages) {
  struct Row {
    std::string title;
    std::string directory;
    std::string library;
    std::string console;
    std::string out;
  };
  const std::string d = modules();
  const Row rows[] = {
      {"module cannot be loaded", d, "blockdex_missing_module", "Can't find library blockdex_missing_module!\n",
       "Couldn't load library '" + d + "/blockdex_missing_module.so'\n"},
      {"empty directory", "", "blockdex_test_models", "Can't find library blockdex_test_models!\n",
       "Couldn't load library '/blockdex_test_models.so'\n"},
      {"module without entry point", d, "blockdex_no_entry",
       "Library '" + d + "/blockdex_no_entry.so' does not contain initalise_library function!\n"
                         "Can't find library blockdex_no_entry!\n",
       ""},
      {"module registers another library", d, "blockdex_other_name", "Can't find library blockdex_other_name!\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    set_dll_path(row.directory.c_str());
    ModelFactory* factory = nullptr;
    auto [console, out] = capture([&] { factory = create_model_factory(row.library, "Model0"); });
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(console, row.console);
    EXPECT_EQ(out, row.out);
  }
  // The other library's name is registered all the same.
  host_.clearConsole();
  // An empty model name asks for the library's own entry, which holds no factory. Null is
  // therefore the answer here too, and the absence of the "Can't find" text is what tells a
  // registered library from an unknown one.
  EXPECT_EQ(create_model_factory("blockdex_some_other_library", ""), nullptr);
  EXPECT_EQ(host_.console().find("Can't find"), std::string::npos) << "a registered library answers its own entry";
}

TEST_F(Registry, RegisteringTwice) {
  EXPECT_TRUE(register_library("blockdex_registered_twice"));
  auto [console, out] = capture([] { EXPECT_FALSE(register_library("blockdex_registered_twice")); });
  EXPECT_EQ(console, "Library blockdex_registered_twice already exists!\n");

  struct Dummy : ModelFactory {
    Model* create(ParamMap&, Blockdex*) override { return nullptr; }
  };
  // The registry hands this very pointer back later, so the object has to outlive the test and is
  // static. The second one can be a local because its registration is refused and its address is
  // not kept.
  static Dummy first;
  Dummy second;
  // A factory does not need its library to be registered.
  EXPECT_TRUE(register_model_factory("blockdex_unregistered_library", "m", &first));
  std::tie(console, out) = capture([&] { EXPECT_FALSE(register_model_factory("blockdex_unregistered_library", "m", &second)); });
  EXPECT_EQ(console, "ModelFactory blockdex_unregistered_library/m already exists!\n");
  // No directory is set for this request. A load attempt would show up as text in one of the two
  // streams, so empty output shows that the pair was answered from the registry.
  std::tie(console, out) = capture([&] { EXPECT_EQ(create_model_factory("blockdex_unregistered_library", "m"), &first); });
  EXPECT_EQ(console + out, "") << "a registered pair touches no file";
}

// A model that a registered library lacks loads the module again: its
// initialise_library runs a second time and its registrations are refused.
TEST_F(Registry, ModelMissingFromARegisteredLibrary) {
  set_dll_path(modules().c_str());
  ModelFactory* plain = create_model_factory("blockdex_test_models", "Plain");
  ASSERT_NE(plain, nullptr) << host_.console();
  // Opening a file that is already loaded yields the same module instance, so the counter read
  // through this handle is the one that the registry's own loads increase.
  DynamicLibrary module(modules() + "/blockdex_test_models.so", true);
  auto initialisations = reinterpret_cast<int (*)()>(module.getSymbolAddress("blockdex_test_models_initialisations"));
  ASSERT_NE(initialisations, nullptr);
  // The count is compared with a value taken just before the request, not with a fixed number,
  // since earlier loads in this process have already raised it.
  int before = initialisations();
  auto [console, out] = capture([] { EXPECT_EQ(create_model_factory("blockdex_test_models", "Missing"), nullptr); });
  EXPECT_EQ(initialisations(), before + 1);
  // The lines follow the order of the module's registrations: the library first, then its four
  // factories, each refused as a duplicate. The registry's verdict on the requested model comes
  // last, after the reload has failed to supply it.
  EXPECT_EQ(console,
            "Library blockdex_test_models already exists!\n"
            "ModelFactory blockdex_test_models/Plain already exists!\n"
            "ModelFactory blockdex_test_models/Pipelined already exists!\n"
            "ModelFactory blockdex_test_models/PhaseSelected already exists!\n"
            "ModelFactory blockdex_test_models/Feedthrough already exists!\n"
            "Factory Missing does not exist in library : blockdex_test_models!\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(create_model_factory("blockdex_test_models", "Plain"), plain) << "the first factory stays";
  EXPECT_EQ(create_model_factory("blockdex_test_models", ""), nullptr) << "the library's own entry has no factory";
}

// The decorated entry point is found; afterwards the pair is answered without
// the module's file.
TEST_F(Registry, DecoratedEntryAndNoFileSystemAfterwards) {
  // The process id in the folder name keeps test processes running at the same time from deleting
  // each other's copy.
  fs::path folder = fs::path(::testing::TempDir()) / ("blockdex_registry_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(modules() + "/blockdex_mangled_entry.so", folder / "blockdex_mangled_entry.so",
                fs::copy_options::overwrite_existing);
  set_dll_path(folder.c_str());
  ModelFactory* factory = nullptr;
  auto [console, out] = capture([&] { factory = create_model_factory("blockdex_mangled_entry", "Model0"); });
  ASSERT_NE(factory, nullptr) << console << out;
  EXPECT_EQ(console + out, "");
  // Removing the file does not disturb a module that is already mapped, so the factory's code
  // stays callable. With the folder gone and the directory pointing nowhere, a second load could
  // not succeed silently.
  fs::remove_all(folder);
  set_dll_path("/nonexistent");
  std::tie(console, out) = capture([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(create_model_factory("blockdex_mangled_entry", "Model0"), factory);
  });
  EXPECT_EQ(console + out, "");
  blockdex::testing::PlainParamMap params;
  // Creating a model runs code inside the module after its file is gone, which a comparison of
  // factory pointers would not do. The model is declared after params and so is destroyed before
  // them.
  std::unique_ptr<Model> model(factory->create(params, nullptr));
  EXPECT_NE(model, nullptr);
}

// Each library is loaded from the directory current at its first request.
TEST_F(Registry, DirectoryBetweenTwoLibraries) {
  set_dll_path((modules() + "/a").c_str());
  // The model names carry the directory they come from, so finding one also proves which copy of
  // the module was loaded.
  ModelFactory* first = create_model_factory("blockdex_first", "blockdex_first_from_A");
  ASSERT_NE(first, nullptr) << host_.console();
  set_dll_path((modules() + "/b").c_str());
  EXPECT_NE(create_model_factory("blockdex_second", "blockdex_second_from_B"), nullptr) << host_.console();
  // The current directory is now b, yet the first library's pair still gives the same pointer:
  // changing the directory does not affect what is already registered.
  EXPECT_EQ(create_model_factory("blockdex_first", "blockdex_first_from_A"), first);
  // A model the library lacks loads its module again, from the directory
  // current at that request.
  set_dll_path((modules() + "/a").c_str());
  // Directory a has no file for this library, so the reload itself fails. The console then says
  // that the library can't be found although it is registered; the "Factory ... does not exist"
  // message belongs to the case where the module does load.
  auto [console, out] = capture([] { EXPECT_EQ(create_model_factory("blockdex_second", "blockdex_second_from_A"), nullptr); });
  EXPECT_EQ(console, "Can't find library blockdex_second!\n");
  EXPECT_EQ(out, "Couldn't load library '" + modules() + "/a/blockdex_second.so'\n");
  // The failed reload leaves the earlier registrations in place.
  EXPECT_NE(create_model_factory("blockdex_second", "blockdex_second_from_B"), nullptr);
}

// The same module is opened directly in DependencyBesideTheLibrary below, which also checks that
// its neighbour cannot be picked up from elsewhere; here the load goes through the registry.
TEST_F(Registry, LibraryWithANeighbour) {
  set_dll_path(modules().c_str());
  EXPECT_NE(create_model_factory("blockdex_needs_neighbour", "Model0"), nullptr) << host_.console();
}

// ------------------------------------------------------------ DynamicLibrary

TEST(DynamicLibrary, MissingFile) {
  ::testing::internal::CaptureStdout();
  DynamicLibrary missing("/nonexistent/blockdex_nothing.so", true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Couldn't load library '/nonexistent/blockdex_nothing.so'\n");
  EXPECT_EQ(missing.getLibraryInstance(), nullptr);
  // With glibc a null handle passed to dlsym means the default search over the whole process,
  // which would find "dlopen". The null result shows that the class answers by itself when it has
  // no library.
  EXPECT_EQ(missing.getSymbolAddress("dlopen"), nullptr) << "a null handle searches nothing";
  EXPECT_EQ(missing.getFileName(), "/nonexistent/blockdex_nothing.so");

  // A bare name is a file in the working directory, not a search.
  ::testing::internal::CaptureStdout();
  // Given a name without a slash, dlopen would search the system's library directories and find
  // the C library. The failure shows that the name is turned into a path first.
  DynamicLibrary bare(std::string("libc.so.6"), true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Couldn't load library 'libc.so.6'\n");
  EXPECT_EQ(bare.getLibraryInstance(), nullptr);
}

TEST(DynamicLibrary, DependencyBesideTheLibrary) {
  // The neighbour lies beside the module only: not among the project's
  // libraries, not on the library path.
  EXPECT_TRUE(fs::exists(modules() + "/libblockdex_neighbour.so"));
  EXPECT_FALSE(fs::exists(ostrel_test::buildDir() + "/lib/libblockdex_neighbour.so"));
  const char* searchPath = std::getenv("LD_LIBRARY_PATH");
  // An unset variable is read as empty text, because a std::string must not be built from a null
  // pointer.
  EXPECT_EQ(std::string(searchPath ? searchPath : "").find(modules()), std::string::npos);
  std::string path = modules() + "/blockdex_needs_neighbour.so";
  DynamicLibrary library(path, true);
  ASSERT_NE(library.getLibraryInstance(), nullptr) << dlerror();
  auto value = reinterpret_cast<int (*)()>(library.getSymbolAddress("blockdex_needs_neighbour_value"));
  ASSERT_NE(value, nullptr);
  // Getting a value back shows that the module is usable after loading, with its dependency
  // resolved.
  EXPECT_EQ(value(), 1235);
  EXPECT_EQ(library.getSymbolAddress("blockdex_not_exported"), nullptr);
}

TEST(DynamicLibrary, NeverUnloads) {
  std::string path = modules() + "/blockdex_no_entry.so";
  const std::string name = "blockdex_no_entry_answer";
  // The object lives on the heap so that the test can destroy it midway, while the function
  // pointer and the copy are still in use.
  auto* library = new DynamicLibrary(path.c_str(), true);
  std::string mutableName = name;
  auto answer = reinterpret_cast<int (*)()>(library->getSymbolAddress(mutableName));
  ASSERT_NE(answer, nullptr);

  DynamicLibrary copy(*library);
  EXPECT_EQ(copy.getLibraryInstance(), library->getLibraryInstance());
  EXPECT_EQ(copy.getSymbolAddress(name), reinterpret_cast<void*>(answer));
  // From here on the copy holds the handle alone. Had the destructor closed the library, the call
  // below could jump into unmapped code.
  delete library;
  EXPECT_EQ(answer(), 42) << "callable after the object is destroyed";

  std::string otherPath = modules() + "/blockdex_needs_neighbour.so";
  DynamicLibrary other(otherPath, true);
  // Assignment replaces both the handle and the file name, and the handle that is overwritten is
  // not closed either.
  copy = other;
  EXPECT_EQ(copy.getLibraryInstance(), other.getLibraryInstance());
  EXPECT_EQ(copy.getFileName(), otherPath);
  EXPECT_EQ(answer(), 42) << "callable after another object was assigned over its loader";

  // Setting the handle to null detaches the object without closing the library: its lookups now
  // give null, while the pointer obtained earlier still works.
  copy.setLibraryInstance(nullptr);
  EXPECT_EQ(copy.getLibraryInstance(), nullptr);
  EXPECT_EQ(copy.getSymbolAddress("blockdex_needs_neighbour_value"), nullptr);
  EXPECT_EQ(answer(), 42);
}

} // namespace
