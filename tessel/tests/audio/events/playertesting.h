#pragma once
// A project root with float clips on real files, audio events on them and a
// track that answers its auto-fade settings, for the tests of the playback
// stream and the audio player.

#include "audio/events/maudioevent.h"
#include "audio/events/maudioplayer.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audiotesting.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlayerTesting
{

constexpr double kRate = 44100.0;

inline double framesToSeconds(int64 frames)
{
    return static_cast<double>(frames) / kRate;
}

// Sample k of a clip's channel c.
inline float clipSample(int64 k, int32 c = 0)
{
    return static_cast<float>(k + 1) * 1e-5f * static_cast<float>(c + 1);
}

class PlayerTestTrack : public MTrackEvent, public IAudioTrackPlayback
{
    CM_DECLARE_CLASS_NO_RECORD(PlayerTestTrack, MTrackEvent)

    explicit PlayerTestTrack(MDataNode* node) : MTrackEvent(node, nullptr) {}
    PlayerTestTrack(const PlayerTestTrack& other) : MTrackEvent(other), IAudioTrackPlayback() {}
    ~PlayerTestTrack() override { setSettings(nullptr); }

    MAutoFadeSetting* getAutoFadeSettings() override { return settings; }
    int32 getVertical() const override { return vertical; }
    void setVertical(int32 value) override { vertical = value; }
    int32 getPriority() const override { return priority; }
    void setPriority(int32 value) override { priority = value; }
    // Takes the caller's reference.
    void setSettings(MAutoFadeSetting* value)
    {
        if (settings) settings->releaseRef();
        settings = value;
    }

private:
    MAutoFadeSetting* settings = nullptr;
    int32 vertical = 0;
    int32 priority = 0;
};

class PlayerTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        root = new MRoot(&document);
    }

    void TearDown() override
    {
        for (MAudioEvent* event : events)
            event->releaseRef();
        events.clear();
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        clips.clear();
        root->clearUpdateQueue();
        root->releaseRef();
        AudioTesting::AudioFileTest::TearDown();
    }

    // A mono (or multi-channel) 32-bit float clip of `frames` frames whose
    // samples are clipSample.
    PAudioClip* makeClip(const std::string& name, int64 frames, uint16 channels = 1)
    {
        std::vector<float> samples(static_cast<size_t>(frames) * channels);
        for (int64 k = 0; k < frames; ++k)
            for (uint16 c = 0; c < channels; ++c)
                samples[static_cast<size_t>(k) * channels + c] = clipSample(k, c);
        writeFile(name, AudioTesting::rawFile(channels, 32, 2, static_cast<float>(kRate), frames,
                                              std::string(reinterpret_cast<const char*>(samples.data()),
                                                          samples.size() * sizeof(float))));
        auto* clip = new PAudioClip(open(name));
        clips.push_back(clip);
        return clip;
    }

    // An event kept by the fixture, placed in seconds.
    MAudioEvent* makeEvent(PAudioClip* clip, double start, double length, double offset = 0.0)
    {
        auto* event = new MAudioEvent(clip);
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        events.push_back(event);
        return event;
    }

    // Gives the event a fade of the built-in curve.
    static void addFadeIn(MAudioEvent* event, double length)
    {
        event->setFadeInLength(length);
        event->getFadeIn()->createDefaultCurve(length);
    }
    static void addFadeOut(MAudioEvent* event, double length)
    {
        event->setFadeOutLength(length);
        event->getFadeOut()->createDefaultCurve(length);
    }

    // A track in the root's list node; the node holds it.
    PlayerTestTrack* addTrack()
    {
        auto* content = new MListNode(u"Content");
        auto* track = new PlayerTestTrack(content);
        content->releaseRef();
        insert(root->getChildNode(), track);
        return track;
    }

    // Moves an event into a node (the node takes a reference of its own).
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }

    GDocument document;
    MRoot* root = nullptr;
    std::vector<PAudioClip*> clips;
    std::vector<MAudioEvent*> events;
};

} // namespace PlayerTesting
