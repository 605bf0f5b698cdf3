#pragma once
// The hardware-in-the-loop block model: at start it reads its parameters,
// builds its frame buffer, opens and calibrates the JTAG link and checks the
// design ID and the data widths against the hardware; each `outputs` then
// exchanges frames with the FPGA (one scan per burst) and unpacks the answer.

#include "prh_frame.h"

#include "blockdex/model.h"

#include <memory>
#include <vector>

class HardwareInTheLoop : public Model {
public:
  HardwareInTheLoop() = default;
  // Unlocks and closes the link; a failure is printed on MATLAB's console,
  // never thrown (after a failed unlock node and hub stay open).
  ~HardwareInTheLoop() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  // Null until start.
  const pendlab::HILFrame* frame() const { return frame_.get(); }

private:
  std::unique_ptr<pendlab::HILFrame> frame_;
};

class HardwareInTheLoopFactory : public ModelFactory {
public:
  Model* create(ParamMap& params, Blockdex* block) override;
};
