// Editors of the older interface generation on the headless display: the
// old frame's sizes, attaching with and without the second old form, idle
// calls, wheel, focus and resizes, the host-built old editor view, and the
// editor window choosing the old frame.
#include "audio/plugins/editor/uplugviewobsolete.h"

#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/pluginhost/uhostplugview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uchildwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

// An old editor that records its calls; it answers the second old form
// only when `second` is set.
class OldEditorRecorder : public IPlugView2Obsolete
{
public:
    // Without `second` the object still is an IPlugView2Obsolete, but a query for that form gets
    // kNoInterface, so one recorder can stand in for either generation. The first form and
    // FUnknown are answered with the same pointer, and each successful query adds a reference that
    // the caller has to release.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, IPlugViewObsolete::iid.toTUID()) || iidEqual(iid, FUnknown::iid) ||
            (second && iidEqual(iid, IPlugView2Obsolete::iid.toTUID())))
        {
            addRef();
            *obj = static_cast<IPlugView2Obsolete*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    // Only counts and never deletes, because the recorders live in the fixture or on the stack.
    // The tests can therefore still read the count after a frame has let go.
    uint32 release() override { return static_cast<uint32>(--references); }
    tresult attachTo(void* parent) override
    {
        // The parameter hides the member of the same name, hence `this->`. It is kept as an
        // integer so that it can be compared directly with the frame's embed host id.
        this->parent = reinterpret_cast<uintptr_t>(parent);
        calls.push_back("attachTo");
        return kResultOk;
    }
    tresult detach() override
    {
        calls.push_back("detach");
        return kResultOk;
    }
    tresult idle() override
    {
        ++idles;
        return kResultOk;
    }
    tresult onWheel(float distance) override
    {
        wheel = distance;
        calls.push_back("onWheel");
        // A test sets `answer` to choose the result, which the frame turns into handled or
        // unhandled.
        return answer;
    }
    tresult onKeyDown(int32 character, int32, int32) override
    {
        calls.push_back("key " + std::to_string(character));
        return kResultOk;
    }
    tresult onSize(ViewRect* rect) override
    {
        sized.push_back(*rect);
        return kResultOk;
    }
    tresult onFocus(uint8 state) override
    {
        calls.push_back(state ? "focus in" : "focus out");
        return kResultOk;
    }
    tresult getSize(ViewRect* rect) override
    {
        calls.push_back("getSize");
        *rect = size;
        return kResultOk;
    }
    tresult setPlugFrame(IPlugFrameObsolete* newFrame) override
    {
        frame = newFrame;
        // Setting and clearing the frame are logged under different names, so a test can count
        // them apart and check that clearing comes after detach.
        calls.push_back(newFrame ? "setPlugFrame" : "setPlugFrame null");
        return kResultOk;
    }
    tresult onKeyUp(int32, int32, int32) override { return kResultOk; }

    // Starts at 1 for the recorder's own existence; anything above that is held by a frame or a
    // caller.
    int references = 1;
    bool second = true;
    tresult answer = kResultOk;
    // Deliberately not at the origin: 110 - 10 by 60 - 10 gives a frame of 100 by 50 at 0, 0, so a
    // frame that copied the rectangle unchanged would be noticed.
    ViewRect size{10, 10, 110, 60};
    uintptr_t parent = 0;
    float wheel = 0;
    int idles = 0;
    IPlugFrameObsolete* frame = nullptr;
    std::vector<std::string> calls;
    std::vector<ViewRect> sized;
};

// The recorder and the display are members, so both outlive TearDown. Tests that leave their frame
// in the window rely on this: the editor is still there to take the calls when the window goes.
class PlugViewObsoleteTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the work area is set and the window is shown.
        UPlatformDisplay::set(&display);
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        window = new UWindow(Rect(100, 100, 400, 300), u"old editor");
        window->show();
    }
    void TearDown() override
    {
        // The focus is cleared before the window is released, so the controller keeps no pointer
        // to a view that is about to go. The display is unset last, since closing windows still
        // needs it.
        UController::instance().setFocusView(nullptr);
        if (window) window->release();
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
    }
    // Goes through the factory rather than the constructor. The editor's count rises from 1 to 2,
    // and the caller owns the returned frame. The result is null if the factory answers with some
    // other kind of view.
    UPlugViewObsolete* makeFrame()
    {
        editor.addRef(); // the reference the factory takes over
        UView* view = UPlugViewObsolete::createFrame(&editor);
        return view ? dynamic_cast<UPlugViewObsolete*>(view) : nullptr;
    }
    // Compares whole strings, so counting "setPlugFrame" leaves out "setPlugFrame null".
    int count(const std::string& call) const { return static_cast<int>(std::count(editor.calls.begin(), editor.calls.end(), call)); }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    OldEditorRecorder editor;
};

} // namespace

TEST_F(PlugViewObsoleteTest, OnlyTheSecondOldFormStartsFromItsOwnSize)
{
    struct Case
    {
        bool second;
        URect frame;
    };
    // With the second form, 10, 10, 110, 60 becomes 0, 0, 100, 50. With the first form the frame
    // starts empty and the editor is not even asked for its size.
    for (const Case& c : {Case{true, URect(0, 0, 100, 50)}, Case{false, URect(0, 0, 0, 0)}})
    {
        editor.second = c.second;
        // Both passes share one recorder, so the log is emptied to make the getSize count belong
        // to this pass alone.
        editor.calls.clear();
        UPlugViewObsolete* frame = makeFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getFrameRect(), c.frame) << c.second;
        EXPECT_EQ(count("getSize"), c.second ? 1 : 0);
        EXPECT_EQ(editor.references, 2) << "the frame holds one reference";
        EXPECT_TRUE(frame->isA("UView"));
        frame->release();
        EXPECT_EQ(editor.references, 1) << "and lets it go";
    }
}

TEST_F(PlugViewObsoleteTest, AttachedItIsAnIdleClientPassingIdleToTheEditor)
{
    UPlugViewObsolete* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    // Adding the frame to the window is what attaches the editor; the checks that follow read what
    // the recorder was given during this call.
    window->addView(frame);
    EXPECT_EQ(editor.frame, static_cast<IPlugFrameObsolete*>(frame));
    EXPECT_NE(frame->getEmbedHost(), 0u) << "the second old form is embedded";
    EXPECT_EQ(editor.parent, frame->getEmbedHost());
    EXPECT_TRUE(UController::instance().isIdleClient(frame));
    // Idle arrives by two routes: through the controller, which brings the count to 1, and as a
    // message straight to the frame, which brings it to 2. The later check for an unchanged 2
    // shows that removal ended the first route.
    UController::instance().idle();
    EXPECT_EQ(editor.idles, 1);
    FMessage idle("Idle");
    EXPECT_TRUE(frame->notify(idle)) << "the old frame handles Idle";
    EXPECT_EQ(editor.idles, 2);

    // The frame survives its removal and can be added again, so the test has to release it at the
    // end.
    window->removeView(frame);
    EXPECT_FALSE(UController::instance().isIdleClient(frame));
    EXPECT_EQ(frame->getEmbedHost(), 0u);
    // Guards the index below: size() is unsigned, and size() - 2 on a shorter log would wrap round
    // to a huge number.
    ASSERT_GE(editor.calls.size(), 2u);
    // The order matters here: the editor is detached while it still has its frame, and the frame
    // is taken away afterwards.
    EXPECT_EQ(editor.calls[editor.calls.size() - 2], "detach");
    EXPECT_EQ(editor.calls.back(), "setPlugFrame null");
    UController::instance().idle();
    EXPECT_EQ(editor.idles, 2) << "no idle calls once removed";

    // Attached again, it works as before.
    window->addView(frame);
    EXPECT_TRUE(UController::instance().isIdleClient(frame));
    // The log is not cleared between the two rounds, so 2 means once for each time the frame was
    // added.
    EXPECT_EQ(count("attachTo"), 2);
    EXPECT_EQ(count("setPlugFrame"), 2);
    window->removeView(frame);
    frame->release();
}

TEST_F(PlugViewObsoleteTest, TheFirstOldFormIsAttachedToTheWindowAlone)
{
    // Has to be set before makeFrame, because the frame asks for the second form when it is
    // created.
    editor.second = false;
    UPlugViewObsolete* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    window->addView(frame);
    EXPECT_EQ(editor.frame, nullptr) << "no frame for the first form";
    EXPECT_EQ(frame->getEmbedHost(), 0u) << "no embed host";
    EXPECT_EQ(count("attachTo"), 1);
    EXPECT_TRUE(UController::instance().isIdleClient(frame));
    frame->onFocusIn();
    frame->onFocusOut();
    // Adding the two counts checks both directions at once, as the sum is 0 only if neither call
    // came through.
    EXPECT_EQ(count("focus in") + count("focus out"), 0) << "focus goes only to the second form";
    window->removeView(frame);
    EXPECT_EQ(editor.calls.back(), "detach") << "no setPlugFrame(null) for the first form";
    EXPECT_FALSE(UController::instance().isIdleClient(frame));
    frame->release();
}

TEST_F(PlugViewObsoleteTest, WheelFocusAndSizeReachTheEditorButKeysDoNot)
{
    UPlugViewObsolete* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    window->addView(frame);
    FMessage wheel("Wheel");
    // The message carries a whole number, while the editor receives a float: 3 arrives as 3.0.
    wheel.setInt("Distance", 3);
    EXPECT_TRUE(frame->notify(wheel));
    EXPECT_FLOAT_EQ(editor.wheel, 3.0f);
    editor.answer = kResultFalse;
    EXPECT_FALSE(frame->notify(wheel)) << "unhandled when the editor answers 1";
    FMessage other("Other");
    EXPECT_FALSE(frame->notify(other));

    editor.calls.clear();
    // The character 'a' is 97, so a key passed on would have been logged as "key 97".
    UKeyCode key('a', 0, 0);
    EXPECT_FALSE(frame->onKeyDown(key));
    EXPECT_EQ(count("key 97"), 0) << "the old frame passes no keys";
    frame->onFocusIn();
    frame->onFocusOut();
    EXPECT_EQ(count("focus in"), 1);
    EXPECT_EQ(count("focus out"), 1);

    frame->setFrameRect(Rect(0, 0, 120, 70), true);
    ASSERT_FALSE(editor.sized.empty());
    EXPECT_EQ(editor.sized.back().right, 120);
    EXPECT_EQ(editor.sized.back().bottom, 70);
    // The embed host on the display must follow the frame as well, not just the size reported to
    // the editor.
    EXPECT_EQ(display.getEmbedHostFrame(frame->getEmbedHost()).width, 120);
}

TEST_F(PlugViewObsoleteTest, ResizeRequestsGrowTheWindowAndForeignOnesAreRefused)
{
    UPlugViewObsolete* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    window->addView(frame);
    const URect before = window->getFrameRect();
    // The frame already is 100 by 50, so this request is accepted but must leave the window as it
    // was.
    ViewRect same{0, 0, 100, 50};
    EXPECT_EQ(frame->requestResize(&editor, &same), kResultOk);
    EXPECT_EQ(window->getFrameRect(), before);
    ViewRect wider{0, 0, 140, 30};
    EXPECT_EQ(frame->requestResize(&editor, &wider), kResultOk);
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 140, 30));
    // The window changes by the difference and not to the requested size: 140 - 100 adds 40 on the
    // right, 30 - 50 takes 20 off the bottom, and the left edge stays put.
    EXPECT_EQ(window->getFrameRect().right, before.right + 40);
    EXPECT_EQ(window->getFrameRect().bottom, before.bottom - 20);
    EXPECT_EQ(window->getFrameRect().left, before.left);

    OldEditorRecorder stranger;
    // A request counts only when it names the view the frame holds; another object of the same
    // class is refused. The refused calls leave the frame at 140 by 30.
    EXPECT_EQ(frame->requestResize(&stranger, &same), kResultFalse);
    EXPECT_EQ(frame->requestResize(&editor, nullptr), kResultFalse);
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 140, 30));
}

// The host-built old editor view: unwrapped by the old factory, and a child
// window inside a foreign parent anywhere else.
TEST_F(PlugViewObsoleteTest, AHostBuiltOldEditorComesBackAsItsOwnView)
{
    auto* hosted = new UView(Rect(0, 0, 80, 40));
    hosted->addRef(); // the test's own
    // The wrapper takes over the reference from `new`, which is why the test adds one of its own
    // to keep the view readable until the end.
    auto* wrapper = new UHostPlugViewObsolete(hosted);
    void* obj = nullptr;
    ASSERT_EQ(wrapper->queryInterface(IPlugViewObsolete::iid.toTUID(), &obj), kResultOk);
    auto* old = static_cast<IPlugViewObsolete*>(obj);
    obj = nullptr;
    ASSERT_EQ(wrapper->queryInterface(IPlugView2Obsolete::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<void*>(old)) << "both old forms are the same face";
    // Gives back the second query's reference. The 2 that remain are the one from `new` and the
    // one in `old`, which the factory consumes next.
    static_cast<IPlugView2Obsolete*>(obj)->release();
    EXPECT_EQ(wrapper->getRefCount(), 2);

    UView* view = UPlugViewObsolete::createFrame(old); // takes over the query's reference
    EXPECT_EQ(view, hosted);
    EXPECT_EQ(wrapper->getView(), nullptr) << "the wrapper no longer holds the view";
    EXPECT_EQ(wrapper->getRefCount(), 1) << "released once";
    wrapper->release();
    EXPECT_EQ(hosted->getRefCount(), 2) << "the factory's answer and the test's";
    view->release();
    hosted->release();
}

TEST_F(PlugViewObsoleteTest, AHostBuiltOldEditorMakesAChildWindowInAForeignParent)
{
    constexpr uint64 foreign = 0x5A00002;
    display.addForeignHost(foreign, Platform::PixelRect{300, 200, 400, 300}, true);
    auto* hosted = new UView(Rect(0, 0, 80, 40));
    // No extra reference this time: the view belongs to the wrapper alone and may be touched only
    // while the wrapper lives.
    auto* wrapper = new UHostPlugViewObsolete(hosted);
    ViewRect size;
    EXPECT_EQ(wrapper->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 80) << "the hosted view's size before attaching";
    EXPECT_EQ(size.bottom, 40);
    ViewRect newSize{0, 0, 120, 60};
    // Before attaching, size, focus and detach are refused with 4, keys get kResultFalse, and idle
    // and wheel are accepted without effect on the answer.
    EXPECT_EQ(wrapper->onSize(&newSize), 4) << "not attached";
    EXPECT_EQ(wrapper->onFocus(true), 4);
    EXPECT_EQ(wrapper->detach(), 4);
    EXPECT_EQ(wrapper->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(wrapper->idle(), kResultOk);
    EXPECT_EQ(wrapper->onWheel(2.0f), kResultOk);

    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign)), kResultOk);
    ASSERT_NE(wrapper->getChildWindow(), nullptr);
    EXPECT_EQ(hosted->getParent(), wrapper->getChildWindow());
    // Compared with the full mask, since a plain non-zero test would pass with just one edge
    // attached.
    EXPECT_EQ(hosted->getAttachment() & UView::kAttachAll, UView::kAttachAll);
    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign)), 4) << "twice";
    EXPECT_EQ(wrapper->onSize(&newSize), kResultOk);
    // 120 by 60 differs from the 80 by 40 reported earlier, so the answer shows which source was
    // measured.
    EXPECT_EQ(wrapper->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 120) << "measured on the child window once attached";
    EXPECT_EQ(size.bottom, 60);
    EXPECT_EQ(wrapper->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(wrapper->onFocus(true), kResultOk);

    // The frame it is given is held once and let go when replaced.
    UPlugViewObsolete* someFrame = new UPlugViewObsolete(Rect(0, 0, 10, 10), nullptr, nullptr);
    EXPECT_EQ(wrapper->setPlugFrame(someFrame), kResultOk);
    EXPECT_EQ(someFrame->getRefCount(), 2);
    EXPECT_EQ(wrapper->setPlugFrame(nullptr), kResultOk);
    EXPECT_EQ(someFrame->getRefCount(), 1);
    someFrame->release();

    // Detaching unhooks the view but keeps it, so the same wrapper can be attached a second time
    // below.
    EXPECT_EQ(wrapper->detach(), kResultOk);
    EXPECT_EQ(hosted->getParent(), nullptr);
    // Released while attached: the child window goes with it.
    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign)), kResultOk);
    wrapper->release();
    UDesktop::closeAll();
    for (Platform::WindowId id : display.getWindowsIn(foreign))
        EXPECT_FALSE(display.isShown(id)) << "no window of ours left showing in the parent";
}

namespace
{

class OldEditorDevice : public QebCtrlEffect
{
public:
    explicit OldEditorDevice(OldEditorRecorder& editor) : QebCtrlEffect(kEffect, "old"), editor(editor)
    {
        setTitle(u"Old Verb");
    }
    // Adds a reference for the caller on each call, as the recorder itself keeps one throughout.
    FUnknown* createPluginView() override
    {
        editor.addRef();
        return static_cast<IPlugView2Obsolete*>(&editor);
    }
    OldEditorRecorder& editor;
};

} // namespace

TEST_F(PlugViewObsoleteTest, AnOldEditorOpensInTheOldFrame)
{
    // Comes before openEditor so that the record opened there gets a window that find can return.
    QebPlugEditorWindow::install();
    {
        OldEditorDevice device(editor);
        QebEditorWindow* record = device.openEditor(u"", 1, 4, true);
        ASSERT_NE(record, nullptr);
        QebPlugEditorWindow* shown = QebPlugEditorWindow::find(record);
        ASSERT_NE(shown, nullptr);
        auto* frame = dynamic_cast<UPlugViewObsolete*>(shown->getEditorView());
        ASSERT_NE(frame, nullptr);
        // The window takes its size from the editor's rectangle: 110 - 10 wide and 60 - 10 high.
        EXPECT_EQ(shown->getFrameRect().getWidth(), 100);
        EXPECT_EQ(shown->getFrameRect().getHeight(), 50);
        EXPECT_TRUE(UController::instance().isIdleClient(frame));
        shown->close();
        UDesktop::closeAll();
    }
    // Checked after the device is gone, so a second detach from closing the window, closeAll or
    // the device's destruction would show up here.
    EXPECT_EQ(count("detach"), 1);
}

#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugincontroller.h"

namespace
{

// A plug-in object that only provides an old editor view by name.
class OldViewProvider : public IPlugViewProvider
{
public:
    explicit OldViewProvider(OldEditorRecorder& editor) : editor(editor) {}
    // Hands out no reference, which matches addRef and release below: they keep no count because
    // the provider lives on the test's stack.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPlugViewProvider::iid.toTUID()))
        {
            *obj = static_cast<IPlugViewProvider*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // 90 by 40 differs from the recorder's own 100 by 50, so the test can tell which of the two
    // sizes the frame was given.
    tresult getViewSize(const char8*, ViewRect* size) override
    {
        *size = ViewRect{0, 0, 90, 40};
        return kResultOk;
    }
    tresult createView(const char8*, ViewRect*, FUnknown** view) override
    {
        editor.addRef();
        *view = static_cast<IPlugView2Obsolete*>(&editor);
        return kResultOk;
    }
    OldEditorRecorder& editor;
};

} // namespace

// The start-up hands the plug-in controller the editor frames: a provided
// old editor view comes back in a real old frame.
TEST_F(PlugViewObsoleteTest, ThePlugInControllerFramesProvidedViewsWithTheInstalledFrames)
{
    QebPlugEditorWindow::install();
    OldViewProvider provider(editor);
    UView* view = UPluginController::createPlugView(&provider, "editor", nullptr);
    ASSERT_NE(view, nullptr);
    // The returned view is a container around the frame; the count is asserted first so that
    // getSubView(0) has something to return.
    ASSERT_EQ(view->countSubViews(), 1);
    auto* frame = dynamic_cast<UPlugViewObsolete*>(view->getSubView(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getPlugView(), static_cast<IPlugViewObsolete*>(&editor));
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 90, 40));
    // Releasing the container takes the frame with it, which drops the reference added in
    // createView and brings the editor from 2 back to 1.
    view->release();
    EXPECT_EQ(editor.references, 1) << "the frame let the editor go";
}
