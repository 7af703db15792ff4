// The project logical editor's run over a project imported from a MIDI file
// that mido writes: every track, the parts on it and their events, and the
// tracks' automation, top down, as one step of the project's history.

#include "importedprojecttesting.h"

#include "base/actions/gactionprocessor.h"
#include "midi/channel/pmidichannel.h"
#include "midi/tracks/mmiditrack.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"

#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalprojectrun.h"
#include "midi/logical/logicalsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ImportedTesting;

namespace
{

// The current preset of the logical editor for one test, cleared after it.
struct CurrentProjectPreset
{
    CurrentProjectPreset(const char16* conditions, const char16* actions, int32 function, int32 domain = 1)
    {
        LogicalSettings::instance()->setCurrentPreset(new logicalPreset(conditions, actions, function, domain));
    }
    ~CurrentProjectPreset() { LogicalSettings::instance()->setCurrentPreset(nullptr); }
    CurrentProjectPreset(const CurrentProjectPreset&) = delete;
    CurrentProjectPreset& operator=(const CurrentProjectPreset&) = delete;
};

const std::vector<std::string> kTwoTracks = {"n:0:240:60:100:0,n:480:240:62:100:0,n:960:240:64:90:0",
                                             "n:0:480:48:80:1"};

std::vector<int32> projectRunPitches(ImportedProject& project)
{
    std::vector<int32> pitches;
    for (MEvent* track : project.tracks())
        for (MMidiPartEvent* part : project.parts(track))
            for (MMidiEvent* event : project.eventsOf(part))
                pitches.push_back(event->getData1());
    return pitches;
}

size_t projectRunPartCount(ImportedProject& project)
{
    size_t count = 0;
    for (MEvent* track : project.tracks())
        count += project.parts(track).size();
    return count;
}

} // namespace

// Transform reaches the events inside the parts of every track; the change
// is one step, and undo takes all of it back.
TEST(LogicalProjectRun, TransformChangesTheEventsOfEveryPartAsOneStep)
{
    ImportedProject project(kTwoTracks);
    ASSERT_EQ(projectRunPitches(project), (std::vector<int32>{60, 62, 64, 48}));
    CurrentProjectPreset current(u"( ContainerType is Event )", u"Value1 add 12", logicalPreset::kTransform);
    ASSERT_TRUE(LogicalProjectRun::canRun(project.project.root));
    ASSERT_TRUE(LogicalProjectRun::run(project.project.root, nullptr));
    EXPECT_EQ(projectRunPitches(project), (std::vector<int32>{72, 74, 76, 60}));
    GActionProcessor* history = project.project.root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1) << "one step for the whole run";
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(projectRunPitches(project), (std::vector<int32>{60, 62, 64, 48}));
}

// Delete removes what passes and does not enter it: the events of a
// removed part would pass too, and stay in it; undo brings the parts back.
TEST(LogicalProjectRun, DeleteRemovesThePartsAndLeavesWhatTheyHold)
{
    ImportedProject project(kTwoTracks);
    MMidiPartEvent* first = project.parts(project.tracks()[0])[0];
    first->retain();
    CurrentProjectPreset current(u"( ContainerType is Part OR ContainerType is Event )", nullptr,
                                 logicalPreset::kDelete);
    ASSERT_TRUE(LogicalProjectRun::run(project.project.root, nullptr));
    EXPECT_EQ(projectRunPartCount(project), 0u);
    EXPECT_EQ(project.eventsOf(first).size(), 3u) << "the removed part was not entered";
    EXPECT_EQ(project.tracks().size(), 2u) << "tracks do not pass";
    GActionProcessor* history = project.project.root->getActionHistory();
    ASSERT_EQ(history->countUndo(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(projectRunPartCount(project), 2u);
    EXPECT_EQ(projectRunPitches(project), (std::vector<int32>{60, 62, 64, 48}));
    first->releaseRef();
}

// Select makes the passing tracks the selected ones (a track selected
// before and not passing is let go) and deselects the objects that fail.
TEST(LogicalProjectRun, SelectTakesThePassingTracksAndLetsTheOthersGo)
{
    ImportedProject project(kTwoTracks);
    std::vector<MEvent*> tracks = project.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    tracks[0]->setSelected(true);
    MMidiPartEvent* part = project.parts(tracks[0])[0];
    part->setSelected(true);
    tracks[0]->setName(u"Lead");
    tracks[1]->setName(u"Bass");
    CurrentProjectPreset current(u"( ContainerType is Track AND Name = Bass )", nullptr, logicalPreset::kSelect);
    ASSERT_TRUE(LogicalProjectRun::run(project.project.root, nullptr));
    EXPECT_FALSE(tracks[0]->isSelected());
    EXPECT_TRUE(tracks[1]->isSelected());
    EXPECT_FALSE(part->isSelected()) << "a part that fails is deselected";
    EXPECT_EQ(project.project.root->getActionHistory()->countUndo(), 0) << "selecting records no step";
}

// A MIDI preset, or none, does not run over the project.
TEST(LogicalProjectRun, OnlyAProjectPresetRuns)
{
    ImportedProject project(kTwoTracks);
    LogicalSettings::instance()->setCurrentPreset(nullptr);
    EXPECT_FALSE(LogicalProjectRun::canRun(project.project.root));
    EXPECT_FALSE(LogicalProjectRun::run(project.project.root, nullptr));
    {
        CurrentProjectPreset current(u"( Type is 144 )", u"Value1 add 12", logicalPreset::kTransform, 0);
        EXPECT_FALSE(LogicalProjectRun::canRun(project.project.root));
        EXPECT_FALSE(LogicalProjectRun::run(project.project.root, nullptr));
    }
    EXPECT_FALSE(LogicalProjectRun::canRun(nullptr));
    EXPECT_EQ(projectRunPitches(project), (std::vector<int32>{60, 62, 64, 48}));
    EXPECT_EQ(project.project.root->getActionHistory()->countUndo(), 0);
}

// A track's automation lanes and their points are walked too: Trim scales
// the points of the lane that Extract MIDI made from a controller, as one
// step that undo takes back.
TEST(LogicalProjectRun, TrimScalesTheAutomationPointsOfTheTracks)
{
    ImportedProject project({"c:0:7:100:0,n:480:240:60:100:0"});
    auto* track = static_cast<MMidiTrackEvent*>(project.tracks()[0]);
    project.select(project.parts(track)[0]);
    ASSERT_EQ(project.run("Extract MIDI"), 1);
    auto volume = [track]()
    {
        std::vector<float> values;
        MAutomationNode* node = track->getAutomationNode();
        PMidiChannel* channel = track->getMidiTrack()->getMidiChannelObject();
        MAutomationTrackEvent* lane = node ? node->findTrackEvent(PMidiChannel::kVolumeTag, channel) : nullptr;
        for (MEvent* event : importedEventsOf(lane ? lane->getPointList() : nullptr))
            values.push_back(static_cast<MParamEvent*>(event)->getParamValue());
        return values;
    };
    ASSERT_EQ(volume(), std::vector<float>{0.78125f}) << "100 / 128";
    GActionProcessor* history = project.project.root->getActionHistory();
    const int32 steps = history->countUndo();

    CurrentProjectPreset current(u"( MediaType is Automation AND ContainerType is Event )", u"TrimAutomation mult 0.5",
                                 logicalPreset::kTransform);
    ASSERT_TRUE(LogicalProjectRun::run(project.project.root, nullptr));
    EXPECT_EQ(volume(), std::vector<float>{0.390625f});
    ASSERT_EQ(history->countUndo(), steps + 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(volume(), std::vector<float>{0.78125f});
}
