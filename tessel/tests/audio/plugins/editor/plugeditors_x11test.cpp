// Plug-in editors on a real (virtual) X server: an editor of another
// program embedded in a frame, its resizes, clicks and keys; a host-built
// editor shown in another program's window; a host-drawn view against its
// reference picture.

#include "audio/plugins/editor/uhostplugview.h"
#include "audio/plugins/editor/uhostview.h"
#include "audio/plugins/editor/uplugview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uchildwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;
using QuivraTesting::XvfbServer;

namespace
{

// The tests of this program share one X server, so whatever a test leaves on it, such as the input
// focus, is still there for the next one.
XvfbServer& plugEditorsServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Writes a window id in the form the command line tools accept, so 255 becomes "0xff". The longest
// 64-bit id takes 18 characters and the terminator, which fits the buffer.
std::string plugEditorsHex(uint64 id)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// The editor's own window, made by another program inside the parent it is
// given (at 7, 9, so that the host must move it); a click gives it the input
// focus, as a toolkit does.
const char* const kPlugEditorsEditorScript =
    "import sys\n"
    "from Xlib import display, X\n"
    "d = display.Display()\n"
    "host = d.create_resource_object('window', int(sys.argv[1]))\n"
    "w = host.create_window(7, 9, 100, 50, 0, d.screen().root_depth, event_mask=X.ButtonPressMask,\n"
    "                       background_pixel=d.screen().white_pixel)\n"
    "w.map()\n"
    "d.sync()\n"
    "while True:\n"
    "    e = d.next_event()\n"
    "    if e.type == X.ButtonPress:\n"
    "        w.set_input_focus(X.RevertToParent, X.CurrentTime)\n"
    "        d.sync()\n";

// An editor whose attachTo starts that program; it records keys and sizes.
class X11PlugEditor : public Qeb::IPlugView
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, Qeb::IPlugView::iid.toTUID()) || iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<Qeb::IPlugView*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts are constant because the fixture owns the editor as a plain member; a release
    // from the host must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult supportsPlatformType(const char8*) override { return kResultOk; }
    // The parent is an X window id carried in the pointer's value, not an address to follow. It
    // goes to the script in decimal, where int(sys.argv[1]) reads it back.
    tresult attachTo(void* parent, const char8*) override
    {
        const uint64 id = reinterpret_cast<uintptr_t>(parent);
        // Whether the program started is kept in a field, since the result is kResultOk either
        // way; the test asserts on the field.
        started = program.start(plugEditorsServer().getDisplayName(),
                                {"/usr/bin/python3", "-c", kPlugEditorsEditorScript, std::to_string(id)});
        return kResultOk;
    }
    tresult detach() override
    {
        ++detaches;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultOk; }
    tresult onKeyDown(int32 character, int32, int32) override
    {
        keys.push_back(character);
        return kResultOk;
    }
    tresult onKeyUp(int32, int32, int32) override { return kResultOk; }
    // The same 100 by 50 as the window the script creates and as the frame's first rectangle in
    // the test.
    tresult getSize(ViewRect* rect) override
    {
        *rect = ViewRect{0, 0, 100, 50};
        return kResultOk;
    }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult onFocus(Qeb::TBool) override { return kResultOk; }
    tresult setPlugFrame(Qeb::IPlugFrame*) override { return kResultOk; }
    tresult canResize() override { return kResultOk; }
    tresult constrainSize(ViewRect*) override { return kResultOk; }

    QuivraTesting::DisplayProgram program;
    bool started = false;
    int detaches = 0;
    std::vector<int32> keys;
};

// A view that fills itself with one colour.
class X11FilledView : public UView
{
public:
    X11FilledView(const Rect& r, uint32 rgb) : UView(r), rgb(rgb) {}
    // Fills the whole view whatever part needs an update, and does so before the base class draws,
    // so that the fill cannot cover what the base class adds.
    bool draw(const Rect& update) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush{UColor(rgb)});
        URect local;
        getLocalRect(local);
        port.fillRect(local);
        return UView::draw(update);
    }
    uint32 rgb;
};

// Content that draws the same picture on every update.
class X11DrawingContent : public IHostViewContent
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid))
        {
            *obj = static_cast<IHostViewContent*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The content is a local variable of its test, so counting references must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Ignores the update rectangle and uses fixed coordinates for a view of 160 by 100, the size
    // its test sets; another size would no longer agree with the picture.
    void draw(IDrawContext* dc, ViewRect*) override
    {
        dc->setFill(0xF0F0E0, 1.0f);
        ViewRect all{0, 0, 160, 100};
        dc->drawRect(&all, 1);
        dc->setPen(0xC00000, 2, 1.0f);
        dc->setFill(0x40A040, 1.0f);
        ViewRect box{10, 10, 70, 50};
        dc->drawRect(&box, 2);
        dc->setFill(0x2040C0, 1.0f);
        ViewRect round{90, 10, 150, 50};
        dc->drawEllipse(&round, 1);
        dc->setPen(0x000000, 1, 1.0f);
        PlugPoint from{10, 70};
        PlugPoint to{150, 90};
        dc->drawLine(&from, &to);
    }
    tresult onMouseDown(int32, int32, int32) override { return kResultFalse; }
};

// Each test opens its own connection to the shared server and handles window events only while it
// runs the loop itself. Anything that depends on an event or on another program is therefore
// waited for with runUntil, not checked straight away.
class PlugEditorsX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        name = plugEditorsServer().getDisplayName();
        display = Platform::Display::openX11(name.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
    }
    // The order matters: the focus view is cleared before the windows holding it close, the
    // windows close while the display is still there, and the loop, which was built on the
    // display's raw pointer, goes before the display.
    void TearDown() override
    {
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        loop.reset();
        // The server is shared: the input focus follows the pointer again.
        QuivraTesting::runWithDisplay(name, "/usr/bin/python3 -c 'from Xlib import display, X; d = display.Display(); "
                                            "d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime); "
                                            "d.sync()'");
        // Cleared first, so that the global pointer never refers to a destroyed display.
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // Checks the condition before the deadline, so one that already holds returns true without
    // handling an event. The deadline is looked at only between rounds, so a slow condition, such
    // as one that starts a tool, can overrun it. A timeout returns false and leaves the verdict to
    // the caller.
    template <typename Done>
    bool runUntil(Done done, int seconds = 20)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(30, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Runs the loop until the window is viewable with nothing left to draw.
    bool settle(UWindow* window)
    {
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        const bool shown = runUntil([&] {
            return QuivraTesting::isViewable(name, native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        });
        // Ten more rounds handle events that arrive late. They also run after a timeout, but do
        // not alter the result, which was taken before them.
        for (int i = 0; i < 10; ++i)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        return shown;
    }
    // The tool's error text is dropped, so a failed query gives text without the words looked for,
    // and a surrounding runUntil simply asks again.
    std::string info(uint64 window, bool tree = false)
    {
        std::string out;
        QuivraTesting::runWithDisplay(name, std::string("xwininfo ") + (tree ? "-tree " : "") + "-id " +
                                                plugEditorsHex(window) + " 2>/dev/null",
                                      &out);
        return out;
    }

    std::string name;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    // Outlives the windows a failed test leaves behind.
    X11PlugEditor editor;
};

} // namespace

TEST_F(PlugEditorsX11Test, AnotherProgramsEditorWindowFollowsItsFrame)
{
    auto* window = new UWindow(Rect(60, 60, 360, 260), u"Plug-in Editor");
    window->setFrameRect(Rect(60, 60, 360, 260), false);
    UView* view = UPlugView::createFrame(&editor);
    auto* frame = dynamic_cast<UPlugView*>(view);
    ASSERT_NE(frame, nullptr);
    frame->setFrameRect(Rect(20, 30, 120, 80), false);
    window->show();
    // Adding the frame to the shown window is what calls attachTo, so the editor's started field
    // can be checked right after it.
    window->addView(frame);
    ASSERT_TRUE(editor.started) << "python3-xlib (./dev deps installs it)";
    ASSERT_NE(frame->getEmbedHost(), 0u);
    // The other program creates its window in its own time; until the frame has caught it,
    // getPlatformView gives 0.
    ASSERT_TRUE(runUntil([&] { return frame->getPlatformView() != 0; })) << "the editor's window is caught";
    const uint64 editorWindow = frame->getPlatformView();
    const uint64 topLevel = display->getNativeWindow(window->getPlatformWindow());

    // The editor's window lies at the frame's origin, inside the host at the
    // frame's place in the window.
    std::string tree;
    // Left where the script put it, the window would be listed as 100x50+7+9; the zeros show that
    // the host moved it.
    ASSERT_TRUE(runUntil([&] {
        tree = info(frame->getEmbedHost(), true);
        return tree.find("100x50+0+0") != std::string::npos;
    })) << "xwininfo (./dev deps installs x11-utils):\n" << tree;
    EXPECT_NE(info(frame->getEmbedHost()).find("Relative upper-left X:  20"), std::string::npos);

    // The frame moves and grows: the editor's window follows.
    frame->setFrameRect(Rect(40, 10, 180, 70), true);
    std::string editorInfo;
    // The new rectangle is 180 - 40 = 140 wide and 70 - 10 = 60 high.
    EXPECT_TRUE(runUntil([&] {
        editorInfo = info(editorWindow);
        return editorInfo.find("Width: 140") != std::string::npos && editorInfo.find("Height: 60") != std::string::npos;
    })) << editorInfo;
    EXPECT_NE(info(frame->getEmbedHost()).find("Relative upper-left X:  40"), std::string::npos);

    // The editor asks for 40 pixels more width and 20 less height: the
    // top-level grows and shrinks by as much.
    std::string before = info(topLevel);
    ASSERT_NE(before.find("Width: 300"), std::string::npos) << before;
    // The frame is 140 by 60 now, so 180 by 40 means 40 more and 20 less. The top-level goes from
    // 300 by 200 to 340 by 180.
    ViewRect request{0, 0, 180, 40};
    EXPECT_EQ(frame->requestResize(&editor, &request), kResultOk);
    std::string after;
    EXPECT_TRUE(runUntil([&] {
        after = info(topLevel);
        return after.find("Width: 340") != std::string::npos && after.find("Height: 180") != std::string::npos;
    })) << after;

    // A click into the editor's window makes the frame the focus view; keys
    // that reach the window then go to the editor.
    UController::instance().setFocusView(nullptr);
    // The focus view was cleared just before, so a focus left from earlier cannot satisfy the wait
    // below. The position is relative to the editor's window.
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool mousemove --window " + std::to_string(editorWindow) +
                                                      " 10 10 click 1"),
              0)
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(runUntil([&] { return UController::instance().getFocusView() == static_cast<CmObject*>(frame); }));
    // The click gave the input focus to the editor's own window, whose script ignores keys. Focus
    // moves to the top-level so that the host receives the key and passes it on to onKeyDown.
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool windowfocus --sync " + std::to_string(topLevel) + " key a"),
              0);
    EXPECT_TRUE(runUntil([&] { return !editor.keys.empty(); }, 10));
    // A failed EXPECT does not end the test, and front() needs a non-empty list.
    if (!editor.keys.empty())
    {
        EXPECT_EQ(editor.keys.front(), 'a');
    }

    // Removed, the editor is detached and its window is no longer shown.
    window->removeView(frame);
    EXPECT_EQ(editor.detaches, 1);
    EXPECT_TRUE(runUntil([&] { return !QuivraTesting::isViewable(name, static_cast<unsigned long>(editorWindow)); }));
    frame->release();
    // The script loops for ever, so the program has to be stopped from here.
    editor.program.stop();
    window->close();
}

TEST_F(PlugEditorsX11Test, AHostBuiltEditorShowsAndDrawsInAnotherProgramsWindow)
{
    QuivraTesting::DisplayProgram holder;
    // The long sleep keeps the connection open; the server destroys a client's windows when its
    // connection closes.
    ASSERT_TRUE(holder.start(name, {"/usr/bin/python3", "-c",
                                    "import time\n"
                                    "from Xlib import display\n"
                                    "d = display.Display()\n"
                                    "s = d.screen()\n"
                                    "w = s.root.create_window(400, 300, 200, 150, 0, s.root_depth,\n"
                                    "                         background_pixel=s.black_pixel)\n"
                                    "w.set_wm_name('Quivra host-built parent')\n"
                                    "w.map()\n"
                                    "d.sync()\n"
                                    "time.sleep(600)\n"}))
        << "python3-xlib (./dev deps installs it)";
    std::string found;
    ASSERT_TRUE(runUntil([&] {
        found.clear();
        return QuivraTesting::runWithDisplay(name, "xdotool search --name 'Quivra host-built parent'", &found) == 0 &&
               !found.empty();
    })) << "xdotool (./dev deps installs it)";
    // The tool prints decimal ids, one to a line, and stoull stops at the first line end, so the
    // first match is taken.
    const uint64 parent = std::stoull(found);
    // The script names its window before mapping it, so the search can find it while it is not yet
    // viewable.
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(name, static_cast<unsigned long>(parent)); }));

    auto* hosted = new X11FilledView(Rect(0, 0, 120, 80), 0xE03020);
    auto* wrapper = new UHostPlugView(hosted);
    ASSERT_EQ(wrapper->attachTo(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), Qeb::kPlatformTypeX11Window),
              kResultOk);
    UChildWindow* child = wrapper->getChildWindow();
    ASSERT_NE(child, nullptr);
    Platform::Image shot;
    // Samples the middle of the 120 by 80 view, after making sure the picture reaches that far.
    // The mask drops the top byte, leaving the colour to compare; the parent's own background is
    // black, so red can only come from the hosted view.
    auto red = [&] {
        if (!QuivraTesting::grabWindow(name, static_cast<unsigned long>(parent), shot)) return false;
        if (shot.getWidth() < 60 || shot.getHeight() < 40) return false;
        return (shot.getPixel(60, 40) & 0xFFFFFF) == 0xE03020u;
    };
    EXPECT_TRUE(runUntil(red)) << "the hosted view draws inside the other program's window";
    // Detached while the other program still runs, so the parent window still exists when the
    // child leaves it.
    EXPECT_EQ(wrapper->detach(), kResultOk);
    wrapper->release();
    holder.stop();
}

TEST_F(PlugEditorsX11Test, AHostDrawnViewMatchesItsReferencePicture)
{
    if (!UScheme::current()) UScheme::createDefaultSchemes();
    X11DrawingContent content;
    auto* window = new UWindow(Rect(80, 80, 240, 180), u"Host view");
    auto* view = new UHostView;
    view->setFrameRect(Rect(0, 0, 160, 100), false);
    view->setContent(static_cast<IHostViewContent*>(&content));
    window->addView(view);
    window->show();
    // The picture must be finished before it is grabbed, or the comparison would see a half-drawn
    // window.
    ASSERT_TRUE(settle(window));
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(name, display->getNativeWindow(window->getPlatformWindow()), shot));
    const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_PLUGEDITORS_TEST_DATA, "hostview");
    EXPECT_TRUE(problem.empty()) << problem;
    // The view lets go of the content before the window closes, as the content lives on this
    // test's stack.
    view->setContent(nullptr);
    window->close();
}
