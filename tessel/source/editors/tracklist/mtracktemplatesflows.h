#pragma once
// What a track remembers of track presets, and where the user's presets live.
//
// A track keeps the preset last applied to it as a `LastAppliedFileInfo`
// under 'TTPh' (stored in projects with the track; a plain path there is
// read as well) and the preset the user last picked for it under 'STTl'.
// Every change of the record is signalled to the track's dependents as the
// deferred change 456234, which the track's preset section listens for.

#include "model/tracks/lastappliedfileinfo.h"

class FNPath;
class MEvent;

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
// content folder, making "Track Presets" and its four kind folders when
// missing. One reference for the caller; null without a user content folder.
FNPath* presetFolder(const char8* kindName);
} // namespace TrackPresetFlows
