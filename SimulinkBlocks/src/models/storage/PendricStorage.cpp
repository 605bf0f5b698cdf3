// The entry of the storage block library: registers the library and one
// model factory per storage block with the framework's registry.

#include "models/storage/storage_factories.h"

#include "blockdex/blockdex.h"

#include <memory>

namespace {

const char* const kLibrary = "PendricStorage";

// The registry keeps an accepted factory; a refused one (the library was
// initialised before) is freed here.
void add(const char* block, ModelFactory* made) {
  std::unique_ptr<ModelFactory> factory(made);
  if (register_model_factory(kLibrary, block, factory.get())) factory.release();
}

} // namespace

// Exported under its C++ name; the framework looks for that name after the
// plain one.
void initialise_library() {
  using namespace pendric_storage;
  register_library(kLibrary);
  add("Delay", new_delay_factory());
  add("DownSampling", new_down_sampling_factory());
  add("DualClockFIFO", new_dual_clock_fifo_factory());
  add("FIFO", new_fifo_factory());
  add("LUT", new_lut_factory());
  add("MemDelay", new_mem_delay_factory());
  add("ParallelToSerial", new_parallel_to_serial_factory());
  add("RAM", new_ram_factory());
  add("SerialToParallel", new_serial_to_parallel_factory());
  add("ShiftTaps", new_shift_taps_factory());
  add("UpSampling", new_up_sampling_factory());
}
