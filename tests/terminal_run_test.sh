#!/usr/bin/env bash
# Runs the sample installer in a real terminal (a tmux pane): declines the licence by Escape and by
# the close box's key, then accepts it in a terminal of 80 x 24 that is resized while the dialogs
# are open, types a directory, installs, and checks what the screen showed and what landed on
# disk; then lnkinfo reads the links and Wine the uninstall entry; then the uninstaller, in the
# same terminal, takes it all away again but a file of the user's.
# Usage: terminal_run_test.sh INSTALLER SAMPLE_DIR UNINSTALLER
set -euo pipefail
installer=$1
sample=$2
uninstaller=$3
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
# Columns of the screen are characters, its frames line graphics.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
server="trawlix-test-$$"
cleanup() {
  tmux -L "$server" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A session of its own keeps the server up between runs, so that starting one never races the end
# of the one before.
tmux -L "$server" -f /dev/null new-session -d -s hold "sleep 600"

# Starts the installer (or the program $4) in a new session "run" on machine $1, in a terminal of
# $2 x $3 cells, of type $run_term (screen) in locale $run_locale (C.UTF-8), NO_COLOR set to
# $run_no_color (empty).
start() {
  tmux -L "$server" kill-session -t run 2>/dev/null || true
  rm -f "$work/exit"
  tmux -L "$server" -f /dev/null new-session -d -s run -x "${2:-100}" -y "${3:-34}" \
    "cd '$work' && WINEPREFIX='$1' TERM=${run_term:-screen} NO_COLOR='${run_no_color:-}' LC_ALL=${run_locale:-C.UTF-8} '${4:-$installer}' 2>'$work/stderr'; echo \$? > '$work/exit'; sleep 2"
}

# Waits for the program to end (at most 15 s) and checks its exit code ($1, else 0).
wait_exit() {
  for _ in $(seq 150); do
    [ -s "$work/exit" ] && break
    sleep 0.1
  done
  [ -s "$work/exit" ] || { echo "the installer did not end"; screen; exit 1; }
  code=$(cat "$work/exit")
  [ "$code" = "${1:-0}" ] || { echo "exit code $code, not ${1:-0}"; exit 1; }
}

screen() { tmux -L "$server" capture-pane -p -t run; }

# Waits until the screen shows $1 (at most 15 s); keeps the screen in $work/screen.
wait_for() {
  for _ in $(seq 150); do
    screen > "$work/screen" 2>/dev/null || true
    if grep -qF -- "$1" "$work/screen"; then
      return 0
    fi
    sleep 0.1
  done
  echo "the screen never showed: $1"
  cat "$work/screen" "$work/stderr" 2>/dev/null
  exit 1
}

# A dialog reaches the terminal in more than one write, so what is still missing when its title
# shows is waited for too.
expect_screen() { wait_for "$1"; }

# Waits until line $1 of the screen (from 1) shows $2 from column $3 (from 0) on.
wait_for_at() {
  local line
  for _ in $(seq 150); do
    screen > "$work/screen" 2>/dev/null || true
    line=$(sed -n "$1p" "$work/screen")
    [ "${line:$3:${#2}}" = "$2" ] && return 0
    sleep 0.1
  done
  echo "line $1 never showed '$2' at column $3"
  cat "$work/screen"
  exit 1
}

# Waits until the screen is, cell for cell, the capture in file $1 (frames in ASCII, as the
# dialog manager's text captures have them).
wait_for_drawn() {
  for _ in $(seq 150); do
    screen 2>/dev/null | sed 's/─/-/g; s/│/|/g; s/[┌┐└┘]/+/g; s/▒/:/g' > "$work/ascii" || true
    cmp -s "$1" "$work/ascii" && return 0
    sleep 0.1
  done
  echo "the screen never showed what $1 holds:"
  diff -u "$1" "$work/ascii"
  exit 1
}

resize() { tmux -L "$server" resize-window -t run -x "$1" -y "$2"; }

keys() { tmux -L "$server" send-keys -t run "$@"; }

# The keys and the looks on each kind of terminal. Alt-F4 comes as xterm and tmux send it, and as
# ESC before F4 the way screen, rxvt and the Linux console do; Alt-F3 before it is dropped, and the
# arrows move the focus round the licence dialog's buttons and box (its frame doubled then).
alt_f4_bytes=("1b 5b 31 3b 33 53" "1b 1b 4f 53" "1b 1b 5b 5b 44" "1b 1b 5b 31 34 7e")
for run_term in xterm-256color screen linux vt100; do
  for bytes in "${alt_f4_bytes[@]}"; do
    start "$work/keys"
    wait_for "[>Accept<]"
    keys -H 1b 5b 31 3b 33 52
    keys Right
    wait_for "[>Cancel<]"
    keys Left
    wait_for "[>Accept<]"
    keys Up
    wait_for "╔"
    keys -H $bytes
    wait_exit 2
    [ -z "$(find "$work/keys/drive_c" -mindepth 1 2>/dev/null)" ] || { echo "$run_term: wrote files"; exit 1; }
  done
done
echo "arrows and Alt-F4 work on xterm-256color, screen, linux and vt100"

# Sizes where the layout is fixed: the licence's and the options' frames at their corners, their
# buttons in view (at 40 x 12 the options' body scrolled above them).
awk '/^## End User License Agreement/ { found = 1 }
     found && /^```text/ { shown = 1; next }
     shown && /^```/ { exit }
     shown' "$(dirname "$0")/../docs/dialogs.md" > "$work/licence-80x24"
while read -r run_term cols rows line col options_line options_col; do
  start "$work/sizes" "$cols" "$rows"
  wait_for_at "$line" "┌─ End User License Agreement" "$col"
  expect_screen "[>Accept<]"
  expect_screen "[ Cancel ]"
  [ "$cols" != 80 ] || wait_for_drawn "$work/licence-80x24"
  if [ "$cols" = 132 ]; then
    # A blank cell at least between the text and the frame.
    grep -qE 'cancel button to +│' "$work/screen" || { echo "text at the frame"; cat "$work/screen"; exit 1; }
  fi
  keys Enter
  wait_for_at "$options_line" "┌─ Trawlix installation" "$options_col"
  expect_screen "[>Install<]"
  expect_screen "[ Help ]"
  keys Escape
  wait_exit 2
done <<'EOF_SIZES'
xterm-256color 80 24 1 0 1 14
screen 80 24 1 0 1 14
linux 80 24 1 0 1 14
vt100 80 24 1 0 1 14
xterm-256color 40 12 1 0 1 0
screen 40 12 1 0 1 0
linux 40 12 1 0 1 0
vt100 40 12 1 0 1 0
xterm-256color 132 43 8 23 11 40
screen 132 43 8 23 11 40
linux 132 43 8 23 11 40
vt100 132 43 8 23 11 40
EOF_SIZES
echo "the dialogs show at 80 x 24, 40 x 12 and 132 x 43"

# Colours where the terminal has them, unless NO_COLOR asks for none: the dialog's grey (as tmux
# passes it on), or no background colour at all.
while read -r run_term run_no_color grey; do
  [ "$run_no_color" = - ] && run_no_color=
  start "$work/colours"
  wait_for "[>Accept<]"
  tmux -L "$server" capture-pane -e -p -t run > "$work/colours.screen"
  if [ "$grey" = none ]; then
    ! grep -qE '\[(4[0-7]|48;5;[0-9]+)m' "$work/colours.screen" || { echo "$run_term: coloured"; exit 1; }
  else
    grep -qF "[$grey" "$work/colours.screen" || { echo "$run_term: not grey"; exit 1; }
  fi
  keys Escape
  wait_exit 2
done <<'EOF_COLOURS'
xterm-256color - 48;5;252m
xterm-256color 1 none
screen - 47m
linux - 47m
vt100 - none
EOF_COLOURS
unset run_no_color
echo "the dialogs are grey where the terminal has colours and NO_COLOR is not set"

# A terminal that can't address its cursor is refused, and nothing is drawn on it.
run_term=dumb start "$work/dumb"
wait_exit 3
grep -qF "could not show its dialogs" "$work/stderr" || { echo "dumb: no refusal"; cat "$work/stderr"; exit 1; }
! screen | grep -qF "End User License" || { echo "dumb: a dialog was drawn"; exit 1; }
[ -z "$(find "$work/dumb/drive_c" -mindepth 1 2>/dev/null)" ] || { echo "dumb: wrote files"; exit 1; }

# In the C locale a byte it can't decode is dropped, and the keys after it still work.
run_locale=C start "$work/c-locale"
wait_for "[>Accept<]"
keys Enter
wait_for "[>Install<]"
keys Tab Tab Tab Tab
keys -H fc
keys -l 'C:\Plain'
wait_for "[C:\\Plain "
keys Enter
wait_for "Installation Complete"
keys Enter
wait_exit
[ -f "$work/c-locale/drive_c/Plain/readme.txt" ] || { echo "C locale: not installed"; exit 1; }
unset run_locale
echo "the C locale drops an undecodable byte and installs"

for key in Escape F4; do
  declined="$work/declined-$key"
  start "$declined"
  wait_for "End User License Agreement"
  keys "$key"
  wait_exit 2
  [ -z "$(find "$declined/drive_c" -mindepth 1 2>/dev/null)" ] || { echo "$key wrote files"; exit 1; }
done

# The licence is seen whole at 80 x 24, its frame's top left corner in the screen's.
prefix="$work/prefix"
# Standard input and output elsewhere (a file, /dev/null), as under a pipe: the dialogs are drawn
# on the process's terminal, as dialog(1) draws them.
tmux -L "$server" kill-session -t run 2>/dev/null || true
rm -f "$work/exit"
tmux -L "$server" -f /dev/null new-session -d -s run -x 100 -y 34 \
  "cd '$work' && WINEPREFIX='$work/redirected' TERM=screen LANG=C.UTF-8 '$installer' </dev/null >'$work/redirected.out' 2>&1; echo \$? > '$work/exit'; sleep 2"
wait_for "End User License Agreement"
keys Escape
wait_exit 2

start "$prefix" 80 24
wait_for_at 1 "┌─ End User License Agreement" 0
expect_screen "[>Accept<]"
expect_screen "[ Cancel ]"
expect_screen "F4 [X]"
expect_screen "If you do not agree with all the terms specified"
expect_screen "to abort the installation."
# Resized while it is open, it is laid out again and centred: 86 x 29 cells in 120 x 40 from
# row 5 and column 17 on, and in 66 x 19 whole again.
resize 120 40
wait_for_at 6 "┌─ End User License Agreement" 17
resize 66 19
wait_for_at 1 "┌─ End User License Agreement" 0
expect_screen "[>Accept<]"
keys PageDown PageDown
keys Enter

# The options open at the size the terminal has now, and move with it: 52 x 23 in 120 x 40 from
# row 8 and column 34 on.
wait_for_at 1 "┌─ Trawlix installation" 7
expect_screen "Install Location"
expect_screen "[C:\\Trawlix"
expect_screen "Install a Start Menu shortcut"
expect_screen "[>Install<]"
# Typed text is characters of the terminal's UTF-8: BackSpace takes the last ü whole.
keys Tab Tab Tab Tab
keys -l 'C:\Web Spider Prüfungü'
wait_for "[C:\\Web Spider Prüfungü "
keys BSpace
wait_for "[C:\\Web Spider Prüfung "
resize 120 40
wait_for_at 9 "┌─ Trawlix installation" 34
expect_screen "[C:\\Web Spider Prüfung "
keys Enter

wait_for "Installation Complete"
expect_screen "Your installation of Trawlix is complete."
expect_screen "[>OK<]"
# 62 x 12 cells centred in 120 x 40: its frame's top row is row 14, from column 29 on.
wait_for_at 15 "┌─ Installation Complete" 29
keys Enter

wait_exit

target="$prefix/drive_c/Web Spider Prüfung"
for file in "$sample"/*; do
  name=$(basename "$file")
  cmp -s "$file" "$target/$name" || { echo "not installed intact: $target/$name"; exit 1; }
done
echo "installed $(ls "$target" | wc -l) files into $target"

# The links and the uninstall entry, as outside readers see them.
user=${USER:-$(id -un)}
menu="$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu"
if command -v lnkinfo >/dev/null; then
  check_link() {
    lnkinfo "$1" > "$work/lnkinfo" 2>&1 || { echo "lnkinfo can't read $1"; cat "$work/lnkinfo"; exit 1; }
    field() { sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" "$work/lnkinfo"; }
    [ "$(field "Local path")" = "$2" ] || { echo "$1: no target $2"; cat "$work/lnkinfo"; exit 1; }
    [ "$(field Description)" = "$3" ] || { echo "$1: no description $3"; exit 1; }
  }
  check_link "$menu/Trawlix.LNK" 'C:\Web Spider Prüfung\Trawlix.exe' "Link to Trawlix"
  check_link "$prefix/drive_c/users/$user/Desktop/Trawlix.LNK" 'C:\Web Spider Prüfung\Trawlix.exe' "Link to Trawlix"
  check_link "$menu/Programs/Trawlix/Trawlix readme.lnk" 'C:\Web Spider Prüfung\readme.txt' "Link to Readme.txt file"
  echo "lnkinfo reads the links"
fi
if command -v wine >/dev/null; then
  mkdir -p "$work/home"
  export HOME="$work/home" WINEPREFIX="$prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Trawlix' \
    | tr -d '\r' > "$work/query"
  wineserver -k 2>/dev/null || true
  grep -qE 'DisplayName +REG_SZ +Trawlix - Web Spider$' "$work/query" \
    || { echo "wine sees no DisplayName"; cat "$work/query"; exit 1; }
  # wine reg query prints in the OEM code page (437), where ü is 0x81.
  grep -qF "$(printf '"C:\\Web Spider Pr\x81fung\\uninstall.exe"')" "$work/query" \
    || { echo "wine sees no UninstallString"; cat "$work/query"; exit 1; }
  echo "wine reg query sees the uninstall entry"
fi

# The uninstaller of this build, started from its build folder, finds the installation through
# the entry and removes it; the user's file stays and is named.
echo "the user's own notes" > "$target/notes.txt"
start "$prefix" 100 34 "$uninstaller"
wait_for "Trawlix uninstall"
# The directory stands whole on a line of its own.
expect_screen 'Remove Trawlix - Web Spider from this folder?'
expect_screen 'C:\Web Spider Prüfung '
expect_screen "[>Yes<]"
expect_screen "[ No ]"
keys Enter
wait_for "was removed from"
expect_screen 'C:\Web Spider Prüfung\notes.txt'
keys Enter
wait_exit
[ "$(ls -A "$target")" = notes.txt ] || { echo "left in $target: $(ls -A "$target")"; exit 1; }
left=$(find "$prefix/drive_c" -iname '*trawlix*')
[ -z "$left" ] || { echo "left behind: $left"; exit 1; }
! grep -qi 'Uninstall\\\\Trawlix' "$prefix/system.reg" || { echo "the entry is still there"; exit 1; }
echo "the uninstaller removed it all but the user's file"
