#pragma once
// QebAudioClick, the metronome's audible click inside the audio engine.
//
// The metronome queues clicks (a sample position of the engine and a
// high/low flag) into one of two queues: the play queue for clicks while the
// transport runs and the count-in queue for the clicks before it. The
// engine's output operators call `mix` once per processing slice, and the
// click adds the part of every due click that falls into the slice: either a
// decaying square-wave beep or the first 0.1 s of a loaded sound.
//
// Threads: the metronome is the one writer of both queues (it serialises its
// own GUI-thread and wake-up calls), the audio thread the one reader. The
// queues are rings of monotonic counters (release on write, acquire on read);
// a full queue drops the new entry. The transport's stop does not touch the
// read side: it only records where the queues stood, and the audio thread
// skips up to there at the start of its next `mix`. A loaded sound replaces
// its slot atomically; the old samples are freed on a non-audio thread once
// no `mix` that could still see them is running. The beep and sound settings
// are single atomic words, set from the GUI thread and read by the audio
// thread as they are.

#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <mutex>
#include <vector>

class FPath;

class QebAudioClick : public CmObject, public ITransport
{
    CM_DECLARE_CLASS_IDENTITY(QebAudioClick, CmObject)

public:
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;
    // One instance per process, not copied.
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kQueueSlots = 64;
    // The most entries a queue holds ahead of its reader.
    static constexpr int32 kQueueCapacity = kQueueSlots - 1;
    // Length of every click, in seconds.
    static constexpr double kClickSeconds = 0.1;

    // Registers with the global transport when there is one.
    QebAudioClick();
    QebAudioClick(const QebAudioClick&) = delete;
    QebAudioClick& operator=(const QebAudioClick&) = delete;
    // The engine must no longer call `mix`.
    ~QebAudioClick() override;

    // The process-wide click made at start-up; null before it and after
    // shut-down.
    static QebAudioClick* getInstance() { return instance.load(std::memory_order_acquire); }
    // Installs a click (tests, start-up); answers the one it replaces, which
    // the caller owns.
    static QebAudioClick* setInstance(QebAudioClick* click);

    // ----- Settings (GUI thread) -----
    // v from 0 to 1: the gain of the fader position trunc(32767 × v).
    void setLowBeepVolume(float v);
    void setHighBeepVolume(float v);
    // v from 0 to 1: 250 to 1000 Hz (500 at the middle).
    void setLowPitch(float v);
    // v from 0 to 1: 500 to 2000 Hz (1000 at the middle).
    void setHighPitch(float v);
    // Volume factors of the loaded sounds, 0 to 1.
    void setHighSoundVolume(float v) { highSoundVolume.store(v, std::memory_order_relaxed); }
    void setLowSoundVolume(float v) { lowSoundVolume.store(v, std::memory_order_relaxed); }
    // Play the loaded sounds instead of the beeps (a slot without a sound
    // still beeps).
    void setCustomClick(bool on) { customClick.store(on, std::memory_order_relaxed); }

    float getLowBeepGain() const { return lowBeepGain.load(std::memory_order_relaxed); }
    float getHighBeepGain() const { return highBeepGain.load(std::memory_order_relaxed); }
    double getLowPitch() const { return lowPitch.load(std::memory_order_relaxed); }
    double getHighPitch() const { return highPitch.load(std::memory_order_relaxed); }
    float getHighSoundVolume() const { return highSoundVolume.load(std::memory_order_relaxed); }
    float getLowSoundVolume() const { return lowSoundVolume.load(std::memory_order_relaxed); }
    bool isCustomClick() const { return customClick.load(std::memory_order_relaxed); }

    // Loads at most one second of an audio file as the sound of that slot,
    // mono at the engine's sample rate. A file that cannot be read (or no
    // path) leaves the slot without a sound; answers whether one was loaded.
    bool loadHighSound(FPath* path);
    bool loadLowSound(FPath* path);
    // Frames of the loaded sound, 0 without one.
    int64 getHighSoundLength() const;
    int64 getLowSoundLength() const;

    // ----- Queues (the metronome) -----
    // Queues a click at an engine sample position, after those queued before
    // it; false (and the click is dropped) when the queue is full.
    bool queuePlayClick(bool high, int64 samplePosition);
    bool queueCountInClick(bool high, int64 samplePosition);
    // Entries waiting in each queue, as the writer sees them.
    int32 countPlayClicks() const;
    int32 countCountInClicks() const;

    // ----- Audio thread -----
    // Adds the due clicks of one slice to `left` and `right`. Without
    // `running` only count-in clicks play; play clicks wait.
    void mix(bool running, int32 frames, int64 samplePosition, float gainLeft, float gainRight, float* left,
             float* right) QUIVRA_NONBLOCKING;

    // ----- ITransport -----
    // Drops every queued click (carried out by the next `mix`).
    bool stop() override;
    bool start() override { return true; }
    bool locate(const TTime&) override { return true; }
    bool setLocators(const TTime&, const TTime&) override { return true; }

    // Frees replaced sounds that no `mix` can see any more; called by the
    // loads, and by whoever wants the memory back earlier (non-audio thread).
    void collectReplacedSounds();

private:
    struct Entry
    {
        int64 samplePosition = 0;
        int32 high = 0;
    };

    // One ring. Counters only grow; the slot is the counter modulo 64.
    struct Queue
    {
        Entry entries[kQueueSlots];
        std::atomic<uint32> written{0};
        std::atomic<uint32> read{0};
        // Where the writer stood at the last stop; the reader skips to here.
        std::atomic<uint32> dropUpTo{0};

        bool push(bool high, int64 samplePosition);
        int32 count() const;
        // Reader side: carries out a requested drop.
        void applyDrop() QUIVRA_NONBLOCKING;
    };

    struct Sound
    {
        std::vector<float> samples;
        // Mixes started when it was replaced; freed once that many finished.
        uint64 retiredAt = 0;
    };

    bool loadSound(std::atomic<Sound*>& slot, FPath* path);
    void replaceSound(std::atomic<Sound*>& slot, Sound* sound);
    // Renders frames k = from ... of one click (from < clickFrames).
    void render(bool high, int32 from, int32 count, int32 clickFrames, double sampleRate, float gainLeft,
                float gainRight, float* left, float* right) QUIVRA_NONBLOCKING;

    static inline std::atomic<QebAudioClick*> instance{nullptr};

    std::atomic<double> lowPitch{500.0};
    std::atomic<double> highPitch{1000.0};
    Queue playQueue;
    Queue countInQueue;
    std::atomic<float> lowBeepGain{0.75f};
    std::atomic<float> highBeepGain{0.75f};
    std::atomic<float> highSoundVolume{0.5f};
    std::atomic<float> lowSoundVolume{0.5f};
    std::atomic<Sound*> highSound{nullptr};
    std::atomic<Sound*> lowSound{nullptr};
    std::atomic<bool> customClick{true};

    // Mix calls begun and ended; the audio thread counts, the loads read.
    std::atomic<uint64> mixesStarted{0};
    std::atomic<uint64> mixesFinished{0};
    // Replaced sounds waiting to be freed (non-audio threads only).
    std::mutex retiredLock;
    std::vector<Sound*> retired;
    bool listening = false;
};
