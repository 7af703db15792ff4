#pragma once
// AudioWarpStream and AudioZPlaneStream: the time-stretching and
// pitch-shifting streams an audio event plays when its clip is warped or the
// event is stretched, pitched or transposed. Until time warping exists they
// play their clip stream unchanged, frame for frame, and keep every setting
// they are given, so that the event's playback can be checked for what it
// asked of them.

#include "audio/streams/audioprocessingstream.h"

class PAudioClip;
class TWarpScale;
class TWarpContext;

class AudioWarpStream : public AudioProcessingStream
{
    CM_DECLARE_CLASS_NO_RECORD(AudioWarpStream, AudioProcessingStream)

    static constexpr double kMinPitchFactor = 0.2;
    static constexpr double kMaxPitchFactor = 5.0;

    // Over the clip stream (one reference).
    explicit AudioWarpStream(AudioStream* clipStream);
    AudioWarpStream(const AudioWarpStream& other);
    AudioWarpStream& operator=(const AudioWarpStream&) = delete;
    ~AudioWarpStream() override;

    bool process(float*, int32, int16, int64) override { return true; }

    void setGrainSize(double value) { grainSize = value; }
    double getGrainSize() const { return grainSize; }
    void setWarpPrecision(double value) { precision = value; }
    double getWarpPrecision() const { return precision; }
    void setWarpOverlap(double value) { overlap = value; }
    double getWarpOverlap() const { return overlap; }
    void setWarpVariance(double value) { variance = value; }
    double getWarpVariance() const { return variance; }
    // Kept within 0.2 to 5.0.
    void setPitchFactor(double factor);
    double getPitchFactor() const { return pitchFactor; }
    // The source range, frames of the clip stream.
    void setRange(int64 first, int64 end);
    int64 getRangeStart() const { return rangeStart; }
    int64 getRangeEnd() const { return rangeEnd; }
    // The clip is not held (it owns the stream); the warp scale is copied.
    void setClip(PAudioClip* value) { clip = value; }
    PAudioClip* getClip() const { return clip; }
    void setWarpScale(const TWarpScale* scale);
    const TWarpScale* getWarpScale() const { return warpScale; }
    // Prepares the time map; the stream is ready afterwards.
    bool prepareTimeMap(PAudioClip* value, const TWarpContext* context);
    bool isReady() const { return ready; }

private:
    PAudioClip* clip = nullptr;
    TWarpScale* warpScale = nullptr;
    double grainSize = 0.0;
    double precision = 0.0;
    double overlap = 0.0;
    double variance = 0.0;
    double pitchFactor = 1.0;
    int64 rangeStart = 0;
    int64 rangeEnd = 0;
    bool ready = false;
};

class AudioZPlaneStream : public AudioWarpStream
{
    CM_DECLARE_CLASS_NO_RECORD(AudioZPlaneStream, AudioWarpStream)

    explicit AudioZPlaneStream(AudioStream* clipStream) : AudioWarpStream(clipStream) {}
    AudioZPlaneStream(const AudioZPlaneStream& other) = default;
};
