/*
 * Drives MPlayer through small projects and checks which events it hands on, with what times and
 * in which mode. M5playProject builds the tree and makes its root the current context;
 * M5playRecordingPlayer notes each engine event on its way to the base class; M5playCountingData
 * counts what a track is asked to do. Some tests call collect or playPart with a window of their
 * own, others go through notices, wakeups or idle passes. Where a moving cursor is needed, the
 * test advances an offline transport itself. The current context and the idle lock are global, so
 * the fixtures reset them when they go.
 */
#include "model/players/mplayer.h"

#include "base/notify/fhostclasses.h"
#include "base/utilities/fapprox.h"
#include "gui/controller/ucontroller.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/events/pevent.h"
#include "model/tracks/mtracklist.h"
#include "model/nodes/mlistnode.h"
#include "model/players/mplayfilters.h"
#include "model/root/mproject.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A track data object that counts what the player asks of it.
class M5playCountingData : public TestTrackData
{
    CM_DECLARE_CLASS_NO_RECORD(M5playCountingData, TestTrackData)

    M5playCountingData() = default;
    M5playCountingData(const M5playCountingData& other) = default;

    // Only counts. The call is not handed to a base class, unlike resetQueue and clearQueue, which
    // still do the real work on the queue after counting.
    void refresh(int32, int32, int32, int32) override { ++refreshes; }
    void resetQueue() override
    {
        ++resets;
        MTrack::resetQueue();
    }
    void clearQueue() override
    {
        ++clears;
        MTrack::clearQueue();
    }
    // Keeps the time of each call in order, so a test can check both how often the player asked
    // and up to where. Nothing is taken from the queue here.
    void processUpTo(double time) override { processed.push_back(time); }

    int32 refreshes = 0;
    int32 resets = 0;
    int32 clears = 0;
    std::vector<double> processed;
};

// What the player handed on: the event, the engine event's times and mode.
struct M5playItem
{
    // Borrowed from the project tree and compared by address only, so an item must not be followed
    // once its project is gone.
    MEvent* event;
    double time;
    double length;
    double offset;
    // Copied from the engine event's userWord1. The tests compare it with MPlayRange::kChase and
    // MPlayRange::kNormal to tell chased events from those of an ordinary window.
    uint32 mode;
    MTrack* track;
};

// Plays every track; engine events are plain copies of the event's global span.
class M5playRecordingPlayer : public MPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(M5playRecordingPlayer, MPlayer)

    M5playRecordingPlayer() = default;
    M5playRecordingPlayer(const M5playRecordingPlayer& other) = default;

    bool acceptsTrack(MEvent*) override { return true; }
    bool matchesTrack(MEvent*) override { return true; }
    // Carries the source event's address in userValue, because addItem receives only the engine
    // event and has to find its way back to the model event. The times are the ones the context
    // gives, before any cut the player makes for a part or window.
    PEvent* createItem(MPlayContext& context, MEvent* event) override
    {
        auto* item = new PEvent;
        item->setTime(context.getEventStart(event));
        item->setLength(context.getEventLength(event));
        item->userValue = static_cast<int64>(reinterpret_cast<std::intptr_t>(event));
        return item;
    }
    // Sees the engine event after the player has cut it, so the noted time, length and offset are
    // the final ones. The values are copied out before the base class gets the item, so the record
    // does not depend on what becomes of the item afterwards.
    void addItem(MPlayRange& range, MPlayContext& context, PEvent* item) override
    {
        items.push_back({reinterpret_cast<MEvent*>(static_cast<std::intptr_t>(item->userValue)), item->getTime(),
                         item->getLength(), item->getOffset(), item->userWord1, context.getTrackData()});
        MPlayer::addItem(range, context, item);
    }

    std::vector<M5playItem> items;
};

// A project with tracks whose content is events and parts, made the
// project's current context for the test's life.
struct M5playProject
{
    M5playProject() { useRootContext(); }
    // Runs before the tree member is destroyed, so the project lets go of the context while the
    // root that context was built on still exists.
    ~M5playProject() { MProject::instance()->setCurrentContext(nullptr); }

    // Also called in the middle of a test to put the root context back after it was cleared. The
    // local reference is dropped once the project has been given the context, so clearing or
    // replacing the current context needs no further release.
    void useRootContext()
    {
        auto* context = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(context);
        context->releaseRef();
    }

    // Swaps the track data that TestTrack made for a counting one: the old data is released before
    // its pointer is overwritten, and the new data is told its track event. This happens before
    // the track enters the tree, so the player cannot meet a track with half of the exchange done.
    TestTrack* addTrack()
    {
        auto* node = new MListNode(u"Content");
        auto* track = new TestTrack(node);
        node->releaseRef();
        track->data->releaseRef();
        auto* data = new M5playCountingData;
        track->data = data;
        data->setTrackEvent(track);
        Tree::insert(tree.top, track);
        return track;
    }

    // The start is relative to the owner. In a part that begins at 1.0, an event added at 0.5
    // sounds at 1.5, and a negative start lies before the part.
    static TimedEvent* addEvent(MEvent* owner, double start, double length)
    {
        auto* event = new TimedEvent(start, length);
        Tree::insert(owner->getChildNode(), event);
        return event;
    }

    static ContainerEvent* addPart(MEvent* track, double start, double length)
    {
        auto* node = new MListNode(u"Part");
        auto* part = new ContainerEvent(start, length, node);
        node->releaseRef();
        Tree::insert(track->getChildNode(), part);
        return part;
    }

    // The cast is unchecked and holds only for tracks that came from addTrack, where the data was
    // replaced by a counting one.
    static M5playCountingData* dataOf(TestTrack* track) { return static_cast<M5playCountingData*>(track->data); }

    Tree tree;
};

// Keeps the order in which the events were handed on, so comparing the result with a vector checks
// the order as well as the choice of events.
std::vector<MEvent*> m5playEventsOf(const M5playRecordingPlayer& player)
{
    std::vector<MEvent*> events;
    for (const M5playItem& item : player.items)
        events.push_back(item.event);
    return events;
}

// A transport that runs offline: commands run at once and the test moves the
// time, so every wakeup comes on the test's thread.
struct M5playOfflineTransport
{
    // The idle lock is set before the transport is created and taken away only after the transport
    // is released, so the transport has it for its whole life.
    M5playOfflineTransport()
    {
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
    }
    ~M5playOfflineTransport()
    {
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }

    // The transport class is given only this lock's address. The destructor withdraws that address
    // in its body, before this member is destroyed.
    FLock idle;
    TGTransport* transport;
};

} // namespace

// The two filters must not overlap: muting an event changes only the answer of MCanPlayFilter,
// recording only that of MEventNotRecording. Each flag is cleared again to show that the filters
// read the event's present state at every call.
TEST(MPlayerFilters, PlayFiltersRefuseMutedAndRecordingEvents)
{
    MCanPlayFilter canPlay;
    MEventNotRecording notRecording;
    TimedEvent event(0.0, 1.0);
    EXPECT_TRUE(canPlay.accepts(&event));
    EXPECT_TRUE(notRecording.accepts(&event));
    event.setMuted(true);
    EXPECT_FALSE(canPlay.accepts(&event));
    EXPECT_TRUE(notRecording.accepts(&event));
    event.setMuted(false);
    EXPECT_TRUE(canPlay.accepts(&event));
    event.setRecording(true);
    EXPECT_FALSE(notRecording.accepts(&event));
    EXPECT_TRUE(canPlay.accepts(&event));
    event.setRecording(false);
    EXPECT_TRUE(notRecording.accepts(&event));
}

TEST(MPlayerFilters, ApproximateEqualityIsStrictlyInsideTheTolerance)
{
    const struct
    {
        double a, b, tolerance;
        bool equal;
    } cases[] = {
        {1.0, 1.0, 0.0, true},       {1.0, 1.00005, 1e-4, true}, {1.0, 1.0002, 1e-4, false},
        {1.0, 0.99995, 1e-4, true},  {2.0, 1.0, 1e-4, false},    {-1.0, -1.0, 0.0, true}, {0.5, 0.75, 0.25, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(isApproxEqual(test.a, test.b, test.tolerance), test.equal)
            << test.a << " " << test.b << " " << test.tolerance;
}

TEST(MPlayer, IdentityAndCopies)
{
    M5playRecordingPlayer player;
    // The qualified call skips virtual dispatch and so asks MPlayer for its own name, not the
    // recording class derived from it.
    EXPECT_STREQ(player.MPlayer::className(), "MPlayer");
    MPlayer base;
    // isTypeOf matches the exact class, while isA also accepts a base class. That is why CmObject
    // gets a yes from one and a no from the other.
    EXPECT_TRUE(base.isTypeOf("MPlayer"));
    EXPECT_TRUE(base.isA("CmObject"));
    EXPECT_FALSE(base.isTypeOf("CmObject"));

    TimedEvent listener;
    TestTrackData client;
    base.addStopListener(&listener);
    base.setOptions(MPlayer::kIgnoreEditSolo, true);
    base.getPosition().locateTime = 3.0;
    // The clone takes over settings and position, but not a registration for wakeups: a copy must
    // not start collecting just because it was made. The caller owns the new object and releases
    // it.
    auto* copy = static_cast<MPlayer*>(base.clone());
    EXPECT_EQ(copy->getOptions(), MPlayer::kIgnoreEditSolo);
    EXPECT_EQ(copy->getPosition().locateTime, 3.0);
    EXPECT_EQ(copy->countClients(), 0);
    EXPECT_FALSE(copy->isWakeupRegistered());
    copy->releaseRef();

    Tree tree;
    MPlayContext context(tree.root);
    EXPECT_STREQ(context.className(), "MPlayContext");
    EXPECT_TRUE(context.isA("MContext"));
    auto* cloned = context.clone();
    EXPECT_TRUE(cloned->isTypeOf("MPlayContext"));
    cloned->releaseRef();
}

// Calls the notices through the ITransport interface, as a transport would, so that a mix-up
// between locate and prepareLocate shows. Only the latter may collect: the event at 0.2 lies in
// the first window after position 0.0, so exactly one item appears then, and the queue is cleared
// once for the new position.
TEST(MPlayer, TransportNoticesRouteBySlot)
{
    M5playProject project;
    TestTrack* track = project.addTrack();
    M5playProject::addEvent(track, 0.2, 0.1);
    M5playRecordingPlayer player;
    player.addClient(track->getTrack());
    M5playCountingData* data = M5playProject::dataOf(track);
    ITransport& listener = player;

    EXPECT_TRUE(listener.start());
    EXPECT_TRUE(listener.locate(TTime(TTimeDomain::secondsDomain, 1.0)));
    EXPECT_TRUE(player.items.empty()) << "the third notice does not chase";
    EXPECT_TRUE(listener.prepareLocate(TTime(TTimeDomain::secondsDomain, 0.0)));
    EXPECT_EQ(m5playEventsOf(player).size(), 1u) << "the fourth notice prepares the new position";
    EXPECT_EQ(data->clears, 1);
    EXPECT_TRUE(listener.locateDone());
    EXPECT_TRUE(listener.cycleJump());
    EXPECT_EQ(listener.getStartLatency(), 0.0);

    // A stop with an empty stop list answers true and resets the queues.
    EXPECT_TRUE(listener.stop());
    EXPECT_EQ(data->resets, 1);
    player.removeClient(track->getTrack());
}

// The first listener is added twice but told once, and a single removal is enough to silence it.
// After the second stop it still has one notice while the other listener has two.
TEST(MPlayer, StopTellsTheStopList)
{
    struct Listener : public CmObject
    {
        CM_DECLARE_CLASS_NO_RECORD(Listener, CmObject)
        void update(CmObject* sender, int32 code) override { codes.push_back({sender, code}); }
        std::vector<std::pair<CmObject*, int32>> codes;
    };
    MPlayer player;
    Listener first;
    Listener second;
    player.addStopListener(&first);
    player.addStopListener(&second);
    // A duplicate on purpose: a list that kept it would send two notices for the first stop.
    player.addStopListener(&first);
    EXPECT_TRUE(player.stop());
    ASSERT_EQ(first.codes.size(), 1u);
    EXPECT_EQ(first.codes[0].first, &player);
    EXPECT_EQ(first.codes[0].second, MPlayer::kPlaybackStopped);
    EXPECT_EQ(second.codes.size(), 1u);
    player.removeStopListener(&first);
    EXPECT_TRUE(player.stop());
    EXPECT_EQ(first.codes.size(), 1u);
    EXPECT_EQ(second.codes.size(), 2u);
}

// Whether the player follows the current context depends on the track that context lies in. The
// root is accepted although this player accepts no track yet; a context inside a part is accepted
// only if acceptsTrack says yes to the enclosing track.
TEST(MPlayer, FollowsTheCurrentContextOnlyWhereItPlays)
{
    struct TrackOnlyPlayer : public MPlayer
    {
        CM_DECLARE_CLASS_NO_RECORD(TrackOnlyPlayer, MPlayer)
        bool acceptsTrack(MEvent* track) override { return track == accepted; }
        // Null matches no real track, so the player refuses every one until a test sets this.
        MEvent* accepted = nullptr;
    };
    M5playProject project;
    TestTrack* track = project.addTrack();
    ContainerEvent* part = M5playProject::addPart(track, 0.0, 4.0);
    TrackOnlyPlayer player;

    MProject::instance()->setCurrentContext(nullptr);
    EXPECT_FALSE(player.resolveCurrent()) << "no current context";
    project.useRootContext();
    EXPECT_TRUE(player.resolveCurrent()) << "the root";

    MEditContext rootContext(project.tree.root);
    // Contexts nest step by step from root to track to part, each built on the one before. The
    // test holds its own references to both and gives them up only after the project's current
    // context has been cleared.
    auto* inPart = new MEditContext(rootContext, track);
    auto* partContext = new MEditContext(*inPart, part);
    MProject::instance()->setCurrentContext(partContext);
    EXPECT_FALSE(player.resolveCurrent()) << "inside a track the player does not play";
    player.accepted = track;
    EXPECT_TRUE(player.resolveCurrent()) << "inside a played track";
    MProject::instance()->setCurrentContext(nullptr);
    partContext->releaseRef();
    inPart->releaseRef();
}

// Checks both edges of a window against the same tolerance, so that neighbouring windows neither
// lose an event nor play it twice. An event at 0.99995 is within 0.0001 of the end at 1.0 and is
// left out; the matching case, 0.49995 with a window from 0.5, is let in by the window that
// follows. At 0.9998 the distance is 0.0002, so the event still belongs to the earlier window.
TEST(MPlayer, WindowEdgesDecideWhatIsCollected)
{
    const struct
    {
        const char* name;
        double start, length;
        double from, to;
        bool collected;
    } cases[] = {
        {"inside", 0.6, 0.1, 0.5, 1.0, true},
        {"at the window end", 1.0, 0.1, 0.5, 1.0, false},
        {"within the tolerance of the end", 0.99995, 0.1, 0.5, 1.0, false},
        {"just before the end", 0.9998, 0.1, 0.5, 1.0, true},
        {"at the window end, in the next window", 1.0, 0.1, 1.0, 1.5, true},
        {"within the tolerance of the start", 0.49995, 0.1, 0.5, 1.0, true},
        {"began before the window", 0.49, 0.2, 0.5, 1.0, false},
        {"ended at the window start", 0.2, 0.3, 0.5, 1.0, false},
        {"after the window", 1.2, 0.1, 0.5, 1.0, false},
    };
    for (const auto& test : cases)
    {
        M5playProject project;
        TestTrack* track = project.addTrack();
        M5playProject::addEvent(track, test.start, test.length);
        M5playRecordingPlayer player;
        MPlayPosition position;
        player.collect(test.from, test.to, position, MPlayRange::kNormal);
        EXPECT_EQ(player.items.size(), test.collected ? 1u : 0u) << test.name;
        // The position moves to the window's end even if nothing was found; otherwise a silent
        // stretch would be searched over and over.
        EXPECT_EQ(position.collected.seconds(), test.to) << test.name;
    }
}

// The option exchanges one filter for the other and does not add a second one. By default the
// muted event is refused and the recording one passes; with kPlayNotRecording it is the other way
// round.
TEST(MPlayer, MutedAndRecordingEventsFollowTheOption)
{
    M5playProject project;
    TestTrack* track = project.addTrack();
    TimedEvent* muted = M5playProject::addEvent(track, 0.1, 0.1);
    TimedEvent* recording = M5playProject::addEvent(track, 0.2, 0.1);
    muted->setMuted(true);
    recording->setRecording(true);
    M5playRecordingPlayer player;
    MPlayPosition position;
    player.collect(0.0, 0.5, position, MPlayRange::kNormal);
    EXPECT_EQ(m5playEventsOf(player), std::vector<MEvent*>{recording});
    // The records pile up across collections, so they are emptied before the same window is
    // collected again. The window comes from the arguments, so repeating it is allowed even though
    // the position has already reached 0.5.
    player.items.clear();
    player.setOptions(MPlayer::kPlayNotRecording, true);
    player.collect(0.0, 0.5, position, MPlayRange::kNormal);
    EXPECT_EQ(m5playEventsOf(player), std::vector<MEvent*>{muted});
}

TEST(MPlayer, EditSoloLetsOnlySoloedContentPass)
{
    M5playProject project;
    TestTrack* track = project.addTrack();
    ContainerEvent* soloed = M5playProject::addPart(track, 0.0, 1.0);
    ContainerEvent* other = M5playProject::addPart(track, 0.0, 1.0);
    TimedEvent* inSoloed = M5playProject::addEvent(soloed, 0.1, 0.1);
    M5playProject::addEvent(other, 0.2, 0.1);
    // Edit solo takes two settings: the mode on the root and the flag on the node of the content
    // that may pass. Here only the first part's node has the flag.
    project.tree.root->setEditSolo(true, nullptr);
    soloed->getChildNode()->setNodeFlags(MDataNode::kNodeEditSolo);

    M5playRecordingPlayer player;
    MPlayPosition position;
    player.collect(0.0, 0.5, position, MPlayRange::kNormal);
    EXPECT_EQ(m5playEventsOf(player), std::vector<MEvent*>{inSoloed});
    player.items.clear();
    player.setOptions(MPlayer::kIgnoreEditSolo, true);
    player.collect(0.0, 0.5, position, MPlayRange::kNormal);
    EXPECT_EQ(player.items.size(), 2u);
}

// The note runs from 0.99 to 1.49 and the window starts at 1.0. A normal range skips it, since the
// window before has already delivered it. A continuing range delivers the rest: time 1.0, an
// offset of 0.01 for the skipped beginning, and a length of 0.49. The difference from 0.99 is not
// exact in binary, hence the comparison with a small margin.
TEST(MPlayer, ContinuingCutsANoteAtTheWindowStart)
{
    for (bool continuing : {false, true})
    {
        M5playProject project;
        TestTrack* track = project.addTrack();
        ContainerEvent* part = M5playProject::addPart(track, 0.0, 4.0);
        TimedEvent* note = M5playProject::addEvent(part, 0.99, 0.5);
        M5playRecordingPlayer player;
        // playPart is called directly here, so the test builds the chain of contexts from root to
        // track that it passes in.
        MPlayContext rootContext(project.tree.root);
        MPlayContext trackContext(rootContext, track);
        MPlayRange range;
        range.continuing = continuing ? 1 : 0;
        range.start = 1.0;
        range.end = 1.5;
        EXPECT_TRUE(player.playPart(part, trackContext, range));
        if (!continuing)
        {
            EXPECT_TRUE(player.items.empty()) << "a note begun before the window is not collected again";
            continue;
        }
        ASSERT_EQ(player.items.size(), 1u);
        EXPECT_EQ(player.items[0].event, note);
        EXPECT_DOUBLE_EQ(player.items[0].time, 1.0);
        EXPECT_NEAR(player.items[0].offset, 0.01, 1e-12);
        EXPECT_NEAR(player.items[0].length, 0.49, 1e-12);
    }
}

// The part covers 1.0 to 3.0. The early event lies at 0.5 to 1.5 globally and the inside one at
// 1.5 to 4.5. With the flag off both are cut to the part, giving 1.0 to 1.5 and 1.5 to 3.0. With
// it on nothing may be cut, so the early event is dropped altogether and the other keeps its
// length of 3.0.
TEST(MPlayer, KeepWholeDropsEventsThatBeginBeforeTheirPart)
{
    for (bool keepWhole : {false, true})
    {
        M5playProject project;
        TestTrack* track = project.addTrack();
        track->setTrackFlags(MTrackEvent::kTrackKeepEventsWhole, keepWhole);
        ContainerEvent* part = M5playProject::addPart(track, 1.0, 2.0);
        TimedEvent* early = M5playProject::addEvent(part, -0.5, 1.0);
        TimedEvent* inside = M5playProject::addEvent(part, 0.5, 3.0);
        M5playRecordingPlayer player;
        MPlayPosition position;
        player.collect(0.0, 2.0, position, MPlayRange::kNormal);
        if (keepWhole)
        {
            ASSERT_EQ(m5playEventsOf(player), std::vector<MEvent*>{inside});
            EXPECT_DOUBLE_EQ(player.items[0].length, 3.0) << "kept whole beyond the part end";
        }
        else
        {
            ASSERT_EQ(m5playEventsOf(player), (std::vector<MEvent*>{early, inside}));
            EXPECT_DOUBLE_EQ(player.items[0].time, 1.0) << "cut at the part start";
            EXPECT_DOUBLE_EQ(player.items[0].length, 0.5);
            EXPECT_DOUBLE_EQ(player.items[1].length, 1.5) << "ends at the part end";
        }
    }
}

// Events lying directly on the track and events inside a part must end up in the same queue. The
// item count shows what the recording player saw; the queue count shows that the base class passed
// it on.
TEST(MPlayer, EngineEventsReachTheTrackQueue)
{
    M5playProject project;
    TestTrack* track = project.addTrack();
    ContainerEvent* part = M5playProject::addPart(track, 0.0, 4.0);
    M5playProject::addEvent(part, 0.1, 0.1);
    M5playProject::addEvent(track, 0.3, 0.1);
    M5playRecordingPlayer player;
    MPlayPosition position;
    player.collect(0.0, 0.5, position, MPlayRange::kNormal);
    ASSERT_EQ(player.items.size(), 2u);
    for (const M5playItem& item : player.items)
        EXPECT_EQ(item.track, track->getTrack());
    // The queue may be read only under its lock. The guard is the last local made, so it is
    // released first, before the player and the project go.
    FGuard guard(track->getTrack()->getQueueLock());
    EXPECT_EQ(track->getTrack()->getQueue().count(), 2);
}

TEST(MPlayer, WakeupsCollectInStepsAheadOfTheCursor)
{
    // Declared first so that it is destroyed last: the player and the project go while the
    // transport still exists.
    M5playOfflineTransport offline;
    M5playProject project;
    TestTrack* track = project.addTrack();
    for (double start : {0.1, 0.4, 0.6, 0.9})
        M5playProject::addEvent(track, start, 0.05);
    M5playRecordingPlayer player;

    // The player has no client and so is not registered for wakeups; only these direct calls make
    // it collect. With the cursor at 0 it reaches 0.5 and finds the events at 0.1 and 0.4.
    player.onWakeup();
    EXPECT_DOUBLE_EQ(player.getPosition().collected.seconds(), 0.5) << "half a second ahead";
    EXPECT_EQ(player.items.size(), 2u);
    player.onWakeup();
    EXPECT_EQ(player.items.size(), 2u) << "less than an interval to go";
    offline.transport->start();
    // The cursor at 0.3 moves the goal to 0.8. Only the stretch from 0.5 to 0.8 is new, which adds
    // the event at 0.6 and leaves the one at 0.9 for later.
    offline.transport->advanceOffline(0.3);
    player.onWakeup();
    EXPECT_DOUBLE_EQ(player.getPosition().collected.seconds(), 0.8);
    EXPECT_EQ(player.items.size(), 3u);
    offline.transport->stop();
}

// The cursor stands at 0 and the player's stored project time is set by hand. A difference of
// 0.000005 passes as rounding, while 0.00001 already counts as a jump, just as 4.0 does. A jump
// must refresh each client once, not merely the first.
TEST(MPlayer, ACycleJumpResetsEveryClient)
{
    const struct
    {
        double storedProjectTime;
        int32 refreshes;
    } cases[] = {{0.0, 0}, {0.000005, 0}, {0.00001, 1}, {4.0, 1}};
    for (const auto& test : cases)
    {
        M5playOfflineTransport offline;
        M5playProject project;
        TestTrack* one = project.addTrack();
        TestTrack* two = project.addTrack();
        M5playRecordingPlayer player;
        player.addClient(one->getTrack());
        player.addClient(two->getTrack());
        player.getPosition().projectTime = TTime(TTimeDomain::secondsDomain, test.storedProjectTime);
        player.onWakeup();
        EXPECT_EQ(M5playProject::dataOf(one)->refreshes, test.refreshes) << test.storedProjectTime;
        EXPECT_EQ(M5playProject::dataOf(two)->refreshes, test.refreshes) << test.storedProjectTime;
        player.removeClient(one->getTrack());
        player.removeClient(two->getTrack());
    }
}

// Adding the same track twice keeps one entry, so two additions of the first and one of the second
// count as 2, and one removal is enough for each. The registration follows the list: it starts
// with the first client, ends with the last, and can start again.
TEST(MPlayer, TheLastClientLeavingStopsTheWakeups)
{
    M5playOfflineTransport offline;
    M5playProject project;
    TestTrack* one = project.addTrack();
    TestTrack* two = project.addTrack();
    M5playRecordingPlayer player;
    EXPECT_FALSE(player.isWakeupRegistered());
    player.addClient(one->getTrack());
    EXPECT_TRUE(player.isWakeupRegistered());
    player.addClient(one->getTrack());
    player.addClient(two->getTrack());
    EXPECT_EQ(player.countClients(), 2);
    player.removeClient(one->getTrack());
    EXPECT_TRUE(player.isWakeupRegistered());
    player.removeClient(two->getTrack());
    EXPECT_FALSE(player.isWakeupRegistered());

    // The transport no longer wakes the player.
    offline.transport->start();
    offline.transport->advanceOffline(1.0);
    EXPECT_TRUE(player.items.empty());
    player.addClient(one->getTrack());
    EXPECT_TRUE(player.isWakeupRegistered());
    player.removeClient(one->getTrack());
    offline.transport->stop();
}

// Locating to 2.0 takes two steps. First everything before the target is handed on in chase mode,
// even the event at 1.0 that ended at 1.5, and the track processes it up to 2.0. Then the window
// from 2.0 to 2.5 is collected normally, which finds 2.2 but not 3.0. The chase has to come first,
// and the comparison of the event order holds it to that.
TEST(MPlayer, ALocateChasesUpToTheTargetAndPreparesTheFirstWindow)
{
    M5playProject project;
    TestTrack* track = project.addTrack();
    ContainerEvent* part = M5playProject::addPart(track, 0.0, 10.0);
    TimedEvent* before = M5playProject::addEvent(part, 1.0, 0.5);
    TimedEvent* window = M5playProject::addEvent(part, 2.2, 0.1);
    M5playProject::addEvent(part, 3.0, 0.1);
    M5playRecordingPlayer player;
    player.addClient(track->getTrack());
    // Set by hand to stand for a locate in progress; onLocate has to put it back to 0 when it is
    // done.
    player.getPosition().locating = 1;
    player.onLocate(TTime(TTimeDomain::secondsDomain, 2.0));

    ASSERT_EQ(m5playEventsOf(player), (std::vector<MEvent*>{before, window}));
    EXPECT_EQ(player.items[0].mode, uint32(MPlayRange::kChase));
    EXPECT_EQ(player.items[1].mode, uint32(MPlayRange::kNormal));
    M5playCountingData* data = M5playProject::dataOf(track);
    EXPECT_EQ(data->clears, 1);
    EXPECT_EQ(data->processed, std::vector<double>{2.0});
    EXPECT_EQ(player.getPosition().locating, 0);
    EXPECT_DOUBLE_EQ(player.getPosition().collected.seconds(), 2.5);
    player.removeClient(track->getTrack());
}

TEST(MPlayer, ATrackAddedWhilePlayingCatchesUpInTheNextIdlePass)
{
    M5playOfflineTransport offline;
    M5playProject project;
    TestTrack* old = project.addTrack();
    TestTrack* added = project.addTrack();
    for (TestTrack* track : {old, added})
        for (double start : {0.2, 0.7, 1.1})
            M5playProject::addEvent(track, start, 0.05);
    M5playRecordingPlayer player;
    player.addClient(old->getTrack());
    offline.transport->start();
    offline.transport->advanceOffline(1.0);
    player.onWakeup();
    const double collected = player.getPosition().collected.seconds();
    EXPECT_GT(collected, 1.0) << "ahead of the cursor";
    const size_t before = player.items.size();
    const size_t oldProcessed = M5playProject::dataOf(old)->processed.size();

    player.addClient(added->getTrack());
    player.requestCatchUp(added->getTrack(), false);
    // The request only sets marks: one on the track that needs catching up and one on the player
    // that has such a track. The idle pass does the work, clears both and leaves the idle list, so
    // a second pass has nothing to repeat.
    EXPECT_TRUE(added->getTrack()->getTrackFlags() & MPlayer::kCatchUpPending);
    EXPECT_TRUE(player.getOptions() & MPlayer::kCatchUpWaiting);
    EXPECT_TRUE(player.items.size() == before) << "nothing before the idle pass";
    UController::instance().idle();

    // Only the items added since the mark are looked at, as the records also hold what the old
    // track received while the cursor ran to 1.0.
    std::vector<M5playItem> caught(player.items.begin() + static_cast<long>(before), player.items.end());
    ASSERT_EQ(caught.size(), 3u);
    for (const M5playItem& item : caught)
        EXPECT_EQ(item.track, added->getTrack()) << "the other tracks receive nothing twice";
    EXPECT_EQ(caught[0].mode, uint32(MPlayRange::kChase));
    EXPECT_EQ(caught[1].mode, uint32(MPlayRange::kChase));
    EXPECT_EQ(caught[2].mode, uint32(MPlayRange::kNormal)) << "the window the others already have";
    EXPECT_EQ(M5playProject::dataOf(added)->processed, std::vector<double>{1.0});
    EXPECT_EQ(M5playProject::dataOf(old)->processed.size(), oldProcessed);
    EXPECT_FALSE(added->getTrack()->getTrackFlags() & MPlayer::kCatchUpPending);
    EXPECT_FALSE(player.getOptions() & MPlayer::kCatchUpWaiting);
    EXPECT_FALSE(UController::instance().isIdleClient(&player));
    EXPECT_DOUBLE_EQ(player.getPosition().collected.seconds(), collected);

    offline.transport->stop();
    player.removeClient(old->getTrack());
    player.removeClient(added->getTrack());
}

// Looks for the second of two tracks, so that a search that stops at the first one fails. A
// context that is found belongs to the caller, which releases it; track data that is in no track
// of the project gives null.
TEST(MPlayer, FindsTheContextOfAClientTrack)
{
    M5playProject project;
    project.addTrack();
    TestTrack* second = project.addTrack();
    M5playRecordingPlayer player;
    MPlayContext* context = player.contextForTrack(second->getTrack());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getOwner(), second);
    EXPECT_EQ(context->getTrackData(), second->getTrack());
    context->releaseRef();

    MPlayContext rootContext(project.tree.root);
    MEvent* found = nullptr;
    MPlayContext* where = nullptr;
    EXPECT_TRUE(player.findTrackEvent(rootContext, second->getTrack(), &found, &where));
    EXPECT_EQ(found, second);
    ASSERT_NE(where, nullptr);
    where->releaseRef();
    MPlayContext* wide = player.findTrackContextInFolders(nullptr, second->getTrack(), rootContext);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getOwner(), second);
    wide->releaseRef();

    TestTrackData stranger;
    EXPECT_EQ(player.contextForTrack(&stranger), nullptr);
}

namespace
{

// A folder, an automation track or a plain track with an automation node.
class M5playKindTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(M5playKindTrack, TestTrack)

    explicit M5playKindTrack(MDataNode* node = nullptr, bool folder = false, bool automationTrack = false)
        : TestTrack(node), folder(folder), automationTrack(automationTrack)
    {
    }
    // Leaves automation null in the copy. The destructor releases that node, so copying the bare
    // pointer would release one reference twice.
    M5playKindTrack(const M5playKindTrack& other)
        : TestTrack(other), folder(other.folder), automationTrack(other.automationTrack)
    {
    }
    ~M5playKindTrack() override
    {
        if (automation) automation->releaseRef();
    }

    bool isFolder() const override { return folder; }
    bool isAutomationTrack() const override { return automationTrack; }
    MAutomationNode* getAutomationNode() const override { return automation; }

    bool folder;
    bool automationTrack;
    // Owned by the track and released in its destructor; a test hands over its own reference by
    // assigning a new node.
    MAutomationNode* automation = nullptr;
};

// Enters folders only, as a player of one kind of track does.
class M5playFolderPlayer : public MPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(M5playFolderPlayer, MPlayer)

    bool acceptsTrack(MEvent* track) override { return static_cast<MTrackEvent*>(track)->isFolder(); }
    // The exact opposite of acceptsTrack, so each track gets a yes from just one of the two:
    // folders are entered, and other tracks can be the one looked for.
    bool matchesTrack(MEvent* track) override { return !static_cast<MTrackEvent*>(track)->isFolder(); }
};

} // namespace

// One track sits inside a folder, another in the automation of a plain track. contextForTrack
// finds the first but not the second. findTrackContextInFolders finds both, although this player's
// acceptsTrack refuses the plain track that holds the automation lane.
TEST(MPlayer, TrackSearchesEnterFoldersAndTheWideOneAutomation)
{
    M5playProject project;
    auto* folderNode = new MTrackList(u"Folder");
    auto* folder = new M5playKindTrack(folderNode, true);
    // The node is used again below as the place to insert the inner track. That works because the
    // folder track keeps it alive after this release.
    folderNode->releaseRef();
    Tree::insert(project.tree.top, folder);
    auto* innerNode = new MListNode(u"Inner");
    auto* inner = new M5playKindTrack(innerNode);
    innerNode->releaseRef();
    Tree::insert(folderNode, inner);

    auto* plain = new M5playKindTrack(nullptr);
    Tree::insert(project.tree.top, plain);
    plain->automation = new MAutomationNode(u"Automation");
    auto* lane = new M5playKindTrack(nullptr, false, true);
    Tree::insert(plain->automation, lane);

    M5playFolderPlayer player;
    MPlayContext* context = player.contextForTrack(inner->getTrack());
    ASSERT_NE(context, nullptr) << "found inside the folder";
    EXPECT_EQ(context->getOwner(), inner);
    context->releaseRef();
    EXPECT_EQ(player.contextForTrack(lane->getTrack()), nullptr) << "automation is not searched";

    MPlayContext rootContext(project.tree.root);
    MPlayContext* wide = player.findTrackContextInFolders(nullptr, lane->getTrack(), rootContext);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getOwner(), lane);
    wide->releaseRef();
    wide = player.findTrackContextInFolders(nullptr, inner->getTrack(), rootContext);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getOwner(), inner);
    wide->releaseRef();
}
