// An editor window opened through an editor constructor on a real X server
// with openbox: a second request for the same part raises that window (the
// window manager's _NET_ACTIVE_WINDOW names it, also after it was
// minimized) instead of opening another, and the window closes when its
// part leaves the project.

#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/viewer/viewertesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace ViewerTesting;

namespace
{

// The accessor is held just for the one insertion and released whatever the result, so the node is
// not kept open for writing.
bool openingInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The editor's one unit: the test viewer over the part.
bool openingCreateUnit(const CmContainer& contexts, CmContainer& out)
{
    out.add(new MEditUnitController(contexts));
    return true;
}

class X11EditorOpeningTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // A server of its own with openbox, so that the manager reaches no
    // other test's windows.
    static void SetUpTestSuite()
    {
        // A problem is stored as text instead of asserted here, and SetUp turns it into a failure
        // of the test that was to run. When the server does not start, the manager stays null,
        // which delete accepts.
        server = new XvfbServer;
        problem = server->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, server->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        // The window manager is a client of the server, so it ends first.
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs, so it meets members
        // that SetUp has not filled yet.
        ASSERT_TRUE(problem.empty()) << problem;
        // The transport device is global. The one found here is put back in TearDown.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        // A fixed work area keeps the placement of new windows independent of what the display
        // reports.
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        // Builds a small project: the track list under the root, one part in it, and the content
        // node as the part's own child. The contexts made below follow the same path from the root
        // to the part.
        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->length = 100.0;
        part->methods = &methods;
        openingInsert(top, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        // The part's context is created from the root's, so the editor sees the part as belonging
        // to this project.
        partContext = new MEditContext(*rootContext, part);
        constructor = new MTimeEditorConstructor("ViewPart", &openingCreateUnit, nullptr, "test");
        MEditorConstructor::registerConstructor(constructor);
    }
    void TearDown() override
    {
        // The order runs against SetUp. Windows close while the display is still open, queued
        // messages are cancelled before their receivers go, and the handler lets go of the event
        // loop before the loop and then the display are destroyed.
        MEditorConstructor::unregisterConstructor(constructor);
        UController::instance().setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        TransportDevice::setInstance(previousDevice);
        // The contexts are null when SetUp stopped early. The three nodes below come from member
        // initializers and therefore exist in any case.
        if (partContext) partContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // What an open command does with the constructor of the part: the open
    // editor when there is one, else new windows, shown.
    void requestEditor()
    {
        CmArray contexts;
        contexts.add(partContext);
        MEditorConstructor* found = MEditorConstructor::findConstructorFor(part);
        // A fatal assertion leaves just this helper, not the test that called it. The callers
        // therefore check the number of editors afterwards.
        ASSERT_EQ(found, constructor);
        if (found->openExisting(contexts)) return;
        CmArray windows;
        windows.ownership = 1;
        ASSERT_TRUE(found->openEditors(contexts, windows));
        for (int32 i = 0; i < windows.count(); ++i)
        {
            auto* window = static_cast<UWindow*>(windows.at(i));
            // The array releases its windows when this function returns. The extra reference is
            // the one the desktop takes over.
            window->retain();
            UDesktop::addWindow(window, UDesktop::kDocumentPlane);
            window->show();
        }
    }
    // The window manager's answers come late on a loaded machine.
    bool pumpUntil(const std::function<bool()>& done, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested before the clock, so one that already holds succeeds at once. A
        // timeout returns false and leaves the failure text to the caller.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // Display events alone are not enough: work queued as messages, such as the closing of
            // an editor, is carried out here.
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(), command, output);
    }
    // Gives the X server's number for the window, which can be compared with what xprop reports.
    unsigned long nativeOf(UWindow* window) { return display->getNativeWindow(window->getPlatformWindow()); }
    // The window the manager reports active; 0 when none or unreadable.
    unsigned long activeWindow()
    {
        std::string out;
        if (run("xprop -root _NET_ACTIVE_WINDOW", &out) != 0) return 0;
        // The tool prints the number after a '#', as in "window id # 0x1400003". The parser starts
        // behind that sign, skips the blank and accepts the 0x prefix in base 16. Text without the
        // sign gives 0.
        const size_t hash = out.find('#');
        return hash == std::string::npos ? 0 : std::strtoul(out.c_str() + hash + 1, nullptr, 16);
    }
    bool viewable(unsigned long native)
    {
        return QuivraTesting::isViewable(server->getDisplayName(), native);
    }
    // The editor windows on the desktop.
    int32 countEditors()
    {
        // Windows are told apart by their controller, so a plain document window on the desktop is
        // not counted.
        int32 n = 0;
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            if (CmObject* c = UDesktop::getWindow(i)->getController(); c && c->isA("MTimeEditController"))
                ++n;
        return n;
    }

    // Shared by the whole suite and static because the suite's set-up and tear-down functions are.
    // The display, loop and project below are made anew for a test.
    static XvfbServer* server;
    static QuivraTesting::DisplayProgram* manager;
    static std::string problem;

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    TransportDevice* previousDevice = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    // The part keeps a pointer to this member. The fixture's members outlive TearDown, so it is
    // still there when the nodes are released.
    ViewEditMethods methods;
    MEditContext* rootContext = nullptr;
    MEditContext* partContext = nullptr;
    MTimeEditorConstructor* constructor = nullptr;
};

XvfbServer* X11EditorOpeningTest::server = nullptr;
QuivraTesting::DisplayProgram* X11EditorOpeningTest::manager = nullptr;
std::string X11EditorOpeningTest::problem;

} // namespace

TEST_F(X11EditorOpeningTest, ASecondRequestRaisesTheOpenEditorAndDeletingThePartClosesIt)
{
    // Checked first because a missing tool would make activeWindow() return 0 each time, and the
    // waits below would run into their time limit without saying why.
    ASSERT_EQ(run("xprop -version"), 0) << "xprop (x11-utils: ./dev deps installs it)";
    requestEditor();
    ASSERT_EQ(countEditors(), 1);
    UWindow* editor = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
    ASSERT_NE(editor, nullptr);
    // Keeps the window object alive after it has closed, so that isDisposed() can still be asked
    // at the end.
    editor->retain();
    const unsigned long native = nativeOf(editor);
    ASSERT_TRUE(pumpUntil([&] { return viewable(native); })) << "the new editor is shown";

    // Another window comes to the front.
    auto* other = new UDocWindow(URect(100, 100, 500, 400), MTimeEditorConstructor::kWindowStyle, u"Other");
    UDesktop::addWindow(other, UDesktop::kDocumentPlane);
    other->show();
    const unsigned long otherNative = nativeOf(other);
    ASSERT_TRUE(pumpUntil([&] { return viewable(otherNative); }));
    // With -i the tool takes a window number instead of a title, and -a activates that window.
    // Going through the manager makes sure the editor has really lost the activation before the
    // second request.
    ASSERT_EQ(run("wmctrl -i -a " + std::to_string(otherNative)), 0);
    ASSERT_TRUE(pumpUntil([&] { return activeWindow() == otherNative; }));

    // The second request raises the same window, none is added.
    requestEditor();
    // The count is known as soon as the request returns, while the activation depends on the
    // manager's answer and has to be waited for.
    EXPECT_EQ(countEditors(), 1);
    EXPECT_TRUE(pumpUntil([&] { return activeWindow() == native; })) << "the manager activates the editor";

    // A minimized editor is brought back the same way.
    editor->collapse(true);
    // The request must not come before the manager has taken the window off the screen, or the
    // check for its return could pass on the old state.
    ASSERT_TRUE(pumpUntil([&] { return !viewable(native); }));
    requestEditor();
    EXPECT_EQ(countEditors(), 1);
    EXPECT_TRUE(pumpUntil([&] { return viewable(native) && activeWindow() == native; }));

    // The part leaves the project: the editor closes, on the server too.
    part->retain();
    MAccessor* accessor = top->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->remove(part));
    accessor->release();
    // The change marks are set by hand and stay on the nodes until the editor has closed, because
    // the editor reads them when the root's notice reaches it. They are cleared again below.
    top->setFlags(0x2);
    content->setFlags(0x8);
    root->changed(1);
    // The editor closes while messages are delivered, so the test has to keep pumping. The native
    // window disappears on the server at its own time and gets a wait of its own.
    EXPECT_TRUE(pumpUntil([&] { return editor->isDisposed(); })) << "the editor is still open";
    EXPECT_TRUE(pumpUntil([&] { return !viewable(native); }));
    EXPECT_EQ(countEditors(), 0);
    top->clearFlags(0x2);
    content->clearFlags(0x8);
    editor->releaseRef();
    part->releaseRef();
}
