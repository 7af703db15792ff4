#pragma once
// MAudioTrackEvent, an audio track as an event of the track list. It owns
// the node with the track's audio events and parts, its automation track and
// its own auto-fade settings, keeps its name equal to its mixer channel's
// (in both directions, each side comparing before it sets), answers
// Veltraxon::IAudioTrack, and works out which part of which of its
// overlapping events is heard (the highest lane wins).
//
// The data object (MAudioTrack) is the link to the engine: playlist, solo
// handling and recording.

#include "audio/events/maudioplayer.h"
#include "audio/tracks/iaudiotrack.h"
#include "model/tracks/mtrackevent.h"

class CmOrderedArray;
class MAudioTrack;
class MAutoFadeSetting;
class MAutomationTrack;
class PlaySection;
namespace WzMedia
{
class IAttributes;
}

class MAudioTrackEvent : public MTrackEvent, public Veltraxon::IAudioTrack, public IAudioTrackPlayback
{
    CM_DECLARE_CLASS(MAudioTrackEvent, MTrackEvent)

    // Lanes above this count as this one.
    static constexpr int32 kMaxLane = 63;
    // Free sections starting this close to an event count as starting with it.
    static constexpr double kSectionTolerance = 0.001;
    // The channel's name value and the automated parameter linked at connect.
    static constexpr int32 kChannelNameTag = 1024;
    static constexpr int32 kChannelAutomationTag = 1025;
    // Marks an old project's audio track folder, converted when read.
    static constexpr uint32 kImportFolderId = fourCharId("ImpF");
    // The archive mode bit under which track templates are written and read.
    static constexpr uint32 kTemplateArchiveBit = 0x400;

    static constexpr const char8* kDefaultName = "Audio";

    // Empty (as an archive makes it by name): no data object, node or
    // automation track.
    MAudioTrackEvent();
    // A data object over the connection, a node named `name` in the seconds
    // domain and an automation track over the root.
    MAudioTrackEvent(MRoot* parent, const PConnectionInfo& connection, const char16* name);
    // As MTrackEvent copies, with a copy of the own auto-fade settings.
    MAudioTrackEvent(const MAudioTrackEvent& other);
    MAudioTrackEvent& operator=(const MAudioTrackEvent&) = delete;
    ~MAudioTrackEvent() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return MTrackEvent::addRef(); }
    uint32 release() override { return MTrackEvent::release(); }

    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // "TestConstraints" with an "Action": the fade and crossfade constraints
    // of the track's events are repaired after that action.
    bool notify(FMessage& message) override;
    // Mode 2 null; mode 1 an empty track "Audio" with the same domain,
    // attributes and channel settings; else a whole copy.
    MEvent* duplicate(int32 mode) override;
    // Attaching: default auto-fade settings when the track has none, the
    // base, then the channel's name and automation follow the track.
    bool refreshContent() override;
    bool invalidateContexts() override;
    void setName(const char16* name) override;
    const char16* getName() const override;
    MEditMethods* getEditMethods() const override;
    // "audio" in any case, else as tracks answer.
    bool isKindOf(const char8* kind) const override;
    PSoloHandler* getSoloHandler() const override;

    // Whether the track asks for its audible sections; audio tracks do not.
    virtual bool wantsAudibleSections() const { return false; }
    // The audible pieces of the track's events, ordered by start, into `out`
    // (an ordered array that owns them); see the source for the rules.
    virtual void computeAudibleSections(MContext* context, CmOrderedArray& out, bool force);
    // MAudioPlaybackIterator over this track, as its IPlaybackIterator; one
    // reference for the caller; null when the track is not in a project.
    virtual Veltraxon::FUnknown* createPlaybackIterator();

    // ----- IAudioTrack -----
    bool setChannelCount(int32 n) override;
    Veltraxon::FUnknown* getLastRecordedEvent(bool checkPresent) override;

    // ----- Auto-fade settings -----
    // Own settings, else the root's; null without either.
    MAutoFadeSetting* getAutoFadeSettings() const;
    MAutoFadeSetting* getAutoFadeSettings() override
    {
        return static_cast<const MAudioTrackEvent*>(this)->getAutoFadeSettings();
    }
    MAutoFadeSetting* getOwnAutoFadeSettings() const { return autoFadeSettings; }
    // Takes over the caller's reference; the same object changes nothing.
    void setAutoFadeSettings(MAutoFadeSetting* settings);

    MAudioTrack* getAudioTrack() const;
    int32 getChannelParameter4003() const;

    // ----- Media attributes of dropped material -----
    // The media attributes of a clip that came onto the track ("MusicalCategory"
    // among them) go to the handler the track colours install; until one is
    // installed nothing happens with them.
    using MediaAttributesHandler = void (*)(MAudioTrackEvent* track, WzMedia::IAttributes* attributes);
    static MediaAttributesHandler setMediaAttributesHandler(MediaAttributesHandler handler);
    void adoptMediaAttributes(WzMedia::IAttributes* attributes);
    // The track colours' handler, installed at start-up: in the colour mode
    // by category the track takes its material's "MusicalCategory" colour.
    static void colourByCategory(MAudioTrackEvent* track, WzMedia::IAttributes* attributes);

    // Start-up registration of the track class and its preferences; runs
    // from the "MAudioTrack" initializer and may run again (it is idempotent).
    static void registerAudioTrackClass();

private:
    // The channel's name value (tag 1024), or null.
    UValue* getChannelNameValue() const;
    void linkChannel(bool on);
    bool readImportedFolder(FArchive& archive);

    MAutoFadeSetting* autoFadeSettings = nullptr;
    // The name value the track listens to; not held.
    UValue* listenedName = nullptr;
};
