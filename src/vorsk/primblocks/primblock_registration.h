#pragma once
// Registration of the primitive blocks' handlers on the block classes of one
// context. Every registration creates a handler object of its own, owned by
// the block class, which deletes it when the context is destroyed; the NONS
// twin classes then share the type-inference and unrolling handlers of their
// kit classes without owning them.

#include <typeinfo>
#include <vector>

namespace vorsk {

class BlockHandler;
class Context;
class StaticString;

// Registers every primitive block handler on the context's classes, with the
// context current for the duration, and links the NONS twins. Every new
// context runs it once (see builtins.h).
void registerPrimBlockHandlers(Context* ctx);

namespace internal {

// One registration: a handler of the kind, made by create, on the class of
// the block type.
struct PrimHandlerRegistration {
  const StaticString* blockType;
  const std::type_info* kind;
  BlockHandler* (*create)();
};

// The registrations of the primitive block library, grouped by handler
// kind; each group keeps the order of the block types' table.
const std::vector<PrimHandlerRegistration>& primBlockRegistrations();

// Makes the context current, registers each entry (owned), links the NONS
// handlers and restores the previous current context, also when an
// exception passes.
void registerHandlerTable(Context* ctx, const std::vector<PrimHandlerRegistration>& table);

} // namespace internal
} // namespace vorsk
