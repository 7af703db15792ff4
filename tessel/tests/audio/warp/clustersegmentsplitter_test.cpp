// Splitting playback segments over clusters into pieces over plain streams.

#include "audio/events/paudiosegment.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/clustersegmentsplitter.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Owns one reference to each segment for as long as the list lives, and hands out further ones.
// The splitter under test keeps a pointer to the list, so the list is declared before it.
class SplitterSegmentList : public IAudioSegmentSource
{
public:
    ~SplitterSegmentList()
    {
        for (PAudioSegment* segment : segments)
            segment->releaseRef();
    }
    PAudioSegment* nextSegment() override
    {
        if (at >= segments.size()) return nullptr;
        // The caller gets a reference of its own and must release it; the list's stays for
        // rewinding and for the destructor.
        segments[at]->retain();
        return segments[at++];
    }
    void rewind() override { at = 0; }
    // Times are in seconds: start and end on the playback line, offset into the stream. Volume and
    // fade flag are set on every segment so that splitAll can check that the pieces carry them
    // over.
    void add(AudioStream* stream, double start, double offset, double end)
    {
        auto* segment = new PAudioSegment(stream);
        segment->setStart(start);
        segment->setOffset(offset);
        segment->setEnd(end);
        segment->setVolume(0.5f);
        segment->setFlags(PAudioSegment::kAutoFadeIn);
        segments.push_back(segment);
    }

    std::vector<PAudioSegment*> segments;
    std::size_t at = 0;
};

struct SplitPiece
{
    AudioStream* stream;
    double start, end, offset;
};

// Drains the splitter and notes each piece's values before releasing it, since the release may
// destroy the segment. The stream pointers are kept without a reference, so the streams must
// outlive the result.
std::vector<SplitPiece> splitAll(ClusterSegmentSplitter& splitter)
{
    std::vector<SplitPiece> pieces;
    while (PAudioSegment* segment = splitter.next())
    {
        pieces.push_back(
            {segment->getStream(), segment->getStart(), segment->getEnd(), segment->getOffset()});
        EXPECT_EQ(segment->getVolume(), 0.5f);
        EXPECT_TRUE(segment->getFlags() & PAudioSegment::kAutoFadeIn);
        segment->releaseRef();
        // Stops a splitter that never ends. The 21 pieces collected by then fail the caller's size
        // check instead of hanging the test.
        if (pieces.size() > 20) break;
    }
    return pieces;
}

// Three back-to-back segments at 1000 frames a second: A [0, 1000),
// B [1000, 1500) from B's frame 200, C [1500, 2300).
struct SplitterClusterFixture : ::testing::Test
{
    SplitterClusterFixture()
    {
        a = StreamTesting::floatRamp(1000);
        b = StreamTesting::floatRamp(2000);
        c = StreamTesting::floatRamp(800);
        cluster = new AudioCluster(a);
        auto* overB = new AudioCluster(b);
        // The window covers B's frames 200 to 699. It lands at cluster frame 1000, so pieces from
        // its start must carry an offset of 0.2 s into B itself, not 0 into the window.
        AudioCluster* window = overB->copyRange(200, 500);
        EXPECT_TRUE(cluster->insertRange(1000, 500, window));
        EXPECT_TRUE(cluster->insertRange(1500, 800, c));
        // The tests go on using the cluster after these releases, so it must not depend on the
        // fixture's references to the two helpers.
        window->releaseRef();
        overB->releaseRef();
    }
    ~SplitterClusterFixture() override
    {
        cluster->releaseRef();
        for (AudioStream* stream : {a, b, c})
            stream->releaseRef();
    }
    AudioStream* a;
    AudioStream* b;
    AudioStream* c;
    AudioCluster* cluster;
};

void expectPieces(const std::vector<SplitPiece>& got, const std::vector<SplitPiece>& expected)
{
    // A differing count ends the helper here, before the loop could index past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].stream, expected[i].stream) << i;
        // Times come from sums and divisions of frames and seconds, so they are compared within a
        // tolerance, while the stream must be the very same object.
        EXPECT_NEAR(got[i].start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(got[i].end, expected[i].end, 1e-9) << i;
        EXPECT_NEAR(got[i].offset, expected[i].offset, 1e-9) << i;
    }
}

} // namespace

TEST(ClusterSegmentSplitter, APlainSegmentPassesOneForOne)
{
    AudioStream* plain = StreamTesting::floatRamp(500);
    SplitterSegmentList list;
    list.add(plain, 1.0, 0.1, 1.3);
    list.add(plain, 2.0, 0.0, 2.2);
    ClusterSegmentSplitter splitter(&list, 1000.0);
    PAudioSegment* first = splitter.next();
    // A segment over a plain stream is handed on as the same object, not as a copy with equal
    // values.
    EXPECT_EQ(first, list.segments[0]);
    PAudioSegment* second = splitter.next();
    EXPECT_EQ(second, list.segments[1]);
    EXPECT_EQ(splitter.next(), nullptr);
    first->releaseRef();
    second->releaseRef();
    ClusterSegmentSplitter noRate(&list, 0.0);
    EXPECT_EQ(noRate.next(), nullptr);
    plain->releaseRef();
}

TEST_F(SplitterClusterFixture, ACoveredClusterGivesAbuttingPiecesWithTheSegmentsOffsets)
{
    SplitterSegmentList list;
    list.add(cluster, 2.0, 0.0, 4.3);
    ClusterSegmentSplitter splitter(&list, 1000.0);
    // The three lengths of 1000, 500 and 800 frames make 2.3 s, exactly the segment's length, so
    // each piece starts where the last one ends.
    expectPieces(splitAll(splitter), {{a, 2.0, 3.0, 0.0}, {b, 3.0, 3.5, 0.2}, {c, 3.5, 4.3, 0.0}});
    // Rewound, the same again.
    splitter.rewind();
    EXPECT_EQ(splitAll(splitter).size(), 3u);
}

TEST_F(SplitterClusterFixture, AStartInsideASegmentAdvancesItsOffsetAndAnEndInsideEndsThere)
{
    SplitterSegmentList list;
    // Cluster frames 1200 to 2000.
    list.add(cluster, 2.0, 1.2, 2.8);
    ClusterSegmentSplitter splitter(&list, 1000.0);
    // Cluster frame 1200 is 200 frames into B's part, which itself begins at B's frame 200: the
    // offset is 0.4 s. The 300 frames left there last until 2.3, and C fills the remaining 0.5 s.
    expectPieces(splitAll(splitter), {{b, 2.0, 2.3, 0.4}, {c, 2.3, 2.8, 0.0}});

    SplitterSegmentList early;
    // Cluster frames 100 to 700: one piece, ending inside A.
    early.add(cluster, 5.0, 0.1, 5.6);
    ClusterSegmentSplitter inside(&early, 1000.0);
    expectPieces(splitAll(inside), {{a, 5.0, 5.6, 0.1}});
}

TEST_F(SplitterClusterFixture, NestedClustersSplitIntoEveryInnermostPiece)
{
    // One outer segment over the whole inner cluster, from its frame 500.
    auto* outer = new AudioCluster(cluster);
    SplitterSegmentList list;
    list.add(outer, 1.0, 0.5, 2.8);
    ClusterSegmentSplitter splitter(&list, 1000.0);
    // The offset of 0.5 s skips half of A. The pieces name the plain streams a, b and c, never the
    // inner cluster, and their offsets count in those streams.
    expectPieces(splitAll(splitter), {{a, 1.0, 1.5, 0.5}, {b, 1.5, 2.0, 0.2}, {c, 2.0, 2.8, 0.0}});
    outer->releaseRef();
}
