#!/bin/sh
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each for a
# bounded time, starting from its seed corpus in fuzz/corpus/<name>/.
# Fails on the first finding; the input that caused it is kept as
# $FUZZ_BUILD_DIR/findings/<harness>-crash-... for a regression case.
#
#   FUZZ_SECONDS    run time of each harness (default 40; 12 harnesses)
#   FUZZ_BUILD_DIR  build tree (default: build-fuzz)
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
bundor_install_packages clang libclang-rt-14-dev
seconds=${FUZZ_SECONDS:-40}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUNDOR_FUZZ=ON -DBUNDOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"
failures=0
for corpus in "$root"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  harness="$build/fuzz/fuzz_$name"
  mkdir -p "$work/$name"
  # New inputs go to the scratch corpus; the seed corpus is only read.
  if ASAN_OPTIONS=detect_leaks=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$name-" \
       "$work/$name" "$corpus" >"$work/$name.log" 2>&1; then
    echo "ok   fuzz $name: $(grep -m1 'stat::number_of_executed_units' \
      "$work/$name.log" | awk '{print $2}') runs"
  else
    echo "FAIL fuzz $name"
    tail -n 60 "$work/$name.log"
    failures=$((failures + 1))
  fi
done
if [ "$failures" != 0 ]; then
  echo "$failures fuzz harness(es) found a fault; inputs in $build/findings"
  exit 1
fi
echo "fuzz: no findings"
