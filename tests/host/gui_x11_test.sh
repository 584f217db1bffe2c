#!/usr/bin/env bash
# A whole transit order taken at `transit-desk gui` with real X key events sent from outside the
# process, as an operator types them: a new order, the calling and called codes and a phone, the
# caller attached, side B dialled, answered and hung up after a talk, the order archived and
# printed to PDF. Then the stored blank and the PDF's text are checked against what was typed.
# Run on an X server of its own (x11-run.sh). Usage: gui_x11_test.sh TRANSIT_DESK WORK_DIR
# shellcheck source=gui_x11_lib.sh
source "$(dirname "$0")/gui_x11_lib.sh"

start_desk --talk-ms 100
shot "the empty workstation"

# A new order left with Esc before anything is typed goes back and leaves the store.
key F2
wait_for 5 focus_is "Транзит" || fail "the form did not open on F2"
key Escape
wait_for 5 focus_is "Рабочее место оператора" || fail "Esc did not leave the form"
sleep 0.5
shot "an empty order given up: no row left"

# An incoming call rings; F2 opens a new order on the form.
key F4
key F2
wait_for 5 focus_is "Транзит" || {
  fail "the form did not open on F2"
  exit 1
}
sleep 0.5
# Calling side: the place is left to the directory; the code, then Tab.
key Tab
type_text 343
key Tab
# The code has two names: the pick list opens; Enter takes the first.
wait_for 5 focus_is "transit-desk" || fail "no pick list for a code with two names"
key Return
wait_for 5 focus_is "Транзит" || fail "the pick list did not close on Enter"
# Past the operator and order number to the called side's place, then its code and a phone.
key Tab
key Tab
key Tab
type_text 843
key Tab
sleep 0.5
type_text 1234567,7654321
key Tab
shot "the order typed"

key ctrl+Prior  # attach the selected call as side A
sleep 0.5
# A talk of one minute ordered: the limit's warning comes 30 seconds before it (parameter 101).
# The duration field opens once the caller is attached; it is clicked at its first digit, since
# Home on the form postpones the order.
eval "$(xdotool search --onlyvisible --name '^Транзит$' getwindowgeometry --shell)"
xdotool mousemove $((X + 60)) $((Y + 318)) click 1
sleep 0.3
type_text 00100
key Tab
shot "the caller attached"
key Prior  # execute: the desk dials side B at the first phone
sleep 1
shot "side B dialled: the first phone, the dial list beside"
key F9  # busy
sleep 0.5
key Prior  # execute again: the next phone
sleep 1
shot "side B dialled again: the second phone"
key F8  # side B answers; the talk clock runs and the money with it
sleep 4.5
shot "the talk near its limit: the seconds left and the money"
# The switch cuts the talk at the limit (60 talk seconds of 100 ms).
sleep 3
shot "the talk cut at the limit"
key End
wait_for 5 focus_is "ВНИМАНИЕ" || fail "no confirmation on End"
shot "the archive confirmation"
key Return
wait_for 5 focus_is "Транзит" || fail "the form did not come back after the confirmation"
sleep 0.5
shot "archived"
key F12  # print the blank on the form to PDF
wait_for 10 test -s "$work/printouts/order-1.pdf" || fail "no PDF printed"
sleep 0.5
key Escape
sleep 0.5
key F5
shot "back at the queues"

quit_desk

# The stored blank agrees with what was typed and done.
stored 1 >"$work/stored.txt" 2>&1 || fail "the blank is not stored"
for expected in "queue archive, status 5" "  6=343" "10=843" "12=1234567,7654321" "99.-10=7" \
  "99.-11=7" "14=60" "19=88437654321" "22=60"; do
  grep -qF "$expected" "$work/stored.txt" || fail "stored blank lacks \"$expected\""
done
grep -qE '^  22=[1-9]' "$work/stored.txt" || fail "stored blank has no talk seconds"
grep -qE '^  23=[1-9]' "$work/stored.txt" || fail "stored blank has no final amount"

# The PDF's text agrees with it.
pdftotext -layout "$work/printouts/order-1.pdf" "$work/order-1.txt" || fail "pdftotext failed"
for expected in "ТРАНЗИТНЫЙ ЗАКАЗ № 1" "Архивирован" "ЕКАТЕРИНБУРГ код 343" "КАЗАНЬ код 843" "1234567,7654321" "создал 7" "закрыл 7" "Создан оператором 7" \
  "Присоединен вызов" "Категория:" "Сумма:"; do
  grep -qF "$expected" "$work/order-1.txt" || fail "the PDF lacks \"$expected\""
done

if ((failed)); then
  echo "--- desk log"
  cat "$work/desk.log"
  echo "--- stored"
  cat "$work/stored.txt"
  echo "--- pdf"
  cat "$work/order-1.txt"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
