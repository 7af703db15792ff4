// New audio tracks for what is dropped on the track list: which objects are
// accepted, and how the new track follows the dropped clip (its name, a
// musical domain for musical material, its channel count).

#include "audio/tracks/maudiotrackconstructor.h"

#include "audio/deck/qebdeck.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pregionclip.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "model/devices/studio/pstudio.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"

#include "../files/formats/formattesting.h"

#include <gtest/gtest.h>

namespace
{

class TrackConstructionTest : public FormatTesting::FormatTest
{
protected:
    void SetUp() override
    {
        FormatTesting::FormatTest::SetUp();
        MAudioTrackEvent::registerAudioTrackClass();
        root = new MRoot(&document);
        if (!PStudio::instance()) studio = new PStudio;
        device = new QebDeck;
        ASSERT_TRUE(PStudio::instance()->addDevice(device, 0));
    }
    void TearDown() override
    {
        // The studio holds the device's only reference.
        if (device) PStudio::instance()->removeDevice(device);
        if (studio) studio->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
        FormatTesting::FormatTest::TearDown();
    }

    // A clip over a new file of `channels` channels.
    PAudioClip* clipOf(const std::string& name, int32 channels)
    {
        std::vector<float> frames(static_cast<size_t>(100 * channels), 0.25f);
        writeFrames(name, channels, 16, 8000.0f, frames);
        return new PAudioClip(open(name));
    }

    // The speakers the new track's channel is to have.
    static int32 speakersOf(MAudioTrackEvent* track)
    {
        CmObject* object = track->getAudioTrack()->getConnectionInfo().getObject();
        if (!object || !object->isA("FAttributes")) return -1;
        CmObject* arrangement =
            static_cast<FAttributes*>(object)->getXmlObject("speakerArr", "ASpeakerArrangement");
        if (!arrangement) return -1;
        return static_cast<ASpeakerArrangement*>(arrangement)->getSpeakerCount();
    }

    GDocument document;
    MRoot* root = nullptr;
    QebDeck* device = nullptr;
    PStudio* studio = nullptr;
    MAudioTrackConstructor constructor;
};

} // namespace

TEST_F(TrackConstructionTest, TheChannelHasTheClipsChannelCountOrElseTwo)
{
    PAudioClip* mono = clipOf("mono.wav", 1);
    MAudioTrackEvent* track = constructor.construct(mono, root);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(speakersOf(track), 1);
    CmObject* attributes = track->getAudioTrack()->getConnectionInfo().getObject();
    EXPECT_FALSE(static_cast<FAttributes*>(attributes)->hasAttribute("takePreviewVolume"));
    track->releaseRef();

    // An event whose clip has no cluster: stereo, and the media browser's
    // flag asks the track to take over the preview volume.
    auto* bare = new PAudioClip;
    auto* event = new MAudioEvent(bare);
    MAudioTrackConstructor::setPreviewVolumeTakeover(true);
    track = constructor.construct(event, root);
    MAudioTrackConstructor::setPreviewVolumeTakeover(false);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(speakersOf(track), 2);
    attributes = track->getAudioTrack()->getConnectionInfo().getObject();
    int64 take = 0;
    EXPECT_TRUE(static_cast<FAttributes*>(attributes)->getInt64("takePreviewVolume", take));
    EXPECT_EQ(take, 1);
    track->releaseRef();
    event->releaseRef();
    bare->releaseRef();
    mono->releaseRef();
}

TEST_F(TrackConstructionTest, MusicalMaterialMakesTheTrackMusicalAndAPlainRecordingStaysLinear)
{
    PAudioClip* plain = clipOf("plain.wav", 2);
    MAudioTrackEvent* track = constructor.construct(plain, root);
    ASSERT_NE(track, nullptr);
    EXPECT_NE(track->getDomain().getType(), TTimeDomain::kMusical);
    track->releaseRef();

    // A loop whose file tells its tempo.
    PAudioClip* loop = clipOf("loop.wav", 2);
    loop->setGridDefinition(new PGridDefinition);
    ASSERT_TRUE(MAudioTrackConstructor::isMusicalMaterial(loop));
    track = constructor.construct(loop, root);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getDomain().getType(), TTimeDomain::kMusical);
    track->releaseRef();

    // A clip waiting for its musical check counts too.
    plain->setCheckMusicalMode(true);
    track = constructor.construct(plain, root);
    EXPECT_EQ(track->getDomain().getType(), TTimeDomain::kMusical);
    track->releaseRef();
    plain->releaseRef();
    loop->releaseRef();
}

TEST_F(TrackConstructionTest, WhatIsAcceptedAndWhatIsNot)
{
    PAudioClip* clip = clipOf("pooled.wav", 1);
    EXPECT_TRUE(constructor.canConstruct(clip));
    // The pool refuses a clip it holds already: not accepted, not as a region either.
    ASSERT_EQ(PPool::of(root)->insertMedium(clip), clip);
    clip->setPool(PPool::of(root));
    EXPECT_FALSE(constructor.canConstruct(clip));
    auto* region = new PRegionClip(clip, 0, 50);
    EXPECT_FALSE(constructor.canConstruct(region));
    region->releaseRef();

    auto* event = new MAudioEvent;
    EXPECT_TRUE(constructor.canConstruct(event));
    EXPECT_TRUE(constructor.accepts(event, root));
    event->releaseRef();
    auto* node = new MListNode(u"Not audio");
    EXPECT_FALSE(constructor.canConstruct(node));
    node->releaseRef();
    EXPECT_FALSE(constructor.canConstruct(nullptr));

    // A path nothing turns into a clip: not accepted, and a track made for it
    // keeps the name "Audio".
    FNPath* text = path("notes.txt");
    writeFile("notes.txt", "no audio");
    EXPECT_FALSE(constructor.canConstruct(text));
    MAudioTrackEvent* track = constructor.construct(text, root);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(std::u16string(track->getName()), u"Audio");
    track->releaseRef();

    // Without an audio device in the studio nothing is made.
    PStudio::instance()->removeDevice(device);
    device = nullptr;
    EXPECT_EQ(constructor.construct(clip, root), nullptr);
    clip->setPool(nullptr);
    clip->releaseRef();
}
