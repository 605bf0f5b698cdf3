#!/bin/sh
# Write an execution model of the simulation library as a standalone C++
# class with its test bench, compile the written files and run the bench.
#
#   examples/cmodel/run.sh [<build folder>]
#
# The program cmodel_mac (mac_model.cpp beside this script) does the work:
# it builds a multiply-accumulator with the library's step factories, runs
# it while it records its stimulus and checks every output against the same
# sums in machine integers, writes the class and its bench, compiles them
# with the C++ compiler $CXX (default c++) and runs the bench, which must
# match every record and must fail once a record is changed. Works in a new
# temporary folder, removed at the end; the last line is the verdict
# "example cmodel: PASS ..." or "... FAIL ..." (exit status 1).
name=cmodel
. "$(dirname "$0")/../common/example.sh"
need "${CXX:-c++}"

# The written class needs its support library vokra, which the build
# stages below fabrix_root.
cmodel_mac "$work/mac" "${CXX:-c++}" "$build/fabrix_root" > cmodel.log 2>&1 ||
  fail "cmodel_mac ended with status $?: $(tail -1 cmodel.log)"
summary=$(tail -1 cmodel.log)
case "$summary" in
  "The written model of 'mac' replays "*) ;;
  *) fail "cmodel_mac printed no summary: $summary" ;;
esac
echo "example $name: PASS: $summary"
