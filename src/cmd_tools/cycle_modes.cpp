// The test-vector driver's cycle-model mode, accumulator mode and
// multi-cycle tests.

#include "cmd_tools/cycle_modes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "mqx_common/float_values.h"

#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/folded_alu.h"

namespace {

struct OwnedLists {
  ~OwnedLists() { freeValueLists(lists); }
  std::vector<std::vector<NumValue>> lists;
};

Roundings roundingsOf(const DriverRun& run) {
  Roundings r;
  setupOutputRoundingModes(*run.outputs, *run.t, r.up, r.down, r.chosen, r.precisions);
  return r;
}

// The model's results on the inputs: down, up, chosen (evaluateModel).
void evaluate(const DriverRun& run, const Roundings& r, const std::vector<NumValue>& in, std::vector<NumValue>& rd,
              std::vector<NumValue>& ru, std::vector<NumValue>& rn) {
  evaluateModel(run.model, *run.outputs, in, r, *run.t, rd, ru, rn);
}

// Don't-care results, one per output, in each vector.
void dontCareResults(std::size_t outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                     std::vector<NumValue>& rn) {
  for (std::size_t j = 0; j < outputs; ++j) {
    rd.push_back(dontCareValue());
    ru.push_back(dontCareValue());
    rn.push_back(dontCareValue());
  }
}

// The value lists of a response line from the three result vectors:
// rounded to the output formats first when asked.
void responseLists(const DriverRun& run, const Roundings& r, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                   std::vector<NumValue>& rn, bool roundFirst, std::vector<std::vector<NumValue>>& lists) {
  if (roundFirst) {
    roundFixedPointOutputs(*run.outputs, rd, ru, rn, *run.t);
    roundFloatingPointOutputs(*run.outputs, rd);
    roundFloatingPointOutputs(*run.outputs, ru);
    roundFloatingPointOutputs(*run.outputs, rn);
  }
  generateOutputsForBeyondFaithfulTesting(lists, *run.outputs, rd, ru, rn, r.precisions, *run.t);
}

// MPFR's range set to the one floating-point output's format when the run
// has subnormals, so that the model's results underflow as the output's
// subnormals do (as the direct mode does before its categories).
void exponentRangeForSubnormals(const DriverRun& run) {
  if (run.outputs->size() != 1 || !run.t->subnormals) return;
  if (const vorsk::FloatingPoint* fp = (*run.outputs)[0].asFloatingPoint()) setExponentRangeForFormat(*fp);
}

int progressInterval(int n) { return std::max(1, std::min(n - 1, 1000)); }

} // namespace

CycleModelWriter::CycleModelWriter(DriverRun& run)
    : m_run(run), m_enables(static_cast<std::uint_fast32_t>(std::max(run.t->testCount, 1))) {
  const TestingOptions& t = *run.t;
  m_roundings = roundingsOf(run);
  exponentRangeForSubnormals(run);
  m_emin = mpfr_get_emin();
  m_emax = mpfr_get_emax();
  m_perOutput = !t.outLatency.empty();
  if (m_perOutput) {
    for (std::size_t j = 0; j < run.outputs->size(); ++j)
      m_lines.emplace_back(t.errorBound(j) >= 1.0f ? 2 : 1, t.outLatency[j], !t.noChanValid, t.enable);
  } else {
    m_lines.emplace_back(static_cast<int>(run.inputs->size()), run.latency, !t.noChanValid, t.enable);
  }
}

CycleModelWriter::~CycleModelWriter() { freeValues(m_last); }

int CycleModelWriter::enableOf(int cycle) {
  const TestingOptions& t = *m_run.t;
  if (!t.enable || cycle < m_run.latency) return 1;
  return m_enables() % 101 <= 80 ? 1 : 0;
}

bool CycleModelWriter::pending() const {
  return std::any_of(m_lines.begin(), m_lines.end(), [](const StimulusDelayLine& l) { return l.hasPending(); });
}

void CycleModelWriter::push(const std::vector<NumValue>& in) {
  freeValues(m_last);
  m_last.clear();
  for (const NumValue& v : in) m_last.push_back(copyValue(v));
  // A vector stays on the inputs until a cycle with enable takes it.
  while (cycle(m_last, 1) == 0) {
  }
  ++m_count;
}

int CycleModelWriter::finish() {
  // Flush cycles (valid 0) repeat the last vector until every vector has
  // left the pipeline; they are no test cases.
  while (pending()) cycle(m_last, 0);
  return m_count;
}

void CycleModelWriter::tallyResults(const std::vector<std::vector<NumValue>>& lists) {
  if (!m_run.tally) return;
  m_run.tally->results += static_cast<long long>(lists.size());
  m_run.tally->unchecked += listsWithoutValue(lists);
}

bool CycleModelWriter::chosenOnly(std::size_t j) const {
  const TestingOptions& t = *m_run.t;
  return t.errorBound(j) < 1.0f || fpcCodeAt(t.fpcOutputs, j) != nullptr;
}

int CycleModelWriter::cycle(const std::vector<NumValue>& in, int valid) {
  const DriverRun& run = m_run;
  const TestingOptions& t = *run.t;
  const PortSpecList& inputs = *run.inputs;
  const PortSpecList& outputs = *run.outputs;
  const Roundings& r = m_roundings;
  // Every cycle evaluates the model in the range the mode set up, whatever
  // the caller's vectors were made in (the edge-region walks run in MPFR's
  // default range).
  mqx::MPFRExponentRange callers;
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(m_emax);
  mpfr_set_emin(m_emin);
  const int enable = enableOf(m_cycle);
  OwnedValues rd, ru, rn;
  OwnedLists lists;
  auto writeStimulus = [&] {
    // The inputs in the widest exponent range, where they were drawn.
    mqx::MPFRExponentRange widest;
    widest.setWidest();
    printToStimuliFileV(run.stimulus, in, inputs, valid, m_channel, t, enable);
  };
  if (!m_perOutput) {
    // The record that leaves the unit's pipeline gives this cycle's
    // response; a filler's is a don't-care.
    const StimulusRecord& left = m_lines[0].shift(StimulusRecord(valid, m_channel, in, enable, true));
    if (left.filler)
      dontCareResults(outputs.size(), rd.values, ru.values, rn.values);
    else
      evaluate(run, r, left.values, rd.values, ru.values, rn.values);
    responseLists(run, r, rd.values, ru.values, rn.values, true, lists.lists);
    writeStimulus();
    printToStimuliFileVV(run.response, lists.lists, outputs, left.channel, left.valid, t);
    // A record leaves in an enabled cycle; a cycle without enable writes
    // its response again.
    if (enable != 0 && left.valid == 1) tallyResults(lists.lists);
  } else {
    // Each output's results travel down a line of its own latency: the
    // chosen result for a bound below 1 and for an FPC code (the code of
    // the chosen result), else the results rounded down and up.
    OwnedValues nowDown, nowUp, nowChosen;
    evaluate(run, r, in, nowDown.values, nowUp.values, nowChosen.values);
    std::vector<StimulusRecord> records;
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      std::vector<NumValue> values;
      if (chosenOnly(j)) {
        values.push_back(copyValue(nowChosen.values[j]));
      } else {
        values.push_back(copyValue(nowDown.values[j]));
        values.push_back(copyValue(nowUp.values[j]));
      }
      records.emplace_back(valid, m_channel, std::move(values), enable, false);
    }
    const std::vector<const StimulusRecord*> left = shiftOutputDelayLines(m_lines, std::move(records));
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      const std::vector<NumValue>& v = left[j]->values;
      const bool chosen = chosenOnly(j);
      rd.values.push_back(chosen ? dontCareValue() : copyValue(v.at(0)));
      ru.values.push_back(chosen ? dontCareValue() : copyValue(v.at(1)));
      rn.values.push_back(chosen ? copyValue(v.at(0)) : dontCareValue());
    }
    responseLists(run, r, rd.values, ru.values, rn.values, true, lists.lists);
    writeStimulus();
    printToOutputFilesVV(run.responses, lists.lists, outputs, left, t);
    for (std::size_t j = 0; j < outputs.size(); ++j)
      if (enable != 0 && left[j]->valid == 1) tallyResults({lists.lists[j]});
  }
  m_channel = (m_channel + 1) % 256;
  ++m_cycle;
  return enable;
}

int writeAccumulatorVectors(DriverRun& run) {
  const TestingOptions& t = *run.t;
  const PortSpecList& inputs = *run.inputs;
  const PortSpecList& outputs = *run.outputs;
  const Roundings r = roundingsOf(run);
  exponentRangeForSubnormals(run);
  const vorsk::FloatingPoint* format = outputs.at(0).asFloatingPoint();
  ARITHFORGE_CHECK(format != nullptr, "the accumulator mode needs a floating-point output");
  // The unit's latency n splits into n - 1 cycles before the accumulator
  // and the one of its register; a combinational unit (n = 0) has neither.
  StimulusDelayLine inputLine(static_cast<int>(inputs.size()), std::max(run.latency - 1, 0), !t.noChanValid,
                              t.enable);
  StimulusDelayLine resultLine(3, std::min(run.latency, 1), !t.noChanValid, t.enable);
  // The running accumulator, as the unit's register holds it: a value of
  // the output format.
  OwnedValues accumulator;
  accumulator.values.emplace_back(NumValue::allocateMPFR(static_cast<mpfr_prec_t>(format->frac()) + 1));
  mpfr_set_zero(accumulator.values[0].fp, 1);
  const int N = t.testCount;
  const int interval = progressInterval(N);
  // The enable decisions come from a generator of their own, seeded with
  // the test count, so that they do not change the vectors the stimulus
  // generators draw: a run with -enable takes the vectors of the same run
  // without it, and its running sum is that run's.
  std::minstd_rand enables(static_cast<std::uint_fast32_t>(std::max(N, 1)));
  // The vector on the inputs: it stays there, written again in each cycle
  // without enable, until an enabled cycle takes it (the register holds
  // then, and the pipeline does not move); each flush cycle draws one.
  std::unique_ptr<OwnedValues> held;
  int channel = 0, count = 0;
  for (int i = 0; (t.randomTests && count < N) || inputLine.hasPending() || resultLine.hasPending(); ++i) {
    printProgressBar(count, N, 40, interval);
    const int valid = t.randomTests && count < N ? 1 : 0;
    if (!held || valid == 0) {
      held = std::make_unique<OwnedValues>(inputs.size());
      generateRandomStimuli(held->values, run.random, inputs, t);
    }
    const OwnedValues& in = *held;
    const int enable = !t.enable || enables() % 101 <= 80 ? 1 : 0;
    const StimulusRecord& left = inputLine.shift(StimulusRecord(valid, channel, in.values, enable, true));

    OwnedValues rd, ru, rn;
    if (left.filler) {
      dontCareResults(1, rd.values, ru.values, rn.values);
    } else {
      std::vector<NumValue> modelIn(left.values.begin(), left.values.end());
      modelIn.push_back(accumulator.values[0]);
      evaluate(run, r, modelIn, rd.values, ru.values, rn.values);
    }
    // The register takes the new value in enabled cycles only.
    if (enable != 0 && rn.values[0].flag == 0) {
      NumValue held = fitToFloatingPoint(rn.values[0], *format, t.subnormals, true);
      NumValue::releaseMPFR(accumulator.values[0].fp);
      accumulator.values[0] = held;
      accumulator.values[0].flag = 0;
    }
    std::vector<NumValue> results;
    results.push_back(rd.values[0]);
    results.push_back(ru.values[0]);
    results.push_back(rn.values[0]);
    rd.values[0].fp = ru.values[0].fp = rn.values[0].fp = nullptr;  // the record owns them now
    const StimulusRecord& out = resultLine.shift(StimulusRecord(left.valid, left.channel, std::move(results), enable,
                                                                false));
    OwnedValues d, u, c;
    d.values.push_back(copyValue(out.values.at(0)));
    u.values.push_back(copyValue(out.values.at(1)));
    c.values.push_back(copyValue(out.values.at(2)));
    OwnedLists lists;
    responseLists(run, r, d.values, u.values, c.values, false, lists.lists);
    printToStimuliFileV(run.stimulus, in.values, inputs, valid, channel, t, enable);
    printToStimuliFileVV(run.response, lists.lists, outputs, out.channel, out.valid, t);
    if (run.tally && enable != 0 && out.valid == 1) {
      run.tally->results += static_cast<long long>(lists.lists.size());
      run.tally->unchecked += listsWithoutValue(lists.lists);
    }
    channel = (channel + 1) % 256;
    // A vector taken is a test case; the cycles that hold one and the flush
    // cycles are none.
    if (valid == 1 && enable != 0) {
      ++count;
      held.reset();
    }
  }
  finishProgressBar(1, 40);
  return count;
}

int writeMultiCycleTests(DriverRun& run, const std::vector<mpfr_rnd_t>& up, const std::vector<mpfr_rnd_t>& down,
                         const std::vector<mpfr_rnd_t>& chosen, const std::vector<unsigned>& precisions) {
  const TestingOptions& t = *run.t;
  const PortSpecList& inputs = *run.inputs;
  const PortSpecList& outputs = *run.outputs;
  const vorsk::FloatingPoint* format = inputs.at(0).asFloatingPoint();
  ARITHFORGE_CHECK(format != nullptr && inputs.size() >= 4, "the multi-cycle tests need x, y, op and n inputs");
  Roundings r;
  r.up = up;
  r.down = down;
  r.chosen = chosen;
  r.precisions = precisions;
  const int N = t.testCount;
  int count = 0;
  for (int test = 0; test < N; ++test) {
    printProgressBar(test, N, 40, 1000);
    const int op = std::rand() % 5;
    const int c = CFPFoldedALUNR::cycleCount(op);
    OwnedValues in;
    in.values.emplace_back(randomFloatingPointValue(run.random, *format, t));
    if (op <= 2) {
      NumValue y(NumValue::allocateMPFR(static_cast<mpfr_prec_t>(format->frac()) + 1));
      mpfr_set(y.fp, in.values[0].fp, MPFR_RNDN);
      in.values.push_back(y);
    } else {
      in.values.emplace_back(randomFloatingPointValue(run.random, *format, t));
    }
    for (long v : {static_cast<long>(op), 1l}) {
      NumValue control(NumValue::allocateMPFR(2));
      mpfr_set_si(control.fp, v, MPFR_RNDN);
      in.values.push_back(control);
    }
    OwnedValues rd, ru, rn;
    evaluate(run, r, in.values, rd.values, ru.values, rn.values);
    for (int k = 0; k <= c; ++k) {
      // The start is 1 in the first cycle only.
      if (k > 0 && k < c - 1) mpfr_set_si(in.values[3].fp, 0, MPFR_RNDN);
      printToStimuliFileV(run.stimulus, in.values, inputs, 1, 0, t, 1);
      OwnedValues d, u, n;
      for (std::size_t j = 0; j < outputs.size(); ++j) {
        d.values.push_back(copyValue(rd.values[j]));
        u.values.push_back(copyValue(ru.values[j]));
        n.values.push_back(copyValue(rn.values[j]));
        if (k < c) d.values.back().flag = u.values.back().flag = n.values.back().flag = 1;
      }
      OwnedLists lists;
      responseLists(run, r, d.values, u.values, n.values, true, lists.lists);
      printToStimuliFileVV(run.response, lists.lists, outputs, 0, 1, t);
      // The cycles before the last hold don't-cares by design.
      if (run.tally && k == c) {
        run.tally->results += static_cast<long long>(lists.lists.size());
        run.tally->unchecked += listsWithoutValue(lists.lists);
      }
    }
    ++count;
  }
  finishProgressBar(N, 40);
  return count;
}
