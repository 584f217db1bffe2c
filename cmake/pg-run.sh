#!/usr/bin/env bash
# Runs one program beside a throw-away PostgreSQL server of its own. The server listens on a Unix
# socket in a fresh temporary folder (no TCP port, so nothing is fixed or shared between tests
# that run at once), keeps its data there without syncing to disk, and is stopped and removed
# when the program ends, fails or the script is stopped. The program finds the server by
# TRANSIT_TEST_PG, a libpq URL for its superuser "postgres".
# initdb refuses to run as root: as root the server runs as an unprivileged user (nobody by
# default), who then owns the folder; any other user runs it as itself.
# Usage: pg-run.sh [--bindir DIR] [--user NAME] [--] PROGRAM [ARGS...]
set -u

bindir=""
run_as=nobody
while (($# > 0)); do
  case $1 in
    --bindir | --user)
      (($# >= 2)) || break
      [[ $1 == --bindir ]] && bindir=$2 || run_as=$2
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
  echo "usage: pg-run.sh [--bindir DIR] [--user NAME] [--] PROGRAM [ARGS...]" >&2
  exit 2
fi

# Debian keeps initdb and pg_ctl off the PATH; pg_config (libpq-dev) says where they are.
if [[ -z $bindir ]]; then
  if command -v pg_config >/dev/null; then
    bindir=$(pg_config --bindir)
  fi
  if [[ ! -x $bindir/initdb ]]; then
    for dir in /usr/lib/postgresql/*/bin; do
      [[ -x $dir/initdb ]] && bindir=$dir
    done
  fi
fi
if [[ ! -x $bindir/initdb || ! -x $bindir/pg_ctl ]]; then
  echo "pg-run: no initdb and pg_ctl found (install postgresql, or give --bindir)" >&2
  exit 1
fi

as_owner=()
if (($(id -u) == 0)); then
  group=$(id -gn "$run_as") || exit 1
  as_owner=(setpriv "--reuid=$run_as" "--regid=$group" --clear-groups)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pg-run.XXXXXX") || exit 1
chmod 700 "$work"
((${#as_owner[@]})) && chown "$run_as:$group" "$work"
data=$work/data
log=$work/server.log  # written by the server
program=""
started=""

owner() { (cd "$work" && "${as_owner[@]}" "$@"); }

show_log() {
  echo "pg-run: $1; the server's log:"
  sed 's/^/  | /' "$log" 2>/dev/null
}

cleanup() {
  if [[ -n $program ]] && kill -0 "$program" 2>/dev/null; then
    kill -TERM "$program" 2>/dev/null
    wait "$program" 2>/dev/null
  fi
  if [[ -n $started ]]; then
    owner "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if ! out=$(owner "$bindir/initdb" -D "$data" -U postgres -A trust -E UTF8 --no-locale \
  --no-sync 2>&1); then
  echo "pg-run: initdb failed:"
  sed 's/^/  | /' <<<"$out"
  exit 1
fi
# Connections come only through the socket in the folder, which only its owner (and root) can
# enter; the server keeps nothing on disk that must survive it.
if ! owner "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 60 \
  -o "-c listen_addresses= -k $work -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
  start >/dev/null 2>&1; then
  show_log "the server did not start"
  exit 1
fi
started=yes
export TRANSIT_TEST_PG="postgresql:///postgres?host=$work&user=postgres"
echo "pg-run: PostgreSQL on $work"

# The program runs in the background so that a signal to this script stops it at once.
"$@" &
program=$!
wait "$program"
status=$?
program=""
((status != 0)) && show_log "the program ended with status $status"
exit "$status"
