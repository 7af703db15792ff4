// The tuner controller on a small mixer of two audio channels, an instrument
// channel, two FX channels and two outputs: what switching on does to every
// channel, what switching off puts back (the user's own bypasses and mutes
// included), the display values bound to the plug-in in output 1's first
// slot, the refusals, and the one program-wide controller.

#include "app/tuner/ptunercontroller.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebctrleq.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalueproxy.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

// A plug-in device whose parameters are plain numbers under the plug-in
// tags (identifier + 4201), with a bypass of its own.
class TunerTestPlugin : public QebCtrlEffect
{
public:
    TunerTestPlugin() : QebCtrlEffect(kEffect, "Tuner Test")
    {
        getOnValue().setValue(1);
        for (UIntValue*& parameter : parameters)
            parameter = new UIntValue(-1000, 1000);
    }
    ~TunerTestPlugin() override
    {
        for (UIntValue* parameter : parameters)
            parameter->releaseRef();
    }
    UValue* getParameterByTag(int32 tag) override
    {
        const int32 id = tag - kFirstPluginTag;
        if (id >= 0 && id < kCount) return parameters[id];
        return QebCtrlEffect::getParameterByTag(tag);
    }
    UValue* findValueByPath(const char8* path) override
    {
        if (path && std::string(path) == "bypass") return &bypass;
        return QebCtrlEffect::findValueByPath(path);
    }

    static constexpr int32 kCount = 10;
    UIntValue* parameters[kCount] = {};
    UValue bypass;
};

class TunerControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With or without the program's root: a start-up test before may
        // have ended it.
        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        audio1 = mixer->createChannel(nullptr, PMixerChannel::kDisk);
        audio2 = mixer->createChannel(nullptr, PMixerChannel::kDisk);
        instrument = mixer->createChannel(nullptr, PMixerChannel::kInstrument);
        fx1 = mixer->createChannel(nullptr, PMixerChannel::kFxMixer);
        fx2 = mixer->createChannel(nullptr, PMixerChannel::kFxMixer);
        group = mixer->createChannel(nullptr, PMixerChannel::kSubmixer);
        mixer->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
        mixer->createOutputBus(u"Phones", ASpeakerArrangement::kStereo, false);
        output1 = mixer->channelOfKind(PMixerChannel::kOutput, 0);
        output2 = mixer->channelOfKind(PMixerChannel::kOutput, 1);
        ASSERT_NE(output1, nullptr);
        ASSERT_NE(output2, nullptr);
        // Output channels carry no EQ here; the others do.
        for (QEBChannel* channel : all())
        {
            ASSERT_NE(channel->getInserts(), nullptr);
            ASSERT_EQ(channel->getEQ() == nullptr, channel->getKind() == PMixerChannel::kOutput);
        }
        tuner = putPlugin(*output1, 0);
        afterTuner = putPlugin(*output1, 1);
        audioInsert = putPlugin(*audio1, 0);
        controller = new PTunerController;
    }

    void TearDown() override
    {
        if (controller) controller->releaseRef();
        PSoloManager::instance().deactivateAllSolo();
        FDependencies::instance()->flushDeferred(mixer);
        QEBMixerDevice::setInstance(nullptr);
        mixer->releaseRef();
        engine.reset();
    }

    std::vector<QEBChannel*> all() const
    {
        return {audio1, audio2, instrument, fx1, fx2, group, output1, output2};
    }

    static TunerTestPlugin* putPlugin(QEBChannel& channel, int32 slot)
    {
        auto* insert = static_cast<APluginSlot*>(channel.getInserts()->slotAt(slot));
        auto* plugin = new TunerTestPlugin;
        insert->setDevice(plugin, true);
        // The slot holds its own reference.
        plugin->releaseRef();
        return plugin;
    }

    static APluginSlot& slotOf(QEBChannel& channel, int32 index)
    {
        return *static_cast<APluginSlot*>(channel.getInserts()->slotAt(index));
    }

    // Everything the tuner may touch, by channel name and setting.
    std::map<std::string, int32> snapshot() const
    {
        std::map<std::string, int32> state;
        int32 n = 0;
        for (QEBChannel* channel : all())
        {
            const std::string name = std::to_string(n++);
            state[name + " inserts bypass"] = channel->getInserts()->getBypassValue().getValue();
            if (channel->getEQ()) state[name + " eq bypass"] = channel->getEQ()->getBypassValue().getValue();
            state[name + " mute"] = channel->getMuteValue().getValue();
            state[name + " solo"] = channel->getSoloValue().getValue();
            state[name + " selected"] = static_cast<PMixerChannel*>(channel)->isSelected() ? 1 : 0;
            for (int32 slot = 0; slot < 2; ++slot)
                if (slotOf(*channel, slot).getDevice())
                {
                    state[name + " slot" + std::to_string(slot) + " bypass"] =
                        slotOf(*channel, slot).isBypassed() ? 1 : 0;
                    state[name + " slot" + std::to_string(slot) + " on"] =
                        slotOf(*channel, slot).getOnValue().getValue();
                }
        }
        return state;
    }

    void switchByPanel(int32 number) { controller->findValue("enableTuner")->editValue(number); }
    void select(QEBChannel* channel) { mixer->selectChannel(channel, true, PMixerDevice::kModeExclusive); }

    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* mixer = nullptr;
    QEBChannel* audio1 = nullptr;
    QEBChannel* audio2 = nullptr;
    QEBChannel* instrument = nullptr;
    QEBChannel* fx1 = nullptr;
    QEBChannel* fx2 = nullptr;
    QEBChannel* group = nullptr;
    QEBChannel* output1 = nullptr;
    QEBChannel* output2 = nullptr;
    TunerTestPlugin* tuner = nullptr;
    TunerTestPlugin* afterTuner = nullptr;
    TunerTestPlugin* audioInsert = nullptr;
    PTunerController* controller = nullptr;
};

} // namespace

TEST_F(TunerControllerTest, SwitchingOnRoutesTheSelectedChannelAloneThroughSlotOneOfOutputOne)
{
    // Slot 1 of output 1 starts switched off and bypassed, as a user may
    // leave it.
    slotOf(*output1, 0).setBypass(true);
    tuner->getOnValue().setValue(0);
    select(audio2);
    switchByPanel(1);

    EXPECT_TRUE(controller->isTunerOn());
    EXPECT_EQ(controller->findValue("enableTuner")->getValue(), 1);
    EXPECT_EQ(audio2->getSoloValue().getValue(), 1);
    EXPECT_EQ(audio1->getSoloValue().getValue(), 0);
    EXPECT_TRUE(audio2->isSelected());
    for (QEBChannel* channel : {audio1, audio2, instrument})
    {
        EXPECT_EQ(channel->getInserts()->getBypassValue().getValue(), 1);
        EXPECT_EQ(channel->getEQ()->getBypassValue().getValue(), 1);
    }
    // The folder's bypass reached the plug-in of the audio channel.
    EXPECT_TRUE(slotOf(*audio1, 0).isBypassed());
    for (QEBChannel* channel : {fx1, fx2})
        EXPECT_EQ(channel->getMuteValue().getValue(), 1);
    // Neither groups nor other outputs are the tuner's (the solo mutes them).
    for (QEBChannel* channel : {group, output2})
        EXPECT_EQ(channel->getInserts()->getBypassValue().getValue(), 0);
    EXPECT_EQ(group->getEQ()->getBypassValue().getValue(), 0);
    // Output 1: every insert out but slot 1, which is on and not bypassed.
    EXPECT_EQ(output1->getInserts()->getBypassValue().getValue(), 1);
    EXPECT_FALSE(slotOf(*output1, 0).isBypassed());
    EXPECT_EQ(tuner->bypass.getValue(), 0);
    EXPECT_EQ(slotOf(*output1, 0).getOnValue().getValue(), 1);
    EXPECT_TRUE(slotOf(*output1, 1).isBypassed());
}

TEST_F(TunerControllerTest, TheDisplayValuesFollowTheParametersOfTheTunerPlugin)
{
    struct Case
    {
        const char8* name;
        int32 parameter;
    };
    const Case cases[] = {{"note", 2}, {"octave", 4}, {"cent", 3}, {"intune", 8}, {"locked", 7}};
    for (const Case& test : cases)
    {
        auto* proxy = dynamic_cast<UValueProxy*>(controller->findValue(test.name));
        ASSERT_NE(proxy, nullptr) << test.name;
        EXPECT_EQ(proxy->getTarget(), nullptr) << test.name << ": unbound before the first switching";
    }
    select(audio1);
    // Slot 1 is on here, so the section bypass takes it out first: it must
    // come back in after.
    controller->setTunerEnabled(true);
    EXPECT_FALSE(slotOf(*output1, 0).isBypassed());
    EXPECT_TRUE(slotOf(*output1, 1).isBypassed());
    for (const Case& test : cases)
    {
        auto* proxy = static_cast<UValueProxy*>(controller->findValue(test.name));
        EXPECT_EQ(proxy->getTarget(), tuner->parameters[test.parameter]) << test.name;
        tuner->parameters[test.parameter]->setValue(test.parameter * 10 + 1);
        EXPECT_EQ(proxy->getValue(), test.parameter * 10 + 1) << test.name;
    }
    // A plug-in that replaces the tuner is bound at the next switching.
    slotOf(*output1, 0).setDevice(nullptr, true);
    TunerTestPlugin* replacement = putPlugin(*output1, 0);
    controller->setTunerEnabled(false);
    for (const Case& test : cases)
        EXPECT_EQ(static_cast<UValueProxy*>(controller->findValue(test.name))->getTarget(),
                  replacement->parameters[test.parameter])
            << test.name;
}

TEST_F(TunerControllerTest, SwitchingOffPutsBackWhatWasThereIncludingTheUsersOwnSettings)
{
    // The user's own state: a bypassed insert section, a bypassed EQ, a
    // muted FX channel, a bypassed plug-in after the tuner, a solo.
    audio2->getInserts()->getBypassValue().editValue(1);
    instrument->getEQ()->getBypassValue().editValue(1);
    fx2->setMute(true);
    slotOf(*output1, 1).setBypass(true);
    slotOf(*output1, 0).setBypass(true);
    PSoloManager::instance().setSolo(instrument, true, PSoloManager::kNormalMode);
    PSoloManager::instance().deactivateAllSolo();
    const std::map<std::string, int32> before = snapshot();

    select(audio1);
    const std::map<std::string, int32> selected = snapshot();
    switchByPanel(1);
    ASSERT_TRUE(controller->isTunerOn());
    ASSERT_NE(snapshot(), selected);
    // Switching on again while on (the lower zone showing the tuner anew)
    // still remembers the user's settings, not the tuner's.
    controller->setTunerEnabled(true);
    switchByPanel(0);

    EXPECT_FALSE(controller->isTunerOn());
    EXPECT_EQ(controller->countRemembered(), 0);
    EXPECT_FALSE(PSoloManager::instance().isSoloActive());
    const std::map<std::string, int32> after = snapshot();
    for (const auto& [key, number] : selected)
        EXPECT_EQ(after.at(key), number) << key;
    EXPECT_EQ(before.at("4 mute"), 1) << "the user's FX mute";
}

TEST_F(TunerControllerTest, WithoutAUsableSelectionTheSwitchGoesBackAndNothingChanges)
{
    // A device of the mixer that is no mixer channel of this engine.
    auto* plain = new PMixerChannel("Plain", u"Plain", nullptr, 5);
    mixer->insertChannelInOrder(plain);
    struct Case
    {
        const char* what;
        PDeviceNode* selected;
    };
    const Case cases[] = {{"nothing selected", nullptr}, {"a plain mixer channel", plain}};
    for (const Case& test : cases)
    {
        for (QEBChannel* channel : all())
            mixer->selectChannel(channel, false, PMixerDevice::kModeToggle);
        if (test.selected)
            mixer->PMixerDevice::selectChannel(test.selected, true, PMixerDevice::kModeExclusive);
        ASSERT_EQ(mixer->getSelectedChannel(0), test.selected) << test.what;
        const std::map<std::string, int32> before = snapshot();
        switchByPanel(1);
        EXPECT_FALSE(controller->isTunerOn()) << test.what;
        EXPECT_EQ(controller->findValue("enableTuner")->getValue(), 0) << test.what;
        EXPECT_EQ(snapshot(), before) << test.what;
        EXPECT_EQ(controller->countRemembered(), 0) << test.what;
        // Switching off now has nothing to put back and leaves solos alone.
        PSoloManager::instance().setSolo(fx1, true, PSoloManager::kNormalMode);
        switchByPanel(0);
        EXPECT_EQ(fx1->getSoloValue().getValue(), 1) << test.what;
        PSoloManager::instance().deactivateAllSolo();
    }
    mixer->removeChannel(plain);
    plain->releaseRef();
}

TEST_F(TunerControllerTest, WithoutOutputOneOrWithoutAMixerTheDisplayValuesStayUnbound)
{
    auto unbound = [this]
    {
        for (const PTunerController::Binding& binding : PTunerController::kBindings)
            if (static_cast<UValueProxy*>(controller->findValue(binding.name))->getTarget()) return false;
        return true;
    };
    // A mixer without outputs: the others are still switched.
    QEBMixerDevice* bare = new QEBMixerDevice;
    QEBMixerDevice::setInstance(bare);
    QEBChannel* only = bare->createChannel(nullptr, PMixerChannel::kDisk);
    bare->selectChannel(only, true, PMixerDevice::kModeExclusive);
    controller->setTunerEnabled(true);
    EXPECT_TRUE(unbound());
    EXPECT_TRUE(controller->isTunerOn());
    EXPECT_EQ(only->getInserts()->getBypassValue().getValue(), 1);
    controller->setTunerEnabled(false);
    EXPECT_EQ(only->getInserts()->getBypassValue().getValue(), 0);
    FDependencies::instance()->flushDeferred(bare);
    bare->releaseRef();

    // No mixer at all: nothing happens, not even the switch going back.
    QEBMixerDevice::setInstance(nullptr);
    controller->findValue("enableTuner")->setValue(1);
    controller->setTunerEnabled(true);
    EXPECT_TRUE(unbound());
    EXPECT_FALSE(controller->isTunerOn());
    EXPECT_EQ(controller->findValue("enableTuner")->getValue(), 1);
    QEBMixerDevice::setInstance(mixer);
}

TEST_F(TunerControllerTest, TheOutputsSlotPathsReachTheInsertAndItsPlugin)
{
    struct Case
    {
        const char8* path;
        UValue* expected;
    };
    const Case cases[] = {
        {"inserts/slot1:param0", tuner->parameters[0]},
        {"inserts/slot1:param9", tuner->parameters[9]},
        {"inserts/slot2:param3", afterTuner->parameters[3]},
        {"inserts/slot1:bypass", &slotOf(*output1, 0).getBypassValue()},
        {"inserts/slot1:on", &slotOf(*output1, 0).getOnValue()},
        {"inserts/slot1:param", nullptr},
        {"inserts/slot1:param2x", nullptr},
        {"inserts/slot1:param-1", nullptr},
        {"inserts/slot1:param99999999999", nullptr},
        {"inserts/slot3:param2", nullptr}, // an empty slot
    };
    for (const Case& test : cases)
        EXPECT_EQ(output1->findValueByPath(test.path), test.expected) << test.path;
    // The slot's bypass follows its plug-in's.
    output1->findValueByPath("inserts/slot1:bypass")->setValue(1);
    EXPECT_EQ(tuner->bypass.getValue(), 1);
}

TEST(TunerControllerInstance, OneControllerMadeOnRequestGoesWithItsLastUser)
{
    PTunerController::releaseInstance();
    ASSERT_EQ(PTunerController::existing(), nullptr);
    PTunerController* first = PTunerController::getInstance();
    EXPECT_EQ(PTunerController::getInstance(), first);
    EXPECT_STREQ(first->className(), "PTunerController");
    EXPECT_TRUE(first->isA("FController"));

    // A user's reference, then its release: only the program's was left.
    first->retain();
    first->retain();
    EXPECT_EQ(first->releaseRef(), 2);
    EXPECT_EQ(first->releaseRef(), 0);
    EXPECT_EQ(PTunerController::existing(), nullptr);

    // The terminator's release.
    PTunerController::getInstance();
    PTunerController::releaseInstance();
    EXPECT_EQ(PTunerController::existing(), nullptr);
    PTunerController::releaseInstance();
}

TEST(TunerControllerInstance, TheMixerDeviceIsItsOnlySubController)
{
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    auto* controller = new PTunerController;
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    EXPECT_EQ(controller->findSubController("mixerdevice"), static_cast<IController*>(mixer));
    for (const char8* name : {"mixer", "", "outputChannel1"})
        EXPECT_EQ(controller->findSubController(name), nullptr) << name;
    EXPECT_EQ(controller->findSubController(nullptr), nullptr);
    QEBMixerDevice::setInstance(nullptr);
    EXPECT_EQ(controller->findSubController("mixerdevice"), nullptr);
    QEBMixerDevice::setInstance(before);
    mixer->releaseRef();
    controller->releaseRef();
}
