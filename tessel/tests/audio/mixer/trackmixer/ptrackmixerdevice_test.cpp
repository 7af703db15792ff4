/*
 * Exercises the track mixer device, which merges the channels of its source mixers into one list
 * and passes switches, selection and resets on to them. The fixtures build it from two plain
 * mixers; other tests make it the studio's single instance or activate it, which brings in the
 * handed-over mixers and its attribute set. Changes reach it through the sources' notices and
 * leave it through its own deferred ones, so tests flush the queue or send Idle where delivery
 * matters. Static state such as the instance, the MIDI mixer, the alert presenter and the skin is
 * put back after use.
 */
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/idevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// An audio and a MIDI mixer stand-in as the track mixer's two sources.
class TmListTest : public ::testing::Test
{
protected:
    // The audio mixer is added first, which decides ties between equal positions. The device is
    // not activated here, so these two are its sources and no mixer of the engine joins them.
    TmListTest()
    {
        audio = new PMixerDevice("Audio");
        midi = new PMixerDevice("Midi");
        device = new PTrackMixerDevice;
        device->addSource(audio);
        device->addSource(midi);
    }
    // The device goes first and its sources after it. The audio reference is released here too, so
    // a test that gives it up has to put a new mixer in its place.
    ~TmListTest() override
    {
        device->releaseRef();
        audio->releaseRef();
        midi->releaseRef();
    }
    // The channel lands in the source alone. The merged list takes it up with the next
    // rebuildChannelList or with a change notice of that source.
    PMixerChannel* add(PMixerDevice* to, const char8* name, int32 position)
    {
        auto* channel = new PMixerChannel(name, nullptr, nullptr, position);
        to->addChannel(channel);
        return channel;
    }
    std::string names()
    {
        std::string text;
        for (int32 i = 0; i < device->countChannels(); ++i)
            text += std::string(device->getChannel(i)->getID().text8()) + " ";
        return text;
    }

    PMixerDevice* audio = nullptr;
    PMixerDevice* midi = nullptr;
    PTrackMixerDevice* device = nullptr;
};

TEST_F(TmListTest, MergesInMixerOrderAndEqualPositionsKeepTheSourceOrder)
{
    // Three channels share position 3. Those of audio come first in the order they were added, a3
    // before a3b, then m3, since midi is the second source. The order of the add calls across the
    // mixers does not matter, as m3 was added before both.
    add(midi, "m3", 3);
    add(audio, "a5", 5);
    add(audio, "a3", 3);
    add(midi, "m1", 1);
    add(audio, "a3b", 3);
    device->rebuildChannelList();
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");
    EXPECT_EQ(device->indexOfChannel(device->getChannel(3)), 3);
    EXPECT_EQ(device->indexOfChannel(nullptr), -1);
    EXPECT_EQ(device->getChannel(5), nullptr);
    EXPECT_EQ(device->getChannel(-1), nullptr);

    // One inserted by hand goes before the first of a greater position.
    auto* extra = new PMixerChannel("x3", nullptr, nullptr, 3);
    // With position 3, x3 passes the three channels at 3 and stops before a5. The list holds it
    // without keeping it alive, so releasing the test's reference takes it out again.
    device->insertChannel(extra);
    EXPECT_EQ(names(), "m1 a3 a3b m3 x3 a5 ");
    extra->releaseRef();
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");

    // A source's change notice rebuilds the list.
    add(midi, "m0", 0);
    // Calls the notice by hand, with 1 as the code of a change, so no queue has to be flushed.
    device->update(midi, 1);
    EXPECT_EQ(names(), "m0 m1 a3 a3b m3 a5 ");
}

// A channel that answers another class's exact identity.
class TmListKind : public PMixerChannel
{
public:
    TmListKind(const char8* name, const char* exact) : PMixerChannel(name, nullptr, nullptr, 0), exact(exact)
    {
    }
    // Just the exact-type answer is replaced; apart from their names the two probes below are
    // otherwise plain channels, so the list has to tell them apart by this answer.
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, exact) == 0; }
    const char* exact;
};

TEST_F(TmListTest, InputChannelsNeverAppearAndOutputChannelsDo)
{
    auto* input = new TmListKind("in", "QEBInputChannel");
    auto* output = new TmListKind("out", "QEBOutputChannel");
    audio->addChannel(input);
    audio->addChannel(output);
    add(audio, "a1", 0);
    device->rebuildChannelList();
    EXPECT_EQ(device->countChannels(), 2);
    EXPECT_EQ(device->indexOfChannel(input), -1);
    EXPECT_GE(device->indexOfChannel(output), 0);
}

TEST_F(TmListTest, AChannelOrASourceThatGoesLeavesTheList)
{
    PMixerChannel* gone = add(audio, "a1", 1);
    add(audio, "a2", 2);
    add(midi, "m1", 1);
    device->rebuildChannelList();
    ASSERT_EQ(device->countChannels(), 3);
    // No rebuild is asked for: the merged list drops the channel on its own as it goes.
    ASSERT_TRUE(audio->removeChannel(gone));
    gone->releaseRef();
    EXPECT_EQ(names(), "m1 a2 ");

    // The device holds no reference to its sources, so this ends the mixer, and its remaining
    // channel leaves with it.
    audio->releaseRef();
    // Gives the destructor a mixer to release, and serves as one that was never added: removing it
    // answers false.
    audio = new PMixerDevice("Later");
    EXPECT_EQ(device->countSources(), 1);
    EXPECT_EQ(names(), "m1 ");
    EXPECT_FALSE(device->removeSource(audio));
}

TEST_F(TmListTest, ASuspendedListStaysEmptyUntilResumed)
{
    add(audio, "a1", 1);
    // While suspended, even a source's change notice leaves the list empty. Resuming rebuilds it,
    // so nothing has to be sent again.
    device->suspendChannelList();
    device->update(audio, 1);
    EXPECT_EQ(device->countChannels(), 0);
    device->resumeChannelList();
    EXPECT_EQ(names(), "a1 ");
    EXPECT_FALSE(device->addSource(audio));
    EXPECT_FALSE(device->addSource(nullptr));
}

} // namespace

namespace
{

TEST(TmStartUp, MakesTheOneDeviceInTheStudioAndKeepsTheCommandModeInTheDefaults)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    // The instance and the command mode are static and outlive the test, so both are saved here
    // and put back at the end.
    PTrackMixerDevice* previous = PTrackMixerDevice::setInstance(nullptr);
    const int32 previousMode = PTrackMixerDevice::commandMode();
    struct Case
    {
        const char* name;
        bool stored;
        int32 mode;
    } cases[] = {
        {"an empty group gets the mode written", false, 7},
        {"a stored mode is read", true, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts from a removed group. The static mode is 7 in both: with nothing stored
        // it is written to the defaults, and with 9 stored it is overwritten by that 9. Static and
        // stored mode therefore agree after createInstance.
        pool->removeDefaults(PTrackMixerDevice::kDefaultsGroup, 0);
        if (c.stored) pool->getDefaults(PTrackMixerDevice::kDefaultsGroup)->setInt("CommandMode", c.mode);
        PTrackMixerDevice::commandMode() = 7;
        auto* studio = new PStudio;
        PTrackMixerDevice::createInstance();
        PTrackMixerDevice* device = PTrackMixerDevice::getInstance();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(studio->findDeviceOfClass("PTrackMixerDevice"), device);
        // Once only.
        PTrackMixerDevice::createInstance();
        EXPECT_EQ(PTrackMixerDevice::getInstance(), device);
        EXPECT_EQ(PTrackMixerDevice::commandMode(), c.mode);
        EXPECT_EQ(pool->getDefaults(PTrackMixerDevice::kDefaultsGroup)->getInt("CommandMode"), c.mode);
        // Taking the devices out of the studio also clears the instance, so the next row can
        // create one again.
        studio->removeAllDevices();
        studio->releaseRef();
        EXPECT_EQ(PTrackMixerDevice::getInstance(), nullptr);
    }
    pool->removeDefaults(PTrackMixerDevice::kDefaultsGroup, 0);
    PTrackMixerDevice::commandMode() = previousMode;
    PTrackMixerDevice::setInstance(previous);
}

// The MIDI layer hands its mixer over at its start-up; the track mixer puts
// back what it found.
class TmMidiHandOver
{
public:
    // Reads the mixer in place before the body replaces it; the destructor hands that one back,
    // also when a failed ASSERT leaves the test early.
    explicit TmMidiHandOver(PMixerDevice* device) : before(PTrackMixerDevice::getMidiMixer())
    {
        PTrackMixerDevice::setMidiMixer(device);
    }
    ~TmMidiHandOver() { PTrackMixerDevice::setMidiMixer(before); }
    TmMidiHandOver(const TmMidiHandOver&) = delete;
    TmMidiHandOver& operator=(const TmMidiHandOver&) = delete;

private:
    PMixerDevice* before;
};

TEST_F(TmListTest, ActivationTakesTheMixerDevicesAsSourcesAndDeactivationLetsThemGo)
{
    auto* midiMixer = new PMixerDevice("MIDI Mixer");
    add(midiMixer, "m1", 1);
    {
        // The inner block ends this guard before midiMixer is released, so the static does not
        // keep the address of a freed mixer.
        TmMidiHandOver handOver(midiMixer);
        auto* fresh = new PTrackMixerDevice;
        ASSERT_TRUE(fresh->activatePorts());
        // The audio mixer joins as a source just when the process has one, next to the MIDI mixer
        // handed over: 2 sources or 1.
        EXPECT_EQ(fresh->countSources(), QEBMixerDevice::getInstance() ? 2 : 1);
        EXPECT_GE(fresh->indexOfChannel(midiMixer->getChannel(0)), 0);
        fresh->deactivatePorts();
        EXPECT_EQ(fresh->countSources(), 0);
        EXPECT_EQ(fresh->countChannels(), 0);
        fresh->releaseRef();
    }
    midiMixer->releaseRef();
}

// The MIDI layer may start after the studio activated the track mixer: the
// MIDI mixer handed over then joins at once, its channels with it, and one
// handed over in its place replaces it.
TEST_F(TmListTest, AMidiMixerHandedOverToTheActiveTrackMixerJoinsAndIsReplacedByTheNext)
{
    auto* first = new PMixerDevice("MIDI Mixer");
    auto* second = new PMixerDevice("MIDI Mixer 2");
    PMixerChannel* m1 = add(first, "m1", 1);
    PMixerChannel* m2 = add(second, "m2", 1);
    {
        TmMidiHandOver none(nullptr);
        auto* fresh = new PTrackMixerDevice;
        // setMidiMixer names no device, so fresh is made the instance before any mixer is handed
        // over.
        PTrackMixerDevice* previous = PTrackMixerDevice::setInstance(fresh);
        ASSERT_TRUE(fresh->activatePorts());
        // An audio mixer may or may not have joined, so the counts below are compared with this
        // one. Handing over the first adds 1, the second replaces it and the count stays, and null
        // takes it back to the start.
        const int32 sourcesBefore = fresh->countSources();
        EXPECT_LT(fresh->indexOfChannel(m1), 0);
        PTrackMixerDevice::setMidiMixer(first);
        EXPECT_EQ(fresh->countSources(), sourcesBefore + 1);
        EXPECT_GE(fresh->indexOfChannel(m1), 0) << "the MIDI mixer's channel is not merged";
        PTrackMixerDevice::setMidiMixer(second);
        EXPECT_EQ(fresh->countSources(), sourcesBefore + 1);
        EXPECT_LT(fresh->indexOfChannel(m1), 0) << "the MIDI mixer handed over before stayed";
        EXPECT_GE(fresh->indexOfChannel(m2), 0);
        PTrackMixerDevice::setMidiMixer(nullptr);
        EXPECT_EQ(fresh->countSources(), sourcesBefore);
        EXPECT_LT(fresh->indexOfChannel(m2), 0);
        fresh->deactivatePorts();
        PTrackMixerDevice::setInstance(previous);
        fresh->releaseRef();
    }
    first->releaseRef();
    second->releaseRef();
}

} // namespace

namespace
{

// Counts the resets the track mixer asks of it.
class TmSwitchSource : public PMixerDevice
{
public:
    explicit TmSwitchSource(const char8* name) : PMixerDevice(name) {}
    // Records the request and resets nothing; the flag tells whether just the selected channels
    // were meant.
    void resetChannels(bool selectedOnly) override { resets.push_back(selectedOnly); }
    std::vector<bool> resets;
};

class TmSwitchTest : public ::testing::Test
{
protected:
    TmSwitchTest()
    {
        for (TmSwitchSource* source : {&audio, &midi})
        {
            // The sources are members of the fixture, not heap objects. The extra reference keeps
            // a release elsewhere from bringing the count to zero and deleting them.
            source->retain();
            for (const char8* name : {"c1", "c2"})
            {
                auto* channel = new PMixerChannel(name, nullptr, nullptr, 0);
                source->addChannel(channel);
                channels.push_back(channel);
            }
            device->addSource(source);
        }
        device->rebuildChannelList();
        // Stands in for the alert box: the tests choose the button in advance and count how often
        // one would have been shown. The former presenter comes back in the destructor.
        previousPresenter = UAlert::setPresenter(
            [](const UAlert::Request&)
            {
                ++asked();
                return answer();
            });
        asked() = 0;
    }
    ~TmSwitchTest() override
    {
        UAlert::setPresenter(previousPresenter);
        device->releaseRef();
    }
    // Counter and button are static so that the presenter can reach them without a fixture. They
    // outlive a test, which is why the constructor sets the count to 0 and each reset case sets
    // the button.
    static int32& asked()
    {
        static int32 count = 0;
        return count;
    }
    static int32& answer()
    {
        static int32 button = 3;
        return button;
    }
    int32 reading()
    {
        int32 count = 0;
        for (PMixerChannel* channel : channels)
            count += channel->isReadEnabled() ? 1 : 0;
        return count;
    }

    // Members are built from top to bottom and destroyed in reverse, so the sources exist before
    // the device and last until the destructor body has released it.
    TmSwitchSource audio{"Audio"};
    TmSwitchSource midi{"Midi"};
    PTrackMixerDevice* device = new PTrackMixerDevice;
    std::vector<PMixerChannel*> channels;
    UAlert::Presenter previousPresenter = nullptr;
};

TEST_F(TmSwitchTest, ReadAllSwitchesEveryChannelOfBothMixersAndIdleRefreshesIt)
{
    UValue* read = device->getParameterByTag(PTrackMixerDevice::kReadAllTag);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(device->findValueByPath("readAll"), read);
    read->setValue(2);
    EXPECT_EQ(reading(), 4);
    read->setValue(0);
    EXPECT_EQ(reading(), 0);

    // A channel switched on its own: the next "Idle" after 0x401 shows it.
    channels[3]->getReadEnableValue()->setValueAndUpdate(1);
    // The notice alone need not change the switch; the following Idle message does the refresh.
    // One channel of four reads, which shows as 1, and reading() staying at 1 shows that the
    // refresh does not write back to the channels.
    device->update(device, PTrackMixerDevice::kAutomationChanged);
    FMessage idle("Idle");
    device->notify(idle);
    EXPECT_EQ(read->getValue(), 1);
    EXPECT_EQ(reading(), 1);

    EXPECT_EQ(device->getParameterByTag(4013), nullptr);
    EXPECT_EQ(device->getParameterByTag(4014), nullptr);
    for (const char8* name : {"writeAll", "AllInsertsBypass", "AllSendsBypass", "AllEQBypass", "initAll"})
        EXPECT_NE(device->findValueByPath(name), nullptr) << name;
    EXPECT_EQ(device->findValueByPath("noSuchValue"), nullptr);
}

TEST_F(TmSwitchTest, ResetAsksWhichChannelsAndAlwaysGoesBackToZero)
{
    struct Case
    {
        const char* name;
        int32 value;
        // Button 1 resets all channels, 2 the selected ones and 3 cancels. After a choice both
        // sources get one request each, and the value goes back to 0 in every row, the cancelled
        // one included.
        int32 button;
        int32 asks;
        int32 resets;
        bool selectedOnly;
    } cases[] = {
        {"set to 0 asks nothing", 0, 1, 0, 0, false},
        {"cancelled", 1, 3, 1, 0, false},
        {"all channels", 1, 1, 1, 1, false},
        {"selected channels", 1, 2, 1, 1, true},
    };
    UValue* reset = device->findValueByPath("initAll");
    ASSERT_NE(reset, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        asked() = 0;
        answer() = c.button;
        audio.resets.clear();
        midi.resets.clear();
        reset->setValue(c.value);
        EXPECT_EQ(asked(), c.asks);
        EXPECT_EQ(static_cast<int32>(audio.resets.size()), c.resets);
        EXPECT_EQ(static_cast<int32>(midi.resets.size()), c.resets);
        if (c.resets > 0)
        {
            EXPECT_EQ(audio.resets[0], c.selectedOnly);
        }
        EXPECT_EQ(reset->getValue(), 0);
    }
}

// An active project whose tracks carry the channels' automation, and the
// application's answer to "CreateAutomation" as the project gives it: a
// device track for the channel, whose automation node has no automation
// track until it is first shown or bound.
class TmChannelProject : public CmObject
{
public:
    // root is built from the address of document, which is declared before it and so is there
    // first and destroyed last. The constructor makes this object the application and activates
    // its root, keeping what was there for the destructor.
    TmChannelProject() : root(new MRoot(&document))
    {
        root->markActivated();
        previousRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        previousApplication = UController::instance().getApplication();
        UController::instance().setApplication(this);
    }
    ~TmChannelProject() override
    {
        // The application is put back first, so no further message to it lands here while this
        // object is taken down. The tracks let go of their contexts and the root's queue is
        // cleared before the root is released.
        UController::instance().setApplication(previousApplication);
        for (MDeviceTrackEvent* track : tracks)
            track->invalidateContexts();
        MProject::instance()->setActiveRoot(previousRoot);
        root->clearUpdateQueue();
        root->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        // Messages other than this one, and objects that are not device nodes, are answered with
        // false, so the cast below gets a checked type. Each request is noted before the track is
        // made.
        if (!message.isMessage("CreateAutomation")) return false;
        CmObject* object = message.getObject("DeviceNode");
        if (!object || !object->isA("PDeviceNode")) return false;
        asked.push_back(static_cast<PDeviceNode*>(object));
        add(static_cast<PDeviceNode*>(object));
        return true;
    }
    // A track on the channel; with `shown` its lane was shown, so its
    // automation track is made and connected.
    void add(PDeviceNode* channel, bool shown = false)
    {
        auto* track = new MDeviceTrackEvent(root, PConnectionInfo(), 0);
        // The track is bound to the channel before it is inserted, and its content is refreshed
        // once the write accessor has been released.
        track->getTrack()->setChannel(channel);
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(track));
        accessor->release();
        track->refreshContent();
        if (shown) track->getAutomationNode()->setExpanded(true);
        tracks.push_back(track);
    }

    GDocument document;
    MRoot* root;
    std::vector<MDeviceTrackEvent*> tracks;
    std::vector<PDeviceNode*> asked;

private:
    MRoot* previousRoot = nullptr;
    CmObject* previousApplication = nullptr;
};

// The write-all switch on: every channel writes, also once the lanes of
// tracks never shown before are shown, and off again switches them all off.
TEST_F(TmSwitchTest, WriteAllGivesEachChannelItsAutomationTrackSoThatWritingLastsWhenLanesAreShown)
{
    TmChannelProject project;
    // An audio track whose lane was never shown, and a MIDI track whose lane
    // was; the other two channels have no track.
    project.add(channels[0]);
    project.add(channels[2], true);
    UValue* write = device->findValueByPath("writeAll");
    ASSERT_NE(write, nullptr);
    write->setValue(1);
    // Shows each lane after writing was switched on, including those of the tracks just made on
    // request. The checks that follow would fail if showing a lane put the writing state back.
    for (MDeviceTrackEvent* track : project.tracks)
        track->getAutomationNode()->setExpanded(true);
    for (PMixerChannel* channel : channels)
    {
        SCOPED_TRACE(channel->getID().text8());
        EXPECT_TRUE(channel->isWriteEnabled());
        IDeviceAutomation* link = channel->getAutomationLink();
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->isWrite()) << "the automation track writes";
    }
    // Channels 0 and 2 got their tracks above, so the requests are for 1 and 3, in list order.
    const std::vector<PDeviceNode*> trackless{channels[1], channels[3]};
    EXPECT_EQ(project.asked, trackless) << "only the channels without a track ask for one";

    write->setValue(0);
    for (PMixerChannel* channel : channels)
    {
        SCOPED_TRACE(channel->getID().text8());
        EXPECT_FALSE(channel->isWriteEnabled());
        EXPECT_FALSE(channel->getAutomationLink()->isWrite());
    }
    EXPECT_EQ(project.asked, trackless) << "the device tracks are made once";
}

} // namespace

namespace
{

TEST_F(TmListTest, ASourcesSelectionIsMirroredOnlyWhenThatChannelsFlagIsSet)
{
    add(audio, "a1", 1);
    PMixerChannel* second = add(audio, "a2", 2);
    PMixerChannel* midiChannel = add(midi, "m0", 0);
    device->rebuildChannelList();
    ASSERT_EQ(names(), "m0 a1 a2 ");
    UValue* ours = device->getSelectionValue();
    ours->setValue(0);

    // The audio mixer's value points at a2, whose own flag is clear.
    UValue* theirs = audio->getSelectionValue();
    // The value's notice is queued, so it is flushed at once for the device to hear each choice.
    auto choose = [theirs](int32 index)
    {
        theirs->setValue(index);
        FDependencies::instance()->flushDeferred(theirs);
    };
    choose(1);
    EXPECT_EQ(ours->getValue(), 0);
    second->setSelected(true);
    // The value already stands at 1, so it goes to 0 first to make the second choice a change.
    // Index 1 in the audio mixer is a2, which stands at 2 in the merged list m0 a1 a2.
    choose(0);
    choose(1);
    EXPECT_EQ(ours->getValue(), 2);

    // Selecting here selects in the owning mixer too, only that flag there.
    midiChannel->setSelected(false);
    // Toggling m0 on leaves a2 selected in the other mixer; the merged value moves to 0, the place
    // of m0.
    device->selectChannel(midiChannel, true, PMixerDevice::kModeToggle);
    EXPECT_TRUE(midiChannel->isSelected());
    EXPECT_TRUE(second->isSelected());
    EXPECT_EQ(ours->getValue(), 0);
}

TEST_F(TmListTest, ChannelOperationsAnswerTrueAndChangeNothing)
{
    add(audio, "a1", 1);
    device->rebuildChannelList();
    auto* stray = new PMixerChannel("x", nullptr, nullptr, 0);
    EXPECT_TRUE(device->addChannel(stray));
    // The cast picks the two-argument form of the base class; the device's own insertChannel with
    // one argument does insert, as the merge test shows.
    EXPECT_TRUE(static_cast<PMixerDevice*>(device)->insertChannel(stray, 0));
    EXPECT_TRUE(device->removeChannel(device->getChannel(0)));
    EXPECT_TRUE(device->removeChannelAt(0));
    EXPECT_EQ(names(), "a1 ");
    EXPECT_EQ(audio->countChannels(), 1);
    stray->releaseRef();
    // The device tree shows the merged channels as the track mixer's children.
    EXPECT_EQ(device->getChildCount(), 1);
    EXPECT_EQ(device->getDeviceChild(0), device->getChannel(0));
    EXPECT_EQ(device->getDeviceInterface()->countChildren(), 1);
}

// A source that has the audio mixer's feature.
class TmPropertySource : public PMixerDevice
{
public:
    TmPropertySource() : PMixerDevice("Audio") {}
    bool hasProperty(const char8* name) override { return std::strcmp(name, "hasInputChannel") == 0; }
};

TEST(TmDevice, AnswersPropertiesOfItsSourcesAndPassesTheMixerViewOn)
{
    auto* source = new TmPropertySource;
    auto* device = new PTrackMixerDevice;
    EXPECT_FALSE(device->hasProperty("hasInputChannel"));
    device->addSource(source);
    // The answer changes as soon as the source is added, since the device asks its sources.
    EXPECT_TRUE(device->hasProperty("hasInputChannel"));
    EXPECT_FALSE(device->hasProperty("hasNothing"));
    // An address that is compared but not followed. It is taken back before the source is
    // released.
    auto* view = reinterpret_cast<IController*>(0x10);
    device->setMixerView(view);
    EXPECT_EQ(source->getMixerView(), view);
    device->setMixerView(nullptr);
    EXPECT_EQ(source->getMixerView(), nullptr);
    // It stores its state for the control strip's presets.
    Veltraxon::IPresetStorage* storage = nullptr;
    ASSERT_EQ(device->queryInterface(Veltraxon::IPresetStorage::iid, reinterpret_cast<void**>(&storage)),
              Veltraxon::kResultOk);
    EXPECT_EQ(storage, static_cast<Veltraxon::IPresetStorage*>(device));
    storage->release();
    device->releaseRef();
    source->releaseRef();
}

TEST(TmDevice, MixerCommandsWithoutATrackMixerWindowAreHandledAndChangeNothing)
{
    auto* device = new PTrackMixerDevice;
    for (const char8* name : {"Windows: Next Mixer", "Windows: Close All", "Show Extended Section"})
    {
        SCOPED_TRACE(name);
        auto* action = new GAction("Mixer", name);
        FMessage message("Interpret");
        message.setObject("Action", action, 1);
        EXPECT_TRUE(device->notify(message));
        EXPECT_TRUE(action->getCategory() == "Mixer");
    }
    // Linking is the mixer's own command.
    auto* link = new GAction("Mixer", PMixerDevice::kLinkChannels);
    // CanInterpret asks whether the command is known and does not run it, so no channel group may
    // come into being.
    FMessage asking("CanInterpret");
    asking.setObject("Action", link, 1);
    EXPECT_TRUE(device->notify(asking));
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    device->releaseRef();
}

// The binary state as the device writes it, and damaged forms of it.
class TmStateTest : public TmListTest
{
protected:
    TmStateTest()
    {
        add(audio, "a1", 1);
        device->rebuildChannelList();
        device->getPresetList()->addPreset(new FPresetList, u"Loud", true);
    }
    FMemoryStream* saved()
    {
        auto* stream = new FMemoryStream;
        FNewArchive archive(stream, true);
        EXPECT_TRUE(device->save(archive));
        return stream;
    }
};

TEST_F(TmStateTest, SaveWritesNoFurtherSetsAndLoadReadsItBack)
{
    FMemoryStream* stream = saved();
    // Version 2, the end tag (nothing resolved to save), then -1.
    stream->rewind();
    int32 words[3] = {};
    ASSERT_TRUE(stream->readInt32Array(words, 3));
    EXPECT_EQ(words[0], PTrackMixerAttributesSet::kVersion);
    EXPECT_EQ(words[1], PTrackMixerAttributesSet::kEndTag);
    EXPECT_EQ(words[2], -1);

    // Cleared before the load, so the count of 1 can come from the stream alone.
    device->getPresetList()->clear();
    stream->rewind();
    FNewArchive archive(stream, false);
    EXPECT_TRUE(device->load(archive));
    EXPECT_EQ(device->getPresetList()->count(), 1);
    stream->releaseRef();
}

TEST_F(TmStateTest, DamagedStatesStopAtTheFirstErrorAndAFailedSetLeavesNoPresets)
{
    struct Case
    {
        const char* name;
        // The first row has a complete, empty set and fails at the count of further sets; the
        // second ends after the version, the third before it.
        std::vector<int32> words;
        bool loads;
    } cases[] = {
        // A huge count over a stream that ends: read once, then stop.
        {"a count far beyond the stream", {2, PTrackMixerAttributesSet::kEndTag, 0x7FFFFFFF}, false},
        {"an attribute set cut short", {2}, false},
        {"no set at all", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMemoryStream stream;
        for (int32 word : c.words)
            stream.writeInt32(word);
        stream.rewind();
        device->getPresetList()->addPreset(new FPresetList, u"Kept", true);
        FNewArchive archive(&stream, false);
        EXPECT_EQ(device->load(archive), c.loads);
        EXPECT_EQ(device->getPresetList()->count(), 0);
    }
}

TEST_F(TmStateTest, APresetStoresTheDeviceStateAndRecallsIt)
{
    CmObject* preset = device->createPresetObject(nullptr);
    ASSERT_NE(preset, nullptr);
    ASSERT_TRUE(preset->isA("FMemoryStream"));
    device->getPresetList()->clear();
    EXPECT_TRUE(device->applyPresetObject(nullptr, preset));
    EXPECT_EQ(device->getPresetList()->count(), 1);
    FPresetList notAStream;
    EXPECT_FALSE(device->restoreState(device, &notAStream));
    EXPECT_EQ(device->saveState(nullptr), nullptr);
    preset->releaseRef();

    // The preset list under "Presets" in the attribute form.
    FAttributes attributes;
    EXPECT_TRUE(device->storeAttributes(attributes));
    device->getPresetList()->clear();
    EXPECT_TRUE(device->restoreAttributes(attributes));
    EXPECT_EQ(device->getPresetList()->count(), 1);
    FAttributes empty;
    // Attributes without a Presets entry still restore with true, and the list ends up empty
    // rather than unchanged.
    EXPECT_TRUE(device->restoreAttributes(empty));
    EXPECT_EQ(device->getPresetList()->count(), 0);
}

// Counts the change notices of what it depends on.
class TmNoticeCounter : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == 1) ++changes;
    }
    int32 changes = 0;
};

// The windows' settings travel with the studio's project state in both forms;
// once the loaded project's devices are there the windows hear the set
// changed; and a binary state of the node's part alone, as written before
// the set was in it, still reads.
TEST(TmProjectState, KeepsTheWindowsSettingsInBothFormsAndReadsAnOlderState)
{
    PTrackMixerDevice* previous = PTrackMixerDevice::setInstance(nullptr);
    auto* studio = new PStudio;
    PTrackMixerDevice::createInstance();
    PTrackMixerDevice* device = PTrackMixerDevice::getInstance();
    ASSERT_NE(device, nullptr);
    // Joining the studio may have activated the device already; the attribute set exists just
    // while it is active.
    if (!device->getAttributesSet()) ASSERT_TRUE(device->activatePorts());
    PTrackMixerAttributesSet* set = device->getAttributesSet();
    ASSERT_NE(set, nullptr);
    constexpr uint32 kViewType = 0x78746E64;
    auto* counter = new TmNoticeCounter;
    set->addDependent(counter);
    // Answers -1 without an entry, so a missing entry differs from a stored 0.
    const auto viewType = [&]
    {
        PTrackMixerAttributesSet::AttributeList* entry = set->getAttributes(device, false);
        return entry ? entry->getIntOrZero(kViewType) : -1;
    };

    set->getAttributes(device, true)->setInt(kViewType, 3);
    FMemoryStream binary;
    {
        FNewArchive archive(&binary, true);
        ASSERT_TRUE(device->writeBinary(archive));
    }
    // Overwrites the saved 3, so the 3 found later must come from the stream. It is not looked up
    // before projectLoaded, since the set just read is deferred and would answer no entry.
    set->getAttributes(device, true)->setInt(kViewType, 0);
    binary.rewind();
    {
        FNewArchive archive(&binary, false);
        ASSERT_TRUE(device->readBinary(archive));
    }
    EXPECT_TRUE(set->isDeferred());
    // Reset here so that just the notices of projectLoaded are counted.
    counter->changes = 0;
    device->projectLoaded();
    EXPECT_EQ(counter->changes, 1) << "the windows read their settings again";
    EXPECT_EQ(viewType(), 3);

    FAttributes attributes;
    ASSERT_TRUE(device->storeAttributes(attributes));
    EXPECT_NE(attributes.getSubAttributes(PTrackMixerDevice::kChannelDataKey), nullptr);
    set->getAttributes(device, true)->setInt(kViewType, 1);
    ASSERT_TRUE(device->restoreAttributes(attributes));
    device->projectLoaded();
    EXPECT_EQ(viewType(), 3);

    // The node's part alone: read as before, the set left as it is.
    FMemoryStream older;
    {
        FNewArchive archive(&older, true);
        // The qualified call skips the device's own override and writes the node's part alone.
        // Reading it must succeed without the rest, and the set stays resolved with its 3.
        ASSERT_TRUE(device->PMixerDevice::writeBinary(archive));
    }
    older.rewind();
    {
        FNewArchive archive(&older, false);
        EXPECT_TRUE(device->readBinary(archive));
    }
    EXPECT_FALSE(set->isDeferred());
    EXPECT_EQ(viewType(), 3);

    set->removeDependent(counter);
    counter->releaseRef();
    studio->removeAllDevices();
    studio->releaseRef();
    PTrackMixerDevice::setInstance(previous);
}

// What a track mixer window does with its view type: it stores each change
// it hears into the device's entry, and reads the entry again whenever the
// set says its settings changed.
class TmViewTypeWindow : public CmObject
{
public:
    static constexpr uint32 kViewType = 0x78746E64;

    TmViewTypeWindow(PTrackMixerDevice* device, PTrackMixerAttributesSet* set) : device(device), set(set)
    {
        set->addDependent(this);
        viewType.addDependent(this);
    }
    ~TmViewTypeWindow() override
    {
        viewType.removeDependent(this);
        set->removeDependent(this);
    }
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* sender, int32 code) override
    {
        // While the set is deferred there is no entry even with creation asked for, so a change
        // heard then is not stored.
        PTrackMixerAttributesSet::AttributeList* entry = set->getAttributes(device, true);
        int64 stored = 0;
        // An attribute missing from the entry leaves the view type as it is. A notice that follows
        // from setting it here would store the same number again, so the two directions do not
        // work against each other.
        if (sender == set && code == 1 && entry && entry->getInt(kViewType, stored))
            viewType.setValue(static_cast<int32>(stored));
        else if (sender == &viewType && code == UValue::kChanged && entry)
            entry->setInt(kViewType, viewType.getValue());
    }
    using CmObject::update;
    int64 stored()
    {
        PTrackMixerAttributesSet::AttributeList* entry = set->getAttributes(device, false);
        return entry ? entry->getIntOrZero(kViewType) : -1;
    }

    UIntValue viewType{0, 3};

private:
    PTrackMixerDevice* device;
    PTrackMixerAttributesSet* set;
};

// A loaded set that resolves on the next idle pass tells the windows to read
// their settings again. A view type the user changed earlier in that pass is
// still queued then: the windows hear it first and keep it. Without such a
// change the loaded settings come back.
TEST(TmProjectState, AViewTypeChangedInThePassThatReadsALoadedSetIsKept)
{
    PTrackMixerDevice* previous = PTrackMixerDevice::setInstance(nullptr);
    auto* studio = new PStudio;
    PTrackMixerDevice::createInstance();
    PTrackMixerDevice* device = PTrackMixerDevice::getInstance();
    ASSERT_NE(device, nullptr);
    if (!device->getAttributesSet()) ASSERT_TRUE(device->activatePorts());
    PTrackMixerAttributesSet* set = device->getAttributesSet();
    ASSERT_NE(set, nullptr);
    auto* window = new TmViewTypeWindow(device, set);
    // The flush delivers the change to the window, which writes 1 into the entry. This 1 is what
    // the saved stream holds through both passes below.
    window->viewType.setValue(1);
    FDependencies::instance()->flushDeferred();
    ASSERT_EQ(window->stored(), 1);
    FMemoryStream saved;
    {
        FNewArchive archive(&saved, true);
        ASSERT_TRUE(device->save(archive));
    }
    // A value of -1 means no change by the user. With 3, the order counts: the view type's notice
    // is queued first, then the Idle message resolves the set and queues the set's notice behind
    // it. The flush thus stores 3 before the window reads the entry; the other way round the
    // loaded 1 would replace the 3.
    const auto loadAndPass = [&](int32 changedMeanwhile)
    {
        saved.rewind();
        {
            FNewArchive archive(&saved, false);
            ASSERT_TRUE(device->load(archive));
        }
        ASSERT_TRUE(set->isDeferred());
        if (changedMeanwhile >= 0) window->viewType.setValue(changedMeanwhile);
        // An idle pass: the idle clients first, then the queued notices.
        FMessage idle("Idle");
        device->notify(idle);
        FDependencies::instance()->flushDeferred();
        EXPECT_FALSE(set->isDeferred());
    };

    loadAndPass(3);
    EXPECT_EQ(window->viewType.getValue(), 3) << "the change of the same pass was lost";
    EXPECT_EQ(window->stored(), 3);

    // The entry holds 3 at this point, but the stream still has 1, and loading it again brings
    // that back.
    loadAndPass(-1);
    EXPECT_EQ(window->viewType.getValue(), 1) << "the loaded view type";
    EXPECT_EQ(window->stored(), 1);

    window->releaseRef();
    studio->removeAllDevices();
    studio->releaseRef();
    PTrackMixerDevice::setInstance(previous);
}

TEST_F(TmListTest, ActiveDeviceOwnsTheAttributeSetWithThePresetValue)
{
    auto* studio = new PStudio;
    auto* fresh = new PTrackMixerDevice;
    // The set exists from activatePorts to deactivatePorts; outside that span the device answers
    // null.
    EXPECT_EQ(fresh->getAttributesSet(), nullptr);
    ASSERT_TRUE(fresh->activatePorts());
    PTrackMixerAttributesSet* set = fresh->getAttributesSet();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->getPresetValue(), nullptr);
    EXPECT_EQ(set->getPresetValue()->getList(), fresh->getPresetList());

    // A loaded set waits for the project's devices, then resolves.
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(fresh->save(archive));
    }
    stream.rewind();
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(fresh->load(archive));
    }
    // The load defers the set: resolved too early, paths without a node yet would be dropped.
    // Three things end the wait in this test: projectLoaded, an Idle message and a recalled
    // preset.
    EXPECT_TRUE(set->isDeferred());
    fresh->projectLoaded();
    EXPECT_FALSE(set->isDeferred());
    // Loaded again, the next idle pass resolves; a recalled preset at once.
    stream.rewind();
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(fresh->load(archive));
    }
    FMessage idle("Idle");
    fresh->notify(idle);
    EXPECT_FALSE(set->isDeferred());
    CmObject* preset = fresh->createPresetObject(nullptr);
    ASSERT_TRUE(fresh->applyPresetObject(nullptr, preset));
    EXPECT_FALSE(set->isDeferred());
    preset->releaseRef();
    fresh->deactivatePorts();
    EXPECT_EQ(fresh->getAttributesSet(), nullptr);
    fresh->releaseRef();
    studio->removeAllDevices();
    studio->releaseRef();
}

} // namespace

namespace
{

TEST_F(TmListTest, CopyInitAndMeterSwitchesGoToTheSelectedChannelsMixerOrToEverySource)
{
    add(audio, "a1", 1);
    PMixerChannel* midiChannel = add(midi, "m0", 0);
    device->rebuildChannelList();
    // m0 stands at index 0 of the merged list, and the device finds the mixer for copy, paste and
    // init through this selection. The meter hold switch does not depend on it and goes to both
    // sources.
    device->selectChannel(midiChannel, true, PMixerDevice::kModeExclusive);
    ASSERT_EQ(device->getSelectionValue()->getValue(), 0);

    device->getParameterByTag(PMixerDevice::kCopyTag)->setValue(1);
    EXPECT_EQ(midi->getParameterByTag(PMixerDevice::kCopyTag)->getValue(), 1);
    EXPECT_EQ(audio->getParameterByTag(PMixerDevice::kCopyTag)->getValue(), 0);
    device->getParameterByTag(PMixerDevice::kInitTag)->setValue(1);
    EXPECT_EQ(midi->getParameterByTag(PMixerDevice::kInitTag)->getValue(), 1);
    device->getParameterByTag(PMixerDevice::kPasteTag)->setValue(1);
    EXPECT_EQ(midi->getParameterByTag(PMixerDevice::kPasteTag)->getValue(), 1);

    device->getParameterByTag(PMixerDevice::kMeterHoldTag)->setValue(1);
    EXPECT_EQ(audio->getParameterByTag(PMixerDevice::kMeterHoldTag)->getValue(), 1);
    EXPECT_EQ(midi->getParameterByTag(PMixerDevice::kMeterHoldTag)->getValue(), 1);
    // A source's own switch stays the source's.
    audio->getParameterByTag(PMixerDevice::kMeterFastTag)->setValue(1);
    EXPECT_EQ(midi->getParameterByTag(PMixerDevice::kMeterFastTag)->getValue(), 0);
}

} // namespace

namespace
{

// The project window's mixer page: a strip per channel in list order, side by
// side: the skin's "MixerStrip" built for the channel, else the channel's name.
TEST_F(TmListTest, TheFirstWindowViewHasAStripPerChannelInListOrder)
{
    add(audio, "a2", 2);
    add(midi, "m1", 1);
    device->rebuildChannelList();
    UIWizard* wizard = UIWizard::instance();
    // setDescription replaces the wizard's skin, so the former one is kept alive by a reference
    // until it is put back.
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    // Parses the skin in a wizard of its own, which lasts until the end of the test; the shared
    // wizard is handed the description alone.
    UIWizard withStrip;
    withStrip.parseText("<skin><templates><template name='MixerStrip' size='0,0,50,80'/></templates></skin>");
    struct Case
    {
        const char* what;
        UIDescription* skin;
        const char* stripClass;
    };
    auto* plain = new UIDescription;
    const Case cases[] = {{"no template: the names", plain, "UTextDisplay"},
                          {"the skin's strip", withStrip.getDescription(), "UBaseView"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        wizard->setDescription(c.skin);
        UView* view = device->createFirstWindowView(Veltraxon::Rect(10, 20, 400, 120));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getFrameRect(), Veltraxon::Rect(10, 20, 400, 120));
        ASSERT_EQ(view->countSubViews(), 2);
        // Runs along the strips: each starts where the one before ended and has a width above 0,
        // so they neither overlap nor leave gaps.
        int32 left = 0;
        for (int32 i = 0; i < 2; ++i)
        {
            UView* strip = view->getSubView(i);
            EXPECT_EQ(strip->getFrameRect().left, left);
            EXPECT_GT(strip->getFrameRect().right, left);
            left = strip->getFrameRect().right;
            EXPECT_TRUE(strip->isA(c.stripClass)) << i;
        }
        view->release();
    }
    // plain stays installed when there was no skin before, so that the description of withStrip
    // does not remain in use after the test.
    wizard->setDescription(before ? before : plain);
    if (before) before->release();
    plain->release();

    auto* empty = new PTrackMixerDevice;
    UView* none = empty->createFirstWindowView(Veltraxon::Rect(0, 0, 10, 10));
    EXPECT_EQ(none->countSubViews(), 0);
    none->release();
    empty->releaseRef();
}

// The page follows the list on the device's own deferred notice, also while
// no window shows it: a channel that comes after the page was made gets its
// strip, one that goes loses it even when the source's notice finds the list
// already without it, and a page outliving its device keeps its strips.
TEST_F(TmListTest, TheFirstWindowViewFollowsTheListAsChannelsComeAndGo)
{
    FDependencies* notices = FDependencies::instance();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* plain = new UIDescription;
    wizard->setDescription(plain);

    PMixerChannel* first = add(audio, "a1", 1);
    device->rebuildChannelList();
    // Clears the device's notices from the first rebuild, so that a refill seen later comes from
    // the channels added afterwards.
    notices->flushDeferred(device);
    UView* page = device->createFirstWindowView(Veltraxon::Rect(0, 0, 400, 120));
    ASSERT_EQ(page->countSubViews(), 1);

    add(midi, "m2", 2);
    // A change takes two steps: the source's notice makes the device rebuild its list and queue a
    // notice of its own, and the device's notice refills the page. Each is flushed by name to
    // check the steps apart.
    notices->flushDeferred(midi);
    EXPECT_EQ(page->countSubViews(), 1) << "refilled inside the source's notice, before the device's own";
    notices->flushDeferred(device);
    ASSERT_EQ(page->countSubViews(), 2);
    EXPECT_GT(page->getSubView(1)->getFrameRect().left, page->getSubView(0)->getFrameRect().left);

    // The channel goes before the source's deferred notice is told.
    ASSERT_TRUE(audio->removeChannel(first));
    first->releaseRef();
    notices->flushDeferred(audio);
    notices->flushDeferred(device);
    EXPECT_EQ(page->countSubViews(), 1);
    EXPECT_EQ(names(), "m2 ");

    auto* gone = new PTrackMixerDevice;
    gone->addSource(midi);
    gone->rebuildChannelList();
    UView* orphan = gone->createFirstWindowView(Veltraxon::Rect(0, 0, 400, 120));
    // The page is released after its device here, so it must not reach back to it when it goes.
    gone->releaseRef();
    EXPECT_EQ(orphan->countSubViews(), 1);
    orphan->release();

    page->release();
    wizard->setDescription(before ? before : plain);
    if (before) before->release();
    plain->release();
}

} // namespace
