// Recording into an audio track: the take's clip in the pool, the growing
// event, the events a stop leaves (linear, cycle takes on lanes, "Keep Last"
// with its regions, "Replace" over what lies below), the discards, one undo
// step per recording pass, and the hand-over of the channel's news to the
// GUI thread through the messenger.

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/events/paudiosegment.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "gui/application/gdocument.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include "../files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Drives MAudioTrack through whole recording passes, with short generated files standing in for
// live input and a transport whose position the tests set by hand. take() writes a file and wraps
// it in a segment, record() runs start, update and stop on a track, and events() reads the track's
// node back as plain seconds for comparison. The fixture swaps in its own TransportDevice and
// builds its own root, and its cycle runs from 2 to 6 s until a test changes it, so linear tests
// switch it off first. At this rate one frame lasts a millisecond, so 4 s of cycle are 4000
// frames.
constexpr float kRecRate = 1000.0f;

// One event of a track as the test sees it, in seconds.
struct RecSeen
{
    double start;
    double length;
    double offset;
    int32 lane;
    std::u16string description;
    // Borrowed from the track's node without a reference, so it is meant for use right after
    // events() and not across an undo or a discard.
    MAudioEvent* event;
};

class TrackRecordingTest : public FormatTesting::FormatTest
{
protected:
    void SetUp() override
    {
        FormatTesting::FormatTest::SetUp();
        // The global device is remembered before it is replaced, because TearDown has to put it
        // back for tests that run later in the same process.
        previousTransport = TransportDevice::getInstance();
        transport = new TransportDevice;
        TransportDevice::setInstance(transport);
        root = new MRoot(&document);
        track = addTrack(u"Vocals");
        // 4 s cycle from 2 s.
        setCycle(true, 2.0, 6.0);
    }
    void TearDown() override
    {
        // News still queued is delivered while the tracks and the root exist; later it could reach
        // a track that has been released.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        for (MAudioTrackEvent* t : tracks)
            t->releaseRef();
        // The queue is emptied before the root goes, so that no pending update refers to objects
        // freed with it.
        root->clearUpdateQueue();
        root->releaseRef();
        // The old device is put back before the test's own is released, so the global instance
        // does not point at a freed object in between.
        TransportDevice::setInstance(previousTransport);
        transport->releaseRef();
        FormatTesting::FormatTest::TearDown();
    }

    MAudioTrackEvent* addTrack(const char16* name)
    {
        auto* made = new MAudioTrackEvent(root, PConnectionInfo(), name);
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        // This second reference belongs to the fixture and is given back in TearDown; the first
        // one goes over to the node with the insertion.
        made->retain();
        // EXPECT rather than ASSERT, since an ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_TRUE(accessor->insert(made));
        accessor->releaseRef();
        tracks.push_back(made);
        return made;
    }

    void setCycle(bool on, double left, double right)
    {
        transport->getCycleLeftValue().setSeconds(left, false);
        transport->getCycleRightValue().setSeconds(right, false);
        transport->setCycleActive(on);
    }
    void setModes(int32 record, int32 cycle)
    {
        // The first argument goes to parameter 4107 and the second to 4108. The tests pass (0, 2)
        // for the "Keep Last" case and (2, 0) for "Replace"; the others leave the new device's
        // defaults in place.
        transport->setParameterValue(4107, record);
        transport->setParameterValue(4108, cycle);
    }
    void setPosition(double seconds) { transport->getTimeValue().setSeconds(seconds, false); }

    // A take file of `seconds` at 1 kHz, mono; the segment the channel would
    // hand over, starting at `punchIn` with `preRecord` seconds before it.
    PAudioSegment* take(const std::string& name, double seconds, double punchIn, double preRecord = 0.0)
    {
        // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole
        // number loses no frame. With 0 s the vector is empty, which gives the file without frames
        // that the discard test needs.
        std::vector<float> frames(static_cast<size_t>(seconds * kRecRate + 0.5));
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<float>(i % 100) / 128.0f;
        AudioFile* file = writeFrames(name, 1, 16, kRecRate, frames);
        // The segment reads through a second opening of the same file, not through the object
        // returned by the writing.
        AudioFile* reading = open(name);
        auto* segment = new PAudioSegment(reading);
        segment->setStart(punchIn);
        segment->setOffset(preRecord);
        // The list owns the segment and the caller gets a plain pointer. The release comes when
        // the fixture is destroyed, after TearDown has run, so a segment outlives the tracks that
        // recorded it.
        segments.emplace_back(segment, [](PAudioSegment* s) { s->releaseRef(); });
        (void)file;
        return segment;
    }

    // Starts, lets the transport run to the punch-out and stops.
    void record(MAudioTrackEvent* target, PAudioSegment* segment, double punchOut)
    {
        MAudioTrack* data = target->getAudioTrack();
        // A failed ASSERT leaves this helper but not the calling test, which then goes on to check
        // a track without a recording.
        ASSERT_TRUE(data->startRecording(segment));
        // The position is running time that does not jump back at the right locator: a pass from
        // 2.0 to 14.0 s in a 4 s cycle sets 14.0 here and stands for three laps.
        setPosition(punchOut);
        data->updateRecording();
        // The end has to be set before the stop, because the stop is handed the finished segment
        // and measures the take by it.
        segment->setEnd(punchOut);
        data->stopRecording(segment);
    }

    std::vector<RecSeen> events(MAudioTrackEvent* target)
    {
        std::vector<RecSeen> seen;
        MContext* context = MContext::createContext(target->getChildNode());
        MDataNode* node = target->getChildNode();
        for (int32 i = 0; i < node->count(); ++i)
        {
            // The cast is unchecked, so the node may hold nothing but audio events.
            auto* event = static_cast<MAudioEvent*>(node->eventAt(i));
            seen.push_back({context->getEventStart(event), context->getEventLength(event),
                            context->getEventOffset(event), event->getVertical(),
                            event->getDescription() ? event->getDescription() : u"", event});
        }
        context->releaseRef();
        // Sorted by lane and then by start, so that index i means lane i in the cycle test,
        // whatever order the node keeps its events in.
        std::sort(seen.begin(), seen.end(),
                  [](const RecSeen& a, const RecSeen& b) { return a.lane < b.lane || (a.lane == b.lane && a.start < b.start); });
        return seen;
    }

    int32 undoSteps()
    {
        // This changes the history: pending macros are pushed before counting. The replace test
        // relies on that by calling it between its two passes, which makes them separate steps.
        root->pushRecordedMacros();
        return root->getActionHistory()->countUndo();
    }

    GDocument document;
    MRoot* root = nullptr;
    MAudioTrackEvent* track = nullptr;
    std::vector<MAudioTrackEvent*> tracks;
    TransportDevice* transport = nullptr;
    TransportDevice* previousTransport = nullptr;
    std::vector<std::unique_ptr<PAudioSegment, void (*)(PAudioSegment*)>> segments;
};

} // namespace

TEST_F(TrackRecordingTest, ALinearRecordingIsOneEventOverANewClipAndOneUndoStep)
{
    setCycle(false, 2.0, 6.0);
    PAudioSegment* segment = take("linear.wav", 3.5, 1.0, 0.5);
    MAudioTrack* data = track->getAudioTrack();
    const int32 poolItems = PPool::of(root)->countMedia();
    ASSERT_TRUE(data->startRecording(segment));
    // One recording at a time.
    EXPECT_FALSE(data->startRecording(segment));
    EXPECT_TRUE(data->isRecording());
    EXPECT_EQ(PPool::of(root)->countMedia(), poolItems + 1);
    // The event is there at once, locked, and grows with the transport.
    ASSERT_EQ(events(track).size(), 1u);
    EXPECT_TRUE(events(track)[0].event->isLocked());
    // The growing event takes the 0.5 s of pre-record as its offset, the same value the segment
    // carries, while its start stays at the punch-in.
    data->shiftRecording(0.5);
    setPosition(2.5);
    data->updateRecording();
    // Position 2.5 s less the punch-in at 1.0 s gives 1.5 s.
    EXPECT_NEAR(events(track)[0].length, 1.5, 1e-9);
    EXPECT_NEAR(events(track)[0].offset, 0.5, 1e-9);

    segment->setEnd(4.0);
    data->stopRecording(segment);
    EXPECT_FALSE(data->isRecording());
    const std::vector<RecSeen> seen = events(track);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].start, 1.0, 1e-9);
    // The end at 4.0 s less the start at 1.0 s gives 3.0 s; together with the 0.5 s before the
    // punch-in this uses up the 3.5 s file exactly.
    EXPECT_NEAR(seen[0].length, 3.0, 1e-9);
    EXPECT_NEAR(seen[0].offset, 0.5, 1e-9);
    EXPECT_EQ(seen[0].description, u"");
    EXPECT_FALSE(seen[0].event->isLocked());
    EXPECT_TRUE(seen[0].event->isSelected());
    EXPECT_EQ(data->getLastRecordedEvent(), seen[0].event);
    // No project window answers "Record Snap": the event snaps at its start.
    EXPECT_NEAR(seen[0].event->getSnapPoint(), seen[0].event->getOffset() - 1.0, 1e-9);
    PAudioClip* clip = seen[0].event->getAudioClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(PPool::of(root)->containsItem(clip));
    ASSERT_NE(clip->getAudioFile(), nullptr);
    // The file begins before the event does: punch-in 1.0 s less 0.5 s of pre-record puts its
    // first frame at 0.5 s.
    EXPECT_NEAR(clip->getAudioFile()->getOriginTime(), 0.5, 1e-9);
    EXPECT_EQ(clip->getMediaFlags() & PMediaDescriptor::kMediaRecordPending, 0u);
    EXPECT_EQ(undoSteps(), 1);
    // Undo takes the event back.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(events(track).empty());
}

TEST_F(TrackRecordingTest, CycleTakesAreCutByLapOnLanesAboveEachOther)
{
    struct Case
    {
        const char* name;
        double punchIn;
        double laps; // recorded length in cycles of 4 s
        std::vector<std::array<double, 3>> takes; // length, offset, lane
        std::vector<std::u16string> names;
    };
    // An incomplete lap at either end is kept or dropped by its length. In "10.5 s" the laps are
    // 4, 4 and 2.5 s and the last is dropped; in "11 s" the last has 3 s and stays. In "1.5 s
    // late" the first lap has 2.5 s and is dropped, so the first take starts at offset 2.5. A take
    // that remains alone gets no name.
    const std::vector<Case> cases = {
        {"10.5 s", 2.0, 10.5 / 4.0, {{4, 0, 0}, {4, 4, 1}}, {u"Take 1", u"Take 2"}},
        {"11 s", 2.0, 11.0 / 4.0, {{4, 0, 0}, {4, 4, 1}, {3, 8, 2}}, {u"Take 1", u"Take 2", u"Take 3"}},
        {"0.5 s late", 2.5, 2.5, {{3.5, 0, 0}, {4, 3.5, 1}}, {u"Take 1", u"Take 2"}},
        {"1.5 s late", 3.5, 2.5, {{4, 2.5, 0}, {3.5, 6.5, 1}}, {u"Take 1", u"Take 2"}},
        {"one take", 2.0, 4.5 / 4.0, {{4, 0, 0}}, {u""}},
    };
    int32 n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new track for each case keeps the takes of earlier cases out of the count.
        MAudioTrackEvent* target = addTrack(u"Takes");
        const double punchOut = c.punchIn + c.laps * 4.0;
        // The file is 0.1 s longer than the pass, so the cut follows the punch-out and not the end
        // of the file. The counter gives each case its own file name.
        PAudioSegment* segment = take("cycle" + std::to_string(n++) + ".wav", punchOut - c.punchIn + 0.1, c.punchIn);
        record(target, segment, punchOut);
        const std::vector<RecSeen> seen = events(target);
        ASSERT_EQ(seen.size(), c.takes.size());
        for (size_t i = 0; i < seen.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(seen[i].length, c.takes[i][0], 1e-6);
            EXPECT_NEAR(seen[i].offset, c.takes[i][1], 1e-6);
            EXPECT_EQ(seen[i].lane, static_cast<int32>(c.takes[i][2]));
            EXPECT_EQ(seen[i].description, c.names[i]);
            // The takes are windows into one clip and differ in their offsets, so no audio is
            // copied per lap.
            EXPECT_EQ(seen[i].event->getAudioClip(), seen[0].event->getAudioClip());
        }
        // Takes only: no result, so nothing to remember.
        EXPECT_EQ(target->getAudioTrack()->getLastRecordedEvent(), nullptr);
    }
}

TEST_F(TrackRecordingTest, KeepLastShowsTheLastLapAndNamesARegionPerLap)
{
    setModes(0, 2);
    PAudioSegment* segment = take("keep.wav", 12.5, 2.0);
    // From 2.0 to 14.0 s are 12 s, three full laps. The event left on the track shows the third,
    // at offset 2 * 4 = 8 s, and the earlier laps stay reachable through the clip's regions.
    record(track, segment, 14.0);
    const std::vector<RecSeen> seen = events(track);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].description, u"Take 3");
    EXPECT_NEAR(seen[0].start, 2.0, 1e-9);
    EXPECT_NEAR(seen[0].offset, 8.0, 1e-6);
    EXPECT_NEAR(seen[0].length, 4.0, 1e-6);
    PAudioClip* clip = seen[0].event->getAudioClip();
    ASSERT_EQ(clip->count(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        MEvent* region = clip->eventAt(i);
        ASSERT_TRUE(region->isA("MRegionMarker"));
        // The digit is made by adding i to the character '1', which holds for up to nine laps.
        EXPECT_EQ(std::u16string(region->getName()), u"Take " + std::u16string(1, static_cast<char16>(u'1' + i)));
        EXPECT_NEAR(region->getStart(), 4000.0 * i, 1e-6) << "in frames of the clip";
        EXPECT_NEAR(region->getLength(), 4000.0, 1e-6);
        EXPECT_TRUE(region->isLocked());
    }
}

TEST_F(TrackRecordingTest, ReplaceRecordsOnLaneZeroAndCutsWhatLiesBelowInTheSameStep)
{
    setCycle(false, 2.0, 6.0);
    setModes(2, 0);
    // An earlier take, 0 .. 6 s on lane 0.
    record(track, take("under.wav", 6.5, 0.0), 6.0);
    // Besides checking, this closes the first pass as a step of its own; the count of 2 further
    // down depends on it.
    ASSERT_EQ(undoSteps(), 1);
    ASSERT_EQ(events(track).size(), 1u);
    // The new take covers 2 to 4 s of an event that spans 0 to 6 s, so parts before and after it
    // may remain, but nothing between.
    record(track, take("over.wav", 2.5, 2.0), 4.0);
    const std::vector<RecSeen> seen = events(track);
    ASSERT_GE(seen.size(), 2u);
    for (const RecSeen& s : seen)
        EXPECT_EQ(s.lane, 0);
    const MAudioEvent* last = track->getAudioTrack()->getLastRecordedEvent();
    // Nothing else sounds over the new event.
    for (const RecSeen& s : seen)
    {
        const bool outside = s.start + s.length <= 2.0 + 1e-9 || s.start >= 4.0 - 1e-9;
        EXPECT_TRUE(s.event == last || outside);
    }
    EXPECT_EQ(undoSteps(), 2);
    ASSERT_TRUE(root->getActionHistory()->undo());
    ASSERT_EQ(events(track).size(), 1u);
    // One undo takes back both the new event and the cuts: the earlier event has its full 6 s
    // again.
    EXPECT_NEAR(events(track)[0].length, 6.0, 1e-9);
}

TEST_F(TrackRecordingTest, WhatIsNotKeptLeavesNeitherEventNorPoolEntry)
{
    setCycle(false, 2.0, 6.0);
    // Taken before the first pass, this count is the baseline for every discard below, since a
    // start adds a clip to the pool.
    const int32 poolItems = PPool::of(root)->countMedia();
    MAudioTrack* data = track->getAudioTrack();
    // No frames written.
    PAudioSegment* empty = take("empty.wav", 0.0, 1.0);
    record(track, empty, 3.0);
    EXPECT_TRUE(events(track).empty());
    EXPECT_EQ(PPool::of(root)->countMedia(), poolItems);
    EXPECT_EQ(data->getLastRecordedEvent(), nullptr);
    // Cancelled: the track is stopped without a source.
    ASSERT_TRUE(data->startRecording(take("cancel.wav", 2.0, 1.0)));
    setPosition(2.0);
    data->stopRecording(nullptr);
    EXPECT_TRUE(events(track).empty());
    EXPECT_EQ(PPool::of(root)->countMedia(), poolItems);
    // A change of the track's time domain stops the recording as cancelled.
    ASSERT_TRUE(data->startRecording(take("domain.wav", 2.0, 1.0)));
    FMessage domainChanged("Domain Changed");
    EXPECT_TRUE(data->notify(domainChanged));
    EXPECT_FALSE(data->isRecording());
    EXPECT_TRUE(events(track).empty());
    EXPECT_EQ(PPool::of(root)->countMedia(), poolItems);
    // Three discarded passes leave no step behind, so undo does not offer the user an empty
    // action.
    EXPECT_EQ(undoSteps(), 0);
    // A stop with nothing running changes nothing.
    data->stopRecording(nullptr);
    EXPECT_EQ(PPool::of(root)->countMedia(), poolItems);
}

TEST_F(TrackRecordingTest, AFileThatEndsEarlyEndsTheEventAndAnEmptyCycleIsNone)
{
    setCycle(false, 2.0, 6.0);
    // The pass lasts 3 s, from 1.0 to 4.0, but the file holds 2 s, and the shorter of the two
    // decides the length.
    record(track, take("short.wav", 2.0, 1.0), 4.0);
    ASSERT_EQ(events(track).size(), 1u);
    EXPECT_NEAR(events(track)[0].length, 2.0, 1e-9);

    // A cycle of 0 s: one take, no endless cutting.
    MAudioTrackEvent* other = addTrack(u"Other");
    // The cycle is active, yet both locators stand at 3.0 s. The pass from 1.0 to 7.0 s crosses
    // that point and must still come out as one unnamed take of 6 s.
    setCycle(true, 3.0, 3.0);
    record(other, take("nocycle.wav", 6.0, 1.0), 7.0);
    ASSERT_EQ(events(other).size(), 1u);
    EXPECT_NEAR(events(other)[0].length, 6.0, 1e-9);
    EXPECT_EQ(events(other)[0].description, u"");
}

TEST_F(TrackRecordingTest, TwoTracksRecordingTogetherAreOneUndoStep)
{
    setCycle(false, 2.0, 6.0);
    MAudioTrackEvent* second = addTrack(u"Guitar");
    PAudioSegment* a = take("a.wav", 3.0, 1.0);
    PAudioSegment* b = take("b.wav", 3.0, 1.0);
    ASSERT_TRUE(track->getAudioTrack()->startRecording(a));
    // The second track starts before the first one stops, so the two passes overlap and belong to
    // one step.
    ASSERT_TRUE(second->getAudioTrack()->startRecording(b));
    a->setEnd(3.0);
    b->setEnd(3.0);
    track->getAudioTrack()->stopRecording(a);
    second->getAudioTrack()->stopRecording(b);
    EXPECT_EQ(events(track).size(), 1u);
    EXPECT_EQ(events(second).size(), 1u);
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_TRUE(events(track).empty());
    EXPECT_TRUE(events(second).empty());
}

// The channel's recording side only posts: the model changes when the GUI
// thread delivers.
TEST_F(TrackRecordingTest, TheChannelsNewsBecomesModelWorkOnTheGuiThread)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    // Older messages are cleared out first, so that the deliveries below carry what this test
    // posts.
    messenger->deliverMessages();
    setCycle(false, 2.0, 6.0);
    Veltraxon::IAudioRecorder* recorder = track->getAudioTrack();
    PAudioSegment* segment = take("posted.wav", 3.0, 1.0);
    recorder->takeStarted(segment);
    recorder->setStartOffset(0.25);
    EXPECT_TRUE(events(track).empty());
    EXPECT_FALSE(track->getAudioTrack()->isRecording());
    messenger->deliverMessages();
    ASSERT_EQ(events(track).size(), 1u);
    EXPECT_NEAR(events(track)[0].offset, 0.25, 1e-9);
    setPosition(2.0);
    // Unlike the start and the finish, this acts at once without a delivery: the length is 2.0 -
    // 1.0 = 1.0 s on the next line.
    recorder->refresh();
    EXPECT_NEAR(events(track)[0].length, 1.0, 1e-9);
    // The finished segment has to carry the offset announced earlier, since the final event is
    // checked for 0.25 s again.
    segment->setOffset(0.25);
    segment->setEnd(3.0);
    recorder->takeFinished(segment);
    EXPECT_TRUE(track->getAudioTrack()->isRecording());
    messenger->deliverMessages();
    EXPECT_FALSE(track->getAudioTrack()->isRecording());
    ASSERT_EQ(events(track).size(), 1u);
    EXPECT_NEAR(events(track)[0].length, 2.0, 1e-9);
    EXPECT_NEAR(events(track)[0].offset, 0.25, 1e-9);
}

// While the cycle runs, each new lap moves the growing event back to the left
// locator and shows the lap being recorded.
TEST_F(TrackRecordingTest, TheGrowingEventFollowsTheLapBeingRecorded)
{
    MAudioTrack* data = track->getAudioTrack();
    PAudioSegment* segment = take("laps.wav", 10.0, 2.5);
    ASSERT_TRUE(data->startRecording(segment));
    setPosition(5.0);
    data->updateRecording();
    std::vector<RecSeen> seen = events(track);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].start, 2.5, 1e-9);
    EXPECT_NEAR(seen[0].length, 2.5, 1e-9);
    EXPECT_EQ(seen[0].description, u"");

    // The first lap ran from 2.5 to 6.0 s, so the second starts 3.5 s into the file. The event has
    // the full 4 s of the cycle at once, although just 1 s of this lap has passed.
    setPosition(7.0);
    data->updateRecording();
    seen = events(track);
    EXPECT_NEAR(seen[0].start, 2.0, 1e-9);
    EXPECT_NEAR(seen[0].length, 4.0, 1e-9);
    EXPECT_NEAR(seen[0].offset, 3.5, 1e-9);
    EXPECT_EQ(seen[0].description, u"Take 1");

    // The right locator has now been passed twice, at 6.0 and at 10.0 s, so the offset is 3.5 + 4
    // = 7.5 s and the name counts two.
    setPosition(11.0);
    data->updateRecording();
    seen = events(track);
    EXPECT_NEAR(seen[0].start, 2.0, 1e-9);
    EXPECT_NEAR(seen[0].offset, 7.5, 1e-9);
    EXPECT_EQ(seen[0].description, u"Take 2");
    data->stopRecording(nullptr);
    EXPECT_TRUE(events(track).empty());
}
