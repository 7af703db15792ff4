#pragma once
// ACrossfadeStream: the stretch where one audio event (A) fades out while
// its crossfade partner (B) fades in, mixed into one stream for A's cluster.
//
// A's range (lengthA frames from frame startA of stream A) and B's range
// (lengthB frames from startB of stream B) are placed `distance` frames
// apart, B's later (a negative distance: earlier). The stream runs from the
// earlier of the two starts to the later of the two ends, the stretch of A's
// cluster it replaces; its start position is where that lies in stream A.
// A plays at full gain before its range, by its curve over it and not after;
// B not before its range, by its curve over it and at full gain after,
// scaled by the volume ratio B/A (the segment's own volume is A's). The
// curves are copied and mapped onto their ranges (y onto 0 to 1); a missing
// curve is a gain of 1. The gains follow lines at most 100 frames long that
// also end at the edges of each side's range (ALineGain), and the exact
// curves within the last 100 frames of the stream. The output has A's
// channels, as the cluster it lies in: a mono B plays on all of them, the
// channels B lacks get nothing of B.
//
// Each opening reads through a pair of accessors (one per side) and a
// position of its own: the first through the stream's member access stream,
// a later one, while that is open, through an access stream of its own ended
// by its destroy. So two readers of one crossfade (a player and a loader)
// never take each other's frames. The stream is never written.

#include "audio/streams/audioprocessingstream.h"

#include <algorithm>
#include <vector>

class AudioAccessor;
class AudioCluster;
class MInterpolator;

class ACrossfadeStream : public AudioProcessingStreamBase
{
    CM_DECLARE_CLASS_NO_RECORD(ACrossfadeStream, AudioProcessingStreamBase)

    ACrossfadeStream(AudioStream* streamA, int64 startA, const MInterpolator* curveA, int64 lengthA,
                     AudioStream* streamB, int64 startB, const MInterpolator* curveB, int64 lengthB,
                     int64 distance, float volumeRatio);
    ACrossfadeStream(const ACrossfadeStream& other);
    ACrossfadeStream& operator=(const ACrossfadeStream&) = delete;
    ~ACrossfadeStream() override;

    // The frame of stream A where this stream's frame 0 lies.
    int64 getStartPosition() const { return startA + lead(); }
    // The editors' geometry: where the crossfade starts in A and ends in B.
    int64 getStartInSourceA() const { return startA + std::min<int64>(distance, 0); }
    int64 getEndInSourceB() const { return startB + std::max(lengthA - distance, lengthB); }
    int64 getFrameCount() override;
    bool isValid() override { return streamA && streamB; }
    AudioAccessStream* openAccessStream(int32 mode) override;
    int32 getChannels() override;
    bool getSpeakerArrangement(ASpeakerArrangement& out) override;
    float getSampleRate() override;
    AudioStream* getSource() override { return streamA; }

    bool close() override;
    int32 read(int32 frames, void* out) override;
    int64 setPosition(int64 value) override;
    int64 getPosition() override { return member.position; }

    AudioStream* getStreamA() const { return streamA; }
    AudioStream* getStreamB() const { return streamB; }
    int64 getStartA() const { return startA; }
    int64 getStartB() const { return startB; }
    int64 getLengthA() const { return lengthA; }
    int64 getLengthB() const { return lengthB; }
    int64 getDistance() const { return distance; }
    float getVolumeRatio() const { return ratio; }
    // The exact gains of A and B at a frame of this stream.
    double gainA(int64 frame) const;
    double gainB(int64 frame) const;

    // Fades for the sample editor. `frames` frames of the stream at
    // `position` as 32-bit floats, frame i times (frames - i) / frames for a
    // fade-out, else i / frames, in a memory stream of the stream's format;
    // null when the read fails.
    static AudioMemoryStream* makeRamp(AudioStream* stream, bool fadeOut, int64 position, int32 frames);
    // `length` frames from `start`: a fade-out over the first `ramp` frames,
    // an empty stretch, and a fade-in over the last `ramp` frames; null when
    // the two ramps do not leave an empty stretch.
    static AudioCluster* makeRampedRange(AudioStream* stream, int64 start, int64 length, int32 ramp);

private:
    class OwnAccess;
    // What one opening reads through.
    struct Reader
    {
        AudioAccessor* a = nullptr;
        AudioAccessor* b = nullptr;
        int64 position = 0;
        std::vector<float> scratchA;
        std::vector<float> scratchB;
    };
    void openReader(Reader& reader);
    static void closeReader(Reader& reader);
    int32 readWith(Reader& reader, int32 frames, void* out);
    int64 seekWith(Reader& reader, int64 value);

    // Frames before A's fade start (0 or a negative distance).
    int64 lead() const { return distance < 0 ? distance : 0; }
    // Where A's and B's ranges begin in this stream.
    int64 shiftA() const { return distance < 0 ? -distance : 0; }
    int64 shiftB() const { return distance > 0 ? distance : 0; }
    // The gain rules, x counted in each side's range.
    float sideGainA(int64 x, int32& hint) const;
    float sideGainB(int64 x, int32& hint) const;
    // Reads `count` frames of a stream from `from` into `out` as floats of
    // its own channels; silence outside the stream. Frames read, or < 0.
    static int32 readSource(AudioAccessor* accessor, int64 from, int32 count, float* out, int32 channels);

    AudioStream* streamA;
    AudioStream* streamB;
    MInterpolator* curveA = nullptr;
    MInterpolator* curveB = nullptr;
    int64 startA;
    int64 startB;
    int64 lengthA;
    int64 lengthB;
    int64 distance;
    float ratio;
    int32 opens = 0;
    Reader member;
};
