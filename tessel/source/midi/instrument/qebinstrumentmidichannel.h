#pragma once
// The MIDI channel of an instrument channel: an ordinary MIDI channel that
// hides its volume, pan, mute and solo (tags 1025 to 1028), because the
// instrument channel's audio volume, pan, mute and solo serve the track.

#include "audio/channels/qebinstrumentchannel.h"
#include "midi/channel/pmidichannel.h"

class QebInstrumentMidiChannel : public PMidiChannel, public IInstrumentMidiChannel
{
    CM_DECLARE_CLASS(QebInstrumentMidiChannel, PMidiChannel)

    QebInstrumentMidiChannel() = default;
    explicit QebInstrumentMidiChannel(IMidiChannelTrack* track) : PMidiChannel(track) {}
    QebInstrumentMidiChannel(const QebInstrumentMidiChannel& other) : PMidiChannel(other) {}

    int32 countParameters() override;
    int32 getParameterTag(int32 index) override;
    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    // Its hidden volume and pan never reach the instrument as controllers.
    bool sendsMixControllers() const QUIVRA_NONBLOCKING override { return false; }

    // ----- IInstrumentMidiChannel -----
    PDeviceNode* getMidiNode() override { return this; }
    void bindOwnerTrack(CmObject* track) override;
    CmObject* getOwnerTrackObject() override;
    void rerouteOwnerTrack() override;
    void finishRestore() override { update(); }
    bool offersDevicePresets() override { return hasDevicePresets(); }
    PDevice* getFirstOutputDevice() override { return getOutputDevice(0); }
    bool writeMidiArchive(FArchive& archive) override { return writeBinary(archive); }
    bool readMidiArchive(FArchive& archive) override { return readBinary(archive); }

    // Instrument channels make their MIDI channels outside the registry
    // with this class; the start-up installs it.
    static void installMaker();

    static bool isHiddenTag(int32 tag)
    {
        return tag == kVolumeTag || tag == kPanTag || tag == kMuteTag || tag == kSoloTag;
    }
    static constexpr int32 kHiddenCount = 4;
};
