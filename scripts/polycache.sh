#!/usr/bin/env bash
# The coefficient cache files of data/polycache.
#
#   scripts/polycache.sh              the full check: a build in build-polycache
#                                     with -DOSTREL_POLYCACHE_FULL=ON, then every
#                                     record regenerated with one and with two
#                                     threads and compared byte for byte, the
#                                     accuracy rule on every segment of every
#                                     record, and the evaluator's bit-exact model
#                                     on whole grids
#   scripts/polycache.sh regenerate   writes data/polycache anew from
#                                     tools/polycachegen/manifest.tsv and
#                                     groups.tsv (then run the full check)
#
# Run the full check before committing any change to data/polycache or
# tools/polycachegen. THREADS (default: all processors) bounds the build,
# the tests and the generator.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/build-polycache"
THREADS="${THREADS:-$(nproc)}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_POLYCACHE_FULL=ON > /dev/null

if [ "${1:-check}" = "regenerate" ]; then
  cmake --build "$BUILD" -j "$THREADS" --target polycachegen
  "$BUILD/bin/polycachegen" --manifest tools/polycachegen/manifest.tsv --groups tools/polycachegen/groups.tsv \
    --out data/polycache --threads "$THREADS"
  exit 0
fi

cmake --build "$BUILD" -j "$THREADS" --target polycachegen polycachegen_tests nomora_tests data_polycache
# The regeneration first, verbose: the generator reports its time per file.
ctest --test-dir "$BUILD" -V -R 'PolycachegenProgramFull'
ctest --test-dir "$BUILD" --output-on-failure -j "$THREADS" -R 'Polycachegen|NomoraCache' -E 'PolycachegenProgramFull'
