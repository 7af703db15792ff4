/*
 * Runs a transpose track and its events inside a small project and checks lengths, stored forms,
 * undo steps and the effect on neighbouring tracks. Edits reach the event list through a write
 * accessor or through commands run against the root; their effect is then read, after an idle
 * pass, from counters in the neighbouring tracks. The bounding preference sits in one shared pool,
 * so the project fixture writes it before it creates its track. The last test swaps in its own
 * parts and edit methods to watch root keys being assigned through one grouped command.
 */
#include "model/tempo/mtransposetrackevent.h"

#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mtransposeplayer.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// Edits queue their invalidation instead of doing it on the spot, so a test has to run this
// between an edit and its look at the counters.
void runIdle()
{
    UController::instance().idle();
}

// A new transpose track takes its bounding from this value, so a call affects tracks constructed
// afterwards and leaves existing ones as they are.
void setBoundingPreference(int32 value)
{
    FDefaultPool::instance()->setInt(MTransposeTrackEvent::kSettingsGroup,
                                     MTransposeTrackEvent::kUseBoundingKey, value);
}

int32 boundingPreference()
{
    // No test stores -1, so an output that was left untouched cannot pass for a stored 0 or 1.
    int32 value = -1;
    FDefaultPool::instance()->getInt(MTransposeTrackEvent::kSettingsGroup,
                                     MTransposeTrackEvent::kUseBoundingKey, value);
    return value;
}

// A track of a given kind that counts how often its playback data was dropped.
class KindTrack : public TestTrack
{
public:
    KindTrack(const char* kind, MEditMethods* methods = nullptr)
        : TestTrack(new MPartNode(u"Parts")), kind(kind), methods(methods)
    {
        // The base class holds the node from here on; giving back the reference from its creation
        // lets the node end together with the track.
        getChildNode()->releaseRef();
    }
    // The given kind is compared with its exact case first; any other name goes to the base class,
    // so the object still counts as a track.
    bool isKindOf(const char8* name) const override { return kind == name || TestTrack::isKindOf(name); }
    bool flushDirtyRange() override
    {
        // Counting replaces the base class's work entirely, which makes the number of calls the
        // whole result of an invalidation.
        ++invalidations;
        return false;
    }
    MEditMethods* getEditMethods() const override { return methods ? methods : TestTrack::getEditMethods(); }

    std::string kind;
    // Borrowed and not released here; null selects the base class's edit methods.
    MEditMethods* methods;
    int invalidations = 0;
};

// A project root with a transpose track in its track list, made the player's
// track, and transposed and other tracks beside it.
struct TransposeProject : TempoProject
{
    explicit TransposeProject(int32 bounding = 0)
    {
        // Has to come before the track is constructed, since the constructor reads the preference.
        setBoundingPreference(bounding);
        track = new MTransposeTrackEvent(root, u"Transpose Track");
        Tree::insert(root->getChildNode(), track);
        // Attaches the track after it is in the tree; the destructor's invalidateContexts() is the
        // counterpart.
        track->refreshContent();
        // This order is also the order of the numbers in counts(), kOnce and kNone, and puts the
        // folder at index 3, which the factory test relies on.
        for (const char* kind : {"midi", "instrument", "audio", "folder"})
        {
            auto* other = new KindTrack(kind);
            Tree::insert(root->getChildNode(), other);
            tracks.push_back(other);
        }
        // Building the project queues invalidations too. They are let through and then wiped from
        // the counters, so each test starts from zero.
        runIdle();
        resetCounts();
    }
    ~TransposeProject()
    {
        // This body runs before the base class's destructor, so the root still exists while the
        // track detaches and the idle pass handles what that queued.
        track->invalidateContexts();
        runIdle();
    }

    MDataNode* node() const { return track->getChildNode(); }
    // Returns a borrowed pointer: the list takes over the reference from creation, so callers
    // retain the event themselves if it must outlive its removal.
    MTransposeEvent* add(double position, int16 value)
    {
        auto* event = new MTransposeEvent(value);
        event->setStart(position);
        MAccessor* accessor = node()->createAccessor(MAccessor::kWrite);
        // A fatal ASSERT would not compile here, because it returns without a value and this
        // method has to return the event.
        EXPECT_TRUE(accessor->insert(event));
        accessor->releaseRef();
        return event;
    }
    void resetCounts()
    {
        for (KindTrack* t : tracks)
            t->invalidations = 0;
    }
    std::vector<int> counts() const
    {
        std::vector<int> result;
        for (KindTrack* t : tracks)
            result.push_back(t->invalidations);
        return result;
    }

    MTransposeTrackEvent* track;
    std::vector<KindTrack*> tracks;
};

// Expected counters for midi, instrument, audio and folder: the first three are invalidated
// exactly once, the folder is left alone.
const std::vector<int> kOnce{1, 1, 1, 0};
const std::vector<int> kNone{0, 0, 0, 0};

} // namespace

TEST(TransposeTrack, EventsCarryTheirFlagAndReachTheNextEvent)
{
    TransposeProject project;
    MTransposeEvent* first = project.add(0.0, 5);
    EXPECT_NE(first->getFlags() & 128u, 0u);
    // With no event behind it, an event reports this fixed length.
    EXPECT_EQ(first->getLength(), 16777215.0);
    MTransposeEvent* second = project.add(960.0, -2);
    // The length is the distance to the next start: 960 - 0 = 960. The second event is now the
    // last one and gets the open length.
    EXPECT_EQ(first->getLength(), 960.0);
    EXPECT_EQ(second->getLength(), 16777215.0);
    // A length set by hand has no effect while the length follows from the neighbour, so 960
    // stays.
    first->setLength(5.0);
    EXPECT_EQ(first->getLength(), 960.0);

    MTransposeEvent copy(*second);
    EXPECT_NE(copy.getFlags() & 128u, 0u);
    EXPECT_EQ(copy.getTransposeValue(), -2);
    EXPECT_TRUE(copy.isKindOf("TRANSPOSE"));
    EXPECT_TRUE(project.track->isKindOf("Transpose"));
    EXPECT_FALSE(copy.isKindOf("tempo"));
    EXPECT_NE(MTransposeEvent(3).getFlags() & 128u, 0u);
}

TEST(TransposeTrack, EventFormsKeepPositionAndValue)
{
    // A negative value and a fractional position would expose a lost sign or a rounding to whole
    // ticks in either form.
    MTransposeEvent event(-7);
    event.setStart(1234.5);
    FAttributes list;
    ASSERT_TRUE(event.storeAttributes(list));
    EXPECT_EQ(list.getInt64Value("Transpose"), -7);
    EXPECT_EQ(list.getFloatValue("Start"), 1234.5);
    // Starts from a different value, so the -7 read below can come from the list alone.
    MTransposeEvent back(3);
    ASSERT_TRUE(back.restoreAttributes(list));
    EXPECT_EQ(back.getTransposeValue(), -7);
    EXPECT_EQ(back.getStart(), 1234.5);

    FAttributes empty;
    MTransposeEvent kept(4);
    kept.setStart(9.0);
    // Missing attributes leave the present value and position standing; they are not reset to
    // zero.
    kept.restoreAttributes(empty);
    EXPECT_EQ(kept.getTransposeValue(), 4);
    EXPECT_EQ(kept.getStart(), 9.0);

    FMemoryStream stream;
    {
        // The block ends the writing archive before the stream is rewound for reading.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(&event));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    // The archive hands out a new object whose reference belongs to the caller, hence the release
    // below.
    auto* read = static_cast<MTransposeEvent*>(archive.readObject("MTransposeEvent"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getTransposeValue(), -7);
    EXPECT_EQ(read->getStart(), 1234.5);
    read->releaseRef();
}

TEST(TransposeTrack, ChangesOfOneEventAreOneUndoStep)
{
    TransposeProject project;
    MTransposeEvent* event = project.add(0.0, 0);
    GActionProcessor* history = project.root->getActionHistory();
    // Two commands on the same event merge into one step: the value goes 0, 3, 7, and a single
    // undo leads straight back to 0, not to 3.
    for (int16 value : {3, 7})
    {
        auto* command = new MSetTransposeCommand(event, project.node(), value);
        ASSERT_TRUE(MCommand::execute(command, u"Set Transpose", project.root));
        // The history keeps the command alive on its own, as the undo below shows, so the
        // creator's reference can go at once.
        command->releaseRef();
    }
    EXPECT_EQ(event->getTransposeValue(), 7);
    EXPECT_EQ(history->countUndo(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(event->getTransposeValue(), 0);
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(event->getTransposeValue(), 7);

    // Another event is another step.
    MTransposeEvent* other = project.add(100.0, 0);
    auto* command = new MSetTransposeCommand(other, project.node(), 2);
    ASSERT_TRUE(MCommand::execute(command, u"Set Transpose", project.root));
    command->releaseRef();
    // Inserting the second event through the accessor added no step of its own; the count rises
    // from 1 to 2 through the command.
    EXPECT_EQ(history->countUndo(), 2);
}

TEST(TransposeTrack, BoundingTravelsInBothFormsAndIsNeverLeftBehind)
{
    for (bool on : {true, false})
    {
        TransposeProject project;
        project.add(0.0, 2);
        // The second argument makes the change quiet, so no invalidation follows from it.
        project.track->setUseBounding(on, true);

        FAttributes list;
        ASSERT_TRUE(project.track->storeAttributes(list));
        // The attribute is written only for the switched-on state; its absence is how the off
        // state is stored.
        EXPECT_EQ(list.hasAttribute("bound"), on);
        auto* back = new MTransposeTrackEvent;
        // The target starts with the opposite state, so a restore that did nothing would fail in
        // both rounds.
        back->setUseBounding(!on, true);
        ASSERT_TRUE(back->restoreAttributes(list));
        EXPECT_EQ(back->isUsingBounding(), on);
        back->releaseRef();

        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            ASSERT_TRUE(project.track->writeBinary(archive));
        }
        // The binary form must not leave an entry under this id on the track, neither after
        // writing here nor after reading below.
        EXPECT_EQ(project.track->find(MTransposeTrackEvent::kBoundingId), nullptr);
        EXPECT_EQ(project.track->isUsingBounding(), on);
        stream.rewind();
        auto* read = new MTransposeTrackEvent;
        read->setUseBounding(!on, true);
        {
            FNewArchive archive(&stream, false);
            ASSERT_TRUE(read->readBinary(archive));
        }
        EXPECT_EQ(read->isUsingBounding(), on) << on;
        EXPECT_EQ(read->find(MTransposeTrackEvent::kBoundingId), nullptr);
        read->releaseRef();
    }

    // A missing "bound" clears the flag.
    auto* track = new MTransposeTrackEvent;
    track->setUseBounding(true, true);
    FAttributes stored;
    ASSERT_TRUE(track->storeAttributes(stored));
    stored.removeAttribute("bound");
    ASSERT_TRUE(track->restoreAttributes(stored));
    EXPECT_FALSE(track->isUsingBounding());
    track->releaseRef();
}

TEST(TransposeTrack, FactoryMakesTracksOnlyForARootAndTheyCannotBeDuplicated)
{
    // Registers the component descriptions; the lookup further down depends on it.
    FInitializer::runAll();
    TransposeProject project;
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    FComponentDescription* description = registry->findDescription("Track Class", "TransposeTrack");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getCardinality(), 1);
    auto* part = new ContainerEvent(0.0, 10.0);
    // A folder track and a plain part are both refused as owners. The casts give the two pointers
    // the one type that the braced list needs.
    for (CmObject* owner : {static_cast<CmObject*>(project.tracks[3]), static_cast<CmObject*>(part)})
        EXPECT_EQ(registry->createComponent(owner, "Track Class", "TransposeTrack"), nullptr);

    CmObject* made =
        registry->createComponent(static_cast<CmObject*>(project.root), "Track Class", "TransposeTrack");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("MTransposeTrackEvent"));
    auto* track = static_cast<MTransposeTrackEvent*>(made);
    EXPECT_NE(track->getTrackFlags() & 0x1u, 0u);
    EXPECT_NE(track->getTrack(), nullptr);
    EXPECT_EQ(track->duplicate(0), nullptr);
    EXPECT_FALSE(track->isDuplicable());
    MEvent* created = track->getEditMethods()->createEvent(nullptr, false);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isA("MTransposeEvent"));
    EXPECT_TRUE(track->getEditMethods()->canAccept(created, nullptr));
    EXPECT_FALSE(track->getEditMethods()->canAccept(part, nullptr));
    created->releaseRef();
    track->releaseRef();
    part->releaseRef();
}

TEST(TransposeTrack, NewTracksTakeBoundingFromThePreferenceAndWriteItBack)
{
    // Removes any stored value first, so that registering has to supply the default of 1.
    // Registering again over a stored 0 must keep the 0.
    FDefaultPool::instance()
        ->getDefaults(MTransposeTrackEvent::kSettingsGroup)
        ->removeValue(MTransposeTrackEvent::kUseBoundingKey);
    MTransposeTrackEvent::registerPreference();
    EXPECT_EQ(boundingPreference(), 1);
    setBoundingPreference(0);
    MTransposeTrackEvent::registerPreference();
    EXPECT_EQ(boundingPreference(), 0);

    auto* off = new MTransposeTrackEvent;
    EXPECT_FALSE(off->isUsingBounding());
    // Any non-zero number reads as on. The odd 3 also proves the later write, because the track
    // puts back a plain 1.
    setBoundingPreference(3);
    auto* on = new MTransposeTrackEvent;
    EXPECT_TRUE(on->isUsingBounding());
    // Each track writes its own state when it ends, so the last one released decides: first on
    // gives 1, then off gives 0.
    on->releaseRef();
    EXPECT_EQ(boundingPreference(), 1);
    off->releaseRef();
    EXPECT_EQ(boundingPreference(), 0);
}

TEST(TransposeTrack, EveryEditInvalidatesTheTransposedTracksOnce)
{
    TransposeProject project;
    MTransposeEvent* event = project.add(0.0, 1);
    runIdle();
    EXPECT_EQ(project.counts(), kOnce) << "insert";

    struct Edit
    {
        const char* name;
        std::function<void()> run;
    };
    // Filled by the "insert" edit and used by "move" and "remove", so the order of the list below
    // matters.
    MTransposeEvent* later = nullptr;
    const std::vector<Edit> edits = {
        {"insert", [&] { later = project.add(480.0, 4); }},
        {"value",
         [&]
         {
             auto* command = new MSetTransposeCommand(event, project.node(), 3);
             MCommand::execute(command, u"Set Transpose", project.root);
             command->releaseRef();
         }},
        {"move",
         [&]
         {
             MAccessor* accessor = project.node()->createAccessor(MAccessor::kWrite);
             // Removing drops the list's reference; without this extra one the event would be gone
             // before it could be inserted again.
             later->retain();
             accessor->remove(later);
             // The start is changed while the event is outside the list, so the list can place it
             // by its new position. Removal and insertion together still invalidate once, because
             // both fall before the same idle pass.
             later->setStart(960.0);
             accessor->insert(later);
             accessor->releaseRef();
         }},
        {"remove",
         [&]
         {
             MAccessor* accessor = project.node()->createAccessor(MAccessor::kWrite);
             accessor->remove(later);
             accessor->releaseRef();
         }},
        {"bounding", [&] { project.track->setUseBounding(!project.track->isUsingBounding(), false); }},
    };
    for (const Edit& edit : edits)
    {
        project.resetCounts();
        edit.run();
        runIdle();
        EXPECT_EQ(project.counts(), kOnce) << edit.name;
    }
    project.resetCounts();
    project.track->setUseBounding(!project.track->isUsingBounding(), true);
    EXPECT_EQ(project.counts(), kNone) << "quiet";

    // While the root's bit 4 is set, edits invalidate nothing.
    project.root->setRecording(true);
    project.add(1500.0, 2);
    runIdle();
    EXPECT_EQ(project.counts(), kNone);
    project.root->setRecording(false);
}

namespace
{

// A part with an optional key that records its own root-key changes.
class KeyedPart : public ContainerEvent
{
public:
    KeyedPart(int32 key, bool locked) : ContainerEvent(0.0, 10.0), key(key), locked(locked) {}
    int32 getRootKey() const override { return key; }
    bool isTransposeLocked() const override { return locked; }
    int32 key;
    bool locked;
};

class RootKeyCommand : public MCommand
{
public:
    RootKeyCommand(KeyedPart* part, int32 key) : part(part), key(key) {}
    // Swapping makes one method serve both directions: part -1 and command 4 become 4 and -1, and
    // a second call restores them.
    void doIt() override { std::swap(part->key, key); }
    void undoIt() override { doIt(); }
    KeyedPart* part;
    int32 key;
};

// Edit methods that prepare a root-key command for parts whose key differs.
class KeyMethods : public MEditMethods
{
public:
    bool setRootKey(MCommandPreparer* preparer, MEvent* event, MContext* /*context*/, int16 rootKey) override
    {
        auto* part = static_cast<KeyedPart*>(event);
        // Returning false without a command tells the caller that this part needs no change.
        if (part->key == rootKey) return false;
        // The reference from creation passes to the preparer, as nothing is released here.
        auto* command = new RootKeyCommand(part, rootKey);
        preparer->addCommand(command);
        return true;
    }
};

} // namespace

TEST(TransposeTrack, RootKeyForUnassignedEventsIsOneUndoStep)
{
    TransposeProject project;
    KeyMethods methods;
    auto* track = new KindTrack("midi", &methods);
    Tree::insert(project.root->getChildNode(), track);
    struct Case
    {
        int32 key;
        bool locked;
        int32 after;
    };
    // Only an unlocked part with key -1 takes the 4, so the first and last change. The second
    // keeps its own key 2, and the third is locked.
    const std::vector<Case> cases = {{-1, false, 4}, {2, false, 2}, {-1, true, -1}, {-1, false, 4}};
    std::vector<KeyedPart*> parts;
    for (const Case& c : cases)
    {
        parts.push_back(new KeyedPart(c.key, c.locked));
        Tree::insert(track->getChildNode(), parts.back());
    }
    GActionProcessor* history = project.root->getActionHistory();
    const int32 before = history->countUndo();
    ASSERT_TRUE(assignRootKeyToUnassignedEvents(project.root, 4));
    // Two parts were changed by two commands, yet the history grows by one step.
    EXPECT_EQ(history->countUndo(), before + 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(parts[i]->key, cases[i].after) << i;
    ASSERT_TRUE(history->undo());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(parts[i]->key, cases[i].key) << i;

    // Nothing to assign: no step.
    ASSERT_TRUE(history->redo());
    // After the redo the unlocked parts hold 4 and the only -1 left is locked, so there is nothing
    // to group and the call reports false.
    EXPECT_FALSE(assignRootKeyToUnassignedEvents(project.root, 4));
    EXPECT_EQ(history->countUndo(), before + 1);
}
