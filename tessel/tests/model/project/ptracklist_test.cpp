// The track list model over a small project built in code: row heights and
// their limits from the track attributes, which tracks a list shows and in
// which order (folders, automation lanes, list numbers), enlarged rows, edit
// states through a test edit-unit factory, the one announcement of a burst of
// selection changes, and the stored form (attributes and the binary form
// that is read and ignored).

#include "model/project/ptracklist.h"

#include "../folders/foldertesting.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "gui/views/uscale.h"
#include "gui/windows/udesktop.h"
#include "model/automation/mautomationnode.h"
#include "model/project/editunitfactory.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FolderTesting::Project;

namespace
{

// FixH is given in pixels, while MinR and MaxR count rows.
constexpr uint32 kFixH = fourCharId("FixH");
constexpr uint32 kMinR = fourCharId("MinR");
constexpr uint32 kMaxR = fourCharId("MaxR");
// The number of the list a track belongs to. A track without it shows up in list 0.
constexpr uint32 kTLID = fourCharId("TLID");
constexpr uint32 kTHid = fourCharId("THid");

// An edit unit that counts what the entry asks of it.
class TlEditUnit : public CmObject, public Veltraxon::IEditUnit
{
public:
    // The index is the edit state the unit was made for, so a stored and restored index tells
    // which unit wrote the data.
    explicit TlEditUnit(int32 index) : index(index) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    // Reference calls made through IEditUnit go to the CmObject count, so both base classes share
    // one lifetime.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void activate(bool state) override { activations.push_back(state); }
    bool storeState(FAttributes& attributes) override { return attributes.setInt("UnitIndex", index); }
    bool restoreState(FAttributes& attributes) override
    {
        restored = attributes.getInt64Value("UnitIndex");
        return true;
    }

    int32 index;
    // Stays at -1 until restoreState runs, which sets a unit that was never restored apart from
    // one that read index 0.
    int64 restored = -1;
    std::vector<bool> activations;
};

// Tracks of this class get their edit units from TlFactory.
class TlTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(TlTrack, MTrackEvent)
    using MTrackEvent::MTrackEvent;
};

// Knows views 0 and 1; `refuse` makes the next creations fail.
class TlFactory : public EditUnitFactory
{
public:
    // The caller receives the creating reference. A null return is how the factory declines.
    Veltraxon::IEditUnit* createView(int32 index, MContext* /*parent*/) override
    {
        if (refuse) return nullptr;
        return new TlEditUnit(index);
    }
    bool hasView(int32 index) override { return index == 0 || index == 1; }
    // Static because the registry makes the factory through makeTlFactory and a test holds no
    // pointer to it. A test that sets it must clear it again, or later tests in the same process
    // get no edit units.
    static inline bool refuse = false;
};

CmObject* makeTlFactory(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new TlFactory;
}

// Registered during static initialisation, under the class name of TlTrack, which ties these
// tracks to this factory. Tests that need edit units assert the flag first, so a failed
// registration shows up as itself and not as a missing unit.
const bool kFactoryRegistered = FComponentRegistry::instance()->registerComponent(
    EditUnitFactory::kCategory, "TlTrack", 1, makeTlFactory);

struct TrackListFixture
{
    TrackListFixture() : list(new PTrackList(project.root, 0)) {}
    // The list goes first, then the queued messages are delivered. Members are destroyed after
    // this body, so the project is still alive for both steps.
    ~TrackListFixture()
    {
        list->releaseRef();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    TrackListFixture(const TrackListFixture&) = delete;
    TrackListFixture& operator=(const TrackListFixture&) = delete;

    MTrackEvent* add(MDataNode* into = nullptr, const char16* name = u"Track")
    {
        MTrackEvent* track = project.addTrack(into);
        track->setName(name);
        return track;
    }
    // Builds the track by hand because project.addTrack makes a plain track, which has no factory
    // for edit units.
    TlTrack* addEditable(MDataNode* into = nullptr)
    {
        auto* parts = new MListNode(u"Parts");
        auto* data = new MTrack;
        auto* track = new TlTrack(parts, data);
        // The track holds its own references to both nodes, so the creating ones are given back.
        // The track itself is not released, since inserting it hands its creating reference to the
        // tree.
        parts->releaseRef();
        data->releaseRef();
        ModelTesting::Tree::insert(into ? into : project.tracks, track);
        return track;
    }
    // The list follows its root's structure changes.
    void structureChanged()
    {
        // The flag tells the list what kind of change it hears about and is up only during the
        // call. Calling update directly makes the rebuild happen at once, without waiting for a
        // notification.
        project.tracks->setFlags(MDataNode::kChangeMembers);
        list->update(project.root, 1);
        project.tracks->clearFlags(MDataNode::kChangeMembers);
    }
    // Names in display order, so one comparison checks both which tracks are shown and how they
    // are sorted.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (int32 i = 0; i < list->count(); ++i)
        {
            Veltraxon::String name(list->entryAt(i)->getTrack()->getName());
            name.toMultiByte();
            // text8 may return null, which must not reach the std::string constructor.
            names.emplace_back(name.text8() ? name.text8() : "");
        }
        return names;
    }

    // Must stay declared before the list: members are initialised in this order, and the list is
    // built from project.root.
    Project project;
    PTrackList* list;
};

} // namespace

TEST(TrackListEntry, HeightsSnapToRowsWithinTheListLimits)
{
    TrackListFixture fixture;
    fixture.add();
    fixture.structureChanged();
    ASSERT_EQ(fixture.list->count(), 1);
    PTrackListEntry* entry = fixture.list->entryAt(0);
    // From one row on, n rows take 17 * n + 2 pixels: 2 rows give 36 and the upper limit of 22
    // rows gives 376. Zero rows is a case of its own with 13 pixels.
    EXPECT_EQ(entry->getHeight(), 36);
    EXPECT_EQ(entry->getMaxHeight(), 376);
    EXPECT_EQ(entry->getMinHeight(), 13);
    EXPECT_EQ(entry->getRows(), 2);

    // A height goes to the nearest row count and is then held within 13 to 376. For 50, (50 - 2) /
    // 17 is about 2.8, so 3 rows and 53 pixels; 20 comes to 1 row and 19 pixels. The extreme
    // values check that the arithmetic does not overflow.
    const struct
    {
        int32 asked;
        int32 height;
    } cases[] = {{50, 53}, {20, 19}, {10, 13}, {13, 13}, {1000, 376}, {-40, 13}, {INT32_MAX, 376}};
    for (const auto& c : cases)
    {
        entry->setHeight(c.asked, false);
        EXPECT_EQ(entry->getHeight(), c.height) << c.asked;
        EXPECT_EQ(entry->getTrack()->getRawHeight(), c.height) << "the track keeps the height";
    }
    // Relies on the last case of the table, which left the row at 376. The return value says
    // whether anything changed.
    EXPECT_FALSE(entry->setHeight(376, false)) << "unchanged";
    EXPECT_TRUE(entry->setRows(0, false));
    EXPECT_EQ(entry->getHeight(), 13);
    EXPECT_EQ(entry->getRows(), 0);

    fixture.list->setSnapped(false);
    entry->setHeight(50, false);
    EXPECT_EQ(entry->getHeight(), 50) << "an unsnapped list keeps the pixels";
    // Without snapping the value counts pixels, so its maximum is the largest height. In a snapped
    // list it counts rows.
    EXPECT_EQ(fixture.list->getHeightValue()->getMax(), 376);
}

TEST(TrackListEntry, TrackAttributesFixOrBoundTheHeight)
{
    // Row counts become pixels by the same rule: MinR 4 gives 17 * 4 + 2 = 70, and MaxR of zero or
    // less leaves 13 pixels as the one possible height. The largest maximum is 1927 rows, 32761
    // pixels, as one more row would need 32778. A minimum above the maximum is cut to 376. FixH is
    // not snapped: 30 stays 30, though rows would give 19 or 36.
    const struct
    {
        uint32 key;
        int64 value;
        int32 min, max, height;
    } cases[] = {
        {kFixH, 30, 30, 30, 30},
        // Out of the pixel range: not applied.
        {kFixH, 0, 13, 376, 36},
        {kFixH, -5, 13, 376, 36},
        {kFixH, 100000, 13, 376, 36},
        {kMaxR, 0, 13, 13, 13},
        {kMaxR, -3, 13, 13, 13},
        {kMaxR, 1, 13, 19, 19},
        {kMinR, 4, 70, 376, 70},
        {kMinR, 0, 13, 376, 36},
        // Bounded so that no row passes 32767 pixels.
        {kMaxR, INT64_MAX, 13, 32761, 36},
        {kMinR, int64(1) << 40, 376, 376, 376},
    };
    for (const auto& c : cases)
    {
        TrackListFixture fixture;
        // Set before the rebuild, so that the entry is created with the attribute already in
        // place.
        fixture.add()->setInt(c.key, c.value);
        fixture.structureChanged();
        PTrackListEntry* entry = fixture.list->entryAt(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getMinHeight(), c.min) << c.key << " " << c.value;
        EXPECT_EQ(entry->getMaxHeight(), c.max) << c.key << " " << c.value;
        EXPECT_EQ(entry->getHeight(), c.height) << c.key << " " << c.value;
        EXPECT_LE(entry->getHeight(), PTrackList::kHeightLimit);
        if (c.key == kFixH && c.value == 30)
        {
            for (int32 asked : {10, 50, 300})
                entry->setHeight(asked, true);
            EXPECT_EQ(entry->getHeight(), 30) << "a fixed height stays";
        }
    }
}

TEST(TrackList, ShowsTheTracksOfItsNumberWithFoldersAndShownLanesInDisplayOrder)
{
    // The list was built over an empty project, so it shows nothing until structureChanged runs.
    TrackListFixture fixture;
    MTrackEvent* audio = fixture.add(nullptr, u"Audio");
    fixture.add(nullptr, u"Hidden")->setInt(kTHid, 1);
    fixture.add(nullptr, u"Other")->setInt(kTLID, 1);
    MFolderTrack* folder = fixture.project.addFolder(nullptr, u"Folder");
    folder->setExpanded(false, true);
    fixture.add(folder->getTrackList(), u"Inner");

    auto* lanes = new MAutomationNode(u"Lanes");
    auto* shownLane = new MAutomationTrackEvent;
    shownLane->setName(u"Automation");
    shownLane->setLaneShown(true);
    auto* hiddenLane = new MAutomationTrackEvent;
    hiddenLane->setName(u"Pan");
    ModelTesting::Tree::insert(lanes, shownLane);
    ModelTesting::Tree::insert(lanes, hiddenLane);
    folder->setAutomationNode(lanes);
    // The folder keeps its own reference, which is why lanes can still be used on the next line.
    lanes->releaseRef();
    lanes->setExpanded(true);

    fixture.structureChanged();
    // Closing the folder takes away Inner but not the lane, whose visibility depends on the
    // automation node and its own shown flag.
    EXPECT_EQ(fixture.shown(), (std::vector<std::string>{"Audio", "Folder", "Automation"}))
        << "a closed folder";
    folder->setExpanded(true, true);
    fixture.structureChanged();
    EXPECT_EQ(fixture.shown(), (std::vector<std::string>{"Audio", "Folder", "Inner", "Automation"}))
        << "its tracks right after it, before its lanes";
    // The pointer itself is compared, since a new entry for the same track would lose what the row
    // holds, such as its edit state.
    PTrackListEntry* kept = fixture.list->findEntry(audio);
    fixture.structureChanged();
    EXPECT_EQ(fixture.list->findEntry(audio), kept) << "a rebuild keeps the entries it finds";

    // Filled by the constructor alone, as the project already has its tracks. No structureChanged
    // is needed here.
    auto* all = new PTrackList(fixture.project.root, -1);
    EXPECT_EQ(all->count(), 6) << "a list of number -1 shows every track";
    all->releaseRef();
    // Only Other carries list number 1.
    auto* second = new PTrackList(fixture.project.root, 1);
    EXPECT_EQ(second->count(), 1);
    second->releaseRef();

    // Takes the rows out of this list and leaves the track in the project. A lookup then yields
    // -1.
    fixture.list->removeEntriesOf(audio);
    EXPECT_EQ(fixture.list->indexOfTrack(audio), -1);
    EXPECT_FALSE(fixture.list->removeEntry(kept)) << "no longer in the list";
}

TEST(TrackListEntry, EnlargedRowsKeepTheirHeightWhileTheSavedOneFollowsTheUser)
{
    EXPECT_EQ(PTrackListEntry::getEnlargedHeight(), 85) << "before start-up";
    TrackListFixture fixture;
    fixture.add();
    fixture.structureChanged();
    PTrackListEntry* entry = fixture.list->entryAt(0);
    ASSERT_TRUE(entry->setEnlarged(true));
    EXPECT_FALSE(entry->setEnlarged(true));
    // (85 - 2) / 17 is about 4.9, which rounds to 5 rows and 17 * 5 + 2 = 87 pixels.
    EXPECT_EQ(entry->getHeight(), 87) << "85 snapped to 5 rows";
    EXPECT_EQ(entry->getSavedHeight(), 36);

    // Returns true although the visible height stays the same, because the saved height did change
    // from 36 to 53.
    EXPECT_TRUE(entry->setHeight(53, true));
    EXPECT_EQ(entry->getHeight(), 87) << "the row keeps its enlarged height";
    EXPECT_EQ(entry->getSavedHeight(), 53);
    EXPECT_EQ(entry->getTrack()->getRawHeight(), 53) << "the stored height is the normal one";
    // With true, the call answers with the saved height even while the row is enlarged.
    EXPECT_EQ(entry->getHeight(true), 53);

    EXPECT_TRUE(entry->setEnlarged(false));
    EXPECT_EQ(entry->getHeight(), 53);
    // The enlarged height is static and outlives the fixture, so it is left at the 85 this test
    // expects when it starts.
    PTrackListEntry::setEnlargedHeight(85);
}

TEST(TrackListEntry, ANewTrackWithoutAStoredHeightTakesTheFirstRowsHeight)
{
    TrackListFixture fixture;
    fixture.add();
    fixture.structureChanged();
    fixture.list->entryAt(0)->setHeight(70, false);
    MTrackEvent* fresh = fixture.add();
    // A raw height of 0 stands for no stored height.
    fresh->setHeight(0);
    fixture.structureChanged();
    ASSERT_EQ(fixture.list->count(), 2);
    EXPECT_EQ(fixture.list->findEntry(fresh)->getHeight(), 70);
    // The borrowed height is also written to the track, so from now on it has a stored height of
    // its own.
    EXPECT_EQ(fresh->getRawHeight(), 70);

    // A stored height is applied instead, as the list snaps it.
    MTrackEvent* stored = fixture.add();
    // (100 - 2) / 17 is about 5.8, so 6 rows and 104 pixels. The 70 of the first row plays no part
    // here.
    stored->setHeight(100);
    fixture.structureChanged();
    EXPECT_EQ(fixture.list->findEntry(stored)->getHeight(), 104);
}

// A first row of fixed height (the folder that collects automation tracks)
// is no pattern: a new track takes the height of the first row that has a
// height of its own, or the list's default when there is none.
TEST(TrackListEntry, ANewTrackPassesOverRowsOfFixedHeight)
{
    TrackListFixture fixture;
    fixture.add()->setInt(kFixH, 20);
    fixture.structureChanged();
    MTrackEvent* alone = fixture.add();
    alone->setHeight(0);
    fixture.structureChanged();
    // The one other row is fixed at 20, so the result would be 20 if fixed rows counted as a
    // pattern.
    EXPECT_EQ(fixture.list->findEntry(alone)->getHeight(), 36) << "the default";

    fixture.list->findEntry(alone)->setHeight(70, false);
    MTrackEvent* fresh = fixture.add();
    fresh->setHeight(0);
    fixture.structureChanged();
    ASSERT_EQ(fixture.list->count(), 3);
    EXPECT_EQ(fixture.list->entryAt(0)->getHeight(), 20);
    EXPECT_EQ(fixture.list->findEntry(fresh)->getHeight(), 70);
}

TEST(TrackListEntry, EditStateOneAndBackRestoresTheTrackViewHeightAndMarksTheTrack)
{
    ASSERT_TRUE(kFactoryRegistered);
    TrackListFixture fixture;
    TlTrack* track = fixture.addEditable();
    fixture.structureChanged();
    PTrackListEntry* entry = fixture.list->entryAt(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->getEditUnit(), nullptr);
    EXPECT_TRUE(entry->supportsEditState(1));
    EXPECT_FALSE(entry->supportsEditState(2));
    // A height other than the default, so that returning to it after the editor closes proves it
    // was saved.
    entry->setHeight(53, false);

    struct Listener : CmObject
    {
        void update(CmObject*, int32 message) override { messages.push_back(message); }
        std::vector<int32> messages;
    } listener;
    // Attached after the height was set, so that just the two switches are counted.
    track->addDependent(&listener);

    auto* first = static_cast<TlEditUnit*>(entry->getEditUnit());
    // Switching the state drops the entry's unit. This extra reference keeps it alive long enough
    // to read its activations.
    first->addRef();
    ASSERT_TRUE(entry->setEditState(1));
    // The exact match also shows that the unit was never activated with true before.
    EXPECT_EQ(first->activations, std::vector<bool>{false}) << "the old unit is deactivated";
    first->release();
    EXPECT_TRUE(track->isInPlaceEditing());
    EXPECT_EQ(entry->getHeight(), 376) << "the editor's 400 within the track's limit";
    EXPECT_NE(entry->getFlags() & PTrackListEntry::kEditStateChanged, 0);
    ASSERT_TRUE(entry->setEditState(0));
    EXPECT_FALSE(track->isInPlaceEditing());
    EXPECT_EQ(entry->getHeight(), 53);
    EXPECT_EQ(listener.messages.size(), 2u) << "a track change for each switch";
    // The listener lives on the stack, so it must be detached before the test ends and the track
    // outlives it.
    track->removeDependent(&listener);

    // A refused unit leaves the state as it was.
    TlFactory::refuse = true;
    // createView returns null, so the switch fails as a whole: neither the state nor the track's
    // editing mark may change.
    EXPECT_FALSE(entry->setEditState(1));
    TlFactory::refuse = false;
    EXPECT_EQ(entry->getEditState(), 0);
    EXPECT_FALSE(track->isInPlaceEditing());

    // A plain track has no factory and stays in state 0.
    MTrackEvent* plain = fixture.add();
    // The mark is set before the entry exists. Building the entry finds no unit for state 1, falls
    // back to state 0 and clears the mark on the track.
    plain->setInPlaceEditing(true);
    fixture.structureChanged();
    EXPECT_EQ(fixture.list->findEntry(plain)->getEditState(), 0) << "no unit for the editor";
    EXPECT_FALSE(plain->isInPlaceEditing());
    EXPECT_FALSE(fixture.list->findEntry(plain)->supportsEditState(1));
}

// Hears what the lists announce to the desktop.
class SelectionDesktop : public UDesktop
{
public:
    bool notify(FMessage& message) override
    {
        // Takes in just this one message and leaves the others to the base class.
        if (!message.isMessage("Selection Changed")) return UDesktop::notify(message);
        ++announced;
        // Both pointers are kept without a reference, which is enough because the test merely
        // compares them.
        model = message.getObject("Model");
        initiator = message.getObject("Initiator");
        return true;
    }
    int32 announced = 0;
    CmObject* model = nullptr;
    CmObject* initiator = nullptr;
};

TEST(TrackList, TenSelectionChangesInOnePassAnnounceOnce)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    ASSERT_EQ(UDesktop::getDesktop(), nullptr) << "the test's own desktop hears the announcement";
    auto* desktop = new SelectionDesktop;
    TrackListFixture fixture;
    for (int i = 0; i < 5; ++i)
        fixture.add();
    fixture.structureChanged();
    // Empties the queue of whatever building the list put there, so the count below starts from
    // zero.
    messenger->deliverMessages();
    EXPECT_EQ(desktop->announced, 0) << "a new list with nothing selected announces nothing";
    // The first round selects all five rows and the second deselects them, which makes ten
    // changes. One announcement is due even though the selection ends up empty as before.
    for (int round = 0; round < 2; ++round)
        for (int32 i = 0; i < 5; ++i)
            fixture.list->setEntrySelected(fixture.list->entryAt(i), round == 0);
    // The flag marks an announcement as already on its way, so that further changes before
    // delivery do not add another.
    EXPECT_NE(fixture.list->getFlags() & PTrackList::kSelectionPending, 0);
    EXPECT_TRUE(messenger->hasMessages(fixture.list));
    messenger->deliverMessages();
    EXPECT_EQ(fixture.list->getFlags() & PTrackList::kSelectionPending, 0) << "announced and cleared";
    EXPECT_FALSE(messenger->hasMessages(fixture.list)) << "one Idle for the burst";
    // A second pass gives anything queued during the first its turn, so a late or repeated
    // announcement would be counted too.
    messenger->deliverMessages();
    EXPECT_EQ(desktop->announced, 1);
    EXPECT_EQ(desktop->model, fixture.project.root);
    EXPECT_EQ(desktop->initiator, fixture.list);
    // The fixture's destructor delivers messages once more after the desktop is gone, so none may
    // still be addressed to it.
    messenger->cancelMessages(static_cast<CmObject*>(desktop), nullptr);
    desktop->releaseRef();
}

TEST(TrackList, StoresEntriesByTrackIdentifierAndSkipsTracksThatAreGone)
{
    ASSERT_TRUE(kFactoryRegistered);
    auto* stored = new FAttributes;
    {
        TrackListFixture fixture;
        fixture.add(nullptr, u"A");
        fixture.addEditable();
        fixture.structureChanged();
        fixture.list->entryAt(0)->setHeight(70, false);
        fixture.list->entryAt(1)->setEditState(1);
        fixture.list->entryAt(1)->setEnlarged(true);
        ASSERT_TRUE(fixture.list->storeAttributes(*stored));
        // One identifier for each entry. The values sit in queues, in entry order.
        EXPECT_EQ(stored->getQueueCount("UID"), 2);

        // Back into the same root, with the first track deleted.
        fixture.list->entryAt(1)->setEditState(0);
        // Edit state and enlargement are undone first, so that what is found later can only come
        // from the attributes.
        fixture.list->entryAt(1)->setEnlarged(false);
        MEvent* gone = fixture.project.tracks->eventAt(0);
        MAccessor* accessor = fixture.project.tracks->createAccessor(MAccessor::kWrite);
        ASSERT_TRUE(accessor->remove(gone));
        // The write accessor is given back before the list rebuilds from the changed tracks.
        accessor->release();
        fixture.structureChanged();
        ASSERT_EQ(fixture.list->count(), 1);
        // Queues are read from a current position, so they must be set back to the start before
        // restoring.
        stored->resetAllQueues();
        EXPECT_TRUE(fixture.list->restoreAttributes(*stored));
        PTrackListEntry* entry = fixture.list->entryAt(0);
        // The entry was stored as the second and is now the first. The values of the deleted track
        // have to be skipped together, or this row would get those of the other.
        EXPECT_EQ(entry->getEditState(), 1);
        EXPECT_EQ(entry->getFlags() & PTrackListEntry::kEditStateChanged, 0) << "settled after restoring";
        // The unit for state 1 stored its index, so reading 1 shows that the data reached the new
        // unit.
        EXPECT_EQ(static_cast<TlEditUnit*>(entry->getEditUnit())->restored, 1) << "the unit reads its own";
    }
    stored->releaseRef();
}

// Writes itself in the older binary form under the record of "PTrackList".
class OldFormList : public PTrackList
{
public:
    explicit OldFormList(PTrackList* shown) : shown(shown) {}
    // The form is a count, then for each entry the track object and five 32-bit integers.
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        stream->writeInt32(shown->count());
        for (int32 i = 0; i < shown->count(); ++i)
        {
            archive.writeObject(shown->entryAt(i)->getTrack());
            for (int32 value : {53, 0, 400, 1, -1})
                stream->writeInt32(value);
        }
        return true;
    }
    // Supplies the entries to write, since this object's own list is empty. Held without a
    // reference, so it must outlive the writing.
    PTrackList* shown;
};

TEST(TrackList, TheBinaryFormIsReadAndIgnored)
{
    {
        // A whole stored list, as the root of an older project reads it.
        TrackListFixture fixture;
        fixture.add();
        fixture.add();
        fixture.structureChanged();
        auto* stream = new FMemoryStream;
        auto* old = new OldFormList(fixture.list);
        {
            // The scope ends the writer before the stream is rewound and read.
            FNewArchive writer(stream, true);
            EXPECT_TRUE(writer.writeObject(old));
        }
        old->releaseRef();
        stream->rewind();
        {
            FNewArchive reader(stream, false);
            CmObject* read = reader.readObject("PTrackList");
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(static_cast<PTrackList*>(read)->count(), 0) << "read past, nothing taken";
            // readObject hands over a new list, which the caller releases.
            read->releaseRef();
        }
        stream->release();
        EXPECT_EQ(fixture.list->entryAt(0)->getHeight(), 36);
    }

    TrackListFixture fixture;
    fixture.add();
    fixture.structureChanged();
    // A count far beyond the data: read as far as it goes, nothing sized by it.
    auto* stream = new FMemoryStream;
    // The count promises over two billion entries, but only four more bytes follow. Reading has to
    // stop at the end of the data and still report success.
    stream->writeInt32(0x7FFFFFFF);
    stream->writeInt32(12);
    stream->rewind();
    {
        FNewArchive archive(stream, false);
        EXPECT_TRUE(fixture.list->readBinary(archive));
    }
    stream->release();
    EXPECT_EQ(fixture.list->count(), 1) << "nothing changes";
}

TEST(TrackList, HeightSnapshotsAndTotalHeightScaleTheRows)
{
    TrackListFixture fixture;
    for (int i = 0; i < 3; ++i)
        fixture.add();
    fixture.structureChanged();
    // Snapping would spoil the sum: 216 / 3 = 72 would become 4 rows of 70 pixels, 210 in all.
    fixture.list->setSnapped(false);
    fixture.list->applyTotalHeight(216);
    EXPECT_EQ(fixture.list->getTotalHeight(), 216);
    EXPECT_EQ(fixture.list->entryAt(0)->getHeight(), 72);
    EXPECT_EQ(fixture.list->getHeightScale()->getTabCount(), 3);

    UScale* snapshot = fixture.list->createHeightSnapshot();
    // Brings the rows down to 60 pixels in total, so that the 216 below can only come from the
    // snapshot.
    for (int32 i = 0; i < 3; ++i)
        fixture.list->entryAt(i)->setHeight(20, false);
    fixture.list->applyHeightSnapshot(snapshot);
    snapshot->releaseRef();
    EXPECT_EQ(fixture.list->getTotalHeight(), 216);
    // A total of 0 is ignored and the rows stay as they are.
    fixture.list->applyTotalHeight(0);
    EXPECT_EQ(fixture.list->getTotalHeight(), 216) << "no rows of 0 pixels";
}

TEST(TrackList, TheGlobalHeightValueMovesEveryRowByTheDifference)
{
    TrackListFixture fixture;
    for (int i = 0; i < 2; ++i)
        fixture.add();
    fixture.structureChanged();
    EXPECT_EQ(fixture.list->getHeightValue()->getValue(), 2);
    // From 2 to 4 is a difference of 2, which is added to each row: 2 + 2 = 4 rows, or 70 pixels.
    fixture.list->getHeightValue()->setValue(4);
    // The list is told of the new value directly, so the test does not depend on a notification
    // being delivered.
    fixture.list->update(fixture.list->getHeightValue(), 1);
    EXPECT_EQ(fixture.list->entryAt(0)->getRows(), 4);
    EXPECT_EQ(fixture.list->entryAt(1)->getHeight(), 70);
}
