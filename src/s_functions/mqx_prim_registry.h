#pragma once
// The primitive factory registry: the map from block kind to the factory of
// its work object, and the registrar of the primitive blocks' factories.

#include <map>
#include <unordered_map>

#include "mqx_prim_helper.h"

// Builds a block's work object, or null when the block's ports are not
// served (the caller then builds the general work object).
using PrimFactory = PWork* (*)(SimStruct*, PBlockPortInfo&);
// One factory per kind; an entry is made by indexing and assigning, so a
// second registration replaces the first.
using PrimFactoryMap = std::unordered_map<PRIM_TYPE, PrimFactory>;

// Enters the primitive blocks' factories, each by indexing the map with its
// kind and assigning the factory. Neither clears the map nor touches other
// keys. Kinds 1 and 52 share the sum's factory.
void registerPrimFactories(PrimFactoryMap& factories);

// Checks a block's parameters before its work object is built; a failed
// check is a keyed error (does not return).
using PrimValidator = void (*)(SimStruct*, PBlockPortInfo&);
using PrimValidatorMap = std::map<PRIM_TYPE, PrimValidator>;

// Enters the accumulator's validator under its kind (109).
void registerAccumulatorValidator(PrimValidatorMap& validators);
