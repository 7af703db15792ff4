// The project window's track lists as the collection holds them: one list
// per number, found by number, laid out at once or once a layout is due,
// rebound together to another root; and the selection that follows between
// the tracks of every list and the mixer's selection values, with the
// enlarging of selected tracks and the stored lists.

#include "model/project/ptracklistcollection.h"

#include "../folders/foldertesting.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/psolohandler.h"
#include "model/devices/channels/psolomanager.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TrackListCollection, HoldsOneListPerNumberAndLaysThemOutAtOnceOrWhenDue)
{
    auto* root = new MRoot;
    auto* other = new MRoot;
    auto* lists = new PTrackListCollection;
    // With nothing held the count is 1, and it is 1 again after removeAllTrackLists, so it cannot
    // tell an empty collection from one with a single list. Asking for list 0 can: it gives null
    // here.
    EXPECT_EQ(lists->countTrackLists(), 1) << "before any list, the count it was made with";
    EXPECT_EQ(lists->getTrackList(0), nullptr);

    // Numbers 0 and 2 leave a gap, so lookup by number and by position give different answers
    // below: the list numbered 2 stands at position 1, number 1 finds nothing, and position 2 is
    // past the end.
    auto* main = new PTrackList(root, 0);
    auto* global = new PTrackList(root, 2);
    EXPECT_TRUE(lists->addTrackList(main));
    EXPECT_TRUE(lists->addTrackList(global));
    // A second list of a number already held is refused and let go.
    EXPECT_FALSE(lists->addTrackList(new PTrackList(root, 2)));
    // Null is refused with false just as a duplicate is, and neither attempt changes the count of
    // 2.
    EXPECT_FALSE(lists->addTrackList(nullptr));
    EXPECT_EQ(lists->countTrackLists(), 2);
    EXPECT_EQ(lists->getTrackList(0), main);
    EXPECT_EQ(lists->getTrackList(2), global);
    EXPECT_EQ(lists->getTrackList(1), nullptr);
    EXPECT_EQ(lists->getTrackListAt(1), global);
    EXPECT_EQ(lists->getTrackListAt(2), nullptr);

    EXPECT_EQ(main->getCollection(), lists);
    // A direct layout runs at once and leaves none due, so the layoutIfDue that follows does
    // nothing and the count stays at 1.
    lists->layout();
    EXPECT_EQ(lists->getLayoutCount(), 1);
    lists->layoutIfDue();
    EXPECT_EQ(lists->getLayoutCount(), 1) << "no layout due";
    // Two requests leave one due layout, not two: the count stays at 1 until layoutIfDue raises it
    // to 2, and the second layoutIfDue finds nothing left to do.
    lists->scheduleLayout();
    lists->scheduleLayout();
    EXPECT_TRUE(lists->isLayoutDue());
    EXPECT_EQ(lists->getLayoutCount(), 1) << "deferred";
    lists->layoutIfDue();
    lists->layoutIfDue();
    EXPECT_EQ(lists->getLayoutCount(), 2) << "a due layout runs once";
    EXPECT_FALSE(lists->isLayoutDue());

    // One call on the collection moves both lists. The test keeps its own references to both roots
    // until the end, so neither root can go while a list still points to it.
    lists->setRoot(other);
    EXPECT_EQ(main->getRoot(), other);
    EXPECT_EQ(global->getRoot(), other);

    lists->setCurrentTrackList(global);
    EXPECT_EQ(lists->getCurrentTrackList(), global);

    // The test does not release main and global, because addTrackList took over their references.
    // The pointers are not used after this call, and the current list, which was global, must read
    // as null rather than as a list that is gone.
    lists->removeAllTrackLists();
    EXPECT_EQ(lists->getCurrentTrackList(), nullptr) << "the current list goes with the lists";
    EXPECT_EQ(lists->countTrackLists(), 1);
    lists->releaseRef();
    root->releaseRef();
    other->releaseRef();
}

namespace
{

// A mixer selection value that notes the change origin each set found.
class OriginValue : public UValue
{
public:
    // The origin is read before the base class sets the value, so it is the one in force when the
    // call arrives. A call that sets the value already held is noted too, which makes the size of
    // origins a count of calls, not of changes. A direct UValue::setValue goes past this log.
    void setValue(int32 value) override
    {
        origins.push_back(PMixerChannel::getChangeOrigin());
        UValue::setValue(value);
    }
    std::vector<int32> origins;
};

// Tracks that carry a mixer selection value, in two lists of one collection.
struct CollectionFixture
{
    CollectionFixture() : lists(new PTrackListCollection)
    {
        project.root->setTrackListCollection(lists);
        for (int i = 0; i < 3; ++i)
        {
            MTrackEvent* track = project.addTrack(nullptr);
            auto* value = new OriginValue;
            track->setObject(MTrackEvent::kSelectionValueId, value, 2, 3);
            // The track depends on its own selection value; through this link a change of the
            // value reaches the track and, from there, the collection. The destructor has to undo
            // it for each track.
            value->addDependent(track);
            values.push_back(value);
            tracks.push_back(track);
            // The track holds the value by now, so the creation reference is dropped and the
            // pointer kept in values is only borrowed.
            value->releaseRef();
        }
        // Set before the lists are made, this keeps the third track out of list 0, which counts
        // two entries in the first follow test. That test therefore selects the track through the
        // collection, not through an entry of list 0.
        tracks[2]->setInt(fourCharId("TLID"), 1);
        lists->addTrackList(new PTrackList(project.root, 0));
        lists->addTrackList(new PTrackList(project.root, -1));
        // Messages posted during set-up are drained first, so later checks of hasMessages and
        // origins see only what the test itself caused.
        FMessenger::instance()->deliverMessages();
        // Syncing is a static switch that outlives the fixture, so its old state is kept here for
        // the destructor to put back.
        wasSynced = MTrackEvent::isMixerSelectionSynced();
        MTrackEvent::setMixerSelectionSynced(true);
    }
    // The project member is destroyed only after this body, so tracks and values still exist while
    // the links between them are cut. The root lets go of the collection before the fixture drops
    // its own reference, and the last drain keeps leftover messages out of the next test.
    ~CollectionFixture()
    {
        MTrackEvent::setMixerSelectionSynced(wasSynced);
        for (size_t i = 0; i < tracks.size(); ++i)
            values[i]->removeDependent(tracks[i]);
        project.root->setTrackListCollection(nullptr);
        lists->releaseRef();
        FMessenger::instance()->deliverMessages();
    }
    CollectionFixture(const CollectionFixture&) = delete;
    CollectionFixture& operator=(const CollectionFixture&) = delete;

    FolderTesting::Project project;
    PTrackListCollection* lists;
    std::vector<MTrackEvent*> tracks;
    std::vector<OriginValue*> values;
    bool wasSynced = false;
};

} // namespace

TEST(TrackListCollectionFollow, ABurstOfTrackSelectionsSetsTheMixerValuesOnceFromTheList)
{
    CollectionFixture fixture;
    FMessenger* messenger = FMessenger::instance();
    PTrackList* main = fixture.lists->getTrackList(0);
    ASSERT_EQ(main->count(), 2);
    for (int32 i = 0; i < 2; ++i)
        main->setEntrySelected(main->entryAt(i), true);
    fixture.lists->setTrackSelected(fixture.tracks[2], true);
    // A selection step only raises a flag and posts a message; the values stay untouched until the
    // messenger delivers.
    EXPECT_NE(fixture.lists->getFlags() & PTrackListCollection::kTrackSelectionChanged, 0);
    EXPECT_TRUE(messenger->hasMessages(fixture.lists));
    for (OriginValue* value : fixture.values)
        EXPECT_TRUE(value->origins.empty()) << "nothing before the pass";
    messenger->deliverMessages();
    for (OriginValue* value : fixture.values)
    {
        EXPECT_EQ(value->getValue(), 1);
        // Three selection steps still give one call per value, because the pass works from the
        // selection as it stands when it runs.
        EXPECT_EQ(value->origins, std::vector<int32>{PMixerChannel::kChangeFromTrackList})
            << "once, marked as ours";
    }
    // The origin is changed only for the length of the pass. If it stayed behind, the next change
    // from the mixer would be marked as coming from the track list.
    EXPECT_EQ(PMixerChannel::getChangeOrigin(), PMixerChannel::kChangeFromMixer);
    EXPECT_EQ(fixture.lists->getFlags() & 0x3, 0);
}

TEST(TrackListCollectionFollow, AMixerSelectionSelectsTheTrackInEveryListThatShowsIt)
{
    CollectionFixture fixture;
    FMessenger* messenger = FMessenger::instance();
    fixture.values[0]->UValue::setValue(1);
    // Without this flush the track would not have heard of the change yet, kValuesChanged would be
    // clear and the pass would have nothing to carry over.
    FDependencies::instance()->flushDeferred(nullptr); // the value's notice reaches its track
    EXPECT_NE(fixture.lists->getFlags() & PTrackListCollection::kValuesChanged, 0);
    EXPECT_FALSE(fixture.tracks[0]->isSelected()) << "at the next pass";
    messenger->deliverMessages();
    EXPECT_TRUE(fixture.tracks[0]->isSelected());
    EXPECT_EQ(fixture.lists->getTrackList(0)->firstSelectedEntry()->getTrack(), fixture.tracks[0]);
    EXPECT_EQ(fixture.lists->getTrackList(-1)->firstSelectedEntry()->getTrack(), fixture.tracks[0]);
    EXPECT_FALSE(fixture.tracks[1]->isSelected());
}

TEST(TrackListCollectionFollow, WhileTheProjectIsBusyTheWorkWaitsForALaterPass)
{
    CollectionFixture fixture;
    FMessenger* messenger = FMessenger::instance();
    fixture.lists->setTrackSelected(fixture.tracks[0], true);
    // Busy is a state of the one MProject instance, not of the fixture, so it has to be cleared
    // again before the test ends.
    MProject::instance()->setBusy(true);
    messenger->deliverMessages();
    // While busy, the pass leaves the values alone and posts its message for the next drain. Were
    // it handled within the same drain, posting and delivering would go on without end and
    // deliverMessages would not return.
    EXPECT_TRUE(messenger->hasMessages(fixture.lists)) << "posted again, not spun in one drain";
    EXPECT_TRUE(fixture.values[0]->origins.empty());
    messenger->deliverMessages();
    EXPECT_TRUE(messenger->hasMessages(fixture.lists));
    MProject::instance()->setBusy(false);
    // The message still pending is enough: this drain does the work put off twice, without a new
    // selection step, and posts nothing more.
    messenger->deliverMessages();
    EXPECT_EQ(fixture.values[0]->getValue(), 1);
    EXPECT_FALSE(messenger->hasMessages(fixture.lists));
}

TEST(TrackListCollectionFollow, EnlargeSelectedTrackFollowsTheSelectionInEveryList)
{
    CollectionFixture fixture;
    MProject* project = MProject::instance();
    MRoot* before = project->getRoot();
    // The enlarge switch is static and names no collection, so the fixture's root is made the
    // active one before it is used. The former root is put back at the end, before the fixture's
    // root goes.
    project->setActiveRoot(fixture.project.root);
    fixture.lists->setTrackSelected(fixture.tracks[0], true);
    FMessenger::instance()->deliverMessages();
    // The switch acts on the selection already made, with no message to deliver between this call
    // and the checks.
    PTrackListCollection::setEnlargeSelectedTrack(true);
    for (int32 l = 0; l < 2; ++l)
    {
        PTrackList* list = fixture.lists->getTrackListAt(l);
        EXPECT_TRUE(list->findEntry(fixture.tracks[0])->isEnlarged()) << l;
        EXPECT_FALSE(list->findEntry(fixture.tracks[1])->isEnlarged()) << l;
    }
    // With the switch on, a change of selection moves the enlargement only at the next drain, like
    // the mixer values.
    fixture.lists->setTrackSelected(fixture.tracks[0], false);
    fixture.lists->setTrackSelected(fixture.tracks[1], true);
    FMessenger::instance()->deliverMessages();
    PTrackList* main = fixture.lists->getTrackList(0);
    EXPECT_FALSE(main->findEntry(fixture.tracks[0])->isEnlarged()) << "the enlargement moves";
    EXPECT_TRUE(main->findEntry(fixture.tracks[1])->isEnlarged());
    // Switching off shrinks the second track at once, although it is still selected.
    PTrackListCollection::setEnlargeSelectedTrack(false);
    EXPECT_FALSE(main->findEntry(fixture.tracks[1])->isEnlarged());
    project->setActiveRoot(before);
    PTrackListEntry::setEnlargedHeight(85);
}

TEST(TrackListCollectionFollow, StoredListsRestoreInOrderIntoTheListsThereAre)
{
    CollectionFixture fixture;
    auto* stored = new FAttributes;
    // Three lists are stored for a collection that holds two. Their heights are 36 + 17 = 53, 36 +
    // 34 = 70 and 36 + 51 = 87, so each height tells which stored list it came from.
    for (int k = 0; k < 3; ++k)
    {
        auto* sub = new FAttributes;
        fixture.project.root->assignEventID(fixture.tracks[0]);
        sub->addInt("UID", fixture.project.root->assignEventID(fixture.tracks[0]));
        auto* entry = new FAttributes;
        entry->setInt("Height", 36 + 17 * (k + 1));
        sub->queueObject("TrackListEntry", entry);
        stored->queueObject("TrackLists", sub);
    }
    // Stored lists are matched by order, not by number: the first goes to list 0, the second to
    // list -1. The third, with height 87, has no list to go to and is passed over without making
    // the restore fail.
    EXPECT_TRUE(fixture.lists->restoreAttributes(*stored));
    EXPECT_EQ(fixture.lists->getTrackList(0)->findEntry(fixture.tracks[0])->getHeight(), 53);
    EXPECT_EQ(fixture.lists->getTrackList(-1)->findEntry(fixture.tracks[0])->getHeight(), 70);
    stored->releaseRef();

    auto* written = new FAttributes;
    EXPECT_TRUE(fixture.lists->storeAttributes(*written));
    // Storing writes one element per list held, so the surplus third one from the restore does not
    // come back.
    EXPECT_EQ(written->getQueueCount("TrackLists"), 2);
    written->releaseRef();
}

namespace
{

// A track controller that answers only its "solo" value.
class SoloController : public FController
{
public:
    UValue* findValue(const char8* path) override
    {
        // The null check has to come first, since a std::string must not be built from a null
        // pointer. The value returned is a member, valid only as long as the controller.
        return path && std::string(path) == "solo" ? &solo : nullptr;
    }
    UIntValue solo{0, 1};
};

class SoloHolder : public PSoloHandler
{
public:
    bool muteStateChanged(bool mute) override { return mute; }
    bool soloStateChanged(bool solo) override { return solo; }
};

SoloController* giveController(MEvent* track)
{
    auto* controller = new SoloController;
    track->setObject(MEvent::kControllerId, controller, 1, 3);
    return controller;
}

} // namespace

TEST(TrackListCollectionFollow, SoloFollowsASelectionStepOnlyWithPermissionAnActiveSoloAndThePreference)
{
    struct Case
    {
        const char* name;
        bool allowed, soloActive, preference;
        int32 first, second, folder; // solo values afterwards
    };
    // The first row meets all three conditions and moves the solo. Each other row drops exactly
    // one of them and must leave the values as they were set up: first 1, second 0, folder 1.
    const Case cases[] = {
        {"moves the solo", true, true, true, 0, 1, 0},
        {"a program-made selection", false, true, true, 1, 0, 1},
        {"no solo active", true, false, true, 1, 0, 1},
        {"preference off", true, true, false, 1, 0, 1},
    };
    const bool preferenceBefore = PTrackListCollection::isSoloOnSelectedTrack();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CollectionFixture fixture;
        MFolderTrack* folder = fixture.project.addFolder(nullptr, u"Folder");
        MFolderTrack* chosen = fixture.project.addFolder(nullptr, u"Chosen");
        // The folders were added after the fixture made its lists, so the lists are rebuilt before
        // the folders are selected.
        fixture.lists->rebuildAll();
        SoloController* first = giveController(fixture.tracks[0]);
        SoloController* second = giveController(fixture.tracks[1]);
        SoloController* folderSolo = giveController(folder);
        SoloController* chosenSolo = giveController(chosen);
        first->solo.setValue(1);
        folderSolo->solo.setValue(1);
        fixture.lists->setTrackSelected(fixture.tracks[0], true);
        // The starting selection is drained before a solo is active and before permission is
        // given, so the step further down is the only one that can move the solo.
        FMessenger::instance()->deliverMessages();

        PSoloManager& manager = PSoloManager::instance();
        SoloHolder holder;
        manager.addHandler(&holder);
        if (c.soloActive) manager.setSolo(&holder, true, PSoloManager::kNormalMode);
        PTrackListCollection::setSoloOnSelectedTrack(c.preference);

        // The permission is given just before the step and lasts for one pass. The three selection
        // changes below fall into that single pass.
        if (c.allowed) fixture.lists->allowSoloFollow();
        fixture.lists->setTrackSelected(fixture.tracks[0], false);
        fixture.lists->setTrackSelected(fixture.tracks[1], true);
        fixture.lists->setTrackSelected(chosen, true);
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(first->solo.getValue(), c.first);
        EXPECT_EQ(second->solo.getValue(), c.second);
        EXPECT_EQ(folderSolo->solo.getValue(), c.folder) << "an unselected folder's solo is cleared";
        EXPECT_EQ(chosenSolo->solo.getValue(), 0) << "a selected folder is never soloed";
        EXPECT_EQ(fixture.lists->getFlags() & PTrackListCollection::kSoloFollowAllowed, 0)
            << "the permission is used up";
        EXPECT_FALSE(manager.isSelectionFollowing());

        // The manager is a single instance that outlives the loop, while holder lives on this
        // stack frame. The solo is ended and the handler removed before the frame goes, so the
        // next row starts with no solo and no dangling pointer remains.
        manager.deactivateAllSolo();
        manager.removeHandler(&holder);
    }
    PTrackListCollection::setSoloOnSelectedTrack(preferenceBefore);
}

namespace
{

// Stands for the window's time edit controller: counts the syncs it hears.
class PTimeEditController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PTimeEditController, CmObject)

public:
    bool notify(FMessage& message) override
    {
        if (message.isMessage("TracklistSelectionSync")) ++syncs;
        return true;
    }
    int32 syncs = 0;
};

} // namespace

TEST(TrackListCollectionFollow, ThreeSelectionsSendOneSyncToTheWindowsTimeEditController)
{
    Platform::HeadlessDisplay display;
    // The display is installed before the window is made and taken away only after the inner
    // scope, so the window and its views live and die with a display in place.
    UPlatformDisplay::set(&display);
    {
        CollectionFixture fixture;
        PTimeEditController controller;
        auto* window = new UWindow(Veltraxon::Rect(0, 0, 200, 100), u"tracks");
        window->setController(&controller);
        auto* row = new UView(Veltraxon::Rect(0, 0, 200, 36));
        window->addView(row);
        PTrackList* main = fixture.lists->getTrackList(0);
        // The list finds its window through the views of its entries: row sits in the window and
        // is given to the first entry, and from then on getWindow and getTimeEditController have
        // an answer.
        main->entryAt(0)->addView(row);
        EXPECT_EQ(main->getWindow(), window);
        EXPECT_EQ(main->getTimeEditController(), &controller);

        for (MTrackEvent* track : fixture.tracks)
            fixture.lists->setTrackSelected(track, true);
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(controller.syncs, 1);
        // Values that already agree send nothing more.
        fixture.lists->signalTrackSelectionChanged();
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(controller.syncs, 1);

        // The row is unhooked from the entry and from the window before its last reference is
        // dropped. The window gives up the controller too, since that is a local object that the
        // window must not outlive with a pointer to it.
        main->entryAt(0)->removeView(row);
        window->removeView(row);
        row->releaseRef();
        window->setController(static_cast<CmObject*>(nullptr));
        window->releaseRef();
    }
    UPlatformDisplay::set(nullptr);
}
