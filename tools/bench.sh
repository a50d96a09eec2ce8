#!/usr/bin/env bash
# bench.sh -- builds the native Release benchmarks in build/bench and runs
# them, printing their figures.
#   tools/bench.sh                  every bench/bench_*.cpp
#   tools/bench.sh recfile import   only these (bench_ may be left off)
# Benchmarks are commands, not tests: they time, they do not judge. Run them
# on a quiet machine; each figure is already a median or best of a few runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

names=()
if [ $# -gt 0 ]; then
    for arg in "$@"; do
        arg=${arg%.cpp}
        names+=("bench_${arg#bench_}")
    done
else
    for source in "$root"/bench/bench_*.cpp; do
        [ -e "$source" ] || continue
        name=$(basename "$source" .cpp)
        names+=("$name")
    done
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "bench.sh: no benchmark in $root/bench" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target "${names[@]}"

status=0
for name in "${names[@]}"; do
    echo
    echo "== $name"
    "$build/bench/$name" || status=1
done
exit $status
