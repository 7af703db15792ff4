#pragma once
// PRhythmInfo and PGridDefinition: the rhythm of a clip's audio (tempo,
// signature, bars and beats) and the tempo grid laid over it (tempo,
// signature, beat count, the first beat's offset in seconds, change bits).
// Stand-ins until time warping brings the real classes under these names.

#include "base/object/cmobject.h"

class PRhythmInfo : public CmObject
{
    CM_DECLARE_CLASS(PRhythmInfo, CmObject)

    PRhythmInfo() = default;
    PRhythmInfo(const PRhythmInfo& other) = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // The tempo that makes the bars and beats last `frames` at `rate`.
    void recomputeTempo(double rate, int64 frames);

    double tempo = 120.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 bars = 0;
    int32 beats = 0;
};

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

    double getTempo() const { return tempo; }
    void setTempo(double value);
    void getSignature(int32& outNumerator, int32& outDenominator) const;
    int32 getBeatCount() const { return beats; }
    void setBeatCount(int32 count);
    double getOffset() const { return offset; }
    int32 getChangeBits() const { return changeBits; }
    // Musical position in quarters of a time in seconds from the first beat.
    double toMusical(double seconds) const { return (seconds - offset) * tempo / 60.0; }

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
