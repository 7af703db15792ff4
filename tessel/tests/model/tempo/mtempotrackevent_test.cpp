/*
 * Tests the tempo track on its own and inside a project: conversions between ticks, seconds and
 * tempo, the limits on a tempo, both archive forms, the commands and the larger edits such as
 * recording and scaling. Each event stores a start time in seconds, and the conversions build on
 * it, so a change counts for later positions once the start times have been refreshed. Accessors
 * and commands do that; setting a tempo directly on an event does not. Tests with a project also
 * watch the undo history, while tracks without an owner are changed directly.
 */
#include "model/tempo/mtempotrackevent.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ufloatvalue.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/tempo/mtempocommands.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTesting;

namespace
{

// A stand-alone track holding exactly these events.
MTempoTrackEvent* makeTempoTrack(std::initializer_list<TempoProject::Point> points)
{
    auto* track = new MTempoTrackEvent;
    MAccessor* accessor = track->getTempoNode()->createAccessor(MAccessor::kUnlocked);
    for (const auto& point : points)
    {
        auto* event = new MTempoEvent(point.ppq, point.bpm, point.function);
        // A refused event has not been taken over and would leak without this.
        if (!accessor->insert(event)) event->releaseRef();
    }
    accessor->releaseRef();
    return track;
}

std::vector<double> startTimesOf(MTempoTrackEvent* track)
{
    std::vector<double> times;
    for (int32 i = 0; i < track->countEvents(); ++i)
        times.push_back(track->eventAt(i)->getStartTime());
    return times;
}

} // namespace

TEST(TempoMaths, ConversionsOfJumpsRampsAndTheEdges)
{
    // A ramp from 120 to 240 BPM over 1920 ticks, four quarters, takes 60 * 4 / (240 - 120) *
    // ln(240 / 120) = 2 ln 2 seconds.
    const double ln2 = std::log(2.0);
    MTempoTrackEvent* single = makeTempoTrack({{0, 120.f, 0}});
    MTempoTrackEvent* ramp = makeTempoTrack({{0, 120.f, 0}, {1920, 240.f, 1}});
    // A jump: 960 ticks at 60 BPM take 2 s, and the new tempo holds from tick 960 itself. Tick
    // 1440 is then at 2 + 0.5 = 2.5 s.
    MTempoTrackEvent* slow = makeTempoTrack({{0, 60.f, 0}, {960, 120.f, 0}});
    // A track without events answers as if it ran at 120 BPM throughout.
    auto* empty = new MTempoTrackEvent;

    const struct
    {
        const char* what;
        double got;
        double expected;
    } cases[] = {
        {"one event, 480 ticks", single->ppqToSeconds(480), 0.5},
        {"one event, 0.5 s", single->secondsToPpq(0.5), 480},
        {"ramp tempo halfway", ramp->getTempo(960), 180},
        {"ramp end time", ramp->ppqToSeconds(1920), 2 * ln2},
        {"ramp end ticks", ramp->secondsToPpq(2 * ln2), 1920.0},
        {"after the ramp", ramp->ppqToSeconds(2400), 2 * ln2 + 0.25},
        {"tempo after the ramp", ramp->getTempo(5000), 240},
        {"ticks rounded to thousandths", single->secondsToPpq(0.0001234), 0.118},
        {"seconds not rounded", single->ppqToSeconds(0.1234), 0.1234 / 960.0},
        {"negative position", slow->ppqToSeconds(-480), -1.0},
        {"negative time", slow->secondsToPpq(-1.0), -480},
        {"tempo before the start", slow->getTempo(-10), 60},
        {"jump keeps the earlier tempo up to it", slow->getTempo(959), 60},
        {"jump at its position", slow->getTempo(960), 120},
        {"time after a jump", slow->ppqToSeconds(1440), 2.5},
        {"ticks after a jump", slow->secondsToPpq(2.5), 1440},
        {"no event: seconds", empty->ppqToSeconds(480), 0.5},
        {"no event: ticks", empty->secondsToPpq(1.0), 960},
        {"no event: tempo", empty->getTempo(100), 120},
        {"tempo at a time inside the ramp", ramp->getTempoAtTime(ramp->ppqToSeconds(960)), 180},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.expected, 1e-9) << c.what;
    // secondsToPpq() rounds to thousandths of a tick: 0.0001234 s at 120 BPM is 0.118464 ticks and
    // comes back as 0.118. The other direction does not round.
    EXPECT_EQ(single->secondsToPpq(0.0001234) * 1000.0, std::floor(single->secondsToPpq(0.0001234) * 1000.0));

    // Rehearsal mode replaces the whole map.
    ramp->setRehearsalTempo(100.f);
    ramp->setRehearsalMode(true);
    // The tolerances are wider here because 60 / 100 = 0.6 has no exact single-precision value;
    // the error is about 2.4e-8 s per quarter.
    EXPECT_NEAR(ramp->ppqToSeconds(480), 0.6, 1e-7);
    EXPECT_NEAR(ramp->secondsToPpq(0.6), 480, 1e-4);
    EXPECT_FLOAT_EQ(ramp->getTempo(960), 100.f);
    EXPECT_FLOAT_EQ(ramp->getTempoAtTime(3.0), 100.f);
    ramp->setRehearsalMode(false);
    // The events were kept during rehearsal mode, so switching it off brings the ramp back.
    EXPECT_FLOAT_EQ(ramp->getTempo(960), 180.f);

    for (MEvent* track : {static_cast<MEvent*>(single), static_cast<MEvent*>(ramp),
                          static_cast<MEvent*>(slow), static_cast<MEvent*>(empty)})
        track->releaseRef();
}

TEST(TempoMaths, SegmentsNoFormulaCoversGiveNoNotANumber)
{
    // A ramp over no width counts as a jump; an unknown function takes no time
    // and answers 120 BPM inside its segment.
    MTempoTrackEvent* track =
        makeTempoTrack({{0, 120.f, 0}, {960, 60.f, 0}, {960, 90.f, 1}, {1920, 150.f, 7}});
    // The list includes the event positions themselves, where two events share tick 960 and a
    // division by the segment's width would fail.
    for (double ppq : {0.0, 480.0, 960.0, 1200.0, 1919.0, 1920.0, 3000.0})
    {
        EXPECT_TRUE(std::isfinite(track->ppqToSeconds(ppq))) << ppq;
        EXPECT_TRUE(std::isfinite(track->getTempo(ppq))) << ppq;
    }
    // 1.0 s is the start time of the last three events at once: 960 ticks at 120 BPM, then a
    // segment without width, then one that takes no time.
    for (double seconds : {0.1, 0.5, 1.0, 2.0, 5.0})
        EXPECT_TRUE(std::isfinite(track->secondsToPpq(seconds))) << seconds;
    EXPECT_FLOAT_EQ(track->getTempo(1200), 120.f);
    EXPECT_DOUBLE_EQ(track->ppqToSeconds(1200), track->ppqToSeconds(960));
    // The segment before the event with function 7 adds nothing, so 1920 starts at the same second
    // as 960.
    EXPECT_DOUBLE_EQ(track->eventAt(3)->getStartTime(), track->eventAt(2)->getStartTime());
    track->releaseRef();
}

TEST(TempoEvent, TempoIsSinglePrecisionSecondsAndNeverBelowOneBpm)
{
    // The tempo is held as seconds per quarter, so 7.3 BPM goes through two single-precision
    // divisions and reads back as their result, not necessarily as 7.3.
    MTempoEvent odd(0, 7.3f, 0);
    EXPECT_EQ(odd.getSecondsPerQuarter(), 60.0f / 7.3f);
    EXPECT_EQ(odd.getBpm(), 60.0f / (60.0f / 7.3f));

    const struct
    {
        const char* what;
        float bpm;
    } floors[] = {{"constructor", MTempoEvent(0, 0.5f, 0).getBpm()},
                  {"setter",
                   []
                   {
                       MTempoEvent e;
                       e.setBpm(0.2f);
                       return e.getBpm();
                   }()},
                  {"hundredths",
                   []
                   {
                       MTempoEvent e;
                       e.setTempoHundredths(50);
                       return e.getBpm();
                   }()},
                  {"not a number", MTempoEvent(0, std::nanf(""), 0).getBpm()}};
    // The floor has to hold on every way in, including a value that fails all comparisons. 50
    // hundredths are 0.5 BPM and also end at 1.
    for (const auto& c : floors)
        EXPECT_EQ(c.bpm, 1.0f) << c.what;

    // Rounded to the nearest hundredth, not cut off: 12345.6 gives 12346.
    EXPECT_EQ(MTempoEvent(0, 123.456f, 0).getExtraInteger(), 12346);
    EXPECT_EQ(MTempoEvent(0, 120.f, 0).getExtraInteger(), 12000);
    MTempoEvent hundredths;
    hundredths.setTempoHundredths(9050);
    EXPECT_FLOAT_EQ(hundredths.getBpm(), 90.5f);
}

TEST(TempoEvent, ReadingKeepsStoredTemposButNoUnusableOnes)
{
    // Reading does not apply the floor of 1 BPM: a stored 0.5 stays. Zero, negative and non-finite
    // values are replaced by 120 BPM. TempoSPB is seconds per quarter, so 0.25 reads as 240 BPM.
    const struct
    {
        const char* key;
        double stored;
        float bpm;
    } cases[] = {{"BPM", 0.5, 0.5f},         {"BPM", 90.0, 90.0f},      {"BPM", 0.0, 120.0f},
                 {"BPM", -3.0, 120.0f},      {"BPM", INFINITY, 120.0f}, {"BPM", NAN, 120.0f},
                 {"TempoSPB", 0.25, 240.0f}, {"TempoSPB", 0.0, 120.0f}, {"TempoSPB", NAN, 120.0f}};
    for (const auto& c : cases)
    {
        FAttributes list;
        list.setFloat(c.key, c.stored);
        // Begins with 60 BPM and function 1, values no case expects, so a result cannot be a
        // leftover.
        MTempoEvent event(0, 60.f, 1);
        ASSERT_TRUE(event.restoreAttributes(list));
        EXPECT_FLOAT_EQ(event.getBpm(), c.bpm) << c.key << " " << c.stored;
        EXPECT_EQ(event.getFunctionValue(), 0) << "a missing Func reads as 0";
    }
    FAttributes none;
    MTempoEvent event(480, 60.f, 0);
    ASSERT_TRUE(event.restoreAttributes(none));
    EXPECT_FLOAT_EQ(event.getBpm(), 120.f);
    // Attributes that lack a tempo reset the tempo but leave the position alone.
    EXPECT_EQ(event.getStart(), 480.0);
}

TEST(TempoTrack, StartTimesFollowEveryWritingAccessorAndTheFirstEventKeepsItsFlags)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {1920, 60.f, 0}, {3840, 120.f, 1}});
    MTempoTrackEvent* track = project.tempo();
    // The ramp from 60 to 120 BPM over four quarters takes 60 * 4 / 60 * ln 2 seconds.
    const double ramp = 4.0 * std::log(2.0);
    EXPECT_EQ(startTimesOf(track), (std::vector<double>{0.0, 2.0, 2.0 + ramp}));
    const uint32 startFlags = MEvent::kPositionLocked | MEvent::kNotRemovable;
    EXPECT_EQ(track->eventAt(0)->getFlags() & startFlags, startFlags);
    EXPECT_EQ(track->eventAt(1)->getFlags() & startFlags, 0u);

    // Set directly, a tempo waits for the next refresh of the start times.
    track->eventAt(0)->setBpm(60.f);
    // Tick 1920 is answered from the stored start time of the second event, still the 2 s worked
    // out at 120 BPM.
    EXPECT_NEAR(track->ppqToSeconds(1920), 2.0, 1e-12);
    project.addTempo(5760, 90.f, 0);
    // Inserting any event refreshes the start times of the whole track, and the first segment now
    // counts with 60 BPM.
    EXPECT_NEAR(track->ppqToSeconds(1920), 4.0, 1e-12);
    EXPECT_NEAR(track->eventAt(3)->getStartTime(), 4.0 + ramp + 2.0, 1e-12);

    // An event moved to the front takes over the start and its flags.
    MTempoEvent* second = track->eventAt(1);
    // -480 is the new position, not a distance: the event moves from 1920 to before the one at 0.
    auto* move = new MMoveInsideCommand(second, project.tempoNode(), -480.0, 0, -1);
    MCommand::perform(move);
    EXPECT_EQ(track->eventAt(0), second);
    EXPECT_EQ(second->getStartTime(), 0.0);
    EXPECT_EQ(second->getFlags() & startFlags, startFlags);
    EXPECT_EQ(track->eventAt(1)->getFlags() & startFlags, 0u);
    // Time zero is now at tick -480, and the 480 ticks up to tick 0 take 1 s at 60 BPM.
    EXPECT_NEAR(track->ppqToSeconds(0), 1.0, 1e-12);
    move->releaseRef();
}

TEST(TempoTrack, AttributeFormRoundTripsAndTrackPresetsKeepOnlyTheFirstEvent)
{
    MTempoTrackEvent* track = makeTempoTrack({{0, 100.f, 0}, {960, 150.f, 1}, {1920, 80.f, 0}});
    track->setRehearsalTempo(77.f);
    track->setInt(MEvent::makeId("Test"), 5);
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    // Rehearsal mode is written when it is on; a missing attribute reads as off.
    EXPECT_FALSE(stored.hasAttribute("RehearsalMode"));

    // 133 BPM occurs nowhere in the stored track, so what is compared below has to come from the
    // attributes.
    auto* back = new MTempoTrackEvent(133.f);
    ASSERT_TRUE(back->restoreAttributes(stored));
    ASSERT_EQ(back->countEvents(), 3);
    EXPECT_FLOAT_EQ(back->eventAt(1)->getBpm(), 150.f);
    EXPECT_EQ(back->eventAt(1)->getFunctionValue(), 1);
    EXPECT_EQ(startTimesOf(back), startTimesOf(track));
    EXPECT_FLOAT_EQ(back->getRehearsalTempo(), 77.f);
    EXPECT_FALSE(back->isRehearsalMode());
    EXPECT_EQ(back->getIntOrZero(MEvent::makeId("Test")), 5);
    EXPECT_NE(back->eventAt(0)->getFlags() & MEvent::kNotRemovable, 0u);

    FAttributes event;
    ASSERT_TRUE(track->eventAt(0)->storeAttributes(event));
    // Function 0 is left out, which fits the reading side, where a missing Func means 0.
    EXPECT_FALSE(event.hasAttribute("Func"));

    {
        // The mode holds until the block ends and covers both the storing and the restoring.
        ArchiveModeScope preset(kArchiveSkipEvents);
        track->setRehearsalMode(true);
        FAttributes first;
        ASSERT_TRUE(track->storeAttributes(first));
        auto* presetTrack = new MTempoTrackEvent;
        ASSERT_TRUE(presetTrack->restoreAttributes(first));
        EXPECT_EQ(presetTrack->countEvents(), 1);
        EXPECT_TRUE(presetTrack->isRehearsalMode());
        presetTrack->releaseRef();
    }
    track->releaseRef();
    back->releaseRef();
}

namespace
{

// Both checks count: the object has to be written and the archive has to end without an error.
bool writeTo(FMemoryStream& stream, CmObject* object)
{
    FNewArchive archive(&stream, true);
    return archive.writeObject(object) && archive.getError() == 0;
}

// Rewinds first, so it can follow writeTo() on the same stream. The caller owns the result, which
// is null when the archive refuses the data.
MTempoTrackEvent* readFrom(FMemoryStream& stream)
{
    stream.rewind();
    FNewArchive archive(&stream, false);
    return static_cast<MTempoTrackEvent*>(archive.readObject("MTempoTrackEvent"));
}

} // namespace

TEST(TempoTrack, BinaryFormRoundTripsAndRefusesAnEmptyCount)
{
    MTempoTrackEvent* track = makeTempoTrack({{0, 100.f, 0}, {960, 150.f, 1}, {1920, 0.5f, 0}});
    track->setRehearsalTempo(66.f);
    track->setRehearsalMode(true);
    track->setInt(MEvent::makeId("Test"), 9);
    FMemoryStream stream;
    ASSERT_TRUE(writeTo(stream, track));
    MTempoTrackEvent* back = readFrom(stream);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->countEvents(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        // Compared exactly, since the binary form has to keep the single-precision value bit for
        // bit. The third event was made with 0.5 BPM, so it holds the floor of 1 BPM.
        EXPECT_EQ(back->eventAt(i)->getSecondsPerQuarter(), track->eventAt(i)->getSecondsPerQuarter());
        EXPECT_EQ(back->eventAt(i)->getStart(), track->eventAt(i)->getStart());
        EXPECT_EQ(back->eventAt(i)->getFunctionValue(), track->eventAt(i)->getFunctionValue());
    }
    EXPECT_EQ(startTimesOf(back), startTimesOf(track));
    EXPECT_TRUE(back->isRehearsalMode());
    EXPECT_FLOAT_EQ(back->getRehearsalTempo(), 66.f);
    EXPECT_EQ(back->getIntOrZero(MEvent::makeId("Test")), 9);
    back->releaseRef();

    // A track preset writes the first event alone and nothing after it.
    {
        ArchiveModeScope preset(kArchiveSkipEvents);
        FMemoryStream first;
        ASSERT_TRUE(writeTo(first, track));
        EXPECT_LT(first.getSize(), stream.getSize());
    }

    auto* empty = new MTempoTrackEvent;
    FMemoryStream none;
    ASSERT_TRUE(writeTo(none, empty));
    // Writing a track without events succeeds; reading it back is what fails.
    EXPECT_EQ(readFrom(none), nullptr);
    empty->releaseRef();
    track->releaseRef();

    // Archives of the older class name load as tempo tracks.
    CmObject* old = FClassRegistry::instance()->createInstance("TTempoTrack");
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->isA("MTempoTrackEvent"));
    old->releaseRef();
}

TEST(TempoCommands, SwapUniteIntoOneStepAndMoveLaterStartTimes)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {1920, 120.f, 0}, {3840, 60.f, 0}});
    MTempoTrackEvent* track = project.tempo();
    GActionProcessor* history = project.root->getActionHistory();
    MTempoEvent* first = track->eventAt(0);

    auto* slower = new MSetTempoCommand(first, project.tempoNode(), 60.f);
    ASSERT_TRUE(MCommand::execute(slower, u"Tempo", project.root));
    slower->releaseRef();
    // Four quarters at 60 BPM end at 4 s instead of 2, and the following event moves along from 4
    // to 6 s.
    EXPECT_NEAR(track->eventAt(1)->getStartTime(), 4.0, 1e-12);
    EXPECT_NEAR(track->eventAt(2)->getStartTime(), 6.0, 1e-12);

    auto* lowest = new MSetTempoCommand(first, project.tempoNode(), 0.25f);
    ASSERT_TRUE(MCommand::execute(lowest, u"Tempo", project.root));
    lowest->releaseRef();
    EXPECT_EQ(first->getBpm(), 1.0f);
    // The second command on the same event joined the first one's step, as happens when a value is
    // changed repeatedly.
    EXPECT_EQ(history->countUndo(), 1);

    ASSERT_TRUE(history->undo());
    // Undo goes straight back to 120 BPM, past the 60 in between. The test has already released
    // its commands, so the history keeps them alive by itself.
    EXPECT_EQ(first->getBpm(), 120.f);
    EXPECT_NEAR(track->eventAt(1)->getStartTime(), 2.0, 1e-12);
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(first->getBpm(), 1.0f);

    MTempoEvent* second = track->eventAt(1);
    auto* ramp = new MTempoTypeCommand(second, project.tempoNode(), 1);
    // Performed directly, without the history, so it has to be undone directly as well.
    MCommand::perform(ramp);
    EXPECT_EQ(second->getFunctionValue(), 1);
    MCommand::performUndo(ramp);
    EXPECT_EQ(second->getFunctionValue(), 0);
    ramp->releaseRef();
}

TEST(TempoTrack, SetTempoAtChangesANearEventOrInsertsOne)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {960, 100.f, 0}});
    MTempoTrackEvent* track = project.tempo();
    GActionProcessor* history = project.root->getActionHistory();

    // An event 0.00005 ticks away counts as the one at this position. It already has this tempo
    // and function, so nothing changes and the answer is false.
    EXPECT_FALSE(track->setTempoAt(960.00005, 100.f, 0));
    EXPECT_EQ(history->countUndo(), 0);

    ASSERT_TRUE(track->setTempoAt(960.00005, 140.f, 1));
    ASSERT_EQ(track->countEvents(), 2);
    EXPECT_FLOAT_EQ(track->eventAt(1)->getBpm(), 140.f);
    EXPECT_EQ(track->eventAt(1)->getFunctionValue(), 1);
    ASSERT_EQ(history->countUndo(), 1);
    CmObject* command = history->getUndoAction()->getObject(MCommand::kCommandKey);
    ASSERT_NE(command, nullptr);
    // Tempo and function changed together, and a macro command holds both in a single step.
    EXPECT_TRUE(command->isA("MMacroCommand"));

    ASSERT_TRUE(track->setTempoAt(1920.001, 90.f, 0));
    ASSERT_EQ(track->countEvents(), 3);
    // A new event keeps the exact position asked for, without snapping.
    EXPECT_EQ(track->eventAt(2)->getStart(), 1920.001);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(track->countEvents(), 2);

    // Without an owner (a project still being read) the change is direct.
    auto* loose = makeTempoTrack({{0, 120.f, 0}});
    EXPECT_TRUE(loose->setTempoAt(0.00001, 80.f, 0));
    EXPECT_FLOAT_EQ(loose->getTempo(0), 80.f);
    EXPECT_TRUE(loose->setTempoAt(480, 60.f, 0));
    EXPECT_EQ(loose->countEvents(), 2);
    loose->releaseRef();
}

TEST(TempoTrack, ARecordingIsOneStepThatReplacesWhatLiesAhead)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {2400, 70.f, 0}});
    MTempoTrackEvent* track = project.tempo();
    GActionProcessor* history = project.root->getActionHistory();
    auto* value = new UFloatValue(0.f, 300.f);

    track->recordTempo(480, value); // not in an edit: nothing starts
    EXPECT_EQ(track->countEvents(), 2);

    // The editing flag marks the recording: the first call with it set begins one, and the first
    // call after it is cleared writes a last event and closes it.
    value->setEditingFlag(true);
    value->setFloat(100.f);
    track->recordTempo(960, value);
    value->setFloat(110.f);
    track->recordTempo(1920, value);
    value->setFloat(115.f);
    track->recordTempo(1440, value); // back again: 2400, ahead of the last one, goes
    value->setEditingFlag(false);
    value->setFloat(130.f);
    track->recordTempo(2880, value); // ends the recording

    std::vector<std::pair<double, int32>> events;
    for (int32 i = 0; i < track->countEvents(); ++i)
        events.push_back({track->eventAt(i)->getStart(), track->eventAt(i)->getFunctionValue()});
    // The first recorded event is a jump, the later ones are ramps. The event at 1920 survives the
    // step back to 1440 because this recording made it.
    EXPECT_EQ(events,
              (std::vector<std::pair<double, int32>>{{0, 0}, {960, 0}, {1440, 1}, {1920, 1}, {2880, 1}}));
    EXPECT_EQ(history->countUndo(), 1);

    ASSERT_TRUE(history->undo());
    // The event at 2400 that the recording removed comes back with the same undo.
    ASSERT_EQ(track->countEvents(), 2);
    EXPECT_EQ(track->eventAt(1)->getStart(), 2400.0);
    value->releaseRef();
}

TEST(ProcessTempo, ScalesTheRangeWithEventsAtBothEnds)
{
    TempoProject project;
    MTempoTrackEvent* track = project.tempo();
    GActionProcessor* history = project.root->getActionHistory();
    // Bars 1 to 5 at 120 BPM: 8 s; twice the tempo halves them.
    ASSERT_NEAR(track->ppqToSeconds(7680), 8.0, 1e-12);
    track->processTempo(0, 7680, 2.0f);
    // One event at 0 with the doubled tempo and one at 7680 that brings back 120 BPM for what
    // follows.
    ASSERT_EQ(track->countEvents(), 2);
    EXPECT_FLOAT_EQ(track->getTempo(100), 240.f);
    EXPECT_FLOAT_EQ(track->getTempo(8000), 120.f);
    EXPECT_NEAR(track->ppqToSeconds(7680), 4.0, 1e-12);
    // Two steps: first the events at the range's ends are inserted, then their tempo is scaled.
    // One undo therefore restores the tempo but leaves the inserted event in place.
    ASSERT_EQ(history->countUndo(), 2);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Process Tempo");
    ASSERT_TRUE(history->undo());
    EXPECT_FLOAT_EQ(track->getTempo(100), 120.f);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Insert Tempo Events");
}

TEST(ProcessTempo, ARangeEndingInARampScalesTheRampsTempoAtTheEnd)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {3840, 240.f, 1}});
    MTempoTrackEvent* track = project.tempo();
    track->processTempo(0, 1920, 2.0f);
    ASSERT_EQ(track->countEvents(), 3);
    EXPECT_FLOAT_EQ(track->eventAt(0)->getBpm(), 240.f);
    EXPECT_EQ(track->eventAt(1)->getStart(), 1920.0);
    // The ramp has reached 180 BPM at tick 1920, halfway, and is doubled to 360 there. After a
    // held tempo the end event gets the old tempo back instead, as in the test above.
    EXPECT_NEAR(track->eventAt(1)->getBpm(), 360.f, 1e-3);
    // The event behind the range keeps its tempo, so the map now ramps down from 360 to 240 BPM.
    EXPECT_FLOAT_EQ(track->eventAt(2)->getBpm(), 240.f);
}
