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
//   - add and subtract: swap by exponent, align the smaller operand with a
//     sticky bit, add or subtract on a signed window, take the magnitude
//     (rounded to odd at the window's last bit, so that the final rounding
//     equals the rounding of the exact value);
//   - multiply: the exact product of the significands;
//   - fused multiply-add: the exact product, then the adder's alignment with
//     the addend;
// and rounds once into the result format: leading-zero count and normalising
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
  int stages = 0;

  // What a float node of a made model computes, at the stage count of its
  // model's last Make.
  static FloatNodeSpec of(const COperator& node);

  bool operator<(const FloatNodeSpec& other) const;
  bool operator==(const FloatNodeSpec& other) const;
  // "add ieee(8,23)+ieee(8,23)->ieee(8,23) subnormals ties-even 3 stages".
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
