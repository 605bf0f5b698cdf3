#!/usr/bin/env bash
# Runs the netlist import's out-of-memory tests (ImportOutOfMemory in
# tests/ketrel/parser/import_memory_test.cpp) in full rather than their
# sample: a chain of 60,000 cells imported in children bounded at every
# megabyte from 2 MB until the import succeeds, and the database and the
# entity-import file written with allocations made to fail from every one
# of the first thousand on, then in steps of a thousandth.
# Build ketrel_parser_tests first.
#
#   scripts/import_memory.sh
#
# BUILD_DIR names another build tree than build/. Exits with the test
# program's status. The full run takes about two minutes.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 2
fi
BUILD="${BUILD_DIR:-$ROOT/build}"
PROGRAM="$BUILD/bin/ketrel_parser_tests"
if [ ! -x "$PROGRAM" ]; then
  echo "import_memory.sh: $PROGRAM is missing: build ketrel_parser_tests first" >&2
  exit 2
fi
cd "$BUILD/tests/ketrel/parser"
KETREL_IMPORT_MEMORY_ALL=1 "$PROGRAM" --gtest_filter='ImportOutOfMemory.*' 2>&1 | grep -v 'tcmalloc: allocation failed'
exit "${PIPESTATUS[0]}"
