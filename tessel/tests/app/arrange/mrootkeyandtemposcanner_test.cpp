// The walks the arrange controller runs over a project: finding the first
// root key and tempo, giving MIDI parts without a key the project's, the
// MIDI tracks' record attributes, and finding the track of a mixer channel;
// and the seconds value of its time.

#include "app/arrange/leadingzerosecondsvalue.h"
#include "app/arrange/mrootkeyandtemposcanner.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "tessel/tests/midi/model/midiparttesting.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// An event of the given kind with a root key and a tempo of its own.
class ScanEvent : public MEvent
{
public:
    // The kind alone drives isTrack, isPart and isA. A material is neither track nor part, and a
    // global track counts as a track as well.
    enum Kind
    {
        kMaterial,
        kPart,
        kTrack,
        kGlobalTrack,
    };
    ScanEvent(Kind kind, int32 rootKey, double tempo) : kind(kind), rootKey(rootKey), tempo(tempo) {}
    CmObject* clone() const override { return new ScanEvent(kind, rootKey, tempo); }
    // Times stay at zero and the setters do nothing, because the cases below vary only in kind,
    // key and tempo.
    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return 0.0; }
    bool isTrack() const override { return kind == kTrack || kind == kGlobalTrack; }
    bool isPart() const override { return kind == kPart; }
    bool isA(const char* name) const override
    {
        // The null test has to come before the std::string is built, since building one from a
        // null pointer is undefined. Other names fall through to the base class.
        return (kind == kGlobalTrack && name && std::string(name) == "MGlobalTrackEvent") ||
               MEvent::isA(name);
    }
    int32 getRootKey() const override { return rootKey; }
    bool getOriginalTempo(double* out) const override
    {
        // Zero or less means the event has no tempo, and the output is then left untouched. That
        // is why 0.0 in the tables below reads as "none".
        if (tempo <= 0.0) return false;
        *out = tempo;
        return true;
    }
    Kind kind;
    int32 rootKey;
    double tempo;
};

TEST(RootKeyAndTempoScanner, AnswersByKindAndStopsOnceItHasAKeyAndATempo)
{
    struct Step
    {
        ScanEvent::Kind kind;
        int32 rootKey;
        double tempo;
        // What visit must return for this step, given what the same scanner has already collected
        // from the steps before it.
        int32 answer;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        uint16 rootKey;
        double tempo;
    };
    // In the second case the part supplies key 4 but no tempo, so only its content is skipped. The
    // material's key 7 comes too late to replace it, and the tempo 140 completes the pair and
    // stops the walk. Key 0 in the first case is a real key; -1 stands for none. In the last case
    // the plain track's own key 3 and tempo 120 are not taken either.
    const Case cases[] = {
        {"a part with both stops at once", {{ScanEvent::kPart, 0, 96.0, MTraversalTask::kStop}}, 0, 96.0},
        {"a key alone goes on until a tempo",
         {{ScanEvent::kTrack, -1, 0.0, MTraversalTask::kContinue},
          {ScanEvent::kPart, 4, 0.0, MTraversalTask::kSkipContent},
          {ScanEvent::kMaterial, 7, 0.0, MTraversalTask::kContinue},
          {ScanEvent::kMaterial, -1, 140.0, MTraversalTask::kStop}},
         4,
         140.0},
        {"the first tempo stays",
         {{ScanEvent::kPart, -1, 80.0, MTraversalTask::kSkipContent},
          {ScanEvent::kPart, -1, 90.0, MTraversalTask::kSkipContent},
          {ScanEvent::kPart, 2, 100.0, MTraversalTask::kStop}},
         2,
         80.0},
        {"global tracks are not entered, nor taken as material",
         {{ScanEvent::kGlobalTrack, 3, 120.0, MTraversalTask::kSkipContent},
          {ScanEvent::kTrack, 3, 120.0, MTraversalTask::kContinue}},
         MRootKeyAndTempoScanner::kNoRootKey,
         0.0},
    };
    for (const Case& item : cases)
    {
        MRootKeyAndTempoScanner scanner;
        for (const Step& step : item.steps)
        {
            // The event lives for one step only, so the results read after the loop must not
            // depend on it still existing.
            ScanEvent event(step.kind, step.rootKey, step.tempo);
            EXPECT_EQ(scanner.visit(&event, nullptr), step.answer) << item.what;
        }
        EXPECT_EQ(scanner.getRootKey(), item.rootKey) << item.what;
        EXPECT_EQ(scanner.getTempo(), item.tempo) << item.what;
        // The first step's kind is enough to tell the cases apart: the one that opens with a
        // global track feeds nothing but tracks and finds no event, while each of the others
        // includes a part.
        EXPECT_EQ(scanner.hasFoundEvent(), item.steps.front().kind != ScanEvent::kGlobalTrack) << item.what;
    }
}

TEST(RootKeyInitializer, GivesTheKeyOnlyToMidiPartsWithoutOne)
{
    MRootKeyInitializer initializer(9);
    auto* without = new MMidiPartEvent(u"Without", TTimeDomain());
    auto* with = new MMidiPartEvent(u"With", TTimeDomain());
    // Key 0 must count as a key already set. If it were taken for "none", the initializer would
    // overwrite it with 9.
    with->setRootKey(0);
    ScanEvent other(ScanEvent::kMaterial, -1, 0.0);
    ScanEvent track(ScanEvent::kTrack, -1, 0.0);
    // A MIDI part's content is skipped whether or not it received the key. Other events answer
    // kContinue, so the walk can reach parts below them.
    EXPECT_EQ(initializer.visit(without, nullptr), MTraversalTask::kSkipContent);
    EXPECT_EQ(initializer.visit(with, nullptr), MTraversalTask::kSkipContent);
    EXPECT_EQ(initializer.visit(&other, nullptr), MTraversalTask::kContinue);
    EXPECT_EQ(initializer.visit(&track, nullptr), MTraversalTask::kContinue);
    EXPECT_EQ(without->getRootKey(), 9);
    EXPECT_EQ(with->getRootKey(), 0);
    EXPECT_EQ(other.getRootKey(), -1);
    with->releaseRef();
    without->releaseRef();
}

// While record enabling follows the selection, a MIDI track loses its thru
// and record-enable attributes; with the option off, or on another kind of
// event, they stay. The walk goes into whatever has children.
TEST(DisableRecord, ClearsTheMidiTracksRecordAttributesOnlyWhileRecordFollowsSelection)
{
    // The option is static and outlives this test, so its value is kept here and put back after
    // the loop.
    const bool before = MTrackEvent::isRecordOnSelectEnabled();
    struct Case
    {
        bool option;
        bool midi;
        bool cleared;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}})
    {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.midi));
        MTrackEvent::setRecordOnSelectEnabled(c.option);
        // Declared before the track, so that it is released after the track created from it.
        MidiPartTesting::Held<MidiPartTesting::PartTestRoot> root(new MidiPartTesting::PartTestRoot);
        MidiPartTesting::Held<MMidiTrackEvent> midi(MMidiTrackEvent::create(root.get()));
        ScanEvent other(ScanEvent::kTrack, -1, 0.0);
        // The cast gives both branches a common type; the two event classes do not convert to each
        // other.
        MEvent* event = c.midi ? static_cast<MEvent*>(midi.get()) : &other;
        event->setInt(fourCharId("Thru"), 1);
        event->setInt(fourCharId("Rece"), 1);
        // A control attribute: it has to survive in every case, which shows that only the two
        // record attributes are removed.
        event->setInt(fourCharId("Name"), 1);
        MDisableRecord disable;
        disable.visit(event, nullptr);
        int64 value = 0;
        // The return value tells whether the attribute is still present, so the number read is not
        // compared.
        EXPECT_EQ(event->getInt(MDisableRecord::kThruOffId, value), !c.cleared);
        EXPECT_EQ(event->getInt(MDisableRecord::kRecordEnabledId, value), !c.cleared);
        EXPECT_TRUE(event->getInt(fourCharId("Name"), value));
    }
    MTrackEvent::setRecordOnSelectEnabled(before);

    MidiPartTesting::Held<MidiPartTesting::PartTestRoot> root(new MidiPartTesting::PartTestRoot);
    MidiPartTesting::Held<MMidiTrackEvent> track(MMidiTrackEvent::create(root.get()));
    // The kContinue expected below rests on the track having a child node, so the test ends here
    // if there is none.
    ASSERT_NE(track->getChildNode(), nullptr);
    ScanEvent leaf(ScanEvent::kMaterial, -1, 0.0);
    MDisableRecord disable;
    EXPECT_EQ(disable.visit(track.get(), nullptr), MTraversalTask::kContinue);
    EXPECT_EQ(disable.visit(&leaf, nullptr), MTraversalTask::kSkip);
    // The first character sits in the lowest byte: 0x54, 0x68, 0x72 and 0x75 combine to
    // 0x75726854.
    EXPECT_EQ(MDisableRecord::kThruOffId, uint32('T') | uint32('h') << 8 | uint32('r') << 16 | uint32('u') << 24);
}

TEST(TrackEventDeviceLookupFilter, AcceptsTheTrackOfTheChannelOnly)
{
    auto* channel = new CmObject;
    auto* otherChannel = new CmObject;
    auto* track = new MTrack;
    track->setChannel(channel);
    auto* event = new MTrackEvent(nullptr, track);
    // This event has no track, so there is no channel to compare.
    auto* bare = new MTrackEvent;
    ScanEvent material(ScanEvent::kMaterial, -1, 0.0);
    MTrackEventDeviceLookupFilter filter(channel);
    MTrackEventDeviceLookupFilter other(otherChannel);
    EXPECT_TRUE(filter.accepts(event));
    EXPECT_FALSE(other.accepts(event));
    EXPECT_FALSE(filter.accepts(bare));
    EXPECT_FALSE(filter.accepts(&material));
    // A filter for a null channel must not match an event without a track, although both sides are
    // empty.
    EXPECT_FALSE(MTrackEventDeviceLookupFilter(nullptr).accepts(bare));
    bare->releaseRef();
    event->releaseRef();
    // The channel is detached while track and channel both still exist, and the channels are
    // released last.
    track->setChannel(nullptr);
    track->releaseRef();
    otherChannel->releaseRef();
    channel->releaseRef();
}

TEST(LeadingZeroSecondsValue, TwoDigitsWithinAMinute)
{
    LeadingZeroSecondsValue seconds;
    EXPECT_EQ(seconds.getValue(), 0);
    Veltraxon::String text;
    struct Case
    {
        int32 set;
        int32 value;
        const char* text;
    };
    // Values outside 0 to 59 are clamped, not wrapped or ignored: 60 gives 59 rather than 0, and
    // -3, set right after a 59, gives 0.
    for (const Case& item :
         {Case{0, 0, "00"}, Case{7, 7, "07"}, Case{59, 59, "59"}, Case{60, 59, "59"}, Case{-3, 0, "00"}})
    {
        seconds.setValue(item.set);
        EXPECT_EQ(seconds.getValue(), item.value) << item.set;
        seconds.toString(text);
        EXPECT_STREQ(text.text8(), item.text) << item.set;
    }
    // A single digit shows whether the clone keeps the padding: it must print "07", not "7", even
    // though its class name is UIntValue.
    seconds.setValue(7);
    CmObject* copy = seconds.clone();
    static_cast<UValue*>(copy)->toString(text);
    EXPECT_STREQ(text.text8(), "07");
    EXPECT_STREQ(copy->className(), "UIntValue");
    copy->releaseRef();
}

} // namespace
