// Instrument tracks and their channels: the MIDI channel that hides volume,
// pan and mute, allocation, the stored forms and the preset description.

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/instrument/qebinstrumentmidichannel.h"

#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using MidiPartTesting::Held;

// The start-up records install the MIDI side of instrument channels.
const bool gInstrumentStartUp = FInitializer::runAll();
using MidiPartTesting::PartTestRoot;

TEST(InstrumentMidiChannel, HidesVolumePanAndMuteOfAnOrdinaryMidiChannel)
{
    Held<PMidiChannel> plain(new PMidiChannel);
    Held<QebInstrumentMidiChannel> hidden(new QebInstrumentMidiChannel);
    EXPECT_EQ(hidden->countParameters(), plain->countParameters() - 3);
    std::set<int32> tags;
    for (int32 i = 0; i < hidden->countParameters(); ++i)
    {
        const int32 tag = hidden->getParameterTag(i);
        EXPECT_FALSE(tag >= 1025 && tag <= 1027) << i;
        tags.insert(tag);
    }
    // Every other tag of the plain channel is still there.
    for (int32 i = 0; i < plain->countParameters(); ++i)
    {
        const int32 tag = plain->getParameterTag(i);
        if (tag < 1025 || tag > 1027)
        {
            EXPECT_TRUE(tags.count(tag)) << tag;
        }
    }
    EXPECT_NE(plain->findValueByPath("volume"), nullptr);
    for (const char8* path : {"volume", "pan", "mute"})
        EXPECT_EQ(hidden->findValueByPath(path), nullptr) << path;
    for (int32 tag : {1025, 1026, 1027}) EXPECT_EQ(hidden->getParameterByTag(tag), nullptr) << tag;
    EXPECT_NE(hidden->getParameterByTag(PMidiChannel::kMonitorTag), nullptr);
}

TEST(InstrumentChannel, AllocationWithoutClassMakesTheMidiChannelAndLoadsNoPlugin)
{
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    ASSERT_NE(channel->getSynthSlot(), nullptr);
    EXPECT_EQ(channel->getKind(), PMixerChannel::kInstrument);
    EXPECT_TRUE(channel->getID() == "Instrument");
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    channel->applyAllocData(data.get(), false);
    ASSERT_NE(channel->getMidiChannel(), nullptr);
    EXPECT_EQ(channel->getSynthSlot()->getPluginDevice(), nullptr);
    // Through the registry too.
    Held<QebInstrumentChannel> other(new QebInstrumentChannel(u"", nullptr, nullptr));
    other->applyAllocData(data.get(), true);
    ASSERT_NE(other->getMidiChannel(), nullptr);
    EXPECT_TRUE(other->getMidiChannel()->getMidiNode()->isA("QebInstrumentMidiChannel"));
    // The channel's monitor is its MIDI channel's; its pan the panner's.
    EXPECT_EQ(other->getValueByTag(4001), other->getMidiChannel()->getMidiNode()->getParameterByTag(4001));
    // Data of another kind makes no MIDI channel.
    Held<QebInstrumentChannel> third(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<CmObject> foreign(new CmObject);
    third->applyAllocData(foreign.get(), true);
    EXPECT_EQ(third->getMidiChannel(), nullptr);
}

TEST(InstrumentChannel, ViewsShiftedByOneForTheMidiInsertsStrip)
{
    Held<QebInstrumentChannel> channel(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<QEBSynthChannel> synth(new QEBSynthChannel(u"Synth", nullptr));
    EXPECT_EQ(channel->createView(4227, 0), synth->createView(4226, 0));
    EXPECT_EQ(channel->createView(4482, 0), synth->createView(4481, 0));
}

TEST(InstrumentChannelAllocData, ACopyHoldsItsOwnReferenceToTheState)
{
    auto* state = new FMemoryStream;
    state->writeInt32(42);
    auto* source = new QebInstrumentChannelAllocData(nullptr, nullptr, state);
    state->releaseRef();
    auto* copy = static_cast<QebInstrumentChannelAllocData*>(source->clone());
    source->releaseRef();
    ASSERT_EQ(copy->getState(), state);
    EXPECT_EQ(static_cast<FMemoryStream*>(copy->getState())->getSize(), 4);
    EXPECT_FALSE(copy->hasPluginClass());
    copy->releaseRef();
}

TEST(InstrumentChannel, TheNodeArchiveReadsWhatItWrites)
{
    Held<QebInstrumentChannel> written(new QebInstrumentChannel(u"", nullptr, nullptr));
    Held<QebInstrumentChannelAllocData> data(new QebInstrumentChannelAllocData);
    written->applyAllocData(data.get(), false);
    auto* midi = dynamic_cast<PMidiChannel*>(written->getMidiChannel()->getMidiNode());
    ASSERT_TRUE(midi);
    midi->getParameterByTag(PMidiChannel::kMonitorTag)->setValue(1);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(written->writeNodeArchive(archive));
    }
    stream.writeInt32(0x5A5A5A5A);
    stream.rewind();
    Held<QebInstrumentChannel> read(new QebInstrumentChannel(u"", nullptr, nullptr));
    read->applyAllocData(data.get(), false);
    {
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(read->readNodeArchive(archive, 0));
    }
    auto* readMidi = dynamic_cast<PMidiChannel*>(read->getMidiChannel()->getMidiNode());
    ASSERT_TRUE(readMidi);
    EXPECT_EQ(readMidi->getParameterByTag(PMidiChannel::kMonitorTag)->getValue(), 1);
    // The stream stands behind the block.
    int32 after = 0;
    ASSERT_TRUE(stream.readInt32(after));
    EXPECT_EQ(after, 0x5A5A5A5A);
}

TEST(InstrumentTrackEvent, IsAnInstrumentInAnyCaseAndNoMidiTrackAndIsNeverShared)
{
    Held<PartTestRoot> root(new PartTestRoot);
    Held<MInstrumentTrackEvent> event(MInstrumentTrackEvent::create(root.get()));
    ASSERT_TRUE(event.get());
    EXPECT_TRUE(event->isKindOf("INSTRUMENT"));
    EXPECT_TRUE(event->isKindOf("instrument"));
    EXPECT_FALSE(event->isKindOf("midi"));
    EXPECT_EQ(event->duplicate(2), nullptr);
    EXPECT_EQ(MInstrumentTrackEvent::create(nullptr), nullptr);
    const PConnectionInfo& connection = event->getInstrumentTrack()->getConnectionInfo();
    EXPECT_EQ(connection.channelID, 8);
    EXPECT_TRUE(connection.deviceName == "QEB Multitrack");
}

TEST(InstrumentTrack, ARestoreWithoutBankKeepsTheBank)
{
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    track->setStoredPatch(3, 7);
    FAttributes stored;
    stored.setInt("Patch", 9);
    EXPECT_TRUE(track->restoreAttributes(stored));
    EXPECT_EQ(track->getBank(), 3);
    EXPECT_EQ(track->getPatch(), 9);
    FAttributes out;
    track->storeAttributes(out);
    int32 bank = 0;
    EXPECT_TRUE(out.getInt("Bank", bank));
    EXPECT_EQ(bank, 3);
    EXPECT_FALSE(out.hasAttribute("Midi Channel"));
    EXPECT_TRUE(out.hasAttribute("Input Device ID"));
}

TEST(InstrumentTrack, OutsideAProjectItMakesItsChannelAndWithAnEmptySlotHasNoInstrumentInput)
{
    Held<MInstrumentTrack> track(new MInstrumentTrack(nullptr, MInstrumentTrack::makeConnection()));
    EXPECT_EQ(track->getMidiChannelObject(), nullptr);
    EXPECT_TRUE(track->activate());
    ASSERT_NE(track->getInstrumentChannel(), nullptr);
    ASSERT_NE(track->getMidiChannelObject(), nullptr);
    EXPECT_TRUE(track->getMidiChannelObject()->isA("QebInstrumentMidiChannel"));
    EXPECT_EQ(track->getInstrumentInput(), nullptr);
    EXPECT_EQ(track->getConnectionInfo().getObject(), nullptr);
    EXPECT_TRUE(track->deactivate());
}

TEST(InstrumentTrackPresets, TheExternalEffectNameDescribesAPresetWithoutPluginName)
{
    MInstrumentTrackTemplateFileHandler::registerHandler();
    EXPECT_NE(MTrackTemplatesManager::instance().findHandler("TrackPreset|Instrument"), nullptr);
    WzMedia::AttributeHandler* flag = WzMedia::AttributeHandler::find("TrackTemplateHasQEBi");
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->isVisible());
    WzMedia::PAttributes media;
    FAttributes preset;
    preset.setString("Synth Slot|External Effect Name", "Outboard Piano");
    preset.setInt("hasQEBi", 1);
    MInstrumentTrackTemplateFileHandler::instance()->extractAttributes(nullptr, preset, media);
    for (const char* key : {"PlugInName", "MusicalMidiInstrument"})
    {
        Variant value;
        ASSERT_EQ(media.getAttribute(key, value), 0) << key;
        uint32 kind = 0;
        media.getAttributeFlags(key, kind);
        EXPECT_EQ(kind, 10u) << key;
    }
    EXPECT_TRUE(media.hasAttribute("TrackTemplateHasQEBi"));
    WzMedia::PAttributes none;
    FAttributes bare;
    MInstrumentTrackTemplateFileHandler::instance()->extractAttributes(nullptr, bare, none);
    EXPECT_FALSE(none.hasAttribute("PlugInName"));
}

} // namespace
