#pragma once
// The instrument track: a MIDI track whose MIDI goes to an instrument of its
// own, the plug-in in the instrument slot of its instrument channel, instead
// of a MIDI port. Everything the MIDI track does applies unchanged; the track
// plays through the instrument channel's MIDI channel.
//
// MInstrumentTrackEvent stands in the track list; MInstrumentTrack is the
// data object, holding one reference to its QebInstrumentChannel while it is
// active. In a project the mixer device makes the channel from the output
// connection ("QEB Multitrack", type 8), whose connected object is the
// allocation data while the track has no channel; outside a project the track
// makes the channel itself.

#include "audio/channels/qebinstrumentchannel.h"
#include "audio/tracks/mtracktemplates.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"

class MInstrumentTrack : public MMidiTrack
{
    CM_DECLARE_CLASS(MInstrumentTrack, MMidiTrack)

    static constexpr const char8* kMultitrackDevice = "QEB Multitrack";
    // The connection's channel number of an instrument channel.
    static constexpr int32 kInstrumentConnection = 8;
    // The storage filter that leaves out the input (duplicates).
    static constexpr uint32 kStoreNoInputBit = 0x400;

    // The registry's form: no ports, no channel.
    MInstrumentTrack();
    // With ports, no channel until activation.
    MInstrumentTrack(MRoot* root, const PConnectionInfo& output);
    // The MIDI track's copy; the clone takes a reference of its own to the
    // instrument channel.
    MInstrumentTrack(const MInstrumentTrack& other);
    ~MInstrumentTrack() override;

    // The connection record of a new instrument track.
    static PConnectionInfo makeConnection();
    // What the start-up record "MInstrumentTrack" installs: the track class,
    // the preset handler, the MIDI channel maker of instrument channels, the
    // preset helper's access to instrument tracks, the factory and the
    // controller. Idempotent.
    static void startUp();

    // Outside a project root the track makes its channel; then the MIDI
    // track's activation, and the output goes to the instrument's MIDI input.
    bool activate();
    // The MIDI track's, then the channel reference goes.
    bool deactivate();

    QebInstrumentChannel* getInstrumentChannel() const { return instrumentChannel; }
    // The instrument channel, whose strip the audio mixer shows for the track.
    PMixerChannel* getOwnMixerChannel() const override { return instrumentChannel; }
    // The instrument channel's audio volume, pan and mute serve the track, so
    // its lanes automate that channel; none before the channel comes.
    CmObject* getAutomationChannel() const override { return instrumentChannel; }
    // The channel the mixer made for the track (a reference of the track's own).
    void setInstrumentChannel(QebInstrumentChannel* channel);
    // The instrument plug-in's first MIDI input; null without a plug-in.
    PPort* getInstrumentInput() const;

    // The attributes a duplicate of the track gets (MTrack's pending channel
    // attributes of the copy): the instrument channel's state marked as a
    // duplicate, else a copy of the kept channel attributes; null with
    // neither. One reference for the caller.
    FAttributes* captureDuplicateAttributes();
    // The copy takes them over and its channel restores them on activation.
    void applyDuplicateAttributes(FAttributes* captured);

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The binary object-archive form after the MTrack part: input type and
    // device, input channel and port, the solo flags and a flag that is
    // written false (when read true, a text follows that is dropped).
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

private:
    // Channel attributes read or captured before the channel existed.
    void restorePendingChannelAttributes();
    void takeInstrumentChannel(QebInstrumentChannel* channel);
    void releaseInstrumentChannel();

    QebInstrumentChannel* instrumentChannel = nullptr;
};

class MInstrumentTrackEvent : public MMidiTrackEvent
{
    CM_DECLARE_CLASS(MInstrumentTrackEvent, MMidiTrackEvent)

    MInstrumentTrackEvent() = default;
    // A new MInstrumentTrack on the connection, no channel yet.
    MInstrumentTrackEvent(MRoot* root, const PConnectionInfo& output, const char16* name);
    MInstrumentTrackEvent(const MInstrumentTrackEvent& other) = default;

    // "instrument" in any case; not "midi".
    bool isKindOf(const char8* kind) const override;
    // Mode 2 gives none: instrument tracks are never shared.
    MEvent* duplicate(int32 mode) override;
    bool refreshContent() override;
    bool invalidateContexts() override;
    // Flag 0x40 on the track's MIDI channel or on its instrument channel.
    bool hasFlaggedChannel() const override;

    MInstrumentTrack* getInstrumentTrack() const;

    // A new instrument track of the root; null for anything else.
    static MInstrumentTrackEvent* create(CmObject* root);
    // The "Track Class" component; idempotent.
    static void registerInstrumentTrackClass();
};

// Describes instrument track presets to the media browser.
class MInstrumentTrackTemplateFileHandler final : public ITrackTemplateFileHandler
{
public:
    static constexpr const char* kMediaType = "TrackPreset|Instrument";
    static constexpr const char* kHasQEBi = "TrackTemplateHasQEBi";
    static constexpr uint32 kFlagType = 9;
    static constexpr uint32 kTextType = 10;

    static MInstrumentTrackTemplateFileHandler* instance();
    static void registerHandler();
    static void releaseInstance();

    const char* getMediaType() override { return kMediaType; }
    void extractAttributes(FPath* templateFile, FAttributes& templateAttributes,
                           WzMedia::IAttributes& mediaAttributes) override;

private:
    MInstrumentTrackTemplateFileHandler() = default;
};
