// PipelinedAdder: a + b or a - b, with an optional carry input worth one unit
// of extra port 0's last place, an optional add/subtract input and an
// optional overflow output, behind a pipeline of "pipeline" stages.
//
// Subtracting with a carry input gives a - b - w + c*w (w the carry weight),
// so a carry of 1 gives a - b and a carry of 0 one unit less. The overflow
// output is the overflow flag of the sum's assignment; for an unsigned
// subtraction its inverse (no borrow); always 0 for doubles.
//
// Inputs: 0 and 1 the operands, then the carry ("use_cin"), the add/subtract
// ("use_addsub"; active: add), and with a pipeline the enable ("use_ena") and
// the asynchronous clear ("use_aclr"). Outputs: the overflow ("use_ovl") at 0
// and the sum at 1, or the sum alone at 0. Exactly one extra port: the carry
// weight's format.

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename T>
class PipelinedAdder : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup&) override {
    enable_port = -1;
    async_reset_port = -1;
    use_cin_ = params.get_bool("use_cin");
    int next = 2;
    cin_index_ = use_cin_ ? next++ : -1;
    use_addsub_ = params.get_bool("use_addsub");
    addsub_index_ = use_addsub_ ? next++ : -1;
    const int depth = params.get_int("pipeline");
    if (depth > 0) number_enable_and_clear(params, next, enable_port, async_reset_port);
    use_ovl_ = params.get_bool("use_ovl");
    overflow_index_ = use_ovl_ ? 0 : -1;
    sum_index_ = use_ovl_ ? 1 : 0;
    require(extra.size() == 1, "extra_ports.size() == 1");
    carry_weight_ = &value_at<T>(extra, 0);
    if constexpr (is_double<T>)
      *carry_weight_ = 0.0;
    else
      set_to_lsb(*carry_weight_);
    subtract_ = params.get_string("AddSubDirection") == "SUB";
    return depth;
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const T& a = value_at<T>(inputs, 0);
    const T& b = value_at<T>(inputs, 1);
    const bool sub = use_addsub_ ? !control_active(inputs, addsub_index_) : subtract_;
    T& sum = value_at<T>(outputs, sum_index_);
    if constexpr (is_double<T>) {
      double result = sub ? a - b : a + b;
      if (use_cin_) {
        const double w = *carry_weight_;
        const bool c = control_active(inputs, cin_index_);
        result = sub ? a - b - w + (c ? w : 0.0) : a + b + (c ? w : 0.0);
      }
      sum = result;
      if (use_ovl_) value_at<sc_ufix>(outputs, overflow_index_) = 0;
    } else {
      sc_fxval result = sub ? sc_fxval(a - b) : sc_fxval(a + b);
      if (use_cin_) {
        const T& w = *carry_weight_;
        const bool c = control_active(inputs, cin_index_);
        if (sub)
          result = c ? result : sc_fxval(result - w);
        else if (c)
          result = result + w;
      }
      sum = result;
      if (use_ovl_) {
        bool overflow = sum.overflow_flag();
        if (is_unsigned_fix<T> && sub) overflow = !overflow;
        value_at<sc_ufix>(outputs, overflow_index_) = overflow ? 1 : 0;
      }
    }
  }

private:
  int cin_index_ = -1;
  int addsub_index_ = -1;
  int overflow_index_ = -1;
  int sum_index_ = 0;
  T* carry_weight_ = nullptr;
  bool subtract_ = false;
  bool use_cin_ = false;
  bool use_ovl_ = false;
  bool use_addsub_ = false;
};

} // namespace

Model* PipelinedAdderFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_input_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<PipelinedAdder>());
}
