// What the event area's selection display hears: the bit that says it must
// be rebuilt, and the root notices that reach the track selection only
// outside a user action.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/containers/cmlinkedlist.h"
#include "gui/controller/ucontroller.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"

#include <functional>

using namespace TrackViewListTesting;

using TrackViewListDisplayTest = TrackViewListTest;

TEST_F(TrackViewListDisplayTest, TheSelectionDisplayIsMarkedByListRootAndOtherEditorsChanges)
{
    constexpr uint32 dirty = PTrackViewList::kSelectionDisplayDirty;
    auto clear = [&] { area->setViewerFlags(area->getViewerFlags() & ~dirty); };
    auto marked = [&] { return (area->getViewerFlags() & dirty) != 0; };
    // The construction's own flags are other bits.
    EXPECT_TRUE(area->hasViewerFlag(1));
    EXPECT_TRUE(area->hasViewerFlag(8));

    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool marks;
    };
    MEditContext* ownContext = root->contextFor(tracks[1]);
    MEditContext* otherContext = root->contextFor(plain);
    const Case cases[] = {
        {"a track list change", [&] { area->update(list, 0); }, true},
        {"a root change", [&] { area->update(root, 0); }, true},
        {"a root change during a live manipulation",
         [&]
         {
             root->setBulkEdit(true);
             area->update(root, 0);
             root->setBulkEdit(false);
         },
         false},
        {"a selection about to change", [&] { area->selectionWillChange(selection()); }, true},
        {"a changed selection that notifies", [&] { area->selectionChanged(selection()); }, true},
        {"a changed selection that does not",
         [&]
         {
             selection()->setNotify(false);
             area->selectionChanged(selection());
             selection()->setNotify(true);
         },
         false},
        {"another editor's change of a row's context",
         [&]
         {
             CmLinkedList contexts;
             contexts.add(ownContext);
             area->contextListChanged(contexts);
             contexts.removeAll();
         },
         true},
        {"another editor's change elsewhere",
         [&]
         {
             CmLinkedList contexts;
             contexts.add(otherContext);
             area->contextListChanged(contexts);
             contexts.removeAll();
         },
         false},
    };
    for (const Case& c : cases)
    {
        clear();
        c.change();
        EXPECT_EQ(marked(), c.marks) << c.name;
    }
    ownContext->releaseRef();
    otherContext->releaseRef();
}

TEST_F(TrackViewListDisplayTest, RootChangesDuringAUserActionWaitForTheSelectionsOwnNotice)
{
    // B's event selected behind the selection's back, and B's content
    // changed: a root notice would bring the tracks in step.
    event(1, 1)->setSelected(true);
    selection()->markDirty();
    tracks[1]->getChildNode()->setFlags(MDataNode::kChangeContent);
    {
        UController::ActionScope action;
        area->update(root, 0);
        idle();
        EXPECT_TRUE(UController::instance().isActionInProgress());
    }
    EXPECT_FALSE(UController::instance().isActionInProgress());
    EXPECT_TRUE(selectedRows().empty());
    // Outside the action the same notice does.
    area->update(root, 0);
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1}));
    tracks[1]->getChildNode()->clearFlags(MDataNode::kChangeContent);

    // A selection change inside an action is heard at once.
    {
        UController::ActionScope action;
        selection()->add(event(0, 0));
    }
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0, 1}));
}
