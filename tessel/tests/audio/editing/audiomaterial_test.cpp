// Audio material into the editing of the model: events made from clips and
// regions, copies into another project, replacing a shared clip, and a clip
// of its own for one event, and files dropped from outside.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/pregionclip.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/notify/falerthost.h"
#include "gui/dialogs/ualert.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "audio/pool/ppool.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace AudioCommandTesting;

namespace
{

// The alert presenter is a plain function that can carry no state, so a test leaves its choice of
// button here before the call that asks.
int32& audioMaterialAnswer()
{
    static int32 answer = 0;
    return answer;
}

// Answers at once in place of a dialog, which would wait for a user.
int32 audioMaterialAlert(const FAlertRequest&)
{
    return audioMaterialAnswer();
}

// Sends alerts to the canned answer and takes the clips a test has pooled back out, so that
// neither outlives the test.
class AudioMaterialTest : public AudioCommandFixture
{
protected:
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        previousPresenter = UAlert::setPresenter(&audioMaterialAlert);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    // The history is emptied first, while the objects its commands worked on still exist; the base
    // fixture goes last, as the root and pool are needed until then.
    void TearDown() override
    {
        MCommand::historyOf(root)->clear();
        UAlert::setPresenter(previousPresenter);
        // A clip that has left its pool, for instance through undo, is skipped. The pointer itself
        // must still be valid here, because the clip is asked for its pool.
        for (PAudioClip* pooled : pooledClips)
            if (pooled->getPool()) pooled->getPool()->removeFromTree(pooled);
        AudioCommandFixture::TearDown();
    }

    UAlert::Presenter previousPresenter = nullptr;
    PPool* pool = nullptr;
    std::vector<PAudioClip*> pooledClips;
};

// The bytes of a 16-bit mono WAV file of `frames` zero frames at 44.1 kHz.
std::string audioMaterialWave(uint32 frames)
{
    std::string bytes;
    // Writes the low byte first by shifting, whatever the byte order of the host: 44100 in four
    // bytes becomes 44 AC 00 00.
    auto put = [&bytes](uint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // 4410 frames make 8820 data bytes and a RIFF size of 8856.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    return bytes + std::string(frames * 2, '\0');
}

// Files written into a temporary folder, as a user drops them from outside.
class AudioMaterialFileTest : public AudioMaterialTest
{
protected:
    void SetUp() override
    {
        AudioMaterialTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset, so the folder never ends up at the root of the file
        // system.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-material-XXXXXX";
        // mkdtemp replaces the six X in place, which is why it gets the writable buffer and why
        // the pattern is the folder's name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // A file system that already exists is used as it is. One made here is remembered in
        // ownSystem, so that TearDown releases just what this test created.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        FInitializer::runAll();
    }
    void TearDown() override
    {
        // Clips opened from these files leave the pool before their paths, the file system and the
        // folder go.
        AudioMaterialTest::TearDown();
        for (FNPath* made : paths)
            made->releaseRef();
        if (ownSystem) ownSystem->releaseRef();
        // With an error code remove_all reports failure through it, so a folder that cannot be
        // removed does not throw out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Files keep their paths: each one lives until the end of the test.
    FNPath* pathOf(const std::string& name, const std::string* bytes)
    {
        const std::string native = folder + "/" + name;
        // Null bytes give a path without a file behind it, which is how a test names a missing
        // file. An empty string still creates an empty file.
        if (bytes) std::ofstream(native, std::ios::binary) << *bytes;
        paths.push_back(new FNPath(FNPath::fromNative(native, FPath::kFile)));
        return paths.back();
    }
    // Lets a test pass a literal or a temporary string; a bare nullptr picks the pointer overload
    // instead.
    FNPath* pathOf(const std::string& name, const std::string& bytes) { return pathOf(name, &bytes); }

    // Holds the one reference to each path that TearDown releases.
    std::vector<FNPath*> paths;
    std::string folder;
    FNFileSystem* ownSystem = nullptr;
};

// The clip is musical and the track linear, and both are asserted before the placing; otherwise
// the checks after it could pass without any change having happened. The context must follow the
// track's new domain too.
TEST_F(AudioMaterialTest, AMusicalClipOnAnEmptyLinearTrackMakesTheTrackMusical)
{
    TTimeDomain musical = node->getDomain();
    musical.setMusical(root->getTempoTrack(), root->getSignatureTrack());
    PAudioClip* material = sizedClip(48000.0f, 48000);
    material->setDomain(musical);
    ASSERT_TRUE(material->isMusical());
    ASSERT_FALSE(node->getDomain().isMusical());
    MEvent* made = MAudioEditInterpreter::getInstance().placeObject(context, material, 0.0);
    ASSERT_NE(made, nullptr);
    // Placing has put the clip into the pool, so it is listed for removal at teardown.
    pooledClips.push_back(material);
    EXPECT_TRUE(pool->containsItem(material));
    EXPECT_TRUE(node->getDomain().isMusical());
    EXPECT_TRUE(context->getDomain().isMusical());
    made->releaseRef();
    material->releaseRef();
}

// The region runs from frame 48000 to 72000, so its snap at 96000 lies outside and has to be
// pulled back to the end.
TEST_F(AudioMaterialTest, ARegionGivesPlaceLengthOffsetAndASnapInsideIt)
{
    auto* marker = new MRegionMarker(u"Verse");
    marker->setStart(48000.0);
    marker->setLength(24000.0);
    marker->setSnap(96000.0); // after the region's end
    auto* region = new PRegionClip(clip, marker);
    marker->releaseRef();
    MEvent* made = MAudioEditInterpreter::getInstance().placeObject(context, region, 2.0);
    ASSERT_NE(made, nullptr);
    pooledClips.push_back(clip);
    auto* audio = static_cast<MAudioEvent*>(made);
    EXPECT_EQ(std::u16string(audio->getDescription()), u"Verse");
    EXPECT_NEAR(context->getEventStart(audio), 2.0, 1e-9);
    // Frames of a clip in a project count at the project's rate.
    ASSERT_EQ(root->getSampleRate(), 44100.0);
    // 24000 frames at 44100 Hz last about 0.544 seconds, and the offset of 48000 frames is about
    // 1.088 seconds.
    EXPECT_NEAR(context->getEventLength(audio), 24000.0 / 44100.0, 1e-9);
    EXPECT_NEAR(context->getEventOffset(audio), 48000.0 / 44100.0, 1e-9);
    // The region's end, seen from the event's start: its whole length.
    EXPECT_NEAR(audio->getSnapPosition(), audio->getLength(), 1e-9);
    made->releaseRef();
    region->releaseRef();

    // Nothing that gives a clip, or no pool to take it: no event.
    EXPECT_EQ(MAudioEditInterpreter::getInstance().placeObject(context, node, 0.0), nullptr);
}

// Duplicating into another project must rebuild what the two events share: the crossfade has to
// join the copies to each other, not to the originals, and the clip both use must be copied once.
TEST_F(AudioMaterialTest, CopyingACrossfadedPairIntoAnotherProjectKeepsTheLinkAndPoolsTheClipOnce)
{
    // The two events overlap from 1.9 to 2.0, which gives the crossfade its room.
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(1.9, 2.0);
    left->setCrossfadePartner(right);
    pool->insertMedium(clip);
    pooledClips.push_back(clip);

    GDocument otherDocument;
    MRoot* other = new MRoot(&otherDocument);
    CmLinkedList source;
    source.add(left);
    source.add(right);
    CmLinkedList copies;
    ASSERT_TRUE(MAudioEditInterpreter::getInstance().duplicateObjects(other, source, copies, 0));
    ASSERT_EQ(copies.count(), 2);
    auto* leftCopy = static_cast<MAudioEvent*>(copies.at(0));
    auto* rightCopy = static_cast<MAudioEvent*>(copies.at(1));
    EXPECT_EQ(leftCopy->getNextPartner(), rightCopy);
    EXPECT_EQ(rightCopy->getPrevPartner(), leftCopy);
    EXPECT_EQ(left->getNextPartner(), right) << "the originals keep theirs";
    ASSERT_NE(leftCopy->getAudioClip(), nullptr);
    EXPECT_EQ(leftCopy->getAudioClip(), rightCopy->getAudioClip());
    EXPECT_NE(leftCopy->getAudioClip(), clip);
    // One medium for two events; copying the clip per event would give two.
    EXPECT_EQ(PPool::of(other)->countMedia(), 1);
    EXPECT_TRUE(pool->containsItem(clip));

    // The copies are unlinked before they are released, so neither is left pointing at a partner
    // that is gone.
    leftCopy->setCrossfadePartner(nullptr);
    // Fetched now, since the event may not exist after the loop below.
    PAudioClip* copiedClip = leftCopy->getAudioClip();
    for (int32 i = 0; i < copies.count(); ++i)
        copies.at(i)->releaseRef();
    copies.removeAll();
    PPool::of(other)->removeFromTree(copiedClip);
    // Updates still queued are dropped before the second project is released.
    other->clearUpdateQueue();
    other->releaseRef();
}

// A clip used by two events makes the drop ask what to replace. Cancelling must change nothing,
// and choosing the single event must leave the other on the old clip.
TEST_F(AudioMaterialTest, OnlyThisChangesOneEventOfASharedClip)
{
    pool->insertMedium(clip);
    pooledClips.push_back(clip);
    MAudioEvent* first = event(0.0, 1.0);
    MAudioEvent* second = event(2.0, 1.0);
    PAudioClip* fresh = sizedClip(48000.0f, 96000);
    pooledClips.push_back(fresh);

    audioMaterialAnswer() = 3; // "Cancel"
    MEditMethods& kind = MAudioEditMethods::getInstance();
    // The edit methods hand their work to whichever operations are installed; the previous ones
    // are kept and put back once the drops are done.
    MAudioEditOperations* before = MAudioEditMethods::setOperations(&MAudioEditInterpreter::getInstance());
    EXPECT_FALSE(kind.dropOnEvent(context, first, fresh));
    EXPECT_EQ(first->getAudioClip(), clip);
    audioMaterialAnswer() = 2; // "Only this"
    EXPECT_TRUE(kind.dropOnEvent(context, first, fresh));
    MAudioEditMethods::setOperations(before);
    EXPECT_EQ(first->getAudioClip(), fresh);
    EXPECT_EQ(second->getAudioClip(), clip);
    // A single undo must bring the old clip back, so the replacement is one step in the history.
    ASSERT_TRUE(MCommand::historyOf(root)->undo());
    EXPECT_EQ(first->getAudioClip(), clip);
    fresh->releaseRef();
}

// An event dropped on itself gives no clip and is refused. After that the event gets its own copy
// of the clip.
TEST_F(AudioMaterialTest, ARefusedObjectIsNoReplacementAndAUniqueCopyTakesThePoolPlace)
{
    MAudioEvent* audio = event(0.0, 1.0);
    EXPECT_FALSE(MAudioEditInterpreter::getInstance().dropOnEvent(context, audio, audio));
    EXPECT_EQ(audio->getAudioClip(), clip);

    pool->insertMedium(clip);
    pooledClips.push_back(clip);
    // replaceChildNode prepares the change on this object, and performNow carries it out; the
    // event's clip is read after both.
    MCommandPreparer preparer(root, nullptr, false);
    ASSERT_TRUE(MAudioEditInterpreter::getInstance().replaceChildNode(&preparer, context, audio));
    ASSERT_TRUE(preparer.performNow());
    PAudioClip* own = audio->getAudioClip();
    ASSERT_NE(own, clip);
    // In the folder of the clip it copies.
    EXPECT_TRUE(pool->containsMedium(own));
    // Compared through the pool, so the copy must be filed beside the original and not merely
    // somewhere in the pool.
    EXPECT_EQ(pool->getMediumFolder(own), pool->getMediumFolder(clip));
    pooledClips.push_back(own);
}

// 4410 frames at 44.1 kHz are a tenth of a second, which tells a conversion to seconds apart from
// a raw frame count.
TEST_F(AudioMaterialFileTest, AFileDroppedFromOutsideOpensThroughTheAudioFileReaders)
{
    FNPath* wave = pathOf("drop.wav", audioMaterialWave(4410));
    // Counted beforehand, so the check does not depend on what the fixture has already pooled.
    const int32 before = pool->countMedia();
    MEvent* made = MAudioEditInterpreter::getInstance().placeObject(context, wave, 1.0);
    ASSERT_NE(made, nullptr);
    auto* audio = static_cast<MAudioEvent*>(made);
    PAudioClip* opened = audio->getAudioClip();
    ASSERT_NE(opened, nullptr);
    pooledClips.push_back(opened);
    EXPECT_TRUE(pool->containsItem(opened));
    EXPECT_EQ(pool->countMedia(), before + 1);
    EXPECT_EQ(opened->getFrameCount(), 4410);
    // A tenth of a second on the track, not 4,410 of its units.
    EXPECT_NEAR(context->getEventLength(audio), 0.1, 1e-9);
    EXPECT_NEAR(context->getEventStart(audio), 1.0, 1e-9);
    made->releaseRef();
}

// Three ways to fail: a file that is no audio, a WAV name with a broken header, and a path with no
// file. In each case the answer is null and the pool's count stays the same.
TEST_F(AudioMaterialFileTest, WhatGivesNoClipMakesNoEventAndLeavesThePoolAlone)
{
    FNPath* text = pathOf("notes.txt", "just words");
    FNPath* broken = pathOf("broken.wav", "RIFF but nothing after it");
    FNPath* missing = pathOf("gone.wav", nullptr);
    const int32 before = pool->countMedia();
    const char* names[] = {"notes.txt", "broken.wav", "gone.wav"};
    int32 index = 0;
    for (FNPath* dropped : {text, broken, missing})
    {
        // Names the file in the message of a failed check, as the loop runs the same lines for all
        // three.
        SCOPED_TRACE(names[index++]);
        EXPECT_EQ(MAudioEditInterpreter::getInstance().placeObject(context, dropped, 0.0), nullptr);
        EXPECT_EQ(pool->countMedia(), before);
    }
    // A refused drop must not have switched the track's domain on the way.
    EXPECT_FALSE(node->getDomain().isMusical());

    // A project without a pool takes no clip either.
    MContext* loose = new MContext(nullptr, node);
    // This file is well formed, so the refusal comes from the absent pool and not from its
    // content.
    FNPath* wave = pathOf("drop.wav", audioMaterialWave(441));
    EXPECT_EQ(MAudioEditInterpreter::getInstance().placeObject(loose, wave, 0.0), nullptr);
    // A clip that is already open is refused the same way, and the next check shows that it was
    // not pooled by the attempt.
    EXPECT_EQ(MAudioEditInterpreter::getInstance().placeObject(loose, clip, 0.0), nullptr);
    EXPECT_EQ(clip->getPool(), nullptr);
    loose->releaseRef();
}

} // namespace
