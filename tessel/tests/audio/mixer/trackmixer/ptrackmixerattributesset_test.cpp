/*
 * Checks the set that keeps attribute lists for the track mixer and its channels, and the filter
 * that reads the hide flag from it. The fixture gives the objects a place in a studio, because
 * entries are saved under the path that leads from the studio to them. A loaded set first holds
 * just those paths; the next getAttributes matches them to objects unless the set is deferred, so
 * counts before and after a look-up can differ. Streams are either saved by a set or written field
 * by field to reach old, unknown and damaged forms.
 */
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"

#include "audio/channels/qebchannel.h"
#include "audio/mixer/trackmixer/ptrackmixerchannelfilter.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/trees/fnode.h"
#include "model/devices/studio/pstudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using AttrSet = PTrackMixerAttributesSet;

// A track mixer with two channels in a studio of its own.
class TmAttrTest : public ::testing::Test
{
protected:
    // Both devices join the studio before any path is asked for, since a channel's path starts at
    // the studio. The merged list is rebuilt last, when both channels are in the source.
    TmAttrTest()
    {
        studio = new PStudio;
        source = new PMixerDevice("Audio Mixer");
        studio->addDevice(source, 0);
        owner = new PTrackMixerDevice;
        studio->addDevice(owner, 0);
        owner->addSource(source);
        for (const char8* name : {"Audio 1", "Audio 2"})
        {
            auto* channel = new PMixerChannel(name, nullptr, nullptr, 0);
            source->addChannel(channel);
            channels.push_back(channel);
        }
        owner->rebuildChannelList();
    }
    ~TmAttrTest() override
    {
        // The source is taken from the owner while both devices still exist; the studio is
        // released after it has let go of its devices. Neither device nor channel is released by
        // the fixture itself.
        owner->removeSource(source);
        studio->removeAllDevices();
        studio->releaseRef();
    }

    static std::string pathOf(CmObject* object)
    {
        FString path;
        AttrSet::idPathOf(object, path);
        path.toMultiByte();
        return path.isEmpty() ? std::string() : std::string(path.text8());
    }

    // The binary form of the set, written by `write`.
    template <class Write>
    static FMemoryStream* written(Write write)
    {
        auto* stream = new FMemoryStream;
        {
            // The archive ends with this block, before the rewind. The caller gets a stream at
            // position 0 and has to release it.
            FNewArchive archive(stream, true);
            write(archive);
        }
        stream->rewind();
        return stream;
    }

    static bool loadFrom(AttrSet& set, FMemoryStream& stream)
    {
        // A test may have read the version off the stream already, as the first one does, and the
        // load has to begin with it again.
        stream.rewind();
        FNewArchive archive(&stream, false);
        return set.load(archive);
    }

    // A record is the tag, the path and a list. The list has a writer of its own, so a test can
    // put damaged data in its place.
    static void writeRecordHeader(FArchive& archive, const char8* path)
    {
        archive.getStream()->writeInt32(AttrSet::kRecordTag);
        FString(path).writeBinary(archive);
    }

    static void writeList(FArchive& archive, int64 view)
    {
        AttrSet::AttributeList list;
        list.setInt(AttrSet::kView, view);
        list.writeBinary(archive);
    }

    PStudio* studio = nullptr;
    PMixerDevice* source = nullptr;
    PTrackMixerDevice* owner = nullptr;
    std::vector<PMixerChannel*> channels;
};

TEST_F(TmAttrTest, SavesVersionTwoRecordsAndLoadsThemBackUnresolvedUntilTheFirstLookUp)
{
    AttrSet set(owner);
    set.getAttributes(owner, true)->setInt(AttrSet::kSize, 0);
    set.getAttributes(channels[1], true)->setInt(AttrSet::kView, 3);
    // A channel without a list writes no record.
    EXPECT_EQ(set.getAttributes(channels[0], false), nullptr);

    FMemoryStream* stream = written([&](FArchive& archive) { EXPECT_TRUE(set.save(archive)); });
    int32 version = 0, tag = 0;
    ASSERT_TRUE(stream->readInt32(version));
    EXPECT_EQ(version, 2);
    ASSERT_TRUE(stream->readInt32(tag));
    // Written out as a number, not as kRecordTag, so a changed constant that would no longer match
    // saved states fails here.
    EXPECT_EQ(tag, 0x76636667);

    AttrSet back(owner);
    ASSERT_TRUE(loadFrom(back, *stream));
    EXPECT_FALSE(back.isResolved());
    EXPECT_EQ(back.countEntries(), 2);
    // The first look-up resolves the whole set: asking for one channel also makes the owner's
    // entry available below.
    AttrSet::AttributeList* list = back.getAttributes(channels[1], true);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(back.isResolved());
    EXPECT_EQ(list->getIntOrZero(AttrSet::kView), 3);
    // One with no stored list gets a new empty one.
    AttrSet::AttributeList* fresh = back.getAttributes(channels[0], true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getArray(), nullptr);
    EXPECT_EQ(back.getAttributes(owner, false)->getIntOrZero(AttrSet::kSize), 0);
    stream->releaseRef();
}

TEST_F(TmAttrTest, AVersionOneSetOfNodeIdentifiersLoadsAndSavesAgainAsVersionTwo)
{
    const std::string path = pathOf(channels[0]);
    ASSERT_FALSE(path.empty());
    FMemoryStream* stream = written(
        [&](FArchive& archive)
        {
            archive.getStream()->writeInt32(1);
            archive.getStream()->writeInt32(AttrSet::kRecordTag);
            // Version 1 names a node by a list of elements, each a marker followed by a string,
            // where version 2 stores one path text.
            FNodeID id;
            // The root's name first, then one element for each level.
            for (const char8* element : {"Studio", source->getID().text8(), "Channels", "Audio 1"})
            {
                id.writeInt32(FNodeID::kMarker);
                FString::writeString(id, Veltraxon::ConstString(element));
            }
            id.writeBinary(archive);
            writeList(archive, 5);
            archive.getStream()->writeInt32(AttrSet::kEndTag);
        });
    AttrSet set(owner);
    ASSERT_TRUE(loadFrom(set, *stream));
    ASSERT_NE(set.getAttributes(channels[0], false), nullptr);
    EXPECT_EQ(set.getAttributes(channels[0], false)->getIntOrZero(AttrSet::kView), 5);

    FMemoryStream* again = written([&](FArchive& archive) { EXPECT_TRUE(set.save(archive)); });
    int32 version = 0;
    again->readInt32(version);
    EXPECT_EQ(version, 2);
    AttrSet back(owner);
    ASSERT_TRUE(loadFrom(back, *again));
    EXPECT_EQ(back.getAttributes(channels[0], false)->getIntOrZero(AttrSet::kView), 5);
    stream->releaseRef();
    again->releaseRef();
}

TEST_F(TmAttrTest, TheVersionAndTheTagsDecideWhatIsRead)
{
    struct Case
    {
        const char* name;
        int32 version;
        int32 secondTag;
        // The set starts with one entry for the owner. A version below 1 leaves it, so the count
        // stays 1; a version 2 load replaces it, so two records give 2 and not 3. With the unknown
        // tag the 1 is the first record, and what follows is not read as an entry.
        int32 entries;
    } cases[] = {
        {"version 0 reads nothing and keeps the set", 0, AttrSet::kRecordTag, 1},
        {"a negative version too", -3, AttrSet::kRecordTag, 1},
        {"an unknown tag ends the list", 2, 0x12345678, 1},
        {"two records", 2, AttrSet::kRecordTag, 2},
    };
    const std::string first = pathOf(channels[0]);
    const std::string second = pathOf(channels[1]);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMemoryStream* stream = written(
            [&](FArchive& archive)
            {
                archive.getStream()->writeInt32(c.version);
                writeRecordHeader(archive, first.c_str());
                writeList(archive, 1);
                archive.getStream()->writeInt32(c.secondTag);
                FString(second.c_str()).writeBinary(archive);
                writeList(archive, 2);
                archive.getStream()->writeInt32(AttrSet::kEndTag);
            });
        AttrSet set(owner);
        set.getAttributes(owner, true)->setInt(AttrSet::kHide, 1);
        EXPECT_TRUE(loadFrom(set, *stream));
        EXPECT_EQ(set.countEntries(), c.entries);
        if (c.version < 1)
        {
            EXPECT_NE(set.getAttributes(owner, false), nullptr);
        }
        stream->releaseRef();
    }
}

TEST_F(TmAttrTest, ADamagedStreamStopsAtTheFirstErrorAndKeepsWhatWasRead)
{
    const std::string first = pathOf(channels[0]);
    FMemoryStream* stream = written(
        [&](FArchive& archive)
        {
            archive.getStream()->writeInt32(2);
            writeRecordHeader(archive, first.c_str());
            writeList(archive, 4);
            // The second record has the same path as the first. Its list fails before the record
            // is complete, so the first one's value 4 must still be there.
            writeRecordHeader(archive, first.c_str());
            // A list that claims a million entries and ends.
            archive.getStream()->writeInt32(1000000);
        });
    AttrSet set(owner);
    EXPECT_FALSE(loadFrom(set, *stream));
    EXPECT_EQ(set.countEntries(), 1);
    EXPECT_EQ(set.getAttributes(channels[0], false)->getIntOrZero(AttrSet::kView), 4);
    stream->releaseRef();
}

TEST_F(TmAttrTest, TheAttributeFormQueuesPathsAndSkipsEntriesWithoutOne)
{
    AttrSet set(owner);
    set.getAttributes(channels[0], true)->setInt(AttrSet::kHide, 1);
    FAttributes stored;
    ASSERT_TRUE(set.storeAttributes(stored));
    ASSERT_EQ(stored.getListCount("DataQueue"), 1);
    // An entry with neither "IDPath" nor "NodeID" is skipped.
    auto* bare = new FAttributes;
    bare->setInt("Other", 1);
    stored.queueObject("DataQueue", bare);

    AttrSet back(owner);
    ASSERT_TRUE(back.restoreAttributes(stored));
    EXPECT_EQ(back.countEntries(), 1);
    AttrSet::AttributeList* list = back.getAttributes(channels[0], true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getIntOrZero(AttrSet::kHide), 1);
}

TEST_F(TmAttrTest, WhileDeferredLookUpsAnswerNoneAndSavingKeepsTheStoredPaths)
{
    AttrSet set(owner);
    set.getAttributes(channels[1], true)->setInt(AttrSet::kView, 7);
    FMemoryStream* stream = written([&](FArchive& archive) { set.save(archive); });

    AttrSet loaded(owner);
    ASSERT_TRUE(loadFrom(loaded, *stream));
    // Without this call the look-up below would resolve the set, as the first test shows.
    // Deferred, it answers null even though creation is asked for, and both store forms write from
    // the paths kept since loading.
    loaded.setDeferred();
    EXPECT_EQ(loaded.getAttributes(channels[1], true), nullptr);
    FAttributes stored;
    loaded.storeAttributes(stored);
    EXPECT_EQ(stored.getListCount("DataQueue"), 1);
    FMemoryStream* again = written([&](FArchive& archive) { EXPECT_TRUE(loaded.save(archive)); });

    AttrSet back(owner);
    ASSERT_TRUE(loadFrom(back, *again));
    EXPECT_EQ(back.getAttributes(channels[1], false)->getIntOrZero(AttrSet::kView), 7);
    stream->releaseRef();
    again->releaseRef();
}

TEST_F(TmAttrTest, AChannelThatGoesTakesItsEntryAlongAndAPathOfNoNodeIsDropped)
{
    AttrSet set(owner);
    set.getAttributes(channels[0], true)->setInt(AttrSet::kView, 1);
    set.getAttributes(channels[1], true)->setInt(AttrSet::kView, 2);
    PMixerChannel* gone = channels[1];
    // The set is told nothing by the test: the entry leaves along with the channel.
    ASSERT_TRUE(source->removeChannel(gone));
    gone->releaseRef();
    channels.pop_back();
    EXPECT_EQ(set.countEntries(), 1);

    FAttributes stored;
    auto* item = new FAttributes;
    item->setWideString("IDPath", u"Nowhere\\Channels\\Audio 9");
    stored.queueObject("DataQueue", item);
    ASSERT_TRUE(set.restoreAttributes(stored));
    // restoreAttributes has replaced the entry of the first channel. This look-up also resolves
    // the queued path, which matches no node, so the count below is taken after it.
    EXPECT_EQ(set.getAttributes(channels[0], false), nullptr);
    EXPECT_EQ(set.countEntries(), 0);
}

// A channel of any kind, for the filter.
class TmFilterProbe : public PMixerChannel
{
public:
    TmFilterProbe(int32 kind, const char* className) : kind(kind), name(className) {}
    // Adds the given class name to those the probe has as a PMixerChannel, so a row can pass for a
    // QEBChannel without building one.
    bool isA(const char* other) const override
    {
        return (other && std::strcmp(other, name) == 0) || PMixerChannel::isA(other);
    }
    int32 getChannelKind() const override { return kind; }
    int32 kind;
    const char* name;
};

TEST_F(TmAttrTest, TheFilterShowsTheKindsOfItsMaskAndHidesWhatMayBeHidden)
{
    struct Case
    {
        const char* label;
        int32 kind;
        const char* className;
        bool with15;
        // The mask 0x55 is 0x15 plus 0x40, and that one bit lets hidden channels through. Other
        // kinds stay out under both masks, as the group row shows. Class and kind both count: kind
        // 1 alone does not admit a plain PMixerChannel, while a PMidiChannel passes with kind 0.
        bool hiddenWith55;
    } cases[] = {
        {"audio track", 1, "QEBChannel", true, true}, {"group", 2, "QEBChannel", false, false},
        {"synth", 3, "QEBChannel", true, true},       {"instrument", 4, "QEBChannel", true, true},
        {"interapp", 5, "QEBChannel", false, false},    {"effect return", 6, "QEBChannel", false, false},
        {"input", 7, "QEBChannel", false, false},     {"output", 8, "QEBChannel", false, false},
        {"midi", 0, "PMidiChannel", true, true},      {"other class", 1, "PMixerChannel", false, false},
    };
    AttrSet set(owner);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new probe for each row may sit at the address of the one before. The first accept then
        // relies on that probe's hide entry having gone with it.
        TmFilterProbe channel(c.kind, c.className);
        PTrackMixerChannelFilter shown(0x15, &set);
        PTrackMixerChannelFilter hiddenToo(0x55, &set);
        EXPECT_EQ(shown.accept(&channel), c.with15);
        set.getAttributes(&channel, true)->setInt(AttrSet::kHide, 1);
        EXPECT_FALSE(shown.accept(&channel));
        EXPECT_EQ(hiddenToo.accept(&channel), c.hiddenWith55);
    }
    // The engine's own channel classes answer their kinds.
    QEBGroupChannel group(u"Group", nullptr);
    EXPECT_EQ(PTrackMixerChannelFilter::kindBitOf(&group), PTrackMixerChannelFilter::kGroups);
    EXPECT_FALSE(PTrackMixerChannelFilter(0x3F).accept(nullptr));
}

} // namespace

namespace
{

// A set that goes while its announcement still waits in the queue: the
// queued notice goes with it, so that no dependent hears of a freed set.
TEST_F(TmAttrTest, ASetThatGoesTakesItsQueuedNoticeWithIt)
{
    struct Heard : CmObject
    {
        CmObject* clone() const override { return nullptr; }
        void update(CmObject* sender, int32 code) override
        {
            if (code == 1) senders.push_back(sender);
        }
        // The pointers are kept for counting alone and are not followed, as a sender may already
        // be freed.
        std::vector<CmObject*> senders;
    } heard;
    auto* set = new AttrSet(owner);
    set->addDependent(&heard);
    set->deferChanged(1);
    // This gives up the test's reference while the notice waits. The flush below would otherwise
    // hand the dependent the address of a freed set.
    set->releaseRef();
    FDependencies::instance()->flushDeferred();
    EXPECT_TRUE(heard.senders.empty());
}

} // namespace
