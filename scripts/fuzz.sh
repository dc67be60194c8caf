#!/usr/bin/env bash
# Fuzzes every libFuzzer target (fuzz/*_fuzz.cpp) for a while and prints what each run found.
#
#   scripts/fuzz.sh [options] [MINUTES]
#
# MINUTES (default 1) is the time each target runs. The targets are built with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz (clang and libFuzzer's runtime are
# installed when missing). Each target starts from a copy of its saved corpus in fuzz/corpus/<name>/;
# the saved corpus is only read, unless --merge is given. The leak check runs with the suppressions
# the tests use (tests/lsan.supp).
#
# Options:
#   -j, --jobs N       targets fuzzed at the same time (default: half the cores); the build uses
#                      as many compile jobs
#   --merge            after the runs, merge the new inputs that reach new code, minimised, into the
#                      saved corpora (fuzz/corpus/<name>/), so that the tests replay them
#   --only NAME[,NAME] fuzz only these targets
#   --out DIR          folder of the runs (default build/fuzz-runs/<date-time>)
#   -h, --help         this text
#
# For each target the run folder holds: seed/ (the copy of the saved corpus), new/ (inputs the run
# added), findings/ (crash-*, leak-*, timeout-*, oom-* inputs, replayable with
# build/fuzz/fuzz/<name>_fuzzer FILE) and log.txt. The exit status is 1 when anything was found.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD

minutes=1
cores=$(nproc 2>/dev/null || echo 2)
jobs=$(( cores / 2 > 0 ? cores / 2 : 1 ))
merge=0
only=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    -j|--jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    --jobs=*) jobs=${1#*=}; shift ;;
    --merge) merge=1; shift ;;
    --only) only=${2:?--only needs target names}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) minutes=$1; shift ;;
  esac
done
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] || [ "$(awk -v m="$minutes" 'BEGIN { print (m > 0) }')" != 1 ]; then
  echo "fuzz.sh: MINUTES must be a positive number, not '$minutes'" >&2; exit 2
fi
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: --jobs must be a whole number of at least 1, not '$jobs'" >&2; exit 2
fi
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

# --- clang and libFuzzer --------------------------------------------------------------------
fuzzer_runtime_present() {
  command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 || return 1
  local lib
  lib=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
  [ -f "$lib" ] && return 0
  # Other layouts: look for the runtime next to clang's resource folder.
  lib=$(find "$(clang -print-resource-dir 2>/dev/null)" -name 'libclang_rt.fuzzer*.a' 2>/dev/null | head -1)
  [ -n "$lib" ]
}
if ! fuzzer_runtime_present; then
  echo "fuzz.sh: installing clang and libFuzzer's runtime"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang libclang-rt-dev
  fuzzer_runtime_present || { echo "fuzz.sh: clang's libFuzzer runtime is still missing" >&2; exit 1; }
fi

# --- targets ---------------------------------------------------------------------------------
targets=()
for src in fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" _fuzz.cpp)
  if [ -n "$only" ] && [[ ",$only," != *",$name,"* ]]; then continue; fi
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target${only:+ named $only}" >&2; exit 2
fi

# --- build -----------------------------------------------------------------------------------
build=build/fuzz
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
echo "fuzz.sh: building ${#targets[@]} targets in $build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESH_LIBFUZZER=ON \
  -DKESH_SANITIZE=ON -DKESH_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
nice cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzzer}" >"$build/fuzz_build.log" 2>&1 || {
  tail -40 "$build/fuzz_build.log" >&2
  echo "fuzz.sh: the build failed (whole log: $build/fuzz_build.log)" >&2
  exit 1
}

# --- runs ------------------------------------------------------------------------------------
if [ -z "$out" ]; then out=build/fuzz-runs/$(date +%Y%m%d-%H%M%S); fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local name=$1 dir=$out/$1
  mkdir -p "$dir/new" "$dir/findings"
  rm -rf "$dir/seed"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name" "$dir/seed"; else mkdir -p "$dir/seed"; fi
  # New inputs go into the first folder; the seed copy is only read.
  nice "$build/fuzz/${name}_fuzzer" "$dir/new" "$dir/seed" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=25 -rss_limit_mb=2560 -artifact_prefix="$dir/findings/" >"$dir/log.txt" 2>&1 || true
}

echo "fuzz.sh: fuzzing each target for $minutes min, $jobs at a time; runs in $out"
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# --- merge -----------------------------------------------------------------------------------
if [ "$merge" = 1 ]; then
  for name in "${targets[@]}"; do
    dir=$out/$name
    [ -n "$(ls -A "$dir/new" 2>/dev/null)" ] || continue
    mkdir -p "fuzz/corpus/$name"
    before=$(find "fuzz/corpus/$name" -type f | wc -l)
    # Keeps, of the new inputs, a small set that reaches the code the saved corpus does not
    # (edges only: by hit counts too the set would be several times larger).
    "$build/fuzz/${name}_fuzzer" -merge=1 -use_counters=0 -timeout=25 -rss_limit_mb=2560 "fuzz/corpus/$name" "$dir/new" \
      >"$dir/merge_log.txt" 2>&1 || echo "fuzz.sh: merging into fuzz/corpus/$name failed (see $dir/merge_log.txt)" >&2
    after=$(find "fuzz/corpus/$name" -type f | wc -l)
    echo "fuzz.sh: $name: $((after - before)) inputs merged into fuzz/corpus/$name"
  done
fi

# --- table -----------------------------------------------------------------------------------
stat() {  # stat NAME LOG: the value of libFuzzer's final statistic, or -
  local v
  v=$(grep -a "^stat::$1:" "$2" 2>/dev/null | tail -1 | awk '{ print $2 }')
  echo "${v:--}"
}
count() { find "$1" -maxdepth 1 -type f -name "$2" 2>/dev/null | wc -l; }

found=0
printf '\n%-20s %12s %8s %8s %8s %6s %8s %8s %5s  %s\n' target executions exec/s coverage features new crashes timeouts oom findings
for name in "${targets[@]}"; do
  dir=$out/$name
  log=$dir/log.txt
  execs=$(stat number_of_executed_units "$log")
  rate=$(stat average_exec_per_sec "$log")
  last=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" 2>/dev/null | tail -1 || true)
  cov=$(echo "$last" | awk '{ print $2 }')
  ft=$(echo "$last" | awk '{ print $4 }')
  new=$(count "$dir/new" '*')
  crashes=$(( $(count "$dir/findings" 'crash-*') + $(count "$dir/findings" 'leak-*') + $(count "$dir/findings" 'deadly-*') ))
  timeouts=$(count "$dir/findings" 'timeout-*')
  ooms=$(count "$dir/findings" 'oom-*')
  where="-"
  if [ $((crashes + timeouts + ooms)) -gt 0 ]; then found=1; where=$dir/findings; fi
  # A run that ended without its statistics (it could not start) counts as a finding too.
  if [ "$execs" = "-" ]; then found=1; where="no statistics, see $log"; fi
  printf '%-20s %12s %8s %8s %8s %6s %8s %8s %5s  %s\n' "$name" "$execs" "$rate" "${cov:--}" "${ft:--}" "$new" \
    "$crashes" "$timeouts" "$ooms" "$where"
done
echo
echo "New inputs: $out/<target>/new/ (--merge puts the useful ones, minimised, into fuzz/corpus/<target>/)"
exit "$found"
