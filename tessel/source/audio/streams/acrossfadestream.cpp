#include "audio/streams/acrossfadestream.h"

#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "model/curves/minterpolator.h"

#include <algorithm>
#include <cstring>

namespace
{

MInterpolator* copyCurve(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : nullptr;
}

double curveGain(MInterpolator* curve, int64 frame, int64 length)
{
    if (!curve || length <= 0) return 1.0;
    const double from = curve->getXMin();
    const double span = curve->getXMax() - from;
    int32 hint = 0;
    return curve->calculate(from + span * static_cast<double>(frame) / static_cast<double>(length), hint);
}

AudioAccessor* openFloatAccessor(AudioStream* stream)
{
    auto* accessor = new AudioAccessor(stream, AudioCoding::kRead, 1);
    accessor->setByteOrder(0);
    accessor->setFrameFormat(0);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setSampleSize(32);
    return accessor;
}

} // namespace

ACrossfadeStream::ACrossfadeStream(AudioStream* streamA, int64 startA, const MInterpolator* curveA,
                                   int64 lengthA, AudioStream* streamB, int64 startB,
                                   const MInterpolator* curveB, int64 lengthB, int64 distance,
                                   float volumeRatio)
    : streamA(streamA), streamB(streamB), curveA(copyCurve(curveA)), curveB(copyCurve(curveB)),
      startA(startA), startB(startB), lengthA(std::max<int64>(lengthA, 0)),
      lengthB(std::max<int64>(lengthB, 0)), distance(distance), ratio(volumeRatio)
{
    if (streamA) streamA->retain();
    if (streamB) streamB->retain();
}

ACrossfadeStream::ACrossfadeStream(const ACrossfadeStream& other)
    : AudioProcessingStreamBase(other), streamA(other.streamA), streamB(other.streamB),
      curveA(copyCurve(other.curveA)), curveB(copyCurve(other.curveB)), startA(other.startA),
      startB(other.startB), lengthA(other.lengthA), lengthB(other.lengthB), distance(other.distance),
      ratio(other.ratio)
{
    if (streamA) streamA->retain();
    if (streamB) streamB->retain();
}

ACrossfadeStream::~ACrossfadeStream()
{
    closeReader(member);
    if (curveA) curveA->releaseRef();
    if (curveB) curveB->releaseRef();
    if (streamA) streamA->releaseRef();
    if (streamB) streamB->releaseRef();
}

int64 ACrossfadeStream::getFrameCount()
{
    return std::max(lengthA, distance + lengthB) - lead();
}

int32 ACrossfadeStream::getChannels()
{
    return streamA ? streamA->getChannels() : 1;
}

bool ACrossfadeStream::getSpeakerArrangement(ASpeakerArrangement& out)
{
    return streamA ? streamA->getSpeakerArrangement(out) : AudioStream::getSpeakerArrangement(out);
}

float ACrossfadeStream::getSampleRate()
{
    return streamA ? streamA->getSampleRate() : 1.0f;
}

double ACrossfadeStream::gainA(int64 frame) const
{
    const int64 g = frame + lead();
    if (g < 0) return 1.0;
    if (g >= lengthA) return 0.0;
    return curveGain(curveA, g, lengthA);
}

double ACrossfadeStream::gainB(int64 frame) const
{
    const int64 h = frame + lead() - distance;
    if (h < 0) return 0.0;
    return (h < lengthB ? curveGain(curveB, h, lengthB) : 1.0) * static_cast<double>(ratio);
}

// The access stream of an opening made while the member one is open.
class ACrossfadeStream::OwnAccess : public AudioAccessStream
{
public:
    explicit OwnAccess(ACrossfadeStream& owner) : AudioAccessStream(&owner), owner(owner)
    {
        owner.retain();
        owner.openReader(reader);
    }
    OwnAccess(const OwnAccess&) = delete;
    OwnAccess& operator=(const OwnAccess&) = delete;
    ~OwnAccess() override
    {
        closeReader(reader);
        owner.releaseRef();
    }

    int32 read(int32 frames, void* buffer) override { return owner.readWith(reader, frames, buffer); }
    int32 write(int32, const void*) override { return AudioCoding::kNeedsBuffer; }
    int64 setPosition(int64 position) override { return owner.seekWith(reader, position); }
    int64 getPosition() override { return reader.position; }

private:
    ACrossfadeStream& owner;
    Reader reader;
};

void ACrossfadeStream::openReader(Reader& reader)
{
    reader.a = openFloatAccessor(streamA);
    reader.b = openFloatAccessor(streamB);
    reader.position = 0;
}

void ACrossfadeStream::closeReader(Reader& reader)
{
    if (reader.a) reader.a->releaseRef();
    if (reader.b) reader.b->releaseRef();
    reader.a = reader.b = nullptr;
}

AudioAccessStream* ACrossfadeStream::openAccessStream(int32 mode)
{
    if ((mode & AudioCoding::kWrite) || !isValid()) return nullptr;
    if (opens > 0) return new OwnAccess(*this);
    opens = 1;
    openReader(member);
    return &access;
}

bool ACrossfadeStream::close()
{
    if (opens == 0) return true;
    opens = 0;
    closeReader(member);
    return true;
}

int64 ACrossfadeStream::setPosition(int64 value)
{
    return seekWith(member, value);
}

int64 ACrossfadeStream::seekWith(Reader& reader, int64 value)
{
    reader.position = std::clamp<int64>(value, 0, getFrameCount());
    return reader.position;
}

int32 ACrossfadeStream::readSource(AudioAccessor* accessor, int64 from, int32 count, float* out, int32 channels)
{
    std::memset(out, 0, static_cast<size_t>(count) * static_cast<size_t>(channels) * sizeof(float));
    if (!accessor || !accessor->isValid()) return AudioCoding::kNoAccess;
    int64 skip = from < 0 ? -from : 0;
    if (skip >= count) return count;
    const int64 frames = accessor->getFrameCount();
    const int64 first = from + skip;
    if (first >= frames) return count;
    const auto wanted = static_cast<int32>(std::min<int64>(count - skip, frames - first));
    if (accessor->setPosition(first) < 0) return AudioCoding::kNoAccess;
    const int32 got = accessor->readFrames(wanted, out + static_cast<size_t>(skip) * static_cast<size_t>(channels));
    return got < 0 ? got : count;
}

int32 ACrossfadeStream::read(int32 frames, void* out)
{
    return readWith(member, frames, out);
}

int32 ACrossfadeStream::readWith(Reader& reader, int32 frames, void* out)
{
    if (!reader.a || !reader.b) return AudioCoding::kNoAccess;
    const auto n = static_cast<int32>(std::min<int64>(frames, getFrameCount() - reader.position));
    if (n <= 0) return 0;
    const int32 channels = std::max<int32>(reader.a->getChannels(), 1);
    const int32 channelsB = std::max<int32>(reader.b->getChannels(), 1);
    reader.scratchA.resize(static_cast<size_t>(n) * static_cast<size_t>(channels));
    reader.scratchB.resize(static_cast<size_t>(n) * static_cast<size_t>(channelsB));
    const int64 at = reader.position + lead();
    if (readSource(reader.a, startA + at, n, reader.scratchA.data(), channels) < 0)
        return AudioCoding::kNoAccess;
    if (readSource(reader.b, startB + at - distance, n, reader.scratchB.data(), channelsB) < 0)
        return AudioCoding::kNoAccess;
    auto* result = static_cast<float*>(out);
    for (int32 i = 0; i < n; ++i)
    {
        const auto a = static_cast<float>(gainA(reader.position + i));
        const auto b = static_cast<float>(gainB(reader.position + i));
        const float* inA = reader.scratchA.data() + static_cast<size_t>(i) * static_cast<size_t>(channels);
        const float* inB = reader.scratchB.data() + static_cast<size_t>(i) * static_cast<size_t>(channelsB);
        float* frame = result + static_cast<size_t>(i) * static_cast<size_t>(channels);
        for (int32 c = 0; c < channels; ++c)
        {
            const float fromB = channelsB == 1 ? inB[0] : (c < channelsB ? inB[c] : 0.0f);
            frame[c] = inA[c] * a + fromB * b;
        }
    }
    reader.position += n;
    return n;
}

// ---------------------------------------------------------------------------
// Fade helpers

AudioMemoryStream* ACrossfadeStream::makeRamp(AudioStream* stream, bool fadeOut, int64 position, int32 frames)
{
    if (!stream || frames <= 0 || position < 0) return nullptr;
    const int32 channels = std::max<int32>(stream->getChannels(), 1);
    std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    {
        AudioAccessor* reader = openFloatAccessor(stream);
        const bool read = reader->isValid() && reader->setPosition(position) >= 0 &&
                          reader->readFrames(frames, data.data()) == frames;
        reader->releaseRef();
        if (!read) return nullptr;
    }
    for (int32 i = 0; i < frames; ++i)
    {
        const double share = fadeOut ? static_cast<double>(frames - i) / frames : static_cast<double>(i) / frames;
        const auto gain = static_cast<float>(share);
        for (int32 c = 0; c < channels; ++c)
            data[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] *= gain;
    }
    auto* ramp = new AudioMemoryStream;
    ramp->setSampleRate(stream->getSampleRate());
    ramp->setSampleSize(static_cast<int16>(stream->getSampleSize()));
    ramp->setSampleFormat(stream->getSampleFormat());
    ramp->setChannels(static_cast<int16>(channels));
    // Written through an accessor, which converts the floats to the format.
    auto* writer = new AudioAccessor(ramp, AudioCoding::kWrite, 1);
    writer->setByteOrder(0);
    writer->setFrameFormat(0);
    writer->setSampleFormat(AudioCoding::kFloat);
    writer->setSampleSize(32);
    const bool written = writer->isValid() && writer->setPosition(0) >= 0 &&
                         writer->writeFrames(frames, data.data(), true) == frames;
    writer->releaseRef();
    if (!written || ramp->getFrameCount() != frames)
    {
        ramp->releaseRef();
        return nullptr;
    }
    return ramp;
}

AudioCluster* ACrossfadeStream::makeRampedRange(AudioStream* stream, int64 start, int64 length, int32 ramp)
{
    if (!stream || ramp <= 0 || 2 * static_cast<int64>(ramp) >= length) return nullptr;
    AudioMemoryStream* out = makeRamp(stream, true, start, ramp);
    AudioMemoryStream* in = out ? makeRamp(stream, false, start + length - ramp, ramp) : nullptr;
    auto* cluster = in ? new AudioCluster : nullptr;
    const bool built = cluster && cluster->insertRange(0, ramp, out) &&
                       cluster->insertRange(ramp, length - 2 * ramp, nullptr) &&
                       cluster->insertRange(length - ramp, ramp, in);
    // The cluster holds its own references to the ramps.
    if (out) out->releaseRef();
    if (in) in->releaseRef();
    if (!built && cluster)
    {
        cluster->releaseRef();
        cluster = nullptr;
    }
    return cluster;
}
