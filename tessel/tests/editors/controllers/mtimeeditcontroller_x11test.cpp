// An event editor window on a real X server: a time edit controller with one
// edit unit controller over an event viewer. Return, pressed in the window,
// runs the editor's "Open/Close Editor" key command, and the window closes.

#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessenger.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "gui/application/gapplication.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/viewer/viewertesting.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace ViewerTesting;

namespace
{

XvfbServer& editorX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

bool insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The unit's work area is the test viewer, embedded like an editor's lane.
class ViewerUnit : public MEditUnitController
{
public:
    explicit ViewerUnit(MEditContext* context) : MEditUnitController(context) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        viewer = new TestViewer(URect(0, 0, local.getWidth(), 200));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    TestViewer* viewer = nullptr;
};

class X11TimeEditControllerTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = editorX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The application hands keys no view takes to the key commands.
        application = new GApplication(GApplication::kNoPlatform, u"Quivra");
        MTimeEditController::registerEditorSettings();

        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->start = 0.0;
        part->length = 100.0;
        part->methods = &methods;
        insertInto(top, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        partContext = new MEditContext(*rootContext, part);
        insertInto(content, new NoteEvent(10.0, 10.0, 5));

        editor = new MTimeEditController;
        unit = new ViewerUnit(partContext);
        editor->addUnit(unit);
    }
    void TearDown() override
    {
        UController::instance().setMouseButtons(0);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(nullptr, nullptr);
        if (editor) editor->releaseRef();
        delete application;
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        if (partContext) partContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // The editor's window on the desktop, shown, drawn and given the focus.
    UWindow* openWindow()
    {
        UWindow* window = editor->createWindow(URect(200, 150, 815, 400), 1);
        if (!window) return nullptr;
        UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
        FMessage open("Before Open");
        editor->notify(open);
        window->show();
        window->activate();
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        const bool shown = pumpUntil(
            [&]
            {
                return QuivraTesting::isViewable(editorX11Server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
        return window;
    }
    bool pumpUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(editorX11Server().getDisplayName(), "xdotool " + arguments);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    GApplication* application = nullptr;
    TransportDevice* previousDevice = nullptr;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    ViewPart* part = nullptr;
    ViewEditMethods methods;
    MEditContext* rootContext = nullptr;
    MEditContext* partContext = nullptr;
    MTimeEditController* editor = nullptr;
    ViewerUnit* unit = nullptr;
};

} // namespace

TEST_F(X11TimeEditControllerTest, ReturnClosesTheEditorWindow)
{
    UWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(unit->viewer, nullptr) << "the unit's viewer is in the window";
    ASSERT_EQ(editor->getWindow(), window);
    // Not the window's own close keys: the key command closes it.
    ASSERT_EQ(window->getStyle() & int32(UWindow::kKeysClose), 0);
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    window->retain();
    ASSERT_EQ(xdotool("key Return"), 0);
    EXPECT_TRUE(pumpUntil([&] { return window->isDisposed(); })) << "the window is still open after Return";
    // Gone from the server too.
    EXPECT_TRUE(
        pumpUntil([&] { return !QuivraTesting::isViewable(editorX11Server().getDisplayName(), native); }));
    window->releaseRef();
}
