// The test host's work with the real transit.dll: the operator's form of the plug-in shown for a
// blank, as a workstation host shows it.
#pragma once

#include <windows.h>

namespace transit::win32::test {

// --order: a new blank shown; the order is typed with real keys from outside the process (the
// script real_keys_test.sh) and archived; Esc returns it to the open queue. Checks the window,
// the order and the requests the host got.
int TypedOrder(HWND main);
// --page: message 2024 posted by the host turns the form's page forward and back; a preview
// (message 0x50001) shows in the same window.
int PageMessage(HWND main);
// --screens: the form's pages, the check list, the pick list and the dialog, taken from the
// screen with their colours checked at points.
int FormScreens(HWND main);
// --soak N: N orders through the shown form (new blank, typed fields, archived through the form
// or annulled by the host, hidden; a preview of an archived order now and then); what the
// plug-in holds after N orders against after ten.
int Soak(HWND main, int orders);
// --bind: a full order bound on the hidden form and over another order: no window of the form
// painted twice, no field given its text twice, the history listed only once its page shows.
int BindPaints(HWND main);
// --time-form: binding a fully filled order shown and painted, and a tick against a refresh.
int TimeForm(HWND main);

}  // namespace transit::win32::test
