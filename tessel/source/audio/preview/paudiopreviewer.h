#pragma once
// The host's audio previewer: plays one stream at a time through an
// AudioStreamPlayer on the mixer's preview channel. A worker thread reads
// the stream as floats, scales it by the volume value and writes it into the
// player; `stop` ends the worker and the player. The played count is the
// player's. Offered to everyone through the host classes under
// IAudioPreviewer's identifier; `install` puts another previewer (a
// recording one, say) in its place.

#include "audio/preview/iaudiopreviewer.h"
#include "base/values/ufloatvalue.h"

#include <atomic>
#include <thread>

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

    // The previewer the host classes answer (one reference for the caller):
    // the installed one, else the program's own, made on first use.
    static Veltraxon::IAudioPreviewer* getInstance();
    // Null puts the program's own back; not held.
    static void install(Veltraxon::IAudioPreviewer* previewer);

private:
    void run(AudioStream* stream, int64 from, int64 frames);
    void join();

    UFloatValue volume{0.0f, 1.0f};
    CmObject* client = nullptr;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<AudioStreamPlayer*> player{nullptr};
    std::atomic<int64> playedBefore{0};
    std::atomic<float> gain{1.0f};
};
