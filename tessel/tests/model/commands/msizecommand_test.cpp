// Sizing events by command: what each gesture keeps in place in every
// combination of context and event domain, the exact inverse on undo, the
// extra value handed on undo only, commands that change nothing, uniting,
// and refusals without write access.

#include "commands/commandtesting.h"

#include "base/object/fclass.h"
#include "model/access/maccessor.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// Global times are compared to this in seconds, while checks in the event's own domain allow a
// thousand times more: 1e-6 s is 1e-3 samples at 1000 per second and 0.00096 ticks at 120 bpm, so
// 1e-3 is about the same width there.
constexpr double kSizeTolerance = 1e-6;

// A part at 0 whose node counts in the context domain, in a root with a tempo
// map (120 bpm to 2 s, 60 after), and one event from 1 s to 3 s with 0.25 s
// of content before its start, its own times in the event domain.
struct SizeTree
{
    // Domain kinds: 0 seconds, 1 musical, 2 samples at 1000 per second.
    SizeTree(int contextKind, int eventKind)
    {
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
        part = new ContainerEvent(0.0, 100.0, partNode);
        part->part = true;
        Tree::insert(tree.top, part);
        partNode->setRoot(tree.root);
        partNode->setDomain(domainOf(contextKind));
        eventNode->setDomain(domainOf(eventKind));
        // The event goes in with zero times because its real ones are given in seconds and need
        // the context to turn them into stored units.
        event = new ContainerEvent(0.0, 0.0, eventNode);
        Tree::insert(partNode, event);
        rootContext = std::make_unique<MContext>(tree.root);
        context = std::make_unique<MContext>(*rootContext, part);
        // The start comes first because a musical length depends on where it lies: 2 s from 1 s
        // cross the tempo change and make 960 + 480 = 1440 ticks, while 2 s from 0 would make
        // 1920. The offset comes after it for the same reason, as the 0.25 s before 1 s count 240
        // ticks.
        context->moveEventTo(event, 1.0, false);
        context->setEventLength(event, 2.0);
        context->setEventOffset(event, 0.25);
    }
    ~SizeTree()
    {
        // The inner context goes before the root context it was built on, and both go before the
        // fixture gives up its nodes.
        context.reset();
        rootContext.reset();
        partNode->releaseRef();
        eventNode->releaseRef();
    }
    SizeTree(const SizeTree&) = delete;
    SizeTree& operator=(const SizeTree&) = delete;

    TTimeDomain domainOf(int kind) const
    {
        if (kind == 1) return tempo.musical();
        if (kind == 2) return TTimeDomain(TTimeDomain::kSamples, 1000.0);
        return TTimeDomain();
    }
    // A global time counted in the event's own domain.
    double inEventDomain(double seconds) const
    {
        // The time is converted as a position from zero, not as a length: 3 s give 3000 samples,
        // or 1920 + 480 = 2400 ticks with the tempo change at 2 s.
        return TTimeDomain::convert(TTimeDomain::secondsDomain, eventNode->getDomain(), seconds);
    }
    double startInEventDomain() const { return inEventDomain(context->getEventStart(event)); }
    double endInEventDomain() const { return inEventDomain(context->getEventEnd(event)); }

    // Declared before the tree so that it is destroyed after it: the root uses the tempo and
    // signature tracks this map hands out.
    TempoMap tempo;
    CommandTree tree;
    MListNode* partNode = new MListNode(u"part");
    MListNode* eventNode = new MListNode(u"content");
    ContainerEvent* part = nullptr;
    ContainerEvent* event = nullptr;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
};

struct SizeDomains
{
    // The label names the event's kind first and the context's second, the other way round from
    // the two numbers: "musical in seconds" is context 0, event 1.
    const char* label;
    int context;
    int event;
};

const SizeDomains kSizeDomainCases[] = {
    {"seconds in seconds", 0, 0}, {"musical in seconds", 0, 1}, {"samples in seconds", 0, 2},
    {"seconds in musical", 1, 0}, {"musical in musical", 1, 1}, {"samples in musical", 1, 2},
    {"samples in samples", 2, 2}, {"musical in samples", 2, 1},
};

double sizeLocal(SizeTree& t, double seconds)
{
    // The gesture commands take the new edge in the context's local units. With the part at 0, 1.5
    // s becomes 1.5 in seconds, 1500 in samples and 1440 in musical ticks.
    return t.context->toLocalTime(seconds);
}

} // namespace

TEST(SizeGestures, KeepInPlaceWhatTheGestureKeepsInEveryDomain)
{
    for (const SizeDomains& d : kSizeDomainCases)
    {
        SCOPED_TRACE(d.label);
        auto makeTree = [&d]() { return std::make_unique<SizeTree>(d.context, d.event); };

        {
            SCOPED_TRACE("size start to 1.5 s: the end and the content stay");
            auto t = makeTree();
            // Read before the command runs, as it rewrites the length and offset these are made
            // of. With musical content the end is 2400 ticks and the content starts at 960 - 240 =
            // 720.
            const double end = t->endInEventDomain();
            const double contentStart = t->startInEventDomain() - t->event->getOffset();
            MSizeStartCommand command(t->event, t->context.get(), sizeLocal(*t, 1.5));
            MCommand::perform(&command);
            EXPECT_NEAR(t->context->getEventStart(t->event), 1.5, kSizeTolerance);
            // For that musical event the new start is 1440 ticks, so the length has to become 960
            // and the offset 720 to leave both edges where they were.
            EXPECT_NEAR(t->endInEventDomain(), end, kSizeTolerance * 1000);
            EXPECT_NEAR(t->startInEventDomain() - t->event->getOffset(), contentStart, kSizeTolerance * 1000);
        }
        {
            SCOPED_TRACE("move start to 1.5 s: the end stays, the offset too");
            auto t = makeTree();
            const double end = t->endInEventDomain();
            const double offset = t->event->getOffset();
            MMoveStartCommand command(t->event, t->context.get(), sizeLocal(*t, 1.5));
            MCommand::perform(&command);
            EXPECT_NEAR(t->context->getEventStart(t->event), 1.5, kSizeTolerance);
            EXPECT_NEAR(t->endInEventDomain(), end, kSizeTolerance * 1000);
            // Compared exactly, because this command does not carry the offset bit and so never
            // writes the value. The content therefore travels with the start, from 0.75 s to 1.25
            // s.
            EXPECT_EQ(t->event->getOffset(), offset);
        }
        {
            SCOPED_TRACE("size end to 2.5 s: the start and the offset stay");
            auto t = makeTree();
            const double start = t->event->getStart();
            const double offset = t->event->getOffset();
            // With a null start the new length is measured from the event's own start.
            MSizeEndCommand command(t->event, t->context.get(), sizeLocal(*t, 2.5), nullptr);
            MCommand::perform(&command);
            EXPECT_EQ(t->event->getStart(), start);
            EXPECT_NEAR(t->context->getEventEnd(t->event), 2.5, kSizeTolerance);
            EXPECT_EQ(t->event->getOffset(), offset);
        }
        {
            SCOPED_TRACE("move end to 2.5 s: the content at the end stays");
            auto t = makeTree();
            const double start = t->event->getStart();
            // Length plus offset is the content position under the event's end. In ticks it is
            // 1440 + 240 = 1680 before; moving the end to 2160 gives 1200 + 480, the same sum.
            const double lengthAndOffset = t->event->getLength() + t->event->getOffset();
            MMoveEndCommand command(t->event, t->context.get(), sizeLocal(*t, 2.5));
            MCommand::perform(&command);
            EXPECT_EQ(t->event->getStart(), start);
            EXPECT_NEAR(t->context->getEventEnd(t->event), 2.5, kSizeTolerance);
            EXPECT_NEAR(t->event->getLength() + t->event->getOffset(), lengthAndOffset,
                        kSizeTolerance * 1000);
        }
    }
}

TEST(SizeGestures, InTheEventsOwnDomainMoveByTheGesture)
{
    struct Case
    {
        const char* label;
        // A factory rather than a finished command, because every case builds its own tree and the
        // command needs that tree's event and context.
        std::function<MSizeCommand*(MEvent*, MContext*)> make;
        double start;
        double length;
        double offset;
    };
    // The event: start 10, length 6, offset 1, in a seconds part.
    const Case cases[] = {
        {"size start 2 later", [](MEvent* e, MContext* c) { return new MSizeStartCommand(e, c, 12.0); }, 12.0,
         4.0, 3.0},
        {"move start 2 later", [](MEvent* e, MContext* c) { return new MMoveStartCommand(e, c, 12.0); }, 12.0,
         4.0, 1.0},
        {"size start 1 earlier", [](MEvent* e, MContext* c) { return new MSizeStartCommand(e, c, 9.0); }, 9.0,
         7.0, 0.0},
        {"size end 1 earlier",
         [](MEvent* e, MContext* c) { return new MSizeEndCommand(e, c, 15.0, nullptr); }, 10.0, 5.0, 1.0},
        {"move end 1 earlier", [](MEvent* e, MContext* c) { return new MMoveEndCommand(e, c, 15.0); }, 10.0,
         5.0, 2.0},
        {"move end 2 later", [](MEvent* e, MContext* c) { return new MMoveEndCommand(e, c, 18.0); }, 10.0,
         8.0, -1.0},
    };
    // The offset may go below zero: moving the end from 16 to 18 gives length 8 and offset 1 - 2 =
    // -1, and the test expects that value unclamped.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CommandTree tree;
        auto* node = new MListNode(u"part");
        auto* part = new ContainerEvent(0.0, 100.0, node);
        Tree::insert(tree.top, part);
        node->setRoot(tree.root);
        auto* event = new TimedEvent(10.0, 6.0);
        event->offset = 1.0;
        Tree::insert(node, event);
        MContext rootContext(tree.root);
        MContext context(rootContext, part);

        MSizeCommand* command = c.make(event, &context);
        MCommand::perform(command);
        EXPECT_TRUE(command->isUndoable());
        EXPECT_DOUBLE_EQ(event->start, c.start);
        EXPECT_DOUBLE_EQ(event->length, c.length);
        EXPECT_DOUBLE_EQ(event->offset, c.offset);

        MCommand::performUndo(command);
        // Undo is checked with exact equality, since it has to put the old values back rather than
        // compute them from the new ones.
        EXPECT_EQ(event->start, 10.0);
        EXPECT_EQ(event->length, 6.0);
        EXPECT_EQ(event->offset, 1.0);
        MCommand::perform(command);
        EXPECT_DOUBLE_EQ(event->start, c.start);
        EXPECT_DOUBLE_EQ(event->length, c.length);
        EXPECT_DOUBLE_EQ(event->offset, c.offset);
        command->releaseRef();
        node->releaseRef();
    }
}

TEST(SizeGestures, AGivenStartIsWhereTheEndIsMeasuredFrom)
{
    CommandTree tree;
    auto* node = new MListNode(u"part");
    auto* part = new ContainerEvent(0.0, 100.0, node);
    Tree::insert(tree.top, part);
    node->setRoot(tree.root);
    auto* event = new TimedEvent(10.0, 6.0);
    Tree::insert(node, event);
    MContext rootContext(tree.root);
    MContext context(rootContext, part);
    const double from = 12.0;
    // Measured from 12 the length is 15 - 12 = 3; the event's own start of 10 would have given 5.
    // The length is worked out in the constructor, so it can be read before the command runs.
    MSizeEndCommand command(event, &context, 15.0, &from);
    EXPECT_DOUBLE_EQ(command.getLength(), 3.0);
    MCommand::perform(&command);
    // Only the length is applied.
    EXPECT_EQ(event->start, 10.0);
    EXPECT_DOUBLE_EQ(event->length, 3.0);
    node->releaseRef();
}

TEST(MSizeCommand, ReSortsOnlyWhenItMovesTheStart)
{
    CommandTree tree;
    auto* node = new MListNode(u"part");
    node->setRoot(tree.root);
    auto* first = new TimedEvent(1.0, 1.0);
    auto* second = new TimedEvent(2.0, 1.0);
    Tree::insert(node, first);
    Tree::insert(node, second);
    // The baseline for the move below: taking the event to another place in the node's order must
    // neither lose a reference nor leave one behind.
    const int32 count = first->getRefCount();

    // From 1 to 3 the event passes its neighbour at 2, so the node has to change its order to stay
    // sorted by start.
    MSizeCommand move(first, node, 3.0, 1.0, 0.0, false);
    MCommand::perform(&move);
    EXPECT_EQ(startsOf(node), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(first->getRefCount(), count);
    EXPECT_EQ(first->getParentNode(), node);
    MCommand::performUndo(&move);
    EXPECT_EQ(startsOf(node), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(first->getRefCount(), count);

    MLengthCommand length(first, node, 5.0);
    MCommand::perform(&length);
    EXPECT_EQ(first->length, 5.0);
    EXPECT_EQ(startsOf(node), (std::vector<double>{1.0, 2.0}));
    node->releaseRef();
}

TEST(MSizeCommand, OnlyTheMarkedValuesAreAppliedAndAllAreGivenBack)
{
    struct Case
    {
        const char* label;
        std::function<MSizeCommand*(MEvent*, MDataNode*)> make;
        double start;
        double length;
        double offset;
    };
    const Case cases[] = {
        {"all three", [](MEvent* e, MDataNode* n) { return new MSizeCommand(e, n, 4.0, 5.0, 6.0, false); },
         4.0, 5.0, 6.0},
        {"length", [](MEvent* e, MDataNode* n) { return new MLengthCommand(e, n, 5.0); }, 1.0, 5.0, 0.5},
        {"offset", [](MEvent* e, MDataNode* n) { return new MOffsetCommand(e, n, 6.0); }, 1.0, 2.0, 6.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CommandTree tree;
        auto* node = new MListNode(u"part");
        node->setRoot(tree.root);
        auto* event = new TimedEvent(1.0, 2.0);
        event->offset = 0.5;
        Tree::insert(node, event);
        MSizeCommand* command = c.make(event, node);
        MCommand::perform(command);
        EXPECT_TRUE(command->isUndoable());
        EXPECT_EQ(event->start, c.start);
        EXPECT_EQ(event->length, c.length);
        EXPECT_EQ(event->offset, c.offset);
        MCommand::performUndo(command);
        EXPECT_EQ(event->start, 1.0);
        EXPECT_EQ(event->length, 2.0);
        EXPECT_EQ(event->offset, 0.5);
        command->releaseRef();
        node->releaseRef();
    }
}

TEST(MSizeCommand, ACommandThatChangesNothingOrCannotWriteIsNotRecorded)
{
    CommandTree tree;
    auto* node = new MListNode(u"part");
    node->setRoot(tree.root);
    // A plain data node in the place of the list node: a command made with it gets no write access
    // and has to refuse.
    auto* bare = new MDataNode(u"bare");
    bare->setRoot(tree.root);
    auto* event = new TimedEvent(1.0, 2.0);
    event->offset = 0.5;
    Tree::insert(node, event);

    struct Case
    {
        const char* label;
        MSizeCommand* command;
    };
    const Case cases[] = {
        {"length equal to the length", new MLengthCommand(event, node, 2.0)},
        {"offset equal to the offset", new MOffsetCommand(event, node, 0.5)},
        // A different start is not applied by a length command.
        {"all three equal", new MSizeCommand(event, node, 1.0, 2.0, 0.5, false)},
        {"no write access", new MSizeCommand(event, bare, 3.0, 4.0, 5.0, false)},
        {"no event", new MSizeCommand(nullptr, node, 3.0, 4.0, 5.0, false)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(MCommand::execute(c.command, nullptr, tree.root));
        EXPECT_EQ(tree.root->history->countUndo(), 0);
        // In the last two cases the targets 3, 4 and 5 differ from the stored values, so unchanged
        // values prove a refusal and not a coincidence.
        EXPECT_EQ(event->start, 1.0);
        EXPECT_EQ(event->length, 2.0);
        EXPECT_EQ(event->offset, 0.5);
        c.command->releaseRef();
    }
    bare->releaseRef();
    node->releaseRef();
}

TEST(MSizeCommand, UnitesOnlyWithTheSameEventNodeAndValues)
{
    CommandTree tree;
    auto* node = new MListNode(u"part");
    node->setRoot(tree.root);
    auto* event = new TimedEvent(1.0, 2.0);
    auto* another = new TimedEvent(1.0, 2.0);
    Tree::insert(node, event);
    Tree::insert(node, another);

    // uniteWith goes by event, node and value bits, not by the values: 3 and 4 unite, while
    // another event, another node or an offset keeps the commands apart.
    MLengthCommand length(event, node, 3.0);
    MLengthCommand longer(event, node, 4.0);
    MLengthCommand otherEvent(another, node, 4.0);
    MLengthCommand otherNode(event, tree.top, 4.0);
    MOffsetCommand offset(event, node, 1.0);
    MSizeCommand lengthOnly(event, node, 0.0, 0.0, 0.0, false);
    MSizeCommand all(event, node, 0.0, 0.0, 0.0, false);
    MSizeCommand allToo(event, node, 1.0, 1.0, 1.0, false);
    lengthOnly.applyLength(3.0);
    MSizeCommand justLength;
    justLength.applyLength(1.0);

    EXPECT_TRUE(length.uniteWith(&longer));
    EXPECT_FALSE(length.uniteWith(&otherEvent));
    EXPECT_FALSE(length.uniteWith(&otherNode));
    EXPECT_FALSE(length.uniteWith(&offset));
    EXPECT_TRUE(all.uniteWith(&allToo));
    EXPECT_TRUE(all.uniteWith(&lengthOnly)); // applying a value again keeps the bits
    EXPECT_FALSE(all.uniteWith(&length));

    // Through the history: a length then an offset are two steps.
    tree.root->history->setClock([]() -> int64 { return 5000; });
    // The clock stands still at 5000, so time cannot keep the steps apart and the outcome rests on
    // uniteWith: lengths 3 and 5 become one step, the offset opens a second.
    auto* first = new MLengthCommand(event, node, 3.0);
    auto* second = new MLengthCommand(event, node, 5.0);
    auto* third = new MOffsetCommand(event, node, 1.0);
    EXPECT_TRUE(MCommand::execute(first, nullptr, tree.root));
    EXPECT_TRUE(MCommand::execute(second, nullptr, tree.root));
    EXPECT_EQ(tree.root->history->countUndo(), 1);
    EXPECT_TRUE(MCommand::execute(third, nullptr, tree.root));
    EXPECT_EQ(tree.root->history->countUndo(), 2);
    // The first undo takes the offset back to 0, the second goes from length 5 straight to 2; the
    // 3 in between is gone because the united step keeps the oldest values.
    EXPECT_TRUE(tree.root->history->undo());
    EXPECT_TRUE(tree.root->history->undo());
    EXPECT_EQ(event->length, 2.0);
    EXPECT_EQ(event->offset, 0.0);
    first->releaseRef();
    second->releaseRef();
    third->releaseRef();
    node->releaseRef();
}

TEST(MSizeCommand, AdjustHandsTheDistanceToTheExtraValueOnUndoOnly)
{
    struct Case
    {
        const char* label;
        bool adjust;
        double extraAfterUndo;
    };
    const Case cases[] = {
        {"with adjust", true, 3.0},
        {"without adjust", false, -1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CommandTree tree;
        auto* node = new MListNode(u"part");
        node->setRoot(tree.root);
        auto* event = new TimedEvent(1.0, 2.0);
        // A mark that none of the steps computes, so an extra value still at -1 shows that perform
        // and an undo without adjust did not write it.
        event->extra = -1.0;
        Tree::insert(node, event);
        auto* command = new MSizeCommand(event, node, 4.0, 2.0, 0.0, c.adjust);

        ASSERT_TRUE(MCommand::execute(command, nullptr, tree.root));
        EXPECT_EQ(event->start, 4.0);
        EXPECT_EQ(event->extra, -1.0);

        // The start before the undo (4) less the restored start (1).
        ASSERT_TRUE(tree.root->history->undo());
        EXPECT_EQ(event->start, 1.0);
        EXPECT_EQ(event->extra, c.extraAfterUndo);

        // Set to another value between undo and redo, so that redo can be seen to leave it alone
        // in both cases.
        event->extra = 7.0;
        ASSERT_TRUE(tree.root->history->redo());
        EXPECT_EQ(event->start, 4.0);
        EXPECT_EQ(event->extra, 7.0);
        command->releaseRef();
        node->releaseRef();
    }
}

TEST(SizeCommandRecords, AreRegisteredUnderTheirNamesWithTheirValueBits)
{
    struct Case
    {
        const char* name;
        const char* parent;
        // Bits do not follow the parent class: MMoveStartCommand derives from MSizeStartCommand
        // but leaves out the offset, and MMoveEndCommand adds the offset its parent lacks.
        uint16 bits;
    };
    const Case cases[] = {
        {"MSizeCommand", "MCommand", MSizeCommand::kSizeBits},
        {"MLengthCommand", "MSizeCommand", MSizeCommand::kSizeLength},
        {"MOffsetCommand", "MSizeCommand", MSizeCommand::kSizeOffset},
        {"MSizeStartCommand", "MSizeCommand", MSizeCommand::kSizeBits},
        {"MMoveStartCommand", "MSizeStartCommand", MSizeCommand::kSizeStart | MSizeCommand::kSizeLength},
        {"MSizeEndCommand", "MSizeCommand", MSizeCommand::kSizeLength},
        {"MMoveEndCommand", "MSizeEndCommand", MSizeCommand::kSizeLength | MSizeCommand::kSizeOffset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), c.parent);
        // An instance made by the registry has no event and no node, so what can be read from it
        // are the bits its default constructor set.
        CmObject* made = record->createInstance();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), c.name);
        auto* command = static_cast<MSizeCommand*>(made);
        EXPECT_EQ(command->getFlags() & MSizeCommand::kSizeBits, c.bits);
        // Without an event the command has to do nothing, and so stay not undoable, instead of
        // reaching through a null pointer.
        MCommand::perform(command);
        EXPECT_FALSE(command->isUndoable());
        made->releaseRef();
    }
}
