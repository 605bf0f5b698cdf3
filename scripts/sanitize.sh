#!/usr/bin/env bash
# Builds the whole suite with the address and undefined-behaviour
# sanitizers (option OSTREL_SANITIZE) in a build folder of its own and runs
# every test there with leak detection on. Any finding ends the test
# program, so it fails its test. Not part of CI: the sanitized suite takes
# several times as long as the normal one.
#
#   scripts/sanitize.sh                 # build-san/, every test
#   scripts/sanitize.sh -R Sharemill    # further arguments go to ctest
#
# The tests that load our libraries into a host process of their own (the
# JNI tests into a JVM, the MEX tests into GNU Octave; labels jni and
# octave) are left out: those hosts cannot load libraries built with the
# sanitizers' runtime.
#
# OSTREL_SANITIZE_BUILD names another build folder, JOBS the parallel jobs
# of the build and of ctest (default: the processor count).
#
# SANITIZE_PROGRAMS="nomora_tests sharemill_tests" builds only those test
# programs and runs each directly, its tests split into JOBS shards that run
# side by side, each shard in one process and a scratch folder of its own
# (ctest cannot run a part of the suite while other test programs are
# unbuilt: it lists the tests of every program). Shard k of a program
# writes <build>/sanitize-logs/<program>.<k>.log; further arguments go to
# each program (e.g. --gtest_filter=...); the script ends with a failure
# status when any program fails or reports a finding.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

BUILD="${OSTREL_SANITIZE_BUILD:-$ROOT/build-san}"
JOBS="${JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=ON
PROGRAMS="${SANITIZE_PROGRAMS:-}"
if [[ -n "$PROGRAMS" ]]; then
  # shellcheck disable=SC2086 # one target per word
  cmake --build "$BUILD" -j "$JOBS" --target $PROGRAMS
else
  cmake --build "$BUILD" -j "$JOBS"
fi

# Leaks are reported when a test program ends; every report ends the program
# with a failure status.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}"

if [[ -n "$PROGRAMS" ]]; then
  LOGS="$BUILD/sanitize-logs"
  mkdir -p "$LOGS"
  failed=0
  for program in $PROGRAMS; do
    # JOBS shards of the program's tests run side by side (GoogleTest's
    # sharding), each in a scratch folder of its own.
    pids=()
    for ((shard = 0; shard < JOBS; ++shard)); do
      scratch="$(mktemp -d)"
      (cd "$scratch" && GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$shard" "$BUILD/bin/$program" "$@" \
        > "$LOGS/$program.$shard.log" 2>&1; status=$?; rm -rf "$scratch"; exit "$status") &
      pids+=("$!")
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    if [[ "$status" == 0 ]]; then
      echo "passed: $program"
    else
      echo "FAILED: $program (see $LOGS/$program.*.log)"
      failed=1
    fi
  done
  exit "$failed"
fi
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE 'jni|octave' "$@"
