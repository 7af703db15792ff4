// The model tests' pool, and the pool maker as the root uses it.

#include "support/testpool.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/streams/fstream.h"

#include <atomic>

namespace ModelTesting
{

// Implements a pool that holds its items by reference, draws its id on first request and saves
// nothing but that id, then tests how roots get pools from the installed maker. Static
// initialisation installs makeTestPool, so it is in place before a test runs. The test swaps
// makers through MakerScope, and recordingMaker notes each root it serves in the list behind
// madeFor.
CM_IMPLEMENT_CLASS(TestPool, MProjectPool, 1);

namespace
{
// Counting starts at 1 because an id of 0 means that none has been drawn yet.
std::atomic<int64> gNextTestPoolId{1};

MProjectPool* makeTestPool(MRoot* root)
{
    return new TestPool(root);
}

// As the audio layer does in the program: every new root gets a pool.
const bool gTestPoolMaker = (MProjectPool::setMaker(&makeTestPool), true);
} // namespace

// A copy made after getId shares the id; one made before draws its own later.
TestPool::TestPool(const TestPool& other)
    : MProjectPool(other), root(other.root), id(other.id), modified(other.modified), items(other.items)
{
    // Copying the vector copied bare pointers, and the destructor releases one reference per
    // entry.
    for (Item& item : items)
        item.object->retain();
}

TestPool::~TestPool()
{
    for (Item& item : items)
        item.object->releaseRef();
}

int64 TestPool::getId()
{
    if (id == 0) id = gNextTestPoolId.fetch_add(1);
    return id;
}

bool TestPool::containsItem(const CmObject* item) const
{
    for (const Item& entry : items)
        if (entry.object == item) return true;
    return false;
}

// True if the container accepted at least one musical item; refused items do not count.
bool TestPool::collectMusicalMedia(CmContainer& container) const
{
    bool any = false;
    for (const Item& entry : items)
        if (entry.musical && container.add(entry.object)) any = true;
    return any;
}

void TestPool::addItem(CmObject* item, bool musical)
{
    if (!item) return;
    // Adding an item twice gives two entries with a reference each, which the destructor releases
    // one by one.
    item->retain();
    items.push_back({item, musical});
}

bool TestPool::storeAttributes(FAttributes& list)
{
    // Going through getId means that saving gives a pool without an id its number.
    return list.setInt64("ID", getId());
}

bool TestPool::restoreAttributes(FAttributes& list)
{
    int64 stored = 0;
    // A missing or zero id leaves the present one, and restoring still succeeds.
    if (list.getInt64("ID", stored) && stored != 0) id = stored;
    modified = false;
    return true;
}

bool TestPool::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt64(getId()) && archive.getError() == 0;
}

bool TestPool::readBinary(FArchive& archive)
{
    int64 stored = 0;
    FStream* stream = archive.getStream();
    // A failed read returns before the id and the modified state are touched.
    if (!stream || !stream->readInt64(stored)) return false;
    if (stored != 0) id = stored;
    modified = false;
    return archive.getError() == 0;
}

} // namespace ModelTesting

#include "base/archive/fattributes.h"
#include "base/object/fseam.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

namespace
{

std::vector<MRoot*>& madeFor()
{
    static std::vector<MRoot*> roots;
    return roots;
}

MProjectPool* recordingMaker(MRoot* root)
{
    madeFor().push_back(root);
    return new ModelTesting::TestPool(root);
}

// Puts back the maker (and with it the seam's mark) it found.
struct MakerScope
{
    // setMaker returns the maker it replaces, which the destructor needs to put it back.
    explicit MakerScope(MProjectPool::Maker maker) : previous(MProjectPool::setMaker(maker)) {}
    ~MakerScope() { MProjectPool::setMaker(previous); }
    MProjectPool::Maker previous;
};

} // namespace

TEST(ProjectPoolMaker, NewAndRestoredRootsTakeTheirPoolFromTheInstalledMaker)
{
    const FSeam* seam = FSeam::find("MProjectPool::setMaker");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled()) << "the test program installs its maker as the program does";
    {
        MakerScope scope(&recordingMaker);
        // The list is static and outlives a test, so entries from earlier use must go before
        // counting.
        madeFor().clear();
        GDocument document;
        auto* root = new MRoot(&document);
        ASSERT_EQ(madeFor(), std::vector<MRoot*>{root});
        ASSERT_NE(root->getPool(), nullptr);
        EXPECT_EQ(root->getPool()->getRoot(), root);

        // A project stored without its pool gets a new one for the restored root.
        FAttributes bare;
        MRoot restored;
        ASSERT_TRUE(restored.restoreAttributes(bare));
        // Two entries in all, one per root: building and restoring the second root made a single
        // pool between them.
        ASSERT_EQ(madeFor().size(), 2u);
        EXPECT_EQ(madeFor()[1], &restored);
        EXPECT_EQ(restored.getPool()->getRoot(), &restored);
        root->releaseRef();
    }
    {
        MakerScope scope(nullptr);
        EXPECT_FALSE(seam->isInstalled());
        GDocument document;
        auto* root = new MRoot(&document);
        EXPECT_EQ(root->getPool(), nullptr) << "no maker, no pool";
        EXPECT_EQ(root->getPoolInterface(), nullptr);
        EXPECT_FALSE(root->isModified());
        FAttributes bare;
        MRoot restored;
        EXPECT_TRUE(restored.restoreAttributes(bare));
        EXPECT_EQ(restored.getPool(), nullptr);
        root->releaseRef();
    }
    EXPECT_TRUE(seam->isInstalled());
}
