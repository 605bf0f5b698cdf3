#pragma once
// Fixed-point lowerings of the float nodes.
//
// A float node (fpAdd, fpSub, fpMul, fpMultAdd, fpMultSub and the float
// nodes of the arithmetic units) computes with MPFR in the evaluator. For the
// VHDL it is replaced by a datapath of the layer's own fixed-point builders
// in a model of its own: inputs "a", "b" (and "c" for the multiply-adds) in
// the operands' formats, output "r" in the result format, and the global
// enable input "en" that gates its registers. The datapath unpacks the
// operands (exception classes, hidden bit, exponent; subnormal operands
// normalised, or read as zeros when the node flushes them), then
//   - add and subtract on the single path: swap by exponent, align the
//     smaller operand with a sticky bit, add or subtract on a signed window,
//     take the magnitude (rounded to odd at the window's last bit, so that
//     the final rounding equals the rounding of the exact value); with the
//     ones' complement the operands are ordered by magnitude instead, so
//     that the difference is never negative, and the smaller one is inverted
//     without the +1 of the two's complement: that unit goes into the
//     larger one's last window bit (always zero) unless bits were shifted
//     out, when the floor of the exact difference is what the sticky bit
//     makes odd, so the sum is the same as the two's complement's;
//   - add and subtract on the dual path: a far path (swap by exponent,
//     alignment with a sticky bit, the sum or difference in two's or ones'
//     complement as above, a normalisation of at most one bit either way and
//     the rounding) beside a close path for effective subtractions whose
//     exponents differ by at most one (a one-bit alignment chosen from the
//     exponents' last two bits, both differences of the significands, the
//     non-negative one, leading-zero count and normalising shift: exact, so
//     not rounded unless the result format is narrower); the close path is
//     taken when the exponents differ by at most one and the difference lost
//     at least its top bit, else the far path, and the exception classes
//     follow;
//   - multiply: the exact product of the significands;
//   - fused multiply-add: the exact product, then the adder's alignment with
//     the addend;
// and rounds once into the result format (on the dual path each path for
// itself, after its own normalisation): leading-zero count and normalising
// shift, the subnormal shift (with subnormals) or the flush of results below
// the smallest normal number (without), rounding to nearest with ties to
// even or away from zero, the carry into the exponent, overflow to infinity,
// and the exception classes with the canonical NaN.
//
// The model is made at the parent model's clock frequency and device with a
// latency constraint equal to the node's stage count, so its registers place
// the datapath into exactly that many stages (none for a node without
// stages). The evaluator checks a lowering against the node's MPFR
// semantics like any other model.

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/float_arith.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"

class COperator;

namespace mqx {

// What a lowering depends on: the operation, the operand and result
// formats, the subnormal and tie settings and the stage count.
struct FloatNodeSpec {
  FloatOp op = FloatOp::Add;
  std::vector<Format> operands;
  Format result;
  bool subnormals = false;
  FloatTie tie = FloatTie::Even;
  AdderDatapath datapath;
  int stages = 0;

  // What a float node of a made model computes, at the stage count of its
  // model's last Make.
  static FloatNodeSpec of(const COperator& node);

  bool operator<(const FloatNodeSpec& other) const;
  bool operator==(const FloatNodeSpec& other) const;
  // "add ieee(8,23)+ieee(8,23)->ieee(8,23) subnormals ties-even 3 stages",
  // with "dual-path" and "ones'-complement" before the stages when asked.
  std::string describe() const;
};

// A lowering: its options (copied from the parent's) and its made model.
class FloatLowering {
public:
  FloatLowering(const FloatNodeSpec& spec, const CModelOptions& parentOptions, const std::string& name);
  ~FloatLowering();
  FloatLowering(const FloatLowering&) = delete;
  FloatLowering& operator=(const FloatLowering&) = delete;

  const FloatNodeSpec& spec() const { return m_spec; }
  CModel& model() { return *m_model; }
  const CModel& model() const { return *m_model; }

private:
  FloatNodeSpec m_spec;
  CModelOptions m_options;
  std::unique_ptr<CModel> m_model;
};

// The lowering of a float node of a made model, named name (the node's name
// when empty), at its model's clock frequency and device.
std::unique_ptr<FloatLowering> lowerFloatNode(const COperator& node, const std::string& name = std::string());
// The lowering of a node description with the options of a parent model.
// A description whose formats are not floating point, or whose operand
// count does not match its operation, is an internal restriction.
std::unique_ptr<FloatLowering> lowerFloatNode(const FloatNodeSpec& spec, const CModelOptions& parentOptions,
                                              const std::string& name);

} // namespace mqx
