#pragma once
// What the storage library's benchmarks share: block parameters by name, an
// unsigned port of a width, and a model of the library made the way the
// blockset makes it (the library loaded through the framework's registry from
// the build tree's lib/blocks/, its factory's create, the block's port values,
// start), with a MATLAB host of its own for what the library prints.

#include "blockdex/blockdex.h"
#include "matlab/host.h"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace storage_bench {

struct Params : ParamMap {
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
  double number(const std::string& name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) throw undefined_param_exception(name);
    return it->second;
  }
  bool get_bool(const std::string& name) const override { return number(name) != 0; }
  double get_double(const std::string& name) const override { return number(name); }
  std::string get_string(const std::string& name) const override {
    auto it = texts.find(name);
    if (it == texts.end()) throw undefined_param_exception(name);
    return it->second;
  }
  int get_int(const std::string& name) const override { return static_cast<int>(number(name)); }
  std::vector<double> get_vector(const std::string& name) const override { return {number(name)}; }
  int get_port_type(const std::string&) const override { return 0; }
  int get_number_of_inputs() const override { return 0; }
  int get_number_of_outputs() const override { return 0; }
  MutableParamMap* create_mutable() const override { return nullptr; }
  std::string get_block_name() const override { return "bench/storage"; }
};

inline Blockdex::PortInfo unsignedPort(int bits) {
  Blockdex::PortInfo port;
  port.bwl = bits;
  port.bwr = 0;
  return port;
}

class Driven {
public:
  Driven(const char* model, const Params& params, std::vector<Blockdex::PortInfo> in,
         std::vector<Blockdex::PortInfo> out, std::vector<Blockdex::PortInfo> extra)
      : scope_(host_), block_("bench/storage", nullptr) {
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    set_dll_path((exe.parent_path().parent_path() / "lib" / "blocks").c_str());
    ModelFactory* factory = create_model_factory("PendricStorage", model);
    if (!factory) throw std::runtime_error(std::string("no factory for ") + model + ": " + host_.console());
    block_.inputs = std::move(in);
    block_.outputs = std::move(out);
    block_.extras = std::move(extra);
    model_.reset(factory->create(const_cast<Params&>(params), &block_));
    block_.add_input_port_types(inputs);
    block_.add_output_port_types(outputs);
    block_.add_extra_port_types(extras);
    model_->start(params, outputs, block_, extras);
  }
  ~Driven() {
    model_.reset();
    block_.delete_input_port_types(inputs);
    block_.delete_output_port_types(outputs);
    block_.delete_extra_port_types(extras);
  }
  Driven(const Driven&) = delete;
  Driven& operator=(const Driven&) = delete;

  Model& model() { return *model_; }
  sc_dt::sc_ufix& in(std::size_t i) { return static_cast<OSRL_Unsigned*>(inputs[i])->value; }
  const std::string& console() const { return host_.console(); }

  std::vector<OSRL_Type*> inputs, outputs, extras;

private:
  matlab::Host host_;
  matlab::CurrentHost scope_;
  Blockdex block_;
  std::unique_ptr<Model> model_;
};

} // namespace storage_bench
