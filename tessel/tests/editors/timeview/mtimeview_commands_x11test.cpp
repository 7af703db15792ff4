// The time views' keys on a real X server: an editor window (a time edit
// controller with one edit unit controller over an event viewer) showing a
// part from 0 to 100 s, a range selection 20..40 s. E and D move the range's
// sides to the editor's cursor, P sets the locators to the range, L locates
// the project to its start and Shift+G loops it.

#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessenger.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "gui/application/gapplication.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/viewer/viewertesting.h"
#include "testsupport/xvfb.h"
#include "transport/transport/tgtransport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using namespace ViewerTesting;

namespace
{

XvfbServer& timeViewKeysServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

bool timeViewKeysInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

class TimeViewKeysUnit : public MEditUnitController
{
public:
    explicit TimeViewKeysUnit(MEditContext* context) : MEditUnitController(context) {}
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

class X11TimeViewKeysTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = timeViewKeysServer();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The application hands keys no view takes to the key commands.
        application = new GApplication(GApplication::kNoPlatform, u"Quivra");
        MTimeView::registerCommands();

        root->setChildNode(top);
        top->setRoot(root);
        part = new ViewPart(content);
        part->start = 0.0;
        part->length = 100.0;
        part->methods = &methods;
        timeViewKeysInsert(top, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        partContext = new MEditContext(*rootContext, part);
        timeViewKeysInsert(content, new NoteEvent(25.0, 10.0, 5));

        editor = new MTimeEditController;
        unit = new TimeViewKeysUnit(partContext);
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
        native = display->getNativeWindow(window->getPlatformWindow());
        const bool shown = pumpUntil(
            [&]
            {
                return QuivraTesting::isViewable(timeViewKeysServer().getDisplayName(), native) &&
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
            UController::instance().idle();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(timeViewKeysServer().getDisplayName(), "xdotool " + arguments);
    }
    // The key into the focused window, then the events it brings.
    bool press(const std::string& key, const std::function<bool()>& done)
    {
        if (xdotool("key --window " + std::to_string(native) + " " + key) != 0) return false;
        return pumpUntil(done);
    }
    PRangeSelection* range() { return dynamic_cast<PRangeSelection*>(unit->viewer->getSelection()); }
    bool spans(double start, double end)
    {
        PRangeSelection* shown = range();
        return shown && std::abs(shown->getStart().seconds() - start) < 1e-6 &&
               std::abs(shown->getEnd().seconds() - end) < 1e-6;
    }
    void placeCursor(double seconds) { editor->showCursorTime(TTime(TTimeDomain::secondsDomain, seconds)); }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    unsigned long native = 0;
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
    TimeViewKeysUnit* unit = nullptr;
};

} // namespace

TEST_F(X11TimeViewKeysTest, TheKeysMoveTheRangeToTheCursorAndTheTransportToTheRange)
{
    UWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(unit->viewer, nullptr);
    auto* selection = new PRangeSelection(unit->viewer, nullptr);
    selection->setObjectMode(true);
    selection->setRange(TTime(TTimeDomain::secondsDomain, 20.0), TTime(TTimeDomain::secondsDomain, 40.0));
    unit->viewer->setSelection(selection);
    device->setCycle(0.0, 4.0);
    device->setCycleActive(false);

    placeCursor(30.0);
    EXPECT_TRUE(press("e", [&] { return spans(30.0, 40.0); })) << "E: the start to the cursor";
    placeCursor(35.0);
    EXPECT_TRUE(press("d", [&] { return spans(30.0, 35.0); })) << "D: the end to the cursor";
    EXPECT_TRUE(press("p", [&] { return device->getCycleLeft() == 30.0 && device->getCycleRight() == 35.0; }))
        << "P: the locators to the range";
    EXPECT_FALSE(device->isCycleActive());
    EXPECT_TRUE(press("l", [&] { return std::abs(device->getPosition() - 30.0) < 1e-6; }))
        << "L: the project to the range's start";

    placeCursor(50.0);
    EXPECT_TRUE(press("d", [&] { return spans(30.0, 50.0); }));
    EXPECT_TRUE(press("shift+g", [&] { return device->isCycleActive() && device->getCycleRight() == 50.0; }))
        << "Shift+G: the range looped";
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 30.0);
}

// Ctrl+Right nudges the selected note one grid step later, Ctrl+Left back,
// each one "Nudge" step of the part's own history.
TEST_F(X11TimeViewKeysTest, CtrlArrowsNudgeTheSelectedNoteByTheGridStep)
{
    PNudgeController::registerCommands();
    // Edits close in time would be united into one step.
    root->history->setClock(&historyClock);
    UWindow* window = openWindow();
    ASSERT_NE(window, nullptr);
    TestViewer* viewer = unit->viewer;
    ASSERT_NE(viewer, nullptr);
    viewer->setOption(MEventViewer::kNudgeEnabled, true);
    // The event selection counts the events of the viewer's contexts.
    viewer->addContext(partContext);
    ASSERT_EQ(content->count(), 1);
    MEvent* note = content->eventAt(0);
    viewer->getSelection()->add(note);
    ASSERT_EQ(viewer->getSelection()->count(), 1);
    TTime step;
    ASSERT_TRUE(viewer->getSnapStep(step));
    const double grid = step.seconds();
    ASSERT_GT(grid, 0.0);

    EXPECT_TRUE(press("ctrl+Right", [&] { return std::abs(note->getStart() - (25.0 + grid)) < 1e-6; }))
        << "Ctrl+Right: start " << note->getStart();
    ASSERT_EQ(root->history->countUndo(), 1);
    EXPECT_EQ(std::string(FString(root->history->getUndoAction()->getTitle()).text8()), "Nudge");
    EXPECT_TRUE(press("ctrl+Left", [&] { return std::abs(note->getStart() - 25.0) < 1e-6; }))
        << "Ctrl+Left: start " << note->getStart();
    EXPECT_EQ(root->history->countUndo(), 2);
    ASSERT_TRUE(root->history->undo());
    EXPECT_NEAR(note->getStart(), 25.0 + grid, 1e-9);
    ASSERT_TRUE(root->history->undo());
    EXPECT_NEAR(note->getStart(), 25.0, 1e-9);
}
