#pragma once
// Small queries on names, blocks and models that passes share.

#include <string>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Model;
class Node;
class StaticString;

namespace util {

// Strips the name suffixes that the aggregate, complex and vector unrollers
// append: while the name is a pair whose second element is the string
// "aunroll", "cunroll" or "vunroll", the name becomes its first element. An
// empty name comes back empty.
PureValueRef getPreUnrolledPrefix(const PureValueRef& name);

// True when the block is one of the IP blocks: its type is "cicBlock",
// "firBlock", "scaleBlock", "mixerBlock" or "ncoBlock".
bool isIPBlock(const Block& block);

// True when the model's circuit-timing parameter is absent, "false" or
// "synthScheduled".
bool isScheduledModel(const Model& model);

// True when the model is not optimised ("synthOptimize" is "false") and its
// circuit timing is "synthNoScheduleNoShuffle".
bool isNotOptimizedNotScheduledModel(const Model& model);

// True when the node's parameter under the key holds the value of the
// constant (identity of the interned values in the node's context).
bool hasParamValue(const Node& node, const StaticString& key, const StaticString& value);

// A printable form of a name: the text of the last element of a tuple name
// when that element is a string, otherwise the name's text form.
std::string parseName(const PureValueRef& name);

// Reports the error "RECURSIVE_MODEL_REFERENCE" (blockName, modelName,
// referredModel) for a model block whose referred model lies on the way
// down to it, so that following it would never end.
void reportRecursiveModelReference(const Block& modelBlock, const Model& referred);

} // namespace util
} // namespace vorsk
