/*
 * Recognises the host's page message among the native X events a form's window receives. PageAtom
 * interns the atom named by PT_PAGE_MESSAGE_ATOM on the application's XCB connection once and
 * keeps the answer. PageMessageDirection checks the event's kind, its target window, its format
 * and its type against that atom, and only then reads the direction from the first 32-bit data
 * word. Without an X connection the atom stays XCB_ATOM_NONE and no event ever matches.
 */
#include "forms/qt/native_page.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "transit_host.h"

namespace transit {

namespace {

// The page atom of the application's X connection; XCB_ATOM_NONE without one.
xcb_atom_t PageAtom() {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  static bool asked = false;
  // The lookup runs at most once: `asked` is set before the connection is checked, so a first call
  // on a non-X platform, or before the X connection exists, fixes the answer at XCB_ATOM_NONE for
  // good.
  if (asked) return atom;
  asked = true;
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return atom;
  // With only_if_exists 0 the server creates the atom when it does not exist yet, so any
  // successful reply gives a usable atom.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(PT_PAGE_MESSAGE_ATOM)),
                      PT_PAGE_MESSAGE_ATOM);
  // A failed request gives a null reply and leaves the atom at XCB_ATOM_NONE; a reply is heap
  // memory from XCB and is released with free.
  if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
    atom = reply->atom;
    std::free(reply);
  }
  return atom;
}

}  // namespace

std::optional<bool> PageMessageDirection(const QByteArray& type, void* message, WireHandle window) {
  if (type != "xcb_generic_event_t" || message == nullptr) return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit of response_type marks an event another client sent with SendEvent, which is how
  // the host sends this message; masking it lets such an event match.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return std::nullopt;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  // Only format 32 carries its data as data32, the words read below.
  if (client->window != window || client->format != 32) return std::nullopt;
  const xcb_atom_t atom = PageAtom();
  // Testing for XCB_ATOM_NONE first keeps a message whose type is 0 from matching when the atom
  // was never found.
  if (atom == XCB_ATOM_NONE || client->type != atom) return std::nullopt;
  // Any value other than PT_PAGE_NEXT counts as the previous page.
  return client->data.data32[0] == PT_PAGE_NEXT;
}

}  // namespace transit
