// The default effects a project's mixer gets when the project becomes the
// active one: copies of the test plug-ins stand in under the identifiers
// the activation is configured with.
#include "app/project/pprojectactivation.h"

#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/panner/qebpannertypes.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fnfilesystem.h"
#include "base/object/finitializer.h"
#include "base/values/ulearnobserver.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace
{

using Veltraxon::FUID;

// The values whose edits were signalled.
class TouchedValues : public ULearnObserver
{
public:
    // Edits are appended in the order they arrive, so a value signalled twice is listed twice. The
    // pointers are kept for comparison and are not followed here.
    void valueTouched(UValue* value) override { touched.push_back(value); }
    bool saw(const UValue* value) const
    {
        for (const UValue* each : touched)
            if (each == value) return true;
        return false;
    }
    std::vector<const UValue*> touched;
};

// Gives a test an engine state, a mixer with a stereo "Master" bus and three process-wide hooks:
// the mixer instance, the alert presenter and the learn observer. TearDown puts the two hooks that
// had a holder back and clears the mixer instance, so tests that follow do not reach into this
// fixture.
class DefaultEffectsTest : public ::testing::Test
{
protected:
    // The built-in panners.
    static void SetUpTestSuite() { FInitializer::runAll(); }
    void SetUp() override
    {
        // The plug-in folders are walked through it.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // The engine state is there before the mixer is made, and TearDown drops it after the
        // mixer's reference has gone.
        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        ASSERT_NE(mixer->createOutputBus(u"Master", ASpeakerArrangement::kStereo, false), nullptr);
        // The list of shown alerts is shared by the tests. Without clearing it, an alert from an
        // earlier test would fail the checks that expect none.
        ArrangementTesting::shownAlerts().clear();
        previousPresenter = UAlert::setPresenter(&ArrangementTesting::answerAlert);
        // The old observer has to be read before the next line replaces it, or TearDown would have
        // nothing to put back.
        previousObserver = UValue::getLearnObserver();
        UValue::setLearnObserver(&values);
    }
    void TearDown() override
    {
        // The observer is a member of this fixture and dies with it, so the registration has to
        // end here, while the member still exists.
        UValue::setLearnObserver(previousObserver);
        UAlert::setPresenter(previousPresenter);
        // defaultEffects() hands out a reference to a list that outlives the test. The tests
        // assign to it, so the program's own list is put back.
        PProjectActivation::defaultEffects() = PProjectActivation::programDefaultEffects();
        // The instance is cleared before the reference goes, so nobody can still find the mixer
        // through it while it is being released.
        QEBMixerDevice::setInstance(nullptr);
        mixer->releaseRef();
        engine.reset();
        if (files) files->releaseRef();
    }

    // SetUp creates one output bus, which is therefore output number 0.
    QEBChannel* master() const { return mixer->channelOfKind(PMixerChannel::kOutput, 0); }
    QEBChannel* effectChannel(int32 index) const
    {
        return mixer->channelOfKind(PMixerChannel::kFxMixer, index);
    }
    // Null for a missing channel as well as for a channel without inserts. The cast presumes that
    // the slots of an insert list are plug-in slots.
    static APluginSlot* insert(QEBChannel* channel, int32 index)
    {
        return channel && channel->getInserts()
                   ? static_cast<APluginSlot*>(channel->getInserts()->slotAt(index))
                   : nullptr;
    }
    // Null stands for two things here, no such slot or a slot with nothing loaded, so a test that
    // must tell them apart has to ask insert() itself.
    static QebCtrlEffect* effectIn(QEBChannel* channel, int32 index)
    {
        APluginSlot* slot = insert(channel, index);
        return slot ? slot->getPluginDevice() : nullptr;
    }
    // An empty slot gives a default identifier, so a comparison with an installed plug-in's
    // identifier fails as a plain mismatch instead of following a null pointer.
    static FUID classIn(QEBChannel* channel, int32 index)
    {
        FUID held;
        if (QebCtrlEffect* effect = effectIn(channel, index)) effect->getClassId(held);
        return held;
    }
    // Both views of the state have to agree: the effect's own switch and its node flags. The
    // masked flags are compared with the whole of kReadWriteDisabled, so having just some of its
    // bits set does not count as off.
    static bool automationOff(QebCtrlEffect& effect)
    {
        return !effect.isAutomationEnabled() && (effect.getNodeFlags() & QebCtrlEffect::kReadWriteDisabled) ==
                                                    QebCtrlEffect::kReadWriteDisabled;
    }

    // Stays null when a file system was already there. TearDown goes by that and releases only an
    // instance this fixture made.
    FNFileSystem* files = nullptr;
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* mixer = nullptr;
    TouchedValues values;
    ULearnObserver* previousObserver = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

// A program that ran earlier in the process closed the defaults pool, in
// which the plug-in scan keeps its records: the body runs in a fresh one.
void inFreshProcess(const std::function<void()>& body)
{
    // In this style the child runs the test program anew and goes through the fixture's SetUp
    // again, so it does not inherit the state the parent has built up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent learns no more than the exit code, 0 for a body without failures. A failed ASSERT
    // returns from the body alone; the statements after it still run, print what was recorded and
    // turn it into exit code 1. The child ends in std::exit, so TearDown does not run there.
    EXPECT_EXIT(
        {
            body();
            // The child ends before the printer reports: its failures go out here.
            const testing::TestResult* result =
                testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result->total_part_count(); ++i)
                if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
                    std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?",
                                 part.line_number(), part.message());
            std::fflush(stdout);
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(DefaultEffectsTest, NewEffectChannelsAndTheMasterGetTheirDefaultEffects)
{
    inFreshProcess(
        [&]
        {
            // Four copies of one plug-in and one of another. The check by position below can only
            // tell the first two effect channels apart if first and second have different
            // identifiers.
            plugintesting::InstalledPlugin first("QvGain");
            plugintesting::InstalledPlugin second("QvGain");
            plugintesting::InstalledPlugin expected("QvManyParameters");
            plugintesting::InstalledPlugin tail("QvGain");
            plugintesting::InstalledPlugin users("QvGain");
            // A copy the scan did not pick up could not be loaded later, so this stops the test
            // before the failure looks like one of the activation.
            for (const auto* each : {&first, &second, &expected, &tail, &users})
                ASSERT_EQ(each->scanned, 1) << each->name;
            // Entries 0 and 1 go to the two effect channels, entry 2 is what the master's first
            // insert is compared with, and the last two are for the master's later inserts.
            PProjectActivation::defaultEffects() = {first.component(), second.component(),
                                                    expected.component(), tail.component(), tail.component()};

            // The master as the project left it: the expected first insert with
            // "param3" greyed out, and a plug-in of the user's own in slot 4.
            ASSERT_NE(insert(master(), 0)->loadPlugin(expected.component(), true, false, true), nullptr);
            UValue* param3 = effectIn(master(), 0)->findValueByPath(PProjectActivation::kMasterEnabledValue);
            ASSERT_NE(param3, nullptr);
            param3->setEnabled(false);
            // Automation is on before the activation. Only with that known does the later check
            // show that the activation switched it off.
            ASSERT_TRUE(effectIn(master(), 0)->isAutomationEnabled());
            ASSERT_NE(insert(master(), PProjectActivation::kMasterFifthInsert)
                          ->loadPlugin(users.component(), true, false, true),
                      nullptr);
            // The object itself is remembered, so the check after the activation would also notice
            // the same plug-in being loaded afresh.
            QebCtrlEffect* usersEffect = effectIn(master(), PProjectActivation::kMasterFifthInsert);

            PProjectActivation::setUpEffectChannels(*mixer, nullptr);

            ASSERT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);
            const FUID byPosition[] = {first.component(), second.component()};
            for (int32 i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(i);
                QEBChannel* channel = effectChannel(i);
                EXPECT_EQ(classIn(channel, 0), byPosition[i]);
                QebCtrlEffect* effect = effectIn(channel, 0);
                ASSERT_NE(effect, nullptr);
                EXPECT_TRUE(automationOff(*effect));
                EXPECT_FALSE(effectIn(channel, 1)) << "only insert slot 0";
                // Only the first effect hears its first parameter again.
                UValue* parameter = effect->getParameterByTag(QebCtrlEffect::kFirstPluginTag);
                ASSERT_NE(parameter, nullptr);
                // The signal reaches the fixture through the learn observer: expected for channel
                // 0, expected to be absent for channel 1.
                EXPECT_EQ(values.saw(parameter), i == 0);

                QebCtrlPanner* panner = channel->getPanner();
                ASSERT_NE(panner, nullptr);
                EXPECT_EQ(panner->getPannerType(), QebPannerTypes::kDefaultStereoMode)
                    << "stereo in, stereo out";
                // A channel may have no process channel, and then there is nothing to compare.
                if (QebProcessChannel* unit = channel->getProcessChannel())
                {
                    // Choosing a panner type is not enough. The process channel has to point at
                    // the operator of that very panner, or the sound would not pass through it.
                    EXPECT_EQ(unit->getPannerOperator(), panner->getOperator())
                        << "the channel runs its panner";
                }
            }

            // The pointer was taken before the activation. Using it here relies on the matching
            // first insert being kept in place rather than loaded again.
            EXPECT_TRUE(param3->isEnabled());
            EXPECT_TRUE(automationOff(*effectIn(master(), 0)));
            EXPECT_EQ(classIn(master(), PProjectActivation::kMasterFourthInsert), tail.component());
            EXPECT_EQ(effectIn(master(), PProjectActivation::kMasterFifthInsert), usersEffect)
                << "the user's plug-in stays";
            EXPECT_TRUE(ArrangementTesting::shownAlerts().empty());

            // Once more, as the next project becomes active: what is there stays itself.
            QEBChannel* channels[] = {effectChannel(0), effectChannel(1)};
            // Addresses from the first run, compared after the second: an equal plug-in in a new
            // object would count as a failure.
            QebCtrlEffect* effects[] = {effectIn(channels[0], 0), effectIn(channels[1], 0),
                                        effectIn(master(), PProjectActivation::kMasterFourthInsert)};
            // The first run signalled effect 0's parameter. Without emptying the list, the last
            // check would see that old signal.
            values.touched.clear();
            PProjectActivation::setUpEffectChannels(*mixer, nullptr);
            EXPECT_EQ(effectChannel(0), channels[0]);
            EXPECT_EQ(effectChannel(1), channels[1]);
            EXPECT_EQ(effectIn(channels[0], 0), effects[0]);
            EXPECT_EQ(effectIn(channels[1], 0), effects[1]);
            EXPECT_EQ(effectIn(master(), PProjectActivation::kMasterFourthInsert), effects[2])
                << "not loaded again";
            EXPECT_FALSE(values.saw(effects[0]->getParameterByTag(QebCtrlEffect::kFirstPluginTag)));
        });
}

// What the activation does not put in: effects that are not installed, the
// slots of effect channels the project has, a master whose first insert is
// some other plug-in.
TEST_F(DefaultEffectsTest, WhatIsNotTheActivationsOwnIsLeftAsItIs)
{
    inFreshProcess(
        [&]
        {
            // Both copies come from the same plug-in, so the other one has a value at
            // kMasterEnabledValue too. Its identifier is then the sole reason for the activation
            // to leave that value greyed out.
            plugintesting::InstalledPlugin installed("QvManyParameters");
            plugintesting::InstalledPlugin other("QvManyParameters");
            ASSERT_EQ(installed.scanned + other.scanned, 2);
            struct Case
            {
                const char* name;
                bool installedDefaults; // else the program's own, which are not installed
                bool channelExists;     // the first effect channel is the project's
            };
            const Case cases[] = {
                {"the program's effects are not installed", false, false},
                {"an effect channel the project has keeps its empty slot", true, true},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The cases share one mixer, so the channels of the previous case go first.
                // Removing number 0 over and over works because the next channel moves up into its
                // place.
                while (mixer->countChannelsOfKind(PMixerChannel::kFxMixer) > 0)
                    mixer->removeMixerChannel(effectChannel(0));
                // Loading an empty identifier is how the test clears the master's inserts between
                // the cases.
                for (int32 slot = 0; slot < 5; ++slot)
                    insert(master(), slot)->loadPlugin(FUID(), false, false, true);
                PProjectActivation::defaultEffects() = PProjectActivation::programDefaultEffects();
                if (c.installedDefaults)
                    PProjectActivation::defaultEffects() = {installed.component(), installed.component(),
                                                            installed.component(), installed.component(),
                                                            installed.component()};
                if (c.channelExists)
                {
                    // This channel is there before the activation runs, with nothing in its slots.
                    // The activation then has one more to add.
                    ASSERT_NE(mixer->createChannel(nullptr, PMixerChannel::kFxMixer), nullptr);
                }
                // Some other plug-in first on the master.
                ASSERT_NE(insert(master(), 0)->loadPlugin(other.component(), true, false, true), nullptr);
                UValue* param3 =
                    effectIn(master(), 0)->findValueByPath(PProjectActivation::kMasterEnabledValue);
                ASSERT_NE(param3, nullptr);
                param3->setEnabled(false);
                ArrangementTesting::shownAlerts().clear();

                PProjectActivation::setUpEffectChannels(*mixer, nullptr);

                // Both cases end with two channels: two new ones in the first, one that was there
                // and one new in the second.
                ASSERT_EQ(mixer->countChannelsOfKind(PMixerChannel::kFxMixer), 2);
                EXPECT_EQ(effectIn(effectChannel(0), 0), nullptr);
                // Channel 1 is new in both cases. It stays empty in the first because the effects
                // it should get are not installed.
                EXPECT_EQ(effectIn(effectChannel(1), 0) != nullptr, c.installedDefaults)
                    << "a new channel is dressed";
                EXPECT_FALSE(param3->isEnabled());
                EXPECT_TRUE(effectIn(master(), 0)->isAutomationEnabled());
                for (int32 slot :
                     {PProjectActivation::kMasterFourthInsert, PProjectActivation::kMasterFifthInsert})
                {
                    // The later inserts are filled even though the first one holds some other
                    // plug-in; a mismatch there does not hold up the rest of the master.
                    EXPECT_EQ(effectIn(master(), slot) != nullptr, c.installedDefaults) << slot;
                }
                EXPECT_TRUE(ArrangementTesting::shownAlerts().empty()) << "without a word";
            }
        });
}
