// A plug-in MIDI input's solo: "SoloOn" and "SoloOff" from the tracks that
// play an instrument of the rack solo its output channels through the solo
// manager, unless another soloed source still plays it; ports of other
// devices leave them alone. The sources are asked through the port's
// connections ("SoloCount"), so a MIDI track's channel output answers for
// its track.
#include "midi/plugins/qebmidiinput.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A source connected to the input that counts itself in "SoloCount" while
// it stands for a soloed track.
class SoloSource : public PMidiOutput
{
public:
    SoloSource() : PMidiOutput(nullptr, "Source") {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("SoloCount")) return PMidiOutput::notify(message);
        ++asked;
        if (soloed) message.setInt("Count", message.getInt("Count") + 1);
        return true;
    }
    bool soloed = false;
    int32 asked = 0;
};

// Where the port's device sits.
enum class Holder
{
    kInstrumentSlot, // a plug-in device in a slot of the instrument rack
    kInsertSlot,     // a plug-in device in an insert slot
    kOtherDevice,    // a device that is no plug-in device, in an instrument slot
};

// One port of a device in a slot, the slot's output channels registered
// with the solo manager, and two sources playing the port. Leaves the
// global mixer and the manager's mode as it found them.
class PluginInputSolo : public ::testing::Test
{
protected:
    PluginInputSolo() : mixerBefore(QEBMixerDevice::getInstance()), modeBefore(manager.getMode())
    {
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        manager.setMode(PSoloManager::kNormalMode);
    }
    ~PluginInputSolo() override
    {
        clear();
        manager.setMode(modeBefore);
        QEBMixerDevice::setInstance(mixerBefore);
        FDependencies::instance()->flushDeferred(mixer);
        mixer->releaseRef();
    }

    // The port of a device held as `holder` says, with `outputs` channels
    // attached to the slot.
    void build(Holder holder, int32 outputs)
    {
        PDevice* device = holder == Holder::kOtherDevice
                              ? new PDevice("Other")
                              : new QebCtrlEffect(QebCtrlEffect::kSynthSlot, "Instrument");
        port = new QebMidiInput(u"Input 1", device);
        device->addInputPort(port, false);
        if (holder == Holder::kInsertSlot)
        {
            insert.reset(new APluginSlot);
            insert->setDevice(device, true);
        }
        else
        {
            slot.reset(new ASynthSlot);
            slot->setDevice(device, true);
        }
        device->releaseRef();
        for (int32 i = 0; i < outputs; ++i)
        {
            auto* channel = new QEBSynthChannel(u"Synth", nullptr);
            channels.push_back(channel);
            if (slot) EXPECT_TRUE(slot->attachChannel(i, channel));
            manager.addHandler(channel);
        }
        for (int32 i = 0; i < 2; ++i)
        {
            sources.push_back(new SoloSource);
            ASSERT_TRUE(sources.back()->connect(port));
        }
    }

    // Ends every solo the fixture's channels have, and drops what it built.
    void clear()
    {
        for (QEBSynthChannel* channel : channels)
            manager.setSolo(channel, false);
        for (SoloSource* source : sources)
        {
            source->disconnectAll();
            source->release();
        }
        sources.clear();
        slot.reset();
        insert.reset();
        for (QEBSynthChannel* channel : channels)
        {
            manager.removeHandler(channel);
            channel->releaseRef();
        }
        channels.clear();
    }

    bool told(const char8* name)
    {
        FMessage message(name);
        return port->notify(message);
    }

    // Each channel's solo flag and the solo switch its strip shows.
    std::string soloShown() const
    {
        std::string shown;
        for (QEBSynthChannel* channel : channels)
            shown += std::string(channel->isSoloed() ? "S" : "-") +
                     (channel->getSoloValue().getValue() != 0 ? "S " : "- ");
        return shown;
    }

    PSoloManager& manager = PSoloManager::instance();
    QEBMixerDevice* mixerBefore;
    int32 modeBefore;
    QEBMixerDevice* mixer = nullptr;
    CmRef<ASynthSlot> slot;
    CmRef<APluginSlot> insert;
    QebMidiInput* port = nullptr;
    std::vector<QEBSynthChannel*> channels;
    std::vector<SoloSource*> sources;
};

} // namespace

TEST_F(PluginInputSolo, SoloMessagesSoloTheInstrumentsChannelsOnlyForAnInstrumentSlot)
{
    struct Case
    {
        const char* what;
        Holder holder;
        int32 outputs;
        // Sources that count as soloed when the "SoloOff" comes.
        int32 soloedAtOff;
        // After "SoloOn", then after "SoloOff".
        const char* afterOn;
        const char* afterOff;
    };
    const Case cases[] = {
        {"an instrument, the last soloed source ends", Holder::kInstrumentSlot, 1, 1, "SS ", "-- "},
        {"an instrument, another soloed source still plays it", Holder::kInstrumentSlot, 1, 2, "SS ", "SS "},
        {"an instrument whose sources are all asked off", Holder::kInstrumentSlot, 1, 0, "SS ", "-- "},
        {"an instrument with three outputs", Holder::kInstrumentSlot, 3, 1, "SS SS SS ", "-- -- -- "},
        {"three outputs, another soloed source", Holder::kInstrumentSlot, 3, 2, "SS SS SS ", "SS SS SS "},
        {"a plug-in device in an insert slot", Holder::kInsertSlot, 1, 1, "-- ", "-- "},
        {"a device that is no plug-in device", Holder::kOtherDevice, 1, 1, "-- ", "-- "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        build(c.holder, c.outputs);
        const bool instrument = c.holder == Holder::kInstrumentSlot;
        EXPECT_EQ(port->instrumentSlot() != nullptr, instrument);
        EXPECT_EQ(told("SoloOn"), instrument) << "other ports pass it to the base";
        EXPECT_EQ(soloShown(), c.afterOn);
        EXPECT_EQ(sources[0]->asked + sources[1]->asked, 0) << "only a solo's end counts";
        for (int32 i = 0; i < 2; ++i)
            sources[size_t(i)]->soloed = i < c.soloedAtOff;
        told("SoloOff");
        EXPECT_EQ(soloShown(), c.afterOff);
        if (instrument)
            for (SoloSource* source : sources)
                EXPECT_EQ(source->asked, 1) << "every connection is asked";
        EXPECT_EQ(manager.getSoloCount(), instrument && c.soloedAtOff >= 2 ? c.outputs : 0);
        clear();
    }
}

// Two MIDI tracks play the instrument through their channels' outputs. A
// track's solo solos the instrument's channel, in the exclusive mode too;
// the first track's solo ending leaves it soloed while the second is, the
// second's ends it. The solo the instrument spreads to a channel downstream
// ends with it, and the track's row switch (its channel's solo value) takes
// the same road.
TEST_F(PluginInputSolo, MidiTracksThatPlayTheInstrumentSoloItUntilTheLastSoloEnds)
{
    build(Holder::kInstrumentSlot, 1);
    for (SoloSource* source : sources)
    {
        source->disconnectAll();
        source->release();
    }
    sources.clear();
    std::vector<MMidiTrack*> tracks;
    for (int32 i = 0; i < 2; ++i)
    {
        auto* track = new MMidiTrack(nullptr, PConnectionInfo());
        tracks.push_back(track);
        track->activate();
        track->setOutput(port);
        ASSERT_TRUE(track->getOutputPort()->isConnectedTo(port));
    }
    for (const int32 mode : {PSoloManager::kNormalMode, PSoloManager::kExclusiveMode})
    {
        SCOPED_TRACE(mode == PSoloManager::kNormalMode ? "normal" : "exclusive");
        manager.setMode(mode);
        ASSERT_TRUE(manager.setSolo(tracks[0], true));
        EXPECT_TRUE(tracks[0]->isSoloed());
        EXPECT_EQ(soloShown(), "SS ") << "the instrument did not follow the track";
        EXPECT_FALSE(channels[0]->isMuted()) << "the soloed track's instrument is silenced";
        manager.setMode(PSoloManager::kNormalMode);
        ASSERT_TRUE(manager.setSolo(tracks[1], true));
        ASSERT_TRUE(tracks[0]->isSoloed() && tracks[1]->isSoloed());
        ASSERT_TRUE(manager.setSolo(tracks[0], false));
        EXPECT_FALSE(tracks[0]->isSoloed());
        EXPECT_EQ(soloShown(), "SS ") << "the second track still plays it";
        ASSERT_TRUE(manager.setSolo(tracks[1], false));
        EXPECT_EQ(soloShown(), "-- ") << "the last solo ended";
        EXPECT_FALSE(manager.isSoloActive());
    }
    // An output channel downstream of the instrument.
    auto* master = new QEBChannel;
    master->addInput(channels[0]);
    manager.addHandler(master);
    ASSERT_TRUE(manager.setSolo(tracks[0], true));
    EXPECT_TRUE(master->isSoloed());
    ASSERT_TRUE(manager.setSolo(tracks[0], false));
    EXPECT_FALSE(master->isSoloed()) << "the master stays soloed";
    EXPECT_FALSE(manager.isSoloActive());
    manager.removeHandler(master);
    master->removeInput(channels[0]);
    master->releaseRef();
    // The row's switch: the channel's solo value.
    UValue& rowSolo = tracks[0]->getMidiChannelObject()->getSoloValue();
    rowSolo.setValue(1);
    EXPECT_TRUE(tracks[0]->isSoloed());
    EXPECT_EQ(soloShown(), "SS ") << "the row's switch";
    rowSolo.setValue(0);
    EXPECT_FALSE(tracks[0]->isSoloed());
    EXPECT_EQ(soloShown(), "-- ") << "the row's switch off";
    EXPECT_FALSE(manager.isSoloActive());
    for (MMidiTrack* track : tracks)
    {
        track->setOutput(nullptr);
        track->deactivate();
        track->releaseRef();
    }
}
