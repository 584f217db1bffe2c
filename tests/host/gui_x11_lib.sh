# shellcheck shell=bash
# What the screen tests of `transit-desk gui` share, sourced by each: the desk started on a fresh
# database and stopped however the test ends, keys and text typed as X key events from outside
# the process, waits for the focused window, screenshots. Arguments: TRANSIT_DESK WORK_DIR. The
# test runs on an X server of its own (x11-run.sh gives DISPLAY).
set -uo pipefail

desk=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
shots=$work/shots
pid=""
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# The guard: a modal window left open (a message box, a confirmation) is answered with Esc, then
# the desk is asked to quit and finally killed.
guard() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    for window in $(xdotool search --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
      local name
      name=$(xdotool getwindowname "$window" 2>/dev/null)
      case "$name" in
        "Рабочее место оператора"* | "Транзит") ;;
        *)
          echo "guard: answering the window \"$name\" with Esc"
          xdotool windowfocus --sync "$window" key Escape 2>/dev/null
          ;;
      esac
    done
    kill "$pid" 2>/dev/null
    sleep 1
    kill -9 "$pid" 2>/dev/null
  fi
}
trap guard EXIT

# Waits up to $1 seconds for a command to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

focused_name() { xdotool getwindowname "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null; }
focus_is() { [[ "$(focused_name)" == "$1"* ]]; }
key() {
  xdotool key "$@"
  sleep 0.25
}
type_text() {
  xdotool type --delay 60 "$1"
  sleep 0.2
}
# The desk saves a screenshot of the screen on Shift+F12; waits for the file.
shot_count=0
shot() {
  ((shot_count += 1))
  local file
  file=$(printf '%s/shot-%02d.png' "$shots" "$shot_count")
  xdotool key shift+F12
  wait_for 5 test -s "$file" || fail "no screenshot $file ($1)"
  echo "screenshot $file: $1"
}
stored() { "$desk" show "$1" --db "$work/desk.db"; }

# Starts the desk for operator 7 (further options as given) and waits for its main window.
start_desk() {
  "$desk" gui --db "$work/desk.db" --operator 7 --shots "$shots" --prints "$work/printouts" "$@" \
    >"$work/desk.log" 2>&1 &
  pid=$!
  wait_for 15 focus_is "Рабочее место оператора" || {
    fail "the main window never took the focus"
    echo "--- desk log"
    cat "$work/desk.log"
    exit 1
  }
  sleep 0.5
}

# Quits (the form first, then the main window), so that the store is free to read.
quit_desk() {
  wait_for 5 focus_is "Рабочее место оператора" || xdotool key Escape
  key ctrl+q
  if ! wait_for 10 bash -c "! kill -0 $pid 2>/dev/null"; then
    fail "the desk did not quit on Ctrl+Q"
    guard
  fi
  wait "$pid" 2>/dev/null
  pid=""
}
