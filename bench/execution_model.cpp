// Throughput of the execution model's run loop: a chain of add steps
// s[i+1] = s[i] + k driven cycle by cycle through an input and an output
// group, against a bare loop of the same GMP additions.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "simulation/temp_stacks.h"

namespace {

using namespace simulation;

constexpr int kSteps = 1000;
constexpr int kCycles = 10000;
// Location of the constant addend; the chain uses locations 0 .. kSteps.
constexpr int kAddend = kSteps + 1;

// out = a + b through the model's working references.
class ChainAddStep : public ExecStepNode<ChainAddStep> {
public:
  // The positions matter: execute() takes m_inAddr[0] as the first operand and m_inAddr[1] as the
  // second.
  ChainAddStep(int out, int a, int b) {
    m_outAddr.push_back(out);
    m_inAddr.push_back(a);
    m_inAddr.push_back(b);
  }
  void execute(ExecutionModel& m) override {
    // The three references belong to the model, not the step, so each step must rebind all of them
    // before setAdd; otherwise the add would work on the locations an earlier step had bound.
    m.bindToStorage(m.getFirstInputRef(), m_inAddr[0]);
    m.bindToStorage(m.getSecondInputRef(), m_inAddr[1]);
    m.bindToStorage(m.getOutputRef(), m_outAddr[0]);
    m.getOutputRef().setAdd(m.getFirstInputRef(), m.getSecondInputRef());
  }
  void transcribeOp(TranscriptionStep& t) const override { t.putName(TranscriptionStep::s_add); }
  std::string getClassName() const override { return simulationClassName("ChainAddStep"); }
};

// 32-bit input value of cycle c.
long inputOf(int c) { return (static_cast<long>(c) * 2654435761L) & 0x7fffffffL; }

void BM_ExecutionModelChain(benchmark::State& state) {
  allocateTempVarStacks();
  ExecutionModel m("chain");
  InOutLocations* in =
      m.createNamedInOutStorage("in", {ExecModelPortInfo(0, ExecModelPortInfo::INPUT_PORT, "x", true)});
  InOutLocations* out =
      m.createNamedInOutStorage("out", {ExecModelPortInfo(kSteps, ExecModelPortInfo::OUTPUT_PORT, "y", true)});
  in->m_isInput = true;
  m.newSegment(in);
  // Append order is chain order: step 0 adds locations 0 and 1001 into 1, step 1 adds 1 and 1001
  // into 2, and the last step fills location 1000, the number given to the output port.
  for (int i = 0; i < kSteps; ++i)
    m.appendStep(new ChainAddStep(i + 1, i, kAddend));
  // 1,002 locations: 0 to 1000 for the chain and 1001 for the addend.
  m.setStorageLayout(kSteps + 2, 0);
  MPZ addend(3);
  m.locationResetValue(kAddend, addend);

  MPZ x, y;
  long checksum = 0;
  for (auto _ : state) {
    // Runs inside the timed loop, so its cost counts, spread over the 10 million steps of one
    // iteration.
    m.initStorage("bench/chain", ExecutionModel::getUniqueSimLabel());
    for (int c = 0; c < kCycles; ++c) {
      mpz_set_si(x.value, inputOf(c));
      if (m.getLocationExists(in, 0) == ExecutionModel::LOOKUP_OK)
        m.write(in, 0, x.value);
      m.executeSteps(in);
      m.executeSteps(out);
      // The result is the input plus 3 * 1000: cycle 1 feeds in 506952113 and should read back
      // 506955113.
      m.read(out, 0, y.value);
      checksum += mpz_get_si(y.value);
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["steps_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps * kCycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExecutionModelChain)->Unit(benchmark::kMillisecond);

void BM_BareMpzAddChain(benchmark::State& state) {
  std::vector<MPZ> s(kSteps + 2);
  // Must equal the addend given to the model, or the two loops no longer do the same additions.
  mpz_set_si(s[kAddend].value, 3);
  long checksum = 0;
  for (auto _ : state) {
    for (int c = 0; c < kCycles; ++c) {
      mpz_set_si(s[0].value, inputOf(c));
      for (int i = 0; i < kSteps; ++i)
        mpz_add(s[static_cast<std::size_t>(i) + 1].value, s[static_cast<std::size_t>(i)].value, s[kAddend].value);
      // Makes the compiler assume memory is observed here, so the sums of each cycle have to be
      // stored.
      benchmark::ClobberMemory();
      checksum += mpz_get_si(s[kSteps].value);
    }
  }
  benchmark::DoNotOptimize(checksum);
  // Same formula as in the model's benchmark, so the two rates compare directly.
  state.counters["steps_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps * kCycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareMpzAddChain)->Unit(benchmark::kMillisecond);

} // namespace
