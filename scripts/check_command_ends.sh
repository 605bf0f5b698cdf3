#!/usr/bin/env bash
# Builds every operator of arithforge at the ends of each of its arguments'
# ranges, in the classic flow and (for the operators it knows) the
# design-kit flow, one child process each; CI builds a seeded sample of
# them (ArithforgeCommandTable.EndsOfEveryArgumentBuild). Run from the
# checkout after a build in build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OSTREL_COMMAND_TABLE_FULL=1 "$ROOT/build/bin/arithforge_tests" \
  --gtest_filter='ArithforgeCommandTable.EndsOfEveryArgumentBuild'
