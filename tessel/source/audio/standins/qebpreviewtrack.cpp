/*
 * Silences the preview from another thread through two atomic counters. A pull announces itself in
 * one before reading the other; suspending raises that other, then yields until the first is zero.
 * Resuming is left to a client of the idle pass.
 */
#include "audio/standins/qebpreviewtrack.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"

#include <cstring>
#include <thread>

namespace
{

// Resumes the engine when the next idle pass reaches it.
class DeferredResume : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (std::strcmp(message.getName(), "Idle") != 0) return false;
        // Deregistering comes before clearing the flag, so a request arriving afterwards can
        // register the client anew.
        UController::instance().removeIdleClient(this);
        pending.store(false, std::memory_order_release);
        resume();
        return true;
    }

    std::atomic<bool> pending{false};
    void (*resume)() = nullptr;
};

DeferredResume& deferredResume()
{
    static DeferredResume* one = new DeferredResume;
    return *one;
}

} // namespace

int32 QebPreviewEngineGate::pull(QebOpTrack& track, int64 blockStart, int64 blockEnd, int16 outputCount,
                                 float** outputs)
{
    // Counting before the check matters: in the reverse order, a suspend could see zero while this
    // block was about to enter the stream.
    QebPreviewEngineGate::pulling.fetch_add(1);
    if (!QebPreviewEngineGate::isSuspended())
        if (IAudioPlaybackStream* stream = track.getPlaybackStream())
        {
            const int32 result = stream->process(blockStart, blockEnd, outputCount, outputs);
            QebPreviewEngineGate::pulling.fetch_sub(1);
            return result;
        }
    QebPreviewEngineGate::pulling.fetch_sub(1);
    for (int16 c = 0; c < outputCount; ++c)
        AudioPrimitives::clear(static_cast<int32>(blockEnd - blockStart), outputs[c]);
    return 1;
}

void QebPreviewEngineGate::suspend()
{
    suspended.fetch_add(1);
    while (pulling.load() > 0)
        std::this_thread::yield();
}

void QebPreviewEngineGate::resumeLater()
{
    DeferredResume& deferred = deferredResume();
    // Stores zero instead of decrementing: after two suspends, one idle pass lifts both.
    deferred.resume = [] { suspended.store(0, std::memory_order_release); };
    // Only the request that turns the flag from false to true registers, so repeats before the
    // idle pass add no second entry.
    if (!deferred.pending.exchange(true, std::memory_order_acq_rel))
        UController::instance().addIdleClient(&deferred);
}

void AudioPrimitives::clear(int32 frames, float* block, int32) QUIVRA_NONBLOCKING
{
    if (block && frames > 0) std::memset(block, 0, static_cast<std::size_t>(frames) * sizeof(float));
}

void AudioPrimitives::copy(int32 frames, const float* source, float* destination) QUIVRA_NONBLOCKING
{
    if (source && destination && frames > 0 && source != destination)
        std::memmove(destination, source, static_cast<std::size_t>(frames) * sizeof(float));
}
