#!/bin/sh
# Call a MEX helper of the blockset from GNU Octave: the RTL name check,
# built for Octave into build/octave/, with GHDL judging its answers (see
# rtl_names.m).
#
#   examples/mex_helper/run.sh [<build folder>]
#
# Works in a new temporary folder, removed at the end; the last line is the
# verdict "example mex_helper: PASS ..." or "... FAIL ..." (exit status 1).
# octave-cli or ghdl missing is a failure.
name=mex_helper
. "$(dirname "$0")/../common/example.sh"
need octave-cli
need ghdl

# This Octave build prints "error: ignoring const execution_exception& while
# preparing to exit" whenever octave-cli exits: harmless, and not counted;
# the exit status and the script's last line decide.
octave-cli --norc --quiet --no-window-system --path "$build/octave:$common/../mex_helper" \
  --eval "rtl_names()" > octave.log 2>&1 || fail "Octave: $(grep -m1 'error:' octave.log)"
summary=$(grep -o "rtl names: [0-9]* names judged by GHDL" octave.log) || fail "Octave printed no summary"
repaired=$(grep -c "Status -1" octave.log)
echo "example $name: PASS: $summary: $repaired repaired names refused by GHDL as they were and accepted after the repair, the others accepted unchanged"
