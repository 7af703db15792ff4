#pragma once
// The General MIDI sound lookup of the MIDI file import: an imported
// instrument track whose first program change is p plays the instrument
// preset whose "MusicalGmSound" attribute is p + 1 (1 to 128; 0 would read as
// "not set").
//
// The presets searched are the instrument track presets ("TrackPreset|
// Instrument") below the program's own "Track Presets" folder in its Contents
// folder, read through the media library's factories, then the plug-in
// preset files below its "QEB3 Presets" folder; each folder in path order,
// the first match winning. A track preset applies itself to the track; a
// plug-in preset is applied as a dropped instrument preset is
// (QebPresetConverterHelper::applyToTrack).

#include "base/object/ftypes.h"

#include <string>

class CmObject;

class GmSoundPreset
{
public:
    static constexpr const char8* kGmSoundKey = "MusicalGmSound";

    // The native path of the first preset file for the program (0 to 127);
    // empty when there is none or the program is out of range.
    static std::string findGmSound(int32 program);
    // Loads the program's preset into the instrument track event; false when
    // none was found or it could not be applied. `colourTrack` asks for the
    // track's colour after the preset's category, which the document model
    // does not offer yet: it changes nothing.
    static bool loadGmSoundPreset(CmObject* track, int32 program, bool colourTrack);
};
