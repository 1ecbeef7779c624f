#!/bin/sh
# Writes trawlix-pack's manual page from its own --help and --version, each command's help a
# section of its own, compressed as Debian keeps manual pages.
# usage: man_page.sh PACKER OUT.1.gz
set -eu
pack=$1 out=$2
commands=$(mktemp)
trap 'rm -f "$commands" "$out.tmp"' EXIT
{
    echo "[COMMANDS]"
    for command in create list verify extract; do
        echo ".SS $command"
        echo ".nf"
        "$pack" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^[.']/\\\\\\&&/"
        echo ".fi"
    done
} >"$commands"
help2man --no-info --section=1 --name="make, list, check and unpack Trawlix installers" \
    --include="$commands" --output="$out.tmp" "$pack"
gzip -9n <"$out.tmp" >"$out"
