/*
 * Checks the value store, cloning and equality of crossfade candidates directly, with no view or
 * editor opened. Values live in an array of attributes found by identifier, which does not exist
 * until a value is set. Cloning copies the attributes their flags allow and takes a further
 * reference to the context. Equality looks at the context and the two events but not at the stored
 * values. The move candidate adds the geometry of both events, which has to survive cloning.
 */
#include "editors/audio/pcrossfadeeventview.h"
#include "tessel/tests/audio/audiotesting.h"
#include "audio/events/maudioevent.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

namespace
{

using CrossfadeCandidateTest = AudioCommandTesting::AudioCommandFixture;

} // namespace

TEST_F(CrossfadeCandidateTest, ValuesAreKeptOncePerIdentifierAndReadAsZeroWhenNeverSet)
{
    // The events overlap: the first runs from 0.0 to 2.0 and the second starts at 1.8.
    PCFEditCandidate candidate(context, event(0.0, 2.0), event(1.8, 2.0));
    EXPECT_EQ(candidate.getValue(PCFEditCandidate::kSplicePointId), 0.0);
    // A value never set and a stored zero both read as 0.0; only findAttribute() tells them apart.
    EXPECT_EQ(candidate.findAttribute(PCFEditCandidate::kSplicePointId), nullptr);
    EXPECT_EQ(candidate.getArray(), nullptr) << "asking makes no array";

    EXPECT_TRUE(candidate.setValue(PCFEditCandidate::kSplicePointId, 1.25, 0));
    EXPECT_TRUE(candidate.setValue(PCFEditCandidate::kSplicePointId, -0.5, 0));
    // The second set overwrites the first, so one attribute remains and holds -0.5.
    EXPECT_EQ(candidate.getAttributes().count(), 1);
    EXPECT_EQ(candidate.getValue(PCFEditCandidate::kSplicePointId), -0.5);
    ASSERT_NE(candidate.findAttribute(PCFEditCandidate::kSplicePointId), nullptr);
    EXPECT_EQ(candidate.getValue(2), 0.0) << "another identifier";

    EXPECT_TRUE(candidate.removeAttribute(PCFEditCandidate::kSplicePointId));
    EXPECT_EQ(candidate.findAttribute(PCFEditCandidate::kSplicePointId), nullptr);
    EXPECT_EQ(candidate.getValue(PCFEditCandidate::kSplicePointId), 0.0);
}

TEST_F(CrossfadeCandidateTest, ACopyLeavesOutValuesMadeNotToBeCopied)
{
    auto* candidate = new PCFEditCandidate(context, event(0.0, 2.0), event(1.8, 2.0));
    // Counted after construction, so the candidate's own reference is included. Hence one more
    // with the clone, and one fewer than this once both are released.
    const int32 contextRefs = context->getRefCount();
    struct Case
    {
        uint32 id;
        int32 flags;
        bool copied;
    };
    // The flag with value 2 keeps an attribute out of copies, alone or combined with 1 as in 3;
    // flag 1 alone does not.
    const Case cases[] = {{10, 0, true}, {11, 1, true}, {12, 2, false}, {13, 3, false}};
    for (const Case& c : cases)
        candidate->setValue(c.id, 0.5 * c.id, c.flags);
    // Flags given on a second set do not change the attribute's own.
    candidate->setValue(10, 5.0, 2);

    // Attribute 10 now holds 5.0, which equals 0.5 * 10, so the check in the loop below still
    // fits. It was made with flags 0 and is therefore copied despite the later 2.
    auto* copy = static_cast<PCFEditCandidate*>(candidate->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(context->getRefCount(), contextRefs + 1) << "the copy holds the context too";
    for (const Case& c : cases)
    {
        EXPECT_EQ(copy->findAttribute(c.id) != nullptr, c.copied) << c.id;
        if (c.copied) EXPECT_EQ(copy->getValue(c.id), 0.5 * c.id) << c.id;
    }
    ASSERT_NE(copy->getArray(), nullptr);
    // Of the four attributes, only 10 and 11 come across.
    EXPECT_EQ(copy->getArray()->count(), 2);
    EXPECT_NE(copy->findAttribute(10), candidate->findAttribute(10)) << "its own attributes";

    // Changing the copy leaves the original alone.
    copy->setValue(11, 9.0, 0);
    // Still 0.5 * 11, although the copy now holds 9.0.
    EXPECT_EQ(candidate->getValue(11), 5.5);
    copy->releaseRef();
    candidate->releaseRef();
    EXPECT_EQ(context->getRefCount(), contextRefs - 1);

    // Null events are accepted, and cloning must cope with an array that was never made.
    PCFEditCandidate bare(context, nullptr, nullptr);
    auto* bareCopy = static_cast<PCFEditCandidate*>(bare.clone());
    EXPECT_EQ(bareCopy->getArray(), nullptr) << "no array copied from none";
    bareCopy->releaseRef();
}

TEST_F(CrossfadeCandidateTest, CandidatesOfOnePairAndContextAreEqualWhateverTheirValues)
{
    MAudioEvent* left = event(0.0, 2.0);
    MAudioEvent* right = event(1.8, 2.0);
    MAudioEvent* third = event(5.0, 2.0);
    // Built from the same root and node as another object, so the comparison has to tell contexts
    // apart by identity and not by content.
    auto* otherContext = new MContext(root, node);

    PCFMoveCandidate one(context, left, right);
    PCFMoveCandidate two(context, left, right);
    one.setValue(1, 0.25, 0);
    two.setValue(1, 0.75, 0);
    two.setValue(2, 1.0, 0);
    EXPECT_TRUE(one.isEqual(&two));
    EXPECT_TRUE(two.isEqual(&one));
    PCFEditCandidate plain(context, left, right);
    EXPECT_TRUE(plain.isEqual(&one)) << "a move candidate is an edit candidate";

    // Against the pair in "one", the entries change in turn the right event, the left event, the
    // order of the two and the context.
    const PCFEditCandidate others[] = {
        {context, left, third}, {context, third, right}, {context, right, left}, {otherContext, left, right}};
    for (const PCFEditCandidate& other : others)
        EXPECT_FALSE(one.isEqual(&other));
    EXPECT_FALSE(one.isEqual(left));
    EXPECT_FALSE(one.isEqual(nullptr));
    // Drops only the test's own reference; the last candidate in "others" still holds this context
    // until the array goes out of scope.
    otherContext->releaseRef();
}

TEST_F(CrossfadeCandidateTest, AMoveCandidateTakesBothEventsGeometryInSecondsWithZeroForMissingFades)
{
    struct Case
    {
        const char* name;
        double fadeOut;
        double fadeIn;
    };
    const Case cases[] = {{"with fades", 0.2, 0.3}, {"without fades", 0.0, 0.0}};
    for (const Case& c : cases)
    {
        // The arguments are start, length and offset, as the expected values below show.
        MAudioEvent* left = event(1.0, 2.0, 0.5);
        MAudioEvent* right = event(2.8, 2.5, 1.5);
        // In the case without fades the setters are not called at all, so the zeros must come from
        // events that have no fade.
        if (c.fadeOut > 0.0) left->setFadeOutLength(c.fadeOut);
        if (c.fadeIn > 0.0) right->setFadeInLength(c.fadeIn);

        auto* candidate = new PCFMoveCandidate(context, left, right);
        auto* copy = static_cast<PCFMoveCandidate*>(candidate->clone());
        // The original is released before the copy is read, so the numbers must be held by the
        // copy itself.
        candidate->releaseRef();
        ASSERT_NE(copy, nullptr);
        const double taken[] = {copy->leftStart,  copy->leftLength,  copy->leftOffset,  copy->leftFadeOut,
                                copy->rightStart, copy->rightLength, copy->rightOffset, copy->rightFadeIn};
        // Same order as in "taken": start, length, offset and fade for the left event, then for
        // the right. A failure counts from 1, so "value 4" is the left fade-out.
        const double expected[] = {1.0, 2.0, 0.5, c.fadeOut, 2.8, 2.5, 1.5, c.fadeIn};
        for (size_t i = 0; i < std::size(expected); ++i)
            EXPECT_NEAR(taken[i], expected[i], 1e-9) << c.name << ", value " << i + 1;
        copy->releaseRef();
    }
}
