#pragma once
// The primitive factory registry: the map from block kind to the factory of
// its work object, and the registrars of the primitive blocks' factories and
// validators, which enter the rows of mqx_prim_kinds.def.

#include <map>
#include <unordered_map>

#include "mqx_prim_helper.h"
#include "mqx_prim_legacy.h"

// Builds a block's work object, or null when the block's ports are not
// served (the caller then builds the general work object).
using PrimFactory = PWork* (*)(SimStruct*, PBlockPortInfo&);
// One factory per kind; an entry is made by indexing and assigning, so a
// second registration replaces the first.
using PrimFactoryMap = std::unordered_map<PRIM_TYPE, PrimFactory>;

// Enters the primitive blocks' factories, each by indexing the map with its
// kind and assigning the factory. Neither clears the map nor touches other
// keys. P_ADD and P_SUM share the sum's factory.
void registerPrimFactories(PrimFactoryMap& factories);

// Checks a block's parameters before its work object is built; a failed
// check is a keyed error (does not return).
using PrimValidator = void (*)(SimStruct*, PBlockPortInfo&);
using PrimValidatorMap = std::map<PRIM_TYPE, PrimValidator>;

// Enters the validators of the operator blocks' kinds: the accumulator's,
// under P_ACCUMULATOR.
void registerAccumulatorValidator(PrimValidatorMap& validators);

// Enters the factories of the S-function core's own kinds (bit-wise logic,
// constants, selection and bit fields, delays, FIFO, loops, memory,
// sequencer and counters, stall boundaries), 29 keys.
void registerCoreFactories(PrimFactoryMap& factories);
// The primitive blocks' factories and then the core's own.
void registerMorePrimFactories(PrimFactoryMap& factories);
// The core's validators (P_FANOUT's accepts every block, P_DEMUX's is the
// demultiplexer's) and then the accumulator's.
void registerPrimValidators(PrimValidatorMap& validators);

// Chooses and checks each block's work object. Both maps start empty and are
// filled on their first use only: a map that is not empty is never refilled.
class PrimWorkRegistry {
public:
  PrimWorkRegistry() = default;
  PrimWorkRegistry(const PrimWorkRegistry&) = delete;
  PrimWorkRegistry& operator=(const PrimWorkRegistry&) = delete;

  // Runs the validator of the block's kind, if any, on a fresh port
  // description; a failed check raises its keyed error.
  void validate(SimStruct* S);
  // The block's work object, never null: the factory of its kind, or the
  // fallback work object when there is none or the factory declines; the
  // inputs' fractions are aligned either way. The caller owns the result.
  PWork* create(SimStruct* S);
  // In a channelised folding context a block of a channel-cycling kind gets
  // one work object per channel in a PWorkChannelVector; otherwise create.
  PWork* createForContext(CControl* control, SimStruct* S);

  PrimValidatorMap validators;
  PrimFactoryMap factories;
  // Builds the work object of blocks that no factory serves (the legacy work
  // object); a block that reaches it while it is unset is an internal
  // restriction.
  PrimFactory fallback = createLegacyWork;
};

// The registry shared by every primitive block of the loaded module.
PrimWorkRegistry& primWorkRegistry();
