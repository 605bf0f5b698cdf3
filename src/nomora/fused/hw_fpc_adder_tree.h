#pragma once
// The FPC adder tree: the sum of count IEEE numbers, added in FPC form. Inputs
// the addends and the enable; one output.

#include <cstdint>

#include "nomora/framework/builder_fp.h"
#include "nomora/framework/core_makeup.h"

class DMFloatFPCAdderTree : public DecomposeMathFunc {
public:
  explicit DMFloatFPCAdderTree(unsigned wE = 8, unsigned wF = 23, int count = 2, int roundingType = 0,
                               int normalisationPeriod = 4);
  DMFloatFPCAdderTree(const DMFloatFPCAdderTree& other);
  DMFloatFPCAdderTree& operator=(const DMFloatFPCAdderTree& other);
  ~DMFloatFPCAdderTree() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // number of addends
  std::int32_t m_count;
  // every p-th level of adders is renormalised
  std::int32_t m_normalisationPeriod;
  // 0 to 3, handed to every FPC operator
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};

namespace nomora {

// A node of the FPC adder levels, shared with the FPC dot product: the
// narrower operand widened to the other's mantissa width by an FPC-to-FPC
// cast ("_Cast"), the FPC adder ("_add") and, when `normalise`, the
// normaliser to the widths (wE, wF) ("_norm"); all with the node's level
// and index.
FPCValuePair fpcTreeNode(int level, int index, FPCValuePair a, FPCValuePair b, vorsk::Signal* zero,
                         vorsk::Signal* enable, std::int32_t roundingType, bool normalise, unsigned wE, unsigned wF);
// The end of an FPC tree: the root normalised ("finalNorm") unless its
// mantissa width is already wF + 1, then cast to IEEE with the name given.
vorsk::Signal* fpcTreeResult(FPCValuePair root, vorsk::Signal* enable, std::int32_t roundingType, unsigned wE,
                             unsigned wF, const std::string& castName);

// The bit-accurate model of the FPC adder tree (products false) and of the
// FPC dot product (products true): the datapath's operators on their bits,
// with the same schedule, widening, normalisation levels and rounding
// type. Appends one value, the IEEE result (wE, wF) exactly: a zero, an
// infinity or NaN where the final cast gives one, else a normal number, at
// precision element 0 or wF + 1 bits, whichever is more. Operands are read
// as the IEEE words of their values (rounded to nearest to wF + 1 bits);
// subnormal operands are zeros of their sign, as the casts read them.
void fpcTreeFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in, int count, bool products,
                     unsigned wE, unsigned wF, std::int32_t roundingType, std::int32_t period,
                     const std::vector<unsigned>& precisions);

} // namespace nomora
