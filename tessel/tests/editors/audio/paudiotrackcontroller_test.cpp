// The audio track's header controller and header row: values by name and
// what their edits do to the track (with undo where the edit is a command),
// the channel proxies, the enabled look, the header's menu and command, and
// the registrations the start-up makes.

#include "editors/audio/paudiotrackcontroller.h"

#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/audio/pautofadedialog.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/audio/mautofadesetting.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A channel with one value by name and one header option of its own.
class HeaderChannel : public PMixerChannel
{
public:
    // The value starts with one reference that belongs to this channel, and the destructor gives
    // it back. The range is 0 to 127.
    HeaderChannel() : volume(new UIntValue(0, 127)) {}
    // A copy makes a value of its own instead of sharing the pointer, since both destructors
    // release what they hold. The new value does not take over the setting of the other one.
    HeaderChannel(const HeaderChannel& other) : PMixerChannel(other), volume(new UIntValue(0, 127)) {}
    ~HeaderChannel() override { volume->releaseRef(); }
    CmObject* clone() const override { return new HeaderChannel(*this); }
    UValue* findValueByPath(const char8* path) override
    {
        // The null test comes first because strcmp must not be given a null pointer. A null path
        // therefore goes on to the base class like any name other than "volume".
        if (path && std::strcmp(path, "volume") == 0) return volume;
        return PMixerChannel::findValueByPath(path);
    }
    bool hasProperty(const char8* name) override
    {
        // Adds one option to those of the base. "hasInserts" gives the tests a name that the
        // controller can confirm only while this channel is connected.
        return (name && std::strcmp(name, "hasInserts") == 0) || PMixerChannel::hasProperty(name);
    }
    // Public so that a test can compare the target of a proxy with this very object.
    UIntValue* volume;
};

// Builds a root with tracks and, on request, a track list with header rows. The helpers record
// what they make, and TearDown takes it apart from the outside in: rows, list, controllers,
// channels, then the root that holds the tracks. A test that makes further objects releases them
// itself.
class AudioTrackHeaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs the registered initializers before anything is built; the tests look up factories
        // and views that are registered there.
        FInitializer::runAll();
        root = new MRoot(&document);
    }
    void TearDown() override
    {
        // The modifiers belong to a shared controller object, so a leftover Shift would reach the
        // next test.
        UController::instance().setModifiers(0);
        for (PAudioTrackControls* row : rows)
        {
            // The row lets go of its entry while the list that handed out the entry still exists.
            // Releasing the list first would leave the row with an entry that may be gone.
            row->setEntry(nullptr);
            row->releaseRef();
        }
        // Null in the tests that never call openRows.
        if (list) list->releaseRef();
        for (CmObject* controller : held)
            controller->releaseRef();
        // The root holds the tracks; their cached controllers go first.
        for (MAudioTrackEvent* track : tracks)
        {
            // Peeking makes no controller: a track whose controller was not asked for, or has
            // already been dropped, is skipped.
            if (CmObject* controller = track->peekController())
            {
                // Taking a reference and giving it back looks like a no-op, but the release is the
                // point. It is the moment at which a controller that only the cache still holds
                // gets dropped, so it happens while the track is alive.
                controller->retain();
                controller->releaseRef();
            }
        }
        // The tests' own references to the channels go after the controllers, whose proxies may
        // still point at values inside these channels.
        for (CmObject* channel : channels)
            channel->releaseRef();
        // Queued updates are discarded before the root is released, so that none is left to run
        // for objects that go with it.
        root->clearUpdateQueue();
        root->releaseRef();
    }

    // Returns a borrowed pointer: the track lives as long as the root holds it, and the caller
    // must not release it.
    MAudioTrackEvent* addTrack(const char16* name)
    {
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), name);
        // Insertion goes through a write accessor, which is released as soon as the track is in
        // the list.
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        // The list takes over the reference.
        accessor->insert(track);
        accessor->release();
        // Kept in order of insertion. The tests with rows rely on tracks[i] and rows[i] being the
        // same track.
        tracks.push_back(track);
        return track;
    }
    // The fixture holds it until the end: a release that leaves only the
    // track's cache entry drops the controller.
    PAudioTrackController* controllerOf(MAudioTrackEvent* track)
    {
        // getController hands over a reference, which goes into held before the class is checked.
        // A controller of another class is thus still released in TearDown, although the caller
        // gets null.
        CmObject* made = track->getController();
        if (made) held.push_back(made);
        return made && made->isA("PAudioTrackController") ? static_cast<PAudioTrackController*>(made)
                                                          : nullptr;
    }
    // Puts an event of length 2 at position 1 into the track. As with addTrack, the reference
    // passes to the list and the result is borrowed.
    MAudioEvent* addEvent(MAudioTrackEvent* track, bool locked)
    {
        auto* event = new MAudioEvent;
        event->setStart(1.0);
        event->setLength(2.0);
        // The lock is set before the event goes in, so the track never holds this event in its
        // unlocked state.
        if (locked) event->setLockFlag(MEvent::kLocked, true);
        MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(event);
        accessor->release();
        return event;
    }
    // The track list over the root and a header row for each track.
    void openRows()
    {
        // Call this after the tracks are added, since rows are made for the entries that exist at
        // this moment. Tracks added later get no row here.
        list = new PTrackList(root, -1);
        for (int32 i = 0; i < list->count(); ++i)
        {
            auto* row = new PAudioTrackControls(new UView(URect(0, 0, 200, 36)));
            // The image is set before the entry because setEntry applies the enabled look at once.
            // For an enabled track that look takes the image out of the background and parks it,
            // and a test checks that this image is the parked one.
            row->setBackgroundImage(UBitmap::getBitmap("audioHeaderLine"));
            row->setEntry(list->entryAt(i));
            list->entryAt(i)->addView(row);
            rows.push_back(row);
        }
    }
    // Replaces the selection with the given entries. Without clearing it first, selecting {0} and
    // then {1} would leave both selected and falsify the menu cases that run one after another.
    void select(std::vector<int32> indices)
    {
        list->deselectAll();
        for (int32 index : indices)
            list->setEntrySelected(list->entryAt(index), true);
    }
    static int32 send(CmObject* responder, FMessage& message)
    {
        // The answers seen in this file: 2 for a context menu that was filled and for a command
        // the row can interpret, 1 for a menu choice or command that was carried out, and -1 for
        // "Interpret" without an action.
        return GCommandManager::ask(responder, message);
    }

    // The root is given the address of this document. As a member of the fixture it outlives the
    // root, which TearDown releases.
    GDocument document;
    MRoot* root = nullptr;
    PTrackList* list = nullptr;
    // Borrowed from the root, unlike rows, channels and held, whose references belong to the
    // fixture.
    std::vector<MAudioTrackEvent*> tracks;
    std::vector<PAudioTrackControls*> rows;
    std::vector<CmObject*> channels;
    std::vector<CmObject*> held;
};

TEST_F(AudioTrackHeaderTest, TheStartUpRegistersTheControllerTheInspectorAndTheRow)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    PAudioTrackController* controller = controllerOf(track);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getTrack(), track);

    // The placement store's face answers true to both of its operations.
    IViewStorage* storage = nullptr;
    // A successful query hands out a reference, given back below once both operations have been
    // tried. The assertion stops the test before a null pointer could be used.
    ASSERT_EQ(controller->queryInterface(IViewStorage::iid, reinterpret_cast<void**>(&storage)),
              Veltraxon::kResultOk);
    FAttributes attributes;
    EXPECT_TRUE(storage->storeViewState("Layout", attributes));
    EXPECT_TRUE(storage->restoreViewState("Layout", attributes));
    storage->release();

    // The inspector is the template built for the track's controller: its
    // text shows the track's name.
    QuivraTesting::SkinTemplate::remove("AudioInspectorView");
    // The template of the same name is removed beforehand, because one that is already loaded
    // would win over the one parsed here.
    UIWizard::instance()->parseText("<skin><templates><template name='AudioInspectorView' size='0,0,220,40'>"
                                    "<text name='name' size='8,8,200,16'/></template></templates></skin>");
    // The registry finds the maker of the view by the track's class and the category name, so a
    // missing registration shows up as null here.
    CmObject* inspector = FComponentRegistry::instance()->createView(track, nullptr, "Inspector View");
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isA("UView"));
    // 220 is the width given in the template above, which shows that the view was built from it.
    EXPECT_EQ(static_cast<UView*>(inspector)->getFrameRect().getWidth(), 220);
    inspector->releaseRef();
    QuivraTesting::SkinTemplate::remove("AudioInspectorView");

    // The factory's header row is the audio track's own.
    PTrackControlsFactory::install();
    QuivraTesting::SkinTemplate::remove("AudioTrackControls");
    UIWizard::instance()->parseText(
        "<skin><templates><template name='AudioTrackControls' size='0,0,123,40'/></templates></skin>");
    // The factory is made directly for this track, and the row it returns carries a reference that
    // the test gives back.
    AudioTrackEditUnitFactory factory(track);
    UView* header = factory.createControls();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isA("PAudioTrackControls"));
    header->releaseRef();
    QuivraTesting::SkinTemplate::remove("AudioTrackControls");
}

TEST_F(AudioTrackHeaderTest, ValuesByNameShowTheTrackAndAreMadeOnce)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    // Stored in seconds and shown in milliseconds: 0.5 becomes 500 in the table below.
    track->setDelay(0.5);
    // Lane mode 2 is the second entry of a list with two entries, so "viewOrderType" is expected
    // to show index 1, not 2.
    track->setLaneMode(2);
    auto* setting = new MAutoFadeSetting;
    setting->setFlags(MAutoFadeSetting::kAutoCrossFade);
    // The track keeps this very object and takes over the reference, so the test does not release
    // it.
    track->setAutoFadeSettings(setting);
    PAudioTrackController* controller = controllerOf(track);
    ASSERT_NE(controller, nullptr);

    struct Case
    {
        const char* name;
        int32 tag;
        float value;
    };
    // The first three rows follow from the set-up above; the crossfade flag alone is enough for
    // "autofades" to show 1. The last two were not touched and are expected at 0.
    const Case cases[] = {
        {"delay", PAudioTrackController::kDelayTag, 500.0f},
        {"viewOrderType", PAudioTrackController::kViewOrderTag, 1.0f},
        {"autofades", PAudioTrackController::kAutoFadesTag, 1.0f},
        {"timeType", PAudioTrackController::kTimeTypeTag, 0.0f},
        {"showAutomation", PAudioTrackController::kShowAutomationTag, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UValue* value = controller->getValue(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getTag(), c.tag);
        EXPECT_FLOAT_EQ(value->getFloatValue(), c.value);
        // A second request must return the same object. Were a new value made each time, the one
        // held by an earlier caller would no longer be the one the controller keeps up to date.
        EXPECT_EQ(controller->getValue(c.name), value) << "made once";
    }
    auto* delay = static_cast<UFloatValue*>(controller->getValue("delay"));
    // The limits are in milliseconds too, so the track's delay can be set from -2 to +2 seconds.
    EXPECT_FLOAT_EQ(delay->getMinFloat(), -2000.0f);
    EXPECT_FLOAT_EQ(delay->getMaxFloat(), 2000.0f);
    auto* lanes = static_cast<UStringListValue*>(controller->getValue("viewOrderType"));
    // An assertion, since the next two lines read entries 0 and 1.
    ASSERT_EQ(lanes->count(), 2);
    EXPECT_EQ(std::u16string(lanes->getString(0)), u"Lanes Off");
    EXPECT_EQ(std::u16string(lanes->getString(1)), u"Lanes Fixed");
    UValue* name = controller->getValue("name");
    ASSERT_TRUE(name && name->isA("UStringValue"));
    EXPECT_EQ(name->getTag(), PAudioTrackController::kNameTag);
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(name)->getString().text16()), u"Drums");
    EXPECT_NE(controller->getValue("panels"), nullptr);

    // A change of the track shows in the values made so far.
    track->setDelay(-1.25);
    // The change is announced by hand, and the controller passes it on to the values that exist.
    // The pointer fetched earlier is read again on purpose: -1.25 seconds must appear in it as
    // -1250.
    track->changed(1);
    EXPECT_FLOAT_EQ(delay->getFloat(), -1250.0f);
}

TEST_F(AudioTrackHeaderTest, EditsOfTheValuesChangeTheTrack)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    auto* setting = new MAutoFadeSetting;
    // Starts with fade-out alone, the flag that the switch must leave as it is in both directions.
    setting->setFlags(MAutoFadeSetting::kAutoFadeOut);
    track->setAutoFadeSettings(setting);
    PAudioTrackController* controller = controllerOf(track);
    ASSERT_NE(controller, nullptr);
    auto* delay = static_cast<UFloatValue*>(controller->getValue("delay"));

    // The delay is kept in seconds, and the value's range bounds it.
    struct DelayCase
    {
        float typed;
        bool locked;
        double stored;
    };
    // The cases build on each other. 2000 ms is stored as 2.0 s; -2500 is cut to the lower limit
    // of -2000 and stored as -2.0; 300 is typed while the track is locked, so the -2.0 of the case
    // before must still be there.
    const DelayCase delays[] = {{2000.0f, false, 2.0}, {-2500.0f, false, -2.0}, {300.0f, true, -2.0}};
    for (const DelayCase& c : delays)
    {
        SCOPED_TRACE(c.typed);
        track->setLockFlag(MEvent::kLocked, c.locked);
        // Edits the value the way a control would, so range, lock and unit conversion are tested
        // together.
        delay->editFloat(c.typed);
        EXPECT_DOUBLE_EQ(track->getDelay(), c.stored);
    }
    // Unlocked again, as the edits below are expected to reach the track.
    track->setLockFlag(MEvent::kLocked, false);

    // Auto fades switch fade-in and crossfade together; fade-out stays.
    UValue* fades = controller->getValue("autofades");
    fades->editValue(1);
    // The track's own setting is changed in place, not replaced, so the pointer from the set-up
    // stays valid for the checks that follow.
    EXPECT_EQ(track->getOwnAutoFadeSettings(), setting);
    // 0x2 was set before; switching on adds 0x1 and 0x4, and switching off removes those two
    // again, back to 0x2.
    EXPECT_EQ(setting->getFlags(), 0x1 | 0x2 | 0x4);
    fades->editValue(0);
    EXPECT_EQ(setting->getFlags(), 0x2);

    // "Lanes Fixed" is lane mode 2.
    UValue* lanes = controller->getValue("viewOrderType");
    // The list index is translated on the way to the track: 1 becomes lane mode 2, and 0 becomes
    // mode 0.
    lanes->editValue(1);
    EXPECT_EQ(track->getLaneMode(), 2);
    lanes->editValue(0);
    EXPECT_EQ(track->getLaneMode(), 0);
}

TEST_F(AudioTrackHeaderTest, AutoFadesOfATrackFollowingTheProjectLeaveTheProjectAlone)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    // Without a setting of its own the track follows the one of the project.
    track->setAutoFadeSettings(nullptr);
    MAutoFadeSetting* project = root->getAutoFadeSetting();
    ASSERT_NE(project, nullptr);
    // Remembered rather than assumed, so the test does not depend on the flags a new project
    // starts with.
    const uint16 projectFlags = project->getFlags();
    PAudioTrackController* controller = controllerOf(track);
    // The edit has to give the track its own setting first. Writing straight into the setting it
    // follows would change the fades of the whole project.
    controller->getValue("autofades")->editValue(1);
    ASSERT_NE(track->getOwnAutoFadeSettings(), nullptr);
    // Only the two bits the switch controls are compared; the new setting may carry others.
    EXPECT_EQ(track->getOwnAutoFadeSettings()->getFlags() & 0x5, 0x5);
    EXPECT_EQ(project->getFlags(), projectFlags);
}

TEST_F(AudioTrackHeaderTest, RenamingWithAModifierNamesTheUnlockedEventsInTheSameStep)
{
    struct Case
    {
        int32 modifiers;
        bool eventsNamed;
    };
    // Both passes use the same root, so the second adds another track to it and its undo history
    // already holds the step of the first.
    for (const Case& c : {Case{0, false}, Case{UController::kShift, true}})
    {
        SCOPED_TRACE(c.modifiers);
        MAudioTrackEvent* track = addTrack(u"Drums");
        MAudioEvent* free = addEvent(track, false);
        MAudioEvent* locked = addEvent(track, true);
        PAudioTrackController* controller = controllerOf(track);
        auto* name = static_cast<UStringValue*>(controller->getValue("name"));
        GActionProcessor* history = root->getActionHistory();
        // The history is compared with this count instead of zero because of the earlier pass.
        const int32 before = history->countUndo();

        // The modifier must be down while the edit is handled, as that is when it decides whether
        // the events are renamed too. It is cleared right afterwards so that nothing later sees
        // it.
        UController::instance().setModifiers(c.modifiers);
        name->setString(u"Bass");
        // Setting the text and reporting the edit are two calls; the second one makes the rename
        // happen.
        name->signalEdit();
        UController::instance().setModifiers(0);

        EXPECT_EQ(std::u16string(track->getName()), u"Bass");
        // A description may be null, and a string must not be built from a null pointer, so null
        // counts as empty here.
        EXPECT_EQ(std::u16string(free->getDescription() ? free->getDescription() : u""),
                  c.eventsNamed ? u"Bass" : u"");
        EXPECT_EQ(std::u16string(locked->getDescription() ? locked->getDescription() : u""), u"");
        // Renaming the events must not add steps of its own; otherwise one undo would take back
        // part of the edit and leave names that do not match.
        ASSERT_EQ(history->countUndo(), before + 1) << "one step";
        EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Set Track Name");

        // Modifiers are back at 0 by now, yet the undo must also take the name off the event. It
        // has to work from what the action recorded, not from the keys held at the time.
        history->undo();
        EXPECT_EQ(std::u16string(track->getName()), u"Drums");
        EXPECT_EQ(std::u16string(free->getDescription() ? free->getDescription() : u""), u"");
        history->redo();
        EXPECT_EQ(std::u16string(track->getName()), u"Bass");
    }
}

TEST_F(AudioTrackHeaderTest, AChannelValueIsAProxyThatFindsTheChannelWhenItComes)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    PAudioTrackController* controller = controllerOf(track);
    // "volume" is not one of the controller's own values. It answers with a proxy even while the
    // track has no channel, so a control can be bound before the channel comes.
    UValue* volume = controller->getValue("volume");
    ASSERT_TRUE(volume && volume->isA("UValueProxy"));
    EXPECT_EQ(static_cast<UValueProxy*>(volume)->getTarget(), nullptr) << "no channel yet";
    EXPECT_FALSE(controller->checkCondition("hasInserts"));

    auto* channel = new HeaderChannel;
    channels.push_back(channel);
    // Setting the channel is followed by the announcement, which is what makes the controller look
    // for it and connect the proxies already handed out.
    track->getTrack()->setChannel(channel);
    track->getTrack()->changed(MTrack::kConnectionChanged);
    EXPECT_EQ(controller->peekChannel(), channel);
    EXPECT_EQ(static_cast<UValueProxy*>(volume)->getTarget(), channel->volume);
    EXPECT_EQ(controller->getValue("volume"), volume) << "the same proxy";
    // A name the channel lacks stays a proxy without target.
    UValue* missing = controller->getValue("noSuchParameter");
    ASSERT_TRUE(missing && missing->isA("UValueProxy"));
    EXPECT_EQ(static_cast<UValueProxy*>(missing)->getTarget(), nullptr);

    // The header options: the audio track's own and the channel's.
    for (const char* option : {"autofades", "showmeter", "freeze", "hasInserts"})
        EXPECT_TRUE(controller->checkCondition(option)) << option;
    // Neither the controller nor the channel knows this option, which shows that unknown names are
    // not simply confirmed.
    EXPECT_FALSE(controller->checkCondition("surroundPan"));

    // The way back: after the announcement the proxy must have dropped its target, since it would
    // otherwise point at a value of a channel that the track no longer uses.
    track->getTrack()->setChannel(nullptr);
    track->getTrack()->changed(MTrack::kConnectionChanged);
    EXPECT_EQ(static_cast<UValueProxy*>(volume)->getTarget(), nullptr) << "the channel went";
}

TEST_F(AudioTrackHeaderTest, TheRowShowsTheEnabledStateInItsBackground)
{
    MAudioTrackEvent* track = addTrack(u"Drums");
    openRows();
    PAudioTrackControls* row = rows[0];
    UBitmap* line = UBitmap::getBitmap("audioHeaderLine");

    // Enabled: the lighter brush alone, the line image parked.
    EXPECT_TRUE(row->showsEnabled());
    // The image is out of the background but not forgotten. The row keeps it parked to put it back
    // when the track is disabled.
    EXPECT_EQ(row->getBackgroundImage(), nullptr);
    EXPECT_EQ(row->peekParkedImage(), line);
    EXPECT_EQ(row->peekBrush().getColor(), UColor::fromRgb(0x787989));

    struct Case
    {
        bool enabled;
        uint32 color;
        bool image;
    };
    // The disabled look is applied twice in a row. At the second call the image is already back in
    // the background and must stay there. The last case checks that it can still be parked after
    // that.
    for (const Case& c :
         {Case{false, 0x505161, true}, Case{false, 0x505161, true}, Case{true, 0x787989, false}})
    {
        SCOPED_TRACE(c.enabled);
        row->setEnabledLook(c.enabled, false);
        EXPECT_EQ(row->showsEnabled(), c.enabled);
        EXPECT_EQ(row->peekBrush().getColor(), UColor::fromRgb(c.color));
        EXPECT_EQ(row->getBackgroundImage(), c.image ? line : nullptr);
    }

    // A row made for a disabled track shows it at once.
    track->setTrackEnabled(false);
    auto* again = new PAudioTrackControls(new UView(URect(0, 0, 200, 36)));
    // The track was disabled before this row existed, so the row cannot learn it from a change;
    // setEntry itself must read the state.
    again->setEntry(list->entryAt(0));
    EXPECT_FALSE(again->showsEnabled());
    EXPECT_EQ(again->peekBrush().getColor(), UColor::fromRgb(0x505161));
    // This row is not in the fixture's list, so the test does what TearDown does for the others:
    // entry off first, then the release.
    again->setEntry(nullptr);
    again->releaseRef();
}

TEST_F(AudioTrackHeaderTest, TheMenuOffersWhatTheSelectedTracksNeed)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    openRows();
    // One disabled track among enabled ones makes all three kinds of selection possible: enabled,
    // disabled and mixed.
    tracks[1]->setTrackEnabled(false);
    struct Case
    {
        std::vector<int32> selected;
        std::vector<int32> tags;
    };
    // The menu offers "disable" if an enabled track is selected and "enable" if a disabled one is.
    // With {0, 1} both appear, "disable" first, and the settings item closes the menu in all three
    // cases.
    const Case cases[] = {
        {{0}, {PAudioTrackControls::kDisableTrackTag, PAudioTrackControls::kAutoFadeSettingsTag}},
        {{1}, {PAudioTrackControls::kEnableTrackTag, PAudioTrackControls::kAutoFadeSettingsTag}},
        {{0, 1},
         {PAudioTrackControls::kDisableTrackTag, PAudioTrackControls::kEnableTrackTag,
          PAudioTrackControls::kAutoFadeSettingsTag}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.selected.size());
        select(c.selected);
        auto* menu = new UMenu;
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        // The message carries the menu, and the row that was clicked adds to it. The first
        // selected row is asked, although the offer depends on the whole selection.
        EXPECT_EQ(send(rows[static_cast<size_t>(c.selected[0])], message), 2);
        std::vector<int32> own;
        int32 separator = -1;
        // Walks from the end up to the last separator and inserts at the front to restore the
        // order. With [..., separator, disable, settings] it meets settings, then disable, and own
        // ends as {disable, settings}. Items before the separator are not looked at.
        for (int32 i = menu->getItemCount() - 1; i >= 0 && separator < 0; --i)
        {
            UCommandMenuItem* item = menu->getItem(i);
            if (item->isSeparator())
                separator = i;
            else
                own.insert(own.begin(), item->getTag());
        }
        // An index of 1 or more means at least one item stands before the separator. Without any
        // separator the value would still be -1.
        EXPECT_GE(separator, 1) << "after the base's items, behind a separator";
        EXPECT_EQ(own, c.tags);
        menu->releaseRef();
    }
}

TEST_F(AudioTrackHeaderTest, DisableAndEnableReachEverySelectedTrackAndItsRow)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    openRows();
    // The track in the middle stays out of the selection, to show that the command does not simply
    // run over the whole list.
    select({0, 2});

    FMessage disable("MenuSelect");
    disable.setInt("Tag", PAudioTrackControls::kDisableTrackTag);
    EXPECT_EQ(send(rows[0], disable), 1);
    EXPECT_FALSE(tracks[0]->isTrackEnabled());
    EXPECT_TRUE(tracks[1]->isTrackEnabled()) << "not selected";
    EXPECT_FALSE(tracks[2]->isTrackEnabled());
    // The message went to row 0, so row 2 can only know through the change of its track.
    EXPECT_FALSE(rows[2]->showsEnabled()) << "the other selected row follows";
    EXPECT_TRUE(rows[1]->showsEnabled());

    // The command toggles by the row's own track.
    auto* action = new GAction("Audio", "Disable/Enable Track");
    FMessage check("CanInterpret");
    check.setObject("Action", action, 0);
    EXPECT_EQ(send(rows[0], check), 2);
    // The menu choice above left the tracks disabled, so the first run enables them and the second
    // disables them again. The loop ends with track 0 disabled, which the copy below relies on.
    for (bool expected : {true, false})
    {
        FMessage run("Interpret");
        run.setObject("Action", action, 0);
        EXPECT_EQ(send(rows[0], run), 1);
        EXPECT_EQ(tracks[0]->isTrackEnabled(), expected);
        EXPECT_EQ(tracks[2]->isTrackEnabled(), expected);
        EXPECT_EQ(rows[0]->showsEnabled(), expected);
    }
    action->releaseRef();
    FMessage bare("Interpret");
    // Without an action the row refuses and answers with a code different from the one for
    // success.
    EXPECT_EQ(send(rows[0], bare), -1) << "no action";

    // The state goes with the track into its archive and back.
    auto* copy = static_cast<MAudioTrackEvent*>(tracks[0]->duplicate(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isTrackEnabled());
    copy->releaseRef();
}

TEST_F(AudioTrackHeaderTest, AutoFadeSettingsOpensForTheSelectedTracksTheRowsOwnFirst)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    openRows();
    select({0, 2});
    std::vector<MAudioTrackEvent*> shown;
    std::u16string title;
    // The runner takes the place of the modal loop, so the test is not left waiting for a user. It
    // notes what the dialog would show and answers -1.
    UModalDialog::Runner previous = UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            if (dialog.isA("PAutoFadeEditor"))
            {
                // Targets and title are copied out here because the dialog is not available after
                // the call.
                shown = static_cast<PAutoFadeEditor&>(dialog).getTargets();
                title = dialog.getTitle().text16();
            }
            return int32(-1);
        });
    FMessage open("MenuSelect");
    open.setInt("Tag", PAudioTrackControls::kAutoFadeSettingsTag);
    EXPECT_EQ(send(rows[2], open), 1);
    // The runner refers to local variables of this test and must be gone before they are.
    UModalDialog::setRunner(previous);
    // The message goes to row 2, so its track leads although track 0 comes first in the list. The
    // title takes its name from that first target, and the star stands for further tracks.
    EXPECT_EQ(shown, (std::vector<MAudioTrackEvent*>{tracks[2], tracks[0]}));
    EXPECT_EQ(title, u"Auto Fades - Track: C*");
}

} // namespace
