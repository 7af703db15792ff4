// Stored mixer layouts: the folder's channel count and flags, the set's
// defaults and queries, both forms round trip, and damaged forms fail and
// leave what was read before.

#include "audio/mixer/pmixerset.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// The bytes `write` puts out, read back by `read`.
bool readBack(const std::function<void(FArchive&, FStream&)>& write, CmObject& into)
{
    FMemoryStream stream;
    {
        // The second argument picks the direction, true for writing and false for reading. The
        // writing archive has a block of its own, so it is gone before the stream is rewound and
        // read.
        FNewArchive archive(&stream, true);
        write(archive, stream);
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    return into.readBinary(archive);
}

// Goes by the folder's current channel count, so entries kept beyond that count do not show in the
// result.
std::vector<int32> flagsOf(const PMixerSetFolder& folder)
{
    std::vector<int32> flags;
    for (int32 i = 0; i < folder.getNumChannels(); ++i)
        flags.push_back(folder.getChannelFlags(i));
    return flags;
}

// The caller gets the reference made by new and must release it. The values here and those in
// expectSample have to change together.
PMixerSet* sampleSet()
{
    auto* set = new PMixerSet(u"Live");
    set->setField(PMixerSet::kX, 12);
    set->setField(PMixerSet::kHorizontalZoom, 3);
    set->setField(PMixerSet::kFlags, 9);
    set->addFolder(2, u"Drums");
    set->addFolder(3, u"Keys");
    // Clears the shown flag of the second channel, which takes folder 0 from {1, 1} to {1, 0}.
    set->setShown(0, 1, false);
    // Adds the second option, 2, to the shown flag, 1, of the third channel, so folder 1 ends as
    // {1, 1, 3}.
    set->setSecondOption(1, 2, true);
    set->setFolderOption(1, true);
    return set;
}

// sampleSet leaves kY unset, so its default has to come through each form along with the values
// set by hand.
void expectSample(const PMixerSet& set)
{
    EXPECT_EQ(utf8Of(set.getTitle()), "Live");
    EXPECT_EQ(set.getField(PMixerSet::kX), 12);
    EXPECT_EQ(set.getField(PMixerSet::kY), PMixerSet::kDefaultY);
    EXPECT_EQ(set.getField(PMixerSet::kHorizontalZoom), 3);
    EXPECT_EQ(set.getField(PMixerSet::kFlags), 9);
    // Stops on a wrong count, because the lines below dereference the folder pointers. The ASSERT
    // leaves this helper but not the test that called it.
    ASSERT_EQ(set.countFolders(), 2);
    EXPECT_EQ(utf8Of(*set.getFolderTitle(1)), "Keys");
    EXPECT_EQ(flagsOf(*set.getFolder(0)), (std::vector<int32>{1, 0}));
    EXPECT_EQ(flagsOf(*set.getFolder(1)), (std::vector<int32>{1, 1, 3}));
    EXPECT_FALSE(set.getFolderOption(0));
    EXPECT_TRUE(set.getFolderOption(1));
}

} // namespace

TEST(MixerSets, ADefaultSetAndTheClassesMadeByName)
{
    PMixerSet set;
    EXPECT_EQ(utf8Of(set.getTitle()), "Default");
    EXPECT_EQ(set.getField(PMixerSet::kX), 40);
    EXPECT_EQ(set.getField(PMixerSet::kY), 100);
    EXPECT_EQ(set.getField(PMixerSet::kWidth), 200);
    EXPECT_EQ(set.getField(PMixerSet::kHeight), 400);
    EXPECT_EQ(set.countFolders(), 0);
    for (const char* name : {"PMixerSet", "PMixerSetFolder"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA(name));
        EXPECT_TRUE(made->isA("CmObject"));
        made->releaseRef();
    }
    // The cast relies on the isA check in the loop above. An object made through the registry must
    // start with the same defaults as one made by the constructor.
    auto* made = static_cast<PMixerSet*>(FClassRegistry::instance()->createInstance("PMixerSet"));
    EXPECT_EQ(utf8Of(made->getTitle()), "Default");
    made->releaseRef();
}

TEST(MixerSets, AGrownFolderKeepsItsFlagsAndShowsTheNewChannels)
{
    PMixerSetFolder folder(2, u"Two");
    folder.setChannelFlags(0, 0);
    folder.setChannelFlags(1, PMixerSetFolder::kSecondOption);
    // Added channels start as shown, so {0, 2} grows to {0, 2, 1, 1, 1}.
    folder.setNumChannels(5);
    EXPECT_EQ(flagsOf(folder), (std::vector<int32>{0, 2, 1, 1, 1}));
    // A smaller count keeps the entries beyond it for a later growth.
    folder.setChannelFlags(4, 0);
    folder.setNumChannels(3);
    // Growing back uncovers entry 4 with the 0 it was given before, where a fresh entry would hold
    // 1.
    folder.setNumChannels(5);
    EXPECT_EQ(flagsOf(folder), (std::vector<int32>{0, 2, 1, 1, 0}));
    // With five channels, index 5 is one past the end and is refused. A read outside the range
    // gives 0, the same as a hidden channel without options, so the value alone does not tell the
    // two apart.
    EXPECT_FALSE(folder.setChannelFlags(5, 1));
    EXPECT_EQ(folder.getChannelFlags(-1), 0);
}

TEST(MixerSets, ShownChannelsAreCountedAndFoundOverAllFolders)
{
    PMixerSet* set = sampleSet();
    EXPECT_EQ(set->countShown(0), 1);
    EXPECT_EQ(set->countHidden(0), 1);
    EXPECT_EQ(set->countAllShown(), 4);
    // Positions over both folders: 0 shown, 1 hidden, 2 3 4 shown.
    const std::vector<std::pair<int32, int32>> cases = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, -1}, {-1, -1}};
    // n counts shown channels, while the result counts hidden ones too: n = 1 skips the hidden
    // position 1 and gives 2. With four shown, n = 4 finds nothing and gives -1.
    for (const auto& [n, position] : cases)
        EXPECT_EQ(set->getChannelIndex(n), position) << n;
    EXPECT_FALSE(set->isShown(0, 2)) << "outside the folder";
    EXPECT_FALSE(set->setShown(2, 0, true)) << "no such folder";
    EXPECT_EQ(set->getNumChannels(7), 0);
    set->releaseRef();
}

TEST(MixerSets, BothFormsRoundTrip)
{
    PMixerSet* set = sampleSet();
    auto* binary = new PMixerSet;
    ASSERT_TRUE(
        readBack([&](FArchive& archive, FStream&) { ASSERT_TRUE(set->writeBinary(archive)); }, *binary));
    expectSample(*binary);

    auto* stored = new FAttributes;
    ASSERT_TRUE(set->storeAttributes(*stored));
    auto* restored = new PMixerSet;
    // Restoring has to replace this folder. If the stored ones were appended to it, expectSample
    // would count 3 folders and not 2.
    restored->addFolder(1, u"Old");
    ASSERT_TRUE(restored->restoreAttributes(*stored));
    expectSample(*restored);

    // The copy outlives its original: set is released below, while copy is destroyed at the end of
    // the test.
    PMixerSet copy(*set);
    expectSample(copy);
    stored->releaseRef();
    restored->releaseRef();
    binary->releaseRef();
    set->releaseRef();
}

// Damage fails the read and leaves the object as it was.
TEST(MixerSets, DamagedFormsFailAndKeepThePreviousState)
{
    PMixerSetFolder folder(2, u"Kept");
    folder.setChannelFlags(1, 0);
    struct Case
    {
        const char* what;
        int32 count;
        int32 written;
    };
    // A list of 2000000000 int32 flags would take 8 GB, so the count has to be refused before
    // memory is taken for it.
    const Case cases[] = {{"a count of two thousand million", 2000000000, 2},
                          {"a negative count", -1, 0},
                          {"fewer flags than the count", 3, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readBack(
            [&](FArchive&, FStream& stream)
            {
                // Written by hand: the count, a zero, then c.written flags of 1. In the last case
                // 3 flags are announced and 2 follow, so the stream ends early. Flags {1, 1}
                // differ from the kept {1, 0}, so a partial read would show.
                stream.writeInt32(c.count);
                stream.writeInt32(0);
                for (int32 i = 0; i < c.written; ++i)
                    stream.writeInt32(1);
            },
            folder));
        EXPECT_EQ(folder.getNumChannels(), 2);
        EXPECT_EQ(flagsOf(folder), (std::vector<int32>{1, 0}));
        EXPECT_EQ(utf8Of(folder.getTitle()), "Kept");
    }

    // The attribute form: "NumChannels" 3 with two "ChannelFlags".
    auto* stored = new FAttributes;
    stored->setInt("NumChannels", 3);
    stored->addInt("ChannelFlags", 1);
    stored->addInt("ChannelFlags", 0);
    stored->setString16("Title", u"Short");
    EXPECT_FALSE(folder.restoreAttributes(*stored));
    EXPECT_EQ(folder.getNumChannels(), 2);
    stored->releaseRef();

    // A set whose second folder is cut short keeps its folders.
    PMixerSet* set = sampleSet();
    FMemoryStream whole;
    {
        FNewArchive archive(&whole, true);
        ASSERT_TRUE(set->writeBinary(archive));
    }
    // Title and folder both differ from those of sampleSet, so anything taken over from the cut
    // stream shows in the checks below.
    auto* cut = new PMixerSet;
    cut->addFolder(1, u"Mine");
    FMemoryStream shorter;
    // The damage sits in the last six bytes, so the reader meets good data first and has to drop
    // it again when the end is missing.
    shorter.writeRaw(whole.getData(), whole.getSize() - 6);
    shorter.rewind();
    {
        FNewArchive archive(&shorter, false);
        EXPECT_FALSE(cut->readBinary(archive));
    }
    ASSERT_EQ(cut->countFolders(), 1);
    EXPECT_EQ(utf8Of(*cut->getFolderTitle(0)), "Mine");
    EXPECT_EQ(utf8Of(cut->getTitle()), "Default");
    cut->releaseRef();
    set->releaseRef();
}
