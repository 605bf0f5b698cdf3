#pragma once
// Registration of the kit's block libraries on the block classes of one
// context: each function makes the context current, fetches the classes of
// its library's block types and registers its handler objects with them.
// Every new context runs them once (see builtins.h).

namespace vorsk {

class Context;

// The common blocks: commonblocks/commonblock_registration.h.
// CIC, FIR, scale, mixer, NCO and channel-view blocks: another name of
// registerIPBlockHandlers (ipblocks/ipblocks.h).
void registerIPBlockHandlers(Context* ctx);
void registerIpBlockHandlers(Context* ctx);
// Primitive blocks: another name of registerPrimBlockHandlers
// (primblocks/primblock_registration.h).
void registerPrimitiveBlockHandlers(Context* ctx);
// Bus in and out, register, shared-memory, bus-signal and shared-memory
// placeholder blocks (busblocks/busblocks.h).
void registerBusBlockHandlers(Context* ctx);
// Memory-mapped and streaming interface blocks, streaming sink and source
// blocks (meridelblocks.h).
void registerMeridelBlockHandlers(Context* ctx);
// Another name of registerMeridelBlockHandlers.
void registerStreamingInterfaceBlockHandlers(Context* ctx);
// External-memory read and write blocks (busblocks/extmemblocks.h).
void registerExtMemBlockHandlers(Context* ctx);
// Another name of registerExtMemBlockHandlers.
void registerExternalMemoryBlockHandlers(Context* ctx);
// Stall register, stall enable, stall enter and exit, stall/valid connector
// (miscblocks/stallvalid.h).
void registerStallValidBlockHandlers(Context* ctx);

} // namespace vorsk
