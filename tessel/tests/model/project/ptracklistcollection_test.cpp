// The project window's track lists as the collection holds them: one list
// per number, found by number, laid out at once or once a layout is due,
// rebound together to another root.

#include "model/project/ptracklistcollection.h"

#include "model/project/ptracklist.h"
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

    EXPECT_EQ(main->getCollection(), lists);
    lists->layout();
    EXPECT_EQ(lists->getLayoutCount(), 1);
    lists->layoutIfDue();
    EXPECT_EQ(lists->getLayoutCount(), 1) << "no layout due";
    lists->scheduleLayout();
    lists->scheduleLayout();
    EXPECT_TRUE(lists->isLayoutDue());
    EXPECT_EQ(lists->getLayoutCount(), 1) << "deferred";
    lists->layoutIfDue();
    lists->layoutIfDue();
    EXPECT_EQ(lists->getLayoutCount(), 2) << "a due layout runs once";
    EXPECT_FALSE(lists->isLayoutDue());

    lists->setRoot(other);
    EXPECT_EQ(main->getRoot(), other);
    EXPECT_EQ(global->getRoot(), other);

    lists->setCurrentTrackList(global);
    EXPECT_EQ(lists->getCurrentTrackList(), global);

    lists->removeAllTrackLists();
    EXPECT_EQ(lists->getCurrentTrackList(), nullptr) << "the current list goes with the lists";
    EXPECT_EQ(lists->countTrackLists(), 1);
    lists->releaseRef();
    root->releaseRef();
    other->releaseRef();
}
