#pragma once
// PTrackCountLimits answers, before an operation adds tracks (pasting or
// duplicating tracks, importing a MIDI file, building folder contents),
// whether they still fit. Audio tracks need free audio channels of the
// studio's audio device and FX channel tracks are limited to two; the other
// kinds are not limited. The operation keeps one object on its stack for its
// whole run and counts into it the tracks it has already planned, so that
// they are taken from what is free.
//
// Types are named either by the track event's class name or by the word for
// the track kind ("Audio", "Instrument", "MIDI", "FX Channel", "Group
// Channel"), compared case-sensitively and whole.

#include "base/object/ftypes.h"

class CmObject;
class MRoot;

class PTrackCountLimits
{
public:
    // The project's existing tracks are counted; none counts no tracks.
    explicit PTrackCountLimits(MRoot* root = nullptr) : root(root) {}
    virtual ~PTrackCountLimits() = default;

    // Whether a limit is known for the type, and then how many tracks of it
    // may still be added (0 or less when none).
    bool getFreeCount(const char8* typeName, int32& free) const;
    // True when no limit is known for the type or `count` still fit.
    bool canAdd(const char8* typeName, int32 count) const;
    // One track of the object's class.
    bool canAddOne(const CmObject* object) const;
    // Counts planned tracks of the type; false for a name that is no track type.
    bool addPending(const char8* typeName, int32 count);
    bool addPendingFor(const CmObject* object);

    // The alert naming the kind of track that is at its limit.
    static void showLimitMessage(const char8* typeName);
    // Its text, translated.
    static const char16* getLimitMessage(const char8* typeName);

    // Video tracks are named by their class only.
    static constexpr const char8* kVideoTrackClass = "MVideoTrackEvent";
    // FX channel tracks a project may hold.
    static constexpr int32 kMaxFxChannelTracks = 2;

private:
    MRoot* root;
    int32 pendingInstrument = 0;
    int32 pendingMidi = 0;
    int32 pendingAudio = 0;
    int32 pendingFx = 0;
    int32 pendingGroup = 0;
};
