// The project window's track lists as the collection holds them: one list
// per number, found by number, laid out at once or once a layout is due,
// rebound together to another root; and the program-wide enlarge-tracks
// option reaching every list that exists.

#include "model/project/ptracklistcollection.h"

#include "model/devices/standins/ptracklist.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

TEST(TrackListCollection, HoldsOneListPerNumberAndLaysThemOutAtOnceOrWhenDue)
{
    auto* root = new MRoot;
    auto* other = new MRoot;
    auto* lists = new PTrackListCollection;
    EXPECT_EQ(lists->countTrackLists(), 1) << "before any list, the count it was made with";
    EXPECT_EQ(lists->getTrackList(0), nullptr);

    auto* main = new PTrackList(root, 0);
    auto* global = new PTrackList(root, 2);
    EXPECT_TRUE(lists->addTrackList(main));
    EXPECT_TRUE(lists->addTrackList(global));
    // A second list of a number already held is refused and let go.
    EXPECT_FALSE(lists->addTrackList(new PTrackList(root, 2)));
    EXPECT_FALSE(lists->addTrackList(nullptr));
    EXPECT_EQ(lists->countTrackLists(), 2);
    EXPECT_EQ(lists->getTrackList(0), main);
    EXPECT_EQ(lists->getTrackList(2), global);
    EXPECT_EQ(lists->getTrackList(1), nullptr);
    EXPECT_EQ(lists->getTrackListAt(1), global);
    EXPECT_EQ(lists->getTrackListAt(2), nullptr);

    lists->layout();
    EXPECT_EQ(main->getLayoutCount(), 1);
    EXPECT_EQ(global->getLayoutCount(), 1);
    lists->layoutIfDue();
    EXPECT_EQ(main->getLayoutCount(), 1) << "no layout due";
    lists->scheduleLayout();
    lists->scheduleLayout();
    EXPECT_TRUE(lists->isLayoutDue());
    EXPECT_EQ(main->getLayoutCount(), 1) << "deferred";
    lists->layoutIfDue();
    lists->layoutIfDue();
    EXPECT_EQ(main->getLayoutCount(), 2) << "a due layout runs once";
    EXPECT_FALSE(lists->isLayoutDue());

    lists->setRoot(other);
    EXPECT_EQ(main->getRoot(), other);
    EXPECT_EQ(global->getRoot(), other);
    EXPECT_EQ(main->getRebuildCount(), 1) << "a rebound list rebuilds its entries";

    lists->setCurrentTrackList(global);
    EXPECT_EQ(lists->getCurrentTrackList(), global);
    // The enlarge-tracks option lays out every list there is.
    PTrackList::setEnlargeTracks(true);
    EXPECT_TRUE(PTrackList::getEnlargeTracks());
    EXPECT_EQ(main->getLayoutCount(), 3);
    EXPECT_EQ(global->getLayoutCount(), 3);
    PTrackList::setEnlargeTracks(false);
    EXPECT_EQ(main->getLayoutCount(), 3) << "switching it off lays out nothing";

    lists->removeAllTrackLists();
    EXPECT_EQ(lists->getCurrentTrackList(), nullptr) << "the current list goes with the lists";
    EXPECT_EQ(lists->countTrackLists(), 1);
    lists->releaseRef();
    root->releaseRef();
    other->releaseRef();
}
