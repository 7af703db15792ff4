/*
 * Mixes the segments of an event queue into one interleaved float stream on a single frame grid.
 * The constructor turns times into frames and hold() keeps the streams and derives the width and
 * length of the mix. The first openAccessStream() creates one accessor per input, read() adds up
 * what overlaps the current block, and the last close() drops the accessors. All openers share one
 * position, so a read through one moves the others too.
 */
#include "audio/preview/psegmentpreviewstream.h"

#include "audio/events/paudiosegment.h"
#include "audio/streams/audioaccessor.h"
#include "model/devices/events/peventqueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

int64 segmentFrames(double seconds, double rate)
{
    return static_cast<int64>(std::llround(seconds * rate));
}

} // namespace

PSegmentPreviewStream::PSegmentPreviewStream(const PEventQueue& segments, double sampleRate)
    : rate(sampleRate > 0.0 ? sampleRate : 44100.0)
{
    for (PEvent* item = segments.first(); item; item = static_cast<PEvent*>(item->getNext()))
    {
        if (!item->isA("PAudioSegment")) continue;
        auto* segment = static_cast<PAudioSegment*>(item);
        AudioStream* stream = segment->getStream();
        Input input;
        input.stream = stream;
        input.start = segmentFrames(std::max(0.0, segment->getStart()), rate);
        input.length = segmentFrames(segment->getLength(), rate);
        input.offset = segmentFrames(segment->getOffset(), rate);
        input.volume = segment->getVolume();
        // Tested before the push, so hold(), read() and the destructor can use input.stream
        // without a null check.
        if (!stream || input.length <= 0) continue;
        inputs.push_back(input);
    }
    hold();
}

PSegmentPreviewStream::PSegmentPreviewStream(const PSegmentPreviewStream& other)
    : AudioProcessingStreamBase(other), inputs(other.inputs), rate(other.rate)
{
    // The accessors belong to the other object; kept here, they would be released twice. The copy
    // starts closed and at frame 0.
    for (Input& input : inputs)
        input.accessor = nullptr;
    hold();
}

PSegmentPreviewStream::~PSegmentPreviewStream()
{
    for (Input& input : inputs)
    {
        if (input.accessor) input.accessor->releaseRef();
        input.stream->releaseRef();
    }
}

void PSegmentPreviewStream::hold()
{
    // Widest input and latest end: inputs over frames 0 to 100 and 50 to 200 give 200 frames. Run
    // once per object, because each run retains the streams again and the destructor releases them
    // once.
    channels = 1;
    frames = 0;
    for (Input& input : inputs)
    {
        input.stream->retain();
        channels = std::max<int32>(channels, input.stream->getChannels());
        frames = std::max(frames, input.start + input.length);
    }
}

AudioAccessStream* PSegmentPreviewStream::openAccessStream(int32 mode)
{
    // Refused before the count changes, so a failed open needs no close().
    if ((mode & AudioCoding::kWrite) || !isValid()) return nullptr;
    if (opens++ == 0)
    {
        for (Input& input : inputs)
        {
            auto* accessor = new AudioAccessor(input.stream, AudioCoding::kRead, 1);
            accessor->setByteOrder(0);
            accessor->setFrameFormat(0);
            accessor->setSampleFormat(AudioCoding::kFloat);
            accessor->setSampleSize(32);
            input.accessor = accessor;
        }
        position = 0;
    }
    return &access;
}

bool PSegmentPreviewStream::close()
{
    if (opens == 0) return true;
    if (--opens == 0)
        for (Input& input : inputs)
        {
            if (input.accessor) input.accessor->releaseRef();
            input.accessor = nullptr;
        }
    return true;
}

int64 PSegmentPreviewStream::setPosition(int64 value)
{
    position = std::clamp<int64>(value, 0, frames);
    return position;
}

int32 PSegmentPreviewStream::read(int32 count, void* out)
{
    // Shortened at the end: at position 900 of 1000, a request for 256 gives 100, and the next one
    // 0.
    const auto n = static_cast<int32>(std::min<int64>(count, frames - position));
    if (n <= 0) return 0;
    auto* result = static_cast<float*>(out);
    std::memset(result, 0, static_cast<size_t>(n) * static_cast<size_t>(channels) * sizeof(float));
    for (Input& input : inputs)
    {
        // Overlap in output frames: a block of 512 at 1000 and an input over 1200 to 1300 give 100
        // frames, added from frame 200 of the result.
        const int64 from = std::max(position, input.start);
        const int64 to = std::min(position + n, input.start + input.length);
        if (to <= from) continue;
        AudioAccessor* accessor = input.accessor;
        if (!accessor || !accessor->isValid()) return AudioCoding::kNoAccess;
        const int32 inputChannels = std::max<int32>(accessor->getChannels(), 1);
        const auto wanted = static_cast<int32>(to - from);
        scratch.assign(static_cast<size_t>(wanted) * static_cast<size_t>(inputChannels), 0.0f);
        // Frames beyond the input's audio are silence.
        if (accessor->setPosition(input.offset + (from - input.start)) < 0) return AudioCoding::kNoAccess;
        const int32 got = accessor->readFrames(wanted, scratch.data());
        if (got < 0) return got;
        for (int32 i = 0; i < got; ++i)
        {
            const float* in = scratch.data() + static_cast<size_t>(i) * static_cast<size_t>(inputChannels);
            float* frame = result + static_cast<size_t>(from - position + i) * static_cast<size_t>(channels);
            for (int32 c = 0; c < channels; ++c)
                frame[c] += input.volume * (inputChannels == 1 ? in[0] : (c < inputChannels ? in[c] : 0.0f));
        }
    }
    // Moves on by the whole block even where an input gave fewer frames, which keeps the inputs
    // aligned.
    position += n;
    return n;
}
