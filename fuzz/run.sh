#!/bin/bash
# Runs one fuzz target: fuzz/run.sh BUILD_DIR TARGET [SECONDS] [libFuzzer options...]
# New inputs go to BUILD_DIR/fuzz-runs/TARGET/corpus (the seeds in
# fuzz/corpus/TARGET are only read), crashes to BUILD_DIR/fuzz-runs/TARGET/,
# the log to BUILD_DIR/fuzz-runs/TARGET/log.txt; the target's files live in a
# private TMPDIR there.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$1" && pwd)
target=$2
seconds=${3:-600}
shift $(($# < 3 ? $# : 3))
case $target in
  arguments) max_len=512 timeout=10 ;;
  file_references) max_len=2048 timeout=10 ;;
  registration_script | directive_reader) max_len=16384 timeout=10 ;;
  build_pass) max_len=16384 timeout=60 ;;
  package_check) max_len=300000 timeout=60 ;;
  lzx_decoder) max_len=200000 timeout=10 ;;
  file_version) max_len=32768 timeout=10 ;;
  *) echo "fuzz/run.sh: no target $target" >&2; exit 1 ;;
esac
run_dir=$build_dir/fuzz-runs/$target
mkdir -p "$run_dir/corpus" "$run_dir/tmp"
cd "$run_dir"
export TMPDIR=$run_dir/tmp
# The libraries' own leaks are named in lsan.supp; GLib's slice allocator
# would hide forgotten objects from the leak check.
export LSAN_OPTIONS=suppressions=$source_dir/scripts/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0
export G_SLICE=always-malloc
exec "$build_dir/fuzz_$target" -max_len=$max_len -timeout=$timeout -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$run_dir/" "$@" "$run_dir/corpus" "$source_dir/fuzz/corpus/$target" \
  >>"$run_dir/log.txt" 2>&1
