#!/usr/bin/env bash
# Builds the deep-logic tests of the netlist simulator against its schedule
# before the topological order (commit fb0a218, which evaluated the queued
# nodes in creation order) and runs them there: they must fail, each settle
# evaluating far more nodes than the design holds. Shows that the tests tell
# the two schedules apart; the current schedule passes them in CI.
#
#   scripts/ketrel_old_schedule.sh [scratch worktree, default /tmp/ketrel-old]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OLD="${1:-/tmp/ketrel-old}"
if [ ! -d "$OLD" ]; then
  git -C "$ROOT" worktree add --detach "$OLD" fb0a218
fi
# The current test and its support files over the old tree.
cp "$ROOT"/tests/ketrel/support/* "$OLD/tests/ketrel/support/"
cp "$ROOT/tests/ketrel/deep_logic_test.cpp" "$OLD/tests/ketrel/"
cp "$ROOT/tests/support/scratch_dir.h" "$OLD/tests/support/"
grep -q deep_logic_test.cpp "$OLD/tests/ketrel/CMakeLists.txt" ||
  sed -i 's/^    sim_arena_test.cpp$/    sim_arena_test.cpp\n    deep_logic_test.cpp/' "$OLD/tests/ketrel/CMakeLists.txt"
# The old schedule finds no loops: the one call the tests make of it answers 0.
grep -q 'LoopNodes' "$OLD/ketrel/src/ketrel/sim_manager.h" ||
  sed -i 's/^    uint64_t lastSettleEvaluations = 0;$/&\n    size_t LoopNodes() const { return 0; }/' \
    "$OLD/ketrel/src/ketrel/sim_manager.h"
export CCACHE_BASEDIR="$OLD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=20G \
  CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
cmake -S "$OLD" -B "$OLD/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$OLD/build" -j 3 --target ketrel_tests >/dev/null
if "$OLD/build/bin/ketrel_tests" --gtest_filter='DeepLogic*'; then
  echo "ketrel_old_schedule: the deep-logic tests pass on the old schedule: they do not discriminate" >&2
  exit 1
fi
echo "ketrel_old_schedule: the deep-logic tests fail on the old schedule, as they must"
