// The audio channel's playback read on the audio thread, and scrubbing.
//
// A scrubbed block copies the stretch of the time buffer it passes over into
// the channel's scrub windows (through the buffer's reader protocol, so a
// fill cannot tear it) and plays it at the scrub speed: interpolated sample
// by sample in the simple form, or taken as a run and resampled to the
// block in the resampling form, with a level ramp that quiets slow speeds.
// The windows and the ramp levels belong to the channel: channels run on
// several workers at once, and a level shared between them would carry one
// channel's ramp into another's.

#include "audio/channels/qebaudiochannel.h"

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qeboptrack.h"
#include "transport/scrub/tscrubclockprovider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

void silence(float** buffers, int32 channels, int64 frames) QUIVRA_NONBLOCKING
{
    for (int32 c = 0; c < channels; ++c)
        if (buffers[c]) std::memset(buffers[c], 0, static_cast<size_t>(frames) * sizeof(float));
}

} // namespace

void QEBAudioChannel::takeScrubSettings()
{
    QebDeck* deck = QebDeck::instance();
    scrubGain.store(static_cast<float>(deck ? deck->getScrubVolume() : 1.0), std::memory_order_relaxed);
    simpleScrub.store(deck && deck->getCpuSavingScrub(), std::memory_order_relaxed);
}

void QEBAudioChannel::makeScrubResamplers(int32 channels)
{
    const int32 wanted = std::clamp(channels, 2, kMaxScrubChannels);
    // Two guard samples for the interpolation past the window's end.
    if (scrubTaken.empty()) scrubTaken.assign(static_cast<size_t>(kScrubWindow) + 2, 0.0f);
    for (int32 c = scrubResamplerCount.load(); c < wanted; ++c)
    {
        auto resampler = std::make_unique<ScrubResampler>();
        resampler->window.assign(static_cast<size_t>(kScrubWindow) + 2, 0.0f);
        scrubWindows[c] = resampler->window.data();
        scrubResamplers[c] = std::move(resampler);
        scrubResamplerCount.store(c + 1, std::memory_order_release);
    }
}

bool QEBAudioChannel::readPlayback(int64 start, int64 end, int32 channels, float** buffers) QUIVRA_NONBLOCKING
{
    if (!buffers || end <= start || channels < 1) return false;
    const int32 own = timeBuffer->getChannelCount();
    // More channels than the buffer holds: nothing this channel can play.
    if (own < channels)
    {
        silence(buffers, channels, end - start);
        return false;
    }
    int32 result = 0;
    if (scrubRead(start, end, channels, buffers, result)) return result != 0;
    if (!getPlaybackLoader() || streamMode.load(std::memory_order_relaxed) != 0 || channels != own)
        return false;
    return timeBuffer->read(start, end, buffers);
}

namespace
{

// The engine's scrub clock as a scrub source.
class QebClockScrubSource final : public IQebScrubSource
{
public:
    explicit QebClockScrubSource(TScrubClockProvider* clock) : clock(clock) {}
    bool isScrubbing() const QUIVRA_NONBLOCKING override
    {
        return clock->getMode() != TScrubClockProvider::kStopped;
    }
    int32 getScrubMode() const QUIVRA_NONBLOCKING override { return clock->getScrubState(); }
    double getScrubSpeed() const QUIVRA_NONBLOCKING override { return clock->getSpeed(); }
    double getScrubPositionAt(double offset) const QUIVRA_NONBLOCKING override
    {
        return clock->getPositionAt(offset);
    }

private:
    TScrubClockProvider* clock;
};

} // namespace

bool QEBAudioChannel::scrubRead(int64 start, int64 end, int32 channels, float** buffers,
                                int32& result) QUIVRA_NONBLOCKING
{
    const IQebScrubSource* source = scrubSource.load(std::memory_order_acquire);
    TScrubClockProvider* clock = nullptr;
    if (!source)
    {
        QebProcessRoot* root = track ? track->getRoot() : nullptr;
        clock = root ? root->getScrubClock() : nullptr;
        if (!clock) return false;
    }
    const QebClockScrubSource engineSource(clock);
    if (!source) source = &engineSource;
    if (!source->isScrubbing()) return false;
    QebProcessChannel* unit = playUnit.load(std::memory_order_acquire);
    if (!unit || unit->isMuted()) return false;

    const auto n = static_cast<int32>(std::min<int64>(end - start, kScrubWindow));
    const int64 p = 0; // the time buffer counts in the positions the scrub source does
    const double speed = source->getScrubSpeed();
    const double position = static_cast<double>(p) + source->getScrubPositionAt(0.0);
    const double after = static_cast<double>(p) + source->getScrubPositionAt(static_cast<double>(n));
    int64 from = static_cast<int64>(std::llround(position));
    int64 to = static_cast<int64>(std::llround(after));
    if (from > to) std::swap(from, to);
    int64 held = 0;
    int64 heldEnd = 0;
    result = 0;
    if (!timeBuffer->getRange(held, heldEnd) || from < held || to > heldEnd)
    {
        silence(buffers, channels, end - start);
        return true;
    }
    const int32 mode = source->getScrubMode();
    scrubFadeLength = 0;
    if (mode == 1 || mode == 3) scrubFadeLength = n;
    if (mode == 0)
    {
        silence(buffers, channels, end - start);
        return true;
    }
    const bool simple = isPreviewChannel() || simpleScrub.load(std::memory_order_relaxed);
    const double pace = std::fabs(speed);
    const int32 scrubChannels = std::min(channels, scrubResamplerCount.load(std::memory_order_acquire));
    if (pace >= 0.001 && (pace >= 0.01 || simple))
    {
        // The stretch passed over, with two samples past it for the interpolation.
        const int64 windowStart = static_cast<int64>(std::floor(std::min(position, after)));
        const int64 windowEnd = std::min<int64>(
            heldEnd, std::min<int64>(windowStart + kScrubWindow,
                                     static_cast<int64>(std::ceil(std::max(position, after))) + 2));
        const auto length = static_cast<int32>(windowEnd - std::max(windowStart, held));
        if (windowStart < held || length < 1 || !timeBuffer->read(windowStart, windowEnd, scrubWindows))
        {
            silence(buffers, channels, end - start);
            return true;
        }
        for (int32 c = 0; c < scrubChannels; ++c)
            lastScrubSample[c] = scrubChannel(c, buffers[c], position - static_cast<double>(windowStart), n,
                                              speed, mode, simple, length);
        silence(buffers + scrubChannels, channels - scrubChannels, end - start);
        result = 1;
        return true;
    }
    if (scrubFadeLength > 0 && mode == 3)
    {
        // The scrub stopped: each channel falls from where it was to silence.
        for (int32 c = 0; c < scrubChannels; ++c)
        {
            const float last = lastScrubSample[c];
            const float step = last / static_cast<float>(n);
            for (int32 i = 0; i < n; ++i)
                buffers[c][i] = last - step * static_cast<float>(i + 1);
            buffers[c][n - 1] = 0.0f;
            lastScrubSample[c] = 0.0f;
        }
        silence(buffers + scrubChannels, channels - scrubChannels, end - start);
        result = 1;
        return true;
    }
    silence(buffers, channels, end - start);
    for (float& last : lastScrubSample)
        last = 0.0f;
    result = 1;
    return true;
}

float QEBAudioChannel::scrubChannel(int32 channel, float* out, double position, int32 n, double speed,
                                    int32 mode, bool simple, int32 windowLength) QUIVRA_NONBLOCKING
{
    const float* window = scrubWindows[channel];
    const float gain = scrubGain.load(std::memory_order_relaxed);
    auto at = [window, windowLength](int64 index) QUIVRA_NONBLOCKING
    { return window[std::clamp<int64>(index, 0, windowLength - 1)]; };
    if (n < 1) return 0.0f;
    if (simple)
    {
        float level = scrubFadeLength > 0 ? 0.0f : 1.0f;
        const float rise = 1.0f / static_cast<float>(n);
        double x = position;
        for (int32 i = 0; i < n; ++i)
        {
            const auto index = static_cast<int64>(std::floor(x));
            const auto fraction = static_cast<float>(x - static_cast<double>(index));
            const float a = at(index);
            const float b = at(index + 1);
            out[i] = (a + (b - a) * fraction) * gain * level;
            if (scrubFadeLength > 0) level = std::min(1.0f, level + rise);
            x += speed;
        }
        return out[n - 1];
    }

    // The resampling form: a run of m samples, forward or backward, onto n.
    ScrubRamp& ramp = scrubRamps[channel];
    const auto m = static_cast<int32>(
        std::min<double>(std::fabs(static_cast<double>(n) * speed), static_cast<double>(kScrubWindow)));
    bool ramped = false;
    float l0 = ramp.to;
    float l1 = ramp.to;
    if (scrubFadeLength > 0)
    {
        if (mode == 1)
        {
            l0 = 0.0f;
            l1 = 1.0f;
            ramped = true;
        }
        else if (mode == 3)
        {
            l0 = ramp.to == 0.0f ? 1.0f : ramp.to;
            l1 = 0.0f;
            ramped = true;
        }
    }
    if (std::fabs(speed) < 0.4)
    {
        l1 = static_cast<float>(std::clamp(4.0 * speed * speed - 0.1, 0.0, 1.0));
        ramped = true;
    }
    else if (l1 < 1.0f && !ramped)
    {
        l1 = 1.0f;
        ramped = true;
    }
    ramp.from = l0;
    ramp.to = l1;
    if (m < 1)
    {
        std::memset(out, 0, static_cast<size_t>(n) * sizeof(float));
        return 0.0f;
    }
    float* taken = scrubTaken.data();
    const auto first = static_cast<int64>(std::floor(position));
    for (int32 k = 0; k < m; ++k)
    {
        const float level = ramped ? l0 + (l1 - l0) * static_cast<float>(k) / static_cast<float>(m) : l0;
        taken[k] = at(speed >= 0.0 ? first + k : first - k) * gain * (ramped ? level : 1.0f);
    }
    // m input samples at the device's rate become n: linear steps of m / n.
    const double step = static_cast<double>(m) / static_cast<double>(n);
    int32 produced = 0;
    for (; produced < n; ++produced)
    {
        const double x = static_cast<double>(produced) * step;
        const auto index = static_cast<int32>(x);
        if (index >= m) break;
        const float a = taken[index];
        const float b = index + 1 < m ? taken[index + 1] : a;
        out[produced] = a + (b - a) * static_cast<float>(x - index);
    }
    const float last = produced > 0 ? out[produced - 1] : 0.0f;
    for (int32 i = produced; i < n; ++i)
        out[i] = last;
    return out[n - 1];
}
