// An event editor window on a real X server: a time edit controller with one
// edit unit controller over an event viewer. Return, pressed in the window,
// runs the editor's "Open/Close Editor" key command, and the window closes.

#include "tessel/tests/editors/controllers/editorwindowx11testing.h"

#include <string>

using X11TimeEditControllerTest = EditorWindowX11Testing::X11EditorWindowTest;

TEST_F(X11TimeEditControllerTest, ReturnClosesTheEditorWindow)
{
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_NE(unit->viewer, nullptr) << "the unit's viewer is in the window";
    ASSERT_EQ(editor->getWindow(), window);
    // Not the window's own close keys: the key command closes it.
    ASSERT_EQ(window->getStyle() & int32(UWindow::kKeysClose), 0);
    window->retain();
    ASSERT_EQ(xdotool("key Return"), 0);
    EXPECT_TRUE(pumpUntil([&] { return window->isDisposed(); })) << "the window is still open after Return";
    // Gone from the server too.
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            return !QuivraTesting::isViewable(EditorWindowX11Testing::editorWindowServer().getDisplayName(),
                                              native);
        }));
    window->releaseRef();
}
