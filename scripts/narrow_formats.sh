#!/usr/bin/env bash
# Runs every floating-point operator of one and two inputs at the narrow
# formats (3,2), (3,4), (4,3), (4,7), (4,8), (5,6), (5,10) and (6,12), and
# the forms over pi also at (3,6), (3,11), (4,12), (5,11), (5,13) and
# (6,13), in both flows, with and without -correctRounding where it changes
# the operator's bound and with and without -subnormals 1 where the
# operator takes it (tests/tools/arithforge/narrow_formats.h). Each row's
# bench runs in GHDL on every pattern of a one-input operator, on every
# pair of a two-input one up to 16 bits of operands, else on 4,000 random
# vectors; its vectors and (classic flow) its evaluated unit are measured
# against MPFR. Build arithforge_tests first.
#
#   scripts/narrow_formats.sh [JOBS] [FILTER]
#
# JOBS processes of the test program (default 4) share the rows; FILTER, a
# regular expression, keeps the rows whose command line matches it
# ('FPCosPiX 4 7', '-vorsk .*FPLn'); BUILD_DIR names another build tree
# than build/ (a copy that goes on running while build/ is rebuilt). Prints every row that failed with
# what was wrong and a summary; exits 1 when any row failed. The full run
# takes about two hours and a quarter with four jobs (the forms over pi at
# their own formats about 64 minutes of processor time).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/shards.sh
. "$ROOT/scripts/shards.sh"

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 2
fi
JOBS="${1:-4}"
BUILD="${BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/bin/arithforge_tests"
if [ ! -x "$PROGRAM" ]; then
  echo "narrow_formats.sh: $PROGRAM is missing: build the project first" >&2
  exit 2
fi
export PATH="$BUILD/bin:$PATH"
LOGS="$(mktemp -d "${TMPDIR:-/tmp}/arithforge_narrow_XXXXXX")"
export ARITHFORGE_NARROW_ALL=1 ARITHFORGE_NARROW_VERBOSE=1 ARITHFORGE_NARROW_CHUNKS="$((JOBS * 8))"
if [ $# -ge 2 ]; then export ARITHFORGE_NARROW_FILTER="$2"; fi

start=$(date +%s)
status=0
run_shards "$PROGRAM" 'Chunks/NarrowFormatChunk.*' "$JOBS" "$LOGS" || status=1
end=$(date +%s)

cat "$LOGS"/process*.log | awk '/^narrow row .*: FAILED/ {show = 1} /^narrow row .*: (passed|refused)/ {show = 0}
  /^narrow chunk |^\[/ {show = 0} show' >"$LOGS/failed.txt"
cat "$LOGS/failed.txt"
rows=$(cat "$LOGS"/process*.log | grep -c '^narrow row ' || true)
echo "$rows rows in $((end - start)) s"
for outcome in passed refused FAILED; do
  printf '  %-8s %s\n' "$outcome" "$(cat "$LOGS"/process*.log | grep -c "^narrow row .*: $outcome [0-9.]*s" || true)"
done
echo "logs: $LOGS"
exit "$status"
