// The key edit viewer with its piano key column in a window on the X
// server, over a MIDI part of a dozen notes made in code: the picture of
// the window (rows, note bars coloured by velocity, a selected and a muted
// note, names where the bar is tall enough, the keys beside them) is the
// reviewed reference.

#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidiscaleview.h"

#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeedit/ptimeeditframe.h"
#include "editors/timeview/meventimage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using TimeEditTesting::seconds;

namespace
{

// The server is shared by the tests that ask for it, and the reason it could not be had goes into
// the failure text. ADD_FAILURE records the failure without leaving the function, since a function
// that returns a reference cannot use ASSERT.
XvfbServer& keyEditorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The write accessor lasts for this one insertion and is released before the return, so the result
// is kept in a local first. SetUp uses this for the track, the part and the notes alike.
bool keyEditorInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// One width serves three places that must agree: the inset cut from the work area, the rectangle
// of the key column, and the drag positions given as distances beyond the column's right edge.
constexpr int32 kColumnWidth = 60;

// The lane's work area is the grid in its scroll view; the key column sits
// in the editor's left inset beside it, scrolled by the grid's vertical
// value.
class KeyEditorLane : public TimeEditTesting::TestLane
{
public:
    KeyEditorLane() : TestLane(0.0, 1800.0) {}
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        // The frame is returned as the work view, while the viewer and its scroll view stay
        // reachable through the lane's pointers, which SetUp and the tests rely on.
        auto* frame = new PTimeEditFrame(rect, this);
        const int32 width = rect.right - rect.left;
        const int32 height = rect.bottom - rect.top;
        // The viewer starts with an empty context list. The part reaches it later, when SetUp
        // calls addContext.
        CmLinkedList none;
        // The viewer gets the full grid height, whatever the height of the work area. The scroll
        // view made below has only the visible height, which is what leaves rows to scroll
        // through.
        viewer = new PKeyEditViewer(URect(0, 0, width, PKeyEditViewer::kGridHeight), none);
        // The cast is unchecked, so this lane may only be added to a PTimeEditController, as SetUp
        // does.
        auto* controller = static_cast<PTimeEditController*>(getController());
        grid = controller->embedTimeView(this, frame, viewer, URect(0, 0, width, height), 0);
        return frame;
    }
    // These stay null until createWorkView has run, and the column until SetUp makes it. SetUp
    // asserts the first two before using them, and TearDown tests the viewer again.
    PKeyEditViewer* viewer = nullptr;
    UScrollView* grid = nullptr;
    PMidiScaleView* column = nullptr;
};

// The fixture builds the model first, then the controller with its lane, then the key column, and
// shows the window last. When an ASSERT stops SetUp halfway, googletest still runs TearDown, which
// is why the members made along the way start as null and are tested there.
class KeyEditorX11Test : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 180;
    static constexpr int32 kTop = 140;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kHeight = 300;

    void SetUp() override
    {
        // The base class goes first, because the device installed a few lines below is its member.
        // TearDown calls the base last for the same reason.
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        FInitializer::runAll();
        // The current device is remembered before it is replaced, so that TearDown can put it back
        // for tests that run later in the same process.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = keyEditorServer();
        ASSERT_TRUE(server.isRunning());
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The global setting gets a plain pointer while the fixture keeps ownership, so TearDown
        // must clear it before the display is destroyed.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The colour mode belongs to the shared MIDI setup. Its old value is saved before velocity
        // colouring is switched on, since the reference picture depends on the mode.
        colorMode = PMidiSetup::instance()->getEventColorMode();
        savedMode = colorMode->getValue();
        colorMode->setValue(PMidiColorController::kVelocity);

        root->setChildNode(top);
        // The root is set by hand on every list of the tree: here, on the track's content, and on
        // the part's child list that will hold the notes.
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        keyEditorInsert(top, track);
        trackContent->setRoot(root);
        part = new MMidiPartEvent(u"Keys", TTimeDomain());
        part->setStart(0.0);
        part->setLength(40.0);
        keyEditorInsert(trackContent, part);
        part->getChildNode()->setRoot(root);
        // The contexts nest from root to track to part, each built from the one above. The viewer
        // is given the innermost, and TearDown releases them in the opposite order.
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
        // A dozen notes around middle C: a rising line, a chord, one
        // selected and one muted.
        struct Note
        {
            double start, length;
            uint8 pitch, velocity;
            bool selected, muted;
        };
        // The first five notes climb in both pitch and velocity, from 60 at 20 to 67 at 127, so
        // the bars show a spread of colours. The three notes at 13.0 form the chord, with pitch 60
        // selected. The last note ends at 28.0 + 0.5 = 28.5, well within the part's length of 40.
        const Note notes[] = {
            {2.0, 2.0, 60, 20, false, false},   {4.0, 2.0, 62, 50, false, false},
            {6.0, 2.0, 64, 80, false, false},   {8.0, 2.0, 65, 110, false, false},
            {10.0, 2.0, 67, 127, false, false}, {13.0, 4.0, 60, 100, true, false},
            {13.0, 4.0, 64, 90, false, false},  {13.0, 4.0, 67, 70, false, false},
            {18.0, 1.0, 71, 60, false, true},   {19.0, 1.0, 72, 100, false, false},
            {21.0, 6.0, 55, 40, false, false},  {28.0, 0.5, 59, 127, false, false},
        };
        for (const Note& n : notes)
        {
            // Start, length and flags are set before the insertion, so the part's list receives
            // finished notes.
            auto* made = new MMidiNote(n.pitch, n.velocity);
            made->setStart(n.start);
            made->setLength(n.length);
            made->setSelected(n.selected);
            made->setMuted(n.muted);
            keyEditorInsert(part->getChildNode(), made);
        }

        controller = new PTimeEditController;
        lane = new KeyEditorLane;
        // The lane is handed to the controller here, and TearDown releases the controller but not
        // the lane.
        controller->addUnit(lane);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"key editor");
        mainView = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(mainView);
        FMessage open("Before Open");
        // Once this message has been handled the lane's createWorkView must have run, which the
        // next line checks. The column cannot be built earlier, as it takes the viewer as an
        // argument.
        controller->notify(open);
        ASSERT_NE(lane->viewer, nullptr);
        // The work area leaves the column's width free at its left.
        controller->applyWorkAreaInsets(kColumnWidth, 0, nullptr);
        ASSERT_NE(lane->grid, nullptr);
        // The grid's top left corner in window coordinates fixes the column's place. Those
        // coordinates also hold inside the main view, because it sits at 0, 0 in the window. They
        // must be read after the insets are applied, since the insets move the grid.
        Veltraxon::Point corner(0, 0);
        lane->grid->toWindowCoords(corner);
        const int32 gridHeight = lane->grid->getHeight();
        // The column ends where the grid begins and has the same top and height, so a key and its
        // row can line up. With the grid's corner at x 60, for instance, the column would span 0
        // to 60.
        lane->column = new PMidiScaleView(URect(corner.x - kColumnWidth, corner.y, corner.x, corner.y + gridHeight),
                                          1.0, lane->viewer, false);
        mainView->addView(lane->column);
        lane->viewer->setPianoKeyColumn(lane->column);
        // The column takes no horizontal value and shares the grid's vertical one, so scrolling
        // the grid moves the keys by the same amount.
        lane->column->setScrollValues(nullptr, lane->grid->getScrollValue(true));
        lane->viewer->addContext(partContext);
        colors = new PMidiColorController;
        lane->viewer->setColorController(colors);
        lane->viewer->setViewerFlag(MEventImage::kViewShowsSelection, true);
        lane->viewer->getSelection();
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(32.0), true, false, 0));
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // A viewable window may still be unpainted, so the wait also asks for an empty update
        // region. The event loop has to run meanwhile, because painting follows from the events it
        // dispatches.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(keyEditorServer().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        // The button state lives in a shared controller object, so it is cleared here to keep a
        // drag from one test out of the next.
        UController::instance().setMouseButtons(0);
        // The viewer's link to the column is cut while both views still exist, before the window
        // that holds them is released.
        if (lane && lane->viewer) lane->viewer->setPianoKeyColumn(nullptr);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        if (colors) colors->releaseRef();
        if (colorMode) colorMode->setValue(savedMode);
        // The handler lets go of the loop before the loop is destroyed, and the loop goes before
        // the display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        if (partContext) partContext->releaseRef();
        if (trackContext) trackContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        // These three are created with the fixture itself, so they exist even when SetUp stopped
        // early and need no null test.
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // In the background, so that the event loop runs meanwhile.
    int xdotoolBeside(const std::string& arguments)
    {
        // With the trailing ampersand the shell reports 0 as soon as it has started the command.
        // The result therefore says nothing about xdotool itself, and callers must wait for the
        // effect they expect.
        return QuivraTesting::runWithDisplay(keyEditorServer().getDisplayName(),
                                             "xdotool " + arguments + " >/dev/null 2>&1 &");
    }
    // A point of the column's frame, its lines included.
    std::string onColumn(int32 x, int32 y)
    {
        // The offset of the size rectangle is taken off because x and y count from the frame. If
        // that rectangle began at 1, 1, the frame point 3, 100 would be the local point 2, 99.
        Veltraxon::Point p(x - lane->column->getSizeRect().left, y - lane->column->getSizeRect().top);
        lane->column->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    bool runUntil(const std::function<bool()>& done, int secondsLimit = 10)
    {
        // The condition is tested before the first event is fetched, so one that already holds
        // returns at once. The limit uses the steady clock, which changes to the system time do
        // not affect.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secondsLimit);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    // The display is declared before the loop, so it is destroyed after it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
    PTimeEditController* controller = nullptr;
    KeyEditorLane* lane = nullptr;
    PMidiColorController* colors = nullptr;
    UStringListValue* colorMode = nullptr;
    int32 savedMode = 0;
    UWindow* window = nullptr;
    UView* mainView = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
};

} // namespace

TEST_F(KeyEditorX11Test, TheGridWithItsKeysOverAPartLooksAsReviewed)
{
    PKeyEditViewer* viewer = lane->viewer;
    EXPECT_EQ(viewer->getHeight(), PKeyEditViewer::kGridHeight);
    // Middle C and the octave above it in view.
    UScrollView* grid = lane->grid;
    // Pitch 74 lies two semitones above the highest note, 72. Scrolling to 20 pixels above its row
    // leaves a little empty space over the notes.
    grid->scrollTo(0, viewer->yOfPitch(74) - 20);
    // Pending change messages are delivered first, since they can mark more of the window for
    // repainting. Waiting for an empty update region before that could end too early.
    FDependencies::instance()->flushDeferred(nullptr);
    lane->column->onIdle(0);
    ASSERT_TRUE(runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    Platform::Image whole;
    // The picture is fetched from the X server by the native window id, so it contains the grid
    // and the column as they stand in the window.
    ASSERT_TRUE(QuivraTesting::grabWindow(keyEditorServer().getDisplayName(), native, whole));
    EXPECT_EQ(QuivraTesting::compareWithReference(whole, QUIVRA_EDITORS_TEST_DATA, "keyeditor-window"), "");
}

// The strip along the column's left edge, dragged with the real pointer:
// beyond the column's right edge the grid zooms in by 1 % of the zoom range
// a pixel, and back inside the column the zoom stays.
TEST_F(KeyEditorX11Test, ADragFromTheColumnsEdgeStripZoomsTheGrid)
{
    // This runs in the foreground to find out whether xdotool is there at all, because the
    // background call below would not report that it is missing.
    ASSERT_EQ(QuivraTesting::runWithDisplay(keyEditorServer().getDisplayName(), "xdotool version"), 0)
        << "xdotool (./dev deps installs it)";
    PKeyEditViewer* viewer = lane->viewer;
    // The range from 0.8 to 4.0 is 3.2 wide, so one percent of it is 0.032 for each pixel beyond
    // the column.
    auto* scale = new UScale(1.0, 0.8, 4.0);
    viewer->setValueScale(scale);
    scale->releaseRef();
    const int32 y = 100;
    // The drag starts 3 pixels inside the column, goes 20 and then 50 pixels past its right edge,
    // and returns to x 30 before the release. The pauses give the event loop time to handle the
    // steps one by one. They add up to 1.9 seconds, well under the ten second limit of the wait.
    ASSERT_EQ(xdotoolBeside("mousemove " + onColumn(3, y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            onColumn(kColumnWidth + 20, y) + " sleep 0.3 mousemove " +
                            onColumn(kColumnWidth + 50, y) + " sleep 0.5 mousemove " + onColumn(30, y) +
                            " sleep 0.5 mouseup 1"),
              0);
    // 50 pixels beyond: 1.0 + 50 x 0.032.
    ASSERT_TRUE(runUntil([&] { return std::abs(viewer->getVerticalZoom() - 2.6) < 1e-9; }))
        << "zoom " << viewer->getVerticalZoom();
    // Back inside and released: the zoom as last set, the grid as tall.
    // The pointer back inside the column and the button up, as the server
    // reports them.
    auto released = []
    {
        // A failed query counts as not yet released. This wait has to follow the one for the zoom,
        // since before the drag begins the buttons are up as well.
        int32_t x = 0, yy = 0;
        uint32_t buttons = 0;
        return UPlatformDisplay::get().queryPointer(x, yy, buttons) && buttons == 0;
    };
    ASSERT_TRUE(runUntil(released));
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_NEAR(viewer->getVerticalZoom(), 2.6, 1e-9);
    // The height is the zoomed grid height cut down to whole pixels, so the cast here truncates
    // rather than rounds.
    EXPECT_EQ(viewer->getHeight(), static_cast<int32>(2.6 * PKeyEditViewer::kGridHeight));
    viewer->setValueScale(nullptr);
}
