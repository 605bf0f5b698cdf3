#!/usr/bin/env bash
# Runs a larger sample of the core generator's parameter sweep by hand,
# each row generated with VECTORS random vectors (CI: 40) and its bench run
# in GHDL; the rows are dealt into JOBS processes of the test program
# (build it first).
#
#   scripts/sweep.sh SEED SIZE [JOBS] [VECTORS]
#       the argument axis: every operator's arguments at their ends, as CI
#       runs them, the corners and SIZE seeded points inside per operator
#       and flow (CI runs 1), with CI's sample of the option axis
#   scripts/sweep.sh options SEED [JOBS] [VECTORS]
#       the whole option table: every operator with every option alone at
#       its starting format and at a drawn one, and seeded pairs, in both
#       flows (CI runs a seeded sample of it)
#   scripts/sweep.sh cycles SEED [JOBS] [VECTORS]
#       the rows of the whole option table that cross the kinds of vector
#       (special values, exhaustive, hand, pi/2 regions, the edge-region
#       walks) with -enable and with -splitOutputPorts
#
# ARITHFORGE_SWEEP_MATCH, a regular expression, keeps the rows whose origin
# it matches (the cycles form sets it). The other forms run the regression
# rows too. Prints every row with its outcome into one log per process,
# then a summary and the rows that are not as they should be (each with its
# full command line); exits 1 when there is any.
# The same arguments give the same rows on every machine.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/shards.sh
. "$ROOT/scripts/shards.sh"

usage() {
  sed -n '2,26p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 2
}
if [ "${1:-}" = cycles ]; then
  [ $# -ge 2 ] || usage
  SEED="$2"
  export ARITHFORGE_SWEEP_OPTIONS=all
  export ARITHFORGE_SWEEP_MATCH='^option -(enable|splitOutputPorts) -'
  shift 2
  WHAT="the kinds of vector crossed with -enable and -splitOutputPorts"
elif [ "${1:-}" = options ]; then
  [ $# -ge 2 ] || usage
  SEED="$2"
  export ARITHFORGE_SWEEP_OPTIONS=all
  shift 2
  WHAT="the whole option table"
else
  [ $# -ge 2 ] || usage
  SEED="$1"
  export ARITHFORGE_SWEEP_SIZE="$2"
  shift 2
  WHAT="$ARITHFORGE_SWEEP_SIZE seeded points per operator and flow"
fi
JOBS="${1:-$(nproc)}"
VECTORS="${2:-40}"
PROGRAM="$ROOT/build/bin/arithforge_tests"
if [ ! -x "$PROGRAM" ]; then
  echo "sweep.sh: $PROGRAM is missing: build the project first" >&2
  exit 2
fi
export PATH="$ROOT/build/bin:$PATH"
LOGS="$(mktemp -d "${TMPDIR:-/tmp}/arithforge_sweep_XXXXXX")"

export ARITHFORGE_SWEEP_SEED="$SEED" ARITHFORGE_SWEEP_VECTORS="$VECTORS"
export ARITHFORGE_SWEEP_CHUNKS="$((JOBS * 8))" ARITHFORGE_SWEEP_VERBOSE=1
start=$(date +%s)
status=0
run_shards "$PROGRAM" 'Chunks/ParameterSweepChunk.*' "$JOBS" "$LOGS" || status=1
end=$(date +%s)

rows=$(cat "$LOGS"/process*.log | grep -c '^sweep row ' || true)
echo "seed $SEED, $WHAT, $VECTORS vectors: $rows rows in $((end - start)) s"
for outcome in passed refused 'no vectors' FAILED; do
  printf '  %-10s %s\n' "$outcome" "$(cat "$LOGS"/process*.log | grep -c "^sweep row .*: $outcome [0-9.]*s" || true)"
done
if [ "$status" -ne 0 ]; then
  echo "rows not as they should be (listed faults excepted):"
  cat "$LOGS"/process*.log | sed -n '/rows of the chunk are not as they should be/,/^\[  FAILED/p' |
    grep -v 'rows of the chunk are not as they should be\|^\[  FAILED'
fi
echo "logs: $LOGS"
exit "$status"
