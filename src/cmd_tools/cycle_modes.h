#pragma once
// The test-vector driver's modes that model the unit's cycles (see
// test_vector_driver.h): the cycle-model mode (an enable input or one
// latency per output), the accumulator mode and the multi-cycle tests. Used
// by populateStmFilesFP only.

#include <cstdio>
#include <random>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "vorsk/generator_types.h"

// One run of the driver as the modes see it: the unit's model, ports and
// latency, the options (error bounds completed), the random state seeded
// with the test count, the exhaustive count, and the open files (the
// single response file, or one per output).
struct DriverRun {
  CFuncUnitFunctionInterface* model = nullptr;
  const PortSpecList* inputs = nullptr;
  const PortSpecList* outputs = nullptr;
  int latency = 0;
  const TestingOptions* t = nullptr;
  __gmp_randstate_struct* random = nullptr;
  int exhaustiveCount = 0;
  std::FILE* stimulus = nullptr;
  std::FILE* response = nullptr;
  std::vector<std::FILE*> responses;
  ResultTally* tally = nullptr;
};

// MPFR's exponent range set to a format at the bottom, so that results
// underflow as its subnormals do (MPFR's significands lie in [1/2, 1)), and
// to MPFR's widest at the top, so that an overflow is not clipped to the
// largest finite number; left so.
void setExponentRangeForFormat(const vorsk::FloatingPoint& format);

// The cycle-model mode: the vectors of every category, pushed in their
// order, go through a model of the unit's pipeline (one delay line of the
// unit's latency, or one per output with its own latency) that moves only
// in enabled cycles. A vector stays on the inputs, written again in each
// cycle without enable, until an enabled cycle takes it into the unit, so
// that every vector pushed is tested once; the enable decisions come from
// a generator of their own, seeded with the test count, so that they do
// not change the vectors the stimulus generators draw (a run with -enable
// tests the vectors of the same run without it). finish() writes the
// flush cycles (valid 0, the last vector again) until no vector is left in
// the pipeline and returns the number of vectors pushed: the flush and the
// repeats are no test cases.
class CycleModelWriter {
public:
  explicit CycleModelWriter(DriverRun& run);
  ~CycleModelWriter();
  CycleModelWriter(const CycleModelWriter&) = delete;
  CycleModelWriter& operator=(const CycleModelWriter&) = delete;

  void push(const std::vector<NumValue>& in);
  int finish();

private:
  // One cycle with these inputs; returns its enable.
  int cycle(const std::vector<NumValue>& in, int valid);
  void tallyResults(const std::vector<std::vector<NumValue>>& lists);
  int enableOf(int cycle);
  bool pending() const;
  // Whether output j's list comes from the chosen result alone (a bound
  // below 1, an FPC code), which its delay line carries in place of the
  // results rounded down and up.
  bool chosenOnly(std::size_t j) const;

  DriverRun& m_run;
  Roundings m_roundings;
  std::minstd_rand m_enables;
  mpfr_exp_t m_emin = 0, m_emax = 0;
  bool m_perOutput = false;
  std::vector<StimulusDelayLine> m_lines;
  std::vector<NumValue> m_last;
  int m_channel = 0, m_cycle = 0, m_count = 0;
};

// Writes the accumulator mode's vectors and returns how many it wrote: the
// random vectors of the run, each on the inputs until an enabled cycle takes
// it (every cycle without an enable input), the enable 1 with probability
// 81/101 from a generator of its own seeded with the test count, so that a
// run with -enable takes the vectors, and expects the running sums, of the
// same run without it; flush cycles (valid 0) follow until no vector is
// left in the pipeline.
int writeAccumulatorVectors(DriverRun& run);
// The multi-cycle tests of the folded unit, inside the direct mode; the
// rounding vectors are those of the run.
int writeMultiCycleTests(DriverRun& run, const std::vector<mpfr_rnd_t>& up, const std::vector<mpfr_rnd_t>& down,
                         const std::vector<mpfr_rnd_t>& chosen, const std::vector<unsigned>& precisions);
