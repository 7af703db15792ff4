// Moving audio events to their origin and onto the grid, dividing them at
// their clips' hit points, and the silence detection's parts: what moves,
// what stays, where cuts fall, and one undo step each.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/mregionmarker.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "model/access/maccessor.h"
#include "model/quantize/mgridquantize.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "tessel/tests/model/support/testeditunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace AudioCommandTesting;

namespace
{

// The grid's source is installed as a function without arguments, so it cannot reach the fixture's
// members. The grid therefore has to live at file level.
MGridQuantize* gPositionGrid = nullptr;

MGridQuantize* positionTestGrid()
{
    return gPositionGrid;
}

// Runs the real interpreter on events of a ten-second clip, with a known grid in place of the
// program's current one.
class AudioPositionEdits : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        previous = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
        unit.root = root;
        unit.firstContext = context;
        // Ten seconds at the project's rate: frames and seconds convert exactly.
        clip->releaseRef();
        // Takes the place of the base fixture's clip, whose reference was given up just before, so
        // the member does not keep pointing at a released clip.
        clip = sizedClip(static_cast<float>(root->getSampleRate()),
                         static_cast<int64>(root->getSampleRate()) * 10);
        rate = root->getSampleRate();
        history = MCommand::historyOf(root);
        history->clear();
        gPositionGrid = new MGridQuantize;
        gPositionGrid->setGrid(2); // quarter notes: half a second at 120 BPM
        previousSource = MGridQuantize::setCurrentSource(&positionTestGrid);
    }
    void TearDown() override
    {
        // The source is put back before the grid is released, so nobody can fetch a grid that is
        // already gone.
        MGridQuantize::setCurrentSource(previousSource);
        gPositionGrid->releaseRef();
        gPositionGrid = nullptr;
        history->clear();
        MAudioEditMethods::setOperations(previous);
        AudioCommandFixture::TearDown();
    }
    // Without a given action the helper creates and releases its own. A given action stays with
    // the caller, who may run it several times and has to release it; category and name are then
    // ignored.
    int32 run(const char* category, const char* name, bool checkOnly = false, GAction* given = nullptr)
    {
        GAction* action = given ? given : new GAction(category, name);
        const int32 answer = MAudioEditMethods::getInstance().interpretCommand(&unit, action, checkOnly);
        if (!given) action->releaseRef();
        return answer;
    }
    // The time is in seconds of the clip, not of the project, and is cut to whole frames: 1.75 s
    // at 44100 Hz is frame 77175. The accessor ends with the function, so writing is finished
    // before the command under test runs.
    void addHitPoint(PAudioClip* target, double seconds, float level = 1.0f)
    {
        MAudioClipAccessor writer(target, MAccessor::kWrite, nullptr);
        EXPECT_TRUE(writer.insert(new MHitPointEvent(static_cast<int32>(seconds * rate), level, 0)));
    }
    // The audio events of the node in order: start, end.
    std::vector<std::pair<double, double>> spans()
    {
        std::vector<std::pair<double, double>> out;
        MAccessor* reader = node->createAccessor(MAccessor::kRead);
        while (MEvent* found = reader->next())
            if (found->isA("MAudioEvent"))
                out.emplace_back(context->getEventStart(found), context->getEventEnd(found));
        reader->release();
        // Sorted by start and then by end, so the comparison does not depend on the order in which
        // the parts were inserted.
        std::sort(out.begin(), out.end());
        return out;
    }

    ModelTesting::TestEditUnit unit;
    MAudioEditOperations* previous = nullptr;
    MGridQuantize::CurrentSource previousSource = nullptr;
    GActionProcessor* history = nullptr;
    double rate = 44100.0;
};

// The size is asserted first because the loop indexes both lists. A failed assertion leaves this
// helper but not the calling test.
void expectSpans(const std::vector<std::pair<double, double>>& actual,
                 const std::vector<std::pair<double, double>>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-6) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6) << i;
    }
}

} // namespace

TEST_F(AudioPositionEdits, ToOriginMovesOnlyEventsAwayFromTheirRecordingTime)
{
    clip->setOriginTime(2.0);
    // Origin 2 s plus the clip offset of 1 s gives 3 s, which is where the event already starts.
    MAudioEvent* there = event(3.0, 1.0, 1.0); // its clip starts at 2 s
    unit.selected = {there};
    // Check mode says that the command is available for the selection. It does not look ahead to
    // whether something would move, hence 1 here and -1 below.
    EXPECT_EQ(run("Audio", "To Origin", true), 1);
    EXPECT_EQ(run("Audio", "To Origin"), -1) << "nothing to move";
    EXPECT_FALSE(history->undo());

    MAudioEvent* away = event(5.0, 1.0, 0.5);
    unit.selected = {there, away};
    EXPECT_EQ(run("Audio", "To Origin"), 1);
    // Origin 2 s plus offset 0.5 s. The event that was in place is selected too and stays at 3 s.
    EXPECT_NEAR(context->getEventStart(away), 2.5, 1e-9);
    EXPECT_NEAR(context->getEventStart(there), 3.0, 1e-9);
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(context->getEventStart(away), 5.0, 1e-9);
}

TEST_F(AudioPositionEdits, QuantizePutsSnapPointsOnTheGridAndLeavesNearOnesAlone)
{
    // The snap position is counted from the event's start, and expected is the new start. In the
    // last case the snap point lies at 3.2 + 0.1 = 3.3 s, the nearest grid line is 3.5 s, and the
    // event moves by 0.2 s to 3.4 s.
    struct Case
    {
        const char* name;
        double start, snap, expected;
    };
    const Case cases[] = {
        // 0.05 quarter notes (25 ms) off the grid: within the tolerance.
        {"0.05 quarter notes late", 1.025, 0.0, 1.025},
        {"0.3 quarter notes late", 2.15, 0.0, 2.0},
        {"a snap point inside the event", 3.2, 0.1, 3.4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MAudioEvent* audio = event(c.start, 0.4);
        if (c.snap > 0.0) audio->setSnapPosition(c.snap);
        unit.selected = {audio};
        // The answer is not checked in the loop, because it differs between cases that move
        // something and the one that does not.
        run("MIDI", "Quantize");
        EXPECT_NEAR(context->getEventStart(audio), c.expected, 1e-6);
    }
    // The event of the first case, still at 1.025 s and within the tolerance.
    unit.selected = {made[0]};
    EXPECT_EQ(run("MIDI", "Quantize"), 0) << "nothing to move answers 0, not -1";

    // Without a current grid nothing moves.
    MAudioEvent* late = event(6.15, 0.4);
    unit.selected = {late};
    MGridQuantize::setCurrentSource(nullptr);
    EXPECT_EQ(run("MIDI", "Quantize"), 0);
    EXPECT_NEAR(context->getEventStart(late), 6.15, 1e-9);
}

TEST_F(AudioPositionEdits, DividingAtHitPointsCutsOnlyInsideAndNotWhenAClipHasNone)
{
    // The event plays the clip from 0.5 s to 2.5 s, at 1 s to 3 s.
    MAudioEvent* audio = event(1.0, 2.0, 0.5);
    // Project time is the clip time plus 0.5 s here. The points at 0.5 s and 2.5 s fall on the
    // event's edges, the one at 3.0 s lies behind its end, and 1.0 s and 1.75 s are left as cuts.
    for (double at : {0.5, 1.0, 1.75, 2.5, 3.0})
        addHitPoint(clip, at);
    // It would cut at 2.5 s in the project if the level were ignored.
    addHitPoint(clip, 2.0, 0.01f); // below the threshold
    clip->setHitpointThreshold(0.5);

    PAudioClip* bare = sizedClip(static_cast<float>(rate), static_cast<int64>(rate) * 10);
    auto* other = new MAudioEvent(bare);
    other->setStart(5.0);
    other->setLength(1.0);
    // A reference of its own for the pointer kept in made, taken before the event goes into the
    // node.
    other->retain();
    ASSERT_TRUE(node->insertEvent(other));
    made.push_back(other);
    bare->releaseRef();

    unit.selected = {audio, other};
    // One clip without hit points refuses the whole selection, so the first event stays uncut
    // although it has usable points.
    EXPECT_EQ(run("Hitpoints", "Divide Audio Events at Hitpoints"), -1);
    expectSpans(spans(), {{1.0, 3.0}, {5.0, 6.0}});
    EXPECT_FALSE(history->undo()) << "nothing at all";

    unit.selected = {audio};
    EXPECT_EQ(run("Hitpoints", "Divide Audio Events at Hitpoints", true), 1);
    EXPECT_EQ(run("Hitpoints", "Divide Audio Events at Hitpoints"), 1);
    // Cuts at 1.5 s and 2.25 s; none at the event's own edges.
    expectSpans(spans(), {{1.0, 1.5}, {1.5, 2.25}, {2.25, 3.0}, {5.0, 6.0}});
    ASSERT_TRUE(history->undo());
    expectSpans(spans(), {{1.0, 3.0}, {5.0, 6.0}});
}

TEST_F(AudioPositionEdits, SilenceRegionsReplaceTheEventAndARangeLimitsTheCuts)
{
    // Builds the list that silence detection would hand over. The regions are named Part A, Part B
    // and so on.
    auto regionsOf = [this](std::initializer_list<std::pair<double, double>> spansInSeconds)
    {
        auto* list = new CmLinkedList;
        // Makes the list the owner of its regions, so they are not released one by one here.
        list->ownership = 1;
        int32 n = 0;
        for (const auto& [from, to] : spansInSeconds)
        {
            auto* region =
                new MRegionMarker((u"Part " + std::u16string(1, static_cast<char16>(u'A' + n++))).c_str());
            // Regions are measured in clip frames, so the seconds are multiplied by the rate.
            region->setStart(from * rate);
            region->setLength((to - from) * rate);
            list->add(region);
        }
        return list;
    };
    struct Case
    {
        const char* name;
        bool range;
        std::vector<std::pair<double, double>> expected;
    };
    // The event lasts from 0 to 4 s. Without a range just the three regions remain. With the range
    // from 1.2 to 2.8 s the material outside it is kept whole, as 0 to 1.2 and 2.8 to 4, and
    // inside it the region from 1.5 to 2.0 remains. The other two regions lie outside and cut
    // nothing.
    const Case cases[] = {
        {"no range", false, {{0.5, 1.0}, {1.5, 2.0}, {3.0, 3.5}}},
        {"a range inside the event", true, {{0.0, 1.2}, {1.5, 2.0}, {2.8, 4.0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Forgets the step that the previous case undid, so the undo below can concern this case
        // alone.
        history->clear();
        MAudioEvent* audio = event(0.0, 4.0);
        unit.hasRange = c.range;
        // Set in both cases; without hasRange the two limits have no effect.
        unit.rangeStart = 1.2;
        unit.rangeEnd = 2.8;
        auto* action = new GAction("Audio", "Strip Silence");
        action->setObject("AudioEvent", audio, false);
        CmLinkedList* regions = regionsOf({{0.5, 1.0}, {1.5, 2.0}, {3.0, 3.5}});
        // The list is handed over with true, unlike the event, and the test does not release it
        // afterwards.
        action->setObject("ListRegions", regions, true);
        action->setInt("AddAsEvents", 1);
        // The same action is refused in check mode and then carried out, so the check must leave
        // its attributes as they are.
        EXPECT_EQ(run("Audio", "Strip Silence", true, action), -1) << "only executed with its attributes";
        EXPECT_EQ(run("Audio", "Strip Silence", false, action), 1);
        action->releaseRef();
        expectSpans(spans(), c.expected);
        ASSERT_TRUE(history->undo());
        expectSpans(spans(), {{0.0, 4.0}});
        // The next case starts from an empty node.
        MAccessor* writer = node->createAccessor(MAccessor::kWrite);
        // The undo has put the original event back into the node, and it would otherwise appear
        // among the next case's spans.
        writer->remove(audio);
        writer->release();
    }
}
