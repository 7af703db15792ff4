// A channel's meters on the GUI thread: the unit collects a peak per channel
// on the audio thread; every idle pass takes them (an atomic exchange, so a
// peak arriving between the read and the clear is not lost), lets the
// display fall at a fixed rate and queues each reading until the output
// latency has passed, so that the meter moves with what is heard.

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/streams/aspeakerarrangement.h"
#include "gui/controller/ucontroller.h"

#include <algorithm>

namespace
{

constexpr double kNanosecondsPerMillisecond = 1.0e6;
// The shortest interval between two updates, and what a clock that went
// back counts as.
constexpr double kMinimumInterval = 25.0e6;
// A fallen level below this shows as silence.
constexpr float kFloor = 1.0e-7f;
// No new peak is taken this long after a reset.
constexpr int64 kPeakHoldMilliseconds = 250;
// The most meter channels a unit reports (the engine's buffers hold 16).
constexpr int32 kMaxMeterChannels = 16;

double nowNanoseconds()
{
    return static_cast<double>(UController::getSystemTime()) * kNanosecondsPerMillisecond;
}

// A meter value as the meter's list hands it out: with a reference, given
// back at the end of the scope.
class HeldMeterValue
{
public:
    explicit HeldMeterValue(UValue* value) : value(static_cast<UFloatValue*>(value)) {}
    ~HeldMeterValue()
    {
        if (value) value->releaseRef();
    }
    HeldMeterValue(const HeldMeterValue&) = delete;
    HeldMeterValue& operator=(const HeldMeterValue&) = delete;
    UFloatValue* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }

private:
    UFloatValue* value;
};

// Appends a reading; a full queue lets its oldest one go first (it would
// have been shown by now at any sensible latency).
void push(QebChannelMeterQueue& queue, float level, double due)
{
    if (queue.count == QebChannelMeterQueue::kCapacity)
    {
        std::move(queue.readings + 1, queue.readings + queue.count, queue.readings);
        --queue.count;
    }
    queue.readings[queue.count++] = {due, level};
}

} // namespace

int32 QEBChannel::meterChannelCount() const
{
    QebProcessChannel* unit = getProcessChannel();
    if (!unit) return 0;
    return std::min(unit->meterArrangement().getSpeakerCount(), kMaxMeterChannels);
}

void QEBChannel::updateMeterCount()
{
    const int32 count = meterChannelCount();
    if (count != meterQueueCount)
    {
        auto* queues = count > 0 ? new QebChannelMeterQueue[static_cast<size_t>(count)] : nullptr;
        for (int32 i = 0; i < std::min(count, meterQueueCount); ++i)
            queues[i] = meterQueues[i];
        delete[] meterQueues;
        meterQueues = queues;
        meterQueueCount = count;
    }
    if (meter.getChannelCount() != count) meter.setChannelCount(count);
    vuCount.setValue(count);
}

void QEBChannel::updateMeterQueues(bool holdMaxima)
{
    QebProcessChannel* unit = getProcessChannel();
    if (meterQueueCount < 1 || !unit) return;
    const double now = nowNanoseconds();
    double elapsed = now - lastMeterTime;
    if (elapsed < 0.0) elapsed = kMinimumInterval;
    const double block =
        static_cast<double>(unit->getBlockSize()) / std::max(unit->getSampleRate(), 1.0) * 1.0e9;
    if (elapsed < kMinimumInterval || elapsed < block) return;

    lastMeterTime = now;
    const double due = now + unit->getOutputLatency() * 1.0e9;
    float peaks[kMaxMeterChannels] = {};
    unit->takeMeterPeaks(peaks, kMaxMeterChannels);
    const auto fall = static_cast<float>(std::max(0.0, 1.0 - elapsed * 1.0e-9 * meterFallRate));
    for (int32 i = 0; i < std::min(meterQueueCount, kMaxMeterChannels); ++i)
    {
        QebChannelMeterQueue& queue = meterQueues[i];
        float level = peaks[i];
        const float fallen = queue.lastLevel * fall;
        if (fallen > level) level = fallen < kFloor ? 0.0f : fallen;
        queue.lastLevel = level;
        push(queue, level, due);
    }
    showMeters(now, holdMaxima);
}

void QEBChannel::showMeters(double now, bool holdMaxima)
{
    if (meterQueueCount != meter.getChannelCount()) return;
    QebProcessTimer& timer = QebProcessTimer::instance();
    QebProcessChannel* unit = getProcessChannel();
    QebProcessRoot* root = unit ? unit->getRoot() : nullptr;
    const bool silenced =
        timer.isRunning() && ((root && root->getEnginePosition() < timer.getPosition()) || timer.isHolding());
    const float clipAbove = kind == kInput ? 0.99999994f : 1.0f;
    float loudest = 0.0f;
    for (int32 i = 0; i < meterQueueCount; ++i)
    {
        QebChannelMeterQueue& queue = meterQueues[i];
        const HeldMeterValue level(meter.getMeterValue(i));
        const HeldMeterValue held(meter.getMeterMaxValue(i));
        // What is shown stays until a reading falls due.
        float shown = level ? level->getFloatValue() : 0.0f;
        int32 taken = 0;
        while (taken < queue.count && queue.readings[taken].time <= now)
            shown = queue.readings[taken++].level;
        if (taken > 0)
        {
            std::move(queue.readings + taken, queue.readings + queue.count, queue.readings);
            queue.count -= taken;
        }
        if (silenced) shown = 0.0f;
        loudest = std::max(loudest, shown);

        if (level && level->getFloatValue() != shown)
        {
            if (held)
            {
                if (!holdMaxima)
                    held->setFloatValue(0.0f, false);
                else if (shown > held->getFloatValue())
                    held->setFloatValue(shown, false);
            }
            level->setFloatValue(shown, false);
        }
        else if (held && !holdMaxima)
            held->setFloatValue(0.0f, false);

        if (shown > peak.getFloatValue() && now > peakHoldUntil)
        {
            peak.setFloatValue(shown, false);
            if (shown > clipAbove) clip.setValue(1);
        }
    }
    if (allMeter.getFloatValue() != loudest)
    {
        if (!holdMaxima)
            allMeterMax.setFloatValue(0.0f, false);
        else if (loudest > allMeterMax.getFloatValue())
            allMeterMax.setFloatValue(loudest, false);
        allMeter.setFloatValue(loudest, false);
    }
}

void QEBChannel::resetMeters(bool resetMaxima, bool resetPeak)
{
    for (int32 i = 0; i < meter.getChannelCount(); ++i)
    {
        if (const HeldMeterValue held(meter.getMeterMaxValue(i)); held && held->getFloatValue() > 0.0f)
            held->setFloatValue(0.0f, false);
        if (resetMaxima)
            if (const HeldMeterValue level(meter.getMeterValue(i)); level) level->setFloatValue(0.0f, false);
    }
    if (allMeterMax.getFloatValue() > 0.0f) allMeterMax.setFloatValue(0.0f, false);
    if (resetPeak)
    {
        peak.setFloatValue(0.0f, false);
        clip.setValue(0);
        peakHoldUntil = static_cast<double>(UController::getSystemTime() + kPeakHoldMilliseconds) *
                        kNanosecondsPerMillisecond;
    }
}

void QEBChannel::pointMetersAtInput(QEBChannel* input)
{
    meterProxy.setTarget(input ? static_cast<UValue*>(&inputMeter) : &meter);
    vuCountProxy.setTarget(input ? static_cast<UValue*>(&inputMeter) : &vuCount);
    allMeterProxy.setTarget(input ? &input->allMeter : &allMeter);
    allMeterMaxProxy.setTarget(input ? &input->allMeterMax : &allMeterMax);
    peakProxy.setTarget(input ? &input->peak : &peak);
    clipProxy.setTarget(input ? &input->clip : &clip);
}
