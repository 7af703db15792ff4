#include "platform/audiodriver/ltcdecoder.h"

#include <algorithm>
#include <cmath>

namespace Platform::Audio
{

namespace
{

// Bits a second the decoder follows: a code from half to twice the speed of
// 24 to 30 frames a second.
constexpr double kFewestBits = 600.0;
constexpr double kMostBits = 6000.0;
// Below this peak (about -60 dBFS) the input carries no code.
constexpr double kQuietest = 0.001;
// The hysteresis around the centre, as a share of the peak.
constexpr double kThreshold = 0.25;
constexpr std::uint64_t kSyncForward = 0x3FFD;
constexpr std::uint32_t kSyncBackward = 0xBFFC;

std::int32_t field(std::uint64_t data, int first, int bits)
{
    return static_cast<std::int32_t>((data >> first) & ((1u << bits) - 1u));
}

} // namespace

std::int64_t LtcFrame::frameCount() const
{
    const std::int64_t totalMinutes = hours * 60 + minutes;
    const std::int64_t labels = (totalMinutes * 60 + seconds) * framesPerSecond + frames;
    if (!dropFrame) return labels;
    // Two labels are skipped at every minute but each tenth.
    return labels - 2 * (totalMinutes - totalMinutes / 10);
}

double LtcFrame::exactRate() const
{
    return dropFrame ? 30000.0 / 1001.0 : static_cast<double>(framesPerSecond);
}

double LtcFrame::secondsAtSample() const
{
    // Read forwards the frame is over at `sample`, read backwards it starts there.
    return static_cast<double>(frameCount() + (reverse ? 0 : 1)) / exactRate();
}

void LtcDecoder::reset(double rate) noexcept QUIVRA_NONBLOCKING
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    centre = 0.0;
    peak = 0.0;
    // The centre follows over about 20 ms, the peak decays over about 100 ms.
    centreRate = 1.0 / (0.02 * sampleRate);
    peakDecay = std::exp(-1.0 / (0.1 * sampleRate));
    high = false;
    previous = 0.0f;
    haveEdge = false;
    lastEdge = 0.0;
    cell = 0.0;
    loseBits();
}

void LtcDecoder::loseBits() noexcept QUIVRA_NONBLOCKING
{
    halfSeen = false;
    recent = 0;
    older = 0;
    bitsKept = 0;
}

std::int32_t LtcDecoder::process(const float* samples, std::int32_t count, std::int64_t firstSample,
                                 LtcFrame* out, std::int32_t capacity) noexcept QUIVRA_NONBLOCKING
{
    std::int32_t found = 0;
    if (!samples) return 0;
    const double longestGap = sampleRate / kFewestBits;
    for (std::int32_t i = 0; i < count; ++i)
    {
        const float sample = samples[i];
        const double at = static_cast<double>(firstSample + i);
        if (!std::isfinite(sample))
        {
            previous = 0.0f;
            continue;
        }
        centre += (sample - centre) * centreRate;
        const double level = sample - centre;
        peak = std::max(std::fabs(level), peak * peakDecay);
        const double before = previous - centre;
        previous = sample;
        if (haveEdge && at - lastEdge > longestGap)
        {
            // The code stopped or was cut: start again at its next transition.
            haveEdge = false;
            cell = 0.0;
            loseBits();
        }
        if (peak < kQuietest) continue;
        const double threshold = kThreshold * peak;
        const double target = high ? -threshold : threshold;
        if (high ? level >= target : level <= target) continue;
        high = !high;
        // Where between the two samples the level passed the threshold.
        double part = 1.0;
        if (level != before) part = std::clamp((target - before) / (level - before), 0.0, 1.0);
        edge(at - 1.0 + part, out, capacity, found);
    }
    return found;
}

void LtcDecoder::edge(double at, LtcFrame* out, std::int32_t capacity,
                      std::int32_t& found) noexcept QUIVRA_NONBLOCKING
{
    if (!haveEdge)
    {
        haveEdge = true;
        lastEdge = at;
        return;
    }
    const double from = lastEdge;
    const double span = at - from;
    lastEdge = at;
    if (span > sampleRate / kFewestBits || span < sampleRate / (2.0 * kMostBits))
    {
        cell = 0.0;
        loseBits();
        return;
    }
    if (cell == 0.0)
    {
        // A first guess, a whole cell or half of one: the next spans tell.
        cell = span;
        return;
    }
    const double ratio = span / cell;
    if (ratio >= 1.5)
    {
        // The guess was a half cell.
        cell = span;
        loseBits();
        return;
    }
    if (ratio <= 0.3)
    {
        // A spike, no transition of the code.
        loseBits();
        return;
    }
    if (ratio > 0.75)
    {
        cell += (span - cell) * 0.25;
        // A half of a one left alone means the halves were paired wrongly.
        if (halfSeen) loseBits();
        pushBit(false, from, at, out, capacity, found);
        return;
    }
    cell += (2.0 * span - cell) * 0.25;
    if (!halfSeen)
    {
        halfSeen = true;
        halfStart = from;
        return;
    }
    halfSeen = false;
    pushBit(true, halfStart, at, out, capacity, found);
}

void LtcDecoder::pushBit(bool one, double start, double at, LtcFrame* out, std::int32_t capacity,
                         std::int32_t& found) noexcept QUIVRA_NONBLOCKING
{
    bitStarts[bitsPushed % kFrameBits] = start;
    ++bitsPushed;
    older = ((older << 1) | static_cast<std::uint32_t>(recent >> 63)) & 0xFFFFu;
    recent = (recent << 1) | (one ? 1u : 0u);
    if (bitsKept < kFrameBits) ++bitsKept;
    if (bitsKept < kFrameBits) return;
    std::uint64_t data = 0;
    bool reverse = false;
    if ((recent & 0xFFFFu) == kSyncForward)
    {
        // Data bit i arrived 79 - i bits before the newest.
        for (int i = 0; i < 64; ++i)
        {
            const int age = 79 - i;
            const std::uint64_t bit = age >= 64 ? (older >> (age - 64)) & 1u : (recent >> age) & 1u;
            data |= bit << i;
        }
    }
    else if (older == kSyncBackward)
    {
        // Read backwards bit i is the i-th newest.
        data = recent;
        reverse = true;
    }
    else
        return;
    LtcFrame frame;
    // The oldest of the 80 bits is the frame's first.
    frame.samplesPerFrame = at - bitStarts[bitsPushed % kFrameBits];
    if (!readFrame(data, reverse, at, frame)) return;
    if (found < capacity && out) out[found] = frame;
    ++found;
}

bool LtcDecoder::readFrame(std::uint64_t data, bool reverse, double at,
                           LtcFrame& frame) const noexcept QUIVRA_NONBLOCKING
{
    const std::int32_t frameUnits = field(data, 0, 4);
    const std::int32_t frameTens = field(data, 8, 2);
    const std::int32_t secondUnits = field(data, 16, 4);
    const std::int32_t secondTens = field(data, 24, 3);
    const std::int32_t minuteUnits = field(data, 32, 4);
    const std::int32_t minuteTens = field(data, 40, 3);
    const std::int32_t hourUnits = field(data, 48, 4);
    const std::int32_t hourTens = field(data, 56, 2);
    if (frameUnits > 9 || secondUnits > 9 || minuteUnits > 9 || hourUnits > 9) return false;
    frame.frames = frameTens * 10 + frameUnits;
    frame.seconds = secondTens * 10 + secondUnits;
    frame.minutes = minuteTens * 10 + minuteUnits;
    frame.hours = hourTens * 10 + hourUnits;
    if (frame.frames >= 30 || frame.seconds >= 60 || frame.minutes >= 60 || frame.hours >= 24) return false;
    frame.dropFrame = field(data, 10, 1) != 0;
    frame.colourFrame = field(data, 11, 1) != 0;
    frame.userBits = 0;
    for (int group = 0; group < 8; ++group)
        frame.userBits |= static_cast<std::uint32_t>(field(data, 4 + 8 * group, 4)) << (4 * group);
    frame.reverse = reverse;
    frame.sample = static_cast<std::int64_t>(std::llround(at));

    // The nominal rate from the bit rate; a label past it says more.
    const double rate = sampleRate / frame.samplesPerFrame;
    frame.framesPerSecond = rate < 24.5 ? 24 : rate < 27.5 ? 25 : 30;
    if (frame.frames >= frame.framesPerSecond) frame.framesPerSecond = frame.frames >= 25 ? 30 : 25;
    if (frame.dropFrame)
    {
        frame.framesPerSecond = 30;
        // Labels 0 and 1 do not exist at the start of a minute but each tenth.
        if (frame.seconds == 0 && frame.frames < 2 && frame.minutes % 10 != 0) return false;
    }
    return true;
}

} // namespace Platform::Audio
