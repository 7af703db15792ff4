#pragma once
// PRhythmInfo: tempo, signature, bars and beats of a piece of audio (a clip
// keeps it under "RHYI"), with the arithmetic that derives one from the
// other. A tempo of 0 means none is known; beats count past the whole bars,
// in notes of the signature's denominator.

#include "base/object/cmobject.h"

class AudioFile;

class PRhythmInfo : public CmObject
{
    CM_DECLARE_CLASS(PRhythmInfo, CmObject)

    PRhythmInfo() = default;
    PRhythmInfo(const PRhythmInfo& other) = default;

    // "Tempo", "SigNom", "SigDenom", "Bars", "Beats"; a missing key leaves
    // its field as it is, and so does a signature part below 1 (both forms).
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // Tempo, numerator, denominator, bars, beats.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The tempo that makes the bars and beats (rounded to quarter notes) last
    // `length` frames at `sampleRate`; 120 without a denominator or length.
    void tempoFromLength(double sampleRate, int64 length);
    // Bars and beats that `length` frames last at the tempo; 0 and 0 without
    // a rate or numerator.
    void barsFromTempo(double sampleRate, int64 length);
    // Whole bars near the tempo (120 assumed without one); false, changing
    // nothing, without a rate or length, and false when no bar count gives
    // a tempo between 1 and 300.
    bool fitTempo(double sampleRate, int64 length);

    // A new record from the file's "MusicalSignature", "MusicalBeats" and
    // "MusicalTempo", or null when they give nothing; `forced` fits a tempo
    // to whole bars where the attributes leave it open. A signature with a
    // part below 1 counts as none, and so do the beats counted in it.
    static PRhythmInfo* fromAttributes(AudioFile* source, bool forced);

    double tempo = 0.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 bars = 1;
    int32 beats = 0;
};
