#pragma once
// Building blocks of the composite-decomposition handlers: new blocks in the
// replaced block's model, their output wires and connections, and the names
// the handlers request. A requested name that the model already holds gives
// the new block a unique name built from it.

#include <string>

#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Context;
class Model;
class StaticString;
class Wire;

namespace internal {

// The text of the block's name as the name value prints.
std::string nameText(const Block& block);
// The format with each "%s" replaced by the text of the block's name.
std::string formatName(const std::string& format, const Block& block);

// A new block of the type (set first) in the model.
Block& createPrimBlock(Model& model, const PureValueRef& name, const StaticString& blockType);
Block& createPrimBlock(Model& model, const std::string& name, const StaticString& blockType);
// The block's new output wire "primWireOut".
Wire& createPrimOutput(Block& block);
// Connects the block's input of the name to the wire.
void connectInput(Block& block, const PureValueRef& portName, Wire& wire);
void connectInput(Block& block, int portNumber, Wire& wire);

// True when the value is the key constant's value (by identity).
bool isKey(const ValueRefBase<Value>& value, const StaticString& key, Context* ctx);

} // namespace internal
} // namespace vorsk
