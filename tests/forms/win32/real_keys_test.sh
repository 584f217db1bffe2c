#!/bin/sh
# A whole order typed into the transit form of transit.dll in the Windows test host with real key
# events from outside the process, as an operator types: xdotool on the Xvfb display, after
# focusing the form's window (events sent to a window directly may be dropped). The host shows a
# new blank; the calling code is typed and Tab lets the directory fill the town; the fields
# follow in the Tab order; Esc returns the order to the open queue, from which the host shows it
# again; End asks to archive and Enter answers the question. The host checks the order and the
# requests it got, and exits 0 when all went right.
#   real_keys_test.sh <wine-x11-run.sh> <transit_test_host.exe>
set -u
run="$1"
host="$2"
DISPLAY=$("$run" --display) || exit 1
export DISPLAY
out=$(mktemp)
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  rm -f "$out"
}
trap cleanup EXIT

# Waits up to $1 seconds for a line of the host's output matching $2.
wait_line() {
  timeout "$1" sh -c "until grep -q '$2' '$out'; do sleep 0.1; done"
}
fail() {
  echo "$1" >&2
  cat "$out" >&2
  exit 1
}
key() {
  xdotool key "$@"
  sleep 0.3
}
# A screenshot of the root window (the form is shaped) into the artifacts, when asked for.
shot() {
  if [ -n "${TRANSIT_ARTIFACTS:-}" ] && command -v import >/dev/null; then
    mkdir -p "$TRANSIT_ARTIFACTS"
    import -window root "$TRANSIT_ARTIFACTS/win32_real_keys_$1.png"
  fi
}
type_text() {
  xdotool type --delay 60 "$1"
  sleep 0.3
}

"$run" "$host" --order >"$out" 2>&1 &
host_pid=$!
wait_line 60 '^ready: ' || fail "the test host's form did not appear"
name=$(sed -n 's/^ready: //p' "$out" | head -n 1 | tr -d '\r')
# The name is Cyrillic, which xdotool's search does not match: the visible windows are compared
# by their names instead.
window=""
for candidate in $(xdotool search --onlyvisible --name '.'); do
  if [ "$(xdotool getwindowname "$candidate")" = "$name" ]; then
    window=$candidate
    break
  fi
done
[ -n "$window" ] || { for c in $(xdotool search --onlyvisible --name "."); do echo "window $c: $(xdotool getwindowname "$c")" >&2; done; fail "no X window named \"$name\""; }
xdotool windowfocus --sync "$window"
sleep 0.3

# The calling side: past the place to the code; Tab looks the code up and fills the town.
key Tab
type_text 3532
key Tab
# The operator and the order number, then past the called place to its code.
type_text IVANOVA
key Tab
type_text 115
key Tab
key Tab
type_text 495
key Tab
# The called phones and name.
type_text 1234567
key Tab
type_text PETROV
key Tab

shot typed

# Esc returns the order to the open queue; the host takes it from there and shows it again.
key Escape
wait_line 10 '^shown again' || fail "the order did not come back from the open queue"
xdotool windowfocus --sync "$window"
sleep 0.3
# End asks whether to archive; Enter answers it, and the host ends.
key End
wait_line 10 '^dialog: ' || fail "no confirmation came up on End"
sleep 0.3
shot confirmation
key Return
wait "$host_pid"
status=$?
host_pid=""
cat "$out"
exit $status
