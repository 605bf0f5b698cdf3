#!/bin/sh
# Import the shipped sample netlists twice: in-process (the program
# example_netlist_import calls the MEX function pdc_ostrel_ParseVo in the
# MATLAB layer's host) and in GNU Octave (netlist_import.m calls the same
# source built for Octave). Both must give the results of expected.txt,
# worked out by hand from the netlists.
#
#   examples/netlist_import/run.sh [<build folder>]
#
# Works in a new temporary folder, removed at the end; the last line is the
# verdict "example netlist_import: PASS ..." or "... FAIL ..." (exit status
# 1). octave-cli missing is a failure.
name=netlist_import
. "$(dirname "$0")/../common/example.sh"
need octave-cli
here="$common/../netlist_import"

# 1. In-process.
example_netlist_import > inprocess.log 2>&1 || fail "in-process: $(tail -1 inprocess.log)"

# 2. In Octave. This Octave build prints "error: ignoring const
#    execution_exception& while preparing to exit" whenever octave-cli
#    exits: harmless, and not counted; the exit status and the script's last
#    line decide.
octave-cli --norc --quiet --no-window-system --path "$build/octave:$here" \
  --eval "netlist_import('$build')" > octave.log 2>&1 || fail "Octave: $(grep -m1 'error:' octave.log)"
counted=$(grep -o "octave import: [0-9]* netlists" octave.log) || fail "Octave printed no summary"

# 3. Both hosts printed the same results.
grep "^hand_" inprocess.log > inprocess.results
grep "^hand_" octave.log > octave.results
cmp -s inprocess.results octave.results || fail "the in-process and the Octave results differ"
echo "example $name: PASS: $(sed -n 's/.*PASS: //p' inprocess.log); $counted with the same results in Octave"
