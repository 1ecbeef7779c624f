#!/usr/bin/env bash
# Builds the tree twice, in two folders of different names and depths, and compares what ships.
# usage: reproducible_build.sh SOURCE SCRATCH "CMAKE-ARGS" TARGETS FILE...
set -euo pipefail
source=$1 scratch=$2 cmake_args=$3 targets=$4
shift 4
rm -rf "$scratch"
trees=("$scratch/one/build" "$scratch/the-second/tree/b")
for tree in "${trees[@]}"; do
    mkdir -p "$(dirname "$tree")"
    # shellcheck disable=SC2086 # the arguments are words on purpose
    cmake -S "$source" -B "$tree" -G Ninja $cmake_args >"$tree.log" 2>&1 || { cat "$tree.log"; exit 1; }
    # shellcheck disable=SC2086
    cmake --build "$tree" --target $targets >>"$tree.log" 2>&1 || { cat "$tree.log"; exit 1; }
done
status=0
for file in "$@"; do
    if cmp "${trees[0]}/$file" "${trees[1]}/$file"; then
        echo "same: $file"
    else
        status=1
    fi
done
[ "$status" -ne 0 ] || rm -rf "$scratch"
exit "$status"
