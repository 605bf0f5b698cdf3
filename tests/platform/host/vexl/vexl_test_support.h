#pragma once
// Helpers of the model-library tests: loading a model library by path and
// binding its entry points, a model driven through them (with the node's
// clock protocol), conversions between the simulator's values and GMP
// integers, and running commands.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ketrel/numl_integer.h"
#include "numl_test_support.h"
#include "vexl/vexl.h"

namespace vexl_test {

// <build>/vexl/bin64.
std::string BinDir();
// <build>/vexl/bin64/vexl_<module>.so.
std::string ModelPath(const std::string& module);
// The twelve module names.
const std::vector<std::string>& Modules();

// A model library loaded with dlopen (never unloaded) and its entry points.
struct Library {
    void* handle = nullptr;
    vexl_create_model_fn create = nullptr;
    vexl_model_fn init = nullptr;
    vexl_model_fn destroy = nullptr;
    vexl_add_string_fn addString = nullptr;
    vexl_add_integer_fn addInteger = nullptr;
    vexl_add_port_fn addPort = nullptr;
    vexl_get_numl_fn getNuml = nullptr;
    vexl_set_numl_fn setNuml = nullptr;
    vexl_get_u64_fn get64 = nullptr;
    vexl_set_u64_fn set64 = nullptr;
    vexl_model_fn evaluate = nullptr;
    vexl_journal_fn journal = nullptr;
};

// Loads the library at the path (once per path) and binds every entry
// point; fails the test when it cannot.
const Library& Load(const std::string& path);
const Library& LoadModule(const std::string& module);

// One model of a library, deleted at the end of its life.
class Model {
public:
    explicit Model(const std::string& module) : Model(LoadModule(module)) {}
    explicit Model(const Library& lib);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    void* handle() const { return model_; }
    void text(const char* name, const std::string& value) { lib_.addString(model_, name, value.c_str()); }
    void integer(const char* name, int value) { lib_.addInteger(model_, name, value); }
    void port(const char* name, unsigned char flag, int width) { lib_.addPort(model_, name, flag, width); }
    // Declarations as a node makes them: clocks (flag 1, width 1), inputs
    // (flag 0) and outputs (flag 1).
    void clock(const char* name) { port(name, 1, 1); }
    void input(const char* name, int width) { port(name, 0, width); }
    void output(const char* name, int width) { port(name, 1, width); }
    void init() { lib_.init(model_); }
    void evaluate() { lib_.evaluate(model_); }
    void set(const char* name, const NUML_UINTEGER& v) { lib_.setNuml(model_, name, &v); }
    void set(const char* name, const mpz_class& v, int width) { set(name, numl_test::Make(v, width)); }
    void setBit(const char* name, bool on) { set(name, NUML_UINTEGER(on ? 1u : 0u, 1)); }
    // A copy of the value the model answers.
    NUML_UINTEGER get(const char* name) { return *lib_.getNuml(model_, name); }
    mpz_class getUnsigned(const char* name) { return numl_test::Unsigned(get(name)); }
    // The node's clock edge: every clock to 1, evaluate, every clock to 0,
    // evaluate.
    void clockEdge(const std::vector<const char*>& clocks);
    std::string journalText() { return lib_.journal(model_); }
    std::vector<std::string> journal();
    const Library& library() const { return lib_; }

private:
    const Library& lib_;
    void* model_;
};

// One record of a memory-initialisation file with its checksum.
std::string IhexRecord(int type, unsigned address, const std::vector<uint8_t>& data);
// A whole file: words of `width` bits, least significant byte first, in data
// records of 16 bytes, and the end-of-file record.
std::string IhexFile(const std::vector<uint64_t>& words, int width);

// The output of a shell command and its exit status.
std::string Run(const std::string& command, int& status);

// A fresh folder below the system's temporary folder, removed by the
// destructor (a scratch folder of the shared helper).
class TempDir {
public:
    explicit TempDir(const std::string& stem);
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    ostrel_test::ScratchDir scratch_;
    std::string path_;
};

} // namespace vexl_test
