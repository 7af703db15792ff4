/*
 * Checks how the track mixer device gathers the channels of several mixers into one ordered list
 * and works switches over all of them. Sources come in through addSource, by hand or when the
 * ports are activated; rebuildChannelList or a source's change notice then merges their channels
 * by position, and getChannel and indexOfChannel read the result. The first fixture looks at that
 * list as channels and sources come and go. The start-up test covers the single device in the
 * studio and its stored command mode. The last fixture sets the device's values and looks at the
 * effect on the channels and sources, with a presenter that answers alerts without a user.
 */
#include "audio/standins/ptrackmixerdevice.h"

#include "audio/mixer/qebmixerdevice.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/studio/pstudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A device of the MIDI mixer's class, as the studio finds it by class.
class TmListMidiMixer : public PMixerDevice
{
public:
    TmListMidiMixer() : PMixerDevice("MIDI Mixer") {}
    // Answers to the MIDI mixer's class name on top of its real classes, which is enough for a
    // search by class to find it.
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PMidiMixerDevice") == 0) || PMixerDevice::isA(name);
    }
};

// An audio and a MIDI mixer stand-in as the track mixer's two sources.
class TmListTest : public ::testing::Test
{
protected:
    TmListTest()
    {
        audio = new PMixerDevice("Audio");
        midi = new PMixerDevice("Midi");
        device = new PTrackMixerDevice;
        device->addSource(audio);
        device->addSource(midi);
    }
    // The track mixer goes first, while both of its sources still exist.
    ~TmListTest() override
    {
        device->releaseRef();
        audio->releaseRef();
        midi->releaseRef();
    }
    // The channel's first reference goes to the device, so the tests do not release what they add.
    // A channel taken out with removeChannel is the caller's to release again.
    PMixerChannel* add(PMixerDevice* to, const char8* name, int32 position)
    {
        auto* channel = new PMixerChannel(name, nullptr, nullptr, position);
        to->addChannel(channel);
        return channel;
    }
    // Puts a space after each name, the last one too, so the expected strings end in a space.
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
    add(midi, "m3", 3);
    add(audio, "a5", 5);
    add(audio, "a3", 3);
    add(midi, "m1", 1);
    add(audio, "a3b", 3);
    device->rebuildChannelList();
    // At position 3 the audio channels a3 and a3b come before m3, although m3 was added first:
    // audio is the first source, and the order within a source is kept.
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");
    EXPECT_EQ(device->indexOfChannel(device->getChannel(3)), 3);
    EXPECT_EQ(device->indexOfChannel(nullptr), -1);
    EXPECT_EQ(device->getChannel(5), nullptr);
    EXPECT_EQ(device->getChannel(-1), nullptr);

    // One inserted by hand goes before the first of a greater position.
    auto* extra = new PMixerChannel("x3", nullptr, nullptr, 3);
    device->insertChannel(extra);
    EXPECT_EQ(names(), "m1 a3 a3b m3 x3 a5 ");
    // The list holds no reference of its own. This release ends the channel, and the list drops it
    // without a rebuild.
    extra->releaseRef();
    EXPECT_EQ(names(), "m1 a3 a3b m3 a5 ");

    // A source's change notice rebuilds the list.
    add(midi, "m0", 0);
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
    // Overrides the exact check alone; isA still answers as for a PMixerChannel.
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
    // No rebuild follows, so the list has to drop the channel by itself when its source loses it.
    ASSERT_TRUE(audio->removeChannel(gone));
    gone->releaseRef();
    EXPECT_EQ(names(), "m1 a2 ");

    // Ends a mixer that is still registered as a source; the device has to forget it together with
    // its channels. The new mixer gives the fixture's destructor something valid to release, and
    // since it was never added, removeSource refuses it.
    audio->releaseRef();
    audio = new PMixerDevice("Later");
    EXPECT_EQ(device->countSources(), 1);
    EXPECT_EQ(names(), "m1 ");
    EXPECT_FALSE(device->removeSource(audio));
}

TEST_F(TmListTest, ASuspendedListStaysEmptyUntilResumed)
{
    add(audio, "a1", 1);
    device->suspendChannelList();
    // This notice would rebuild the list at other times. While suspended it changes nothing, and
    // resumeChannelList makes up for it without a further call.
    device->update(audio, 1);
    EXPECT_EQ(device->countChannels(), 0);
    device->resumeChannelList();
    EXPECT_EQ(names(), "a1 ");
    // A source already present is refused, as is null.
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
    // Sets a device left from elsewhere aside, so that createInstance has to make a new one. It is
    // put back at the end, as is the command mode.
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
        // Each case starts without a stored group, so the mode of the case before cannot leak into
        // it.
        pool->removeDefaults(PTrackMixerDevice::kDefaultsGroup, 0);
        if (c.stored) pool->getDefaults(PTrackMixerDevice::kDefaultsGroup)->setInt("CommandMode", c.mode);
        // Both cases start from 7. Without a stored mode the 7 stays and is written to the
        // defaults; with a stored 9 the 9 replaces it.
        PTrackMixerDevice::commandMode() = 7;
        // The studio has to exist before createInstance, which puts the new device into it.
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
        // Removing the devices also clears the global instance, without which the next case would
        // find the old device and make none.
        studio->removeAllDevices();
        studio->releaseRef();
        EXPECT_EQ(PTrackMixerDevice::getInstance(), nullptr);
    }
    pool->removeDefaults(PTrackMixerDevice::kDefaultsGroup, 0);
    PTrackMixerDevice::commandMode() = previousMode;
    PTrackMixerDevice::setInstance(previous);
}

TEST_F(TmListTest, ActivationTakesTheMixerDevicesAsSourcesAndDeactivationLetsThemGo)
{
    auto* studio = new PStudio;
    auto* midiMixer = new TmListMidiMixer;
    studio->addDevice(midiMixer, 0);
    add(midiMixer, "m1", 1);
    auto* fresh = new PTrackMixerDevice;
    ASSERT_TRUE(fresh->activatePorts());
    // The MIDI mixer is found in the studio by its class. The audio mixer counts as a second
    // source only if its global instance exists, which depends on what else has run.
    EXPECT_EQ(fresh->countSources(), QEBMixerDevice::getInstance() ? 2 : 1);
    EXPECT_GE(fresh->indexOfChannel(midiMixer->getChannel(0)), 0);
    fresh->deactivatePorts();
    EXPECT_EQ(fresh->countSources(), 0);
    EXPECT_EQ(fresh->countChannels(), 0);
    fresh->releaseRef();
    studio->removeAllDevices();
    studio->releaseRef();
}

} // namespace

namespace
{

// Counts the resets the track mixer asks of it.
class TmSwitchSource : public PMixerDevice
{
public:
    explicit TmSwitchSource(const char8* name) : PMixerDevice(name) {}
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
            // The sources are members of the fixture and not heap objects. This extra reference is
            // never given back, so balanced retains and releases by others cannot bring the count
            // to zero and delete them.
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
        // The presenter captures nothing and reaches its counter and its answer through static
        // functions. Those values outlive a test, hence the reset of asked() below.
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
        // The device is released here while its sources are still alive, since members are
        // destroyed after this body has run.
        device->releaseRef();
    }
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
    // 2 switches reading on for all: two mixers with two channels each make 4.
    read->setValue(2);
    EXPECT_EQ(reading(), 4);
    read->setValue(0);
    EXPECT_EQ(reading(), 0);

    // A channel switched on its own: the next "Idle" after 0x401 shows it.
    channels[3]->getReadEnableValue()->setValueAndUpdate(1);
    // The notice alone is not enough; the value is brought up to date when the "Idle" message
    // arrives.
    device->update(device, PTrackMixerDevice::kAutomationChanged);
    FMessage idle("Idle");
    device->notify(idle);
    EXPECT_EQ(read->getValue(), 1);
    // One channel of four gives the value 1. Showing that state must not act like setting it, so
    // the other three channels stay off.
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
        // Setting 0 must not ask, even with button 1 waiting as the answer. Setting 1 asks once:
        // button 1 resets all channels, 2 the selected ones and 3 none.
        reset->setValue(c.value);
        EXPECT_EQ(asked(), c.asks);
        EXPECT_EQ(static_cast<int32>(audio.resets.size()), c.resets);
        EXPECT_EQ(static_cast<int32>(midi.resets.size()), c.resets);
        if (c.resets > 0)
        {
            EXPECT_EQ(audio.resets[0], c.selectedOnly);
        }
        // The value falls back to 0 after a cancel as well as after a reset, so it acts as a
        // trigger and keeps no state.
        EXPECT_EQ(reset->getValue(), 0);
    }
}

} // namespace
