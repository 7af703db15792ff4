// The indexed container: lookups by key ignoring case, by prefix in name
// order, and by position, kept consistent through insertions, removals,
// merges and sorting.

#include "media/lists/pindexcont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Items that sort by a number of their own, so that list order and name
// order differ.
class RankedItem : public PIndexItem
{
public:
    RankedItem(std::string key, int rank) : PIndexItem(std::move(key)), rank(rank) {}
    // The cast is unchecked, so items that are compared must be RankedItem objects. The plain
    // PIndexItem probes in these tests are handed to indexOf() alone and never enter a container.
    int32 compare(const CmObject* other) const override
    {
        const int theirs = static_cast<const RankedItem*>(other)->rank;
        // Comparing instead of subtracting keeps the answer at -1, 0 or 1 and cannot overflow for
        // ranks far apart.
        return rank < theirs ? -1 : (rank > theirs ? 1 : 0);
    }
    int rank;
};

std::vector<std::string> keysOf(const std::vector<PIndexItem*>& found)
{
    std::vector<std::string> keys;
    for (PIndexItem* item : found)
        keys.push_back(item->getKey());
    return keys;
}

// Besides collecting the keys, this checks that the index stored in an item equals its position,
// so a call after a change also proves the renumbering.
std::vector<std::string> listOrder(const PIndexCont& container)
{
    std::vector<std::string> keys;
    for (int32 i = 0; i < container.count(); ++i)
    {
        EXPECT_EQ(container.at(i)->getIndex(), i);
        keys.push_back(container.at(i)->getKey());
    }
    return keys;
}

TEST(PIndexContTest, KeysDifferingInCaseAreOneKeyAndHashAlike)
{
    PIndexCont container;
    container.add(new RankedItem("/Samples/Kick.wav", 0));
    container.add(new RankedItem("/Samples/snare.wav", 1));
    struct Case
    {
        const char* key;
        // -1 stands for a key that is not in the container.
        int32 position;
    };
    // The misses are one character short, one character long and empty: a lookup needs the whole
    // key, not a prefix of it.
    for (const Case& c : {Case{"/samples/kick.WAV", 0}, Case{"/SAMPLES/SNARE.wav", 1}, Case{"/Samples/Kick.wa", -1},
                          Case{"/Samples/Kick.wav2", -1}, Case{"", -1}})
    {
        PIndexItem probe(c.key);
        EXPECT_EQ(container.indexOf(&probe), c.position) << c.key;
    }
    EXPECT_EQ(PIndexItem::hashKey("/Samples/Kick.wav", 97), PIndexItem::hashKey("/SAMPLES/kick.WAV", 97));
    // (h * 64 + c) modulo the size, character by character.
    EXPECT_EQ(PIndexItem::hashKey("ab", 10), ((('a' % 10) * 64 + 'b') % 10));
    PIndexItem upper("/A");
    PIndexItem lower("/a");
    CmObject other;
    EXPECT_TRUE(upper.isEqual(&lower));
    EXPECT_FALSE(upper.isEqual(&other));
}

TEST(PIndexContTest, PrefixSearchesAnswerNameOrderAndRemovalsLeaveEveryIndex)
{
    PIndexCont container;
    int rank = 0;
    for (const char* key : {"/x/Drums/snare.wav", "/y/a.wav", "/x/drums/Kick.wav", "/x/Drums", "/x/DrumsB/h.wav"})
        container.add(new RankedItem(key, rank++));

    std::vector<PIndexItem*> found;
    // The prefix is plain text, not a folder, so "/x/DrumsB/h.wav" matches too. It comes last
    // because '/' sorts before 'b'; the bare "/x/Drums" comes first as the shortest.
    container.findAllByPrefix("/X/DRUMS", found);
    EXPECT_EQ(keysOf(found),
              (std::vector<std::string>{"/x/Drums", "/x/drums/Kick.wav", "/x/Drums/snare.wav", "/x/DrumsB/h.wav"}));

    // Removing from the middle renumbers what follows and leaves the hash
    // and the name index without the item.
    PIndexItem* kick = container.at(2);
    // From here on the item is looked up by a fresh probe; the pointer is not used again once the
    // container has let go of it.
    ASSERT_TRUE(container.remove(kick));
    EXPECT_EQ(listOrder(container),
              (std::vector<std::string>{"/x/Drums/snare.wav", "/y/a.wav", "/x/Drums", "/x/DrumsB/h.wav"}));
    PIndexItem probe("/x/drums/kick.wav");
    EXPECT_EQ(container.indexOf(&probe), -1);
    PIndexItem folder("/x/drums");
    // "/x/Drums" stood at 3 and moved down by one when position 2 was removed.
    EXPECT_EQ(container.indexOf(&folder), 2);
    // The vector still holds the pointer of the removed item, so it is emptied before it is used
    // again.
    found.clear();
    // With the closing slash neither the item "/x/Drums" itself nor "/x/DrumsB/h.wav" matches.
    container.findAllByPrefix("/x/drums/", found);
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"/x/Drums/snare.wav"}));

    // A replaced item leaves both indexes; the new one enters them.
    ASSERT_TRUE(container.replaceAt(1, new RankedItem("/z/b.wav", 9)));
    PIndexItem gone("/y/a.wav");
    PIndexItem there("/Z/B.WAV");
    EXPECT_EQ(container.indexOf(&gone), -1);
    EXPECT_EQ(container.indexOf(&there), 1);
    // Four items are left, so 4 is one past the end and is refused, as is the negative position
    // below.
    EXPECT_FALSE(container.removeAt(4));
    EXPECT_FALSE(container.replaceAt(-1, nullptr));
}

TEST(PIndexContTest, AnAppendedBatchJoinsTheNameIndexInOnePass)
{
    PIndexCont container;
    container.add(new RankedItem("/m/b.wav", 0));
    container.add(new RankedItem("/m/D.wav", 1));
    std::vector<PIndexItem*> batch = {new RankedItem("/m/c.wav", 2), new RankedItem("/m/B.wav", 3), nullptr,
                                      new RankedItem("/m/a.wav", 4)};
    // The null entry is skipped and takes no position: "/m/a.wav" is the fourth entry that counts
    // from position 2 on in a batch of three items, and lands at 4, not 5.
    container.addAll(batch);
    EXPECT_EQ(listOrder(container),
              (std::vector<std::string>{"/m/b.wav", "/m/D.wav", "/m/c.wav", "/m/B.wav", "/m/a.wav"}));
    std::vector<PIndexItem*> found;
    container.findAllByPrefix("/M/", found);
    // Equal keys keep their order: the one there before first.
    EXPECT_EQ(keysOf(found),
              (std::vector<std::string>{"/m/a.wav", "/m/b.wav", "/m/B.wav", "/m/c.wav", "/m/D.wav"}));
    PIndexItem probe("/M/A.WAV");
    EXPECT_EQ(container.indexOf(&probe), 4);
    PIndexItem twice("/m/b.WAV");
    EXPECT_EQ(container.indexOf(&twice), 0) << "the first of equal keys in the list";
    ASSERT_TRUE(container.remove(container.at(0)));
    // The second of the equal keys, "/m/B.wav", moved from 3 to 2 and now answers for both
    // spellings.
    EXPECT_EQ(container.indexOf(&twice), 2);
}

TEST(PIndexContTest, TheHashGrowsAndEveryItemIsFoundThroughIt)
{
    PIndexCont container;
    EXPECT_EQ(container.bucketCount(), 10);
    for (int i = 0; i < 5000; ++i)
        container.add(new RankedItem("/Library/Loops/Loop " + std::to_string(i) + ".wav", i));
    // At least as many buckets as items means that a bucket holds one item or fewer on average.
    EXPECT_GE(container.bucketCount(), 5000);
    // Steps of 7 probe 715 of the 5000 items, from 0 to 4998; the ASSERT stops at the first miss
    // instead of reporting hundreds.
    for (int i = 0; i < 5000; i += 7)
    {
        PIndexItem probe("/library/loops/LOOP " + std::to_string(i) + ".WAV");
        ASSERT_EQ(container.indexOf(&probe), i);
    }
    container.removeAll();
    EXPECT_EQ(container.count(), 0);
    // Emptying the container also takes the table back to the size it started with.
    EXPECT_EQ(container.bucketCount(), 10);
}

TEST(PIndexContTest, SortedAddsMergesAndSortingKeepTheItemsOrder)
{
    PIndexCont container;
    // The second argument of add() asks for the place by compare(): 5 goes in first, 1 before it,
    // 3 between them.
    for (int rank : {5, 1, 3})
        container.add(new RankedItem("/r" + std::to_string(rank), rank), true);
    EXPECT_EQ(listOrder(container), (std::vector<std::string>{"/r1", "/r3", "/r5"}));

    PIndexCont batch;
    for (int rank : {0, 2, 4, 6})
        batch.add(new RankedItem("/b" + std::to_string(rank), rank), true);
    // Both containers are in rank order here, so the merge has to interleave them: ranks 0 to 6
    // end at positions 0 to 6.
    container.addAll(batch);
    EXPECT_EQ(listOrder(container), (std::vector<std::string>{"/b0", "/r1", "/b2", "/r3", "/b4", "/r5", "/b6"}));
    // Merged in the name index and the hash too.
    std::vector<PIndexItem*> found;
    container.findAllByPrefix("/b", found);
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"/b0", "/b2", "/b4", "/b6"}));
    PIndexItem probe("/B4");
    EXPECT_EQ(container.indexOf(&probe), 4);
    // Both containers hold their own reference.
    batch.removeAll();
    EXPECT_EQ(container.at(0)->getKey(), "/b0");

    // The ranks change behind the container's back; the order stays until sort() is called. The
    // item at 6 gets -6, the least rank, so sorting reverses the list.
    for (int32 i = 0; i < container.count(); ++i)
        static_cast<RankedItem*>(container.at(i))->rank = -i;
    container.sort();
    EXPECT_EQ(listOrder(container), (std::vector<std::string>{"/b6", "/r5", "/b4", "/r3", "/b2", "/r1", "/b0"}));
    // A given position wins over the rank: rank 0 would belong at the end, yet the item goes to 1.
    container.insertAt(1, new RankedItem("/i", 0));
    EXPECT_EQ(listOrder(container)[1], "/i");
    PIndexItem second("/r5");
    // The insertion at 1 pushed "/r5" from 1 to 2, and the lookup has to follow.
    EXPECT_EQ(container.indexOf(&second), 2);
}

} // namespace
