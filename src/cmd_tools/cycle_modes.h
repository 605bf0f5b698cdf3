#pragma once
// The test-vector driver's modes that model the unit's cycles (see
// test_vector_driver.h): the cycle-model mode (an enable input or one
// latency per output), the accumulator mode and the multi-cycle tests. Used
// by populateStmFilesFP only.

#include <cstdio>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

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
};

// MPFR's exponent range set to a format at the bottom, so that results
// underflow as its subnormals do (MPFR's significands lie in [1/2, 1)), and
// to MPFR's widest at the top, so that an overflow is not clipped to the
// largest finite number; left so.
void setExponentRangeForFormat(const vorsk::FloatingPoint& format);

// The enable of cycle i: 1 without an enable input; else, unless
// firstCyclesEnabled and i < latency, 1 when rand() % 101 <= 80.
int enableDecision(const TestingOptions& t, int i, int latency, bool firstCyclesEnabled);

// Each writes its vectors and returns how many it wrote (one per cycle).
int writeCycleModelVectors(DriverRun& run);
int writeAccumulatorVectors(DriverRun& run);
// The multi-cycle tests of the folded unit, inside the direct mode; the
// rounding vectors are those of the run.
int writeMultiCycleTests(DriverRun& run, const std::vector<mpfr_rnd_t>& up, const std::vector<mpfr_rnd_t>& down,
                         const std::vector<mpfr_rnd_t>& chosen, const std::vector<unsigned>& precisions);
