#pragma once
// Complex multiplication: a multiply with a complex input or output is
// rebuilt as a datapath of real multipliers, adders and subtractors instead
// of a real and an imaginary copy.
//
//  - MultiplyComplexUnroller: the four-multiplier form,
//      re = re a * re b - im a * im b,  im = re a * im b + im a * re b,
//    with two multipliers when one input is real;
//  - MultiplyKaratsubaComplexUnroller: the three-multiplier form when both
//    inputs are complex, the block ("complexKaratsuba") or its model
//    ("synthComplexMultKaratsuba") asks for it and the product is not
//    floating point; the four-multiplier form otherwise.
//
// The multiply reads its inputs on the ports 0 (a) and 1 (b) and drives the
// wire "primWireOut".

#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/wire.h"

namespace vorsk {

class Block;
class StaticString;
class Wire;

class MultiplyComplexUnroller : public ComplexUnroller {
public:
  explicit MultiplyComplexUnroller(Block& block);
  ~MultiplyComplexUnroller() override;

  // ATTACH_SPLIT.
  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  // Records whether input 0 or 1 is complex; ATTACH_SPLIT, so a complex
  // input is split and a real one read on the real side only.
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  // The four-multiplier form.
  void preAttach() override;
  // The product's real or imaginary part drives the target.
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  // Every datapath port that reads that part of input 0 or 1 reads the
  // source.
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  // Deletes the multiply block.
  void postAttach() override;

protected:
  // A new block (multiply name, tag) of the block type in the multiply's
  // model, with its output wire.
  Block* createBlock(const char* tag, const StaticString& blockType);
  // The output wire of a block made by createBlock.
  static Wire* outOf(Block* block);
  // The port of a created block that reads the real (imaginary) part of
  // input i.
  void readsReal(int input, Block* block, int port);
  void readsImag(int input, Block* block, int port);
  // The port reads the output of another created block.
  static void readsOut(Block* block, int port, Block* source);

  Block* mBlock;
  Block* mRealMult[2];
  Block* mImagMult[2];
  std::vector<MaybePort> mRealInputs[2];
  std::vector<MaybePort> mImagInputs[2];
  Wire* mRealOut;
  Wire* mImagOut;
  bool mInputComplex[2];
};

class MultiplyKaratsubaComplexUnroller : public MultiplyComplexUnroller {
public:
  explicit MultiplyKaratsubaComplexUnroller(Block& block);
  ~MultiplyKaratsubaComplexUnroller() override;

  // Chooses the three- or the four-multiplier form.
  void preAttach() override;

  // Whether the three-multiplier form is asked for and allowed.
  bool threeMultipliers() const;
};

} // namespace vorsk
