/*
 * Turns queued click positions into sound added to the engine's output buffers. The metronome
 * pushes entries, and each mix call first carries out a pending stop, then works through the head
 * entries, the count-in queue before the play queue, and has render add the stretch that falls
 * into the slice. An entry stays queued until a mix finds its click wholly past, so a click can
 * span many slices with no other saved state. Sound loading runs beside this: a new sound is
 * swapped in complete, and the counts of mixes begun and ended decide when the old one may be
 * deleted.
 */
#include "audio/click/qebaudioclick.h"

#include "audio/click/fadercurve.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "base/object/finitializer.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(QebAudioClick, CmObject, 0);

namespace
{

void makeAudioClick()
{
    // A click installed earlier is kept, so setInstance never returns one here that would need
    // releasing.
    if (!QebAudioClick::getInstance()) QebAudioClick::setInstance(new QebAudioClick);
}

void dropAudioClick()
{
    // The pointer is cleared before the reference is given up, so getInstance stops handing out
    // the object first.
    if (QebAudioClick* click = QebAudioClick::setInstance(nullptr)) click->releaseRef();
}

FInitializer gAudioClickInitializer(&makeAudioClick, "QebAudioClick");
FTerminator gAudioClickTerminator(&dropAudioClick, "QebAudioClick");

} // namespace

// ----- Queue -----

bool QebAudioClick::Queue::push(bool high, int64 samplePosition)
{
    const uint32 at = written.load(std::memory_order_relaxed);
    // The unsigned difference stays right when the counters wrap past 2^32, and since 64 divides
    // 2^32 the slot order continues unbroken too.
    if (at - read.load(std::memory_order_acquire) >= static_cast<uint32>(kQueueCapacity)) return false;
    Entry& entry = entries[at % kQueueSlots];
    entry.samplePosition = samplePosition;
    entry.high = high ? 1 : 0;
    // The entry must be filled before this release store, which is what lets the reader see it.
    written.store(at + 1, std::memory_order_release);
    return true;
}

int32 QebAudioClick::Queue::count() const
{
    // Entries marked by stop still count until the next mix has skipped them.
    return static_cast<int32>(written.load(std::memory_order_acquire) - read.load(std::memory_order_acquire));
}

void QebAudioClick::Queue::applyDrop()
{
    const uint32 at = read.load(std::memory_order_relaxed);
    const uint32 target = dropUpTo.load(std::memory_order_acquire);
    // The target is a past value of the write counter: skip to it unless the
    // reader is there or beyond already.
    if (static_cast<int32>(target - at) > 0) read.store(target, std::memory_order_release);
}

// ----- Life cycle -----

QebAudioClick::QebAudioClick()
{
    if (TGTransport* transport = TGTransport::getGlobal()) listening = transport->addListener(this);
}

QebAudioClick::~QebAudioClick()
{
    // Only a click that did register at construction takes itself off the transport's list.
    if (listening)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    delete highSound.exchange(nullptr);
    delete lowSound.exchange(nullptr);
    std::lock_guard<std::mutex> guard(retiredLock);
    for (Sound* sound : retired)
        delete sound;
    retired.clear();
}

QebAudioClick* QebAudioClick::setInstance(QebAudioClick* click)
{
    return instance.exchange(click, std::memory_order_acq_rel);
}

// ----- Settings -----

namespace
{

// Settings are 0 to 1; anything else (not a number included) would make a
// fader position or beep period the curve and the beep do not know.
float clampUnit(float v, float otherwise)
{
    // This test has to come first: std::clamp would hand a NaN straight back, and converting that
    // to an integer is undefined.
    if (std::isnan(v)) return otherwise;
    return std::clamp(v, 0.0f, 1.0f);
}

int32 faderPositionOf(float v)
{
    // For example, 0.5 gives position 16383 and a gain of about 0.38, while 1.0 gives 32767 and a
    // gain of 2.
    return static_cast<int32>(32767.0f * clampUnit(v, 0.0f));
}

} // namespace

void QebAudioClick::setLowBeepVolume(float v)
{
    lowBeepGain.store(faderPositionToGain(faderPositionOf(v)), std::memory_order_relaxed);
}

void QebAudioClick::setHighBeepVolume(float v)
{
    highBeepGain.store(faderPositionToGain(faderPositionOf(v)), std::memory_order_relaxed);
}

void QebAudioClick::setLowPitch(float v)
{
    v = clampUnit(v, 0.5f);
    double pitch = 500.0;
    // Two straight pieces meet at 500 Hz, the upper twice as steep: 0.25 gives 375 Hz and 0.75
    // gives 750 Hz.
    if (v < 0.5f)
        pitch = 250.0 + 500.0 * v;
    else if (v > 0.5f)
        pitch = 500.0 + 1000.0 * (v - 0.5);
    lowPitch.store(pitch, std::memory_order_relaxed);
}

void QebAudioClick::setHighPitch(float v)
{
    v = clampUnit(v, 0.5f);
    double pitch = 1000.0;
    // Same shape an octave higher: 0.25 gives 750 Hz and 0.75 gives 1500 Hz.
    if (v < 0.5f)
        pitch = 500.0 + 1000.0 * v;
    else if (v > 0.5f)
        pitch = 1000.0 + 2000.0 * (v - 0.5);
    highPitch.store(pitch, std::memory_order_relaxed);
}

// ----- Sounds -----

bool QebAudioClick::loadHighSound(FPath* path)
{
    return loadSound(highSound, path);
}

bool QebAudioClick::loadLowSound(FPath* path)
{
    return loadSound(lowSound, path);
}

int64 QebAudioClick::getHighSoundLength() const
{
    const Sound* sound = highSound.load(std::memory_order_acquire);
    return sound ? static_cast<int64>(sound->samples.size()) : 0;
}

int64 QebAudioClick::getLowSoundLength() const
{
    const Sound* sound = lowSound.load(std::memory_order_acquire);
    return sound ? static_cast<int64>(sound->samples.size()) : 0;
}

bool QebAudioClick::loadSound(std::atomic<Sound*>& slot, FPath* path)
{
    // Emptying the slot first means that every failure below leaves it without a sound, not with
    // the previous one.
    replaceSound(slot, nullptr);
    if (!path) return false;
    auto* file = new AudioFile(path, false);
    Sound* sound = nullptr;
    if (file->isValid())
    {
        int64 frames = file->getFrameCount();
        const float rate = file->getSampleRate();
        // At most one second of the file.
        if (static_cast<float>(frames) >= rate) frames = static_cast<int64>(rate);
        // Counted at the engine's rate, so that a file at another rate gives
        // the same stretch of its sound.
        const double engineRate = EngineAudioSettings::getSampleRate();
        // Two seconds at 44100 Hz are cut to 44100 frames above and become 48000 here for an
        // engine at 48000 Hz. An unusable rate gives 0 frames, which skips the reading.
        if (rate > 0.0f && engineRate > 0.0)
            frames = static_cast<int64>(static_cast<double>(frames) * engineRate / rate);
        else
            frames = 0;
        if (frames > 0)
        {
            auto* accessor = new AudioAccessor(file, AudioCoding::kRead | AudioCoding::kPassOn, 1);
            if (accessor->isValid())
            {
                accessor->setSampleRate(static_cast<float>(engineRate));
                accessor->setChannels(1);
                accessor->setSampleSize(32);
                accessor->setSampleFormat(AudioCoding::kFloat);
                sound = new Sound;
                sound->samples.assign(static_cast<size_t>(frames), 0.0f);
                // A rate-converting read may hand out fewer frames than asked.
                int64 read = 0;
                while (read < frames)
                {
                    const int32 got =
                        accessor->readFrames(static_cast<int32>(frames - read), sound->samples.data() + read);
                    if (got <= 0) break;
                    read += got;
                }
                if (read <= 0)
                {
                    delete sound;
                    sound = nullptr;
                }
                // A short read keeps what came.
                else if (read < frames)
                    sound->samples.resize(static_cast<size_t>(read));
            }
            accessor->releaseRef();
        }
    }
    file->releaseRef();
    if (!sound) return false;
    // The sound is published only when its samples are complete, because the audio thread may use
    // it from this moment on.
    replaceSound(slot, sound);
    return true;
}

void QebAudioClick::replaceSound(std::atomic<Sound*>& slot, Sound* sound)
{
    Sound* old = slot.exchange(sound, std::memory_order_seq_cst);
    if (old)
    {
        // A mix that may hold the old samples started no later than now.
        old->retiredAt = mixesStarted.load(std::memory_order_seq_cst);
        std::lock_guard<std::mutex> guard(retiredLock);
        retired.push_back(old);
    }
    // Called outside the block above, since it locks the same mutex, which is not recursive.
    collectReplacedSounds();
}

void QebAudioClick::collectReplacedSounds()
{
    // The acquire pairs with the release at the end of mix, so the last reads of a sound's samples
    // come before its deletion.
    const uint64 finished = mixesFinished.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(retiredLock);
    std::erase_if(retired,
                  [finished](Sound* sound)
                  {
                      if (sound->retiredAt > finished) return false;
                      delete sound;
                      return true;
                  });
}

// ----- Queues -----

bool QebAudioClick::queuePlayClick(bool high, int64 samplePosition)
{
    return playQueue.push(high, samplePosition);
}

bool QebAudioClick::queueCountInClick(bool high, int64 samplePosition)
{
    return countInQueue.push(high, samplePosition);
}

int32 QebAudioClick::countPlayClicks() const
{
    return playQueue.count();
}

int32 QebAudioClick::countCountInClicks() const
{
    return countInQueue.count();
}

bool QebAudioClick::stop()
{
    // With read at 9 and written at 12, the next mix skips entries 9 to 11; a click queued after
    // this call gets number 12 and still plays.
    playQueue.dropUpTo.store(playQueue.written.load(std::memory_order_acquire), std::memory_order_release);
    countInQueue.dropUpTo.store(countInQueue.written.load(std::memory_order_acquire),
                                std::memory_order_release);
    return true;
}

// ----- Mixing -----

void QebAudioClick::mix(bool running, int32 frames, int64 samplePosition, float gainLeft, float gainRight,
                        float* left, float* right)
{
    // Must precede any load of a sound slot, or replaceSound could miss this mix and let samples
    // go that it still reads.
    mixesStarted.fetch_add(1, std::memory_order_seq_cst);
    playQueue.applyDrop();
    countInQueue.applyDrop();

    const double sampleRate = EngineAudioSettings::getSampleRate();
    const auto clickFrames = static_cast<int32>(kClickSeconds * sampleRate);

    while (frames > 0)
    {
        Queue* queue = nullptr;
        const uint32 countInAt = countInQueue.read.load(std::memory_order_relaxed);
        // While a count-in click is queued, even one not yet due, the play queue is not looked at.
        if (countInAt != countInQueue.written.load(std::memory_order_acquire))
            queue = &countInQueue;
        else if (running && playQueue.read.load(std::memory_order_relaxed) !=
                                playQueue.written.load(std::memory_order_acquire))
            queue = &playQueue;
        if (!queue) break;

        const uint32 at = queue->read.load(std::memory_order_relaxed);
        const Entry entry = queue->entries[at % kQueueSlots];
        // Frames from the start of the click to the current position, negative while the click
        // lies ahead. A slice at 1000 with a click at 1200 gives -200: 200 frames are skipped,
        // then the click starts at its frame 0.
        const int64 d = samplePosition - entry.samplePosition;
        // Entries are in time order: this one and all after it start later.
        if (frames + d < 0) break;
        if (d >= clickFrames)
        {
            // The one place where mix retires an entry it has examined; a click that ends inside
            // the slice comes back here on the next pass.
            queue->read.store(at + 1, std::memory_order_release);
            continue;
        }
        if (d < 0)
        {
            const auto skip = static_cast<int32>(-d);
            left += skip;
            right += skip;
            samplePosition += skip;
            frames -= skip;
            continue;
        }
        const auto from = static_cast<int32>(d);
        const int32 count = std::min(frames, clickFrames - from);
        render(entry.high != 0, from, count, clickFrames, sampleRate, gainLeft, gainRight, left, right);
        // The entry stays at the head. If 312 frames of a 4800-frame click were rendered, the next
        // slice finds d = 312 and carries on from there.
        if (from + count < clickFrames) break; // the click goes on in the next slice
        left += count;
        right += count;
        samplePosition += count;
        frames -= count;
    }

    // The loop leaves by break, never by return, so this count is reached; a skipped count would
    // delay the freeing of replaced sounds.
    mixesFinished.fetch_add(1, std::memory_order_release);
}

void QebAudioClick::render(bool high, int32 from, int32 count, int32 clickFrames, double sampleRate,
                           float gainLeft, float gainRight, float* left, float* right)
{
    if (customClick.load(std::memory_order_relaxed))
    {
        const Sound* sound = (high ? highSound : lowSound).load(std::memory_order_seq_cst);
        if (sound && !sound->samples.empty())
        {
            const float volume = (high ? highSoundVolume : lowSoundVolume).load(std::memory_order_relaxed);
            const auto length = static_cast<int64>(sound->samples.size());
            // A sound shorter than the click simply ends early, and the rest of the click stays
            // silent.
            for (int32 i = 0; i < count && from + i < length; ++i)
            {
                // The factor 2 makes the default volume of 0.5 play the samples at their own
                // level.
                const float s = 2.0f * volume * sound->samples[static_cast<size_t>(from + i)];
                left[i] += gainLeft * s;
                right[i] += gainRight * s;
            }
            return;
        }
    }

    const double pitch = (high ? highPitch : lowPitch).load(std::memory_order_relaxed);
    const auto period = static_cast<int32>(sampleRate / pitch);
    // A period of 0 would divide by zero in the modulo below.
    if (period <= 0) return;
    const auto halfPeriod = static_cast<int32>(period * 0.5);
    const double amplitude = (high ? highBeepGain : lowBeepGain).load(std::memory_order_relaxed) * 0.499999;
    const double step = 1.0 / clickFrames;
    // Derived from the position within the click, so the square wave continues unbroken across
    // slices: at 48000 Hz and 1000 Hz the period is 48, and frame 312 resumes at phase 24.
    int32 phase = from % period;
    for (int32 i = 0; i < count; ++i)
    {
        // The envelope is the fourth power of the remaining fraction: full at frame 0 and 0.0625
        // halfway through.
        const double env = 1.0 - (from + i) * step;
        const double env2 = env * env;
        const auto s = static_cast<float>(env2 * env2 * amplitude * (phase > halfPeriod ? 1.0 : -1.0));
        left[i] += gainLeft * s;
        right[i] += gainRight * s;
        if (++phase == period) phase = 0;
    }
}
