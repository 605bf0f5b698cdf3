/*
 * Two rewrites that walk a model's blocks with a work queue and move consumers past blocks that
 * merely forward a signal. The terminal rewrite moves the readers of a terminal's outputs to the
 * wire on its input 0, then deletes the block through the queue. The unpack rewrite looks up each
 * output's name among the inputs of the pack in front and moves the readers to that input's wire,
 * leaving both blocks in place. Since such a move can bring another unpack directly behind a pack,
 * the source's readers are queued again.
 */
#include "vorsk/passes/flatten/elideterminalunpackpass.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"
#include "vorsk/workqueue.h"

namespace vorsk {

using util::internal::hasBlockType;

// ---------------------------------------------------------------- terminals

VORSK_PASS_DEFINITIONS(ElideTerminalPass)
ElideTerminalPass::ElideTerminalPass() = default;
ElideTerminalPass::~ElideTerminalPass() = default;

void ElideTerminalPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  WorkQueue queue(model);
  while (queue.next()) {
    Block& block = queue.block();
    if (!hasBlockType(block, A_TERMINAL_BLOCK)) continue;
    if (Port* port = block.getPort(NumberValue::get(0, ctx))) {
      Wire& source = port->getWire();
      std::vector<Wire*> outputs;
      // The outputs are collected first, so replace() does not run while the block's own wires are
      // being walked.
      for (Wire& wire : block) outputs.push_back(&wire);
      for (Wire* wire : outputs) wire->replace(source);
    }
    // Reached with or without a wire on input 0; without one the outputs are not replaced before
    // the block goes.
    queue.deleteCurrent();
  }
}

// ---------------------------------------------------------------- unpacks

VORSK_PASS_DEFINITIONS(ElideUnpackPass)
ElideUnpackPass::ElideUnpackPass() = default;
ElideUnpackPass::~ElideUnpackPass() = default;

void ElideUnpackPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  const PureValueRef realWire = A_CUNPACK_WIRE_REAL.get(ctx);
  const PureValueRef imagWire = A_CUNPACK_WIRE_IMAG.get(ctx);
  WorkQueue queue(model);
  while (queue.next()) {
    Block& unpack = queue.block();
    const StaticString* input = hasBlockType(unpack, A_AUNPACK_BLOCK)   ? &A_AUNPACK_PORT_IN
                                : hasBlockType(unpack, A_VUNPACK_BLOCK) ? &A_VUNPACK_PORT_IN
                                : hasBlockType(unpack, A_CUNPACK_BLOCK) ? &A_CUNPACK_PORT_IN
                                                                        : nullptr;
    if (!input) continue;
    Port* port = unpack.getPort(input->get(ctx));
    if (!port) continue;
    Block& pack = port->getWire().getBlock();
    if (!hasBlockType(pack, A_APACK_BLOCK) && !hasBlockType(pack, A_VPACK_BLOCK) && !hasBlockType(pack, A_CPACK_BLOCK))
      continue;
    std::vector<Wire*> elements;
    for (Wire& wire : unpack) elements.push_back(&wire);
    for (Wire* element : elements) {
      PureValueRef name = element->getName();
      // A complex unpack names its two outputs differently from the pack's inputs, so those names
      // are translated; other elements are looked up under the name they already have.
      if (name == realWire)
        name = A_CPACK_PORT_REAL.get(ctx);
      else if (name == imagWire)
        name = A_CPACK_PORT_IMAG.get(ctx);
      Port* packed = pack.getPort(name);
      if (!packed) continue;
      Wire& source = packed->getWire();
      // Nothing to move: no consumer left, or a loop of the element back
      // into the pack.
      if (element->port_size() == 0 || &source == element) continue;
      element->replace(source);
      // An unpack fed through a chain of packs and unpacks is short-circuited
      // again from its new input.
      for (Port& reader : source.ports()) queue.push(reader.getBlock());
    }
  }
}

} // namespace vorsk
