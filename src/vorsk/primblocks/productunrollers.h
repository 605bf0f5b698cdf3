#pragma once
// Complex unrollers of the constant multiplier and the scalar product: real
// products of the parts, combined by a subtractor ("realSub") and an adder
// ("imagAdd") where both factors are complex.

#include <vector>

#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/wire.h"

namespace vorsk {

class Block;
class Port;
class Wire;

namespace internal {

// data * constant, where the data (port 0), the constant ("constValue",
// complex when it is (complexRollTag re im)) or both are complex: the
// products "realMult1" and "imagMult1", and with both complex also
// "realMult2" and "imagMult2" with re = realMult1 - realMult2 and
// im = imagMult1 + imagMult2. Every product carries the block's output
// precision.
class ConstMultComplexUnroller : public MultiplyComplexUnroller {
public:
  using MultiplyComplexUnroller::MultiplyComplexUnroller;
  void preAttach() override;
  // Port 0 only: each part goes to the products that read it.
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;

  // The rounding of the subtractor and the adder from the block's
  // "floatRoundingMode": none, correctRounding or the number 0 give
  // correctRounding, anything else faithfulRounding.
  static PureValueRef combinerRounding(const ValueRefBase<const Value>& rounding, Context* ctx);
};

// Sum of the products of the input pairs (0 1), (2 3) ..., with a the even
// and b the odd inputs: "dotRR" = sum re a re b, "dotIR" = sum im a re b,
// "dotRI" = sum re a im b and "dotII" = sum im a im b, each built when its
// factors can be complex; "realSub" and "imagAdd" combine them when both
// sides are. A part that feeds two product ports goes through a two-output
// fanout ("realFanout" or "imagFanout"). A product port that stands for the
// imaginary part of a real input reads a zero constant ("imagZero") of the
// input's real type.
class ScalarProductComplexUnroller : public ComplexUnroller {
public:
  explicit ScalarProductComplexUnroller(Block& block);
  ~ScalarProductComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

  // Connects every port to the wire: directly for one port, through a new
  // two-output fanout named (block name, word) for more.
  void fanOut(std::vector<MaybePort>& ports, Wire& wire, const char* word);

private:
  Block* mBlock;
  std::vector<std::vector<MaybePort>> mRealUses;
  std::vector<std::vector<MaybePort>> mImagUses;
  // Which numbered inputs are complex (by number, false beyond the end).
  std::vector<bool> mComplexInputs;
  Wire* mRealOut;
  Wire* mImagOut;
  bool mEvenComplex;
  bool mOddComplex;
};

} // namespace internal
} // namespace vorsk
