// VariablePrecisionDSPBlock: the variable-precision hard DSP block, in one of
// three modes:
//   complex ("in_25x18_complex_mode" on): the product of two complex
//     operands, real and imaginary part each cut to extra port 3's format;
//   18x18 plus 36 ("in_18x18plus36_mode" on): A x B + C, then the output
//     stage;
//   normal: the sum of 1 to 4 products ("number_of_mults"), then the output
//     stage. Multiplier i multiplies x_i and y_i, taken from its A, B and C
//     inputs, a pre-adder of A and B ("preadder_used", "preadder_direction"),
//     a square mode, or a bank of 8 coefficients ("coef_rom_used",
//     "mult<i>_coeffs") addressed by a selector input; products 1 and 3 are
//     added or subtracted (m_1 - m_0, m_3 - m_2) by a fixed or a variable
//     direction; an input scan chain passes the A operands from multiplier to
//     multiplier.
// The output stage negates the sum (fixed, or by a control input), adds the
// accumulator's feedback (single or double accumulation, by a control input)
// or else a rounding constant, adds the chain input quantised into extra port
// 6's format, and keeps the result exactly in the output register; the
// result is quantised only by the output ports.
//
// Every register is a pipeline-form delay line of depth 0 or 1 with one of
// three clock enables (chosen by an "ENABLE n" selector per register group)
// and one of two asynchronous clears: aclr0 for the input-side registers,
// aclr1 for the pipeline and output-side ones. A clear reads a register with
// a stage as its reset value at once and resets it at the update.
//
// Extra ports: 0 the A type, 1 the B type, 2 the C and coefficient type, 3
// the complex outputs' type, 4 the pre-adder's type (with the pre-adder), 5
// unused, 6 the chain-in type. Text flags are off exactly when they read "0".
// A violated limit raises "Internal error: " and its condition.

#include "delay_line.h"
#include "dsp_block_texts.h"
#include "factories.h"
#include "type_switch.h"

#include "mex.h"

#include <array>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

using namespace arithmetic;

// Length of every coefficient bank and the upper bound of a selector value, which therefore has to
// lie in 0 to 7 when coefficient() looks it up.
constexpr std::size_t number_of_coeffs = 8;
// Matches the three texts enable_selector accepts, so the codes 0 to 2 are exactly the valid
// indexes into Enables and ena_used.
constexpr int number_of_enables = 3;

// The clear that governs a register.
enum class ClearLine { aclr0, aclr1 };

// The state of both clears in one cycle. outputs and update each derive it once from the inputs
// and pass it down, so every register read or clocked in that call sees the same clears. Both stay
// false when the block has no clear inputs.
struct Clears {
  bool aclr0 = false;
  bool aclr1 = false;
  bool of(ClearLine line) const { return line == ClearLine::aclr0 ? aclr0 : aclr1; }
};

using Enables = std::array<bool, number_of_enables>;

// A register of the block: a pipeline-form delay line with the enable bit its
// selector picks and the clear that governs it.
template <typename V>
class Register {
public:
  // The reset value also fixes the format of a fixed-point register: each stage starts as a copy
  // of it, so a register of type T keeps values in the format of the extra port its reset came
  // from.
  Register(int depth, const V& reset, int enable, ClearLine clear)
      : line_(depth, reset), enable_(enable), clear_(clear) {}

  // The stage in front of the clocked ones. The evaluation writes it before it calls read in the
  // same pass, because a register of depth 0 hands this value straight on; reversing the two would
  // give such a register the value of the previous pass.
  V& input() { return line_.input(); }

  // The reset value while the register's clear is active and the line has a
  // stage; otherwise the oldest stage.
  const V& read(const Clears& clears) const { return line_.output(clears.of(clear_) && line_.depth() > 0); }

  // Clocks this line alone. The evaluation has already copied every value to its input stage, so
  // registers that feed each other can be advanced in any order without one picking up a value its
  // neighbour has just shifted.
  void advance(const Enables& enables, const Clears& clears) {
    // The at() call throws for a selector outside 0 to 2 instead of reading past the array.
    line_.advance(enables.at(static_cast<std::size_t>(enable_)), clears.of(clear_));
  }

  int depth() const { return line_.depth(); }

private:
  DelayLine<V> line_;
  // Index into Enables, 0 to 2.
  int enable_;
  ClearLine clear_;
};

template <typename V>
using RegisterPtr = std::unique_ptr<Register<V>>;

// The value type is deduced from the reset argument: true or false makes a bool register,
// sc_fxval(0) an exact one, and an extra-port value a register in that port's format.
template <typename V>
RegisterPtr<V> make_register(bool on, const V& reset, int enable, ClearLine clear) {
  // A register that is switched off still exists, with depth 0. Callers can write, read and
  // advance it without testing the setting; it just adds no delay.
  return std::make_unique<Register<V>>(on ? 1 : 0, reset, enable, clear);
}

template <typename V>
void advance_all(std::vector<Register<V>>& bank, const Enables& enables, const Clears& clears) {
  for (Register<V>& line : bank) line.advance(enables, clears);
}

// For registers that are created only under some settings and are otherwise null, such as the
// scan-out and direction registers.
template <typename V>
void advance_if(const RegisterPtr<V>& line, const Enables& enables, const Clears& clears) {
  if (line) line->advance(enables, clears);
}

// The model of the whole block for one fixed-point type. start configures it; after that each
// cycle consists of outputs, which computes and shows the results, followed by update with the
// same inputs, which clocks the registers. The type pointers refer to values the framework owns,
// while the registers belong to the model.
template <typename T1, typename T2, typename T3, typename T4>
class VariablePrecisionDSPBlock : public Model {
  // One type serves all four extra ports, so the remaining code uses T alone and the banks for A,
  // B, C and the selectors can share one register type.
  static_assert(std::is_same_v<T1, T2> && std::is_same_v<T1, T3> && std::is_same_v<T1, T4>);
  using T = T1;

public:
  VariablePrecisionDSPBlock() = default;
  // Declaring the move assignment deletes the copy operations, which suits the uniquely owned
  // registers; start needs it to take over the freshly configured model.
  VariablePrecisionDSPBlock& operator=(VariablePrecisionDSPBlock&&) = default;

  // Configures a fresh model, which then replaces this one whole: a second
  // start keeps nothing of the first (name, settings, banks, ports,
  // registers), and a start that fails changes nothing.
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    // The order of the steps matters. read_parameters sets the type pointers and flags,
    // load_coefficients needs the C type, assign_port_indices needs the flags for existing inputs
    // and variable directions, and build_registers copies the zeroed type values as reset values.
    VariablePrecisionDSPBlock fresh;
    fresh.block_name = params.get_block_name();
    fresh.read_parameters(params, extra);
    if (fresh.coef_rom_used) fresh.load_coefficients(params);
    fresh.assign_port_indices();
    fresh.build_registers();
    *this = std::move(fresh);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    // Before a successful start the registers are null, so this check has to come before the first
    // use of any of them.
    started();
    const Clears clears = clears_of(inputs);
    // Fills the input stages and forms the products. In complex mode this already includes the
    // output registers' input stages, which is why that branch has only to read them.
    evaluate(inputs, clears);
    if (in_complex_mode) {
      value_at<T>(outputs, 0) = re_output_register->read(clears);
      value_at<T>(outputs, 1) = im_output_register->read(clears);
      return outputs;
    }
    // Runs here and not in update, since the accumulator's feedback must enter the sum once per
    // cycle. It uses the mult_sum that evaluate has just stored.
    evaluate_output_stage(inputs, clears);
    const sc_fxval& result = output_register->read(clears);
    // The exact result is cut to a format only by these assignments. Output 0 and the chain output
    // each apply their own format to the same exact value, so they can differ when their formats
    // do.
    value_at<T>(outputs, 0) = result;
    if (chainout_output_used) value_at<T>(outputs, chainout_output) = result;
    if (use_scanout_output) {
      // The scan output shows the last multiplier's A register, or the additional scan-out
      // register behind it where build_registers made one. In the second case it lags by one more
      // update.
      const Register<T>& scan = scanout_register ? *scanout_register : element_at(a_register_bank, static_cast<int>(number_of_mults) - 1);
      value_at<T>(outputs, scanout_output) = scan.read(clears);
    }
    return outputs;
  }

  // Loads the operand-side input stages again from these inputs (the output
  // stage keeps what outputs wrote) and clocks every register. The limits
  // are checked before any register moves.
  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const Clears clears = clears_of(inputs);
    // The operand lines are refilled, but the output stage is not: outside complex mode outputs
    // must have run with these inputs first, or output_register would clock in the sum of an
    // earlier call. Repeating the evaluation does no harm, because no register has moved since.
    evaluate(inputs, clears);
    // An enable without an input stays true, so registers that select it are clocked at every
    // update.
    Enables enables{true, true, true};
    if (clock_ena_inputs)
      for (std::size_t n = 0; n < enables.size(); ++n)
        if (ena_used[n]) enables[n] = control_active(inputs, ports_enable[n]);

    // In complex mode only these six registers exist; the return keeps the code below from
    // dereferencing the null pointers of the other modes.
    if (in_complex_mode) {
      a_re_register->advance(enables, clears);
      a_im_register->advance(enables, clears);
      b_re_register->advance(enables, clears);
      b_im_register->advance(enables, clears);
      re_output_register->advance(enables, clears);
      im_output_register->advance(enables, clears);
      return;
    }
    if (!in_18x18plus36_mode) {
      // The C and selector registers are built with the enable of the A registers, so the A and B
      // groups have to select the same enable for the operands of one multiplier to stay in step.
      if (c_inputs_exist || coef_sel_inputs_exist) require(inputs_a_enable == inputs_b_enable, "inputs_a_enable == inputs_b_enable");
      // This compares the states of the two enables in this cycle, not the selectors. Selectors 0
      // and 1 pass while both enables are active or both inactive, and raise the error in a cycle
      // where they differ.
      if (scanout_register)
        require(enables.at(static_cast<std::size_t>(inputs_a_enable)) == enables.at(static_cast<std::size_t>(inputs_b_enable)),
                "enables.at(inputs_a_enable) == enables.at(inputs_b_enable)");
    }
    if (in_18x18plus36_mode) {
      a_register->advance(enables, clears);
      b_register->advance(enables, clears);
      c_register->advance(enables, clears);
      a_pipeline_register->advance(enables, clears);
      b_pipeline_register->advance(enables, clears);
      c_pipeline_register->advance(enables, clears);
    } else {
      advance_all(a_register_bank, enables, clears);
      advance_all(a_pipeline_register_bank, enables, clears);
      advance_all(b_register_bank, enables, clears);
      advance_all(b_pipeline_register_bank, enables, clears);
      advance_all(c_register_bank, enables, clears);
      advance_all(c_pipeline_register_bank, enables, clears);
      advance_all(coef_sel_register_bank, enables, clears);
      advance_all(coef_sel_pipeline_register_bank, enables, clears);
      advance_if(scanout_register, enables, clears);
      advance_if(mult1_direction_register, enables, clears);
      advance_if(mult1_direction_pipeline_register, enables, clears);
      advance_if(mult3_direction_register, enables, clears);
      // These two, like the output-stage registers below, exist whether or not their setting is
      // on, so they need no null test; with depth 0 they merely pass values through.
      systolic_x_register->advance(enables, clears);
      systolic_y_register->advance(enables, clears);
    }
    chainin_register->advance(enables, clears);
    accum_register->advance(enables, clears);
    accum_pipeline_register->advance(enables, clears);
    no_accum_register->advance(enables, clears);
    no_accum_pipeline_register->advance(enables, clears);
    negate_register->advance(enables, clears);
    negate_pipeline_register->advance(enables, clears);
    output_register->advance(enables, clears);
    double_accum_register->advance(enables, clears);
  }

private:
  // A_type_value serves as the mark of a completed start: it is set on the local model in start
  // and reaches this object only with the final move, so a first start that fails leaves it null.
  void started() const { require(A_type_value != nullptr, "the model is started"); }

  static bool text_flag(const ParamMap& params, const char* name) { return params.get_string(name) != param_off; }

  static int enable_selector(const ParamMap& params, const char* name) {
    return option_code({{"ENABLE 0", 0}, {"ENABLE 1", 1}, {"ENABLE 2", 2}}, params.get_string(name));
  }

  void warn(const std::string& text) const {
    const std::string message = "VariablePrecisionDSPBlock " + block_name + " : " + text;
    mexWarnMsgTxt(message.c_str());
  }

  // ------------------------------------------------------------ start

  void read_parameters(const ParamMap& params, const std::vector<OSRL_Type*>& extra) {
    device_family = params.get_string("device_family");
    in_complex_mode = text_flag(params, "in_25x18_complex_mode");
    // The complex mode wins over the 18x18 plus 36 mode.
    in_18x18plus36_mode = text_flag(params, "in_18x18plus36_mode");
    // The limit holds in every mode, the complex one included, although only the normal mode uses
    // the count. It also keeps the index into the four coefficient banks in range.
    const int mults = leading_integer(params.get_string("number_of_mults"));
    require(mults <= 4 && mults > 0, "mults <= 4 && mults > 0");
    number_of_mults = static_cast<std::size_t>(mults);

    clock_ena_inputs = params.get_bool("clock_ena_inputs");
    ena_used[0] = text_flag(params, "ena0_used");
    ena_used[1] = text_flag(params, "ena1_used");
    ena_used[2] = text_flag(params, "ena2_used");
    async_clear_inputs = params.get_bool("async_clear_inputs");

    reg_inputs_A = params.get_bool("reg_inputs_A");
    reg_inputs_B = params.get_bool("reg_inputs_B");
    reg_joint_A_B_input = params.get_bool("reg_joint_A_B_input");
    reg_complex_A = params.get_bool("reg_complex_A");
    reg_complex_B = params.get_bool("reg_complex_B");
    reg_output = params.get_bool("reg_output");
    reg_mult1_op_control = params.get_bool("reg_mult1_op_control");
    reg_mult3_op_control = params.get_bool("reg_mult3_op_control");
    reg_accum_control = params.get_bool("reg_accum_control");
    reg_negate_control = params.get_bool("reg_negate_control");

    inputs_a_enable = enable_selector(params, "A_inputs_reg_ena");
    inputs_b_enable = enable_selector(params, "B_inputs_reg_ena");
    a_b_input_enable = enable_selector(params, "A_B_input_reg_ena");
    a_complex_enable = enable_selector(params, "A_complex_inputs_reg_ena");
    b_complex_enable = enable_selector(params, "B_complex_inputs_reg_ena");
    output_enable = enable_selector(params, "output_reg_ena");
    control_enable = enable_selector(params, "control_regs_ena");

    // Only this family has the input and control pipeline registers.
    if (device_family == dorsa_10_family) {
      // For other families these flags keep their default false and the two selectors stay 0. The
      // pipeline registers are then built with depth 0, so the evaluation needs no case for the
      // family.
      input_pipeline_reg_used = text_flag(params, "input_pipeline_reg_used");
      addnsub1_pipeline_reg_used = text_flag(params, "addnsub1_pipeline_reg_used");
      accum_pipeline_reg_used = text_flag(params, "accum_pipeline_reg_used");
      negate_pipeline_reg_used = text_flag(params, "negate_pipeline_reg_used");
      data_pipe_enable = enable_selector(params, "input_pipeline_reg_ena");
      control_pipe_enable = enable_selector(params, "input_pipeline_reg_ena");
    }

    a_inputs_exist = text_flag(params, "A_inputs_exist");
    b_inputs_exist = text_flag(params, "B_inputs_exist");
    c_inputs_exist = text_flag(params, "C_inputs_exist");
    coef_sel_inputs_exist = text_flag(params, "coef_sel_inputs_exist");
    systolic_regs_used = text_flag(params, "systolic_regs_used");
    input_scan_used = text_flag(params, "input_scan_used");
    // Without the scan chain both port flags stay false, whatever the parameters hold, and no scan
    // output is numbered.
    if (input_scan_used) {
      use_scanin_input = params.get_bool("use_scanin_input");
      use_scanout_output = params.get_bool("use_scanout_output");
    }
    input_scan_delay_regs_used = text_flag(params, "input_scan_delay_regs_used");
    input_scan_delay_ay_reg_used = text_flag(params, "input_scan_delay_ay_reg_used");
    coef_rom_used = text_flag(params, "coef_rom_used");
    preadder_used = text_flag(params, "preadder_used");
    // Any text other than the add direction means subtraction; preadder_b_minus_a then decides the
    // order of the operands and has no effect on an addition.
    preadder_add = params.get_string("preadder_direction") == direction_add;
    preadder_b_minus_a = device_family == helvane_v_family;

    square_mode_used = text_flag(params, "square_mode_used");
    chainout_input_used = text_flag(params, "chainout_input_used");
    chainout_output_used = text_flag(params, "chainout_output_used");
    accum_used = text_flag(params, "accum_used");
    double_accum_used = text_flag(params, "double_accum_used");
    negate_available = text_flag(params, "negate_available");
    rounding_constant_used = text_flag(params, "rounding_constant_used");

    // A variable direction counts only if the adder is available. Otherwise no direction port is
    // numbered and no direction register is built, and the fixed direction in mult1_add applies.
    if (text_flag(params, "mult1_adder_available"))
      mult1_variable = params.get_string("mult1_direction") == direction_variable;
    if (text_flag(params, "mult3_adder_available"))
      mult3_variable = params.get_string("mult3_direction") == direction_variable;
    // True only for the add text, so every other text makes the fixed direction a subtraction.
    // With a variable direction evaluate_products replaces this value by the registered input.
    mult1_add = params.get_string("mult1_direction") == direction_add;
    mult3_add = params.get_string("mult3_direction") == direction_add;
    if (negate_available) negate_variable = params.get_string("mult_add_operation") == direction_variable;
    // Also true for the variable text, but evaluate_output_stage overrides it whenever
    // negate_variable is set.
    negate_fixed = params.get_string("mult_add_operation") != direction_add;

    A_type_value = &value_at<T>(extra, 0);
    B_type_value = &value_at<T>(extra, 1);
    C_type_value = &value_at<T>(extra, 2);
    Output_type_value = &value_at<T>(extra, 3);
    // Extra port 4 is touched only when there is a pre-adder; the null pointer otherwise makes the
    // check in fetch_operands fail instead of using a missing format.
    PreAdder_type_value = preadder_used ? &value_at<T>(extra, 4) : nullptr;
    T& unused = value_at<T>(extra, 5);
    ChainIn_type_value = &value_at<T>(extra, 6);
    *A_type_value = 0;
    *B_type_value = 0;
    *C_type_value = 0;
    *Output_type_value = 0;
    // The type values are set to 0 because copies of them become the registers' reset values and
    // the initial coefficients.
    if (PreAdder_type_value) *PreAdder_type_value = 0;
    unused = 0;
    *ChainIn_type_value = 0;

    int k = params.get_int("constant_value");
    // The constant is one bit of a 64-bit word, so only positions 0 to 63 are meaningful. Other
    // values, negative ones included, are replaced by 63 after a warning, which keeps the shift in
    // build_rounding_constant in range.
    if (k < 0 || k > 63) {
      warn("Received illegal value for rounding constant (" + std::to_string(k) + "), assigning " + std::to_string(63));
      k = 63;
    }
    const int f = params.get_int("bwr_out_full_eval");
    rounding_constant = build_rounding_constant(k, f);
  }

  // The 64-bit two's-complement word with only bit k set (2^k, or -2^63 for
  // bit 63), read with f fraction bits when 1 <= f <= 63, else as an integer.
  static sc_fxval build_rounding_constant(int k, int f) {
    // Exact arithmetic throughout. With k = 7 and f = 8 the word is 128 and the result 128 / 256 =
    // 0.5; with k = 63 and f = 63 it is -1. An f of 0 or of 64 and more leaves the word an
    // integer.
    sc_fxval word = sc_fxval(1) << k;
    if (k == 63) word = -word;
    if (f >= 1 && f <= 63) word = word >> f;
    return word;
  }

  void load_coefficients(const ParamMap& params) {
    // Coefficient banks belong to the normal mode. Asking for them in another mode ends the start
    // with an error, before any port is numbered or register built.
    require(!in_complex_mode, "! in_complex_mode");
    require(!in_18x18plus36_mode, "! in_18x18plus36_mode");
    *C_type_value = 0;
    for (std::size_t k = 0; k < number_of_mults; ++k) {
      // Each entry copies the zeroed C value and with it the C format. Entries for which no
      // coefficient is given therefore stay 0, and later assignments are cut to the right format.
      coefficient_banks[k] = std::vector<T>(number_of_coeffs, *C_type_value);
      convert_coefficients(coefficient_banks[k], params.get_vector("mult" + std::to_string(k) + "_coeffs"));
    }
  }

  // Each value is assigned to its entry (so cut to the coefficient type);
  // a count other than 8 and inexact values are warned about.
  void convert_coefficients(std::vector<T>& bank, const std::vector<double>& values) const {
    const std::size_t n = values.size();
    // With 3 values given, entries 3 to 7 keep their 0; with 10 given, the last two are never
    // looked at, not even for the count of inexact values. Both cases only warn.
    if (n != number_of_coeffs)
      warn("The model expects " + std::to_string(number_of_coeffs) + " parameters, but got " + std::to_string(n) + "." +
           (n > number_of_coeffs ? " Additional values will be ignored." : " Missing coefficients will be assigned 0."));
    std::size_t inexact = 0;
    for (std::size_t i = 0; i < n && i < number_of_coeffs; ++i) {
      bank[i] = values[i];
      // The comparison comes after the assignment, so it detects any change the format made. With
      // two fraction bits, 0.5 survives and 0.3 is counted.
      if (bank[i] != values[i]) ++inexact;
    }
    if (inexact > 0)
      warn(std::to_string(inexact) +
           " coefficient value(s) specified by the MATLAB expression cannot be expressed exactly in the chosen data "
           "type. Data values that cannot be exactly represented are truncated to fit the data type");
  }

  // Numbers the ports in a fixed order, giving a position only to those that exist; every input is
  // later read through these positions, so the order here must agree with the block's ports. Two
  // multipliers with A and B inputs, a variable first direction, accumulation, enable 0 and clears
  // give: A0 0, B0 1, A1 2, B1 3, direction 4, accumulate 5, enable 6, aclr0 7, aclr1 8.
  void assign_port_indices() {
    int next = 0;
    if (in_complex_mode) {
      // Inputs 0 to 3 are the real and imaginary parts of A and then of B, read by literal
      // position in evaluate_complex; enables and clears follow from 4.
      next = 4;
    } else {
      if (chainout_input_used) chainin_port = next++;
      if (in_18x18plus36_mode) {
        a_port = next++;
        b_port = next++;
        c_port = next++;
      } else {
        a_ports.assign(number_of_mults, -1);
        b_ports.assign(number_of_mults, -1);
        c_ports.assign(number_of_mults, -1);
        coef_sel_ports.assign(number_of_mults, -1);
        for (std::size_t i = 0; i < number_of_mults; ++i) {
          // Multiplier 0 has an A input in any case. The later ones have one only if the setting
          // says so; otherwise their position stays -1 and, with a scan chain, their A operand
          // comes from the multiplier before.
          if (i == 0 || a_inputs_exist) a_ports[i] = next++;
          if (b_inputs_exist) b_ports[i] = next++;
          if (c_inputs_exist) c_ports[i] = next++;
          if (coef_sel_inputs_exist) coef_sel_ports[i] = next++;
        }
        if (mult1_variable) mult1_direction_port = next++;
        if (mult3_variable) mult3_direction_port = next++;
      }
      if (accum_used) accum_port = next++;
      if (negate_variable) negate_port = next++;
    }
    if (clock_ena_inputs) {
      // Enables that are not in use keep -1. update tests ena_used before it reads a position, so
      // the -1 never serves as an index.
      ports_enable.assign(number_of_enables, -1);
      for (std::size_t n = 0; n < ports_enable.size(); ++n)
        if (ena_used[n]) ports_enable[n] = next++;
    }
    if (async_clear_inputs) {
      // aclr0 comes first, as clears_of expects. Appending relies on the vector being empty, which
      // holds because start numbers the ports of a fresh model.
      ports_aclr.push_back(next++);
      ports_aclr.push_back(next++);
    }
    if (!in_complex_mode) {
      if (use_scanout_output) scanout_output = 1;
      // Output 0 is the result. The scan output, if present, takes position 1 and moves the chain
      // output to 2.
      if (chainout_output_used) chainout_output = use_scanout_output ? 2 : 1;
    }
  }

  // The extra-port values are 0 already (read_parameters).
  void build_registers() {
    const T& a = *A_type_value;
    const T& b = *B_type_value;
    const T& c = *C_type_value;
    const ClearLine aclr0 = ClearLine::aclr0, aclr1 = ClearLine::aclr1;
    if (in_complex_mode) {
      a_re_register = make_register(reg_complex_A, a, a_complex_enable, aclr0);
      a_im_register = make_register(reg_complex_A, a, a_complex_enable, aclr0);
      b_re_register = make_register(reg_complex_B, b, b_complex_enable, aclr0);
      b_im_register = make_register(reg_complex_B, b, b_complex_enable, aclr0);
      re_output_register = make_register(reg_output, *Output_type_value, output_enable, aclr1);
      im_output_register = make_register(reg_output, *Output_type_value, output_enable, aclr1);
      // The complex mode has no output stage and no banks; their pointers remain null, and
      // evaluate, outputs and update branch off before they would use them.
      return;
    }
    // One setting switches the pipeline stage of all operand lines together, so A, B, C and the
    // selectors are delayed by the same number of updates.
    const bool pipe = input_pipeline_reg_used;
    if (in_18x18plus36_mode) {
      a_register = make_register(reg_inputs_A, a, inputs_a_enable, aclr0);
      a_pipeline_register = make_register(pipe, a, data_pipe_enable, aclr1);
      b_register = make_register(reg_inputs_B, b, inputs_b_enable, aclr0);
      b_pipeline_register = make_register(pipe, b, data_pipe_enable, aclr1);
      // The C operand of this mode follows the joint A and B register setting and its own enable
      // selector, so its delay can differ from those of A and B.
      c_register = make_register(reg_joint_A_B_input, c, a_b_input_enable, aclr0);
      c_pipeline_register = make_register(pipe, c, data_pipe_enable, aclr1);
    } else {
      const std::size_t n = number_of_mults;
      // Banks are filled below by emplace_back; reserving all n places first means that no
      // register is moved to new storage meanwhile.
      for (auto* bank : {&a_register_bank, &a_pipeline_register_bank, &b_register_bank, &b_pipeline_register_bank,
                         &c_register_bank, &c_pipeline_register_bank, &coef_sel_register_bank,
                         &coef_sel_pipeline_register_bank})
        bank->reserve(n);
      // The selector lines: the default fixed-point type of 32 bits.
      const T selector(32, 32, sc_dt::SC_TRN, sc_dt::SC_WRAP);
      const int a_bank_delay = reg_inputs_A ? 1 : 0, b_bank_delay = reg_inputs_B ? 1 : 0;
      for (std::size_t i = 0; i < n; ++i) {
        // The depth is 0 or 1 from the register setting plus the scan delay, so an A line can hold
        // two stages.
        a_register_bank.emplace_back((reg_inputs_A ? 1 : 0) + scan_delay(i), a, inputs_a_enable, aclr0);
        a_pipeline_register_bank.emplace_back(pipe ? 1 : 0, a, data_pipe_enable, aclr1);
        if (b_inputs_exist) {
          b_register_bank.emplace_back(b_bank_delay, b, inputs_b_enable, aclr0);
          b_pipeline_register_bank.emplace_back(pipe ? 1 : 0, b, data_pipe_enable, aclr1);
        }
        if (c_inputs_exist) {
          // C lines take the delay and enable of the A lines. If A and B delays differed, the
          // operands of one product would stem from different cycles.
          require(a_bank_delay == b_bank_delay, "a_bank_delay == b_bank_delay");
          require(!coef_sel_inputs_exist, "! coef_sel_inputs_exist");
          c_register_bank.emplace_back(a_bank_delay, c, inputs_a_enable, aclr0);
          c_pipeline_register_bank.emplace_back(pipe ? 1 : 0, c, data_pipe_enable, aclr1);
        }
        if (coef_sel_inputs_exist) {
          // Selectors also take their timing from the A lines. The condition on the B delay
          // applies only when there are B inputs.
          require(!b_inputs_exist || a_bank_delay == b_bank_delay, "! b_inputs_exist || a_bank_delay == b_bank_delay");
          require(!c_inputs_exist, "! c_inputs_exist");
          coef_sel_register_bank.emplace_back(a_bank_delay, selector, inputs_a_enable, aclr0);
          coef_sel_pipeline_register_bank.emplace_back(pipe ? 1 : 0, selector, data_pipe_enable, aclr1);
        }
      }
      // This register always has one stage. It is built for a chain with delay registers or for
      // three multipliers; in other cases it stays null, and outputs reads the last A line
      // directly.
      if (input_scan_used && (input_scan_delay_regs_used || n == 3))
        scanout_register = std::make_unique<Register<T>>(1, a, inputs_a_enable, aclr0);
      // Direction registers reset to true: add.
      if (mult1_variable) {
        mult1_direction_register = make_register(reg_mult1_op_control, true, control_enable, aclr0);
        mult1_direction_pipeline_register = make_register(addnsub1_pipeline_reg_used, true, control_pipe_enable, aclr1);
      }
      if (mult3_variable) mult3_direction_register = make_register(reg_mult3_op_control, true, control_enable, aclr0);
      // Cleared by aclr1 and clocked by the output enable, like the chain-in register below that
      // shares their setting, so the systolic delays move together with the output register.
      systolic_x_register = make_register(systolic_regs_used, sc_fxval(0), output_enable, aclr1);
      systolic_y_register = make_register(systolic_regs_used, sc_fxval(0), output_enable, aclr1);
    }
    chainin_register = make_register(systolic_regs_used, sc_fxval(0), output_enable, aclr1);
    // The accumulate request and its inverse run through separate registers that both reset to
    // false. A clear can thus represent a state that is neither, in which evaluate_output_stage
    // adds neither feedback nor rounding constant.
    accum_register = make_register(reg_accum_control, false, control_enable, aclr0);
    accum_pipeline_register = make_register(accum_pipeline_reg_used, false, control_pipe_enable, aclr1);
    no_accum_register = make_register(reg_accum_control, false, control_enable, aclr0);
    no_accum_pipeline_register = make_register(accum_pipeline_reg_used, false, control_pipe_enable, aclr1);
    negate_register = make_register(reg_negate_control, false, control_enable, aclr0);
    negate_pipeline_register = make_register(negate_pipeline_reg_used, false, control_pipe_enable, aclr1);
    // Holds an exact value rather than one in an output format, so the feedback that accumulation
    // takes from it loses no bits.
    output_register = make_register(reg_output, sc_fxval(0), output_enable, aclr1);
    double_accum_register = make_register(double_accum_used, sc_fxval(0), output_enable, aclr1);
  }

  // The scan chain's extra delay of A line i.
  int scan_delay(std::size_t i) const {
    return i >= 1 && input_scan_used && input_scan_delay_regs_used && (input_scan_delay_ay_reg_used || i == 2) ? 1 : 0;
  }

  // ------------------------------------------------------------ cycle

  Clears clears_of(const std::vector<OSRL_Type*>& inputs) const {
    Clears clears;
    if (async_clear_inputs) {
      clears.aclr0 = control_active(inputs, ports_aclr[0]);
      clears.aclr1 = control_active(inputs, ports_aclr[1]);
    }
    return clears;
  }

  // Shared by outputs and update. It writes input stages and mult_sum but clocks nothing, so
  // running it twice in a cycle with the same inputs gives the same state.
  void evaluate(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    if (in_complex_mode) {
      evaluate_complex(inputs, clears);
      return;
    }
    mult_sum = in_18x18plus36_mode ? evaluate_18x18plus36(inputs, clears) : evaluate_products(inputs, clears);
  }

  void evaluate_complex(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    // The inputs are stored before the reads below; with unregistered operands the reads return
    // these very values.
    a_re_register->input() = value_at<T>(inputs, 0);
    a_im_register->input() = value_at<T>(inputs, 1);
    b_re_register->input() = value_at<T>(inputs, 2);
    b_im_register->input() = value_at<T>(inputs, 3);
    const T& a_re = a_re_register->read(clears);
    const T& a_im = a_im_register->read(clears);
    const T& b_re = b_re_register->read(clears);
    const T& b_im = b_im_register->read(clears);
    // Both products are exact, so the output format acts once, on the finished difference or sum.
    // For (1 + 2i)(3 + 4i) this gives 3 - 8 = -5 and 4 + 6 = 10, if the format can hold them.
    re_output_register->input() = sc_fxval(a_re * b_re) - a_im * b_im;
    im_output_register->input() = sc_fxval(a_re * b_im) + a_im * b_re;
  }

  sc_fxval evaluate_18x18plus36(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    a_register->input() = value_at<T>(inputs, a_port);
    b_register->input() = value_at<T>(inputs, b_port);
    c_register->input() = value_at<T>(inputs, c_port);
    // Each pipeline register is fed from what its input register shows now, not from the port.
    // With both stages on, a port value needs two updates to reach the product; with both off it
    // gets there in the same call.
    a_pipeline_register->input() = a_register->read(clears);
    b_pipeline_register->input() = b_register->read(clears);
    c_pipeline_register->input() = c_register->read(clears);
    return sc_fxval(a_pipeline_register->read(clears) * b_pipeline_register->read(clears)) +
           c_pipeline_register->read(clears);
  }

  // The input registers, the scan chain and the input pipeline registers.
  void load_operand_registers(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    const std::size_t n = number_of_mults;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 0 || a_inputs_exist) a_register_bank[i].input() = value_at<T>(inputs, a_ports[i]);
      if (b_inputs_exist) b_register_bank[i].input() = value_at<T>(inputs, b_ports[i]);
      if (c_inputs_exist) c_register_bank[i].input() = value_at<T>(inputs, c_ports[i]);
      if (coef_sel_inputs_exist) coef_sel_register_bank[i].input() = value_at<sc_ufix>(inputs, coef_sel_ports[i]);
    }
    if (input_scan_used) {
      // Every A line needs at least one stage here. With depth 0 a sample would run through the
      // whole chain in one cycle instead of moving one multiplier per update.
      require(reg_inputs_A, "register_inputs_a");
      for (std::size_t i = 1; i < n; ++i) a_register_bank[i].input() = a_register_bank[i - 1].read(clears);
      if (scanout_register) scanout_register->input() = a_register_bank[n - 1].read(clears);
    }
    // A separate loop, since the pipeline stages may be filled only after the input lines have
    // their values; unregistered lines would otherwise pass on old ones.
    for (std::size_t i = 0; i < n; ++i) {
      a_pipeline_register_bank[i].input() = a_register_bank[i].read(clears);
      if (b_inputs_exist) b_pipeline_register_bank[i].input() = b_register_bank[i].read(clears);
      if (c_inputs_exist) c_pipeline_register_bank[i].input() = c_register_bank[i].read(clears);
      if (coef_sel_inputs_exist) coef_sel_pipeline_register_bank[i].input() = coef_sel_register_bank[i].read(clears);
    }
  }

  sc_fxval evaluate_products(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    load_operand_registers(inputs, clears);
    // The fixed direction is the default; with a variable one, the control input goes through its
    // own registers and may act some updates after it was applied.
    bool add1 = mult1_add;
    if (mult1_variable) {
      mult1_direction_register->input() = control_active(inputs, mult1_direction_port);
      mult1_direction_pipeline_register->input() = mult1_direction_register->read(clears);
      add1 = mult1_direction_pipeline_register->read(clears);
    }
    bool add3 = mult3_add;
    if (mult3_variable) {
      mult3_direction_register->input() = control_active(inputs, mult3_direction_port);
      // The third direction has a single register and no pipeline stage, unlike the first.
      add3 = mult3_direction_register->read(clears);
    }
    const std::size_t n = number_of_mults;
    const auto [x0, y0] = fetch_operands(0, clears);
    sc_fxval m0;
    // Only multiplier 0 gets these registers. With the setting on, its product is one clocked
    // update behind the others, so the sum combines operands of different cycles.
    if (systolic_regs_used) {
      systolic_x_register->input() = x0;
      systolic_y_register->input() = y0;
      m0 = systolic_x_register->read(clears) * systolic_y_register->read(clears);
    } else {
      m0 = x0 * y0;
    }
    sc_fxval sum = m0;
    if (n >= 2) {
      const auto [x1, y1] = fetch_operands(1, clears);
      const sc_fxval m1 = x1 * y1;
      // A subtraction takes the lower product from the higher one. With m0 = 6 and m1 = 10 the sum
      // is 16 when adding and 4 when subtracting.
      sum = add1 ? m0 + m1 : m1 - m0;
    }
    if (n >= 3) {
      const auto [x2, y2] = fetch_operands(2, clears);
      sc_fxval p23 = x2 * y2;
      // With three multipliers the third product enters the sum alone and add3 has no effect. With
      // four, the pair is combined first and then always added to the first pair.
      if (n == 4) {
        const auto [x3, y3] = fetch_operands(3, clears);
        const sc_fxval m3 = x3 * y3;
        p23 = add3 ? p23 + m3 : m3 - p23;
      }
      sum = sum + p23;
    }
    return sum;
  }

  // The operands x_i and y_i of multiplier i, exact.
  std::pair<sc_fxval, sc_fxval> fetch_operands(std::size_t i, const Clears& clears) const {
    // The bank is empty in the other modes, so this check also catches a call outside the normal
    // mode.
    require(i < a_pipeline_register_bank.size(), "mult_index < a_pipeline_register_bank.size()");
    const sc_fxval a(a_pipeline_register_bank[i].read(clears));
    if (preadder_used) {
      require(PreAdder_type_value != nullptr, "PreAdder_type_value != 0");
      const sc_fxval b = b_operand(i, clears);
      // A local value in the pre-adder's format. The sum or difference is formed exactly and cut
      // once on assignment, so the multiplier sees the limited pre-adder result.
      T p(*PreAdder_type_value);
      if (preadder_add)
        p = a + b;
      else if (preadder_b_minus_a)
        p = b - a;
      else
        p = a - b;
      const sc_fxval x(p);
      // The order of the tests sets the priority for the second factor behind the pre-adder: the
      // square first, then the coefficient bank, and last the C input, which must then exist.
      if (square_mode_used) return {x, x};
      if (coef_rom_used) return {x, coefficient(i, clears)};
      require(c_inputs_exist, "c_inputs_exist");
      require(i < c_pipeline_register_bank.size(), "mult_index < c_pipeline_register_bank.size()");
      return {x, sc_fxval(c_pipeline_register_bank[i].read(clears))};
    }
    // Without a pre-adder the coefficient takes the place of the B operand, so this path works
    // without B inputs.
    if (coef_rom_used) return {a, coefficient(i, clears)};
    return {a, b_operand(i, clears)};
  }

  sc_fxval b_operand(std::size_t i, const Clears& clears) const {
    require(b_inputs_exist, "b_inputs_exist");
    require(i < b_pipeline_register_bank.size(), "mult_index < b_pipeline_register_bank.size()");
    return sc_fxval(b_pipeline_register_bank[i].read(clears));
  }

  // The entry of bank i that multiplier i's selector picks.
  sc_fxval coefficient(std::size_t i, const Clears& clears) const {
    require(coef_sel_inputs_exist, "coef_sel_inputs_exist");
    require(i < coef_sel_pipeline_register_bank.size(), "mult_index < coef_sel_pipeline_register_bank.size()");
    T coef_sel(32, 32, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    coef_sel = coef_sel_pipeline_register_bank[i].read(clears);
    // Selector values from 8 up raise an error in the cycle in which they reach the multiplier,
    // which is later than the cycle of their input if the selector lines are registered.
    require(coef_sel.to_uint() < number_of_coeffs, "coef_sel.to_uint() < number_of_coeffs");
    return sc_fxval(coefficient_banks[i][coef_sel.to_uint()]);
  }

  // Negation, accumulation or the rounding constant, and the chain input:
  // the output registers' input stages, written only here.
  void evaluate_output_stage(const std::vector<OSRL_Type*>& inputs, const Clears& clears) {
    *Output_type_value = 0;
    *ChainIn_type_value = 0;
    // Carries the format of extra port 6 and the value 0, so the addition at the end changes
    // nothing when there is no chain input.
    T chain_in(*ChainIn_type_value);
    if (chainout_input_used) {
      // The register takes the chain value exactly; the format of port 6 acts on the value read
      // back from it.
      chainin_register->input() = sc_fxval(value_at<T>(inputs, chainin_port));
      chain_in = chainin_register->read(clears);
    }
    // These defaults describe a block without accumulation: no feedback, and the rounding constant
    // added in every cycle if it is used.
    bool accumulate = false, load = true;
    if (accum_used) {
      const bool v = control_active(inputs, accum_port);
      accum_register->input() = v;
      accum_pipeline_register->input() = accum_register->read(clears);
      accumulate = accum_pipeline_register->read(clears);
      // The inverse is registered on its own instead of being derived from accumulate, because
      // after a clear both have to read false.
      no_accum_register->input() = !v;
      no_accum_pipeline_register->input() = no_accum_register->read(clears);
      load = no_accum_pipeline_register->read(clears);
    }
    bool negate = negate_fixed;
    if (negate_variable) {
      negate_register->input() = control_active(inputs, negate_port);
      negate_pipeline_register->input() = negate_register->read(clears);
      negate = negate_pipeline_register->read(clears);
    }
    sc_fxval s = mult_sum;
    // Negation comes first and so affects only the products, not the feedback, the constant or the
    // chain input. A sum of 5 negated, with feedback 12 and chain input 3, gives -5 + 12 + 3 = 10.
    if (negate) s = -s;
    // Feedback and rounding constant exclude each other. The constant enters with the cycle that
    // loads a new sum and is not added again while that sum accumulates, so it counts once per
    // accumulation.
    if (accumulate)
      s = s + (double_accum_used ? double_accum_register->read(clears) : output_register->read(clears));
    else if (rounding_constant_used && load)
      s = s + rounding_constant;
    s = s + chain_in;
    output_register->input() = s;
    // Delays the output register's value by one more update, which interleaves two accumulations.
    // With a registered output and the sums 1, 2, 3, 4 accumulated from zero, the stage forms 1,
    // 2, 3 + 1 = 4 and 4 + 2 = 6: odd and even cycles add up separately.
    if (double_accum_used) double_accum_register->input() = output_register->read(clears);
  }

  // Settings.
  std::string block_name;
  std::string device_family;
  bool in_complex_mode = false;
  bool in_18x18plus36_mode = false;
  // 1 to 4 after read_parameters; the normal-mode banks that exist have this many entries.
  std::size_t number_of_mults = 0;
  bool clock_ena_inputs = false;
  std::array<bool, number_of_enables> ena_used{};
  bool async_clear_inputs = false;
  bool reg_inputs_A = false;
  bool reg_inputs_B = false;
  bool reg_joint_A_B_input = false;
  bool reg_complex_A = false;
  bool reg_complex_B = false;
  bool reg_output = false;
  bool reg_mult1_op_control = false;
  bool reg_mult3_op_control = false;
  bool reg_accum_control = false;
  bool reg_negate_control = false;
  // This and the following selectors hold 0 to 2 and are copied into the registers when they are
  // built, so a later change here would not affect existing registers.
  int inputs_a_enable = 0;
  int inputs_b_enable = 0;
  int a_b_input_enable = 0;
  int a_complex_enable = 0;
  int b_complex_enable = 0;
  int output_enable = 0;
  int control_enable = 0;
  int data_pipe_enable = 0;
  int control_pipe_enable = 0;
  bool input_pipeline_reg_used = false;
  bool addnsub1_pipeline_reg_used = false;
  bool accum_pipeline_reg_used = false;
  bool negate_pipeline_reg_used = false;
  bool a_inputs_exist = false;
  bool b_inputs_exist = false;
  bool c_inputs_exist = false;
  bool coef_sel_inputs_exist = false;
  bool systolic_regs_used = false;
  bool input_scan_used = false;
  // Read, but the scan input plays no part in the simulation.
  bool use_scanin_input = false;
  bool use_scanout_output = false;
  bool input_scan_delay_regs_used = false;
  bool input_scan_delay_ay_reg_used = false;
  bool coef_rom_used = false;
  bool preadder_used = false;
  bool preadder_add = false;
  bool preadder_b_minus_a = false;
  bool square_mode_used = false;
  bool chainout_input_used = false;
  bool chainout_output_used = false;
  bool accum_used = false;
  bool double_accum_used = false;
  bool negate_available = false;
  bool rounding_constant_used = false;
  bool mult1_variable = false;
  bool mult3_variable = false;
  bool mult1_add = false;
  bool mult3_add = false;
  bool negate_variable = false;
  bool negate_fixed = false;
  sc_fxval rounding_constant{0};
  // Four places for the largest number of multipliers. Banks beyond number_of_mults, and all of
  // them without coefficients, stay empty.
  std::array<std::vector<T>, 4> coefficient_banks;

  // The extra-port values (owned by the framework).
  T* A_type_value = nullptr;
  T* B_type_value = nullptr;
  T* C_type_value = nullptr;
  T* Output_type_value = nullptr;
  // Null without a pre-adder.
  T* PreAdder_type_value = nullptr;
  T* ChainIn_type_value = nullptr;

  // Port positions (-1: the port does not exist).
  int chainin_port = -1;
  // The four vectors are indexed by multiplier and sized only in normal mode.
  std::vector<int> a_ports;
  std::vector<int> b_ports;
  std::vector<int> c_ports;
  std::vector<int> coef_sel_ports;
  int a_port = -1;
  int b_port = -1;
  int c_port = -1;
  int mult1_direction_port = -1;
  int mult3_direction_port = -1;
  int accum_port = -1;
  int negate_port = -1;
  // Empty without enable inputs, otherwise one position per enable.
  std::vector<int> ports_enable;
  std::vector<int> ports_aclr;
  int scanout_output = -1;
  int chainout_output = -1;

  // The exact sum of this cycle's products.
  sc_fxval mult_sum{0};

  // Normal mode.
  std::vector<Register<T>> a_register_bank;
  std::vector<Register<T>> a_pipeline_register_bank;
  std::vector<Register<T>> b_register_bank;
  std::vector<Register<T>> b_pipeline_register_bank;
  std::vector<Register<T>> c_register_bank;
  std::vector<Register<T>> c_pipeline_register_bank;
  std::vector<Register<T>> coef_sel_register_bank;
  std::vector<Register<T>> coef_sel_pipeline_register_bank;
  // Null unless the scan chain needs a register behind its last line, so users must test it.
  RegisterPtr<T> scanout_register;
  // The direction registers are null for a fixed direction and are touched only behind the
  // matching variable flag or a null test.
  RegisterPtr<bool> mult1_direction_register;
  RegisterPtr<bool> mult1_direction_pipeline_register;
  RegisterPtr<bool> mult3_direction_register;
  RegisterPtr<sc_fxval> systolic_x_register;
  RegisterPtr<sc_fxval> systolic_y_register;
  // 18x18 plus 36 mode.
  RegisterPtr<T> a_register;
  RegisterPtr<T> a_pipeline_register;
  RegisterPtr<T> b_register;
  RegisterPtr<T> b_pipeline_register;
  RegisterPtr<T> c_register;
  RegisterPtr<T> c_pipeline_register;
  // The output stage of both.
  RegisterPtr<sc_fxval> chainin_register;
  RegisterPtr<bool> accum_register;
  RegisterPtr<bool> accum_pipeline_register;
  RegisterPtr<bool> no_accum_register;
  RegisterPtr<bool> no_accum_pipeline_register;
  RegisterPtr<bool> negate_register;
  RegisterPtr<bool> negate_pipeline_register;
  RegisterPtr<sc_fxval> output_register;
  RegisterPtr<sc_fxval> double_accum_register;
  // Complex mode.
  RegisterPtr<T> a_re_register;
  RegisterPtr<T> a_im_register;
  RegisterPtr<T> b_re_register;
  RegisterPtr<T> b_im_register;
  RegisterPtr<T> re_output_register;
  RegisterPtr<T> im_output_register;
};

} // namespace

// Reads the codes of extra ports 0 to 3, then chooses from port 0 up: all
// unsigned or all signed.
Model* VariablePrecisionDSPBlockFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 4> codes{};
  // The type choice rests on the extra ports and not on the inputs, whose number varies with the
  // mode and settings, while extra ports 0 to 3 are used in every mode.
  for (int port = 0; port < 4; ++port) codes[static_cast<std::size_t>(port)] = setup.get_extra_port_type(port);
  return switch_types(codes,
                      four_param_condition<same_four_types, construct_four_param_model<VariablePrecisionDSPBlock>>());
}
