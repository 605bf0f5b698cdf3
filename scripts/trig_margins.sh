#!/usr/bin/env bash
# The full check of the trigonometric reduction's margin: no float of any
# format that the sine, cosine, tangent and cotangent of x serve (exponent
# widths up to 16, fraction widths up to 52) lies nearer than
# 2^-(wF + wE + 9) quarter turns to a nonzero multiple of pi/2, the bound
# their reduction's guard bits are made for. The test suite checks the
# exponent widths up to 11; this runs the same test over every width, in
# about half a minute. THREADS (default 4) bounds the build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "${THREADS:-4}" --target nomora_tests
OSTREL_TRIG_MARGINS_FULL=1 build/bin/nomora_tests --gtest_filter='SinCosXReduction.*'
