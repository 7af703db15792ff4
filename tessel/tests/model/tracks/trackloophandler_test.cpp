// The loop of a track: folding positions into it, the anchor of playback,
// switching by the editors of the track, offline rendering, the automation
// tracks that loop with it, who is told of changes, and copies.

#include "base/notify/fhostclasses.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/trackloophandler.h"
#include "support/tempotesting.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// Records what the players would be told while it lives.
class LoopNoticeRecorder
{
public:
    // Takes over the one notice function and remembers the one installed before, so that the
    // destructor can put it back. The list is static because the notice is a function without an
    // object, so calls of an earlier recorder have to be cleared out here.
    LoopNoticeRecorder() : previous(TrackLoopHandler::setPlaybackNotice(&LoopNoticeRecorder::record))
    {
        calls().clear();
    }
    ~LoopNoticeRecorder() { TrackLoopHandler::setPlaybackNotice(previous); }
    LoopNoticeRecorder(const LoopNoticeRecorder&) = delete;
    LoopNoticeRecorder& operator=(const LoopNoticeRecorder&) = delete;

    struct Call
    {
        MTrack* track;
        double start;
        double end;
    };
    static std::vector<Call>& calls()
    {
        static std::vector<Call> recorded;
        return recorded;
    }
    size_t countFor(MTrack* track) const
    {
        size_t found = 0;
        for (const Call& call : calls())
            if (call.track == track) ++found;
        return found;
    }

private:
    static void record(MTrack* track, double start, double end) { calls().push_back({track, start, end}); }

    TrackLoopHandler::PlaybackNotice previous;
};

// A track event with a track data object, whose handler the tests drive.
struct LoopTrack
{
    // Members are initialised in the order of their declaration and event is built from track, so
    // track must stay declared first. Both references belong to this struct and are released by
    // its destructor, which is why it cannot be copied.
    LoopTrack() : track(new MTrack), event(new MTrackEvent(nullptr, track)) {}
    ~LoopTrack()
    {
        event->releaseRef();
        track->releaseRef();
    }
    LoopTrack(const LoopTrack&) = delete;
    LoopTrack& operator=(const LoopTrack&) = delete;

    TrackLoopHandler& loop() const { return *event->getLoopHandler(); }
    // Reads the stored flag alone, whereas isActive() also depends on the state of the transport.
    bool loopBit() const { return (event->getTrackFlags() & MTrackEvent::kTrackLoopActive) != 0; }
    // Set when the departure of the last editor switched a running loop off; the next editor to
    // arrive finds it, switches the loop on and clears it.
    bool wasOnBit() const { return (event->getTrackFlags() & MTrackEvent::kTrackLoopWasActive) != 0; }

    MTrack* track;
    MTrackEvent* event;
};

// The global transport for a scope, with the tests' tempo map (120 bpm to
// 2 s, 60 after).
struct LoopTransport
{
    LoopTransport()
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
        transport->setTempoTrack(tempo.tempoTrack());
    }
    ~LoopTransport()
    {
        // The tempo track belongs to the member tempo, which ends with this object, so the
        // transport is made to let go of it first.
        transport->setTempoTrack(nullptr);
        transport->releaseRef();
    }
    LoopTransport(const LoopTransport&) = delete;
    LoopTransport& operator=(const LoopTransport&) = delete;

    TempoMap tempo;
    TGTransport* transport = nullptr;
};

} // namespace

TEST(TrackLoopHandler, FoldsPositionsAndAnchorsPlaybackInTheLoop)
{
    struct Case
    {
        const char* label;
        double loopStart;
        double loopEnd;
        double position;
        double wrapped;
        double base;
        double phase;
        // iterationOffset at the anchor and 3 s after it.
        double offsetAtAnchor;
        double offsetLater;
    };
    // Positions fold by their remainder counted from zero, not by their distance from the loop
    // start. In the loop 2 to 6, of length 4, position 9 leaves the phase 1 and becomes 2 + 1 = 3,
    // while 4 leaves 0 and becomes 2 although it lies inside the loop. The base is position -
    // phase - start, here 9 - 1 - 2 = 6.
    const Case cases[] = {
        {"loop 2 to 6 anchored at 9", 2.0, 6.0, 9.0, 3.0, 6.0, 1.0, 6.0, 10.0},
        {"loop 2 to 6 anchored at 4", 2.0, 6.0, 4.0, 2.0, 2.0, 0.0, 2.0, 2.0},
        {"loop 1 to 3 anchored at 5.5", 1.0, 3.0, 5.5, 2.5, 3.0, 1.5, 3.0, 7.0},
        // The loop a track starts with is empty: positions stay, nothing is added.
        {"empty loop", 0.0, 0.0, 9.0, 9.0, 0.0, 9.0, 0.0, 0.0},
        {"empty loop elsewhere", 5.0, 5.0, 9.0, 9.0, 0.0, 4.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TrackLoopHandler handler(nullptr);
        handler.setLoopStart(c.loopStart);
        handler.setLoopEnd(c.loopEnd);
        EXPECT_EQ(handler.wrap(c.position), c.wrapped);
        handler.setAnchor(c.position);
        EXPECT_EQ(handler.getIterationBase(), c.base);
        EXPECT_EQ(handler.getPhase(), c.phase);
        EXPECT_EQ(handler.getAnchor(), c.position);
        EXPECT_EQ(handler.getLastAnchor(), c.position);
        EXPECT_EQ(handler.iterationOffset(c.position), c.offsetAtAnchor);
        // The offset grows by a loop length for each pass completed since the anchor. At 12 the
        // distance from base 6 is 6, the loop end, so 4 is added and 10 results. For the loop 1 to
        // 3 with base 3, 8.5 - 3 = 5.5 takes two lengths: 3 + 4 = 7.
        EXPECT_EQ(handler.iterationOffset(c.position + 3.0), c.offsetLater);
    }
}

TEST(TrackLoopHandler, EditorsSwitchTheLoopOffWhenTheLastGoesAndOnWhenOneReturns)
{
    LoopNoticeRecorder notices;
    LoopTrack t;
    TrackLoopHandler& loop = t.loop();
    loop.set(true, 2.0, 6.0);
    ASSERT_TRUE(loop.isActive());

    loop.editorActivated();
    loop.editorActivated();
    EXPECT_EQ(loop.getEditorCount(), 2);
    // One editor is still there, so the loop runs on. Only the step from 1 to 0 switches it off
    // and records that in the second flag.
    loop.editorDeactivated();
    EXPECT_TRUE(loop.isActive());
    EXPECT_FALSE(t.wasOnBit());

    loop.editorDeactivated();
    EXPECT_EQ(loop.getEditorCount(), 0);
    EXPECT_FALSE(loop.isActive());
    EXPECT_TRUE(t.wasOnBit());

    loop.editorActivated();
    EXPECT_TRUE(loop.isActive());
    EXPECT_FALSE(t.wasOnBit());
    // The loop's ends are kept through it all.
    EXPECT_EQ(loop.getLoopStart(nullptr), 2.0);
    EXPECT_EQ(loop.getLoopEnd(nullptr), 6.0);

    // A loop that was off stays off when an editor comes back.
    loop.set(false, -1.0, -1.0);
    // The count drops to 0 with the loop already off, so nothing is recorded for the next editor
    // to bring back.
    loop.editorDeactivated();
    EXPECT_FALSE(t.wasOnBit());
    loop.editorActivated();
    EXPECT_FALSE(loop.isActive());
}

TEST(TrackLoopHandler, AReleaseWithoutActivationKeepsTheCountAtZeroAndSwitchesTheLoopOff)
{
    // The track starts without editors, so the first release already meets a count of 0. If it
    // went to -1, the activation below would only bring it back to 0 and would not count as the
    // first.
    for (int releases : {1, 2, 3})
    {
        SCOPED_TRACE(releases);
        LoopTrack t;
        TrackLoopHandler& loop = t.loop();
        loop.set(true, 2.0, 6.0);
        for (int i = 0; i < releases; ++i)
            loop.editorDeactivated();
        EXPECT_EQ(loop.getEditorCount(), 0);
        EXPECT_FALSE(loop.isActive());
        // One activation is then the first again.
        loop.editorActivated();
        EXPECT_EQ(loop.getEditorCount(), 1);
        // The first stray release remembered the loop that was on.
        if (releases == 1)
        {
            EXPECT_TRUE(loop.isActive());
        }
    }
}

TEST(TrackLoopHandler, OnlyChangesAreToldToTheTrack)
{
    struct Case
    {
        const char* label;
        bool startOn;
        bool on;
        double start;
        double end;
        // Each changed end is told on its own, then the change as a whole.
        size_t told;
        bool bitAfter;
    };
    // An end given as -1 keeps its value, and an end equal to the present one is no change. From 2
    // and 6, a new start of 3 is told once for the start and once for the whole, 2 in all; two new
    // ends make 3, a mere switch makes 1.
    const Case cases[] = {
        {"on again with ends unchanged", true, true, -1.0, -1.0, 0, true},
        {"on again with the same ends", true, true, 2.0, 6.0, 0, true},
        {"off again", false, false, -1.0, -1.0, 0, false},
        {"switched on", false, true, -1.0, -1.0, 1, true},
        {"switched off", true, false, -1.0, -1.0, 1, false},
        {"a new start", true, true, 3.0, -1.0, 2, true},
        {"new start and end while off", false, false, 3.0, 7.0, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LoopTrack t;
        t.loop().set(c.startOn, 2.0, 6.0);
        // Created after the starting state is set, so that the notices of that first call are not
        // counted.
        LoopNoticeRecorder notices;
        t.loop().set(c.on, c.start, c.end);
        EXPECT_EQ(notices.countFor(t.track), c.told);
        EXPECT_EQ(LoopNoticeRecorder::calls().size(), c.told);
        for (const LoopNoticeRecorder::Call& call : LoopNoticeRecorder::calls())
        {
            // A notice names the track but carries 0 for both times, whatever the ends of the loop
            // are.
            EXPECT_EQ(call.start, 0.0);
            EXPECT_EQ(call.end, 0.0);
        }
        EXPECT_EQ(t.loopBit(), c.bitAfter);
    }
}

TEST(TrackLoopHandler, OfflineRenderingLeavesNoLoopActive)
{
    LoopTrack t;
    t.loop().set(true, 2.0, 6.0);
    // Without a transport the bit alone counts.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    EXPECT_TRUE(t.loop().isActive());
    {
        LoopTransport transport;
        EXPECT_TRUE(t.loop().isActive());
        // The offline state overrides the flag without clearing it, so the return to real time
        // brings the loop back without another set().
        transport.transport->setTransportState(TGTransport::kOffline);
        EXPECT_FALSE(t.loop().isActive());
        EXPECT_FALSE(t.event->isLoopActive());
        EXPECT_TRUE(t.loopBit());
        transport.transport->setTransportState(TGTransport::kRealTime);
        EXPECT_TRUE(t.loop().isActive());
    }
    // A handler without owner has no loop in force.
    TrackLoopHandler orphan(nullptr);
    orphan.set(true, 2.0, 6.0);
    EXPECT_FALSE(orphan.isActive());
}

TEST(TrackLoopHandler, TheAutomationTracksLoopWithTheirTrack)
{
    LoopTrack t;
    auto* automation = new MAutomationNode(u"automation");
    t.event->setAutomationNode(automation);
    auto* first = new MAutomationTrackEvent;
    auto* second = new MAutomationTrackEvent;
    for (MTrackEvent* lane : {first, second})
    {
        MAccessor* accessor = automation->createAccessor(MAccessor::kWrite);
        ASSERT_TRUE(accessor->insert(lane));
        accessor->releaseRef();
    }

    t.loop().set(true, 2.0, 6.0);
    for (MTrackEvent* lane : {first, second})
    {
        EXPECT_TRUE(lane->getLoopHandler()->isActive());
        EXPECT_EQ(lane->getLoopHandler()->getLoopStart(nullptr), 2.0);
        EXPECT_EQ(lane->getLoopHandler()->getLoopEnd(nullptr), 6.0);
    }
    // Unchanged ends hand the loop's own ends on; switching off reaches them too.
    second->getLoopHandler()->setLoopStart(1.0);
    // The second lane's start was moved to 1 by hand. The -1 is replaced by the loop's own 2
    // before it is handed on, so the lane agrees with its track again.
    t.loop().set(false, -1.0, -1.0);
    for (MTrackEvent* lane : {first, second})
    {
        EXPECT_FALSE(lane->getLoopHandler()->isActive());
        EXPECT_EQ(lane->getLoopHandler()->getLoopStart(nullptr), 2.0);
    }
    automation->releaseRef();
}

TEST(TrackLoopHandler, LoopTimesConvertIntoTheDomainAsked)
{
    TrackLoopHandler handler(nullptr);
    handler.setLoopStart(2.0);
    handler.setLoopEnd(6.5);
    EXPECT_EQ(handler.getLoopStart(nullptr), 2.0);
    TTime samples(TTimeDomain::kSamples, 1000.0, 0.0);
    // A null argument asks for seconds. Otherwise the argument names the domain, here 1000 samples
    // to the second, and also receives the answer: 2 s comes back as 2000 and stands in
    // samples.value too.
    EXPECT_DOUBLE_EQ(handler.getLoopStart(&samples), 2000.0);
    EXPECT_DOUBLE_EQ(samples.value, 2000.0);
    EXPECT_DOUBLE_EQ(handler.getLoopEnd(&samples), 6500.0);
    EXPECT_TRUE(samples.domain == TTimeDomain(TTimeDomain::kSamples, 1000.0));
}

TEST(TrackLoopHandler, APositionInTheLoopIsFoundInMusicalTimeSinceTheLastAnchor)
{
    LoopTransport transport;
    TrackLoopHandler handler(nullptr);
    // The loop from 2 s (tick 1920) to 6 s (tick 3840), entered at 9 s.
    handler.setLoopStart(2.0);
    handler.setLoopEnd(6.0);
    handler.setAnchor(9.0);
    struct Case
    {
        const char* label;
        double seconds;
        double expected;
    };
    // Distances from the anchor count in ticks, 480 to the second after 2 s. The anchor stands at
    // 3 s in the loop, tick 2400. 13 s is 1920 ticks later, 4320, which is past the end 3840, so a
    // loop length of 1920 comes off and 3 s results. 12 s lands on 3840 exactly and stays there.
    // 7.5 s is 720 ticks earlier, 1680, below the start, so 1920 is added: 3600, which is 5.5 s.
    const Case cases[] = {
        {"the anchor", 9.0, 3.0},
        {"a second later", 10.0, 4.0},
        {"at the loop end", 12.0, 6.0},
        {"past the loop end", 13.0, 3.0},
        {"a loop length later", 13.0 + 4.0, 3.0},
        {"before the anchor", 8.0, 2.0},
        {"further before", 7.5, 5.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(handler.loopPosition(TTime(TTimeDomain::secondsDomain, c.seconds)), c.expected, 1e-9);
    }
    // The answer counts in the time's own domain.
    const TTimeDomain musical = transport.tempo.musical();
    const double ticks = TTimeDomain::convert(TTimeDomain::secondsDomain, musical, 10.0);
    EXPECT_NEAR(handler.loopPosition(TTime(musical, ticks)),
                TTimeDomain::convert(TTimeDomain::secondsDomain, musical, 4.0), 1e-6);
    // A time very far away still lands in the loop.
    const double far = handler.loopPosition(TTime(TTimeDomain::secondsDomain, 1e12));
    // A double this large resolves only about a ten-thousandth of a second, so just the range is
    // checked, both ends included.
    EXPECT_GE(far, 2.0);
    EXPECT_LE(far, 6.0);

    // An empty loop leaves times as they are.
    TrackLoopHandler empty(nullptr);
    empty.setAnchor(9.0);
    EXPECT_EQ(empty.loopPosition(TTime(TTimeDomain::secondsDomain, 10.0)), 10.0);
}

TEST(TrackLoopHandler, WithoutATransportTimesStayAsTheyAre)
{
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    TrackLoopHandler handler(nullptr);
    handler.setLoopStart(2.0);
    handler.setLoopEnd(6.0);
    handler.setAnchor(9.0);
    // Without a transport there is no tempo to measure by; with one, the same loop and anchor turn
    // 13 into 3.
    EXPECT_EQ(handler.loopPosition(TTime(TTimeDomain::secondsDomain, 13.0)), 13.0);
}

TEST(TrackLoopHandler, ACopyHasLoopTimesOfItsOwn)
{
    LoopTrack t;
    TrackLoopHandler& loop = t.loop();
    loop.set(true, 2.0, 6.0);
    loop.editorActivated();
    loop.setAnchor(9.0);
    CmObject* made = loop.clone();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("TrackLoopHandler"));
    EXPECT_TRUE(made->isA("CmObject"));
    EXPECT_STREQ(made->className(), "TrackLoopHandler");
    auto* copy = static_cast<TrackLoopHandler*>(made);
    EXPECT_EQ(copy->getOwner(), t.event);
    EXPECT_EQ(copy->getEditorCount(), 1);
    // Base and phase follow from the anchor 9 set before cloning. The owner is the same event and
    // not a copy of it, while the count of references starts again at 1, so the clone has to be
    // released here.
    EXPECT_EQ(copy->getIterationBase(), 6.0);
    EXPECT_EQ(copy->getPhase(), 1.0);
    EXPECT_EQ(copy->getRefCount(), 1);

    loop.setLoopStart(3.0);
    loop.setLoopEnd(7.0);
    EXPECT_EQ(copy->getLoopStart(nullptr), 2.0);
    EXPECT_EQ(copy->getLoopEnd(nullptr), 6.0);
    made->releaseRef();
}
