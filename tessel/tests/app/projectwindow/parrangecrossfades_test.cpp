// Crossfades in the project window's event area as the program builds it
// (start-up records, the audio tracks' row factory, the "TrackEditArea"): a
// press on an overlap's edge in an audio track's row starts the sizing drag
// in the area, a double click on its body asks for the crossfade editor of
// the earlier event, and a finished crossfade drag moves both edges in one
// undo step.

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Stands in for the window factory registered as "PCrossfadeEditor". It notes the event behind
// each window request and opens nothing, so a test can check which event an editor was asked for.
// The swap lasts from construction until restore().
class ArrangeCrossfadeEditors : public UWindowFactory
{
public:
    ArrangeCrossfadeEditors()
    {
        UWindowManager* manager = UWindowManager::instance();
        // The lookup can return this very object. In that case there is nothing to put back later,
        // and displaced becomes null.
        displaced = manager->findFactory("PCrossfadeEditor");
        if (displaced == this)
            displaced = nullptr;
        else
        {
            // Takes a reference before the manager lets the factory go, so the pointer stays
            // usable until restore().
            displaced->retain();
            manager->removeFactory(displaced);
        }
    }
    // Has to be called before the last reference to this object is dropped, because no destructor
    // undoes the swap.
    void restore()
    {
        UWindowManager::instance()->removeFactory(this);
        if (displaced)
        {
            // The factory goes back to the manager first, and only then is the reference taken in
            // the constructor given up.
            UWindowManager::instance()->addFactory(displaced);
            displaced->releaseRef();
        }
    }
    const char8* getID() override { return "PCrossfadeEditor"; }
    bool ownsWindow(UWindow*) override { return false; }
    bool ownsWindowForContext(UWindow*, CmObject*) override { return false; }
    // Returns null for every request. A null context or one of another class leaves no entry, so
    // the size of requests counts only calls that named an audio event.
    UWindow* createWindow(CmObject* context) override
    {
        // The event itself, or a target that names it.
        if (context && context->isA("MFadeEditorTarget"))
            requests.push_back(static_cast<MFadeEditorTarget*>(context)->getEvent());
        else if (context && context->isA("MAudioEvent"))
            requests.push_back(static_cast<MAudioEvent*>(context));
        return nullptr;
    }

    UWindowFactory* displaced = nullptr;
    // Plain pointers without references; the events belong to the fixture's track.
    std::vector<MAudioEvent*> requests;
};

// Builds an arrangement with one audio track, its event area and two overlapping audio events. The
// tests then work on the row's view image or on the area directly, with no window or real mouse
// input.
class ArrangeCrossfadesTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The transport is global, so the previous one is kept for TearDown to put back.
        previousTransport = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        // Stored defaults are cleared before the controller is created and again in TearDown, so
        // settings pass neither into a test nor out of it.
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
        FInitializer::runAll();
        PTrackControlsFactory::install();
        MAudioTrackEvent::registerAudioTrackClass();

        track = new MAudioTrackEvent(root(), PConnectionInfo(), u"Audio");
        MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
        ASSERT_TRUE(writer->insert(track));
        writer->release();
        PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
        ASSERT_NE(list, nullptr);
        list->rebuild();
        // Delivers pending change messages now, since no event loop runs here to do it before the
        // views are looked up.
        FDependencies::instance()->flushDeferred(nullptr);
        areaNode = new FViewNode(FViewNode::kView, "TrackEditArea", nullptr, Veltraxon::Rect(0, 0, 600, 300));
        area = controller->createView("TrackEditArea", areaNode);
        ASSERT_NE(area, nullptr);
        FDependencies::instance()->flushDeferred(nullptr);
        CmArray lists;
        area->findViewsOfClass("PTrackViewList", lists, true);
        // Exactly one list is expected, which makes taking index 0 below unambiguous.
        ASSERT_EQ(lists.count(), 1);
        eventArea = static_cast<PTrackViewList*>(lists.at(0));
        // Ten pixels a second from 0, as a time editor gives the area.
        timeEditor = new PTimeEditController;
        // The zoom is seconds per pixel: at 0.1, the 2 s overlap is 20 pixels wide.
        timeEditor->getTimeScale()->setZoom(0.1);
        timeEditor->getTimeScale()->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
        eventArea->setTimeScale(timeEditor->getTimeScale());
        row = eventArea->getTrackViewAt(0);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isA("PAudioTrackView"));
        ASSERT_NE(row->getViewImage(), nullptr);
        ASSERT_TRUE(row->getViewImage()->isA("PAudioEventImage"));
        rowContext = row->getFirstContext();
        ASSERT_NE(rowContext, nullptr);
        // Left 2..8 s, right 6..12 s: a crossfade over 6..8 s.
        left = addAudio(2.0, 6.0);
        // The arguments are start and length, not start and end: 6 + 6 puts the end at 12 s.
        right = addAudio(6.0, 6.0);
        left->setCrossfadeSymmetric(false);
        // The link is set on the earlier event, the one the editor request and the drag are
        // expected to work with.
        left->setCrossfadePartner(right);
        tool = new GSelectTool(eventArea);
    }
    // Runs even when an ASSERT ends SetUp early, hence the null checks on members that may not
    // have been set yet.
    void TearDown() override
    {
        // One test changes this global state; resetting it keeps the next press from counting as a
        // double click.
        UController::instance().setDoubleClickState(-1);
        if (tool) tool->releaseRef();
        if (eventArea) eventArea->getSelection()->removeAll();
        // The area is detached from the time scale while both still exist; the time editor that
        // supplies the scale is released further down.
        if (eventArea) eventArea->setTimeScale(nullptr);
        if (area) area->release();
        delete areaNode;
        if (timeEditor) timeEditor->releaseRef();
        if (controller) controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    MRoot* root() { return document->getRoot(); }
    // Placed in global seconds through the row's context, whatever time
    // domain the track's content has.
    MAudioEvent* addAudio(double start, double length)
    {
        auto* event = new MAudioEvent;
        // Position and length are set before the insert, so the event enters the track already in
        // place.
        rowContext->moveEventTo(event, start, false);
        rowContext->setEventLength(event, length);
        MAccessor* writer = track->getChildNode()->createAccessor(MAccessor::kWrite);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(writer->insert(event));
        writer->release();
        return event;
    }
    // Converts seconds to a pixel in the row, so tests can name positions by time.
    int32 xOf(double seconds)
    {
        int32 x = 0;
        row->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        return x;
    }
    int32 middleY() { return row->getHeight() / 2; }

    TransportDevice* previousTransport = nullptr;
    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    FViewNode* areaNode = nullptr;
    UView* area = nullptr;
    PTrackViewList* eventArea = nullptr;
    PTrackView* row = nullptr;
    GTool* tool = nullptr;
    PTimeEditController* timeEditor = nullptr;
    MAudioTrackEvent* track = nullptr;
    MContext* rowContext = nullptr; // the row's
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
};

} // namespace

TEST_F(ArrangeCrossfadesTest, AnOverlapEdgeInARowStartsTheSizingDragInTheEventArea)
{
    // With 20 pixels of overlap, a press one pixel inside the left edge stays well away from the
    // body's middle.
    ASSERT_GT(xOf(8.0) - xOf(6.0), 8) << "the overlap is wide enough for edge zones";
    const Veltraxon::Point press(xOf(6.0) + 1, middleY());
    GManipulator* manipulator = row->getViewImage()->createManipulator(tool, press);
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("PSizeEventManipulator"));
    // The press goes to the row's image, but the drag must belong to the whole event area. The
    // cast makes both sides the same pointer type.
    EXPECT_EQ(manipulator->getViewer(), static_cast<GViewer*>(eventArea));
    manipulator->releaseRef();
}

TEST_F(ArrangeCrossfadesTest, ADoubleClickOnTheCrossfadeAsksForTheEditorOfTheEarlierEvent)
{
    auto* editors = new ArrangeCrossfadeEditors;
    // Simulates the double click, as no real mouse events arrive.
    UController::instance().setDoubleClickState(2);
    GManipulator* manipulator =
        row->getViewImage()->createManipulator(tool, Veltraxon::Point(xOf(7.0), middleY()));
    const std::vector<MAudioEvent*> requests = editors->requests;
    editors->restore();
    editors->releaseRef();
    ASSERT_NE(manipulator, nullptr);
    EXPECT_TRUE(manipulator->isA("GNullManipulator"));
    manipulator->releaseRef();
    ASSERT_EQ(requests.size(), 1u);
    // Both events cover 7 s; left starts at 2 s and right at 6 s, so left must be named.
    EXPECT_EQ(requests[0], left);
}

TEST_F(ArrangeCrossfadesTest, AFinishedCrossfadeDragInTheAreaMovesBothEdgesInOneUndoStep)
{
    // The state a drag 2 s to the right leaves: the press 20 pixels left of
    // where the mouse was released.
    const int32 at = xOf(7.0);
    // The rectangles are, in order, the overlap (6 to 8 s), the full area, and the span of both
    // events (2 to 12 s).
    auto* move =
        new GCFMoveManipulator(eventArea, Veltraxon::Point(at, 10), left, URect(xOf(6.0), 0, xOf(8.0), 40),
                               URect(0, 0, 600, 40), URect(xOf(2.0), 0, xOf(12.0), 40));
    // Moving the start back 20 pixels gives a travel of +20, and 20 × 0.1 s is 2 s.
    move->setStartPoint(Veltraxon::Point(at - 20, 10));
    auto* image = static_cast<PAudioEventImage*>(row->getViewImage());
    EXPECT_TRUE(image->interpret(move));
    move->releaseRef();
    GActionProcessor* history = root()->getActionHistory();
    // Two events change but one step is counted, which also shows that the fixture's own inserts
    // leave nothing in the history.
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(std::string(FString(history->getUndoAction()->getTitle()).text8()), "Move Crossfade");
    // 8 + 2 gives 10 for the left event's end and 6 + 2 gives 8 for the right one's start, so the
    // overlap keeps its 2 s length.
    EXPECT_NEAR(rowContext->getEventEnd(left), 10.0, 1e-3);
    EXPECT_NEAR(rowContext->getEventStart(right), 8.0, 1e-3);
    EXPECT_NEAR(rowContext->getEventEnd(right), 12.0, 1e-3) << "the later event keeps its end";
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(rowContext->getEventEnd(left), 8.0, 1e-6);
    EXPECT_NEAR(rowContext->getEventStart(right), 6.0, 1e-6);
}

namespace
{

// The answer of the event area to a command, as the project window asks it.
int32 arrangeCrossfadesAsk(PTrackViewList& area, const char8* category, const char8* name)
{
    GAction action(category, name);
    FMessage message("CanInterpret");
    message.setObject("Action", &action, 0);
    area.notify(message);
    // Starts at 0, the value the test expects when nothing is selected; 1 means offered and -1
    // refused.
    int64 answer = 0;
    message.getInt("Answer", answer);
    return static_cast<int32>(answer);
}

} // namespace

// The event area hands the "Audio" commands to the audio track's row, whose
// events' edit methods answer them (the row's own context, not the area's):
// "Open Process History" is offered, "Open Fade Editors" refused for events
// without a clip.
TEST_F(ArrangeCrossfadesTest, TheAudioMenusCommandsReachTheSelectedEventsEditMethods)
{
    // The interpreter the program's start-up installs.
    MAudioEditOperations* previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
    EXPECT_EQ(arrangeCrossfadesAsk(*eventArea, "Audio", "Open Process History"), 0) << "nothing selected";
    eventArea->getSelection()->add(left);
    EXPECT_EQ(arrangeCrossfadesAsk(*eventArea, "Audio", "Open Process History"), 1);
    EXPECT_EQ(arrangeCrossfadesAsk(*eventArea, "Audio", "Open Fade Editors"), -1);
    // Reached even after a failed check, because the checks above are EXPECTs, so the global
    // operations are put back either way.
    MAudioEditMethods::setOperations(previous);
}
