// The project's media pool: the maker every new root uses, its id, items and
// modified state.

#include "audio/pool/ppool.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/fseam.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

TEST(PPoolTest, IdsItemsAndModifiedState)
{
    PPool pool;
    PPool other;
    const int64 id = pool.getId();
    EXPECT_NE(id, 0);
    EXPECT_EQ(pool.getId(), id);
    EXPECT_NE(other.getId(), id);

    auto* steady = new CmObject;
    auto* musical = new CmObject;
    pool.addItem(steady, false);
    pool.addItem(musical, true);
    EXPECT_TRUE(pool.containsItem(steady));
    EXPECT_FALSE(pool.containsItem(&other));
    CmLinkedList media;
    media.ownership = 0;
    EXPECT_TRUE(pool.collectMusicalMedia(media));
    ASSERT_EQ(media.count(), 1);
    EXPECT_EQ(media.at(0), musical);
    CmLinkedList none;
    none.ownership = 0;
    EXPECT_FALSE(other.collectMusicalMedia(none));
    steady->releaseRef();
    musical->releaseRef();

    EXPECT_FALSE(pool.isModified());
    pool.setModified();
    EXPECT_TRUE(pool.isModified());
    pool.clearModified();
    EXPECT_FALSE(pool.isModified());

    FAttributes stored;
    ASSERT_TRUE(pool.storeAttributes(stored));
    PPool restored;
    restored.setModified();
    ASSERT_TRUE(restored.restoreAttributes(stored));
    EXPECT_EQ(restored.getId(), id);
    EXPECT_FALSE(restored.isModified());
}

TEST(PPoolTest, EveryNewRootOfTheProgramGetsAPoolOfItsOwn)
{
    // The audio layer installs the maker as it loads, without the start-up.
    const FSeam* seam = FSeam::find("MProjectPool::setMaker");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled());
    GDocument document;
    auto* first = new MRoot(&document);
    auto* second = new MRoot(&document);
    PPool* pool = PPool::of(first);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getRoot(), first);
    EXPECT_NE(PPool::of(second), pool);
    EXPECT_EQ(first->getPoolInterface(), static_cast<Veltraxon::IMediaPool2*>(pool));
    EXPECT_EQ(PPool::of(nullptr), nullptr);
    second->releaseRef();
    first->releaseRef();
}
