#pragma once
// MidiInsertFolder, the insert slots of a MIDI channel as track presets see
// them: its extract hook is configured with the attribute key
// "MidiInsertFolder" (where a track preset keeps the inserts) and the filter
// key "TrackTemplateHasMidiInserts" (the media attribute that marks a preset
// with MIDI inserts), and it hands the preset list value its preset hook.
// Track presets are not built yet; they read these through this class.

#include "base/object/ftypes.h"

class FAttributes;
class PMidiChannel;

class MidiInsertFolder
{
public:
    static constexpr const char8* kExtractKey = "MidiInsertFolder";
    static constexpr const char8* kTemplateKey = "TrackTemplateHasMidiInserts";

    // Not held.
    explicit MidiInsertFolder(PMidiChannel& channel) : channel(channel) {}

    // An insert other than the built-in track effect is in use.
    bool hasInserts() const;
    // Into a track preset: the inserts under kExtractKey and, in the media
    // attributes, kTemplateKey 1 or 0.
    bool extract(FAttributes& preset, FAttributes& media) const;
    // Out of a track preset: the inserts of kExtractKey replace the channel's
    // user inserts; false without that key.
    bool apply(FAttributes& preset) const;

private:
    PMidiChannel& channel;
};
