#pragma once
// What every unroller shares: the naming suffix of its family, the creation
// of a substitute block that takes over a block's parameters but none of its
// connections, and the notifier to which the ports and wires that a pass
// unrolls are reported. Also the signal packer, which connects a compound
// signal to its scalar elements through trees of pack and unpack blocks.
//
// The packer's indices and shapes come from compoundportcorrespondence.h,
// which includes this header; include that one to use the packer.

#include <memory>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class CompoundDecorIndex;
class CompoundTypeInfo;
class MaybePort;
class Model;
class Wire;

// Observer of the ports and wires that an unrolling pass replaces: first the
// block and name of the old port or wire, then those of the new one. Owned
// and destroyed by whoever installs it, never through this interface.
class UnrollerNotifier {
public:
  virtual void unrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                          PureValueRef newPortName) = 0;
  virtual void unrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                          PureValueRef newWireName) = 0;

protected:
  UnrollerNotifier() = default;
  UnrollerNotifier(const UnrollerNotifier&) = default;
  UnrollerNotifier& operator=(const UnrollerNotifier&) = default;
  ~UnrollerNotifier() = default;
};

// Takes every report and does nothing. One process-wide instance serves
// every unroller until a pass installs another notifier.
class DefaultUnrollerNotifier : public UnrollerNotifier {
public:
  DefaultUnrollerNotifier() = default;
  DefaultUnrollerNotifier(const DefaultUnrollerNotifier&) = default;
  DefaultUnrollerNotifier& operator=(const DefaultUnrollerNotifier&) = default;

  void unrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                  PureValueRef newPortName) override;
  void unrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                  PureValueRef newWireName) override;

  // The shared instance.
  static DefaultUnrollerNotifier* instance();
};

class Unroller {
public:
  // Reports to the shared default notifier.
  Unroller();
  Unroller(const Unroller&) = delete;
  Unroller& operator=(const Unroller&) = delete;
  // Leaves the notifier alone.
  virtual ~Unroller();

  // The family's suffix: "vunroll", "cunroll" or "aunroll".
  virtual const char* getSuffix() const = 0;

  // Reports go to the notifier from now on; it is not owned and must not be
  // null.
  void setUnrollerNotifier(UnrollerNotifier* notifier);
  UnrollerNotifier* getUnrollerNotifier() const { return mNotifier; }

  void notifyUnrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                        PureValueRef newPortName);
  void notifyUnrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                        PureValueRef newWireName);

protected:
  // A new block in the block's model named (block name, suffix) (a name
  // already held becomes a duplicate name), with every parameter of the
  // block except its input connections, the parameters that refer to wires.
  // It gets no ports and no wires; the block is not changed.
  Block* createSubstitute(Block& block) const;

private:
  UnrollerNotifier* mNotifier;
};

namespace internal {
class SignalPackerImpl;
}

// Builds, in one model, the pack and unpack trees between a compound signal
// and its scalar leaves. Every block is named (base name, tag) with the tag
// of its kind: "vup", "cup", "aup" for unpack blocks and "vp", "cp", "ap" for
// pack blocks. With an invalid type info (a scalar signal) nothing is built
// and the signal stands for its only element.
class SignalPacker {
public:
  SignalPacker(CompoundTypeInfo typeInfo, Model& model, PureValueRef baseName);
  SignalPacker(const SignalPacker&) = delete;
  SignalPacker& operator=(const SignalPacker&) = delete;
  // The blocks built stay in the model.
  ~SignalPacker();

  // Builds the unpack tree driven by the wire, one block per compound level,
  // and records each leaf's wire; forgets the leaves of an earlier call.
  void doUnpack(Wire& wire);
  // The wire of the leaf, or null; with an invalid type info the wire given
  // to doUnpack.
  Wire* getUnpackedWire(CompoundDecorIndex index) const;

  // Builds the pack tree whose root output drives every target port and
  // records each leaf's pack input; forgets the leaves of an earlier call.
  void doPack(const std::vector<MaybePort>& targets);
  // The pack input of the leaf (one port), or none; with an invalid type
  // info the targets given to doPack.
  std::vector<MaybePort> getPackedPorts(CompoundDecorIndex index) const;

private:
  std::unique_ptr<internal::SignalPackerImpl> mImpl;
};

} // namespace vorsk
