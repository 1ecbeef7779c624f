#!/usr/bin/env bash
# Runs every sh block of the README's sections on making and signing an installer, in order, as
# written, in a scratch folder holding what the first says it starts from: release/ with the
# product's files, the stubs in STUBS and trawlix-pack on the PATH.
# usage: readme_commands_test.sh README PACKER-DIR STUBS-DIR RELEASE-DIR
set -euo pipefail
readme=$1 packer_dir=$2 stubs=$3 release=$4
for tool in openssl osslsigncode; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '
    /^## / { inside = ($0 == "## Making an installer" || $0 == "## Signing an installer") }
    inside && /^```sh$/ { block = 1; next }
    block && /^```$/ { block = 0; print ""; next }
    block { print }
' "$readme" >"$scratch/commands.sh"
[ -s "$scratch/commands.sh" ] || { echo "no sh block found in $readme"; exit 1; }
mkdir "$scratch/release"
cp "$release"/* "$scratch/release/"
cd "$scratch"
PATH="$packer_dir:$PATH" STUBS="$stubs" bash -euxo pipefail commands.sh
