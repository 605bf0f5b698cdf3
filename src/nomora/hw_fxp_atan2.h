#pragma once
// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include <cstdint>

#include "nomora/core_makeup.h"

namespace vorsk {
class FixedPoint;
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
  explicit DMFxPAtan2(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, constructConfigStruct config);
  DMFxPAtan2(const DMFxPAtan2& other);
  DMFxPAtan2& operator=(const DMFxPAtan2& other);
  ~DMFxPAtan2() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // Reports the signals of one iteration; it does nothing.
  void printIterationInformation(vorsk::Signal* x, vorsk::Signal* y, vorsk::Signal* z, vorsk::Signal* xNext,
                                 vorsk::Signal* yNext, vorsk::Signal* zNext);

  // format of the x, y and angle inputs
  vorsk::FixedPoint* inputFormat;
  // format of the angle, sine, cosine and rotated outputs
  vorsk::FixedPoint* outputFormat;
  // a copy of the configuration
  constructConfigStruct config;

  static DMFUniqueId m_classId;
};
