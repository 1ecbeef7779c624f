# shellcheck shell=bash disable=SC2154
# Sourced by run_case.sh: running the installer beside the dialog driver, and the checks made from
# outside afterwards. Expects run, drive_c, programs, start_menu, desktop and the TRAWLIX_*
# variables of run_case.sh.

failures=0
installer_status=
uninstaller_status=
# The installer's arguments for run_installer; the uninstaller's command for run_uninstaller.
installer_args=()
uninstaller_command=(uninstaller --remove Trawlix)
# The product's files in the order the package holds them (extraction walks it backwards), and
# the program group's links as "NAME|TARGET|DESCRIPTION", from their one home.
members=()
group_links=()
while IFS='|' read -r kind first second third fourth; do
    case $kind in
    file) members+=("$first") ;;
    link) [ "$first" != group ] || group_links+=("$second|$third|$fourth") ;;
    esac
done < <("$TRAWLIX_PRODUCT_TABLES")
[ ${#members[@]} -gt 0 ] && [ ${#group_links[@]} -gt 0 ] ||
    { echo "no product tables from '$TRAWLIX_PRODUCT_TABLES'"; exit 2; }

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the installer file exe and, beside it, the dialog driver with the given steps; waits for
# both, then for the wineserver, so that the registry is on disk.
run_installer() {
    local exe=$1
    shift
    registry_keys >"$run/keys-before"
    touch "$run/started"
    # Started from its own folder, as the desktop starts a program.
    (cd "$(dirname "$exe")" && exec wine "$(basename "$exe")" "${installer_args[@]}") \
        >"$run/installer.out" 2>&1 &
    local installer=$!
    echo "--- dialog driver"
    wine "$TRAWLIX_DRIVER" "$@"
    local driver_status=$?
    echo "--- driver exit code $driver_status"
    [ "$driver_status" -eq 0 ] || fail "the dialogs were not as expected"
    # A driver that gave up leaves the installer waiting in a dialog.
    [ "$driver_status" -ne 2 ] || wineserver -k
    local tenths=0
    while kill -0 "$installer" 2>/dev/null && [ "$tenths" -lt 300 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
    if kill -0 "$installer" 2>/dev/null; then
        fail "the installer was still running after the last step; ending it"
        wineserver -k
    fi
    wait "$installer"
    installer_status=$?
    wineserver -w
}

# Removes the installation the way a user does, through Wine's list of programs, with the dialog
# driver's steps for the uninstaller's dialogs; waits for the wineserver, so for the uninstaller's
# temporary copy too. With another program left running, the server stays: set
# TRAWLIX_KEEP_SERVER=1 to wait only for the temporary copy.
run_uninstaller() {
    (exec wine "${uninstaller_command[@]}") >"$run/uninstaller.out" 2>&1 &
    local uninstaller=$!
    echo "--- dialog driver (uninstall)"
    wine "$TRAWLIX_DRIVER" "$@"
    local driver_status=$?
    echo "--- driver exit code $driver_status"
    [ "$driver_status" -eq 0 ] || fail "the uninstaller's dialogs were not as expected"
    [ "$driver_status" -ne 2 ] || wineserver -k
    wait "$uninstaller"
    uninstaller_status=$?
    if [ -z "${TRAWLIX_KEEP_SERVER:-}" ]; then
        wineserver -w
        return
    fi
    local tenths=0
    while pgrep -f 'trw[0-9A-Fa-f]*\.tmp' >/dev/null && [ "$tenths" -lt 300 ]; do
        sleep 0.1
        tenths=$((tenths + 1))
    done
}

# Whether the uninstall entry is in system.reg; grep reads it all, as pipefail would take an early
# end of grep -q for a failure.
has_uninstall_entry() {
    [ "$(registry_keys | grep -ci 'Uninstall\\Trawlix$')" -gt 0 ]
}

# The install folder dir (a host path) holds exactly the names given.
expect_only() {
    local dir=$1 seen
    shift
    seen=$(ls -A "$dir" 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
    [ "$seen" = "$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')" ] ||
        fail "$dir holds '$seen', expected '$*'"
}

# Nothing of Trawlix is left under drive_c but the uninstaller's temporary copies, which are
# removed when Windows starts next, nor in the registry.
expect_nothing_of_trawlix() {
    local found
    found=$(find "$drive_c" -iname '*trawlix*')
    [ -z "$found" ] || fail "left behind: $found"
    expect_no_registry
}

# The uninstaller's temporary copy is set to go at the next start of the system.
expect_copy_removed_at_boot() {
    local copies
    copies=$(find "$drive_c/users" -path '*/Temp/trw*.tmp')
    [ -n "$copies" ] || fail "no temporary copy of the uninstaller ran"
    grep -q '^"PendingFileRenameOperations"=.*Temp\\\\trw[0-9A-Fa-f]*\.tmp' "$WINEPREFIX/system.reg" ||
        fail "the temporary copy is not set to go at the next start"
}

# Runs program (a host path, or a Windows one) with the arguments and no dialog driver, as a
# script does, and keeps its exit code and its output; the wineserver is left running.
run_silent() {
    touch "$run/started"
    registry_keys >"$run/keys-before"
    wine "$@" >"$run/installer.out" 2>&1 </dev/null
    installer_status=$?
}

expect_exit() {
    [ "$installer_status" = "$1" ] || fail "exit code $installer_status, expected $1"
}

expect_uninstaller_exit() {
    [ "$uninstaller_status" = "$1" ] || fail "uninstaller exit code $uninstaller_status, expected $1"
}

# The run's output (stdout and stderr) holds text.
expect_output() {
    grep -qF -- "$1" "$run/installer.out" || fail "the output lacks '$1': $(cat "$run/installer.out")"
}

expect_same_file() {
    if [ ! -f "$2" ]; then
        fail "$2 is missing"
    elif ! cmp -s "$1" "$2"; then
        fail "$2 differs from $1"
    fi
}

# Every member, byte for byte, in the install folder dir.
expect_installed() {
    local name
    for name in "${members[@]}"; do
        expect_same_file "$TRAWLIX_SAMPLE_DIR/$name" "$1/$name"
    done
}

expect_no_file() {
    [ ! -e "$1" ] || fail "$1 exists"
}

expect_empty_dir() {
    [ -d "$1" ] || fail "$1 is gone"
    [ -z "$(ls -A "$1")" ] || fail "$1 is no longer empty: $(ls -A "$1")"
}

expect_file_text() {
    [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', expected '$2'"
}

# "target|description" of the link file, as lnkinfo reads them.
link_info() {
    lnkinfo "$1" | awk -F': ' '
        /^\tLocal path\t/ && !path { path = $2 }
        /^\tDescription\t/ && !description { description = $2 }
        END { print path "|" description }'
}

expect_link() {
    local link=$1 target=$2 description=$3
    if [ ! -f "$link" ]; then
        fail "no link $link"
        return
    fi
    local seen
    seen=$(link_info "$link")
    [ "$seen" = "$target|$description" ] ||
        fail "$link is '$seen', expected '$target|$description'"
}

# The application links in each folder given, into the install folder dir (a Windows path).
expect_app_links() {
    local dir=$1 link
    shift
    for link in "$@"; do
        expect_link "$link" "$dir\\Trawlix.exe" "Link to Trawlix"
    done
}

# The program group's six links, and nothing else in it, into the install folder dir.
expect_group_links() {
    local dir=$1 row name target description
    for row in "${group_links[@]}"; do
        IFS='|' read -r name target description <<<"$row"
        expect_link "$programs/Trawlix/$name" "$dir\\$target" "$description"
    done
    local count
    count=$(find "$programs/Trawlix" -mindepth 1 2>/dev/null | wc -l)
    [ "$count" -eq ${#group_links[@]} ] || fail "$count entries in the program group"
}

# Every link under the drive_c folder given, one a line: its path there, target and description.
all_links() {
    local root=$1 link
    find "$root/users" -iname '*.lnk' | LC_ALL=C sort | while read -r link; do
        echo "${link#"$root"/}|$(link_info "$link")"
    done
}

# The installer's keys in the system.reg of the prefix given, with their values, without times.
installer_registry() {
    awk '/^\[/ {
            inside = tolower($0) ~ /trawlix|apppaths/
            if (inside) { header = $0; sub(/\] [0-9]+$/, "]", header); print header }
            next
        }
        inside && NF && !/^#time=/' "$1/system.reg"
}

expect_no_links() {
    local found
    found=$(find "$drive_c/users" -iname '*.lnk')
    [ -z "$found" ] || fail "links were made: $found"
    expect_no_file "$programs/Trawlix"
}

# The names of the keys in system.reg, one a line, as Windows writes them.
registry_keys() {
    sed -n 's/^\[\(.*\)\] [0-9]*$/\1/p' "$WINEPREFIX/system.reg" | sed 's/\\\\/\\/g'
}

# The data of the string value name under key (both as Windows writes them) in system.reg;
# prints nothing when there is none.
registry_value() {
    awk -v key="$1" -v name="$2" '
        function unescape(text,   out, i, c) {
            out = ""
            for (i = 1; i <= length(text); i++) {
                c = substr(text, i, 1)
                if (c == "\\") { i++; c = substr(text, i, 1) }
                out = out c
            }
            return out
        }
        /^\[/ {
            header = $0
            sub(/^\[/, "", header); sub(/\] [0-9]+$/, "", header)
            inside = unescape(header) == key
            next
        }
        inside && index($0, "\"" name "\"=\"") == 1 {
            data = substr($0, length(name) + 5)
            print unescape(substr(data, 1, length(data) - 1))
        }' "$WINEPREFIX/system.reg"
}

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Trawlix'

expect_registry_value() {
    local seen
    seen=$(registry_value "$1" "$2")
    [ "$seen" = "$3" ] || fail "registry $1 \"$2\" is '$seen', expected '$3'"
}

# The uninstall entry for the install folder dir. The application path is asked for under a key
# path that begins with a backslash, which the registry refuses, so no such key ever appears.
expect_registry_written() {
    expect_registry_value "$uninstall_key" DisplayName "Trawlix - Web Spider"
    expect_registry_value "$uninstall_key" UninstallString "\"$1\\uninstall.exe\""
    [ "$(registry_keys | grep -ci 'AppPaths')" -eq 0 ] || fail "a key named AppPaths was made"
}

expect_no_registry() {
    [ "$(registry_keys | grep -ci 'Trawlix\|AppPaths')" -eq 0 ] || fail "registry keys were made"
}

# Nothing under drive_c was made or changed, and the registry gained no key.
expect_untouched() {
    local changed new_keys
    changed=$(find "$drive_c" -newer "$run/started")
    [ -z "$changed" ] || fail "files were made or changed: $changed"
    new_keys=$(LC_ALL=C comm -13 <(LC_ALL=C sort "$run/keys-before") <(registry_keys | LC_ALL=C sort))
    [ -z "$new_keys" ] || fail "registry keys were made: $new_keys"
    expect_no_links
}

flip_byte() {
    local file=$1 position=$2 byte
    byte=$(od -An -tu1 -j "$position" -N1 "$file" | tr -d ' ')
    printf '%b' "\\$(printf '%03o' $((byte ^ 0xFF)))" |
        dd of="$file" bs=1 seek="$position" conv=notrunc status=none
}

finish_case() {
    local leaked
    leaked=$(ls -A "$HOME")
    [ -z "$leaked" ] || fail "the run wrote into its home: $leaked"
    if [ "$failures" -ne 0 ]; then
        echo "--- installer output"
        cat "$run/installer.out"
        echo "$failures checks failed; the run is kept in $run"
        exit 1
    fi
    rm -rf "$run"
    echo "all checks held"
}
