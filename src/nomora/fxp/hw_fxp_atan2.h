#pragma once
// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
class Signal;
} // namespace vorsk

// The configuration of a CORDIC core, six 32-bit slots. The two flags are
// read from their lowest byte.
struct constructConfigStruct {
  // 0 atan2(y, x); 1 vector translation (angle and magnitude); 2 cosine and
  // sine of the input angle; 3 rotation of (x, y) by the input angle.
  std::int32_t functionKind = 0;
  // The magnitude and the rotated vector are multiplied by 1/K in the
  // datapath (the CORDIC gain K is left out of them).
  std::int32_t gainCompensated = 0;
  // Callers pass 0; nothing reads it.
  std::int32_t reserved = 0;
  // Above 0: the starting iteration count; otherwise derived from the output
  // width.
  std::int32_t iterationCount = 0;
  // The angle of the vectoring mode comes from look-up tables.
  std::int32_t useAngleTables = 0;
  // Above 0 with useAngleTables: the number of LUT inputs in place of the
  // device's.
  std::int32_t lutInputCount = 0;

  bool operator==(const constructConfigStruct& other) const = default;
};

class DMFxPAtan2 : public DecomposeMathFunc {
public:
  // The settings of one CORDIC iteration.
  struct cordicIterationStruct {
    // 0 vectoring (functions 0 and 1), 1 rotation (functions 2 and 3).
    std::int32_t mode = 0;
    // p: the shifted terms keep no bit below 2^p (p < 0).
    std::int32_t shiftLsb = 0;
    // q = -4 - bitsForValue(wOut) - wOut: the anchor of the angle
    // constants' precision and, for function 2, of the angle path.
    std::int32_t angleLsb = 0;
    std::int32_t useAngleTables = 0;
  };
  // The parameters the design-space search fixes.
  struct cordicStruct {
    // Exponent of the last bit kept by the shifted terms.
    std::int32_t p = 0;
    // Guard bits of the angle beyond the output's fraction.
    std::int32_t a = 0;
    // Iteration count.
    std::int32_t n = 0;
    // The test vectors of the error simulation are multiples of 2^(1 - w).
    std::int32_t w = 0;
  };

  explicit DMFxPAtan2(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, constructConfigStruct config);
  DMFxPAtan2(const DMFxPAtan2& other);
  DMFxPAtan2& operator=(const DMFxPAtan2& other);
  ~DMFxPAtan2() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  // Function 0: atan2(y, x). 1: the angle and the magnitude (times the
  // gain K unless gain-compensated). 2: cos a and sin a of the angle a.
  // 3: (x, y) rotated by a (times K unless gain-compensated). The inputs
  // are read at the core's own binary point (see decompose). Outputs of
  // functions 2 and 3 carry flag 1 for arguments outside the range the
  // iterations converge for.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // The method description: always empty.
  std::string getMethod() const;
  // The step of p for a count of failures: -1 below 10, -2 below 100, -3
  // below 1000, -4 below 10000, else -5.
  static int mppDecrement(int count);

  // Reports the signals of one iteration; it does nothing.
  void printIterationInformation(vorsk::Signal* x, vorsk::Signal* y, vorsk::Signal* z, vorsk::Signal* xNext,
                                 vorsk::Signal* yNext, vorsk::Signal* zNext);

  // The binary point at which the datapath reads its inputs (x, y and the
  // angle): the inputs' bits are kept, their fraction count replaced by
  // this one: w - s - 1 for functions 0 and 1, w - 2s - 1 for function 2,
  // w - 2 for function 3 (w and s of the constructor's input format).
  int coreInputFraction() const;

  // format of the x, y and angle inputs; decompose replaces it by the
  // core's view of x
  vorsk::FixedPoint* inputFormat;
  // format of the angle, sine, cosine and rotated outputs
  vorsk::FixedPoint* outputFormat;
  // (fOut + 3, fOut, unsigned): the magnitude's format
  vorsk::FixedPoint* magnitudeFormat;
  // working format of the final angle, set by decompose
  vorsk::FixedPoint* angleFormat = nullptr;
  // the model's synthOption::verbosity, read by decompose
  std::int32_t verbosity = 0;
  // a copy of the configuration
  constructConfigStruct config;
  // a second copy of config.reserved; not read
  std::int32_t reservedCopy = 0;
  // p, set by decompose
  std::int32_t datapathLsb = 0;
  // k: the LUT input count, replaced by decompose
  std::int32_t lutInputs = 0;
  bool gainCompensated = false;
  bool useAngleTables = false;
  // n: the iteration count, the chosen one after decompose
  std::int32_t iterations = 0;
  bool iterationsGiven = false;
  bool lutInputsGiven = false;
  // the signed flag of the constructor's input format
  bool inputSigned = false;
  std::string method;
  // The searches and error simulations this core ran (reported by the
  // benchmark).
  int searchRuns = 0;
  int errorSimulations = 0;

  static DMFUniqueId m_classId;

protected:
  // One micro-rotation on {x, y, z}: returns {x', y', z', d}, d the
  // direction (1: y < 0 when vectoring, z >= 0 when rotating).
  std::vector<vorsk::Signal*> cordicIteration(std::vector<vorsk::Signal*> xyz, vorsk::Signal* enable, int i,
                                              cordicIterationStruct parameters);
  // The angle tables of the direction word D (iteration 0 its top bit), one
  // per chunk of at most lutInputs iterations, the earliest chunk first.
  std::vector<vorsk::Signal*> populateTablesSecondPhase(vorsk::Signal* directions, vorsk::Signal* enable,
                                                       int lsbWeight);
  // The table of one chunk: entry e holds the sum of -+atan(2^(lo + j)) by
  // bit j of e, at weight 2^lsbWeight.
  vorsk::Signal* populateAtanTable(vorsk::Signal* address, vorsk::Signal* enable, int hi, int lo, int lsbWeight,
                                   int rounding);
  // Reads the verbosity and fixes k (the configuration's LUT input count,
  // else the unit's device's), then p, a, n and w: by the search for the
  // vectoring functions, from the widths for the others. A unit without a
  // device and without a LUT input count, and a count below 1, are refused
  // with NOMORA_FORMAT_UNSUPPORTED.
  cordicStruct chooseParameters(CMathFunc* unit);
  // The search of p and n for the vectoring functions: p lowered by
  // mppDecrement of the failures down to 10 below its start, then an
  // iteration more, up to 5 more; a search that gives up warns with
  // NOMORA_CORDIC_SEARCH_GAVE_UP and keeps the last values tried.
  cordicStruct dseCordicAtan2(cordicStruct start);
  // The number of grid vectors whose simulated angle misses the bound.
  int dseErrorCordicAtan2(int w, int p, int b, int n);

private:
  mqx::Format formatOfMagnitude() const;
  // The input fraction count the constructor was given (Function reads
  // port values of that format).
  int m_givenInputFraction = 0;
  // The formats the core makes, shared by its copies.
  std::shared_ptr<std::vector<std::unique_ptr<vorsk::FixedPoint>>> m_madeFormats;
  vorsk::FixedPoint* makeFormat(int width, int fraction, bool isSigned);
};
