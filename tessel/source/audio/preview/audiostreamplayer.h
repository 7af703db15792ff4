#pragma once
// AudioStreamPlayer turns audio that a worker produces into sound on the
// mixer's preview channel.
//
// The producer writes interleaved frames into the player as into a stream
// open for writing (usually through an accessor that converts to the
// player's floats and rate); the engine pulls them block by block on the
// audio thread through `process`. Between the two sits one ring of floats per
// channel with one writer and one reader and no lock: the producer waits in
// 50 ms sleeps while less than half of a ring is free, and the audio thread
// plays silence when too little is there, consuming nothing, unless the
// producer is draining the end. The flags and counters shared with the audio
// thread are atomic.
//
// Attaching the player to the preview track and detaching it happen with
// the engine suspended, so the audio thread never sees rings come or go.

#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/audiostream.h"
#include "base/memory/cmtringbuffer.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioStreamPlayer : public AudioStream, public AudioAccessStream
{
    CM_DECLARE_CLASS_IDENTITY(AudioStreamPlayer, AudioStream)

    using Factory = AudioStreamPlayer* (*)(int32 channels);

    explicit AudioStreamPlayer(int32 channels);
    AudioStreamPlayer(const AudioStreamPlayer&) = delete;
    AudioStreamPlayer& operator=(const AudioStreamPlayer&) = delete;
    CmObject* clone() const override { return nullptr; }

    // A player of the registered factory; null without one.
    static AudioStreamPlayer* create(int32 channels);
    // Answers the factory it replaces, for whoever puts it back.
    static Factory setFactory(Factory factory);

    // AudioStream
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    int32 getFrameFormat() override { return 0; }
    int32 getByteOrder() override { return 0; }
    int32 getChannels() override { return channels; }
    int32 getSampleSize() override { return 32; }
    int32 getSampleFormat() override { return AudioCoding::kFloat; }
    int32 getFrameSize() override { return channels * 32 / 8; }
    int64 getFrameCount() override { return written.load(); }
    float getSampleRate() override { return 44100.0f; }

    // Own virtual operations in slot order.
    virtual void waitUntilPlayed(bool sleep);
    virtual void flush() {}
    virtual void stop() { stopped.store(true); }
    virtual bool isRunning() { return !stopped.load(); }
    virtual int64 getHeardPosition();
    virtual int64 getLatency() { return 0; }
    virtual int32 reserved1() { return 0; }
    virtual int32 reserved2() { return 0; }
    virtual int64 getPlayedFrames() { return played.load(); }
    virtual void reserved3() {}

    // The access stream: the player itself.
    int32 read(int32, void*) override { return 0; }
    int64 setPosition(int64) override { return 0; }
    int64 getPosition() override { return played.load(); }
    bool close() override { return true; }
    // A reference-counted stream, released by its owner.
    void destroy() override {}

    bool isOpen() const { return open.load(); }
    bool isDraining() const { return draining.load(); }

protected:
    int32 channels;
    std::atomic<int64> written{0};
    std::atomic<int64> played{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> draining{false};
    std::atomic<bool> open{false};
};

class QEBAudioStreamPlayer : public AudioStreamPlayer, public IAudioPlaybackStream
{
    CM_DECLARE_CLASS_IDENTITY(QEBAudioStreamPlayer, AudioStreamPlayer)

    static constexpr int32 kRingSize = 32768;
    static constexpr int32 kSleepMs = 50;
    static constexpr int32 kMaxSleeps = 42;

    explicit QEBAudioStreamPlayer(int32 channels);
    ~QEBAudioStreamPlayer() override;

    // Only with the write bit, on a closed player, with a preview channel.
    AudioAccessStream* openAccessStream(int32 mode) override;
    float getSampleRate() override;
    int64 getLatency() override;
    void flush() override;

    // Own operations.
    bool close() override;
    // The producer's frames; 0x80000000 after `stop`, -1 when the engine
    // took nothing for 42 sleeps.
    virtual int32 write(int32 frames, const float* interleaved);
    int32 process(int64 blockStart, int64 blockEnd, int16 outputCount,
                  float** outputs) QUIVRA_NONBLOCKING override;

    int32 write(int32 frames, const void* buffer) override
    {
        return write(frames, static_cast<const float*>(buffer));
    }

    // The mixer took its preview channel back for another requester: the
    // player stops, since nothing plays what it writes any more.
    void update(CmObject* sender, int32 code) override;

    float getMonoGain() const { return monoGain; }
    // Samples waiting in the first ring.
    int32 getQueued() const;

private:
    int32 playBlock(int32 frames, int16 outputCount, float** outputs) QUIVRA_NONBLOCKING;

    std::vector<std::unique_ptr<Veltraxon::CmTRingBuffer<float>>> rings;
    float monoGain = 0.5f;
    // The rings are emptied by their reader, the audio thread.
    std::atomic<bool> discardRequested{false};
    // Blocks inside process: close frees the rings only once none is, since
    // a block may have taken the player from its track just before close let
    // go of it. A block that enters after the stop reads nothing.
    std::atomic<int32> processing{0};
};
