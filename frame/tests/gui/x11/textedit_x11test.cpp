// The text edit on a real X server: text copied from a field is read back by
// another program through the CLIPBOARD selection, text another program put
// there is pasted, and a dead key composed by the input method types one
// accented character.

#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utextedit.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace
{

// Drives one text edit in a real window, with xdotool and xclip as the outside programs, and
// checks the text in its field, on the clipboard and in its value. open() builds display, loop,
// window, value and edit; close() drops the window and the value before the loop and the display
// they ran on. What xdotool sends is handled only while the loop runs, so the tests wait with
// runUntil() or pumpFor(), which pass display events to UWindow::dispatchEvent(). One fixture
// borrows the shared server, the other starts its own to change the keyboard layout.
class TextEditOnServer
{
protected:
    void open(const std::string& name)
    {
        serverName = name;
        display = Platform::Display::openX11(name.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(200, 150, 500, 300), u"edits");
        window->show();
        value = new UStringValue(u"");
        edit = new UTextEdit(Rect(20, 20, 220, 44), 0, value, nullptr, -1);
        window->addView(edit);
        // An empty update region means the first painting is done, so no input is sent to a
        // half-drawn window.
        ASSERT_TRUE(
            runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        // X delivers key events to the window that has the server's focus; setFocus() below then
        // picks the view inside that window.
        ASSERT_EQ(run("xdotool windowfocus --sync " +
                      std::to_string(display->getNativeWindow(window->getPlatformWindow()))),
                  0)
            << "xdotool (./dev deps installs it)";
        window->setFocus(edit);
        ASSERT_TRUE(edit->isEditing());
    }
    void close()
    {
        UController::instance().setFocusView(nullptr);
        UController::instance().setModifiers(0);
        // TearDown runs even when an assert stopped open() halfway, so window and value may still
        // be null here.
        if (window)
        {
            window->hide();
            window->releaseRef();
            window = nullptr;
        }
        if (value) value->releaseRef();
        value = nullptr;
        loop.reset();
        // The global holds a plain pointer to the display, so it is cleared before the display is
        // destroyed.
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    bool runUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the deadline, so a result that arrives in the last pass
        // still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // For steps that leave nothing to poll: ctrl+c, for one, does not change the field's text.
    void pumpFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    int run(const std::string& command) { return QuivraTesting::runWithDisplay(serverName, command); }
    std::string fieldText()
    {
        UEditField* field = edit->getCell().getField();
        // The marker differs from every expected text, so a comparison fails readably when editing
        // has ended too soon.
        if (!field) return "<not editing>";
        Veltraxon::String text;
        text.assign(field->getText().c_str());
        return utf8Of(text);
    }

    std::string serverName;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    UStringValue* value = nullptr;
    UTextEdit* edit = nullptr;
};

class X11TextEditTest : public TextEditOnServer, public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        XvfbServer* shared = XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        open(shared->getDisplayName());
    }
    void TearDown() override { close(); }
};

// A file that does not exist yet reads as an empty string, so a poll may start before the shell
// has created it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST_F(X11TextEditTest, CopiedTextIsReadByAnotherProgramAndItsTextIsPasted)
{
    ASSERT_EQ(run("xdotool type --delay 20 'hello'"), 0);
    ASSERT_TRUE(runUntil([&] { return fieldText() == "hello"; })) << fieldText();
    edit->setText(u"Grüße");
    ASSERT_EQ(run("xdotool key ctrl+a ctrl+c"), 0);
    // xdotool returns once the keys are sent; the loop has to handle the copy before xclip asks
    // for the selection.
    pumpFor(200);

    // xclip waits for our answer: it runs beside the loop that serves it.
    const std::string out = "/tmp/quivra-clip-" + std::to_string(getpid());
    // A file left by an earlier process with the same id could otherwise satisfy the poll at once.
    std::remove(out.c_str());
    ASSERT_EQ(run("timeout 10 xclip -selection clipboard -o > " + out + " 2>/dev/null &"), 0)
        << "xclip (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return readFile(out) == "Grüße"; })) << readFile(out);
    std::remove(out.c_str());

    // xclip stays to serve the selection: it must not hold our pipe.
    const std::string in = out + "-in";
    std::ofstream(in, std::ios::binary) << "Ça va";
    ASSERT_EQ(run("xclip -selection clipboard -i < " + in + " > /dev/null"), 0)
        << "xclip (./dev deps installs it)";
    std::remove(in.c_str());
    pumpFor(200);
    // End drops the selection left by ctrl+a, so the paste is appended instead of replacing the
    // text.
    ASSERT_EQ(run("xdotool key End ctrl+v"), 0);
    ASSERT_TRUE(runUntil([&] { return fieldText() == "GrüßeÇa va"; })) << fieldText();
    ASSERT_EQ(run("xdotool key Return"), 0);
    // Return ends the editing, and the value is read only after that.
    ASSERT_TRUE(runUntil([&] { return !edit->isEditing(); }));
    Veltraxon::String text;
    value->toString(text);
    EXPECT_EQ(utf8Of(text), "GrüßeÇa va");
}

namespace
{

// A server of its own: the German layout must not reach the other tests.
class GermanTextEditTest : public TextEditOnServer, public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = server.start();
        ASSERT_TRUE(problem.empty()) << problem;
        // The layout is set before open() connects, so the edit's display starts with the German
        // keys.
        ASSERT_EQ(QuivraTesting::runWithDisplay(server.getDisplayName(), "setxkbmap de"), 0)
            << "setxkbmap (./dev deps installs x11-xkb-utils)";
        open(server.getDisplayName());
    }
    void TearDown() override { close(); }
    // Members are destroyed after TearDown(), so the server is still there when close()
    // disconnects.
    XvfbServer server;
};

} // namespace

TEST_F(GermanTextEditTest, ADeadKeyTypesTheComposedCharacter)
{
    // The dead key alone types nothing; the e that follows completes it, and one character
    // arrives.
    ASSERT_EQ(run("xdotool key dead_acute e"), 0);
    ASSERT_TRUE(runUntil([&] { return fieldText() == "é"; })) << fieldText();
    // A plain letter afterwards shows that the composition has ended.
    ASSERT_EQ(run("xdotool key x"), 0);
    ASSERT_TRUE(runUntil([&] { return fieldText() == "éx"; })) << fieldText();
}
