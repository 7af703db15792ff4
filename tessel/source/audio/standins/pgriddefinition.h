#pragma once
// PRhythmInfo and PGridDefinition: the rhythm of a clip's audio (tempo,
// signature, bars and beats) and the tempo grid laid over it (tempo,
// signature, beat count, the first beat's offset in seconds, change bits).
// Stand-ins until time warping brings the real classes under these names.
//
// Musical positions are ticks, 480 to the quarter note; tempos are quarter
// notes per minute; a beat is one note of the signature's denominator. The
// grid's setters only mark what they changed: whoever changes a grid tells
// it afterwards (`changed`), and the clip that follows it clears the bits
// once it has followed.

#include "base/object/cmobject.h"

class AudioFile;

class PRhythmInfo : public CmObject
{
    CM_DECLARE_CLASS(PRhythmInfo, CmObject)

    PRhythmInfo() = default;
    PRhythmInfo(const PRhythmInfo& other) = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // Tempo, signature and beats of the file's musical attributes; false
    // when it carries neither tempo nor beats.
    bool fromFile(AudioFile* file, bool flag);
    // Bars and beats that `frames` at `rate` last at the tempo.
    void recompute(double rate, int64 frames);
    // The tempo that makes the bars and beats last `frames` at `rate`.
    void recomputeTempo(double rate, int64 frames);

    double tempo = 120.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 bars = 0;
    int32 beats = 0;
};

// The grid itself lives in audio/grid.
#include "audio/grid/pgriddefinition.h"
