#pragma once
// AudioImageWriter grows the waveform image of a file while it is recorded.
//
// The recording side hands it every block of recorded frames (`add`); it
// computes entries as the image's build does and stages them in a ring of
// its own, so the recording never touches the image's blocks. The display
// side hands the staged entries to the image (`flush`), which grows in large
// zero-filled steps with about a third of a step in reserve. When recording
// stops, `finish` builds from the written file whatever the recording did
// not cover.
//
// No lock of its own: the caller holds one lock around every call, the
// recording side calling `add`, the display side `start`, `flush` and
// `finish`. Once the ring would overwrite entries not yet handed over, or
// has no memory, the writer fails for good.

#include "audio/images/audioimage.h"
#include "base/memory/buffer.h"

#include <vector>

class AudioImageWriter
{
public:
    // For an image whose stream is set; the image outlives the writer.
    static AudioImageWriter* create(AudioImage* image);
    AudioImageWriter(const AudioImageWriter&) = delete;
    AudioImageWriter& operator=(const AudioImageWriter&) = delete;
    ~AudioImageWriter() = default;

    void start();
    // `count` interleaved float frames of the stream's channels.
    bool add(const float* frames, int32 count);
    void flush();
    // True when the image covers the whole stream afterwards.
    bool finish();

    bool hasFailed() const { return failed; }
    int64 getFramesAdded() const { return framesAdded; }
    int32 getFramesInEntry() const { return framesInEntry; }
    uint32 getStagedBytes() const { return staging.getFillSize(); }
    uint32 getStagingCapacity() const { return staging.getSize(); }
    uint32 getCopiedTo() const { return copiedTo; }
    uint32 getLapEnd() const { return lapEnd; }

private:
    explicit AudioImageWriter(AudioImage* image);
    void grow(int64 frames);
    void handOver(uint32 from, uint32 to);

    AudioImage* image;
    int64 framesAdded = 0;
    int32 framesInEntry = 0;
    int64 framesSinceWrap = 0;
    std::vector<float> positiveMax;
    std::vector<float> negativeMax;
    Veltraxon::Buffer staging;
    uint32 copiedTo = 0;
    uint32 lapEnd = 0;
    bool failed = false;
};
