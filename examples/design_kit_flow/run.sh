#!/bin/sh
# Generate a single-precision multiplier through the design kit's
# generation flow (arithforge -vorsk) and simulate its bench in GHDL.
#
#   examples/design_kit_flow/run.sh [<build folder>]
#
# The operator becomes a one-unit design of the kit (written as
# somefile.xml), which the kit's flow generates into topModel/ with its
# automatic bench and vectors. Works in a new temporary folder, removed at
# the end; the last line is the verdict "example design_kit_flow: PASS ..."
# or "... FAIL ..." (exit status 1). GHDL missing is a failure.
name=design_kit_flow
. "$(dirname "$0")/../common/example.sh"
need ghdl
need python3

# 1. FPMul 8 23 as a kit design, 1000 random vectors, correctly rounded: the
#    response file holds the one correctly rounded product of each pair.
arithforge -vorsk -testbench 1000 -randomTests -correctRounding FPMul 8 23 > arithforge.log 2>&1 ||
  fail "arithforge -vorsk ended with status $?: $(tail -1 arithforge.log)"
grep -q "Should have generated 1000 tests" arithforge.log || fail "the flow did not report its 1000 tests"
[ -s somefile.xml ] || fail "no design file somefile.xml"
depth=$(grep -o "pipeline depth of the block is [0-9]* cycle" arithforge.log) || fail "no pipeline depth reported"

# 2. The vectors against the machine's float product (exact in double
#    precision, then rounded to binary32 by the machine).
floats=$(python3 "$common/float_vectors.py" mul topModel/topModel_xIn.stm topModel/topModel_xOut.stm) ||
  fail "the response file disagrees with machine float: $floats"

# 3. GHDL runs the generated core against its bench.
run_bench topModel_tb topModel/topModel.vhd topModel/topModel_tb.vhd
[ "$cycles" -eq 1000 ] || fail "GHDL: $verdict, not the 1000 vectors"
echo "example $name: PASS: GHDL $verdict ($depth(s)); $floats"
