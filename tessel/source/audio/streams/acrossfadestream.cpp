/*
 * Mixes two source streams into one, each weighted by its own fade gain, and builds short faded
 * copies of a stream's frames. An opening gets a Reader with one float accessor per side; readWith
 * turns the reader's position into a position in each side's range, fetches both sides into
 * scratch buffers and sums them. The member reader serves the first opening and OwnAccess objects
 * serve those made while it is open, through the same readWith and seekWith. Streams and curves
 * are shared by all readers and are only read after construction, while position and scratch
 * belong to one reader.
 */
#include "audio/streams/acrossfadestream.h"

#include "audio/streams/alinegain.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "model/curves/minterpolator.h"

#include <algorithm>
#include <cstring>

namespace
{

// The caller owns the clone and releases it; a null curve stays null, which the gain rules take as
// a gain of 1.
MInterpolator* copyCurve(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : nullptr;
}

// The curve over its side's range, read at x.
void mapCurve(MInterpolator* curve, int64 length)
{
    // An empty range has nothing to map, and the gain rules never evaluate a curve whose length is
    // 0.
    if (curve && length > 0 && curve->setRange(0.0, static_cast<double>(length), 0.0, 1.0)) curve->recalculate();
}

// Both sides are asked for as 32-bit floats, so the mixing code needs no case for the source's own
// format. The caller owns the returned reference.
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

// Negative lengths become 0 before anything uses them. Inside the body the parameters hide the
// members of the same name, hence the this-> where the cloned curves and the clamped lengths are
// meant.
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
    // Mapped at once: the copies are this stream's own, and the gains then
    // read the same before the first open as after it.
    mapCurve(this->curveA, this->lengthA);
    mapCurve(this->curveB, this->lengthB);
}

// The other stream's curves were mapped when it was built, so cloning is enough. The open count
// and the member reader are left at their defaults: a copy starts closed, whatever readers the
// original has.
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
    // The accessors go first, while this object still holds its references to the streams they
    // were opened on.
    closeReader(member);
    if (curveA) curveA->releaseRef();
    if (curveB) curveB->releaseRef();
    if (streamA) streamA->releaseRef();
    if (streamB) streamB->releaseRef();
}

int64 ACrossfadeStream::getFrameCount()
{
    // With both lengths 1000 and a distance of 200, B begins at 200 and ends at 1200, so there are
    // 1200 frames. A distance of -200 gives 1200 too, with A shifted instead.
    return std::max(shiftB() + lengthB, shiftA() + lengthA);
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

float ACrossfadeStream::sideGainA(int64 x, int32& hint) const
{
    // Tested before the curve, so an A range of length 0 is silent from x = 0 on but still at full
    // gain before it.
    if (x >= lengthA) return 0.0f;
    if (x < 0 || !curveA) return 1.0f;
    return static_cast<float>(curveA->calculate(static_cast<double>(x), hint));
}

float ACrossfadeStream::sideGainB(int64 x, int32& hint) const
{
    if (x < 0) return 0.0f;
    // The end of the range already counts as after the fade; with length 0, B jumps from nothing
    // to the ratio at x = 0.
    if (x >= lengthB || !curveB) return ratio;
    return ratio * static_cast<float>(curveB->calculate(static_cast<double>(x), hint));
}

double ACrossfadeStream::gainA(int64 frame) const
{
    int32 hint = 0;
    return sideGainA(frame - shiftA(), hint);
}

double ACrossfadeStream::gainB(int64 frame) const
{
    int32 hint = 0;
    return sideGainB(frame - shiftB(), hint);
}

// The access stream of an opening made while the member one is open.
class ACrossfadeStream::OwnAccess : public AudioAccessStream
{
public:
    explicit OwnAccess(ACrossfadeStream& owner) : AudioAccessStream(&owner), owner(owner)
    {
        // The extra reference keeps the crossfade, and with it both streams and curves, alive as
        // long as this access stream.
        owner.retain();
        owner.openReader(reader);
    }
    OwnAccess(const OwnAccess&) = delete;
    OwnAccess& operator=(const OwnAccess&) = delete;
    ~OwnAccess() override
    {
        // The reader is closed before the owner is released, because that release may be the last
        // one and destroy the owner.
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
    // Without both streams there is nothing to mix, so an opening fails here and later code can
    // rely on streamA and streamB.
    if ((mode & AudioCoding::kWrite) || !isValid()) return nullptr;
    // The count is only ever 0 or 1: it tells whether the member reader is taken, and further
    // openings are not counted.
    if (opens > 0) return new OwnAccess(*this);
    opens = 1;
    openReader(member);
    return &access;
}

bool ACrossfadeStream::close()
{
    // Ends the member opening only; readers held by OwnAccess objects go on. A second close is
    // harmless, and the next opening gets the member reader again, at position 0.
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
    if (!reader.a || !reader.b) return -1;
    // The frame count itself is a valid position: a read from there returns 0 frames.
    reader.position = std::clamp<int64>(value, 0, getFrameCount());
    return reader.position;
}

int32 ACrossfadeStream::readSource(AudioAccessor* accessor, int64 from, int32 count, float* out, int32 channels)
{
    // Clearing the whole block first lets every early return, and a source that delivers fewer
    // frames than wanted, leave silence in the rest.
    std::memset(out, 0, static_cast<size_t>(count) * static_cast<size_t>(channels) * sizeof(float));
    if (!accessor || !accessor->isValid()) return AudioCoding::kNoAccess;
    // Frames before the stream's start are skipped. With from = -30 and count = 100, the first 30
    // frames stay silent and up to 70 are read from frame 0 into the buffer behind them.
    int64 skip = from < 0 ? -from : 0;
    if (skip >= count) return count;
    const int64 frames = accessor->getFrameCount();
    const int64 first = from + skip;
    if (first >= frames) return count;
    const auto wanted = static_cast<int32>(std::min<int64>(count - skip, frames - first));
    if (accessor->setPosition(first) < 0) return AudioCoding::kNoAccess;
    const int32 got = accessor->readFrames(wanted, out + static_cast<size_t>(skip) * static_cast<size_t>(channels));
    // Silence counts as read, so the result is the full count unless the accessor reports an
    // error.
    return got < 0 ? got : count;
}

int32 ACrossfadeStream::read(int32 frames, void* out)
{
    return readWith(member, frames, out);
}

int32 ACrossfadeStream::readWith(Reader& reader, int32 frames, void* out)
{
    if (!reader.a || !reader.b) return AudioCoding::kNoAccess;
    const int64 frameCount = getFrameCount();
    // Cut to what is left of the stream; at its end, or for a request of 0 or less, nothing is
    // read.
    const auto n = static_cast<int32>(std::min<int64>(frames, frameCount - reader.position));
    if (n <= 0) return 0;
    const int32 channels = std::max<int32>(getChannels(), 1);
    const int32 channelsA = std::max<int32>(reader.a->getChannels(), 1);
    const int32 channelsB = std::max<int32>(reader.b->getChannels(), 1);
    reader.scratchA.resize(static_cast<size_t>(n) * static_cast<size_t>(channelsA));
    reader.scratchB.resize(static_cast<size_t>(n) * static_cast<size_t>(channelsB));
    // Positions in each side's range, negative before it begins. With a distance of 200 and the
    // reader at 50, posA is 50 and posB is -150.
    int64 posA = reader.position - shiftA();
    int64 posB = reader.position - shiftB();
    // An error on either side leaves the reader's position where it was, so the same stretch can
    // be asked for again.
    if (const int32 got = readSource(reader.a, startA + posA, n, reader.scratchA.data(), channelsA); got < 0)
        return got;
    if (const int32 got = readSource(reader.b, startB + posB, n, reader.scratchB.data(), channelsB); got < 0)
        return got;

    // One hint per side, because calculate receives it by reference and the two curves are
    // separate objects.
    int32 hintA = 0;
    int32 hintB = 0;
    auto gainOfA = [&](int64 x) { return sideGainA(x, hintA); };
    auto gainOfB = [&](int64 x) { return sideGainB(x, hintB); };
    // A line ends 100 frames on, or earlier at its side's range edges, and
    // takes both its values from the part of the rule it lies in: a gain
    // that jumps at an edge is never spread over the frames before it.
    auto next = [](int64 x, int64 length)
    {
        // For a range of 250 frames the lines run 0 to 100, 100 to 200 and 200 to 250; a line
        // begun at -30 ends at 0.
        const int64 step = x + ALineGain::kFrames;
        if (x < 0) return std::min<int64>(step, 0);
        return x < length ? std::min(step, length) : step;
    };
    auto lineValueA = [&](int64 x, int64 inside)
    {
        // The rule is chosen by where the line starts, not by the point x. So the line from 200 to
        // 250 ends on the curve's value at 250 and not on the 0 that holds from there on.
        if (inside < 0) return 1.0f;
        if (inside >= lengthA) return 0.0f;
        return curveA ? static_cast<float>(curveA->calculate(static_cast<double>(x), hintA)) : 1.0f;
    };
    auto lineValueB = [&](int64 x, int64 inside)
    {
        if (inside < 0) return 0.0f;
        if (inside >= lengthB || !curveB) return ratio;
        return ratio * static_cast<float>(curveB->calculate(static_cast<double>(x), hintB));
    };
    ALineGain lineA;
    ALineGain lineB;
    auto drawA = [&](int64 x)
    {
        const int64 to = next(x, lengthA);
        lineA.draw(x, lineValueA(x, x), to, lineValueA(to, x));
    };
    auto drawB = [&](int64 x)
    {
        const int64 to = next(x, lengthB);
        lineB.draw(x, lineValueB(x, x), to, lineValueB(to, x));
    };
    // Each read starts new lines at its own first frame, so the points where curves are sampled
    // depend on where the reads begin.
    drawA(posA);
    drawB(posB);
    // True when this read ends less than 100 frames before the stream's end. With 1000 frames, a
    // read ending at 912 qualifies, and its last 100 frames take the exact gains.
    const bool endInside = frameCount < reader.position + n + ALineGain::kFrames;
    auto* result = static_cast<float*>(out);
    // A mono side plays on every channel; the channels a side lacks get nothing.
    auto sample = [](const float* frame, int32 sideChannels, int32 c)
    { return sideChannels == 1 ? frame[0] : (c < sideChannels ? frame[c] : 0.0f); };
    for (int32 i = 0; i < n; ++i, ++posA, ++posB)
    {
        float a = 0.0f;
        float b = 0.0f;
        if (endInside && n - 1 - i < ALineGain::kFrames)
        {
            a = gainOfA(posA);
            b = gainOfB(posB);
        }
        else
        {
            // Positions rise by one per frame, so a line is replaced exactly on its end frame.
            // Once the exact branch is entered it holds to the end of the read, and no line is
            // needed again.
            if (posA >= lineA.to) drawA(posA);
            if (posB >= lineB.to) drawB(posB);
            a = lineA.at(posA);
            b = lineB.at(posB);
        }
        // The three buffers are interleaved with channel counts of their own, so each needs its
        // own stride.
        const float* inA = reader.scratchA.data() + static_cast<size_t>(i) * static_cast<size_t>(channelsA);
        const float* inB = reader.scratchB.data() + static_cast<size_t>(i) * static_cast<size_t>(channelsB);
        float* frame = result + static_cast<size_t>(i) * static_cast<size_t>(channels);
        for (int32 c = 0; c < channels; ++c)
            frame[c] = a * sample(inA, channelsA, c) + b * sample(inB, channelsB, c);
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
        // Fewer frames than asked for count as a failure, as when the range runs past the stream's
        // end.
        const bool read = reader->isValid() && reader->setPosition(position) >= 0 &&
                          reader->readFrames(frames, data.data()) == frames;
        reader->releaseRef();
        if (!read) return nullptr;
    }
    for (int32 i = 0; i < frames; ++i)
    {
        // Over 4 frames a fade-out gives 1, 0.75, 0.5, 0.25 and a fade-in 0, 0.25, 0.5, 0.75: the
        // fade-out never reaches 0 and the fade-in never reaches 1.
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
    // A ramp of another length would not fit the range the caller lays it in, so it is dropped.
    if (!written || ramp->getFrameCount() != frames)
    {
        ramp->releaseRef();
        return nullptr;
    }
    return ramp;
}

AudioCluster* ACrossfadeStream::makeRampedRange(AudioStream* stream, int64 start, int64 length, int32 ramp)
{
    // For length 1000 and ramp 100 the cluster holds the fade-out at 0, 800 empty frames at 100
    // and the fade-in at 900, read from start + 900. A ramp of 500 is refused, as no empty stretch
    // would remain.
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
    // A cluster with only some of its ranges is never handed out.
    if (!built && cluster)
    {
        cluster->releaseRef();
        cluster = nullptr;
    }
    return cluster;
}
