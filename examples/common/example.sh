# Shared by the example scripts: sourced after setting `name`. Finds the
# build folder (the script's first argument, else build/ of the checkout),
# puts its bin/ first on PATH, makes a new temporary folder, enters it and
# removes it when the script ends.
#
# fail <text>       prints "example <name>: FAIL: <text>" and exits with 1
# need <program>    fails unless the program is on PATH
# run_bench <tb>    analyses the files given after it with GHDL, elaborates
#                   and runs the bench entity <tb>; sets `verdict` to the
#                   bench's "checked N cycles, E errors" and `cycles` to N;
#                   fails unless the bench ran and E is 0
common=$(cd "$(dirname "$0")/../common" && pwd)
fail() { echo "example $name: FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 not found (scripts/setup.sh installs it)"; }
build=$(cd "${1:-$common/../../build}" 2>/dev/null && pwd) || fail "no build folder ${1:-build}"
export PATH="$build/bin:$PATH"
work=$(mktemp -d) || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
cd "$work" || fail "cannot enter $work"

run_bench() {
  tb=$1
  shift
  ghdl -a --std=08 "$@" > ghdl.log 2>&1 || fail "ghdl -a: $(tail -1 ghdl.log)"
  ghdl -e --std=08 "$tb" >> ghdl.log 2>&1 || fail "ghdl -e: $(tail -1 ghdl.log)"
  ghdl -r --std=08 "$tb" --ieee-asserts=disable-at-0 > bench.log 2>&1 ||
    fail "the bench failed: $(grep -m1 'checked\|error' bench.log)"
  verdict=$(grep -o "checked [0-9]* cycles, [0-9]* errors" bench.log) || fail "the bench printed no verdict"
  cycles=${verdict#checked }
  cycles=${cycles%% *}
  case "$verdict" in
    *", 0 errors") ;;
    *) fail "GHDL: $verdict" ;;
  esac
}
