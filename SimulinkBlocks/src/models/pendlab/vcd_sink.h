#pragma once
// The capture sink: writes the values of its inputs, one line per step, to a
// plain text file, and when it is destroyed hands the file, the inputs'
// type codes and widths and their names to the blockset's MATLAB function
// pdc_ostrel_internal_VCD_launch.

#include "blockdex/model.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class VCDSink : public Model {
public:
  VCDSink() = default;
  // Closes the file and calls MATLAB (also when nothing was written); never
  // throws.
  ~VCDSink() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  // The MATLAB statement of the destruction.
  std::string launch_statement() const;

private:
  void record_port_formats(const std::vector<OSRL_Type*>& inputs);

  std::int32_t inputs_ = 0;
  std::string path_;
  std::string type_codes_;
  std::string widths_;
  std::string names_;
  std::vector<std::int32_t> fraction_bits_;
  bool first_update_ = true;
  std::unique_ptr<std::ofstream> file_;
};

class VCDSinkFactory : public ModelFactory {
public:
  Model* create(ParamMap& params, Blockdex* block) override;
};
