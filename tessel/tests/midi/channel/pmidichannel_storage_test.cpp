// The channel stored with its track: attributes, the binary form, and the
// older "OutputChannelData" block.
#include "midi/channel/midiinsertfolder.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmidievent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midichanneltestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace MidiChannelTest;

namespace
{

// A channel with two inserts and a send, and every value away from its
// default (but 10023, which follows insert 0).
PMidiChannel* makeStoredChannel()
{
    auto* channel = new PMidiChannel;
    // Insert 0 holds the built-in track effect, as after every update.
    channel->update();
    channel->setInsert(1, new Effect("Arp", Effect::kQueue));
    channel->setInsert(3, new Effect("Echo", Effect::kPass));
    channel->setSend(2, new Effect("Chords", Effect::kPass));
    const std::vector<std::pair<int32, int32>> values = {
        {1025, 77}, {1026, -20}, {1027, 1},  {4001, 1},   {4002, 1},  {10030, 1}, {10032, 1},
        {10052, 0}, {10054, 0},  {10070, 5}, {10073, 15}, {10075, 1}, {10076, 1}, {10077, 1},
    };
    for (auto [tag, value] : values)
        channel->setParameterValue(tag, value);
    return channel;
}

std::vector<int32> tagsOf(PMidiChannel& channel)
{
    std::vector<int32> tags;
    for (int32 i = 0; i < channel.countParameters(); ++i)
        tags.push_back(channel.getParameterTag(i));
    return tags;
}

void expectSameValues(PMidiChannel& stored, PMidiChannel& read)
{
    for (int32 tag : tagsOf(stored))
    {
        if (tag == PMidiChannel::kMeterTag || tag == PMidiChannel::kMeterHoldTag) continue; // not stored
        EXPECT_EQ(read.getParameterValue(tag), stored.getParameterValue(tag)) << "tag " << tag;
    }
    for (int32 i = 0; i < PMidiChannel::kInsertCount; ++i)
    {
        IMidiSlotEffect* before = stored.getInsert(i);
        IMidiSlotEffect* after = read.getInsert(i);
        ASSERT_EQ(before == nullptr, after == nullptr) << "insert " << i;
        if (!before) continue;
        EXPECT_NE(before, after) << "a copy of its own";
        EXPECT_STREQ(after->getEffectDevice()->className(), before->getEffectDevice()->className());
        if (i == 0) continue; // the track effect, with tests of its own
        EXPECT_EQ(static_cast<Effect*>(after)->mode, static_cast<Effect*>(before)->mode);
        EXPECT_EQ(static_cast<Effect*>(after)->owner, &read);
        EXPECT_EQ(static_cast<Effect*>(after)->index, i);
    }
    for (int32 i = 0; i < PMidiChannel::kSendCount; ++i)
        EXPECT_EQ(stored.getSend(i) == nullptr, read.getSend(i) == nullptr) << "send " << i;
}

std::vector<uint8> archived(CmObject& object)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(&object));
        EXPECT_EQ(writer.getError(), 0);
    }
    std::vector<uint8> bytes(static_cast<size_t>(stream.tell()));
    stream.rewind();
    stream.readRaw(bytes.data(), static_cast<int64>(bytes.size()));
    return bytes;
}

CmObject* unarchived(const std::vector<uint8>& bytes)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    return reader.readObject(nullptr, false);
}

} // namespace

TEST(MidiChannelStorage, BinaryFormKeepsEveryValueAndTheSlots)
{
    PMidiChannel* stored = makeStoredChannel();
    CmObject* object = unarchived(archived(*stored));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("PMidiChannel"));
    auto* read = static_cast<PMidiChannel*>(object);
    read->update();
    expectSameValues(*stored, *read);
    // The switches reached the other threads' mirror as well.
    EXPECT_TRUE(read->isSendOn(2));
    EXPECT_FALSE(read->isInsertOn(2));
    EXPECT_EQ(read->getSendChannel(3), 15);
    EXPECT_TRUE(read->isMuted());
    read->releaseRef();
    stored->releaseRef();
}

TEST(MidiChannelStorage, AttributesInsideTheTracksListKeepEveryValue)
{
    PMidiChannel* stored = makeStoredChannel();
    auto* attributes = new FAttributes;
    attributes->setInt("Midi Channel", 3); // a track key beside the channel's own
    ASSERT_TRUE(stored->storeAttributes(*attributes));
    // Through the archive, so that the effects come back as new objects.
    CmObject* object = unarchived(archived(*attributes));
    attributes->releaseRef();
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("FAttributes"));
    auto* read = new PMidiChannel;
    EXPECT_TRUE(read->restoreAttributes(*static_cast<FAttributes*>(object)));
    read->update();
    expectSameValues(*stored, *read);
    object->releaseRef();
    read->releaseRef();
    stored->releaseRef();
}

// "Off" is a volume of -1 and a pan of -64, the same numbers the values'
// hook turns into defaults: a stored Off comes back Off from either form,
// while a list without the value gives a channel at Off the default.
TEST(MidiChannelStorage, AStoredOffComesBackOffAndAMissingValueTakesItsDefault)
{
    const int32 off = PMidiChannel::kVolumeUnset;
    const int32 panOff = PMidiChannel::kPanUnset;
    const struct
    {
        const char* what;
        int32 volume, pan;
    } stored[] = {{"both Off", off, panOff}, {"volume Off", off, 20}, {"pan Off", 90, panOff}};
    for (const auto& each : stored)
        for (bool binary : {false, true})
        {
            SCOPED_TRACE(std::string(each.what) + (binary ? ", binary" : ", attributes"));
            auto* channel = new PMidiChannel;
            channel->getVolumeValue().setValue(each.volume);
            channel->getPanValue().setValue(each.pan);
            PMidiChannel* read = nullptr;
            if (binary)
            {
                CmObject* object = unarchived(archived(*channel));
                ASSERT_TRUE(object && object->isA("PMidiChannel"));
                read = static_cast<PMidiChannel*>(object);
            }
            else
            {
                FAttributes list;
                ASSERT_TRUE(channel->storeAttributes(list));
                read = new PMidiChannel;
                EXPECT_TRUE(read->restoreAttributes(list));
            }
            channel->releaseRef();
            // As a track's restore finishes it.
            read->update();
            EXPECT_EQ(read->getVolumeValue().getValue(), each.volume);
            EXPECT_EQ(read->getPanValue().getValue(), each.pan);
            read->releaseRef();
        }

    // Restored into a channel at Off from lists that lack one value or both.
    const struct
    {
        const char* what;
        bool volumeKept, panKept;
        int32 volume, pan;
    } missing[] = {{"neither", false, false, 100, 0},
                   {"the volume alone", true, false, 70, 0},
                   {"the pan alone", false, true, 100, -30}};
    for (const auto& each : missing)
    {
        SCOPED_TRACE(std::string("a list with ") + each.what);
        // The keys the channel stores its volume and pan under.
        FAttributes list;
        if (each.volumeKept) list.setInt("Volume", 70);
        if (each.panKept) list.setInt("Pan", -30);
        auto* read = new PMidiChannel;
        read->getVolumeValue().setValue(off);
        read->getPanValue().setValue(panOff);
        EXPECT_TRUE(read->restoreAttributes(list));
        read->update();
        EXPECT_EQ(read->getVolumeValue().getValue(), each.volume);
        EXPECT_EQ(read->getPanValue().getValue(), each.pan);
        read->releaseRef();
    }
}

// The channel's own input transformer goes with the channel's attributes: a
// channel read back in the "Local" mode runs the stored transformer on its
// input at once, and a copy of the channel (a duplicated track's) has a
// transformer of its own that does the same. A channel that never had one
// stores none and reads back without one.
TEST(MidiChannelStorage, AttributesKeepTheChannelsOwnInputTransformer)
{
    LogicalSettings::buildTables();
    const auto dropsNotes = [](PMidiChannel& channel)
    {
        PMidiEvent note(0x90, 60, 100);
        PMidiEvent controller(0xB0, 7, 100);
        CmObject* live = channel.getLiveInputTransformer();
        return transformMidiInput(live, &note) == kInputTransformerDrop &&
               transformMidiInput(live, &controller) != kInputTransformerDrop;
    };
    auto* stored = new PMidiChannel;
    auto* own = dynamic_cast<InputTransformer*>(stored->getOwnInputTransformer());
    ASSERT_NE(own, nullptr);
    logicalPreset* preset = own->getPreset(2);
    ASSERT_TRUE(preset->readConditions(u"( Type is 144 ) "));
    preset->setFunction(logicalPreset::kDelete);
    preset->updateEventKindMask();
    preset->validate();
    own->presetChanged(2);
    own->getActiveValue(2)->setValue(1);
    own->selectTransformer(2);
    stored->setParameterValue(PMidiChannel::kTransformerModeTag, PMidiChannel::kTransformerOwn);
    ASSERT_TRUE(dropsNotes(*stored));

    auto* attributes = new FAttributes;
    ASSERT_TRUE(stored->storeAttributes(*attributes));
    CmObject* object = unarchived(archived(*attributes));
    attributes->releaseRef();
    ASSERT_NE(object, nullptr);
    auto* read = new PMidiChannel;
    EXPECT_TRUE(read->restoreAttributes(*static_cast<FAttributes*>(object)));
    object->releaseRef();
    EXPECT_EQ(read->getInputTransformerMode(), PMidiChannel::kTransformerOwn);
    auto* back = dynamic_cast<InputTransformer*>(read->getInputTransformer());
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, own);
    EXPECT_TRUE(back->isActive(2));
    EXPECT_FALSE(back->isActive(0));
    EXPECT_EQ(back->selectedIndex(), 2);
    EXPECT_TRUE(dropsNotes(*read)) << "the read channel's input runs the stored transformer";

    auto* copy = static_cast<PMidiChannel*>(read->clone());
    EXPECT_NE(copy->getInputTransformer(), back);
    EXPECT_TRUE(dropsNotes(*copy)) << "a copy's own transformer is a copy";
    copy->releaseRef();
    read->releaseRef();
    stored->releaseRef();

    auto* bare = new PMidiChannel;
    auto* list = new FAttributes;
    ASSERT_TRUE(bare->storeAttributes(*list));
    EXPECT_FALSE(list->hasAttribute("InputTransformer"));
    auto* fresh = new PMidiChannel;
    EXPECT_TRUE(fresh->restoreAttributes(*list));
    EXPECT_EQ(fresh->getLiveInputTransformer(), nullptr);
    list->releaseRef();
    fresh->releaseRef();
    bare->releaseRef();
}

TEST(MidiChannelStorage, OldOutputChannelDataBlockBecomesTheChannel)
{
    PMidiChannel* stored = makeStoredChannel();
    const std::vector<uint8> bytes = archived(*stored);
    PMidiChannel* read = PMidiChannel::readOutputChannelData(bytes.data(), static_cast<uint32>(bytes.size()));
    ASSERT_NE(read, nullptr);
    read->update();
    expectSameValues(*stored, *read);
    read->releaseRef();

    // Cut short anywhere, or not a channel: nothing, and no fault.
    for (size_t size : {size_t(0), size_t(1), bytes.size() / 2, bytes.size() - 1})
        EXPECT_EQ(PMidiChannel::readOutputChannelData(bytes.data(), static_cast<uint32>(size)), nullptr)
            << size;
    auto* other = new Effect;
    const std::vector<uint8> foreign = archived(*other);
    other->releaseRef();
    EXPECT_EQ(PMidiChannel::readOutputChannelData(foreign.data(), static_cast<uint32>(foreign.size())),
              nullptr);
    stored->releaseRef();
}

// A count larger than the slots would write past them; the reader refuses it.
TEST(MidiChannelStorage, BinaryFormRefusesCountsBeyondItsSlots)
{
    PMidiChannel* stored = new PMidiChannel;
    std::vector<uint8> bytes = archived(*stored);
    stored->releaseRef();
    // Version 1, the nine values of a new channel, then the insert count 5,
    // in whichever byte order the streamer writes.
    const int32 words[] = {1, 100, 0, 0, 0, 0, 0, 0, 0, 0, PMidiChannel::kInsertCount};
    auto encode = [&](bool bigEndian)
    {
        std::vector<uint8> out;
        for (int32 word : words)
            for (int32 b = 0; b < 4; ++b)
                out.push_back(uint8(uint32(word) >> (bigEndian ? 24 - 8 * b : 8 * b)));
        return out;
    };
    bool patched = false;
    for (bool bigEndian : {false, true})
    {
        const std::vector<uint8> pattern = encode(bigEndian);
        auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        if (at == bytes.end()) continue;
        // The count's most significant byte: 5 becomes a huge count.
        *(at + 40 + (bigEndian ? 0 : 3)) = 0x7F;
        patched = true;
        break;
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(PMidiChannel::readOutputChannelData(bytes.data(), static_cast<uint32>(bytes.size())), nullptr);
}

TEST(MidiInsertFolder, TrackPresetKeepsTheInsertsAndMarksThem)
{
    auto* channel = new PMidiChannel;
    FAttributes media;
    {
        auto* preset = new FAttributes;
        MidiInsertFolder folder(*channel);
        EXPECT_FALSE(folder.hasInserts());
        ASSERT_TRUE(folder.extract(*preset, media));
        int32 marked = -1;
        EXPECT_TRUE(media.getInt(MidiInsertFolder::kTemplateKey, marked));
        EXPECT_EQ(marked, 0);
        preset->releaseRef();
    }
    channel->setInsert(2, new Effect("Arp", Effect::kPass));
    auto* preset = new FAttributes;
    MidiInsertFolder folder(*channel);
    EXPECT_TRUE(folder.hasInserts());
    ASSERT_TRUE(folder.extract(*preset, media));
    int32 marked = 0;
    media.getInt(MidiInsertFolder::kTemplateKey, marked);
    EXPECT_EQ(marked, 1);
    ASSERT_NE(preset->getSubAttributes(MidiInsertFolder::kExtractKey), nullptr);

    // Applied to another channel through the archive, as a preset file would be.
    CmObject* read = unarchived(archived(*preset));
    preset->releaseRef();
    ASSERT_NE(read, nullptr);
    auto* other = new PMidiChannel;
    other->setInsert(1, new Effect("Old", Effect::kQueue));
    MidiInsertFolder otherFolder(*other);
    EXPECT_TRUE(otherFolder.apply(*static_cast<FAttributes*>(read)));
    EXPECT_EQ(other->getInsert(1), nullptr) << "the preset's inserts replace the old ones";
    ASSERT_NE(other->getInsert(2), nullptr);
    EXPECT_EQ(static_cast<Effect*>(other->getInsert(2))->owner, other);
    FAttributes empty;
    EXPECT_FALSE(otherFolder.apply(empty));
    read->releaseRef();
    other->releaseRef();
    channel->releaseRef();
}
