// The text editor on a real X server: keys typed into an editor window reach
// its text, the key bound to Find runs the command that opens the find
// panel, Copy and Paste go through the CLIPBOARD selection to and from
// another program with non-ASCII text, and the editor window, its panel and
// its dialog carry the window types the window manager reads. Clicks and
// drags of the pointer place the caret and select, and the window's pixels
// match a reviewed picture with the caret masked.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utexteditordialog.h"
#include "gui/text/utexteditorview.h"
#include "gui/text/utexteditorwindow.h"
#include "gui/text/utextfindconroller.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uclipboard.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"
#include "x11session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace TextEditorX11Tests
{

// Runs a text editor window against an X server and checks typing, command keys, the clipboard,
// window types and the pointer through the view's engine, xprop and a grabbed picture. SetUp()
// registers the Edit commands and a handler with the global command manager, puts a shared buffer
// into a window and focuses its view; TearDown() takes these back before the session closes.
// Ctrl+F travels from xdotool through the session's loop to the handler, which creates the find
// controller. Outside programs are answered only while that loop runs, hence the polling with
// session.runUntil().
std::string textEditorX11Utf8(const std::u16string& text)
{
    Veltraxon::String string;
    string.assign(text.c_str());
    return utf8Of(string);
}

// What the program's command handling does with "Edit/Find": a find panel
// for the buffer of the editor window.
class FindCommandHandler : public CmObject
{
public:
    // Returns true only for Edit/Find. Copy, Paste and Select All get false here and are left to
    // whoever else handles them.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || utf8Of(action->getCategory()) != "Edit" || utf8Of(action->getName()) != "Find")
            return false;
        // Only the first Find makes a controller; later ones are still reported as handled, so
        // TearDown() has a single controller to release.
        if (!controller)
        {
            controller = new UTextFindConroller(buffer, "TextEditorX11Find");
            controller->openFindPanel(nullptr);
        }
        return true;
    }
    // Borrowed: the fixture sets it and releases the buffer itself.
    UTextEditorBuffer* buffer = nullptr;
    // Created in notify() and released by the fixture, after its panel is closed.
    UTextFindConroller* controller = nullptr;
};

class X11TextEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        UFont::initStandardFonts();
        // Ctrl arrives as the command modifier.
        for (const auto& [name, letter] : std::vector<std::pair<const char*, char16>>{
                 {"Find", u'f'}, {"Copy", u'c'}, {"Paste", u'v'}, {"Select All", u'a'}})
        {
            // By character and by virtual key, however the event carries the letter.
            const UKeyCode key(letter, uint8(UKeyCode::kLetterOffset + (letter - u'a' + u'A')),
                               UKeyCode::kCommand);
            // The virtual key is built from the capital letter: for 'f', 5 + 65 = 70, which is
            // 'F', added to kLetterOffset.
            GCommandManager::instance().addCommandWithKey("Edit", name, key);
            // Remembered because the command manager is global and TearDown() has to remove
            // exactly these keys.
            keys.push_back(key);
        }
        GCommandManager::instance().addHandler(&handler);
        buffer = new UTextEditorBuffer;
        handler.buffer = buffer;
        window = new UTextEditorWindow(URect(120, 100, 520, 400), u"Notes", buffer, 0, nullptr);
        window->show();
        // If the first child is of another type the cast gives null, and the assert ends SetUp()
        // before anything uses the view.
        view = dynamic_cast<UTextEditorView*>(window->getFirstSubView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(session.runUntil(
            [&] { return session.display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
        // The server's focus has to be on this window before xdotool types, since its keys go to
        // whichever window holds it.
        ASSERT_EQ(run("xdotool windowfocus --sync " + windowId(window)), 0)
            << "xdotool (./dev deps installs it)";
        window->setFocus(view);
    }
    void TearDown() override
    {
        // The controller outlives the test, so it must not keep a view of this window as its focus
        // or a Ctrl that still counts as held.
        UController::instance().setFocusView(nullptr);
        UController::instance().setModifiers(0);
        if (handler.controller)
        {
            if (UWindow* panel = handler.controller->getPanel()) panel->close();
            // Messages queued by closing the panel are delivered while the controller still
            // exists, not after its release.
            FMessenger::instance()->deliverMessages();
            handler.controller->releaseRef();
            handler.controller = nullptr;
        }
        // The same name was given to the controller in notify(); stored panel settings must not
        // carry over to the next test.
        FDefaultPool::instance()->removeDefaults("TextEditorX11Find", 0);
        // The handler is a member of the fixture, so the global manager must let go of it before
        // the fixture is destroyed.
        GCommandManager::instance().removeHandler(&handler);
        for (const UKeyCode& key : keys)
            GCommandManager::instance().removeKeyCommand(key);
        if (window)
        {
            window->hide();
            window->release();
        }
        if (buffer) buffer->releaseRef();
        // The clipboard is global too: text left there could satisfy the next test's wait for
        // hasData() before anything was copied.
        UClipboard::getInstance()->dropItems();
        UDesktop::closeAll();
        // Last, because the windows above need the session's display until they are gone.
        session.close();
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(session.server, command, output);
    }
    // The id in decimal, as xdotool and xprop take it and as std::stoul() reads it back for the
    // window grab.
    std::string windowId(UWindow* shown)
    {
        return std::to_string(session.display->getNativeWindow(shown->getPlatformWindow()));
    }
    // Returns xprop's whole output line, so callers search it for a type name instead of comparing
    // it. The check inside is an EXPECT because a fatal assert cannot be used in a function that
    // returns a value.
    std::string windowType(UWindow* shown)
    {
        std::string out;
        EXPECT_EQ(run("LC_ALL=C.UTF-8 xprop -id " + windowId(shown) + " _NET_WM_WINDOW_TYPE", &out), 0)
            << "xprop (./dev deps installs x11-utils)";
        return out;
    }
    std::string text() const { return textEditorX11Utf8(view->getEngine().getText()); }
    // The window point at the caret position `column` of drawn line `line`,
    // halfway down the line.
    Veltraxon::Point pointAt(int32 line, int32 column)
    {
        // A drawn line is a start offset into the whole text and a length; `column` counts from
        // that start.
        const auto [start, count] = view->getLines().at(size_t(line));
        EXPECT_LE(column, count);
        UFont font(view->getTextFont());
        const std::u16string before = view->getEngine().getText().substr(size_t(start), size_t(column));
        Veltraxon::Point p(2 + (before.empty() ? 0 : font.getStringWidth(before.c_str())),
                           line * view->getLineHeight() + view->getLineHeight() / 2);
        // The point was computed in the content view; xdotool's --window option needs it relative
        // to the window.
        view->getScrollView()->getContentView()->toWindowCoords(p);
        return p;
    }
    // Gives only a piece of an xdotool command line, so that several moves and presses can be
    // chained in one call. An empty `what` just moves the pointer.
    std::string xdotoolAt(const char* what, Veltraxon::Point p)
    {
        return std::string("mousemove --window ") + windowId(window) + " " + std::to_string(p.x) + " " +
               std::to_string(p.y) + " " + what;
    }
    // Equal ends mean a bare caret with nothing selected.
    std::pair<int32, int32> selection() const
    {
        return {view->getEngine().getSelectionStart(), view->getEngine().getSelectionEnd()};
    }

    QuivraTesting::X11Session session;
    QuivraTesting::TempFolder temp{"texteditorx11"};
    FindCommandHandler handler;
    std::vector<UKeyCode> keys;
    UTextEditorBuffer* buffer = nullptr;
    UTextEditorWindow* window = nullptr;
    UTextEditorView* view = nullptr;
};

} // namespace TextEditorX11Tests

using TextEditorX11Tests::X11TextEditorTest;

TEST_F(X11TextEditorTest, TypedKeysReachTheTextAndCtrlFOpensTheFindPanel)
{
    ASSERT_EQ(run("xdotool type --delay 20 'hello world'"), 0);
    ASSERT_TRUE(session.runUntil([&] { return text() == "hello world"; })) << text();
    // BackSpace leaves "hello worl", two Lefts put the caret before the r, and Delete removes it:
    // "hello wol".
    ASSERT_EQ(run("xdotool key BackSpace Left Left Delete"), 0);
    ASSERT_TRUE(session.runUntil([&] { return text() == "hello wol"; })) << text();

    ASSERT_EQ(run("xdotool key ctrl+f"), 0);
    // The controller stays null until the command has run, so it is tested before its panel is
    // asked for.
    ASSERT_TRUE(session.runUntil([&] { return handler.controller && handler.controller->getPanel(); }));
    EXPECT_EQ(text(), "hello wol") << "the key ran the command instead of typing";
    UWindow* panel = handler.controller->getPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(windowType(panel).find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << windowType(panel);
}

TEST_F(X11TextEditorTest, CopyAndPasteCarryNonAsciiTextThroughTheClipboard)
{
    buffer->setText16(u"Gr\u00FC\u00DFe \u20AC \u4E2D");
    // The text was changed in the buffer, behind the view; this brings the view's engine up to
    // date before the keys act on it.
    view->updateFromValue();
    ASSERT_EQ(text(), "Grüße € 中");
    ASSERT_EQ(run("xdotool key ctrl+a ctrl+c"), 0);
    // Without this wait xclip could ask for the selection before the copy has been handled.
    ASSERT_TRUE(session.runUntil([&] { return UClipboard::hasData(UClipboard::kUnicodeText); }))
        << "selected " << view->getEngine().getSelectionStart() << "-" << view->getEngine().getSelectionEnd();

    // xclip waits for our answer: it runs beside the loop that serves it.
    std::atomic<bool> done{false};
    int status = -1;
    std::string copied;
    // The thread blocks in xclip while this one runs the loop; on one thread xclip would wait for
    // an answer until its timeout.
    std::thread reader(
        [&]
        {
            status = run("timeout 10 xclip -selection clipboard -o", &copied);
            // Set last, so the loop does not stop before the status and the output are stored.
            done = true;
        });
    // Twenty seconds outlast xclip's own limit of ten, so a stuck xclip ends first and shows in
    // the status below.
    session.runUntil([&] { return done.load(); }, 20);
    // The reader writes status and copied without a lock; they may be read only after the join.
    reader.join();
    EXPECT_EQ(status, 0) << "xclip (./dev deps installs it)";
    EXPECT_EQ(copied, "Grüße € 中");

    // xclip stays to serve the selection: it must not hold our pipe.
    const std::string in = temp.at("in");
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // xclip opens it.
    std::ofstream(in, std::ios::binary) << "Ça va ✓";
    ASSERT_EQ(run("xclip -selection clipboard -i < " + in + " > /dev/null 2>&1"), 0)
        << "xclip (./dev deps installs it)";
    ASSERT_TRUE(session.runUntil([&] { return UClipboard::hasData(UClipboard::kText); }, 5));
    // Moving the caret to the end also drops the selection made by ctrl+a, so the paste follows
    // the old text.
    view->setCaret(view->getEngine().length());
    ASSERT_EQ(run("xdotool key ctrl+v"), 0);
    ASSERT_TRUE(session.runUntil([&] { return text() == "Grüße € 中Ça va ✓"; })) << text();
}

TEST_F(X11TextEditorTest, EditorWindowPanelAndDialogCarryTheirWindowTypes)
{
    EXPECT_NE(windowType(window).find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << windowType(window);

    auto* panel = new UTextEditorPanel(URect(540, 100, 740, 300), u"Notes panel", buffer, 0, nullptr);
    // xprop needs no more than a native window to read the type from, so the panel and the dialog
    // are never shown.
    ASSERT_TRUE(panel->createNativeWindow());
    EXPECT_NE(windowType(panel).find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << windowType(panel);

    auto* dialog = new UTextEditorDialog(Veltraxon::Rect(100, 100, 400, 300), u"Edit text", 0);
    ASSERT_TRUE(dialog->createNativeWindow());
    EXPECT_NE(windowType(dialog).find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << windowType(dialog);
    dialog->release();
    panel->release();
}

TEST_F(X11TextEditorTest, ThePointerPlacesTheCaretAndTheWindowMatchesItsPictureWithTheCaretMasked)
{
    using Range = std::pair<int32, int32>;
    // The drawn lines start at 0, 17 and 34, each newline counting as one character; the offsets
    // expected below are these starts plus a column.
    buffer->setText16(u"Notes on the mix\nkick: less 60 Hz\nbass: sidechain \u00E0 la r\u00E9gie");
    view->updateFromValue();
    view->setCaret(0);
    ASSERT_TRUE(view->isFocusView());

    // A click puts the caret between the letters under the pointer.
    ASSERT_EQ(run("xdotool " + xdotoolAt("click 1", pointAt(1, 4))), 0);
    ASSERT_TRUE(session.runUntil([&] { return selection() == Range(21, 21); }))
        << selection().first << "-" << selection().second;
    // A drag from the second line into the third selects between them.
    ASSERT_EQ(run("xdotool " + xdotoolAt("mousedown 1", pointAt(1, 6)) + " " + xdotoolAt("", pointAt(2, 3)) +
                  " sleep 0.1 " + xdotoolAt("mouseup 1", pointAt(2, 4))),
              0);
    ASSERT_TRUE(session.runUntil([&] { return selection() == Range(23, 38); }))
        << selection().first << "-" << selection().second;
    // Replaces the selection by a caret at 34 + 6 = 40, so that the picture shows no highlighted
    // text.
    ASSERT_EQ(run("xdotool " + xdotoolAt("click 1", pointAt(2, 6))), 0);
    ASSERT_TRUE(session.runUntil([&] { return selection() == Range(40, 40); }))
        << selection().first << "-" << selection().second;

    ASSERT_TRUE(session.runUntil(
        [&] { return session.display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    // The grab reads the window from the server, so drawing requests still buffered on this side
    // have to be sent first.
    session.display->flush();
    session.pumpFor(150);
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(session.server, std::stoul(windowId(window)), shot));
    Veltraxon::Rect caret = view->getCaretRect();
    ASSERT_FALSE(caret.isEmpty());
    Veltraxon::Point corner(caret.left, caret.top);
    view->getScrollView()->getContentView()->toWindowCoords(corner);
    // Moves the rectangle by as much as its corner moved in the conversion: its size stays, and
    // its coordinates now match the picture's pixels.
    caret.offset(corner.x - caret.left, corner.y - caret.top);
    // The loop below reads and writes pixels without checks of its own, so the whole caret has to
    // lie inside the picture.
    ASSERT_TRUE(caret.left >= 0 && caret.top >= 0 && caret.right <= shot.getWidth() &&
                caret.bottom <= shot.getHeight());
    // The caret is drawn where the view says, so the mask hides it and nothing else.
    int32 dark = 0;
    for (int32 y = caret.top; y < caret.bottom; ++y)
        for (int32 x = caret.left; x < caret.right; ++x)
        {
            // Counted before the mask overwrites the pixel. The alpha byte is left out, so only
            // pure black counts.
            if ((shot.getPixel(x, y) & 0xFFFFFF) == 0) ++dark;
            shot.setPixel(x, y, 0xFFFF00FF);
        }
    // Every pixel of the rectangle has to be black; a caret drawn one pixel aside would leave a
    // lighter column and fail.
    EXPECT_EQ(dark, caret.getWidth() * caret.getHeight()) << "the caret shows on the X server";
    // An empty string means that no difference was found.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "texteditor_x11"), "");
}
