#include "transportdevicetesting.h"

#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/udesktop.h"
#include "testsupport/skintemplate.h"
#include "transportdevices/transportpopup.h"
#include "transportdevices/ttimecontrol.h"
#include "transportdevices/ualphavalue.h"

#include <initializer_list>
#include <optional>
#include <string>

using namespace TransportDeviceTesting;

namespace
{

// A device of the studio that logs the messages it receives, and what the
// transport device's state was at each.
class SyncPartner : public PDevice
{
public:
    // Binds to the caller's pointer variable instead of copying the pointer, so a later change of
    // that variable is seen here. The variable must outlive this object.
    SyncPartner(const char8* name, TransportDevice*& watched) : PDevice(name, nullptr), watched(watched) {}
    bool notify(FMessage& message) override
    {
        std::string entry = message.getName();
        // The state is sampled while the message is being delivered. The suffix therefore makes
        // order visible: a bare "SyncDeactivate" means the transport had already stopped when the
        // message came.
        if (watched && watched->isRunning()) entry += " while running";
        log.push_back(entry);
        return true;
    }
    TransportDevice*& watched;
    std::vector<std::string> log;
};

class TransportSyncTest : public ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        // The base SetUp has to run first, since the partners watch its device and are added to
        // its studio.
        source = new SyncPartner("Timecode Reader", device);
        machine = new SyncPartner("Machine", device);
        ASSERT_TRUE(studio->addDevice(source, 0));
        ASSERT_TRUE(studio->addDevice(machine, 0));
        FDefaults* group = FDefaultPool::instance()->getDefaults("Transport");
        // The names must equal those given to the two partners above, and both must be in the
        // studio before reloadSyncSources() looks them up. The asserts below stop the test if
        // either lookup fails.
        group->setString8("TimecodeSource", "Timecode Reader");
        group->setString8("MachineControl", "Machine");
        device->reloadSyncSources();
        ASSERT_EQ(device->getTimecodeSource(), source);
        ASSERT_EQ(device->getMachineControl(), machine);
        // Drops whatever the partners received during set-up, so that tests can compare the whole
        // log and not just its end.
        source->log.clear();
        machine->log.clear();
    }

    SyncPartner* source = nullptr;
    SyncPartner* machine = nullptr;
};

TEST_F(TransportSyncTest, SwitchingSyncTellsBothDevices)
{
    device->setSyncActive(true);
    EXPECT_TRUE(device->isSyncActive());
    // Comparing the full log also rules out repeated or extra messages, which a look at the last
    // entry would miss.
    EXPECT_EQ(source->log, (std::vector<std::string>{"SyncActivate"}));
    EXPECT_EQ(machine->log, (std::vector<std::string>{"TransportActivate"}));
    device->setSyncActive(false);
    EXPECT_EQ(source->log.back(), "SyncDeactivate");
    EXPECT_EQ(machine->log.back(), "TransportDeactivate");
}

TEST_F(TransportSyncTest, SwitchingOffWhilePlayingStopsFirst)
{
    playDevice();
    ASSERT_TRUE(device->isRunning());
    device->setSyncActive(true);
    // Leaves just the messages of switching off. The entry expected below has no " while running"
    // suffix, which is the proof that the stop came before the message.
    source->log.clear();
    device->setSyncActive(false);
    EXPECT_EQ(source->log, (std::vector<std::string>{"SyncDeactivate"}));
    EXPECT_FALSE(device->isRunning());
}

TEST_F(TransportSyncTest, FrameRateChangeRestartsSync)
{
    // Starts from 25 frames so that the 30 set below is a real change. Setting an equal rate sends
    // nothing, as the end of the test shows.
    device->setPrimaryTimeFormat(TTimeDomain::kFrames25);
    device->setSyncActive(true);
    source->log.clear();
    device->setFrameRate(TTimeDomain::kFrames30);
    EXPECT_EQ(source->log, (std::vector<std::string>{"SyncDeactivate", "SyncActivate"}));
    EXPECT_EQ(transport->getFrameRateType(), TTimeDomain::kFrames30);
    EXPECT_EQ(device->getLastFrameRateReport(), -1);
    // The same rate again changes nothing.
    source->log.clear();
    device->setFrameRate(TTimeDomain::kFrames30);
    EXPECT_TRUE(source->log.empty());
}

TEST_F(TransportSyncTest, FrameRateReportsRemembered)
{
    // A report is confirmed when it repeats the one before: the first 4 is new and gives false,
    // the second 4 gives true, and 5 differs and gives false again.
    EXPECT_FALSE(device->reportFrameRate(4));
    EXPECT_TRUE(device->reportFrameRate(4));
    EXPECT_FALSE(device->reportFrameRate(5));
    // "Idle" forgets a report that no longer matches the transport's rate.
    idle();
    EXPECT_EQ(device->getLastFrameRateReport(), -1);
}

TEST_F(TransportSyncTest, NoSyncDialogOpensWhenNoneIsRegistered)
{
    device->openSyncDialog();
    UController::instance().setModifiers(UController::kCommand);
    value("syncActive").setValueAndUpdate(1);
    // The controller is a singleton, so a modifier left set would change how later tests' input is
    // taken.
    UController::instance().setModifiers(0);
    // The command modifier asks for the dialog instead of switching.
    EXPECT_FALSE(device->isSyncActive());
}

TEST(TransportTimecode, IncomingTimeCodeWrapsAtOneDay)
{
    auto* device = new TransportDevice;
    struct Case
    {
        int32 type;
        double value;
        double expected;
    };
    // A day is 86400 s, or 86400 times the nominal frame rate. 25 h are 90000 s, less 86400 leaves
    // 3600. The 2997 type counts 30 frames a second here, so 2592010 wraps to 10. Two days and 3
    // frames at 25 wrap to 3, so more than one day can be taken off.
    const Case cases[] = {
        {TTimeDomain::kSeconds, 25.0 * 3600.0, 3600.0},
        {TTimeDomain::kSeconds, 86399.0, 86399.0},
        {TTimeDomain::kFrames2997, 86400.0 * 30.0 + 10.0, 10.0},
        {TTimeDomain::kFrames2997, 86400.0 * 30.0 - 1.0, 86400.0 * 30.0 - 1.0},
        {TTimeDomain::kFrames25, 86400.0 * 25.0 * 2 + 3.0, 3.0},
    };
    for (const Case& entry : cases)
    {
        TTime incoming(entry.type, 1.0, entry.value);
        device->convertIncomingTimecode(incoming);
        EXPECT_DOUBLE_EQ(incoming.value, entry.expected) << entry.type << " " << entry.value;
    }
    // Set after the loop, so the cases above run without an offset. Incoming time loses the offset
    // (3605 - 3600 = 5) and outgoing time gains it (5 + 3600 = 3605), which makes the two calls
    // inverse.
    device->setTimecodeOffset(seconds(3600.0));
    TTime shifted(TTimeDomain::kSeconds, 1.0, 3605.0);
    device->convertIncomingTimecode(shifted);
    EXPECT_DOUBLE_EQ(shifted.value, 5.0);
    TTime outgoing = seconds(5.0);
    device->addTimecodeOffset(outgoing);
    EXPECT_DOUBLE_EQ(outgoing.value, 3605.0);
    device->releaseRef();
}

TEST(TransportTimecode, ProjectStartIsAnAnswerOfItsOwn)
{
    auto* device = new TransportDevice;
    device->setTimecodeOffset(seconds(3600.0));
    device->setDisplayOffset(seconds(600.0));
    // The start is the timecode offset less the display offset: 3600 - 600 = 3000, then 3600 - 0 =
    // 3600. The first answer is checked after the second call, to show that it kept its value.
    const TTime first = device->getProjectStart();
    device->setDisplayOffset(seconds(0.0));
    const TTime second = device->getProjectStart();
    EXPECT_DOUBLE_EQ(first.seconds(), 3000.0);
    EXPECT_DOUBLE_EQ(second.seconds(), 3600.0);
    device->releaseRef();
}

// ----- The jog value -----

TEST(TransportJogValue, WrapsAroundItsRange)
{
    struct Case
    {
        int32 from;
        const char* step;
        int32 by;
        int32 expected;
    };
    // The results of the By forms fit adding or taking 1000 until the value is in range: 0 - 10
    // gives 990, 995 + 10 gives 5, 5000 comes down to 1000 and -4000 comes up to 0. Single steps
    // jump from end to end instead: 0 goes to 1000, and 1000 to 0.
    const Case cases[] = {
        {0, "decrementBy", 10, 990},    {0, "decrement", 1, 1000},  {995, "incrementBy", 10, 5},
        {0, "incrementBy", 5000, 1000}, {1000, "increment", 1, 0},  {1000, "decrementBy", 5000, 0},
        {500, "incrementBy", 10, 510},  {500, "decrement", 1, 499},
    };
    for (const Case& entry : cases)
    {
        UAlphaValue jog;
        jog.setRange(0, 1000);
        jog.setValue(entry.from);
        const std::string step = entry.step;
        if (step == "decrementBy") jog.decrementBy(entry.by);
        if (step == "incrementBy") jog.incrementBy(entry.by);
        if (step == "decrement") jog.decrement();
        if (step == "increment") jog.increment();
        EXPECT_EQ(jog.getValue(), entry.expected) << entry.from << " " << entry.step << " " << entry.by;
    }
}

// ----- The popup -----

class TransportPopupTest : public ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        ActivatedDeviceTest::SetUp();
        // Makes the class name "TimeControl" known to the skin, which the templates below rely on.
        TTimeControl::registerCreator();
        UController::instance().setFocusView(nullptr);
    }
    void TearDown() override
    {
        // Windows close and the focus is cleared while the template and the device still exist.
        // The base TearDown comes last because the popups were made for its device.
        UDesktop::closeAll();
        UController::instance().setFocusView(nullptr);
        skin.reset();
        ActivatedDeviceTest::TearDown();
    }

    // The skin's "InputPositionDisplay" template, one time control per value
    // path, stacked 20 pixels apart.
    void positionTemplate(std::initializer_list<const char8*> valuePaths)
    {
        std::string body;
        int32 top = 0;
        for (const char8* path : valuePaths)
        {
            body += "<control name='Time' class='TimeControl' value='" + std::string(path) + "' size='0," +
                    std::to_string(top) + ",120,20'/>";
            // The running top doubles as the template's height: two paths sit at 0 and 20 and give
            // a height of 40.
            top += 20;
        }
        skin.reset();
        skin.emplace("InputPositionDisplay", "size='0,0,120," + std::to_string(top) + "'", body);
    }
    std::optional<QuivraTesting::SkinTemplate> skin;
};

TEST_F(TransportPopupTest, FocusGoesToTheControlOfThePosition)
{
    // The position comes second on purpose, so focusing simply the first control would fail the
    // test.
    positionTemplate({"cycleLeftTime", "time"});
    EXPECT_TRUE(command("Input Position"));
    ASSERT_EQ(UDesktop::countWindows(), 1);
    auto* popup = static_cast<TransportPopup*>(UDesktop::getWindow(0));
    ASSERT_TRUE(popup->isA("TransportPopup"));
    EXPECT_EQ(popup->getFlags(), TransportPopup::kWindowFlags);
    ASSERT_NE(popup->getFocusView(), nullptr);
    // Compares addresses, so an equal time in another value object would not pass.
    EXPECT_EQ(static_cast<UControl*>(popup->getFocusView())->getValue(), &device->getTimeValue());
    EXPECT_EQ(UController::instance().getFocusView(), popup->getFocusView());
    EXPECT_TRUE(popup->isVisible());
    // A second "Input Position" closes it.
    EXPECT_TRUE(command("Input Position"));
    // The window count is read after an idle pass, to give the closing time to complete.
    idle();
    EXPECT_EQ(UDesktop::countWindows(), 0);
}

TEST_F(TransportPopupTest, TemplateWithoutAPositionControlLeavesTheFocus)
{
    positionTemplate({"cycleLeftTime"});
    auto* elsewhere = new UView;
    UController::instance().setFocusView(elsewhere);
    auto* popup = new TransportPopup(device, "InputPositionDisplay");
    EXPECT_EQ(popup->getFocusView(), nullptr);
    popup->show();
    EXPECT_EQ(UController::instance().getFocusView(), elsewhere);
    popup->releaseRef();
    // A missing template gives an empty popup.
    auto* empty = new TransportPopup(device, "NoSuchTemplate");
    EXPECT_EQ(empty->countSubViews(), 0);
    empty->releaseRef();
    // The focus must leave the view before its last reference here goes, or the controller could
    // be left pointing at a deleted view.
    UController::instance().setFocusView(nullptr);
    elsewhere->releaseRef();
}

} // namespace
