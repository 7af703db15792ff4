#pragma once
// AudioWarpStream: the grain time-stretch renderer of warped clips. The
// source is cut into overlapping grains placed where the time map puts the
// output; each grain's source position may move by a small search so that
// it continues its predecessor's waveform (waveform-similarity overlap-add),
// and neighbours are joined by a raised-cosine crossfade. Grain positions are
// worked out lazily as chunks need them and kept; the tail of the range is
// pinned in advance so that the last grain ends at the range end's source
// position. A rate ratio other than 1 resamples each chunk's source window.
//
// The crossfade halves do not sum to exactly 1, so a stretch of 1.0 is close
// to, but not, the source.
//
// AudioZPlaneStream (the pitch-mark renderer of "Stretch Preset" 6) plays
// through the grain renderer until its own rendering exists.
//
// The playback code also reads back what it asked for: the given grain size,
// precision, overlap and variance, and the chain of its warp scale.

#include "audio/warp/audiowarpstreambase.h"
#include "audio/warp/ppsolaplaylist.h"

#include <vector>

class ALSampleRateConverter;
class TWarpScale;

class AudioWarpStream : public AudioWarpStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(AudioWarpStream, AudioWarpStreamBase)

    static constexpr double kMinPitchFactor = 0.2;
    static constexpr double kMaxPitchFactor = 5.0;
    // Marks a grain whose position is not worked out yet.
    static constexpr int64 kUncomputed = -10000;

    // Over the clip stream (one reference).
    explicit AudioWarpStream(AudioStream* clipStream);
    // The settings and the schedule; a converter and buffers of its own.
    AudioWarpStream(const AudioWarpStream& other);
    AudioWarpStream& operator=(const AudioWarpStream&) = delete;
    ~AudioWarpStream() override;

    // Grain settings, before buildTimeMap. 0 is 1740 frames; others are
    // kept within 222 to 7500. The block is twice the grain.
    void setGrainSize(double value);
    // 1 to 30, else 3.
    void setPrecision(int32 value);
    // Fractions of the block (overlap) and of the grain (variance).
    void setOverlap(double fraction);
    void setVariance(double fraction);
    // The clip's stored settings: kept as given, then applied as above.
    void setWarpPrecision(double value);
    void setWarpOverlap(double value);
    void setWarpVariance(double value);
    double getGrainSize() const { return givenGrainSize; }
    double getWarpPrecision() const { return givenPrecision; }
    double getWarpOverlap() const { return givenOverlap; }
    double getWarpVariance() const { return givenVariance; }
    // The values in force, in frames.
    int32 getGrainFrames() const { return grainSize; }
    int32 getOverlapFrames() const { return overlap; }
    int32 getVarianceFrames() const { return variance; }
    int32 getPrecision() const { return precision; }
    int32 getHop() const { return hop; }
    int32 getGrainCount() const { return grainCount; }
    int32 getPinnedFrom() const { return pinnedFrom; }
    // The grain's source frame, or kUncomputed.
    int64 getGrainPosition(int32 index) const;
    // The nominal source frame of a grain, from the time map.
    int64 nominalPosition(int32 index);

    // The rate ratio, kept within 0.2 to 5.0.
    void setPitchFactor(double factor) { setRateRatio(factor); }
    double getPitchFactor() const { return getRateRatio(); }
    // The clip is not held (it owns the stream); the warp scale is copied.
    void setClip(PAudioClip* value) { clip = value; }
    PAudioClip* getClip() const { return clip; }
    void setWarpScale(const TWarpScale* scale);
    const TWarpScale* getWarpScale() const { return warpScale; }
    // buildTimeMap with the clip kept.
    bool prepareTimeMap(PAudioClip* value, TWarpContext* context);

    bool buildTimeMap(PAudioClip* clip, TWarpContext* context) override;
    AudioAccessStream* openAccessStream(int32 mode) override;
    int64 seek(int64 position) override;
    int64 tell() override;
    bool renderNext() override;

private:
    // The grain rule of setGrainSize, without recording the value asked for.
    void applyGrainSize(int32 frames);
    void prepareSchedule();
    void makeCrossfade();
    void sizeBuffers();
    bool computeGrainPositions(const float* buffer, int32 first, int32 last);
    bool ensureGrainPositions(const float* buffer, int32 first, int32 last);
    int32 mixChunk(const float* buffer, float* out, int32 frames);
    float grainWeight(int32 index, int32 offset) const;

    PAudioClip* clip = nullptr;
    TWarpScale* warpScale = nullptr;
    double givenGrainSize = 0.0;
    double givenPrecision = 0.0;
    double givenOverlap = 0.0;
    double givenVariance = 0.0;

    ALSampleRateConverter* resampler = nullptr;
    std::vector<int64> grainPositions;
    int64 renderPosition = 0;
    int32 grainCount = 0;
    int32 lastComputedGrain = -1;
    int32 pinnedFrom = 0;
    int32 grainSize = 0;
    int32 hop = 0;
    int32 overlap = 0;
    int32 variance = 0;
    int32 precision = 3;
    int32 windowAfter = 0;
    int32 windowBefore = 0;
    std::vector<float> crossfade;

    // Sized when the stream opens, so that reads do not allocate: the
    // chunk's source window, its resampled form and the search templates.
    int64 chunkMargin = 0;
    double maxSlope = 1.0;
    std::vector<float> readBuffer;
    std::vector<float> convertBuffer;
    std::vector<float> firstTemplate;
    std::vector<float> secondTemplate;
};

// The pitch-mark renderer of "Stretch Preset" 6: each output period is one
// source period, repeated or skipped as the time map asks and resized by the
// rate ratio (the section's transposition), so that every period keeps the
// waveform of a source period. The marks come from the clip's attribute
// "OLA src segments" or, the first time, from an analysis of the source on
// the thread that opens the stream, stored there for the next opening. It
// renders straight into the reader's buffer. Without marks it plays silence;
// without a clip it does not open.
//
// It keeps the grain stream's settings and playback interface, which the
// clip's playback code sets on every warp stream, and uses none of them.
class AudioZPlaneStream : public AudioWarpStream
{
    CM_DECLARE_CLASS_NO_RECORD(AudioZPlaneStream, AudioWarpStream)

    explicit AudioZPlaneStream(AudioStream* clipStream);
    // A playlist of its own.
    AudioZPlaneStream(const AudioZPlaneStream& other);
    ~AudioZPlaneStream() override;

    // Keeps the clip, then the base's map.
    bool buildTimeMap(PAudioClip* clip, TWarpContext* context) override;
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 read(int32 frames, void* out) override;
    int64 seek(int64 position) override;
    int64 tell() override;
    // Never used: reads render into the reader's buffer.
    bool renderNext() override { return false; }

    PPsolaPlaylist& getPlaylist() { return *playlist; }

private:
    int64 position = 0;
    PPsolaPlaylist* playlist;
};
