#pragma once
// The host's audio previewer: plays one stream at a time through an
// AudioStreamPlayer on the mixer's preview channel. `play` makes the player,
// the stream renderer and the writer on the caller's thread, so that its
// answer says whether the preview runs; a worker thread then reads the
// section through the renderer, scales it by the volume value and writes it
// into the player; `stop` ends the
// worker and the player. The played count is the player's. The host classes
// answer the installed previewer under IAudioPreviewer's identifier: the
// program's start-up installs one of these, a test its recording one.

#include "audio/preview/iaudiopreviewer.h"
#include "base/values/ufloatvalue.h"

#include <atomic>
#include <thread>

class AStreamRenderer;
class AudioAccessor;
class AudioStreamPlayer;

class PAudioPreviewer : public CmObject, public Veltraxon::IAudioPreviewer
{
    CM_DECLARE_CLASS_IDENTITY(PAudioPreviewer, CmObject)

    PAudioPreviewer();
    PAudioPreviewer(const PAudioPreviewer&) = delete;
    PAudioPreviewer& operator=(const PAudioPreviewer&) = delete;
    ~PAudioPreviewer() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool play(AudioStream* stream, int64 from, int64 to, int64 length) override;
    bool scrub(AudioStream* stream, int64 from) override;
    bool setPosition(int64 frame) override;
    void stop() override;
    int32 getState() override;
    int64 getSamplesPlayed() override;
    void setClient(CmObject* client) override;
    CmObject* getClient() override { return client; }
    UValue* getVolumeValue() override { return &volume; }
    CmObject* getSubject() override { return this; }

    // The volume value's changes reach the playing worker.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The frames of a scrub grain.
    static constexpr int64 kScrubGrain = 2048;

    // The previewer the host classes answer (one reference for the caller);
    // null before one is installed.
    static Veltraxon::IAudioPreviewer* getInstance();
    // Not held; answers the one installed before.
    static Veltraxon::IAudioPreviewer* install(Veltraxon::IAudioPreviewer* previewer);

private:
    bool start(AudioStream* stream, int64 from, int64 end, int64 grain);
    void run(AudioStream* stream, AStreamRenderer* renderer, AudioAccessor* writer, int64 from, int64 end,
             int64 grain);
    void join();

    UFloatValue volume{0.0f, 1.0f};
    CmObject* client = nullptr;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<AudioStreamPlayer*> player{nullptr};
    std::atomic<int64> playedBefore{0};
    std::atomic<int64> seekTo{-1};
    std::atomic<float> gain{1.0f};
};
