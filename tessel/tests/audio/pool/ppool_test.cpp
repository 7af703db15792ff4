// The project's media pool: the maker every new root uses, its id, items,
// modified state and working directory.

#include "audio/pool/ppool.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(PPoolTest, ThePoolWorksInItsRootsWorkingDirectoryUnlessGivenAFolder)
{
    QuivraTesting::TempFolder temp("pool");
    std::filesystem::create_directories(temp.at("project"));
    std::filesystem::create_directories(temp.at("other"));
    GDocument document;
    auto* root = new MRoot(&document);
    PPool* pool = PPool::of(root);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getFolder(), nullptr) << "no working directory yet";
    EXPECT_EQ(pool->getAudioFolder(), nullptr);

    // An opened project: its root knows its folder, the pool was told nothing.
    auto* working = new FNPath(FNPath::fromNative(temp.at("project"), FPath::kFolder));
    root->setWorkingDirectory(working);
    EXPECT_EQ(pool->getFolder(), working);
    FPath* audio = pool->getAudioFolder();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(temp.at("project/Audio")));
    audio->releaseRef();

    auto* own = new FNPath(FNPath::fromNative(temp.at("other"), FPath::kFolder));
    pool->setFolder(own);
    EXPECT_EQ(pool->getFolder(), own) << "a folder given to the pool wins";
    pool->setFolder(nullptr);
    EXPECT_EQ(pool->getFolder(), working);
    own->releaseRef();
    working->releaseRef();

    PPool loose;
    EXPECT_EQ(loose.getFolder(), nullptr) << "no root, no folder";
    root->releaseRef();
}
