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

#include "audio/hitpoints/prhythminfo.h"
#include "base/object/cmobject.h"

class AudioFile;

class PGridDefinition : public CmObject
{
    CM_DECLARE_CLASS(PGridDefinition, CmObject)

    enum ChangeBits : int32
    {
        kTempoChanged = 1,
        kOffsetChanged = 2,
        kSignatureChanged = 4,
        kBeatsFixed = 8,
        kGridMoved = 16,
        kGridBuilt = 32,
    };

    // Ticks of a quarter note.
    static constexpr double kTicksPerQuarter = 480.0;
    // The quantize kind without grid lines.
    static constexpr int32 kNoGrid = 8;

    PGridDefinition() = default;
    // Tempo, signature and beats of the rhythm information.
    explicit PGridDefinition(const PRhythmInfo& rhythm);
    PGridDefinition(const PGridDefinition& other);
    ~PGridDefinition() override;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool isEqual(const CmObject* other) const override;

    // The file's "MusicalTempo", "MusicalSignature", "MusicalBeats" and
    // "MusicalUpbeat" (the first beat's offset in seconds). False when the
    // file carries neither tempo nor beats, unless `force`, which keeps the
    // defaults for what is missing.
    bool readFromFile(AudioFile* file, bool force);
    // Writes the same attributes; true when the file took them.
    bool writeToFile(AudioFile* file) const;

    // As a 32-bit float; values below 1 are refused.
    double getTempo() const { return tempo; }
    void setTempo(double value);
    void getSignature(int32& outNumerator, int32& outDenominator) const;
    // A denominator of 0 is refused.
    void setSignature(int32 newNumerator, int32 newDenominator);
    int32 getBeatCount() const { return beats; }
    // Only above 0.
    void setBeatCount(int32 count);
    double getOffset() const { return offset; }
    void setOffset(double seconds);
    int32 getChangeBits() const { return changeBits; }
    void clearChangeBits() { changeBits = 0; }

    // Seconds as a musical length in ticks at the grid's tempo.
    double toMusical(double seconds) const { return seconds * tempo / 60.0 * kTicksPerQuarter; }
    // Ticks of one beat (a note of the denominator).
    double ticksPerBeat() const { return denominator > 0 ? 4.0 * kTicksPerQuarter / denominator : 0.0; }
    // Ticks per grid line of a quantize kind: 0 whole, 1 half, 2 quarter ...
    // 7 a 128th; 0 for any other kind.
    static double stepForKind(int32 kind);
    // Swing shifts the odd lines of kinds 1 to 7.
    static bool swingApplies(int32 kind) { return kind >= 1 && kind <= 7; }
    // The lines of a kind over the grid's beats, the first on the first beat.
    int32 lineCount(int32 kind) const;
    // Seconds of line `index` after the first beat.
    double linePosition(int32 index, int32 kind) const;
    // Bars and beats that `frames` at `rate` last at the grid's tempo.
    void computeFromAudio(double rate, int64 frames, int32& outBars, int32& outBeats) const;

    // The clip that follows this grid becomes a dependent; one at a time.
    void attach(CmObject* clip);
    void detach(CmObject* clip);
    CmObject* getAttached() const { return attached; }

private:
    double tempo = 120.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 beats = 0;
    double offset = 0.0;
    int32 changeBits = 0;
    CmObject* attached = nullptr;
};
