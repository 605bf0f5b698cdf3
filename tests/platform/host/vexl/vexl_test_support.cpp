#include "vexl_test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "ostrel_test_paths.h"

namespace vexl_test {

std::string BinDir() { return ostrel_test::buildDir() + "/vexl/bin64"; }
std::string ModelPath(const std::string& module) { return BinDir() + "/vexl_" + module + ".so"; }

const std::vector<std::string>& Modules() {
    static const std::vector<std::string> modules = {
        "pdcsyncram",  "pendric_syncram", "lpm_mult",    "pdcaccumulate", "lpm_add_sub", "parallel_add",
        "lpm_counter", "lpm_ram_dp",      "pdcmult_add", "p_graycounter", "scfifo",      "dcfifo",
    };
    return modules;
}

namespace {
template <class F>
void Bind(void* handle, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(fn, nullptr) << "no entry point " << name;
}
} // namespace

const Library& Load(const std::string& path) {
    static std::map<std::string, Library> loaded;
    auto it = loaded.find(path);
    if (it != loaded.end()) return it->second;
    Library lib;
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib.handle, nullptr) << "cannot load " << path << ": " << dlerror();
    if (lib.handle) {
        Bind(lib.handle, "vexl_create_model", lib.create);
        Bind(lib.handle, "vexl_init_model", lib.init);
        Bind(lib.handle, "vexl_delete_model", lib.destroy);
        Bind(lib.handle, "vexl_add_string_parameter_information", lib.addString);
        Bind(lib.handle, "vexl_add_integer_parameter_information", lib.addInteger);
        Bind(lib.handle, "vexl_add_port_information", lib.addPort);
        Bind(lib.handle, "vexl_get_port_value_as_numl_int", lib.getNuml);
        Bind(lib.handle, "vexl_set_port_value_by_numl_int", lib.setNuml);
        Bind(lib.handle, "vexl_get_port_value", lib.get64);
        Bind(lib.handle, "vexl_set_port_value", lib.set64);
        Bind(lib.handle, "vexl_evaluate_model", lib.evaluate);
        Bind(lib.handle, "vexl_journal", lib.journal);
    }
    return loaded.emplace(path, lib).first->second;
}

const Library& LoadModule(const std::string& module) { return Load(ModelPath(module)); }

Model::Model(const Library& lib) : lib_(lib), model_(nullptr) {
    if (!lib.create) {
        ADD_FAILURE() << "the library has no create entry point";
        throw std::runtime_error("library not loaded");
    }
    model_ = lib.create();
    if (!model_) throw std::runtime_error("vexl_create_model answered null");
}

Model::~Model() {
    if (model_ && lib_.destroy) lib_.destroy(model_);
}

void Model::clockEdge(const std::vector<const char*>& clocks) {
    const NUML_UINTEGER one(1u, 1), zero(0u, 1);
    for (const char* c : clocks) set(c, one);
    evaluate();
    for (const char* c : clocks) set(c, zero);
    evaluate();
}

std::vector<std::string> Model::journal() {
    std::vector<std::string> lines;
    std::istringstream in(journalText());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string IhexRecord(int type, unsigned address, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), uint8_t(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(uint8_t(-sum));
    std::string line = ":";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

std::string IhexFile(const std::vector<uint64_t>& words, int width) {
    const int perWord = (width + 7) / 8;
    std::vector<uint8_t> bytes;
    for (uint64_t w : words)
        for (int k = 0; k < perWord; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - at);
        text += IhexRecord(0x00, unsigned(at), std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + n))) + "\n";
    }
    return text + IhexRecord(0x01, 0, {}) + "\n";
}

std::string Run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

TempDir::TempDir(const std::string& stem) : scratch_(stem), path_(scratch_.str()) {}

TempDir::~TempDir() = default;

} // namespace vexl_test
