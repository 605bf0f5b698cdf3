#pragma once
// Translation of a block tree into a kit design: one kit model per
// subsystem node (named by its path), one kit block per node that computes,
// wires for output ports with type pins of the compiled types, and input
// ports connected to the wires of their nets' sources.
//
// The translation is deterministic: models, blocks, wires and parameters are
// made in tree order, and nothing iterates an unordered container.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mqx_sfunc_common/tblock.h"
#include "vorsk/refbase.h"

class TPrimBlock;

namespace vorsk {
class Block;
class Context;
class Design;
class Model;
class Node;
class StaticString;
class Wire;
class NumTypeSpec;
} // namespace vorsk

namespace mqx::sfunc {

class KitTranslation {
public:
  KitTranslation(vorsk::Design& design, CControl* control);
  ~KitTranslation();
  KitTranslation(const KitTranslation&) = delete;
  KitTranslation& operator=(const KitTranslation&) = delete;

  vorsk::Design& getDesign() const { return m_design; }
  vorsk::Context* getContext() const { return m_ctx; }
  CControl* getControl() const { return m_control; }
  // The model being filled, and the subsystem node it stands for.
  vorsk::Model* getModel() const { return m_scope.model; }
  TSubSystemBlock* getSystem() const { return m_scope.system; }

  // Kit values of the design's context.
  vorsk::PureValueRef text(const std::string& s) const;
  vorsk::PureValueRef number(long n) const;
  vorsk::PureValueRef number(double d) const;
  vorsk::PureValueRef key(const vorsk::StaticString& k) const;
  vorsk::PureValueRef tuple(const std::vector<vorsk::PureValueRef>& elements) const;
  // The kit type of a port: fixed point, the Boolean type or an IEEE-style
  // float, with its vector width and complexity; empty when the port's type
  // is not known (bit width 0).
  vorsk::PureValueRef typeOf(const TPort& port) const;
  // The same as a specification; without the vector width when withVector
  // is false (the type of one wire).
  vorsk::NumTypeSpec specOf(const TPort& port, bool withVector = true) const;

  // A block of the current model named by the node's base name (and the
  // suffix, when one is given), carrying the node's path in A_SIMULINK_PATH.
  vorsk::Block* addBlock(const TBlock& node, const vorsk::StaticString& type, const std::string& suffix = "");
  // The wire of an output port of a node: a wire of the block under the name,
  // typed by a type pin when the port's type is known. Null ports make an
  // untyped wire.
  vorsk::Wire* addWire(vorsk::Block* block, const TPort* port, const vorsk::PureValueRef& name);
  // Makes the wire the one an output port of a node stands for (a port
  // block's output is the model's input wire).
  void bindWire(const TPort* port, vorsk::Wire* wire);
  // The input port of the block under the name reads the wire of the port's
  // net source, once every block of the model is made; an input without a
  // source in the same model stays unconnected.
  void addInput(vorsk::Block* block, const TPort* port, const vorsk::PureValueRef& name);
  void set(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::PureValueRef& value) const;
  void set(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value) const;

  // Connects the node's inputs and outputs by position to the block's ports
  // and wires of the names given; a position beyond the names is numbered
  // (its position).
  void connectByPosition(vorsk::Block* block, const TBlock& node, const std::vector<vorsk::PureValueRef>& inputs,
                         const std::vector<vorsk::PureValueRef>& outputs);
  // The clock of the node's design (MHz): its Signals block's, else its
  // options'.
  double clockOf(TBlock& node) const;

  // The node as the kit's unsupported block, with the types of its ports and
  // wires (numbered by position).
  vorsk::Block* addUnsupported(const TBlock& node);

  // The model of a subsystem node with everything below it; the node records
  // it (GetKitModel).
  vorsk::Model* translateSystem(TSubSystemBlock& system);

  // The interface of the current model: the wire of the subsystem's input
  // port (0-based), null when none; the output block; the names of a
  // subsystem's input and output ports as models and model blocks use them.
  vorsk::Wire* systemInput(size_t index) const;
  vorsk::Block* systemOutputBlock();
  vorsk::PureValueRef inputName(const TSubSystemBlock& system, size_t index) const;
  vorsk::PureValueRef outputName(const TSubSystemBlock& system, size_t index) const;

  // Whether the control object generates hardware.
  bool generatesHardware() const;

private:
  struct Pending {
    vorsk::Block* block;
    const TPort* port;
    vorsk::PureValueRef name;
  };
  struct Scope {
    vorsk::Model* model = nullptr;
    TSubSystemBlock* system = nullptr;
    std::vector<vorsk::Wire*> inputs;
    vorsk::Block* output = nullptr;
    std::vector<Pending> pending;
  };

  void setModelParameters(TSubSystemBlock& system);
  void resolvePending();

  vorsk::Design& m_design;
  vorsk::Context* m_ctx;
  CControl* m_control;
  Scope m_scope;
  // Wires of output ports (look-ups only).
  std::unordered_map<const TPort*, vorsk::Wire*> m_wires;
};

// The kit block of a primitive node by its kind's recipe (see kinds.tsv).
void translatePrimitive(::TPrimBlock& node, KitTranslation& translation);

} // namespace mqx::sfunc
