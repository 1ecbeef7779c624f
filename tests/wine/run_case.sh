#!/bin/bash
# Runs one end-to-end case of the Windows installer under Wine, in a fresh copy of the template
# prefix with a home of its own, and checks what the run left behind from outside: the files under
# drive_c, the links (read with lnkinfo), the registry (system.reg once the wineserver has ended)
# and the exit code.
#   run_case.sh CASE
# with TRAWLIX_WINE_TEMPLATE (from make_template.sh), TRAWLIX_WINE_RUNS (a folder for the runs),
# TRAWLIX_INSTALLER, TRAWLIX_DRIVER (dialog_driver.exe), TRAWLIX_PLANTED_DLL, TRAWLIX_SAMPLE_DIR,
# TRAWLIX_LICENSE_TEXT, TRAWLIX_POSIX_REFERENCE (the POSIX build's posix-reference-install),
# TRAWLIX_LINK_TARGETS (link_targets.exe), TRAWLIX_PRODUCT_TABLES (the build's product-tables),
# TRAWLIX_PACK and TRAWLIX_STUB (the packer and the installer without a package)
# in the environment. A run's folder is kept only when the case fails.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/checks.sh"

case_name=$1
run=$TRAWLIX_WINE_RUNS/$case_name
rm -rf "$run"
mkdir -p "$run/home"
cp -a "$TRAWLIX_WINE_TEMPLATE/prefix" "$run/prefix"
export HOME=$run/home WINEPREFIX=$run/prefix
unset DISPLAY
drive_c=$WINEPREFIX/drive_c
user_name=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 ! -name Public -printf '%f\n' | head -n 1)
user_dir=$drive_c/users/$user_name
programs="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu"
desktop=$user_dir/Desktop
licence_path="Z:$TRAWLIX_LICENSE_TEXT"

# The driver's steps for the dialogs that every run that gets past the licence goes through.
accept_licence=(dialog=license "textfile=1006:$licence_path" ends=1)
complete=(dialog=complete ends=1)

case_defaults() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" \
        dialog=options text=1003:C:\\Trawlix checked=1000:1 checked=1002:1 checked=1001:0 \
        enabled=1001:0 \
        press=1004 dialog=help ends=1 \
        dialog=options text=1003:C:\\Trawlix checked=1000:1 checked=1002:1 ends=1 \
        "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_app_links 'C:\Trawlix' "$start_menu/Trawlix.LNK" "$desktop/Trawlix.LNK"
    expect_group_links 'C:\Trawlix'
    expect_registry_written 'C:\Trawlix'
    # Wine's own list of installed programs shows the entry.
    wine uninstaller --list | tr -d '\r' | grep -qx 'Trawlix|||Trawlix - Web Spider' ||
        fail "Wine's uninstaller does not list Trawlix"
    wineserver -w
}

# Each way of declining leaves the machine as it was.
case_licence_cancel() { decline_licence ends=2; }
case_licence_escape() { decline_licence key=1006:escape gone; }
case_licence_close_box() { decline_licence close; }
decline_licence() {
    run_installer "$TRAWLIX_INSTALLER" dialog=license "$@"
    expect_exit 2
    expect_untouched
}

case_options_cancel() { cancel_options ends=2; }
case_options_escape() { cancel_options key=0:escape gone; }
cancel_options() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options "$@"
    expect_exit 2
    expect_untouched
}

# Installing again over an installation: REPLACE keeps the user's files, overwrites the members,
# and the links are made anew, not doubled.
case_existing_replace() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 \
        "${complete[@]}"
    expect_exit 0
    echo "the user's own notes" >"$drive_c/Trawlix/notes.txt"
    echo "an older readme" >"$drive_c/Trawlix/readme.txt"
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 \
        dialog=replace ends=1 "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_file_text "$drive_c/Trawlix/notes.txt" "the user's own notes"
    expect_app_links 'C:\Trawlix' "$start_menu/Trawlix.LNK" "$desktop/Trawlix.LNK"
    expect_group_links 'C:\Trawlix'
    expect_registry_written 'C:\Trawlix'
}

# Cancel in the question goes back to the options as they were left, and another directory works.
case_existing_cancel() {
    mkdir -p "$drive_c/Existing"
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" \
        dialog=options type=1003:C:\\Existing click=1002 checked=1002:0 ends=1 \
        dialog=replace ends=2 \
        dialog=options text=1003:C:\\Existing checked=1002:0 checked=1000:1 \
        type=1003:C:\\Fresh ends=1 "${complete[@]}"
    expect_exit 0
    expect_empty_dir "$drive_c/Existing"
    expect_installed "$drive_c/Fresh"
    expect_app_links 'C:\Fresh' "$start_menu/Trawlix.LNK"
    expect_no_file "$desktop/Trawlix.LNK"
    expect_registry_written 'C:\Fresh'
}

# A prefix without Z: (the host's root taken away, a common hardening step): the installer, kept
# outside every drive, still reads its own file and installs.
case_prefix_without_z() {
    rm "$WINEPREFIX/dosdevices/z:"
    run_installer "$TRAWLIX_INSTALLER" dialog=license ends=1 dialog=options ends=1 "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_registry_written 'C:\Trawlix'
}

case_missing_parent() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" \
        dialog=options type=1003:C:\\No\\Such\\Trawlix ends=1 \
        'message=Error creating installation directory\n\nPlease try a different name' \
        dialog=options text=1003:C:\\No\\Such\\Trawlix ends=2
    expect_exit 2
    expect_no_file "$drive_c/No"
    expect_untouched
}

# The program group is made whatever the two boxes say. The licence is accepted by Enter in its
# text box, which takes no Enter of its own.
case_boxes_cleared() {
    run_installer "$TRAWLIX_INSTALLER" dialog=license key=1006:enter gone \
        dialog=options click=1000 click=1002 checked=1000:0 checked=1002:0 ends=1 \
        "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_no_file "$start_menu/Trawlix.LNK"
    expect_no_file "$desktop/Trawlix.LNK"
    expect_group_links 'C:\Trawlix'
    expect_registry_written 'C:\Trawlix'
}

case_damaged_package() {
    local damaged=$run/Damaged-Setup.exe
    cp "$TRAWLIX_INSTALLER" "$damaged"
    flip_byte "$damaged" $(($(stat -c %s "$damaged") / 2))
    run_installer "$damaged" \
        'message=An error has been detected in the install file!\nInstallation aborted.\n'
    expect_exit 3
    expect_untouched
}

# A folder named like the fifth member written stops extraction there; the four before it stay.
case_member_blocked() {
    mkdir -p "$drive_c/Trawlix/trawlix.hlp"
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 \
        dialog=replace ends=1 'message=Error creating  C:\\Trawlix\\trawlix.hlp'
    expect_exit 1
    local name written=
    for name in "${members[@]}"; do
        if [ "$name" = trawlix.hlp ]; then
            written=1
        elif [ -n "$written" ]; then
            expect_same_file "$TRAWLIX_SAMPLE_DIR/$name" "$drive_c/Trawlix/$name"
        else
            expect_no_file "$drive_c/Trawlix/$name"
        fi
    done
    expect_no_links
    expect_no_registry
}

# A DLL planted beside the installer, as in a Downloads folder that is also the current directory,
# is not loaded: the installer takes DLLs from System32 only. Wine takes a DLL that it also has
# built in from beside a program only when told to prefer such copies, as Windows always does.
case_planted_dll() {
    local downloads=$user_dir/Downloads
    cp "$TRAWLIX_INSTALLER" "$downloads/"
    cp "$TRAWLIX_PLANTED_DLL" "$downloads/"
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;uxtheme=n,b" \
        run_installer "$downloads/$(basename "$TRAWLIX_INSTALLER")" "${accept_licence[@]}" \
        dialog=options ends=1 "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_no_file "$drive_c/planted-dll-was-loaded"
}

# The machine in prefix other holds the same installation as this case's prefix: the same files,
# the same links and the same registry entries.
expect_same_installation() {
    local other=$1
    diff -r "$other/drive_c/Trawlix" "$drive_c/Trawlix" >"$run/files.diff" ||
        fail "the installed files differ: $(cat "$run/files.diff")"
    all_links "$drive_c" >"$run/this.links"
    all_links "$other/drive_c" >"$run/other.links"
    [ "$(wc -l <"$run/this.links")" -eq 8 ] || fail "not eight links: $(cat "$run/this.links")"
    diff "$run/other.links" "$run/this.links" >"$run/links.diff" ||
        fail "the links differ: $(cat "$run/links.diff")"
    installer_registry "$WINEPREFIX" >"$run/this.reg"
    installer_registry "$other" >"$run/other.reg"
    grep -q '^"DisplayName"=' "$run/this.reg" || fail "no uninstall entry under Wine"
    diff "$run/other.reg" "$run/this.reg" >"$run/registry.diff" ||
        fail "the registry entries differ: $(cat "$run/registry.diff")"
}

# The same installer file installed by the POSIX build and by the Windows build under Wine, with
# the default choices, leaves the same files, the same links and the same registry entries.
case_posix_same_as_windows() {
    if [ ! -x "$TRAWLIX_POSIX_REFERENCE" ]; then
        fail "no $TRAWLIX_POSIX_REFERENCE: build the posix preset first"
        return
    fi
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 \
        "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    local posix=$run/posix-prefix
    cp -a "$TRAWLIX_WINE_TEMPLATE/prefix" "$posix"
    WINEPREFIX=$posix "$TRAWLIX_POSIX_REFERENCE" "$TRAWLIX_INSTALLER" >"$run/posix.out" 2>&1 ||
        fail "the POSIX build's installation failed: $(cat "$run/posix.out")"
    expect_same_installation "$posix"
}

# Signs the installer (the sample's unless a second file is given) as a vendor does, with a
# certificate made for this run, into the file given; false, the case failed, when it can't.
sign_installer() {
    local out=$1 in=${2:-$TRAWLIX_INSTALLER} keys=$run/keys
    mkdir -p "$keys" "$(dirname "$out")"
    if ! openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" \
        -out "$keys/cert.pem" -subj "/CN=Trawlix test" -days 2 >"$run/openssl.out" 2>&1; then
        fail "openssl could not make a certificate: $(cat "$run/openssl.out")"
        return 1
    fi
    if ! osslsigncode sign -certs "$keys/cert.pem" -key "$keys/key.pem" -n Trawlix \
        -in "$in" -out "$out" >"$run/sign.out" 2>&1; then
        fail "osslsigncode could not sign the installer: $(cat "$run/sign.out")"
        return 1
    fi
    osslsigncode verify -CAfile "$keys/cert.pem" -in "$out" >"$run/verify.out" 2>&1 ||
        fail "osslsigncode finds the signature bad: $(cat "$run/verify.out")"
}

# Signed, the installer installs as the unsigned one does: each runs in a fresh prefix with the
# default choices, and the two machines are compared.
case_signed_same_as_unsigned() {
    local signed=$run/signed/$(basename "$TRAWLIX_INSTALLER")
    sign_installer "$signed" || return
    cmp -s -n "$(stat -c %s "$TRAWLIX_INSTALLER")" "$TRAWLIX_INSTALLER" "$signed" &&
        fail "signing changed nothing inside the installer's own bytes"
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 \
        "${complete[@]}"
    expect_exit 0
    local unsigned=$run/unsigned-prefix
    mv "$WINEPREFIX" "$unsigned"
    cp -a "$TRAWLIX_WINE_TEMPLATE/prefix" "$WINEPREFIX"
    run_installer "$signed" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_same_installation "$unsigned"
}

# A byte of the package changed after signing is still caught, before any dialog.
case_signed_damaged() {
    local signed=$run/signed/$(basename "$TRAWLIX_INSTALLER")
    sign_installer "$signed" || return
    flip_byte "$signed" $(($(stat -c %s "$TRAWLIX_INSTALLER") / 2))
    run_installer "$signed" \
        'message=An error has been detected in the install file!\nInstallation aborted.\n'
    expect_exit 3
    expect_untouched
}

# Members of a megabyte and more are written beside their names while the others go on, and take
# their names in their turn: over an older copy too, with nothing of the run left beside them. One
# of more than 8 MiB is inflated on several threads, each writing its part through a view.
case_large_members() {
    local payload=$run/payload installer=$run/large/Trawlix-Setup.exe
    mkdir -p "$payload" "$run/large"
    cp "$TRAWLIX_SAMPLE_DIR"/* "$payload/"
    head -c 3145728 /dev/urandom >"$payload/large1.bin"
    seq 1 400000 >"$payload/large2.txt"
    seq 1 3000000 >"$payload/large3.txt"
    "$TRAWLIX_PACK" create -o "$installer" --stub "$TRAWLIX_STUB" "$payload"/* >"$run/pack.out" 2>&1 ||
        { fail "trawlix-pack failed: $(cat "$run/pack.out")"; return; }
    mkdir -p "$drive_c/Trawlix"
    echo "an older copy" >"$drive_c/Trawlix/large2.txt"
    run_installer "$installer" "${accept_licence[@]}" dialog=options ends=1 \
        dialog=replace ends=1 "${complete[@]}"
    expect_exit 0
    expect_installed "$drive_c/Trawlix"
    expect_same_file "$payload/large1.bin" "$drive_c/Trawlix/large1.bin"
    expect_same_file "$payload/large2.txt" "$drive_c/Trawlix/large2.txt"
    expect_same_file "$payload/large3.txt" "$drive_c/Trawlix/large3.txt"
    local left
    left=$(find "$drive_c/Trawlix" -name '~trawlix-setup-*')
    [ -z "$left" ] || fail "the run left its copies behind: $left"
}

# A vendor's next release, packed and signed as the README says: files that differ from the
# sample's (a newer readme, a bigger help file, one more file, a name outside ASCII, the real
# uninstaller with no padding) install whole, under their names, and uninstall whole.
case_vendor_release() {
    local payload=$run/release installer=$run/release-setup/Trawlix-Setup.exe
    mkdir -p "$payload" "$run/release-setup"
    cp "$TRAWLIX_SAMPLE_DIR"/* "$payload/"
    cp "$(dirname "$TRAWLIX_STUB")/uninstall.exe" "$payload/"
    printf 'Trawlix 1.1\r\nWhat is new: everything.\r\n' >"$payload/readme.txt"
    cat "$TRAWLIX_SAMPLE_DIR/trawlix.hlp" "$TRAWLIX_SAMPLE_DIR/trawlix.hlp" >"$payload/trawlix.hlp"
    printf '1.1: faster crawling\r\n' >"$payload/changes.txt"
    printf 'Prüfung\r\n' >"$payload/Prüfung.txt"
    "$TRAWLIX_PACK" create -o "$run/unsigned.exe" --stub "$TRAWLIX_STUB" "$payload"/* \
        >"$run/pack.out" 2>&1 || { fail "trawlix-pack failed: $(cat "$run/pack.out")"; return; }
    sign_installer "$installer" "$run/unsigned.exe" || return
    run_installer "$installer" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    expect_exit 0
    diff -r -x trawlix-installed-files-list.txt "$payload" "$drive_c/Trawlix" >"$run/files.diff" ||
        fail "the installed files differ from the release: $(cat "$run/files.diff")"
    # Wine's uninstaller takes all of it but one file changed in place, its length kept, which
    # only the record of what was installed tells; that one it names.
    flip_byte "$drive_c/Trawlix/trawlix.hlp" 1000
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        "text=1101:Trawlix - Web Spider was removed from:\\nC:\\\\Trawlix\\nThese are not Trawlix's as it installed them, and were kept:" \
        'text=1102:C:\\Trawlix\\trawlix.hlp (changed since it was installed)\r\n' \
        ends=1
    expect_only "$drive_c/Trawlix" trawlix.hlp
    ! has_uninstall_entry || fail "the uninstall entry is still there"
}

# The links under a prefix's users folder as Wine's own shell link object reads them (one a line:
# path|target|whether the target exists), with the locale of the run.
wine_links() {
    WINEPREFIX=$1 wine "$TRAWLIX_LINK_TARGETS" 'C:\users' | tr -d '\r'
}

# The entries under drive_c that are not Wine's own folders, with their contents.
installed_names() {
    (cd "$1/drive_c" && find . -mindepth 1 \( -path ./users -o -path ./windows -o \
        -path './Program Files' -o -path ./ProgramData \) -prune -o -print | LC_ALL=C sort)
}

# A directory typed over the default, character by character as a keyboard gives them (a
# BackSpace character erases one), installed by the Windows build under Wine and by the POSIX
# build from copies of one prefix: the same exit code, the same names on disk, the same registry
# values, and the same links, each resolved by Wine's shell link object to a file that exists.
#   compare_typed TYPED EXIT LINKS STEPS...
# STEPS are the driver's after the options dialog. With TYPED_CODE_PAGE=1251 both machines have
# that ANSI code page (Wine from a Russian locale, the POSIX build from the prefix's registry);
# with TYPED_EXISTING a folder of that name is there first.
compare_typed() {
    local typed=$1 exit_code=$2 link_count=$3
    shift 3
    if [ ! -x "$TRAWLIX_POSIX_REFERENCE" ]; then
        fail "no $TRAWLIX_POSIX_REFERENCE: build the posix preset first"
        return
    fi
    local posix=$run/posix-prefix
    cp -a "$TRAWLIX_WINE_TEMPLATE/prefix" "$posix"
    if [ "${TYPED_CODE_PAGE:-1252}" = 1251 ]; then
        mkdir -p "$run/locale"
        localedef -i ru_RU -f UTF-8 "$run/locale/ru_RU.UTF-8" ||
            { fail "no Russian locale for Wine"; return; }
        export LOCPATH=$run/locale LC_ALL=ru_RU.UTF-8
        sed -i 's/^"ACP"="1252"$/"ACP"="1251"/' "$posix/system.reg"
    fi
    if [ -n "${TYPED_EXISTING:-}" ]; then
        mkdir "$drive_c/$TYPED_EXISTING" "$posix/drive_c/$TYPED_EXISTING"
    fi
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options \
        "chars=1003:$typed" ends=1 "$@"
    expect_exit "$exit_code"
    local posix_status=0
    WINEPREFIX=$posix "$TRAWLIX_POSIX_REFERENCE" "$TRAWLIX_INSTALLER" "$typed" \
        >"$run/posix.out" 2>&1 || posix_status=$?
    [ "$posix_status" = "$exit_code" ] ||
        fail "the POSIX build's exit code $posix_status, expected $exit_code: $(cat "$run/posix.out")"
    installer_registry "$WINEPREFIX" >"$run/windows.reg"
    installer_registry "$posix" >"$run/posix.reg"
    diff "$run/posix.reg" "$run/windows.reg" >"$run/registry.diff" ||
        fail "the registry entries differ: $(cat "$run/registry.diff")"
    installed_names "$WINEPREFIX" >"$run/windows.names"
    installed_names "$posix" >"$run/posix.names"
    diff "$run/posix.names" "$run/windows.names" >"$run/names.diff" ||
        fail "the names on disk differ: $(cat "$run/names.diff")"
    local entry
    while read -r entry; do
        diff -r "$posix/drive_c/$entry" "$drive_c/$entry" >/dev/null || fail "$entry differs"
    done < <(grep -x '\./[^/]*' "$run/windows.names")
    wine_links "$WINEPREFIX" >"$run/windows.links"
    wineserver -w
    wine_links "$posix" >"$run/posix.links"
    WINEPREFIX=$posix wineserver -w
    [ "$(wc -l <"$run/windows.links")" -eq "$link_count" ] ||
        fail "not $link_count links: $(cat "$run/windows.links")"
    ! grep -v '|yes$' "$run/windows.links" "$run/posix.links" >"$run/unresolved" ||
        fail "links to nothing: $(cat "$run/unresolved")"
    diff "$run/posix.links" "$run/windows.links" >"$run/links.diff" ||
        fail "the links differ: $(cat "$run/links.diff")"
    unset LOCPATH LC_ALL
}

complete_steps=(dialog=complete ends=1)
case_typed_ascii() { compare_typed 'C:\Web Spider' 0 8 "${complete_steps[@]}"; }
case_typed_umlaut() { compare_typed 'C:\Prüfung' 0 8 "${complete_steps[@]}"; }
# The existing folder is found whatever the case of its letters, and used under its own name.
case_typed_upper_over_existing() {
    TYPED_EXISTING=Prüfung compare_typed 'C:\PRÜFUNG' 0 8 dialog=replace ends=1 \
        "${complete_steps[@]}"
}
# 226 characters, the longest directory there is room for, are 226 bytes in the code page.
case_typed_long_umlaut() {
    compare_typed "C:\\$(printf 'ü%.0s' {1..10})$(printf 'A%.0s' {1..213})" 0 8 \
        "${complete_steps[@]}"
}
# Letters the code page lacks are '?' to the installer, which Windows takes as wildcards: the
# search finds a folder of C:\, and the first member can't be made.
case_typed_cyrillic_1252() {
    compare_typed 'C:\Проверка' 1 0 dialog=replace ends=1 \
        'message=Error creating  C:\\????????\\readme.txt'
}
case_typed_cyrillic_1251() { TYPED_CODE_PAGE=1251 compare_typed 'C:\Проверка' 0 8 "${complete_steps[@]}"; }
case_typed_backspace() { compare_typed "C:\\Prüfungü"$'\b' 0 8 "${complete_steps[@]}"; }

removal_question=(dialog=confirm_removal 'text=1100:Remove Trawlix - Web Spider from this folder?\n\nC:\\Trawlix')

# Installed by this build, with a file of the user's and a Desktop link left from an installation
# elsewhere: Wine's uninstaller runs ours, which takes away what this installation made.
case_uninstall_windows_install() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options type=1003:C:\\Other \
        ends=1 "${complete[@]}"
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options click=1002 ends=1 \
        "${complete[@]}"
    expect_exit 0
    echo "the user's own notes" >"$drive_c/Trawlix/notes.txt"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        "text=1101:Trawlix - Web Spider was removed from:\\nC:\\\\Trawlix\\nThese are not Trawlix's as it installed them, and were kept:" \
        'text=1102:C:\\users\\'"$user_name"'\\Desktop\\Trawlix.LNK (it points to C:\\Other\\Trawlix.exe)\r\nC:\\Trawlix\\notes.txt\r\n' \
        ends=1
    expect_only "$drive_c/Trawlix" notes.txt
    expect_no_file "$programs/Trawlix"
    expect_no_file "$start_menu/Trawlix.LNK"
    expect_app_links 'C:\Other' "$desktop/Trawlix.LNK"
    expect_installed "$drive_c/Other"
    ! has_uninstall_entry || fail "the uninstall entry is still there"
    expect_copy_removed_at_boot
}

# Installed by the POSIX build on the same prefix: the Windows uninstaller removes all of it.
case_uninstall_posix_install() {
    if [ ! -x "$TRAWLIX_POSIX_REFERENCE" ]; then
        fail "no $TRAWLIX_POSIX_REFERENCE: build the posix preset first"
        return
    fi
    "$TRAWLIX_POSIX_REFERENCE" "$TRAWLIX_INSTALLER" >"$run/posix.out" 2>&1 ||
        fail "the POSIX build's installation failed: $(cat "$run/posix.out")"
    expect_installed "$drive_c/Trawlix"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider was removed from:\nC:\\Trawlix' 'text=1102:Nothing was kept.' \
        ends=1
    expect_nothing_of_trawlix
    expect_copy_removed_at_boot
}

# Installed by this build under Wine, removed by the POSIX build's uninstaller: it reads the links
# that Wine's shell wrote and the entry in the registry Wine saved, and leaves nothing of Trawlix.
case_posix_uninstall_of_windows_install() {
    local uninstaller=${TRAWLIX_POSIX_REFERENCE%-install}-uninstall
    if [ ! -x "$uninstaller" ]; then
        fail "no $uninstaller: build the posix preset first"
        return
    fi
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    echo "the user's own notes" >"$drive_c/Trawlix/notes.txt"
    USER=$user_name "$uninstaller" >"$run/posix.out" 2>&1 ||
        fail "the POSIX build's uninstaller failed: $(cat "$run/posix.out")"
    expect_only "$drive_c/Trawlix" notes.txt
    rm "$drive_c/Trawlix/notes.txt"
    rmdir "$drive_c/Trawlix"
    expect_nothing_of_trawlix
}

# The Linux desktop's entries. With Wine's menu builder on, the Windows build's installation gets
# its XDG entries; the POSIX build's installation of the same file into a second prefix must get
# the same files with the same keys (its prefix, and the loader's name Debian's menu builder
# writes, aside), each valid; the POSIX uninstaller then takes away its own, and Wine's too.
case_desktop_entries_like_wine() {
    local uninstaller=${TRAWLIX_POSIX_REFERENCE%-install}-uninstall
    if [ ! -x "$TRAWLIX_POSIX_REFERENCE" ] || [ ! -x "$uninstaller" ]; then
        fail "no $TRAWLIX_POSIX_REFERENCE: build the posix preset first"
        return
    fi
    local posix=$run/posix-prefix side
    cp -a "$TRAWLIX_WINE_TEMPLATE/prefix" "$posix"
    # Both prefixes' Desktops linked into their homes, as Wine makes a prefix.
    for side in wine posix; do
        mkdir -p "$run/$side-home/Desktop"
        local users=$WINEPREFIX/drive_c/users/$user_name
        [ "$side" = posix ] && users=$posix/drive_c/users/$user_name
        rm -rf "$users/Desktop"
        ln -s "$run/$side-home/Desktop" "$users/Desktop"
    done
    HOME=$run/wine-home XDG_DATA_HOME=$run/wine-home/data XDG_CONFIG_HOME=$run/wine-home/config \
        WINEDLLOVERRIDES="mscoree,mshtml=" run_installer "$TRAWLIX_INSTALLER" \
        "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    wineserver -w
    expect_exit 0
    HOME=$run/posix-home XDG_DATA_HOME=$run/posix-home/data XDG_CONFIG_HOME=$run/posix-home/config \
        XDG_CURRENT_DESKTOP=test USER=$user_name WINEPREFIX=$posix \
        "$TRAWLIX_POSIX_REFERENCE" "$TRAWLIX_INSTALLER" >"$run/posix.out" 2>&1 ||
        fail "the POSIX build's installation failed: $(cat "$run/posix.out")"
    (cd "$run/wine-home" && find . -type f ! -name '*.LNK' | sort) >"$run/wine-files"
    (cd "$run/posix-home" && find . -type f ! -name '*.LNK' | sort) >"$run/posix-files"
    [ -s "$run/wine-files" ] || fail "Wine's menu builder wrote no entries"
    diff "$run/wine-files" "$run/posix-files" || fail "the two builds wrote different XDG files"
    local file
    while read -r file; do
        case $file in
        *.png)
            # The PNG signature, then the header chunk's width and height.
            [ "$(od -An -tx1 -N24 "$run/posix-home/$file" | tr -d ' \n')" = \
                89504e470d0a1a0a0000000d494844520000002000000020 ] ||
                fail "$file is not a 32 x 32 PNG" ;;
        *)
            diff <(sed -e "s|$WINEPREFIX|PREFIX|; s|\" wine-stable |\" wine |; s| $||" \
                "$run/wine-home/$file") <(sed "s|$posix|PREFIX|" "$run/posix-home/$file") ||
                fail "$file differs from Wine's"
            case $file in
            *.desktop | *.directory)
                desktop-file-validate "$run/posix-home/$file" ||
                    fail "desktop-file-validate refuses $file" ;;
            esac ;;
        esac
    done <"$run/posix-files"
    HOME=$run/posix-home XDG_DATA_HOME=$run/posix-home/data XDG_CONFIG_HOME=$run/posix-home/config \
        USER=$user_name WINEPREFIX=$posix "$uninstaller" >"$run/posix-removal.out" 2>&1 ||
        fail "the POSIX build's uninstaller failed: $(cat "$run/posix-removal.out")"
    HOME=$run/wine-home XDG_DATA_HOME=$run/wine-home/data XDG_CONFIG_HOME=$run/wine-home/config \
        USER=$user_name "$uninstaller" >"$run/wine-removal.out" 2>&1 ||
        fail "the POSIX build's uninstaller failed on Wine's installation: $(cat "$run/wine-removal.out")"
    for side in wine posix; do
        local left
        left=$(cd "$run/$side-home" && find . -type f)
        [ -z "$left" ] || fail "left in the $side home after the removal: $left"
    done
}

# No in the question, or the close box, removes nothing.
case_uninstall_declined() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    run_uninstaller "${removal_question[@]}" ends=2
    run_uninstaller "${removal_question[@]}" close
    # Started itself, the installed uninstaller ends with its copy's code: No, nothing removed.
    uninstaller_command=('C:\Trawlix\uninstall.exe')
    run_uninstaller "${removal_question[@]}" ends=2
    expect_uninstaller_exit 2
    expect_installed "$drive_c/Trawlix"
    expect_app_links 'C:\Trawlix' "$start_menu/Trawlix.LNK" "$desktop/Trawlix.LNK"
    expect_group_links 'C:\Trawlix'
    expect_registry_written 'C:\Trawlix'
}

# The sample application, opened from its Start Menu link's target, is running: its file can't
# go, the notice names it, and once it is closed a second removal takes the rest.
case_uninstall_file_in_use() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    (cd "$drive_c/Trawlix" && exec wine Trawlix.exe) >"$run/application.out" 2>&1 &
    local application=$!
    wine "$TRAWLIX_DRIVER" dialog=sample_application || fail "the sample application did not show"
    TRAWLIX_KEEP_SERVER=1 run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1102:Not removed:\r\nC:\\Trawlix\\trawlix.exe: access is denied (it may be read-only or in use)\r\n' \
        ends=1
    expect_only "$drive_c/Trawlix" trawlix.exe trawlix-installed-files-list.txt uninstall.exe
    expect_registry_written 'C:\Trawlix'
    wine "$TRAWLIX_DRIVER" dialog=sample_application ends=1 || fail "the sample application did not close"
    wait "$application"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done "text=1102:Nothing was kept." \
        ends=1
    expect_nothing_of_trawlix
}

# Files removed by hand, all but the uninstaller: the next run takes the rest away.
case_uninstall_not_installed() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    find "$drive_c/Trawlix" -type f ! -name uninstall.exe -delete
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider was removed from:\nC:\\Trawlix' 'text=1102:Nothing was kept.' \
        ends=1
    expect_nothing_of_trawlix
}

# An uninstaller that can't go (immutable: a read-only one is moved out of the way, as the running
# one is) is the one thing left, with its entry: once it can, the next run removes it and the
# folder.
case_uninstall_retried() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    chattr +i "$drive_c/Trawlix/uninstall.exe"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1102:Not removed:\r\nC:\\Trawlix\\uninstall.exe: access is denied (it may be read-only or in use)\r\n' \
        ends=1
    expect_only "$drive_c/Trawlix" trawlix-installed-files-list.txt uninstall.exe
    expect_registry_written 'C:\Trawlix'
    chattr -i "$drive_c/Trawlix/uninstall.exe"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider was removed from:\nC:\\Trawlix' 'text=1102:Nothing was kept.' \
        ends=1
    expect_nothing_of_trawlix
}

# An entry with a key of another program's under it can't go: the run names that while the
# uninstaller is still there, and once the key is gone the next run finishes.
case_uninstall_entry_with_subkey() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    wine reg add "HKLM\\$uninstall_key\\Updates" /v Version /d 2 /f >/dev/null
    wineserver -w
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider could not be removed completely from:\nC:\\Trawlix\nThe uninstall entry stays, and so does the uninstaller: run it again once that is mended.' \
        "text=1102:Not removed:\\r\\nthe uninstall entry HKEY_LOCAL_MACHINE\\\\${uninstall_key//\\/\\\\}: access is denied (it may hold keys of another program's, or need administrator rights)\\r\\n" \
        ends=1
    expect_only "$drive_c/Trawlix" trawlix-installed-files-list.txt uninstall.exe
    wine reg delete "HKLM\\$uninstall_key\\Updates" /f >/dev/null
    wineserver -w
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider was removed from:\nC:\\Trawlix' 'text=1102:Nothing was kept.' \
        ends=1
    expect_nothing_of_trawlix
}

# A killed installer's draft, named for a process that has ended, goes with the installation.
case_uninstall_killed_installers_draft() {
    run_installer "$TRAWLIX_INSTALLER" "${accept_licence[@]}" dialog=options ends=1 "${complete[@]}"
    head -c 100000 /dev/zero >"$drive_c/Trawlix/~trawlix-setup-0ffffff0-00000002"
    run_uninstaller "${removal_question[@]}" ends=1 dialog=removal_done \
        'text=1101:Trawlix - Web Spider was removed from:\nC:\\Trawlix' 'text=1102:Nothing was kept.' \
        ends=1
    expect_nothing_of_trawlix
}

# A path as the uninstaller's texts set it: a line ends only before the backslash after a
# component's name, at most 40 characters a line where the components allow.
path_lines() {
    local path=$1 lines="" start=0 at end
    while [ $((${#path} - start)) -gt 40 ]; do
        end=
        for ((at = start + 1; at < ${#path}; at++)); do
            [ "${path:at:1}" = '\' ] && [[ ${path:at-1:1} != [:\\] ]] || continue
            [ -n "$end" ] && [ $((at - start)) -gt 40 ] && break
            end=$at
            [ $((at - start)) -gt 40 ] && break
        done
        [ -n "$end" ] || break
        lines+=${path:start:end-start}$'\n'
        start=$end
    done
    printf '%s' "$lines${path:start}"
}

# An entry that leads to a drive root, the Windows folder or a folder of the users, however it
# spells it, each holding the uninstaller and a file named like one of the product's: nothing is
# removed there. Each line: the entry's folder, the folder under drive_c, the folder the refusal
# names, and why.
case_uninstall_refused() {
    local z="Z:${drive_c//\//\\}" spelled folder shown why lines
    local root="It is the root of a drive" windows="It is the Windows folder or lies in it"
    local profile="It is your profile folder" shared="It holds files of the system or of other users"
    while IFS='|' read -r spelled folder shown why; do
        where=$drive_c/$folder
        lines=$(path_lines "$shown")
        lines=${lines//\\/\\\\}
        cp "$TRAWLIX_SAMPLE_DIR/uninstall.exe" "$TRAWLIX_SAMPLE_DIR/readme.txt" "$where/"
        wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trawlix' \
            /v UninstallString /d "\"$spelled\\uninstall.exe\"" /f >/dev/null
        wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trawlix' \
            /v DisplayName /d "Trawlix - Web Spider" /f >/dev/null
        wineserver -w
        run_uninstaller wait="Trawlix uninstall" \
            "text=65535:Trawlix - Web Spider can't be removed from:\\n${lines//$'\n'/\\n}\\n${!why}. Nothing was removed." \
            ends=1
        expect_same_file "$TRAWLIX_SAMPLE_DIR/uninstall.exe" "$where/uninstall.exe"
        expect_same_file "$TRAWLIX_SAMPLE_DIR/readme.txt" "$where/readme.txt"
        has_uninstall_entry || fail "the uninstall entry was removed ($spelled)"
        rm "$where/uninstall.exe" "$where/readme.txt"
    done <<LINES
C:||C:\\|root
C:\\windows|windows|C:\\windows|windows
C:\\\\windows|windows|C:\\windows|windows
C:\\windows.|windows|C:\\windows|windows
C:\\users|users|C:\\users|shared
C:\\users\\$user_name|users/$user_name|C:\\users\\$user_name|profile
$z|.|$z|root
$z\\windows|windows|$z\\windows|windows
LINES
}

uninstall_query() {
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trawlix' | tr -d '\r'
}

# As a script deploys it: no dialog, a directory with a blank in it, a log; Wine's own registry
# tool reads every value of the entry. The uninstaller with /S has removed everything by the time
# it ends, its temporary copy included in the wait, and says 0.
case_silent_install_and_removal() {
    run_silent "$TRAWLIX_INSTALLER" /S '/LOG=C:\setup.log' '/D=C:\Silent' Dir
    expect_exit 0
    local dir="$drive_c/Silent Dir" query line
    expect_installed "$dir"
    expect_app_links 'C:\Silent Dir' "$start_menu/Trawlix.LNK" "$desktop/Trawlix.LNK"
    expect_group_links 'C:\Silent Dir'
    query=$(uninstall_query)
    # KiB of the product's files, as the product table gives their lengths.
    local size
    size=$(awk '!/^#/ && NF >= 2 { s += $2 } END { printf "0x%x", int((s + 1023) / 1024) }' \
        "$here/../../common/product_files.txt")
    for line in '    DisplayName    REG_SZ    Trawlix - Web Spider' \
        '    UninstallString    REG_SZ    "C:\Silent Dir\uninstall.exe"' \
        '    QuietUninstallString    REG_SZ    "C:\Silent Dir\uninstall.exe" /S' \
        '    DisplayIcon    REG_SZ    C:\Silent Dir\Trawlix.exe' \
        '    DisplayVersion    REG_SZ    1.0' \
        '    Publisher    REG_SZ    The Trawlix developers' \
        '    InstallLocation    REG_SZ    C:\Silent Dir' \
        "    EstimatedSize    REG_DWORD    $size" \
        '    NoModify    REG_DWORD    0x1' '    NoRepair    REG_DWORD    0x1'; do
        grep -qxF -- "$line" <<<"$query" || fail "wine reg query lacks '$line': $query"
    done
    grep -qx 'exit code 0' "$drive_c/setup.log" || fail "the log lacks its end: $(cat "$drive_c/setup.log")"
    rm "$drive_c/setup.log"
    run_silent 'C:\Silent Dir\uninstall.exe' /S
    expect_exit 0
    [ ! -e "$dir" ] || fail "$dir is still there when the uninstaller has ended: $(ls -A "$dir")"
    wineserver -w
    expect_nothing_of_trawlix
    expect_copy_removed_at_boot
}

# A silent removal that keeps a file of the user's names it on stderr, through the temporary copy.
case_silent_removal_keeps() {
    run_silent "$TRAWLIX_INSTALLER" /S
    expect_exit 0
    echo "the user's own notes" >"$drive_c/Trawlix/notes.txt"
    run_silent 'C:\Trawlix\uninstall.exe' /S
    expect_exit 0
    expect_output 'C:\Trawlix\notes.txt'
    expect_only "$drive_c/Trawlix" notes.txt
    wineserver -w
    ! has_uninstall_entry || fail "the uninstall entry is still there"
}

# The exit codes a script sees of runs that fail: a bad switch (with the usage, in a box without
# /S), a link folder that can't be written (named, and the entry still written).
case_silent_failures() {
    run_silent "$TRAWLIX_INSTALLER" /S /Q
    expect_exit 4
    expect_output 'Unknown or incomplete switch: /Q'
    expect_untouched
    installer_args=(/X)
    run_installer "$TRAWLIX_INSTALLER" wait='Trawlix setup' ends=1
    expect_exit 4
    installer_args=()
    mkdir -p "$programs"
    echo "not a folder" >"$programs/Trawlix"
    run_silent "$TRAWLIX_INSTALLER" /S
    expect_exit 1
    expect_output 'The shortcut C:\users\'"$user_name"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Trawlix\- Trawlix.lnk could not be written'
    wineserver -w
    expect_installed "$drive_c/Trawlix"
    expect_registry_written 'C:\Trawlix'
}

if ! declare -F "case_$case_name" >/dev/null; then
    echo "no case $case_name" >&2
    exit 2
fi
"case_$case_name"
finish_case
