/*
 * Mixes two faded audio sides into one float stream, a block at a time. The constructors take
 * references to the audio and private clones of the curves, and the destructor gives them back.
 * The first openAccessStream makes one accessor per side with audio, and the last close releases
 * them, so read has sources only between the two. A read adds each side, scaled per frame by
 * gainOut or gainIn, into a zeroed buffer and then moves the shared position on.
 */
#include "editors/audio/pcrossfadepreviewstream.h"

#include "audio/streams/audioaccessor.h"
#include "model/curves/minterpolator.h"

#include <algorithm>
#include <cstring>

PCrossfadePreviewStream::PCrossfadePreviewStream(const Side& fadingOut, const Side& fadingIn, int64 frames)
    : sides{fadingOut, fadingIn}, frames(std::max<int64>(frames, 0))
{
    hold();
}

// The copy gets its own audio references and curve clones through hold, but starts closed:
// position, open count and accessors keep their initial values instead of the other stream's.
PCrossfadePreviewStream::PCrossfadePreviewStream(const PCrossfadePreviewStream& other)
    : AudioProcessingStreamBase(other), sides{other.sides[0], other.sides[1]}, frames(other.frames)
{
    sides[0].curve = other.curves[0];
    sides[1].curve = other.curves[1];
    hold();
}

PCrossfadePreviewStream::~PCrossfadePreviewStream()
{
    for (int32 i = 0; i < 2; ++i)
    {
        if (accessors[i]) accessors[i]->releaseRef();
        if (curves[i]) curves[i]->releaseRef();
        if (sides[i].audio) sides[i].audio->releaseRef();
    }
}

void PCrossfadePreviewStream::hold()
{
    for (int32 i = 0; i < 2; ++i)
    {
        if (sides[i].audio) sides[i].audio->retain();
        curves[i] = sides[i].curve ? static_cast<MInterpolator*>(sides[i].curve->clone()) : nullptr;
        // The side must point at the clone, since the caller's curve may be gone before this
        // stream is.
        sides[i].curve = curves[i];
    }
}

// Expects a frame inside the fade, which gainOut and gainIn check first. With a fadeLength of 4,
// the frames lie at 0, 1/4, 2/4 and 3/4 of the x-range; the far end is never asked for, because
// the frame after the fade already has its fixed gain. On a y-range of 0 to 100, a y of 25 gives a
// gain of 0.25.
double PCrossfadePreviewStream::curveAt(int32 side, int64 frame) const
{
    MInterpolator* curve = curves[side];
    const int64 length = sides[side].fadeLength;
    const int64 into = frame - sides[side].fadeStart;
    // A fade without a curve holds its gain of 1, as the players do.
    if (!curve || length <= 0) return 1.0;
    const double from = curve->getXMin();
    const double span = curve->getXMax() - from;
    const double yMin = curve->getYMin();
    const double ySpan = curve->getYMax() - yMin;
    int32 hint = 0;
    const double y =
        curve->calculate(from + span * static_cast<double>(into) / static_cast<double>(length), hint);
    // Curves of fades count their gain over their own y-range.
    return ySpan > 0.0 ? (y - yMin) / ySpan : y;
}

double PCrossfadePreviewStream::gainOut(int64 frame) const
{
    const Side& side = sides[0];
    if (!side.audio) return 0.0;
    double gain = 0.0;
    // With a fadeLength of 0 the second test can't hold, so side A drops from full gain to silence
    // right at fadeStart.
    if (frame < side.fadeStart)
        gain = 1.0;
    else if (frame < side.fadeStart + side.fadeLength)
        gain = curveAt(0, frame);
    return gain * side.volume;
}

double PCrossfadePreviewStream::gainIn(int64 frame) const
{
    const Side& side = sides[1];
    if (!side.audio) return 0.0;
    double gain = 1.0;
    if (frame < side.fadeStart)
        gain = 0.0;
    else if (frame < side.fadeStart + side.fadeLength)
        gain = curveAt(1, frame);
    return gain * side.volume;
}

AudioAccessStream* PCrossfadePreviewStream::openAccessStream(int32 mode)
{
    if ((mode & AudioCoding::kWrite) || !isValid()) return nullptr;
    // Later opens share the accessors and the position of the first one; only an open from zero
    // rewinds to frame 0.
    if (opens++ == 0)
    {
        for (int32 i = 0; i < 2; ++i)
        {
            if (!sides[i].audio) continue;
            auto* accessor = new AudioAccessor(sides[i].audio, AudioCoding::kRead, 1);
            accessor->setByteOrder(0);
            accessor->setFrameFormat(0);
            // read treats the samples as 32-bit floats, so the accessor has to deliver that format
            // whatever the audio is stored in.
            accessor->setSampleFormat(AudioCoding::kFloat);
            accessor->setSampleSize(32);
            accessors[i] = accessor;
        }
        position = 0;
    }
    return &access;
}

bool PCrossfadePreviewStream::close()
{
    // A surplus close is ignored, so the count can't go below zero and spoil the next open.
    if (opens == 0) return true;
    if (--opens == 0)
        for (AudioAccessor*& accessor : accessors)
        {
            if (accessor) accessor->releaseRef();
            accessor = nullptr;
        }
    return true;
}

int32 PCrossfadePreviewStream::getChannels()
{
    // The wider side's: a mono side plays on every channel of a stereo one.
    int32 channels = 1;
    for (const Side& side : sides)
        if (side.audio) channels = std::max<int32>(channels, side.audio->getChannels());
    return channels;
}

float PCrossfadePreviewStream::getSampleRate()
{
    for (const Side& side : sides)
        if (side.audio) return side.audio->getSampleRate();
    return 1.0f;
}

int64 PCrossfadePreviewStream::setPosition(int64 value)
{
    // The position may equal frames, the end of the stream, where read returns 0.
    position = std::clamp<int64>(value, 0, frames);
    return position;
}

int32 PCrossfadePreviewStream::read(int32 count, void* out)
{
    // Cuts the block at the end of the stream: at position 900 of 1000 frames, a count of 256
    // gives 100.
    const auto n = static_cast<int32>(std::min<int64>(count, frames - position));
    if (n <= 0) return 0;
    const int32 channels = getChannels();
    auto* result = static_cast<float*>(out);
    std::memset(result, 0, static_cast<size_t>(n) * static_cast<size_t>(channels) * sizeof(float));
    for (int32 s = 0; s < 2; ++s)
    {
        AudioAccessor* accessor = accessors[s];
        if (!accessor) continue;
        // The error returns leave position alone, as it moves only after both sides are mixed.
        if (!accessor->isValid()) return AudioCoding::kNoAccess;
        const int32 sideChannels = std::max<int32>(accessor->getChannels(), 1);
        // Cleared for each side, so frames that are skipped or not delivered stay silent and
        // nothing of side A leaks into side B.
        scratch.assign(static_cast<size_t>(n) * static_cast<size_t>(sideChannels), 0.0f);
        // Frames outside the audio are silence.
        const int64 from = sides[s].sourceStart + position;
        // With sourceStart -100, position 0 and n 256, the first 100 frames are skipped and up to
        // 156 are read from frame 0 into scratch at frame 100. A block wholly before the audio
        // skips all n, and one past its end has nothing available; both leave wanted at 0.
        const int64 skip = from < 0 ? std::min<int64>(-from, n) : 0;
        const int64 available = accessor->getFrameCount() - (from + skip);
        const auto wanted = static_cast<int32>(std::clamp<int64>(n - skip, 0, std::max<int64>(available, 0)));
        if (wanted > 0)
        {
            if (accessor->setPosition(from + skip) < 0) return AudioCoding::kNoAccess;
            const int32 got = accessor->readFrames(
                wanted, scratch.data() + static_cast<size_t>(skip) * static_cast<size_t>(sideChannels));
            if (got < 0) return got;
        }
        for (int32 i = 0; i < n; ++i)
        {
            const auto gain = static_cast<float>(s == 0 ? gainOut(position + i) : gainIn(position + i));
            if (gain == 0.0f) continue;
            const float* in = scratch.data() + static_cast<size_t>(i) * static_cast<size_t>(sideChannels);
            float* frame = result + static_cast<size_t>(i) * static_cast<size_t>(channels);
            for (int32 c = 0; c < channels; ++c)
                frame[c] += gain * (sideChannels == 1 ? in[0] : (c < sideChannels ? in[c] : 0.0f));
        }
    }
    position += n;
    return n;
}
