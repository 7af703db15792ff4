// The mixer groups of the older mixer form: their records read only as far
// as the stream holds them, and applied as groups of the channels found.

#include "base/streams/fmemorystream.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// The fields stand in the order in which they are written to the stream.
struct LegacyGroupRecord
{
    std::string name;
    std::vector<int32> codes;
    std::vector<int32> tags;
};

// The two lists carry a count before their entries. The name's length includes its closing zero
// byte, so "Drums" is stored as 6 followed by six bytes.
void legacyGroupWrite(FMemoryStream& stream, const LegacyGroupRecord& group)
{
    stream.writeInt32(static_cast<int32>(group.name.size() + 1));
    stream.writeRaw(group.name.c_str(), static_cast<int64>(group.name.size() + 1));
    stream.writeInt32(static_cast<int32>(group.codes.size()));
    for (int32 code : group.codes)
        stream.writeInt32(code);
    stream.writeInt32(static_cast<int32>(group.tags.size()));
    for (int32 tag : group.tags)
        stream.writeInt32(tag);
}

} // namespace

TEST(PMixerGroupLegacyRecords, ApplyGroupsTheChannelsFoundAndDropsGroupsOfFewerThanTwo)
{
    FMemoryStream stream;
    legacyGroupWrite(stream, {"Drums", {1, 2, 99, 1}, {1025, 4099}});
    legacyGroupWrite(stream, {"Lonely", {3, 98}, {}});
    // Writing leaves the position at the end; reading has to start from the front.
    stream.rewind();

    PMixerGroup::LegacyRecords records;
    ASSERT_TRUE(records.read(stream, 2));
    ASSERT_EQ(records.countRecords(), 2);
    EXPECT_EQ(records.recordAt(0).name, "Drums");
    // Reading keeps the codes as stored, including the unknown 99 and the second 1. Sorting them
    // out is left to apply.
    EXPECT_EQ(records.recordAt(0).codes, (std::vector<int32>{1, 2, 99, 1}));

    PMixerChannel a;
    PMixerChannel b;
    PMixerChannel c;
    const std::map<int32, PMixerChannel*> byCode = {{1, &a}, {2, &b}, {3, &c}};
    const std::vector<PMixerGroup*> groups = records.apply(
        [&](int32 code) -> PMixerChannel*
        {
            const auto found = byCode.find(code);
            // An unknown code gives null. So 1, 2, 99, 1 finds a, b, nothing and a again, which
            // makes two members, while 3, 98 finds c alone and makes no group.
            return found == byCode.end() ? nullptr : found->second;
        });
    // "Lonely" finds one channel only; a doubled code counts once.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->countChannels(), 2);
    EXPECT_EQ(a.getGroup(), groups[0]);
    EXPECT_EQ(b.getGroup(), groups[0]);
    EXPECT_EQ(c.getGroup(), nullptr);
    EXPECT_EQ(groups[0]->getLinkedValueTags(), (std::vector<int32>{1025, 4099}));
    EXPECT_TRUE(groups[0]->getName() == u"Drums");
    // The caller owns the groups that apply returns. Giving up this reference ends the group and
    // clears the link in its channels.
    groups[0]->releaseRef();
    EXPECT_EQ(a.getGroup(), nullptr);
}

TEST(PMixerGroupLegacyRecords, HostileRecordsFailWithoutReadingPastTheStream)
{
    struct Case
    {
        const char* what;
        std::vector<int32> words; // written as they stand
        int32 count;
    };
    const Case cases[] = {
        {"negative record count", {}, -1},
        {"name longer than allowed", {PMixerGroup::LegacyRecords::kMaxNameBytes + 1}, 1},
        {"name beyond the stream", {1000}, 1},
        {"negative code count", {1, -5}, 1},
        {"codes beyond the stream", {1, 0x7FFFFFFF}, 1},
        {"negative tag count", {1, 0, -1}, 1},
        {"second record missing", {1, 0, 0}, 2},
    };
    for (const Case& item : cases)
    {
        FMemoryStream stream;
        for (size_t i = 0; i < item.words.size(); ++i)
        {
            stream.writeInt32(item.words[i]);
            // The one-byte name of the short cases: its zero byte.
            if (i == 0 && item.words[0] == 1) stream.writeRaw("", 1);
        }
        stream.rewind();
        PMixerGroup::LegacyRecords records;
        EXPECT_FALSE(records.read(stream, item.count)) << item.what;
        // One record may remain although the read failed: in the last case the first record is
        // complete and the second is missing.
        EXPECT_LE(records.countRecords(), 1) << item.what;
        // A count such as 0x7FFFFFFF must not move the position beyond the end of the data.
        EXPECT_LE(stream.tell(), stream.getSize()) << item.what;
    }
}
