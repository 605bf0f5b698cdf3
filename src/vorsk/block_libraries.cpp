#include "vorsk/block_libraries.h"

#include "vorsk/context.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/primblocks/primblock_registration.h"

namespace vorsk {

// The handler classes of each library are registered here as the library is
// built; the README's status table lists the libraries still to come. The
// context is current while a library registers, since its block types are
// key constants resolved in the current context.

void registerIpBlockHandlers(Context* ctx) { registerIPBlockHandlers(ctx); }

void registerPrimitiveBlockHandlers(Context* ctx) { registerPrimBlockHandlers(ctx); }

void registerStreamingInterfaceBlockHandlers(Context* ctx) { registerMeridelBlockHandlers(ctx); }

void registerExternalMemoryBlockHandlers(Context* ctx) { registerExtMemBlockHandlers(ctx); }

} // namespace vorsk
