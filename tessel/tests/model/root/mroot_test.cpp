// The project root: what a new and a restored project hold, both stored
// forms, event identifiers, the modified state, lengths and names, track
// numbering, and the update pass with its queue fed from several threads.

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "support/testpool.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempocommands.h"
#include "model/root/mroottransport.h"
#include "model/root/mrootupdater.h"
#include "model/tempo/mtempotrackevent.h"
#include "support/modeltesting.h"
#include "testsupport/archivetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

using namespace ModelTesting;
using QuivraTesting::TempFolder;

namespace
{

// Names in these tests are ASCII.
std::string rootAscii(const char16* text)
{
    // A null or empty text gives an empty string. Each unit is cut to one char, which is lossless
    // for ASCII names and would garble others.
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// Stands in for the document a root is built on and keeps the code of each notice it gets. The
// length test compares the number of codes before and after a call to tell whether the root
// announced anything.
class CountingDocument : public GDocument
{
    CM_DECLARE_CLASS_NO_RECORD(CountingDocument, GDocument)

    CountingDocument() = default;
    CountingDocument(const CountingDocument& other) = default;
    void update(CmObject* /*sender*/, int32 code) override { updates.push_back(code); }

    std::vector<int32> updates;
};

// Counts the change notices of the object it depends on.
class ChangeCounter : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ChangeCounter, CmObject)

    ChangeCounter() = default;
    ChangeCounter(const ChangeCounter& other) = default;
    void update(CmObject* /*sender*/, int32 /*code*/) override { ++count; }

    int32 count = 0;
};

// A track with a track data object and a content node, as the tracks of a
// project have.
class NumberedTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(NumberedTrack, TestTrack)

    explicit NumberedTrack(const char16* trackName = u"Audio") : TestTrack(nullptr)
    {
        auto* node = new MListNode(trackName);
        setChildNode(node);
        // The track took its own reference in setChildNode, so the constructor gives up the one it
        // got from new. Without this the node would outlive its track.
        node->releaseRef();
    }
    NumberedTrack(const NumberedTrack& other) = default;
};

// Plays the transport for the root: a test sets recording and position, and the refreshes and
// lengths handed over are kept for checking. It is installed by address, so each test that
// installs one takes it out again before its local goes.
class FakeTransport : public MRootTransport
{
public:
    bool isRecording() override { return recording; }
    double getPosition() override { return position; }
    void refreshLocators() override { ++refreshes; }
    void setProjectLength(double seconds) override { lengths.push_back(seconds); }

    bool recording = false;
    double position = 0.0;
    int32 refreshes = 0;
    std::vector<double> lengths;
};

struct RootFixture
{
    RootFixture() : root(new MRoot(&document)) {}
    ~RootFixture()
    {
        // The project singleton would otherwise keep pointing at a root that is about to lose the
        // fixture's reference. A root that is not the active one leaves the singleton as it is.
        if (MProject::instance()->getActiveRoot() == root) MProject::instance()->setActiveRoot(nullptr);
        // Finishing the queued nodes lets go of the contexts they keep for
        // announcing their changes, which hold the root.
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // A copy would hold the same root pointer and release a reference it never took.
    RootFixture(const RootFixture&) = delete;
    RootFixture& operator=(const RootFixture&) = delete;

    // The root's child node is the track list, and the tracks are inserted straight into it.
    MDataNode* tracks() const { return root->getChildNode(); }
    NumberedTrack* addTrack(const char16* name = u"Audio")
    {
        // Callers get a plain pointer without a reference of their own, so it is good only as long
        // as the tree keeps the track.
        auto* track = new NumberedTrack(name);
        EXPECT_TRUE(Tree::insert(tracks(), track));
        return track;
    }
    // Works for any event with a child node: the tests pass tracks as well as a part inside a
    // track. The event starts without an identifier; assignEventID has to be called for that.
    TimedEvent* addEvent(MEvent* track, double start, double length = 1.0)
    {
        auto* event = new TimedEvent(start, length);
        EXPECT_TRUE(Tree::insert(track->getChildNode(), event));
        return event;
    }
    // The node lets go of the event; it is gone unless the caller holds it.
    static void removeEvent(MEvent* event)
    {
        // Events leave through a write accessor of their parent node. A failed ASSERT_TRUE leaves
        // just this helper, not the test that called it.
        MAccessor* accessor = event->getParentNode()->createAccessor(MAccessor::kWrite);
        ASSERT_TRUE(accessor->remove(event));
        accessor->release();
    }

    // Declared before root because the order matters: the document exists when its address goes to
    // the new root, and it is destroyed after the destructor body has released that root.
    CountingDocument document;
    MRoot* root;
};

} // namespace

TEST(MRootTest, NewAndRestoredProjectsHaveTheirDefaults)
{
    RootFixture fixture;
    MRoot* root = fixture.root;
    ASSERT_NE(root->getPool(), nullptr);
    ASSERT_NE(root->getTempoTrackEvent(), nullptr);
    EXPECT_FLOAT_EQ(root->getTempoTrackEvent()->getTempo(0.0), 120.f);
    ASSERT_NE(root->getSignatureTrackEvent(), nullptr);
    EXPECT_EQ(root->getSignatureTrackEvent()->getNumerator(), 4);
    EXPECT_EQ(root->getSignatureTrackEvent()->getDenominator(), 4);
    ASSERT_NE(root->getAutoFadeSetting(), nullptr);
    EXPECT_STREQ(root->getAutoFadeSetting()->className(), "MAutoFadeSetting");
    EXPECT_NE(root->getActionHistory(), nullptr);
    EXPECT_FALSE(root->hasBeenActivated());
    // The cast moves the pointer to the interface base inside the tempo event, so the comparison
    // is between the same two subobjects.
    EXPECT_EQ(root->getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(root->getTempoTrackEvent()));

    // Restoring from an empty attribute list has to succeed and fill in the same defaults as a new
    // project, so that a project stored without one of these entries still opens with a usable
    // pool, tempo and signature.
    MRoot restored;
    FAttributes bare;
    ASSERT_TRUE(restored.restoreAttributes(bare));
    ASSERT_NE(restored.getPool(), nullptr);
    // A pool made while restoring has to be tied to the root being restored.
    EXPECT_EQ(restored.getPool()->getRoot(), &restored);
    ASSERT_NE(restored.getTempoTrackEvent(), nullptr);
    EXPECT_FLOAT_EQ(restored.getTempoTrackEvent()->getTempo(0.0), 120.f);
    ASSERT_NE(restored.getSignatureTrackEvent(), nullptr);
    EXPECT_EQ(restored.getSignatureTrackEvent()->getNumerator(), 4);
    ASSERT_NE(restored.getAutoFadeSetting(), nullptr);
    // A missing directory reads as null, not as an empty path.
    EXPECT_EQ(restored.getWorkingDirectory(), nullptr);
    EXPECT_FALSE(restored.isModified());
}

TEST(MRootTest, ArchiveModeLeavesOutLocationsAndIdentifiers)
{
    struct Case
    {
        uint32 mode;
        bool locations;
        bool ids;
    };
    // Each row gives a mode and which entries it leaves in the list. The two flags act
    // independently: with kArchiveNoEventIds alone the directory and pool are stored and the
    // identifiers are not.
    const Case cases[] = {
        {0, true, true},
        {kArchiveNoLocations, false, true},
        {kArchiveNoEventIds, true, false},
        {kArchiveNoLocations | kArchiveNoEventIds, false, false},
    };
    for (const Case& entry : cases)
    {
        RootFixture fixture;
        auto* path = new FNPath(u"/tmp/project", static_cast<int16>(FPath::kFolder));
        fixture.root->setWorkingDirectory(path);
        path->releaseRef();
        NumberedTrack* track = fixture.addTrack();
        // At least one identified event is needed, since an empty table writes no "Event IDs"
        // entry in any mode and the rows expecting one would fail.
        fixture.root->assignEventID(fixture.addEvent(track, 1.0));

        // storeAttributes takes no mode of its own, so the scope must be open before the call and
        // still be open while it runs.
        ArchiveModeScope scope(entry.mode);
        FAttributes list;
        ASSERT_TRUE(fixture.root->storeAttributes(list));
        EXPECT_EQ(list.hasAttribute("Working Directory"), entry.locations) << entry.mode;
        EXPECT_EQ(list.hasAttribute("Pool"), entry.locations) << entry.mode;
        EXPECT_EQ(list.hasAttribute("Event IDs"), entry.ids) << entry.mode;
        // These three are stored whatever the mode.
        EXPECT_TRUE(list.hasAttribute("Tempo Track"));
        EXPECT_TRUE(list.hasAttribute("Signature Track"));
        EXPECT_TRUE(list.hasAttribute("Auto Fade Settings"));
    }
}

TEST(MRootTest, EventIdentifiersFollowTheLastAfterPruning)
{
    struct Case
    {
        int removed; // index of the event taken out of the tree
        int32 next;
    };
    // The next identifier is one above the last entry left in the table, and gaps are not filled.
    // Taking out index 2 (identifier 3) leaves 1 and 2, so 3 is given again; taking out index 1
    // (identifier 2) leaves 1 and 3, so the next is 4.
    for (const Case& entry : {Case{2, 3}, Case{1, 4}})
    {
        RootFixture fixture;
        NumberedTrack* track = fixture.addTrack();
        std::vector<TimedEvent*> events;
        for (int i = 0; i < 3; ++i)
        {
            events.push_back(fixture.addEvent(track, i));
            EXPECT_EQ(fixture.root->assignEventID(events.back()), i + 1);
        }
        // An event that already has an identifier gets the same one back, and null gets 0. Neither
        // call uses up a number, as the identifiers expected further down show.
        EXPECT_EQ(fixture.root->assignEventID(events[1]), 2);
        EXPECT_EQ(fixture.root->assignEventID(nullptr), 0);

        MEvent* gone = events[static_cast<size_t>(entry.removed)];
        // Held here so that the event outlives its removal and the lookups below compare a live
        // pointer. The reference goes only after the save has dropped the event from the table.
        gone->retain();
        RootFixture::removeEvent(gone);
        // Still in the table until the next save, but no longer in the tree.
        EXPECT_EQ(fixture.root->findEventByID(entry.removed + 1, false), gone);
        // With true as second argument the lookup accepts only events that are still in the tree;
        // with false the table entry alone is enough.
        EXPECT_EQ(fixture.root->findEventByID(entry.removed + 1, true), nullptr);
        EXPECT_EQ(fixture.root->findEventByID(1, true), events[0]);
        EXPECT_EQ(fixture.root->findEventByID(99, false), nullptr);

        FAttributes list;
        // Storing also prunes the table itself, not just the written list. That is why it has to
        // come before the next assignEventID.
        ASSERT_TRUE(fixture.root->storeAttributes(list));
        EXPECT_EQ(list.getListCount("Event IDs"), 2);
        gone->releaseRef();
        TimedEvent* fresh = fixture.addEvent(track, 5.0);
        EXPECT_EQ(fixture.root->assignEventID(fresh), entry.next);
    }
}

TEST(MRootTest, SavingATableWhoseEventsAreAllGoneWritesNoEntries)
{
    RootFixture fixture;
    NumberedTrack* track = fixture.addTrack();
    TimedEvent* event = fixture.addEvent(track, 1.0);
    fixture.root->assignEventID(event);
    // Nobody retains the event this time, so the pointer is stale from here on. The save below has
    // to find the entry dead without any help from the test.
    RootFixture::removeEvent(event);
    FAttributes list;
    ASSERT_TRUE(fixture.root->storeAttributes(list));
    // An empty table leaves the attribute out altogether instead of writing an empty list, and the
    // table in memory is emptied too.
    EXPECT_FALSE(list.hasAttribute("Event IDs"));
    EXPECT_EQ(fixture.root->getEventIds().count(), 0);
}

TEST(MRootTest, BinaryFormKeepsWideIdentifiersAndSkipsForeignEvents)
{
    RootFixture fixture;
    NumberedTrack* track = fixture.addTrack();
    TimedEvent* first = fixture.addEvent(track, 1.0);
    TimedEvent* second = fixture.addEvent(track, 2.0);
    // Ids past the 16-bit range, as a long-lived project reaches them.
    FAttributes seeded;
    // No identifiers have been given yet, so this list has no "Event IDs" entry and the entries
    // queued below make up the whole table.
    ASSERT_TRUE(fixture.root->storeAttributes(seeded));
    for (auto [id, event] : {std::pair<int64, MEvent*>{70000, first}, std::pair<int64, MEvent*>{70001, second}})
    {
        auto* entry = new FAttributes;
        entry->setInt("ID", id);
        entry->setObject("Event", event, 2);
        seeded.queueObject("Event IDs", entry);
    }
    auto* stray = new TimedEvent(9.0);
    auto* entry = new FAttributes;
    entry->setInt("ID", 70002);
    entry->setObject("Event", stray, 1);
    seeded.queueObject("Event IDs", entry);
    ASSERT_TRUE(fixture.root->restoreAttributes(seeded));
    // The stray event is not in the tree: keeping it would leave it dangling.
    ASSERT_EQ(fixture.root->getEventIds().count(), 2);
    // The table ends at 70001, so the next identifier is 70002. The stray event carried that same
    // number, which shows its entry was dropped and did not push the counter on.
    EXPECT_EQ(fixture.root->assignEventID(fixture.addEvent(track, 3.0)), 70002);

    FMemoryStream stream;
    {
        // The writing archive is closed by the end of this block, before the stream is rewound and
        // a second archive reads from it.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(fixture.root, true));
    }
    stream.rewind();
    FNewArchive archive(&stream, false);
    auto* read = static_cast<MRoot*>(archive.readObject("MRoot", true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getEventIds().count(), 3);
    // The table comes back in identifier order: 70000, 70001, then the 70002 given above. None of
    // them was cut to 16 bits.
    EXPECT_EQ(read->getEventIds().at(0)->key, 70000);
    EXPECT_EQ(read->getEventIds().at(2)->key, 70002);
    MEvent* found = read->findEventByID(70001, true);
    ASSERT_NE(found, nullptr);
    // The start of 2.0 shows that 70001 leads to the read copy of the second event and not just to
    // any event.
    EXPECT_DOUBLE_EQ(found->getStart(), 2.0);
    EXPECT_FLOAT_EQ(read->getTempoTrackEvent()->getTempo(0.0), 120.f);
    EXPECT_NE(read->getPool(), nullptr);
    EXPECT_NE(read->getAutoFadeSetting(), nullptr);
    read->release();
}

TEST(MRootTest, RegisteredUnderItsNameAndItsAlias)
{
    FClass* record = FClassRegistry::instance()->find("MRoot");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getVersion(), 6);
    EXPECT_STREQ(record->getPersistentName(), "Root of Engine");
    // Looked up by class name above and made by persistent name here; both names have to lead to
    // the same class.
    CmObject* made = FClassRegistry::instance()->createInstance("Root of Engine");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isTypeOf("MRoot"));
    EXPECT_TRUE(made->isA("MGroupEvent"));
    made->releaseRef();
}

TEST(MRootTest, ModifiedStateFollowsTheSavedAction)
{
    RootFixture fixture;
    MRoot* root = fixture.root;
    GActionProcessor* history = root->getActionHistory();
    // Remembers the present point of the history as the saved one. The history is still empty
    // here, so undoing everything later counts as unmodified again.
    root->clearModified();
    EXPECT_FALSE(root->isModified());

    // The history keeps its own reference; the caller's goes at once, so a
    // dropped action is really gone.
    auto push = [history]()
    {
        auto* action = new GAction("Edit", "Command");
        action->setUndoable(true);
        const bool pushed = history->push(action);
        action->releaseRef();
        return pushed;
    };
    ASSERT_TRUE(push());
    EXPECT_TRUE(root->isModified());
    ASSERT_TRUE(history->undo());
    // Undo brings the history back to the saved point, so the project is clean without another
    // clearModified.
    EXPECT_FALSE(root->isModified());
    ASSERT_TRUE(push());
    EXPECT_TRUE(root->isModified());

    // Saved after the new command, then the command is undone and another
    // one takes its place: the dropped saved action's address can never come
    // back, so the project stays modified.
    root->clearModified();
    EXPECT_FALSE(root->isModified());
    ASSERT_TRUE(history->undo());
    // Each push replaces the undone action, which may free it, and the allocator may hand the same
    // address to a later action. Eight rounds give that a fair chance: a root that compared bare
    // addresses would now and then take a new action for the saved one.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(push());
        EXPECT_TRUE(root->isModified()) << i;
        ASSERT_TRUE(history->undo());
    }

    root->clearModified();
    // Setting the state by hand works without any action in the history.
    root->setModified();
    EXPECT_TRUE(root->isModified());
    root->clearModified();
    // A change in the pool counts as a change of the project, and clearing the root clears the
    // pool along with it.
    root->getPool()->setModified();
    EXPECT_TRUE(root->isModified());
    root->clearModified();
    EXPECT_FALSE(root->getPool()->isModified());
}

TEST(MRootTest, LengthIsCappedAndTheSameLengthTellsNobody)
{
    RootFixture fixture;
    MRoot* root = fixture.root;
    root->setLength(120.0);
    EXPECT_EQ(fixture.document.updates.size(), 1u);
    // The same length again is no change, so the document still has one notice.
    root->setLength(120.0);
    EXPECT_EQ(fixture.document.updates.size(), 1u);
    root->setLength(3000000.0);
    EXPECT_DOUBLE_EQ(root->getLength(), MRoot::kMaxLength);
    EXPECT_EQ(fixture.document.updates.size(), 2u);
    // The cap comes before the comparison: this value becomes kMaxLength, which is already set, so
    // no third notice follows.
    root->setLength(MRoot::kMaxLength + 5.0);
    EXPECT_EQ(fixture.document.updates.size(), 2u);

    // Only the active root hands its length to the transport.
    FakeTransport transport;
    MRootTransport::install(&transport);
    root->setLength(60.0);
    EXPECT_TRUE(transport.lengths.empty());
    // Becoming active does not hand over the length already set: the list expected below holds 90
    // and not the earlier 60.
    MProject::instance()->setActiveRoot(root);
    root->setLength(90.0);
    EXPECT_EQ(transport.lengths, (std::vector<double>{90.0}));
    // Taken out by hand because locals go in reverse order: the transport is destroyed before the
    // fixture, whose destructor still has to deactivate the root.
    MRootTransport::install(nullptr);
}

TEST(MRootTest, NamesComeFromTheFileTheTitleOrUntitled)
{
    RootFixture fixture;
    EXPECT_EQ(rootAscii(fixture.root->getName()), "Untitled");
    fixture.document.setTitle(u"Demo");
    EXPECT_EQ(rootAscii(fixture.root->getName()), "Demo");
    // Without a file path, setName changes the document's title and touches nothing on disk.
    fixture.root->setName(u"Other");
    EXPECT_EQ(rootAscii(fixture.document.getTitle().text16()), "Other");
}

TEST(MRootTest, RenamingTheFileKeepsItsExtension)
{
    struct Case
    {
        const char16* name;
        const char* expected;
    };
    // Only the last extension is swapped for that of the file, so "My.Song.mid" becomes
    // "My.Song.qvp". A name without an extension is taken as it stands and gets none added.
    const Case cases[] = {
        {u"Song.txt", "Song.qvp"},
        {u"Song.qvp", "Song.qvp"},
        {u"Song", "Song"},
        {u"My.Song.mid", "My.Song.qvp"},
    };
    for (const Case& entry : cases)
    {
        TempFolder folder("rootname");
        const std::string original = folder.at("Demo.qvp");
        // The temporary stream closes at the end of the statement, so the file is there and no
        // longer open when it is renamed.
        std::ofstream(original) << "x";
        // The program's file system does the rename; one made here would
        // take its place and leave the program without one when it goes.
        ASSERT_NE(FNFileSystem::instance(), nullptr);
        RootFixture fixture;
        FString text;
        text.assign(original.c_str());
        auto* path = new FNPath(text.text16(), static_cast<int16>(FPath::kFile));
        fixture.document.setPath(path);
        path->releaseRef();
        // Once a path is set, the name is the file name with its extension.
        EXPECT_EQ(rootAscii(fixture.root->getName()), "Demo.qvp");
        fixture.root->setName(entry.name);
        // Checks the disk rather than getName, so a rename that changed only the name in memory
        // would fail here.
        EXPECT_TRUE(std::filesystem::exists(folder.at(entry.expected))) << entry.expected;
    }
}

TEST(MRootTest, TracksAreNumberedWithTheirMixerChannels)
{
    RootFixture fixture;
    std::vector<NumberedTrack*> tracks;
    for (int i = 0; i < 3; ++i)
        tracks.push_back(fixture.addTrack());
    // The root was never activated, so no update pass does the numbering; the test asks for it
    // directly.
    fixture.root->renumberTracks();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tracks[static_cast<size_t>(i)]->getTrack()->getTrackNumber(), i + 1);
    // Hidden tracks get no number.
    tracks[1]->setInt(fourCharId("THid"), 1);
    // Numbers close up over the hidden track: the third track had 3 from the first numbering and
    // now gets 2.
    EXPECT_EQ(fixture.root->numberTracks(), 3);
    EXPECT_EQ(tracks[2]->getTrack()->getTrackNumber(), 2);
}

TEST(MRootTest, TrackListGroupsAreNumberedFromNineDown)
{
    struct Case
    {
        int32 trackLists;
        std::vector<int> order; // track indices in numbering order
    };
    // Track 0 without id, 1 in list 2, 2 with the out-of-range id 12.
    const Case cases[] = {{2, {1, 0, 2}}, {1, {0, 1, 2}}};
    for (const Case& entry : cases)
    {
        RootFixture fixture;
        std::vector<NumberedTrack*> tracks;
        for (int i = 0; i < 3; ++i)
            tracks.push_back(fixture.addTrack());
        tracks[1]->setInt(fourCharId("TLID"), 2);
        tracks[2]->setInt(fourCharId("TLID"), 12);
        auto* collection = new PTrackListCollection(entry.trackLists);
        // The root takes its own reference, so the test's one can go right after.
        fixture.root->setTrackListCollection(collection);
        collection->releaseRef();
        fixture.root->renumberTracks();
        for (size_t n = 0; n < entry.order.size(); ++n)
            EXPECT_EQ(tracks[static_cast<size_t>(entry.order[n])]->getTrack()->getTrackNumber(),
                      static_cast<int32>(n + 1))
                << entry.trackLists;
    }
}

TEST(MRootTest, MakeNameUniqueCountsTheEventsOfTheClass)
{
    for (bool taken : {false, true})
    {
        RootFixture fixture;
        NumberedTrack* first = fixture.addTrack(u"Audio");
        fixture.addTrack(u"Audio");
        fixture.addTrack(taken ? u"Audio 04" : u"Bass");
        // The number starts from the count of events of the class, whatever their names: three
        // tracks give 3 + 1, so "Audio 04" although only two are called "Audio". If that name is
        // taken, the next one is tried, giving "Audio 05".
        fixture.root->makeNameUnique(first);
        EXPECT_EQ(rootAscii(first->getName()), taken ? "Audio 05" : "Audio 04");
    }
}

TEST(MRootTest, CloneTakesItsOwnReferences)
{
    RootFixture fixture;
    MProjectPool* pool = fixture.root->getPool();
    auto* copy = static_cast<MRoot*>(fixture.root->clone());
    // The clone shares the pool and the tempo track with the original instead of copying them.
    // Each root needs a reference of its own, or releasing the copy would free members the
    // original still uses.
    EXPECT_EQ(copy->getPool(), pool);
    EXPECT_EQ(copy->getTempoTrackEvent(), fixture.root->getTempoTrackEvent());
    copy->releaseRef();
    // The original still holds working members after the copy is gone.
    EXPECT_EQ(fixture.root->getPool()->getRoot(), fixture.root);
    EXPECT_FLOAT_EQ(fixture.root->getTempoTrackEvent()->getTempo(0.0), 120.f);
    EXPECT_EQ(fixture.tracks()->getRoot(), fixture.root);
}

TEST(MRootTest, InterfacesShareTheRootsCount)
{
    RootFixture fixture;
    void* face = nullptr;
    ASSERT_EQ(fixture.root->queryInterface(Veltraxon::IProject::iid, &face), Veltraxon::kResultOk);
    // Asked for as IProject but used as IProject2. Going through void* checks nothing, so this
    // holds only as long as the root answers that iid with its IProject2 face.
    auto* project = static_cast<Veltraxon::IProject2*>(face);
    EXPECT_EQ(project->getOptionalTrack(), nullptr);
    EXPECT_FLOAT_EQ(project->getSampleRateFloat(), 44100.f);
    EXPECT_EQ(project->getSampleFormat(), 16);
    // Pairs with the reference queryInterface handed out. It counts on the root itself, so a
    // missing release would keep the whole project alive.
    project->release();
    ASSERT_EQ(fixture.root->queryInterface(Veltraxon::IProjectPrivate::iid, &face), Veltraxon::kResultOk);
    Veltraxon::String name;
    // The document has neither a path nor a title here, so there is no name to give.
    EXPECT_FALSE(static_cast<Veltraxon::IProjectPrivate*>(face)->getDocumentName(name));
    static_cast<Veltraxon::IProjectPrivate*>(face)->release();
}

// ---------------------------------------------------------------------------
// The update pass

TEST(MRootUpdateTest, QueuesOnlyAfterActivationAndEachNodeOnce)
{
    RootFixture fixture;
    NumberedTrack* track = fixture.addTrack();
    MDataNode* content = track->getChildNode();
    // Nothing is queued before markActivated, and the refusal is told by the return value.
    EXPECT_FALSE(fixture.root->queueNode(content));
    fixture.root->markActivated();
    EXPECT_TRUE(fixture.root->queueNode(content));
    // Queueing a node that already waits still answers true, though it is not added again; the
    // count of 1 below shows this.
    EXPECT_TRUE(fixture.root->queueNode(content));
    CmLinkedList queued;
    // The list only borrows the nodes for counting; they belong to the tree and must survive the
    // list.
    queued.ownership = 0;
    fixture.root->getUpdater()->copyQueue(queued);
    EXPECT_EQ(queued.count(), 1);
    EXPECT_TRUE(content->getNodeFlags() & MDataNode::kNodeQueued);
    // The queue entry and the mark on the node have to go together. A mark left behind would make
    // the node look queued when it is not.
    fixture.root->dequeueNode(content);
    EXPECT_FALSE(fixture.root->getUpdater()->hasQueuedNodes());
    EXPECT_FALSE(content->getNodeFlags() & MDataNode::kNodeQueued);
}

TEST(MRootUpdateTest, ChangeInsideAPartReachesTheTrackListAndTheRootOnce)
{
    RootFixture fixture;
    NumberedTrack* track = fixture.addTrack();
    auto* partNode = new MListNode(u"Part");
    auto* part = new ContainerEvent(0.0, 4.0, partNode);
    partNode->releaseRef();
    ASSERT_TRUE(Tree::insert(track->getChildNode(), part));
    // Works off whatever building the tree may have queued. The flags are then cleared, so that
    // those seen later come from the one event added below.
    fixture.root->getUpdater()->processQueue(fixture.root);
    fixture.tracks()->clearFlags(~0u);
    track->getChildNode()->clearFlags(~0u);
    fixture.root->markActivated();

    ChangeCounter counter;
    fixture.root->addDependent(&counter);
    // The event goes into the part, so it is the part's node that is queued, two levels below the
    // track list.
    fixture.addEvent(part, 1.0);
    EXPECT_TRUE(partNode->getNodeFlags() & MDataNode::kNodeQueued);
    partNode->setFlags(MDataNode::kChangeTrackOwned);
    uint32 seen = 0;
    struct Watcher : CmObject
    {
        uint32* seen;
        MDataNode* list;
        // Reads the flags while the notice is being sent. After the pass they are back to 0, so
        // looking at them then would show nothing.
        void update(CmObject*, int32) override { *seen = list->getFlags(); }
    } watcher;
    watcher.seen = &seen;
    watcher.list = fixture.tracks();
    fixture.tracks()->addDependent(&watcher);
    fixture.root->getUpdater()->processQueue(fixture.root);
    // Both dependents are locals and have to be taken off before they are destroyed, since the
    // list and the root live on until the fixture goes.
    fixture.tracks()->removeDependent(&watcher);
    fixture.root->removeDependent(&counter);
    // 0x43 is 0x40 + 0x02 + 0x01: all three bits must be set on the list during the notice, and
    // other bits are ignored.
    EXPECT_EQ(seen & 0x43u, 0x43u);
    // One notice in all, although the change climbs through the part, the track content and the
    // track list.
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(fixture.tracks()->getFlags(), 0u);
}

TEST(MRootUpdateTest, AddingATrackRenumbersInThePass)
{
    RootFixture fixture;
    fixture.root->markActivated();
    NumberedTrack* first = fixture.addTrack();
    fixture.root->getUpdater()->processQueue(fixture.root);
    EXPECT_EQ(first->getTrack()->getTrackNumber(), 1);
    NumberedTrack* second = fixture.addTrack();
    // Inserting does not number the track; it stays at 0 until the next pass.
    EXPECT_EQ(second->getTrack()->getTrackNumber(), 0);
    fixture.root->getUpdater()->processQueue(fixture.root);
    EXPECT_EQ(second->getTrack()->getTrackNumber(), 2);
}

TEST(MRootUpdateTest, TempoChangeRefreshesTheActiveRootsLocatorsAndMarksModified)
{
    for (bool active : {false, true})
    {
        RootFixture fixture;
        fixture.root->markActivated();
        FakeTransport transport;
        MRootTransport::install(&transport);
        if (active) MProject::instance()->setActiveRoot(fixture.root);
        // Cleared just before the command, so that the modified state checked below can come only
        // from the tempo change.
        fixture.root->clearModified();
        MTempoTrackEvent* tempo = fixture.root->getTempoTrackEvent();
        auto* change = new MSetTempoCommand(tempo->eventAt(0), tempo->getChildNode(), 90.f);
        MCommand::perform(change);
        change->releaseRef();
        fixture.root->getUpdater()->processQueue(fixture.root);
        // Locators are refreshed for the active root alone, while both roots end up modified.
        EXPECT_EQ(transport.refreshes, active ? 1 : 0);
        EXPECT_TRUE(fixture.root->isModified());
        MRootTransport::install(nullptr);
    }
}

TEST(MRootUpdateTest, RecordingNearTheEndLengthensTheProjectAtIdle)
{
    RootFixture fixture;
    fixture.root->setLength(120.0);
    FakeTransport transport;
    transport.recording = true;
    transport.position = 100.0;
    MRootTransport::install(&transport);
    FMessage idle("Idle");
    EXPECT_TRUE(fixture.root->notify(idle));
    // At position 100 of 120 only 20 are left, and the idle notice raises the length to 430. At
    // position 200 there are still 230 left, so the second notice changes nothing.
    EXPECT_DOUBLE_EQ(fixture.root->getLength(), 430.0);
    transport.position = 200.0;
    EXPECT_TRUE(fixture.root->notify(idle));
    EXPECT_DOUBLE_EQ(fixture.root->getLength(), 430.0);
    MRootTransport::install(nullptr);
}

TEST(MRootUpdateTest, NodesQueuedFromManyThreadsAreKeptOnce)
{
    RootFixture fixture;
    fixture.root->markActivated();
    std::vector<NumberedTrack*> tracks;
    for (int i = 0; i < 8; ++i)
        tracks.push_back(fixture.addTrack());
    // Empties the queue of what adding the tracks put there, so that the count of 8 further down
    // comes from the threads alone.
    fixture.root->getUpdater()->processQueue(fixture.root);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&fixture, &tracks]()
            {
                // Four threads with 200 rounds over 8 nodes make 6400 calls. Checking the mark and
                // adding the node must be one guarded step: if two threads could both find a node
                // unqueued, it would be added twice and the count would pass 8.
                for (int round = 0; round < 200; ++round)
                    for (NumberedTrack* track : tracks)
                        fixture.root->queueNode(track->getChildNode());
            });
    // All threads must be done before the queue is copied, and before the fixture and tracks they
    // use by reference go away.
    for (std::thread& thread : threads)
        thread.join();
    CmLinkedList queued;
    queued.ownership = 0;
    fixture.root->getUpdater()->copyQueue(queued);
    EXPECT_EQ(queued.count(), 8);
    fixture.root->getUpdater()->processQueue(fixture.root);
    EXPECT_FALSE(fixture.root->getUpdater()->hasQueuedNodes());
    for (NumberedTrack* track : tracks)
        EXPECT_FALSE(track->getChildNode()->getNodeFlags() & MDataNode::kNodeQueued);
}

namespace
{

// An event that counts the ones alive, to see what reading leaves behind.
class RootCountedEvent : public TimedEvent
{
    // Declared with a class record, unlike the helpers at the top, because the archive has to
    // create these events again when it reads them.
    CM_DECLARE_CLASS(RootCountedEvent, TimedEvent)

    explicit RootCountedEvent(double start = 0.0) : TimedEvent(start, 1.0) { ++alive; }
    // Copies count as well, since the destructor counts down for them too.
    RootCountedEvent(const RootCountedEvent& other) : TimedEvent(other) { ++alive; }
    ~RootCountedEvent() override { --alive; }
    // One count for the whole process. The test expects exactly 3 after its inserts, so no other
    // event of this class may be alive when it starts.
    static inline int32 alive = 0;
};

CM_IMPLEMENT_CLASS(RootCountedEvent, TimedEvent, 1);

} // namespace

// A stored event table that runs out before its count: the events it read
// are given back, so that nothing of the tree they belong to outlives the
// project (nor a stored tempo track, which holds itself through its node).
TEST(MRootTest, ATableThatRunsOutKeepsNoEventItRead)
{
    RootFixture fixture;
    NumberedTrack* track = fixture.addTrack();
    for (double start : {1.0, 2.0, 3.0})
    {
        auto* event = new RootCountedEvent(start);
        ASSERT_TRUE(Tree::insert(track->getChildNode(), event));
        fixture.root->assignEventID(event);
    }
    ASSERT_EQ(RootCountedEvent::alive, 3);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(fixture.root, true));
    }
    // Seeking to the end gives the position there, which is the size of the stored project.
    const int64 size = stream.seek(0, 2);
    std::vector<uint8> bytes(static_cast<size_t>(size));
    stream.seek(0, 0);
    ASSERT_EQ(stream.readRaw(bytes.data(), int32(size)), int32(size));
    // The table's count (3) and its first identifier (1), from the end.
    const uint8 table[] = {3, 0, 0, 0, 1, 0, 0, 0};
    // Searches for the last match, because the same eight bytes could also turn up earlier in the
    // stream.
    const auto found = std::find_end(bytes.begin(), bytes.end(), std::begin(table), std::end(table));
    ASSERT_NE(found, bytes.end());
    const size_t at = static_cast<size_t>(found - bytes.begin());
    // A count beyond the entries: reading runs out after the third and the
    // project is refused; the count written reads whole.
    for (int32 count : {3, 4, 1000})
    {
        SCOPED_TRACE(count);
        // Every round starts from the undamaged bytes and changes only the four of the count.
        std::vector<uint8> damaged = bytes;
        // Copies the int32 as it lies in memory, which matches the low-byte-first form of the
        // stored count on a little-endian machine.
        std::memcpy(damaged.data() + at, &count, sizeof count);
        FMemoryStream in;
        in.writeRaw(damaged.data(), int32(damaged.size()));
        in.seek(0, 0);
        {
            FNewArchive archive(&in, false);
            if (CmObject* read = archive.readObject("MRoot", true))
            {
                EXPECT_EQ(count, 3);
                // Three events of the fixture plus three read from the stream.
                EXPECT_EQ(RootCountedEvent::alive, 6);
                // As in the fixture's destructor, the queue goes first: contexts kept by queued
                // nodes hold the root, and releasing it alone would not free it.
                static_cast<MRoot*>(read)->clearUpdateQueue();
                read->releaseRef();
            }
            else
                EXPECT_NE(count, 3);
        }
        // Back to the fixture's own three after every round. With a count of 4 or 1000 this shows
        // that the three events read before the entries ran out were freed with the refused
        // project.
        EXPECT_EQ(RootCountedEvent::alive, 3);
    }
}

// A working directory whose stored name runs past its record: the project
// reads all the same, without a working directory, as it did before paths cut
// short answered false.
TEST(MRootTest, ADamagedWorkingDirectoryCostsOnlyTheDirectory)
{
    RootFixture fixture;
    // Gives the stored project some content, so that the count of 1 at the end shows the rest was
    // read.
    fixture.addTrack();
    auto* folder = new FNPath(u"/music/Songs/", FPath::kFolder);
    fixture.root->setWorkingDirectory(folder);
    folder->releaseRef();
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(archive.writeObject(fixture.root, true));
    }
    ArchiveTesting::Bytes bytes = ArchiveTesting::contentOf(stream);
    // Asserted, because if the name were not found the bytes would stay whole and the checks below
    // would test nothing.
    ASSERT_TRUE(ArchiveTesting::damageNameCount(bytes, "Songs"));
    FMemoryStream damaged;
    damaged.writeRaw(bytes.data(), int32(bytes.size()));
    damaged.seek(0, 0);
    FNewArchive archive(&damaged, false);
    auto* read = static_cast<MRoot*>(archive.readObject("MRoot", true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getChildNode()->count(), 1);
    // The damaged path is dropped altogether; no shortened directory is left in its place.
    EXPECT_EQ(read->getWorkingDirectory(), nullptr);
    read->clearUpdateQueue();
    read->releaseRef();
}
