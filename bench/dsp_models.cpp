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

sc_fix& valueOf(OSRL_Type* port) { return static_cast<OSRL_Signed*>(port)->value; }
sc_dt::sc_ufix& controlOf(OSRL_Type* port) { return static_cast<OSRL_Unsigned*>(port)->value; }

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

void BM_VariablePrecisionDSPBlock(benchmark::State& state) {
  report(
      state,
      [](double& checksum) {
        std::vector<PortDesc> inputs(8, sfix(18, 18));
        inputs.push_back(blockdex::testing::control());
        ModelDriver driver("PendricArithmetic", "VariablePrecisionDSPBlock", variablePrecisionParams(), inputs,
                           {sfix(64, 64)},
                           {sfix(18, 18), sfix(18, 18), sfix(18, 18), sfix(64, 64), sfix(19, 19), sfix(8, 8),
                            sfix(64, 64)});
        return runModel(
            driver, inputs.size(), 1,
            [](const std::vector<OSRL_Type*>& in, int c) {
              for (int k = 0; k < 8; ++k) valueOf(in[std::size_t(k)]) = operand(c, k);
              controlOf(in[8]) = c % 100 != 0 ? 1 : 0;
            },
            checksum);
      },
      [](double& checksum) {
        std::array<sc_fix, 8> operands;
        operands.fill(sc_fix(18, 18));
        // Two stages per register: [front] is read, [back] written.
        std::array<std::array<sc_fix, 2>, 8> registers;
        for (auto& r : registers) r.fill(sc_fix(18, 18));
        std::array<sc_fxval, 2> output{sc_fxval(0), sc_fxval(0)};
        sc_fix out(64, 64);
        const auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          for (int k = 0; k < 8; ++k) operands[std::size_t(k)] = operand(c, k);
          const bool accumulate = c % 100 != 0;
          const std::size_t front = std::size_t(c % 2), back = 1 - front;
          out = output[front];
          checksum += out.to_double();
          sc_fxval sum = registers[0][front] * registers[1][front];
          for (std::size_t k = 2; k < 8; k += 2) sum = sum + registers[k][front] * registers[k + 1][front];
          output[back] = accumulate ? sum + output[front] : sum;
          for (std::size_t k = 0; k < 8; ++k) registers[k][back] = operands[k];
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

void BM_MultiplyAddHelvaneIII(benchmark::State& state) {
  report(
      state,
      [](double& checksum) {
        std::vector<PortDesc> inputs(8, sfix(18, 18));
        inputs.push_back(blockdex::testing::control());
        ModelDriver driver("PendricArithmetic", "MultiplyAddHelvaneIII", multiplyAddParams(), inputs,
                           {sfix(48, 48), sfix(18, 18), blockdex::testing::control()},
                           {sfix(18, 18), sfix(18, 18), sfix(48, 48)});
        return runModel(
            driver, inputs.size(), 3,
            [](const std::vector<OSRL_Type*>& in, int c) {
              for (int k = 0; k < 8; ++k) valueOf(in[std::size_t(k)]) = operand(c, k);
              controlOf(in[8]) = c % 100 == 0 ? 1 : 0;
            },
            checksum);
      },
      [](double& checksum) {
        std::array<sc_fix, 8> operands;
        operands.fill(sc_fix(18, 18));
        std::array<std::array<sc_fix, 2>, 8> registers;
        for (auto& r : registers) r.fill(sc_fix(18, 18));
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
          for (int k = 0; k < 8; ++k) operands[std::size_t(k)] = operand(c, k);
          const std::size_t front = std::size_t(c % 2), back = 1 - front;
          load[std::size_t(c % 3)] = c % 100 == 0;
          out = result[front];
          shifted = shiftout[front];
          flagged += overflow[front] ? 1 : 0;
          checksum += out.to_double();
          for (std::size_t p = 0; p < 2; ++p)
            pairs[p][back] = sc_fxval(registers[4 * p][front] * registers[4 * p + 1][front]) +
                             registers[4 * p + 2][front] * registers[4 * p + 3][front];
          sc_fxval s = pairs[0][front] + pairs[1][front];
          if (!load[std::size_t((c + 1) % 3)]) s = s + adder[front];
          adder[back] = s;
          result[back] = adder[front];
          overflow[back] = result[back].overflow_flag();
          shiftout[back] = registers[6][front];
          for (std::size_t k = 0; k < 8; ++k) registers[k][back] = operands[k];
        }
        checksum += flagged + shifted.to_double();
        return seconds(start);
      });
}
BENCHMARK(BM_MultiplyAddHelvaneIII)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
