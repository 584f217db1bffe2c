// The page message of a host that holds only the form's window id: an X11 ClientMessage sent
// from the host's own X connection turns the form's pages. Run under an X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <cstring>

#include "forms/custom_form.h"
#include "forms/ui/panels.h"
#include "frame/descriptor.h"
#include "support/fake_host.h"

namespace transit::testing {
namespace {

// Sends the page message to a window from a connection of its own, as another process would.
void SendPageMessage(xcb_connection_t* connection, std::uint32_t window, std::uint32_t direction) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(PT_PAGE_MESSAGE_ATOM)),
                      PT_PAGE_MESSAGE_ATOM);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  ASSERT_NE(reply, nullptr);
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = reply->atom;
  event.data.data32[0] = direction;
  std::free(reply);
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

TEST(X11PageMessage, ClientMessageTurnsThePages) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under an X server";
  FakeHost host;
  std::int32_t type_id = 0;
  const char* type_name = nullptr;
  std::int32_t result = -1;
  ASSERT_TRUE(PT_Initialize(nullptr, &type_id, &type_name, &FakeHost::Callback, &result));
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  auto* form = dynamic_cast<TfmCustomMTF*>(PluginDescriptor().SharedForm.get());
  ASSERT_NE(form, nullptr);

  Message create(PT_CREATE_MIN_SIZE);
  create.I32(PT_CREATE_HOST_HANDLE, 0x101).I32(PT_CREATE_ID_LOW, 5).I32(PT_CREATE_ID_HIGH, 16);
  ASSERT_TRUE(host.Deliver(0, PT_MSG_CREATE_BLANK, create.View()));
  Message show(PT_BLANK_FLAG_MIN_SIZE);
  ASSERT_TRUE(host.Deliver(create.View().U32(PT_CREATE_REFERENCE), PT_MSG_SHOW_FORM, show.View()));
  const std::uint32_t window = show.View().U32(PT_BLANK_ARG);
  ASSERT_NE(window, 0u);

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection), 0);
  SendPageMessage(connection, window, PT_PAGE_NEXT);
  EXPECT_TRUE(WaitFor([&] { return form->Pages()->TabIndex() == 1; }));
  SendPageMessage(connection, window, 1);
  SendPageMessage(connection, window, 1);
  EXPECT_TRUE(WaitFor([&] { return form->Pages()->TabIndex() == 2; }));  // wrapped backwards
  xcb_disconnect(connection);

  EXPECT_TRUE(PT_Finalize(&result));
}

}  // namespace
}  // namespace transit::testing
