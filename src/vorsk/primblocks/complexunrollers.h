#pragma once
// Complex unrollers of the primitive blocks. Most blocks are split into a
// real and an imaginary copy (DefaultComplexUnroller); the classes here
// only decide which real inputs both copies share (control inputs) and
// which get a zero imaginary part (data inputs), which stored data is
// zeroed on the imaginary copy, or build a small network of their own: the
// equality comparisons, combined over both parts, and the conjugate, which
// negates the imaginary part only.

#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"

namespace vorsk {

class Block;
class Port;
class Wire;

namespace internal {

// Equal when both parts are equal, different when either part differs:
// the two comparisons feed an AND (an OR for the inequality) named
// (name "and"), which drives every consumer of the result.
class EqualityComplexUnroller : public DefaultComplexUnroller {
public:
  explicit EqualityComplexUnroller(Block& block);
  void preAttach() override;
  // Every consumer reads the combined result, whatever the side.
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;

protected:
  Wire* mCombinedWire;
};

// The shift amount drives both copies.
class BarrelComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The add/subtract select drives both copies.
class AddSubComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The one-bit input 0 drives both copies; the value inputs are data.
class FloatAccComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The load control drives both copies.
class AddSloadComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The control ports (selectPortkeyCtrl n), n a number, drive both copies.
class SelectComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The mode input drives both copies.
class CordicComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The select input drives both copies.
class MuxComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The valid and channel inputs drive both copies.
class DemuxComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// Every input (the address) drives both copies; a table of real numbers
// reads zeros on the imaginary copy.
class LUTComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  bool isNumericParam(const PureValueRef& key) const override;
};

// Everything but the two data inputs drives both copies; contents of real
// numbers are zeros on the imaginary copy.
class DualMemComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  bool isNumericParam(const PureValueRef& key) const override;
};

// Everything but the data input drives both copies.
class FIFOComplexUnroller : public DefaultComplexUnroller {
public:
  using DefaultComplexUnroller::DefaultComplexUnroller;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
};

// The real part passes straight through and the imaginary part is negated
// by a negation named (name "imagNeg"). While the pass attaches, a terminal
// block (name "realTerm") stands in for the real part; postAttach moves its
// consumers onto the real part's own wire and deletes it.
class ConjugateComplexUnroller : public ComplexUnroller {
public:
  explicit ConjugateComplexUnroller(Block& block);
  ~ConjugateComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

private:
  Block* mBlock;
  Block* mRealTerm;
  Block* mImagNeg;
  Wire* mRealTermWire;
  Wire* mImagNegWire;
};

} // namespace internal
} // namespace vorsk
