// Plug-in editor frames on the headless display: sizes, resize requests,
// keys, wheel, focus, embedding and the host-built editor wrapper.
#include "audio/plugins/editor/uplugview.h"

#include "audio/plugins/editor/uhostplugview.h"
#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uchildwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// An editor that records every call and answers as the test sets.
class PlugEditorRecorder : public Qeb::IPlugView
{
public:
    // Both ids are answered by the same base, so a single cast serves them. The reference added
    // here belongs to the caller.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, Qeb::IPlugView::iid.toTUID()) || iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Qeb::IPlugView*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // A bare counter that never deletes: the recorder is a fixture member, and tests read the
    // count after a frame is gone to see that its reference came back.
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }
    tresult supportsPlatformType(const char8* type) override
    {
        calls.push_back(std::string("supports ") + type);
        return acceptType ? kResultOk : kResultFalse;
    }
    tresult attachTo(void* parent, const char8* type) override
    {
        // The parent arrives as a pointer but carries a window id, so it is kept as a number that
        // can be compared with the frame's embed host.
        this->parent = reinterpret_cast<uintptr_t>(parent);
        calls.push_back(std::string("attachTo ") + type);
        return kResultOk;
    }
    tresult detach() override
    {
        calls.push_back("detach");
        return kResultOk;
    }
    tresult onWheel(float distance) override
    {
        wheel = distance;
        calls.push_back("onWheel");
        return answer;
    }
    tresult onKeyDown(int32 character, int32 keyCode, int32 modifiers) override
    {
        // Keys are stored with their three values in lists of their own, so they add nothing to
        // the order shown by calls.
        keys.push_back({character, keyCode, modifiers});
        return answer;
    }
    tresult onKeyUp(int32 character, int32 keyCode, int32 modifiers) override
    {
        keysUp.push_back({character, keyCode, modifiers});
        return answer;
    }
    tresult getSize(ViewRect* rect) override
    {
        *rect = size;
        return kResultOk;
    }
    tresult onSize(ViewRect* rect) override
    {
        sized.push_back(*rect);
        return kResultOk;
    }
    tresult onFocus(TBool state) override
    {
        calls.push_back(state ? "focus in" : "focus out");
        return kResultOk;
    }
    tresult setPlugFrame(IPlugFrame* newFrame) override
    {
        // Kept as a bare pointer without a reference. The null that arrives on removal is recorded
        // under a different text, so a test can tell giving a frame from taking it away.
        frame = newFrame;
        calls.push_back(newFrame ? "setPlugFrame" : "setPlugFrame null");
        return kResultOk;
    }
    tresult canResize() override { return kResultOk; }
    tresult constrainSize(ViewRect*) override { return kResultOk; }

    struct Key
    {
        int32 character, keyCode, modifiers;
    };
    int references = 1;
    bool acceptType = true;
    // One answer for wheel, key-down and key-up; kResultFalse makes the frame report the event as
    // unhandled.
    tresult answer = kResultOk;
    // Deliberately away from the origin: a frame made for it must be 100 x 50 at (0, 0), which
    // shows that only the extent is taken over.
    ViewRect size{10, 10, 110, 60};
    uintptr_t parent = 0;
    float wheel = 0;
    IPlugFrame* frame = nullptr;
    std::vector<std::string> calls;
    std::vector<Key> keys, keysUp;
    std::vector<ViewRect> sized;
};

// Asks for a resize from inside the window's layout.
class PlugEditorReentrantView : public UView
{
public:
    // Attached on its sides, the view is resized along with the window, so its onSize runs while
    // the outer resize request is still being carried out.
    explicit PlugEditorReentrantView(const Rect& r) : UView(r) { setAttachment(kAttachAll); }
    bool onSize(const Rect& old) override
    {
        // Both pointers stay null until the test has placed the view, so layout during the setup
        // makes no request.
        if (frame && editor)
        {
            // A size of 10 x 10 differs from what the test asks for, so a nested request that got
            // through would be visible in the frame.
            ViewRect other{0, 0, 10, 10};
            answers.push_back(frame->requestResize(editor, &other));
        }
        // The base class still handles the size change, so the nested request does not disturb the
        // normal layout.
        return UView::onSize(old);
    }
    // Both pointers are borrowed; the test keeps frame and editor alive while the view can be laid
    // out.
    UPlugView* frame = nullptr;
    Qeb::IPlugView* editor = nullptr;
    std::vector<tresult> answers;
};

class PlugViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // A fixed work area keeps window placement from depending on a desktop set by something
        // else.
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        window = new UWindow(Rect(100, 100, 400, 300), u"editor");
        window->show();
    }
    void TearDown() override
    {
        // The controller outlives the fixture, so it must drop a focus view before the window that
        // contains it is released. The display goes last, as closing windows still uses it.
        UController::instance().setFocusView(nullptr);
        if (window) window->release();
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
    }
    UPlugView* makeFrame()
    {
        editor.addRef(); // the reference the factory takes over
        // createFrame returns a plain UView because a host-built editor comes back as its own
        // view. The cast gives null for such a view, and a refused editor gives null as well.
        UView* view = UPlugView::createFrame(&editor);
        return view ? dynamic_cast<UPlugView*>(view) : nullptr;
    }
    void pump()
    {
        // Runs until the queue is empty, so events that dispatching itself adds are handled too.
        Platform::DisplayEvent event;
        while (display.nextEvent(event))
            UWindow::dispatchEvent(event);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    PlugEditorRecorder editor;
};

} // namespace

TEST_F(PlugViewTest, TheFrameTakesTheEditorsSizeAtTheOrigin)
{
    UPlugView* frame = makeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(editor.calls.front(), "supports X11Window");
    // The editor's (10, 10) to (110, 60) becomes a frame of 100 x 50 at the origin.
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 100, 50));
    EXPECT_TRUE(frame->wantsFocus());
    EXPECT_EQ(editor.references, 2) << "the frame holds one reference";
    frame->release();
    EXPECT_EQ(editor.references, 1);

    editor.acceptType = false;
    // The factory takes over a reference on refusal too. The count goes from 1 to 2 here and must
    // be back at 1 after the call, or a refused editor would leak.
    editor.addRef();
    EXPECT_EQ(UPlugView::createFrame(&editor), nullptr) << "an editor refusing the type gets no frame";
    EXPECT_EQ(editor.references, 1) << "and is released";
}

TEST_F(PlugViewTest, AttachingEmbedsTheEditorInAHostAtTheFramesPlace)
{
    UPlugView* frame = makeFrame();
    frame->setFrameRect(Rect(20, 30, 120, 80), false);
    // Creating the frame has already recorded the type query, so the list is cleared to show the
    // attach sequence alone.
    editor.calls.clear();
    window->addView(frame);
    // The frame first, then the window's focus, then the parent.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"setPlugFrame", "focus in", "attachTo X11Window"}));
    EXPECT_EQ(editor.frame, static_cast<IPlugFrame*>(frame));
    ASSERT_NE(frame->getEmbedHost(), 0u);
    EXPECT_EQ(editor.parent, frame->getEmbedHost()) << "the editor's parent is the host window";
    // PixelRect holds position and extent, not four edges: the frame (20, 30) to (120, 80) is a
    // host at (20, 30) of 100 x 50.
    EXPECT_EQ(display.getEmbedHostFrame(frame->getEmbedHost()), (Platform::PixelRect{20, 30, 100, 50}));
    EXPECT_EQ(UController::instance().getFocusView(), frame) << "the first focus view of the window";
    EXPECT_EQ(frame->getPlatformView(), 0u) << "no window of the editor yet";

    // Moving the frame moves the host.
    frame->setFrameRect(Rect(40, 30, 140, 80), false);
    EXPECT_EQ(display.getEmbedHostFrame(frame->getEmbedHost()).x, 40);
    ASSERT_FALSE(editor.sized.empty());
    // The frame moved by 20 without changing its extent, and the editor is told its size as 100 x
    // 50; where it stands is the host's concern.
    EXPECT_EQ(editor.sized.back().right, 100);
    EXPECT_EQ(editor.sized.back().bottom, 50);

    // Removal: detach, then the frame taken away; the host goes.
    const uint64 host = frame->getEmbedHost();
    editor.calls.clear();
    window->removeView(frame);
    ASSERT_EQ(editor.calls.size(), 2u);
    EXPECT_EQ(editor.calls[0], "detach");
    EXPECT_EQ(editor.calls[1], "setPlugFrame null");
    EXPECT_EQ(frame->getEmbedHost(), 0u);
    EXPECT_EQ(display.countEmbedHosts(), 0u);
    EXPECT_FALSE(display.addEmbeddedClient(host, 5));

    // And again.
    editor.calls.clear();
    // Removal left the frame reusable: the same object goes back into the window, gets a new host
    // and attaches the editor again.
    window->addView(frame);
    EXPECT_EQ(editor.calls.back(), "attachTo X11Window");
    EXPECT_NE(frame->getEmbedHost(), 0u);
}

TEST_F(PlugViewTest, ResizeRequestsMoveTheWindowsEdgesByTheGrowth)
{
    UPlugView* frame = makeFrame();
    frame->setFrameRect(Rect(10, 10, 110, 60), false);
    window->addView(frame);
    const URect before = window->getFrameRect();

    // The frame already has this size, so the request succeeds without moving anything.
    ViewRect same{0, 0, 100, 50};
    EXPECT_EQ(frame->requestResize(&editor, &same), kResultOk);
    EXPECT_EQ(frame->getFrameRect(), URect(10, 10, 110, 60));
    EXPECT_EQ(window->getFrameRect(), before);

    // Only the extent of 140 x 30 counts, not the position (5, 5). From its corner (10, 10) the
    // frame now reaches (150, 40), and the window's right and bottom edges move by the same +40
    // and -20.
    ViewRect wider{5, 5, 145, 35}; // 40 wider, 20 shorter
    EXPECT_EQ(frame->requestResize(&editor, &wider), kResultOk);
    EXPECT_EQ(frame->getFrameRect(), URect(10, 10, 150, 40)) << "left and top stay";
    EXPECT_EQ(window->getFrameRect(), URect(before.left, before.top, before.right + 40, before.bottom - 20));
    EXPECT_EQ(display.getEmbedHostFrame(frame->getEmbedHost()), (Platform::PixelRect{10, 10, 140, 30}));

    // A request is accepted only from the editor the frame holds, so the same rectangle from
    // another one is refused. A null rectangle is refused as well, and neither changes the frame
    // or the window.
    PlugEditorRecorder stranger;
    const URect now = frame->getFrameRect();
    EXPECT_EQ(frame->requestResize(&stranger, &same), kResultFalse);
    EXPECT_EQ(frame->requestResize(&editor, nullptr), kResultFalse);
    EXPECT_EQ(frame->getFrameRect(), now);
    EXPECT_EQ(window->getFrameRect(), URect(before.left, before.top, before.right + 40, before.bottom - 20));
}

TEST_F(PlugViewTest, ARequestDuringARunningResizeIsRefused)
{
    UPlugView* frame = makeFrame();
    window->addView(frame);
    // This view fills the lower part of the window. When the outer request makes the frame 30
    // taller the window grows with it, this view is laid out, and its own request arrives in the
    // middle of the first.
    auto* other = new PlugEditorReentrantView(Rect(0, 60, 300, 200));
    window->addView(other);
    // Set after both views are in the window, so the first recorded answer comes from the resize
    // below.
    other->frame = frame;
    other->editor = &editor;
    ViewRect taller{0, 0, 100, 80};
    EXPECT_EQ(frame->requestResize(&editor, &taller), kResultOk);
    ASSERT_FALSE(other->answers.empty()) << "the window's layout ran during the resize";
    EXPECT_EQ(other->answers.front(), kResultFalse);
    // Had the inner request been accepted, the frame would be 10 x 10 instead of 100 x 80.
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 100, 80)) << "the inner request changed nothing";
}

TEST_F(PlugViewTest, WheelKeysAndFocusReachTheEditor)
{
    UPlugView* frame = makeFrame();
    window->addView(frame);
    FMessage wheel("Wheel");
    // The message carries a whole number, and the editor receives it as a float.
    wheel.setInt("Distance", 3);
    EXPECT_TRUE(frame->notify(wheel));
    EXPECT_FLOAT_EQ(editor.wheel, 3.0f);
    editor.answer = kResultFalse;
    EXPECT_FALSE(frame->notify(wheel)) << "an editor answering 1 leaves it unhandled";
    FMessage other("Idle");
    EXPECT_FALSE(frame->notify(other));

    editor.answer = kResultOk;
    EXPECT_TRUE(frame->onKeyDown(UKeyCode(u'\u00e9', 0, UKeyCode::kShift)));
    EXPECT_TRUE(frame->onKeyUp(UKeyCode(0, UKeyCode::kReturn, UKeyCode::kCommand)));
    ASSERT_EQ(editor.keys.size(), 1u);
    EXPECT_EQ(editor.keys[0].character, 0xE9);
    EXPECT_EQ(editor.keys[0].keyCode, 0);
    EXPECT_EQ(editor.keys[0].modifiers, UKeyCode::kShift);
    ASSERT_EQ(editor.keysUp.size(), 1u);
    EXPECT_EQ(editor.keysUp[0].keyCode, UKeyCode::kReturn);
    EXPECT_EQ(editor.keysUp[0].modifiers, UKeyCode::kCommand);
    editor.answer = kResultFalse;
    EXPECT_FALSE(frame->onKeyDown(UKeyCode(u'a', 0, 0)));

    // Adding the frame to the window gave it the focus and recorded a call, so the list starts
    // empty here.
    editor.calls.clear();
    frame->onFocusIn();
    frame->onFocusOut();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"focus in", "focus out"}));
}

TEST_F(PlugViewTest, TheEditorTakingTheFocusInItsWindowFocusesTheFrame)
{
    // Another view takes the focus first; otherwise the frame would have it from being added, and
    // the change could not be seen.
    auto* holder = new UView(Rect(0, 100, 50, 120));
    holder->setWantsFocus(true);
    window->addView(holder);
    UPlugView* frame = makeFrame();
    window->addView(frame);
    window->setFocus(holder);
    ASSERT_EQ(UController::instance().getFocusView(), holder);
    ASSERT_TRUE(display.addEmbeddedClient(frame->getEmbedHost(), 0x4400001));
    EXPECT_EQ(frame->getPlatformView(), 0x4400001u);
    editor.calls.clear();
    // This only queues the event on the display. The frame gets the focus once pump has dispatched
    // it.
    ASSERT_TRUE(display.focusEmbeddedClient(frame->getEmbedHost()));
    pump();
    EXPECT_EQ(UController::instance().getFocusView(), frame);
    // Exactly one call: focusing the frame in answer to its editor must not tell the editor twice.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"focus in"}));
}

TEST_F(PlugViewTest, AHostBuiltEditorComesBackAsItsOwnView)
{
    auto* hosted = new UView(Rect(0, 0, 80, 40));
    // The view now counts 2, the first reference going to the wrapper and this one staying with
    // the test. The wrapper is treated the same way, with its first reference meant for
    // createFrame.
    hosted->addRef(); // the test's own
    auto* wrapper = new UHostPlugView(hosted);
    wrapper->addRef(); // the test's own
    ViewRect size;
    EXPECT_EQ(wrapper->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 80);
    EXPECT_EQ(size.bottom, 40);
    ViewRect newSize{0, 0, 10, 10};
    // Resizing, focus and detaching need a parent window, so they answer 4 before an attach. The
    // size can be asked for at any time, as it comes from the hosted view.
    EXPECT_EQ(wrapper->onSize(&newSize), 4) << "not attached";
    EXPECT_EQ(wrapper->onFocus(true), 4);
    EXPECT_EQ(wrapper->detach(), 4);

    // The factory recognises the host's own wrapper and takes the view out of it, so no frame or
    // embedding is put around it. The wrapper drops from 2 references to 1, while the view keeps 2
    // because the wrapper's share passes to the caller.
    UView* view = UPlugView::createFrame(static_cast<Qeb::IPlugView*>(wrapper));
    EXPECT_EQ(view, hosted);
    EXPECT_EQ(wrapper->getHostedView(), nullptr) << "the wrapper no longer holds the view";
    EXPECT_EQ(wrapper->getRefCount(), 1) << "released once";
    wrapper->release();
    EXPECT_EQ(hosted->getRefCount(), 2) << "the factory's answer and the test's";
    view->release();
    hosted->release();
}

TEST_F(PlugViewTest, AHostBuiltEditorMakesAChildWindowInAForeignParent)
{
    constexpr uint64 foreign = 0x5A00001;
    // Registers the id with the display as a window of another program, so the wrapper has a
    // parent to put its child window in.
    display.addForeignHost(foreign, Platform::PixelRect{300, 200, 400, 300}, true);
    auto* hosted = new UView(Rect(0, 0, 80, 40));
    auto* wrapper = new UHostPlugView(hosted);
    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign), kPlatformTypeX11Window), kResultOk);
    ASSERT_NE(wrapper->getChildWindow(), nullptr);
    EXPECT_EQ(hosted->getParent(), wrapper->getChildWindow());
    EXPECT_EQ(display.getWindowsIn(foreign).size(), 1u);
    // One wrapper has one child window, so a second attach is refused until detach has run.
    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign), kPlatformTypeX11Window), 4) << "twice";
    ViewRect newSize{0, 0, 120, 60};
    EXPECT_EQ(wrapper->onSize(&newSize), kResultOk);
    EXPECT_EQ(wrapper->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(wrapper->detach(), kResultOk);
    EXPECT_EQ(wrapper->getChildWindow(), nullptr);
    // Detaching destroys the child window but not the view in it. The wrapper still holds the
    // view, now without a parent, and can attach it again.
    EXPECT_EQ(wrapper->getHostedView(), hosted);
    EXPECT_EQ(hosted->getParent(), nullptr);

    // Released while attached: the child window goes with it.
    EXPECT_EQ(wrapper->attachTo(reinterpret_cast<void*>(foreign), kPlatformTypeX11Window), kResultOk);
    wrapper->release();
    UDesktop::closeAll();
    // The display may still list ids in the parent, so the test asks whether they are shown and
    // not whether the list is empty.
    for (Platform::WindowId id : display.getWindowsIn(foreign))
        EXPECT_FALSE(display.isShown(id)) << "no window of ours left showing in the parent";
}

#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "model/devices/plugins/qebctrleffect.h"

namespace
{

// A hosted plug-in device whose own view is the recording editor.
class PlugEditorDevice : public QebCtrlEffect
{
public:
    explicit PlugEditorDevice(PlugEditorRecorder& editor) : QebCtrlEffect(kEffect, "plug"), editor(editor)
    {
        setTitle(u"Verb");
    }
    FUnknown* createPluginView() override
    {
        // The caller receives a reference of its own, so one is added for each view handed out and
        // the recorder's count stays balanced.
        editor.addRef();
        return static_cast<Qeb::IPlugView*>(&editor);
    }
    PlugEditorRecorder& editor;
};

} // namespace

TEST_F(PlugViewTest, OpeningADevicesEditorShowsItInAWindowOfItsOwn)
{
    // Has to come before openEditor: the installed class is what puts a window around a device's
    // editor record.
    QebPlugEditorWindow::install();
    {
        // The device lives in an inner scope so that it is gone, along with whatever it held of
        // the editor, before the detach calls are counted.
        PlugEditorDevice device(editor);
        QebEditorWindow* record = device.openEditor(u"", 1, 4, true);
        ASSERT_NE(record, nullptr);
        QebPlugEditorWindow* shown = QebPlugEditorWindow::find(record);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        auto* frame = dynamic_cast<UPlugView*>(shown->getEditorView());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getWindow(), shown);
        // The window takes the editor's extent of 100 x 50, not a size of its own.
        EXPECT_EQ(shown->getFrameRect().getWidth(), 100);
        EXPECT_EQ(shown->getFrameRect().getHeight(), 50);
        EXPECT_NE(frame->getEmbedHost(), 0u) << "the editor is embedded";
        EXPECT_EQ(editor.parent, frame->getEmbedHost());

        // Closing the window closes the device's editor.
        shown->close();
        EXPECT_EQ(device.getEditorWindow(), nullptr);
        EXPECT_EQ(QebPlugEditorWindow::find(record), nullptr);

        // Closing the device's editor closes the window.
        record = device.openEditor(u"", 1, 4, true);
        ASSERT_NE(record, nullptr);
        shown = QebPlugEditorWindow::find(record);
        ASSERT_NE(shown, nullptr);
        // An extra hold on the window, so its disposed state can still be read after closeEditor
        // has let it go.
        shown->retain();
        device.closeEditor();
        EXPECT_TRUE(shown->isDisposed());
        EXPECT_EQ(QebPlugEditorWindow::find(record), nullptr);
        shown->release();
        UDesktop::closeAll();
    }
    // One detach for each of the two openings, whichever side did the closing; a third would mean
    // that a closing path ran twice.
    EXPECT_EQ(std::count(editor.calls.begin(), editor.calls.end(), "detach"), 2);
}

#include "gui/pluginhost/uhostplugview.h"

// A plug-in GUI description hands out the editor host's view once the
// editor windows are installed: the plug-in asks it for the editor
// interface and embeds it like any editor.
TEST_F(PlugViewTest, TheToolkitsPlugViewMakerGivesTheHostsEditorView)
{
    QebPlugEditorWindow::install();
    auto* hosted = new UView(Rect(0, 0, 60, 30));
    Veltraxon::IPlugView* made = makeHostPlugView(hosted);
    ASSERT_NE(made, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(made->queryInterface(Qeb::IPlugView::iid.toTUID(), &obj), kResultOk);
    auto* editorView = static_cast<Qeb::IPlugView*>(obj);
    ViewRect size;
    EXPECT_EQ(editorView->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 60);
    EXPECT_EQ(size.bottom, 30);
    // The pointer is known to be the host's own wrapper, so it can be cast down to reach the view
    // inside.
    auto* wrapper = static_cast<UHostPlugView*>(editorView);
    EXPECT_EQ(wrapper->getHostedView(), hosted);
    editorView->release();
    // The query's reference was given back just before, so this release must reach 0. Any other
    // value would mean that someone still holds the wrapper.
    EXPECT_EQ(made->release(), 0u);
}

#include "audio/plugins/host/qebhostcontext.h"
#include "base/components/fmodule.h"
#include "gui/plugins/uplugincontext.h"

// What a loaded plug-in asks the global context: the host-application
// interfaces come from the plug-in context, plug-in hosting's own from its
// context in front of it.
TEST(PlugInContextThroughHosting, BothContextsAnswerThroughTheGlobalOne)
{
    // Installing puts the hosting context in front and remembers the one that was global before,
    // which must be the plug-in context for the next checks to hold.
    QebHostContext::instance().install();
    FUnknown* global = FModule::getHostContext();
    ASSERT_EQ(global, static_cast<FUnknown*>(&QebHostContext::instance()));
    // The plug-in context has more than one FUnknown base, and each has its own address. The
    // double cast follows the base under which it was registered, otherwise the pointers would
    // differ for the same object.
    EXPECT_EQ(QebHostContext::instance().getPrevious(),
              static_cast<FUnknown*>(static_cast<IHostApplicationObsolete*>(&UPluginContext::instance())));
    void* obj = nullptr;
    // The front context does not offer this interface itself, so the answer has to come from the
    // previous one. The IHostApplication query below is answered by the front context.
    ASSERT_EQ(global->queryInterface(IHostApplicationW::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IHostApplicationW*>(&UPluginContext::instance()));
    obj = nullptr;
    ASSERT_EQ(global->queryInterface(IHostApplication::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IHostApplication*>(&QebHostContext::instance()));
}

#include "audio/plugins/editor/qebfxeditorfactory.h"
#include "base/archive/fattributes.h"
#include "base/strings/fstring.h"
#include "base/trees/fnode.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/studio/pstudio.h"

// A plug-in editor in a workspace: stored as its device's path and window
// state, and opened again from them once the editor has closed (a project
// reopened, a workspace switched back), at the place it had.
TEST_F(PlugViewTest, EditorWindowsGoIntoLayoutsByTheirDevicesPathAndComeBackOpen)
{
    QebPlugEditorWindow::install();
    QEBFXEditorFactory::install();
    QEBFXEditorFactory* factory = QEBFXEditorFactory::instance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(UWindowManager::instance()->findFactory("QEBFXEditor"), factory);

    auto* studio = new PStudio;
    auto* device = new PlugEditorDevice(editor);
    ASSERT_TRUE(studio->addDevice(device, 0));
    QebEditorWindow* record = device->openEditor(u"", 1, 4, true);
    ASSERT_NE(record, nullptr);
    QebPlugEditorWindow* shown = QebPlugEditorWindow::find(record);
    ASSERT_NE(shown, nullptr);
    // A place that the window would not take by itself, so finding it again after the restore
    // shows that it came from the stored state.
    shown->moveTo(310, 205);

    // Only the editor windows are the factory's.
    EXPECT_EQ(UWindowManager::instance()->findFactoryForWindow(shown), factory);
    EXPECT_FALSE(factory->ownsWindow(window));
    // An empty attribute set shows that refusing a foreign window also leaves nothing written
    // behind.
    FAttributes plain;
    EXPECT_FALSE(factory->storeWindow(window, &plain, nullptr));
    EXPECT_FALSE(plain.hasAttribute("PlugId"));

    UWindowState state(factory->getID());
    ASSERT_TRUE(state.capture(factory, shown, nullptr));
    ASSERT_NE(state.getState(), nullptr);
    FAttributes& stored = *state.getState();
    EXPECT_EQ(std::string(state.getFactoryID().text8()), "QEBFXEditor");
    String path;
    ASSERT_TRUE(stored.getString("PlugId", path));
    String expected;
    // The expected path is asked of the device itself, so the test does not depend on how paths
    // are spelled.
    device->getPath(expected);
    EXPECT_EQ(std::string(path.text8()), std::string(expected.text8()));
    int32 userState = 0;
    EXPECT_TRUE(stored.getInt("userState", userState));
    EXPECT_EQ(userState, 1);

    // Restored after the editor closed: the device's editor opens again, in
    // the stored place, and is shown.
    device->closeEditor();
    ASSERT_EQ(device->getEditorWindow(), nullptr);
    UWindow* back = state.openWindow(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(QEBFXEditorFactory::deviceOf(back), device);
    ASSERT_NE(device->getEditorWindow(), nullptr);
    EXPECT_EQ(QebPlugEditorWindow::find(device->getEditorWindow()), back);
    EXPECT_EQ(device->getEditValue().getValue(), 1);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->getFrameRect().left, 310);
    EXPECT_EQ(back->getFrameRect().top, 205);
    // Restored while open: the same window, no second editor.
    EXPECT_EQ(state.openWindow(nullptr), back);
    const auto attached = std::count_if(editor.calls.begin(), editor.calls.end(),
                                        [](const std::string& call) { return call.rfind("attachTo", 0) == 0; });
    // Every editor closed so far gave a detach and one is open: two attaches against one detach. A
    // second editor made by the repeated restore would upset this.
    EXPECT_EQ(attached, std::count(editor.calls.begin(), editor.calls.end(), "detach") + 1);

    // The binary form of the path, when a layout carries one, wins over the text.
    device->closeEditor();
    FNodeID id;
    // The id is a sequence of names, each led by a marker: first the studio, then the device's
    // path inside it.
    ASSERT_TRUE(id.writeInt32(FNodeID::kMarker));
    ASSERT_TRUE(FString::writeString(id, Veltraxon::ConstString("Studio")));
    ASSERT_TRUE(id.writeInt32(FNodeID::kMarker));
    ASSERT_TRUE(FString::writeString(id, Veltraxon::ConstString(expected.text8())));
    FAttributes byId;
    // The text names a device that does not exist, so a window can come back only if the binary id
    // was used.
    byId.setWideString("PlugId", u"gone");
    byId.setBinary("plugNodeID", id.getData(), static_cast<uint32>(id.getSize()));
    UWindow* fromId = factory->openWindow(&byId, nullptr);
    ASSERT_NE(fromId, nullptr);
    EXPECT_EQ(QEBFXEditorFactory::deviceOf(fromId), device);

    // A device that is gone (or a path to something that is no plug-in
    // device) restores no window.
    device->closeEditor();
    for (const char16* missing : {u"gone", u""})
    {
        FAttributes lost;
        // Without a binary id the text path decides alone, and neither of these leads to a plug-in
        // device. Null attributes are tolerated below in the same way and also give no window.
        lost.setWideString("PlugId", missing);
        EXPECT_EQ(factory->openWindow(&lost, nullptr), nullptr);
    }
    EXPECT_EQ(factory->openWindow(nullptr, nullptr), nullptr);
    EXPECT_EQ(device->getEditorWindow(), nullptr);

    // The devices are taken out while the studio still exists, then the studio is released. The
    // factory is removed after that, so the window manager does not carry it into other tests.
    studio->removeAllDevices();
    studio->releaseRef();
    QEBFXEditorFactory::remove();
    EXPECT_EQ(UWindowManager::instance()->findFactory("QEBFXEditor"), nullptr);
    UDesktop::closeAll();
}
