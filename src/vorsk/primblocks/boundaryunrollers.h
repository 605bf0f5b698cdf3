#pragma once
// Unrollers of the signal and channel boundary blocks. Such a block is not
// copied per element: one substitute takes its place, whose numbered ports
// and wires are the scalar pieces of the old numbered ones, numbered
// consecutively in the order of the old numbers (a vector of 3 on port 0
// and a scalar on port 1 become ports 0, 1, 2 and 3). Ports and wires named
// otherwise keep their names.
//
// A name counts as numbered when it is a whole number. Pieces are counted
// per number in ordered maps, so negative or huge numbers from a design
// file cost no more than small ones, and the offsets of both the ports and
// the wires are sums of the pieces actually recorded: numbers that leave
// gaps shift nothing past the pieces that exist.

#include <cstdint>
#include <map>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/primblocks/vectorunrollers.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;
class Port;
class Wire;

namespace internal {

// Pieces per port or wire number, and where each number's pieces start.
class BoundaryPieceCounts {
public:
  void record(int number, std::int64_t pieces) { mPieces[number] = pieces; }
  // The sum of the pieces of all lower numbers.
  std::int64_t first(int number) const;
  // The pieces of the number (0 when never recorded).
  std::int64_t pieces(int number) const;
  const std::map<int, std::int64_t>& all() const { return mPieces; }

private:
  std::map<int, std::int64_t> mPieces;
};

class PrimBoundaryVectorUnroller : public VectorUnroller {
public:
  explicit PrimBoundaryVectorUnroller(Block& block);
  ~PrimBoundaryVectorUnroller() override;

  // Numbered: element count recorded, split into own elements; named: whole.
  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

private:
  Block* mBlock;
  Block* mSubstitute;
  BoundaryPieceCounts mPortCounts;
  BoundaryPieceCounts mWireCounts;
  std::vector<Wire*> mWires;
};

class PrimBoundaryAggregateUnroller : public AggregateUnroller {
public:
  explicit PrimBoundaryAggregateUnroller(Block& block);
  ~PrimBoundaryAggregateUnroller() override;

  // Numbered: leaf count recorded, split into leaves; named: whole.
  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  void postAttach() override;

private:
  Block* mBlock;
  Block* mSubstitute;
  BoundaryPieceCounts mPortCounts;
  BoundaryPieceCounts mWireCounts;
  std::vector<Wire*> mWires;
};

class PrimBoundaryComplexUnroller : public ComplexUnroller {
public:
  explicit PrimBoundaryComplexUnroller(Block& block);
  ~PrimBoundaryComplexUnroller() override;

  // Numbered: complex flag recorded, split; named: real side only.
  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

private:
  Block* mBlock;
  Block* mSubstitute;
  // Two pieces for a complex number, one for a real one.
  BoundaryPieceCounts mPortCounts;
  BoundaryPieceCounts mWireCounts;
};

} // namespace internal
} // namespace vorsk
