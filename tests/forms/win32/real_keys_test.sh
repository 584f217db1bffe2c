#!/bin/sh
# Types into the Windows test host's form (the plug-in's own controls on the Win32 toolkit) with
# real key events from outside the process, as an operator would: xdotool on the Xvfb display,
# after focusing the form's window (events sent to a window directly may be dropped). Takes a screenshot of the root window, since the plug-in's windows
# are shaped.
#   real_keys_test.sh <wine-x11-run.sh> <transit_test_host.exe>
set -u
run="$1"
host="$2"
DISPLAY=$("$run" --display) || exit 1
export DISPLAY
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$run" "$host" --type "kod 495" >"$out" 2>&1 &
host_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^transit test form$' | head -n 1)
if [ -z "$window" ]; then
  echo "the test host's form did not appear" >&2
  kill "$host_pid" 2>/dev/null
  cat "$out" >&2
  exit 1
fi
# Wait for the form's edit to have the focus, then focus its X window.
timeout 30 sh -c "until grep -q ready '$out'; do sleep 0.1; done"
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool type --delay 40 'kod 495'
if [ -n "${TRANSIT_ARTIFACTS:-}" ] && command -v import >/dev/null; then
  mkdir -p "$TRANSIT_ARTIFACTS"
  import -window root "$TRANSIT_ARTIFACTS/win32_real_keys.png"
fi
xdotool key Return
wait "$host_pid"
status=$?
cat "$out"
exit $status
