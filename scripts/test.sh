#!/usr/bin/env bash
# Sets up a fresh Debian machine, configures, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/setup.sh

# Compiler cache keyed on paths relative to the checkout, so that a fresh
# clone in another folder hits the cache of an earlier build.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Precompiled headers are cached too: their timestamps and the macros they
# were built with do not change what a cached object holds.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

JOBS="$(nproc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
# Each test program runs in a few batches of its tests rather than one process
# per test (tests/CMakeLists.txt); a failing batch names every failed test.
OSTREL_TEST_BATCHES=1 ctest --test-dir build --output-on-failure -j "$JOBS"
