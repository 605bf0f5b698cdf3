#pragma once
// Readers of the parameters of design-kit nodes (models, blocks, designs),
// shared by the options of kit models and the translation of kit models
// (not part of the interface).

#include <string>

namespace vorsk {
class Context;
class Node;
class NumberValue;
class StaticString;
class Value;
} // namespace vorsk

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitparam {

// Whether the value is the key's value in the context.
bool isKey(const vorsk::Value* value, const vorsk::StaticString& key, vorsk::Context* ctx);
// The node's parameter of the key, null when it has none.
const vorsk::Value* param(const vorsk::Node& node, const vorsk::StaticString& key);
// Whether the node's parameter of the key is the value of the other key.
bool isParam(const vorsk::Node& node, const vorsk::StaticString& key, const vorsk::StaticString& value);
// The parameter when it is a number, else null.
const vorsk::NumberValue* numberParam(const vorsk::Node& node, const vorsk::StaticString& key);
// The parameter's text when it is a string, else empty.
std::string textParam(const vorsk::Node& node, const vorsk::StaticString& key);
// The value's text form, "(none)" for null.
std::string valueText(const vorsk::Value* value);

} // namespace gnu::visibility("hidden")]]kitparam
} // namespace mqx
