// The document's walks over its project: the range a freeze renders
// ("GetFreezeParams") and the shifter that keeps events at their sample
// positions.

#include "tessel/tests/app/project/arrangementtesting.h"

#include "app/project/mprojectshifter.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "model/editing/mcommandpreparer.h"
#include "transport/time/ttime.h"

using namespace ArrangementTesting;

namespace
{

// Holds one reference each to the folder and the document. The root is borrowed from the document,
// so it must not be used once TearDown has released that.
class ArrangementScansTest : public ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        folder = new FNPath(folderPath(temp.get().string()));
        document = new PArrangement(folder);
        root = document->getRoot();
    }
    void TearDown() override
    {
        document->releaseRef();
        folder->releaseRef();
        ArrangementTest::TearDown();
    }

    FNPath* folder = nullptr;
    PArrangement* document = nullptr;
    MRoot* root = nullptr;
    CmString device{u"Synth"};
};

TEST_F(ArrangementScansTest, AFreezeSpansTheTracksThatOutputToTheDevice)
{
    // A point event is the last element of the first track, which ends near 50. The other track
    // ends at 30 + 40 = 70, so the freeze runs from the smallest start, 10, to the largest end,
    // 70.
    auto* last = new ArrangementEvent(50.0);
    last->point = true;
    addArrangementTrack(root, {new ArrangementEvent(10.0, 5.0), new ArrangementEvent(20.0, 8.0), last})
        ->output = &device;
    addArrangementTrack(root, {new ArrangementEvent(30.0, 40.0)})->output = &device;
    // Outputs to nothing, so the walk must pass over it; if it counted, the range would become 1
    // to 201.
    addArrangementTrack(root, {new ArrangementEvent(1.0, 200.0)});

    FMessage message("GetFreezeParams");
    message.setObject("Device", &device, 0);
    EXPECT_EQ(document->getFreezeParams(message), 1);
    EXPECT_EQ(message.getFloat("Start"), 10.0);
    EXPECT_EQ(message.getFloat("End"), 70.0) << "the last element of each track gives its end";
    EXPECT_EQ(message.getObject("Path"), root->getWorkingDirectory());
    EXPECT_EQ(message.getFloat("MaxEnd"), root->getLength());
}

TEST_F(ArrangementScansTest, AFreezeOfADeviceNothingOutputsToFails)
{
    addArrangementTrack(root, {new ArrangementEvent(10.0, 5.0)});
    FMessage message("GetFreezeParams");
    message.setObject("Device", &device, 0);
    // On failure the message stays without any result attribute, and notify turns the -1 into
    // false.
    EXPECT_EQ(document->getFreezeParams(message), -1);
    EXPECT_FALSE(message.hasAttribute("Start"));
    EXPECT_FALSE(message.hasAttribute("Path"));
    EXPECT_FALSE(document->notify(message));

    // Running the lookup by itself shows its starting values. Without a match the start stays far
    // above the end, so the first matching track can lower one and raise the other.
    MFreezeParamsLookup lookup(&device);
    root->forEachTrack(lookup, true, false);
    EXPECT_EQ(lookup.start, 2592000.0);
    EXPECT_EQ(lookup.end, 0.0);
}

TEST_F(ArrangementScansTest, AFreezeOfTheWholeProjectHasNoStart)
{
    addArrangementTrack(root, {new ArrangementEvent(10.0, 90.0)});
    // No "Device" object is set, which selects the whole project: the end is 10 + 90 = 100, and
    // "MaxEnd" is the root's length.
    FMessage message("GetFreezeParams");
    EXPECT_TRUE(document->notify(message));
    EXPECT_FALSE(message.hasAttribute("Start"));
    EXPECT_EQ(message.getFloat("End"), 100.0);
    EXPECT_EQ(message.getObject("Path"), root->getWorkingDirectory());
    EXPECT_EQ(message.getFloat("MaxEnd"), 1800.0);
}

TEST_F(ArrangementScansTest, AProjectWithoutFolderHasNothingToFreeze)
{
    PArrangement unsaved(nullptr);
    FMessage message("GetFreezeParams");
    EXPECT_EQ(unsaved.getFreezeParams(message), -1);
    // Made without arguments, the document has no root at all, unlike the one before it, which has
    // a root but no folder. Both give -1.
    PArrangement empty;
    EXPECT_EQ(empty.getFreezeParams(message), -1);
    EXPECT_FALSE(message.hasAttribute("End"));
}

TEST_F(ArrangementScansTest, TheShifterScalesEventsAndLeavesVideoAlone)
{
    // All three events carry equal numbers, so different results can come only from the video flag
    // or the track's time domain.
    auto* plain = new ArrangementEvent(48000.0, 9600.0, 480.0);
    auto* video = new ArrangementEvent(48000.0, 9600.0, 480.0);
    video->video = true;
    auto* sampled = new ArrangementEvent(48000.0, 9600.0, 480.0);
    addArrangementTrack(root, {plain, video});
    const TTimeDomain samples(TTimeDomain::kSamples, 48000.0);
    addArrangementTrack(root, {sampled}, &samples);

    MCommandPreparer preparer(root, nullptr, false);
    MProjectShifter shifter(preparer, 0.5);
    root->forEachTrack(shifter, true, true);
    ASSERT_TRUE(preparer.commit(u"Adjust Event Positions"));
    EXPECT_EQ(plain->getStart(), 24000.0);
    EXPECT_EQ(plain->getLength(), 4800.0);
    EXPECT_EQ(plain->getOffset(), 240.0);
    EXPECT_EQ(video->getStart(), 48000.0);
    EXPECT_EQ(video->getLength(), 9600.0);
    // The start is halved like that of the plain event, while length and offset keep their sample
    // counts.
    EXPECT_EQ(sampled->getStart(), 24000.0);
    EXPECT_EQ(sampled->getLength(), 9600.0) << "an event kept in samples only moves";
    EXPECT_EQ(sampled->getOffset(), 480.0);
}

} // namespace
