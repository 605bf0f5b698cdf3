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
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

BUILD="${OSTREL_SANITIZE_BUILD:-$ROOT/build-san}"
JOBS="${JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=ON
cmake --build "$BUILD" -j "$JOBS"

# Leaks are reported when a test program ends; every report ends the program
# with a failure status.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE 'jni|octave' "$@"
