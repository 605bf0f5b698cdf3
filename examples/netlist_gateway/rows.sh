#!/bin/sh
# The gateway example's command line and its verdict on every shipped
# netlist, one row each: an argument it does not take is refused with its
# usage (status 2, nothing on standard output); a netlist named on the
# command line is the one run, and every shipped netlist gets a verdict
# that holds for it (hand_memory's ROM file is not shipped beside it: the
# verdict names it).
#
#   rows.sh <example_netlist_gateway> <checkout>
program=$1
checkout=$2
usage='usage: example_netlist_gateway [<netlist.vo> [<cell-name map.xml>]]'
failed=0
rows=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/netlist_gateway_rows.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# row <status> <text of standard output> <text of standard error> <argument>...
row() {
  want=$1 out=$2 err=$3
  shift 3
  rows=$((rows + 1))
  "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  got=$?
  if [ "$got" != "$want" ]; then
    echo "row '$*': status $got, not $want"; failed=1
  fi
  if [ -n "$out" ] && ! grep -qF -- "$out" "$scratch/out"; then
    echo "row '$*': standard output lacks '$out':"; cat "$scratch/out"; failed=1
  fi
  if [ -z "$out" ] && [ -s "$scratch/out" ]; then
    echo "row '$*': standard output not empty:"; cat "$scratch/out"; failed=1
  fi
  if [ -n "$err" ] && ! grep -qF -- "$err" "$scratch/err"; then
    echo "row '$*': standard error lacks '$err':"; cat "$scratch/err"; failed=1
  fi
}

row 2 "" "example_netlist_gateway: no file 'onlyone'" onlyone
row 2 "" "$usage" onlyone
row 2 "" "$usage" a b c
row 2 "" "$usage" -x
row 2 "" "$usage" "$checkout/tests/ketrel/data/netlists/hand_logic.vo" --map
row 0 "$usage" "" --help
for netlist in "$checkout"/tests/ketrel/data/netlists/*.vo; do
  module=$(basename "$netlist" .vo)
  if [ "$module" = hand_memory ]; then
    row 1 "example netlist_gateway: FAIL: the gateway could not load the database: Ostrel Fatal Error: hand_memory: Could not find ROM initialization file 'rom.hex'" "" "$netlist"
  else
    row 0 "example netlist_gateway: PASS: $module: " "" "$netlist"
  fi
done
row 0 "sum_q and parity equal the formula in machine integers" ""

if [ "$failed" = 0 ]; then
  echo "netlist_gateway_rows: PASS: $rows rows"
else
  echo "netlist_gateway_rows: FAIL"
fi
exit "$failed"
