/*
 * Checks how a segment playlist finds a segment by time or by its predecessor, and who holds
 * references to the segments while it does so. The fixture owns three segments and lists them in
 * an array, and each fixture test builds a playlist from that array. A lookup hands its answer out
 * with an extra reference, so it goes through answerIndex or is released by hand. The counts are
 * exact: a playlist, a clone or an answer that is not given back shows up as a number one too
 * high.
 */
#include "audio/events/paudiosegmentplaylist.h"

#include "audio/events/paudiosegment.h"
#include "base/containers/cmarray.h"

#include <gtest/gtest.h>

namespace
{

// Three segments with gaps between them: [0, 1], [2, 3], [5, 6] seconds.
class SegmentPlaylistTest : public ::testing::Test
{
protected:
    // A new segment starts with one reference, and that one stays with the fixture through the
    // segments vector.
    SegmentPlaylistTest()
    {
        for (const double start : {0.0, 2.0, 5.0})
        {
            auto* segment = new PAudioSegment;
            segment->setStart(start);
            segment->setLength(1.0);
            given.add(segment);
            segments.push_back(segment);
        }
    }
    ~SegmentPlaylistTest() override
    {
        // Gives back the creation references only. A playlist is the business of the test that
        // made it, which must release it before it ends.
        for (PAudioSegment* segment : segments)
            segment->releaseRef();
    }

    CmArray given{0, 10}; // holds the segments without references
    std::vector<PAudioSegment*> segments;
};

// Index of the answer among the fixture's segments, -1 for null; the
// reference the answer carries is given back.
int32 answerIndex(const std::vector<PAudioSegment*>& segments, PAudioSegment* answer)
{
    if (!answer) return -1;
    // Releasing before the search is fine because the fixture still holds its own reference, and
    // the loop compares addresses only.
    answer->releaseRef();
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i] == answer) return static_cast<int32>(i);
    // Stands for an answer that is neither null nor one of the fixture's segments. No case expects
    // -2, so it fails the comparison instead of passing for null.
    return -2;
}

} // namespace

TEST_F(SegmentPlaylistTest, LooksUpByEndOrStepsOnFromThePrevious)
{
    auto* playlist = new PAudioSegmentPlaylist(given, 7);
    PAudioSegment stranger;
    struct Case
    {
        double seconds;
        int32 previous; // -1: none, 3: a segment not in the list
        int32 expected; // -1: null
    };
    // Without a previous segment the first one whose end is not before the time wins, even if it
    // has not started. At 1.5 the end 1.0 is too early and the end 3.0 fits, so index 1 answers
    // although it starts at 2.0. At 6.5 the last end, 6.0, has passed and the answer is null.
    const Case cases[] = {
        {-1.0, -1, 0}, {0.5, -1, 0}, {1.0, -1, 0}, // an end at the time counts
        {1.5, -1, 1},  {4.0, -1, 2}, {6.0, -1, 2}, {6.5, -1, -1},
        // With a previous segment the time does not matter.
        {0.0, 0, 1},   {99.0, 1, 2}, {0.0, 2, -1}, {0.0, 3, -1},
    };
    for (const Case& c : cases)
    {
        // The value 3 picks the segment outside the list, which has no successor there and so
        // leads to null.
        PAudioSegment* previous =
            c.previous < 0 ? nullptr : (c.previous < 3 ? segments[static_cast<size_t>(c.previous)] : &stranger);
        EXPECT_EQ(answerIndex(segments, playlist->getSegment(c.seconds, previous)), c.expected)
            << "at " << c.seconds << " after " << c.previous;
    }
    // The channel's face asks the same lookup.
    Veltraxon::IAudioPlaylist* face = playlist;
    EXPECT_EQ(answerIndex(segments, face->getEventAt(1.5, nullptr)), 1);
    EXPECT_EQ(playlist->getTag(), 7);
    playlist->releaseRef();
}

TEST_F(SegmentPlaylistTest, HoldsOneReferencePerSegmentAndCopyAndAnswer)
{
    auto* playlist = new PAudioSegmentPlaylist(given, 3);
    // One reference from the fixture and one from the playlist; the array adds none.
    for (PAudioSegment* segment : segments)
        EXPECT_EQ(segment->getRefCount(), 2);

    PAudioSegment* answer = playlist->getSegment(2.5, nullptr);
    ASSERT_EQ(answer, segments[1]);
    EXPECT_EQ(answer->getRefCount(), 3) << "the answer carries a reference for the caller";
    answer->releaseRef();

    auto* copy = static_cast<PAudioSegmentPlaylist*>(playlist->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTag(), 3);
    EXPECT_EQ(copy->countSegments(), 3);
    // Fixture, original and copy make three. The clone refers to the same segments and does not
    // duplicate them.
    for (PAudioSegment* segment : segments)
        EXPECT_EQ(segment->getRefCount(), 3);

    playlist->releaseRef();
    for (PAudioSegment* segment : segments)
        EXPECT_EQ(segment->getRefCount(), 2) << "the copy keeps its own references";
    // The previous segment decides here: index 1 leads to index 2, and the time 0.0 is ignored.
    PAudioSegment* fromCopy = copy->getSegment(0.0, segments[1]);
    EXPECT_EQ(fromCopy, segments[2]);
    if (fromCopy) fromCopy->releaseRef();
    copy->releaseRef();
    for (PAudioSegment* segment : segments)
        EXPECT_EQ(segment->getRefCount(), 1);
}

TEST_F(SegmentPlaylistTest, AnswersThePlaylistFaceWithAReferenceAndKnowsOnlyItsOwnKind)
{
    auto* playlist = new PAudioSegmentPlaylist(given, 0);
    void* face = nullptr;
    ASSERT_EQ(playlist->queryInterface(Veltraxon::IAudioPlaylist::iid, &face), Veltraxon::kResultOk);
    // The cast matters, since an interface base can sit at another address than the object itself.
    EXPECT_EQ(face, static_cast<Veltraxon::IAudioPlaylist*>(playlist));
    EXPECT_EQ(playlist->getRefCount(), 2);
    // The face shares the object's count, so releasing through it takes the count from 2 back to
    // 1.
    static_cast<Veltraxon::IAudioPlaylist*>(face)->release();
    EXPECT_EQ(playlist->getRefCount(), 1);

    face = nullptr;
    EXPECT_NE(playlist->queryInterface(Veltraxon::IAudioRecorder::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, nullptr);

    // isTypeOf matches the exact class only, while isA accepts the base class too.
    EXPECT_STREQ(playlist->className(), "PAudioSegmentPlaylist");
    EXPECT_TRUE(playlist->isTypeOf("PAudioSegmentPlaylist"));
    EXPECT_FALSE(playlist->isTypeOf("CmObject"));
    for (const char* kind : {"PAudioSegmentPlaylist", "CmObject"})
        EXPECT_TRUE(playlist->isA(kind)) << kind;
    for (const char* kind : {"PAudioSegment", "PEvent", "CmLinkedList", "MAudioTrack"})
        EXPECT_FALSE(playlist->isA(kind)) << kind;
    playlist->releaseRef();
}

TEST(PAudioSegmentPlaylist, PassesOverObjectsThatAreNoSegmentsAndMayBeEmpty)
{
    CmArray given(0, 10);
    auto* stranger = new CmObject;
    // A plain object in the array is skipped: it is not counted, not found and not referenced, so
    // its count stays at 1.
    given.add(stranger);
    auto* playlist = new PAudioSegmentPlaylist(given, 0);
    EXPECT_EQ(playlist->countSegments(), 0);
    EXPECT_EQ(playlist->getSegment(0.0, nullptr), nullptr);
    EXPECT_EQ(stranger->getRefCount(), 1);
    playlist->releaseRef();
    stranger->releaseRef();
}
