// Chain editing on the arranger track: each change one undo step, neighbours
// merged, and the constraints that follow edits of the play ranges.

#include "playordertesting.h"

#include "editors/playorder/pplayrangetrackcontroller.h"

#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmbitset.h"
#include "editors/playorder/mplayrangeeventcontroller.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

// Fixture with three ranges that neither touch nor overlap: A from 0 to 4 s, B from 10 to 12 s and
// C from 20 to 22 s. The chain is set by each test.
class ChainEditingTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        // The base must be set up first, because the ranges are added to the arranger track it
        // provides.
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 2.0);
    }

    // "A2 B1" for the active chain.
    std::string chainText() const
    {
        // Gives the text the tests compare: the first letter of each range and its repeats. It
        // stays empty when there is no active chain or the chain has no items.
        std::string text;
        MPlayOrderList* chain = track->getActiveChain();
        for (int32 i = 0; chain && i < chain->count(); ++i)
        {
            MPlayRangeListItem* item = chain->itemAt(i);
            if (!text.empty()) text += ' ';
            // Only the first character is kept, and narrowed to char, so the ranges need distinct
            // ASCII initials.
            text += static_cast<char>(item->getEvent()->getName()[0]);
            text += std::to_string(item->getRepeats());
        }
        return text;
    }

    // Needs an active chain, unlike chainText, which accepts none.
    std::u16string activeName() const { return std::u16string(track->getActiveChain()->getName()); }
    GActionProcessor* history() const { return root->getActionHistory(); }

    // Plain pointers without a reference of their own. A test that removes one of these ranges and
    // goes on using it adds a reference itself.
    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
};

} // namespace

TEST_F(ChainEditingTest, InsertingNextToTheSameRangeMergesIntoOneItem)
{
    setChain({{a, 2}, {b, 1}});
    // The new items go in at index 1, and their neighbour on the left plays A too, so the repeats
    // add up: 2 + 1 + 1 = 4.
    track->insertEventsAt({a, a}, 1); // A2 A1 A1 B1 before merging
    EXPECT_EQ(chainText(), "A4 B1");
    history()->undo();
    EXPECT_EQ(chainText(), "A2 B1");
    history()->redo();
    EXPECT_EQ(chainText(), "A4 B1");

    // A2 then A3 adjacent after an insert: one item A5, in the same step.
    setChain({{a, 2}, {b, 1}, {a, 3}});
    // Taking out B brings A2 and A3 together. The removal and the merge must be undone by one
    // call, which the next undo checks.
    track->removeItem(track->getActiveChain(), track->getActiveChain()->itemAt(1));
    EXPECT_EQ(chainText(), "A5");
    history()->undo();
    EXPECT_EQ(chainText(), "A2 B1 A3");
}

TEST_F(ChainEditingTest, AddingARangeRaisesTheNeighbourThatPlaysIt)
{
    setChain({{a, 1}, {b, 1}});
    MPlayOrderList* chain = track->getActiveChain();
    struct AddCase
    {
        int32 cursor;
        MPlayRangeEvent* range;
        const char* after;
    };
    // The cases build on each other: each starts from the chain the one before it left, so their
    // order matters.
    const AddCase cases[] = {
        {1, a, "A2 B1"},    // the item before the cursor plays it
        {1, b, "A2 B2"},    // the item at the cursor plays it
        {1, c, "A2 C1 B2"}, // neither: a new item at the cursor
        {-1, c, "A2 C1 B2 C1"},
    };
    for (const AddCase& add : cases)
    {
        // The cursor is set before each addition because it decides which two items are looked at.
        // With -1 the range goes to the end.
        chain->setCursor(add.cursor);
        if (add.cursor < 0) chain->setCursor(-1);
        track->addEventToChain(add.range);
        EXPECT_EQ(chainText(), add.after) << add.after;
    }
    // Each addition is one undo step.
    history()->undo();
    // Two undos take back the last two cases, which both added a C1, and leave the chain after the
    // second case.
    history()->undo();
    EXPECT_EQ(chainText(), "A2 B2");
}

TEST_F(ChainEditingTest, MovesThatChangeNothingAreRefused)
{
    setChain({{a, 1}, {b, 1}, {c, 1}, {a, 2}, {b, 3}});
    // The items C1 and A2 form one block. Targets are positions in the chain as it is before the
    // block is taken out.
    const std::vector<int32> middle{2, 3};
    EXPECT_FALSE(track->isUsefulMove(middle, 3));
    EXPECT_FALSE(track->isUsefulMove(middle, 4));
    // The targets 2, 3 and 4 are the front, the inside and the back of the block, so moving there
    // would leave the order as it is.
    EXPECT_FALSE(track->isUsefulMove(middle, 2));
    EXPECT_TRUE(track->isUsefulMove(middle, 5));
    EXPECT_TRUE(track->isUsefulMove(middle, 0));
    // A copy is refused inside the block, but directly behind it the copy does change the chain.
    EXPECT_FALSE(track->isUsefulCopy(middle, 3));
    EXPECT_TRUE(track->isUsefulCopy(middle, 4));

    // Carries out a move that isUsefulMove refuses, to show that the chain stays as it was.
    track->moveItemsTo(middle, 4);
    EXPECT_EQ(chainText(), "A1 B1 C1 A2 B3");
    // In front, the block leaves C1 A2 A1 B1 B3. The two A make 3 and the two B make 4.
    track->moveItemsTo(middle, 0);
    EXPECT_EQ(chainText(), "C1 A3 B4"); // C A | A B B: the neighbours merge
    history()->undo();
    EXPECT_EQ(chainText(), "A1 B1 C1 A2 B3");

    // Target 5 is the item count, so the copy lands at the end. B3 stands before it, so nothing
    // merges.
    track->copyItemsTo({0}, 5);
    EXPECT_EQ(chainText(), "A1 B1 C1 A2 B3 A1");
    // One bit for each of the six items; B1 and C1 are marked. Without them A1 and A2 meet and
    // become A3.
    CmBitSet selection(6);
    selection.setBit(1);
    selection.setBit(2);
    track->removeSelectedItems(track->getActiveChain(), selection);
    EXPECT_EQ(chainText(), "A3 B3 A1");
    history()->undo();
    EXPECT_EQ(chainText(), "A1 B1 C1 A2 B3 A1");
}

TEST_F(ChainEditingTest, ChainsAreCreatedRenamedDuplicatedAndRemovedAsUndoSteps)
{
    // The new chain becomes the active one, and its number follows from the chain already there.
    track->addChain();
    ASSERT_EQ(track->getChains().count(), 2);
    EXPECT_EQ(activeName(), u"Arranger Chain 2");

    track->renameActiveChain(u"Verse");
    EXPECT_EQ(activeName(), u"Verse");
    history()->undo();
    EXPECT_EQ(activeName(), u"Arranger Chain 2");
    history()->redo();
    EXPECT_EQ(activeName(), u"Verse");
    track->renameActiveChain(u""); // changes nothing, records nothing
    EXPECT_EQ(activeName(), u"Verse");

    // The pause flag is set on B because chainText does not show flags; the copy's flag is checked
    // separately below.
    setChain({{a, 2}, {b, 1, MPlayRangeListItem::kItemPauseAfterRepeats}});
    track->duplicateChain();
    EXPECT_EQ(activeName(), u"Verse Copy");
    EXPECT_EQ(chainText(), "A2 B1");
    EXPECT_EQ(track->getActiveChain()->itemAt(1)->getItemFlags(), MPlayRangeListItem::kItemPauseAfterRepeats);
    track->duplicateChain();
    // Duplicating a chain that is already a copy counts on with a number and does not add a second
    // "Copy".
    EXPECT_EQ(activeName(), u"Verse Copy 2");
    ASSERT_EQ(track->getChains().count(), 4);

    // Undoing the duplicate takes it out of the list: the track lets go of it
    // as its active chain before the command does.
    history()->undo();
    EXPECT_EQ(track->getChains().count(), 3);
    // After the undo the active chain must be one the list still has, not the duplicate just taken
    // out.
    EXPECT_TRUE(track->getChains().containsIdentical(track->getActiveChain()));

    track->removeActiveChain();
    EXPECT_EQ(track->getChains().count(), 2);
    // When the active chain is removed, the first one of the list takes its place.
    EXPECT_EQ(track->getActiveChain(), track->getChains().at(0));
    history()->undo();
    EXPECT_EQ(track->getChains().count(), 3);
}

// Deleting a play range removes every item that plays it in the same undo
// step; a range edited below the minimum is set back to it in that step.
TEST_F(ChainEditingTest, RangeEditsBringTheChainsAlongInTheSameUndoStep)
{
    setChain({{a, 1}, {b, 2}, {a, 1}});
    // A second chain that is not active, since a deleted range has to leave every chain and not
    // only the one on show.
    auto* other = new MPlayOrderList(u"Other");
    other->append(new MPlayRangeListItem(b, 1));
    other->append(new MPlayRangeListItem(c, 1));
    track->getChains().append(other);

    // The test's own reference keeps b valid while it is out of the track. It is given back after
    // the undo.
    b->addRef();
    auto* remove = new MRemoveCommand(b, track->getChildNode());
    ASSERT_TRUE(MCommand::execute(remove, u"Delete", root));
    // The test gives up its own reference once the command has run; the undo below works without
    // it.
    remove->releaseRef();
    root->clearUpdateQueue();
    // Without B2 the two A1 are neighbours, so the removal also merges them into A2.
    EXPECT_EQ(chainText(), "A2");
    ASSERT_EQ(other->count(), 1);
    EXPECT_EQ(other->itemAt(0)->getEvent(), c);
    history()->undo();
    EXPECT_EQ(chainText(), "A1 B2 A1");
    EXPECT_EQ(other->count(), 2);
    b->releaseRef();

    // The length asked for, 0.1, is below the minimum and ends up as 0.25. One undo leads back to
    // 2.0, so the correction is no step of its own.
    auto* shorten = new MLengthCommand(c, track->getChildNode(), 0.1);
    ASSERT_TRUE(MCommand::execute(shorten, u"Size", root));
    shorten->releaseRef();
    EXPECT_DOUBLE_EQ(c->getLength(), 0.25);
    history()->undo();
    EXPECT_DOUBLE_EQ(c->getLength(), 2.0);
}

namespace
{

// Holds the values of a range rather than a pointer to it, so a list taken before flatten can
// still be compared after the ranges have changed.
struct RangeAt
{
    std::u16string name;
    double start;
    double length;
};

// Takes the ranges in the track's own order and skips an index that yields none.
std::vector<RangeAt> rangesOf(MPlayRangeTrackEvent* track)
{
    std::vector<RangeAt> found;
    for (int32 i = 0; i < track->countRanges(); ++i)
        if (MPlayRangeEvent* range = track->rangeAt(i))
            found.push_back({std::u16string(range->getName()), range->getStart(), range->getLength()});
    return found;
}

void expectRanges(const std::vector<RangeAt>& actual, const std::vector<RangeAt>& expected, const char* label)
{
    // The sizes must agree before the loop, which indexes both lists by the expected size.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(actual[i].name, expected[i].name) << label << " " << i;
        // The times may pass through conversions, so they are compared with a small tolerance and
        // not bit by bit.
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << label << " " << i;
        EXPECT_NEAR(actual[i].length, expected[i].length, 1e-9) << label << " " << i;
    }
}

} // namespace

// A chain A(2) of 8 s and B(1) of 4 s written out: A's material at 0 s and
// 8 s, B's at 16 s, the project 30 s long; one undo brings all of it back.
TEST_F(ChainEditingTest, FlattenWritesTheChainOutAsOneUndoStep)
{
    a->setStart(2.0);
    a->setLength(8.0);
    b->setStart(20.0);
    b->setLength(4.0);
    // C is not in the chain, so it must be gone after flattening and back after the undo.
    c->setStart(40.0);
    setChain({{a, 2}, {b, 1}});
    root->setLength(100.0);
    const std::vector<RangeAt> before = rangesOf(track);
    MPlayOrderList* chain = track->getActiveChain();

    FAttributes options;
    options.setInt("keepPlayOrderTrack", 1);
    // Each written-out range gets its repeat number after its name: A played twice becomes "A  1"
    // and "A  2", with two spaces.
    options.setInt("renamePlayOrderParts", 1);
    track->flatten(chain, &options);
    expectRanges(rangesOf(track), {{u"A  1", 0.0, 8.0}, {u"A  2", 8.0, 8.0}, {u"B  1", 16.0, 4.0}},
                 "flattened");
    EXPECT_DOUBLE_EQ(root->getLength(), 30.0);
    // The flattened chain is replaced by a new, empty one with the default name, since its order
    // is now in the timeline.
    ASSERT_EQ(track->getChains().count(), 1);
    ASSERT_NE(track->getActiveChain(), nullptr);
    EXPECT_EQ(track->getActiveChain()->count(), 0);
    EXPECT_EQ(std::u16string(track->getActiveChain()->getName()), u"Arranger Chain 1");

    history()->undo();
    expectRanges(rangesOf(track), before, "undone");
    EXPECT_DOUBLE_EQ(root->getLength(), 100.0);
    ASSERT_EQ(track->getChains().count(), 1);
    // The undo has to bring back the very same chain object and not an equal copy.
    EXPECT_EQ(track->getChains().at(0), chain);
    EXPECT_EQ(chainText(), "A2 B1");

    // Without renaming the copies keep their names; without keeping the
    // track it leaves the project.
    track->flatten(chain, nullptr);
    EXPECT_EQ(root->getPlayOrder(), nullptr);
    history()->undo();
    // The project hands out its play order as an interface pointer, so the track is cast to that
    // type for the comparison.
    EXPECT_EQ(root->getPlayOrder(), static_cast<IPlayOrder*>(track));
    expectRanges(rangesOf(track), before, "undone again");
}

TEST_F(ChainEditingTest, FlatteningAnEmptyChainChangesNothing)
{
    const std::vector<RangeAt> before = rangesOf(track);
    const double length = root->getLength();
    track->flatten(track->getActiveChain(), nullptr);
    // A null chain is accepted and does nothing.
    track->flatten(nullptr, nullptr);
    expectRanges(rangesOf(track), before, "empty");
    EXPECT_DOUBLE_EQ(root->getLength(), length);
    EXPECT_EQ(track->getChains().count(), 1);
    // With null options a chain that has items takes the track out of the project. The track still
    // being there shows that an empty chain stops flatten before that.
    EXPECT_EQ(root->getPlayOrder(), static_cast<IPlayOrder*>(track));
}

namespace
{

// A track of MIDI parts, so that flatten has parts whose content it may
// share or copy.
class FlattenPartTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(FlattenPartTrack, MTrackEvent)

    explicit FlattenPartTrack(MRoot* root)
    {
        auto* node = new MListNode(u"Parts");
        setTrack(new MTrack(this, PConnectionInfo()));
        setChildNode(node);
        // The track now has the node, so the constructor gives up its own reference. The node is
        // still used on the next line, where the track keeps it alive.
        node->releaseRef();
        node->setRoot(root);
    }
    FlattenPartTrack(const FlattenPartTrack& other) = default;
    // Supplies the editing rules for MIDI tracks, so the track's parts are handled as MIDI parts.
    MEditMethods* getEditMethods() const override { return &MMidiTrackEditMethods::getInstance(); }
};

std::vector<MMidiPartEvent*> flattenPartsOf(MTrackEvent* track)
{
    std::vector<MMidiPartEvent*> parts;
    MDataNode* node = track->getChildNode();
    for (int32 i = 0; i < node->count(); ++i)
        if (MEvent* event = node->eventAt(i); event && event->isA("MMidiPartEvent"))
            parts.push_back(static_cast<MMidiPartEvent*>(event));
    // The callers index the parts by time, so they are sorted by start instead of relying on the
    // order in the node.
    std::sort(parts.begin(), parts.end(),
              [](MMidiPartEvent* x, MMidiPartEvent* y) { return x->getStart() < y->getStart(); });
    return parts;
}

} // namespace

// The repeats of a part pasted by flatten share the part's content, or with
// "makeRealPartCopies" each holds a copy of its own.
TEST_F(ChainEditingTest, FlattenSharesPartContentUnlessRealCopiesAreAsked)
{
    auto* parts = new FlattenPartTrack(root);
    // The track has to be part of the project, as flatten is expected to rewrite its parts
    // together with the ranges.
    auto* insert = new MInsertCommand(parts, root->getChildNode());
    ASSERT_TRUE(MCommand::execute(insert, u"Add Track", root));
    insert->releaseRef();
    auto* part = new MMidiPartEvent(u"Riff", parts->getChildNode()->getDomain());
    // The part runs from 1 to 3 s and so lies wholly inside range A.
    part->setStart(1.0);
    part->setLength(2.0);
    {
        auto* note = new MMidiNote(60, 100);
        // One note is enough to tell a part with content from an empty one.
        note->setStart(0.5);
        note->setLength(0.25);
        MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(note));
        accessor->release();
    }
    MAccessor* accessor = parts->getChildNode()->createAccessor(MAccessor::kWrite);
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->insert(part));
    accessor->release();
    // The part's content before any flattening; the checks below compare nodes by identity with
    // it.
    MDataNode* original = part->getChildNode();
    setChain({{a, 2}}); // A at 0 to 4 s
    root->setLength(100.0);

    struct ShareCase
    {
        const char* label;
        bool realCopies;
    };
    // Both cases use the same part and chain. The undo at the end of the first restores the start
    // of the second.
    for (const ShareCase& c : {ShareCase{"shared", false}, ShareCase{"real copies", true}})
    {
        FAttributes options;
        options.setInt("keepPlayOrderTrack", 1);
        options.setInt("makeRealPartCopies", c.realCopies ? 1 : 0);
        track->flatten(track->getActiveChain(), &options);
        const std::vector<MMidiPartEvent*> pasted = flattenPartsOf(parts);
        ASSERT_EQ(pasted.size(), 2u) << c.label;
        EXPECT_DOUBLE_EQ(pasted[0]->getStart(), 1.0) << c.label;
        // The second repeat begins at 4 s and the part lies 1 s into the range, so it starts at 5
        // s.
        EXPECT_DOUBLE_EQ(pasted[1]->getStart(), 5.0) << c.label;
        for (MMidiPartEvent* copy : pasted)
        {
            ASSERT_NE(copy->getChildNode(), nullptr) << c.label;
            EXPECT_EQ(copy->getChildNode()->count(), 1) << c.label;
            // With real copies even the first repeat must not use the original content.
            EXPECT_EQ(copy->getChildNode() == original, !c.realCopies) << c.label;
        }
        // Comparing each part with the original is not enough: two real copies could still share
        // one new node, so they are compared with each other too.
        EXPECT_EQ(pasted[0]->getChildNode() == pasted[1]->getChildNode(), !c.realCopies) << c.label;
        history()->undo();
        const std::vector<MMidiPartEvent*> restored = flattenPartsOf(parts);
        ASSERT_EQ(restored.size(), 1u) << c.label;
        // The undo brings back the original part itself, with its original content.
        EXPECT_EQ(restored[0], part) << c.label;
        EXPECT_EQ(restored[0]->getChildNode(), original) << c.label;
        EXPECT_EQ(chainText(), "A2") << c.label;
    }
}

namespace
{
// A lookup with a fixed answer, so the expected colour does not depend on the project.
int32 sixteenColors(MRoot* /*root*/)
{
    return 16;
}
} // namespace

// New ranges get the first free capital letter and the colour that follows
// from the count of ranges; without a colour set none.
TEST_F(ChainEditingTest, NewRangesAreNamedByTheFirstFreeLetter)
{
    // One shared object serves all tracks, and the lookup is set on the class. A lookup set here
    // would reach later tests, so the test installs the usual one again before it goes on.
    MEditMethods& methods = MPlayRangeTrackEditMethods::getInstance();
    ASSERT_EQ(track->getEditMethods(), &methods);
    MContext rootContext(root);
    MContext trackContext(rootContext, track);
    ASSERT_EQ(trackContext.getContentNode(), track->getChildNode());

    // Without a colour count none (the start-up installs the project's).
    MPlayRangeTrackEditMethods::setColorCountLookup(nullptr);
    // A, B and C present: D; with C gone: C.
    MEvent* made = methods.createEvent(&trackContext, false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MPlayRangeEvent"));
    EXPECT_EQ(std::u16string(made->getName()), u"D");
    // The value -7 only fills the variable; what counts is that getInt reports no colour at all.
    int64 color = -7;
    EXPECT_FALSE(made->getInt(MEvent::kColorIndexId, color)) << "no colour set";
    // createEvent hands the range to the caller and does not put it into the track, so D is not
    // taken for the next call.
    made->releaseRef();
    // Renaming C frees its letter. The next name is C although a later letter is in use.
    c->setName(u"d");
    made = methods.createEvent(&trackContext, false);
    EXPECT_EQ(std::u16string(made->getName()), u"C");
    made->releaseRef();

    MPlayRangeTrackEditMethods::setColorCountLookup(sixteenColors);
    made = methods.createEvent(&trackContext, false);
    ASSERT_TRUE(made->getInt(MEvent::kColorIndexId, color));
    // The track has three ranges, so the index is 12.
    EXPECT_EQ(color, (3 + 9) % 16);
    made->releaseRef();
    MPlayRangeTrackEditMethods::setColorCountLookup(&PPlayRangeTrackController::countEventColors);

    struct NameCase
    {
        std::vector<std::u16string> present;
        std::u16string next;
    };
    // A gap is filled first: A, B and D give C. The name AB does not use up the letter B, and a
    // lone range called "?" leads to B, not A.
    const NameCase names[] = {
        {{}, u"A"}, {{u"A"}, u"B"}, {{u"A", u"B", u"D"}, u"C"}, {{u"AB", u"a"}, u"B"}, {{u"?"}, u"B"}};
    for (const NameCase& n : names)
    {
        // A track of its own for each case, so names from the fixture or from earlier cases do not
        // count.
        MPlayRangeTrackEvent other(root, u"Other");
        MAccessor* accessor = other.getChildNode()->createAccessor(MAccessor::kWrite);
        for (const std::u16string& name : n.present)
        {
            auto* range = new MPlayRangeEvent;
            range->setName(name.c_str());
            accessor->insert(range);
        }
        // The accessor is released before the names are read from the node.
        accessor->release();
        Veltraxon::String next;
        MPlayRangeTrackEditMethods::nextFreeName(other.getChildNode(), next);
        EXPECT_EQ(std::u16string(next.text16()), n.next) << n.present.size();
    }
    // With no colours there is nothing to choose from, and the answer is -1 instead of a division
    // by zero.
    EXPECT_EQ(MPlayRangeTrackEditMethods::nextColorIndex(3, 0), -1);
    // The index wraps round: 30 + 9 = 39, and 39 modulo 16 is 7.
    EXPECT_EQ(MPlayRangeTrackEditMethods::nextColorIndex(30, 16), 7);
}

// Inserting and deleting time over the span 4 to 6 s: ranges before, across,
// inside and after it, and one that starts inside and ends after.
TEST_F(ChainEditingTest, InsertAndDeleteTimeShiftAndCutTheRanges)
{
    MDataNode* node = track->getChildNode();
    // Sets the times directly on the range, without a command, so these values are the state that
    // the undo below returns to.
    auto place = [](MPlayRangeEvent* range, double start, double length)
    {
        range->setStart(start);
        range->setLength(length);
    };
    MContext rootContext(root);
    MContext trackContext(rootContext, track);
    MEditMethods& methods = MPlayRangeTrackEditMethods::getInstance();
    struct Placed
    {
        const char16* name;
        double start, length;
    };
    struct TimeCase
    {
        bool insert;
        std::vector<Placed> after;
    };
    // Inserting 2 s at 4 s makes B longer, from 4 to 6 s, and moves D, E and C later by 2 s.
    // Deleting 4 to 6 s takes 2 s out of B and removes D. It leaves E only its part from 6 to 8 s,
    // now at 4 s, and moves C to 8 s.
    const TimeCase cases[] = {
        {true, {{u"A", 0, 2}, {u"B", 3, 6}, {u"D", 7, 1}, {u"E", 7, 3}, {u"C", 12, 2}}},
        {false, {{u"A", 0, 2}, {u"B", 3, 2}, {u"E", 4, 2}, {u"C", 8, 2}}},
    };
    for (const TimeCase& c : cases)
    {
        place(a, 0.0, 2.0);        // before
        place(b, 3.0, 4.0);        // across the start (and, deleting, the end)
        // The loop variable hides the fixture's range of the same name, which is why it is reached
        // through this.
        place(this->c, 10.0, 2.0); // after
        MPlayRangeEvent* inside = addRange(u"D", 5.0, 1.0);
        MPlayRangeEvent* tail = addRange(u"E", 5.0, 3.0);
        // The preparer only collects the commands; nothing changes until its macro is executed.
        auto* preparer = new MCommandPreparer(root, nullptr, false);
        const bool done =
            c.insert ? methods.insertTime(preparer, &trackContext, MTimeRangePair(4.0, 6.0, &trackContext),
                                          false, false, nullptr, 0)
                     : methods.deleteTime(preparer, &trackContext, 4.0, 2.0, false, false, nullptr, 0);
        EXPECT_TRUE(done) << c.insert;
        MMacroCommand* macro = preparer->getMacro();
        // The macro is held with a reference of its own, because the preparer it comes from is
        // deleted before the macro is run.
        macro->retain();
        delete preparer;
        ASSERT_TRUE(MMacroCommand::executeIfNotEmpty(macro, u"Time", root));
        macro->releaseRef();
        // The names in this list point into the events, so it is used up before the undo and the
        // removals.
        std::vector<Placed> found;
        for (int32 i = 0; i < node->count(); ++i)
        {
            MEvent* event = node->eventAt(i);
            found.push_back({event->getName(), event->getStart(), event->getLength()});
        }
        std::sort(found.begin(), found.end(),
                  [](const Placed& l, const Placed& r) {
                      // After inserting, D and E both start at 7 s. The name settles their order,
                      // so the comparison does not depend on the node.
                      return l.start != r.start ? l.start < r.start
                                                : std::u16string(l.name) < std::u16string(r.name);
                  });
        ASSERT_EQ(found.size(), c.after.size()) << c.insert;
        for (size_t i = 0; i < c.after.size(); ++i)
        {
            EXPECT_EQ(std::u16string(found[i].name), std::u16string(c.after[i].name)) << c.insert << " " << i;
            EXPECT_NEAR(found[i].start, c.after[i].start, 1e-9) << c.insert << " " << i;
            EXPECT_NEAR(found[i].length, c.after[i].length, 1e-9) << c.insert << " " << i;
        }
        history()->undo();
        // One undo must restore the length of B and the start of C together.
        EXPECT_DOUBLE_EQ(b->getLength(), 4.0);
        EXPECT_DOUBLE_EQ(this->c->getStart(), 10.0);
        // The two extra ranges go for the next case.
        for (MPlayRangeEvent* extra : {inside, tail})
        {
            // The extra reference keeps the range valid through its removal from the track.
            extra->addRef();
            auto* remove = new MRemoveCommand(extra, node);
            MCommand::perform(remove);
            remove->releaseRef();
            extra->releaseRef();
        }
    }

    // Asking only: true at the first change, nothing when nothing changes.
    EXPECT_TRUE(methods.insertTime(nullptr, &trackContext, MTimeRangePair(4.0, 6.0, &trackContext), true,
                                   false, nullptr, 0));
    // All ranges end by 12 s, so time inserted at 50 s touches none. The preparer may be null here
    // because nothing is to be built.
    EXPECT_FALSE(methods.insertTime(nullptr, &trackContext, MTimeRangePair(50.0, 52.0, &trackContext), true,
                                    false, nullptr, 0));
    EXPECT_FALSE(methods.deleteTime(nullptr, &trackContext, 50.0, 2.0, true, false, nullptr, 0));
    // A span from 4 to 4 s has no length, so even B, which crosses that point, would not change.
    EXPECT_FALSE(methods.insertTime(nullptr, &trackContext, MTimeRangePair(4.0, 4.0, &trackContext), true,
                                    false, nullptr, 0));

    // A position-locked range that would move, or a locked range that would
    // grow, stops the walk.
    struct LockCase
    {
        MPlayRangeEvent* range;
        uint32 flag;
    };
    // C would have to move from 10 to 12 s, which the position lock forbids. B would have to grow
    // across 4 s, which the full lock forbids.
    const LockCase locks[] = {{this->c, MEvent::kPositionLocked}, {b, MEvent::kLocked}};
    for (const LockCase& lock : locks)
    {
        lock.range->setLockFlag(lock.flag, true);
        auto* preparer = new MCommandPreparer(root, nullptr, false);
        EXPECT_FALSE(methods.insertTime(preparer, &trackContext, MTimeRangePair(4.0, 6.0, &trackContext),
                                        false, false, nullptr, 0))
            << lock.flag;
        // The preparer is thrown away without running its macro, so a walk that was stopped leaves
        // the project as it was.
        delete preparer;
        // The flag is cleared so that in the next case only that case's own lock can be the reason
        // for refusing.
        lock.range->setLockFlag(lock.flag, false);
    }
}

TEST_F(ChainEditingTest, PlayRangesHaveAnInfoLineController)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    // The same controller class serves one selected range and several, registered under two
    // categories.
    for (const char* category : {"EventController", "MultiEventController"})
    {
        CmObject* made = registry->createComponent(static_cast<CmObject*>(a), category, "MPlayRangeEvent");
        ASSERT_NE(made, nullptr) << category;
        ASSERT_TRUE(made->isA("MPlayRangeEventController")) << category;
        EXPECT_STREQ(static_cast<MPlayRangeEventController*>(made)->getViewName(), "PlayRangeInfoView");
        // Only the controller for a single event takes the range it was created with as its first
        // event; the one for several starts with none.
        const bool single = std::string(category) == "EventController";
        EXPECT_EQ(static_cast<MPlayRangeEventController*>(made)->getFirstEvent(), single ? a : nullptr)
            << category;
        made->releaseRef();
        // The object itself is checked as well as the class name: a track offered as a play range
        // gets no controller.
        EXPECT_EQ(registry->createComponent(static_cast<CmObject*>(track), category, "MPlayRangeEvent"),
                  nullptr)
            << category;
    }
}
