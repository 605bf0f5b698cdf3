# The arithmetic library's DSP-block models, each for 10^6 cycles through
# outputs and update, in cycles per second, against a bare loop that computes
# the same exact products, sums and accumulator on sc_fxval once per cycle
# (target: within 4x): the variable-precision block in the normal mode with
# four 18 x 18 signed multipliers, input and output registers and
# accumulation, and the multiply-add block with four multipliers and every
# register.
ostrel_add_bench(dsp_models
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dsp_models.cpp
  LIBS blockdex_testing)
add_dependencies(dsp_models PendricArithmetic)
