// The behaviour of a track event: attaching to its device and detaching,
// selection with the two preferences, lanes, the cycle, the loop, the dirty
// range, messages, the track interfaces, the default time domain of new
// tracks and the list of track constructors.

#include "model/tracks/mtrackevent.h"

#include "base/actions/gactionprocessor.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/uvalue.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pprojectedit.h"
#include "model/project/ptracklistcollection.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/ptrackcontrollerprovider.h"
#include "model/tracks/trackloophandler.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"
#include "transport/clock/ttimer.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A mixer channel with a selection value and a record-enable value.
class TevChannel : public PMixerChannel
{
    CM_DECLARE_CLASS_NO_RECORD(TevChannel, PMixerChannel)

    TevChannel() { record.setEnabled(true); }
    TevChannel(const TevChannel& other) = default;

    // Answers the two tags a track looks up on its device from plain members, so a test can set
    // and read the values directly. Any other tag goes on to the mixer channel.
    UValue* getParameterByTag(int32 tag) override
    {
        if (tag == MTrackEvent::kSelectionTag) return &selection;
        if (tag == MTrackEvent::kRecordEnableTag) return &record;
        return PMixerChannel::getParameterByTag(tag);
    }

    UValue selection;
    UValue record;
};

// Track lists that write down what a track asked of them.
class TevTrackLists : public PTrackListCollection
{
    CM_DECLARE_CLASS_NO_RECORD(TevTrackLists, PTrackListCollection)

    TevTrackLists() = default;
    TevTrackLists(const TevTrackLists& other) = default;

    // Gives the same answer for every track; the test sets it through entries.
    bool hasEntry(MTrackEvent* /*track*/) override { return entries; }
    // Logs the request and then really selects the track, so a caller that goes through the entry
    // still ends with the state changed. With the mixer sync on, that change can come back through
    // selectionToMixer() and add a second string to calls.
    void selectEntry(MTrackEvent* track, bool state) override
    {
        calls.push_back(state ? "select" : "deselect");
        track->setSelected(state);
    }
    void selectionToMixer(MTrackEvent* /*track*/) override { calls.push_back("to mixer"); }
    void selectionFromMixer(MTrackEvent* /*track*/) override { calls.push_back("from mixer"); }
    void refreshRecordState(MTrackEvent* /*track*/) override { calls.push_back("record state"); }

    bool entries = false;
    // Kept in call order. Tests clear it after a step that may log calls of its own, so that only
    // the step under test is compared.
    std::vector<std::string> calls;
};

// Puts both preferences back as they were.
class TevPreferences
{
public:
    // The preferences are static and outlive a test, so both are read here, before the test
    // changes them, for the destructor to write back.
    TevPreferences()
        : recordOnSelect(MTrackEvent::isRecordOnSelectEnabled()),
          mixerSynced(MTrackEvent::isMixerSelectionSynced())
    {
    }
    ~TevPreferences()
    {
        MTrackEvent::setRecordOnSelectEnabled(recordOnSelect);
        MTrackEvent::setMixerSelectionSynced(mixerSynced);
    }
    // A copy would write the saved state back a second time, possibly over what another test has
    // set by then.
    TevPreferences(const TevPreferences&) = delete;
    TevPreferences& operator=(const TevPreferences&) = delete;

private:
    bool recordOnSelect;
    bool mixerSynced;
};

// A track in a root, with a track data object that plays through a channel,
// and track lists on the root.
struct TevAttachedTrack
{
    // Builds the track but leaves it detached: the data already has its channel, yet nothing is
    // handed to the channel until a test calls refreshContent(). A test can therefore set
    // preferences, values and entries before attaching.
    TevAttachedTrack() : lists(new TevTrackLists), data(new MTrack)
    {
        tree.root->setTrackListCollection(lists);
        data->setChannel(&channel);
        auto* node = new MPartNode(u"Parts");
        track = new MTrackEvent(node, data);
        // The track holds the node from here on, so the reference from new is given back. The one
        // on data is kept until the destructor, because tests read through that pointer.
        node->release();
        // The fixture never releases the track itself; its reference from new is left to the tree.
        Tree::insert(tree.top, track);
        track->setRoot(tree.root);
    }
    ~TevAttachedTrack()
    {
        // Detaches while the channel is still alive. The members are destroyed only after this
        // body has run.
        track->invalidateContexts();
        data->release();
        lists->release();
    }
    // The fixture holds raw pointers and releases each of them once; a copy would release them
    // again.
    TevAttachedTrack(const TevAttachedTrack&) = delete;
    TevAttachedTrack& operator=(const TevAttachedTrack&) = delete;

    // The order of the members matters. They are destroyed in reverse, so the tree goes before the
    // channel that its track refers to, and the preferences are restored last, after whatever the
    // teardown sets. On the way in they are saved first.
    TevPreferences preferences;
    TevChannel channel;
    Tree tree;
    TevTrackLists* lists;
    MTrack* data;
    MTrackEvent* track;
};

// A track with a part node of its own, in no project.
MTrackEvent* newTevTrack()
{
    // The track is returned with the single reference from new, which the caller must release or
    // leave to a tree. The references on node and data are dropped here, so both live as long as
    // the track holds them.
    auto* node = new MPartNode(u"Parts");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(node, data);
    node->release();
    data->release();
    return track;
}

// Parts in a track's node, given as (start, length, lane, recording).
struct TevPart
{
    double start;
    double length;
    int32 lane;
    // Raised only by the lane case about recorded parts; the default lets the other rows give
    // three numbers.
    bool recording = false;
};

// The events are not released after the insert, so they belong to the track's node and go with it.
// The track must have a child node.
void addTevParts(MTrackEvent* track, const std::vector<TevPart>& parts)
{
    for (const TevPart& part : parts)
    {
        auto* event = new TimedEvent(part.start, part.length, part.lane);
        // Raised before the insert, so the node never sees the event without its flag.
        if (part.recording) event->raise(MEvent::kRecording);
        Tree::insert(track->getChildNode(), event);
    }
}

// ---------------------------------------------------------------------------

TEST(MTrackEventAttach, AttachingHandsTheChannelWhatTheTrackOwnsAndDetachingTakesItBack)
{
    // Has to run before refreshContent(), since attaching is the moment when the maker set at
    // start-up is used.
    FInitializer::runAll();
    TevAttachedTrack fixture;
    MTrackEvent* track = fixture.track;
    ASSERT_TRUE(track->refreshContent());
    EXPECT_TRUE(fixture.data->isConnected());
    EXPECT_EQ(fixture.channel.getTrackLoop(), track->getLoopHandler());
    CmObject* provider = fixture.channel.getTrackControllerProvider();
    ASSERT_NE(provider, nullptr);
    // The class is checked first because the static_cast below checks nothing by itself.
    ASSERT_TRUE(provider->isA("PTrackControllerProvider"));
    EXPECT_EQ(static_cast<PTrackControllerProvider*>(provider)->getTrackEvent(), track);
    // The start-up's maker makes the colour controller, and the icon
    // controller is made from its "color" value.
    ASSERT_NE(fixture.channel.getColorController(), nullptr);
    EXPECT_TRUE(fixture.channel.getColorController()->isA("MTrackEventColorController"));
    EXPECT_EQ(fixture.channel.getColorController(), track->getColorController());
    EXPECT_NE(fixture.channel.getIconController(), nullptr);
    // Addresses are compared: the track refers to the channel's own value, not to a copy of it.
    EXPECT_EQ(track->getObject(MTrackEvent::kSelectionValueId), &fixture.channel.selection);

    ASSERT_TRUE(track->invalidateContexts());
    EXPECT_FALSE(fixture.data->isConnected());
    EXPECT_EQ(fixture.channel.getTrackControllerProvider(), nullptr);
    EXPECT_EQ(fixture.channel.getTrackLoop(), nullptr);
    EXPECT_EQ(fixture.channel.getColorController(), nullptr);
    // The attribute itself is gone after detaching, so the track keeps no way back to the
    // channel's value.
    EXPECT_EQ(track->find(MTrackEvent::kSelectionValueId), nullptr);
}

TEST(MTrackEventAttach, TheSelectionValueFollowsTheTrackAndItsGoingAwayIsHeard)
{
    for (const bool selected : {false, true})
    {
        TevAttachedTrack fixture;
        // Starts at the opposite of the track's state, so the check can pass only if attaching
        // wrote the value. With selected true it goes from 0 to 1, with false from 1 to 0.
        fixture.channel.selection.setValue(selected ? 0 : 1);
        MEvent* event = fixture.track;
        // The qualified call sets the state through the base class and skips the track's own
        // handling of a selection, so the value below can change only through attaching.
        event->MEvent::setSelected(selected);
        fixture.track->refreshContent();
        EXPECT_EQ(fixture.channel.selection.getValue(), selected ? 1 : 0);

        // The value going away (code 2) is forgotten at once.
        fixture.track->update(&fixture.channel.selection, 2);
        EXPECT_EQ(fixture.track->find(MTrackEvent::kSelectionValueId), nullptr);
    }
}

TEST(MTrackEventAttach, AChangedSelectionValueIsTakenIntoTheProjectOnlyWithAnEntryAndTheSyncOn)
{
    // Each of the last two rows takes away just one of the two conditions, so a failure tells
    // which of them was not looked at.
    const struct
    {
        bool entries;
        bool synced;
        bool taken;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& item : cases)
    {
        TevAttachedTrack fixture;
        MTrackEvent::setMixerSelectionSynced(item.synced);
        fixture.lists->entries = item.entries;
        fixture.track->refreshContent();
        // Attaching may log calls of its own; only those of the update below are compared.
        fixture.lists->calls.clear();
        // Code 1 reports a changed value, unlike code 2, which reports one that goes away.
        fixture.track->update(&fixture.channel.selection, 1);
        EXPECT_EQ(fixture.lists->calls,
                  item.taken ? std::vector<std::string>{"from mixer"} : std::vector<std::string>{})
            << item.entries << item.synced;
    }
}

TEST(MTrackEventAttach, ADeviceOfTheStudioKnowsItsOwnerTrackWhileAttached)
{
    // This test does without TevAttachedTrack, so it needs its own guard for the preference it
    // changes.
    TevPreferences keep;
    MTrackEvent::setRecordOnSelectEnabled(false);
    auto* device = new PDevice("TevDevice");
    auto* data = new MTrack;
    data->setChannel(device);
    // The track has no child node here. Attaching to the device works without one.
    auto* track = new MTrackEvent(nullptr, data);
    data->release();
    track->MEvent::setSelected(true);
    track->refreshContent();
    EXPECT_EQ(device->getOwnerTrack(), track);
    EXPECT_EQ(track->getObject(MTrackEvent::kSelectionValueId),
              device->getParameterByTag(PDevice::kSelectionTag));
    EXPECT_EQ(device->getParameterByTag(PDevice::kSelectionTag)->getValue(), 1);
    // Detached by an explicit call while the track lives on; the next test leaves this to the
    // destructor.
    track->invalidateContexts();
    EXPECT_EQ(device->getOwnerTrack(), nullptr);
    track->release();
    device->release();
}

TEST(MTrackEventAttach, ATrackDestroyedWhileAttachedLeavesNothingPointingAtIt)
{
    auto* device = new PDevice("TevGone");
    auto* data = new MTrack;
    data->setChannel(device);
    auto* track = new MTrackEvent(nullptr, data);
    data->release();
    track->refreshContent();
    ASSERT_EQ(device->getOwnerTrack(), track);
    // Drops the last reference while the track is still attached, so its destructor has to undo
    // the links. From here on the pointer must not be used, and only the device is asked.
    track->release();
    EXPECT_EQ(device->getOwnerTrack(), nullptr);
    // Neither the selection nor the record switch tells the track that is gone.
    device->getParameterByTag(PDevice::kSelectionTag)->setValueAndUpdate(1);
    device->getParameterByTag(PDevice::kRecordEnableTag)->setValueAndUpdate(1);
    // The notice of the record value is deferred, so it is flushed here. Otherwise a link left
    // behind would show only at some later flush, outside this test.
    FDependencies::instance()->flushDeferred(device->getParameterByTag(PDevice::kRecordEnableTag));
    device->release();
}

TEST(MTrackEventAttach, TheDevicesRecordSwitchArmsTheTrackAndItsChangeIsPostedForTheRows)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    TevAttachedTrack fixture;
    MTrackEvent* track = fixture.track;
    EXPECT_FALSE(track->isRecordArmed()) << "not attached yet";
    fixture.channel.record.setValue(1);
    // Arming needs both the switch and the attachment: the value is 1 here, yet the track has no
    // link to it.
    EXPECT_FALSE(track->isRecordArmed()) << "a detached track hears nothing of its device";
    fixture.channel.record.setValue(0);

    track->refreshContent();
    // Empties the queue of anything attaching has posted, so that the checks in the loop speak for
    // the switch alone.
    messenger->deliverMessages();
    // Switched on and off from anywhere (the header's key, the mixer strip,
    // the recorder giving up): the track is armed while it is on, and each
    // change is posted once for the rows of the track lists.
    for (const int32 state : {1, 0})
    {
        SCOPED_TRACE(state);
        fixture.lists->calls.clear();
        // The change travels in stages, and the test runs each by hand: the value defers a notice,
        // flushDeferred() brings it to the track, the track posts a message, and deliverMessages()
        // brings that to refreshRecordState().
        fixture.channel.record.setValueAndUpdate(state);
        FDependencies::instance()->flushDeferred(&fixture.channel.record);
        // Checked before the message is delivered: the armed state is already right when the rows
        // are told to refresh.
        EXPECT_EQ(track->isRecordArmed(), state == 1);
        EXPECT_TRUE(messenger->hasMessages(track));
        messenger->deliverMessages();
        EXPECT_EQ(fixture.lists->calls, std::vector<std::string>{"record state"});
    }
    // A track that records is armed whatever the switch says.
    track->setRecording(true);
    // The loop ended with the switch at 0, so the armed state can come only from the recording.
    EXPECT_TRUE(track->isRecordArmed());
    track->setRecording(false);
    // Changing the recording state posts notices too. They are delivered now, or hasMessages()
    // would still answer true after the detaching below.
    messenger->deliverMessages();

    // Detached, the track lets go of the value and hears it no more.
    track->invalidateContexts();
    fixture.lists->calls.clear();
    fixture.channel.record.setValueAndUpdate(1);
    FDependencies::instance()->flushDeferred(&fixture.channel.record);
    EXPECT_FALSE(track->isRecordArmed());
    EXPECT_FALSE(messenger->hasMessages(track));
    fixture.channel.record.setValue(0);
}

TEST(MTrackEventAttach, TheAutomationNodeIsBoundWhileAttached)
{
    TevAttachedTrack fixture;
    auto* automation = new MAutomationNode;
    fixture.track->setAutomationNode(automation);
    // The track keeps the node alive, so the pointer stays good for the checks below.
    automation->release();
    fixture.track->refreshContent();
    EXPECT_EQ(automation->getDevice(), &fixture.channel);
    fixture.track->invalidateContexts();
    EXPECT_EQ(automation->getDevice(), nullptr);
}

// ---------------------------------------------------------------------------

TEST(MTrackEventSelection, TheCurrentStateTouchesNeitherMixerNorRecordValue)
{
    TevAttachedTrack fixture;
    MTrackEvent::setRecordOnSelectEnabled(true);
    MTrackEvent::setMixerSelectionSynced(true);
    // Attached with both preferences on, so the mixer and the record value would both react if a
    // call with the unchanged state were passed on.
    fixture.track->refreshContent();
    fixture.channel.record.setValue(0);
    fixture.lists->calls.clear();

    // A new track is not selected, so this asks for the state it already has.
    fixture.track->setSelected(false);
    EXPECT_TRUE(fixture.lists->calls.empty());
    EXPECT_EQ(fixture.channel.record.getValue(), 0);

    // A real change: the lists are told once and the record value goes from 0 to 1.
    fixture.track->setSelected(true);
    EXPECT_EQ(fixture.lists->calls, std::vector<std::string>{"to mixer"});
    EXPECT_EQ(fixture.channel.record.getValue(), 1);

    fixture.lists->calls.clear();
    fixture.track->setSelected(true);
    EXPECT_TRUE(fixture.lists->calls.empty());
}

TEST(MTrackEventSelection, RecordFollowsSelectionOnlyWhenEnabledAttachedAndTheValueEnabled)
{
    // Only the first row expects a 1. Each of the others takes away one condition and must leave
    // the value at its initial 0.
    const struct
    {
        const char* what;
        bool preference;
        bool attached;
        bool valueEnabled;
        int32 record;
    } cases[] = {
        {"all given", true, true, true, 1},
        {"preference off", false, true, true, 0},
        {"not attached", true, false, true, 0},
        {"value disabled", true, true, false, 0},
    };
    for (const auto& item : cases)
    {
        TevAttachedTrack fixture;
        MTrackEvent::setRecordOnSelectEnabled(item.preference);
        // The sync is off, so the mixer side plays no part in the outcome.
        MTrackEvent::setMixerSelectionSynced(false);
        fixture.channel.record.setEnabled(item.valueEnabled);
        // Without this call the track has no link to the channel's record value, although its data
        // already has the channel.
        if (item.attached) fixture.track->refreshContent();
        fixture.track->setSelected(true);
        EXPECT_EQ(fixture.channel.record.getValue(), item.record) << item.what;
    }
}

TEST(MTrackEventSelection, SelectingThroughTheTrackListUsesItsEntryWhenThereIsOne)
{
    for (const bool entries : {false, true})
    {
        TevAttachedTrack fixture;
        // With the sync on, selecting would also log "to mixer" and the lists compared below would
        // differ.
        MTrackEvent::setMixerSelectionSynced(false);
        fixture.lists->entries = entries;
        MEditContext context(fixture.tree.root);
        // The answer is 0 on both paths. With an entry the track lists do the selecting; without
        // one the track selects itself and the lists log nothing.
        EXPECT_EQ(fixture.track->selectThroughTrackList(&context, true), 0);
        EXPECT_TRUE(fixture.track->isSelected());
        EXPECT_EQ(fixture.lists->calls,
                  entries ? std::vector<std::string>{"select"} : std::vector<std::string>{});
    }
}

TEST(MTrackEventSelection, ThePreferencesStartOffAndOnAndAreFiledUnderEditing)
{
    TevPreferences keep;
    const char8* group = "Record";
    const char8* key = "Enable Record on Select Track";
    // Stored before the registration and opposite to the initial state, so that reading it can be
    // seen: the switch is set to false, and registering must turn it to true.
    FDefaultPool::instance()->setInt(group, key, 1);
    auto* manager = new GPreferenceManager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    // A manager of the test's own takes the registration, so the entries looked up below can only
    // come from this call. The previous instance is put back straight after it.
    GPreferenceManager::setInstance(manager);
    MTrackEvent::setRecordOnSelectEnabled(false);
    MTrackEvent::registerPreferences();
    GPreferenceManager::setInstance(previous);
    // The stored value was read.
    EXPECT_TRUE(MTrackEvent::isRecordOnSelectEnabled());

    const struct
    {
        const char16* title;
        const char8* group;
        const char8* key;
        bool initial;
    } expected[] = {
        {u"Enable Record on Selected Track", "Record", "Enable Record on Select Track", false},
        {u"Sync Project and Mixer Selection", "Edit", "Mixer Selection Follows Project", true},
    };
    for (const auto& each : expected)
    {
        // The path runs from the outer page down to the title and ends with a null pointer.
        const char16* path[] = {u"Editing", u"Project & Mixer", each.title, nullptr};
        GPreference* filed = manager->findPreference(path);
        ASSERT_NE(filed, nullptr);
        ASSERT_TRUE(filed->isA("GPrefBoolValue"));
        auto* preference = static_cast<GPrefBoolValue*>(filed);
        EXPECT_EQ(preference->getDefaultsGroup(), each.group);
        EXPECT_EQ(preference->getDefaultsKey(), each.key);
        EXPECT_EQ(preference->getDefaultValue()->getValue() != 0, each.initial);
        // "Defaults" in the editor, then applied, returns to the registration state.
        UView* view = preference->createView(URect(0, 0, 200, 20));
        preference->revert();
        preference->apply();
        preference->closeView();
        if (view) view->releaseRef();
    }
    // The switch was on after the registration, so false here shows that reverting and applying
    // reached the state kept by the track class, not just the preference object.
    EXPECT_FALSE(MTrackEvent::isRecordOnSelectEnabled());
    EXPECT_TRUE(MTrackEvent::isMixerSelectionSynced());
    FDefaultPool::instance()->setInt(group, key, 0);
    // By now the previous manager is the instance again, so nobody is left with a pointer to this
    // one.
    manager->release();
}

// ---------------------------------------------------------------------------

TEST(MTrackEventLanes, NextFreeLaneCountsSoundingPartsOrStacksAboveOverlaps)
{
    // In mode 1 the lane is the number of parts sounding at the new part's start, plus one. With a
    // start of 4, the parts 3 to 5 and 4 to 5 sound while 5 to 6 does not, which makes two and
    // gives lane 3. The lanes of those parts don't matter. A part from 2 to 4 has ended by then,
    // so the answer is 1.
    const struct
    {
        const char* what;
        // In mode 0 the lane is one above the highest lane among the overlapping parts, or 0
        // without an overlap. For a part from 4 to 6, those on lanes 0 (3 to 5) and 2 (5 to 9)
        // overlap and the one on lane 7 (from 9) does not, so the answer is 3. A part that begins
        // exactly at 6 counts as overlapping. A mode without a rule of its own, such as 5, falls
        // back to this one.
        uint16 mode;
        std::vector<TevPart> others;
        TevPart part;
        int32 lane;
    } cases[] = {
        {"mode 1, nothing sounds at the start", 1, {{0.0, 2.0, 0}, {8.0, 2.0, 1}}, {4.0, 2.0, 0}, 1},
        {"mode 1, a part ending at the start does not sound", 1, {{2.0, 2.0, 0}}, {4.0, 2.0, 0}, 1},
        {"mode 1, two parts sound", 1, {{3.0, 2.0, 0}, {4.0, 1.0, 3}, {5.0, 1.0, 0}}, {4.0, 2.0, 0}, 3},
        {"mode 0, no overlap", 0, {{0.0, 2.0, 4}, {8.0, 2.0, 1}}, {4.0, 2.0, 0}, 0},
        {"mode 0, above the highest overlap",
         0,
         {{3.0, 2.0, 0}, {5.0, 4.0, 2}, {9.0, 1.0, 7}},
         {4.0, 2.0, 0},
         3},
        {"mode 0, touching ends overlap", 0, {{6.0, 1.0, 5}}, {4.0, 2.0, 0}, 6},
        {"mode 0, a part inside", 0, {{4.5, 0.5, 1}}, {4.0, 2.0, 0}, 2},
        {"mode 0, a recorded part is passed over", 0, {{4.0, 2.0, 9, true}, {4.0, 1.0, 1}}, {4.0, 2.0, 0}, 2},
        {"mode 5 behaves as mode 0", 5, {{3.0, 2.0, 2}}, {4.0, 2.0, 0}, 3},
    };
    for (const auto& item : cases)
    {
        MTrackEvent* track = newTevTrack();
        track->setLaneMode(item.mode);
        addTevParts(track, item.others);
        // The part lives on the stack and is never inserted, so it can't be counted among the
        // others. The lane given in its row is not passed on.
        TimedEvent part(item.part.start, item.part.length);
        MContext context(nullptr, track->getChildNode());
        EXPECT_EQ(track->nextFreeLane(&part, &context), item.lane) << item.what;
        track->release();
    }
}

TEST(MTrackEventLanes, CompactingRenumbersLanesUpTo255OutsideTheHistory)
{
    Tree tree;
    MTrackEvent* track = newTevTrack();
    Tree::insert(tree.top, track);
    track->setRoot(tree.root);
    // The lanes in use are 0, 2, 5 and 300. Those up to 255 are numbered anew in ascending order,
    // so 0 stays, 2 becomes 1 for both its parts and 5 becomes 2. Lane 300 lies above the limit
    // and stays as it is.
    addTevParts(track, {{0.0, 1.0, 0}, {1.0, 1.0, 2}, {2.0, 1.0, 5}, {3.0, 1.0, 300}, {4.0, 1.0, 2}});
    track->compactLanes();
    EXPECT_EQ(verticalsOf(track->getChildNode()), (std::vector<int32>{0, 1, 2, 300, 1}));
    GActionProcessor* history = tree.root->getActionHistory();
    // A root without a history counts as having nothing to undo.
    EXPECT_EQ(history ? history->countUndo() : 0, 0);
}

// ---------------------------------------------------------------------------

// A timer that never runs by itself.
class TevTimer : public TTimer
{
public:
    bool start() override { return true; }
    bool stop() override { return true; }
    // A constant, so no time passes between two steps of a test.
    double getSystemTime() override { return 1000.0; }
};

// Gives each test a transport with its locators at 2 and 10 seconds and the cycle on, and a track
// outside any project. The transport is never handed to the track, and the contexts carry no root,
// so the track has to find the transport by itself.
class MTrackEventCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
        // The clock brings the cycle transformer that the cycle runs through.
        transport->startClock(&timer);
        transport->setLocators(TTime(TTimeDomain::secondsDomain, 2.0),
                               TTime(TTimeDomain::secondsDomain, 10.0));
        transport->setCycleOn(true);
        track = newTevTrack();
    }
    void TearDown() override
    {
        track->release();
        transport->release();
    }

    // The clock is given the address of this member. It outlives the transport, which TearDown()
    // releases before the fixture is destroyed.
    TevTimer timer;
    TGTransport* transport = nullptr;
    MTrackEvent* track = nullptr;
};

TEST_F(MTrackEventCycle, APartIsFittedToTheRightLocatorUnlessItEndsWithinATolerance)
{
    // Without an active cycle nothing would be fitted, and the rows that expect no change would
    // pass for the wrong reason.
    ASSERT_TRUE(transport->isCycleActive());
    // An end 0.000005 before or 0.000009 after the locator is left alone, while one 0.00002 before
    // it is already fitted. The tolerance therefore lies between 0.000009 and 0.00002. Outside it
    // a part is lengthened (9.5 to 10) as well as shortened (12 to 10).
    const struct
    {
        double end;
        double fittedEnd;
    } cases[] = {{9.999995, 9.999995}, {10.000009, 10.000009}, {9.5, 10.0}, {12.0, 10.0}, {9.99998, 10.0}};
    for (const auto& item : cases)
    {
        TimedEvent part(3.0, item.end - 3.0);
        MContext context(nullptr, track->getChildNode());
        // The answer is true even for the rows in which the part stays as it is.
        EXPECT_TRUE(track->fitToCycleEnd(&part, &context));
        // The end is a sum of start and length and may carry a rounding error, hence the
        // comparison with a small allowance.
        EXPECT_DOUBLE_EQ(part.getStart() + part.getLength(), item.fittedEnd) << item.end;
    }
}

TEST_F(MTrackEventCycle, APartPastTheRightLocatorShrinksToNothingAtMost)
{
    // The part starts at 12, two seconds past the right locator. Ending it at 10 would take a
    // length of -2, so the length stops at 0.
    TimedEvent part(12.0, 3.0);
    MContext context(nullptr, track->getChildNode());
    track->fitToCycleEnd(&part, &context);
    EXPECT_EQ(part.getLength(), 0.0);
}

TEST_F(MTrackEventCycle, APartAfterTheLeftLocatorIsExtendedBackToIt)
{
    // This part runs from 5 to 6. Its start moves back by 3 to the locator at 2, its length grows
    // from 1 to 4 so that the end stays at 6, and its offset falls from 4 to 1 so that the content
    // keeps its place in time.
    TimedEvent late(5.0, 1.0);
    late.setOffset(4.0);
    // Starts at 1, before the left locator, so there is nothing to extend. The call still answers
    // true.
    TimedEvent early(1.0, 1.0);
    MContext context(nullptr, track->getChildNode());
    EXPECT_TRUE(track->extendToCycleStart(&late, &context));
    EXPECT_TRUE(track->extendToCycleStart(&early, &context));
    EXPECT_DOUBLE_EQ(late.getStart(), 2.0);
    EXPECT_DOUBLE_EQ(late.getLength(), 4.0);
    EXPECT_DOUBLE_EQ(late.getOffset(), 1.0);
    EXPECT_DOUBLE_EQ(early.getStart(), 1.0);
}

TEST_F(MTrackEventCycle, WithoutTheCycleNothingChanges)
{
    transport->setCycleOn(false);
    // With the cycle on, this part would be lengthened to 10 and its start moved back to 2, so
    // either change would show below.
    TimedEvent part(5.0, 1.0);
    MContext context(nullptr, track->getChildNode());
    track->fitToCycleEnd(&part, &context);
    track->extendToCycleStart(&part, &context);
    EXPECT_EQ(part.getStart(), 5.0);
    EXPECT_EQ(part.getLength(), 1.0);
}

TEST_F(MTrackEventCycle, TheLoopIsNotActiveWhileRenderingOffline)
{
    EXPECT_FALSE(track->isLoopActive());
    track->setLoopActive(true);
    EXPECT_TRUE(track->isLoopActive());
    transport->setTransportState(TGTransport::kOffline);
    EXPECT_FALSE(track->isLoopActive());
    transport->setTransportState(TGTransport::kRealTime);
    // Active again without a second setLoopActive(): rendering offline only hides the setting and
    // does not clear it.
    EXPECT_TRUE(track->isLoopActive());
}

// ---------------------------------------------------------------------------

TEST(MTrackEventDirtyRange, WideningTakesTheOuterEndsAndAStartWithoutBoth)
{
    MTrackEvent* track = newTevTrack();
    // Values that no range in this test uses, so a result can't be mistaken for what was there
    // before.
    double left = -1.0, right = -1.0;
    EXPECT_TRUE(track->isDirtyRangeEmpty());
    EXPECT_FALSE(track->getDirtyRange(left, right));

    // The first range is taken as it is, the second lies inside it and changes nothing, and the
    // third widens both ends, from 4 to 3 and from 6 to 8.
    track->extendDirtyRange(4.0, 6.0);
    track->extendDirtyRange(5.0, 5.5);
    track->extendDirtyRange(3.0, 8.0);
    ASSERT_TRUE(track->getDirtyRange(left, right));
    EXPECT_EQ(left, 3.0);
    EXPECT_EQ(right, 8.0);

    // With one end missing both are set anew.
    track->removeAttribute(MTrackEvent::kDirtyRightId);
    // A range needs both ends; the left one, still stored as 3, doesn't count by itself.
    EXPECT_TRUE(track->isDirtyRangeEmpty());
    // The leftover 3 must not be merged in. If it were, the left end would stay at 3 instead of
    // becoming 7.
    track->extendDirtyRange(7.0, 9.0);
    ASSERT_TRUE(track->getDirtyRange(left, right));
    EXPECT_EQ(left, 7.0);
    EXPECT_EQ(right, 9.0);

    track->clearDirtyRange();
    EXPECT_TRUE(track->isDirtyRangeEmpty());
    track->release();
}

TEST(MTrackEventDirtyRange, InPlaceEditingIsAKeyPresentOnlyWhileOn)
{
    MTrackEvent* track = newTevTrack();
    EXPECT_FALSE(track->isInPlaceEditing());
    track->setInPlaceEditing(true);
    EXPECT_TRUE(track->isInPlaceEditing());
    EXPECT_EQ(track->getIntOrZero(MTrackEvent::kInPlaceId), 1);
    track->setInPlaceEditing(false);
    // Looked up with find(), because getIntOrZero() gives 0 for a missing key and couldn't tell it
    // from a stored 0.
    EXPECT_EQ(track->find(MTrackEvent::kInPlaceId), nullptr);
    track->release();
}

// ---------------------------------------------------------------------------

TEST(MTrackEventMessages, RemovingASubeventAttributeReachesEveryEventOfTheContent)
{
    MTrackEvent* track = newTevTrack();
    addTevParts(track, {{0.0, 1.0, 0}, {2.0, 1.0, 0}});
    const uint32 key = fourCharId("Test");
    MDataNode* node = track->getChildNode();
    for (int32 i = 0; i < node->count(); ++i)
    {
        // Each event gets two attributes: the one named in the message, and a colour index that
        // has to survive its removal.
        node->eventAt(i)->setInt(key, 1);
        node->eventAt(i)->setInt(MEvent::kColorIndexId, 2);
    }
    FMessage message("RemoveSubeventAttrib");
    message.setInt("AttrID", key);
    EXPECT_TRUE(track->notify(message));
    for (int32 i = 0; i < node->count(); ++i)
    {
        EXPECT_EQ(node->eventAt(i)->find(key), nullptr);
        EXPECT_NE(node->eventAt(i)->find(MEvent::kColorIndexId), nullptr);
    }
    track->release();
}

TEST(MTrackEventMessages, HasOutputAsksWhetherTheDeviceIsTheTracks)
{
    // The track is never attached in this test. The answer rests on the channel set in its data,
    // not on the connection.
    TevAttachedTrack fixture;
    TevChannel other;
    const struct
    {
        CmObject* device;
        bool answer;
    } cases[] = {{&fixture.channel, true}, {&other, false}, {nullptr, false}};
    for (const auto& item : cases)
    {
        FMessage message("HasOutput");
        message.setObject("Device", item.device, 0);
        EXPECT_EQ(fixture.track->notify(message), item.answer);
    }
    // This track has no track data, so there is no channel to compare with, and the answer must
    // still be a plain false.
    auto* bare = new MTrackEvent;
    FMessage message("HasOutput");
    message.setObject("Device", &fixture.channel, 0);
    EXPECT_FALSE(bare->notify(message));
    bare->release();
}

TEST(MTrackEventMessages, RecordingPostsANoticeThatTheTracksDestructionWithdraws)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    MTrackEvent* track = newTevTrack();
    EXPECT_FALSE(messenger->hasMessages(track));
    track->setRecording(true);
    EXPECT_TRUE(track->isRecordingFlag());
    EXPECT_TRUE(messenger->hasMessages(track));
    // Only compared, never reached through, once the track is gone.
    Veltraxon::FUnknown* gone = track;
    track->release();
    // A notice left in the queue would later be delivered to a destroyed object.
    EXPECT_FALSE(messenger->hasMessages(gone));
}

TEST(MTrackEventMessages, RecordStateChangesReachTheTrackLists)
{
    TevAttachedTrack fixture;
    FMessage message("RecordStateChanged");
    // Sent straight to the track, so no delivery is needed. This is the last stage of the way that
    // begins with the device's record switch.
    EXPECT_TRUE(fixture.track->notify(message));
    EXPECT_EQ(fixture.lists->calls, std::vector<std::string>{"record state"});
    FMessage other("SomethingElse");
    // A message the track doesn't know is answered with false, which tells the sender that it was
    // not handled.
    EXPECT_FALSE(fixture.track->notify(other));
}

// ---------------------------------------------------------------------------

TEST(MTrackEventInterfaces, BothTrackInterfacesAnswerTheSamePartWithAReferenceEach)
{
    MTrackEvent* track = newTevTrack();
    // Counts are compared with this starting value, so the test doesn't depend on how many
    // references a new track has.
    const int32 before = track->getRefCount();
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(track->queryInterface(Veltraxon::ITrack::iid, &first), Veltraxon::kResultOk);
    ASSERT_EQ(track->queryInterface(Veltraxon::ITrack2::iid, &second), Veltraxon::kResultOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(track->getRefCount(), before + 2);
    // A void pointer may be cast back only to the interface it was asked for, here ITrack2.
    auto* face = static_cast<Veltraxon::ITrack2*>(second);
    EXPECT_FALSE(face->isAutomationTrack());
    EXPECT_FALSE(face->isFolder());
    EXPECT_EQ(face->getSoloHandler(), nullptr);
    EXPECT_EQ(face->countSummaryEvents(), 0);
    // Releasing through an interface gives back a reference on the track itself, as the count
    // below shows.
    face->release();
    static_cast<Veltraxon::ITrack*>(first)->release();
    EXPECT_EQ(track->getRefCount(), before);

    auto* automation = new MAutomationTrackEvent;
    void* automationFace = nullptr;
    ASSERT_EQ(automation->queryInterface(Veltraxon::ITrack::iid, &automationFace), Veltraxon::kResultOk);
    EXPECT_TRUE(static_cast<Veltraxon::ITrack*>(automationFace)->isAutomationTrack());
    static_cast<Veltraxon::ITrack*>(automationFace)->release();
    automation->release();
    track->release();
}

TEST(MTrackEventInterfaces, InsideAProjectTheLengthIsTheProjectsInTheContentsDomain)
{
    // Declared before the tree and so destroyed after it: the track in the tree ends up with a
    // domain that refers to these tempo and signature tracks.
    TempoMap tempo;
    Tree tree;
    tree.root->length = 4.0;
    MTrackEvent* track = newTevTrack();
    // The track's own length counts only while it is outside a project. Once it has a root, the 7
    // gives way to the root's 4.
    track->setLength(7.0);
    EXPECT_EQ(track->getLength(), 7.0);
    Tree::insert(tree.top, track);
    track->setRoot(tree.root);
    EXPECT_EQ(track->getLength(), 4.0);
    track->setDomain(TTimeDomain(tempo.tempoTrack(), tempo.signatureTrack()));
    // The root's length is 4 seconds; in a musical domain the same length is given in musical
    // units, converted through the tempo track.
    EXPECT_DOUBLE_EQ(track->getLength(), tempo.tempoTrack()->secondsToPpq(4.0));
}

TEST(MTrackEventInterfaces, MutingAndDeviceChangesMarkTheContentChanged)
{
    // A root that queues changes keeps the pending bits to be looked at.
    Tree tree;
    tree.root->queues = true;
    MTrackEvent* track = newTevTrack();
    Tree::insert(tree.top, track);
    track->setRoot(tree.root);
    MDataNode* node = track->getChildNode();
    track->setMuted(true);
    EXPECT_TRUE(track->isMuted());
    EXPECT_EQ(node->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent),
              MDataNode::kChangeStructure | MDataNode::kChangeContent);
    // All flags are cleared, so that the bits seen below come from the two updates alone.
    node->clearFlags(~0u);

    TevChannel channel;
    track->update(&channel, 1);
    // A changed value (code 1) on the device does not touch the content. Code 1024 marks it as
    // changed, but without the structure bit that muting also sets.
    EXPECT_EQ(node->getFlags(), 0u);
    track->update(&channel, 1024);
    EXPECT_EQ(node->getFlags(), static_cast<uint32>(MDataNode::kChangeContent));
    EXPECT_EQ(track->getDeviceInterface(), nullptr);

    track->getTrack()->setChannel(&channel);
    EXPECT_EQ(track->getDeviceInterface(), channel.getDeviceInterface());
    // The channel was declared after the tree and is destroyed before it, so the track data must
    // let go of it first.
    track->getTrack()->setChannel(nullptr);
    tree.root->queued.clear();
}

// A folder track kind for the walk up the track lists.
class TevFolder : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(TevFolder, MTrackEvent)

    TevFolder() : MTrackEvent(nullptr, nullptr)
    {
        // A track list as child node is what lets other tracks be inserted below this one.
        auto* list = new MTrackList(u"Folder");
        setChildNode(list);
        list->release();
    }
    TevFolder(const TevFolder& other) = default;
    bool isFolder() const override { return true; }
};

TEST(MTrackEventInterfaces, TheEnclosingFolderIsTheNearestOrTheOutermost)
{
    Tree tree;
    auto* outer = new TevFolder;
    Tree::insert(tree.top, outer);
    auto* inner = new TevFolder;
    Tree::insert(outer->getChildNode(), inner);
    MTrackEvent* leaf = newTevTrack();
    Tree::insert(inner->getChildNode(), leaf);

    // The leaf lies in inner and inner lies in outer. The argument chooses between the first
    // folder met on the way up (false) and the last one (true).
    EXPECT_EQ(leaf->getEnclosingFolder(false), inner);
    EXPECT_EQ(leaf->getEnclosingFolder(true), outer);
    // A folder is not its own enclosing folder; the walk begins above it.
    EXPECT_EQ(inner->getEnclosingFolder(false), outer);
    EXPECT_EQ(outer->getEnclosingFolder(true), nullptr);
}

TEST(MTrackEventInterfaces, LocksComeFromTheTrackFlagsAndTheEvent)
{
    MTrackEvent* track = newTevTrack();
    EXPECT_FALSE(track->isLocked());
    EXPECT_TRUE(track->isTrackRemovable());
    track->setTrackLocked(true);
    EXPECT_TRUE(track->isLocked());
    // The track lock alone leaves the track removable.
    EXPECT_TRUE(track->isTrackRemovable());
    // The lock is taken off again, so that the answer below depends on the event's removable state
    // alone.
    track->setTrackLocked(false);
    track->setRemovable(false);
    EXPECT_FALSE(track->isTrackRemovable());
    track->release();
}

TEST(MTrackEventInterfaces, TheTimeOffsetIsTheTracksOwnPlusTheDelay)
{
    // Without track data there is no offset of its own to add, so only the delay of 0.5 is left.
    auto* bare = new MTrackEvent;
    bare->setDelay(0.5);
    EXPECT_EQ(bare->getTimeOffset(), 0.5);
    MTrackEvent* track = newTevTrack();
    track->getTrack()->setTimeOffset(1.25);
    track->setDelay(-0.25);
    // 1.25 and -0.25 make 1.0. These numbers are exact in binary, so they can be compared for
    // equality.
    EXPECT_EQ(track->getTimeOffset(), 1.0);
    bare->release();
    track->release();
}

// ---------------------------------------------------------------------------

class MTrackEventTimeDomain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether the key was stored at all, not just its value, because TearDown()
        // treats the two cases differently.
        hadSetting = FDefaultPool::instance()->getInt(MTrackEvent::kSettingsGroup,
                                                      MTrackEvent::kDefaultTimeTypeKey, previousSetting) == 1;
        previousFinder = MTrackEvent::setMainDisplayValueFinder(nullptr);
        // The pointer is static and keeps its value between tests. It is cleared because it may
        // still point to a display value on the stack of a test that has ended.
        gTevDisplay = nullptr;
        root = new TestRoot;
        root->tempo = tempo.tempoTrack();
        root->signature = tempo.signatureTrack();
    }
    void TearDown() override
    {
        MTrackEvent::setMainDisplayValueFinder(previousFinder);
        // A stored value is written back. A key that was missing is removed again, so later tests
        // find it missing and not set to some number.
        if (hadSetting)
            FDefaultPool::instance()->setInt(MTrackEvent::kSettingsGroup, MTrackEvent::kDefaultTimeTypeKey,
                                             previousSetting);
        else if (FDefaults* group =
                     FDefaultPool::instance()->getDefaults(MTrackEvent::kSettingsGroup, 0, false))
            group->removeValue(MTrackEvent::kDefaultTimeTypeKey);
        root->release();
    }

    // The finder takes no arguments, so what it returns has to come from the static pointer.
    static UValue* findTevDisplay() { return gTevDisplay; }

    static inline UValue* gTevDisplay = nullptr;
    TempoMap tempo;
    TestRoot* root = nullptr;
    bool hadSetting = false;
    int32 previousSetting = 0;
    MTrackEvent::MainDisplayValueFinder previousFinder = nullptr;
};

TEST_F(MTrackEventTimeDomain, TheDefaultTimeTypeGivesTheNewTracksDomain)
{
    TTimeDomainValue linearDisplay(TTimeDomain::kSeconds, 1.0);
    TTimeDomainValue musicalDisplay(tempo.tempoTrack(), tempo.signatureTrack());
    UValue notADomain;
    // Setting 1 is given a musical display on purpose, to show that the display counts only with
    // setting 2. Rows that keep the domain expect linear time, since that is what a new track
    // starts with.
    const struct
    {
        const char* what;
        int32 setting;
        UValue* display;
        bool musical;
    } cases[] = {
        {"0 musical", 0, nullptr, true},
        {"1 linear", 1, &musicalDisplay, false},
        {"2 with a linear display", 2, &linearDisplay, false},
        {"2 with a musical display", 2, &musicalDisplay, true},
        {"2 without a display keeps the domain", 2, nullptr, false},
        {"2 with another value keeps the domain", 2, &notADomain, false},
        {"an unknown setting keeps the domain", 7, nullptr, false},
    };
    MTrackEvent::setMainDisplayValueFinder(findTevDisplay);
    for (const auto& item : cases)
    {
        FDefaultPool::instance()->setInt(MTrackEvent::kSettingsGroup, MTrackEvent::kDefaultTimeTypeKey,
                                         item.setting);
        gTevDisplay = item.display;
        // A new track for each row, because the rows that keep the domain depend on where the
        // track started.
        MTrackEvent* track = newTevTrack();
        MTrackEvent::setEditorTimeDomain(track, root);
        EXPECT_EQ(track->getDomain().isMusical(), item.musical) << item.what;
        // A musical domain must use the tempo track of the root that was passed in; a linear one
        // has none.
        EXPECT_EQ(track->getDomain().getTempoTrack(), item.musical ? tempo.tempoTrack() : nullptr)
            << item.what;
        EXPECT_EQ(track->isLinearTime(), !item.musical) << item.what;
        track->release();
    }
}

TEST_F(MTrackEventTimeDomain, ThePluginRequestNeedsAnEditContextAndChangesAnEmptyTrackDirectly)
{
    MTrackEvent* track = newTevTrack();
    MContext plain(root);
    // Refused with 2, and the domain checked next is still the old one. An edit context gets 0 for
    // the same request.
    EXPECT_EQ(track->setTimeDomainForSdk(&plain, false, nullptr), 2);
    EXPECT_FALSE(track->getDomain().isMusical());

    MEditContext context(root);
    // The second argument asks for linear time: false makes the track musical, true makes it
    // linear again. The null pointer means that no transaction is open.
    EXPECT_EQ(track->setTimeDomainForSdk(&context, false, nullptr), 0);
    EXPECT_TRUE(track->getDomain().isMusical());
    EXPECT_EQ(track->setTimeDomainForSdk(&context, true, nullptr), 0);
    EXPECT_FALSE(track->getDomain().isMusical());
    track->release();
}

TEST_F(MTrackEventTimeDomain, APluginsTransactionCollectsTheChangeUnlessItPerformsOnly)
{
    MEditContext context(root);
    {
        // Collecting: even an empty track waits for the transaction.
        MTrackEvent* track = newTevTrack();
        auto* edit = new PProjectEdit;
        EXPECT_EQ(track->setTimeDomainForSdk(&context, false, static_cast<Veltraxon::IProjectEdit2*>(edit)),
                  0);
        EXPECT_FALSE(track->getDomain().isMusical());
        ASSERT_NE(edit->getMacro(false), nullptr);
        // The request was answered with 0, but all it has done so far is put one command in the
        // macro. The domain changes only when the macro is performed, and goes back when it is
        // undone.
        ASSERT_EQ(edit->getMacro(false)->countCommands(), 1);
        MCommand::perform(edit->getMacro(false));
        EXPECT_TRUE(track->getDomain().isMusical());
        MCommand::performUndo(edit->getMacro(false));
        EXPECT_FALSE(track->getDomain().isMusical());
        edit->release();
        track->release();
    }
    {
        // Performing only: at once, nothing kept.
        MTrackEvent* track = newTevTrack();
        // Gives the track some content, so that it doesn't count as an empty track, which would be
        // changed directly anyway.
        addTevParts(track, {{1.0, 1.0, 0}});
        auto* edit = new PProjectEdit;
        edit->setMode(PProjectEdit::kPerformOnly);
        EXPECT_EQ(track->setTimeDomainForSdk(&context, false, static_cast<Veltraxon::IProjectEdit2*>(edit)),
                  0);
        EXPECT_TRUE(track->getChildNode()->getDomain().isMusical());
        EXPECT_EQ(edit->getMacro(false), nullptr);
        edit->release();
        track->release();
    }
}

TEST_F(MTrackEventTimeDomain, AChangedDomainMovesTheAutomationNodeToo)
{
    MTrackEvent* track = newTevTrack();
    // With a part in the node the track is not empty, so the change can't take the direct way of
    // an empty one.
    addTevParts(track, {{1.0, 1.0, 0}});
    auto* automation = new MAutomationNode;
    track->setAutomationNode(automation);
    automation->release();
    MEditContext context(root);
    EXPECT_EQ(track->setTimeDomainForSdk(&context, false, nullptr), 0);
    EXPECT_TRUE(track->getChildNode()->getDomain().isMusical());
    EXPECT_TRUE(automation->getDomain().isMusical());
    track->release();
}

// ---------------------------------------------------------------------------

// A constructor that accepts events of one class and counts what it makes.
class TevConstructor : public MTrackEventConstructor
{
public:
    // The counter belongs to the test, so it can still be read after the array has deleted the
    // constructor. It must outlive this object, whose destructor writes to it.
    TevConstructor(const char* kind, int32* alive) : kind(kind), alive(alive) { ++*alive; }
    ~TevConstructor() override { --*alive; }
    // A copy would lower the counter on its destruction without having raised it.
    TevConstructor(const TevConstructor&) = delete;
    TevConstructor& operator=(const TevConstructor&) = delete;

    MTrackEvent* create(CmObject* /*event*/, MRoot* /*root*/) override
    {
        ++made;
        return new MTrackEvent;
    }
    // A null event is accepted by no constructor, so a lookup without an event finds nothing.
    bool accepts(CmObject* event, MRoot* /*root*/) override { return event && event->isA(kind); }

    const char* kind;
    int32* alive;
    int32 made = 0;
};

TEST(MTrackEventConstructors, TheFirstAcceptingConstructorInOrderMakesTheTrack)
{
    int32 alive = 0;
    {
        MTrackEventConstructorArray array;
        auto* points = new TevConstructor("PointEvent", &alive);
        auto* timed = new TevConstructor("TimedEvent", &alive);
        // Registering hands the constructor over to the array; the test never deletes it.
        ASSERT_TRUE(array.registerConstructor(points));
        ASSERT_TRUE(array.registerConstructor(timed));
        EXPECT_FALSE(array.registerConstructor(nullptr));
        EXPECT_EQ(array.count(), 2);

        PointEvent point;
        TimedEvent plain;
        MListNode other;
        auto* otherEvent = new ContainerEvent(0.0, 1.0, &other);
        EXPECT_EQ(array.findConstructor(&point, nullptr), points);
        EXPECT_EQ(array.findConstructor(&plain, nullptr), timed);
        EXPECT_TRUE(array.accepts(&plain, nullptr));
        EXPECT_EQ(array.findConstructor(nullptr, nullptr), nullptr);

        // The call goes to the constructor that findConstructor() gives for this event. The made
        // counters show that the other one was not asked to make anything.
        MTrackEvent* made = array.create(&point, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(points->made, 1);
        EXPECT_EQ(timed->made, 0);
        // The new track belongs to the caller, not to the array.
        made->release();

        EXPECT_TRUE(array.unregisterConstructor(points));
        EXPECT_FALSE(array.unregisterConstructor(points));
        // Unregistering also deletes the constructor, so the counter falls from 2 to 1. The
        // pointer in points must not be followed after this.
        EXPECT_EQ(alive, 1);
        otherEvent->release();
    }
    // The array deleted what it still held.
    EXPECT_EQ(alive, 0);
}

TEST(MTrackEventConstructors, NoAcceptingConstructorMakesNothing)
{
    int32 alive = 0;
    // Declared after the counter and so destroyed before it: deleting the constructor still writes
    // to alive.
    MTrackEventConstructorArray array;
    array.registerConstructor(new TevConstructor("PointEvent", &alive));
    TimedEvent plain;
    EXPECT_FALSE(array.accepts(&plain, nullptr));
    EXPECT_EQ(array.create(&plain, nullptr), nullptr);
    // Every call gives the same shared array. The local one used above is separate from it.
    EXPECT_EQ(&MTrackEventConstructorArray::instance(), &MTrackEventConstructorArray::instance());
}

TEST(MTrackEventConstructors, StartUpGivesTheDefaultTimeTypeTextsInValueOrder)
{
    FInitializer::runAll();
    // The first three texts stand at the index of the setting they describe: 0 musical, 1 linear,
    // 2 following the main display. The fourth is the name of the setting itself, so a change in
    // their order would label the values wrongly.
    const std::vector<std::u16string> expected = {
        u"Musical", u"Time Linear", u"Follow Transport Main Display", u"Default Track Time Type"};
    // Stops the test when the counts differ, since the loop uses the same index for the expected
    // texts and would read past their end.
    ASSERT_EQ(MTrackEventConstructorArray::countTexts(), static_cast<int32>(expected.size()));
    for (int32 i = 0; i < MTrackEventConstructorArray::countTexts(); ++i)
        EXPECT_EQ(std::u16string(MTrackEventConstructorArray::getText(i)), expected[static_cast<size_t>(i)]);
    // Index 4 is one past the last text and gives a null pointer.
    EXPECT_EQ(MTrackEventConstructorArray::getText(4), nullptr);
}

} // namespace
