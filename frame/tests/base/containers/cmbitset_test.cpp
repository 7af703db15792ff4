#include "base/containers/cmbitset.h"

#include "base/archive/fnewarchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Records every change notice with the size at the time.
class WatchedBitSet : public CmBitSet
{
public:
    using CmBitSet::CmBitSet;
    void didChange(int32 code) override
    {
        codes.push_back(code);
        sizes.push_back(size());
    }
    std::vector<int32> codes;
    std::vector<int32> sizes;
};

} // namespace

TEST(CmBitSet, SettingBeyondTheSizeGrows)
{
    CmBitSet set;
    set.setBit(100);
    EXPECT_EQ(set.size(), 101);
    EXPECT_EQ(set.countWords(), 4);
    EXPECT_TRUE(set.getBit(100));
    EXPECT_FALSE(set.getBit(-1));
    EXPECT_FALSE(set.getBit(set.size()));
    set.setBit(-5);
    set.clearBit(-5);
    set.toggleBit(-5);
    EXPECT_EQ(set.size(), 101);

    set.clearBit(200);
    EXPECT_EQ(set.size(), 201);
    set.toggleBit(300);
    EXPECT_TRUE(set.getBit(300));
    set.toggleBit(300);
    EXPECT_FALSE(set.getBit(300));
}

TEST(CmBitSet, NoBitReadsSetBeyondTheSizeAfterSetAll)
{
    // setAll fills whole words, so bits past the size are set in memory: a
    // read must stop at the size and never reach past the last word.
    for (int32 size : {1, 10, 31, 32, 33, 40, 63, 64, 65, 101})
    {
        CmBitSet set(size);
        set.setAll();
        EXPECT_TRUE(set.getBit(0)) << size;
        EXPECT_TRUE(set.getBit(size - 1)) << size;
        EXPECT_FALSE(set.getBit(size)) << size;
        EXPECT_FALSE(set.getBit(size + 1)) << size;
        EXPECT_FALSE(set.getBit(-1)) << size;
        EXPECT_EQ(set.countSet(), size);
    }
}

TEST(CmBitSet, EachSingleBitChangeNotifies)
{
    WatchedBitSet set(8);
    set.setBit(1);
    set.clearBit(1);
    set.toggleBit(2);
    set.clearAll();
    set.setAll();
    EXPECT_EQ(set.codes, (std::vector<int32>{1, 1, 1, 1}));
}

TEST(CmBitSet, ShrinkingWithinAWordNotifiesOncePerDroppedBit)
{
    WatchedBitSet set(20);
    set.setBit(12);
    set.setBit(15);
    set.codes.clear();
    set.sizes.clear();
    set.setSize(10);
    EXPECT_EQ(set.codes, std::vector<int32>(10, 1));
    // The notices come while the bits are dropped, before the size changes.
    EXPECT_EQ(set.sizes, std::vector<int32>(10, 20));
    EXPECT_EQ(set.size(), 10);
    set.setSize(20);
    EXPECT_FALSE(set.getBit(12));
    EXPECT_FALSE(set.getBit(15));

    WatchedBitSet wide(40);
    wide.setSize(10);
    EXPECT_TRUE(wide.codes.empty());
    EXPECT_EQ(wide.countWords(), 1);
}

TEST(CmBitSet, BitsBeyondTheSizeSurviveGrowthWithinAWord)
{
    CmBitSet within(10);
    within.setAll();
    within.setSize(20);
    for (int32 i = 10; i < 20; ++i)
        EXPECT_TRUE(within.getBit(i)) << i;

    CmBitSet across(10);
    across.setAll();
    across.setSize(40);
    EXPECT_EQ(across.countWords(), 2);
    for (int32 i = 10; i < 32; ++i)
        EXPECT_TRUE(across.getBit(i)) << i;
    for (int32 i = 32; i < 40; ++i)
        EXPECT_FALSE(across.getBit(i)) << i;
}

TEST(CmBitSet, SearchesIgnoreBitsBeyondTheSize)
{
    CmBitSet empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.firstSet(), -2);
    EXPECT_EQ(empty.lastSet(), -2);
    EXPECT_EQ(empty.firstClear(), -2);
    EXPECT_EQ(empty.countSet(), 0);

    CmBitSet full(8);
    full.setAll();
    EXPECT_EQ(full.firstClear(), -1);
    EXPECT_EQ(full.lastSet(), 7);
    EXPECT_EQ(full.countSet(), 8);

    CmBitSet cleared(10);
    cleared.setAll();
    for (int32 i = 0; i < 10; ++i)
        cleared.clearBit(i);
    EXPECT_TRUE(cleared.isEmpty());
    EXPECT_EQ(cleared.firstSet(), -2);
    EXPECT_EQ(cleared.firstClear(), 0);

    CmBitSet sparse(70);
    sparse.setBit(3);
    sparse.setBit(40);
    sparse.setBit(69);
    EXPECT_EQ(sparse.firstSet(), 3);
    EXPECT_EQ(sparse.lastSet(), 69);
    EXPECT_EQ(sparse.firstClear(), 0);
    struct Case
    {
        int32 count;
        int32 expected;
    };
    for (Case c : {Case{-1, 3}, Case{0, 0}, Case{-7, 0}, Case{3, 0}, Case{4, 1}, Case{41, 2}, Case{1000, 3}})
        EXPECT_EQ(sparse.countSet(c.count), c.expected) << c.count;
}

TEST(CmBitSet, DiffersComparesWholeWords)
{
    CmBitSet a(10);
    CmBitSet b(10);
    EXPECT_FALSE(a.differs(b));
    EXPECT_TRUE(a.differs(CmBitSet(11)));
    EXPECT_FALSE(CmBitSet().differs(CmBitSet()));
    a.setAll();
    for (int32 i = 0; i < 10; ++i)
        b.setBit(i);
    EXPECT_TRUE(a.differs(b));
}

TEST(CmBitSet, CopiesCarryTheWordsWithoutNotices)
{
    WatchedBitSet source(40);
    source.setBit(33);
    WatchedBitSet target(5);
    target.setBit(4);
    target.codes.clear();
    static_cast<CmBitSet&>(target) = source;
    EXPECT_TRUE(target.codes.empty());
    EXPECT_EQ(target.size(), 40);
    EXPECT_TRUE(target.getBit(33));
    EXPECT_FALSE(target.getBit(4));

    WatchedBitSet sameWords(30);
    sameWords.setBit(25);
    sameWords.codes.clear();
    CmBitSet narrow(10);
    static_cast<CmBitSet&>(sameWords) = narrow;
    EXPECT_TRUE(sameWords.codes.empty());
    EXPECT_EQ(sameWords.size(), 10);

    CmObject* clone = source.clone();
    EXPECT_FALSE(static_cast<CmBitSet*>(clone)->differs(source));
    clone->releaseRef();
    CmObject* made = FClassRegistry::instance()->createInstance("CmBitSet");
    ASSERT_NE(made, nullptr);
    made->releaseRef();
}

TEST(CmBitSet, BinaryFormKeepsWordsInProcessorOrder)
{
    CmBitSet saved(40);
    saved.setBit(0);
    saved.setBit(33);
    FMemoryStream stream;
    stream.setByteOrder(1); // the size goes reversed, the words do not
    {
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(saved.writeBinary(archive));
    }
    EXPECT_EQ(stream.getByteOrder(), 1);
    ASSERT_EQ(stream.getSize(), 4 + 8);
    uint32 words[2];
    std::memcpy(words, static_cast<const char*>(stream.getData()) + 4, 8);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 2u);

    stream.rewind();
    CmBitSet loaded;
    FNewArchive archive(&stream, false);
    EXPECT_TRUE(loaded.readBinary(archive));
    EXPECT_EQ(loaded.size(), 40);
    EXPECT_FALSE(loaded.differs(saved));
}

TEST(CmBitSet, BinaryFormReportsShortAndCorruptData)
{
    // A size of 1000 bits with only two words behind it.
    FMemoryStream stream;
    stream.writeInt32(1000);
    stream.writeInt32u(0xFFu);
    stream.writeInt32u(0x1u);
    stream.rewind();
    CmBitSet loaded;
    FNewArchive archive(&stream, false);
    EXPECT_FALSE(loaded.readBinary(archive));
    EXPECT_EQ(loaded.size(), 64);
    EXPECT_EQ(loaded.countSet(), 9);

    FMemoryStream negative;
    negative.writeInt32(-3);
    negative.rewind();
    FNewArchive negativeArchive(&negative, false);
    EXPECT_FALSE(loaded.readBinary(negativeArchive));

    FMemoryStream nothing;
    FNewArchive nothingArchive(&nothing, false);
    EXPECT_FALSE(loaded.readBinary(nothingArchive));
}

TEST(CmBitSet, EmptySetWritesNoAttributes)
{
    FAttributes attributes;
    CmBitSet empty;
    EXPECT_TRUE(empty.storeAttributes(attributes));
    EXPECT_EQ(attributes.countEntries(), 0);
    CmBitSet restored(12);
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.size(), 0);
}

TEST(CmBitSet, AttributeFormRoundTrip)
{
    FAttributes attributes;
    CmBitSet saved(40);
    saved.setBit(1);
    saved.setBit(38);
    ASSERT_TRUE(saved.storeAttributes(attributes));
    int64 size = 0;
    EXPECT_TRUE(attributes.getInt64("Bitsize", size));
    EXPECT_EQ(size, 40);
    CmBitSet restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_FALSE(restored.differs(saved));
}
