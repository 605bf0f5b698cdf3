#pragma once
// The model factories of the storage library, one per block model; each
// source file of a model defines its own. A new factory belongs to the caller
// (initialise_library hands it to the registry).

class ModelFactory;

namespace pendric_storage {

ModelFactory* new_delay_factory();
ModelFactory* new_down_sampling_factory();
ModelFactory* new_dual_clock_fifo_factory();
ModelFactory* new_fifo_factory();
ModelFactory* new_lut_factory();
ModelFactory* new_mem_delay_factory();
ModelFactory* new_parallel_to_serial_factory();
ModelFactory* new_ram_factory();
ModelFactory* new_serial_to_parallel_factory();
ModelFactory* new_shift_taps_factory();
ModelFactory* new_up_sampling_factory();

} // namespace pendric_storage
