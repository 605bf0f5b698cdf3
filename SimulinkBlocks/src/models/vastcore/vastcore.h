#pragma once
// The IP-core block model: a gate-level netlist (an IP core, an imported HDL
// design or a state machine) simulated cycle by cycle through the netlist
// simulator's gateway. start binds the gateway to the netlist database named
// by the block's parameters and drives the reset inputs; per step outputs
// writes the inputs that feed through combinationally and settles the
// netlist, and update writes the registered inputs and runs one clock cycle.
// Ports of up to 50 bits cross as doubles, wider ones as the fixed-point
// value inside the port's OSRL_Signed or OSRL_Unsigned.

#include "blockdex/model.h"
#include "ketrel/export_gateway.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// start could not load the netlist database or build the simulator from it.
class netlist_error : public std::exception {
public:
  explicit netlist_error(const std::string& vofile);
  netlist_error(const netlist_error& other) = default;
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// Splits on runs of spaces (only the space character): each maximal run of
// other characters is one token, in order.
std::vector<std::string> split_names(const std::string& value);
// The same tokens converted as atoi does (no leading digits: 0).
std::vector<int> split_ints(const std::string& value);

// The base of IP-core models; it adds nothing to Model.
class Vastcore : public Model {
public:
  ~Vastcore() override;
};

class Cycle_Accurate_Vastcore : public Vastcore {
public:
  Cycle_Accurate_Vastcore();
  ~Cycle_Accurate_Vastcore() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

private:
  // Writes input i for every data input whose feed-through flag equals phase.
  void write_inputs(const std::vector<OSRL_Type*>& inputs, bool phase);
  void read_outputs(const std::vector<OSRL_Type*>& outputs);

  std::int32_t input_count_ = 0;
  std::int32_t output_count_ = 0;
  std::vector<bool> feedthrough_;
  std::vector<bool> wide_inputs_;
  std::vector<bool> wide_outputs_;
  bool inputs_written_ = false;
  // Declared last: destroyed first, before the flag vectors.
  ExportKetrelC_Gateway gateway_;
};

class VastcoreFactory : public ModelFactory {
public:
  Model* create(ParamMap& params, Blockdex* block) override;
};

class KetrelCFactory : public ModelFactory {
public:
  Model* create(ParamMap& params, Blockdex* block) override;
};
