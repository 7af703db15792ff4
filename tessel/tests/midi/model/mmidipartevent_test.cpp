/*
 * Checks a MIDI part event from its defaults through storing, copying and recording to its use by
 * plug-ins and editors. The part event holds the settings and a window of offset and length, while
 * the events lie in a child node that may be absent or shared with another part. Controller
 * snapshots join the two: they are taken from the node's events inside the window and feed the
 * chase state. The storage tests send a part through attributes, a binary archive or an XML
 * archive and compare what comes back. Tests that change the shared MIDI setup put the old value
 * back themselves.
 */
#include "midiparttesting.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/base/pmidichasestate.h"
#include "model/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/project/pprojectedit.h"
#include "model/tempo/mtransposeplayer.h"
#include "storage/xml/fxmlarchive.h"

#include <gtest/gtest.h>

using namespace MidiPartTesting;

namespace
{

// Goes through the attribute list alone, with no archive around it. The new part starts with its
// own defaults, so a value that restoring fails to set shows up as a default. The caller owns the
// result.
MMidiPartEvent* storedAndRestored(MMidiPartEvent& part)
{
    FAttributes list;
    part.storeAttributes(list);
    auto* back = new MMidiPartEvent;
    back->restoreAttributes(list);
    return back;
}

// A part over 100 units from offset 50, with the content given.
MMidiPartEvent* windowPart(std::initializer_list<MEvent*> events)
{
    auto* part = new MMidiPartEvent(u"Window", TTimeDomain());
    for (MEvent* event : events)
        insert(part->getChildNode(), event);
    part->setLength(100.0);
    part->setOffset(50.0);
    return part;
}

} // namespace

TEST(MMidiPartEvent, ANewPartEventHasItsDefaults)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent);
    // The constructor without arguments makes no content node; the one with a name and a domain,
    // used further down, does.
    EXPECT_EQ(part->getChildNode(), nullptr);
    EXPECT_EQ(part->getOffset(), 0.0);
    EXPECT_EQ(part->getZOrder(), -1);
    EXPECT_EQ(part->getTranspose(), 0);
    EXPECT_EQ(part->getVelocity(), 0);
    ASSERT_NE(part->getQuantize(), nullptr);
    EXPECT_EQ(part->getQuantize()->getGrid(), 4);
    EXPECT_EQ(part->getRootKey(), -1);
    EXPECT_FALSE(part->isTransposeLocked());
    double tempo = 1.0;
    // False means that the part has no tempo of its own.
    EXPECT_FALSE(part->getTempo(tempo));
    EXPECT_TRUE(part->isKindOf("MIDI"));
    EXPECT_TRUE(part->isKindOf("part"));
    // Asking for a snapshot has to work without a content node too, and finds no channel in use.
    for (int32 channel = 0; channel < 16; ++channel)
        EXPECT_FALSE(part->hasSnapshotChannel(channel));

    Held<MMidiPartEvent> drawn(new MMidiPartEvent(u"Drawn", musicalDomain()));
    ASSERT_NE(drawn->getChildNode(), nullptr);
    EXPECT_TRUE(drawn->getChildNode()->isA("MMidiPart"));
    EXPECT_TRUE(drawn->getChildNode()->getName() == u"Drawn");
    // The node records the part event as its owner.
    EXPECT_TRUE(drawn->getChildNode()->hasOwner(drawn.get()));
    EXPECT_TRUE(drawn->getChildNode()->getDomain().isMusical());
}

// Zero transposition and velocity are left out because a missing key reads as 0 anyway. The Z
// order is written even at its default of -1, since a missing key would turn it into 0.
TEST(MMidiPartEvent, TheProjectFileKeysLeaveOutZeros)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent);
    FAttributes fresh;
    part->storeAttributes(fresh);
    int64 value = 0;
    ASSERT_TRUE(fresh.getInt64("Z-Order", value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(fresh.hasAttribute("Transpose"));
    EXPECT_FALSE(fresh.hasAttribute("Velocity"));
    EXPECT_TRUE(fresh.hasAttribute("Quantize"));

    // A stored part without "Z-Order" reads 0.
    FAttributes without;
    Held<MMidiPartEvent> missing(new MMidiPartEvent);
    missing->restoreAttributes(without);
    EXPECT_EQ(missing->getZOrder(), 0);
    // Restoring without the key also removes the quantize object that the constructor had made, so
    // callers have to expect null here.
    EXPECT_EQ(missing->getQuantize(), nullptr);

    struct Case
    {
        int16 transpose;
        int16 velocity;
    };
    // The first two cases leave one value at zero each, which shows that the keys are left out
    // independently; the last one stores both.
    for (const Case& c : {Case{-12, 0}, Case{0, -30}, Case{7, 25}})
    {
        part->setTransposeValue(c.transpose);
        part->setVelocityValue(c.velocity);
        part->setZOrder(3);
        part->getQuantize()->setSwing(0.5);
        FAttributes list;
        part->storeAttributes(list);
        EXPECT_EQ(list.hasAttribute("Transpose"), c.transpose != 0);
        EXPECT_EQ(list.hasAttribute("Velocity"), c.velocity != 0);
        Held<MMidiPartEvent> back(storedAndRestored(*part));
        EXPECT_EQ(back->getTranspose(), c.transpose);
        EXPECT_EQ(back->getVelocity(), c.velocity);
        EXPECT_EQ(back->getZOrder(), 3);
        ASSERT_NE(back->getQuantize(), nullptr);
        EXPECT_EQ(back->getQuantize()->getSwing(), 0.5);
    }
}

// These settings are entries in the part's extra values, looked up by id. The neutral values -1
// for the root key and 0 for the tempo remove the entry instead of storing it, so a missing entry
// means that nothing is set.
TEST(MMidiPartEvent, RootKeyLockAndTempoLiveInTheExtraValues)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent);
    part->setRootKey(5);
    EXPECT_EQ(part->getRootKey(), 5);
    EXPECT_TRUE((part->find(MMidiPartEvent::kRootKeyId) != nullptr));
    part->setRootKey(-1);
    EXPECT_EQ(part->getRootKey(), -1);
    EXPECT_FALSE((part->find(MMidiPartEvent::kRootKeyId) != nullptr));

    part->setTransposeLock(true);
    EXPECT_TRUE(part->isTransposeLocked());
    EXPECT_EQ(part->getIntOrZero(MMidiPartEvent::kTransposeLockId), 1);
    part->setTransposeLock(false);
    EXPECT_FALSE(part->isTransposeLocked());

    part->setTempo(96.5);
    double tempo = 0.0;
    EXPECT_TRUE(part->getTempo(tempo));
    EXPECT_EQ(tempo, 96.5);
    part->setTempo(0.0);
    EXPECT_FALSE(part->getTempo(tempo));
    EXPECT_FALSE((part->find(MMidiPartEvent::kTempoId) != nullptr));

    // The keys are the four characters, lowest byte first.
    EXPECT_EQ(MMidiPartEvent::kRootKeyId,
              uint32('S') | uint32('K') << 8 | uint32('E') << 16 | uint32('Y') << 24);
}

// The window runs from 50 to 50 + 100 = 150 and both ends belong to it. The walk relies on events
// sorted by start, as it stops at the first one past the end.
TEST(MMidiPartEvent, TheSnapshotHoldsTheLastControllerValuesOfTheWindow)
{
    Held<MMidiPartEvent> part(windowPart({
        controller(40.0, 0, 1, 11),   // before the window: skipped
        controller(50.0, 0, 7, 20),   // at its start
        controller(60.0, 0, 7, 30),   // later value of the same number wins
        controller(70.0, 1, 7, 40),   // another channel
        controller(80.0, 0, 121, 0),  // reset all controllers: never taken
        controller(150.0, 0, 10, 64), // exactly at offset + length: taken
        controller(151.0, 0, 11, 90), // after it: the walk stops
        controller(152.0, 0, 12, 90),
        note(90.0, 10.0),
    }));
    EXPECT_EQ(part->getSnapshotValue(0, 1), MMidiPartEvent::kNoValue);
    // Both 20 at time 50 and 30 at time 60 lie in the window; the later one counts.
    EXPECT_EQ(part->getSnapshotValue(0, 7), 30);
    EXPECT_EQ(part->getSnapshotValue(1, 7), 40);
    EXPECT_EQ(part->getSnapshotValue(0, 121), MMidiPartEvent::kNoValue);
    EXPECT_EQ(part->getSnapshotValue(0, 10), 64);
    EXPECT_EQ(part->getSnapshotValue(0, 11), MMidiPartEvent::kNoValue);
    EXPECT_EQ(part->getSnapshotValue(0, 12), MMidiPartEvent::kNoValue);
    EXPECT_TRUE(part->hasSnapshotChannel(0));
    EXPECT_TRUE(part->hasSnapshotChannel(1));
    EXPECT_FALSE(part->hasSnapshotChannel(2));

    // The window follows offset and length.
    part->setOffset(0.0);
    // The window is now 0 to 100: the event at 40 comes in and the one at 150 drops out. A
    // snapshot from the earlier window must not be reused.
    EXPECT_EQ(part->getSnapshotValue(0, 1), 11);
    EXPECT_EQ(part->getSnapshotValue(0, 10), MMidiPartEvent::kNoValue);
    part->setLength(200.0);
    // With a length of 200 the event at 152 is inside as well.
    EXPECT_EQ(part->getSnapshotValue(0, 12), 90);

    PMidiChaseState state;
    part->chaseControllers(state);
    EXPECT_EQ(state.getChannel(0).controllers[7], 30);
    EXPECT_EQ(state.getChannel(1).controllers[7], 40);
    // The state marks a controller without a value with -1, so controller 121 is missing here just
    // as in the snapshot.
    EXPECT_EQ(state.getChannel(0).controllers[121], -1);
    EXPECT_EQ(state.getChannel(0).controllerTimed[7], 0);
    EXPECT_EQ(state.getChannel(2).used, 0);

    // A chase filter that leaves controllers out feeds nothing.
    PMidiSetup* setup = PMidiSetup::instance();
    // The filter belongs to the shared setup, so it is saved here and put back as soon as the
    // chase is done.
    const uint32 filter = setup->getChaseFilter();
    setup->setChaseFilter(0x80);
    PMidiChaseState filtered;
    part->chaseControllers(filtered);
    setup->setChaseFilter(filter);
    EXPECT_EQ(filtered.getChannel(0).used, 0);
}

// The three kinds of copy take over transposition, velocity and Z order and get a quantize object
// of their own. They differ in the content: a clone copies the node, a shared duplicate uses the
// same one, and a bare duplicate has none and starts with offset 0.
TEST(MMidiPartEvent, CopiesCopyShareOrLeaveOutTheContent)
{
    Held<MMidiPartEvent> part(windowPart({controller(60.0, 0, 7, 30)}));
    part->setTransposeValue(-3);
    part->setVelocityValue(9);
    part->setZOrder(4);
    part->getQuantize()->setGrid(3);

    Held<MMidiPartEvent> copy(static_cast<MMidiPartEvent*>(part->clone()));
    Held<MMidiPartEvent> shared(static_cast<MMidiPartEvent*>(part->duplicate(MMidiPartEvent::kShareContent)));
    Held<MMidiPartEvent> bare(
        static_cast<MMidiPartEvent*>(part->duplicate(MMidiPartEvent::kCopyWithoutContent)));
    for (MMidiPartEvent* each : {copy.get(), shared.get(), bare.get()})
    {
        EXPECT_EQ(each->getTranspose(), -3);
        EXPECT_EQ(each->getVelocity(), 9);
        EXPECT_EQ(each->getZOrder(), 4);
        ASSERT_NE(each->getQuantize(), nullptr);
        // With a shared quantize object, a change to one part's grid would also change the
        // other's.
        EXPECT_NE(each->getQuantize(), part->getQuantize());
        EXPECT_EQ(each->getQuantize()->getGrid(), 3);
    }
    EXPECT_NE(copy->getChildNode(), part->getChildNode());
    EXPECT_TRUE(copy->getChildNode()->hasOwner(copy.get()));
    EXPECT_EQ(copy->getOffset(), 50.0);
    EXPECT_EQ(copy->getSnapshotValue(0, 7), 30);
    EXPECT_EQ(shared->getChildNode(), part->getChildNode());
    EXPECT_EQ(shared->getOffset(), 50.0);
    EXPECT_EQ(bare->getChildNode(), nullptr);
    EXPECT_EQ(bare->getOffset(), 0.0);
    // A mode that is not known gives null rather than some default kind of copy.
    EXPECT_EQ(part->duplicate(3), nullptr);

    // An edit through one shared part shows in the other.
    auto* volume = static_cast<MMidiController*>(eventsOf(part->getChildNode())[0]);
    // This writes straight into the event in the shared node. The node is then told of the change
    // before the snapshots are read, and the clone keeps 30 because it has its own event.
    volume->setData2(77);
    part->getChildNode()->changed(1);
    EXPECT_EQ(shared->getSnapshotValue(0, 7), 77);
    EXPECT_EQ(copy->getSnapshotValue(0, 7), 30);
}

// The Z order is read from version 0 on, the transposition from version 1 and the velocity from
// version 2. A field newer than the recorded version stays at 0.
TEST(MMidiPartEvent, TheBinaryFormFollowsTheClassVersion)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent(u"Bin", TTimeDomain()));
    part->setZOrder(6);
    part->setTransposeValue(-12);
    part->setVelocityValue(20);
    part->setOffset(4.0);
    FMemoryStream stream;
    {
        // The writer lives in a block of its own so that it is finished before the stream's bytes
        // are taken.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(part.get(), true));
    }
    const std::vector<uint8> bytes = bytesOf(stream);
    for (int16 version : {2, 1, 0})
    {
        std::vector<uint8> patched = bytes;
        // The part is written once and only the version in its class record is changed, so the
        // three rounds read the same field data.
        ASSERT_TRUE(patchClassRecord(patched, "MMidiPartEvent", "MMidiPartEvent", version));
        FMemoryStream in;
        in.writeRaw(patched.data(), int64(patched.size()));
        // Writing leaves the stream at its end; reading has to begin at the start.
        in.rewind();
        FNewArchive reader(&in, false);
        Held<CmObject> object(reader.readObject("MMidiPartEvent", true));
        ASSERT_NE(object.get(), nullptr) << version;
        auto* back = static_cast<MMidiPartEvent*>(object.get());
        EXPECT_EQ(back->getZOrder(), 6) << version;
        EXPECT_EQ(back->getTranspose(), version >= 1 ? -12 : 0) << version;
        EXPECT_EQ(back->getVelocity(), version >= 2 ? 20 : 0) << version;
        EXPECT_EQ(back->getOffset(), 4.0) << version;
        EXPECT_NE(back->getChildNode(), nullptr) << version;
        // Reading sets this flag in each version. It makes the part take its domain from the first
        // parent it is inserted into.
        EXPECT_NE(back->getFlags() & MMidiPartEvent::kAdoptDomain, 0u) << version;
    }
}

// The part is written with a default domain and then put into a musical lane, so the musical
// domain found afterwards can only come from the lane.
TEST(MMidiPartEvent, APartReadFromAnArchiveTakesTheDomainOfItsFirstParent)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent(u"Dom", TTimeDomain()));
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(part.get(), true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    Held<CmObject> object(reader.readObject("MMidiPartEvent", true));
    auto* back = static_cast<MMidiPartEvent*>(object.get());
    ASSERT_NE(back, nullptr);
    Held<MListNode> lane(new MListNode(u"Musical"));
    lane->setDomain(musicalDomain());
    // Inserting hands one reference to the lane, while the Held still releases its own.
    back->retain();
    ASSERT_TRUE(insert(lane.get(), back));
    EXPECT_TRUE(back->getChildNode()->getDomain().isMusical());
    // The flag is used up by the first insertion, so a later move to another parent does not
    // change the domain again.
    EXPECT_EQ(back->getFlags() & MMidiPartEvent::kAdoptDomain, 0u);

    // A part made in the program keeps its own domain.
    auto* drawn = new MMidiPartEvent(u"Kept", TTimeDomain());
    ASSERT_TRUE(insert(lane.get(), drawn));
    EXPECT_FALSE(drawn->getChildNode()->getDomain().isMusical());
}

// The second argument has to be an event, because the new node takes its domain from it. Null or
// another kind of object is refused before anything is made, so the part can still be initialized
// afterwards.
TEST(MMidiPartEvent, InitializeGivesAPartWithoutContentItsNode)
{
    Held<MMidiPartEvent> reference(new MMidiPartEvent(u"Ref", musicalDomain()));
    Held<MMidiPartEvent> part(new MMidiPartEvent);
    Held<MGridQuantize> notAnEvent(new MGridQuantize);
    EXPECT_EQ(part->initialize(u"New", notAnEvent.get()), Veltraxon::kInvalidArgument);
    EXPECT_EQ(part->initialize(u"New", nullptr), Veltraxon::kInvalidArgument);
    EXPECT_EQ(part->getChildNode(), nullptr);
    EXPECT_EQ(part->initialize(u"New", reference->getObjectPart()), Veltraxon::kResultOk);
    ASSERT_NE(part->getChildNode(), nullptr);
    EXPECT_TRUE(part->getChildNode()->getName() == u"New");
    EXPECT_TRUE(part->getChildNode()->getDomain().isMusical());
    EXPECT_TRUE(part->getChildNode()->hasOwner(part.get()));
    // A part that already has a node answers 5 and keeps that node with its first name.
    EXPECT_EQ(part->initialize(u"Again", reference->getObjectPart()), 5);
    EXPECT_TRUE(part->getChildNode()->getName() == u"New");
}

TEST(MMidiPartEvent, PlugInsReachItThroughItsInterfaces)
{
    // The registrars have to run first, since the classes are then looked up by interface id.
    FHostClasses::runRegistrars();
    // Either id creates an object that answers to the newer interface, so a caller that knows just
    // the older id gets a full part.
    for (const Veltraxon::FUID* iid : {&Veltraxon::IMidiPart::iid, &Veltraxon::IMidiPart2::iid})
    {
        void* made = nullptr;
        Veltraxon::FUnknown* unknown = FHostClasses::getInstance(*iid);
        ASSERT_NE(unknown, nullptr);
        ASSERT_EQ(unknown->queryInterface(Veltraxon::IMidiPart2::iid, &made), Veltraxon::kResultOk);
        auto* face = static_cast<Veltraxon::IMidiPart2*>(made);
        // Without a context and without an edit the value is set directly.
        EXPECT_EQ(face->setTranspose(nullptr, 5, nullptr), Veltraxon::kResultOk);
        EXPECT_EQ(face->getTranspose(), 5);
        EXPECT_EQ(face->setVelocity(nullptr, -4, nullptr), Veltraxon::kResultOk);
        EXPECT_EQ(face->getVelocity(), -4);
        // Two references are held: one from getInstance and one from queryInterface.
        face->release();
        unknown->release();
    }

    // With a collecting edit but no context the setters refuse.
    Held<MMidiPartEvent> part(new MMidiPartEvent(u"P", TTimeDomain()));
    // An edit collects changes for a context, so with the context missing the setters fail and
    // leave both values at 0.
    auto* edit = new PProjectEdit;
    Veltraxon::FUnknown* editFace = static_cast<Veltraxon::IProjectEdit2*>(edit);
    EXPECT_EQ(part->setTranspose(nullptr, 3, editFace), Veltraxon::kInvalidArgument);
    EXPECT_EQ(part->setVelocity(nullptr, 3, editFace), Veltraxon::kInvalidArgument);
    EXPECT_EQ(part->getTranspose(), 0);
    EXPECT_EQ(part->getVelocity(), 0);
    edit->releaseRef();
}

namespace
{

// Stands in for the transpose track. It lives on the stack, so counting references does nothing
// and never deletes it. The two public fields decide what initRecordedPart gets to hear.
class FakeTransposeContext : public ITransposeContext
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kResultFalse; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool setRootKey(int16) override { return true; }
    int16 getRootKey() override { return rootKey; }
    int16 getRootKeyShift(int16) override { return 0; }
    bool getTranspositions(const TTimeDomain&, double, double, int16, int16,
                           CmTArray<TransposePoint>&) override
    {
        return false;
    }
    bool hasTransposition(bool) override { return transposes; }

    int16 rootKey = -1;
    bool transposes = false;
};

} // namespace

// A context that transposes locks the part and leaves its root key alone, even though the context
// has key 3. One that does not transpose passes on its root key, unless that is -1. The part's own
// transposition goes to 0 in each case, also without a context.
TEST(MMidiPartEvent, ARecordedPartTakesWhatTheTransposeTrackSays)
{
    struct Case
    {
        const char* what;
        bool hasContext;
        bool transposes;
        int16 contextKey;
        bool locked;
        int32 rootKey;
    };
    for (const Case& c :
         {Case{"no context", false, false, 3, false, 2}, Case{"transposing", true, true, 3, true, 2},
          Case{"a root key", true, false, 9, false, 9}, Case{"nothing", true, false, -1, false, 2}})
    {
        Held<MMidiPartEvent> part(new MMidiPartEvent(u"Rec", TTimeDomain()));
        // The part begins with key 2 and transposition 4, so a kept key and a cleared
        // transposition can be told from the defaults.
        part->setRootKey(2);
        part->setTransposeValue(4);
        FakeTransposeContext context;
        context.transposes = c.transposes;
        context.rootKey = c.contextKey;
        part->initRecordedPart(c.hasContext ? &context : nullptr);
        EXPECT_EQ(part->isTransposeLocked(), c.locked) << c.what;
        EXPECT_EQ(part->getRootKey(), c.rootKey) << c.what;
        EXPECT_EQ(part->getTranspose(), 0) << c.what;
    }

    // The MIDI setup's option clears the quantize type and state.
    PMidiSetup* setup = PMidiSetup::instance();
    // The loop below changes an option of the shared setup, which is put back after it.
    const bool before = setup->hasOption(PMidiSetup::kClearRecordedQuantize);
    for (bool option : {false, true})
    {
        setup->setOption(PMidiSetup::kClearRecordedQuantize, option);
        Held<MMidiPartEvent> part(new MMidiPartEvent(u"Rec", TTimeDomain()));
        part->getQuantize()->setType(MGridQuantize::kTriplet);
        part->getQuantize()->setUnquantized(true);
        // The option works without a transpose context. When it is off, the triplet type and the
        // unquantized state both stay.
        part->initRecordedPart(nullptr);
        EXPECT_EQ(part->getQuantize()->getType(), option ? 0 : MGridQuantize::kTriplet) << option;
        EXPECT_EQ(part->getQuantize()->isUnquantized(), !option) << option;
    }
    setup->setOption(PMidiSetup::kClearRecordedQuantize, before);
}

// A part without a content node has nothing to pass the message to, so it reports it as not
// handled instead of failing on the null node.
TEST(MMidiPartEvent, MessagesGoToTheContent)
{
    Held<MMidiPartEvent> bare(new MMidiPartEvent);
    FMessage message("Anything");
    EXPECT_FALSE(bare->notify(message));
}

// What an editor asks of a part's content goes to the MIDI part methods:
// MIDI events are taken and overlapping notes are kept.
TEST(MMidiPartEvent, ItsContentAnswersTheMidiPartEditMethods)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent);
    MEditMethods* methods = part->getEditMethods();
    // The part has no content node here, and still gives the one shared instance of the MIDI part
    // methods.
    ASSERT_EQ(methods, static_cast<MEditMethods*>(&MMidiPartEditMethods::getInstance()));
    // These events can live on the stack because canAccept only looks at them and takes nothing
    // over.
    MMidiNote note(60, 100);
    MMidiController volume(7, 100);
    Held<MMidiPartEvent> inner(new MMidiPartEvent);
    EXPECT_TRUE(methods->canAccept(&note, nullptr));
    EXPECT_TRUE(methods->canAccept(&volume, nullptr));
    EXPECT_FALSE(methods->canAccept(inner.get(), nullptr)) << "a part is no content of a part";
    EXPECT_FALSE(methods->deleteOverlaps()) << "overlapping notes are kept";
}

// The settings differ from their defaults, so a value lost on the way shows. The extra values, the
// quantize object and the content node have to come back together with the plain attributes.
TEST(MMidiPartEvent, AProjectFileKeepsThePartAndItsContent)
{
    Held<MMidiPartEvent> part(new MMidiPartEvent(u"Song", TTimeDomain()));
    insert(part->getChildNode(), note(10.0, 20.0, 64, 90));
    insert(part->getChildNode(), controller(30.0, 5, 1, 44));
    part->setLength(100.0);
    part->setOffset(5.0);
    part->setTransposeValue(-12);
    part->setVelocityValue(15);
    part->setRootKey(9);
    part->setTransposeLock(true);
    part->setTempo(128.0);
    part->getQuantize()->setGrid(3);
    part->getQuantize()->setSwing(0.5);

    FMemoryStream stream;
    {
        // The root is added before writing, and the block ends the writer before the stream is
        // read again.
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.addRoot("part", part.get()));
        ASSERT_TRUE(writer.write("Doc"));
    }
    stream.rewind();
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("Doc"));
    CmObject* kept = reader.getRootObjects().getXmlObject("part", "MMidiPartEvent");
    // The object still belongs to the archive. The test takes a reference of its own, as the Held
    // releases one at the end.
    if (kept) kept->retain();
    Held<CmObject> object(kept);
    ASSERT_NE(object.get(), nullptr);
    auto* back = static_cast<MMidiPartEvent*>(object.get());
    EXPECT_EQ(back->getLength(), 100.0);
    EXPECT_EQ(back->getOffset(), 5.0);
    EXPECT_EQ(back->getTranspose(), -12);
    EXPECT_EQ(back->getVelocity(), 15);
    EXPECT_EQ(back->getRootKey(), 9);
    EXPECT_TRUE(back->isTransposeLocked());
    double tempo = 0.0;
    EXPECT_TRUE(back->getTempo(tempo));
    EXPECT_EQ(tempo, 128.0);
    ASSERT_NE(back->getQuantize(), nullptr);
    EXPECT_EQ(back->getQuantize()->getGrid(), 3);
    EXPECT_EQ(back->getQuantize()->getSwing(), 0.5);
    ASSERT_NE(back->getChildNode(), nullptr);
    EXPECT_TRUE(back->getChildNode()->isA("MMidiPart"));
    const std::vector<MEvent*> events = eventsOf(back->getChildNode());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(static_cast<MMidiNote*>(events[0])->getData1(), 64);
    EXPECT_EQ(events[0]->getLength(), 20.0);
    // The controller at 30 lies in the restored window of 5 to 105, so the snapshot works on the
    // content that was read back.
    EXPECT_EQ(back->getSnapshotValue(5, 1), 44);
}
