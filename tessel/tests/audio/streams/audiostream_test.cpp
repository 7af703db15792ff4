/*
 * Tests what the audio stream base class derives by itself: sample size, bit rate, speaker
 * arrangement, path comparison and the interface it answers. SizedStream feeds it chosen frame
 * sizes, channel counts and paths, so the results depend on those inputs alone. Ordering and
 * equality rest on the paths, while interfaces and accessors each hold a counted reference to the
 * stream.
 */
#include "audio/streams/audiostream.h"

#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnpath.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

using AudioTesting::MemoryStream;

namespace
{

// A stream that answers a given frame size and channel count and may have a
// path.
class SizedStream : public MemoryStream
{
public:
    // The path is only borrowed and must outlive the stream; the tests pass addresses of local
    // paths.
    SizedStream(int32 frameSize, int32 channels, FPath* path = nullptr)
        : MemoryStream(Coding{}), frameSize(frameSize), channels(channels), path(path)
    {
    }
    int32 getFrameSize() override { return frameSize; }
    int32 getChannels() override { return channels; }
    // Goes past the override in MemoryStream to the base class calculation under test.
    int32 getSampleSize() override { return AudioStream::getSampleSize(); }
    FPath* getPath() override { return path; }

    int32 frameSize;
    int32 channels;
    FPath* path;
};

} // namespace

TEST(AudioStream, DerivesSampleSizeAndBitRateFromFrames)
{
    // 4 bytes over 2 channels are 2 bytes, or 16 bits, per sample. Without channels the answer is
    // 0 instead of a division by zero.
    EXPECT_EQ(SizedStream(4, 2).getSampleSize(), 16);
    EXPECT_EQ(SizedStream(6, 2).getSampleSize(), 24);
    EXPECT_EQ(SizedStream(4, 0).getSampleSize(), 0);
    MemoryStream::Coding coding;
    coding.rate = 44100.0f;
    // 44100 frames times 2 channels times 16 bits.
    EXPECT_EQ(MemoryStream(coding).getBitRate(), 1411200.0f);
}

TEST(AudioStream, FillsTheArrangementOfItsChannelCount)
{
    struct Case
    {
        int32 channels;
        int32 type;
        int32 speakers;
    };
    for (const Case& test : {Case{1, 0, 1}, Case{2, 1, 2}, Case{6, 15, 6}, Case{8, 22, 8}, Case{3, 6, 3}})
    {
        // Two bytes per channel keep the samples at 16 bits in each case.
        SizedStream stream(test.channels * 2, test.channels);
        ASpeakerArrangement arrangement(11);
        EXPECT_TRUE(stream.getSpeakerArrangement(arrangement));
        EXPECT_EQ(arrangement.getSpeakerCount(), test.speakers) << test.channels;
        EXPECT_EQ(arrangement.getType(), test.type) << test.channels;
    }
    SizedStream three(6, 3);
    ASpeakerArrangement arrangement;
    three.getSpeakerArrangement(arrangement);
    EXPECT_EQ(arrangement.getSpeaker(2)->getType(), -3);
}

TEST(AudioStream, StreamsAreEqualOnlyByTheirPaths)
{
    FNPath a(u"/tmp/a.wav", FPath::kFile), alsoA(u"/tmp/A.WAV", FPath::kFile), b(u"/tmp/b.wav", FPath::kFile);
    SizedStream none1(2, 1), none2(2, 1), onA(2, 1, &a), onAlsoA(2, 1, &alsoA), onB(2, 1, &b);
    EXPECT_FALSE(none1.isEqual(&none2));
    // Without a path a stream is not even equal to itself, yet compare answers 0, so a 0 from
    // compare does not mean equality.
    EXPECT_FALSE(none1.isEqual(&none1));
    EXPECT_EQ(none1.compare(&none2), 0);
    // The paths differ only in upper and lower case, which counts as the same file here.
    EXPECT_TRUE(onA.isEqual(&onAlsoA));
    EXPECT_FALSE(onA.isEqual(&onB));
    EXPECT_LT(onA.compare(&onB), 0);
    EXPECT_EQ(onA.compare(&a), 0); // not a stream
    EXPECT_FALSE(onA.isEqual(nullptr));
    EXPECT_EQ(onA.getPathInterface(), a.getInterface());
    EXPECT_EQ(none1.getPathInterface(), nullptr);
}

TEST(AudioStream, AnswersItsInterfaceAndHandsOutAccessors)
{
    MemoryStream stream(MemoryStream::Coding{}, 10);
    void* answer = nullptr;
    // A successful query adds a reference, which the release of face gives back.
    ASSERT_EQ(stream.queryInterface(Veltraxon::IAudioStream::iid, &answer), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IAudioStream*>(answer);
    EXPECT_EQ(face->getChannels(), 2);
    EXPECT_EQ(face->getFrameCount(), 10);
    Veltraxon::IAudioStreamAccessor* accessor = face->createAccessor();
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->isValid());
    EXPECT_EQ(stream.getRefCount(), 3); // ours, the answer's, the accessor's
    accessor->release();
    face->release();
    // The stream lives on the stack, so interface and accessor must be released before it goes out
    // of scope.
    EXPECT_EQ(stream.getRefCount(), 1);

    EXPECT_FALSE(stream.isWriting());
    stream.setWriting(true);
    EXPECT_TRUE(stream.isWriting());
    EXPECT_FALSE(stream.isWriteProtected());
    stream.protect(true);
    EXPECT_TRUE(stream.isWriteProtected());
}
