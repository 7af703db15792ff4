// The mixer device acting on all of its channels: the reactions to its own
// values (copy, paste, the reset questions, meters, listen, delay
// compensation), lending the preview channel, plug-in ports by name, studio
// sends and the selection of foreign channels.
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "tessel/tests/audio/support/qebtestmixerwindow.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// A channel of any kind and description whose stored settings are its
// fader, so that copy and paste show what they carried.
class OpsTestChannel : public QEBChannel
{
public:
    OpsTestChannel(int32 kind, const char16* name, CmObject* device, const QebChannelDescription& description)
        : QEBChannel(kind, name, device, description)
    {
    }
    // Writes nothing but the fader and does not call the base class, so a clipboard filled from
    // this channel holds one number that the tests can follow. The counter shows how often the
    // device asked, even if setInt fails.
    bool storeAttributes(FAttributes& attributes) override
    {
        ++stores;
        return attributes.setInt("opsVolume", getVolume().getValue());
    }
    // Counts the call first and reports success even when the attribute is absent, in which case
    // the fader keeps its value. A test must therefore check the fader as well as the counter to
    // know that something was carried over.
    bool restoreSettings(FAttributes& attributes, bool) override
    {
        ++restores;
        int32 stored = 0;
        if (attributes.getInt("opsVolume", stored)) getVolume().setValue(stored);
        return true;
    }
    // Counted per channel from its creation, so a test can compare with plain numbers as long as
    // it uses new channels.
    int32 stores = 0;
    int32 restores = 0;
};

// Records what a requester of the preview channel is told.
class OpsPreviewRequester : public CmObject
{
public:
    // Appends in the order of arrival and keeps the sender as a bare pointer, which is there to be
    // compared by address. An empty list means the requester was told nothing, which several tests
    // rely on.
    void update(CmObject* sender, int32 code) override { heard.emplace_back(sender, code); }
    std::vector<std::pair<CmObject*, int32>> heard;
};

// The answers the reset questions get, and the questions asked.
struct OpsAlertLog
{
    // Both members are static because the presenter is a plain function without a context
    // argument. SetUp resets them, so one test's answer does not reach the next.
    static inline int32 answer = 0;
    static inline std::vector<std::u16string> questions;
};

// Stands in for the alert box, so no test waits for a user. It copies the text because the
// request's pointer is not kept, and a null text is logged as an empty question. With answer 1,
// the "No" button in these tests, it returns 2.
int32 opsAlertPresenter(const UAlert::Request& request)
{
    OpsAlertLog::questions.emplace_back(request.text ? request.text : u"");
    // The scripts count buttons from 0; the alert answers 1 for the first.
    return OpsAlertLog::answer + 1;
}

// Gives each test a fresh engine state, a fresh device installed as the global instance, and a
// presenter that answers alerts by script. Whatever is replaced globally here is put back in
// TearDown.
class OpsMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine state comes first and goes last, so the device is created, used and released
        // while it exists.
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        device = new QEBMixerDevice;
        // Code that reaches the mixer through the global instance must find this device, not one
        // left from elsewhere.
        QEBMixerDevice::setInstance(device);
        OpsAlertLog::answer = 0;
        OpsAlertLog::questions.clear();
        previousPresenter = UAlert::setPresenter(&opsAlertPresenter);
    }

    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
        // A test may have destroyed the device itself.
        if (device)
        {
            // The flush is handed the device and so has to run while the device still exists. The
            // instance pointer is cleared next, before the release, so that nobody can fetch a
            // dying device.
            FDependencies::instance()->flushDeferred(device);
            QEBMixerDevice::setInstance(nullptr);
            device->releaseRef();
        }
        engine.reset();
    }

    // Joins the mixer as the device's own channels do.
    OpsTestChannel* addChannel(QEBMixerDevice::ChannelArray which, int32 kind,
                               QebChannelDescription description = QebChannelDescription::audio())
    {
        // The device is passed as the channel's owner, which is what sets it apart from the
        // foreign channels in the selection tests. Callers do not release the result, because the
        // device's arrays hold it from here on.
        auto* channel = new OpsTestChannel(kind, u"Ops", device, description);
        device->channelArray(which).add(channel);
        // The array alone is not enough: the channel also has to take its place in the mixer's
        // channel order.
        device->insertChannelInOrder(channel);
        return channel;
    }

    // Acts like a user's change: setValueAndUpdate makes the device react, whereas the tests use
    // plain setValue to prepare a state. The assertion leaves only this helper, so after an
    // unknown tag the test goes on with a failure recorded.
    void setValue(int32 tag, int32 number)
    {
        UValue* value = device->getParameterByTag(tag);
        ASSERT_NE(value, nullptr) << tag;
        value->setValueAndUpdate(number);
    }

    // Hands the idle message straight to the device, so a test decides exactly when an idle pass
    // happens instead of waiting for a timer.
    void idle()
    {
        FMessage message(QEBMixerDevice::kIdle);
        device->notify(message);
    }

    // Optional so that construction and destruction happen at chosen points in SetUp and TearDown
    // rather than with the fixture object.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// Copy and paste

TEST_F(OpsMixerTest, CopyFillsTheClipboardOnlyWithASelectionAndANonZeroValue)
{
    OpsTestChannel* channel = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    UValue* paste = device->getParameterByTag(PMixerDevice::kPasteTag);
    // Copy works on the selection, so the channel has to be selected before the value is set.
    device->selectChannel(channel, true, PMixerDevice::kModeExclusive);

    setValue(PMixerDevice::kCopyTag, 1);
    EXPECT_TRUE(device->hasClipboard());
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(channel->stores, 1);

    // Value 0 with a selection changes nothing.
    setValue(PMixerDevice::kCopyTag, 0);
    EXPECT_TRUE(device->hasClipboard());
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_EQ(channel->stores, 1);

    // Without a selection the clipboard goes, whatever the value.
    device->selectChannel(channel, false, PMixerDevice::kModeToggle);
    setValue(PMixerDevice::kCopyTag, 1);
    EXPECT_FALSE(device->hasClipboard());
    EXPECT_FALSE(paste->isEnabled());
    // Emptying the clipboard asks no channel for its settings, so the count stays at the one real
    // copy.
    EXPECT_EQ(channel->stores, 1);
}

TEST_F(OpsMixerTest, PasteRestoresEverySelectedChannelFromTheOneClipboard)
{
    // Four roles: the channel copied from, two to paste into, and a bystander that is never
    // selected.
    OpsTestChannel* source = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* first = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* second = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* other = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    source->getVolume().setValue(1234);
    other->getVolume().setValue(77);
    device->selectChannel(source, true, PMixerDevice::kModeExclusive);
    setValue(PMixerDevice::kCopyTag, 1);
    // Moves the source's fader after the copy. A paste that read the live channel would hand out
    // 5, so finding 1234 in the targets proves that it came from the clipboard.
    source->getVolume().setValue(5);

    device->selectChannel(first, true, PMixerDevice::kModeExclusive);
    device->selectChannel(second, true, PMixerDevice::kModeToggle);
    // The order of the selection is read from the device instead of being assumed, and is compared
    // again after the paste.
    PDeviceNode* firstSelected = device->getSelectedChannel(0);
    PDeviceNode* secondSelected = device->getSelectedChannel(1);
    ASSERT_NE(secondSelected, nullptr);
    // Suspensions are counted relative to this number, because the engine state may already hold
    // some.
    const int32 suspends = engine->root()->getSuspendCount();
    setValue(PMixerDevice::kPasteTag, 1);

    for (OpsTestChannel* pasted : {first, second})
    {
        EXPECT_EQ(pasted->getVolume().getValue(), 1234);
        EXPECT_EQ(pasted->restores, 1);
        // Each pasted channel is updated once, not once for every channel in the selection.
        EXPECT_EQ(pasted->getCalls().updates, 1);
    }
    // The source was copied from but is no longer selected, so the paste must pass over it just
    // like the bystander.
    EXPECT_EQ(source->restores, 0);
    EXPECT_EQ(other->restores, 0);
    EXPECT_EQ(other->getVolume().getValue(), 77);
    // The first of them is selected again, alone; the engine resumes later.
    EXPECT_EQ(device->getSelectedChannel(0), firstSelected);
    EXPECT_EQ(device->getSelectedChannel(1), nullptr);
    // The paste returns with one suspension still open. Flushing the pending resumes closes it: a
    // count of 0 before would read 1 here and 0 again after the flush.
    EXPECT_EQ(engine->root()->getSuspendCount(), suspends + 1);
    engine->root()->flushPendingResumes();
    EXPECT_EQ(engine->root()->getSuspendCount(), suspends);
}

TEST_F(OpsMixerTest, PasteWithoutClipboardOrSelectionChangesNothing)
{
    OpsTestChannel* channel = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    device->selectChannel(channel, true, PMixerDevice::kModeExclusive);
    // A selection without a clipboard: nothing is restored and the paste value stays disabled.
    setValue(PMixerDevice::kPasteTag, 1);
    EXPECT_EQ(channel->restores, 0);
    EXPECT_FALSE(device->getParameterByTag(PMixerDevice::kPasteTag)->isEnabled());

    // Now the other half is missing: the clipboard is filled, then the channel is deselected
    // before the paste value is set.
    setValue(PMixerDevice::kCopyTag, 1);
    device->selectChannel(channel, false, PMixerDevice::kModeToggle);
    setValue(PMixerDevice::kPasteTag, 0);
    EXPECT_EQ(channel->restores, 0);
    // Deselecting does not empty the clipboard. That takes a copy without a selection, as the copy
    // test shows.
    EXPECT_TRUE(device->hasClipboard());
}

// ---------------------------------------------------------------------------
// The reset questions

TEST_F(OpsMixerTest, ResettingChannelsAsksFirstAndNoChangesNothing)
{
    struct Case
    {
        int32 selected;
        // The button counted from 0, as in the alert log: 0 confirms, 1 is "No".
        int32 answer;
        const char16* question;
        // Resets expected on each selected channel. The flag after it is the argument the reset
        // must carry, and it is checked only where a reset happens.
        int32 resetsEach;
        bool all;
    };
    // One selected channel gets the singular question and a reset without the "all" flag; two get
    // the plural question and the flag. The row {2, 0} thus expects one reset on both channels,
    // each with the flag true.
    const Case cases[] = {
        {1, 1, QEBMixerDevice::kResetChannelQuestion, 0, false},
        {1, 0, QEBMixerDevice::kResetChannelQuestion, 1, false},
        // Any answer but "No" resets.
        {1, 2, QEBMixerDevice::kResetChannelQuestion, 1, false},
        {2, 1, QEBMixerDevice::kResetChannelsQuestion, 0, false},
        {2, 0, QEBMixerDevice::kResetChannelsQuestion, 1, true},
    };
    for (const Case& test : cases)
    {
        // Names the failing row by a number: two selected with answer 1 reads as 21.
        SCOPED_TRACE(test.selected * 10 + test.answer);
        // New channels in each round start with reset counts of 0. Those of earlier rounds stay in
        // the mixer, but the exclusive selection below drops them from the selection, so they are
        // not reset again.
        OpsTestChannel* a = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
        OpsTestChannel* b = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
        device->selectChannel(a, true, PMixerDevice::kModeExclusive);
        if (test.selected == 2) device->selectChannel(b, true, PMixerDevice::kModeToggle);
        // Any value other than unity gain would do. It has to differ from the default, or a reset
        // could not be told from no reset.
        a->getVolume().setValue(1234);
        b->getVolume().setValue(1234);
        OpsAlertLog::questions.clear();
        OpsAlertLog::answer = test.answer;

        setValue(PMixerDevice::kInitTag, 1);
        // Asserted, not merely expected, because the next line reads the first entry.
        ASSERT_EQ(OpsAlertLog::questions.size(), 1u);
        EXPECT_EQ(OpsAlertLog::questions[0], test.question);
        EXPECT_EQ(a->getCalls().resets, test.resetsEach);
        EXPECT_EQ(b->getCalls().resets, test.selected == 2 ? test.resetsEach : 0);
        // A reset channel is back at its defaults; "No" and an unselected
        // channel keep what the user set.
        EXPECT_EQ(a->getVolume().getValue(), test.resetsEach ? QEBVolumeValue::kUnity : 1234);
        EXPECT_EQ(b->getVolume().getValue(),
                  test.selected == 2 && test.resetsEach ? QEBVolumeValue::kUnity : 1234);
        if (test.resetsEach)
        {
            EXPECT_EQ(a->getCalls().lastResetAll, test.all);
        }
        // Setting the value back to 0 is not a command: no second question appears, and the next
        // round can set it to 1 again.
        setValue(PMixerDevice::kInitTag, 0);
        EXPECT_EQ(OpsAlertLog::questions.size(), 1u);
    }
}

TEST_F(OpsMixerTest, ResetMixerIsAskedAndCarriedOutOnTheNextIdlePass)
{
    addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    // Counts afresh on every call. The test keeps no pointer to the channel, since the reset takes
    // it out of the array.
    auto audioChannels = [this] { return device->channelArray(QEBMixerDevice::kDiskArray).count(); };
    OpsAlertLog::answer = 1;
    setValue(QEBMixerDevice::kResetMixerTag, 1);
    ASSERT_EQ(OpsAlertLog::questions.size(), 1u);
    EXPECT_EQ(OpsAlertLog::questions[0], QEBMixerDevice::kResetMixerQuestion);
    EXPECT_FALSE(device->isResetPending());
    // An idle pass with nothing pending must leave the channels alone, which the count after it
    // confirms.
    idle();
    EXPECT_EQ(audioChannels(), 1) << "\"No\" resets nothing";

    OpsAlertLog::answer = 0;
    setValue(QEBMixerDevice::kResetMixerTag, 0);
    EXPECT_EQ(OpsAlertLog::questions.size(), 1u);
    // The second question of the test, this time confirmed. The answer only marks the reset as
    // pending; no channel is touched yet.
    setValue(QEBMixerDevice::kResetMixerTag, 1);
    EXPECT_TRUE(device->isResetPending());
    // Not asked again while one is pending.
    setValue(QEBMixerDevice::kResetMixerTag, 1);
    // Three changes to 1 have been made so far but only two questions asked, because the last one
    // found a reset already pending.
    EXPECT_EQ(OpsAlertLog::questions.size(), 2u);
    EXPECT_EQ(audioChannels(), 1) << "the reset waits for the idle pass";

    idle();
    // The pass clears the mark as well as the channels, so a later idle pass would not reset the
    // mixer again.
    EXPECT_FALSE(device->isResetPending());
    EXPECT_EQ(audioChannels(), 0);
    engine->root()->flushPendingResumes();
}

// ---------------------------------------------------------------------------
// Meters, listen and delay compensation

TEST_F(OpsMixerTest, MeterAndListenValuesReachEveryChannel)
{
    // The two channels sit in different arrays, so a value that reaches both has not stopped at
    // the audio channels.
    OpsTestChannel* audio = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* group =
        addChannel(QEBMixerDevice::kSubmixerArray, PMixerChannel::kSubmixer, QebChannelDescription::group());
    // Casts without a check, so it may be used only with tags that every channel asked has as a
    // UValue.
    auto channelValue = [](QEBChannel* channel, int32 tag)
    { return static_cast<UValue*>(channel->getValueByTag(tag))->getValue(); };

    setValue(QEBMixerDevice::kMeterPositionTag, 2);
    setValue(QEBMixerDevice::kListenPosTag, 0);
    for (QEBChannel* channel : {static_cast<QEBChannel*>(audio), static_cast<QEBChannel*>(group)})
    {
        EXPECT_EQ(channelValue(channel, QEBChannel::kVuSelectTag), 2);
        EXPECT_EQ(channelValue(channel, QEBChannel::kListenPosTag), 0);
    }
    // The listen position is tried both ways, first 0 and then 1, so a channel that merely started
    // at the right value cannot pass.
    setValue(QEBMixerDevice::kListenPosTag, 1);
    EXPECT_EQ(channelValue(group, QEBChannel::kListenPosTag), 1);

    setValue(PMixerDevice::kMeterFastTag, 1);
    // The fast setting hands the channels a fallback of 4, the normal one 2. Each half is checked
    // on a different channel.
    EXPECT_EQ(audio->getCalls().meterFallback, 4.0f);
    setValue(PMixerDevice::kMeterFastTag, 0);
    EXPECT_EQ(group->getCalls().meterFallback, 2.0f);

    // Hold off clears the meters; hold on does not.
    const int32 resets = audio->getCalls().meterResets;
    setValue(PMixerDevice::kMeterHoldTag, 1);
    EXPECT_EQ(audio->getCalls().meterResets, resets);
    setValue(PMixerDevice::kMeterHoldTag, 0);
    EXPECT_EQ(audio->getCalls().meterResets, resets + 1);
    // The audio channel's earlier count also serves for the group, as both have been given the
    // same mixer values since they were created.
    EXPECT_EQ(group->getCalls().meterResets, resets + 1);

    setValue(QEBMixerDevice::kDelayCompConstrainedTag, 1);
    EXPECT_TRUE(device->isConstraintOn());
    setValue(QEBMixerDevice::kDelayCompConstrainedTag, 0);
    EXPECT_FALSE(device->isConstraintOn());
    // Runs the engine resumes that are still pending, so that none is left over when the fixture
    // comes down.
    engine->root()->flushPendingResumes();
}

TEST_F(OpsMixerTest, ListenIsClearedByTheDefeatButtonAndByTheDisplaySwitchedOff)
{
    OpsTestChannel* a = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* b = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    auto listen = [](QEBChannel* channel)
    { return static_cast<UValue*>(channel->getValueByTag(QEBChannel::kListenTag)); };

    struct Case
    {
        int32 tag;
        int32 number;
        bool cleared;
    };
    // The first row lights the display and must leave the listening channel on. The other two,
    // display off and defeat pressed, must each end listening.
    const Case cases[] = {
        // The display lights while a channel listens; that must not end it.
        {QEBMixerDevice::kListenDisplayTag, 1, false},
        {QEBMixerDevice::kListenDisplayTag, 0, true},
        {QEBMixerDevice::kListenDefeatTag, 1, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.tag * 10 + test.number);
        // Starts the display at the opposite of the value to come, so setting it is a real change:
        // the row with 0 starts from 1, the row with 1 from 0. The defeat button gets its start
        // value on the next line.
        device->getListenDisplay().setValue(test.number == 0 ? 1 : 0);
        device->getListenDefeat().setValue(0);
        // A channel that starts listening lights the display itself.
        listen(a)->setValue(1);
        listen(b)->setValue(0);
        setValue(test.tag, test.number);
        EXPECT_EQ(listen(a)->getValue(), test.cleared ? 0 : 1);
        EXPECT_EQ(listen(b)->getValue(), 0);
        if (test.cleared)
        {
            // Either way of clearing leaves both values at 0. The defeat row sets its button to 1
            // and finds 0 here, so the button springs back and can be pressed again.
            EXPECT_EQ(device->getListenDisplay().getValue(), 0);
            EXPECT_EQ(device->getListenDefeat().getValue(), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(OpsMixerTest, ChannelsOfAnotherMixerAreNotSelected)
{
    OpsTestChannel* own = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    // The own channel is selected first, so there is a selection that a wrongly accepted foreign
    // channel would replace.
    device->selectChannel(own, true, PMixerDevice::kModeExclusive);
    auto* foreign =
        new OpsTestChannel(PMixerChannel::kDisk, u"Foreign", nullptr, QebChannelDescription::audio());

    device->selectChannel(foreign, true, PMixerDevice::kModeExclusive);
    // An exclusive selection normally drops the previous one. The foreign channel has to be turned
    // away before that happens, or the mixer would end up with nothing selected.
    EXPECT_TRUE(own->isSelected());
    EXPECT_FALSE(foreign->isSelected());
    EXPECT_EQ(device->getSelectionValue()->getValue(), 0);
    // This channel never joined an array of the device, so the test holds its only reference and
    // must give it back.
    foreign->releaseRef();
}

namespace
{
// Global because the installed switch is a plain function pointer and carries no context. The test
// clears it before use.
std::vector<PDeviceNode*> gOpsSwitchedTo;
void opsRecordSwitch(PDeviceNode* channel)
{
    gOpsSwitchedTo.push_back(channel);
}
} // namespace

// The settings windows belong to the application layer: a selection that
// shows its channel hands it to the installed switch, which moves the first
// window (tessel/tests/app/mixer); one that does not show it, or a channel of
// another mixer, hands over nothing.
TEST_F(OpsMixerTest, ASelectionThatShowsItsChannelHandsItToTheSettingsWindows)
{
    OpsTestChannel* a = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* b = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    auto* foreign =
        new OpsTestChannel(PMixerChannel::kDisk, u"Foreign", nullptr, QebChannelDescription::audio());
    // The switch is shared by all mixer devices, so the previous one is kept and put back once the
    // selections are made.
    const QEBMixerDevice::SettingsWindowSwitch previous = QEBMixerDevice::getSettingsWindowSwitch();
    QEBMixerDevice::setSettingsWindowSwitch(&opsRecordSwitch);
    gOpsSwitchedTo.clear();

    device->selectChannel(b, true, PMixerDevice::kModeExclusive);
    // The flag decides, not the mode: toggling this channel with false records nothing, and the
    // same toggle with true two lines down does. Of the four calls the first and last count, which
    // gives the list b, a.
    device->selectChannel(a, false, PMixerDevice::kModeToggle);
    device->selectChannel(foreign, true, PMixerDevice::kModeExclusive);
    device->selectChannel(a, true, PMixerDevice::kModeToggle);
    QEBMixerDevice::setSettingsWindowSwitch(previous);
    EXPECT_EQ(gOpsSwitchedTo, (std::vector<PDeviceNode*>{b, a}));
    foreign->releaseRef();
}

// The settings window of a channel that is removed is asked to close while
// the channel is still there; one of a channel that stays is not.
TEST_F(OpsMixerTest, TheSettingsWindowOfARemovedChannelIsAskedToClose)
{
    OpsTestChannel* kept = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    OpsTestChannel* going = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    // Test windows that log the messages they get by name, so a request to close can be found
    // without a real window.
    auto* keptWindow = new QebTestMixerWindow(QEBMixerDevice::kChannelSettingsWindow, nullptr);
    auto* goingWindow = new QebTestMixerWindow(QEBMixerDevice::kChannelSettingsWindow, nullptr);
    // Tells each channel which window shows it; this is how the removal finds the window to close.
    kept->editorOpened(keptWindow);
    going->editorOpened(goingWindow);

    // At once: the window lets go of the channel before the channel's units go.
    ASSERT_TRUE(device->removeMixerChannel(going));
    const auto closeAsked = [](const QebTestMixerWindow* window)
    { return std::find(window->messages.begin(), window->messages.end(), "closeWindow") != window->messages.end(); };
    // Checked before any queued message is delivered below, so the request must have been made
    // during the removal itself.
    EXPECT_TRUE(closeAsked(goingWindow));
    EXPECT_FALSE(closeAsked(keptWindow));

    // The kept channel still knows its window and has to forget it before the window is released.
    // The removed channel is gone and needs no such call.
    kept->editorClosed();
    if (FMessenger* messenger = FMessenger::instance())
    {
        // Delivers what is queued while both windows exist, then drops whatever still names the
        // removed channel's window, so no message outlives it.
        messenger->deliverMessages();
        messenger->cancelMessages(goingWindow, nullptr);
    }
    keptWindow->releaseRef();
    goingWindow->releaseRef();
}

// ---------------------------------------------------------------------------
// Lending the preview channel

namespace
{

// A mixer with a preview channel on a mono track and an output channel with
// inserts and an EQ behind a stereo bus that is the default output.
class OpsPreviewTest : public OpsMixerTest
{
protected:
    void SetUp() override
    {
        OpsMixerTest::SetUp();
        // A failed assertion in the base SetUp leaves only that function. Without this check the
        // code below would go on with a null device.
        if (HasFatalFailure()) return;
        preview = new QEBPreviewAudioChannel(nullptr, device);
        device->setPreviewChannel(preview);
        // The device took its own reference one line above. The fixture's pointer is merely
        // borrowed from here on.
        preview->releaseRef();
        ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        ASpeakerArrangement monoOut(ASpeakerArrangement::kMono);
        track.setArrangement(mono, monoOut);
        // Differs from the 4242 of the output bus, so a test can tell the track's bus from the
        // output's.
        track.setBusId(777);
        preview->setTrack(&track);
        // The channel starts with one channel to match the mono track, so growing to two when it
        // is lent is visible.
        preview->setChannelCount(1);
    }

    void TearDown() override
    {
        // Takes back a preview that a test left running, while the requesters are still there to
        // be told and before the base class releases the device. The check covers a test that has
        // already destroyed the device.
        if (device) device->releasePreviewChannel(nullptr);
        OpsMixerTest::TearDown();
    }

    OpsTestChannel* addOutput()
    {
        QebChannelDescription description = QebChannelDescription::output();
        // The stock output description is extended by an EQ, because the bypass test needs one
        // next to the inserts.
        description.hasEQ = true;
        OpsTestChannel* output =
            addChannel(QEBMixerDevice::kOutputArray, PMixerChannel::kOutput, description);
        auto* bus = new QebOpBus(u"Ops Out");
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        ASpeakerArrangement stereoOut(ASpeakerArrangement::kStereo);
        bus->setArrangement(stereo, stereoOut);
        bus->setBusId(4242);
        output->attachInputBus(bus);
        // Attaching the bus leaves the channel with its own reference, so the local one can go.
        bus->releaseRef();
        return output;
    }

    // Plain members live until after TearDown, so the track and the requesters outlive the device
    // and the preview channel that point to them.
    QebOpTrack track;
    QEBPreviewAudioChannel* preview = nullptr;
    OpsPreviewRequester first;
    OpsPreviewRequester second;
};

} // namespace

TEST_F(OpsPreviewTest, APreviewPlaysThroughTheDefaultOutputInItsArrangement)
{
    addOutput();
    // The rate is a global setting. It is changed just for the call that lends the channel and
    // restored before the assertion after it, which may leave the test.
    const double rate = EngineAudioSettings::sampleRate.load();
    EngineAudioSettings::sampleRate.store(96000.0);
    const int32 suspends = engine->root()->getSuspendCount();

    QEBPreviewAudioChannel* lent = device->acquirePreviewChannel(&first, false);
    EngineAudioSettings::sampleRate.store(rate);
    ASSERT_EQ(lent, preview);
    EXPECT_TRUE(device->isPreviewActive());
    EXPECT_EQ(device->getPreviewHolder(), &first);
    // The channel takes the engine's rate at the moment it is lent, not the one it had when it was
    // created.
    EXPECT_EQ(preview->getSampleRate(), 96000.0);
    EXPECT_EQ(preview->getOutputBusId(), 4242);
    // The mono track took the bus's two speakers, inside a suspension.
    EXPECT_EQ(track.getOutputArrangement(0)->getSpeakerCount(), 2);
    EXPECT_EQ(preview->getChannelCount(), 2);
    EXPECT_EQ(preview->getInputBusValue().getBusId(), track.getBusId());
    // Lending leaves one suspension open, since changing the arrangement must not happen under a
    // running engine.
    EXPECT_EQ(engine->root()->getSuspendCount(), suspends + 1);
    // The channel is reset once when lent and once when given back, so the count runs from 0 to 1
    // to 2.
    EXPECT_EQ(preview->getResetCount(), 1);

    // The holder asks again while its preview runs: refused, not taken back.
    EXPECT_EQ(device->acquirePreviewChannel(&first, false), nullptr);
    EXPECT_TRUE(first.heard.empty());

    device->releasePreviewChannel(&first);
    EXPECT_FALSE(device->isPreviewActive());
    EXPECT_EQ(device->getPreviewHolder(), nullptr);
    // A holder that gives the preview back itself needs no message; only one that loses it is
    // told.
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(preview->getResetCount(), 2);
    // A second give-back does nothing.
    device->releasePreviewChannel(&first);
    EXPECT_EQ(preview->getResetCount(), 2);
}

TEST_F(OpsPreviewTest, ASecondRequesterTakesThePreviewAfterTheHolderWasTold)
{
    addOutput();
    ASSERT_NE(device->acquirePreviewChannel(&first, false), nullptr);
    ASSERT_EQ(device->acquirePreviewChannel(&second, false), preview);

    ASSERT_EQ(first.heard.size(), 1u);
    // The cast brings both sides to the same pointer type, so the comparison is about the sending
    // object.
    EXPECT_EQ(first.heard[0].first, static_cast<CmObject*>(device));
    EXPECT_EQ(first.heard[0].second, QEBMixerDevice::kPreviewTakenBack);
    EXPECT_EQ(device->getPreviewHolder(), &second);
    EXPECT_TRUE(second.heard.empty());

    // Given back by somebody else (the audio device, with null): the holder hears it.
    device->releasePreviewChannel(nullptr);
    ASSERT_EQ(second.heard.size(), 1u);
    EXPECT_EQ(second.heard[0].second, QEBMixerDevice::kPreviewTakenBack);
    // The first requester lost the preview earlier and is no longer the holder, so this second
    // take-back does not concern it.
    EXPECT_EQ(first.heard.size(), 1u);
}

TEST_F(OpsPreviewTest, NoPreviewWithoutOutputBusOrWhileAnExportRuns)
{
    // No output has been added yet. The refusal has to come before anything is changed: the
    // channel is not reset and the track keeps its single speaker.
    EXPECT_EQ(device->acquirePreviewChannel(&first, false), nullptr);
    EXPECT_FALSE(device->isPreviewActive());
    EXPECT_EQ(device->getPreviewHolder(), nullptr);
    EXPECT_EQ(preview->getResetCount(), 0);
    EXPECT_EQ(track.getOutputArrangement(0)->getSpeakerCount(), 1);

    addOutput();
    device->setExportRunning(true);
    EXPECT_EQ(device->acquirePreviewChannel(&first, false), nullptr);
    device->setExportRunning(false);
    EXPECT_FALSE(device->isPreviewActive());
    // The same request succeeds once the export has ended, so it was the export that caused the
    // refusal above.
    EXPECT_NE(device->acquirePreviewChannel(&first, false), nullptr);
}

// A render reads the outputs the preview channel feeds: a preview that
// plays when an export starts is taken back, its holder told.
TEST_F(OpsPreviewTest, AnExportThatStartsTakesAPlayingPreviewBackFirst)
{
    addOutput();
    ASSERT_EQ(device->acquirePreviewChannel(&first, false), preview);
    struct Silent final : IAudioPlaybackStream
    {
        int32 process(int64, int64, int16, float**) QUIVRA_NONBLOCKING override { return 0; }
    } stream;
    // Gives the track something to play, so that its removal can be observed. The stream is a
    // local object, so the track must not still hold it when the test ends.
    track.setPlaybackStream(&stream);

    device->setExportRunning(true);
    EXPECT_FALSE(device->isPreviewActive());
    ASSERT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(first.heard[0].second, QEBMixerDevice::kPreviewTakenBack);
    // Taking the preview back also detaches the stream from the track, so the render cannot pull
    // audio from it.
    EXPECT_EQ(track.getPlaybackStream(), nullptr);
    device->setExportRunning(false);
    EXPECT_EQ(first.heard.size(), 1u) << "the end of the export tells nobody";
}

TEST_F(OpsPreviewTest, StoppingTheTransportBypassesTheOutputsInsertsAndEqUntilGivenBack)
{
    struct Case
    {
        bool stopTransport;
        int32 insertsBefore;
        int32 eqBefore;
    };
    // The second row shows why the old values must be remembered: both bypasses are 1 during the
    // preview, and afterwards the inserts go back to 1 and the EQ to 0. Writing 0 to both at the
    // end would lose the user's setting.
    const Case cases[] = {
        {true, 0, 0},
        {true, 1, 0}, // a bypass that was on stays on
        {true, 0, 1},
        {false, 0, 0},
    };
    OpsTestChannel* output = addOutput();
    UValue& inserts = output->getInserts()->getBypassValue();
    UValue& eq = output->getEQ()->getBypassValue();
    // A global transport without its clock: the requests it gets stay visible.
    ASSERT_EQ(TGTransport::getGlobal(), nullptr);
    auto* transport = new TGTransport;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.stopTransport << test.insertsBefore << test.eqBefore);
        inserts.setValue(test.insertsBefore);
        eq.setValue(test.eqBefore);
        // Started anew in each round, so the requested state is play before the channel is lent
        // and a stop request stands out against it.
        transport->start();
        ASSERT_NE(device->acquirePreviewChannel(&first, test.stopTransport), nullptr);
        // In the last row the transport is not to be stopped, so the play request survives and
        // both bypasses stay at 0.
        EXPECT_EQ(transport->getRequestedState(),
                  test.stopTransport ? TGTransport::kRequestStop : TGTransport::kRequestPlay);
        EXPECT_EQ(inserts.getValue(), test.stopTransport ? 1 : test.insertsBefore);
        EXPECT_EQ(eq.getValue(), test.stopTransport ? 1 : test.eqBefore);
        device->releasePreviewChannel(&first);
        EXPECT_EQ(inserts.getValue(), test.insertsBefore);
        EXPECT_EQ(eq.getValue(), test.eqBefore);
    }
    // Same order as for the device in TearDown: flush with the object still alive, then release
    // it.
    FDependencies::instance()->flushDeferred(transport);
    transport->releaseRef();
}

TEST_F(OpsPreviewTest, TheAudioPreviewBorrowsTheChannelAndStopsWhenItIsLentOnward)
{
    addOutput();
    UController::instance().idle();
    auto* player = new QEBAudioStreamPlayer(2);
    // On success the player hands out itself as the stream, and by then it has already borrowed
    // the preview channel.
    ASSERT_EQ(player->openAccessStream(AudioCoding::kWrite), player);
    // The player is the holder in its own name, so it hears of a take-back like any other
    // requester and can stop.
    EXPECT_EQ(device->getPreviewHolder(), static_cast<CmObject*>(player));
    EXPECT_EQ(track.getPlaybackStream(), static_cast<IAudioPlaybackStream*>(player));
    EXPECT_TRUE(player->isRunning());

    ASSERT_EQ(device->acquirePreviewChannel(&first, false), preview);
    // Lending the channel onward took it from the player, which stopped and let go of the track
    // without being closed by its owner.
    EXPECT_FALSE(player->isRunning());
    EXPECT_EQ(device->getPreviewPlayer(), nullptr);
    EXPECT_EQ(track.getPlaybackStream(), nullptr);

    // Closing the stopped player leaves the new holder's preview alone.
    player->close();
    // The player is no longer the holder, so closing it must not give back a preview that now
    // belongs to somebody else.
    EXPECT_EQ(device->getPreviewHolder(), &first);
    player->releaseRef();
    UController::instance().idle();
}

// The holder keeps the channel it was lent: whatever frees or replaces that
// channel must take it back first and tell the holder, or the holder plays
// into a freed channel.
TEST_F(OpsPreviewTest, TheHolderIsToldBeforeItsLentChannelGoes)
{
    UValue& inserts = addOutput()->getInserts()->getBypassValue();
    // Lent with the stop option, so the output's bypass is on and must be undone when the channel
    // is replaced.
    ASSERT_EQ(device->acquirePreviewChannel(&first, true), preview);
    ASSERT_EQ(inserts.getValue(), 1);

    auto* replacement = new QEBPreviewAudioChannel(u"Other", device);
    // Replacing the channel is enough to end the preview: the holder is told, the bypass goes back
    // to 0 and nobody holds the preview any more.
    device->setPreviewChannel(replacement);
    replacement->releaseRef();
    ASSERT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(first.heard[0].second, QEBMixerDevice::kPreviewTakenBack);
    EXPECT_FALSE(device->isPreviewActive());
    EXPECT_EQ(device->getPreviewHolder(), nullptr);
    EXPECT_EQ(inserts.getValue(), 0);

    ASSERT_EQ(device->acquirePreviewChannel(&second, false), replacement);
    FDependencies::instance()->flushDeferred(device);
    QEBMixerDevice::setInstance(nullptr);
    QEBMixerDevice* going = device;
    // Cleared before the release so that both TearDown functions skip the device. The steps around
    // it repeat what TearDown would have done.
    device = nullptr;
    going->releaseRef();
    // Releasing the last reference has to tell the holder from within the device's destruction, as
    // nobody calls releasePreviewChannel here.
    ASSERT_EQ(second.heard.size(), 1u);
    EXPECT_EQ(second.heard[0].first, static_cast<CmObject*>(going));
    EXPECT_EQ(second.heard[0].second, QEBMixerDevice::kPreviewTakenBack);
    EXPECT_EQ(first.heard.size(), 1u);
}

// ---------------------------------------------------------------------------
// Plug-in ports by name

namespace
{

// A studio that contains just the devices a test lists. It finds no node by name, so the search
// has to go through the device list.
class OpsStudio : public PPortRegistry::StudioLookup
{
public:
    PDeviceNode* lookupNode(const char8*) override { return nullptr; }
    int32 countDevices() override { return static_cast<int32>(devices.size()); }
    PDevice* deviceAt(int32 index) override { return devices[static_cast<std::size_t>(index)]; }
    // Bare pointers without ownership; the test releases the devices itself.
    std::vector<PDevice*> devices;
};

} // namespace

TEST_F(OpsMixerTest, PluginPortsAreFoundByNameAndNumber)
{
    // The two effects differ only in the case of their names and count as namesakes, which are
    // told apart by a number in the order of their ports.
    auto* reverbA = new QebCtrlEffect(0, "Reverb");
    auto* reverbB = new QebCtrlEffect(0, "reverb");
    auto* studioNamed = new QebCtrlEffect(0, "Studio Synth");
    // Has the right name but is no plug-in. Its port is registered first, so a search that ignored
    // the kind of node would return it for "Reverb".
    auto* notPlugin = new PDeviceNode("Reverb");
    std::vector<PPort*> ports = {
        new PInput(notPlugin, "In"), new PInput(reverbA, "In"), new POutput(reverbA, "In"),
        new PInput(reverbB, "Side"), new PInput(reverbB, "In"), new PInput(studioNamed, "In"),
    };
    PPortRegistry* registry = PPortRegistry::instance();
    // The order of registration matters, because the search takes the first match: reverbA comes
    // before reverbB.
    for (PPort* port : ports)
        registry->registerPort(port);
    OpsStudio studio;
    auto* studioDevice = new PDevice("Studio Synth");
    studio.devices.push_back(studioDevice);
    // The lookup is shared by the whole program, so the previous one is kept for the end of the
    // test.
    PPortRegistry::StudioLookup* previousStudio = PPortRegistry::getStudioLookup();
    PPortRegistry::setStudioLookup(&studio);

    struct Case
    {
        const char8* device;
        const char8* port;
        bool input;
        PPort* expected;
    };
    // "Reverb 2" skips the first effect and finds ports[4]; a third namesake does not exist.
    // "Reverb" with "Side" passes the first effect, which has no such port, and finds ports[3].
    // "Studio Synth" gives null although a plug-in port exists, because a studio device has that
    // name. A null name finds nothing.
    const Case cases[] = {
        {"Reverb", "In", true, ports[1]},   {"REVERB 1", "In", true, ports[1]},
        {"Reverb 2", "In", true, ports[4]}, {"Reverb 3", "In", true, nullptr},
        {"Reverb", "In", false, ports[2]},  {"Reverb 2", "In", false, nullptr},
        {"Reverb", "Side", true, ports[3]}, {"Studio Synth", "In", true, nullptr},
        {nullptr, "In", true, nullptr},     {"Reverb", nullptr, true, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << (test.device ? test.device : "<null>") << " / "
                                        << (test.port ? test.port : "<null>") << " / " << test.input);
        EXPECT_EQ(device->findPort(test.device, test.port, test.input), test.expected);
    }

    // The studio object lives on this test's stack, so the registry must stop pointing to it
    // before the test returns.
    PPortRegistry::setStudioLookup(previousStudio);
    for (PPort* port : ports)
    {
        // Removed before being released, so the registry does not keep a pointer to a freed port.
        // The nodes go after their ports, which were created on them.
        registry->removePort(port);
        port->releaseRef();
    }
    for (CmObject* node : {static_cast<CmObject*>(reverbA), static_cast<CmObject*>(reverbB),
                           static_cast<CmObject*>(studioNamed), static_cast<CmObject*>(notPlugin),
                           static_cast<CmObject*>(studioDevice)})
        node->releaseRef();
}

// ---------------------------------------------------------------------------
// Studio sends

namespace
{

// The state of one send copied by value, so later calls to the device do not change what was read.
struct OpsSendState
{
    float level;
    bool preFader;
    float pan;
};

// Takes the number a user sees, counted from 1: send 3 is slot 2. The slot is read without a null
// check, so it must not be asked for the empty place of send 2.
OpsSendState opsSend(QEBChannel* channel, int32 number)
{
    auto* send = static_cast<ASendSlot*>(channel->getFoldbacks()->slotAt(number - 1));
    return {send->getLevel(), send->isPreFader(), send->getPanValue().getFloat()};
}

} // namespace

TEST_F(OpsMixerTest, StudioSendsTakeGivenOrOwnValuesAndAllSendsStopAtTheFirstMissingOne)
{
    QebChannelDescription description = QebChannelDescription::audio();
    // One send comes with the description. The loop below adds an empty place and a real send,
    // which makes slots 0 and 2 filled and slot 1 null.
    description.foldbackCount = 1;
    OpsTestChannel* selected = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk, description);
    OpsTestChannel* unselected = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk, description);
    for (QEBChannel* channel : {static_cast<QEBChannel*>(selected), static_cast<QEBChannel*>(unselected)})
    {
        channel->getFoldbacks()->addSlot(nullptr);
        channel->getFoldbacks()->addSlot(new ASendSlot);
    }
    // Studio sends 1 and 3; the place of send 2 is empty. A channel without
    // studio sends is passed over.
    addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    // Different gains on the two channels show later that each copies its own fader and not a
    // common value.
    selected->getVolume().setGain(0.5f);
    unselected->getVolume().setGain(0.25f);
    device->selectChannel(selected, true, PMixerDevice::kModeExclusive);

    // All sends: send 1 is written, the missing send 2 stops the walk.
    EXPECT_TRUE(device->setStudioSends(-1, false, 7, 0.75f, 0.2f, 1));
    // The second argument was false, so the unselected channel is written too.
    for (QEBChannel* channel : {static_cast<QEBChannel*>(selected), static_cast<QEBChannel*>(unselected)})
    {
        const OpsSendState one = opsSend(channel, 1);
        EXPECT_NEAR(one.level, 0.75f, 1e-4f);
        EXPECT_TRUE(one.preFader);
        EXPECT_NEAR(one.pan, 0.2f, 1e-6f);
        // Untouched: a new send's level.
        const OpsSendState three = opsSend(channel, 3);
        EXPECT_EQ(three.level, 0.5f);
        EXPECT_FALSE(three.preFader);
        EXPECT_EQ(three.pan, 0.5f);
    }

    // One send by index: send 3; the missing send 2 is skipped.
    EXPECT_TRUE(device->setStudioSends(1, false, 7, 0.1f, 0.9f, 1));
    // Index 2 is send 3, and true limits the call to selected channels. The unselected channel
    // therefore keeps the 0.5 of a new send.
    EXPECT_TRUE(device->setStudioSends(2, true, 7, 0.1f, 0.9f, 1));
    EXPECT_NEAR(opsSend(selected, 3).level, 0.1f, 1e-4f);
    EXPECT_TRUE(opsSend(selected, 3).preFader);
    EXPECT_EQ(opsSend(unselected, 3).level, 0.5f);

    // The copies take the channel's own fader; without a panner value the
    // pan is the middle.
    EXPECT_TRUE(device->copyVolumeToStudioSends(0, false, 0));
    EXPECT_NEAR(opsSend(selected, 1).level, 0.5f, 1e-4f);
    EXPECT_NEAR(opsSend(unselected, 1).level, 0.25f, 1e-4f);
    // The earlier call had switched this send to pre-fader; the last argument of 0 switches it
    // back.
    EXPECT_FALSE(opsSend(selected, 1).preFader);
    // Copying the volume leaves the pan alone, so the 0.2 from the first call is still there.
    EXPECT_NEAR(opsSend(selected, 1).pan, 0.2f, 1e-6f);
    EXPECT_TRUE(device->copyPanToStudioSends(0, true, 1));
    EXPECT_EQ(opsSend(selected, 1).pan, 0.5f);
    // The pan copy was limited to the selection, so this channel keeps its 0.2.
    EXPECT_NEAR(opsSend(unselected, 1).pan, 0.2f, 1e-6f);
    // The pan copy was given 1 as its last argument, yet the pre-fader switch stays off: only the
    // pan was written.
    EXPECT_FALSE(opsSend(selected, 1).preFader);
}

// ---------------------------------------------------------------------------
// Automation read and write for all

TEST_F(OpsMixerTest, TheRackFollowsAutomationForAllOnlyWithItsSetting)
{
    // The rack's slots exist only after the build. The check on slot 63 covers the highest slot
    // read below.
    device->build();
    ASSERT_NE(device->getSynthSlot(63), nullptr);
    OpsTestChannel* channel = addChannel(QEBMixerDevice::kDiskArray, PMixerChannel::kDisk);
    // A setting of the whole program that outlives the test, so it is kept here and restored at
    // the end.
    const bool setting = QebMixerStartup::synthsUseAllReadWrite();

    struct Case
    {
        bool setting;
        bool read;
    };
    for (const Case test : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}})
    {
        SCOPED_TRACE(testing::Message() << test.setting << test.read);
        // With the setting off, the two calls below do not reach the rack, so its slots are
        // cleared by hand. The row's own setting follows only once everything is at 0.
        QebMixerStartup::setSynthsUseAllReadWrite(false);
        device->setReadEnabled(false);
        device->setWriteEnabled(false);
        for (int32 i = 0; i < QEBMixerDevice::kRackSlotCount; ++i)
        {
            device->getSynthSlot(i)->getReadEnable()->setValue(0);
            device->getSynthSlot(i)->getWriteEnable()->setValue(0);
        }
        QebMixerStartup::setSynthsUseAllReadWrite(test.setting);
        // Read and write are sampled on different slots, 5 and 63, so a change that stops at the
        // first few slots is noticed.
        UValue* slotRead = device->getSynthSlot(5)->getReadEnable();
        UValue* slotWrite = device->getSynthSlot(63)->getWriteEnable();
        if (test.read)
            device->setReadEnabled(true);
        else
            device->setWriteEnabled(true);
        // The channel follows in all four rows. The setting makes a difference for the rack alone.
        EXPECT_EQ(channel->getReadEnableValue()->getValue(), test.read ? 1 : 0);
        EXPECT_EQ(channel->getWriteEnableValue()->getValue(), test.read ? 0 : 1);
        // In the row {true, true} slot 5 reads 1 while the write value of slot 63 stays 0. In
        // {false, true} both stay 0.
        EXPECT_EQ(slotRead->getValue(), test.setting && test.read ? 1 : 0);
        EXPECT_EQ(slotWrite->getValue(), test.setting && !test.read ? 1 : 0);

        // A slot alone counts only with the setting.
        QebMixerStartup::setSynthsUseAllReadWrite(false);
        device->setReadEnabled(false);
        device->setWriteEnabled(false);
        QebMixerStartup::setSynthsUseAllReadWrite(test.setting);
        // The channels are off at this point, so a slot is the only thing that can make the device
        // report read or write as enabled.
        slotRead->setValue(1);
        slotWrite->setValue(1);
        EXPECT_EQ(device->isReadEnabled(), test.setting);
        EXPECT_EQ(device->isWriteEnabled(), test.setting);
    }
    QebMixerStartup::setSynthsUseAllReadWrite(setting);
    engine->root()->flushPendingResumes();
}

// ---------------------------------------------------------------------------
// Instrument slots and freeze files

TEST_F(OpsMixerTest, TheRacksSlotsAreCollectedInOrderAndPlayersWithoutFilesGiveNoPath)
{
    device->build();
    CmArray slots;
    // The slots belong to the device, so the array must not release them when it goes out of
    // scope.
    slots.ownership = 0;
    // No channel has an instrument slot here, so asking for channel slots alone returns 0 and
    // leaves the array empty.
    EXPECT_EQ(device->collectInstrumentSlots(slots, QEBMixerDevice::kChannelSlots), 0);
    EXPECT_EQ(slots.count(), 0);
    EXPECT_EQ(
        device->collectInstrumentSlots(slots, QEBMixerDevice::kRackSlots | QEBMixerDevice::kChannelSlots),
        QEBMixerDevice::kRackSlotCount);
    // Asserted before the loop, so that each index compared below exists on both sides.
    ASSERT_EQ(slots.count(), QEBMixerDevice::kRackSlotCount);
    for (int32 i = 0; i < slots.count(); ++i)
        EXPECT_EQ(slots.at(i), static_cast<CmObject*>(device->getSynthSlot(i))) << i;

    // A freeze player that holds no file adds no path, and dropping the
    // readers of players without files is harmless.
    auto* player = new QebOpFreezePlayer(u"ops freeze");
    ASSERT_TRUE(device->getSynthSlot(3)->setFreezePlayer(0, player));
    // The slot holds its own reference after setFreezePlayer, so the local one is given back at
    // once.
    player->releaseRef();
    CmArray paths;
    paths.ownership = 0;
    EXPECT_FALSE(device->collectFreezeFiles(paths));
    EXPECT_EQ(paths.count(), 0);
    device->releaseFreezeStreams();
    // Takes the player out of the slot again, so the device comes down without it.
    device->getSynthSlot(3)->setFreezePlayer(0, nullptr);
    engine->root()->flushPendingResumes();
}
