/*
 * Exercises the setup dialog's controller with no window: a test fills the arrangement's setup,
 * builds the controller, edits values by name and compares the setup around apply(). Edits stay in
 * the controller's values until apply() is called, the "applychanges" value is edited or an
 * "apply" message is dispatched. A test that needs certain setup values or an audio device
 * arranges them before make(). The fixture shares process-wide state, the transport instance and
 * the stored defaults group, so it resets both on tear-down.
 */
#include "app/setupdialog/parrangesetupcontroller.h"

#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <cstdlib>
#include <functional>
#include <string>

using namespace ArrangementTesting;

namespace
{

// Works on a copy because the conversion changes the string in place. A null text8() becomes an
// empty string, since a std::string must not be built from a null pointer.
std::string setupText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isWide()) copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

class SetupControllerTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousTransport = TransportDevice::getInstance();
        // The device comes from the base fixture, so its SetUp has to run first. The earlier
        // instance is kept above and put back before the base TearDown.
        TransportDevice::setInstance(device);
        document = new PArrangement(nullptr);
        setup = document->getSetup();
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
    }
    void TearDown() override
    {
        // Null when a test built no controller or released it itself. The controller goes before
        // the document it was built on.
        if (controller) controller->releaseRef();
        document->releaseRef();
        if (audio) studio->removeDevice(static_cast<PDevice*>(audio));
        FDefaultPool::instance()->removeDefaults(PArrangeSetup::kDefaultsGroup);
        TransportDevice::setInstance(previousTransport);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // Call it before make() when the test needs the record file type or a filled rate menu. The
    // fixture remembers one device, the one TearDown removes, so a test adds at most one.
    TestAudioDevice* addAudioDevice()
    {
        audio = new TestAudioDevice;
        EXPECT_TRUE(studio->addDevice(audio, 0));
        return audio;
    }
    // Releases the controller of an earlier call, so a test can start over on the same setup.
    // Fetch values again afterwards instead of keeping pointers from the previous controller.
    PArrangeSetupController* make()
    {
        if (controller) controller->releaseRef();
        controller = new PArrangeSetupController(document);
        return controller;
    }
    // Returns null for a name the controller does not have. text() and edit() use the result
    // unchecked, so they need a name that exists.
    UValue* value(const char8* name) { return controller->findValue(name); }
    std::string text(const char8* name)
    {
        Veltraxon::String out;
        value(name)->toString(out);
        return setupText(out);
    }
    // The change the controller hears when the user edits a value.
    void edit(const char8* name, int32 number)
    {
        UValue* changed = value(name);
        changed->setValue(number);
        // Called by hand so that the controller has reacted by the time edit() returns; this is
        // what sets the modified mark and enables "applychanges".
        controller->update(changed, 1);
    }

    PArrangement* document = nullptr;
    PArrangeSetup* setup = nullptr;
    PArrangeSetupController* controller = nullptr;
    TestAudioDevice* audio = nullptr;
    TransportDevice* previousTransport = nullptr;
};

// The defaults pool closes when a program start-up test in this process
// ends: the checks of stored defaults run in a fresh process of their own.
void inFreshSetupControllerProcess(const std::function<void()>& body)
{
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, SetUp included. The parent does not run the body itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(SetupControllerTest, TheValuesCarryTheirTagsAndTheSetupsValues)
{
    addAudioDevice();
    setup->barOffset = 3;
    setup->frameType = TTimeDomain::kFrames25;
    setup->length = TTime(TTimeDomain::secondsDomain, 600.0);
    make();
    // The tags are pinned by number and have gaps: 1004, 1008 and 1013 are not among them.
    static constexpr struct
    {
        const char8* name;
        int32 tag;
    } kValues[] = {{"start", 1000},      {"length", 1001},         {"displayoffset", 1002},
                   {"baroffset", 1003},  {"timeformat", 1005},     {"framerate", 1006},
                   {"samplerate", 1007}, {"samplesize", 1009},     {"recordfiletype", 1010},
                   {"panlaw", 1011},     {"frametypefromvideo", 1012}, {"usermodified", 1014},
                   {"applychanges", 1015}};
    for (const auto& row : kValues)
    {
        ASSERT_NE(value(row.name), nullptr) << row.name;
        EXPECT_EQ(value(row.name)->getTag(), row.tag) << row.name;
    }
    // The sign is turned between setup and dialog: a stored offset of 3 is shown as -3, and an
    // edit to -3 stores 3.
    EXPECT_EQ(value("baroffset")->getValue(), -3);
    EXPECT_EQ(value("framerate")->getValue(), 1);
    EXPECT_EQ(text("framerate"), "25 fps");
    EXPECT_FALSE(value("applychanges")->isEnabled());
    EXPECT_EQ(value("usermodified")->getValue(), 0);
    auto* length = static_cast<TTimeValue*>(value("length"));
    // The length was given in the seconds domain. The value keeps the 600 seconds but carries the
    // setup's 25 fps domain.
    EXPECT_DOUBLE_EQ(length->getTime().seconds(), 600.0);
    EXPECT_EQ(length->getTime().domain.getType(), TTimeDomain::kFrames25);
}

TEST_F(SetupControllerTest, WithoutAnAudioDeviceThereIsNoRecordFileType)
{
    make();
    // The value is missing altogether without a device, while the sample rate value stays and
    // merely has an empty menu.
    EXPECT_EQ(value("recordfiletype"), nullptr);
    ASSERT_NE(value("samplerate"), nullptr);
    EXPECT_EQ(static_cast<UMenuValue*>(value("samplerate"))->getMenu()->getItemCount(), 0);
}

TEST_F(SetupControllerTest, TheRateMenuOffersWhatTheDeviceTakes)
{
    addAudioDevice()->supported = {44100.0};
    setup->sampleRate = 44100.0f;
    make();
    UMenu* rates = static_cast<UMenuValue*>(value("samplerate"))->getMenu();
    ASSERT_EQ(rates->getItemCount(), 1);
    EXPECT_EQ(setupText(rates->getItem(0)->getTitle()), "44.100 kHz");
    // Three decimals are kept, so 11025 Hz gives 11.025 and 44100 Hz gives 44.100 with its
    // trailing zeros.
    EXPECT_EQ(setupText(PArrangeSetupController::rateText(11025)), "11.025 kHz");
}

TEST_F(SetupControllerTest, ChoicesLeftAloneKeepTheSetupsOwnValues)
{
    // A 48 kHz project, 32-bit float recording, the compensated pan law:
    // the menus show what they can, and confirming changes none of it.
    addAudioDevice()->supported = {22050.0, 44100.0, 48000.0};
    setup->sampleRate = 48000.0f;
    setup->sampleSize = 32;
    setup->panLaw = PArrangeSetup::kPanLaw3dBEqualPower;
    make();
    // The menu shows 24 Bit for a stored 32. If apply() wrote back what is shown, an untouched
    // dialog would turn 32 into 24.
    EXPECT_EQ(text("samplesize"), "24 Bit");
    EXPECT_EQ(value("panlaw")->getValue(), 4);
    controller->apply();
    EXPECT_EQ(setup->sampleRate, 48000.0f);
    EXPECT_EQ(setup->sampleSize, 32);
    EXPECT_EQ(setup->panLaw, PArrangeSetup::kPanLaw3dBEqualPower);
    // Chosen by the user, they are written.
    make();
    edit("samplesize", 0);
    edit("panlaw", 1);
    // The rate value counts from 1 here: 1 picks 22050, the first of the three supported rates.
    // The sample size counts from 0, where 0 is 16 bit.
    value("samplerate")->setValue(1);
    controller->update(value("samplerate"), 1);
    controller->apply();
    EXPECT_EQ(setup->sampleSize, 16);
    EXPECT_EQ(setup->panLaw, PArrangeSetup::kPanLaw4p5dB);
    EXPECT_EQ(setup->sampleRate, 22050.0f);
}

TEST_F(SetupControllerTest, TimecodeStoresTheFrameTypeAsTimeType)
{
    inFreshSetupControllerProcess([&] {
        make();
        edit("framerate", 1);
        // The display format is set to 30 fps after the frame rate was set to 25. The setup must
        // still end with 25 fps in both fields, so the chosen frame rate decides.
        static_cast<TTimeFormatValue*>(value("timeformat"))->setType(TTimeDomain::kFrames30);
        edit("baroffset", -3);
        controller->apply();
        EXPECT_EQ(setup->frameType, TTimeDomain::kFrames25);
        EXPECT_EQ(setup->timeType, TTimeDomain::kFrames25);
        EXPECT_EQ(setup->barOffset, 3);
        EXPECT_TRUE(document->isModified());
        // The defaults hold the length as plain seconds, whatever domain the setup's time is in.
        double stored = 0;
        FDefaultPool::instance()->getFloat(PArrangeSetup::kDefaultsGroup, "Length", stored);
        EXPECT_DOUBLE_EQ(stored, setup->length.seconds());
    });
}

TEST_F(SetupControllerTest, ANewFrameRateShowsTheSameTimesInItsFrames)
{
    setup->frameType = TTimeDomain::kFrames30;
    setup->start = TTime(TTimeDomain::secondsDomain, 12.5);
    setup->length = TTime(TTimeDomain::secondsDomain, 90.0);
    setup->displayOffset = TTime(TTimeDomain::secondsDomain, 3600.0);
    make();
    // Position 1 is 25 fps. The 12.5 seconds are 375 frames at 30 fps but 312.5 at 25, so rounding
    // to whole frames would break the tolerance below.
    edit("framerate", 1);
    static constexpr struct
    {
        const char8* name;
        double seconds;
    } kTimes[] = {{"start", 12.5}, {"length", 90.0}, {"displayoffset", 3600.0}};
    for (const auto& row : kTimes)
    {
        const TTime& time = static_cast<TTimeValue*>(value(row.name))->getTime();
        EXPECT_EQ(time.domain.getType(), TTimeDomain::kFrames25) << row.name;
        EXPECT_NEAR(time.seconds(), row.seconds, 1e-9) << row.name;
    }
}

TEST_F(SetupControllerTest, TheLengthStaysWithinItsBounds)
{
    make();
    auto* length = static_cast<TTimeValue*>(value("length"));
    // No update() follows, so the value itself enforces the limits: 2 seconds rise to 15, and ten
    // million fall to 2592000, which is 30 days.
    length->setTime(TTime(TTimeDomain::secondsDomain, 2.0));
    EXPECT_NEAR(length->getTime().seconds(), 15.0, 1e-9);
    length->setTime(TTime(TTimeDomain::secondsDomain, 1.0e7));
    EXPECT_NEAR(length->getTime().seconds(), 2592000.0, 1e-9);
}

TEST_F(SetupControllerTest, FrameRatePositionsAndUnknownCodes)
{
    // Menu positions do not follow the codes: code 6 sits at position 3 and code 5 at position 4.
    // The seconds code shares position 2 with 29.97 fps and differs only in its text.
    static constexpr struct
    {
        int32 code;
        int32 position;
        const char* text;
    } kRates[] = {{2, 0, "24 fps"},      {3, 1, "25 fps"},      {4, 2, "29.97 fps"},
                  {6, 3, "29.97 dfps"},  {5, 4, "30 fps"},      {7, 5, "30 dfps"},
                  {TTimeDomain::kSeconds, 2, "Seconds"}};
    for (const auto& row : kRates)
    {
        TFrameRateValue rate(row.code);
        EXPECT_EQ(rate.getValue(), row.position) << row.code;
        Veltraxon::String out;
        rate.toString(out);
        EXPECT_EQ(setupText(out), row.text) << row.code;
    }
    TFrameRateValue rate(TTimeDomain::kFrames30);
    // Positions outside 0 to 5 are clamped: 9 becomes 5, the 30 fps drop rate, and -1 becomes 0,
    // 24 fps.
    rate.setValue(9);
    EXPECT_EQ(rate.getFrameType(), TTimeDomain::kFrames30Drop);
    rate.setValue(-1);
    EXPECT_EQ(rate.getFrameType(), TTimeDomain::kFrames24);
}

TEST_F(SetupControllerTest, ApplyChangesAppliesAndClearsTheMarks)
{
    make();
    edit("baroffset", -2);
    EXPECT_EQ(value("usermodified")->getValue(), 1);
    EXPECT_TRUE(value("applychanges")->isEnabled());
    // The edit has set the mark and enabled the button, but the setup keeps its 0 until the
    // changes are applied.
    EXPECT_EQ(setup->barOffset, 0);
    edit("applychanges", 1);
    EXPECT_EQ(setup->barOffset, 2);
    EXPECT_EQ(value("usermodified")->getValue(), 0);
    EXPECT_FALSE(value("applychanges")->isEnabled());
    // The message form applies as well.
    edit("baroffset", -4);
    FMessage message("apply");
    EXPECT_NE(controller->dispatchMessage(message), 0);
    EXPECT_EQ(setup->barOffset, 4);
}

TEST_F(SetupControllerTest, WithoutApplyingNothingChanges)
{
    // A copy by value, so later writes to the setup cannot alter what it is compared with.
    const PArrangeSetup before = *setup;
    make();
    edit("baroffset", -7);
    edit("framerate", 0);
    edit("samplesize", 1);
    controller->releaseRef();
    // Cleared so that TearDown does not release the controller a second time.
    controller = nullptr;
    EXPECT_EQ(setup->barOffset, before.barOffset);
    EXPECT_EQ(setup->frameType, before.frameType);
    EXPECT_EQ(setup->sampleSize, before.sampleSize);
    EXPECT_EQ(FDefaultPool::instance()->getDefaults(PArrangeSetup::kDefaultsGroup, 0, false), nullptr);
    EXPECT_FALSE(document->isModified());
}

TEST_F(SetupControllerTest, OnlyTheActiveProjectIsAppliedWithItsTimes)
{
    MRoot* root = document->getRoot();
    const double before = root->getProjectLength();
    make();
    // The time is set without update(); apply() reads it from the value all the same.
    static_cast<TTimeValue*>(value("length"))->setTime(TTime(TTimeDomain::secondsDomain, 120.0));
    controller->apply();
    EXPECT_DOUBLE_EQ(setup->length.seconds(), 120.0);
    // With no active root, apply() writes the setup's length but leaves the root's project length
    // as it was.
    EXPECT_DOUBLE_EQ(root->getProjectLength(), before) << "not the active project";

    MProject::instance()->setActiveRoot(root);
    make();
    static_cast<TTimeValue*>(value("length"))->setTime(TTime(TTimeDomain::secondsDomain, 150.0));
    controller->apply();
    // The project instance outlives this test, so the root is withdrawn before TearDown releases
    // the document. The length is checked afterwards, on the root itself.
    MProject::instance()->setActiveRoot(nullptr);
    EXPECT_DOUBLE_EQ(root->getProjectLength(), 150.0);
}
