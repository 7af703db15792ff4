// The MIDI viewer's listening tools over a part of a real MIDI track: what
// the scrub tool asks of the track's scrub player as the pointer moves
// (direction, speed from the GUI clock, the turn), what the speaker tool
// plays chunk by chunk while the button is held, the editor's cursor and
// the transport's position, and the parts and tools that play nothing.

#include "tessel/tests/editors/midi/midiviewertesting.h"

#include "editors/timeview/pspeakertool.h"
#include "gui/editing/gmanipulator.h"
#include "gui/tools/gtool.h"
#include "midi/tracks/mmiditrackevent.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace MidiViewerTesting;
using Veltraxon::Point;

namespace
{

// One pass of a scripted press: the pointer's x (the view's), the button,
// and how far the GUI clock moves in that pass (milliseconds).
struct ListenStep
{
    int32 x;
    bool down;
    int64 ms;
};

// Plays the steps, one per idle pass; the last holds.
class ListenTimeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (steps.empty()) return true;
        const ListenStep& step = steps[std::min(pass, steps.size() - 1)];
        ++pass;
        TimeEditTesting::fakeNow += step.ms;
        if (apply) apply(step);
        if (each) each();
        return true;
    }
    std::vector<ListenStep> steps;
    size_t pass = 0;
    std::function<void(const ListenStep&)> apply;
    std::function<void()> each;
};

class MidiViewerListenTest : public MidiViewerTest
{
protected:
    void SetUp() override
    {
        MidiViewerTest::SetUp();
        midiTrack = MMidiTrackEvent::create(root);
        ASSERT_NE(midiTrack, nullptr);
        midiTrack->retain();
        midiViewerInsert(top, midiTrack);
        midiTrackContext = new MEditContext(*rootContext, midiTrack);
        midiPart = new MMidiPartEvent(u"Part", TTimeDomain());
        midiPart->setStart(10.0);
        midiPart->setLength(10.0);
        midiViewerInsert(midiTrack->getChildNode(), midiPart);
        midiPart->getChildNode()->setRoot(root);
        midiPartContext = new MEditContext(*midiTrackContext, midiPart);
        viewer()->removeContext(partContexts[0]);
        viewer()->addContext(midiPartContext);
        timeline.apply = [this](const ListenStep& step)
        {
            Point at(step.x, 20);
            viewer()->localToGlobal(at);
            display.setPointer(at.x, at.y, step.down ? 1 : 0);
            UController::instance().setMouseButtons(step.down ? 1 : 0);
        };
        UController::instance().addIdleClient(&timeline);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        MidiViewerTest::TearDown();
        midiPartContext->releaseRef();
        midiTrackContext->releaseRef();
        midiTrack->releaseRef();
    }

    // Presses at `x` with the tool (which the view takes) and runs the
    // steps; what createManipulator answered.
    GManipulator* press(GTool* tool, int32 x, std::vector<ListenStep> steps)
    {
        viewer()->setTool(tool);
        tool->releaseRef();
        timeline.steps = std::move(steps);
        timeline.pass = 0;
        timeline.apply({x, true, 0});
        return viewer()->createManipulator(viewer()->getTool(), Point(x, 20));
    }
    double timeAt(int32 x)
    {
        TTime time;
        EXPECT_TRUE(viewer()->pixelToTime(x, time));
        return time.seconds();
    }
    SoundingMidiViewer* sounding() { return static_cast<SoundingMidiViewer*>(viewer()); }
    std::vector<SoundingMidiViewer::Scrub>& scrubs() { return sounding()->scrubs; }
    uint32 flags() { return controller->getStateFlags(); }

    MMidiTrackEvent* midiTrack = nullptr;
    MEditContext* midiTrackContext = nullptr;
    MMidiPartEvent* midiPart = nullptr;
    MEditContext* midiPartContext = nullptr;
    ListenTimeline timeline;
};

} // namespace

// Moves of more than 3 pixels scrub from the last time to the new one at
// twice the drag's speed over the GUI clock; a turn is told once, and the
// release locates the transport where the scrub ended.
TEST_F(MidiViewerListenTest, TheScrubToolPlaysThePassedEventsAtTheSpeedOfTheDrag)
{
    for (const int32 kind : {0, 1})
    {
        SCOPED_TRACE(kind == 0 ? "scrub tool" : "speaker tool in mode 1");
        scrubs().clear();
        sounding()->scrubStops = 0;
        bool followed = true;
        timeline.each = [&] { followed = followed && (flags() & PTimeEditController::kPointFollow); };
        GTool* tool = kind == 0 ? static_cast<GTool*>(new PScrubTool(viewer())) : new PSpeakerTool(viewer(), 1);
        GManipulator* answer = press(tool, 150,
                                     {{153, true, 100},  // 3 pixels: nothing
                                      {160, true, 100},  // forward, 200 ms since the press
                                      {160, true, 100},  // the pointer rests
                                      {200, true, 250},  // on forward, 350 ms later
                                      {140, true, 500},  // back: the turn
                                      {130, true, 500},  // on back
                                      {130, false, 0}});
        EXPECT_EQ(answer, nullptr) << "the loop has run; no manipulator follows";
        ASSERT_EQ(scrubs().size(), 4u);
        struct Expected
        {
            int32 from, to;
            bool forward;
            double seconds;
            bool turned;
        };
        const Expected expected[] = {{150, 160, true, 0.2, false},
                                     {160, 200, true, 0.35, false},
                                     {200, 140, false, 0.5, true},
                                     {140, 130, false, 0.5, false}};
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const auto& got = scrubs()[i];
            const Expected& want = expected[i];
            EXPECT_DOUBLE_EQ(got.from, timeAt(want.from));
            EXPECT_DOUBLE_EQ(got.to, timeAt(want.to));
            EXPECT_EQ(got.forward, want.forward);
            EXPECT_NEAR(got.speed, 2.0 * std::abs(timeAt(want.to) - timeAt(want.from)) / want.seconds, 1e-9);
            EXPECT_EQ(got.directionChanged, want.turned);
            EXPECT_EQ(got.part, midiPart);
            EXPECT_EQ(got.trackContext, midiTrackContext) << "the part's track, from the first context's parent";
        }
        EXPECT_EQ(sounding()->scrubStops, 1);
        EXPECT_NEAR(device->getPosition(), timeAt(130), 1e-6);
        EXPECT_TRUE(followed) << "the editor's cursor is the scrub's while it runs";
        EXPECT_FALSE(flags() & PTimeEditController::kPointFollow) << "and given back after";
    }
}

// The transport's play time does not move while it stands: the speed takes
// the GUI clock, and a pass in which the clock did not move waits for the
// next instead of dividing by nothing.
TEST_F(MidiViewerListenTest, AScrubPassWithoutElapsedTimeWaitsForTheNext)
{
    press(new PScrubTool(viewer()), 150, {{170, true, 0}, {170, true, 0}, {170, true, 40}, {170, false, 0}});
    ASSERT_EQ(scrubs().size(), 1u);
    EXPECT_DOUBLE_EQ(scrubs()[0].from, timeAt(150));
    EXPECT_DOUBLE_EQ(scrubs()[0].to, timeAt(170));
    EXPECT_NEAR(scrubs()[0].speed, 2.0 * (timeAt(170) - timeAt(150)) / 0.04, 1e-9);
}

// With the no-transport mark the editor's cursor still follows, but the
// transport neither moves nor locates.
TEST_F(MidiViewerListenTest, TheNoTransportMarkKeepsTheTransportWhereItWas)
{
    device->locate(seconds(3.0), 0);
    controller->setStateFlags(controller->getStateFlags() | PTimeEditController::kNoTransport);
    press(new PScrubTool(viewer()), 150, {{180, true, 100}, {180, false, 0}});
    EXPECT_EQ(scrubs().size(), 1u);
    EXPECT_EQ(sounding()->scrubStops, 1);
    EXPECT_NEAR(device->getPosition(), 3.0, 1e-6);
    press(new PSpeakerTool(viewer()), 150, {{150, true, 600}, {150, false, 0}});
    EXPECT_NEAR(device->getPosition(), 3.0, 1e-6);
    controller->setStateFlags(controller->getStateFlags() & ~PTimeEditController::kNoTransport);
}

// The speaker plays forward at speed 1 in chunks: the first at the first
// pass, then one whenever more than half a second has passed, each from the
// end of the last; the cursor trails what is heard by 0.7 s and never shows
// a time before the click.
TEST_F(MidiViewerListenTest, TheSpeakerPlaysOnFromTheClickInChunksWhileTheButtonIsHeld)
{
    GManipulator* answer = press(new PSpeakerTool(viewer()), 150,
                                 {{150, true, 300},   // the first chunk: 0.3 s
                                  {190, true, 300},   // 0.3 s: under a chunk; the pointer does not matter
                                  {190, true, 400},   // 0.7 s: a chunk
                                  {190, true, 200},   // 0.2 s
                                  {190, true, 600},   // 0.8 s: a chunk
                                  {190, false, 0}});
    EXPECT_EQ(answer, nullptr);
    const double start = timeAt(150);
    ASSERT_EQ(scrubs().size(), 3u);
    const double chunks[][2] = {{start, start + 0.3}, {start + 0.3, start + 1.0}, {start + 1.0, start + 1.8}};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(scrubs()[i].from, chunks[i][0], 1e-9);
        EXPECT_NEAR(scrubs()[i].to, chunks[i][1], 1e-9);
        EXPECT_TRUE(scrubs()[i].forward);
        EXPECT_DOUBLE_EQ(scrubs()[i].speed, 1.0);
        EXPECT_EQ(scrubs()[i].directionChanged, i == 0) << "the first chunk starts a new scrub";
    }
    EXPECT_EQ(sounding()->scrubStops, 1);
    const std::vector<double>& shown = midiController->shownCursor;
    ASSERT_FALSE(shown.empty());
    for (double at : shown)
        EXPECT_GE(at, start - 1e-9) << "the cursor waits at the click until the first chunk is heard";
    EXPECT_NEAR(shown.back(), start + 1.1, 1e-9) << "0.7 s behind the last chunk's end";
    EXPECT_NEAR(device->getPosition(), start + 1.1, 1e-6) << "located where the cursor was last";
}

// While the transport plays, its position is the cursor: the speaker still
// plays its chunks but leaves the cursor to the transport.
TEST_F(MidiViewerListenTest, TheSpeakerLeavesTheCursorToARunningTransport)
{
    playDevice();
    ASSERT_TRUE(device->isRunning());
    midiController->shownCursor.clear();
    press(new PSpeakerTool(viewer()), 150, {{150, true, 300}, {150, true, 600}, {150, false, 0}});
    EXPECT_EQ(scrubs().size(), 2u);
    const double start = timeAt(150);
    for (double shown : midiController->shownCursor)
        EXPECT_GT(std::abs(shown - start), 1e-6) << "the speaker showed its own position";
    device->stop();
    step();
}

// Only a MIDI part in a MIDI track plays: a part of another track, or
// another tool, asks nothing of a scrub player.
TEST_F(MidiViewerListenTest, OtherTracksAndOtherToolsPlayNothing)
{
    viewer()->removeContext(midiPartContext);
    viewer()->addContext(partContexts[0]); // a part in a track that is not a MIDI track
    for (const bool speaker : {false, true})
    {
        SCOPED_TRACE(speaker ? "speaker" : "scrub");
        GTool* tool = speaker ? static_cast<GTool*>(new PSpeakerTool(viewer())) : new PScrubTool(viewer());
        EXPECT_EQ(press(tool, 150, {{190, true, 600}, {190, false, 0}}), nullptr);
        EXPECT_TRUE(scrubs().empty());
        EXPECT_EQ(sounding()->scrubStops, 0);
    }
    viewer()->removeContext(partContexts[0]);
    viewer()->addContext(midiPartContext);
    GManipulator* select = press(new GSelectTool(viewer()), 150, {{190, true, 600}, {190, false, 0}});
    if (select) select->releaseRef();
    EXPECT_TRUE(scrubs().empty()) << "the select tool does not scrub";
}
