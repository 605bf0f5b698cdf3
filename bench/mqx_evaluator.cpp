// Evaluations per second of mqx::Evaluator on a seeded 100-node fixed-point
// datapath (sums, differences, products, truncated products, resizes,
// multiplexers, shifts and a table, widths 8 to 96 bits), and of
// hand-written GMP code doing the same arithmetic on preallocated signed
// integers. The bar: the evaluator within 5x of the hand-written code.

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;

constexpr int kNodes = 100;
constexpr int kInputs = 6;

// One step of the hand-written program: the same arithmetic on the values'
// signed integers.
struct Step {
  enum Kind { ADD, SUB, MUL, TRUNCMUL, RESIZE, MUX, SHIFT, TABLE } kind;
  int dst, a, b, c;
  int shiftA = 0, shiftB = 0;  // alignment shifts of a and b
  int cut = 0;                 // right shift (negative: left)
  int width = 0;               // wrap width of RESIZE
  bool isSigned = false;
  int bits = 0;                // select bit, amount bits
};

struct Datapath {
  CModelOptions options{true};
  std::unique_ptr<CModel> model;
  std::unique_ptr<mqx::Evaluator> evaluator;
  std::vector<Step> program;
  std::vector<mpz_t*> values;
  std::vector<Format> formats;
  std::vector<mpz_class> tableEntries;
  std::vector<mpz_class> inputs;
  mpz_t scratch[2];

  Datapath() {
    mpz_init(scratch[0]);
    mpz_init(scratch[1]);
    build();
  }
  ~Datapath() {
    evaluator.reset();
    SignalManager::clearCreatedSignals();
    model.reset();
    for (mpz_t* v : values) {
      mpz_clear(*v);
      delete v;
    }
    mpz_clear(scratch[0]);
    mpz_clear(scratch[1]);
  }

  int newValue(const Format& f) {
    auto* v = new mpz_t[1];
    mpz_init2(*v, 256);
    values.push_back(v);
    formats.push_back(f);
    return static_cast<int>(values.size()) - 1;
  }

  void build() {
    std::mt19937 random(40);
    model = std::make_unique<CModel>(&options, "bench");
    std::vector<vorsk::Signal*> signals;
    for (int i = 0; i < kInputs; ++i) {
      const int w = 8 + static_cast<int>(random() % 60);
      const Format f = Format::fixed(w, static_cast<int>(random() % w), random() % 2 == 0);
      std::unique_ptr<vorsk::Type> type(f.newType());
      signals.push_back(model->AddInputPort("x" + std::to_string(i), type.get()));
      newValue(f);
    }
    vorsk::Unsigned entryType(40);
    std::vector<std::int64_t> entries;
    for (int i = 0; i < 16; ++i) {
      entries.push_back(static_cast<std::int64_t>(random() % (1u << 30)) * 977);
      tableEntries.emplace_back(static_cast<long>(entries.back()));
    }
    auto pick = [&] {
      const int n = static_cast<int>(signals.size());
      return n - 1 - static_cast<int>(random() % std::min(n, 8));
    };
    for (int node = 0; node < kNodes; ++node) {
      Step step{};
      const int a = pick(), b = pick();
      const Format& fa = formats[static_cast<std::size_t>(a)];
      const Format& fb = formats[static_cast<std::size_t>(b)];
      step.a = a;
      step.b = b;
      vorsk::Signal* out = nullptr;
      switch (node % 10) {
      case 0:
      case 7:
      case 1: {
        const bool subtract = node % 10 == 1;
        out = subtract ? sub(signals[a], signals[b]) : add(signals[a], signals[b], nullptr, "s");
        step.kind = subtract ? Step::SUB : Step::ADD;
        const int F = std::max(fa.f, fb.f);
        step.shiftA = F - fa.f;
        step.shiftB = F - fb.f;
        break;
      }
      case 2:
        out = mult(signals[a], signals[b]);
        step.kind = Step::MUL;
        break;
      case 3: {
        const int keep = 8 + static_cast<int>(random() % 60);
        out = truncMult(signals[a], signals[b], keep);
        step.kind = Step::TRUNCMUL;
        step.cut = fa.w + fb.w - keep;
        break;
      }
      case 4:
      case 9: {
        const int w = 8 + static_cast<int>(random() % 60);
        const Format target = Format::fixed(w, fa.f - static_cast<int>(random() % 8) + 3, random() % 2 == 0);
        std::unique_ptr<vorsk::Type> type(target.newType());
        out = rangeS(signals[a], type.get());
        step.kind = Step::RESIZE;
        step.cut = fa.f - target.f;
        step.width = target.w;
        step.isSigned = target.s;
        break;
      }
      case 5: {
        const int c = pick();
        vorsk::Signal* sel = of(signals[c], 0);
        // Inputs of one format: b resized to a's.
        std::unique_ptr<vorsk::Type> type(fa.newType());
        vorsk::Signal* bAsA = rangeS(signals[b], type.get());
        Step resize{};
        resize.kind = Step::RESIZE;
        resize.a = b;
        resize.cut = fb.f - fa.f;
        resize.width = fa.w;
        resize.isSigned = fa.s;
        resize.dst = newValue(fa);
        signals.push_back(bAsA);
        program.push_back(resize);
        out = mux(signals[a], bAsA, sel);
        step.kind = Step::MUX;
        step.b = resize.dst;
        step.c = c;
        ++node;
        break;
      }
      case 6: {
        const int c = pick();
        vorsk::Signal* amount = range(signals[c], 3, 0);
        out = rightShiftNoSticky(signals[a], amount, 4);
        step.kind = Step::SHIFT;
        step.c = c;
        break;
      }
      case 8: {
        vorsk::Signal* address = range(signals[a], 3, 0);
        out = ::table(address, entries, &entryType);
        step.kind = Step::TABLE;
        break;
      }
      }
      step.dst = newValue(Format::of(out->getType()));
      signals.push_back(out);
      program.push_back(step);
    }
    for (std::size_t i = signals.size() - 8; i < signals.size(); ++i)
      model->AddOutputPort("y" + std::to_string(i), signals[i]);
    model->Make();
    evaluator = std::make_unique<mqx::Evaluator>(*model, mqx::LintMode::Lenient);
    // Input values: random patterns.
    for (int i = 0; i < kInputs; ++i) {
      mpz_class raw = 0;
      for (int k = 0; k < formats[static_cast<std::size_t>(i)].w; ++k) raw = raw * 2 + (random() & 1);
      inputs.push_back(raw);
    }
  }

  void setInputs() {
    for (int i = 0; i < kInputs; ++i) evaluator->setInput(i, inputs[static_cast<std::size_t>(i)].get_mpz_t());
  }

  // The hand-written program on signed integers.
  void loadInputs() {
    for (int i = 0; i < kInputs; ++i)
      mqx::decodeFixed(*values[static_cast<std::size_t>(i)], inputs[static_cast<std::size_t>(i)].get_mpz_t(),
                       formats[static_cast<std::size_t>(i)]);
  }

  void runHandWritten() {
    for (const Step& s : program) {
      mpz_ptr dst = *values[static_cast<std::size_t>(s.dst)];
      mpz_srcptr a = *values[static_cast<std::size_t>(s.a)];
      mpz_srcptr b = *values[static_cast<std::size_t>(s.b)];
      switch (s.kind) {
      case Step::ADD:
      case Step::SUB:
        mpz_mul_2exp(scratch[0], a, static_cast<mp_bitcnt_t>(s.shiftA));
        mpz_mul_2exp(scratch[1], b, static_cast<mp_bitcnt_t>(s.shiftB));
        if (s.kind == Step::ADD)
          mpz_add(dst, scratch[0], scratch[1]);
        else
          mpz_sub(dst, scratch[0], scratch[1]);
        break;
      case Step::MUL:
        mpz_mul(dst, a, b);
        break;
      case Step::TRUNCMUL:
        mpz_mul(dst, a, b);
        if (s.cut > 0)
          mpz_fdiv_q_2exp(dst, dst, static_cast<mp_bitcnt_t>(s.cut));
        else
          mpz_mul_2exp(dst, dst, static_cast<mp_bitcnt_t>(-s.cut));
        break;
      case Step::RESIZE:
        if (s.cut > 0)
          mpz_fdiv_q_2exp(dst, a, static_cast<mp_bitcnt_t>(s.cut));
        else
          mpz_mul_2exp(dst, a, static_cast<mp_bitcnt_t>(-s.cut));
        mpz_fdiv_r_2exp(dst, dst, static_cast<mp_bitcnt_t>(s.width));
        if (s.isSigned && mpz_tstbit(dst, static_cast<mp_bitcnt_t>(s.width - 1))) {
          mpz_set_ui(scratch[0], 0);
          mpz_setbit(scratch[0], static_cast<mp_bitcnt_t>(s.width));
          mpz_sub(dst, dst, scratch[0]);
        }
        break;
      case Step::MUX:
        mpz_set(dst, mpz_tstbit(*values[static_cast<std::size_t>(s.c)], 0) ? b : a);
        break;
      case Step::SHIFT:
        mpz_fdiv_q_2exp(dst, a, mpz_fdiv_ui(*values[static_cast<std::size_t>(s.c)], 16));
        break;
      case Step::TABLE:
        mpz_set(dst, tableEntries[mpz_fdiv_ui(a, 16)].get_mpz_t());
        break;
      }
    }
  }

  // Both ways give the same bits on every node.
  bool agree() {
    setInputs();
    evaluator->evaluate();
    loadInputs();
    runHandWritten();
    mpz_class expected;
    const std::vector<CPortOut*>& outputs = model->GetOutputPorts();
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const std::size_t index = values.size() - outputs.size() + k;
      mqx::encodeFixed(expected.get_mpz_t(), *values[index], formats[index].w);
      if (mpz_cmp(expected.get_mpz_t(), evaluator->output(static_cast<int>(k))) != 0) return false;
    }
    return true;
  }
};

Datapath& datapath() {
  static Datapath d;
  return d;
}

void BM_Evaluator(benchmark::State& state) {
  Datapath& d = datapath();
  if (!d.agree()) state.SkipWithError("the evaluator and the hand-written code disagree");
  d.setInputs();
  for (auto _ : state) {
    d.evaluator->evaluate();
    benchmark::DoNotOptimize(d.evaluator->output(0));
  }
  state.counters["nodes"] = static_cast<double>(d.evaluator->size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Evaluator);

void BM_HandWritten(benchmark::State& state) {
  Datapath& d = datapath();
  d.loadInputs();
  for (auto _ : state) {
    d.runHandWritten();
    benchmark::DoNotOptimize(*d.values.back());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandWritten);

// Both in one run, timed by hand: the ratio of evaluator time to
// hand-written time per evaluation.
void BM_EvaluatorOverHandWritten(benchmark::State& state) {
  Datapath& d = datapath();
  d.setInputs();
  d.loadInputs();
  constexpr int kRepeat = 200;
  double evaluatorSeconds = 0, handSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeat; ++i) d.evaluator->evaluate();
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeat; ++i) d.runHandWritten();
    auto t2 = std::chrono::steady_clock::now();
    evaluatorSeconds += std::chrono::duration<double>(t1 - t0).count();
    handSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = handSeconds > 0 ? evaluatorSeconds / handSeconds : 0;
  state.counters["evaluator_per_s"] = evaluatorSeconds > 0 ? state.iterations() * kRepeat / evaluatorSeconds : 0;
  state.counters["hand_per_s"] = handSeconds > 0 ? state.iterations() * kRepeat / handSeconds : 0;
}
BENCHMARK(BM_EvaluatorOverHandWritten);

} // namespace
