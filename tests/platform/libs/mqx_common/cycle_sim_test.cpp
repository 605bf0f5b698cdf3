// Cycle simulation: seeded random netlists, pipelined, give the
// combinational results delayed by exactly L cycles; under enable patterns
// they follow a delay line that moves only in enabled cycles; valid and
// channel travel with the data; split outputs arrive at their own time
// steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/schedule.h"
#include "mqx_common/synth.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace cycle_sim_test {

using mqx::Format;

// A seeded random datapath in a single-entity model: fixed-point sums,
// differences, products, truncated products, resizes, multiplexers, shifts,
// a small and a memory-sized table, and a short float chain on two float
// inputs; several outputs of different depths.
struct RandomDatapath {
  // One generator makes the draws for the whole netlist, so the seed fixes it; adding, dropping or
  // moving a draw gives each seed a different netlist. The options are set before the model is
  // made from them.
  RandomDatapath(unsigned seed, double mhz, bool enableInput, bool validAndChannel, bool split) {
    options.clockFrequencyMHz = mhz;
    if (enableInput) options.setOptionValue(synthOption::genGlobalEnableInput, 1);
    if (split) options.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, 1);
    std::mt19937 random(seed);
    std::vector<Format> inFormats;
    for (int i = 0; i < 4; ++i) {
      const int w = 6 + static_cast<int>(random() % 30);
      inFormats.push_back(Format::fixed(w, static_cast<int>(random() % w), random() % 2 == 0));
    }
    // The floats take input indexes 4 and 5, behind the four fixed-point inputs, and are fetched
    // by those numbers further down.
    inFormats.push_back(Format::ieee(8, 23));
    inFormats.push_back(Format::ieee(8, 23));
    PortSpecList inputs;
    for (std::size_t i = 0; i < inFormats.size(); ++i) {
      // The port specs keep raw pointers into types. They survive the vector's growth, because
      // reallocation moves the unique_ptrs and not the types they own.
      types.emplace_back(inFormats[i].newType());
      inputs.push_back({"x" + std::to_string(i), types.back().get()});
    }
    std::vector<vorsk::Signal*> fixed;
    std::vector<vorsk::Signal*> outs;
    // Outputs are chosen below; the model is made with placeholder output
    // specs replaced once the formats are known.
    model = std::make_unique<CSynthSingleEntity>(&options, "random", inputs, PortSpecList{}, WRAPPER_NONE);
    model->setHasValidAndChannel(validAndChannel);
    for (int i = 0; i < 4; ++i) fixed.push_back(model->GetInputSignal(i));
    vorsk::Unsigned u12(12);
    std::vector<std::int64_t> small, large;
    // 16 entries match the four address bits and 128 the seven address bits used below, so no
    // address of those widths runs past a table. Values below 4096 fit the 12-bit entry type.
    for (int i = 0; i < 16; ++i) small.push_back(static_cast<std::int64_t>(random() % 4096));
    for (int i = 0; i < 128; ++i) large.push_back(static_cast<std::int64_t>(random() % 4096));
    // Operands come from the six newest signals, which makes the netlist a deep chain rather than
    // a wide one. With 10 signals the index is 4 to 9; with the first four, the minimum keeps it
    // at 0 to 3.
    auto pick = [&] { return fixed[fixed.size() - 1 - random() % std::min<std::size_t>(fixed.size(), 6)]; };
    for (int node = 0; node < 40; ++node) {
      vorsk::Signal* a = pick();
      vorsk::Signal* b = pick();
      vorsk::Signal* out = nullptr;
      const Format fa = mqx_test::formatOf(a);
      // Forty nodes over eight cases give five nodes of each kind, in a fixed rotation; only
      // operands, formats and table contents are random.
      switch (node % 8) {
      case 0: out = add(a, b, nullptr, "s"); break;
      case 1: out = sub(a, b); break;
      case 2: out = truncMult(a, b, std::max(4, std::min(fa.w, 40))); break;
      case 3: {
        std::unique_ptr<vorsk::Type> t(Format::fixed(8 + static_cast<int>(random() % 28), fa.f - 2, random() % 2 == 0).newType());
        out = rangeS(a, t.get());
        break;
      }
      case 4: {
        std::unique_ptr<vorsk::Type> t(fa.newType());
        // b is first brought to a's format, as a multiplexer over differing formats is a lint
        // finding.
        out = mux(a, rangeS(b, t.get()), of(pick(), 0));
        break;
      }
      // Three amount bits with a bound of 3 use the whole amount, 0 to 7, so no shift finding
      // arises.
      case 5: out = rightShiftNoSticky(a, range(b, 2, 0), 3); break;
      case 6: out = ::table(range(a, 3, 0), small, &u12); break;
      default: out = ::table(range(a, 6, 0), large, &u12); break;
      }
      // Keeps widths from growing along the chain. A 96-bit node with 40 fraction bits becomes 60
      // bits with 10; the bits lost at the top do no harm, since the evaluator and the cycle
      // simulation both work on the cut signal.
      if (mqx_test::formatOf(out).w > 90) {
        std::unique_ptr<vorsk::Type> t(Format::fixed(60, mqx_test::formatOf(out).f - 30, true).newType());
        out = rangeS(out, t.get());
      }
      fixed.push_back(out);
    }
    vorsk::Signal* f0 = model->GetInputSignal(4);
    vorsk::Signal* f1 = model->GetInputSignal(5);
    vorsk::Signal* fs = fpAdd(f0, f1, nullptr, "fs", false, true);
    // f1 is used again here, so in the pipeline it has to wait for the sum it is multiplied with.
    vorsk::Signal* fp = fpMul(fs, f1, nullptr, "fp", false, true);
    // Outputs: a direct input (latency 0 when split), a shallow node, the
    // deepest nodes and the float result.
    outs = {fixed[0], fixed[5], fixed[fixed.size() - 2], fixed.back(), fp};
    PortSpecList outputs;
    for (std::size_t k = 0; k < outs.size(); ++k) {
      types.emplace_back(mqx_test::formatOf(outs[k]).newType());
      outputs.push_back({"y" + std::to_string(k), types.back().get()});
    }
    // The ports must exist before signals are attached to them by index, and both must be in place
    // before Make.
    model->setOutputPorts(outputs);
    for (std::size_t k = 0; k < outs.size(); ++k) model->SetOutputSignal(static_cast<int>(k), outs[k]);
    model->Make();
    // Built after Make, from the finished model. Lenient mode counts findings instead of throwing,
    // so a random netlist cannot abort a test.
    evaluator = std::make_unique<mqx::Evaluator>(*model, mqx::LintMode::Lenient);
    for (const Format& f : inFormats) widths.push_back(f.width());
  }
  // The evaluator goes before the model it was built on, and the signals are cleared last. Leaving
  // this to the member destructors would skip the static clear.
  ~RandomDatapath() {
    evaluator.reset();
    model.reset();
    SignalManager::clearCreatedSignals();
  }

  // A random input vector.
  std::vector<mpz_class> vector(gmp_randclass& random) const {
    // Takes one draw per input in port order, so reseeding the generator replays the same
    // stimulus. The bits are unrestricted: float inputs may also be NaNs, infinities or
    // subnormals.
    std::vector<mpz_class> v;
    for (int w : widths) v.push_back(random.get_z_bits(static_cast<mp_bitcnt_t>(w)));
    return v;
  }
  // The combinational outputs of a vector.
  std::vector<mpz_class> combinational(const std::vector<mpz_class>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) evaluator->setInput(static_cast<int>(i), v[i].get_mpz_t());
    evaluator->evaluate();
    std::vector<mpz_class> out;
    // Copies each integer, because the one the evaluator hands out changes with the next
    // evaluation.
    for (int k = 0; k < evaluator->numOutputs(); ++k) out.emplace_back(evaluator->output(k));
    return out;
  }
  // One cycle of the simulation; returns every output unit's data value.
  std::vector<mpz_class> cycle(const std::vector<mpz_class>& v, long valid = 0, long channel = 0,
                               std::optional<bool> enable = std::nullopt) {
    // Inputs are set first, then one Execute runs the cycle, and the outputs are read after it. An
    // output of latency 0 therefore shows the vector of this same call.
    CPortIn* in = model->GetInputUnit();
    for (std::size_t i = 0; i < v.size(); ++i) in->setValue(CPortIn::O_DATA0 + static_cast<int>(i), v[i].get_mpz_t());
    in->setValue(CPortIn::O_VALID, valid);
    in->setValue(CPortIn::O_CHAN, channel);
    // Passing an enable requires a model that has the global enable input, as the pointer is used
    // unchecked; without the argument the input is left alone.
    if (enable) model->GetGlobalEnableInput()->setValue(CGPIn::O_DATA0, *enable ? 1l : 0l);
    model->Execute();
    std::vector<mpz_class> out;
    for (CPortOut* unit : model->GetOutputUnits()) out.emplace_back(unit->getValue(CPortOut::I_DATA0));
    return out;
  }

  // Declared ahead of the model, which is given the address of the options, so that they are
  // destroyed after it.
  CModelOptions options{true};
  std::vector<std::unique_ptr<vorsk::Type>> types;
  std::unique_ptr<CSynthSingleEntity> model;
  std::unique_ptr<mqx::Evaluator> evaluator;
  std::vector<int> widths;
};

TEST(MqxCycleSimulation, RandomNetlistsEqualTheCombinationalResultsDelayedByL) {
  for (unsigned seed : {1u, 2u, 3u})
    for (double mhz : {150.0, 500.0}) {
      RandomDatapath d(seed, mhz, false, false, false);
      const int latency = d.model->inputToOutputLatency(true);
      // Without latency and inserted registers the comparison below would say nothing about
      // pipelining.
      EXPECT_GT(latency, 0) << seed;
      EXPECT_GT(d.model->GetSchedule()->insertedRegisters, 0);
      gmp_randclass random(gmp_randinit_default);
      random.seed(seed);
      d.model->Reset();
      std::vector<std::vector<mpz_class>> expected;
      // The first L cycles only fill the pipeline, leaving exactly 200 comparisons. With L = 7,
      // cycle 7 is checked against vector 0.
      for (int n = 0; n < 200 + latency; ++n) {
        const std::vector<mpz_class> v = d.vector(random);
        expected.push_back(d.combinational(v));
        const std::vector<mpz_class> got = d.cycle(v);
        if (n < latency) continue;
        ASSERT_EQ(got, expected[static_cast<std::size_t>(n - latency)]) << "seed " << seed << " at " << mhz << " MHz, cycle " << n;
      }
      // Reset clears the registers: the same stimulus gives the same run.
      d.model->Reset();
      // The generator is rewound along with the model, so the results stored in the first run
      // serve again. Five vectors, 0 to 4, are compared.
      random.seed(seed);
      for (int n = 0; n < latency + 5; ++n) {
        const std::vector<mpz_class> got = d.cycle(d.vector(random));
        if (n >= latency) {
          ASSERT_EQ(got, expected[static_cast<std::size_t>(n - latency)]);
        }
      }
    }
}

// The pipeline under a global enable pattern follows a delay line of L
// records that moves only in enabled cycles.
TEST(MqxCycleSimulation, EnablePatternsFollowADelayLine) {
  for (unsigned seed : {4u, 5u}) {
    RandomDatapath d(seed, 400.0, true, true, false);
    ASSERT_NE(d.model->GetGlobalEnableInput(), nullptr);
    const int latency = d.model->inputToOutputLatency(true);
    ASSERT_GT(latency, 1);
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    std::mt19937 pattern(seed);
    struct Record {
      std::vector<mpz_class> data;
      long valid;
      long channel;
    };
    // Starts with L empty records, standing for what the registers hold after Reset; they are not
    // compared.
    std::deque<std::optional<Record>> line(static_cast<std::size_t>(latency));
    d.model->Reset();
    int compared = 0, enabled = 0;
    for (int n = 0; n < 600; ++n) {
      // About two cycles in three are enabled.
      const bool en = pattern() % 3 != 0;
      const std::vector<mpz_class> v = d.vector(random);
      const long valid = static_cast<long>(pattern() % 2), channel = static_cast<long>(pattern() % 256);
      const Record current{d.combinational(v), valid, channel};
      const std::vector<mpz_class> got = d.cycle(v, valid, channel, en);
      // The comparison comes before the line moves. With L = 2 and vectors A and B taken in cycles
      // 0 and 1, cycle 2 must show A; if cycle 2 is disabled, cycle 3 must show A again.
      if (line.front()) {
        ASSERT_EQ(got, line.front()->data) << "cycle " << n;
        for (CPortOut* unit : d.model->GetOutputUnits()) {
          ASSERT_EQ(mpz_get_si(unit->getValue(CPortOut::I_VALID)), line.front()->valid) << "cycle " << n;
          ASSERT_EQ(mpz_get_si(unit->getValue(CPortOut::I_CHAN)), line.front()->channel) << "cycle " << n;
        }
        ++compared;
      }
      // A vector offered in a disabled cycle never enters the line, just as the pipeline must not
      // take it. One pop per push keeps the length at L.
      if (en) {
        line.pop_front();
        line.push_back(current);
        ++enabled;
      }
    }
    // Disabled cycles are compared too, once the line has filled. The second bound makes sure that
    // the pattern did stall the pipeline.
    EXPECT_GT(compared, 300);
    EXPECT_LT(enabled, 600);
  }
}

// A unit asking for the global enable gets the model's "en" input; the
// registers around it (wrapper stages, pipeline registers on the inputs)
// keep the model's constant enable and are gated by the global one alone.
TEST(MqxCycleSimulation, TheGlobalEnableGatesEveryRegister) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 500;
  const Format f = Format::ieee(8, 23);
  std::unique_ptr<vorsk::Type> type(f.newType());
  CSynthSingleEntity model(&options, "gated", {{"a", type.get()}, {"b", type.get()}}, {{"q", type.get()}},
                           WRAPPER_BOTH);
  auto* adder = new CFloatAdd(&model, "adder", 8, 23, 2, false, 1, 0, false, false);
  // The option for a global enable input is not set in this test, so the input asserted after Make
  // comes from this request.
  adder->setGlobalEnable(true);
  model.setEntity(adder);
  model.Make();
  ASSERT_NE(model.GetGlobalEnableInput(), nullptr);
  const int latency = model.inputToOutputLatency(true);
  ASSERT_GE(latency, 3);
  mqx::Evaluator ev(model);
  std::mt19937 random(8);
  std::deque<std::optional<mpz_class>> line(static_cast<std::size_t>(latency));
  model.Reset();
  int compared = 0;
  for (int n = 0; n < 400; ++n) {
    const bool en = random() % 4 != 0;
    // Patterns below 0x7f800000, single precision's infinity, are the non-negative finite numbers,
    // so no operand is a NaN or an infinity.
    const long a = static_cast<long>(random() % 0x7f800000u), b = static_cast<long>(random() % 0x7f800000u);
    ev.setInput(0, a);
    ev.setInput(1, b);
    ev.evaluate();
    const mpz_class expected(ev.output(0));
    model.GetInputUnit()->setValue(CPortIn::O_DATA0, a);
    model.GetInputUnit()->setValue(CPortIn::O_DATA0 + 1, b);
    model.GetGlobalEnableInput()->setValue(CGPIn::O_DATA0, en ? 1l : 0l);
    model.Execute();
    // The same delay line as in the enable pattern test: compare first, then move only if the
    // cycle was enabled.
    if (line.front()) {
      ASSERT_EQ(mpz_class(model.GetOutputUnit(0)->getValue(CPortOut::I_DATA0)), *line.front()) << n;
      ++compared;
    }
    if (en) {
      line.pop_front();
      line.push_back(expected);
    }
  }
  EXPECT_GT(compared, 250);
  SignalManager::clearCreatedSignals();
}

TEST(MqxCycleSimulation, ValidAndChannelTravelWithTheData) {
  for (bool withValid : {true, false}) {
    RandomDatapath d(6, 300.0, false, withValid, false);
    const int latency = d.model->inputToOutputLatency(true);
    gmp_randclass random(gmp_randinit_default);
    random.seed(6);
    d.model->Reset();
    std::vector<std::pair<long, long>> sent;
    for (int n = 0; n < 100 + latency; ++n) {
      // 37 is odd, so the channel repeats only after 256 cycles and a wrong delay shows up; n = 7
      // gives 259 mod 256 = 3.
      const long valid = n % 3 == 0 ? 0 : 1, channel = (n * 37) % 256;
      sent.push_back({valid, channel});
      d.cycle(d.vector(random), valid, channel);
      if (n < latency) continue;
      for (CPortOut* unit : d.model->GetOutputUnits()) {
        const auto& [v, c] = sent[static_cast<std::size_t>(n - latency)];
        // Without valid and channel in the model the inputs are still driven, but the outputs must
        // read 0.
        ASSERT_EQ(mpz_get_si(unit->getValue(CPortOut::I_VALID)), withValid ? v : 0) << n;
        ASSERT_EQ(mpz_get_si(unit->getValue(CPortOut::I_CHAN)), withValid ? c : 0) << n;
      }
    }
  }
}

// With split outputs each output arrives at the difference of its output
// unit's and the input unit's time steps, as the core generator prints them.
TEST(MqxCycleSimulation, SplitOutputsArriveAtTheirTimeSteps) {
  RandomDatapath d(7, 450.0, false, false, true);
  const int input = d.model->GetInputUnit()->get_tStep();
  std::vector<int> steps;
  for (CPortOut* unit : d.model->GetOutputUnits()) steps.push_back(unit->get_tStep() - input);
  // Output 0 is an input passed straight through, so it must not be delayed to match the others.
  EXPECT_EQ(steps.front(), 0);
  EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), d.model->inputToOutputLatency(true));
  // Differing steps show that the outputs really are split, not aligned to the slowest one.
  EXPECT_NE(steps[1], steps.back());
  gmp_randclass random(gmp_randinit_default);
  random.seed(7);
  d.model->Reset();
  std::vector<std::vector<mpz_class>> expected;
  for (int n = 0; n < 150; ++n) {
    const std::vector<mpz_class> v = d.vector(random);
    expected.push_back(d.combinational(v));
    const std::vector<mpz_class> got = d.cycle(v);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      // Each output is compared with its own delay. With steps 0 and 3, cycle 5 checks output 0
      // against vector 5 and output 1 against vector 2.
      if (n >= steps[k]) {
        ASSERT_EQ(got[k], expected[static_cast<std::size_t>(n - steps[k])][k]) << "output " << k;
      }
    }
  }
}

} // namespace cycle_sim_test
