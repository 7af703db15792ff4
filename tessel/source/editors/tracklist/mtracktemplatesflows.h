#pragma once
// What a track remembers of track presets, and where the user's presets live.
//
// A track keeps the preset last applied to it as a `LastAppliedFileInfo`
// under 'TTPh' (stored in projects with the track; a plain path there is
// read as well) and the preset the user last picked for it under 'STTl'.
// Every change of the record is signalled to the track's dependents as the
// deferred change 456234, which the track's preset section listens for.

#include "model/tracks/lastappliedfileinfo.h"

#include "audio/plugins/presets/mediadialogs.h"

#include <string>

class CmContainer;
class FNPath;
class MEvent;
class PTrackTemplateFile;
class UStringListValue;

namespace WzMedia
{
class Filter;
class IMedium;
}

// The extra part of the save dialog when a MIDI track is saved: whether the
// preset keeps the MIDI channel (0 "Midi Channel") or bank and program (1
// "Midi Patch"). The choice is kept in the preferences.
class TrackTemplateExtraController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(TrackTemplateExtraController, FController)
    CmObject* clone() const override { return nullptr; }

    static constexpr const char8* kGroup = "TrackTemplateExtraController";
    static constexpr const char8* kKey = "MidiChannelOrPatch";

    TrackTemplateExtraController() = default;
    TrackTemplateExtraController(const TrackTemplateExtraController&) = delete;
    TrackTemplateExtraController& operator=(const TrackTemplateExtraController&) = delete;
    // Writes the choice back when the value was made.
    ~TrackTemplateExtraController() override;

    // "midiChannelOrPatch", made on first request.
    UValue* findValue(const char8* path) override;
    // Null until requested.
    UStringListValue* peekOption() const { return option; }
    // The archive bits the choice stands for: what the preset leaves out.
    uint32 storageBits() const;
    // Start-up: the choice is "Midi Patch" until the user makes one.
    static void registerDefault();

private:
    UStringListValue* option = nullptr;
};

// What the apply dialog calls while the user browses: each selected preset is
// applied to the tracks at once; going back restores them from the backup.
class MTrackTemplateApplyClient : public WzMedia::ISelectMediaClient
{
public:
    // The tracks are copied (not held); the backup is not owned.
    MTrackTemplateApplyClient(CmContainer& tracks, PTrackTemplateFile* backup);
    ~MTrackTemplateApplyClient();
    MTrackTemplateApplyClient(const MTrackTemplateApplyClient&) = delete;
    MTrackTemplateApplyClient& operator=(const MTrackTemplateApplyClient&) = delete;

    void apply(FPath* path) override;
    // Only after a selection was applied, and only when the backup fits the
    // tracks: every keyed entry not flagged to stay is removed, then the
    // backup is applied; 1 when it was.
    uint8 reset() override;
    bool hasApplied() const { return applied; }

private:
    CmContainer* tracks;
    PTrackTemplateFile* backup;
    bool applied = false;
};

namespace TrackPresetFlows
{
// The name a preset is shown by: the media database's "FileName" of the
// path (its leaf, without an extension of its type) when the database has a
// record, else the path's leaf name without its extension.
Veltraxon::String presetDisplayName(FPath* path);
// Stores a new record (a copy of the path, its display name) under 'TTPh',
// replacing the old one, and signals the change.
void recordLastApplied(MEvent* track, FPath* path);
// The deferred change 456234 of the track.
void signalPresetChanged(MEvent* track);
// The track's record: for a `LastAppliedFileInfo` its name and path, for a
// plain path its leaf without extension and the path. False with neither;
// the path is the track's, no reference added.
bool lastAppliedPreset(MEvent* track, Veltraxon::String& name, FPath*& path);

// The user's folder for presets of a kind ("MIDI", "Audio", "Instrument",
// "Multi"; any other kind: the root) below "Track Presets" in the user
// content folder (the default one while the user has chosen none), making
// "Track Presets" and its four kind folders when missing. One reference for
// the caller; null without either folder.
FNPath* presetFolder(const char8* kindName);
// The content folder presets go to while the user has chosen none (the
// start-up sets it); empty for none.
void setDefaultUserFolder(const std::string& folder);

// A media object (a path, a preset file) applied to the tracks: a track
// preset file applies itself, anything else goes to the registered hooks.
bool applyMedium(CmObject* medium, CmContainer& tracks, bool checkOnly);

// The save flow: the create dialog names the preset in the kind's folder; a
// MIDI track adds the channel-or-patch choice. True when a file was written;
// `medium` (when given) receives the new file's medium with a reference.
bool saveTracks(CmContainer& tracks, WzMedia::IMedium** medium = nullptr);
// The apply flow: the tracks are backed up into "__temp__" in the preset
// root, each browsed preset applied, and a cancel restores the backup. The
// flow does not start without a written backup.
// The browser pops up at the placement's top left (screen coordinates),
// centred without one.
bool applyToTracks(CmContainer& tracks, const URect* placement = nullptr);
// The queries of the two dialogs, one reference for the caller.
WzMedia::Filter* saveQuery();
WzMedia::Filter* applyQuery(CmContainer& tracks);

// Start-up: the flows of the header menu and the preference default.
void install();
} // namespace TrackPresetFlows
