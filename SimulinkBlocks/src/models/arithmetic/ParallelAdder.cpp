// ParallelAdder: output 0 is the sum of "number_of_inputs" inputs, each added
// or subtracted as the characters of "direction" say ('+' adds, any other
// character subtracts, inputs beyond the text add), formed input by input
// with every step assigned to the output. Pipelined ("use_pipeline"), the sum
// is delayed by the levels of a tree of two-input adders, ceil(log2 n), with
// an enable, an asynchronous clear and a pattern of active clock phases.
//
// Inputs: 0 to n - 1 the data, then with a pipeline the enable ("use_ena")
// and the asynchronous clear ("use_aclr"). A pipelined adder of no inputs is
// refused at start.

#include "factories.h"
#include "type_switch.h"

#include <cmath>

namespace {

using namespace arithmetic;

template <typename In, typename Out>
class ParallelAdder : public PhaseSelectedModel {
  static_assert(std::is_same_v<In, Out>);

public:
  int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>&) override {
    const bool pipelined = params.get_bool("use_pipeline");
    const int n = params.get_int("number_of_inputs");
    const std::string direction = params.get_string("direction");
    add_input_.clear();
    for (int k = 0; k < n; ++k)
      add_input_.push_back(static_cast<std::size_t>(k) >= direction.size() || direction[static_cast<std::size_t>(k)] == '+');
    enable_port = -1;
    async_reset_port = -1;
    if (pipelined) number_enable_and_clear(params, n, enable_port, async_reset_port);
    pattern = params.get_string("phase_selection");
    if (!pipelined) return 0;
    require(n > 0, "number_of_inputs > 0");
    return static_cast<int>(std::ceil(std::log(static_cast<double>(n)) / std::log(2.0)));
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    Out& out = value_at<Out>(outputs, 0);
    out = 0;
    for (std::size_t j = 0; j < add_input_.size(); ++j) {
      const In& x = value_at<In>(inputs, static_cast<int>(j));
      if (add_input_[j])
        out = out + x;
      else
        out = out - x;
    }
  }

private:
  std::vector<bool> add_input_;
};

} // namespace

Model* ParallelAdderFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 2> codes{in, out};
  return switch_types_floating(codes, two_param_condition<same_two_types, construct_two_param_model<ParallelAdder>>());
}
