/*
 * Tests the cluster, an audio stream put together from segments that each point to a run of frames
 * in another stream or, without a stream, stand for silence. Editing rearranges segments and
 * leaves the source frames alone, so the tests compare two views after each edit: the list of
 * segments and the samples a fresh reader delivers. The sources hold counting samples, which tell
 * from a value alone where a frame came from. Further tests cover readers opened before an edit,
 * appending writers, equality, both storage forms and the naming of new file versions.
 */
#include "audio/streams/audiocluster.h"

#include "audio/events/paudiosegment.h"
#include "audio/streams/audiomemorystream.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <vector>

using AudioTesting::MemoryStream;

namespace
{

// A mono 16-bit stream whose frame k holds the sample k + first, so that
// silence (0) never looks like a frame.
MemoryStream* countingStream(int64 frames, int16 first = 1)
{
    MemoryStream::Coding coding;
    coding.channels = 1;
    auto* stream = new MemoryStream(coding, frames);
    auto* samples = reinterpret_cast<int16*>(stream->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        samples[k] = static_cast<int16>(k + first);
    return stream;
}

// Reads through a newly opened access stream, so it sees the segments as they are at the time of
// the call. The -1 filling makes frames the read left untouched stand out from both silence and
// samples.
std::vector<int16> readCluster(AudioCluster& cluster, int64 at, int32 frames)
{
    std::vector<int16> out(static_cast<std::size_t>(frames), -1);
    AudioAccessStream* access = cluster.openAccessStream(AudioCoding::kRead);
    EXPECT_NE(access, nullptr);
    if (!access) return out;
    access->setPosition(at);
    EXPECT_EQ(access->read(frames, out.data()), frames);
    access->close();
    access->destroy();
    return out;
}

// One segment in comparable form: offset is where its run begins in the source stream, start is
// where it lies in the cluster. Only whether a segment has a stream is kept, not which one.
struct SegmentShape
{
    bool silent;
    int64 offset;
    int64 start;
    int64 length;
    bool operator==(const SegmentShape&) const = default;
};

std::vector<SegmentShape> shapeOf(const AudioCluster& cluster)
{
    std::vector<SegmentShape> shape;
    for (int32 i = 0; i < cluster.countSegments(); ++i)
    {
        AClusterSegment* segment = cluster.getSegment(i);
        shape.push_back({segment->getStream() == nullptr, segment->getOffset(), segment->getStart(),
                         segment->getLength()});
    }
    return shape;
}

class ClusterOverFile : public testing::Test
{
protected:
    void SetUp() override
    {
        file = countingStream(1000);
        cluster = new AudioCluster(file);
    }
    // Releases the two references taken in SetUp; the cluster goes first as it is built over the
    // file.
    void TearDown() override
    {
        cluster->releaseRef();
        file->releaseRef();
    }

    MemoryStream* file = nullptr;
    AudioCluster* cluster = nullptr;
};

} // namespace

TEST(AudioCluster, ReadsSilenceBeforeAndBehindItsFramesInTheStreamsCoding)
{
    struct Case
    {
        int32 format;
        int32 size;
        uint8 silence;
    };
    // Unsigned 8-bit samples have their middle at 128, so silence there is 128 and not 0 as in the
    // signed and float codings.
    for (const Case& test : {Case{0, 8, 128}, Case{1, 8, 0}, Case{1, 16, 0}, Case{2, 32, 0}})
    {
        MemoryStream::Coding coding;
        coding.channels = 2;
        coding.sampleFormat = test.format;
        coding.sampleSize = test.size;
        auto* stream = new MemoryStream(coding, 1000);
        // The bytes run from 1 to 97, so no frame can be mistaken for silence of either value.
        for (std::size_t i = 0; i < stream->bytes.size(); ++i)
            stream->bytes[i] = static_cast<uint8>(i % 97 + 1);
        const std::size_t frameSize = static_cast<std::size_t>(stream->getFrameSize());
        AudioCluster cluster(stream);

        std::vector<uint8> out(1500 * frameSize, 7);
        AudioAccessStream* access = cluster.openAccessStream(AudioCoding::kRead);
        ASSERT_NE(access, nullptr);
        // The stream has 1000 frames, yet the full 1500 are reported: the rest is filled with
        // silence, and the position moves on past the end.
        EXPECT_EQ(access->read(1500, out.data()), 1500);
        EXPECT_EQ(access->getPosition(), 1500);
        EXPECT_TRUE(std::equal(stream->bytes.begin(), stream->bytes.end(), out.begin())) << test.size;
        EXPECT_TRUE(std::all_of(out.begin() + 1000 * frameSize, out.end(),
                                [&](uint8 b) { return b == test.silence; }))
            << test.size;

        std::vector<uint8> early(10 * frameSize, 7);
        // Negative positions are kept and not raised to 0. Ten frames from -4 are four of silence
        // followed by the first six of the stream.
        EXPECT_EQ(access->setPosition(-4), -4);
        EXPECT_EQ(access->read(10, early.data()), 10);
        EXPECT_TRUE(std::all_of(early.begin(), early.begin() + 4 * frameSize,
                                [&](uint8 b) { return b == test.silence; }));
        EXPECT_TRUE(std::equal(early.begin() + 4 * frameSize, early.end(), stream->bytes.begin()));
        // Entirely before the start: silence, the position still negative.
        EXPECT_EQ(access->setPosition(-20), -20);
        EXPECT_EQ(access->read(5, early.data()), 5);
        EXPECT_EQ(access->getPosition(), -15);
        access->destroy();
        stream->releaseRef();
    }
}

TEST_F(ClusterOverFile, RemovingRangesSplitsAndShiftsSegments)
{
    ASSERT_TRUE(cluster->removeRange(100, 50));
    // The rest of the file is now read from offset 150 but lies at 100 in the cluster, so offset
    // and start no longer agree.
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{false, 0, 0, 100}, {false, 150, 100, 850}}));
    EXPECT_EQ(cluster->getFrameCount(), 950);
    const std::vector<int16> around = readCluster(*cluster, 98, 4);
    // Frame k of the file holds k + 1. Cluster frames 98 and 99 give 99 and 100, and the next is
    // file frame 150 with the value 151.
    EXPECT_EQ(around, (std::vector<int16>{99, 100, 151, 152}));
    // Not contiguous in the file, so they stay apart.
    cluster->mergeSegments();
    EXPECT_EQ(cluster->countSegments(), 2);

    // A range over both: the first is cut, the second starts later in the file.
    ASSERT_TRUE(cluster->removeRange(50, 100));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{false, 0, 0, 50}, {false, 200, 50, 800}}));
    // From the start: the first goes, the next begins later.
    ASSERT_TRUE(cluster->removeRange(0, 60));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{false, 210, 0, 790}}));
    EXPECT_EQ(readCluster(*cluster, 0, 2), (std::vector<int16>{211, 212}));

    ASSERT_TRUE(cluster->removeRange(0, cluster->getFrameCount()));
    // An emptied cluster keeps one silent segment of length 0 and not an empty list.
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{true, 0, 0, 0}}));
    EXPECT_EQ(cluster->getFrameCount(), 0);
}

TEST_F(ClusterOverFile, RemovingARangeThatHoldsWholeSegmentsDropsThem)
{
    MemoryStream* other = countingStream(300);
    ASSERT_TRUE(cluster->insertRange(500, 200, other));
    // The insertion cuts the file segment at 500; its second half keeps offset 500 and is pushed
    // back to 700.
    EXPECT_EQ(shapeOf(*cluster),
              (std::vector<SegmentShape>{{false, 0, 0, 500}, {false, 0, 500, 200}, {false, 500, 700, 500}}));
    EXPECT_EQ(cluster->getSubstreams().count(), 2);
    // The range 400 to 800 covers 100 frames of the first segment, all 200 inserted ones and 100
    // of the last, which then begins at file offset 600.
    ASSERT_TRUE(cluster->removeRange(400, 400));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{false, 0, 0, 400}, {false, 600, 400, 400}}));
    EXPECT_EQ(readCluster(*cluster, 399, 2), (std::vector<int16>{400, 601}));

    // A range that ends exactly with a segment.
    ASSERT_TRUE(cluster->insertRange(400, 100, other));
    ASSERT_TRUE(cluster->removeRange(400, 100));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{false, 0, 0, 400}, {false, 600, 400, 400}}));
    other->releaseRef();
}

// Every range whose ends lie on, or one frame either side of, a segment's
// first frame or its end: the frames left are exactly those outside the range.
TEST(AudioCluster, RemovingARangeNextToSegmentEdgesKeepsEveryFrameOutsideIt)
{
    MemoryStream* file = countingStream(1000);
    // Samples from 5001 to 5200 cannot be confused with those of the file, which run from 1 to
    // 1000.
    MemoryStream* other = countingStream(200, 5001);
    // file [0, 300) | other [0, 200) | file [300, 600) | silence | file [600, 1000)
    auto build = [&]
    {
        // Builds a fresh cluster for each range, since a removal changes it.
        auto* cluster = new AudioCluster(file);
        EXPECT_TRUE(cluster->insertRange(300, 200, other));
        EXPECT_TRUE(cluster->insertRange(800, 50, nullptr));
        return cluster;
    };
    AudioCluster* original = build();
    ASSERT_EQ(original->countSegments(), 5);
    const int64 total = original->getFrameCount();
    ASSERT_EQ(total, 1250);
    const std::vector<int16> frames = readCluster(*original, 0, static_cast<int32>(total));
    original->releaseRef();

    std::vector<int64> points;
    for (int64 edge : {0, 300, 500, 800, 850, 1250})
        for (int64 near : {edge - 1, edge, edge + 1})
            if (near >= 0 && near <= total && (points.empty() || points.back() < near))
                points.push_back(near);

    for (int64 start : points)
        for (int64 end : points)
        {
            if (end <= start) continue;
            SCOPED_TRACE(testing::Message() << "removing [" << start << ", " << end << ")");
            AudioCluster* cluster = build();
            ASSERT_TRUE(cluster->removeRange(start, end - start));
            std::vector<int16> expected = frames;
            // Erasing the same range from a plain vector of the original samples gives the
            // expected result independently of any segment logic.
            expected.erase(expected.begin() + start, expected.begin() + end);
            ASSERT_EQ(cluster->getFrameCount(), static_cast<int64>(expected.size()));
            // Removing everything leaves no samples to compare; the frame count above has already
            // covered that case.
            if (!expected.empty())
            {
                EXPECT_EQ(readCluster(*cluster, 0, static_cast<int32>(expected.size())), expected);
            }
            // The segments tile the frames without gaps or overlaps.
            int64 at = 0;
            for (int32 i = 0; i < cluster->countSegments(); ++i)
            {
                EXPECT_EQ(cluster->getSegment(i)->getStart(), at) << i;
                // The next segment has to start where this one ends.
                at = cluster->getSegment(i)->getEnd();
            }
            cluster->releaseRef();
        }
    other->releaseRef();
    file->releaseRef();
}

TEST_F(ClusterOverFile, InsertingSilencePlacesItAndMergesNeighbours)
{
    ASSERT_TRUE(cluster->insertRange(0, 10, nullptr));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{true, 0, 0, 10}, {false, 0, 10, 1000}}));
    // Silence put in front of silence joins it: 5 and 10 frames become a single segment of 15.
    ASSERT_TRUE(cluster->insertRange(0, 5, nullptr));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{true, 0, 0, 15}, {false, 0, 15, 1000}}));
    // Inside the file segment: split around the new frames.
    ASSERT_TRUE(cluster->insertRange(515, 20, nullptr));
    EXPECT_EQ(shapeOf(*cluster), (std::vector<SegmentShape>{{true, 0, 0, 15},
                                                            {false, 0, 15, 500},
                                                            {true, 0, 515, 20},
                                                            {false, 500, 535, 500}}));
    // Cluster frame 514 is file frame 499 with the value 500; after 20 silent frames file frame
    // 500 follows with 501.
    EXPECT_EQ(readCluster(*cluster, 514, 22), (std::vector<int16>{500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                  0,   0, 0, 0, 0, 0, 0, 0, 0, 501}));
}

TEST_F(ClusterOverFile, InsertingBeyondTheEndFillsTheGapWithSilence)
{
    MemoryStream* other = countingStream(50);
    // The cluster ends at 1000, so the 1000 frames up to the insertion point become a silent
    // segment of their own.
    ASSERT_TRUE(cluster->insertRange(2000, 50, other));
    EXPECT_EQ(shapeOf(*cluster),
              (std::vector<SegmentShape>{{false, 0, 0, 1000}, {true, 0, 1000, 1000}, {false, 0, 2000, 50}}));
    EXPECT_EQ(cluster->getFrameCount(), 2050);
    // A source shorter than the range changes nothing.
    EXPECT_FALSE(cluster->insertRange(0, 51, other));
    EXPECT_EQ(cluster->getFrameCount(), 2050);
    other->releaseRef();

    AudioCluster empty;
    ASSERT_TRUE(empty.insertRange(3, 4, nullptr));
    // The 3 frames of gap and the 4 inserted ones are both silent, yet here they stay two
    // segments. Code that counts segments must not rely on silence being joined.
    EXPECT_EQ(shapeOf(empty), (std::vector<SegmentShape>{{true, 0, 0, 3}, {true, 0, 3, 4}}));
}

TEST_F(ClusterOverFile, CopiesAndCutsRangesIntoNewClusters)
{
    // A copy may start before the cluster: of the 20 frames from -5 on, 5 are silence and 15 come
    // from the file. An empty range gives no cluster at all.
    AudioCluster* copy = cluster->copyRange(-5, 20);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(shapeOf(*copy), (std::vector<SegmentShape>{{true, 0, 0, 5}, {false, 0, 5, 15}}));
    copy->releaseRef();
    EXPECT_EQ(cluster->copyRange(0, 0), nullptr);

    // The cut frames move to the new cluster while silence of the same length takes their place,
    // so everything behind keeps its position and the total stays 1000.
    AudioCluster* cut = cluster->cutToSilence(100, 50);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(shapeOf(*cut), (std::vector<SegmentShape>{{false, 100, 0, 50}}));
    EXPECT_EQ(cluster->getFrameCount(), 1000);
    EXPECT_EQ(readCluster(*cluster, 99, 3), (std::vector<int16>{100, 0, 0}));
    EXPECT_EQ(readCluster(*cluster, 149, 2), (std::vector<int16>{0, 151}));
    EXPECT_EQ(readCluster(*cut, 0, 2), (std::vector<int16>{101, 102}));
    cut->releaseRef();
}

TEST_F(ClusterOverFile, AReaderKeepsItsOwnSegments)
{
    AudioAccessStream* reader = cluster->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(reader, nullptr);
    // The reader was opened before both edits and still delivers file frames 0 to 2, while the
    // reader opened afterwards finds the 10 silent frames and then file frame 500.
    ASSERT_TRUE(cluster->removeRange(0, 500));
    ASSERT_TRUE(cluster->insertRange(0, 10, nullptr));
    std::vector<int16> out(3);
    reader->setPosition(0);
    EXPECT_EQ(reader->read(3, out.data()), 3);
    EXPECT_EQ(out, (std::vector<int16>{1, 2, 3}));
    reader->destroy();
    EXPECT_EQ(readCluster(*cluster, 9, 2), (std::vector<int16>{0, 501}));
}

TEST_F(ClusterOverFile, EqualsClustersOfTheSameRunsOnly)
{
    EXPECT_TRUE(cluster->isEqual(cluster));
    EXPECT_FALSE(cluster->isEqual(nullptr));
    EXPECT_FALSE(cluster->isEqual(file));
    AudioCluster same(file);
    EXPECT_TRUE(cluster->isEqual(&same));
    // The same frames in other pieces are still the same content.
    same.insertRange(300, 10, nullptr);
    same.removeRange(300, 10);
    EXPECT_TRUE(cluster->isEqual(&same));
    same.removeRange(10, 1);
    EXPECT_FALSE(cluster->isEqual(&same));
    // The first frame that differs is 10. The 60 frames from -50 end at 9 and are still the same;
    // the 20 frames from 0 include it.
    EXPECT_TRUE(cluster->sameContent(same, -50, 60, true));
    EXPECT_FALSE(cluster->sameContent(same, 0, 20, true));
}

TEST_F(ClusterOverFile, ARunOverAnotherClusterIsNotTheFileItself)
{
    // Segments compare their streams: a cluster in place of the file is other
    // content, whatever that cluster holds.
    auto* other = countingStream(1000, 7);
    auto* nested = new AudioCluster(other);
    AudioCluster overNested(nested);
    EXPECT_FALSE(cluster->isEqual(&overNested));
    EXPECT_FALSE(overNested.isEqual(cluster));
    // Two clusters over the very same nested stream are equal, which shows that the differences
    // above come from the stream and not from the nesting.
    AudioCluster alsoOverNested(nested);
    EXPECT_TRUE(overNested.isEqual(&alsoOverNested));
    nested->releaseRef();
    other->releaseRef();
}

TEST_F(ClusterOverFile, WritingAppendsRunsAndSilenceAtTheEnd)
{
    auto* memory = new AudioMemoryStream;
    AudioCluster writable(memory);
    AudioAccessStream* writer = writable.openAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(writer, nullptr);
    std::vector<int16> frames(100);
    for (int32 i = 0; i < 100; ++i)
        frames[i] = static_cast<int16>(i + 1);
    EXPECT_EQ(writer->write(100, frames.data()), 100);
    // Writing without a buffer appends silence as a segment only. The memory stream gets no frames
    // from it, so it ends up with 105 while the cluster has 115.
    EXPECT_EQ(writer->write(10, nullptr), 10);
    EXPECT_EQ(writer->write(5, frames.data()), 5);
    EXPECT_EQ(shapeOf(writable),
              (std::vector<SegmentShape>{{false, 0, 0, 100}, {true, 0, 100, 10}, {false, 100, 110, 5}}));
    // With several segments a writer keeps its place.
    EXPECT_EQ(writer->setPosition(3), 115);
    writer->destroy();
    EXPECT_EQ(memory->getFrameCount(), 105);
    EXPECT_EQ(readCluster(writable, 98, 4), (std::vector<int16>{99, 100, 0, 0}));
    EXPECT_EQ(readCluster(writable, 110, 2), (std::vector<int16>{1, 2}));
    memory->releaseRef();
}

TEST_F(ClusterOverFile, HandsOutSegmentEventsInSeconds)
{
    // The test stream runs at 44100 Hz.
    cluster->insertRange(441, 441, nullptr);
    CmLinkedList events;
    cluster->getAudioSegments(events, 0, 1323);
    // The silent stretch gets no event, just the runs of the file on either side of it.
    ASSERT_EQ(events.count(), 2);
    auto* second = static_cast<PAudioSegment*>(events.at(1));
    EXPECT_EQ(second->getStream(), file);
    EXPECT_DOUBLE_EQ(second->getStart(), 0.02);
    // The range asked for ends at 1323 frames, or 0.03 s, and cuts the event there although the
    // segment goes on. The offset of 441 file frames is 0.01 s.
    EXPECT_DOUBLE_EQ(second->getEnd(), 0.03);
    EXPECT_DOUBLE_EQ(second->getOffset(), 0.01);
}

TEST(AudioCluster, RoundTripsThroughBothArchiveForms)
{
    auto* memory = new AudioMemoryStream;
    std::vector<int16> frames(300, 5);
    memory->write(300, frames.data());
    AudioCluster original(memory);
    // The two edits leave four segments, one of them silent: file 0 to 100, 20 frames of silence,
    // file 100 to 230 and file 240 to 300, together 310 frames.
    original.insertRange(100, 20, nullptr);
    original.removeRange(250, 10);
    const std::vector<SegmentShape> shape = shapeOf(original);

    FMemoryStream binary;
    {
        FNewArchive writer(&binary, true);
        ASSERT_TRUE(writer.writeObject(&original, false));
    }
    binary.rewind();
    {
        FNewArchive reader(&binary, false);
        CmObject* read = reader.readObject("AudioCluster", false);
        ASSERT_NE(read, nullptr);
        auto* restored = static_cast<AudioCluster*>(read);
        EXPECT_EQ(shapeOf(*restored), shape);
        ASSERT_EQ(restored->getSubstreams().count(), 1);
        AudioStream* sub = restored->getSubstream(0);
        EXPECT_TRUE(sub->isA("AudioMemoryStream"));
        EXPECT_EQ(sub->getFrameCount(), 300);
        for (int32 i = 0; i < restored->countSegments(); ++i)
            if (!restored->getSegment(i)->getStream()) continue;
            else EXPECT_EQ(restored->getSegment(i)->getStream(), sub);
        read->releaseRef();
    }

    FAttributes list;
    ASSERT_TRUE(original.storeAttributes(list));
    AudioCluster fromList;
    ASSERT_TRUE(fromList.restoreAttributes(list));
    EXPECT_EQ(shapeOf(fromList), shape);
    EXPECT_TRUE(fromList.sameContent(original, 0, original.getFrameCount(), true));

    AClusterSegment segment;
    FAttributes missing;
    missing.setInt64("Offset", 1);
    // Offset, length and start are all required: the restore fails until the third value has been
    // added.
    EXPECT_FALSE(segment.restoreAttributes(missing));
    missing.setInt64("Length", 2);
    EXPECT_FALSE(segment.restoreAttributes(missing)); // "Start" absent
    missing.setInt64("Start", 3);
    EXPECT_TRUE(segment.restoreAttributes(missing));
    memory->releaseRef();
}

TEST(AudioCluster, ABinaryRecordWhoseListsHoldOtherObjectsKeepsOnlyStreamsAndSegments)
{
    auto* memory = new AudioMemoryStream;
    std::vector<int16> frames(50, 3);
    memory->write(50, frames.data());
    AudioCluster original(memory);
    // The cluster holds its own reference, so the memory stream stays usable through it.
    memory->releaseRef();
    // The record as a cluster writes it, each list with a stranger in it.
    FMemoryStream binary;
    {
        FNewArchive writer(&binary, true);
        CmLinkedList substreams;
        substreams.ownership = 2;
        substreams.add(original.getSubstream(0));
        auto* stranger = new FDefaults("not a stream");
        substreams.add(stranger);
        CmLinkedList segments;
        segments.ownership = 2;
        // The stranger comes last in the first list and first here, so skipping has to work both
        // behind and ahead of a valid entry.
        segments.add(stranger);
        segments.add(original.getSegment(0));
        // The lists are written after this, so they have to keep the stranger alive themselves.
        stranger->releaseRef();
        // The order is that of a cluster's record: a leading object, here null, then the
        // substreams, then the segments. Reading follows the same order, so none of the three may
        // be left out.
        ASSERT_TRUE(writer.writeObject(nullptr, false));
        ASSERT_TRUE(substreams.writeBinary(writer));
        ASSERT_TRUE(segments.writeBinary(writer));
    }
    binary.rewind();
    FNewArchive reader(&binary, false);
    AudioCluster read;
    read.readBinary(reader);
    ASSERT_EQ(read.getSubstreams().count(), 1);
    EXPECT_TRUE(read.getSubstream(0)->isA("AudioMemoryStream"));
    ASSERT_EQ(read.countSegments(), 1);
    // The kept segment has to find its stream again although an entry was dropped from the list of
    // streams.
    EXPECT_EQ(read.getSegment(0)->getStream(), read.getSubstream(0));
    EXPECT_EQ(read.getFrameCount(), 50);
}

class ClusterVersions : public AudioTesting::AudioFileTest
{
protected:
    AudioCluster* clusterOn(const std::string& name)
    {
        // The 8 bytes of content are 4 frames of one 16-bit channel. Each call writes the file
        // first, since the cluster is built over the opened file.
        writeFile(name, AudioTesting::rawFile(1, 16, 1, 44100.0f, 4, std::string(8, '\1')));
        return new AudioCluster(open(name));
    }

    static std::string nameOf(AudioCluster* cluster)
    {
        // The text is copied into the returned std::string before the temporary String goes away
        // at the end of the statement.
        return Veltraxon::String(cluster->getAudioFile()->getPath()->getName()).text8();
    }
};

TEST_F(ClusterVersions, NamesTheNextVersionAfterTheHighestNumber)
{
    struct Case
    {
        const char* file;
        const char* expected;
    };
    // A trailing number is counted up, 7 to 8; a name without one gets 1.
    for (const Case& test : {Case{"Take7.qraw", "Take8.qraw"}, Case{"Bass.qraw", "Bass1.qraw"}})
    {
        AudioCluster* cluster = clusterOn(test.file);
        AudioCluster* version = cluster->createNewVersion(nullptr, false);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(nameOf(version), test.expected);
        EXPECT_EQ(version->getFrameCount(), 0);
        EXPECT_EQ(version->getChannels(), 1);
        version->releaseRef();
        cluster->releaseRef();
    }

    AudioCluster* bass = clusterOn("Bass.qraw");
    AudioCluster* two = clusterOn("Bass2.qraw");
    // The second file is attached behind the 4 frames of the first. The cluster now uses Bass and
    // Bass2, and the new name goes by the highest number among them, which gives Bass3 and not
    // Bass1.
    bass->insertRange(4, 4, two);
    AudioCluster* version = bass->createNewVersion(nullptr, true);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(nameOf(version), "Bass3.qraw");
    // The second argument of the call decides this flag: with true the new file is marked
    // temporary.
    EXPECT_TRUE(version->getAudioFile()->getFileFlags() & AudioFile::kTemporary);
    version->releaseRef();
    two->releaseRef();
    bass->releaseRef();

    AudioCluster noFile;
    // Without an audio file there is no name to count up from, so no version is made.
    EXPECT_EQ(noFile.createNewVersion(nullptr, false), nullptr);
}

// A reader answers the format in one call only through a first stream's
// access stream that does; otherwise the accessor asks the getters. A cluster
// of no stream opens no reader to ask.
TEST_F(ClusterOverFile, AReaderOverAStreamWithoutAQuickFormatLeavesItToTheGetters)
{
    AudioAccessStream* reader = cluster->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(reader, nullptr);
    AudioStreamFormat format;
    EXPECT_FALSE(reader->getStreamFormat(format));
    reader->destroy();
    AudioCluster empty;
    // An empty cluster gives no access stream, so callers have to test for null, as readCluster
    // does.
    EXPECT_EQ(empty.openAccessStream(AudioCoding::kRead), nullptr);
    EXPECT_EQ(readCluster(*cluster, 0, 3), (std::vector<int16>{1, 2, 3}));
}
