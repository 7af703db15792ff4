/*
 * Reads a track's playback stream into the node's output buffers and adds the output of a
 * monitored operator on top. `process` compares the requested monitoring state with the running
 * one, lets `readPlayback` fill and check the block, then has `addMonitorSignal` mix in the
 * source, with a ramp where the state changes. `connectBuffers` has to provide the ramp's scratch
 * buffer before such a block runs.
 */
#include "audio/operators/qeboptrack.h"

#include "audio/buffers/abufferpool.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"

#include <algorithm>
#include <bit>
#include <cmath>

CM_IMPLEMENT_CLASS(QebOpTrack, QebOpBus, 1);

constinit const Veltraxon::FUID Veltraxon::INativeMonitor::iid =
    Veltraxon::FUID::fromHex("EDE84E8886E84D9EB1EE801A481A91CE");

namespace
{

// Added with alternating sign to a block whose end is denormal, so that the
// chain behind does not crawl through denormal arithmetic.
constexpr float kDenormalGuard = 1e-10f;

// Bit fields of a 32-bit float: an exponent of all ones means infinity or NaN, a zero exponent
// with a non-zero mantissa means a denormal. Zero has both fields empty and is neither.
constexpr uint32 kExponentMask = 0x7F800000u;
constexpr uint32 kMantissaMask = 0x007FFFFFu;

} // namespace

QebOpTrack::QebOpTrack() : QebOpTrack(nullptr, nullptr, nullptr)
{
    // Set in the body because the constructor delegated to has already made it `kTrack`.
    busKind = kPlain;
}

QebOpTrack::QebOpTrack(const char16* nodeName, IAudioPlaybackStream* stream, QebOperator* monitorSource)
    : QebOpBus(nodeName, kTrack), playback(stream), monitor(monitorSource), primitives(&Brisolde::instance()),
      splitter(&OptChannelSplitter::instance()), timer(&QebProcessTimer::instance())
{
}

Veltraxon::tresult QebOpTrack::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::INativeMonitor::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::INativeMonitor*>(this);
        return Veltraxon::kResultOk;
    }
    return QebOpBus::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Set-up

void QebOpTrack::setMonitorSource(QebOperator* source)
{
    monitor.store(source, std::memory_order_release);
    // The source's block must be ready before this track reads its buffers, so a new source calls
    // for a new processing order.
    if (source && source->getRoot()) source->getRoot()->markOrderDirty();
}

void QebOpTrack::start()
{
    if (!isEnabled()) return;
    QebOpBus::start();
    fadeOutPending = false;
    fadeInPending = false;
    // Adopted directly, so the first block after a start sees no change of state and does not
    // ramp.
    monitoring = isMonitoringRequested();
}

bool QebOpTrack::connectBuffers(ABufferPool* pool)
{
    const bool connected = QebOpBus::connectBuffers(pool);
    // Requested even while monitoring is off, since `setMonitoring` can switch it on between
    // blocks without connecting again.
    float* buffer = pool ? pool->request(this) : nullptr;
    fadeBuffer = buffer ? buffer : discardBuffer();
    return connected;
}

int32 QebOpTrack::sourceCount() const
{
    return getMonitorSource() ? 1 : 0;
}

int64 QebOpTrack::getRequiredLatency()
{
    return latencyTarget;
}

void QebOpTrack::applyLatencyTarget(QebCompensationContext& context)
{
    QebOpBus::applyLatencyTarget(context);
    QebOperator* source = getMonitorSource();
    if (source && source->isA("QebOpBus")) static_cast<QebOpBus*>(source)->applyLatencyTarget(context);
}

// ---------------------------------------------------------------------------
// Direct monitoring

double QebOpTrack::getMonitorDelay()
{
    return getLatency() + static_cast<double>(sliceSize) * inverseSampleRate;
}

double QebOpTrack::setMonitoring(bool on)
{
    setMonitoringRequested(on);
    return getLatency() + static_cast<double>(blockSize) * inverseSampleRate;
}

// ---------------------------------------------------------------------------
// Processing

bool QebOpTrack::readPlayback() QUIVRA_NONBLOCKING
{
    IAudioPlaybackStream* stream = getPlaybackStream();
    if (!stream) return false;
    if (!(root && root->isRunning()) && !isReadWhileStopped()) return false;
    float** outputs = out.current.empty() ? nullptr : out.current[0];
    const int32 channels = getMainOutputChannels();
    if (!outputs || channels < 1 || blockSize < 1) return false;

    // Reads ahead by the latency, turned into samples: at position 1000 with 0.25 s at 48000 Hz,
    // `start` is 13000, and a block of 512 ends before 13512.
    const int64 start =
        (root ? root->getCurrentPosition() : 0) + static_cast<int64>(getLatency() * sampleRate);
    if (stream->process(start, start + blockSize, static_cast<int16>(std::min<int32>(channels, INT16_MAX)),
                        outputs) == 0)
        return false;

    // A bad sample at the end of channel 0 stands for the whole block.
    if (const float* first = outputs[0])
    {
        const uint32 bits = std::bit_cast<uint32>(first[blockSize - 1]);
        if ((bits & kExponentMask) == kExponentMask)
        {
            for (int32 c = 0; c < channels; ++c)
                if (outputs[c]) primitives->fillAlternating(blockSize, outputs[c], 0.0f);
        }
        else if ((bits & kExponentMask) == 0 && (bits & kMantissaMask) != 0)
        {
            for (int32 c = 0; c < channels; ++c)
                if (outputs[c]) primitives->addAlternating(blockSize, outputs[c], kDenormalGuard);
        }
    }
    applyTimerGate(start, channels, outputs);
    return true;
}

void QebOpTrack::applyTimerGate(int64 start, int32 channels, float** outputs) QUIVRA_NONBLOCKING
{
    if (!timer->isRunning()) return;
    // Samples to mute from the block's start: with the anchor at 1100, a block of 256 from 1000
    // loses its first 100, one from 800 loses all 256. The limit is applied in 64 bits, before the
    // cast.
    int32 silent = 0;
    if (timer->isHolding())
        silent = blockSize;
    else if (const int64 from = timer->getAnchorPosition(); start < from)
        silent = static_cast<int32>(std::min<int64>(from - start, blockSize));
    if (silent <= 0) return;
    for (int32 c = 0; c < channels; ++c)
        if (outputs[c]) primitives->fillAlternating(silent, outputs[c], 0.0f);
}

bool QebOpTrack::process() QUIVRA_NONBLOCKING
{
    const bool requested = isMonitoringRequested();
    if (requested != monitoring)
    {
        // Switching on takes effect at once, so this block already adds the source, rising.
        // Switching off leaves `monitoring` true, so the source is still added, falling, and the
        // flag drops after that.
        if (!monitoring)
        {
            monitoring = true;
            fadeInPending = true;
        }
        else
            fadeOutPending = true;
    }

    const bool played = readPlayback();
    QebOperator* source = getMonitorSource();
    if (!monitoring || !source || isHardwareMonitoring()) return played;

    const int32 channels = getMainOutputChannels();
    // The monitor signal is added to what the target holds, so without playback the buffers have
    // to start from zero.
    if (!played)
        for (int32 c = 0; c < channels; ++c)
            if (float* target = outputBufferAt(0, c)) primitives->fillAlternating(blockSize, target, 0.0f);
    addMonitorSignal(source, channels);

    if (fadeOutPending) monitoring = false;
    fadeOutPending = false;
    fadeInPending = false;
    return true;
}

void QebOpTrack::addMonitorSignal(QebOperator* source, int32 channels) QUIVRA_NONBLOCKING
{
    const int32 sourceChannels = source->getMainOutputChannels();
    // The first track channel the source has no buffer for: from there on
    // the source's channels are taken again from 0, so a mono input reaches
    // both sides of a stereo track.
    int32 wrap = -1;
    // With slices of 256 samples the gain moves by 1/256 a step, the whole way between 0 and 1 in
    // one slice.
    const float step = static_cast<float>(inverseSliceSize);
    for (int32 c = 0; c < channels; ++c)
    {
        float* target = outputBufferAt(0, c);
        const float* input = c < sourceChannels ? source->outputBufferAt(0, c) : nullptr;
        if (!input)
        {
            if (c == 0) continue;
            if (wrap < 0) wrap = c;
            // One source channel on a stereo track: channel 1 sets `wrap` to 1 and takes source
            // channel 0. Two on four: channels 2 and 3 take 0 and 1. The repeat runs once, so a
            // third track channel over a mono source gets nothing.
            const int32 other = c - wrap;
            input = other < sourceChannels ? source->outputBufferAt(0, other) : nullptr;
            if (!input) continue;
        }
        if (!target) continue;
        if (fadeOutPending || fadeInPending)
        {
            // The ramp is written to the scratch buffer and added from there, which leaves the
            // source's own output unscaled for its other readers.
            const float from = fadeOutPending ? 1.0f : 0.0f;
            splitter->splitChannelsThru(blockSize, sliceSize, input, fadeBuffer, nullptr, nullptr, nullptr, 0,
                                        from, fadeOutPending ? -step : step);
            primitives->addScaled(blockSize, fadeBuffer, target, 1.0f);
        }
        else
            primitives->addScaled(blockSize, input, target, 1.0f);
    }
}
