// The arithmetic block library's models per cycle, each against a bare loop
// in the same program doing the same SystemC arithmetic and assignments on a
// ring of stages; the ratio is the model's time over the bare loop's.

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"

#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using blockdex::testing::PlainParamMap;
using sc_dt::sc_fix;
using sc_dt::sc_fxval;
using sc_dt::sc_ufix;

// Cycles per timed run of one side. The square root benchmark uses its own, smaller count.
constexpr int kCycles = 1000000;

// An 18-bit signed operand value of cycle c.
double operandOf(int c) { return static_cast<double>(static_cast<int>((c * 2654435761u) >> 14) - 131072); }

// bwl and bwr are the bits left and right of the binary point, so the default bwr of 0 makes an
// integer port.
Blockdex::PortInfo fixedPort(bool isSigned, int bwl, int bwr = 0) {
  Blockdex::PortInfo port;
  port.bwl = bwl;
  port.bwr = bwr;
  port.is_signed = isSigned;
  return port;
}

Blockdex::PortInfo controlPort() { return fixedPort(false, 1); }

// A model of the library made as the blockset makes it, with its port values.
class Bench {
public:
  Bench(const std::string& name, const PlainParamMap& params, std::vector<Blockdex::PortInfo> inputs,
        std::vector<Blockdex::PortInfo> outputs, std::vector<Blockdex::PortInfo> extras = {})
      : block_(("bench/" + name).c_str(), nullptr) {
    // The port lists are set first because the calls below that create the port values work from
    // the block.
    block_.inputs = std::move(inputs);
    block_.outputs = std::move(outputs);
    block_.extras = std::move(extras);
    set_dll_path(blockdex::testing::blockModuleDir().c_str());
    ModelFactory* factory = create_model_factory("PendricArithmetic", name);
    if (!factory) throw std::runtime_error("no model " + name);
    // create takes a non-const map, so the const parameters are copied, and start then sees
    // whatever create left in that copy.
    PlainParamMap map = params;
    model_.reset(factory->create(map, &block_));
    block_.add_input_port_types(in);
    block_.add_output_port_types(out);
    block_.add_extra_port_types(extra);
    // start comes last, once the output and extra values it is handed exist.
    model_->start(map, out, block_, extra);
  }
  ~Bench() {
    // The model goes first, while the port values it was started with still exist. Left to the
    // member destructors, it would be destroyed after them.
    model_.reset();
    block_.delete_input_port_types(in);
    block_.delete_output_port_types(out);
    block_.delete_extra_port_types(extra);
  }
  Model& model() { return *model_; }
  template <typename Kind>
  Kind& input(std::size_t i) {
    // The cast is unchecked: Kind must match the port's signedness, OSRL_Signed for signed ports
    // and OSRL_Unsigned for unsigned ones. The reference holds until the Bench is destroyed.
    return static_cast<Kind&>(*in[i]);
  }

  // Port values created through block_ in the constructor and deleted through it in the
  // destructor.
  std::vector<OSRL_Type*> in, out, extra;

private:
  Blockdex block_;
  std::unique_ptr<Model> model_;
};

// Runs a model for kCycles cycles through outputs and update; the inputs of
// cycle c are set by `set`.
template <typename Set>
double runModel(Bench& bench, Set&& set, long& checksum) {
  // The clock starts after the Bench is built, so library lookup and start are not counted.
  // Setting the inputs is counted, as it is in the bare loops.
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    set(c);
    // Outputs are taken before update, so cycle c shows the state left by cycle c - 1 plus
    // whatever passes through combinationally.
    const auto& values = bench.model().outputs(bench.in, bench.out);
    // Summing the outputs gives each cycle's result a use, so the work cannot be dropped as dead
    // code.
    checksum += static_cast<long>(values[0]->toDouble());
    bench.model().update(bench.in);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each callable does one full run, adds to the checksum and returns its own seconds. Inside this
// template, Model names the callable's type and hides the blockdex class.
template <typename Model, typename Bare>
void report(benchmark::State& state, Model&& model, Bare&& bare) {
  long checksum = 0;
  double modelSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    // The two sides alternate within an iteration, so slow drift in machine speed affects both.
    // The framework's own time covers both sides and their setup; the counters use only the
    // returned seconds.
    modelSeconds += model(checksum);
    bareSeconds += bare(checksum);
  }
  benchmark::DoNotOptimize(checksum);
  // Three iterations give 3,000,000 cycles per side.
  double cycles = static_cast<double>(state.iterations()) * kCycles;
  state.counters["model_cycles_per_second"] = cycles / modelSeconds;
  state.counters["bare_cycles_per_second"] = cycles / bareSeconds;
  state.counters["ratio"] = modelSeconds / bareSeconds;
  // Reported as 1 or 0 only; a ratio above 2 does not fail the run.
  state.counters["within_2x"] = modelSeconds / bareSeconds <= 2.0 ? 1 : 0;
}

// ------------------------------------------------------------- Multiplier

PlainParamMap multiplierParams() {
  PlainParamMap params;
  params.text("use_ena", "off").text("use_aclr", "off").text("FullResolution", "on").number("pipeline", 2);
  return params;
}

// 18 x 18 signed bits into 36 bits, depth 2.
void BM_Multiplier(benchmark::State& state) {
  report(
      state,
      [](long& checksum) {
        // Operands reach down to -131072, so the largest product is 2^34, which fits 36 signed
        // bits.
        Bench bench("Multiplier", multiplierParams(), {fixedPort(true, 18), fixedPort(true, 18)}, {fixedPort(true, 36)});
        auto& a = bench.input<OSRL_Signed>(0).value;
        auto& b = bench.input<OSRL_Signed>(1).value;
        return runModel(
            bench,
            [&](int c) {
              // operandOf(0) is -131072 and operandOf(1) is 30941. b follows the same sequence
              // seven cycles ahead.
              a = operandOf(c);
              b = operandOf(c + 7);
            },
            checksum);
      },
      [](long& checksum) {
        sc_fix a(18, 18), b(18, 18);
        // Depth 2 needs three slots: two results in flight and one being read.
        std::vector<sc_fix> ring(3, sc_fix(36, 36));
        auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          a = operandOf(c);
          b = operandOf(c + 7);
          checksum += static_cast<long>(ring[static_cast<std::size_t>(c % 3)].to_double());
          // The slot written now is read two cycles later: cycle 0 writes slot 2, and cycle 2
          // reads slot 2. The assignment also casts the product to the slot's 36 bits.
          ring[static_cast<std::size_t>((c + 2) % 3)] = a * b;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_Multiplier)->Unit(benchmark::kMillisecond)->Iterations(3);

// ----------------------------------------------------- MultiplyAccumulate

// The same operands into a 48-bit accumulator, the product registered once
// ("Multiplier Output"), loading every 100th cycle.
void BM_MultiplyAccumulate(benchmark::State& state) {
  report(
      state,
      [](long& checksum) {
        PlainParamMap params;
        params.text("use_addsub", "off")
            .text("use_ena", "off")
            .text("use_aclr", "off")
            .text("direction", "Add")
            .text("pipeline_register", "Multiplier Output");
        Bench bench("MultiplyAccumulate", params, {fixedPort(true, 18), fixedPort(true, 18), controlPort()},
                    {fixedPort(true, 48)}, {fixedPort(true, 48)});
        auto& a = bench.input<OSRL_Signed>(0).value;
        auto& b = bench.input<OSRL_Signed>(1).value;
        auto& load = bench.input<OSRL_Unsigned>(2).value;
        return runModel(
            bench,
            [&](int c) {
              a = operandOf(c);
              b = operandOf(c + 7);
              // Loads fall on cycles 0, 100, 200 and so on. At most 100 products of up to 2^34 are
              // summed between loads, well inside 48 bits.
              load = c % 100 == 0 ? 1 : 0;
            },
            checksum);
      },
      [](long& checksum) {
        sc_fix a(18, 18), b(18, 18), out(48, 48);
        sc_ufix load(1, 1);
        std::vector<sc_fix> products(2, sc_fix(48, 48)), accumulator(2, sc_fix(48, 48));
        std::vector<bool> loads(2, false);
        auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          a = operandOf(c);
          b = operandOf(c + 7);
          load = c % 100 == 0 ? 1 : 0;
          // front and back swap every cycle, so what was written to front in one cycle is found in
          // back in the next.
          const std::size_t front = static_cast<std::size_t>(c % 2), back = 1 - front;
          out = accumulator[front];
          checksum += static_cast<long>(out.to_double());
          products[front] = a * b;
          // The load flag is delayed along with its product, so a load replaces the sum with the
          // product of the same cycle.
          loads[front] = load != 0;
          // back holds the previous cycle's product, and the new sum becomes front in the next
          // cycle. The product of cycle 0 is added in cycle 1 and read in cycle 2. The sc_fxval
          // cast gives both arms of the conditional one type.
          accumulator[back] = loads[back] ? sc_fxval(products[back]) : accumulator[front] + products[back];
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_MultiplyAccumulate)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- Divider

// 32-bit signed dividends by 16-bit divisors: a 32-bit quotient and a 16-bit
// remainder, depth 1.
void BM_Divider(benchmark::State& state) {
  auto divisorOf = [](int c) {
    // The shift leaves 15 bits, so d runs from -16384 to 16383 and fits the 16-bit port.
    const int d = static_cast<int>((c * 40503u) >> 17) - 16384;
    // A zero divisor is replaced by 7, so each cycle performs a real division.
    return static_cast<double>(d == 0 ? 7 : d);
  };
  report(
      state,
      [&](long& checksum) {
        PlainParamMap params;
        params.text("use_ena", "off").text("use_aclr", "off").number("pipeline", 1);
        Bench bench("Divider", params, {fixedPort(true, 32), fixedPort(true, 16)},
                    {fixedPort(true, 32), fixedPort(true, 16)});
        auto& a = bench.input<OSRL_Signed>(0).value;
        auto& b = bench.input<OSRL_Signed>(1).value;
        return runModel(
            bench,
            [&](int c) {
              // Eighteen high bits and fourteen low bits fill the signed 32-bit range exactly:
              // from -131072 * 16384 = -2^31 up to 131071 * 16384 + 16383 = 2^31 - 1.
              a = operandOf(c) * 16384.0 + c % 16384;
              b = divisorOf(c);
            },
            checksum);
      },
      [&](long& checksum) {
        sc_fix a(32, 32), b(16, 16);
        std::vector<sc_fix> q(2, sc_fix(32, 32)), r(2, sc_fix(16, 16));
        // SC_TRN_ZERO rounds the quotient towards zero, as integer division does: -7 / 2 gives -3
        // and remainder -1. The default mode would round down to -4.
        sc_fix buffer(32, 32, sc_dt::SC_TRN_ZERO, sc_dt::SC_WRAP, 0);
        auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          a = operandOf(c) * 16384.0 + c % 16384;
          b = divisorOf(c);
          // Depth 1 needs two slots: the result written to back in cycle 0 is front in cycle 1.
          const std::size_t front = static_cast<std::size_t>(c % 2), back = 1 - front;
          checksum += static_cast<long>(q[front].to_double());
          if (b == 0) {
            q[back] = 0;
            r[back] = 0;
            continue;
          }
          buffer = a / b;
          q[back] = buffer;
          // Taken from the truncated quotient in buffer, so the remainder has the dividend's sign
          // or is zero.
          r[back] = a - b * buffer;
          // The second clause covers -2^31 / -1, whose quotient 2^31 wraps to -2^31 in 32 bits. It
          // then equals the dividend, and the first identity cannot hold.
          if (!(a == b * q[back] + r[back] || (b == -1 && a == q[back]))) throw std::logic_error("identity");
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_Divider)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- Counter

// A 16-bit up counter modulo 50,000 with a count enable.
void BM_Counter(benchmark::State& state) {
  report(
      state,
      [](long& checksum) {
        PlainParamMap params;
        params.text("use_sload", "off")
            .text("use_sset", "off")
            .text("direction", "Increment")
            .text("use_clk_ena", "off")
            .text("use_ena", "on")
            .text("use_sclr", "off")
            .text("use_modulo", "on")
            .number("modulo", 50000);
        const Blockdex::PortInfo reg = fixedPort(false, 16);
        Bench bench("Counter", params, {controlPort()}, {reg}, {reg, reg, reg, reg});
        auto& enable = bench.input<OSRL_Unsigned>(0).value;
        // Disabled on one cycle in eight, so 875,000 of the million cycles count: 17 full rounds
        // of 50,000 and a final value of 25,000.
        return runModel(
            bench, [&](int c) { enable = c % 8 == 0 ? 0 : 1; }, checksum);
      },
      [](long& checksum) {
        sc_ufix reg(16, 16), step(16, 16), modulus(16, 16), out(16, 16), enable(1, 1);
        step = 1;
        modulus = 50000;
        reg = 0;
        auto start = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
          enable = c % 8 == 0 ? 0 : 1;
          // Copied before the step, so the output shows the count from before this cycle's
          // increment.
          out = reg;
          checksum += static_cast<long>(out.to_double());
          if (enable != 0) {
            reg = reg + step;
            // An equality test is enough because the step is 1 and counting starts at 0: 49999
            // becomes 50000, then 0. 50000 itself still fits 16 bits.
            if (reg == modulus) reg = 0;
          }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_Counter)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------- SumOfProducts

constexpr int kTerms = 16;

// 16 terms of 18-bit signed inputs and coefficients into a 48-bit sum and
// output, full resolution, no pipeline.
void BM_SumOfProducts(benchmark::State& state) {
  std::vector<double> coefficients;
  // Both sides use these same 16 values. operandOf yields whole numbers in the 18-bit range, so no
  // coefficient is rounded.
  for (int i = 0; i < kTerms; ++i) coefficients.push_back(operandOf(1000 + i));
  report(
      state,
      [&](long& checksum) {
        PlainParamMap params;
        params.number("coefficients", coefficients)
            .number("number_of_coefficients", kTerms)
            .text("use_ena", "off")
            .text("use_aclr", "off")
            .text("full_resolution", "on")
            .number("pipeline", 0);
        // The extra ports are ordered: the 48-bit sum first, then one 18-bit port per coefficient.
        std::vector<Blockdex::PortInfo> extras{fixedPort(true, 48)};
        for (int i = 0; i < kTerms; ++i) extras.push_back(fixedPort(true, 18));
        Bench bench("SumOfProducts", params, std::vector<Blockdex::PortInfo>(kTerms, fixedPort(true, 18)),
                    {fixedPort(true, 48)}, extras);
        return runModel(
            bench,
            [&](int c) {
              // Term i gets operandOf(c + i), so the inputs form a window that slides by one each
              // cycle.
              for (int i = 0; i < kTerms; ++i) bench.input<OSRL_Signed>(static_cast<std::size_t>(i)).value = operandOf(c + i);
            },
            checksum);
      },
      [&](long& checksum) {
        // c is the coefficient vector here, which is why the loop below counts with cycle.
        std::vector<sc_fix> x(kTerms, sc_fix(18, 18)), c(kTerms, sc_fix(18, 18));
        for (int i = 0; i < kTerms; ++i) c[static_cast<std::size_t>(i)] = coefficients[static_cast<std::size_t>(i)];
        sc_fix sum(48, 48), out(48, 48);
        auto start = Clock::now();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
          for (int i = 0; i < kTerms; ++i) x[static_cast<std::size_t>(i)] = operandOf(cycle + i);
          sum = 0;
          // Sixteen products of at most 2^34 add up to at most 2^38, so the 48-bit sum cannot
          // overflow.
          for (int i = 0; i < kTerms; ++i) sum = sum + x[static_cast<std::size_t>(i)] * c[static_cast<std::size_t>(i)];
          // There is no ring because the pipeline depth is 0: the sum is read in the cycle that
          // computes it.
          out = sum;
          checksum += static_cast<long>(out.to_double());
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_SumOfProducts)->Unit(benchmark::kMillisecond)->Iterations(1);

// ------------------------------------------------------------------ SOPTAP

// 16 taps of 18-bit signed data and coefficients into a 48-bit accumulator
// and result registers.
void BM_SOPTAP(benchmark::State& state) {
  report(
      state,
      [](long& checksum) {
        PlainParamMap params;
        params.text("number_of_taps", std::to_string(kTerms)).text("use_ena", "off").text("use_aclr", "off");
        // Input 0 is the data sample and inputs 1 to 16 are the coefficients, hence kTerms + 1
        // ports.
        Bench bench("SOPTAP", params, std::vector<Blockdex::PortInfo>(kTerms + 1, fixedPort(true, 18)),
                    {fixedPort(true, 48), fixedPort(true, 18)},
                    {fixedPort(true, 18), fixedPort(true, 48), fixedPort(true, 48)});
        return runModel(
            bench,
            [&](int c) {
              // The bound is inclusive, to cover the data input and all 16 coefficients.
              for (int i = 0; i <= kTerms; ++i) bench.input<OSRL_Signed>(static_cast<std::size_t>(i)).value = operandOf(c + i);
            },
            checksum);
      },
      [](long& checksum) {
        std::vector<sc_fix> in(kTerms + 1, sc_fix(18, 18)), taps(kTerms, sc_fix(18, 18)), results(3, sc_fix(48, 48));
        sc_fix acc(48, 48), out0(48, 48), out1(18, 18);
        std::size_t tapFront = 0, resultFront = 0;
        auto start = Clock::now();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
          for (int i = 0; i <= kTerms; ++i) in[static_cast<std::size_t>(i)] = operandOf(cycle + i);
          // The slot just behind tapFront holds the oldest sample. It must be read before the
          // shift below overwrites it; a sample written in cycle 0 comes out here in cycle 16.
          out1 = taps[(tapFront + kTerms - 1) % kTerms];
          // A result written in cycle 0 lands in slot 2 and is read here in cycle 3, after three
          // registers.
          out0 = results[(resultFront + 2) % 3];
          checksum += static_cast<long>(out0.to_double());
          // Moving the front back by one shifts the whole line without copying. Adding kTerms - 1
          // instead of subtracting 1 keeps the unsigned index from wrapping below zero: 0 becomes
          // 15.
          tapFront = (tapFront + kTerms - 1) % kTerms;
          taps[tapFront] = in[0];
          acc = 0;
          // Tap i is the sample i cycles old, and its coefficient is input i + 1. The current
          // sample is already stored, so it counts as tap 0.
          for (int i = 0; i < kTerms; ++i)
            acc = acc + taps[(tapFront + static_cast<std::size_t>(i)) % kTerms] * in[static_cast<std::size_t>(i) + 1];
          resultFront = (resultFront + 2) % 3;
          results[resultFront] = acc;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      });
}
BENCHMARK(BM_SOPTAP)->Unit(benchmark::kMillisecond)->Iterations(1);

// -------------------------------------------------------------- SquareRoot

// Square roots with remainders of 32-bit radicands per second through the
// model, next to mpz_sqrtrem on the same values (reported, no goal).
void BM_SquareRoot(benchmark::State& state) {
  constexpr int kRoots = 200000;
  // The values are 32-bit unsigned, which a double holds exactly, so the model and GMP get the
  // same radicands.
  auto radicandOf = [](int c) { return static_cast<double>((static_cast<unsigned>(c) * 2654435761u) ^ 0x5bd1e995u); };
  long checksum = 0;
  double model = 0, gmp = 0;
  for (auto _ : state) {
    PlainParamMap params;
    params.text("use_ena", "off").text("use_aclr", "off").text("use_remain", "on").number("bwl", 32).number("pipeline", 0);
    Bench bench("SquareRoot", params, {fixedPort(false, 32)}, {fixedPort(false, 32), fixedPort(false, 32)},
                {fixedPort(false, 32)});
    auto& d = bench.input<OSRL_Unsigned>(0).value;
    auto start = Clock::now();
    for (int c = 0; c < kRoots; ++c) {
      d = radicandOf(c);
      // Only the second output is summed; the GMP loop sums the remainder.
      checksum += static_cast<long>(bench.model().outputs(bench.in, bench.out)[1]->toDouble());
      bench.model().update(bench.in);
    }
    // One clock reading ends the model's time and starts GMP's; building the Bench falls in
    // neither.
    auto middle = Clock::now();
    mpz_class radicand, root, remainder;
    for (int c = 0; c < kRoots; ++c) {
      radicand = radicandOf(c);
      mpz_sqrtrem(root.get_mpz_t(), remainder.get_mpz_t(), radicand.get_mpz_t());
      // The remainder is at most twice the root, so at most 131070 for a 32-bit radicand, and
      // get_si returns it whole.
      checksum += static_cast<long>(remainder.get_si());
    }
    model += std::chrono::duration<double>(middle - start).count();
    gmp += std::chrono::duration<double>(Clock::now() - middle).count();
  }
  benchmark::DoNotOptimize(checksum);
  const double roots = static_cast<double>(state.iterations()) * kRoots;
  state.counters["model_roots_per_second"] = roots / model;
  state.counters["gmp_roots_per_second"] = roots / gmp;
}
BENCHMARK(BM_SquareRoot)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
