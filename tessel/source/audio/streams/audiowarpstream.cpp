/*
 * Renders a clip stream along a time map by laying overlapping grains of the source at a fixed
 * output spacing, the hop. Settings come first, since buildTimeMap derives the block, overlap,
 * hop, crossfade table and grain schedule from them; the buffers are sized once the map is built
 * and the accessor is open. From then on renderNext reads a window of source per chunk, resamples
 * it if the rate ratio is not 1, and mixChunk places the grains and adds them into the FIFO. Grain
 * positions outlive a chunk, so later chunks and seeks reuse them.
 */
#include "audio/streams/audiowarpstream.h"

#include "audio/convert/alsamplerateconverter.h"
#include "audio/streams/audioaccessor.h"
#include "audio/warp/twarpscale.h"
#include "model/curves/minterpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

constexpr int32 kGrainStandard = 1740;
constexpr int32 kGrainSmallest = 222;
constexpr int32 kGrainLargest = 7500;

// 20 percent of the block, the multiplication in single precision.
int32 grainDefaultOverlap(int32 blockSize)
{
    return static_cast<int32>(static_cast<float>(blockSize) * 0.2f);
}

// Rounds towards minus infinity where C++ division rounds towards zero: -1 over 4 gives -1, not 0.
// mixChunk needs this near the start of the range, where the dividend goes negative.
int64 grainFloorDiv(int64 a, int64 b)
{
    const int64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

AudioWarpStream::AudioWarpStream(AudioStream* clipStream) : AudioWarpStreamBase(clipStream) {}

AudioWarpStream::AudioWarpStream(const AudioWarpStream& other)
    : AudioWarpStreamBase(other), clip(other.clip), givenGrainSize(other.givenGrainSize),
      givenPrecision(other.givenPrecision), givenOverlap(other.givenOverlap),
      givenVariance(other.givenVariance), grainSize(other.grainSize), hop(other.hop), overlap(other.overlap),
      variance(other.variance), precision(other.precision), crossfade(other.crossfade),
      chunkMargin(other.chunkMargin), maxSlope(other.maxSlope)
{
    // Only what the map's building set is taken over: the other may be
    // rendering on another thread, so the grain positions it works out as
    // it reads are made afresh here.
    setWarpScale(other.warpScale);
    if (other.resampler)
        resampler = new ALSampleRateConverter(channelCount, sampleRate, sampleRate / rateRatio, 1);
    // The schedule divides by hop, so it is rebuilt only when the other stream had a finished map.
    // The sample buffers are left empty until this stream is opened.
    if (ready && hop > 0) prepareSchedule();
}

AudioWarpStream::~AudioWarpStream()
{
    if (resampler) resampler->releaseRef();
    if (warpScale) warpScale->releaseRef();
}

void AudioWarpStream::setGrainSize(double value)
{
    givenGrainSize = value;
    // Clamping before the cast matters because converting an out-of-range double to an integer is
    // undefined. A negative value stays negative and ends at 222, while NaN, infinity or a
    // fraction such as 0.4 becomes 0 and selects 1740.
    const double clamped = std::isfinite(value) ? std::clamp(value, -1.0, 1e6) : 0.0;
    applyGrainSize(static_cast<int32>(clamped));
}

void AudioWarpStream::applyGrainSize(int32 n)
{
    if (n == 0)
        grainSize = kGrainStandard;
    else
        grainSize = std::clamp(n, kGrainSmallest, kGrainLargest);
    blockSize = 2 * grainSize;
    // An overlap that still fits is kept, otherwise it returns to a fifth of the block. The
    // standard 1740 gives a block of 3480 and a default overlap of 696.
    if (overlap == 0 || overlap > grainSize) overlap = grainDefaultOverlap(blockSize);
}

void AudioWarpStream::setPrecision(int32 value)
{
    precision = value >= 1 && value <= 30 ? value : 3;
}

// Measured against the current blockSize, so the grain size has to be set first. With a block of
// 3480, 0.25 gives 870 frames; 0.6 would give 2088, more than the grain of 1740, and falls back to
// 696.
void AudioWarpStream::setOverlap(double fraction)
{
    const double frames = std::isfinite(fraction) ? static_cast<double>(blockSize) * fraction : 0.0;
    overlap = frames >= 1.0 && frames < grainSize + 1.0 ? static_cast<int32>(frames) : 0;
    if (overlap < 1 || overlap > grainSize) overlap = grainDefaultOverlap(blockSize);
}

void AudioWarpStream::setVariance(double fraction)
{
    const double frames = std::isfinite(fraction) ? static_cast<double>(grainSize) * fraction : -1.0;
    // Anything outside 0 to 1, or not finite, ends as the full grain. The bounds are tested on the
    // double so that the cast cannot overflow.
    variance = frames > -1.0 && frames < grainSize + 1.0 ? static_cast<int32>(frames) : grainSize;
}

void AudioWarpStream::setWarpPrecision(double value)
{
    givenPrecision = value;
    // Values that cannot be cast become 0, which setPrecision turns into 3.
    setPrecision(std::isfinite(value) && std::abs(value) < 1e6 ? static_cast<int32>(value) : 0);
}

void AudioWarpStream::setWarpOverlap(double value)
{
    givenOverlap = value;
    setOverlap(value);
}

void AudioWarpStream::setWarpVariance(double value)
{
    givenVariance = value;
    setVariance(value);
}

void AudioWarpStream::setWarpScale(const TWarpScale* scale)
{
    // The copy is made before the old scale is released, so passing in the scale already held
    // works. Null clears it.
    TWarpScale* copy = scale ? static_cast<TWarpScale*>(scale->clone()) : nullptr;
    if (warpScale) warpScale->releaseRef();
    warpScale = copy;
}

bool AudioWarpStream::prepareTimeMap(PAudioClip* value, TWarpContext* context)
{
    clip = value;
    return buildTimeMap(value, context);
}

int64 AudioWarpStream::getGrainPosition(int32 index) const
{
    return index >= 0 && index < grainCount ? grainPositions[static_cast<std::size_t>(index)] : kUncomputed;
}

// Grain index begins hop times index frames into the range. The result is in frames of the
// resampled source, hence the division by rateRatio, and is rounded to the nearest. The index is
// widened first so that the product cannot overflow 32 bits.
int64 AudioWarpStream::nominalPosition(int32 index)
{
    return static_cast<int64>(sourcePositionAt(rangeStart + static_cast<int64>(index) * hop) / rateRatio +
                              0.5);
}

bool AudioWarpStream::buildTimeMap(PAudioClip* value, TWarpContext* context)
{
    AudioWarpStreamBase::buildTimeMap(value, context);
    // Cleared while the settings change, since renderNext refuses to run until it is set again.
    ready = false;
    if (grainSize == 0) applyGrainSize(0);
    const auto length = static_cast<double>(rangeEnd - rangeStart);
    // A grain may take at most a fifth of the range, so a range of 5000 frames limits it to 1000.
    if (grainSize > length * 0.2) grainSize = static_cast<int32>(length * 0.2);

    const double span = sourcePositionAt(rangeEnd) - sourcePositionAt(rangeStart);
    // Written as a negation so that a NaN span is caught here too, before it is used as a divisor.
    if (!(span > 0.0) || !std::isfinite(span))
    {
        // A map that does not advance (one tab, or tabs that fall) has no
        // stretch to render: the source plays as it is.
        warpEnabled = false;
        if (grainSize < 1) applyGrainSize(0);
        blockSize = 2 * grainSize;
        ready = true;
        return true;
    }
    // Output frames per frame of resampled source. Grain, overlap and variance scale with it
    // together: a range of 96000 over a span of 48000 at ratio 1 gives 2, so a grain of 1740
    // becomes 3480, and an overlap of 696 becomes 1392.
    const double stretch = length / span * rateRatio;
    if (stretch != 1.0 && grainSize > 0)
    {
        // The shares are taken before applyGrainSize changes the sizes they are measured against.
        const double varianceShare = static_cast<double>(variance) / grainSize;
        const double overlapShare = blockSize > 0 ? static_cast<double>(overlap) / blockSize : 0.2;
        applyGrainSize(static_cast<int32>(std::min(stretch * grainSize + 0.5, 1e6)));
        if (grainSize > length * 0.2) applyGrainSize(static_cast<int32>(length * 0.2));
        overlap = static_cast<int32>(overlapShare * blockSize);
        if (overlap < 1 || overlap > grainSize) overlap = grainDefaultOverlap(blockSize);
        variance = static_cast<int32>(varianceShare * grainSize);
        if (variance < 0 || variance > grainSize) variance = grainSize;
    }
    // These limits hold for the rest of the rendering: overlap lies between 1 and grainSize, so
    // hop is at least grainSize and never 0. As hop is then also at least overlap, no output frame
    // lies under more than two grains.
    if (grainSize < 1) grainSize = 1;
    blockSize = 2 * grainSize;
    if (overlap < 1 || overlap > grainSize) overlap = grainDefaultOverlap(blockSize);
    if (overlap < 1) overlap = 1;
    hop = blockSize - overlap;
    if (variance < 0 || variance > grainSize) variance = grainSize;
    if (precision < 1 || precision > 30) precision = 3;

    if (!resampler && rateRatio != 1.0)
        resampler = new ALSampleRateConverter(channelCount, sampleRate, sampleRate / rateRatio, 1);

    // The chunk's source margin.
    const double mapStretch = length / span;
    // Ten blocks, then enlarged by the rate ratio and by the map's stretch whichever side of 1
    // they lie on. A block of 3480 gives 34800; a ratio of 2 or of 0.5 makes it 69600.
    auto m = static_cast<int64>(blockSize) * 10;
    m = rateRatio <= 1.0 ? static_cast<int64>(static_cast<double>(m) / rateRatio)
                         : static_cast<int64>(static_cast<double>(m) * rateRatio);
    chunkMargin = mapStretch <= 1.0 ? static_cast<int64>(static_cast<double>(m) / mapStretch)
                                    : static_cast<int64>(mapStretch * static_cast<double>(m));
    // The steepest segment of the map bounds how much source a full chunk can span, which
    // sizeBuffers relies on. Points that share an x are passed over to avoid dividing by zero.
    maxSlope = 0.0;
    for (int32 i = 1; timeMap && i < timeMap->countPoints(); ++i)
    {
        const MPoint* a = timeMap->getPoint(i - 1);
        const MPoint* b = timeMap->getPoint(i);
        if (b->x > a->x) maxSlope = std::max(maxSlope, std::abs(b->y - a->y) / (b->x - a->x));
    }

    makeCrossfade();
    prepareSchedule();
    // Without an accessor the sizing waits for openAccessStream.
    if (getAccessor()) sizeBuffers();
    renderPosition = 0;
    fifoFrames = fifoReadIndex = 0;
    ready = true;
    return true;
}

// Fills one raised-cosine hump of 2 * overlap frames: the first half is the fade in, the second
// the fade out, with each weight repeated for every channel. An overlap of 2 gives 0, 0.75, 0.75,
// 0. It must be rebuilt whenever overlap or the channel count changes.
void AudioWarpStream::makeCrossfade()
{
    const int32 entries = 2 * overlap;
    crossfade.assign(static_cast<std::size_t>(entries) * channelCount, 0.0f);
    const auto s = static_cast<float>(2.0 * std::numbers::pi / (entries - 1 > 0 ? entries - 1 : 1));
    for (int32 i = 0; i < entries; ++i)
    {
        const auto weight =
            static_cast<float>(0.5 - 0.5 * std::cos(static_cast<float>(static_cast<float>(i) * s)));
        for (int32 c = 0; c < channelCount; ++c)
            crossfade[static_cast<std::size_t>(i) * channelCount + c] = weight;
    }
}

// Fixes the last grains by counting back from the source position of the range's end, and marks
// the rest as not worked out. With a length of 10000 and a hop of 2784 there are 5 grains,
// pinnedFrom is 3 and rem is 1648; at ratio 1, grain 3 starts 1648 frames before the source end
// and grain 4 starts 1136 after it.
void AudioWarpStream::prepareSchedule()
{
    const int64 length = rangeEnd - rangeStart;
    grainCount = static_cast<int32>(static_cast<double>(length) / hop + 1.5);
    grainPositions.assign(static_cast<std::size_t>(grainCount), kUncomputed);
    lastComputedGrain = -1;
    const auto margin = static_cast<int64>(channelCount * 0.2 * variance + 0.5 + blockSize);
    pinnedFrom = static_cast<int32>(length / hop);
    const int64 rem = length - static_cast<int64>(pinnedFrom) * hop;
    const auto srcEnd = static_cast<int64>(sourcePositionAt(rangeEnd) / rateRatio + 0.5);
    auto at = [&](int32 i) -> int64& { return grainPositions[static_cast<std::size_t>(i)]; };
    at(pinnedFrom) =
        static_cast<int64>(static_cast<double>(srcEnd) - static_cast<double>(rem) / rateRatio + 0.5);
    if (pinnedFrom < grainCount - 1)
        at(grainCount - 1) = static_cast<int64>(static_cast<double>(srcEnd) +
                                                static_cast<double>(hop - rem) / rateRatio + 0.5);
    // When the range ends inside the last grain's fade in, the grain before it is still sounding
    // there, so it is pinned as well, one hop earlier.
    if (rem < overlap && pinnedFrom >= 3)
    {
        --pinnedFrom;
        at(pinnedFrom) = static_cast<int64>(static_cast<double>(at(pinnedFrom + 1)) - hop / rateRatio + 0.5);
    }
    // The source frame that searching for the grain at pinnedFrom could reach: its nominal
    // position plus the search width and a block. While that passes the source end, one more grain
    // is pinned; the loop stops once pinnedFrom is 2.
    auto tailStart = [&]
    {
        return static_cast<int64>((sourcePositionAt(rangeStart + static_cast<int64>(pinnedFrom) * hop) +
                                   static_cast<double>(margin)) /
                                      rateRatio +
                                  0.5);
    };
    int64 x = tailStart();
    while (x > srcEnd && pinnedFrom >= 3)
    {
        --pinnedFrom;
        at(pinnedFrom) = at(pinnedFrom + 1) - hop;
        x = tailStart();
    }
    // Turning the warp off here makes tell and seek go straight to the accessor.
    if (x < hop) warpEnabled = false;
    for (int32 i = 0; i < pinnedFrom; ++i)
        at(i) = kUncomputed;
}

void AudioWarpStream::sizeBuffers()
{
    const int64 capacity = static_cast<int64>(blockSize) * 12;
    const auto span = static_cast<int64>(maxSlope * static_cast<double>(capacity)) + 4;
    // Mirrors the window renderNext reads: one margin before, the chunk's span, and one margin per
    // channel after. Changing either sum means changing the other, as renderNext gives up on a
    // window larger than this buffer.
    const int64 frames = chunkMargin * (channelCount + 1) + span + 4;
    readBuffer.assign(static_cast<std::size_t>(frames) * channelCount, 0.0f);
    if (rateRatio != 1.0)
    {
        const int64 converted = std::max<int64>(
            ALSampleRateConverter::maxOutputFrames(frames, sampleRate, sampleRate / rateRatio, 1),
            static_cast<int64>(static_cast<double>(frames) / rateRatio + 0.5) + 16);
        convertBuffer.assign(static_cast<std::size_t>(converted + 64) * channelCount, 0.0f);
    }
    firstTemplate.assign(static_cast<std::size_t>(overlap) * channelCount + 1, 0.0f);
    secondTemplate.assign(static_cast<std::size_t>(overlap) * channelCount + 1, 0.0f);
}

AudioAccessStream* AudioWarpStream::openAccessStream(int32 mode)
{
    // Asked before the base opens the stream, because afterwards the accessor exists. Only the
    // first opening sizes the buffers and rewinds.
    const bool first = getAccessor() == nullptr;
    AudioAccessStream* opened = AudioWarpStreamBase::openAccessStream(mode);
    if (opened && first && ready)
    {
        sizeBuffers();
        renderPosition = 0;
    }
    return opened;
}

int64 AudioWarpStream::tell()
{
    if (!getAccessor()) return -1;
    if (!timeMap || !warpEnabled) return getAccessor()->getPosition();
    // renderPosition is where rendering has got to, so frames still waiting in the FIFO are taken
    // off. With 5000 rendered and 3000 in the FIFO, of which 1000 are read, the reader stands at
    // 3000.
    return renderPosition - (fifoFrames - fifoReadIndex);
}

int64 AudioWarpStream::seek(int64 position)
{
    if (!getAccessor()) return -1;
    if (!timeMap || !warpEnabled) return getAccessor()->setPosition(position);
    const int64 now = tell();
    if (position < 0 || position == now) return now;
    const int64 ahead = position - now;
    // A short jump forward only skips frames already rendered. Any other move, backwards included,
    // empties the FIFO and renders again from the new position; a negative target is ignored.
    if (ahead > 0 && ahead < fifoFrames - fifoReadIndex)
    {
        fifoReadIndex += static_cast<int32>(ahead);
        return position;
    }
    fifoFrames = fifoReadIndex = 0;
    renderPosition = position;
    if (resampler) resampler->reset();
    return tell();
}

// Tops up the FIFO by one chunk. True can also mean that nothing was needed, as when over a fifth
// of the capacity is unread or the range's end is reached; false means no chunk could be made.
bool AudioWarpStream::renderNext()
{
    AudioAccessor* reader = getAccessor();
    if (!reader || !ready || hop <= 0) return false;
    const int32 available = fifoFrames - fifoReadIndex;
    const int32 capacity = fifoCapacity();
    if (static_cast<float>(available) > static_cast<float>(capacity) * 0.2f) return true;
    if (rangeEnd < renderPosition) return false;
    // Whole blocks only: with a capacity of 34800, 5000 frames waiting and a block of 3480, 8
    // blocks or 27840 frames fit. The range's end may then cut the last chunk shorter.
    int64 n = static_cast<int64>((capacity - available) / blockSize) * blockSize;
    if (n < blockSize && available >= 1) return true;
    compactFifo();
    n = std::min(n, rangeEnd - renderPosition);
    if (n <= 0) return true;

    const auto s0 = static_cast<int64>(sourcePositionAt(renderPosition) + 0.5);
    const auto s1 = static_cast<int64>(sourcePositionAt(renderPosition + n) + 0.5);
    chunkStart = renderPosition;
    chunkSourceStart = static_cast<int64>(static_cast<double>(s0) / rateRatio + 0.5);
    const int64 M = chunkMargin;
    const int64 after = (s1 - s0) + M * channelCount;
    int64 length = after + M;
    const auto rangeEndSource = static_cast<int64>(sourcePositionAt(rangeEnd));
    const int64 over = std::max<int64>(0, (s1 + M) - rangeEndSource);
    const auto channels = static_cast<std::size_t>(channelCount);
    if (length <= 0 || static_cast<std::size_t>(length) * channels > readBuffer.size() ||
        after > std::numeric_limits<int32>::max())
        return false;
    // Frames the reader does not deliver stay silent instead of keeping the last chunk's samples.
    std::fill_n(readBuffer.begin(), static_cast<std::size_t>(length) * channels, 0.0f);

    // Close to the source's start there is less than a margin to read, so the missing part stays
    // as zeros at the front. With s0 at 1000 and M at 34800, lead is 33800, and s0 still falls
    // exactly M frames into the buffer.
    int64 lead = 0;
    if (s0 >= M)
        reader->setPosition(s0 - M);
    else
    {
        reader->setPosition(0);
        lead = M - s0;
    }
    const int64 wanted = length - lead - over;
    if (wanted > 0)
    {
        const int32 got = reader->readFrames(static_cast<int32>(wanted),
                                             readBuffer.data() + static_cast<std::size_t>(lead) * channels);
        if (got > 0 && got < wanted) length -= wanted - got;
    }

    int32 k = 0;
    // The two limits differ in unit: windowAfter counts frames, windowBefore counts samples over
    // all channels. The checks in mixChunk and computeGrainPositions depend on this.
    windowAfter = static_cast<int32>(after);
    windowBefore = static_cast<int32>(M * channelCount);
    if (rateRatio == 1.0)
        k = mixChunk(readBuffer.data() + static_cast<std::size_t>(M) * channels, fifoWriteAt(),
                     static_cast<int32>(n));
    else if (resampler)
    {
        const double scaled = static_cast<double>(length) / rateRatio * 4.0 * channelCount;
        if (scaled > static_cast<double>(std::numeric_limits<int32>::max())) return false;
        const auto expected = static_cast<int64>(static_cast<double>(length) / rateRatio + 0.5);
        if (static_cast<std::size_t>(expected + 64) * channels > convertBuffer.size()) return false;
        std::fill(convertBuffer.begin(), convertBuffer.end(), 0.0f);
        // Each chunk is a window of its own: the converter starts afresh and
        // gives out all it holds.
        resampler->reset();
        const int32 produced = resampler->processFloat(readBuffer.data(), convertBuffer.data(),
                                                       static_cast<int32>(length), channelCount, true);
        int64 resampledAfter = after + (produced - expected);
        // Rounded to frames before multiplying by the channels, so that the pointer passed to
        // mixChunk falls on the first channel of a frame.
        windowBefore =
            static_cast<int32>(static_cast<int64>(static_cast<double>(M) / rateRatio + 0.5) * channelCount);
        resampledAfter = static_cast<int64>(static_cast<double>(resampledAfter) / rateRatio + 0.5);
        windowAfter = static_cast<int32>(resampledAfter);
        k = mixChunk(convertBuffer.data() + windowBefore, fifoWriteAt(), static_cast<int32>(n));
        blendEdges(fifoWriteAt(), renderPosition, k);
    }
    // If mixChunk refused the chunk, k is 0 and neither the position nor the FIFO moves.
    renderPosition = chunkStart + k;
    fifoFrames += k;
    return k > 0;
}

float AudioWarpStream::grainWeight(int32 index, int32 offset) const
{
    const auto channels = static_cast<std::size_t>(channelCount);
    // Grain 0 has no predecessor to blend with, so it starts at full weight.
    if (offset < overlap) return index == 0 ? 1.0f : crossfade[static_cast<std::size_t>(offset) * channels];
    const int32 tailStart = blockSize - overlap;
    // The fade out reads the table's second half: with a block of 3480 and an overlap of 696,
    // offset 2784 reads entry 696 and offset 3479 reads entry 1391.
    if (offset >= tailStart)
        return crossfade[static_cast<std::size_t>(overlap + offset - tailStart) * channels];
    return 1.0f;
}

int32 AudioWarpStream::mixChunk(const float* buffer, float* out, int32 frames)
{
    const int64 from = chunkStart - rangeStart;
    const int64 to = from + frames; // exclusive, relative to rangeStart
    // The first grain whose end lies past from, and the last that starts before to. With a block
    // of 3480 and a hop of 2784, a chunk from 27840 to 55680 takes grains 9 to 19; grain 8 ends at
    // 25752.
    const auto first = static_cast<int32>(std::max<int64>(0, grainFloorDiv(from - blockSize, hop) + 1));
    const auto last = static_cast<int32>(std::min<int64>(grainCount - 1, grainFloorDiv(to - 1, hop)));
    if (last < first) return 0;
    if (!ensureGrainPositions(buffer, first, std::min(last + 1, grainCount - 1))) return 0;

    // All grains are checked before the output is touched, so a refused chunk leaves nothing half
    // mixed.
    const auto channels = static_cast<std::size_t>(channelCount);
    // Every sample a grain adds must lie inside the chunk's window.
    for (int32 i = first; i <= last; ++i)
    {
        const int64 position = grainPositions[static_cast<std::size_t>(i)];
        if (position == kUncomputed) continue;
        const int64 start = static_cast<int64>(i) * hop;
        const int64 u0 = std::max(from, start) - start;
        const int64 u1 = std::min(to, start + blockSize) - start;
        const int64 rel = position - chunkSourceStart;
        if ((rel + u0) * channelCount < -windowBefore ||
            (rel + u1) * channelCount > static_cast<int64>(windowAfter) * channelCount)
            return 0;
    }
    std::fill_n(out, static_cast<std::size_t>(frames) * channels, 0.0f);
    for (int32 i = first; i <= last; ++i)
    {
        const int64 position = grainPositions[static_cast<std::size_t>(i)];
        if (position == kUncomputed) continue;
        const int64 start = static_cast<int64>(i) * hop;
        const int64 t0 = std::max(from, start);
        const int64 t1 = std::min(to, start + blockSize);
        const int64 rel = position - chunkSourceStart;
        for (int64 t = t0; t < t1; ++t)
        {
            const auto u = static_cast<int32>(t - start);
            const float weight = grainWeight(i, u);
            const float* in = buffer + (rel + u) * channelCount;
            float* o = out + static_cast<std::size_t>(t - from) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                o[c] += weight * in[c];
        }
    }
    return frames;
}

bool AudioWarpStream::ensureGrainPositions(const float* buffer, int32 first, int32 last)
{
    // Pinned grains already have positions, so the work stops just before them.
    const int32 end = std::min(last, pinnedFrom - 1);
    // Carries on after the unbroken run of computed grains, or starts at first when a seek has
    // jumped beyond it.
    const int32 begin = first > lastComputedGrain ? std::max(first, 0) : lastComputedGrain + 1;
    for (int32 i = begin; i <= end; ++i)
    {
        if (grainPositions[static_cast<std::size_t>(i)] != kUncomputed) continue;
        if (!computeGrainPositions(buffer, i, end)) return false;
        // A following grain placed earlier was matched to another predecessor, so it is cleared to
        // be worked out anew.
        if (end < pinnedFrom - 2 && end > i) grainPositions[static_cast<std::size_t>(end + 1)] = kUncomputed;
        // Advances only if the new grains adjoin the run from grain 0. After a seek ahead it stays
        // put, so the gap is still filled when playback returns there.
        if (lastComputedGrain == i - 1) lastComputedGrain = end;
        if (lastComputedGrain >= pinnedFrom - 1) lastComputedGrain = grainCount - 1;
        break;
    }
    return true;
}

// Places grains first to last one after another, each near its nominal position where the source
// best continues what the previous grain plays over the overlap. Offsets here count samples, not
// frames, relative to the chunk's source start. The window checks come before the first position
// is stored, so failing them leaves the schedule unchanged.
bool AudioWarpStream::computeGrainPositions(const float* buffer, int32 first, int32 last)
{
    const int32 C = channelCount;
    // The first 30 percent of the overlap is left out of the comparison. In stereo with an overlap
    // of 696, skip is 418 and compare 974 samples.
    const auto skip = static_cast<int64>(overlap * 0.3 * C + 0.5);
    const int64 compare = static_cast<int64>(overlap) * C - skip;
    // The reach to either side: a variance of 870 in stereo gives 348 samples, or 174 frames. With
    // a variance of 0 the loop below does not run and grains keep their nominal positions.
    const auto search = static_cast<int64>(C * 0.2 * variance + 0.5);
    // At least one sample, or the search would never end.
    const int64 step = std::max<int64>(1, static_cast<int64>(C * (precision * 0.4) + 0.5));
    // The score to beat, 0.001 at the default overlap. In silence all scores are 0, so the nominal
    // position stands.
    const auto threshold =
        static_cast<float>((overlap * 0.001) / static_cast<double>(static_cast<float>(blockSize) * 0.2f));
    const int64 base = chunkSourceStart * C;
    const int64 low = -windowBefore;
    const int64 high = static_cast<int64>(windowAfter) * C;
    auto at = [&](int32 i) -> int64& { return grainPositions[static_cast<std::size_t>(i)]; };

    int32 start = first;
    int64 previous = 0;
    if (first == 0)
    {
        previous = nominalPosition(0);
        start = 1;
    }
    else
        previous = at(first - 1) == kUncomputed ? nominalPosition(first - 1) : at(first - 1);
    // Where the previous grain's own material arrives one hop later; a perfect continuation would
    // start here.
    int64 c = (previous + hop) * C - base;
    // Every read of the search, the skip and the second sum included, stays
    // inside the window.
    if (compare <= 0 || c + skip < low || c + skip + compare > high) return false;
    for (int32 i = start; i <= last; ++i)
    {
        const int64 r = nominalPosition(i) * C - base;
        const int64 extra = i == pinnedFrom - 1 ? static_cast<int64>(hop) * C : 0;
        if (r + skip - search < low || r + skip + search + compare + extra > high) return false;
    }
    if (static_cast<std::size_t>(compare) > firstTemplate.size()) return false;

    if (first == 0)
        at(0) = previous;
    else if (at(first - 1) == kUncomputed)
        at(first - 1) = previous;
    for (int32 i = start; i <= last; ++i)
    {
        const int64 r = nominalPosition(i) * C - base;
        for (int64 k = 0; k < compare; ++k)
            firstTemplate[static_cast<std::size_t>(k)] = buffer[skip + c + k];
        bool both = false;
        // The last free grain must also lead into the first pinned one, which cannot move. A
        // second template is taken from that grain, and the score becomes the mean of both
        // matches.
        if (i == pinnedFrom - 1)
        {
            const int64 next = skip + at(i + 1) * C - base;
            if (next < low || next + compare > high)
            {
                if (at(i) == kUncomputed) at(i) = nominalPosition(i);
                c = static_cast<int64>(hop) * C + at(i) * C - base;
                continue;
            }
            for (int64 k = 0; k < compare; ++k)
                secondTemplate[static_cast<std::size_t>(k)] = buffer[next + k];
            both = true;
        }
        int64 best = 0;
        float bestScore = threshold;
        for (int64 o = -search; o < search; o += step)
        {
            float score = 0.0f;
            const float* candidate = buffer + skip + r + o;
            // Every third sample is enough to rank the candidates and cuts the cost to a third.
            for (int64 k = 0; k < compare; k += 3)
                score += candidate[k] * firstTemplate[static_cast<std::size_t>(k)];
            if (both)
            {
                const float* ahead = candidate + static_cast<int64>(hop) * C;
                for (int64 k = 0; k < compare; k += 3)
                    score += ahead[k] * secondTemplate[static_cast<std::size_t>(k)];
                score *= 0.5f;
            }
            if (score > bestScore)
            {
                bestScore = score;
                best = o;
            }
        }
        at(i) = (r + best + base) / C;
        // The next template follows from the position just chosen, not the nominal one, so that
        // each shift carries on to the next grain.
        c = static_cast<int64>(hop) * C + r + best;
    }
    return true;
}
