// The arithmetic library's DSP-block models per cycle, each against a bare
// loop in the same program that computes the same exact products, sums and
// accumulator on sc_fxval once per cycle (the models evaluate their datapath
// in both outputs and update); the ratio is the model's time over the bare
// loop's.

#include "blockdex_testing.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using blockdex::testing::ModelDriver;
using blockdex::testing::PlainParamMap;
using blockdex::testing::PortDesc;
using blockdex::testing::sfix;
using sc_dt::sc_fix;
using sc_dt::sc_fxval;

constexpr int kCycles = 1000000;
constexpr double kWithin = 4.0;

// An 18-bit signed operand of cycle c for port k.
double operand(int c, int k) { return static_cast<double>(static_cast<int>(((c + 7 * k) * 2246822519u) >> 14) - 131072); }

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs the model for kCycles cycles through outputs and update on the
// driver's own port values; `set` writes the inputs of cycle c.
template <typename Set>
double runModel(ModelDriver& driver, std::size_t inputs, std::size_t outputs, Set&& set, double& checksum) {
  std::vector<OSRL_Type*> in, out;
  for (std::size_t i = 0; i < inputs; ++i) in.push_back(driver.input(i));
  for (std::size_t i = 0; i < outputs; ++i) out.push_back(driver.output(i));
  Model& model = driver.model();
  const auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    set(in, c);
    checksum += model.outputs(in, out)[0]->toDouble();
    model.update(in);
  }
  return seconds(start);
}

template <typename ModelRun, typename BareRun>
void report(benchmark::State& state, ModelRun&& model, BareRun&& bare) {
  double checksum = 0, modelSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    modelSeconds += model(checksum);
    bareSeconds += bare(checksum);
  }
  benchmark::DoNotOptimize(checksum);
  const double cycles = static_cast<double>(state.iterations()) * kCycles;
  state.counters["model_cycles_per_second"] = cycles / modelSeconds;
  state.counters["bare_cycles_per_second"] = cycles / bareSeconds;
  state.counters["ratio"] = modelSeconds / bareSeconds;
  state.counters["within_4x"] = modelSeconds / bareSeconds <= kWithin ? 1 : 0;
}

// A block with eight 18-bit signed operand inputs and one control input
// (whether cycle c's control is on), for kCycles cycles.
double runFourMultipliers(const char* block, const PlainParamMap& params, const std::vector<PortDesc>& outputs,
                          const std::vector<PortDesc>& extras, bool (*control)(int), double& checksum) {
  std::vector<PortDesc> inputs(8, sfix(18, 18));
  inputs.push_back(blockdex::testing::control());
  ModelDriver driver("PendricArithmetic", block, params, inputs, outputs, extras);
  return runModel(
      driver, inputs.size(), outputs.size(),
      [control](const std::vector<OSRL_Type*>& in, int c) {
        for (int k = 0; k < 8; ++k) static_cast<OSRL_Signed*>(in[std::size_t(k)])->value = operand(c, k);
        static_cast<OSRL_Unsigned*>(in[8])->value = control(c) ? 1 : 0;
      },
      checksum);
}

// The bare loops' eight operands of a cycle and their registers of two
// stages: [front] is read, [back] written.
struct OperandRegisters {
  OperandRegisters() {
    operands.fill(sc_fix(18, 18));
    for (auto& r : registers) r.fill(sc_fix(18, 18));
  }
  void present(int c) {
    for (int k = 0; k < 8; ++k) operands[std::size_t(k)] = operand(c, k);
  }
  void clock(std::size_t back) {
    for (std::size_t k = 0; k < 8; ++k) registers[k][back] = operands[k];
  }
  std::array<sc_fix, 8> operands;
  std::array<std::array<sc_fix, 2>, 8> registers;
};

// ---------------------------------------------- variable-precision DSP block

// Normal mode, four 18 x 18 signed multipliers with A and B inputs each,
// registered inputs and output, accumulating except every 100th cycle.
PlainParamMap variablePrecisionParams() {
  PlainParamMap params("bench/dsp");
  for (const char* name :
       {"in_25x18_complex_mode", "in_18x18plus36_mode", "ena0_used", "ena1_used", "ena2_used", "C_inputs_exist",
        "coef_sel_inputs_exist", "systolic_regs_used", "input_scan_used", "input_scan_delay_regs_used",
        "input_scan_delay_ay_reg_used", "coef_rom_used", "preadder_used", "square_mode_used", "chainout_input_used",
        "chainout_output_used", "double_accum_used", "negate_available", "rounding_constant_used",
        "mult1_adder_available", "mult3_adder_available"})
    params.text(name, "0");
  for (const char* name : {"clock_ena_inputs", "async_clear_inputs", "reg_joint_A_B_input", "reg_complex_A",
                           "reg_complex_B", "reg_mult1_op_control", "reg_mult3_op_control", "reg_accum_control",
                           "reg_negate_control"})
    params.text(name, "off");
  for (const char* name : {"A_inputs_reg_ena", "B_inputs_reg_ena", "A_B_input_reg_ena", "A_complex_inputs_reg_ena",
                           "B_complex_inputs_reg_ena", "output_reg_ena", "control_regs_ena"})
    params.text(name, "ENABLE 0");
  params.text("device_family", "Ostra 3")
      .text("number_of_mults", "4")
      .text("reg_inputs_A", "on")
      .text("reg_inputs_B", "on")
      .text("reg_output", "on")
      .text("A_inputs_exist", "1")
      .text("B_inputs_exist", "1")
      .text("accum_used", "1")
      .text("preadder_direction", "ADD")
      .text("mult1_direction", "ADD")
      .text("mult3_direction", "ADD")
      .text("mult_add_operation", "ADD")
      .number("constant_value", 0)
      .number("bwr_out_full_eval", 0);
  return params;
}

bool accumulating(int c) { return c % 100 != 0; }

void BM_VariablePrecisionDSPBlock(benchmark::State& state) {
  report(
      state,
      [](double& checksum) {
        return runFourMultipliers("VariablePrecisionDSPBlock", variablePrecisionParams(), {sfix(64, 64)},
                                  {sfix(18, 18), sfix(18, 18), sfix(18, 18), sfix(64, 64), sfix(19, 19), sfix(8, 8),
                                   sfix(64, 64)},
                                  accumulating, checksum);
      },
      [](double& checksum) {
        OperandRegisters a;
        std::array<sc_fxval, 2> output{sc_fxval(0), sc_fxval(0)};
        sc_fix out(64, 64);
        const auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          a.present(c);
          const std::size_t front = std::size_t(c % 2), back = 1 - front;
          out = output[front];
          checksum += out.to_double();
          sc_fxval sum = a.registers[0][front] * a.registers[1][front];
          for (std::size_t k = 2; k < 8; k += 2) sum = sum + a.registers[k][front] * a.registers[k + 1][front];
          output[back] = accumulating(c) ? sum + output[front] : sum;
          a.clock(back);
        }
        return seconds(start);
      });
}
BENCHMARK(BM_VariablePrecisionDSPBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

// ------------------------------------------------- multiply-add DSP block

// Four 18 x 18 signed multipliers and every register: data inputs,
// multipliers, adder (accumulating, loaded every 100th cycle), result
// (rounded and saturated into 48 bits, with the overflow flag) and
// shift-out.
PlainParamMap multiplyAddParams() {
  PlainParamMap params("bench/madd");
  for (const char* name : {"shift_mode", "chainout_adder", "use_aclr", "use_ena", "use_zero_chainout"})
    params.text(name, "off");
  for (const char* name : {"use_shiftout", "reg_shiftout", "accumulator", "use_accum_sload", "use_chainout",
                           "use_overflow", "register_adder", "register_data_inputs", "register_multiplier",
                           "reg_chainout"})
    params.text(name, "on");
  params.text("multipliers", "4")
      .text("accum_direction", "ADD")
      .text("output_round_type", "Nearest Integer")
      .text("output_rounding", "1")
      .text("output_saturate_type", "Asymmetric")
      .text("output_saturation", "1")
      .text("okForChainoutCalc", "1")
      .text("mult1_direction", "ADD")
      .text("mult3_direction", "ADD");
  return params;
}

bool loading(int c) { return c % 100 == 0; }

void BM_MultiplyAddHelvaneIII(benchmark::State& state) {
  report(
      state,
      [](double& checksum) {
        return runFourMultipliers("MultiplyAddHelvaneIII", multiplyAddParams(),
                                  {sfix(48, 48), sfix(18, 18), blockdex::testing::control()},
                                  {sfix(18, 18), sfix(18, 18), sfix(48, 48)}, loading, checksum);
      },
      [](double& checksum) {
        OperandRegisters a;
        std::array<std::array<sc_fxval, 2>, 2> pairs{{{sc_fxval(0), sc_fxval(0)}, {sc_fxval(0), sc_fxval(0)}}};
        std::array<sc_fxval, 2> adder{sc_fxval(0), sc_fxval(0)};
        const sc_fix format(48, 48, sc_dt::SC_RND, sc_dt::SC_SAT, 0);
        std::array<sc_fix, 2> result{format, format};
        std::array<bool, 2> overflow{false, false};
        std::array<sc_fix, 2> shiftout{sc_fix(18, 18), sc_fix(18, 18)};
        // The load control passes the data and multiplier registers.
        std::array<bool, 3> load{false, false, false};
        sc_fix out(48, 48), shifted(18, 18);
        double flagged = 0;
        const auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          a.present(c);
          const std::size_t front = std::size_t(c % 2), back = 1 - front;
          load[std::size_t(c % 3)] = loading(c);
          out = result[front];
          shifted = shiftout[front];
          flagged += overflow[front] ? 1 : 0;
          checksum += out.to_double();
          for (std::size_t p = 0; p < 2; ++p)
            pairs[p][back] = sc_fxval(a.registers[4 * p][front] * a.registers[4 * p + 1][front]) +
                             a.registers[4 * p + 2][front] * a.registers[4 * p + 3][front];
          sc_fxval s = pairs[0][front] + pairs[1][front];
          if (!load[std::size_t((c + 1) % 3)]) s = s + adder[front];
          adder[back] = s;
          result[back] = adder[front];
          overflow[back] = result[back].overflow_flag();
          shiftout[back] = a.registers[6][front];
          a.clock(back);
        }
        checksum += flagged + shifted.to_double();
        return seconds(start);
      });
}
BENCHMARK(BM_MultiplyAddHelvaneIII)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
