#pragma once
// The instrument channel of an instrument track: a synth channel of kind 4
// that holds the track's instrument plug-in in its own instrument slot
// ("Synth Slot") and owns the MIDI channel through which the track's MIDI
// reaches the plug-in. The channel's volume, pan and mute serve the track, so
// its MIDI channel hides its own three.
//
// The MIDI channel is made by the MIDI side (it lives above the audio
// library): through the class registry ("QebInstrumentMidiChannel"), or,
// outside a project, by the maker the MIDI side installs at start-up. The
// channel reaches it through IInstrumentMidiChannel only.
//
// A new channel learns which plug-in to load, with which state, from a
// QebInstrumentChannelAllocData, the object an instrument track keeps in its
// output connection while it has no channel.

#include "audio/channels/qebchannel.h"
#include "base/object/fuid.h"

class AInstrumentSlot;

// What the instrument channel asks of its MIDI channel.
class IInstrumentMidiChannel
{
public:
    // The MIDI channel as a device node (a child of the instrument channel).
    virtual PDeviceNode* getMidiNode() = 0;
    // The instrument track it plays for (an MInstrumentTrack; not held).
    virtual void bindOwnerTrack(CmObject* track) = 0;
    virtual CmObject* getOwnerTrackObject() = 0;
    // The track routes its output to its instrument's MIDI input again.
    virtual void rerouteOwnerTrack() = 0;
    // After a restore: the chain and the values that depend on what was read.
    virtual void finishRestore() = 0;
    // Whether the output device chooses programs through a preset list.
    virtual bool offersDevicePresets() = 0;
    // The device behind the MIDI channel's output; null when none.
    virtual PDevice* getFirstOutputDevice() = 0;
    virtual bool writeMidiArchive(FArchive& archive) = 0;
    virtual bool readMidiArchive(FArchive& archive) = 0;

protected:
    ~IInstrumentMidiChannel() = default;
};

// Which instrument plug-in a new instrument channel loads, with which state.
class QebInstrumentChannelAllocData : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(QebInstrumentChannelAllocData, CmObject)

    // The owner track is not held; the state is (a stream the plug-in reads).
    explicit QebInstrumentChannelAllocData(CmObject* ownerTrack = nullptr,
                                           const Veltraxon::FUID* pluginClassId = nullptr,
                                           CmObject* state = nullptr);
    // Its own reference to the state.
    QebInstrumentChannelAllocData(const QebInstrumentChannelAllocData& other);
    QebInstrumentChannelAllocData& operator=(const QebInstrumentChannelAllocData&) = delete;
    ~QebInstrumentChannelAllocData() override;

    CmObject* getOwnerTrack() const { return ownerTrack; }
    void setOwnerTrack(CmObject* track) { ownerTrack = track; }
    CmObject* getState() const { return state; }
    const Veltraxon::FUID& getPluginClassId() const { return pluginClassId; }
    bool hasPluginClass() const { return pluginClassId.isValid(); }

private:
    CmObject* ownerTrack = nullptr;
    CmObject* state = nullptr;
    Veltraxon::FUID pluginClassId;
};

class QebInstrumentChannel : public QEBSynthChannel
{
    CM_DECLARE_CLASS_IDENTITY(QebInstrumentChannel, QEBSynthChannel)
    FClass* classInfo() const override { return &QebInstrumentChannel::classRecord; }
    static FClass classRecord;

public:
    // `flags`: the instrument slot is not restored.
    static constexpr uint32 kKeepSlot = 0x2;
    // The tags the MIDI channel answers for the instrument channel.
    static constexpr int32 kMonitorTag = 4001;
    static constexpr int32 kRecordEnableTag = 4002;
    static constexpr int32 kPanTag = 1026;
    // Views: the MIDI inserts strip, and the two ranges shifted by one for it.
    static constexpr int32 kMidiInsertsView = 4226;
    // The insert the channel keeps for its own plug-in.
    static constexpr const char8* kInsertCheckClass = "5B38F282-8114-4FFE-8028-5FF7CCF20483";

    // The class registry's channel: no slot.
    QebInstrumentChannel();
    // `owner` is the instrument that plays into the channel when that is a
    // rack slot; not held. The channel makes its own instrument slot.
    QebInstrumentChannel(const char16* name, CmObject* mixerDevice, CmObject* owner);
    ~QebInstrumentChannel() override;
    CmObject* getOwnerObject() const { return owner; }
    // The channel's own instrument slot; else the owner when it is a slot;
    // else as a synth channel finds it.
    ASynthSlot* findInstrumentSlot(int32* index) override;
    // The instrument slot (the index is 0); null in a default channel.
    AInstrumentSlot* getSynthSlot(int32* index = nullptr) const;
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }

    // ----- The MIDI channel -----
    IInstrumentMidiChannel* getMidiChannel() const { return midiChannel; }
    // Detaches and releases the current one; takes over the caller's reference.
    void setMidiChannel(IInstrumentMidiChannel* midi);
    // A new MIDI channel for the data's owner track (one reference for the
    // caller); null for no data or while the MIDI side is not there.
    static IInstrumentMidiChannel* createMidiChannel(QebInstrumentChannelAllocData* data, bool viaRegistry);
    // The maker of MIDI channels outside the registry, installed by the MIDI side.
    using MidiChannelMaker = IInstrumentMidiChannel* (*)(CmObject* ownerTrack);
    static void setMidiChannelMaker(MidiChannelMaker maker);

    // ----- Allocation -----
    // Data of another kind only runs the base step and the insert check.
    void applyAllocData(CmObject* data, bool viaRegistry);
    void applyAllocDataLocal(CmObject* data) { applyAllocData(data, false); }

    // ----- Values and views -----
    UValue* getValueByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    CmObject* createView(int32 kind, int32 flags) override;
    // The MIDI channel's first output device whatever the index; null without
    // a MIDI channel.
    PDevice* getOutputDevice(int32 index) const;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 message) override;
    // The sub-controllers: "synthController" the instrument plug-in's,
    // "synthSlot" the instrument slot's, "midiChannel" the MIDI channel's
    // (none when missing); every other name as the synth channel finds it.
    IController* findObject(const char8* name) override;
    // The value query and the property test: the channel's answer, else the
    // MIDI channel's; the channel always has an "audioPanner".
    CmObject* queryValue(const char8* name) override;
    bool hasProperty(const char8* name) override;
    // The synth channel's list; in the pages list (1) the page of the MIDI
    // inserts strip (entry 1) is titled "Midi Inserts".
    UValue* createChoiceList(int32 which) override;

    // ----- Storage -----
    // The channel's keys, "Midi Channel", and with a slot "hasQEBi" and "Synth Slot".
    bool storeAttributes(FAttributes& attributes) override;
    // The device node's restore step as a parent restores its child.
    bool readSettings(FAttributes& attributes, int32 mode) override;
    // The binary object-archive form: a 32-bit word (0), then a sized block
    // of the channel's part and the MIDI channel's archived form. Reading
    // ends behind the block whatever was read.
    bool writeNodeArchive(FArchive& archive);
    bool readNodeArchive(FArchive& archive, int32 version);
    // While set (bit 0x400 of the load filter), the MIDI form is read into a
    // scratch channel and dropped.
    static void setSkipMidiChannelOnLoad(bool on);

private:
    void makeSynthSlot();
    void checkInserts();
    UValue* midiValueByTag(int32 tag) const;

    CmObject* owner = nullptr;
    AInstrumentSlot* synthSlot = nullptr;
    IInstrumentMidiChannel* midiChannel = nullptr;
    uint32 flags = 0;
};
