#!/bin/sh
# Runs every fuzz target over the committed seed corpus for a bounded time each.
# usage: fuzz/run.sh [SECONDS-PER-TARGET] [WORKERS]    (defaults: 60 and 1)
# Builds with the fuzz preset first; new inputs land in build/fuzz/corpus-<target>, crashes in
# build/fuzz/artifacts. Exits non-zero when any target finds a crash, a leak or a sanitizer report.
set -eu
seconds=${1:-60}
workers=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "$build/artifacts"
status=0
# Each target with its seeds: installers for the first two, a Wine machine hive for the third,
# streams with points to split at for the last.
for entry in installer_fuzzer:fuzz/corpus packer_reader_fuzzer:fuzz/corpus \
    registry_hive_fuzzer:tests/data pieces_fuzzer:fuzz/corpus-pieces; do
    target=${entry%%:*}
    seeds=$root/${entry#*:}
    corpus=$build/corpus-$target
    mkdir -p "$corpus"
    echo "== $target: $seconds s on $workers worker(s)"
    if [ "$workers" -gt 1 ]; then
        parallel=-fork=$workers
    else
        parallel=
    fi
    # The installer shows every failure on stderr; only the fuzzer's own report is kept, in a
    # log of its own, of which the final figures are shown (and the end of it on a failure).
    log=$build/$target.log
    if "$build/$target" $parallel -max_total_time="$seconds" -max_len=65536 \
        -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds" >"$log" 2>&1; then
        grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
    else
        tail -n 60 "$log" >&2
        echo "== $target FAILED; its log is $log" >&2
        status=1
    fi
done
exit $status
