#pragma once
// What the crossfade editor's previews play: the audio of the left event
// (side A, fading out) and of the right event (side B, fading in), each at
// its own event volume, mixed into one float stream. Frame t of the stream
// reads frame `sourceStart + t` of a side's audio; before its fade side A
// plays at full gain and side B not at all, over the fade each follows its
// curve (over the curve's x-range), after it A is silent and B at full gain.
// Either side may be left out. A side's volume scales only that side, so a
// silent left event leaves the right one as loud as it is.

#include "audio/streams/audioprocessingstream.h"

#include <vector>

class MInterpolator;

class PCrossfadePreviewStream : public AudioProcessingStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(PCrossfadePreviewStream, AudioProcessingStreamBase)

    struct Side
    {
        AudioStream* audio = nullptr;
        int64 sourceStart = 0;
        int64 fadeStart = 0;
        int64 fadeLength = 0;
        const MInterpolator* curve = nullptr;
        float volume = 1.0f;
    };

    // Holds the audio of both sides and copies of their curves.
    PCrossfadePreviewStream(const Side& fadingOut, const Side& fadingIn, int64 frames);
    PCrossfadePreviewStream(const PCrossfadePreviewStream& other);
    PCrossfadePreviewStream& operator=(const PCrossfadePreviewStream&) = delete;
    ~PCrossfadePreviewStream() override;

    // The gain of a side at a stream frame, its volume included.
    double gainOut(int64 frame) const;
    double gainIn(int64 frame) const;

    bool isValid() override { return sides[0].audio || sides[1].audio; }
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 getChannels() override;
    float getSampleRate() override;
    int64 getFrameCount() override { return frames; }
    bool close() override;
    int32 read(int32 count, void* out) override;
    int64 setPosition(int64 value) override;
    int64 getPosition() override { return position; }

private:
    void hold();
    double curveAt(int32 side, int64 frame) const;

    Side sides[2];
    MInterpolator* curves[2] = {nullptr, nullptr};
    AudioAccessor* accessors[2] = {nullptr, nullptr};
    int64 frames;
    int64 position = 0;
    int32 opens = 0;
    std::vector<float> scratch;
};
