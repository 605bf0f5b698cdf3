#pragma once
// The FPC-IEEE adder tree: the sum of count IEEE numbers. Inputs the addends
// and the enable; one output.
//
// This header also holds the tree schedule that the four trees and dot
// products share (treeSchedule, treeNodeName), their frame (treeFrame) and
// their model (treeFunction).
//
// An adder tree of one addend passes it through its edge conversions; its
// model returns it rounded to nearest, as a carried operand.

#include <cstdint>
#include <string>
#include <vector>

#include "nomora/framework/core_makeup.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"

class DMFloatFPCIEEEAdderTree : public DecomposeMathFunc {
public:
  explicit DMFloatFPCIEEEAdderTree(unsigned wE = 8, unsigned wF = 23, int count = 2, int roundingType = 0);
  DMFloatFPCIEEEAdderTree(const DMFloatFPCIEEEAdderTree& other);
  DMFloatFPCIEEEAdderTree& operator=(const DMFloatFPCIEEEAdderTree& other);
  ~DMFloatFPCIEEEAdderTree() override;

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
  // 0 to 3, handed to every FPC operator
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};

namespace nomora {

// The name of node `index` of level `level`: "l" and the level, "_", then
// the node part ("_add", "_mul", "_Cast" or "_norm") and the index, so the
// first adder of level 1 is "l1__add0".
std::string treeNodeName(int level, const std::string& part, int index);

// The tree schedule: a level of c operands gives ceil(c / 2) results, result
// i combining operands 2i and 2i + 1, or, for the last of an odd level,
// operand c - 1 carried to the next level; levels (numbered from
// firstLevel) are built while a level has two or more operands, and the
// single result is the root. combine(level, index, a, b) builds a node;
// carry(level, a) gives what a carried operand becomes.
template <class T, class Combine, class Carry>
T treeSchedule(std::vector<T> operands, int firstLevel, Combine combine, Carry carry) {
  ZARN_ASSERT(!operands.empty(), "a tree has at least one operand");
  for (int level = firstLevel; operands.size() >= 2; ++level) {
    std::vector<T> next;
    for (std::size_t i = 0; 2 * i < operands.size(); ++i) {
      if (2 * i + 1 < operands.size())
        next.push_back(combine(level, static_cast<int>(i), operands[2 * i], operands[2 * i + 1]));
      else
        next.push_back(carry(level, operands[2 * i]));
    }
    operands = std::move(next);
  }
  return operands.front();
}

// The frame of a tree or dot product on the direct form: count IEEE operand
// ports "x0" to "x<count - 1>" of one format (other formats refused with
// the core's "input format unsupported"; other widths with the width
// assertion), the enable, and one IEEE output bound with the pattern;
// formats with a fraction width of 1 are refused when fpcIEEE (the final
// cast would read that width as its explicit-one flag).
FPCoreFrame treeFrame(const std::string& core, int count, const std::string& pattern, bool fpcIEEE);

// The model of the trees: the count inputs (or, with products, the
// count / 2 products of inputs 2j and 2j + 1) summed along the schedule,
// every product and sum rounded to precision element 0 in `mode`, a
// carried input rounded to nearest. The intermediate values are computed in
// MPFR's widest exponent range; the root is brought into the caller's range
// once, by the final cast's rule (beyond the largest exponent an infinity,
// below the smallest a zero, of its sign). Appends one value with flags 0.
void treeFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in, int count, bool products,
                  const std::vector<unsigned>& precisions, mpfr_rnd_t mode);

// The rounding type's second test in decompose, with the constructor's
// message.
void requireTreeRounding(std::int32_t roundingType, const char* message);

} // namespace nomora
