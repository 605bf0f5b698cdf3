# The storage library's models per cycle, loaded from lib/blocks/ through the
# framework's registry: (a) the FIFO of 1,024 16-bit words under seeded random
# requests for 10^6 cycles against a bare ring of 1,025 sc_ufix slots with the
# same assignments; (b) the Delay of 8 registers against a bare std::deque of
# sc_ufix; each with the ratio of the two times (target: within 3x); and the
# dual-clock FIFO's cycles per second at the same sizes.
ostrel_add_bench(storage_models
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/storage_models.cpp
  LIBS Blockdex matlabrt ostrel::systemc_main)
add_dependencies(storage_models PendricStorage)
