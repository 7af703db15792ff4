// The track list's commands over a project built in code: vertical zoom
// (steps, row presets, fitting a number of tracks, prompts cancelled), the
// selection steps, the track toggles of linked tracks, duplication with its
// names, order, selection and undo, and the edit-state commands with locked
// tracks.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "base/containers/cmarray.h"
#include "editors/tracklist/ptracklistcommands.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "testsupport/dialogtesting.h"

using namespace TrackListTesting;

namespace
{

// Key under which the tests store a height in pixels on a track. Its entry must then keep that
// height through every zoom.
constexpr uint32 kTrackListCommandsFixedHeight = fourCharId("FixH");

// The studio's audio device, logging its record-enable batches: a begin
// while a batch is open does not begin one.
class TrackListCommandsAudioDevice : public PAudioDevice
{
public:
    TrackListCommandsAudioDevice() : PAudioDevice("Commands Audio", u"Commands Audio") {}
    // Logs the call before deciding, so a refused begin shows up in the log too. An end is
    // accepted and closes the batch even if none is open.
    bool recordEnableGroup(bool begin) override
    {
        calls.push_back(begin);
        if (begin && open) return false;
        open = begin;
        return true;
    }
    std::vector<bool> calls;
    // Public so that a test can set it and pose as another caller whose batch is already running.
    bool open = false;
};

} // namespace

// Drives the static notify of the commands as a menu or key would, by category and name, and reads
// the outcome back from the entries. The tests compare both the answer and the state, because an
// answer of 1 doesn't mean that something changed.
class TrackListCommandsTest : public TrackListTest
{
protected:
    // With asking set, the same action goes out as a query, which must answer without changing
    // anything. The answer is taken first, then settle() lets the list catch up, so that rows and
    // scroll position are current when the test reads them.
    int32 run(const char8* category, const char8* name, bool asking = false)
    {
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", new GAction(category, name), 1);
        const int32 answer = PTrackListCommands::notify(*list, message);
        settle();
        return answer;
    }
    int32 zoom(const char8* name, bool asking = false) { return run("Zoom", name, asking); }
    // One row count per entry in list order, so a single comparison also shows that the other
    // tracks kept theirs.
    std::vector<int32> rows()
    {
        std::vector<int32> out;
        for (int32 i = 0; i < list->count(); ++i)
            out.push_back(entry(i)->getRows(false));
        return out;
    }
    // The topmost visible pixel of the column.
    int32 scrolledTop()
    {
        URect visible;
        column->getVisibleRect(visible);
        return visible.top;
    }
};

TEST_F(TrackListCommandsTest, ZoomStepsChangeTheSelectedOrEveryTrack)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    list->deselectAll();
    // The command answers 1 although no track is selected; only the row counts show that it did
    // nothing. Entries start out with 2 rows.
    EXPECT_EQ(zoom("Zoom In Tracks"), 1);
    EXPECT_EQ(rows(), (std::vector<int32>{2, 2, 2})) << "without a selection nothing changes";
    selectOnly(1);
    zoom("Zoom In Tracks");
    EXPECT_EQ(rows(), (std::vector<int32>{2, 3, 2}));
    zoom("Zoom Out Tracks");
    zoom("Zoom Out Tracks");
    EXPECT_EQ(rows(), (std::vector<int32>{2, 1, 2}));
    // The middle track has 1 row and needs 21 steps to reach 22, even at one row a step. The steps
    // left over must leave the rows at the limit.
    for (int32 i = 0; i < 30; ++i)
        zoom("Zoom In Vertical");
    EXPECT_EQ(rows(), (std::vector<int32>{22, 22, 22})) << "every track, up to the most rows";
    EXPECT_EQ(zoom("Zoom In Vertical", true), 1) << "a query answers without changing";
    EXPECT_EQ(rows(), (std::vector<int32>{22, 22, 22}));
}

TEST_F(TrackListCommandsTest, ExclusiveZoomAlternatesTheSelectedTrack)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    selectOnly(1);
    zoom("Zoom Tracks Exclusive");
    EXPECT_EQ(rows(), (std::vector<int32>{1, 18, 1}));
    // The second run takes the selected track from 18 rows down to 1 like the others, not back to
    // the 2 it had before the first.
    zoom("Zoom Tracks Exclusive");
    EXPECT_EQ(rows(), (std::vector<int32>{1, 1, 1}));
}

TEST_F(TrackListCommandsTest, RowPresetsKeepTheFirstSelectedTrackAtTheTop)
{
    // Enough tracks to scroll. With only a few, the scroll range could end before entry 6 reaches
    // the top.
    for (int32 i = 0; i < 20; ++i)
        addTrack(u"T");
    open();
    selectOnly(6);
    EXPECT_EQ(zoom("Zoom Tracks 2 Rows"), 1);
    EXPECT_EQ(rows(), std::vector<int32>(20, 2));
    // An entry is 2 pixels plus 17 for each row, so 2 rows make 36, and the six entries above the
    // selected one end at 216.
    EXPECT_EQ(scrolledTop(), 6 * 36) << "the selected track's new top";
    // Without a selection, the track that was at the top stays there.
    list->deselectAll();
    // Builds on the scroll position left by the step before, where entry 6 is at the top. With 3
    // rows an entry is 2 + 3 * 17 = 53 pixels high, so the same entry now begins at 318.
    EXPECT_EQ(zoom("Zoom Tracks 3 Rows"), 1);
    EXPECT_EQ(scrolledTop(), 6 * (2 + 3 * 17));
}

TEST_F(TrackListCommandsTest, FittingTracksSharesTheVisibleHeight)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    // Three entries: the three share the height (unsnapped, exactly; a
    // snapped list rounds to whole rows).
    list->setSnapped(false);
    EXPECT_EQ(zoom("Zoom 4 Tracks"), 1);
    // Compares the sum and not the single heights, so it doesn't matter which entry gets the
    // pixels left over by the division.
    int32 sum = 0;
    for (int32 i = 0; i < 3; ++i)
        sum += entry(i)->getHeight();
    EXPECT_EQ(sum, kVisibleHeight);
}

TEST_F(TrackListCommandsTest, AFixedHeightTrackAtTheTopTakesNoShare)
{
    TestTrack* first = addTrack(u"Fixed 1");
    TestTrack* second = addTrack(u"Fixed 2");
    // The cast reaches the setInt of the id list, which takes the numeric key. It has to happen
    // before open(), so that the entries are built with the fixed height.
    for (TestTrack* fixed : {first, second})
        static_cast<MEvent::IDList&>(*fixed).setInt(kTrackListCommandsFixedHeight, 30);
    for (int32 i = 0; i < 10; ++i)
        addTrack(u"T");
    open();
    list->setSnapped(false);
    // The result depends on this: the first fixed track has to hold the top to count against the
    // four. That leaves 4 - 1 = 3 shares, although two tracks of fixed height are in view.
    ASSERT_EQ(scrolledTop(), 0);
    EXPECT_EQ(zoom("Zoom 4 Tracks"), 1);
    EXPECT_EQ(entry(0)->getHeight(), 30);
    EXPECT_EQ(entry(1)->getHeight(), 30);
    // The fixed track that holds the top counts against the four; the one
    // below it does not: three shares.
    for (int32 i = 2; i < 12; ++i)
        EXPECT_EQ(entry(i)->getHeight(), kVisibleHeight / 3) << i;
}

TEST_F(TrackListCommandsTest, TwoFixedHeightTracksAboveTheVisibleTopLeaveHalfTheHeightToEachTrack)
{
    TestTrack* first = addTrack(u"Fixed 1");
    TestTrack* second = addTrack(u"Fixed 2");
    for (TestTrack* fixed : {first, second})
        static_cast<MEvent::IDList&>(*fixed).setInt(kTrackListCommandsFixedHeight, 30);
    for (int32 i = 0; i < 20; ++i)
        addTrack(u"T");
    open();
    list->setSnapped(false);
    // With a selection the zoom would bring the first selected track to the top, and the last
    // check couldn't tell what happens to the one that was there.
    list->deselectAll();
    settle();
    // The topmost visible pixel lies in the first resizable track, below
    // the two fixed ones (0..60).
    scroll->adjustScrollRanges();
    scroll->scrollTo(0, 70);
    settle();
    // The two fixed tracks end at 2 * 30 = 60, so 70 is ten pixels into entry 2. Both fixed ones
    // are then above the top, and 4 - 2 = 2 shares remain.
    ASSERT_EQ(scrolledTop(), 70);
    EXPECT_EQ(zoom("Zoom 4 Tracks"), 1);
    EXPECT_EQ(entry(0)->getHeight(), 30);
    EXPECT_EQ(entry(1)->getHeight(), 30);
    // Both fixed tracks count against the four: two shares.
    for (int32 i = 2; i < 22; ++i)
        EXPECT_EQ(entry(i)->getHeight(), kVisibleHeight / 2) << i;
    // Without a selection the track that held the top comes to the top.
    EXPECT_EQ(scrolledTop(), 60);
}

TEST_F(TrackListCommandsTest, CancelledPromptsAndTooFewTracksChangeNothing)
{
    addTrack(u"A");
    open();
    // Declared ahead of the dialog scope, because the handler writes to it by reference and must
    // not outlive it.
    int32 asked = 0;
    // Stands in for the standard dialogs until the end of the test. Returning false cancels the
    // prompt, and the count tells a cancelled prompt from one that never came up.
    QuivraTesting::StandardDialogScope cancel(
        [&](const char8*, IController*, int32, UView*)
        {
            ++asked;
            return false;
        });
    const std::vector<int32> before = rows();
    // A cancelled prompt answers -1, and so does a command that can't ask at all. The number of
    // prompts is what tells the two apart.
    EXPECT_EQ(zoom("Zoom Tracks N Rows"), -1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows(), before);
    // One entry: no range of 2 tracks or more to ask for.
    EXPECT_EQ(zoom("Zoom N Tracks"), -1);
    EXPECT_EQ(asked, 1) << "not prompted";
    EXPECT_EQ(zoom("Zoom Tracks Full"), -1);
    EXPECT_EQ(rows(), before);
}

TEST_F(TrackListCommandsTest, SelectionStepsStopAtTheEnds)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    list->deselectAll();
    EXPECT_EQ(run("Project", "Select Track: Next"), 1);
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0})) << "none selected: the first";
    // Moves the selection from row 0 to row 1; Add Next then extends it to row 2 and keeps row 1.
    run("Project", "Select Track: Next");
    run("Project", "Select Track: Add Next");
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 2}));
    EXPECT_EQ(run("Project", "Select Track: Next", true), 0) << "nothing after the last";
    // Past the end the query answers 0, yet running the command still answers 1 and leaves the
    // selection as it is.
    EXPECT_EQ(run("Project", "Select Track: Next"), 1);
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 2}));
    // Steps back from the first selected row: with 1 and 2 selected it lands on 0 and drops both.
    run("Project", "Select Track: Prev");
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0}));
}

TEST_F(TrackListCommandsTest, ToggleOnALinkedGroupSwitchesItOnce)
{
    TestTrack* a = addTrack(u"A");
    TestTrack* b = addTrack(u"B");
    addTrack(u"C");
    open();
    // Linked in both directions, so switching either track switches the other too. A command that
    // simply went through the selection would take the mute from 0 to 1 and back to 0.
    controllerOf(a)->linkedMute = &controllerOf(b)->mute;
    controllerOf(b)->linkedMute = &controllerOf(a)->mute;
    selectOnly(0);
    list->setEntrySelected(entry(1), true);
    EXPECT_EQ(run("Track", "Mute", true), 1);
    EXPECT_TRUE(controllerOf(a)->commands.empty()) << "a query changes nothing";
    EXPECT_EQ(run("Track", "Mute"), 1);
    EXPECT_EQ(controllerOf(a)->mute.getValue(), 1);
    EXPECT_EQ(controllerOf(b)->mute.getValue(), 1);
    // Adds up both logs, because it doesn't matter which of the two tracks received the one
    // command.
    EXPECT_EQ(controllerOf(a)->commands.size() + controllerOf(b)->commands.size(), 1u) << "toggled once";
    EXPECT_EQ(controllerOf(entry(2)->getTrack())->mute.getValue(), 0) << "an unselected track keeps its mute";
}

TEST_F(TrackListCommandsTest, ArmingSelectedTracksIsOneBatchOfTheAudioDeviceUnlessOneIsOpen)
{
    // Uses the studio that is already there, or makes one and remembers that, so that only a
    // studio made here is released at the end.
    PStudio* studio = PStudio::instance();
    const bool ownStudio = !studio;
    if (ownStudio) studio = new PStudio;
    auto* device = new TrackListCommandsAudioDevice;
    ASSERT_TRUE(studio->addDevice(device, 0));
    TestTrack* a = addTrack(u"A");
    TestTrack* b = addTrack(u"B");
    open();
    selectOnly(0);
    list->setEntrySelected(entry(1), true);
    EXPECT_EQ(run("Track", "Record Enable"), 1);
    EXPECT_EQ(controllerOf(a)->recordEnable.getValue(), 1);
    EXPECT_EQ(controllerOf(b)->recordEnable.getValue(), 1);
    EXPECT_EQ(device->calls, (std::vector<bool>{true, false})) << "one batch, begun and ended";
    // A batch someone else began stays open for them.
    device->calls.clear();
    // The begin is now refused, so the command must not send an end, which would close the other
    // caller's batch. The tracks are switched all the same: the first goes from 1 back to 0.
    device->open = true;
    EXPECT_EQ(run("Track", "Record Enable"), 1);
    EXPECT_EQ(controllerOf(a)->recordEnable.getValue(), 0);
    EXPECT_EQ(device->calls, (std::vector<bool>{true}));
    EXPECT_TRUE(device->open);
    // Other switches are no batch.
    device->calls.clear();
    run("Track", "Mute");
    EXPECT_TRUE(device->calls.empty());
    // Takes the device out before a studio made here is released, so an existing studio doesn't
    // keep the test's device either.
    studio->removeDevice(device);
    if (ownStudio) studio->releaseRef();
}

TEST_F(TrackListCommandsTest, DuplicatesFollowTheirOriginalsSelectedInOneStep)
{
    TestFolder* folder = addFolder(u"F");
    // The children need rows of their own to be selected: the folder is row 0, "A" row 1 and "Copy
    // of B" row 2.
    folder->setExpanded(true, false);
    addTrack(u"A", folder->getChildNode());
    addTrack(u"Copy of B", folder->getChildNode());
    open();
    selectOnly(1);
    list->setEntrySelected(entry(2), true);
    EXPECT_EQ(run("Project", "Duplicate Tracks", true), 1);
    EXPECT_EQ(run("Project", "Duplicate Tracks"), 1);
    // Each copy stands right behind its original and not at the end of the folder. "A" becomes
    // "Copy of A", while a name that already has the prefix is taken over unchanged.
    EXPECT_EQ(trackNames(folder->getChildNode()),
              (std::vector<std::u16string>{u"A", u"Copy of A", u"Copy of B", u"Copy of B"}))
        << "the prefix goes on once";
    // The entries must match the new tracks before the selected rows are turned into names.
    list->rebuild();
    settle();
    std::vector<std::u16string> selected;
    for (int32 i : selectedRows())
        selected.push_back(entry(i)->getTrack()->getName());
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_FALSE(list->findEntry(static_cast<MTrackEvent*>(entry(1)->getTrack()))->getTrack()->isSelected() &&
                 entry(1)->getTrack()->getName() == std::u16string(u"A"))
        << "the originals are deselected";
    // A single undo has to remove both copies. If each were a step of its own, one would still be
    // there.
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(trackNames(folder->getChildNode()), (std::vector<std::u16string>{u"A", u"Copy of B"}))
        << "one undoable step";
}

TEST_F(TrackListCommandsTest, ATrackThatCannotBeCopiedIsNotDuplicated)
{
    TestTrack* kept = addTrack(u"A");
    kept->duplicable = false;
    open();
    selectOnly(0);
    // The query answers 0 for a track that can't be copied, while running the command reports -1
    // and adds nothing.
    EXPECT_EQ(run("Project", "Duplicate Tracks", true), 0);
    EXPECT_EQ(run("Project", "Duplicate Tracks"), -1);
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"A"}));
}

TEST_F(TrackListCommandsTest, EditStatesSkipLockedTracks)
{
    TestTrack* locked = addTrack(u"Locked");
    addTrack(u"Free");
    open();
    locked->setTrackLocked(true);
    selectOnly(0);
    EXPECT_EQ(run("Project", "Edit Inplace", true), -1) << "the query refuses a locked track";
    FMessage mode("SetTrackEditMode");
    mode.setInt("State", 1);
    // With Selected at 0 the mode goes to every track. Only the locked row 0 is selected here, yet
    // row 1 is the one that changes.
    mode.setInt("Selected", 0);
    EXPECT_EQ(PTrackListCommands::notify(*list, mode), 1);
    EXPECT_EQ(entry(0)->getEditState(), 0) << "locked: skipped";
    EXPECT_EQ(entry(1)->getEditState(), 1);
    // This message didn't go through run(), so nothing has settled the list since. The flag must
    // already be cleared when notify returns.
    EXPECT_EQ(entry(1)->getFlags() & PTrackListEntry::kEditStateChanged, 0) << "settled";
    selectOnly(1);
    // Row 1 still has edit state 1 from the message above, so the toggle takes it to 0.
    EXPECT_EQ(run("Project", "Edit Inplace", true), 1);
    EXPECT_EQ(run("Project", "Edit Inplace"), 1);
    EXPECT_EQ(entry(1)->getEditState(), 0) << "toggled back";
}
