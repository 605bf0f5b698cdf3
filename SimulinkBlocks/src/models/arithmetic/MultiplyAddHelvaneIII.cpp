// MultiplyAddHelvaneIII: the multiply-add mode of one device generation's
// hard DSP block. Up to four multipliers ("multipliers", 1 to 4) whose
// products are summed in pairs (products 0 and 2 always added, products 1 and
// 3 added or subtracted by "mult1_direction" and "mult3_direction"); a second
// stage that adds the pair sums and can accumulate ("accumulator",
// "accum_direction", a load input with "use_accum_sload"); an optional
// chain-in adder ("chainout_adder") with a zero control ("use_zero_chainout");
// rounding and saturation of the result into extra port 2's word lengths
// ("output_round_type" and "output_rounding", "output_saturate_type" and
// "output_saturation"); an overflow output ("use_overflow", never under
// wrap-around); a shift chain of the A operands ("shift_mode") with a
// shift-out output ("use_shiftout", "reg_shiftout"); and a register after
// every stage ("register_data_inputs", "register_multiplier",
// "register_adder", "reg_chainout"), all moved by one enable ("use_ena") and
// reset by one asynchronous clear ("use_aclr").
//
// Products and sums are exact (sc_fxval); the only rounding is the write of
// the result into the result register, whose stages have the result format.
// Extra ports: 0 the A operand type, 1 the B operand type, 2 the result's
// word lengths. Every register is a pipeline-form delay line that the model
// keeps itself; both outputs and update evaluate the datapath from their own
// inputs, and only update moves the registers.
//
// Inputs, each present under its option: the chain input, then per multiplier
// its A operand (only multiplier 0's in shift mode) and its B operand, then the
// zero-chainout, load, enable and clear controls. Outputs: the result, then
// the shift-out and the overflow flag when present.

#include "delay_line.h"
#include "dsp_block_texts.h"
#include "factories.h"
#include "type_switch.h"

#include <memory>

namespace arithmetic {

const std::string helvane_v_family = "Helvane V";
const std::string dorsa_10_family = "Dorsa 10";
const std::string param_off = "0";
const std::string direction_add = "ADD";
const std::string direction_variable = "VARIABLE";

} // namespace arithmetic

namespace {

using namespace arithmetic;
using sc_dt::sc_o_mode;
using sc_dt::sc_q_mode;

template <typename T1, typename T2, typename T3>
class MultiplyAddHelvaneIII : public Model {
public:
  MultiplyAddHelvaneIII() = default;
  MultiplyAddHelvaneIII& operator=(MultiplyAddHelvaneIII&&) = default;

  // Reads the parameters, numbers the ports and builds the registers on a
  // fresh model, which then replaces this one whole: a second start keeps
  // nothing of the first, and a start that fails changes nothing.
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    MultiplyAddHelvaneIII fresh;
    fresh.read_parameters(params, extra);
    fresh.assign_port_indices();
    fresh.build_registers(extra);
    *this = std::move(fresh);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    const bool clear = cleared(inputs);
    evaluate(inputs, clear);
    value_at<T3>(outputs, 0) = chainout_register->output(clear);
    if (use_overflow) value_at<sc_ufix>(outputs, overflow_output_index) = overflow_register->output(clear) ? 1 : 0;
    if (use_shiftout) value_at<T1>(outputs, shiftout_output_index) = shiftout_register->output(clear);
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool clear = cleared(inputs);
    evaluate(inputs, clear);
    const bool enable = !use_ena || control_active(inputs, ena_index);
    for (std::size_t i = 0; i < mults; ++i) {
      a_register_bank[i].advance(enable, clear);
      b_register_bank[i].advance(enable, clear);
    }
    for (DelayLine<sc_fxval>& line : product_register_bank) line.advance(enable, clear);
    if (sload_register) sload_register->advance(enable, clear);
    adder_register->advance(enable, clear);
    if (overflow_register) overflow_register->advance(enable, clear);
    if (shiftout_register) shiftout_register->advance(enable, clear);
    chainout_register->advance(enable, clear);
  }

private:
  void started() const { require(chainout_register != nullptr, "the model is started"); }

  bool cleared(const std::vector<OSRL_Type*>& inputs) const { return use_aclr && control_active(inputs, aclr_index); }

  void read_parameters(const ParamMap& params, const std::vector<OSRL_Type*>& extra) {
    const int count = leading_integer(params.get_string("multipliers"));
    require(count <= 4 && count > 0, "mults <= 4 && mults > 0");
    mults = static_cast<unsigned>(count);
    value_at<T1>(extra, 0) = 0;
    value_at<T2>(extra, 1) = 0;
    value_at<T3>(extra, 2) = 0;
    shift_mode = params.get_bool("shift_mode");
    use_shiftout = params.get_bool("use_shiftout");
    reg_shiftout = use_shiftout && params.get_bool("reg_shiftout");
    accumulator = params.get_bool("accumulator");
    accum_add = params.get_string("accum_direction") == "ADD";
    use_accum_sload = accumulator && params.get_bool("use_accum_sload");
    // A text outside a table selects the mode whose SystemC value is 0:
    // SC_RND and SC_SAT.
    quantisation = static_cast<sc_q_mode>(option_code(
        {{"None (truncate)", sc_dt::SC_TRN}, {"Nearest Integer", sc_dt::SC_RND}, {"Nearest Even", sc_dt::SC_RND_CONV}},
        params.get_string("output_round_type")));
    if (params.get_string("output_rounding") == "0") quantisation = sc_dt::SC_TRN;
    overflow = static_cast<sc_o_mode>(option_code(
        {{"None (wrap)", sc_dt::SC_WRAP}, {"Symmetric", sc_dt::SC_SAT_SYM}, {"Asymmetric", sc_dt::SC_SAT}},
        params.get_string("output_saturate_type")));
    if (params.get_string("output_saturation") == "0") overflow = sc_dt::SC_WRAP;
    use_chainout = params.get_string("okForChainoutCalc") != "0" && params.get_bool("use_chainout");
    chainout_adder = params.get_string("okForChainoutCalc") != "0" && params.get_bool("chainout_adder");
    use_overflow = params.get_bool("use_overflow") && overflow != sc_dt::SC_WRAP;
    register_adder = params.get_bool("register_adder") || accumulator;
    register_data_inputs = params.get_bool("register_data_inputs");
    register_multiplier = params.get_bool("register_multiplier");
    reg_chainout = params.get_bool("reg_chainout") && (chainout_adder || use_chainout);
    use_aclr = params.get_bool("use_aclr");
    use_ena = params.get_bool("use_ena");
    use_zero_chainout = use_chainout && reg_chainout && params.get_bool("use_zero_chainout");
    // The shift chain passes each operand on through the A registers.
    if (shift_mode) register_data_inputs = true;
    mult_add.assign(mults, true);
    if (mults >= 2) mult_add[1] = params.get_string("mult1_direction") == "ADD";
    if (mults == 4) mult_add[3] = params.get_string("mult3_direction") == "ADD";
  }

  void assign_port_indices() {
    dataa_index.assign(shift_mode ? 1 : mults, -1);
    datab_index.assign(mults, -1);
    int next = 0;
    if (chainout_adder) chainin_index = next++;
    dataa_index[0] = next++;
    datab_index[0] = next++;
    for (std::size_t i = 1; i < mults; ++i) {
      if (!shift_mode) dataa_index[i] = next++;
      datab_index[i] = next++;
    }
    if (use_zero_chainout) zero_chainout_index = next++;
    if (use_accum_sload) sload_index = next++;
    if (use_ena) ena_index = next++;
    if (use_aclr) aclr_index = next++;
    if (use_shiftout) shiftout_output_index = 1;
    if (use_overflow) overflow_output_index = use_shiftout ? 2 : 1;
  }

  void build_registers(const std::vector<OSRL_Type*>& extra) {
    const T1& a_type = value_at<T1>(extra, 0);
    const T2& b_type = value_at<T2>(extra, 1);
    const T3& result_type = value_at<T3>(extra, 2);
    const int data_depth = register_data_inputs ? 1 : 0;
    a_register_bank.reserve(mults);
    b_register_bank.reserve(mults);
    for (std::size_t i = 0; i < mults; ++i) {
      a_register_bank.emplace_back(data_depth, a_type);
      b_register_bank.emplace_back(data_depth, b_type);
    }
    // The load control meets the sum of the products at the second stage.
    if (use_accum_sload)
      sload_register = std::make_unique<DelayLine<bool>>(data_depth + (register_multiplier ? 1 : 0), false);
    product_register_bank.reserve(2);
    for (std::size_t i = 0; i < mults; i += 2) product_register_bank.emplace_back(register_multiplier ? 1 : 0, sc_fxval(0));
    adder_register = std::make_unique<DelayLine<sc_fxval>>(register_adder ? 1 : 0, sc_fxval(0));
    // The result format: extra port 2's word lengths with the chosen modes, so
    // that writing the result into a stage rounds and saturates it.
    const T3 output_format(result_type.wl(), result_type.iwl(), quantisation, overflow, 0);
    chainout_register = std::make_unique<DelayLine<T3>>(reg_chainout ? 1 : 0, output_format);
    if (use_shiftout) shiftout_register = std::make_unique<DelayLine<T1>>(reg_shiftout ? 1 : 0, a_type);
    if (use_overflow) overflow_register = std::make_unique<DelayLine<bool>>(reg_chainout ? 1 : 0, false);
  }

  // Writes the input stage of every register from the inputs and the
  // registers' current outputs; a clear reads every register as its reset
  // value.
  void evaluate(const std::vector<OSRL_Type*>& inputs, bool clear) {
    for (std::size_t i = 0; i < dataa_index.size(); ++i)
      a_register_bank[i].input() = value_at<T1>(inputs, dataa_index[i]);
    if (shift_mode)
      for (std::size_t i = 1; i < mults; ++i) a_register_bank[i].input() = a_register_bank[i - 1].output(clear);
    for (std::size_t i = 0; i < mults; ++i) b_register_bank[i].input() = value_at<T2>(inputs, datab_index[i]);

    product_register_bank[0].input() = pair_sum(0, clear);
    if (mults >= 3) product_register_bank[1].input() = pair_sum(2, clear);

    if (use_accum_sload) sload_register->input() = control_active(inputs, sload_index);
    const bool zero = use_zero_chainout && control_active(inputs, zero_chainout_index);

    sc_fxval s = product_register_bank[0].output(clear);
    if (mults >= 3) s = s + product_register_bank[1].output(clear);
    if (accumulator) {
      if (!accum_add) s = -s;
      // A load takes the new sum alone.
      if (!(use_accum_sload && sload_register->output(clear))) s = s + adder_register->output(clear);
    }
    adder_register->input() = s;

    if (use_shiftout) shiftout_register->input() = a_register_bank[mults - 1].output(clear);

    T3& result = chainout_register->input();
    if (chainout_adder) {
      if (zero)
        result = 0;
      else
        result = adder_register->output(clear) + sc_fxval(value_at<T3>(inputs, chainin_index));
    } else if (clear || zero) {
      result = 0;
    } else {
      result = adder_register->output(clear);
    }
    if (use_overflow) overflow_register->input() = result.overflow_flag();
  }

  // Product `first` plus or minus product first + 1 (when it exists), exact.
  sc_fxval pair_sum(std::size_t first, bool clear) const {
    sc_fxval p = a_register_bank[first].output(clear) * b_register_bank[first].output(clear);
    if (first + 1 < mults) {
      const sc_fxval q = a_register_bank[first + 1].output(clear) * b_register_bank[first + 1].output(clear);
      p = mult_add[first + 1] ? p + q : p - q;
    }
    return p;
  }

  // Configuration.
  std::size_t mults = 0;
  std::vector<bool> mult_add;
  bool shift_mode = false;
  bool use_shiftout = false;
  bool reg_shiftout = false;
  bool accumulator = false;
  bool accum_add = true;
  bool use_accum_sload = false;
  bool chainout_adder = false;
  bool use_chainout = false;
  bool use_overflow = false;
  bool use_zero_chainout = false;
  bool register_adder = false;
  bool register_data_inputs = false;
  bool register_multiplier = false;
  bool reg_chainout = false;
  bool use_aclr = false;
  bool use_ena = false;
  sc_q_mode quantisation = sc_dt::SC_TRN;
  sc_o_mode overflow = sc_dt::SC_WRAP;

  // Port positions (-1: the port does not exist).
  std::vector<int> dataa_index;
  std::vector<int> datab_index;
  int chainin_index = -1;
  int zero_chainout_index = -1;
  int sload_index = -1;
  int ena_index = -1;
  int aclr_index = -1;
  int shiftout_output_index = -1;
  int overflow_output_index = -1;

  // Registers.
  std::vector<DelayLine<T1>> a_register_bank;
  std::vector<DelayLine<T2>> b_register_bank;
  std::unique_ptr<DelayLine<bool>> sload_register;
  // Line k: product 2k plus or minus product 2k + 1.
  std::vector<DelayLine<sc_fxval>> product_register_bank;
  std::unique_ptr<DelayLine<sc_fxval>> adder_register;
  std::unique_ptr<DelayLine<T3>> chainout_register;
  std::unique_ptr<DelayLine<T1>> shiftout_register;
  std::unique_ptr<DelayLine<bool>> overflow_register;
};

} // namespace

// Reads the codes of extra ports 2, 1 and 0, then chooses by extra port 0
// first: all unsigned or all signed.
Model* MultiplyAddHelvaneIIIFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int result = setup.get_extra_port_type(2);
  const int b = setup.get_extra_port_type(1);
  const int a = setup.get_extra_port_type(0);
  std::array<int, 3> codes{a, b, result};
  return switch_types(codes, three_param_condition<same_three_types, construct_three_param_model<MultiplyAddHelvaneIII>>());
}
