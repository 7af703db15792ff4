#pragma once
// What the speaker and scrub previews of a track play: the audio segments an
// audio collector gathered (times in seconds from the preview's start, each
// with its stream, offset into it and volume), mixed into one float stream
// at one sample rate. Overlapping segments add up; a gap is silence; a mono
// segment plays on every channel of a wider stream.

#include "audio/streams/audioprocessingstream.h"

#include <vector>

class AudioAccessor;
class PEventQueue;

class PSegmentPreviewStream : public AudioProcessingStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(PSegmentPreviewStream, AudioProcessingStreamBase)

    // Holds the segments' streams; segments without a stream or length are
    // left out.
    PSegmentPreviewStream(const PEventQueue& segments, double sampleRate);
    PSegmentPreviewStream(const PSegmentPreviewStream& other);
    PSegmentPreviewStream& operator=(const PSegmentPreviewStream&) = delete;
    ~PSegmentPreviewStream() override;

    bool isValid() override { return !inputs.empty(); }
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 getChannels() override { return channels; }
    float getSampleRate() override { return static_cast<float>(rate); }
    int64 getFrameCount() override { return frames; }
    bool close() override;
    int32 read(int32 count, void* out) override;
    int64 setPosition(int64 value) override;
    int64 getPosition() override { return position; }

private:
    struct Input
    {
        AudioStream* stream = nullptr; // held
        int64 start = 0;               // stream frame of this stream's frame `offset`
        int64 length = 0;
        int64 offset = 0;
        float volume = 1.0f;
        AudioAccessor* accessor = nullptr; // while open
    };
    void hold();

    std::vector<Input> inputs;
    double rate;
    int32 channels = 1;
    int64 frames = 0;
    int64 position = 0;
    int32 opens = 0;
    std::vector<float> scratch;
};
