// The event area's selection across its track views and the track selection
// that follows it; the catch-up runs through the real messenger.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/messages/fmessenger.h"
#include "editors/range/prangeselection.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "model/editing/meditmethods.h"
#include "model/events/mvirtualgroup.h"
#include "transport/transport/tgtransport.h"

using namespace TrackViewListTesting;

using TrackListSelectionTest = TrackViewListTest;

TEST_F(TrackListSelectionTest, CountsAndListsTheSelectedEventsOfEveryTrackViewInRowOrder)
{
    PTrackListSelection* s = selection();
    // Row 4 has no track view, so four of the five rows are counted.
    EXPECT_EQ(PTrackListSelection::trackViewsOf(list).size(), 4u);
    EXPECT_TRUE(s->isEmpty());
    // Flags set behind the selection's back are found by the walk.
    event(2, 1)->setSelected(true);
    event(0, 2)->setSelected(true);
    // setSelected on an event changes only its flag. Marking the selection dirty makes the next
    // count walk the track views and find both events.
    s->markDirty();
    EXPECT_EQ(s->count(), 2);
    std::vector<MEvent*> listed;
    s->collectEvents(listed);
    // The event in row 2 was selected first but is listed second: the order comes from the rows,
    // not from the time of selection.
    EXPECT_EQ(listed, (std::vector<MEvent*>{event(0, 2), event(2, 1)}));
    EXPECT_EQ(s->getSelectionKind(), GSelection::kObjectSelection);
    EXPECT_TRUE(s->contains(event(2, 1)));
    EXPECT_FALSE(s->contains(event(2, 0)));

    // Adding one more lists it at its place in row order.
    s->add(event(1, 0));
    listed.clear();
    s->collectEvents(listed);
    EXPECT_EQ(listed, (std::vector<MEvent*>{event(0, 2), event(1, 0), event(2, 1)}));
}

TEST_F(TrackListSelectionTest, AnAlreadySelectedEventLeavesTheCountAndTheNextCountWalksAgain)
{
    PTrackListSelection* s = selection();
    s->add(event(0, 0));
    s->add(event(1, 0));
    ASSERT_EQ(s->count(), 2);
    s->add(event(1, 0));
    EXPECT_EQ(s->count(), 2);
    // The recount after the repeated add finds a flag set meanwhile.
    event(2, 2)->setSelected(true);
    s->add(event(0, 0));
    EXPECT_EQ(s->count(), 3);
    // And the mirror: removing an unselected event marks it dirty too.
    s->remove(event(1, 1));
    // Cleared after the remove and before the count. The result of 2 shows that the walk takes
    // place in count(), not at the moment of removal.
    event(2, 2)->setSelected(false);
    EXPECT_EQ(s->count(), 2);
    s->remove(event(0, 0));
    EXPECT_EQ(s->count(), 1);
}

TEST_F(TrackListSelectionTest, ASharedCopySelectsItsGroupAndTheOtherMembersCountAtTheNextWalk)
{
    auto* group = new MVirtualGroupEvent(u"Shared");
    // The members lie in different tracks, rows 0 and 2, so selecting one has to reach beyond its
    // own track view.
    group->getGroup()->insertEvent(event(0, 1));
    group->getGroup()->insertEvent(event(2, 1));
    ASSERT_TRUE(root->addVirtualGroup(group));
    PTrackListSelection* s = selection();
    s->add(event(0, 1));
    EXPECT_TRUE(group->isSelected());
    EXPECT_TRUE(event(2, 1)->isSelected());
    EXPECT_EQ(s->count(), 2);
    // Removing one member deselects the whole group, so the count falls from 2 to 0 and not to 1.
    s->remove(event(0, 1));
    EXPECT_FALSE(group->isSelected());
    EXPECT_EQ(s->count(), 0);
}

TEST_F(TrackListSelectionTest, RemoveAllDeselectsEverythingAndTellsOnlyFolderTracks)
{
    PTrackListSelection* s = selection();
    s->add(event(0, 0));
    s->add(event(2, 2));
    s->removeAll();
    EXPECT_EQ(s->count(), 0);
    EXPECT_FALSE(event(0, 0)->isSelected());
    EXPECT_FALSE(event(2, 2)->isSelected());
    // Counts the exact text among the messages a track has heard; other messages don't disturb the
    // result.
    auto selectNones = [](const std::vector<std::string>& heard)
    { return std::count(heard.begin(), heard.end(), std::string("Select None")); };
    // Once, although the selected events lay in two different rows. The tracks that held them hear
    // nothing.
    EXPECT_EQ(selectNones(folder->heard), 1);
    for (SyncTrack* track : tracks)
        EXPECT_EQ(selectNones(track->heard), 0);
}

TEST_F(TrackListSelectionTest, TracksFollowTheEventSelectionAtTheNextIdlePass)
{
    PTrackListSelection* s = selection();
    s->add(event(1, 0));
    s->add(event(2, 2));
    // Nothing before the idle pass.
    EXPECT_TRUE(selectedRows().empty());
    // add() only leaves a change pending, and this pass carries it out. Afterwards nothing may be
    // pending, or the next pass would go over the tracks again.
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 2}));
    EXPECT_FALSE(area->getSynchronizer()->isPending());

    // A track that lost its last selected event is deselected, one that has
    // no view (row 4) as well.
    list->setEntrySelected(entry(4), true);
    // Selected by hand, with no event behind it. Row 1 loses its only selected event, row 0 gains
    // one and row 2 keeps its own, so 0 and 2 remain.
    s->remove(event(1, 0));
    s->add(event(0, 1));
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0, 2}));
}

TEST_F(TrackListSelectionTest, NoTrackChangesWhenSwitchedOffOrForAnEmptiedSelection)
{
    PTrackListSelection* s = selection();
    s->add(event(0, 0));
    idle();
    ASSERT_EQ(selectedRows(), (std::vector<int32>{0}));

    // Emptying the event selection keeps the tracks.
    s->removeAll();
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0}));

    // Row 0 is still selected from before. If the tracks still followed, the event in row 2 would
    // take the selection there.
    PEventEditPreferences::setTrackFollowsEventSelection(false);
    s->add(event(2, 0));
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0}));
}

TEST_F(TrackListSelectionTest, RootChangesBringTracksInStepOnlyOutsideALiveManipulation)
{
    // Flags set without the selection: only a root notice about changed
    // track content makes the catch-up pending.
    event(1, 1)->setSelected(true);
    selection()->markDirty();
    tracks[1]->getChildNode()->setFlags(MDataNode::kChangeContent);
    // Stands for a manipulation in progress. The same notice with the same changed node is sent
    // twice, and only the one after the bulk edit has ended may reach the tracks.
    root->setBulkEdit(true);
    area->update(root, 0);
    idle();
    EXPECT_TRUE(selectedRows().empty());
    root->setBulkEdit(false);
    area->update(root, 0);
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1}));
    // Takes the changed node away again. Otherwise the second half would repeat the first, and row
    // 0 would be selected as well.
    tracks[1]->getChildNode()->clearFlags(MDataNode::kChangeContent);

    // Without changed nodes a root notice is nothing to the synchronizer.
    event(0, 0)->setSelected(true);
    // The count is outdated and would find the new event, but a notice without changed nodes must
    // not start the catch-up at all.
    selection()->markDirty();
    area->update(root, 0);
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1}));
}

TEST_F(TrackListSelectionTest, ARangeOverAllTracksSelectsEveryTrackAlsoThoseWithoutAView)
{
    auto* range = new PRangeSelection(area, nullptr);
    area->setSelection(range);
    // A synchronizer of its own, fed by hand, so the cases need neither the area's instance nor an
    // idle pass.
    auto* synchronizer = new PTrackSelectionSynchronizer(list, area);
    struct Case
    {
        bool fullVertical;
        std::vector<int32> rows;
        std::vector<int32> expected;
    };
    // The first case has no rows left in the range, so only the full vertical flag can select the
    // tracks. The second goes by the rows alone and includes row 4, which has no view.
    const Case cases[] = {
        {true, {}, {0, 1, 2, 3, 4}},
        {false, {1, 4}, {1, 4}},
    };
    for (const Case& c : cases)
    {
        range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 2.0), TTime(TTimeDomain::secondsDomain, 8.0),
                               0, 0);
        range->setFlag(PRangeSelection::kFullVertical, c.fullVertical);
        // Selects all rows and then takes out those the case doesn't list, so nothing is left over
        // from the case before.
        range->selectRows(0, list->count() - 1);
        for (int32 row = 0; row < list->count(); ++row)
            if (std::find(c.rows.begin(), c.rows.end(), row) == c.rows.end()) range->removeRow(row);
        synchronizer->update(range, 1);
        ASSERT_TRUE(synchronizer->isPending());
        // In the second case this must also deselect rows 0, 2 and 3, which the first one had
        // selected.
        synchronizer->catchUpIfPending();
        EXPECT_EQ(selectedRows(), c.expected) << "full " << c.fullVertical;
    }
    synchronizer->releaseRef();
}

TEST_F(TrackListSelectionTest, SelectEqualVerticalTakesTheFirstSelectedAndEveryLaterEventOfItsNode)
{
    // The query answers 1 even with nothing selected. Only running the command finds no event to
    // start from and answers -1.
    EXPECT_EQ(area->selectEqualVertical(true), 1);
    EXPECT_EQ(area->selectEqualVertical(false), -1);
    selection()->add(event(1, 1));
    // Starts at the selected event 1 of row 1 and adds event 2 behind it. Event 0 comes before it
    // and row 0 is another node, so both stay out and the count is 2.
    EXPECT_EQ(area->selectEqualVertical(false), 1);
    EXPECT_FALSE(event(1, 0)->isSelected());
    EXPECT_TRUE(event(1, 2)->isSelected());
    EXPECT_FALSE(event(0, 2)->isSelected());
    EXPECT_EQ(selection()->count(), 2);
}

TEST_F(TrackListSelectionTest, ThePreferencesRegisterUnderEditingWithTheirKeysAndDefaults)
{
    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    // Registration goes to the current manager. Putting in an empty local one keeps the entries
    // out of the real preferences and lets the search below find only what was registered here.
    GPreferenceManager::setInstance(&manager);
    PEventEditPreferences::registerPreferences();
    const char16* editing[] = {u"Editing", nullptr};
    CmLinkedList found;
    manager.collectPreferences(editing, found);
    struct Expected
    {
        const char* title;
        const char* key;
        const char* page;
        bool state;
    };
    // Title and key are separate: the second and third entry are stored under a key that differs
    // from the title shown, so changing a title must not change the key.
    const Expected expected[] = {
        {"Automation follows Events", "Automation follows Events", "XAutomation", true},
        {"Use Up/Down Navigation Commands for Selecting Tracks only", "UpdownKey Data-Selection", "Project",
         false},
        {"Track Selection Follows Event Selection", "Track Follows Event Selection", "Project", true}};
    for (const Expected& e : expected)
    {
        GPrefBoolValue* match = nullptr;
        // The caller owns the iterator and deletes it after the loop. The loop runs to the end of
        // the list without stopping at a match, and the cast passes over preferences that aren't
        // boolean.
        CmIterator* each = found.newIterator();
        while (!each->done())
            if (auto* value = dynamic_cast<GPrefBoolValue*>(each->next());
                value && value->getName() == e.title)
                match = value;
        delete each;
        ASSERT_NE(match, nullptr) << e.title;
        EXPECT_EQ(match->getState(), e.state) << e.title;
        EXPECT_TRUE(match->getDefaultsGroup() == "PEventEdit");
        EXPECT_TRUE(match->getDefaultsKey() == e.key) << e.title;
        EXPECT_TRUE(match->getSortKey() == e.page) << e.title;
    }
    // The model reads the automation switch the preference holds.
    EXPECT_TRUE(MEditMethods::isAutomationFollowingEvents());
    // Must come before the end of the test, where the local manager is destroyed. The global
    // pointer would otherwise be left pointing at it.
    GPreferenceManager::setInstance(previous);
}

TEST_F(TrackListSelectionTest, NoCatchUpWhileRecordingAndTheNextChangeAfterItBringsTheTracksInStep)
{
    auto* transport = new TGTransport;
    // Creating the transport also makes it the global one. The test relies on that, because it
    // hands the transport to nobody.
    ASSERT_EQ(TGTransport::getGlobal(), transport);
    ASSERT_TRUE(transport->punchIn(1.0));
    PTrackListSelection* s = selection();
    s->add(event(0, 0));
    idle();
    EXPECT_TRUE(selectedRows().empty());
    // The pass during recording used the pending change up.
    EXPECT_FALSE(area->getSynchronizer()->isPending());
    // The end of recording doesn't make up for the missed pass: the change was used up during it,
    // so another idle pass leaves the tracks alone.
    transport->punchOut(2.0);
    idle();
    EXPECT_TRUE(selectedRows().empty());
    // A new change is what sets off the next catch-up. It goes by the whole event selection, so
    // row 0 from the time of recording is selected together with row 2.
    s->add(event(2, 0));
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0, 2}));
    transport->releaseRef();
}
