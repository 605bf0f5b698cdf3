// The registry of block-model libraries and model factories.

#include "blockdex/registry.h"

#include "blockdex/model.h"
#include "ketrel/dynamic_library.h"
#include "mex.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Keeps one process-wide table of model factories keyed by library and model name, and fills it on
// demand from shared modules. A request first looks in the table. On a miss it loads the library's
// module and runs its entry function, which calls back into the register functions here, and then
// looks again. A library's own entry uses an empty model name and a null factory, and its presence
// is what marks a load as successful. The directory must be set before the first load, because the
// module path is built from it.
struct Key {
  std::string library;
  std::string model;
};

using KeyView = std::pair<std::string_view, std::string_view>;

// Hash and equality over owned keys and views, so that a lookup builds no
// key.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(const KeyView& k) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(k.first);
    return h ^ (std::hash<std::string_view>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
  // Goes through the view overload, so an owned key and a view of the same text give the same
  // hash, as the mixed lookup requires.
  std::size_t operator()(const Key& k) const noexcept { return (*this)(KeyView(k.library, k.model)); }
};

struct KeyEqual {
  using is_transparent = void;
  static KeyView view(const Key& k) { return {k.library, k.model}; }
  static KeyView view(const KeyView& k) { return k; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view(a) == view(b);
  }
};

struct Registry {
  std::string directory;
  std::unordered_map<Key, ModelFactory*, KeyHash, KeyEqual> factories;
  // Every module ever loaded; never destroyed, never unloaded.
  std::vector<DynamicLibrary*> modules;
};

Registry& registry() {
  // Allocated once and not deleted, so factories and module handles stay usable while other static
  // objects are being destroyed at exit.
  static auto* r = new Registry;
  return *r;
}

// The decorated name of `void initialise_library()`.
const char* const kDecoratedEntry = "_Z18initialise_libraryv";

// Loads <directory>/<library>.so and runs its initialise_library; true when
// the library is registered afterwards.
bool load_model_library(const std::string& library) {
  Registry& r = registry();
  std::string path = r.directory + "/" + library + ".so";
  auto* module = new DynamicLibrary(path, true);
  r.modules.push_back(module);
  if (!module->getLibraryInstance()) return false;
  void* entry = module->getSymbolAddress("initialise_library");
  // The plain name is found when the module exports the function with C linkage; the decorated one
  // covers ordinary C++ linkage.
  if (!entry) entry = module->getSymbolAddress(kDecoratedEntry);
  if (!entry) {
    mexPrintf("Library '%s' does not contain initalise_library function!\n", path.c_str());
    return false;
  }
  reinterpret_cast<void (*)()>(entry)();
  // Tests the library's own entry, so a module that registered itself under a different name
  // counts as not loaded.
  return r.factories.count(KeyView(library, std::string_view())) != 0;
}

} // namespace

void set_dll_path(const char* directory) { registry().directory = directory ? directory : ""; }

bool register_library(const char* library) {
  std::string name = library ? library : "";
  if (!registry().factories.emplace(Key{name, std::string()}, nullptr).second) {
    mexPrintf("Library %s already exists!\n", name.c_str());
    return false;
  }
  return true;
}

bool register_model_factory(const char* library, const char* model, ModelFactory* factory) {
  std::string lib = library ? library : "";
  std::string name = model ? model : "";
  // emplace leaves an existing entry untouched and reports it through second, so the earlier
  // factory remains in place.
  if (!registry().factories.emplace(Key{lib, name}, factory).second) {
    mexPrintf("ModelFactory %s/%s already exists!\n", lib.c_str(), name.c_str());
    return false;
  }
  return true;
}

ModelFactory* create_model_factory(const std::string& library, const std::string& model) {
  auto& factories = registry().factories;
  if (auto it = factories.find(KeyView(library, model)); it != factories.end()) return it->second;
  if (!load_model_library(library)) {
    mexPrintf("Can't find library %s!\n", library.c_str());
    return nullptr;
  }
  // A second lookup is needed because the load inserts entries and may rehash the table; the
  // reference to the map itself stays valid.
  if (auto it = factories.find(KeyView(library, model)); it != factories.end()) return it->second;
  mexPrintf("Factory %s does not exist in library : %s!\n", model.c_str(), library.c_str());
  return nullptr;
}
