#pragma once
// AudioWarpStreamBase: what the two time-stretch renderers share. A time map
// (output frame -> source frame, piecewise linear, built once from the
// clip's warp context), the source and the accessor that reads it, a buffer
// of rendered frames the reads are served from, the playback range, the rate
// ratio and an 80-frame fade table for blending the range's edges with the
// unprocessed source. Rendering (filling the buffer) is the subclass's.
//
// Reads never fall short: what cannot be rendered is silence with the full
// frame count. A range shorter than one block, or no time map, passes the
// source through unchanged.
//
// One reader per opening: the first open reads through the stream itself; an
// open while that one is open gets a copy of the stream (its own accessor,
// buffer and map), so that a prefetch thread and another reader never share
// a read position. Opening allocates; reads after it do not.

#include "audio/streams/audioprocessingstream.h"

#include <vector>

class AudioAccessor;
class MLinearInterpolator;
class PAudioClip;
class TLocalTempoTrack;
class TTimeDomain;
class TWarpContext;

// The output-to-source mapping the renderers and playlists ask.
class ITimeWarpHook
{
public:
    virtual double sourcePositionAt(int64 frame) = 0;

protected:
    ~ITimeWarpHook() = default;
};

class AudioWarpStreamBase : public AudioProcessingStreamBase, public ITimeWarpHook
{
    CM_DECLARE_ABSTRACT_CLASS(AudioWarpStreamBase, AudioProcessingStreamBase)

    static constexpr int32 kFadeFrames = 80;

    // Takes a reference to the source.
    explicit AudioWarpStreamBase(AudioStream* source);
    // The settings and copies of the time map and the local tempo curve;
    // never the other's accessor or rendered frames.
    AudioWarpStreamBase(const AudioWarpStreamBase& other);
    AudioWarpStreamBase& operator=(const AudioWarpStreamBase&) = delete;
    ~AudioWarpStreamBase() override;

    // AudioStream
    bool isValid() override { return source != nullptr; }
    // Null for writing or an empty source.
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 getChannels() override;
    float getSampleRate() override;
    int64 getFrameCount() override { return outputLength; }
    AudioStream* getSource() override { return source; }
    bool getSpeakerArrangement(ASpeakerArrangement& out) override;

    // Kept within 0.2 to 5.0; not-a-number is ignored.
    void setRateRatio(double ratio);
    double getRateRatio() const { return rateRatio; }
    // Only for 0 <= start < end.
    void setRange(int64 start, int64 end);
    int64 getRangeStart() const { return rangeStart; }
    int64 getRangeEnd() const { return rangeEnd; }
    // Output per source length when the context holds no warp scale.
    void setStretchFactor(double factor);
    double getStretchFactor() const { return stretchFactor; }
    int32 getBlockSize() const { return blockSize; }
    bool isReady() const { return ready; }
    bool isWarpEnabled() const { return warpEnabled; }
    int64 getOutputLength() const { return outputLength; }
    // Frame i of the fade table (sin² of i·π/158), 0 ≤ i < 80.
    float fadeAt(int32 index) const { return fadeTable[static_cast<std::size_t>(index)]; }
    const MLinearInterpolator* getTimeMap() const { return timeMap; }
    // Musical clips under a project tempo: the project's tempo curve over the
    // clip, from its start; the map counts ticks from there. Else null.
    const TLocalTempoTrack* getLocalTempo() const { return localTempo; }

    // Own virtual operations in slot order.
    double sourcePositionAt(int64 frame) override;
    // The time map from the clip's warp context (null: the stretch factor);
    // the context's domain becomes samples at the project's rate, or the
    // clip's musical domain for a musical clip under a project tempo.
    virtual bool buildTimeMap(PAudioClip* clip, TWarpContext* context);
    bool close() override;
    int32 read(int32 frames, void* out) override;
    virtual int64 seek(int64 position) = 0;
    virtual int64 tell() = 0;
    // Renders more frames into the buffer; false when nothing more can be.
    virtual bool renderNext() = 0;

    int64 setPosition(int64 position) override { return seek(position); }
    int64 getPosition() override { return tell(); }

protected:
    // The renderers' edge blend of freshly rendered frames at `position`.
    void blendEdges(float* buffer, int64 position, int32 frames);
    // Room for `frames` more rendered frames at the buffer's end; the frames
    // held move to its front first.
    float* fifoWriteAt() { return fifo.data() + static_cast<std::size_t>(fifoFrames) * channelCount; }
    int32 fifoCapacity() const
    {
        return channelCount > 0 ? static_cast<int32>(fifo.size()) / channelCount : 0;
    }
    void compactFifo();
    AudioAccessor* getAccessor() const { return accessor; }
    // A fresh local tempo curve of the project's tempo events between the
    // context's start and the range end; null when the clip is not musical,
    // has no project tempo track, or that track plays a fixed tempo.
    TLocalTempoTrack* makeLocalTempo(PAudioClip* clip, const TWarpContext& context,
                                     const TTimeDomain& samples) const;

    int64 outputLength = 0;
    int32 channelCount = 1;
    int32 blockSize = 1024;
    double rateRatio = 1.0;
    double stretchFactor = 1.0;
    double sampleRate = 44100.0;
    MLinearInterpolator* timeMap = nullptr;
    TLocalTempoTrack* localTempo = nullptr;
    int32 mapHint = 0;
    AudioStream* source;
    AudioAccessor* accessor = nullptr;
    std::vector<float> fifo;
    std::vector<float> fadeTable;
    std::vector<float> edgeSource;
    int32 fifoFrames = 0;
    int32 fifoReadIndex = 0;
    int64 chunkSourceStart = 0;
    int64 chunkStart = 0;
    int64 rangeStart = -1;
    int64 rangeEnd = -1;
    bool ready = false;
    bool warpEnabled = true;

private:
    class CopyAccess;
};
