/*
 * Tests the signature track from its arithmetic up to its storage: turning ticks into bars, beats
 * and rest ticks and back, editing signatures with undo, and round trips through attributes and a
 * binary archive. Two ways of filling a track are kept apart. makeTrack writes to the node's list
 * directly, so signatures may stand off the bar lines, while insert goes through a write accessor,
 * which moves later signatures so that they keep their bar numbers. Bar and beat numbers count
 * from 0 here, and a 4/4 bar has 1920 ticks.
 */
#include "model/tempo/mtempotrackevent.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ModelTesting;
using Veltraxon::BarBeatPosition;
using Veltraxon::BarBeatPosition32;

namespace
{

struct Signature
{
    int64 position;
    int16 numerator;
    int16 denominator;
};

// A stand-alone track holding these signatures, placed without the bar rules.
MSignatureTrackEvent* makeTrack(std::initializer_list<Signature> signatures)
{
    // The track belongs to no project and so has no undo history. The caller releases it.
    auto* track = new MSignatureTrackEvent;
    MSignatureTrackNode* node = track->getSignatureNode();
    for (const Signature& s : signatures)
    {
        auto* event = new MTimeSignatureEvent(s.position, s.numerator, s.denominator);
        // The list sorts by position, so the order in which signatures are given does not matter,
        // but the index passed to eventAt later follows the sorted order.
        node->getEvents().insertSorted(event);
        node->afterInsert(event);
    }
    node->publish();
    return track;
}

std::vector<int64> positionsOf(MSignatureTrackEvent* track)
{
    std::vector<int64> out;
    for (int32 i = 0; i < track->countEvents(); ++i)
        out.push_back(track->eventAt(i)->getPosition());
    return out;
}

// Inserts through the track's accessor, which keeps later bars.
void insert(MSignatureTrackEvent* track, MTimeSignatureEvent* event)
{
    MAccessor* accessor = track->getSignatureNode()->createAccessor(MAccessor::kWrite);
    if (!accessor->insert(event)) event->releaseRef();
    accessor->releaseRef();
}

} // namespace

TEST(SignatureMaths, BarsBeatsAndTicksOfPositions)
{
    MSignatureTrackEvent* common = makeTrack({{0, 4, 4}});
    MSignatureTrackEvent* mixed = makeTrack({{0, 4, 4}, {3840, 3, 4}});
    MSignatureTrackEvent* offBar = makeTrack({{0, 4, 4}, {1000, 3, 4}});
    // For 4321.5 in 4/4, two full bars end at 3840, and the remaining 481.5 are beat 1 and 1.5
    // ticks. Before 0, bars go on downwards: -480 is in bar -1, from -1920 to 0, on beat 3. A
    // signature off the bar line starts a bar of its own: at 1000 no full bar has passed, so the
    // bar number is still 0 although the bar starts at 1000.
    const struct
    {
        const char* what;
        MSignatureTrackEvent* track;
        double position;
        int64 start, end, bar;
        int32 beat;
        double tick;
        int16 numerator;
    } cases[] = {
        {"4/4 inside a bar", common, 4321.5, 3840, 5760, 2, 1, 1.5, 4},
        {"4/4 before the start", common, -480, -1920, 0, -1, 3, 0, 4},
        {"4/4 a bar back", common, -1920, -1920, 0, -1, 0, 0, 4},
        {"3/4 from bar 2", mixed, 3840, 3840, 5280, 2, 0, 0, 3},
        {"3/4 second bar", mixed, 5760, 5280, 6720, 3, 1, 0, 3},
        {"signature off the bar line", offBar, 1000, 1000, 2440, 0, 0, 0, 3},
    };
    for (const auto& c : cases)
    {
        BarBeatPosition info;
        ASSERT_TRUE(c.track->getBarInfo(c.position, info)) << c.what;
        EXPECT_EQ(info.barStart, c.start) << c.what;
        EXPECT_EQ(info.barEnd, c.end) << c.what;
        EXPECT_EQ(info.bar, c.bar) << c.what;
        EXPECT_EQ(info.beat, c.beat) << c.what;
        EXPECT_DOUBLE_EQ(info.tick, c.tick) << c.what;
        EXPECT_EQ(info.numerator, c.numerator) << c.what;
    }
    // A fraction before 0 still adds up to the position.
    BarBeatPosition info;
    ASSERT_TRUE(common->getBarInfo(-480.25, info));
    // Only the sum is checked, not how the negative fraction is split between beat and tick.
    EXPECT_DOUBLE_EQ(static_cast<double>(info.barStart) + info.beat * 480.0 + info.tick, -480.25);

    EXPECT_EQ(mixed->barToPpq(2, 0, 0), 3840.0);
    // Bar 3 is the second 3/4 bar and starts at 3840 + 1440 = 5280. One beat more is 5760.
    EXPECT_EQ(mixed->barToPpq(3, 1, 0), 5760.0);
    EXPECT_EQ(mixed->barToPpq(-1, 0, 0), -1920.0);
    // 2880 is exactly the middle between 1920 and 3840, and the tie goes to the earlier line.
    EXPECT_EQ(common->snapToBar(2880, 0, 0), 1920);
    EXPECT_EQ(common->snapToBar(2881, 0, 0), 3840);
    // With mode 2 the third argument is a margin after the bar line: 2000 is 80 ticks past 1920,
    // within the 100, and goes back, while 2100 is 180 past and goes on to 3840.
    EXPECT_EQ(common->snapToBar(2000, 2, 100), 1920);
    EXPECT_EQ(common->snapToBar(2100, 2, 100), 3840);
    EXPECT_EQ(common->snapToBar(-5, 0, 0), 0);
    EXPECT_EQ(offBar->snapToBar(1000, 0, 0), 1000);

    ASSERT_TRUE(common->getBarInfo(2147483647.0, info));
    // At the largest 32-bit position the parts add up to one tick less than was asked for.
    EXPECT_EQ(info.barStart + info.beat * 480 + static_cast<int64>(info.tick), 2147483646);
    // Numbers that are not finite or far too large for a tick count are refused by the return
    // value, so check it before reading the struct.
    for (double bad : {std::nan(""), 1e300, -1e300})
        EXPECT_FALSE(common->getBarInfo(bad, info)) << bad;

    auto* empty = new MSignatureTrackEvent;
    EXPECT_FALSE(empty->getBarInfo(0, info));
    // Without signatures there is no bar to convert, and the answer is 2^63, the value the largest
    // 64-bit integer takes as a double. Callers have to expect it.
    EXPECT_EQ(empty->barToPpq(0, 0, 0), 9223372036854775808.0);
    for (MEvent* track : {static_cast<MEvent*>(common), static_cast<MEvent*>(mixed),
                          static_cast<MEvent*>(offBar), static_cast<MEvent*>(empty)})
        track->releaseRef();
}

TEST(SignatureMaths, ThirtyTwoBitFormFailsWhereValuesLoseTheirSign)
{
    // Pins the size of both structs, so adding a field or changing a type shows up here.
    EXPECT_EQ(sizeof(BarBeatPosition), 56u);
    EXPECT_EQ(sizeof(BarBeatPosition32), 36u);
    MSignatureTrackEvent* track = makeTrack({{0, 4, 4}});
    BarBeatPosition32 info;
    EXPECT_TRUE(track->getBarInfo32(4321.5, info));
    EXPECT_EQ(info.bar, 2);
    // The bar from -1920 to 0 still passes, because its end is not negative. -3000 lies in the bar
    // that ends at -1920 and fails, as does 5e12, which is beyond 32 bits.
    EXPECT_TRUE(track->getBarInfo32(-480, info)) << "a bar ending at 0";
    EXPECT_EQ(info.bar, -1);
    EXPECT_FALSE(track->getBarInfo32(-3000, info)) << "a bar ending before 0";
    EXPECT_FALSE(track->getBarInfo32(5e12, info));
    track->releaseRef();
}

TEST(SignatureMaths, AlignmentMovesSignaturesOntoBarLines)
{
    MSignatureTrackEvent* track = makeTrack({{0, 4, 4}, {1000, 3, 4}});
    EXPECT_TRUE(track->alignSignatures(nullptr));
    // The signature at 1000 falls inside the first bar. Aligning leaves a single signature, at 0,
    // and the second call has nothing left to move and returns false.
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0}));
    EXPECT_FALSE(track->alignSignatures(nullptr));
    track->releaseRef();
}

TEST(SignatureTrack, InsertingRemovingAndChangingKeepLaterBars)
{
    TempoProject project;
    MSignatureTrackEvent* track = project.root->getSignatureTrackEvent();
    insert(track, new MTimeSignatureEvent(15360, 4, 4));
    auto* threeFour = new MTimeSignatureEvent(7680, 3, 4);
    insert(track, threeFour);
    // The 4/4 at 15360 starts bar 8. With 3/4 from bar 4 on, the four bars between take 4 * 1440 =
    // 5760 ticks, so bar 8 now starts at 7680 + 5760 = 13440. Removing the 3/4 reverses this.
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 7680, 13440}));
    BarBeatPosition info;
    ASSERT_TRUE(track->getBarInfo(13440, info));
    EXPECT_EQ(info.bar, 8);

    threeFour->retain(); // the node gives its reference back as it lets go
    MAccessor* accessor = track->getSignatureNode()->createAccessor(MAccessor::kWrite);
    EXPECT_TRUE(accessor->remove(threeFour));
    accessor->releaseRef();
    threeFour->releaseRef();
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 15360}));

    // Changing the first signature moves the next onto its bar, undoably.
    GActionProcessor* history = project.root->getActionHistory();
    insert(track, new MTimeSignatureEvent(7680, 4, 4));
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 7680, 15360}));
    auto* change = new MTimeSignatureCommand(track->eventAt(0), track->getSignatureNode(), 3, 4);
    ASSERT_TRUE(MCommand::execute(change, u"Signature", project.root));
    // The test gives up its own reference right after the command has run. The undo below still
    // works because the history keeps the command.
    change->releaseRef();
    // The second signature stays on bar 4, now at 4 * 1440 = 5760, and the third on bar 8, four
    // 4/4 bars later at 5760 + 7680 = 13440.
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 5760, 13440}));
    EXPECT_EQ(track->eventAt(0)->numeratorValue(), 3);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 7680, 15360}));
    EXPECT_EQ(track->eventAt(0)->numeratorValue(), 4);

    // Neither of these commands is executed: whether a block is part of the change is settled on
    // construction, so hasBlock can be asked at once. Four zeros give no block.
    const int16 own[4] = {0, 0, 0, 0};
    auto* same = new MTimeSignatureCommand(track->eventAt(0), track->getSignatureNode(), 3, 4, own);
    EXPECT_FALSE(same->hasBlock());
    const int16 other[4] = {2, 1, 0, 0};
    auto* composite = new MTimeSignatureCommand(track->eventAt(0), track->getSignatureNode(), 3, 4, other);
    EXPECT_TRUE(composite->hasBlock());
    same->releaseRef();
    composite->releaseRef();
}

TEST(SignatureTrack, SetSignatureModifiesOrAddsAndAnswersWhatTheHistoryKeeps)
{
    TempoProject project;
    MSignatureTrackEvent* track = project.root->getSignatureTrackEvent();
    GActionProcessor* history = project.root->getActionHistory();
    // Position 0 already has a signature, so this changes it and adds none. The next call finds
    // none at 5760 and adds one. Each is one undo step, and 1 says that the history kept it.
    EXPECT_EQ(track->setSignature(0, 3, 4), 1);
    EXPECT_EQ(track->eventAt(0)->numeratorValue(), 3);
    EXPECT_EQ(track->setSignature(5760, 6, 8), 1);
    EXPECT_EQ(positionsOf(track), (std::vector<int64>{0, 5760}));
    EXPECT_EQ(history->countUndo(), 2);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Add Signature");

    // A refused signature gives 2 and leaves the history alone. Both numbers have to be positive,
    // and the denominator has an upper limit: a whole note has 1920 ticks, so with 1921 a beat
    // would be shorter than one tick.
    for (const auto& bad : {std::pair<int16, int16>{0, 4}, {4, 0}, {4, 1921}, {-3, 4}})
        EXPECT_EQ(track->setSignature(1920, bad.first, bad.second), 2);
    EXPECT_EQ(history->countUndo(), 2);

    // Outside a project nothing keeps the command.
    auto* loose = new MSignatureTrackEvent(4, 4);
    // 0 does not mean failure: the signature is in the track, as the next line shows, but the
    // change cannot be undone.
    EXPECT_EQ(loose->setSignature(1920, 3, 4), 0);
    EXPECT_EQ(positionsOf(loose), (std::vector<int64>{0, 1920}));
    loose->releaseRef();
}

TEST(SignatureTrack, FormsRoundTripAndNeverLeaveTheTrackEmpty)
{
    MSignatureTrackEvent* track = makeTrack({{0, 6, 8}, {2880, 7, 8}, {-3, 5, 4}});
    int16 block[4] = {3, 2, 2, 1};
    // Index 2 although it was given second, as the signature at -3 sorts to the front.
    track->eventAt(2)->setBlock(block); // the signature at 2880

    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    auto* back = new MSignatureTrackEvent;
    ASSERT_TRUE(back->restoreAttributes(stored));
    EXPECT_EQ(positionsOf(back), positionsOf(track));
    int16 read[4];
    back->eventAt(2)->getBlock(read);
    EXPECT_EQ(read[0], 3);
    EXPECT_EQ(read[3], 1);
    back->releaseRef();

    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(track));
    }
    stream.rewind();
    {
        FNewArchive archive(&stream, false);
        auto* binary = static_cast<MSignatureTrackEvent*>(archive.readObject("MSignatureTrackEvent"));
        ASSERT_NE(binary, nullptr);
        // The signature at -3 is off any bar line and comes back unchanged, so reading does not
        // align signatures.
        EXPECT_EQ(positionsOf(binary), (std::vector<int64>{-3, 0, 2880}));
        binary->releaseRef();
    }
    track->releaseRef();

    // Without signatures, or with ones that make no bar, a file gives 4/4.
    FAttributes none;
    auto* empty = new MSignatureTrackEvent(3, 4);
    // The track held 3/4 before. Restoring from attributes without signatures replaces that with a
    // single 4/4 instead of keeping it or leaving the track empty.
    ASSERT_TRUE(empty->restoreAttributes(none));
    ASSERT_EQ(empty->countEvents(), 1);
    EXPECT_EQ(empty->eventAt(0)->numeratorValue(), 4);
    FAttributes zero;
    zero.setInt("Numerator", 3);
    zero.setInt("Denominator", 0);
    MTimeSignatureEvent broken;
    ASSERT_TRUE(broken.restoreAttributes(zero));
    // A denominator of 0 would leave a beat without a length, so 4 takes its place.
    EXPECT_EQ(broken.denominatorValue(), 4);
    empty->releaseRef();

    // The registry also creates this class under the name TSignatureTrack, and the object says it
    // is an MSignatureTrackEvent.
    CmObject* old = FClassRegistry::instance()->createInstance("TSignatureTrack");
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->isA("MSignatureTrackEvent"));
    old->releaseRef();
}
