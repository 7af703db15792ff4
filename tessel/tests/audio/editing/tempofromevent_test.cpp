// Setting the project tempo from events' clips: the refusals (overlaps of
// different tempi, ramps, nothing to change) before anything changes,
// consecutive events joined into one span, the fixed tempo, the global
// tempo question, and the tempo events of a span as one undo step.

#include "audio/editing/maudioeditinterpreter.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace AudioCommandTesting;

namespace
{

// Runs "Set Tempo From Event" on a test edit unit and checks three things: the tempo track, the
// alerts shown and the undo history. The fixture points MAudioEditMethods at the interpreter and
// UAlert at tempoFromEventAnswer, which logs each text and takes its reply from a queue the test
// filled beforehand. Tests build the selection with at(), send the command with run() and read the
// outcome through tempoEvents() and steps(). The alert log and the reply queue are static and
// outlive a test, so SetUp empties both.
std::vector<std::u16string>& tempoFromEventAlerts()
{
    static std::vector<std::u16string> texts;
    return texts;
}

// Replies are used from the front, one for each alert. The tests queue 1 for "Yes" and 2 for "No".
std::deque<int32>& tempoFromEventAnswers()
{
    static std::deque<int32> answers;
    return answers;
}

int32 tempoFromEventAnswer(const FAlertRequest& request)
{
    // A request without text is logged as an empty string, since a string cannot be built from a
    // null pointer.
    tempoFromEventAlerts().push_back(request.text ? request.text : u"");
    // With no reply queued the answer is 0, which is neither "Yes" nor "No", and front() is not
    // called on an empty queue.
    if (tempoFromEventAnswers().empty()) return 0;
    const int32 answer = tempoFromEventAnswers().front();
    tempoFromEventAnswers().pop_front();
    return answer;
}

class TempoFromEventTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        previousPresenter = UAlert::setPresenter(&tempoFromEventAnswer);
        tempoFromEventAlerts().clear();
        tempoFromEventAnswers().clear();
        unit.root = root;
        unit.firstContext = context;
        history = MCommand::historyOf(root);
        history->clear();
        tempo = root->getTempoTrackEvent();
        ASSERT_NE(tempo, nullptr);
        // The tests count tempo events from a known start, so an empty track gets one jump to 120
        // BPM at 0.
        if (tempo->countEvents() == 0) tempo->setTempoAt(0.0, 120.0f, MTempoEvent::kJump);
        // Cleared a second time so that nothing recorded while the first tempo was set can be
        // counted by steps() or undone by a test.
        history->clear();
    }
    // The history goes first, while the clips its commands may refer to are still held. The
    // presenter and the operations are put back before the base class tears down.
    void TearDown() override
    {
        history->clear();
        for (PAudioClip* made : clips)
            made->releaseRef();
        UAlert::setPresenter(previousPresenter);
        MAudioEditMethods::setOperations(previous);
        AudioCommandFixture::TearDown();
    }
    // A selected event on a clip of its own at the tempo.
    MAudioEvent* at(double start, double length, double bpm)
    {
        // 4800000 frames at 48 kHz are 100 s, far longer than the events placed on it.
        PAudioClip* own = sizedClip(48000.0f, 4800000);
        // A bpm of 0 leaves the clip's tempo unset, which is how a test makes an event that has
        // none.
        if (bpm > 0.0) own->setMusicalTempo(bpm);
        clips.push_back(own);
        MAudioEvent* made = event(start, length);
        made->setAudioClip(own);
        // Adds to the selection and never empties it, so a test that runs twice with different
        // events must clear unit.selected itself.
        unit.selected.push_back(made);
        return made;
    }
    int32 run(bool checkOnly)
    {
        auto* action = new GAction("Audio", "Set Tempo From Event");
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        action->releaseRef();
        return answer;
    }
    // Position (seconds) and tempo of every tempo event.
    std::vector<std::pair<double, float>> tempoEvents()
    {
        std::vector<std::pair<double, float>> out;
        // Positions are converted with the tempo track as it is now, so the same event can report
        // another time once a tempo before it changes.
        for (int32 i = 0; i < tempo->countEvents(); ++i)
            out.emplace_back(tempo->ppqToSeconds(tempo->eventAt(i)->getStart()), tempo->eventAt(i)->getBpm());
        return out;
    }
    // Counts the steps by undoing all of them, then redoes the same number, which leaves the
    // project as it was found.
    int steps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }

    ModelTesting::TestEditUnit unit;
    MAudioEditOperations* previous = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    GActionProcessor* history = nullptr;
    MTempoTrackEvent* tempo = nullptr;
    std::vector<PAudioClip*> clips;
};

TEST_F(TempoFromEventTest, RefusalsComeBeforeAnyChange)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> events; // start, tempo (2 s each)
        bool fixed;
        // Seconds; the loop inserts a ramp only for a value above 0, so -1 means none.
        double rampAt; // a ramp event there, or none
        const char16* message;
        // The answer expected in check mode only. The real run must return -1 in all cases.
        int32 check;
    };
    // Check mode already refuses the overlap and the unchanged fixed tempo, but answers 1 for
    // ramps and for the unchanged track tempo, which only the real run refuses. In the second ramp
    // case the span covers 1 to 3 s and the ramp event at 4 s lies outside it, yet as the next
    // tempo event it still blocks the change. 120.00005 against 120 shows that a tiny difference
    // counts as no change.
    const Case cases[] = {
        {"overlap of different tempi",
         {{1.0, 120.0}, {2.0, 100.0}},
         false,
         -1.0,
         u"Cannot set tempo! Overlapping events with different tempo selected.",
         -1},
        {"a ramp inside the span",
         {{1.0, 100.0}},
         false,
         2.0,
         u"Cannot set tempo! One or more event falls into region where tempo is ramped.",
         1},
        {"a ramp right after the span",
         {{1.0, 100.0}},
         false,
         4.0,
         u"Cannot set tempo! One or more event falls into region where tempo is ramped.",
         1},
        {"the fixed tempo already", {{1.0, 120.00005}}, true, -1.0, u"No Tempo Change necessary!", -1},
        {"the track's tempo already", {{1.0, 120.0}}, false, -1.0, u"No Tempo Change necessary!", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        unit.selected.clear();
        tempoFromEventAlerts().clear();
        tempo->setRehearsalTempo(120.0f);
        tempo->setRehearsalMode(c.fixed);
        MCommand* ramp = nullptr;
        if (c.rampAt > 0.0)
        {
            ramp =
                new MInsertCommand(new MTempoEvent(tempo->secondsToPpq(c.rampAt), 140.0f, MTempoEvent::kRamp),
                                   tempo->getTempoNode());
            MCommand::perform(ramp);
        }
        // Taken after the ramp is in place, so a step the ramp may have left is not blamed on the
        // command.
        const int base = steps();
        for (const auto& [start, bpm] : c.events)
            at(start, 2.0, bpm);
        const auto before = tempoEvents();
        EXPECT_EQ(run(true), c.check);
        EXPECT_TRUE(tempoFromEventAlerts().empty()) << "check mode shows nothing";
        EXPECT_EQ(run(false), -1);
        // Comparing the whole list also proves that a refusal shows exactly one alert.
        EXPECT_EQ(tempoFromEventAlerts(), std::vector<std::u16string>{c.message});
        EXPECT_EQ(tempoEvents(), before);
        EXPECT_EQ(tempo->getRehearsalTempo(), 120.0f);
        EXPECT_EQ(steps(), base);
        // The ramp goes again for the next case.
        if (ramp)
        {
            MCommand::performUndo(ramp);
            ramp->releaseRef();
        }
        // Only the first tempo event may be left, or the next case would start from a different
        // track.
        EXPECT_EQ(tempo->countEvents(), 1);
        tempo->setRehearsalMode(false);
    }
}

TEST_F(TempoFromEventTest, ConsecutiveEventsMakeOneSpanAsOneStep)
{
    at(1.0, 2.0, 100.0);
    at(3.0, 2.0, 100.0);
    // It lies inside the second event's time, yet it neither counts as an overlap of different
    // tempi nor splits the span.
    at(4.0, 0.5, 0.0); // no tempo: left out
    EXPECT_EQ(run(true), 1);
    // One span and no tempo changes: the global question, answered "No".
    tempoFromEventAnswers() = {2};
    ASSERT_EQ(run(false), 1);
    // The spans 1 to 3 s and 3 to 5 s touch and share 100 BPM, so they become one span from 1 to 5
    // s.
    ASSERT_EQ(tempoFromEventAlerts(), std::vector<std::u16string>{u"Set global project tempo?"});
    const auto events = tempoEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NEAR(events[0].second, 120.0f, 1e-3);
    EXPECT_NEAR(events[1].first, 1.0, 1e-6);
    EXPECT_NEAR(events[1].second, 100.0f, 1e-3);
    EXPECT_NEAR(events[2].first, 5.0, 1e-6) << "the old tempo resumes at the end of the joined span";
    EXPECT_NEAR(events[2].second, 120.0f, 1e-3);
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(tempo->countEvents(), 1);

    // "Yes": the first tempo event takes the tempo.
    tempoFromEventAlerts().clear();
    tempoFromEventAnswers() = {1};
    ASSERT_EQ(run(false), 1);
    // No event is added this time: the one at 0 changes from 120 to 100 BPM.
    ASSERT_EQ(tempo->countEvents(), 1);
    EXPECT_NEAR(tempo->eventAt(0)->getBpm(), 100.0f, 1e-3);
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(tempo->eventAt(0)->getBpm(), 120.0f, 1e-3);
}

TEST_F(TempoFromEventTest, SpansReplaceTheTempoEventsInsideThem)
{
    tempo->setTempoAt(tempo->secondsToPpq(2.0), 130.0f, MTempoEvent::kJump);
    // Set after the jump at 2 s because secondsToPpq depends on the tempi already there.
    tempo->setTempoAt(tempo->secondsToPpq(8.0), 90.0f, MTempoEvent::kJump);
    history->clear();
    at(1.0, 2.0, 100.0);
    at(5.0, 1.0, 110.0);
    ASSERT_EQ(run(false), 1);
    EXPECT_TRUE(tempoFromEventAlerts().empty()) << "the track has changes: no question";
    const auto events = tempoEvents();
    ASSERT_EQ(events.size(), 6u);
    // The span from 1 to 3 s swallows the jump at 2 s, but its 130 BPM is what holds at 3 s and so
    // resumes there. After the span from 5 to 6 s, 130 BPM resumes again.
    const std::pair<double, float> expected[] = {
        {0.0, 120.0f}, {1.0, 100.0f}, {3.0, 130.0f}, {5.0, 110.0f}, {6.0, 130.0f}};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(events[i].first, expected[i].first, 1e-6) << i;
        EXPECT_NEAR(events[i].second, expected[i].second, 1e-3) << i;
    }
    // Checked for its tempo only, as its time in seconds depends on the tempi before it, which the
    // spans have changed.
    EXPECT_NEAR(events[5].second, 90.0f, 1e-3);
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(tempo->countEvents(), 3);
    EXPECT_NEAR(tempoEvents()[1].first, 2.0, 1e-6);
}

TEST_F(TempoFromEventTest, AFixedTempoIsSetFromTheFirstSpan)
{
    tempo->setRehearsalTempo(120.0f);
    tempo->setRehearsalMode(true);
    at(1.0, 1.0, 100.0);
    EXPECT_EQ(run(true), 1);
    ASSERT_EQ(run(false), 1);
    EXPECT_EQ(tempo->getRehearsalTempo(), 100.0f);
    EXPECT_TRUE(tempoFromEventAlerts().empty()) << "one span asks nothing";

    // Two spans: the question; "Yes" takes the first.
    unit.selected.clear();
    at(3.0, 1.0, 90.0);
    at(5.0, 1.0, 80.0);
    tempoFromEventAnswers() = {1};
    ASSERT_EQ(run(false), 1);
    EXPECT_EQ(tempoFromEventAlerts(),
              std::vector<std::u16string>{u"Set fixed project tempo from first event?"});
    // The spans differ, 90 and 80 BPM, so the value shows which one was taken.
    EXPECT_EQ(tempo->getRehearsalTempo(), 90.0f);
    tempo->setRehearsalMode(false);
}

TEST_F(TempoFromEventTest, AUnitShowingOneClipTakesEveryEventOfIt)
{
    PAudioClip* shared = sizedClip(48000.0f, 4800000);
    shared->setMusicalTempo(100.0);
    clips.push_back(shared);
    // Made in descending order while the result is expected in time order, so the command cannot
    // rely on the order of the clip's users.
    for (double start : {4.0, 1.0})
    {
        MAudioEvent* made = event(start, 1.0);
        made->setAudioClip(shared);
    }
    auto* clipContext = new MContext(root, shared);
    unit.firstContext = clipContext;
    // These two checks secure what the test rests on: the context shows the clip, and both events
    // count as its users.
    ASSERT_EQ(clipContext->getContentNode(), shared);
    ASSERT_EQ(shared->getUsers().count(), 2);
    // Nothing selected: the clip's events count.
    EXPECT_EQ(run(true), 1);
    ASSERT_EQ(run(false), 1);
    const auto events = tempoEvents();
    ASSERT_EQ(events.size(), 5u);
    // Two separate spans, 1 to 2 s and 4 to 5 s, with 120 BPM resuming after each.
    const double starts[] = {0.0, 1.0, 2.0, 4.0, 5.0};
    const float tempi[] = {120.0f, 100.0f, 120.0f, 100.0f, 120.0f};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(events[i].first, starts[i], 1e-6) << i;
        EXPECT_NEAR(events[i].second, tempi[i], 1e-3) << i;
    }
    EXPECT_EQ(steps(), 1);
    // The unit gets its old context back before the clip context is released, so it is not left
    // with a dangling pointer.
    unit.firstContext = context;
    clipContext->releaseRef();
}

} // namespace
