// Moving parts across the rows of the project window's event area, as the
// program builds it (start-up records, the tracks' row factory, the
// "TrackEditArea"): the drag's "Move" reaches the area's handler, and a row
// past the last track makes a real copy of its track for the part.

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The studio's audio device, with room for as many audio tracks as the test
// gives it.
class MovesAudioDevice : public PAudioDevice
{
public:
    MovesAudioDevice() : PAudioDevice("Moves Audio", u"Moves Audio") {}
    // Answers the limit for kind 1 and 0 for every other kind. The field is read at each call, so
    // a test can change the limit between two moves without adding a new device.
    int32 remainingChannels(int32 kind) override { return kind == 1 ? freeAudioTracks : 0; }
    int32 freeAudioTracks = 0;
};

} // namespace

class ArrangeMovesTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The device comes from the base SetUp, so that runs first. The start-up records and the row
    // factory are in place before a test calls openArea, which builds the rows. The area itself is
    // not made here, because the tests add their tracks first.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousTransport = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
        FInitializer::runAll();
        PTrackControlsFactory::install();
    }
    // The area and its node may be null here, either because a test never opened the area or
    // because it closed it itself, as the track limit test does after each case. The view goes
    // before its node and before the controller that built it.
    void TearDown() override
    {
        if (area) area->release();
        delete areaNode;
        if (controller) controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    MRoot* root() { return document->getRoot(); }
    // A track at the end of the project with a part at `start` (seconds).
    MMidiPartEvent* addTrackWithPart(const char16* name, double start)
    {
        auto* parts = new MListNode(name);
        auto* data = new MTrack;
        auto* track = new MTrackEvent(parts, data);
        track->setName(name);
        parts->setRoot(root());
        // The track's node counts in seconds, as does the part inserted below, so a start of 2.0
        // means two seconds in both.
        parts->setDomain(TTimeDomain::secondsDomain);
        // The track event was constructed with both objects, so the references from new are
        // dropped here. parts is still used further down and from then on lives through the track
        // event.
        data->releaseRef();
        parts->releaseRef();
        MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
        EXPECT_TRUE(writer->insert(track));
        writer->release();
        auto* part = new MMidiPartEvent(name, TTimeDomain::secondsDomain);
        part->setStart(start);
        part->setLength(4.0);
        MAccessor* inTrack = parts->createAccessor(MAccessor::kWrite);
        EXPECT_TRUE(inTrack->insert(part));
        inTrack->release();
        return part;
    }
    // Opens the area over the tracks present at the time, so tracks must be added before the call.
    // The list is rebuilt and the deferred notices are delivered before the view is made, and once
    // more afterwards, so that the rows are settled when a test counts or measures them.
    void openArea()
    {
        PTrackList* list = controller->getTrackList(PArrangeController::kMainTrackList);
        ASSERT_NE(list, nullptr);
        list->rebuild();
        FDependencies::instance()->flushDeferred(nullptr);
        areaNode = new FViewNode(FViewNode::kView, "TrackEditArea", nullptr, Veltraxon::Rect(0, 0, 600, 300));
        area = controller->createView("TrackEditArea", areaNode);
        ASSERT_NE(area, nullptr);
        FDependencies::instance()->flushDeferred(nullptr);
        CmArray lists;
        area->findViewsOfClass("PTrackViewList", lists, true);
        ASSERT_EQ(lists.count(), 1);
        eventArea = static_cast<PTrackViewList*>(lists.at(0));
    }
    // The middle of a row, which lies well inside it: a frame from 40 to 80 gives 60. The row must
    // exist, so a place past the last row has to be computed from the distance between two rows.
    int32 rowY(int32 row)
    {
        const URect frame = eventArea->getTrackViewAt(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    // Sends the area what a drag would send: an "Edit" / "Move" action with its two points,
    // wrapped in an "Interpret" message. Both points have x = 100, so the parts change rows but
    // not their time. The action is released here after the message was answered; the tests expect
    // 1 for a move that was handled.
    int32 move(int32 fromRow, int32 toY)
    {
        auto* action = new GAction("Edit", "Move");
        action->setObject("Origin", new UPoint(100, rowY(fromRow)), true);
        action->setObject("Destination", new UPoint(100, toY), true);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(eventArea, message);
        action->releaseRef();
        return answer;
    }
    // Lists the tracks in project order and leaves out events of other classes. The tests rely on
    // that order: with two tracks before a move, index 2 is the first one the move made.
    std::vector<MTrackEvent*> tracks()
    {
        std::vector<MTrackEvent*> out;
        MAccessor* accessor = root()->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* event = accessor->next())
            if (event->isA("MTrackEvent")) out.push_back(static_cast<MTrackEvent*>(event));
        accessor->release();
        return out;
    }

    TransportDevice* previousTransport = nullptr;
    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    FViewNode* areaNode = nullptr;
    UView* area = nullptr;
    // Found inside the area and not released on its own. It is valid only while that area lives;
    // openArea sets it again for a new one.
    PTrackViewList* eventArea = nullptr;
};

TEST_F(ArrangeMovesTest, PartsOfTwoTracksGoOneRowDownAndPastTheLastIntoACopyOfTheirTrack)
{
    MMidiPartEvent* first = addTrackWithPart(u"Bass", 2.0);
    MMidiPartEvent* second = addTrackWithPart(u"Keys", 6.0);
    openArea();
    ASSERT_EQ(eventArea->countSubViews(), 2);
    // Kept from before the move, because the checks after the move and after the undo compare the
    // parts' parents with these same track objects.
    const std::vector<MTrackEvent*> before = tracks();
    ASSERT_EQ(before.size(), 2u);
    GSelection* selection = eventArea->getSelection();
    ASSERT_NE(selection, nullptr);
    selection->add(first);
    selection->add(second);

    // One row down for both parts: the part of row 0 lands on row 1, "Keys", while the part of row
    // 1 would land on row 2, which does not exist, so a third track is made for it.
    EXPECT_EQ(move(0, rowY(1)), 1);
    const std::vector<MTrackEvent*> after = tracks();
    ASSERT_EQ(after.size(), 3u);
    MTrackEvent* made = after[2];
    // The copy of "Keys" holds "Keys"'s part, none of its own.
    EXPECT_EQ(std::u16string(made->getName() ? made->getName() : u""), u"Keys");
    EXPECT_EQ(made->getChildNode()->count(), 1);
    EXPECT_EQ(second->getParentNode(), made->getChildNode());
    EXPECT_EQ(first->getParentNode(), before[1]->getChildNode());
    EXPECT_EQ(before[0]->getChildNode()->count(), 0);
    // The drag had no horizontal distance, so both starts must come through the change of track
    // unaltered.
    EXPECT_DOUBLE_EQ(first->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(second->getStart(), 6.0);
    GAction* step = root()->getActionHistory()->getUndoAction();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(std::string(FString(step->getTitle()).text8()), "Move Events");

    // A single undo has to take back both parts and the new track together, which shows that the
    // whole move is one step of the history.
    ASSERT_TRUE(root()->getActionHistory()->undo());
    EXPECT_EQ(tracks().size(), 2u);
    EXPECT_EQ(first->getParentNode(), before[0]->getChildNode());
    EXPECT_EQ(second->getParentNode(), before[1]->getChildNode());
}

TEST_F(ArrangeMovesTest, PastTheLastRowTheAudioTrackLimitSkipsTheGroupsThatFindNoRoom)
{
    MAudioTrackEvent::registerAudioTrackClass();
    PStudio* studio = PStudio::instance();
    // A studio may already exist in this process. Only one made here is released at the end; an
    // existing one just gets its extra device removed.
    const bool ownStudio = !studio;
    if (ownStudio) studio = new PStudio;
    auto* audio = new MovesAudioDevice;
    ASSERT_TRUE(studio->addDevice(audio, 0));

    // Audio tracks One and Two, each with a part; the drag takes both parts
    // `down` rows down, past the last row for those that leave the list.
    struct Case
    {
        const char* what;
        // The parts start on rows 0 and 1. With down 1 only Two's part leaves the list and needs a
        // new track; with down 2 both do. So free 1 and down 2 give 2 + 1 = 3 tracks, and free 2
        // and down 2 give 4.
        int32 free, down;
        size_t tracksAfter;
        bool firstMoved, secondMoved;
    };
    const Case cases[] = {
        {"no room: Two's part stays, One's still goes to Two", 0, 1, 2, true, false},
        {"room for one: the first group takes it", 1, 2, 3, true, false},
        {"room for both", 2, 2, 4, true, true},
    };
    for (const Case& c : cases)
    {
        audio->freeAudioTracks = c.free;
        std::vector<MMidiPartEvent*> parts;
        for (const char16* name : {u"One", u"Two"})
        {
            auto* track = new MAudioTrackEvent(root(), PConnectionInfo(), name);
            MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
            ASSERT_TRUE(writer->insert(track)) << c.what;
            writer->release();
            auto* part = new MMidiPartEvent(name, TTimeDomain::secondsDomain);
            part->setStart(2.0);
            part->setLength(4.0);
            MAccessor* inTrack = track->getChildNode()->createAccessor(MAccessor::kWrite);
            ASSERT_TRUE(inTrack->insert(part)) << c.what;
            inTrack->release();
            parts.push_back(part);
        }
        openArea();
        ASSERT_EQ(eventArea->countSubViews(), 2) << c.what;
        const std::vector<MTrackEvent*> before = tracks();
        GSelection* selection = eventArea->getSelection();
        selection->add(parts[0]);
        selection->add(parts[1]);
        // There is no view past the last row to measure, so the target is extrapolated from the
        // distance between two row middles: down 2 aims two such distances below the middle of row
        // 0.
        const int32 rowHeight = rowY(1) - rowY(0);

        EXPECT_EQ(move(0, rowY(0) + c.down * rowHeight), 1) << c.what;
        const std::vector<MTrackEvent*> after = tracks();
        ASSERT_EQ(after.size(), c.tracksAfter) << c.what;
        for (MTrackEvent* track : after)
            EXPECT_TRUE(track->isA("MAudioTrackEvent")) << c.what;
        const MDataNode* firstHome = parts[0]->getParentNode();
        // A part counts as moved when its parent is no longer the node of the track it started in.
        // That holds for an existing track as well as for a copy.
        EXPECT_EQ(firstHome != before[0]->getChildNode(), c.firstMoved) << c.what;
        EXPECT_EQ(parts[1]->getParentNode() != before[1]->getChildNode(), c.secondMoved) << c.what;
        // Only with down 2 does the first part need a new track, and that one must come directly
        // after the two old ones. With down 1 it goes into the existing track Two.
        if (c.down == 2 && c.firstMoved)
        {
            EXPECT_EQ(firstHome, after[2]->getChildNode()) << c.what;
        }

        ASSERT_TRUE(root()->getActionHistory()->undo()) << c.what;
        EXPECT_EQ(tracks().size(), 2u) << c.what;
        EXPECT_EQ(parts[0]->getParentNode(), before[0]->getChildNode()) << c.what;
        EXPECT_EQ(parts[1]->getParentNode(), before[1]->getChildNode()) << c.what;

        // A fresh project window and project for the next case.
        selection->removeAll();
        // The area goes before the tracks are removed. Both pointers are set to null, because
        // TearDown would otherwise release the view and delete the node a second time.
        area->release();
        area = nullptr;
        delete areaNode;
        areaNode = nullptr;
        MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
        writer->removeAll();
        writer->release();
        // Notices deferred by the removal are delivered now, so that they cannot reach the area
        // opened for the next case.
        FDependencies::instance()->flushDeferred(nullptr);
    }
    studio->removeDevice(static_cast<PDevice*>(audio));
    if (ownStudio) studio->releaseRef();
}
