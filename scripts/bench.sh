#!/usr/bin/env bash
# Runs every benchmark program (one per bench/*.cmake) from an existing build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
for f in "$ROOT"/bench/*.cmake; do
  name="$(basename "$f" .cmake)"
  if [ ! -x "$BUILD/bin/$name" ]; then
    echo "bench: $BUILD/bin/$name is not built" >&2
    exit 1
  fi
  echo "== $name"
  "$BUILD/bin/$name"
done
