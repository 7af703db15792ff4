// The track mixer window over a mixer built in code: its row of strips in
// mixer order, the strips' sections by view type and width, the channel
// menu, the stored window settings, the command target and its commands, the
// keys, and the control strip's switches.

#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/mixer/ptrackmixercontrolstrip.h"
#include "app/mixer/ptrackmixerwindow.h"
#include "audio/mixer/pmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "audio/mixer/trackmixer/ptrackmixerchannelfilter.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/iviewstorage.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "platform/display/display.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TrackMixerWindowTest
{

// A channel of a known kind whose sections are plain views of known sizes
// (width 64 wide, 32 narrow; height by section), and which records the
// sections it was asked for.
class TestChannel : public PMixerChannel
{
public:
    // The kind picks the class name isA answers to as well as the number getChannelKind gives, so
    // a test chooses both with one argument. The ID comes from name, and the order passed to the
    // base is what sorts the channel among the others.
    TestChannel(const char8* name, int32 order, int32 kind)
        : PMixerChannel(name, nullptr, nullptr, order), kind(kind)
    {
        setName(Veltraxon::String(name).text16());
        volume.setValue(0);
    }
    // Kind 0 answers to "PMidiChannel" and any other kind to "QEBChannel", each in addition to the
    // base's own names. A channel of kind 0 does not claim "QEBChannel" here, nor one of another
    // kind "PMidiChannel"; a null name goes straight to the base.
    bool isA(const char* name) const override
    {
        if (name && std::strcmp(name, kind == 0 ? "PMidiChannel" : "QEBChannel") == 0) return true;
        return PMixerChannel::isA(name);
    }
    int32 getChannelKind() const override { return kind; }
    // Hands out the addresses of this object's own members, so what the window changes through a
    // tag can be read directly from volume, mute, solo or record. The values live and die with the
    // channel, and no caller may release them.
    UValue* getParameterByTag(int32 tag) override
    {
        switch (tag)
        {
        case PTrackMixerWindow::kVolumeTag:
            return &volume;
        case PTrackMixerWindow::kMuteTag:
            return &mute;
        case PTrackMixerWindow::kSoloTag:
            return &solo;
        case PTrackMixerWindow::kRecordEnableTag:
            return &record;
        default:
            return PMixerChannel::getParameterByTag(tag);
        }
    }
    // Matches the whole path, not a part of it; a null path or another one falls through to the
    // base.
    UValue* findValueByPath(const char8* path) override
    {
        if (path && std::strcmp(path, "inserts:bypass") == 0) return &insertsBypass;
        return PMixerChannel::findValueByPath(path);
    }
    CmObject* createView(int32 id, int32 /*flags*/) override
    {
        // The id is logged before it is judged, so an id that gets no view still shows up in
        // asked. Tests clear the list first and then compare it with the exact ids, order
        // included.
        asked.push_back(id);
        const bool narrow = id == 0x1000 || id == 0x1002 || id >= 0x1180;
        // From 0x1004 on, the low seven bits are added to 50, which gives sections of different
        // heights: 0x1082 is 52 high, 0x1181 is 51. A wrong section or a wrong order therefore
        // shows in the frames as well as in asked.
        const int32 height = id <= 0x1001 ? 100 : id <= 0x1003 ? 20 : 50 + (id & 0x7F);
        if (id < 0x1000) return nullptr;
        return new UView(URect(0, 0, narrow ? 32 : 64, height));
    }
    int32 kind;
    std::vector<int32> asked;
    // The range matters to the arrow key test, which first steps the volume within 0..127 and then
    // raises the maximum to 1000.
    UIntValue volume{0, 127};
    UValue mute;
    UValue solo;
    UValue insertsBypass;
    // Notes whether the audio device's record-enable batch was open at each
    // change.
    struct RecordValue : UValue
    {
        void setValue(int32 number) override
        {
            // The batch flag is read before the base stores the number, so an entry tells the
            // state at the moment of the change. Without a flag to read nothing is noted, and the
            // value acts as a plain UValue.
            if (batchOpen) seen.push_back(*batchOpen);
            UValue::setValue(number);
        }
        // Points at the open flag inside a BatchAudioDevice and does not own it. A test that sets
        // it must make no further record change once that device is gone.
        const bool* batchOpen = nullptr;
        std::vector<bool> seen;
    } record;
};

// The studio's audio device, logging its record-enable batches: a begin
// while a batch is open begins none.
class BatchAudioDevice : public PAudioDevice
{
public:
    BatchAudioDevice() : PAudioDevice("Batch Audio", u"Batch Audio") {}
    // Each call is logged, refused ones too. A begin with no batch open sets open and answers
    // true; a second begin answers false and leaves the batch open; an end clears open and answers
    // true, whoever began the batch.
    bool recordEnableGroup(bool begin) override
    {
        calls.push_back(begin);
        if (begin && open) return false;
        open = begin;
        return true;
    }
    std::vector<bool> calls;
    bool open = false;
};

// The fixture sets gAlerts back to 0 but leaves this answer alone, so a test that expects an alert
// must set it before giving the command.
int32 gAlertAnswer = 0;
int32 gAlerts = 0;
// Stands in for the alert dialog while a fixture lives: it counts the request and answers at once,
// so no test waits for a user.
int32 answerAlert(const FAlertRequest& /*request*/)
{
    ++gAlerts;
    return gAlertAnswer;
}

// Deferred value changes are flushed before messages are delivered, as a change may post a
// message. Handling that message may change another value, which the next round picks up. The
// fixed four rounds also end when something keeps posting, so a chain longer than that is not
// finished by one call.
void deliver()
{
    for (int32 round = 0; round < 4; ++round)
    {
        FDependencies::instance()->flushDeferred();
        FMessenger::instance()->deliverMessages();
    }
}

// A description of the test's own for the fixture's life, so that the
// program's skin another test of the process loaded adds no template.
class OwnDescription
{
public:
    OwnDescription()
    {
        UIWizard* wizard = UIWizard::instance();
        before = wizard->peekDescription();
        // A reference of its own keeps the former description alive while the test's one is set,
        // whatever the wizard does with its reference. There may be none, in which case before
        // stays null.
        if (before) before->retain();
        own = new UIDescription;
        wizard->setDescription(own);
    }
    // Each object gives up its two references once in the destructor; a copy would give them up a
    // second time.
    OwnDescription(const OwnDescription&) = delete;
    OwnDescription& operator=(const OwnDescription&) = delete;
    // The former description is put back before either reference is dropped. If there was none,
    // own is set again, so null is not passed to the wizard.
    ~OwnDescription()
    {
        UIWizard::instance()->setDescription(before ? before : own);
        if (before) before->release();
        own->release();
    }

private:
    UIDescription* before = nullptr;
    UIDescription* own = nullptr;
};

// Builds one mixer, the track mixer device that merges it, and the attributes set, without a
// window: tests call add and open themselves. With no control strip in the skin, the window runs
// on its own values. Channels added while a window is open reach its row once deliver has run.
class TrackMixerWindowTest : public ::testing::Test
{
protected:
    TrackMixerWindowTest()
    {
        // commandMode answers a reference to a setting shared by the whole process, so it is saved
        // here and written back in the destructor. Otherwise a test that changes it would change
        // the targets of the tests after it.
        savedMode = PTrackMixerDevice::commandMode();
        PTrackMixerDevice::commandMode() = PTrackMixerDevice::kAllChannels;
        previousPresenter = UAlert::setPresenter(&answerAlert);
        gAlerts = 0;
        audio = new PMixerDevice("Audio");
        device = new PTrackMixerDevice;
        // The device lists the channels of its sources, so the mixer must be added before
        // rebuildChannelList can find the channels that add puts there.
        device->addSource(audio);
        attributes = new PTrackMixerAttributesSet(device);
    }
    ~TrackMixerWindowTest() override
    {
        // The window goes first and its pending messages are delivered while channels and devices
        // still exist. Then the channels leave the mixer and lose the fixture's reference, and the
        // set goes before the device, the device before the mixer it merges. The last deliver
        // clears what the teardown itself posted.
        closeWindow();
        deliver();
        for (TestChannel* channel : channels)
        {
            // A test may have taken the channel out of the mixer already. The fixture's own
            // reference keeps the pointer valid until the releaseRef that follows.
            audio->removeChannel(channel);
            channel->releaseRef();
        }
        attributes->releaseRef();
        device->releaseRef();
        audio->releaseRef();
        UAlert::setPresenter(previousPresenter);
        PTrackMixerDevice::commandMode() = savedMode;
        deliver();
    }
    // The list is rebuilt at once, but an open window follows with the next deliver, which the
    // caller must ask for. The channel is remembered in the order of the calls, not in mixer
    // order: channels[1] is the second one added, whatever its order number.
    TestChannel* add(const char8* name, int32 order, int32 kind = PMixerChannel::kDisk)
    {
        auto* channel = new TestChannel(name, order, kind);
        audio->addChannel(channel);
        channels.push_back(channel);
        device->rebuildChannelList();
        return channel;
    }
    // Replaces the window of an earlier call. The old one's messages are delivered before the new
    // one is built, so they cannot mix with those of the new window. The fixture keeps the
    // reference; callers must not release the returned window.
    PTrackMixerWindow* open()
    {
        closeWindow();
        deliver();
        window = new PTrackMixerWindow(device, attributes, 0);
        deliver();
        return window;
    }
    // Clearing the pointer lets a test close the window early and leaves the destructor's call
    // with nothing to do.
    void closeWindow()
    {
        if (window) window->releaseRef();
        window = nullptr;
    }
    // Gives each strip as ID, "#" and index, followed by a space, so two strips read "a1#0 a5#1 "
    // and an empty row gives an empty string. A window must be open, and each child of the row is
    // taken to be a strip.
    std::string rowNames()
    {
        std::string text;
        URowColumn* row = window->getStripRow();
        for (int32 i = 0; i < row->countSubViews(); ++i)
        {
            auto* strip = static_cast<PChannelStrip*>(row->getSubView(i));
            text += std::string(strip->getChannel()->getID().text8()) + "#" +
                    std::to_string(strip->getIndex()) + " ";
        }
        return text;
    }
    // Searches anew on each call and answers null for a channel without a strip. Tests ask again
    // after a change of filter or view type and do not rely on an older pointer.
    PTrackMixerChannelStrip* stripOf(PMixerChannel* channel) { return window->findStripOfChannel(channel); }
    bool interpret(const char8* category, const char8* name, bool asking = false)
    {
        auto* action = new GAction(category, name);
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        // The answer is taken before the deferred work runs, so it is the window's direct reply.
        // Because deliver follows, the effects of the command are in place when the caller goes on
        // to check them.
        const bool handled = window->notify(message);
        action->releaseRef();
        deliver();
        return handled;
    }

    // Members are built in the order of declaration and destroyed in reverse. Standing before the
    // templates, the test's description is set before they are made and is taken back after they
    // are gone.
    OwnDescription description;
    // The two menu strips are as wide as the wide and the narrow views of TestChannel, 64 and 32.
    // Their height is the 18 that appears in each case of the section stacking test.
    QuivraTesting::SkinTemplate menuStrip{"QEBChannelMenuStrip", "size='0,0,64,18'"};
    QuivraTesting::SkinTemplate menuStripSmall{"QEBChannelMenuStripSmall", "size='0,0,32,18'"};
    PMixerDevice* audio = nullptr;
    PTrackMixerDevice* device = nullptr;
    PTrackMixerAttributesSet* attributes = nullptr;
    PTrackMixerWindow* window = nullptr;
    std::vector<TestChannel*> channels;
    int32 savedMode = 0;
    UAlert::Presenter previousPresenter = nullptr;
};

// With a control strip in the skin.
class TrackMixerWithStripTest : public TrackMixerWindowTest
{
protected:
    // As a member of the derived fixture it is made after the base constructor has run and removed
    // before the base destructor closes the window. It is thus in the skin for each window opened
    // in a test body.
    QuivraTesting::SkinTemplate control{"TrackMixerControlStrip", "size='0,0,82,288'"};
};

TEST_F(TrackMixerWindowTest, StripsFollowTheMixerOrderTheFilterAndChannelsThatGo)
{
    add("a1", 1);
    add("g3", 3, PMixerChannel::kSubmixer);
    add("a5", 5);
    open();
    // The default filter shows audio and instrument channels only.
    EXPECT_EQ(window->getDisplayFilter()->getValue(), PTrackMixerWindow::kDefaultFilter);
    // The group g3 lies between the two in the mixer but has no strip, and a5 is numbered 1: the
    // index counts the strips shown, not the channels of the mixer.
    EXPECT_EQ(rowNames(), "a1#0 a5#1 ");

    // A channel between two shown ones gets its strip between theirs.
    add("i4", 4, PMixerChannel::kInstrument);
    deliver();
    EXPECT_EQ(rowNames(), "a1#0 i4#1 a5#2 ");

    // The groups shown too, then the audio channels hidden: the others keep
    // their order.
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerWindow::kDefaultFilter |
                                                  PTrackMixerChannelFilter::kGroups);
    deliver();
    EXPECT_EQ(rowNames(), "a1#0 g3#1 i4#2 a5#3 ");
    // The new value replaces the whole mask. The default kinds are not part of it, except for the
    // instruments named here, so a1 and a5 lose their strips.
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerChannelFilter::kGroups |
                                                  PTrackMixerChannelFilter::kInstruments);
    deliver();
    EXPECT_EQ(rowNames(), "g3#0 i4#1 ");

    // A shown channel that leaves its mixer loses its strip; the others are
    // numbered from 0 again.
    PDeviceNode* group = audio->getChannel(1);
    // Index 1 of the mixer is g3. The pointer stays valid after the removal because the fixture
    // still holds its reference to the channel.
    ASSERT_TRUE(audio->removeChannel(group));
    device->rebuildChannelList();
    deliver();
    EXPECT_EQ(rowNames(), "i4#0 ");
}

// The names of the output panel's strips, in their order; "none" without
// a panel.
std::string panelNames(PTrackMixerWindow& window)
{
    // "none" tells a missing panel from an empty one, which would give an empty string.
    URowColumn* panel = window.getOutputPanel();
    if (!panel) return "none";
    std::string text;
    for (int32 i = 0; i < panel->countSubViews(); ++i)
        text +=
            std::string(static_cast<PChannelStrip*>(panel->getSubView(i))->getChannel()->getID().text8()) +
            " ";
    return text;
}

// The merged list's outputs, which no display filter shows in the row, have
// their strips in the output panel right of the row while the master value
// is on; an output the mixer gains later joins it, and MIDI channels get
// strips in the row once the MIDI kind is shown.
TEST_F(TrackMixerWindowTest, OutputsHaveAPanelRightOfTheRowWhileTheMasterValueIsOn)
{
    add("a1", 1);
    add("o9", 9, PMixerChannel::kOutput);
    // Kind 0 makes this a MIDI channel, which the default filter leaves out of the row until kMidi
    // is added further down.
    add("m2", 2, 0);
    open();
    EXPECT_EQ(rowNames(), "a1#0 ");
    ASSERT_EQ(panelNames(*window), "o9 ");
    URowColumn* panel = window->getOutputPanel();
    EXPECT_EQ(panel->getParent(), window);
    EXPECT_EQ(panel->getFrameRect().right, window->getWidth());
    // Together with the check before it, this places the panel between the end of the row's outer
    // view and the right edge of the window, without overlap.
    EXPECT_GE(panel->getFrameRect().left, window->getOuterView()->getFrameRect().right)
        << "the panel lies over the row";
    // channels[1] is o9, the second channel added. The window's search by channel has to find
    // strips in the panel as well as those in the row.
    EXPECT_EQ(stripOf(channels[1])->getParent(), panel);

    window->getOutputsValue()->setValueAndUpdate(0);
    deliver();
    EXPECT_EQ(panelNames(*window), "none");
    EXPECT_EQ(window->getOuterView()->getFrameRect().right, window->getWidth()) << "the row takes the room";
    window->getOutputsValue()->setValueAndUpdate(1);
    deliver();
    EXPECT_EQ(panelNames(*window), "o9 ");

    // Added after o9 but with the lower order number 8, so its strip must go before the existing
    // one and not at the end.
    add("o8", 8, PMixerChannel::kOutput);
    deliver();
    EXPECT_EQ(panelNames(*window), "o8 o9 ");
    EXPECT_EQ(rowNames(), "a1#0 ");

    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerWindow::kDefaultFilter |
                                                  PTrackMixerChannelFilter::kMidi);
    deliver();
    EXPECT_EQ(rowNames(), "a1#0 m2#1 ");
    EXPECT_EQ(panelNames(*window), "o8 o9 ");
}

// The mixer devices hand out the window's inputs and outputs values while it
// lives, and nothing once the window they know went.
TEST_F(TrackMixerWindowTest, TheMixersHandOutTheWindowsValuesOnlyWhileItLives)
{
    add("a1", 1);
    open();
    // The merged mixer and the track mixer device are both asked, since each has to know the
    // window. Comparing pointers shows that they hand out the window's own values and not copies.
    EXPECT_EQ(audio->findValueByPath("viewInputs"), window->getInputsValue());
    EXPECT_EQ(device->findValueByPath("viewOutputs"), window->getOutputsValue());
    // A second window takes over; the first going leaves it in place.
    auto* second = new PTrackMixerWindow(device, attributes, 1);
    EXPECT_EQ(audio->findValueByPath("viewInputs"), second->getInputsValue());
    closeWindow();
    // The first window must not clear the mixer's link when it goes, as that link now leads to the
    // second window.
    EXPECT_EQ(audio->findValueByPath("viewInputs"), second->getInputsValue());
    second->releaseRef();
    deliver();
    EXPECT_EQ(audio->getMixerView(), nullptr);
    EXPECT_EQ(audio->findValueByPath("viewInputs"), nullptr);
}

// removeStrip answers whether a strip went: never for an empty row or a
// channel without a strip, and the row keeps the others.
TEST_F(TrackMixerWindowTest, RemovingAStripAnswersWhetherOneWent)
{
    TestChannel* group = add("g1", 1, PMixerChannel::kSubmixer);
    open();
    ASSERT_EQ(window->getStripRow()->countSubViews(), 0) << "the default filter hides groups";
    EXPECT_FALSE(window->removeStrip(group));
    // A null channel is answered like one without a strip.
    EXPECT_FALSE(window->removeStrip(nullptr));

    TestChannel* first = add("a2", 2);
    TestChannel* second = add("a3", 3);
    deliver();
    ASSERT_EQ(rowNames(), "a2#0 a3#1 ");
    EXPECT_FALSE(window->removeStrip(group));
    EXPECT_EQ(rowNames(), "a2#0 a3#1 ");
    EXPECT_TRUE(window->removeStrip(first));
    // No deliver stands between the call and this check: the strip leaves the row within
    // removeStrip itself.
    EXPECT_EQ(window->getStripRow()->countSubViews(), 1);
    EXPECT_EQ(stripOf(first), nullptr);
    EXPECT_NE(stripOf(second), nullptr);
    EXPECT_FALSE(window->removeStrip(first)) << "its strip went already";
}

TEST_F(TrackMixerWindowTest, LinkChannelsAskedChangesNothingAndOtherActionsAnswerZero)
{
    TestChannel* first = add("a1", 1);
    TestChannel* second = add("a2", 2);
    first->setSelected(true);
    second->setSelected(true);
    open();
    // The count is kept by the class and not by one mixer, so the test compares it with the number
    // before the command and does not expect 0.
    const int32 groups = PMixerDevice::countGroups();
    auto* action = new GAction("Mixer", "Link Channels");
    FMessage asking("CanInterpret");
    asking.setObject("Action", action, 0);
    // The qualified call goes to the base window's handler directly and passes over the track
    // mixer window's override. The same holds for the second message below.
    EXPECT_TRUE(window->PMixerWindow::notify(asking));
    EXPECT_EQ(PMixerDevice::countGroups(), groups);
    EXPECT_EQ(first->getGroup(), nullptr);
    action->releaseRef();

    // Same name, other category, and sent as "Interpret": the handler must check the category
    // before the name, or this would link the two selected channels.
    auto* other = new GAction("Edit", "Link Channels");
    FMessage elsewhere("Interpret");
    elsewhere.setObject("Action", other, 0);
    EXPECT_FALSE(window->PMixerWindow::notify(elsewhere));
    other->releaseRef();
}

// The sections a strip stacks, top to bottom, by view type and width.
TEST_F(TrackMixerWindowTest, AStripStacksTheSectionsOfItsViewTypeAndWidth)
{
    TestChannel* channel = add("a1", 1);
    struct Case
    {
        int32 viewType;
        int32 width;
        // The ids the channel is asked for. The menu strip comes from the skin and not from the
        // channel, so heights has one entry more than this list, the 18. In view type 1, 0x1082
        // gives 52, the menu strip 18 and 0x1001 gives 100.
        std::vector<int32> ids;
        std::vector<int32> heights;
    };
    // The extended view starts at "Inserts" (index 1).
    const Case cases[] = {
        {0, 1, {0x1001}, {18, 100}},
        {1, 1, {0x1082, 0x1001}, {52, 18, 100}},
        {2, 0, {0x1002, 0x1181, 0x1000}, {20, 51, 18, 100}},
        {3, 0, {0x1002, 0x1000}, {20, 18, 100}},
        {3, 1, {0x1003, 0x1001}, {20, 18, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("view type " + std::to_string(c.viewType) + " width " + std::to_string(c.width));
        // The width is written to the stored attributes before the window opens, so the new strip
        // finds it there when it is built.
        attributes->getAttributes(channel, true)->setInt(PTrackMixerAttributesSet::kSize, c.width);
        open();
        window->getViewType()->setValueAndUpdate(c.viewType);
        deliver();
        PTrackMixerChannelStrip* strip = stripOf(channel);
        ASSERT_NE(strip, nullptr);
        // Opening the window and changing the view type have already made the strip ask for
        // sections. Clearing the list and sending kUpdateView leaves the ids of exactly one build.
        channel->asked.clear();
        FMessage rebuild(PTrackMixerChannelStrip::kUpdateView);
        strip->notify(rebuild);
        EXPECT_EQ(channel->asked, c.ids);
        ASSERT_EQ(strip->countSubViews(), static_cast<int32>(c.heights.size()));
        int32 top = 0;
        for (int32 i = 0; i < strip->countSubViews(); ++i)
        {
            const URect& frame = strip->getSubView(i)->getFrameRect();
            // Each section must begin where the one before ended, so gaps and overlaps fail here,
            // and the last bottom must be the height of the strip.
            EXPECT_EQ(frame.top, top) << i;
            EXPECT_EQ(frame.getHeight(), c.heights[size_t(i)]) << i;
            top = frame.bottom;
        }
        EXPECT_EQ(strip->getHeight(), top);
        EXPECT_EQ(strip->getWidth(), c.width == 0 ? 32 : 64);
    }
}

TEST_F(TrackMixerWindowTest, TheExtendedViewFollowsTheViewTypeAndIsRememberedWhileHidden)
{
    TestChannel* channel = add("a1", 1);
    open();
    PTrackMixerChannelStrip* strip = stripOf(channel);
    ASSERT_NE(strip, nullptr);
    UValue* extended = strip->getExtendedViewValue();
    EXPECT_EQ(extended->getMax(), -1) << "no extended section in view type 0";

    // Chosen by name while hidden: neither the value nor the strip changes.
    const int32 sections = strip->countSubViews();
    // The call answers true although nothing visible changes, because the choice is kept. The
    // maximum staying at -1 shows that the value itself has not taken it.
    EXPECT_TRUE(strip->showExtendedView(u"Panner"));
    deliver();
    EXPECT_EQ(strip->countSubViews(), sections);
    EXPECT_EQ(extended->getMax(), -1);

    // The window shows extended sections: the remembered view shows.
    channel->asked.clear();
    window->getViewType()->setValueAndUpdate(UExtendedValue::kExpanded);
    deliver();
    strip = stripOf(channel);
    ASSERT_NE(strip, nullptr);
    // "Panner" is index 7 of the extended views. In a wide strip the section id is 0x1081 plus the
    // index, so the channel is asked for 0x1088 first.
    EXPECT_EQ(strip->getExtendedViewValue()->getValue(), 7);
    ASSERT_FALSE(channel->asked.empty());
    EXPECT_EQ(channel->asked.front(), 0x1081 + 7);

    // Several changes in one pass build the strip once.
    channel->asked.clear();
    strip->getExtendedViewValue()->setValueAndUpdate(2);
    strip->getWidthValue()->setValueAndUpdate(0);
    strip->getExtendedViewValue()->setValueAndUpdate(3);
    deliver();
    // Just the last state is built: index 3 replaced index 2, and the narrow width moves the base
    // from 0x1081 to 0x1180. Had each change built the strip by itself, the list would hold
    // several sets of ids.
    EXPECT_EQ(channel->asked, (std::vector<int32>{0x1180 + 3, 0x1000}));
}

TEST_F(TrackMixerWindowTest, TheChannelMenuSwitchesHideAndIgnoresValuesBeyondTheViews)
{
    TestChannel* channel = add("a1", 1);
    add("a2", 2);
    // Hidden channels stay shown, so the strip outlives its hide mark.
    attributes->getAttributes(device, true)
        ->setInt(PTrackMixerWindow::kFilterCode,
                 PTrackMixerWindow::kDefaultFilter | PTrackMixerChannelFilter::kShowHidden);
    open();
    PTrackMixerChannelStrip* strip = stripOf(channel);
    ASSERT_NE(strip, nullptr);
    PTrackMixerChannelMenu* menu = strip->getChannelMenu();
    menu->rebuildMenu();
    EXPECT_EQ(menu->getValue(), PTrackMixerChannelMenu::kRestingValue);

    const int32 before = strip->getExtendedViewValue()->getValue();
    // 40 is neither the index of an extended view nor the hide tag, so the menu has to drop it
    // without touching either value.
    menu->setValueAndUpdate(40);
    deliver();
    EXPECT_EQ(strip->getExtendedViewValue()->getValue(), before);
    EXPECT_EQ(strip->getHideValue()->getValue(), 0);

    menu->setValueAndUpdate(PTrackMixerChannelStrip::kHideTag);
    deliver();
    EXPECT_EQ(strip->getHideValue()->getValue(), 1);
    EXPECT_EQ(attributes->getAttributes(channel, false)->getIntOrZero(PTrackMixerAttributesSet::kHide), 1);
    menu->rebuildMenu();
    // The same tag toggles: chosen once it hid the channel, chosen again it takes the mark off.
    menu->setValueAndUpdate(PTrackMixerChannelStrip::kHideTag);
    deliver();
    EXPECT_EQ(strip->getHideValue()->getValue(), 0);

    // Hidden with hidden channels not shown: "Remove Channel" takes the strip.
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerWindow::kDefaultFilter);
    deliver();
    strip = stripOf(channel);
    ASSERT_NE(strip, nullptr);
    strip->getChannelMenu()->setValueAndUpdate(PTrackMixerChannelStrip::kHideTag);
    deliver();
    EXPECT_EQ(rowNames(), "a2#0 ");
}

TEST(TrackMixerExtendedValue, ReadsTheViewTypeNamesAndLeavesOtherTexts)
{
    const std::pair<int32, const char*> cases[] = {
        {0, "Normal"}, {1, "Expanded"}, {2, "Expanded + Show I/O"}, {3, "Show I/O"}, {7, "kept"}};
    for (const auto& [number, name] : cases)
    {
        UExtendedValue value(0, 7);
        value.setValue(number);
        // The text is filled beforehand so that a number without a name can be told apart: 7 lies
        // in the value's range but has no name, and toString must leave "kept" as it was.
        Veltraxon::String text(u"kept");
        value.toString(text);
        EXPECT_EQ(std::string(text.text8()), name) << number;
    }
}

TEST_F(TrackMixerWindowTest, StoredViewTypesComeBackAsTheWindowShowsThem)
{
    add("a1", 1);
    // Types 1 and 2, the ones with extended sections, come back as 0, while 0 and 3 stay as
    // stored.
    const std::pair<int32, int32> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}};
    for (const auto& [stored, shown] : cases)
    {
        // The window reads the stored type while it is being built, so it has to be written before
        // each open.
        attributes->getAttributes(device, true)->setInt(PTrackMixerWindow::kViewTypeCode, stored);
        open();
        EXPECT_EQ(window->getViewType()->getValue(), shown) << stored;
    }
}

// The settings go out with the window as its set; the oldest stored form
// comes back with the view type rule.
TEST_F(TrackMixerWindowTest, WindowSettingsAreStoredAsTheSetAndTheOldestFormComesBack)
{
    add("a1", 1);
    open();
    // With no control strip in the skin, view type and filter are the window's own values. They
    // must reach the set's entry for the device all the same.
    EXPECT_EQ(window->getControlStrip(), nullptr);
    window->getViewType()->setValueAndUpdate(UExtendedValue::kShowIO);
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerChannelFilter::kGroups);
    deliver();
    PTrackMixerAttributesSet::AttributeList* entry = attributes->getAttributes(device, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getIntOrZero(PTrackMixerWindow::kViewTypeCode), UExtendedValue::kShowIO);
    EXPECT_EQ(entry->getIntOrZero(PTrackMixerWindow::kFilterCode), PTrackMixerChannelFilter::kGroups);
    auto* stored = new FAttributes;
    ASSERT_TRUE(window->storeAttributes(*stored));
    EXPECT_NE(stored->getSubAttributes(PTrackMixerWindow::kChannelDataKey), nullptr);
    stored->releaseRef();

    const std::pair<int32, int32> cases[] = {{1, 0}, {2, 0}, {3, 3}};
    for (const auto& [extended, shown] : cases)
    {
        auto* oldest = new FAttributes;
        oldest->setInt("extended", extended);
        oldest->setInt("inputs", 0);
        // 1 is none of the expected results, so each case can pass solely through what
        // restoreAttributes did. Left at 0 by the first case, the second would pass even if
        // nothing were restored.
        window->getViewType()->setValue(1);
        window->restoreAttributes(*oldest);
        deliver();
        EXPECT_EQ(window->getViewType()->getValue(), shown) << extended;
        EXPECT_EQ(window->getInputsValue()->getValue(), 0);
        oldest->releaseRef();
    }
}

// Through its view storage face the window hands out its settings and takes
// them back: another window's settings return, and every window re-reads them.
TEST_F(TrackMixerWindowTest, TheViewStorageFaceCarriesTheSettingsToAndFromTheSet)
{
    // A restored set finds the device by its path in the studio.
    auto* studio = new PStudio;
    // The studio gives up a reference when its devices are removed at the end; the fixture still
    // needs its own for the teardown.
    device->retain();
    ASSERT_TRUE(studio->addDevice(device, 0));
    add("a1", 1);
    add("g2", 2, PMixerChannel::kSubmixer);
    open();
    IViewStorage* storage = nullptr;
    // The interface comes with a reference, given back by storage->release below once the state
    // has been restored.
    ASSERT_EQ(window->queryInterface(IViewStorage::iid, reinterpret_cast<void**>(&storage)),
              Veltraxon::kResultOk);
    ASSERT_NE(storage, nullptr);
    window->getViewType()->setValueAndUpdate(UExtendedValue::kShowIO);
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerChannelFilter::kGroups);
    deliver();
    auto* state = new FAttributes;
    ASSERT_TRUE(storage->storeViewState(nullptr, *state));
    ASSERT_NE(state->getSubAttributes(PTrackMixerWindow::kChannelDataKey), nullptr);

    window->getViewType()->setValueAndUpdate(UExtendedValue::kNormal);
    deliver();
    window->getDisplayFilter()->setValueAndUpdate(PTrackMixerWindow::kDefaultFilter);
    deliver();
    ASSERT_EQ(rowNames(), "a1#0 ");
    ASSERT_EQ(window->getViewType()->getValue(), UExtendedValue::kNormal);
    // Opened after the state was stored and before it comes back, on the same set. It must follow
    // the restored filter although the call goes through the first window.
    auto* further = new PTrackMixerWindow(device, attributes, 1);
    ASSERT_TRUE(storage->restoreViewState(nullptr, *state));
    deliver();
    EXPECT_EQ(window->getViewType()->getValue(), UExtendedValue::kShowIO);
    EXPECT_EQ(window->getDisplayFilter()->getValue(), PTrackMixerChannelFilter::kGroups);
    EXPECT_EQ(rowNames(), "g2#0 ");
    EXPECT_EQ(further->getDisplayFilter()->getValue(), PTrackMixerChannelFilter::kGroups)
        << "the further window shares the settings";
    further->releaseRef();
    storage->release();
    state->releaseRef();

    // A window without a set has nothing to store or restore.
    auto* bare = new PTrackMixerWindow(device, nullptr, 1);
    auto* empty = new FAttributes;
    EXPECT_FALSE(bare->storeViewState(nullptr, *empty));
    EXPECT_EQ(empty->getSubAttributes(PTrackMixerWindow::kChannelDataKey), nullptr);
    EXPECT_FALSE(bare->restoreViewState(nullptr, *empty));
    empty->releaseRef();
    bare->releaseRef();
    // The window goes, and its messages are delivered, before the studio drops the device the
    // window works on.
    closeWindow();
    deliver();
    studio->removeAllDevices();
    studio->releaseRef();
}

// "ModelCompare": the track mixer device alone, by itself or among others;
// the answer is the one the desktop reads.
TEST_F(TrackMixerWindowTest, ModelCompareClaimsTheTrackMixerDeviceAloneOrInAList)
{
    add("a1", 1);
    open();
    const auto answer = [&](const char8* key, CmObject* object)
    {
        FMessage compare("ModelCompare");
        // A null object leaves the message without any entry under the key, which the handler must
        // answer with 0 as well.
        if (object) compare.setObject(key, object, 0);
        return GCommandManager::ask(window, compare);
    };
    EXPECT_EQ(answer("Model", device), 1);
    EXPECT_EQ(answer("Model", audio), 0);
    auto* models = new CmArray(4, 4);
    // The array does not own what is added to it, so releasing it at the end leaves the mixer and
    // the device to the fixture.
    models->ownership = 0;
    EXPECT_EQ(answer("Models", models), 0) << "an empty list";
    models->add(audio);
    EXPECT_EQ(answer("Models", models), 0);
    models->add(device);
    EXPECT_EQ(answer("Models", models), 1) << "the device after another model";
    EXPECT_EQ(answer("Models", nullptr), 0);
    models->releaseRef();
}

TEST_F(TrackMixerWindowTest, CommandTargetCommandsChangeTheModeAndWriteTheDefaults)
{
    add("a1", 1);
    open();
    // 5 lacks the bit of value 8, so "Selected Only" gives 13 and then 5 again: it switches that
    // bit and keeps the others. "All Channels" is no toggle: it turns 5 into 7, and given again it
    // stays at 7.
    PTrackMixerDevice::commandMode() = 5;
    EXPECT_TRUE(interpret("Mixer", "Command Target: Selected Only"));
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 13);
    EXPECT_TRUE(interpret("Mixer", "Command Target: Selected Only"));
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 5);
    EXPECT_TRUE(interpret("Mixer", "Command Target: All Channels"));
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 7);
    EXPECT_TRUE(interpret("Mixer", "Command Target: All Channels"));
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 7);
}

TEST_F(TrackMixerWindowTest, WithNoTargetTheWindowAsksAndAllChannelsLeavesTheStrips)
{
    TestChannel* channel = add("a1", 1);
    open();
    // The mode now has the selected-only bit while no channel is selected, so the command finds no
    // target and the alert comes up.
    PTrackMixerDevice::commandMode() = 8 | 1;
    gAlertAnswer = 1;
    EXPECT_TRUE(interpret("Mixer*", "Width: Narrow"));
    EXPECT_EQ(gAlerts, 1);
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 7);
    // Answer 1 changes the mode but does not go on to carry out the command: the strip is still
    // wide. It would take a second command to narrow it.
    EXPECT_EQ(stripOf(channel)->getWidthValue()->getValue(), 1);

    // Cancel changes nothing.
    PTrackMixerDevice::commandMode() = 8 | 1;
    gAlertAnswer = 2;
    interpret("Mixer*", "Width: Narrow");
    EXPECT_EQ(PTrackMixerDevice::commandMode(), 9);
}

TEST_F(TrackMixerWindowTest, BypassSwitchesAllTargetsByTheFirstTarget)
{
    TestChannel* first = add("a1", 1);
    TestChannel* second = add("a2", 2);
    open();
    // The fixture's mode is all channels, so both are targets without being selected.
    interpret("Mixer*", "Bypass: Inserts");
    EXPECT_EQ(first->insertsBypass.getValue(), 1);
    EXPECT_EQ(second->insertsBypass.getValue(), 1);
    interpret("Mixer*", "Bypass: Inserts");
    EXPECT_EQ(first->insertsBypass.getValue(), 0);
    EXPECT_EQ(second->insertsBypass.getValue(), 0);
    // The first one bypassed: all of them become not bypassed.
    first->insertsBypass.setValue(1);
    interpret("Mixer*", "Bypass: Inserts");
    EXPECT_EQ(first->insertsBypass.getValue(), 0);
    EXPECT_EQ(second->insertsBypass.getValue(), 0);
}

TEST_F(TrackMixerWindowTest, ArrowKeysSelectFromTheEdgesAndStepTheVolume)
{
    TestChannel* first = add("a1", 1);
    add("g2", 2, PMixerChannel::kSubmixer);
    TestChannel* last = add("a3", 3);
    open();
    // With nothing selected the right key starts from the left edge, and the next press moves on
    // from the selected channel to the next strip shown. The left key below starts from the right
    // edge.
    EXPECT_TRUE(window->onKeyDown(UKeyCode(0, UKeyCode::kRight, 0)));
    deliver();
    EXPECT_TRUE(first->isSelected());
    EXPECT_FALSE(last->isSelected());
    EXPECT_TRUE(window->onKeyDown(UKeyCode(0, UKeyCode::kRight, 0)));
    deliver();
    EXPECT_TRUE(last->isSelected()) << "the group is not shown";

    first->setSelected(false);
    last->setSelected(false);
    EXPECT_TRUE(window->onKeyDown(UKeyCode(0, UKeyCode::kLeft, 0)));
    deliver();
    EXPECT_TRUE(last->isSelected());
    EXPECT_FALSE(first->isSelected());

    // 0..127 steps by 0; 0..1000 by 7.
    last->volume.setValue(50);
    window->onKeyDown(UKeyCode(0, UKeyCode::kUp, 0));
    EXPECT_EQ(last->volume.getValue(), 50);
    // Raising the maximum leaves the volume at 50, so the 57 expected after the key is one step of
    // 7.
    last->volume.setMax(1000);
    window->onKeyDown(UKeyCode(0, UKeyCode::kUp, 0));
    EXPECT_EQ(last->volume.getValue(), 57);

    // With nothing selected "Show Selected Channel" does nothing.
    last->setSelected(false);
    FMessage show(PTrackMixerWindow::kShowSelectedChannel);
    EXPECT_TRUE(window->notify(show));
}

// A channel whose mute brings another along (as a link does).
TEST_F(TrackMixerWindowTest, MuteDecidesEveryStateFirstAndSetsOnlyChannelsNotThereYet)
{
    TestChannel* first = add("a1", 1);
    TestChannel* second = add("a2", 2);
    first->setSelected(true);
    second->setSelected(true);
    // Copies the mute of one channel to the other and counts how often the other's mute reports a
    // change. Code 1 is the one both branches react to.
    struct Link : CmObject
    {
        CmObject* clone() const override { return nullptr; }
        void update(CmObject* sender, int32 code) override
        {
            if (code == 1 && sender == static_cast<CmObject*>(&from->mute))
                to->mute.setValue(from->mute.getValue());
            if (code == 1 && sender == static_cast<CmObject*>(&to->mute)) ++edits;
        }
        TestChannel* from = nullptr;
        TestChannel* to = nullptr;
        int32 edits = 0;
    };
    auto* link = new Link;
    link->from = first;
    link->to = second;
    // The notice has to arrive inside the first channel's setValue, before the command reaches the
    // second channel. Deferred, it would come after both were set, and the test could not show
    // whether the second was set again.
    first->mute.setImmediateNotify(true);
    second->mute.setImmediateNotify(true);
    first->mute.addDependent(link);
    second->mute.addDependent(link);
    open();
    EXPECT_TRUE(interpret("Edit", "Mute"));
    EXPECT_EQ(first->mute.getValue(), 1);
    EXPECT_EQ(second->mute.getValue(), 1);
    // Both mutes start at 0, so 1 is decided for both. Setting the first makes the link set the
    // second, the one edit counted; the command then finds it at 1 and leaves it. Had the state
    // been decided at the second's turn, it would have been toggled back to 0.
    EXPECT_EQ(link->edits, 1) << "the linked channel was set a second time";
    // The link is taken off both values before it is released, or they would keep a pointer to an
    // object that is gone.
    first->mute.removeDependent(link);
    second->mute.removeDependent(link);
    link->releaseRef();
}

// "Record Enable" arms the selected channels inside one batch of the audio
// device; a batch begun by someone else stays theirs to end; "Mute" is none.
TEST_F(TrackMixerWindowTest, RecordEnableArmsTheSelectedChannelsInOneBatch)
{
    auto* studio = new PStudio;
    auto* audioDevice = new BatchAudioDevice;
    // The studio takes over the reference the device was created with, so there is no releaseRef
    // for it here; removeDevice at the end lets it go.
    ASSERT_TRUE(studio->addDevice(audioDevice, 0));
    TestChannel* first = add("a1", 1);
    TestChannel* second = add("a2", 2);
    TestChannel* unselected = add("a3", 3);
    first->setSelected(true);
    second->setSelected(true);
    for (TestChannel* channel : {first, second, unselected})
        channel->record.batchOpen = &audioDevice->open;
    open();
    EXPECT_TRUE(interpret("Edit", "Record Enable"));
    EXPECT_EQ(audioDevice->calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(first->record.getValue(), 1);
    EXPECT_EQ(second->record.getValue(), 1);
    EXPECT_EQ(first->record.seen, std::vector<bool>{true}) << "armed inside the batch";
    EXPECT_EQ(second->record.seen, std::vector<bool>{true});
    EXPECT_TRUE(unselected->record.seen.empty());

    audioDevice->calls.clear();
    // Stands for a batch begun elsewhere. The command's begin is then answered with false, so it
    // must send no end: the log holds the one begin, and the batch is still open afterwards, while
    // the channels are switched off all the same.
    audioDevice->open = true;
    EXPECT_TRUE(interpret("Edit", "Record Enable"));
    EXPECT_EQ(audioDevice->calls, std::vector<bool>{true});
    EXPECT_TRUE(audioDevice->open);
    EXPECT_EQ(first->record.getValue(), 0);

    audioDevice->calls.clear();
    interpret("Edit", "Mute");
    EXPECT_TRUE(audioDevice->calls.empty());
    // The window goes before the audio device and the studio it finds the device through.
    closeWindow();
    studio->removeDevice(audioDevice);
    studio->releaseRef();
}

TEST_F(TrackMixerWindowTest, TheContextMenuAddsItsItemsInOrder)
{
    add("a1", 1);
    open();
    auto* menu = new UMenu;
    FMessage message("ContextMenu");
    message.setObject("Menu", menu, 0);
    EXPECT_TRUE(window->notify(message));
    std::vector<std::string> titles;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        titles.push_back(utf8Of(menu->getItem(i)->getTitle()));
    const std::vector<std::string> expected = {"~-~",
                                               "Window",
                                               "Command Target",
                                               "~-~",
                                               "Channel Visibility",
                                               "~-~",
                                               "Link Channels",
                                               "Unlink Channels",
                                               "~-~",
                                               "Add Track",
                                               "~-~",
                                               "Save Selected Channels",
                                               "Load Selected Channels",
                                               "~-~",
                                               "Save All Mixer Settings",
                                               "Load All Mixer Settings",
                                               "~-~"};
    EXPECT_EQ(titles, expected);
    // The leading "~-~" counts as an item, so "Command Target" is index 2.
    UMenu* target = menu->getItem(2)->getSubMenu();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->getItemCount(), 4);
    EXPECT_TRUE(target->getItem(0)->isChecked()) << "mode 7 checks All Channels";
    menu->releaseRef();
}

TEST_F(TrackMixerWithStripTest, TheControlStripsSwitchesActAndSpringBack)
{
    TestChannel* channel = add("a1", 1);
    open();
    PTrackMixerControlStrip* control = window->getControlStrip();
    ASSERT_NE(control, nullptr);
    // With a control strip in the skin the window has no filter of its own but hands out the
    // strip's, the same object and not an equal one.
    EXPECT_EQ(window->getDisplayFilter(), control->getDisplayFilter());

    // "Views: Sends 1-4" picks index 7 and the switch returns to 0.
    UValue* sends = control->findValue("windowExtViewSend2Type");
    ASSERT_NE(sends, nullptr);
    sends->setValueAndUpdate(1);
    deliver();
    EXPECT_EQ(control->getExtendedViewList()->getValue(), 7);
    EXPECT_EQ(sends->getValue(), 0);

    // View type menu: 1001 twice returns, 1000 switches 0 <-> 1 and 2 <-> 3.
    UValue* menu = control->findValue("windowViewMenu");
    // The view type starts at 0 and each item is chosen twice in a row: 1001 leads to 3 and back
    // to 0, 1000 to 1 and back to 0. Each choice must act even though the menu receives the same
    // number again.
    const std::pair<int32, std::vector<int32>> cases[] = {{1001, {3, 0}}, {1000, {1, 0}}};
    for (const auto& [item, after] : cases)
        for (int32 expected : after)
        {
            menu->setValueAndUpdate(item);
            deliver();
            EXPECT_EQ(window->getViewType()->getValue(), expected) << item;
        }
    window->getViewType()->setValueAndUpdate(2);
    deliver();
    menu->setValueAndUpdate(1000);
    deliver();
    EXPECT_EQ(window->getViewType()->getValue(), 3);

    // From view type 1, "Section: Routing" gives 3: "showExtended" is 0
    // after every view type change.
    window->getViewType()->setValueAndUpdate(1);
    deliver();
    EXPECT_EQ(control->findValue("showExtended")->getValue(), 0);
    // The command switches routing on while "showExtended" is off, and the pair gives 3. Had
    // "showExtended" still been on from view type 1, the result would be 2.
    EXPECT_TRUE(interpret("Mixer*", "Section: Routing"));
    EXPECT_EQ(window->getViewType()->getValue(), 3);

    // "Hide: Reveal All" with mode 7 shows every kind, inputs and outputs.
    window->getInputsValue()->setValue(0);
    control->findValue("displayFilterReveal")->setValueAndUpdate(1);
    deliver();
    EXPECT_EQ(control->getDisplayFilter()->getValue(), PTrackMixerWindow::kAllKinds);
    EXPECT_EQ(window->getInputsValue()->getValue(), 1);
    EXPECT_EQ(window->getOutputsValue()->getValue(), 1);
    EXPECT_EQ(control->findValue("displayFilterReveal")->getValue(), 0);

    // "Width: Narrow" through the strip's switch narrows the strips.
    control->findValue("windowExtViewNarrowType")->setValueAndUpdate(1);
    deliver();
    // The switch changes each target's width, and the fixture's mode makes all channels targets,
    // so the strip goes from 1, wide, to 0, narrow, without a selection.
    EXPECT_EQ(stripOf(channel)->getWidthValue()->getValue(), 0);
}

// The section commands toggle their switch, and the view type follows the
// two switches; the extended switch is off again after every view type change.
TEST_F(TrackMixerWithStripTest, TheSectionCommandsSetTheViewTypeFromTheSwitches)
{
    add("a1", 1);
    open();
    ASSERT_NE(window->getControlStrip(), nullptr);
    struct Case
    {
        const char8* command;
        int32 from;
        int32 to;
    };
    // The extended switch is off whenever a command comes, so "Section: Extended" turns it on: 0
    // and 1 give 1, 2 and 3 give 2. "Section: Routing" toggles whether routing shows: 0 and 1 give
    // 3, while 2 and 3 give 0, since the extended part is not kept.
    const Case cases[] = {{"Section: Extended", 0, 1}, {"Section: Extended", 1, 1},
                          {"Section: Extended", 2, 2}, {"Section: Extended", 3, 2},
                          {"Section: Routing", 0, 3},  {"Section: Routing", 1, 3},
                          {"Section: Routing", 2, 0},  {"Section: Routing", 3, 0}};
    for (const Case& each : cases)
    {
        window->getViewType()->setValueAndUpdate(each.from);
        deliver();
        EXPECT_TRUE(interpret("Mixer*", each.command));
        EXPECT_EQ(window->getViewType()->getValue(), each.to) << each.command << " from " << each.from;
    }
    // From "Normal" the command shows the extended sections: the strip asked
    // its channel for one.
    window->getViewType()->setValueAndUpdate(0);
    deliver();
    // Cleared after the change to view type 0 has been delivered, so an id found below comes from
    // the command. Ids from 0x1081 on are the extended sections; the others a strip asks for end
    // at 0x1003.
    channels[0]->asked.clear();
    interpret("Mixer*", "Section: Extended");
    EXPECT_NE(std::find_if(channels[0]->asked.begin(), channels[0]->asked.end(),
                           [](int32 id) { return id >= 0x1081; }),
              channels[0]->asked.end());
}

// The frame starts at (100, 100) as high as the control strip, the row right
// of the strip; the size limits keep that height and at least four strip
// widths.
TEST_F(TrackMixerWithStripTest, TheFrameAndSizeLimitsFollowTheControlStrip)
{
    add("a1", 1);
    open();
    PTrackMixerControlStrip* control = window->getControlStrip();
    ASSERT_NE(control, nullptr);
    const URect& frame = window->getFrameRect();
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 100);
    EXPECT_EQ(frame.getHeight(), 288);
    EXPECT_EQ(window->getOuterView()->getFrameRect().left, control->getFrameRect().right);
    const int32 screen = std::max(UDesktop::getWorkArea().getWidth(), 4 * 82);
    // Left and top hold the smallest width and height, right and bottom the largest. Both heights
    // are 288, so the height is fixed, and the width runs from 4 * 82 = 328 to the work area's
    // width or 328, whichever is larger.
    EXPECT_EQ(window->getSizeLimits(), URect(4 * 82, 288, screen, 288));
}

// A view type whose control strip is higher or lower resizes the window about
// its bottom edge, and a window near the top of the screen stops at 0. The
// skin's strip template is swapped before each change, as a skin whose
// strip differs by view type would build it.
TEST_F(TrackMixerWindowTest, AViewTypeChangeKeepsTheBottomEdgeAndTheTopOnTheScreen)
{
    struct Step
    {
        int32 viewType;
        int32 stripHeight;
        int32 top;
    };
    struct Case
    {
        const char* what;
        int32 top;
        int32 firstHeight;
        std::vector<Step> steps;
    };
    // The top is the old bottom less the new height. In the first case the bottom is 500 + 288 =
    // 788, so a strip 400 high gives 388. In the third it is 338, which would give -62 and stops
    // at 0; the bottom is then 400 for the next step. In the last, 1300 - 100 = 1200 is below the
    // work area, so the top becomes 1024 - 100 = 924.
    const Case cases[] = {
        {"low on the screen, growing then shrinking",
         500,
         288,
         {{1, 400, 388}, {3, 200, 588}, {0, 288, 500}}},
        {"low on the screen, shrinking then growing", 500, 400, {{3, 150, 750}, {1, 420, 480}}},
        {"near the top, growing past it", 50, 288, {{1, 400, 0}, {0, 500, 0}}},
        {"at the top, shrinking then growing", 0, 400, {{3, 300, 100}, {1, 350, 50}, {0, 480, 0}}},
        // Its bottom past the work area's: a top that would leave the screen
        // stops where the window's bottom meets the work area's.
        {"reaching below the screen, shrinking", 900, 400, {{3, 100, 924}}},
    };
    // Windows need a display and a known work area; a failed check still
    // leaves no window, no display and no work area of its own behind.
    struct Headless
    {
        Headless()
        {
            UPlatformDisplay::set(&display);
            UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        }
        // The frame is closed while its display is still set, then the work area and the display
        // are taken back. As a local of the test it is destroyed before the fixture closes the
        // mixer window, also when an assertion ends the test early.
        ~Headless()
        {
            close();
            UDesktop::setWorkArea(savedArea);
            UPlatformDisplay::set(nullptr);
        }
        // Clearing the pointer lets the destructor call this again after the loop has closed the
        // last frame.
        void close()
        {
            if (frame) frame->dispose();
            frame = nullptr;
            deliver();
        }
        // Default member initializers run before the constructor's body, so this holds the work
        // area from before the test sets its own.
        const URect savedArea = UDesktop::getWorkArea();
        Platform::HeadlessDisplay display;
        UWindow* frame = nullptr;
    } headless;
    add("a1", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto strip = std::make_unique<QuivraTesting::SkinTemplate>(
            "TrackMixerControlStrip", "size='0,0,82," + std::to_string(c.firstHeight) + "'");
        open();
        // The frame is stored in headless before it is checked, so any return from here on still
        // disposes of it.
        UWindow* frame = headless.frame = window->windowize(UBaseView::kDocumentWindow, false, false);
        ASSERT_NE(frame, nullptr);
        frame->setPosition(UPoint(200, c.top));
        deliver();
        ASSERT_EQ(frame->getFrameRect().top, c.top);
        ASSERT_EQ(frame->getFrameRect().getHeight(), c.firstHeight);
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE("to view type " + std::to_string(step.viewType) + ", strip " +
                         std::to_string(step.stripHeight) + " high");
            // The old template has to be gone before the new one is made. A plain assignment would
            // build the new one first and drop the old one afterwards, so two of the same name
            // would overlap.
            strip.reset();
            strip = std::make_unique<QuivraTesting::SkinTemplate>(
                "TrackMixerControlStrip", "size='0,0,82," + std::to_string(step.stripHeight) + "'");
            window->getViewType()->setValueAndUpdate(step.viewType);
            deliver();
            const URect& now = frame->getFrameRect();
            EXPECT_EQ(now.left, 200);
            EXPECT_EQ(now.top, step.top);
            EXPECT_EQ(now.getHeight(), step.stripHeight);
            // The content fills the window from its top.
            EXPECT_EQ(window->getFrameRect().top, 0);
            EXPECT_EQ(window->getFrameRect().getHeight(), step.stripHeight);
        }
        // The frame is disposed of first and the fixture's reference to its content released after
        // it. The next case then starts with a fresh window and a fresh frame.
        headless.close();
        closeWindow();
    }
}

// "Show Ext Strip <view> ID <path>" gives the channel's strip that view;
// asking changes nothing; another command of the category answers -1 and
// another category 0.
TEST_F(TrackMixerWithStripTest, TheWindowCommandHandlerShowsAnExtendedViewByChannelPath)
{
    auto* studio = new PStudio;
    // The studio takes over a reference of its own.
    audio->retain();
    ASSERT_TRUE(studio->addDevice(audio, 0));
    TestChannel* channel = add("a1", 1);
    open();
    PTrackMixerWindowCommandHandler* handler = window->getCommandHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(GCommandManager::instance().isHandler(handler));
    FString path;
    ASSERT_TRUE(PTrackMixerAttributesSet::idPathOf(channel, path));
    // Converts the path in place; text8 is read from it on the next line.
    path.toMultiByte();
    const std::string command = std::string("Show Ext Strip Sends ID ") + path.text8();
    // Asks the handler itself and returns the number unchanged, since a bool could not tell the -1
    // for a known category with another command from the 1 for a command that was carried out.
    const auto ask = [&](const char8* category, const std::string& name, bool asking)
    {
        auto* action = new GAction(category, name.c_str());
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        const int32 answer = GCommandManager::ask(handler, message);
        action->releaseRef();
        return answer;
    };
    PTrackMixerChannelStrip* strip = stripOf(channel);
    ASSERT_NE(strip, nullptr);
    const int64 before =
        attributes->getAttributes(channel, true)->getIntOrZero(PTrackMixerAttributesSet::kView);
    // 4 is the index expected for "Sends" at the end. If the strip already had it, the last check
    // would pass without the command doing anything.
    EXPECT_NE(before, 4);
    EXPECT_EQ(ask("Track Mixer Window", command, true), 1);
    EXPECT_EQ(attributes->getAttributes(channel, true)->getIntOrZero(PTrackMixerAttributesSet::kView),
              before);
    EXPECT_EQ(ask("Track Mixer Window", "Show Other", false), -1);
    EXPECT_EQ(ask("Mixer", command, false), 0);
    // Extended sections hidden (view type 0): the view is remembered.
    EXPECT_EQ(ask("Track Mixer Window", command, false), 1);
    EXPECT_EQ(attributes->getAttributes(channel, false)->getIntOrZero(PTrackMixerAttributesSet::kView), 4);
    closeWindow();
    studio->removeAllDevices();
    studio->releaseRef();
}

// The preset switches act every time their command is given: each springs
// back once it acted.
TEST_F(TrackMixerWithStripTest, ThePresetSwitchesStoreRemoveAndPopUpTheMixerPresets)
{
    add("a1", 1);
    open();
    PTrackMixerControlStrip* control = window->getControlStrip();
    ASSERT_NE(control, nullptr);
    FPresetList* presets = device->getPresetList();
    int32 typed = 0;
    const UCommonDialog::TextRunner previousText = UCommonDialog::setTextRunner(
        [&typed](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            // The first store is named "Mix A" and each later one "Mix B", so the two stores below
            // leave two presets that can be told apart in the menu.
            out.assign(++typed == 1 ? u"Mix A" : u"Mix B");
            return true;
        });
    std::vector<std::string> shown;
    int32 popups = 0;
    // The runner writes to locals of this test through references, so it has to be taken out again
    // before the test returns. It records the titles and answers -1, which chooses no item.
    UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint&)
        {
            ++popups;
            shown.clear();
            for (int32 i = 0; i < menu.getItemCount(); ++i)
                shown.push_back(utf8Of(menu.getItem(i)->getTitle()));
            return -1;
        });

    EXPECT_TRUE(interpret("Mixer*", "Presets: Popup"));
    EXPECT_EQ(popups, 0) << "no menu without presets";
    EXPECT_TRUE(interpret("Mixer*", "Presets: Store"));
    EXPECT_TRUE(interpret("Mixer*", "Presets: Store"));
    EXPECT_EQ(presets->count(), 2);
    EXPECT_EQ(control->findValue("mixerPresetStore")->getValue(), 0);
    EXPECT_TRUE(interpret("Mixer*", "Presets: Popup"));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Mix A", "Mix B"}));
    EXPECT_EQ(control->findValue("mixerPresetTrigger")->getValue(), 0);

    EXPECT_TRUE(interpret("Mixer*", "Presets: Remove"));
    EXPECT_EQ(presets->count(), 1);
    EXPECT_EQ(control->findValue("mixerPresetRemove")->getValue(), 0);
    // The menu's own store and remove items.
    FMessage store("MenuSelect");
    store.setInt("Tag", PTrackMixerControlStrip::kPresetStoreTag);
    EXPECT_TRUE(control->notify(store));
    EXPECT_EQ(presets->count(), 2);
    FMessage remove("MenuSelect");
    remove.setInt("Tag", PTrackMixerControlStrip::kPresetRemoveTag);
    EXPECT_TRUE(control->notify(remove));
    EXPECT_EQ(presets->count(), 1);

    UMenu::setPopupRunner(nullptr);
    UCommonDialog::setTextRunner(previousText);
    presets->clear();
}

// "mixerPresetMenu" is the preset option menu over the mixer presets in the
// element's rectangle; a strip without presets makes none, and other names
// are the device's.
TEST_F(TrackMixerWithStripTest, ThePresetMenuViewShowsTheMixerPresetsWhereThereAreAny)
{
    add("a1", 1);
    open();
    PTrackMixerControlStrip* control = window->getControlStrip();
    ASSERT_NE(control, nullptr);
    FViewNode node(FViewNode::kView, PTrackMixerControlStrip::kPresetMenuView, nullptr, URect(4, 270, 78, 286));
    UView* made = control->createSubView(&node);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UOptionMenu"));
    // The menu must work on the set's own preset value, so the pointers are compared, both as
    // UValue.
    EXPECT_EQ(static_cast<UControl*>(made)->getValue(), static_cast<UValue*>(attributes->getPresetValue()));
    EXPECT_EQ(made->getFrameRect(), URect(4, 270, 78, 286));
    made->releaseRef();
    FViewNode other(FViewNode::kView, "noSuchView", nullptr, URect(0, 0, 10, 10));
    EXPECT_EQ(control->createSubView(&other), nullptr);

    // Number 1002 makes a control strip by itself, with neither a window nor its set. The same
    // node that gave a menu above must give none here.
    CmObject* alone = PTrackMixerControlStrip::makeDeviceView(*device, 1002);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(static_cast<PTrackMixerControlStrip*>(alone)->createSubView(&node), nullptr);
    alone->releaseRef();
}

// "Show QEB Connections" opens or closes the studio's connections panel each
// time it is given.
TEST_F(TrackMixerWithStripTest, TheConnectionsSwitchTogglesTheConnectionsPanelEveryTime)
{
    // Static, so that the lambda can count without a capture. It outlives the test, hence the
    // reset on the next line for a repeated run in the same process.
    static int32 asked = 0;
    asked = 0;
    auto* studio = new PStudio;
    ASSERT_NE(studio->registerDevicePanel(PTrackMixerControlStrip::kConnectionsPanel, 0,
                                          [](int32) -> UView*
                                          {
                                              ++asked;
                                              // No panel comes into being, so each command has to
                                              // ask for one again. Two commands give a count of 2,
                                              // which shows that the switch sprang back after the
                                              // first.
                                              return nullptr;
                                          },
                                          0),
              nullptr);
    add("a1", 1);
    open();
    EXPECT_TRUE(interpret("Mixer*", "Show QEB Connections"));
    EXPECT_TRUE(interpret("Mixer*", "Show QEB Connections"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(window->getControlStrip()->findValue("showQEBConnection")->getValue(), 0);
    closeWindow();
    studio->unregisterDevicePanel(PTrackMixerControlStrip::kConnectionsPanel, 0);
    studio->releaseRef();
}

TEST_F(TrackMixerWithStripTest, AStandAloneControlStripHasNoWindowValues)
{
    CmObject* made = PTrackMixerControlStrip::makeDeviceView(*device, 1002);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PTrackMixerControlStrip"));
    auto* control = static_cast<PTrackMixerControlStrip*>(made);
    EXPECT_EQ(control->getValues()->findValue("viewInputs"), nullptr);
    EXPECT_EQ(control->getValues()->findValue("viewOutputs"), nullptr);
    control->findValue("windowExtViewInsertType")->setValueAndUpdate(1);
    // Checked before deliver, as a posted message would still be waiting at this point. The switch
    // works on the strip's own list at once and posts nothing when there is no window to tell.
    EXPECT_FALSE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(control)));
    deliver();
    EXPECT_EQ(control->getExtendedViewList()->getValue(), 3);
    made->releaseRef();
}

TEST_F(TrackMixerWithStripTest, FurtherWindowsAreTitledAndNamedByTheirIndex)
{
    add("a1", 1);
    device->setTitle(u"Mixer");
    // Kinds 1 to 3 make a window with that index, while title and settings name count from 1: kind
    // 1 gives "Mixer 2" and "PTrackMixerWindow2". Separate settings names keep the windows' stored
    // settings apart. Kind 4 makes nothing.
    for (int32 kind = 1; kind <= 3; ++kind)
    {
        CmObject* made = PTrackMixerControlStrip::makeDeviceView(*device, kind);
        ASSERT_NE(made, nullptr);
        auto* further = static_cast<PTrackMixerWindow*>(made);
        EXPECT_EQ(further->getWindowIndex(), kind);
        EXPECT_EQ(utf8Of(further->getTitle()), "Mixer " + std::to_string(kind + 1));
        EXPECT_EQ(utf8Of(further->getSettingsName()), "PTrackMixerWindow" + std::to_string(kind + 1));
        made->releaseRef();
    }
    EXPECT_EQ(PTrackMixerControlStrip::makeDeviceView(*device, 4), nullptr);
}

} // namespace TrackMixerWindowTest
