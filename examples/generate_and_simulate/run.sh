#!/bin/sh
# Generate a single-precision floating-point adder with its test bench and
# simulate the bench in GHDL: the core generator's main job, end to end.
#
#   examples/generate_and_simulate/run.sh [<build folder>]
#
# The build folder defaults to build/ of the checkout. Everything is written
# to a new temporary folder, which is removed at the end. The last line is
# the verdict: "example generate_and_simulate: PASS ..." (exit status 0) or
# "... FAIL ..." (exit status 1). GHDL missing is a failure.
name=generate_and_simulate
. "$(dirname "$0")/../common/example.sh"
need ghdl
need python3

# 1. The adder FPAdd with 8 exponent and 23 fraction bits, a bench of 1000
#    random vectors and the special-value combinations. arithforge writes
#    topModel/topModel.vhd, the bench topModel/topModel_tb.vhd and its
#    stimulus and response files topModel/topModel_xIn.stm and _xOut.stm.
arithforge -testbench 1000 -randomTests -specialCaseTests FPAdd 8 23 > arithforge.log 2>&1 ||
  fail "arithforge ended with status $?: $(tail -1 arithforge.log)"
grep -q "Finished generating testbench having" arithforge.log || fail "arithforge wrote no bench"

# 2. The vectors themselves: for ordinary operands the machine's float sum
#    must be one of the two faithful neighbours each response accepts.
floats=$(python3 "$common/float_vectors.py" add topModel/topModel_xIn.stm topModel/topModel_xOut.stm) ||
  fail "the response file disagrees with machine float: $floats"

# 3. The README's three GHDL calls: analyse the core and the bench,
#    elaborate the bench, run it. The bench compares every output with the
#    response file and ends with "checked N cycles, E errors".
run_bench topModel_tb topModel/topModel.vhd topModel/topModel_tb.vhd
# At least the 1000 random vectors must have been compared.
[ "$cycles" -ge 1000 ] || fail "GHDL: $verdict, fewer than the 1000 random vectors"
echo "example $name: PASS: GHDL $verdict; $floats"
