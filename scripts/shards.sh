# Sourced by the scripts that run a seeded table of a test program in
# processes side by side (sweep.sh, narrow_formats.sh).
#
#   run_shards PROGRAM FILTER JOBS LOGS
#
# runs PROGRAM's tests that match the GoogleTest FILTER split into JOBS
# shards, one process each, shard k writing LOGS/process<k>.log; the status
# is 1 when any process failed.
run_shards() {
  local program="$1" filter="$2" jobs="$3" logs="$4" status=0 i pid
  local pids=()
  for ((i = 0; i < jobs; i++)); do
    GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$i" \
      "$program" --gtest_filter="$filter" >"$logs/process$i.log" 2>&1 &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  return "$status"
}
