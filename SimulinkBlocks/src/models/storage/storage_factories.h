#pragma once
// The model factories of the storage library, one per block model; each
// source file of a model defines its own. A new factory belongs to the caller
// (initialise_library hands it to the registry).

class ModelFactory;

namespace pendric_storage {

ModelFactory* new_delay_factory();
ModelFactory* new_dual_clock_fifo_factory();
ModelFactory* new_fifo_factory();
ModelFactory* new_lut_factory();

} // namespace pendric_storage
