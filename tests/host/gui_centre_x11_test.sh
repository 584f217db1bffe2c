#!/usr/bin/env bash
# The operator's screen on a centre's shared queue (a PostgreSQL server's database), driven by X
# key events from outside the process. Desk 2's screen starts on a queue where desk 3 died holding
# an order (its lease still runs) and desk 5 died holding one whose lease has run out (the screen
# gives it back to the queue at start). The order desk 3 holds shows its holder and does not
# open; the free one opens and is then this desk's. Then desk 4 places an order and dies holding
# it: the screen shows it within a few seconds, by the server's notice and not by its 30-second
# poll, and it does not open either.
# Run beside a server of its own (pg-run.sh gives TRANSIT_TEST_PG) on an X server of its own
# (x11-run.sh). Usage: gui_centre_x11_test.sh TRANSIT_DESK WORK_DIR
# shellcheck source=gui_x11_lib.sh
source "$(dirname "$0")/gui_x11_lib.sh"

db=$TRANSIT_TEST_PG
desk=$(realpath "$desk")
work=$(realpath "$work")
shots=$work/shots
# The desks' settings files go to the current folder on a server's database.
cd "$work" || exit 1
sql() { psql -X -At -v ON_ERROR_STOP=1 "$db" -c "$1"; }
holder() { sql "SELECT holder FROM blanks WHERE id = $1"; }
is_free() { [[ $(holder "$1") == 0 ]]; }
# Desk $1 runs the day (further options as given) and is killed before its commit $2, holding
# the order it worked on; the order it holds.
killed_desk() {
  local id=$1 commit=$2
  shift 2
  TRANSIT_DESK_CRASH_AT_COMMIT=$commit "$desk" day --db "$db" --desk "$id" --orders 20 \
    --no-print "$@" >>"$work/days.log" 2>&1
  sql "SELECT max(id) FROM blanks WHERE holder = $id AND queue IN ('open', 'postponed', 'executing')"
}
# The screen's own pixels, read from the X server without a key to the desk.
screen_png() { import -window root "$1" 2>/dev/null; }
changed_from() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) != 0 ]]; }
moved() { screen_png "$work/now.png" && changed_from "$work/before.png" "$work/now.png"; }

held=$(killed_desk 3 8 --lease 600)
# Desk 5 holds its order for 2 seconds only: dead, it has lost it when the screen starts.
gone=$(killed_desk 5 6 --lease 2 --heartbeat 1)
[[ -n $held && -n $gone && $held != "$gone" ]] || {
  fail "the killed desks hold no orders (held \"$held\", lapsed \"$gone\")"
  cat "$work/days.log"
  exit 1
}
sleep 2.5

"$desk" gui --db "$db" --desk 2 --operator 7 --shots "$shots" --prints "$work/printouts" \
  >"$work/desk.log" 2>&1 &
pid=$!
wait_for 15 focus_is "Рабочее место оператора" || {
  fail "the main window never took the focus"
  cat "$work/desk.log"
  exit 1
}
sleep 0.5
[[ $(holder "$gone") == 0 ]] || fail "order $gone of the stopped desk 5 is not back in the queue"
shot "desk 2 at the queue: order $held held by desk 3, order $gone free"

# The open queue holds both, by number: the held order first.
key ctrl+1 ctrl+Home
key F3
if wait_for 2 focus_is "Транзит"; then
  fail "order $held, held by desk 3, opened at desk 2"
  shot "the held order opened"
  key Escape
  wait_for 5 focus_is "Рабочее место оператора"
else
  shot "order $held not opened: the status line says who holds it"
fi
[[ $(holder "$held") == 3 ]] || fail "order $held is no longer desk 3's"

key Down
key F3
if wait_for 5 focus_is "Транзит"; then
  sleep 0.5
  shot "the free order $gone opened"
  [[ $(holder "$gone") == 2 ]] || fail "order $gone opened without being taken by desk 2"
  key Escape
  wait_for 5 focus_is "Рабочее место оператора" || fail "Esc did not leave the form"
  # Esc gives the order back to the open queue, free for any desk.
  wait_for 5 is_free "$gone" || fail "order $gone is still held after Esc"
else
  fail "the free order $gone did not open"
fi
sleep 1

# Desk 4 places an order and dies holding it; the screen shows it without a key pressed. The
# screen is still before: nothing else on it moves.
screen_png "$work/before.png"
sleep 1
moved && fail "the screen changes by itself"
start=$(date +%s.%N)
placed=$(killed_desk 4 6 --lease 600)
[[ -n $placed ]] || fail "desk 4 placed no order"
if wait_for 5 moved; then
  echo "the screen showed desk 4's order $(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f", a - b }') s after desk 4 started"
else
  fail "the screen did not show desk 4's order within 5 seconds"
fi
sleep 0.5
shot "order $placed of desk 4 shown, held"
# It is the last of the open queue, and does not open at desk 2.
key ctrl+1 ctrl+End
key F3
if wait_for 2 focus_is "Транзит"; then
  fail "the last order of the open queue opened: desk 4's order $placed is not listed, or opened"
  shot "opened"
  key Escape
  wait_for 5 focus_is "Рабочее место оператора"
else
  shot "order $placed not opened"
fi
[[ $(holder "$placed") == 4 ]] || fail "order $placed is no longer desk 4's"

quit_desk
if ((failed)); then
  echo "--- desk log"
  cat "$work/desk.log"
  echo "--- the days"
  cat "$work/days.log"
  sql "SELECT id, queue, status, holder, generation FROM blanks ORDER BY id"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
