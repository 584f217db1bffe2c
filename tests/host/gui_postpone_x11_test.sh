#!/usr/bin/env bash
# An order postponed at `transit-desk gui` stays postponed when the operator leaves the form with
# Esc, which asks the desk to put the form's blank back into the open queue. All by X key events
# from outside the process: a new order typed and left with Esc (it waits in the open queue),
# opened from there, postponed with Home and OK, and left with Esc; then opened from the postponed
# queue and printed with F12. The stored blank, its journal and the PDF are checked at the end.
# Run on an X server of its own (x11-run.sh). Usage: gui_postpone_x11_test.sh TRANSIT_DESK WORK_DIR
# shellcheck source=gui_x11_lib.sh
source "$(dirname "$0")/gui_x11_lib.sh"

start_desk

# A new order with the calling code, the called code and a phone; Esc leaves it open.
key F2
wait_for 5 focus_is "Транзит" || {
  fail "the form did not open on F2"
  exit 1
}
key Tab
type_text 343
key Tab
wait_for 5 focus_is "transit-desk" || fail "no pick list for a code with two names"
key Return
wait_for 5 focus_is "Транзит" || fail "the pick list did not close on Enter"
key Tab Tab Tab
type_text 843
key Tab
sleep 0.5
type_text 1234567
key Tab
key Escape
wait_for 5 focus_is "Рабочее место оператора" || fail "Esc did not leave the new order"
sleep 0.5
shot "a new order left with Esc: in the open queue"

# Opened from the open queue, postponed with Home and OK; the form stays on the order.
key ctrl+1
key F3
wait_for 5 focus_is "Транзит" || {
  fail "the order did not open from the open queue"
  exit 1
}
key Home
wait_for 5 focus_is "ВНИМАНИЕ" || fail "no confirmation on Home"
shot "the postponement confirmation"
key Return
wait_for 5 focus_is "Транзит" || fail "the form did not come back after the confirmation"
sleep 0.5
shot "postponed: the form stays on the order"
key Escape
wait_for 5 focus_is "Рабочее место оператора" || fail "Esc did not leave the postponed order"
sleep 0.5
shot "the postponed order left with Esc: still postponed"

# Opened from the postponed queue (there is nothing to open if Esc moved it) and printed.
key ctrl+2
key F3
if wait_for 5 focus_is "Транзит"; then
  sleep 0.5
  key F12
  wait_for 10 test -s "$work/printouts/order-1.pdf" || fail "no PDF printed on F12"
  shot "opened from the postponed queue and printed"
  key Escape
  wait_for 5 focus_is "Рабочее место оператора" || fail "Esc did not leave the form"
  sleep 0.5
  shot "left with Esc again"
else
  fail "nothing opened from the postponed queue"
fi
quit_desk

# The blank is stored postponed; the journal has the return of the open order and none after the
# postponement (both leavings of the form).
stored 1 >"$work/stored.txt" 2>&1 || fail "the blank is not stored"
grep -qF "queue postponed, status 1" "$work/stored.txt" || fail "the stored blank is not postponed"
returned=$(grep -c "open .* returned to the open queue$" "$work/stored.txt")
((returned == 1)) || fail "the journal has $returned returns to the open queue, not 1"
kept=$(grep -c "postponed .* not returned to the open queue: postponed$" "$work/stored.txt")
((kept == 2)) || fail "the journal has $kept postponed orders kept, not 2"
# The printout is the postponed order's.
pdftotext -layout "$work/printouts/order-1.pdf" "$work/order-1.txt" || fail "pdftotext failed"
for expected in "ТРАНЗИТНЫЙ ЗАКАЗ № 1" "КАЗАНЬ код 843" "1234567" "Отложен"; do
  grep -qF "$expected" "$work/order-1.txt" || fail "the PDF lacks \"$expected\""
done

if ((failed)); then
  echo "--- desk log"
  cat "$work/desk.log"
  echo "--- stored"
  cat "$work/stored.txt"
  echo "--- pdf"
  cat "$work/order-1.txt" 2>/dev/null
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
