#!/bin/sh
# Turn a C expression into a pipelined VHDL datapath with exprvhdl and
# simulate it in GHDL.
#
#   examples/exprvhdl/run.sh [<build folder>]
#
# exprvhdl reads madd.c (y = a * b + c on long variables) and writes
# vgen.vhd into the current folder. The design instantiates the components
# of an arithmetic library that the project does not ship; the tests'
# behavioural stand-ins (tests/exprvhdl/data/stubs.vhd, whose fixed-point
# parts compute their results) take their place here. madd_tb.vhd drives
# six hand-checked input triples and compares y after the reported latency.
# Works in a new temporary folder, removed at the end; the last line is the
# verdict "example exprvhdl: PASS ..." or "... FAIL ..." (exit status 1).
name=exprvhdl
. "$(dirname "$0")/../common/example.sh"
need ghdl
examples="$common/../exprvhdl"
stubs="$common/../../tests/exprvhdl/data/stubs.vhd"

# 1. The datapath, and the latency it reports: the cycles from an input to
#    its output.
exprvhdl "$examples/madd.c" > exprvhdl.log 2>&1 || fail "exprvhdl ended with status $?: $(tail -1 exprvhdl.log)"
[ -s vgen.vhd ] || fail "exprvhdl wrote no vgen.vhd"
latency=$(sed -n 's/.*Maximum Latency \([0-9]*\).*/\1/p' exprvhdl.log)
[ -n "$latency" ] || fail "exprvhdl reported no Maximum Latency"

# 2. GHDL with the non-standard arithmetic packages the design uses
#    (--ieee=synopsys), the stand-in components, the design and the bench,
#    run with the reported latency.
flags="--ieee=synopsys"
ghdl -a $flags "$stubs" vgen.vhd "$examples/madd_tb.vhd" > ghdl.log 2>&1 || fail "ghdl -a: $(tail -1 ghdl.log)"
ghdl -e $flags madd_tb >> ghdl.log 2>&1 || fail "ghdl -e: $(tail -1 ghdl.log)"
ghdl -r $flags madd_tb -gL="$latency" > bench.log 2>&1 || fail "the bench failed: $(grep -m1 'wrong\|failed' bench.log)"
verdict=$(grep -o "madd bench: [0-9]* checked, 0 errors" bench.log) || fail "the bench printed no clean verdict"

# 3. The timing matters: one cycle too early, the bench must see wrong values.
if ghdl -r $flags madd_tb -gL="$((latency - 1))" > early.log 2>&1; then
  fail "the bench also passes one cycle before the reported latency $latency"
fi
echo "example $name: PASS: GHDL $verdict at the reported latency $latency (and fails at $((latency - 1)))"
