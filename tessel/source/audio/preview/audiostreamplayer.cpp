/*
 * Plays the frames a producer pushes on the mixer's preview channel and counts them, so that
 * callers can tell what has been heard. A registered factory makes the player; openAccessStream
 * builds the rings and hands the player to the preview track, write fills the rings and process
 * empties them block by block. A stop only sets a flag, which write answers with a refusal and
 * playBlock with silence. close drains what is queued, detaches the player and frees the rings
 * once no block is inside process.
 */
#include "audio/preview/audiostreamplayer.h"

#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/dsp/audioprimitives.h"
#include "audio/operators/qeboptrack.h"

#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "transport/scrub/engineaudiosettings.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

std::atomic<AudioStreamPlayer::Factory> gFactory{nullptr};

FInitializer gPlayerFactory(
    []
    {
        AudioStreamPlayer::setFactory([](int32 channels) -> AudioStreamPlayer*
                                      { return new QEBAudioStreamPlayer(channels); });
    },
    "QEBAudioStreamPlayer");

void idlePassOnGuiThread()
{
    if (UController::isMainThread()) UController::instance().idle();
}

void sleepMs(int32 milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

// ---------------------------------------------------------------------------
// Base

AudioStreamPlayer::AudioStreamPlayer(int32 channels) : AudioAccessStream(this), channels(channels) {}

AudioStreamPlayer* AudioStreamPlayer::create(int32 channels)
{
    Factory factory = gFactory.load();
    return factory ? factory(channels) : nullptr;
}

QUIVRA_SEAM(audioStreamPlayerSetFactorySeam, "AudioStreamPlayer::setFactory", "tessel_audio");

AudioStreamPlayer::Factory AudioStreamPlayer::setFactory(Factory factory)
{
    audioStreamPlayerSetFactorySeam.setInstalled(factory != nullptr);
    return gFactory.exchange(factory);
}

int64 AudioStreamPlayer::getHeardPosition()
{
    // Frames leave the rings before they are audible: 1000 played at a latency of 544 gives 456,
    // and up to 544 played gives 0.
    return std::max<int64>(played.load() - getLatency(), 0);
}

void AudioStreamPlayer::waitUntilPlayed(bool sleep)
{
    draining.store(true);
    const int64 latency = getLatency();
    const int64 start = UController::getSystemTime();
    // The target lies past the last written frame by the latency: 10000 written at a latency of
    // 544 waits for 10544. It can be reached because a draining player also counts its silent
    // blocks. The clock limit ends the wait when no blocks are being played.
    while (played.load() < latency + written.load() && UController::getSystemTime() - start <= 5000)
    {
        if (sleep || !UController::isMainThread())
            sleepMs(50);
        else
            UController::instance().idle();
    }
    draining.store(false);
}

// ---------------------------------------------------------------------------
// The engine's player

QEBAudioStreamPlayer::QEBAudioStreamPlayer(int32 channels) : AudioStreamPlayer(channels) {}

QEBAudioStreamPlayer::~QEBAudioStreamPlayer()
{
    // The preview must let go of the player before its rings are destroyed; the base class's close
    // does nothing.
    close();
}

float QEBAudioStreamPlayer::getSampleRate()
{
    return static_cast<float>(EngineAudioSettings::getSampleRate());
}

int64 QEBAudioStreamPlayer::getLatency()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    double seconds = 0.0;
    int64 frames = 0;
    if (!mixer || !mixer->getOutputLatency(seconds, frames)) return 0;
    // Both parts add up: 0.01 seconds at 48000 Hz plus 64 frames give 480 + 64 = 544.
    return static_cast<int64>(seconds * EngineAudioSettings::getSampleRate()) + frames;
}

void QEBAudioStreamPlayer::update(CmObject* sender, int32 code)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (code == QEBMixerDevice::kPreviewTakenBack && mixer && sender == static_cast<CmObject*>(mixer))
        stop();
    else
        AudioStreamPlayer::update(sender, code);
}

int32 QEBAudioStreamPlayer::getQueued() const
{
    return rings.empty() ? 0 : rings[0]->getUsed();
}

AudioAccessStream* QEBAudioStreamPlayer::openAccessStream(int32 mode)
{
    if (!(mode & AudioCoding::kWrite)) return nullptr;
    stopped.store(false);
    written.store(0);
    played.store(0);
    if (open.load()) return nullptr;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (mixer) monoGain = mixer->getPanLawGain();
    rings.clear();
    for (int32 c = 0; c < std::max(channels, 1); ++c)
        rings.push_back(std::make_unique<Veltraxon::CmTRingBuffer<float>>(kRingSize));
    // A discard left over from an earlier flush would otherwise empty the new rings at their first
    // block.
    discardRequested.store(false);

    QEBPreviewAudioChannel* channel = mixer ? mixer->startPreview(this) : nullptr;
    QebOpTrack* track = channel ? channel->getTrack() : nullptr;
    if (!track)
    {
        if (mixer && channel) mixer->endPreview(this);
        rings.clear();
        return nullptr;
    }
    // Published atomically: the track reads it from its next block on.
    track->setPlaybackStream(this);
    idlePassOnGuiThread();
    open.store(true);
    return this;
}

int32 QEBAudioStreamPlayer::write(int32 frames, const float* interleaved)
{
    if (stopped.load()) return AudioCoding::kNoAccess;
    idlePassOnGuiThread();
    if (!open.load() || rings.empty()) return frames;
    const int32 count = static_cast<int32>(rings.size());
    int32 sleeps = 0;
    for (int32 f = 0; f < frames;)
    {
        // Looking at the first ring is enough: the rings are filled in step, and the spare half
        // covers the moment when the reader has emptied the first ring but not yet the others.
        if (rings[0]->getFree() >= kRingSize / 2)
        {
            const float* frame = interleaved ? interleaved + int64(f) * channels : nullptr;
            if (channels == 1)
                rings[0]->write(frame ? frame[0] * monoGain : 0.0f);
            else
                for (int32 c = 0; c < count; ++c)
                    rings[c]->write(frame ? frame[c] : 0.0f);
            ++f;
            sleeps = 0;
            continue;
        }
        if (stopped.load()) break;
        sleepMs(kSleepMs);
        // The count restarts with each frame that finds room, so only 42 sleeps in a row, about
        // 2.1 seconds, give up.
        if (++sleeps >= kMaxSleeps) return -1;
    }
    written.fetch_add(frames);
    return frames;
}

// The audio thread: never waits or allocates.
int32 QEBAudioStreamPlayer::process(int64 blockStart, int64 blockEnd, int16 outputCount,
                                    float** outputs) QUIVRA_NONBLOCKING
{
    const int32 n = static_cast<int32>(blockEnd - blockStart);
    if (n <= 0) return 1;
    // Counted before the stop is looked at: close sets the stop first and
    // then waits for the count (both sequentially consistent), so either it
    // waits for this block or this block sees the stop.
    processing.fetch_add(1);
    const int32 result = playBlock(n, outputCount, outputs);
    processing.fetch_sub(1);
    return result;
}

int32 QEBAudioStreamPlayer::playBlock(int32 n, int16 outputCount, float** outputs) QUIVRA_NONBLOCKING
{
    auto clearAll = [&]
    {
        for (int16 c = 0; c < outputCount; ++c)
            AudioPrimitives::clear(n, outputs[c]);
    };
    if (stopped.load() || rings.empty())
    {
        clearAll();
        played.fetch_add(n);
        return 1;
    }
    if (discardRequested.exchange(false))
        for (auto& ring : rings)
            ring->reset();
    // Every ring must hold a frame before it counts: the producer fills them
    // one after the other.
    int32 available = rings[0]->getUsed();
    for (auto& ring : rings)
        available = std::min(available, ring->getUsed());
    int32 take = n;
    // With 200 frames queued for a block of 512, a player that is not draining plays silence and
    // keeps the 200 without counting the block. A draining one plays the 200, leaves 312 silent
    // and counts all 512.
    if (n > available)
    {
        clearAll();
        if (!draining.load()) return 1;
        take = available;
    }
    const int32 count = static_cast<int32>(rings.size());
    for (int32 c = 0; c < count; ++c)
    {
        // A ring without an output is still read, so that the rings stay in step.
        float* out = c < outputCount ? outputs[c] : nullptr;
        for (int32 i = 0; i < take; ++i)
        {
            float value = 0.0f;
            rings[c]->read(value);
            if (out) out[i] = value;
        }
    }
    // Further outputs repeat the channels in turn: mono fills both sides of a stereo output, and
    // stereo on four outputs puts 0 on 2 and 1 on 3. The whole block is copied, including a silent
    // tail.
    for (int16 c = static_cast<int16>(count); c < outputCount; ++c)
        AudioPrimitives::copy(n, outputs[c % count], outputs[c]);
    played.fetch_add(n);
    return 1;
}

void QEBAudioStreamPlayer::flush()
{
    const int32 block = EngineAudioSettings::blockSize.load();
    if (block >= 1)
    {
        const std::vector<float> silence(static_cast<std::size_t>(block) * std::max(channels, 1), 0.0f);
        write(block, silence.data());
    }
    draining.store(true);
    // Waits at most 40 sleeps, 2 seconds, for the audio thread to empty the first ring; the
    // discard then drops whatever is left.
    for (int32 i = 0; i < 40 && !rings.empty() && !rings[0]->isEmpty(); ++i)
        sleepMs(kSleepMs);
    discardRequested.store(true);
}

bool QEBAudioStreamPlayer::close()
{
    if (!open.load()) return true;
    // A stopped player skips the flush: write would refuse the silence, and playBlock no longer
    // empties the rings, so the wait would run its full length.
    if (!stopped.load()) flush();
    stopped.store(true);
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->endPreview(this);
    while (processing.load() > 0)
        std::this_thread::yield();
    rings.clear();
    open.store(false);
    return true;
}
