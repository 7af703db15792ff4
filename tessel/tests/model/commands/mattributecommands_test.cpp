// Commands that change one attribute of an event: colours by index and by
// value with their undo, uniting, lock bits that change nothing, renaming
// without write access, and the structure bit of an audio clip.

#include "commands/commandtesting.h"

#include "gui/graphics/ucolor.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A node that records the lock modes of the accessors asked of it.
class ModeCountingNode : public MListNode
{
    CM_DECLARE_CLASS_NO_RECORD(ModeCountingNode, MListNode)

    explicit ModeCountingNode(const char16* name = u"counted") : MListNode(name) {}
    ModeCountingNode(const ModeCountingNode& other) = default;

    // Notes the mode, then lets the base class build the accessor, so the node works as a plain
    // MListNode while its callers are being watched.
    MAccessor* createAccessor(int32 mode) override
    {
        modes.push_back(mode);
        return MListNode::createAccessor(mode);
    }
    // Counts requests whose mode equals kWrite exactly; a mode that carried further bits would not
    // be counted.
    int32 writes() const
    {
        return static_cast<int32>(std::count(modes.begin(), modes.end(), MAccessor::kWrite));
    }

    // Grows with each request, those made while a test sets up its tree included, so a test clears
    // it just before the step it wants to measure.
    std::vector<int32> modes;
};

namespace ClipTesting
{
// An audio clip, by class name, whose own notice marks only content.
class PAudioClip : public MListNode
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioClip, MListNode)

    PAudioClip() : MListNode(u"clip") {}
    PAudioClip(const PAudioClip& other) = default;

    // Drops the structural argument and passes false on. A structure bit that shows up on this
    // node after a command therefore did not come through this notice.
    void notifyEventChanged(MEvent* event, bool /*structural*/) override
    {
        MListNode::notifyEventChanged(event, false);
    }
};
} // namespace ClipTesting

// A root that keeps changed nodes queued, so that pending bits stay visible.
struct AttributeTree
{
    // Takes over the caller's reference to holder; the destructor gives it back. The node is tied
    // to the root by setRoot alone and is not a child of tree.top. Queuing is switched on before
    // the insert, so the marks of the insert stay pending too, and tests that look at flags drain
    // the queue first.
    AttributeTree(MListNode* holder = new MListNode(u"part")) : node(holder)
    {
        tree.root->queues = true;
        node->setRoot(tree.root);
        // This extra reference belongs to the fixture and is the one the destructor releases, so
        // tests can use event for as long as the tree lives.
        event->retain();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and does
        // not compile in a constructor.
        EXPECT_TRUE(Tree::insert(node, event));
    }
    ~AttributeTree()
    {
        event->releaseRef();
        node->releaseRef();
    }
    AttributeTree(const AttributeTree&) = delete;
    AttributeTree& operator=(const AttributeTree&) = delete;

    // Declared first and so destroyed last: the destructor body releases the event and the node
    // while the root still exists.
    CommandTree tree;
    MListNode* node;
    TimedEvent* event = new TimedEvent(1.0, 2.0);
};

// An absent key gives nullopt, which keeps "no colour stored" apart from a stored 0, such as black
// or palette entry 0.
std::optional<int64> colourKey(MEvent* event, uint32 key)
{
    int64 value = 0;
    if (!event->getInt(key, value)) return std::nullopt;
    return value;
}

// The two colour keys of an event as one comparable value. An empty state means that neither key
// is present, so {4, nullopt} differs from {4, 0}.
struct ColourState
{
    std::optional<int64> index;
    std::optional<int64> value;
    bool operator==(const ColourState&) const = default;
};

ColourState colourOf(MEvent* event)
{
    return {colourKey(event, MEvent::kColorIndexId), colourKey(event, MEvent::kColorId)};
}

// Writes the keys that are present and removes none, so it yields exactly the given state only on
// an event without colour keys. The table test builds a new tree per case for that reason.
void setColour(MEvent* event, const ColourState& state)
{
    if (state.index) event->setInt(MEvent::kColorIndexId, *state.index);
    if (state.value) event->setInt(MEvent::kColorId, *state.value);
}

TEST(MColorCommandStates, DoUndoRedoLeaveTheExpectedKeys)
{
    enum Kind
    {
        kByIndex,
        kByColour,
    };
    struct Case
    {
        const char* label;
        ColourState before;
        Kind kind;
        int32 index;
        uint32 rgb;
        ColourState after;
    };
    // In the kByIndex rows rgb is ignored, in the kByColour rows index is. A negative index stands
    // for "no colour": -1 on the direct colour 0x123456 must leave neither key. The other rows
    // must end with just the key that was set, even when the other one was there before.
    const Case cases[] = {
        {"negative index on a direct colour", {std::nullopt, 0x123456}, kByIndex, -1, 0, {}},
        {"negative index on a palette colour", {7, std::nullopt}, kByIndex, -3, 0, {}},
        {"index on an uncoloured event", {}, kByIndex, 4, 0, {4, std::nullopt}},
        {"index on a direct colour", {std::nullopt, 0xABCDEF}, kByIndex, 2, 0, {2, std::nullopt}},
        {"colour on a palette colour", {9, std::nullopt}, kByColour, 0, 0x102030, {std::nullopt, 0x102030}},
        {"colour on an uncoloured event", {}, kByColour, 0, 0xFF0000, {std::nullopt, 0xFF0000}},
        {"colour on both keys", {5, 0x010203}, kByColour, 0, 0x00FF00, {std::nullopt, 0x00FF00}},
        {"negative index on an uncoloured event", {}, kByIndex, -1, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AttributeTree t;
        setColour(t.event, c.before);
        // The command gets the address of this local, which stays valid until after the command is
        // released at the end of the loop body.
        const UColor colour = UColor::fromRgb(c.rgb);
        MColorCommand* command = c.kind == kByIndex ? new MColorCommand(t.event, c.index, t.node)
                                                    : new MColorCommand(t.event, &colour, t.node);
        MCommand::perform(command);
        EXPECT_EQ(colourOf(t.event), c.after);
        MCommand::performUndo(command);
        // Both keys only come back as a palette index: one key after undo.
        const ColourState restored = c.before.index ? ColourState{c.before.index, std::nullopt} : c.before;
        // Example: the row that starts with index 5 and colour 0x010203 expects {5, nullopt} here,
        // while a lone 0x123456 comes back unchanged.
        EXPECT_EQ(colourOf(t.event), restored);
        // Called on the command directly, without a history. It starts from the restored state,
        // which for the row with both keys is not the one the first run saw, and must still give
        // the same result.
        command->redoIt();
        EXPECT_EQ(colourOf(t.event), c.after);
        command->releaseRef();
    }
}

TEST(MColorCommandStates, TheNodeIsFoundOnTheFirstRunAndTheContentIsAnnounced)
{
    AttributeTree t;
    auto* inner = new MListNode(u"inner");
    inner->setRoot(t.tree.root);
    auto* part = new ContainerEvent(0.0, 4.0, inner);
    auto* note = new TimedEvent(0.5, 0.5);
    ASSERT_TRUE(Tree::insert(inner, note));
    ASSERT_TRUE(Tree::insert(t.node, part));
    // The inserts above leave marks on the nodes. Draining clears them, so the content bits
    // checked below stem from the command.
    t.tree.root->drainQueue();
    ASSERT_EQ(inner->getFlags(), 0u);

    // No node is passed; after the run getNode() must name the node that holds part, not the inner
    // node that part contains.
    auto* command = new MColorCommand(part, 3, nullptr);
    MCommand::perform(command);
    EXPECT_EQ(command->getNode(), t.node);
    EXPECT_NE(t.node->getFlags() & MDataNode::kChangeContent, 0u);
    EXPECT_NE(inner->getFlags() & MDataNode::kChangeContent, 0u);
    EXPECT_EQ(colourKey(part, MEvent::kColorIndexId), 3);
    command->releaseRef();
    inner->releaseRef();
}

TEST(MColorCommandStates, TwoColourCommandsOnOneEventUniteIntoOneUndo)
{
    AttributeTree t;
    t.event->setInt(MEvent::kColorId, 0x111111);
    // Replaces the root's own clock, which advances by 1000 per call to keep commands apart. With
    // a constant time both commands fall into the unite window.
    t.tree.root->history->setClock(+[] { return int64(5); });
    const UColor red = UColor::fromRgb(0xFF0000);
    auto* first = new MColorCommand(t.event, &red, t.node);
    auto* second = new MColorCommand(t.event, 6, t.node);
    EXPECT_TRUE(MCommand::execute(first, nullptr, t.tree.root));
    EXPECT_TRUE(MCommand::execute(second, nullptr, t.tree.root));
    EXPECT_EQ(t.tree.root->history->countUndo(), 1);
    EXPECT_EQ(colourOf(t.event), (ColourState{6, std::nullopt}));
    // One undo has to go back past both commands, from index 6 straight to 0x111111, without
    // stopping at the red in between.
    ASSERT_TRUE(t.tree.root->history->undo());
    EXPECT_EQ(colourOf(t.event), (ColourState{std::nullopt, 0x111111}));
    first->releaseRef();
    second->releaseRef();
}

// Calls uniteWith directly on commands that were never run, so neither the history nor its clock
// plays a part in the answer.
TEST(MAttributeCommandUniting, OnlyPriorityVerticalAndColourUniteOnTheSameEventAndNode)
{
    AttributeTree t;
    auto* other = new TimedEvent(3.0, 1.0);
    ASSERT_TRUE(Tree::insert(t.node, other));
    auto* otherNode = new MListNode(u"other");

    using Make = std::function<MCommand*(MEvent*, MDataNode*)>;
    struct Case
    {
        const char* label;
        Make make;
        bool unitesWhenSame;
    };
    const Case cases[] = {
        {"priority", [](MEvent* e, MDataNode* n) { return new MPriorityCommand(e, n, 2); }, true},
        {"vertical", [](MEvent* e, MDataNode* n) { return new MVerticalCommand(e, n, 60); }, true},
        {"colour", [](MEvent* e, MDataNode* n) { return new MColorCommand(e, 1, n); }, true},
        {"mute", [](MEvent* e, MDataNode* n) { return new MMuteCommand(e, n, true); }, false},
        {"lock", [](MEvent* e, MDataNode* n) { return new MEditLockCommand(e, n, 1); }, false},
        {"rename", [](MEvent* e, MDataNode* n) { return new MRenameCommand(e, u"x", n); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Commands are reference counted, so the deleter calls releaseRef instead of delete. One
        // older command serves all three pairings of its case.
        std::unique_ptr<MCommand, void (*)(MCommand*)> older(c.make(t.event, t.node),
                                                             [](MCommand* m) { m->releaseRef(); });
        // The pairings are same event and node, another event on the same node, and the same event
        // with another node. The last two must be refused even by the kinds that unite.
        for (auto [event, node, expected] :
             {std::tuple{(MEvent*)t.event, (MDataNode*)t.node, c.unitesWhenSame},
              std::tuple{(MEvent*)other, (MDataNode*)t.node, false},
              std::tuple{(MEvent*)t.event, (MDataNode*)otherNode, false}})
        {
            MCommand* newer = c.make(event, node);
            EXPECT_EQ(older->uniteWith(newer), expected);
            newer->releaseRef();
        }
    }
    otherNode->releaseRef();
}

TEST(MAttributeCommandValues, EachRunSwapsTheStoredValue)
{
    AttributeTree t;
    t.event->priority = 1;
    t.event->vertical = 40;
    auto* priority = new MPriorityCommand(t.event, t.node, 7);
    auto* vertical = new MVerticalCommand(t.event, t.node, 64);
    auto* mute = new MMuteCommand(t.event, t.node, true);
    for (MCommand* command :
         {static_cast<MCommand*>(priority), static_cast<MCommand*>(vertical), static_cast<MCommand*>(mute)})
        MCommand::perform(command);
    EXPECT_EQ(t.event->priority, 7);
    EXPECT_EQ(t.event->vertical, 64);
    EXPECT_TRUE(t.event->isMuted());
    EXPECT_NE(t.node->getFlags() & MDataNode::kChangeStructure, 0u);
    // Undone in the order they were run, not in reverse. That works because each command changes
    // an attribute of its own, for example priority from 1 to 7 and back to 1.
    for (MCommand* command :
         {static_cast<MCommand*>(priority), static_cast<MCommand*>(vertical), static_cast<MCommand*>(mute)})
    {
        MCommand::performUndo(command);
        EXPECT_TRUE(command->isUndoable());
    }
    EXPECT_EQ(t.event->priority, 1);
    EXPECT_EQ(t.event->vertical, 40);
    EXPECT_FALSE(t.event->isMuted());
    for (MCommand* command :
         {static_cast<MCommand*>(priority), static_cast<MCommand*>(vertical), static_cast<MCommand*>(mute)})
        command->releaseRef();
}

TEST(MAttributeCommandValues, AVerticalChangeInAnAudioClipMarksItsStructure)
{
    AttributeTree t(new ClipTesting::PAudioClip);
    // Clears the marks left by the insert, so that a structure bit found after the run is the
    // command's doing.
    t.tree.root->drainQueue();
    auto* command = new MVerticalCommand(t.event, t.node, 3);
    MCommand::perform(command);
    EXPECT_NE(t.node->getFlags() & MDataNode::kChangeStructure, 0u);
    command->releaseRef();

    // The clip's own notice marks only content.
    AttributeTree plain(new ClipTesting::PAudioClip);
    plain.tree.root->drainQueue();
    // The counterpart on a fresh tree: even with true passed in, the clip's notice leaves the
    // structure bit unset, so the bit above must have been set by another route.
    plain.node->notifyEventChanged(plain.event, true);
    EXPECT_EQ(plain.node->getFlags() & MDataNode::kChangeStructure, 0u);
}

TEST(MEditLockCommandRuns, LockBitsMapToTheEventFlagsAndNoChangeIsNotRecorded)
{
    struct Case
    {
        const char* label;
        uint32 flagsBefore;
        uint16 bits;
        uint32 flagsAfter;
        bool recorded;
    };
    // The bits 0x1, 0x2 and 0x4 stand for position, size and full lock. The given bits replace the
    // whole set: 0 on an event with position and full lock clears both. In the last two rows the
    // bits match what the event already has, and execute must return false.
    const Case cases[] = {
        {"position", 0, 0x1, MEvent::kPositionLocked, true},
        {"size", 0, 0x2, MEvent::kSizeLocked, true},
        {"full", 0, 0x4, MEvent::kLocked, true},
        {"all off", MEvent::kPositionLocked | MEvent::kLocked, 0, 0, true},
        {"same bits", MEvent::kSizeLocked, 0x2, MEvent::kSizeLocked, false},
        {"none twice", 0, 0, 0, false},
    };
    // Leaves out kMuted, which each case raises as a bystander: the flag comparisons ignore it,
    // and isMuted() then shows that the command left it alone.
    const uint32 lockFlags = MEvent::kPositionLocked | MEvent::kSizeLocked | MEvent::kLocked;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        AttributeTree t;
        t.event->raise(c.flagsBefore | MEvent::kMuted);
        auto* command = new MEditLockCommand(t.event, t.node, c.bits);
        EXPECT_EQ(MCommand::execute(command, nullptr, t.tree.root), c.recorded);
        EXPECT_EQ(t.event->getFlags() & lockFlags, c.flagsAfter);
        EXPECT_EQ(MEditLockCommand::packLockBits(t.event), c.bits);
        EXPECT_TRUE(t.event->isMuted());
        // Without a record there is nothing to undo, and in those rows flagsBefore equals
        // flagsAfter, so the check above already covers them.
        if (c.recorded)
        {
            ASSERT_TRUE(t.tree.root->history->undo());
            EXPECT_EQ(t.event->getFlags() & lockFlags, c.flagsBefore);
        }
        command->releaseRef();
    }
}

TEST(MRenameCommandRuns, AnEventWithContentIsRenamedWithoutWriteAccess)
{
    struct Case
    {
        const char* label;
        bool withContent;
        int32 writes;
    };
    const Case cases[] = {
        {"with a child node", true, 0},
        {"without one", false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Kept under its own type because the tree stores a plain MListNode pointer, which has no
        // writes(). The tree releases it.
        auto* holder = new ModeCountingNode;
        AttributeTree t(holder);
        MEvent* target = nullptr;
        MListNode* content = nullptr;
        // Here the event gets its name through the child node, in the other branch from its own
        // text. Both start as "old", so the same checks fit both.
        if (c.withContent)
        {
            content = new MListNode(u"old");
            target = new ContainerEvent(0.0, 1.0, content);
            ASSERT_TRUE(Tree::insert(t.node, target));
        }
        else
        {
            target = new NamedEvent(u"old");
            ASSERT_TRUE(Tree::insert(t.node, target));
        }
        // Forgets the accessors asked for during the insert, so the count covers the rename alone.
        holder->modes.clear();
        auto* command = new MRenameCommand(target, u"new", t.node);
        MCommand::perform(command);
        EXPECT_EQ(std::u16string(target->getName()), u"new");
        // Checked before the undo, which may ask for accessors of its own.
        EXPECT_EQ(holder->writes(), c.writes);
        MCommand::performUndo(command);
        EXPECT_EQ(std::u16string(target->getName()), u"old");
        command->releaseRef();
        if (content) content->releaseRef();
    }
}

} // namespace
