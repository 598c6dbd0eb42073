#!/usr/bin/env bash
# Builds a synthetic product (bench/make_product.py) with the pipeline and
# prints each step as a ratio to a reference measured in the same run, with
# the peak resident memory of each step (/usr/bin/time -v):
#   build pass          vs  cp -r of the source tree into the staging folder's file system
#   cabinet maker       vs  gcab -c -z on the same files (one thread, and every
#                           core: the fastest of three runs); then LZX against
#                           MSZIP on the compressible half, size and time
#   cabinet pass        vs  cp of the cabinet, and a copy flushed to disk (dd conv=fsync)
#   whole pipeline      vs  cp -r of the source tree, and wixl on product.wxs
#                           (the same product as a WiX document) when wixl is
#                           on PATH
#   the pipeline's floor:   reading the sources, compressing the compressible
#                           half on every core and writing the package once
#                           (a flushed copy)
# then the build pass at 2,500, 5,000, 10,000 and 20,000 small files (and on
# to --files when that is more, 200,000 for the issue's growth run), and how
# its time grows; last, every target with its goal and whether it holds.
#
#   bench/run.sh [--files N] [--megabytes M] [--work FOLDER] [--build FOLDER]
#
# The default is the large product (10,000 files, 600 MB); the work folder
# (default $TMPDIR or /tmp, then kalvenstoke-bench) needs about four times
# its size free, and --files 200000 about 5 GB. Run from the repository root
# after cmake --build build.
set -euo pipefail

files=10000 megabytes=600
work="${TMPDIR:-/tmp}/kalvenstoke-bench"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --files) files="$2"; shift 2 ;;
    --megabytes) megabytes="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: bench/run.sh [--files N] [--megabytes M] [--work FOLDER] [--build FOLDER]" >&2; exit 1 ;;
  esac
done
for tool in /usr/bin/time gcab python3; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is needed" >&2; exit 1; }
done

mkdir -p "$work"
work="$(cd "$work" && pwd)"
product="$work/product"
stage="$work/stage"
timings="$work/time.txt"

# Runs a command under /usr/bin/time -v; sets SECONDS_TAKEN and PEAK_MB.
# Its warnings (the product's dialogs overflow their pages) are left out;
# with MESSAGES set, all it writes on standard error goes to that file.
measure() {
  if [[ -n "${MESSAGES:-}" ]]; then
    /usr/bin/time -v -o "$timings" "$@" >/dev/null 2>"$MESSAGES" || { cat "$MESSAGES" >&2; return 1; }
  else
    /usr/bin/time -v -o "$timings" "$@" >/dev/null 2> >(grep -v ': warning: ' >&2)
  fi
  SECONDS_TAKEN=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; printf "%.3f", s }' "$timings")
  PEAK_MB=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$timings")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }
row() { printf '%-34s %8s s  %6s MB peak   %8s s  %6s x\n' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")"; }
# The targets, each measured in this run: target NAME FIGURE GOAL-TEXT HOLDS
# (HOLDS an awk condition on the figure's number x, or empty for a figure
# without a goal), printed together at the end.
targets=()
target() {
  local holds=-
  [[ -n "$4" ]] && holds=$(awk -v x="${2%% *}" "BEGIN { print ($4) ? \"yes\" : \"no\" }")
  targets+=("$(printf '  %-52s %10s   %-20s %s' "$1" "$2" "$3" "$holds")")
}
# Reads the tree once so that every step and reference finds it cached.
warm() { find "$1" -type f -exec cat {} + >/dev/null; }

echo "cores: $(nproc)    product: $files files, $megabytes MB    work folder: $work"
python3 "$root/bench/make_product.py" "$product" --files "$files" --megabytes "$megabytes" >/dev/null
rm -rf "$stage" && mkdir -p "$stage"
cd "$product"
warm src
printf '%-34s %10s  %14s   %10s  %7s\n' step time memory reference ratio

measure cp -r src "$stage/tree-copy"; copy_tree=$SECONDS_TAKEN; rm -rf "$stage/tree-copy"
TMPDIR="$stage" measure "$build/kalvenstoke" /XML product.xml
row "build pass / cp -r" "$SECONDS_TAKEN" "$PEAK_MB" "$copy_tree"
build_pass=$SECONDS_TAKEN
target "build pass / cp -r, $files files" "$(ratio "$build_pass" "$copy_tree") x" "at most 1.5 x" "x <= 1.5"

mapfile -t staged < <(sed -n 's/^"\(.*\)"\r\?$/\1/p' product.ddf)
warm "$stage"
cd "$stage"
measure gcab -c -z "$work/gcab.cab" "${staged[@]##*/}"
gcab_time=$SECONDS_TAKEN
cd "$product"
sed 's/^\.Set MaxDiskSize=0/&\r\n.Set CompressionThreads=1/' product.ddf > one-thread.ddf
# Each run writes a new cabinet, as gcab does: replacing the one of the run
# before would time the file system's freeing of its 500 MB as well.
rm -f product.cab
measure "$build/makecab" /F one-thread.ddf
row "cabinet maker, 1 thread / gcab" "$SECONDS_TAKEN" "$PEAK_MB" "$gcab_time"
one_thread=$SECONDS_TAKEN
# Every core: the fastest of three runs, since other work on the machine
# takes cores from a short run.
all_threads=""
for run in 1 2 3; do
  rm -f product.cab
  measure "$build/makecab" /F product.ddf
  if [[ -z "$all_threads" ]] || awk -v a="$SECONDS_TAKEN" -v b="$all_threads" 'BEGIN { exit !(a < b) }'; then
    all_threads=$SECONDS_TAKEN all_peak=$PEAK_MB
  fi
done
row "cabinet maker, $(nproc) threads / gcab" "$all_threads" "$all_peak" "$gcab_time"
cab_bytes=$(stat -c %s product.cab) gcab_bytes=$(stat -c %s "$work/gcab.cab")
echo "  speed-up on $(nproc) cores: $(ratio "$one_thread" "$all_threads") x;" \
     "cabinet $cab_bytes bytes, gcab's $gcab_bytes ($(ratio "$cab_bytes" "$gcab_bytes") x)"
speedup_goal=$(awk -v n="$(nproc)" 'BEGIN { printf "%.1f", 0.6 * n }')
target "cabinet maker, every core over one thread" "$(ratio "$one_thread" "$all_threads") x" \
  "at least $speedup_goal x" "x >= $speedup_goal"
rm -f "$work/gcab.cab"

# LZX against MSZIP on the compressible half (the text files of the
# source tree), every core, the fastest of three runs each.
compressible_ddf() {
  printf '.Set CabinetName1=%s\r\n.Set DiskDirectoryTemplate=%s\r\n.Set CompressionType=%s\r\n' "$1" "$work" "$2"
  find "$product/src" -type f -name '*.txt' | sort | sed 's/.*/"&"\r/'
}
declare -A half_time half_bytes half_peak
for type in MSZIP LZX; do
  compressible_ddf "half-$type.cab" "$type" > "$work/half-$type.ddf"
  half_time[$type]=""
  for run in 1 2 3; do
    rm -f "$work/half-$type.cab"
    measure "$build/makecab" /F "$work/half-$type.ddf"
    if [[ -z "${half_time[$type]}" ]] || awk -v a="$SECONDS_TAKEN" -v b="${half_time[$type]}" 'BEGIN { exit !(a < b) }'; then
      half_time[$type]=$SECONDS_TAKEN half_peak[$type]=$PEAK_MB
    fi
  done
  half_bytes[$type]=$(stat -c %s "$work/half-$type.cab")
  rm -f "$work/half-$type.cab" "$work/half-$type.ddf"
done
echo "  compressible half: LZX ${half_bytes[LZX]} bytes, MSZIP ${half_bytes[MSZIP]}:" \
     "size $(ratio "${half_bytes[LZX]}" "${half_bytes[MSZIP]}") x (goal at most 0.85 x)," \
     "time ${half_time[LZX]} s against ${half_time[MSZIP]} s ($(ratio "${half_time[LZX]}" "${half_time[MSZIP]}") x);" \
     "peak ${half_peak[LZX]} MB against ${half_peak[MSZIP]} MB"
target "cabinet size, compressible half, LZX / MSZIP" "$(ratio "${half_bytes[LZX]}" "${half_bytes[MSZIP]}") x" \
  "at most 0.85 x" "x <= 0.85"
target "cabinet maker's peak memory, LZX on every core" "${half_peak[LZX]} MB" "at most 150 MB" "x <= 150"

measure cp product.cab "$work/copy.cab"; copy_cab=$SECONDS_TAKEN; rm -f "$work/copy.cab"
# The cabinet pass flushes the package to disk before it replaces the old
# one; the second reference is a copy flushed likewise.
measure dd if=product.cab of="$work/copy.cab" bs=1M conv=fsync status=none; flushed_copy=$SECONDS_TAKEN
rm -f "$work/copy.cab"
measure "$build/kalvenstoke" /XML product.xml /CAB product.cab
row "cabinet pass / cp of the cabinet" "$SECONDS_TAKEN" "$PEAK_MB" "$copy_cab"
row "cabinet pass / flushed copy (dd)" "$SECONDS_TAKEN" "$PEAK_MB" "$flushed_copy"
xargs -d '\n' rm -f < <(printf '%s\n' "${staged[@]}")

TMPDIR="$stage" MESSAGES="$work/steps.txt" measure "$build/kalvenstoke-pack" -v product.xml
row "whole pipeline / cp -r" "$SECONDS_TAKEN" "$PEAK_MB" "$copy_tree"
pipeline=$SECONDS_TAKEN pipeline_peak=$PEAK_MB
target "whole pipeline / cp -r" "$(ratio "$pipeline" "$copy_tree") x" "at most 5 x" "x <= 5"
# Its steps' own times (-v): the three programs and the package check.
steps_sum=$(awk '/^kalvenstoke-pack: (ran .*: exit status|checked .*:) / { s += $(NF - 1) } END { printf "%.3f", s }' "$work/steps.txt")
between=$(awk -v a="$pipeline" -v b="$steps_sum" 'BEGIN { printf "%.3f", a - b }')
echo "  its steps took $steps_sum s; $between s of it were in no step ($(ratio "$between" "$steps_sum") x the steps)"
target "whole pipeline, time outside its steps / the steps" "$(ratio "$between" "$steps_sum") x" "at most 0.05 x" "x <= 0.05"
rm -f "$work/steps.txt"

# The floor: reading the sources, compressing the compressible half on
# every core (the MSZIP figure above) and writing the package once, flushed.
warm src
measure find src -type f -exec cat {} +; read_sources=$SECONDS_TAKEN
measure dd if=product.msi of="$work/copy.msi" bs=1M conv=fsync status=none; write_package=$SECONDS_TAKEN
rm -f "$work/copy.msi"
floor=$(awk -v a="$read_sources" -v b="${half_time[MSZIP]}" -v c="$write_package" 'BEGIN { printf "%.3f", a + b + c }')
row "whole pipeline / its floor" "$pipeline" "$pipeline_peak" "$floor"
echo "  floor: reading the sources $read_sources s, compressing the half ${half_time[MSZIP]} s," \
     "writing the package $write_package s"
target "whole pipeline / its floor" "$(ratio "$pipeline" "$floor") x" "(none set)" ""

# The WiX-based reference builds product.wxs, the same product written as a
# WiX document, into a package of one embedded cabinet.
if command -v wixl >/dev/null; then
  command -v msiinfo >/dev/null || { echo "bench/run.sh: msiinfo is needed to check wixl's package" >&2; exit 1; }
  warm src
  TMPDIR="$stage" measure wixl -o product-wixl.msi product.wxs
  row "whole pipeline / wixl" "$pipeline" "$pipeline_peak" "$SECONDS_TAKEN"
  target "whole pipeline / wixl" "$(ratio "$pipeline" "$SECONDS_TAKEN") x" "at most 0.15 x" "x <= 0.15"
  file_rows() { msiinfo export "$1" File | tail -n +4 | wc -l; }
  ours=$(file_rows product.msi) theirs=$(file_rows product-wixl.msi)
  msiinfo extract product-wixl.msi product.cab > "$work/wixl.cab"
  in_cabinet=$(gcab -t "$work/wixl.cab" | wc -l)
  rm -f "$work/wixl.cab" product-wixl.msi
  echo "  wixl: $PEAK_MB MB peak; File table $theirs rows (ours $ours), its cabinet $in_cabinet files"
  if [[ "$theirs" != "$ours" || "$in_cabinet" != "$ours" ]]; then
    echo "bench/run.sh: wixl's package does not hold the product's files" >&2
    exit 1
  fi
else
  echo "whole pipeline / wixl: skipped, wixl is not on PATH"
fi

echo
echo "build pass growth (files of 1 to 8 KiB):"
previous=""
counts=(2500 5000 10000 20000)
for count in 50000 100000 200000; do
  (( count <= files )) && counts+=("$count")
done
(( files > 20000 && files != ${counts[-1]} )) && counts+=("$files")
for count in "${counts[@]}"; do
  python3 "$root/bench/make_product.py" "$work/growth" --files "$count" --megabytes "$((count * 4 / 1024))" >/dev/null
  rm -rf "$stage" && mkdir -p "$stage"
  cd "$work/growth"
  warm src
  TMPDIR="$stage" measure "$build/kalvenstoke" /XML product.xml
  growth=""
  [[ -n "$previous" ]] && growth="  $(ratio "$SECONDS_TAKEN" "$previous") x the time of half as many"
  printf '  %6d files  %8s s  %6s MB peak%s\n' "$count" "$SECONDS_TAKEN" "$PEAK_MB" "$growth"
  previous=$SECONDS_TAKEN
  [[ "$count" == 20000 ]] && twenty_thousand=$SECONDS_TAKEN
  cd "$work"
done
rm -rf "$work/growth" "$stage"
last=${counts[-1]}
if (( last > 20000 )); then
  # Linear time, with a fifth to spare: 200,000 files in 12 x the time of 20,000.
  goal=$(awk -v n="$last" 'BEGIN { printf "%.1f", 1.2 * n / 20000 }')
  echo "  $last files: $(ratio "$SECONDS_TAKEN" "$twenty_thousand") x the time of 20000"
  target "build pass, $last files / 20000 files" "$(ratio "$SECONDS_TAKEN" "$twenty_thousand") x" "at most $goal x" \
    "x <= $goal"
  target "build pass's peak memory, $last files" "$PEAK_MB MB" "at most 150 MB" "x <= 150"
fi

echo
printf '  %-52s %10s   %-20s %s\n' target figure goal holds
printf '%s\n' "${targets[@]}"
