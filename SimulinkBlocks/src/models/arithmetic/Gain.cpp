// Gain: output 0 is input 0 times the constant "vgain", held in extra port 0
// (so quantised into its format), behind a pipeline of "pipeline" stages with
// an enable, an asynchronous clear and a pattern of active clock phases. A
// zero "vgain" is warned about on MATLAB's console.
//
// Inputs: 0 data, then the enable ("use_ena") and the asynchronous clear
// ("use_aclr"). Output 0: the product. Extra port 0: the gain.

#include "factories.h"
#include "type_switch.h"

#include "mex.h"

namespace {

using namespace arithmetic;

template <typename T>
class Gain : public PhaseSelectedModel {
public:
  int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>& extra) override {
    gain_ = &value_at<T>(extra, 0);
    const double v = params.get_double("vgain");
    *gain_ = v;
    if (v == 0.0) {
      const std::string warning = "Gain " + params.get_block_name() +
                                  " has Gain Value zero. This will be optimized away "
                                  "in synthesis, with fanouts driven by GND instead.";
      mexWarnMsgTxt(warning.c_str());
    }
    number_enable_and_clear(params, 1, enable_port, async_reset_port);
    pattern = params.get_string("MaskValue");
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const T& x = value_at<T>(inputs, 0);
    T& y = value_at<T>(outputs, 0);
    if constexpr (is_double<T>)
      y = *gain_ * x;
    else
      y = x * *gain_;
  }

private:
  T* gain_ = nullptr;
};

} // namespace

Model* GainFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_output_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<Gain>());
}
