#pragma once
// MAudioFlatTransformer turns the time-ordered segments of an audio player
// into what one audio track plays: the base resolves overlaps (the segment
// with the greater precedence key plays), and this class then builds the
// automatic crossfade at every junction of two segments and the automatic
// fade-in and fade-out of each, from the segment's auto-fade settings.
//
// A junction needs the next segment, so one segment is read ahead and held
// back (`pending`) for the next call. Positions are whole frames at the
// transport's sample rate, so that adjacent segments meet exactly.
//
// The frame extensions are deliberate and pinned by tests: a fade-out curve
// stream runs 2 frames past the fade, and the crossfade stream is placed for
// one frame more than its length.

#include "audio/events/maudioplayer.h"
#include "model/devices/events/pflattransformer.h"

#include <vector>

class AudioCluster;
class MInterpolator;
class PAudioSegment;

class MAudioFlatTransformer : public PFlatTransformer, public IAudioFlatReader
{
public:
    // A shortened segment below this length disappears.
    static constexpr double kMinimumLength = 0.00001;
    // Segments meeting within this count as touching.
    static constexpr double kJunctionTolerance = 0.0001;

    // The source (the player's queue) is not held.
    explicit MAudioFlatTransformer(EventSource* source);
    ~MAudioFlatTransformer() override;

    // The next segment of the flat sequence with automatic crossfades and
    // fades applied, one reference for the caller; null at the end.
    virtual PAudioSegment* next();
    PAudioSegment* nextSegment() override { return next(); }
    // The base's reset, then the held-back segment goes.
    void reset() override;
    // A copy of the segment through its copy constructor, one reference.
    virtual PAudioSegment* cloneSegment(PAudioSegment* segment);

    PEvent* createOutputEvent() override;
    // A segment's output is a copy of it, or the segment itself (one more
    // reference) when the caller holds the only one.
    PEvent* createOutputFor(PEvent* input) override;

    // Seconds to whole frames at the transport's rate (adding 0.5 and
    // truncating toward zero) and back.
    int64 toFrames(double seconds) const;
    double toSeconds(int64 frames) const;
    double getSampleRate() const { return sampleRate; }

    // The maker the collectors read through; installed at start-up.
    static IAudioFlatReader* makeReader(MAudioPlayer& player);

private:
    // The base's next segment, or null.
    PAudioSegment* nextFlat();
    // The crossfade at the junction of seg and the pending segment.
    void crossfadeJunction(PAudioSegment* seg, double fadeLength, AudioCluster*& cluster);
    void applyFades(PAudioSegment* seg, double fadeLength, AudioCluster*& cluster);
    // The curve mapped onto [0, length] x [0, 1], made once per curve and
    // length in a reading: a stream made from it copies it unchanged instead
    // of mapping its own copy, whose recalculation tells the dependents (the
    // dearest part of making a fade stream).
    const MInterpolator* mappedCurve(MInterpolator* curve, int64 length);
    void dropMappedCurves();

    struct MappedCurve
    {
        MInterpolator* source;
        int64 length;
        MInterpolator* copy;
    };
    std::vector<MappedCurve> mapped;
    PAudioSegment* pending = nullptr;
    double sampleRate = 44100.0;
};
