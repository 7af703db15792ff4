// Re-expressing a part's content in another time domain: what is recorded,
// that running the record keeps every event where it was in global time and
// undoing it restores every stored value, unique starts, shared copies.

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ModelTesting;

namespace
{

// A root with a tempo map (120 bpm to 2 s, 60 after) whose seconds node holds
// the containers the tests add.
struct DomainTree
{
    // The root gets its tempo and signature tracks before a test adds anything, so every
    // conversion between seconds and musical time in this tree goes through the one tempo map.
    DomainTree()
    {
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
    }
    // Gives back the reference each node was created with. The body runs before the members are
    // destroyed, so the tree still exists while the nodes are released.
    ~DomainTree()
    {
        for (MDataNode* node : nodes)
            node->releaseRef();
    }
    // A copy would hold the same node pointers and release each of them a second time.
    DomainTree(const DomainTree&) = delete;
    DomainTree& operator=(const DomainTree&) = delete;

    // The returned pointer is borrowed: the fixture keeps the creation reference in nodes and
    // releases it at the end, so callers must not release it.
    MListNode* newNode(const TTimeDomain& domain)
    {
        auto* node = new MListNode(u"content");
        node->setRoot(tree.root);
        node->setDomain(domain);
        nodes.push_back(node);
        return node;
    }
    // Start and length are stored as passed, so they count in the domain of the node given as
    // into, not in that of the content.
    ContainerEvent* addContainer(MDataNode* into, double start, double length, MDataNode* content)
    {
        auto* event = new ContainerEvent(start, length, content);
        Tree::insert(into, event);
        return event;
    }
    TimedEvent* addEvent(MDataNode* into, double start, double length, double offset)
    {
        auto* event = new TimedEvent(start, length);
        event->offset = offset;
        Tree::insert(into, event);
        return event;
    }
    // A thousand samples to the second keeps the expected numbers easy to follow: 4000 samples are
    // 4 s, and 1e5 s are 1e8 samples.
    TTimeDomain samples() const { return TTimeDomain(TTimeDomain::kSamples, 1000.0); }

    // Declared before the tree, so it is destroyed after it; the root refers to tracks that come
    // from this map.
    TempoMap tempo;
    Tree tree;
    std::vector<MDataNode*> nodes;
};

// Where an event lies in global seconds, seen through the contexts down to it.
struct DomainPlace
{
    double start;
    double end;
    double contentStart;
};

// The context must be the one for the node that directly holds the event. An event in nested
// content needs the nested context, or its start would be read against the wrong origin.
DomainPlace domainPlaceOf(MContext& context, MEvent* event)
{
    return {context.getEventStart(event), context.getEventEnd(event), context.getEventContentStart(event)};
}

// The raw numbers stored in an event, in whatever domain its node counts. They change with a
// conversion even though the place in global time does not.
struct DomainValues
{
    double start;
    double length;
    double offset;
};

DomainValues domainValuesOf(MEvent* event)
{
    return {event->getStart(), event->getLength(), event->getOffset()};
}

// The starts the macro records for events of the node, in order.
std::vector<double> domainRecordedStarts(MMacroCommand& macro, MDataNode* node)
{
    std::vector<double> starts;
    // The order of the result is the order of the commands in the macro, so comparing it with
    // rising starts also checks the order of recording.
    for (int32 i = 0; i < macro.countCommands(); ++i)
    {
        MCommand* command = macro.commandAt(i);
        // The class check has to come before the static_cast, since the macro mixes size commands
        // with domain commands.
        if (!command->isA("MSizeCommand")) continue;
        auto* size = static_cast<MSizeCommand*>(command);
        // A size command may carry just a length or an offset; without the start flag its start is
        // not a recorded change and is left out.
        if (size->getNode() == node && (size->getFlags() & MSizeCommand::kSizeStart))
            starts.push_back(size->getStart());
    }
    return starts;
}

// Counts the domain changes recorded for one node, which tells a node converted once from one that
// was reached twice or missed.
int domainCommandsFor(MMacroCommand& macro, MDataNode* node)
{
    int found = 0;
    for (int32 i = 0; i < macro.countCommands(); ++i)
    {
        MCommand* command = macro.commandAt(i);
        if (command->isA("MNodeDomainCommand") &&
            static_cast<MNodeDomainCommand*>(command)->getNode() == node)
            ++found;
    }
    return found;
}

} // namespace

TEST(MEventChangeDomain, ToTheDomainTheNodeAlreadyCountsInRecordsNothing)
{
    DomainTree t;
    TempoMap otherTempo;
    struct Case
    {
        const char* label;
        TTimeDomain node;
        TTimeDomain target;
    };
    const Case cases[] = {
        {"seconds", TTimeDomain(), TTimeDomain()},
        {"samples of one rate", t.samples(), t.samples()},
        // Musical time of other tracks still counts in the same ticks.
        {"musical", t.tempo.musical(), otherTempo.musical()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MListNode* content = t.newNode(c.node);
        ContainerEvent* part = t.addContainer(t.tree.top, 1.0, 2.0, content);
        // The offset here and the event below give a conversion something to record, so an empty
        // macro means that no conversion took place, not that there was nothing to convert.
        part->setOffset(0.5);
        t.addEvent(content, 1.0, 1.0, 0.0);
        MContext context(t.tree.root);
        MMacroCommand macro;
        CmLinkedList visited;
        EXPECT_TRUE(part->changeDomain(&context, &macro, c.target, visited));
        EXPECT_TRUE(macro.isEmpty());
        EXPECT_EQ(visited.count(), 0);
    }
    // Nor does an event without content.
    TimedEvent* plain = t.addEvent(t.tree.top, 1.0, 1.0, 0.0);
    MContext context(t.tree.root);
    MMacroCommand macro;
    CmLinkedList visited;
    EXPECT_TRUE(plain->changeDomain(&context, &macro, t.samples(), visited));
    EXPECT_TRUE(macro.isEmpty());
    // The same event succeeded just above, so a missing context or macro is refused even where
    // nothing would be recorded.
    EXPECT_FALSE(plain->changeDomain(nullptr, &macro, t.samples(), visited));
    EXPECT_FALSE(plain->changeDomain(&context, nullptr, t.samples(), visited));
}

TEST(MEventChangeDomain, RunningTheRecordKeepsEveryEventInPlaceAndUndoRestoresEveryValue)
{
    struct Case
    {
        const char* label;
        // 0 seconds, 1 musical, 2 samples.
        int from;
        int to;
    };
    const Case cases[] = {
        {"musical to seconds", 1, 0},
        {"seconds to musical", 0, 1},
        {"musical to samples", 1, 2},
        {"samples to seconds", 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new tree for each case, since the record is run and undone on it and the domains come
        // from its own tempo map.
        DomainTree t;
        auto domainOf = [&t](int kind) {
            return kind == 1 ? t.tempo.musical() : kind == 2 ? t.samples() : TTimeDomain();
        };
        const TTimeDomain from = domainOf(c.from);
        const TTimeDomain to = domainOf(c.to);

        // A part from 1 s to 4 s whose content begins 0.5 s before it, holding
        // a timed event, a point event and a nested part with an event.
        MListNode* content = t.newNode(from);
        MListNode* nestedContent = t.newNode(from);
        // Zeros are placeholders. The context calls below set the real places in global seconds,
        // so every case has the same layout whatever domain the content counts in.
        ContainerEvent* part = t.addContainer(t.tree.top, 0.0, 0.0, content);
        MContext root(t.tree.root);
        root.moveEventTo(part, 1.0, false);
        root.setEventLength(part, 3.0);
        root.setEventOffset(part, 0.5);
        // The part needs its place before its children get theirs: its content begins at 1 - 0.5 =
        // 0.5 s, so an event moved to 1.5 s lies 1 s into the content.
        MContext inside(root, part);
        TimedEvent* timed = t.addEvent(content, 0.0, 0.0, 0.0);
        inside.moveEventTo(timed, 1.5, false);
        // The event runs from 1.5 s to 2.5 s, across the tempo change at 2 s: half a second at 120
        // bpm is 1 beat and half a second at 60 is 0.5, so 1.5 beats in all. Scaling the length by
        // a single tempo would miss the end. The start is set first because the beats in a length
        // depend on where it begins.
        inside.setEventLength(timed, 1.0);
        inside.setEventOffset(timed, 0.25);
        PointEvent* point = new PointEvent(0.0);
        Tree::insert(content, point);
        inside.moveEventTo(point, 2.5, false);
        ContainerEvent* nested = t.addContainer(content, 0.0, 0.0, nestedContent);
        inside.moveEventTo(nested, 2.0, false);
        inside.setEventLength(nested, 2.0);
        // Built on the inside context, so the deep event is placed through two levels of content.
        MContext insideNested(inside, nested);
        TimedEvent* deep = t.addEvent(nestedContent, 0.0, 0.0, 0.0);
        insideNested.moveEventTo(deep, 2.75, false);
        insideNested.setEventLength(deep, 0.5);

        // Same order as the list in places(), so index i means the same event in both loops below.
        const std::vector<MEvent*> events = {part, timed, point, nested, deep};
        // Builds fresh contexts on each call, so a reading after the conversion takes nothing from
        // contexts made before it.
        auto places = [&]()
        {
            MContext r(t.tree.root);
            MContext i(r, part);
            MContext n(i, nested);
            return std::vector<DomainPlace>{domainPlaceOf(r, part), domainPlaceOf(i, timed),
                                            domainPlaceOf(i, point), domainPlaceOf(i, nested),
                                            domainPlaceOf(n, deep)};
        };
        const std::vector<DomainPlace> before = places();
        std::vector<DomainValues> values;
        for (MEvent* event : events)
            values.push_back(domainValuesOf(event));

        MMacroCommand macro;
        CmLinkedList visited;
        ASSERT_TRUE(part->changeDomain(&root, &macro, to, visited));
        // Recording changes nothing yet.
        EXPECT_TRUE(content->getDomain() == from);
        // The nested node must have its own command as well; if it kept the old domain, the deep
        // event would not be converted along with its parents.
        EXPECT_EQ(domainCommandsFor(macro, content), 1);
        EXPECT_EQ(domainCommandsFor(macro, nestedContent), 1);

        MCommand::perform(&macro);
        EXPECT_TRUE(content->getDomain() == to);
        EXPECT_TRUE(nestedContent->getDomain() == to);
        const std::vector<DomainPlace> after = places();
        for (size_t i = 0; i < events.size(); ++i)
        {
            SCOPED_TRACE(i);
            // A small tolerance is needed because the converted values are rounded on their way
            // through the tempo map.
            EXPECT_NEAR(after[i].start, before[i].start, 1e-9);
            EXPECT_NEAR(after[i].end, before[i].end, 1e-9);
            EXPECT_NEAR(after[i].contentStart, before[i].contentStart, 1e-9);
        }

        MCommand::performUndo(&macro);
        EXPECT_TRUE(content->getDomain() == from);
        EXPECT_TRUE(nestedContent->getDomain() == from);
        for (size_t i = 0; i < events.size(); ++i)
        {
            SCOPED_TRACE(i);
            const DomainValues now = domainValuesOf(events[i]);
            // Exact equality is meant: undo has to put back the stored numbers, as converting back
            // could leave a rounding difference.
            EXPECT_EQ(now.start, values[i].start);
            EXPECT_EQ(now.length, values[i].length);
            EXPECT_EQ(now.offset, values[i].offset);
        }
    }
}

TEST(MEventChangeDomain, UniqueStartsAreRaisedAboveTheOneBefore)
{
    DomainTree t;
    MListNode* content = t.newNode(t.samples());
    content->setNodeFlags(MDataNode::kNodeUniqueStarts);
    ContainerEvent* part = t.addContainer(t.tree.top, 0.0, 10000.0, content);
    for (int i = 0; i < 3; ++i)
        t.addEvent(content, 4000.0, 0.0, 0.0);
    MContext root(t.tree.root);
    MMacroCommand macro;
    CmLinkedList visited;
    ASSERT_TRUE(part->changeDomain(&root, &macro, TTimeDomain(), visited));
    const std::vector<double> starts = domainRecordedStarts(macro, content);
    ASSERT_EQ(starts.size(), 3u);
    // 4000 samples at 1000 per second give exactly 4, and the first of the equal starts is not
    // raised.
    EXPECT_EQ(starts[0], 4.0);
    // The second start is raised by 1e-7 and the third by a further 1e-8, so each step is a tenth
    // of the one before.
    EXPECT_DOUBLE_EQ(starts[1], 4.0000001);
    EXPECT_DOUBLE_EQ(starts[2], 4.00000011);

    // Without the flag equal starts stay equal.
    content->clearNodeFlags(MDataNode::kNodeUniqueStarts);
    // The first macro was not run, so the content still counts in samples and this second
    // recording begins from the same values.
    MMacroCommand plain;
    CmLinkedList visitedAgain;
    ASSERT_TRUE(part->changeDomain(&root, &plain, TTimeDomain(), visitedAgain));
    EXPECT_EQ(domainRecordedStarts(plain, content), (std::vector<double>{4.0, 4.0, 4.0}));
}

// Adding a step smaller than half the spacing of doubles leaves the number unchanged, so shrinking
// steps alone would repeat a start or search without end. Near 4 the spacing is about 8.9e-16 and
// the eleventh start would get a step of 1e-16; near 1e8 it is about 1.5e-8 and the fourth would
// get 1e-9. The counts of 16 and 8 go past both points.
TEST(MEventChangeDomain, ManyEqualUniqueStartsEndAndStillRise)
{
    struct Case
    {
        const char* label;
        bool toSamples;
        double start;
        double expected;
        int count;
    };
    // Where the decimal steps fall below the spacing of doubles: near 4 s at
    // the eleventh equal start, near 1e8 samples at the fourth.
    const Case cases[] = {
        {"near 4 seconds", false, 4000.0, 4.0, 16},
        {"near 1e8 samples", true, 1e5, 1e8, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DomainTree t;
        // The content begins in the domain opposite to the target: 1e5 s become 1e8 samples, and
        // 4000 samples become 4 s.
        MListNode* content = t.newNode(c.toSamples ? TTimeDomain() : t.samples());
        content->setNodeFlags(MDataNode::kNodeUniqueStarts);
        ContainerEvent* part = t.addContainer(t.tree.top, 0.0, 0.0, content);
        for (int i = 0; i < c.count; ++i)
            t.addEvent(content, c.start, 0.0, 0.0);
        MContext root(t.tree.root);
        MMacroCommand macro;
        CmLinkedList visited;
        ASSERT_TRUE(part->changeDomain(&root, &macro, c.toSamples ? t.samples() : TTimeDomain(), visited));
        const std::vector<double> starts = domainRecordedStarts(macro, content);
        ASSERT_EQ(starts.size(), static_cast<size_t>(c.count));
        EXPECT_DOUBLE_EQ(starts[0], c.expected);
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GT(starts[i], starts[i - 1]) << "start " << i;
        // They stay close together.
        EXPECT_LT(starts.back() - starts.front(), 2e-7 * c.expected);
    }
}

// Converting shared content changes it for every container that uses it. Within one track all the
// copies are converted together, but a copy in a second track would be changed from outside, so
// that request is refused.
TEST(MEventChangeDomain, SharedContentIsConvertedOnceAndOnlyWithinOneNode)
{
    struct Case
    {
        const char* label;
        bool sameTrack;
        bool answer;
    };
    const Case cases[] = {
        {"copies in one track", true, true},
        {"copies in two tracks", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DomainTree t;
        MListNode* firstTrack = t.newNode(t.tempo.musical());
        MListNode* secondTrack = t.newNode(t.tempo.musical());
        MListNode* shared = t.newNode(t.tempo.musical());
        ContainerEvent* track = t.addContainer(t.tree.top, 0.0, 0.0, firstTrack);
        track->part = false;
        ContainerEvent* otherTrack = t.addContainer(t.tree.top, 0.0, 0.0, secondTrack);
        otherTrack->part = false;
        t.addEvent(shared, 480.0, 480.0, 0.0);
        ContainerEvent* copy = t.addContainer(firstTrack, 0.0, 1920.0, shared);
        // The single difference between the cases is the node that holds the second copy; the
        // start, length and content stay the same.
        ContainerEvent* other =
            t.addContainer(c.sameTrack ? firstTrack : secondTrack, 1920.0, 1920.0, shared);

        MContext root(t.tree.root);
        MMacroCommand macro;
        CmLinkedList visited;
        // The change starts at the first track, so its own content is converted as well as the
        // shared content reached through the copies.
        EXPECT_EQ(track->changeDomain(&root, &macro, TTimeDomain(), visited), c.answer);
        // After a refusal the macro is not looked at, so this test sets no rule for what it may
        // hold then.
        if (!c.answer) continue;
        // Both copies lead to the same node, so following each without noting what was done would
        // record its conversion twice.
        EXPECT_EQ(domainCommandsFor(macro, shared), 1);
        // Each copy's length follows the content into seconds.
        int lengths = 0;
        for (int32 i = 0; i < macro.countCommands(); ++i)
        {
            MCommand* command = macro.commandAt(i);
            if (!command->isA("MSizeCommand")) continue;
            auto* size = static_cast<MSizeCommand*>(command);
            // Matched by event, not by content: a copy's length is stored in the copy itself and
            // counts in the track's domain, so sharing the content does not spare either copy its
            // own command.
            if ((size->getEvent() == copy || size->getEvent() == other) &&
                (size->getFlags() & MSizeCommand::kSizeLength))
                ++lengths;
        }
        EXPECT_EQ(lengths, 2);
    }
}
