// The Xvfb harness's question whether some client holds the keyboard grab,
// which the screen tests ask before they type into a menu.

#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

namespace
{

// Grab and release move the focus with a mode of their own, which the
// focused window hears: the count of those events it has had.
int grabFocusEvents(::Display* connection)
{
    XSync(connection, False);
    int count = 0;
    while (XPending(connection) > 0)
    {
        XEvent event;
        XNextEvent(connection, &event);
        if ((event.type == FocusIn || event.type == FocusOut) && event.xfocus.mode != NotifyNormal) ++count;
    }
    return count;
}

} // namespace

// Asked while nobody holds the grab, the question never takes it itself: a
// menu that grabs at that moment would be refused and take no keys. Asked
// while a client holds it, the answer comes.
TEST(XvfbHarnessTest, AskingWhetherTheKeyboardIsGrabbedNeverGrabsIt)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    const std::string& name = server->getDisplayName();
    ::Display* connection = XOpenDisplay(name.c_str());
    ASSERT_NE(connection, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = FocusChangeMask;
    const Window focused =
        XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, 20, 20, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(connection, focused);
    XSync(connection, False);
    XSetInputFocus(connection, focused, RevertToPointerRoot, CurrentTime);
    grabFocusEvents(connection);

    EXPECT_FALSE(QuivraTesting::waitForKeyboardGrab(name, 1));
    EXPECT_EQ(grabFocusEvents(connection), 0) << "the question grabbed the keyboard";

    ASSERT_EQ(XGrabKeyboard(connection, focused, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(connection, False);
    EXPECT_TRUE(QuivraTesting::waitForKeyboardGrab(name));
    XUngrabKeyboard(connection, CurrentTime);
    XDestroyWindow(connection, focused);
    XCloseDisplay(connection);
}
