#pragma once
// MMidiTrackEvent, a MIDI track in the track list: an MTrackEvent whose track
// object is an MMidiTrack and whose node holds the track's MIDI parts. Its
// name and its mixer channel's name follow each other; a new track marked
// with 'SetC' takes the MIDI channel after the previous track's when it is
// inserted; recorded parts may be snapped to bar lines. Plug-ins reach its
// channel through Veltraxon::IMidiTrack.

#include "midi/tracks/imiditrack.h"
#include "model/tracks/mtrackevent.h"

class MContext;
class MMacroCommand;
class MMidiTrack;
class MRoot;

class MMidiTrackEvent : public MTrackEvent, public Veltraxon::IMidiTrack
{
    CM_DECLARE_CLASS(MMidiTrackEvent, MTrackEvent)

    // The attribute that makes an inserted track pick its MIDI channel.
    static constexpr uint32 kSetChannelId = fourCharId("SetC");
    // Older keys read into the channel.
    static constexpr uint32 kOldMonitorId = fourCharId("Moni");
    static constexpr uint32 kOldSoloId = fourCharId("SOLO");
    // The channel's name value.
    static constexpr int32 kChannelNameTag = 1024;

    // The registry's form: no track yet.
    MMidiTrackEvent();
    // A new MMidiTrack with its ports and channel, a list node named `name`
    // and an automation node.
    MMidiTrackEvent(MRoot* root, const PConnectionInfo& output, const char16* name);
    // The same over a given track (the creation reference goes over).
    MMidiTrackEvent(MRoot* root, MMidiTrack* track, const char16* name);
    MMidiTrackEvent(const MMidiTrackEvent& other);
    MMidiTrackEvent& operator=(const MMidiTrackEvent&) = delete;
    ~MMidiTrackEvent() override;

    // Answers IMidiTrack; the rest as track events do.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MTrackEvent::addRef(); }
    uint32 release() override { return MTrackEvent::release(); }

    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    bool restoreAttributes(FAttributes& list) override;
    // After the track event: the track's bank, patch and preset index.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // Mode 1: a new track "MIDI" with the same bank, patch, preset index and
    // attributes, and ports and a channel of its own; mode 2 null.
    MEvent* duplicate(int32 mode) override;
    bool refreshContent() override;
    bool invalidateContexts() override;
    void setName(const char16* name) override;
    MEditMethods* getEditMethods() const override;
    // "midi" in any case, else as tracks answer.
    bool isKindOf(const char8* kind) const override;
    PSoloHandler* getSoloHandler() const override;
    // With "MIDI-SnapRecordToPart" a recorded part starts on the bar line
    // at or before its start and ends on the one at or after its end.
    bool extendToCycleStart(MEvent* part, MContext* context) override;
    bool fitToCycleEnd(MEvent* part, MContext* context) override;

    MMidiTrack* getMidiTrack() const;
    // While a Replace recording runs the other audible parts are locked and
    // muted (the record part only locked); off gives them back.
    void setRecordReplace(bool on);
    // Replaces a part seen under the context by fragments of it, inserted into
    // this track's node by commands of the macro: a stretch of more than
    // `bars` empty bars between events ends a fragment. False, and nothing is
    // inserted, when the part would stay as it is. Marks the node changed
    // whenever a macro is given.
    bool insertOptimizedParts(MEvent* part, MContext* editContext, MMacroCommand* macro, int32 bars);

    // ----- IMidiTrack -----
    void assignDefaultChannel() override;
    int32 getMidiChannel() const override;
    bool setMidiChannel(int32 channel) override;

    // A MIDI track event for the root, output unconnected; null without a
    // root that is an MRoot.
    static MMidiTrackEvent* create(MRoot* root);
    // The component and the track-list constructor; idempotent.
    static void registerMidiTrackClass();

    // Moves the older 'Moni' and 'SOLO' keys of the attribute list into the
    // channel; runs after reading.
    void readOldKeys();

private:
    UValue* getChannelNameValue() const;
    void linkChannel(bool on);
    void setUpAutomation(MRoot* root);

    UValue* listenedName = nullptr;
};
