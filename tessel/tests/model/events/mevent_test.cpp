/*
 * Checks the event base class through small concrete events: what its flags permit, what a clone,
 * a duplicate, an attribute list and a binary archive carry over, and how calls pass from an event
 * to its child node. Ownership follows one pattern: an event made with new is released by the test
 * unless an insert has handed it to a node, and a node made with new is released by the test that
 * made it. Two things are shared by the whole program, the controller registration, which is made
 * once, and the child inserter, which is put back after use.
 */
#include "model/events/mevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/marraynode.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ModelTesting;
using namespace Veltraxon;

namespace
{

// Writes the object as the archive's root record, then reads it back.
template <class T>
T* binaryCopy(CmObject* object, const char* className)
{
    FMemoryStream stream;
    {
        // The writing archive lives in its own block, so it is finished and destroyed before the
        // stream is rewound and read.
        FNewArchive archive(&stream, true);
        // A failed write gives null, which callers check before they touch the copy.
        if (!archive.writeObject(object, true)) return nullptr;
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // The cast is unchecked: T has to be the class of the object that was written. The caller owns
    // the result and releases it.
    return static_cast<T*>(archive.readObject(className, true));
}

// A controller made for one test event class only.
class ControlledEvent : public TimedEvent
{
    CM_DECLARE_CLASS(ControlledEvent, TimedEvent)
    ControlledEvent() = default;
    ControlledEvent(const ControlledEvent& other) = default;
};
// The controller below is registered under this same class name; if the two differ, the event
// finds no controller.
CM_IMPLEMENT_CLASS(ControlledEvent, TimedEvent, 1);

// Runs on for the whole program and is not reset, so a test takes its value first and compares
// against that.
int gControllersMade = 0;

CmObject* makeController(FUnknown*, FComponentDescription*)
{
    ++gControllersMade;
    return new CmObject;
}

// The registry has no way back, so the one registration is made once per
// program, under a class name no other test uses.
void registerController()
{
    // The static is initialised on the first call and just read on later ones, so any number of
    // tests may call this. ASSERT leaves only this helper, not the test that called it.
    static const bool registered = FComponentRegistry::instance()->registerComponent(
        MEvent::kControllerCategory, "ControlledEvent", 1, makeController);
    ASSERT_TRUE(registered);
}

} // namespace

TEST(MEvent, FourCharacterIdentifiersPackTheFirstCharacterLowest)
{
    EXPECT_EQ(MEvent::kControllerId, 0x6C727443u);
    // The first character fills the lowest byte and the last the highest, so "Colr" packs to
    // 0x726C6F43.
    EXPECT_EQ(MEvent::makeId("Colr"), static_cast<uint32>('C' | 'o' << 8 | 'l' << 16 | 'r' << 24));
}

TEST(MEvent, CompareLooksAtStartsOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double a, b;
        // Every comparison with NaN is false, so neither side counts as earlier and the result is
        // 0, the same as for equal starts.
        int32 expected;
    } cases[] = {{1.0, 2.0, -1}, {2.0, 1.0, 1}, {1.5, 1.5, 0}, {nan, 1.0, 0}, {1.0, nan, 0}};
    for (const Case& c : cases)
    {
        // Lengths and third arguments differ between the two events in every case, so the 0 for
        // 1.5 against 1.5 shows that they play no part.
        TimedEvent a(c.a, 10.0, 60), b(c.b, 1.0, 20);
        EXPECT_EQ(a.compare(&b), c.expected) << c.a << " vs " << c.b;
    }
}

// The class can be asked about by name and has a record with a version, yet the registry returns
// null when told to create one.
TEST(MEvent, ClassRecordCannotBeCreatedByName)
{
    TimedEvent event;
    EXPECT_TRUE(event.isA("MEvent"));
    EXPECT_TRUE(event.isA("CmIDLink"));
    EXPECT_STREQ(MEvent::classRecord.getName(), "MEvent");
    EXPECT_EQ(MEvent::classRecord.getVersion(), 1);
    EXPECT_EQ(FClassRegistry::instance()->createInstance("MEvent"), nullptr);
}

TEST(MEvent, CopyKeepsOnlyStoredStateAndNoPlaceInTheTree)
{
    registerController();
    MArrayNode node;
    auto* event = new ControlledEvent;
    event->setStart(3.0);
    event->setSelected(true);
    event->setMuted(true);
    event->setRecording(true);
    // Five states are now set. Muted and the user flag survive cloning; selected, recording and
    // in-group do not.
    event->raise(MEvent::kInGroup | MEvent::kUserFlag);
    event->setLane(2);
    CmObject* controller = event->getController();
    ASSERT_NE(controller, nullptr);
    // getController added a reference for the caller. Giving it back leaves the event's own, so
    // the original still has its controller when it is cloned.
    controller->release();
    // The original needs a real parent, otherwise the null parent of the copy would prove nothing.
    ASSERT_TRUE(Tree::insert(&node, event));
    ASSERT_EQ(event->getParentNode(), &node);

    auto* copy = static_cast<MEvent*>(event->clone());
    EXPECT_EQ(copy->getFlags(), MEvent::kMuted | MEvent::kUserFlag);
    EXPECT_EQ(copy->getParentNode(), nullptr);
    EXPECT_EQ(copy->getNext(), nullptr);
    EXPECT_EQ(copy->getPrevious(), nullptr);
    EXPECT_EQ(copy->getStart(), 3.0);
    EXPECT_EQ(copy->getLane(), 2);
    // The controller belongs to the original.
    EXPECT_EQ(copy->peekController(), nullptr);
    // The copy belongs to the test. The original was handed to the node by the insert and is not
    // released here.
    copy->release();
}

TEST(MEvent, DuplicateByLevel)
{
    TimedEvent plain(1.0, 2.0);
    auto* node = new MListNode;
    ContainerEvent container(1.0, 2.0, node);

    MEvent* copy = plain.duplicate(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getStart(), 1.0);
    copy->release();
    // Without a child node, level 2 works like level 0 and the copy has no node either.
    copy = plain.duplicate(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getChildNode(), nullptr);
    copy->release();

    // With a child node, level 1 is refused: null comes back and not a half-made copy.
    EXPECT_EQ(container.duplicate(1), nullptr);
    copy = container.duplicate(0);
    ASSERT_NE(copy, nullptr);
    // Level 0 shares the content: both events point at the same node, so an edit inside it shows
    // in both.
    EXPECT_EQ(copy->getChildNode(), node);
    copy->release();
    // Levels outside the known range give null, above as well as below.
    EXPECT_EQ(plain.duplicate(3), nullptr);
    EXPECT_EQ(plain.duplicate(-1), nullptr);
    // The container is still alive here and keeps its own reference; this drops the one from new.
    node->release();
}

TEST(MEvent, LaneIsASignExtendedIntegerAttribute)
{
    TimedEvent event;
    EXPECT_EQ(event.getLane(), 0);
    // A lane of 0 is the answer for a missing attribute, and reading it does not create any
    // storage.
    EXPECT_EQ(event.getArray(), nullptr);
    event.setLane(-3);
    ASSERT_NE(event.find(MEvent::kLaneId), nullptr);
    EXPECT_EQ(event.find(MEvent::kLaneId)->getKind(), FAttributeValue::kInteger);
    // A negative lane must come back as -3, not as the large number its bits would make when read
    // unsigned.
    EXPECT_EQ(event.find(MEvent::kLaneId)->getInt(), -3);
    EXPECT_EQ(event.getLane(), -3);
}

TEST(MEvent, ControllerIsMadeOnceAndEachCallAddsAReference)
{
    registerController();
    const int made = gControllersMade;
    auto* event = new ControlledEvent;
    CmObject* first = event->getController();
    ASSERT_NE(first, nullptr);
    const int32 count = first->getRefCount();
    CmObject* second = event->getController();
    EXPECT_EQ(second, first);
    // The second call makes no new object but adds one reference, so each successful getController
    // needs its own release.
    EXPECT_EQ(first->getRefCount(), count + 1);
    EXPECT_EQ(gControllersMade, made + 1);
    EXPECT_EQ(event->peekController(), first);
    // Kept out of files and copies.
    EXPECT_EQ(event->find(MEvent::kControllerId)->getFlags() & FAttributeValue::kEntryMask,
              FAttributeValue::kEntryMask);
    // These two releases match the two calls above; the event's own reference goes with the event.
    second->release();
    first->release();
    event->release();

    // No controller for a class nobody registered; nothing is kept.
    TimedEvent plain;
    // Null here is a normal answer that callers have to expect, and the failed attempt leaves no
    // entry on the event.
    EXPECT_EQ(plain.getController(), nullptr);
    EXPECT_EQ(plain.peekController(), nullptr);
}

TEST(MEvent, FlagQueries)
{
    struct Case
    {
        uint32 flags;
        // isLocked is true for any of the three locks, but their effects differ: a size lock stops
        // sizing only, while the full lock stops removing and state changes and leaves isSizable
        // true. Recording blocks removing and sizing, yet the state stays mutable.
        bool locked, removable, sizable, mutableState;
    } cases[] = {
        {0, false, true, true, true},
        {MEvent::kPositionLocked, true, true, true, true},
        {MEvent::kSizeLocked, true, true, false, true},
        {MEvent::kLocked, true, false, true, false},
        {MEvent::kNotRemovable, false, false, true, true},
        {MEvent::kNotSizable, false, true, false, true},
        {MEvent::kNotMutable, false, true, true, false},
        {MEvent::kRecording, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        // A fresh event for each case, because raise adds flags and would otherwise pile them up.
        TimedEvent event;
        event.raise(c.flags);
        EXPECT_EQ(event.isLocked(), c.locked) << c.flags;
        EXPECT_EQ(event.isRemovable(), c.removable) << c.flags;
        EXPECT_EQ(event.isSizable(), c.sizable) << c.flags;
        EXPECT_EQ(event.isMutable(), c.mutableState) << c.flags;
    }

    TimedEvent event;
    event.setMuted(true);
    // The saved state is apart from the current one: unmuting afterwards does not touch it, so
    // restoring mutes the event again.
    event.saveMuteState();
    event.setMuted(false);
    EXPECT_TRUE(event.isAudible());
    event.restoreMuteState();
    EXPECT_TRUE(event.isMuted());
    EXPECT_FALSE(event.isAudible());
    event.setRemovable(false);
    EXPECT_FALSE(event.isRemovable());
    event.setRemovable(true);
    EXPECT_TRUE(event.isRemovable());
    event.setRecordable(false);
    EXPECT_FALSE(event.isRecordable());
}

TEST(MEvent, RecordingMacroOfTheChildRootDecidesEditability)
{
    Tree tree;
    auto* node = new MListNode;
    auto* part = new ContainerEvent(0.0, 10.0, node);
    // The part is not inserted in the tree. It finds the root through its child node, so this line
    // is what connects it to the recorded list.
    node->setRoot(tree.root);
    EXPECT_TRUE(part->isEditable());
    tree.root->recorded.push_back(part);
    EXPECT_FALSE(part->isEditable());
    EXPECT_FALSE(part->isRecordable());
    // Cleared first, so that the next refusal can come only from the event's own recording flag.
    tree.root->recorded.clear();
    part->setRecording(true);
    EXPECT_FALSE(part->isEditable());
    part->release();
    node->setRoot(nullptr);
    node->release();
}

TEST(MEvent, ProjectObjectPartSharesTheEventsCount)
{
    auto* event = new TimedEvent;
    void* answer = nullptr;
    ASSERT_EQ(event->queryInterface(IProjectObject2::iid, &answer), kResultOk);
    EXPECT_EQ(answer, event->getObjectPart());
    // The answer is the inner object part, but the reference is counted on the event: 1 from new
    // plus 1 from the query.
    EXPECT_EQ(event->getRefCount(), 2);
    auto* part = static_cast<IProjectObject2*>(answer);
    EXPECT_EQ(MEvent::fromObject(part), event);
    // Asking the part for a further interface adds to that same count, which makes 3.
    ASSERT_EQ(part->queryInterface(IProjectObject::iid, &answer), kResultOk);
    EXPECT_EQ(event->getRefCount(), 3);
    // Both releases go through the part and lower the event's count to 1, so the part lives
    // exactly as long as the event does.
    part->release();
    part->release();
    EXPECT_EQ(event->getRefCount(), 1);
    EXPECT_EQ(MEvent::fromObject(nullptr), nullptr);
    CmObject other;
    // An object that is not an event's part gives null, so the result has to be checked before
    // use.
    EXPECT_EQ(MEvent::fromObject(&other), nullptr);
    event->release();
}

TEST(MEvent, ForwardsToTheChildNode)
{
    TimedEvent plain;
    EXPECT_EQ(plain.getName(), nullptr);
    EXPECT_EQ(plain.childCount(), 0);
    EXPECT_EQ(plain.createChildAccessor(0), nullptr);
    EXPECT_TRUE(plain.getDomain() == TTimeDomain::secondsDomain);
    EXPECT_FALSE(plain.hasChildContent());
    // Compared by address: an event without content shares the one default object.
    EXPECT_EQ(plain.getEditMethods(), &MEditMethods::getDefault());

    auto* node = new MListNode(u"Inside");
    ContainerEvent container(0.0, 1.0, node);
    EXPECT_EQ(std::u16string(container.getName()), u"Inside");
    container.setName(u"Renamed");
    // The container keeps no name of its own; renaming it renames the node, and with it whatever
    // else shares that node.
    EXPECT_EQ(node->getName(), u"Renamed");
    ASSERT_TRUE(Tree::insert(node, new TimedEvent(1.0)));
    EXPECT_EQ(container.childCount(), 1);
    EXPECT_TRUE(container.hasChildContent());
    // The node is the same filled one as above, so the false answer comes from the kind of event,
    // not from the content.
    PointEvent point;
    point.setChildNode(node);
    EXPECT_FALSE(point.hasChildContent());
    node->release();
}

TEST(MEvent, InsertChildByCommandNeedsANodeAndTheCommandLayer)
{
    // Static because the inserter is a plain function pointer: its lambda can capture nothing, but
    // may use a static local.
    static MEvent* inserted = nullptr;
    // As if no command layer were there.
    const MEvent::ChildInserter installed = MEvent::setChildInserter(nullptr);
    auto* node = new MListNode;
    ContainerEvent container(0.0, 1.0, node);
    TimedEvent child;
    EXPECT_FALSE(container.insertChildByCommand(&child, nullptr));

    MEvent::setChildInserter(
        [](MDataNode* target, MEvent* event, CmObject*, MRoot*)
        {
            // Only notes the event and inserts nothing, so the child on the stack stays free of
            // any node.
            inserted = event;
            return target != nullptr;
        });
    TimedEvent plain;
    // With an inserter in place the call still fails for an event without a child node.
    EXPECT_FALSE(plain.insertChildByCommand(&child, nullptr));
    EXPECT_TRUE(container.insertChildByCommand(&child, nullptr));
    EXPECT_EQ(inserted, &child);
    MEvent::setChildInserter(installed);
    node->release();
}

namespace
{

// A container that records what reaches it through applyToContent.
class ApplyingContainer : public ContainerEvent
{
public:
    using ContainerEvent::ContainerEvent;
    bool applyToContent(int32 code, MContext* context) override
    {
        // Recorded before the base class runs, so the calls are listed in the order in which
        // containers are reached. A null context is allowed and noted as a null owner.
        calls.push_back({code, context ? context->getOwner() : nullptr});
        // The base class does the descent; without this call nothing below this container would be
        // reached.
        return ContainerEvent::applyToContent(code, context);
    }
    struct Call
    {
        int32 code;
        MEvent* contextOwner;
    };
    std::vector<Call> calls;
};

} // namespace

TEST(MEvent, ApplyToContentReachesContainersInsideAContextOfTheirOwner)
{
    Tree tree;
    auto* content = new MListNode;
    auto* outer = new ApplyingContainer(0.0, 10.0, content);
    ASSERT_TRUE(Tree::insert(tree.top, outer));
    auto* innerNode = new MListNode;
    auto* inner = new ApplyingContainer(1.0, 2.0, innerNode);
    // Shares its node with the first inner container. Each of the two is still called once, so
    // shared content does not make one of them drop out.
    auto* second = new ApplyingContainer(4.0, 2.0, innerNode);
    ASSERT_TRUE(Tree::insert(content, inner));
    ASSERT_TRUE(Tree::insert(content, second));

    MContext root(tree.root);
    EXPECT_TRUE(outer->applyToContent(7, &root));
    ASSERT_EQ(inner->calls.size(), 1u);
    EXPECT_EQ(inner->calls[0].code, 7);
    // The caller passed the root context, but the inner container sees one owned by the outer: a
    // context is made for each level on the way down.
    EXPECT_EQ(inner->calls[0].contextOwner, outer);
    EXPECT_EQ(second->calls.size(), 1u);

    // Content whose first event holds no content of its own is left alone.
    auto* flat = new MListNode;
    ApplyingContainer plain(0.0, 1.0, flat);
    // Made without a node, so the content it sits in counts as flat. The call on its container
    // still returns true.
    auto* leaf = new ApplyingContainer(0.0, 1.0);
    ASSERT_TRUE(Tree::insert(flat, leaf));
    EXPECT_TRUE(plain.applyToContent(7, &root));
    EXPECT_TRUE(leaf->calls.empty());
    plain.setChildNode(nullptr);
    flat->release();
    innerNode->release();
    content->release();
}

TEST(MEvent, TrimmingGoesThroughTheContext)
{
    Tree tree;
    auto* event = new TimedEvent(2.0, 3.0);
    ASSERT_TRUE(Tree::insert(tree.top, event));
    MContext root(tree.root);
    // Takes 1.0 off the front: start 2.0 to 3.0, length 3.0 to 2.0, offset 0.0 to 1.0. The end
    // stays at 5.0 and the remaining content keeps its place in time.
    event->trimStart(&root, 1.0);
    EXPECT_EQ(event->getStart(), 3.0);
    EXPECT_EQ(event->getLength(), 2.0);
    EXPECT_EQ(event->getOffset(), 1.0);
    // The argument is an amount, not a position. Taking 5.0 from a length of 2.0 would give -3.0,
    // and the length stops at 0.0.
    event->trimEnd(&root, 5.0);
    EXPECT_EQ(event->getLength(), 0.0);
}

// An event with a snap point of its own, `snapOffset` after its start.
class SnapPointEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SnapPointEvent, TimedEvent)

    SnapPointEvent(double start, double length, double snapOffset)
        : TimedEvent(start, length), snapOffset(snapOffset)
    {
    }
    SnapPointEvent(const SnapPointEvent& other) = default;
    // This override alone separates the class from its base, which offers no snap point.
    double getSnapOffset() const override { return snapOffset; }
    double snapOffset;
};

TEST(MEvent, OnlyAnEventWithASnapPointMovesATimeOntoIt)
{
    Tree tree;
    auto* plain = new TimedEvent(2.0, 3.0);
    auto* pointed = new SnapPointEvent(6.0, 3.0, 0.5);
    ASSERT_TRUE(Tree::insert(tree.top, plain));
    ASSERT_TRUE(Tree::insert(tree.top, pointed));
    MContext root(tree.root);
    double time = 3.3;
    EXPECT_FALSE(plain->snapTime(&root, time));
    EXPECT_EQ(time, 3.3);
    // The time jumps to start plus snap offset, 6.0 + 0.5, however far away it was.
    EXPECT_TRUE(pointed->snapTime(&root, time));
    EXPECT_DOUBLE_EQ(time, 6.5);
    // Moved off 6.5 first; on the snap point itself an unwanted snap would go unseen.
    time = 7.0;
    EXPECT_FALSE(pointed->snapTime(nullptr, time));
    EXPECT_EQ(time, 7.0);
}

// ---------------------------------------------------------------------------
// Persistence

TEST(MEvent, StoresOnlyWhatDiffersFromTheDefaults)
{
    TimedEvent event(1.5, 2.0);
    event.setSelected(true);
    event.setRecording(true);
    FAttributes list;
    ASSERT_TRUE(event.storeAttributes(list));
    // Selected and recording are set, but neither is a stored flag, so the attribute is left out
    // altogether.
    EXPECT_FALSE(list.hasAttribute("Flags"));
    EXPECT_FALSE(list.hasAttribute("Offset"));
    EXPECT_FALSE(list.hasAttribute("Node"));
    EXPECT_EQ(list.getFloatValue("Start"), 1.5);
    EXPECT_EQ(list.getFloatValue("Length"), 2.0);

    event.setMuted(true);
    // The extra bit 0x10000 must not reach the list: the value expected below has just the muted
    // and locked bits.
    event.raise(0x10000 | MEvent::kLocked);
    event.setOffset(0.25);
    event.setLane(4);
    FAttributes more;
    ASSERT_TRUE(event.storeAttributes(more));
    EXPECT_EQ(more.getInt64Value("Flags"), MEvent::kMuted | MEvent::kLocked);
    EXPECT_EQ(more.getFloatValue("Offset"), 0.25);
    // The lane has no attribute of its own and travels in the nested list of extra values.
    ASSERT_NE(more.getSubAttributes(FAttributes::kAdditionalAttributes), nullptr);
}

TEST(MEvent, RestoreAddsFlagsAndDefaultsTheOffset)
{
    FAttributes list;
    list.setInt("Flags", 2);
    list.setFloat("Start", 4.0);
    TimedEvent event(1.0, 3.0);
    event.setUserFlag(true);
    event.setOffset(9.0);
    ASSERT_TRUE(event.restoreAttributes(list));
    // The stored 2 is added to the user flag already set, 0x1000, and does not replace it.
    EXPECT_EQ(event.getFlags(), 0x1002u);
    EXPECT_EQ(event.getStart(), 4.0);
    // A missing length leaves the event's 3.0 alone, but a missing offset means 0.0. Storing
    // leaves out an offset at its default, so keeping the old 9.0 would be wrong.
    EXPECT_EQ(event.getLength(), 3.0);
    EXPECT_EQ(event.getOffset(), 0.0);
}

TEST(MEvent, AttributeFormRoundTripsTheChildNodeAndExtraValues)
{
    auto* node = new MListNode(u"Content");
    ContainerEvent container(2.0, 4.0, node);
    container.setLane(7);
    ASSERT_TRUE(Tree::insert(node, new TimedEvent(0.5, 1.0)));
    FAttributes list;
    ASSERT_TRUE(container.storeAttributes(list));

    ContainerEvent back;
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_EQ(back.getStart(), 2.0);
    EXPECT_EQ(back.getLength(), 4.0);
    EXPECT_EQ(back.getLane(), 7);
    // The list carries the node object itself, so the restored event shares it; the binary form
    // further down builds a new one.
    EXPECT_EQ(back.getChildNode(), node);
    node->release();
}

TEST(MEvent, WithoutTimesOnlyNodeAndExtraValuesTravel)
{
    // The mode holds until the end of the test, so it governs both the storing and the restoring
    // below.
    ArchiveModeScope noTimes(kArchiveNoTimes);
    auto* node = new MListNode;
    ContainerEvent event(1.0, 2.0, node);
    event.setMuted(true);
    event.setOffset(0.5);
    event.setLane(3);
    FAttributes list;
    ASSERT_TRUE(event.storeAttributes(list));
    EXPECT_FALSE(list.hasAttribute("Flags"));
    EXPECT_FALSE(list.hasAttribute("Start"));
    EXPECT_FALSE(list.hasAttribute("Length"));
    EXPECT_FALSE(list.hasAttribute("Offset"));
    EXPECT_TRUE(list.hasAttribute("Node"));
    EXPECT_TRUE(list.hasAttribute(FAttributes::kAdditionalAttributes));

    // Restoring leaves times and flags, keeps an existing node and lets
    // existing extra values win.
    FAttributes stored;
    stored.setInt("Flags", MEvent::kLocked);
    stored.setFloat("Start", 8.0);
    auto* other = new MListNode;
    stored.setObject("Node", other, 2);
    TimedEvent source;
    // Lane 9 competes with the 3 the event already has and loses; the second value has no rival
    // and is taken over.
    source.setLane(9);
    source.setInt(MEvent::makeId("Farb"), 5);
    ASSERT_TRUE(stored.storeAdditionalAttributes(static_cast<MEvent::IDList&>(source)));
    ASSERT_TRUE(event.restoreAttributes(stored));
    EXPECT_EQ(event.getStart(), 1.0);
    EXPECT_EQ(event.getOffset(), 0.5);
    EXPECT_EQ(event.getFlags(), MEvent::kMuted);
    EXPECT_EQ(event.getChildNode(), node);
    EXPECT_EQ(event.getLane(), 3);
    EXPECT_EQ(event.getIntOrZero(MEvent::makeId("Farb")), 5);

    // Same list, but no node of its own yet: this time the stored node is adopted.
    ContainerEvent empty;
    ASSERT_TRUE(empty.restoreAttributes(stored));
    EXPECT_EQ(empty.getChildNode(), other);
    other->release();
    node->release();
}

TEST(MEvent, BinaryFormRoundTripsFlagsTimesNodeAndExtraValues)
{
    auto* node = new MListNode(u"Inside");
    auto* event = new ContainerEvent(1.25, 3.5, node);
    event->setOffset(0.75);
    event->setSelected(true);
    event->setMuted(true);
    event->raise(MEvent::kLocked | 0x10000);
    event->setLane(-2);
    ASSERT_TRUE(Tree::insert(node, new TimedEvent(0.5, 1.0)));

    auto* back = binaryCopy<ContainerEvent>(event, "MEvent");
    ASSERT_NE(back, nullptr);
    // The selection and the bit 0x10000 were set on the original and are gone after reading.
    EXPECT_EQ(back->getFlags(), MEvent::kMuted | MEvent::kLocked);
    EXPECT_EQ(back->getStart(), 1.25);
    EXPECT_EQ(back->getLength(), 3.5);
    EXPECT_EQ(back->getOffset(), 0.75);
    EXPECT_EQ(back->getLane(), -2);
    ASSERT_NE(back->getChildNode(), nullptr);
    // The content is written out and rebuilt, so the copy has its own node with the same name and
    // one child.
    EXPECT_NE(back->getChildNode(), node);
    EXPECT_EQ(back->getChildNode()->getName(), u"Inside");
    EXPECT_EQ(back->childCount(), 1);
    back->release();
    event->release();
    node->release();
}

TEST(MEvent, DuplicatesCarryOnlyTheCopyableExtraValues)
{
    auto* event = new TimedEvent(1.0, 1.0);
    event->setLane(5);
    event->setInt(MEvent::makeId("Slct"), 1, 2); // kept out of copies
    event->setInt(MEvent::makeId("Edit"), 1, 1); // kept out of files
    {
        // The mode ends with this block, which makes the second copy below an ordinary file copy.
        ArchiveModeScope duplicate(kArchiveDuplicate);
        auto* copy = binaryCopy<TimedEvent>(event, "MEvent");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getLane(), 5);
        EXPECT_EQ(copy->find(MEvent::makeId("Slct")), nullptr);
        // A duplicate made through an archive obeys both limits, so this value is missing here as
        // well as in the file copy.
        EXPECT_EQ(copy->find(MEvent::makeId("Edit")), nullptr);
        copy->release();
    }
    auto* stored = binaryCopy<TimedEvent>(event, "MEvent");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->find(MEvent::makeId("Slct")), nullptr);
    EXPECT_EQ(stored->find(MEvent::makeId("Edit")), nullptr);
    stored->release();
    event->release();
}
