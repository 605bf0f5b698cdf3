# The block framework: (a) a model over SimplePipelinedModel of depth 4 on
# 16-bit signed values (the sum of two inputs) for 10^6 cycles, in cycles per
# second, against a bare loop of the same sc_fix additions into a ring of four
# sc_fix stages; (b) create_model_factory of a registered pair among 1,000
# against a lookup of the same keys in a std::unordered_map. Each reports the
# ratio of the two times (target: within 2x).
ostrel_add_bench(blockdex_models
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/blockdex_models.cpp
  LIBS Blockdex matlabrt ostrel::systemc_main)
