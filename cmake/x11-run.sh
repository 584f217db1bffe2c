#!/usr/bin/env bash
# Runs one program on an X server of its own. Xvfb takes a free display itself (-displayfd) and
# writes its number only once it accepts clients, so no display number is guessed, fixed or
# shared between tests that run at once. The script says which display it used; when the program
# fails (one that cannot connect among them) it shows the server's log; it stops the server when
# the program ends, and when the script itself is stopped.
# Usage: x11-run.sh [--xvfb PATH] [--screen WxHxD] [--] PROGRAM [ARGS...]
set -u

xvfb=Xvfb
screen=1024x768x24
while (($# > 0)); do
  case $1 in
    --xvfb | --screen)
      (($# >= 2)) || break
      [[ $1 == --xvfb ]] && xvfb=$2 || screen=$2
      shift 2
      ;;
    --)
      shift
      break
      ;;
    *) break ;;
  esac
done
if (($# == 0)) || [[ $1 == -* ]]; then
  echo "usage: x11-run.sh [--xvfb PATH] [--screen WxHxD] [--] PROGRAM [ARGS...]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/x11-run.XXXXXX") || exit 1
log=$work/xvfb.log
server=""
program=""
display=""

stop_server() {
  [[ -n $server ]] || return 0
  kill -TERM "$server" 2>/dev/null
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=""
}

show_log() {
  echo "x11-run: $1; the X server's log:"
  sed 's/^/  | /' "$log"
}

cleanup() {
  if [[ -n $program ]] && kill -0 "$program" 2>/dev/null; then
    kill -TERM "$program" 2>/dev/null
    wait "$program" 2>/dev/null
  fi
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the server and waits until it writes its display's number (a whole line). A server that
# dies first is started again: twice more, then the start has failed.
start_server() {
  local attempt deadline
  for ((attempt = 1; attempt <= 3; attempt++)); do
    : >"$work/display"
    "$xvfb" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
      3>"$work/display" </dev/null >"$log" 2>&1 &
    server=$!
    deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
      if IFS= read -r display <"$work/display" && [[ $display =~ ^[0-9]+$ ]]; then
        return 0
      fi
      kill -0 "$server" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$server" 2>/dev/null; then
      show_log "Xvfb gave no display in 30 seconds"
      return 1
    fi
    wait "$server"
    show_log "Xvfb ended with status $? before it gave a display (attempt $attempt)"
    server=""
  done
  return 1
}

start_server || exit 1
echo "x11-run: Xvfb on :$display (process $server, screen $screen)"
export DISPLAY=:$display
# The server has no authorization: a cookie file of the user's has nothing for it.
unset XAUTHORITY

# The program runs in the background so that a signal to this script stops it at once.
"$@" &
program=$!
wait "$program"
status=$?
program=""
if ((status != 0)); then
  kill -0 "$server" 2>/dev/null || echo "x11-run: the X server on :$display has gone"
  show_log "the program ended with status $status on :$display"
fi
exit "$status"
