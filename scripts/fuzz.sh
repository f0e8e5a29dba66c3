#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ (clang, with ASan and UBSan) in
# build-fuzz/ and runs each for SECONDS (default 10) on a working copy of its
# seed corpus. New inputs stay in build-fuzz/corpus/<target>/, crashes go to
# build-fuzz/artifacts/<target>/ and make the script fail; copy a crash into
# fuzz/corpus/<target>/ (named crash-...) once it is fixed, so that the
# replay test keeps it.
#   scripts/fuzz.sh                 10 s per target (as the CI runs it)
#   scripts/fuzz.sh 1800            half an hour per target
#   scripts/fuzz.sh 60 dispatch     one target
# Several runs of different targets may go side by side (at nice -n 10).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
bash scripts/deps.sh
# Runs may overlap (one target per run, side by side): one builds at a time,
# and a program that runs keeps its file when the next build relinks it.
mkdir -p build-fuzz
exec 9>build-fuzz/.build-lock
flock 9
cmake --preset fuzz -G Ninja >/dev/null
cmake --build build-fuzz -j "${VX_JOBS:-4}"
flock -u 9
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do n=$(basename "$f" _fuzz.cpp); targets+=("$n"); done
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  # Absolute paths, the program's too: a target works in its own temporary
  # folder (and libFuzzer starts the program again for -fork and -merge).
  work="$PWD/build-fuzz/corpus/$t"
  artifacts="$PWD/build-fuzz/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$t for ${seconds}s"
  # -timeout: an input that runs longer than this is a hang; -rss_limit_mb
  # bounds the memory of one run.
  if ! "$PWD/build-fuzz/fuzz/fuzz_$t" "$work" "$PWD/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=60 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      >"build-fuzz/fuzz_$t.log" 2>&1; then
    failed=1
    echo "fuzz_$t found a fault: see build-fuzz/fuzz_$t.log and $artifacts/"
    grep -E "ERROR|SUMMARY|fuzz check failed" "build-fuzz/fuzz_$t.log" | head -5 || true
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov: " "build-fuzz/fuzz_$t.log" | tail -3 || true
done
exit $failed
