// The settings page's controller on the null driver: the driver list, the
// output pairs and their connection, the driver switch question, the sample
// size, the stored choices, the folders, the colour fader and the options.

#include "tessel/tests/app/settings/configpagetesting.h"

#include "app/project/pprojectmanagement.h"
#include "app/texts/apptexts.h"
#include "audio/drosk/pdroskdevicevalue.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "media/content/contentmanager.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/commands/ukeycode.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/ucolorvalue.h"
#include "midi/setup/pmidisetup.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using ConfigPageTesting::alertAnswer;
using ConfigPageTesting::alertLog;
using ConfigPageTesting::ConfigGradient;
using ConfigPageTesting::ConfigPageTest;

// The menu of the driver value as "tag:title" rows.
std::vector<std::string> configTestMenu(UValue* value)
{
    // A null leaf is left out, so row and leaf numbers agree only while there is none; the driver
    // list test relies on that when it retitles leaf 2 and reads row 2.
    std::vector<std::string> out;
    auto* menu = static_cast<UMenuValue*>(value);
    for (int32 i = 0; i < menu->countLeaves(); ++i)
        if (UCommandMenuItem* item = menu->leafAt(i))
            out.push_back(std::to_string(item->getTag()) + ":" + utf8Of(item->getTitle()));
    return out;
}

} // namespace

TEST_F(ConfigPageTest, TheProgramHasOneControllerAndTheConfigPageIsIt)
{
    PConfigController* first = PConfigController::getInstance();
    EXPECT_EQ(PConfigController::getInstance(), first);
    // After the release the next getInstance has to build a usable page again. The two pointers
    // are not compared, since a new object may get the old one's address.
    PConfigController::releaseInstance();
    PConfigController* second = PConfigController::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->findValue("ubraDriver"), nullptr);
}

TEST_F(ConfigPageTest, TheDriverListNamesEveryDriverAndSelectsTheCurrentOne)
{
    make();
    UValue* drivers = value("ubraDriver");
    ASSERT_TRUE(drivers->isA("PDroskDeviceValue"));
    // The tag is the driver's index and the two rows on top are no drivers, so driver 0 stands at
    // leaf 2 and driver 1 at leaf 3.
    EXPECT_EQ(configTestMenu(drivers), (std::vector<std::string>{"-1:No Driver", "-1000:~-~", "0:Null Device",
                                                                 "1:Four Out", "2:No Out"}));
    EXPECT_EQ(drivers->getValue(), 0);

    // The driver changes behind the page: the program's idle pass reaches
    // the page, whose refresh follows it.
    ASSERT_TRUE(UController::instance().isIdleClient(controller));
    // The manager is called directly and not through the page or the deck, so no question is asked
    // and nothing but the idle pass can tell the page.
    ASSERT_NE(manager->openDevice(u"Four Out", true, nullptr), nullptr);
    UController::instance().onIdle();
    EXPECT_EQ(drivers->getValue(), 1);
    FMessage idle("Idle");
    manager->openDevice(nullptr, true, nullptr);
    // Here the message goes straight to the page, without the controller's idle pass; the value
    // has to move from 1 to the "no driver" index.
    controller->notify(idle);
    EXPECT_EQ(drivers->getValue(), PDroskDeviceValue::kNoDevice);

    // The list is made again only when its length no longer fits the
    // drivers: a title changed in place survives a refresh of the same count,
    // and a new driver rebuilds it.
    auto* menu = static_cast<UMenuValue*>(drivers);
    // The retitled row serves as a marker: a rebuilt list would read "Null Device" again, so a
    // surviving "Renamed" proves that the list was kept.
    menu->leafAt(2)->setTitle(u"Renamed");
    controller->notify(idle);
    EXPECT_EQ(configTestMenu(drivers)[2], "0:Renamed");
    Platform::Audio::NullDeviceSettings later;
    later.name = "Later";
    // The count goes from three drivers to four, so the next refresh rebuilds the list and the
    // marker "Renamed" is gone from row 2.
    backend.addDevice(later);
    controller->notify(idle);
    EXPECT_EQ(configTestMenu(drivers), (std::vector<std::string>{"-1:No Driver", "-1000:~-~", "0:Null Device",
                                                                 "1:Four Out", "2:No Out", "3:Later"}));
    // Opening the menu follows the same rule, after the driver listed its
    // devices anew; the idle passes before asked for no new list.
    EXPECT_EQ(backend.rescans, 0);
    menu->leafAt(3)->setTitle(u"Kept");
    // The rescan finds the same four drivers, so the list still fits and the title "Kept" stays,
    // although the devices were listed anew.
    menu->prepareMenu();
    EXPECT_EQ(configTestMenu(drivers)[3], "1:Kept");
    EXPECT_EQ(backend.rescans, 1) << "opening the driver list lists the devices anew";

    // A controller that goes leaves the idle pass.
    const PConfigController* going = controller;
    // The pointer kept above is only compared afterwards, never followed. The member is cleared
    // because TearDown would otherwise release the controller a second time.
    controller->release();
    controller = nullptr;
    EXPECT_FALSE(UController::instance().isIdleClient(going));
}

TEST_F(ConfigPageTest, TheOutputListFollowsTheDriversHardwareOutputs)
{
    // Two outputs make a single pair, shown without number or port names; four make two pairs,
    // numbered and named after their ports; none gives one placeholder row, which is still
    // selected as row 0.
    const struct
    {
        const char16* driver;
        std::vector<std::string> rows;
    } cases[] = {
        {u"Null Device", {"Stereo Out"}},
        {u"Four Out", {"Stereo Out 1 (o0 + o1)", "Stereo Out 2 (o2 + o3)"}},
        {u"No Out", {"No Output"}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(utf8Of(each.driver));
        ASSERT_NE(manager->openDevice(each.driver, true, nullptr), nullptr);
        // A new page for each driver: a list that is already filled would not be filled again
        // without being forced.
        make();
        EXPECT_EQ(rows("ubraOutput"), each.rows);
        EXPECT_EQ(value("ubraOutput")->getValue(), 0);
    }
}

TEST_F(ConfigPageTest, TheSelectedPairHoldsThePortTheFirstPinIsConnectedTo)
{
    ASSERT_NE(manager->openDevice(u"Four Out", true, nullptr), nullptr);
    // Nothing connected: the first pair.
    outputBus()->disconnectAllPins();
    make();
    EXPECT_EQ(value("ubraOutput")->getValue(), 0);
    // Pins 0 and 1 now go to ports 2 and 3, which is pair 1, but the list still shows 0 until the
    // forced fill reads the connection.
    connectPins(2);
    controller->fillOutputList(false);
    EXPECT_EQ(value("ubraOutput")->getValue(), 0) << "a filled list is left alone unless forced";
    controller->fillOutputList(true);
    EXPECT_EQ(value("ubraOutput")->getValue(), 1);

    // The pair holding the port: its second port counts too.
    QebDroskBusPin* first = outputBus()->pinAt(0);
    // Only pin 0 is moved; pin 1 stays on port 3 throughout. Port 3 on pin 0 gives pair 3 / 2 = 1,
    // and port 1 gives pair 1 / 2 = 0 although pin 1 still points into pair 1, so the first pin
    // alone decides.
    first->disconnectAll();
    first->connect(hardwareOutput(3));
    controller->fillOutputList(true);
    EXPECT_EQ(value("ubraOutput")->getValue(), 1);
    first->disconnectAll();
    first->connect(hardwareOutput(1));
    controller->fillOutputList(true);
    EXPECT_EQ(value("ubraOutput")->getValue(), 0);
}

TEST_F(ConfigPageTest, PickingAPairConnectsThePinsOnlyToPortsTheDriverHas)
{
    ASSERT_NE(manager->openDevice(u"Four Out", true, nullptr), nullptr);
    connectPins(0);
    make();
    // Pair n stands for ports 2n and 2n + 1: pair 1 connects the pins to o2 and o3, pair 0 to o0
    // and o1.
    edit("ubraOutput", 1);
    EXPECT_EQ(pinTarget(0), "o2");
    EXPECT_EQ(pinTarget(1), "o3");
    edit("ubraOutput", 0);
    EXPECT_EQ(pinTarget(0), "o0");
    EXPECT_EQ(pinTarget(1), "o1");

    // An index left from another driver, and a driver without outputs,
    // leave the bus as it is.
    value("ubraOutput")->setMax(5);
    // Pair 5 would mean ports 10 and 11 on a driver with four. The maximum is raised first so that
    // the value can take an index beyond the listed pairs.
    edit("ubraOutput", 5);
    EXPECT_EQ(pinTarget(0), "o0");
    EXPECT_EQ(pinTarget(1), "o1");
    ASSERT_NE(manager->openDevice(u"No Out", true, nullptr), nullptr);
    // Read after the driver changed, because the switch itself may alter the connections; the
    // check is that the pick on "No Output" adds no change of its own.
    const std::string before0 = pinTarget(0), before1 = pinTarget(1);
    make();
    ASSERT_EQ(rows("ubraOutput"), (std::vector<std::string>{"No Output"}));
    edit("ubraOutput", 0);
    EXPECT_EQ(pinTarget(0), before0);
    EXPECT_EQ(pinTarget(1), before1);

    // Without a driver the list stays as it was and a pick does nothing.
    ASSERT_NE(manager->openDevice(u"Four Out", true, nullptr), nullptr);
    make();
    connectPins(2);
    manager->openDevice(nullptr, true, nullptr);
    // Even a forced fill keeps the old rows when there is no current driver to read ports from.
    // The pin's target is again read only after the driver has gone.
    controller->fillOutputList(true);
    EXPECT_EQ(rows("ubraOutput"),
              (std::vector<std::string>{"Stereo Out 1 (o0 + o1)", "Stereo Out 2 (o2 + o3)"}));
    const std::string without = pinTarget(0);
    edit("ubraOutput", 1);
    EXPECT_EQ(pinTarget(0), without);
}

TEST_F(ConfigPageTest, SwitchingTheDriverAsksFirstAndKeepLeavesItButRefreshesTheLists)
{
    make();
    const int32 four = driverIndex(u"Four Out");
    ASSERT_GE(four, 0);
    alertAnswer() = 2;
    // The output list is refreshed even when the driver stays.
    static_cast<UStringListValue*>(value("ubraOutput"))->appendString(u"stale");
    // The answer is 2, "Keep": the deck's selectDriver must not be called, the driver value goes
    // back to the null device's index, and the row "stale" has to vanish from the output list.
    edit("ubraDriver", four);
    // The question names the driver chosen, not a stand-in name.
    ASSERT_EQ(alertLog(),
              (std::vector<std::string>{"Do you want to switch the audio driver to Four Out?|Switch|Keep"}));
    EXPECT_EQ(currentDriver(), "Null Device");
    EXPECT_TRUE(deck->switched.empty());
    EXPECT_EQ(value("ubraDriver")->getValue(), driverIndex(u"Null Device"));
    EXPECT_EQ(rows("ubraOutput"), (std::vector<std::string>{"Stereo Out"}));

    alertAnswer() = 1;
    // With "Switch" the page asks the deck, whose selectDriver logs the name and opens the driver
    // through the manager. The log therefore shows the route taken, and currentDriver shows the
    // result.
    edit("ubraDriver", four);
    EXPECT_EQ(currentDriver(), "Four Out");
    EXPECT_EQ(deck->switched, (std::vector<std::string>{"Four Out"}));
    EXPECT_EQ(value("ubraDriver")->getValue(), four);
    EXPECT_EQ(rows("ubraOutput"),
              (std::vector<std::string>{"Stereo Out 1 (o0 + o1)", "Stereo Out 2 (o2 + o3)"}));

    // A negative index switches to no driver; the outputs stay listed.
    edit("ubraDriver", PDroskDeviceValue::kNoDevice);
    // The deck logs a null name as "(none)", and currentDriver gives the same text when the
    // manager has no device. The alert answer is still 1, so a question here would be answered
    // with "Switch".
    EXPECT_EQ(currentDriver(), "(none)");
    EXPECT_EQ(deck->switched.back(), "(none)");
    EXPECT_EQ(value("ubraDriver")->getValue(), PDroskDeviceValue::kNoDevice);
    EXPECT_EQ(rows("ubraOutput"),
              (std::vector<std::string>{"Stereo Out 1 (o0 + o1)", "Stereo Out 2 (o2 + o3)"}));
}

TEST_F(ConfigPageTest, SetupOpensNoPanelSinceNoDriverHasOneAndResetRebuildsThePorts)
{
    make();
    // The device's set-up page exists once the program's set-up page factory
    // and skin are in (an earlier test of this program may have put them
    // there): its dialog is then shown, and Escape closes it here instead of
    // waiting for a user who never comes.
    int32 dialogs = 0;
    // The runner takes the place of the modal loop, which would block the test. It counts the
    // dialogs by reference to a local, so the old runner has to be back before this test returns.
    UModalDialog::Runner previous = UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            ++dialogs;
            dialog.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
            return 0;
        });
    edit("setupUbraDriver", 1);
    UModalDialog::setRunner(std::move(previous));
    // None or one, depending on whether an earlier test in this process brought in the factory and
    // the skin; more than one would mean that a single press opened the set-up page twice.
    EXPECT_LE(dialogs, 1);
    EXPECT_EQ(deck->panelsOpened, 0);
    EXPECT_TRUE(alertLog().empty());
    EXPECT_EQ(currentDriver(), "Null Device");
    // The count is compared with its value just before the press, so resets that came with opening
    // the device do not matter.
    const int32 resets = backend.findDevice("Null Device")->countResets();
    edit("resetUbraDriver", 1);
    EXPECT_EQ(backend.findDevice("Null Device")->countResets(), resets + 1);
    EXPECT_EQ(currentDriver(), "Null Device");
}

TEST_F(ConfigPageTest, TheSampleSizeIsTheDevicesAndARefusedSizeIsShownBack)
{
    make();
    EXPECT_EQ(rows("samplesize"), (std::vector<std::string>{"16 Bit", "24 Bit"}));
    EXPECT_EQ(value("samplesize")->getValue(), 0);
    // The list index stands for the size: 0 is 16 bits, 1 is 24 bits.
    edit("samplesize", 1);
    EXPECT_EQ(deck->width, 24);
    edit("samplesize", 0);
    EXPECT_EQ(deck->width, 16);

    // A refused size makes the deck return without changing its width and without sending 102. The
    // page therefore hears nothing and has to read the width back by itself, or the list would go
    // on showing 24 Bit.
    deck->refused = 24;
    edit("samplesize", 1);
    EXPECT_EQ(deck->width, 16);
    EXPECT_EQ(value("samplesize")->getValue(), 0) << "shown back at the device's size";

    // The device changes its size: the list follows.
    deck->refused = 0;
    // The deck is called directly: going from 16 to 24 it sends 102, and that message alone moves
    // the list. The refusal is lifted first, as the deck would otherwise ignore the call.
    deck->setRecordSampleWidth(24);
    EXPECT_EQ(value("samplesize")->getValue(), 1);
    // A size the list does not have leaves the choice alone.
    deck->setRecordSampleWidth(32);
    // The deck does accept 32 and sends 102, but no row stands for it, so the row for 24 bits
    // stays selected.
    EXPECT_EQ(value("samplesize")->getValue(), 1);
}

TEST_F(ConfigPageTest, TheOutputPairAndSampleSizeAreStoredAtTheEndAndAppliedAtTheNextStart)
{
    // An ASSERT that fails in the body returns from the lambda only; the fixture then still tears
    // down, prints the failed parts and ends the child with code 1, which fails the test in the
    // parent.
    inFreshProcess(
        [&]
        {
            ASSERT_NE(manager->openDevice(u"Four Out", true, nullptr), nullptr);
            connectPins(0);
            make();
            edit("ubraOutput", 1);
            edit("samplesize", 1);
            // The release is what writes the choices. Clearing the member keeps make() and
            // TearDown from releasing the controller again.
            controller->release();
            controller = nullptr;
            // The last argument asks not to create the group. SetUp removed it, so finding it here
            // proves that the page that went has stored it.
            FDefaults* group = FDefaultPool::instance()->getDefaults(PConfigController::kGroup, 0, false);
            ASSERT_NE(group, nullptr);
            // -1 is no row of either list, so a key that was not written cannot pass for a stored
            // choice.
            int32 output = -1, size = -1;
            EXPECT_TRUE(group->getInt(PConfigController::kOutputBusKey, output));
            EXPECT_TRUE(group->getInt(PConfigController::kSampleSizeKey, size));
            EXPECT_EQ(output, 1);
            EXPECT_EQ(size, 1);

            // Meanwhile the bus and the device went back; the next page applies both.
            connectPins(0);
            // The field is set directly, without the setter and its message 102. The bus is on
            // pair 0 and the device at 16 bits, so pair 1 and 24 bits below can only come from the
            // stored values.
            deck->width = 16;
            make();
            EXPECT_EQ(value("ubraOutput")->getValue(), 1);
            EXPECT_EQ(pinTarget(0), "o2");
            EXPECT_EQ(pinTarget(1), "o3");
            EXPECT_EQ(value("samplesize")->getValue(), 1);
            EXPECT_EQ(deck->width, 24);

            // A stored pair the driver does not list is not applied.
            controller->release();
            controller = nullptr;
            // This has to follow the release, which writes the page's own pair 1 and would
            // overwrite the 7. Pair 7 is not among the two listed, so the page shows pair 0, where
            // connectPins put the bus.
            group->setInt(PConfigController::kOutputBusKey, 7);
            connectPins(0);
            make();
            EXPECT_EQ(value("ubraOutput")->getValue(), 0);
            EXPECT_EQ(pinTarget(0), "o0");
        });
}

TEST_F(ConfigPageTest, TheFaderStartsAtZeroInANewGroupAndAtTheStoredPositionOtherwise)
{
    inFreshProcess(
        [&]
        {
            make();
            // SetUp removed the fader's group, so this page finds none: it starts at 0 and stores
            // that position at once, before any edit.
            EXPECT_EQ(value("colorthemefader")->getValue(), 0);
            FDefaults* group =
                FDefaultPool::instance()->getDefaults(PConfigController::kFaderGroup, 0, false);
            ASSERT_NE(group, nullptr) << "the group is made";
            int32 stored = -1;
            EXPECT_TRUE(group->getInt(PConfigController::kFaderKey, stored));
            EXPECT_EQ(stored, 0);
            // Written while the first page still lives. make() releases that page before it builds
            // the next, so reading 640 also shows that the page going away does not write its own
            // 0 over the stored position.
            group->setInt(PConfigController::kFaderKey, 640);
            make();
            EXPECT_EQ(value("colorthemefader")->getValue(), 640);
        });
}

TEST_F(ConfigPageTest, TheStartupChoiceAndTheMidiOptionsAreWrittenBackAtOnce)
{
    inFreshProcess(
        [&]
        {
            FDefaults* application = FDefaultPool::instance()->getDefaults("Application", 0, true);
            int32 kept = 0;
            // The fixture clears the page's two groups but not "Application". The test therefore
            // remembers whether the option was there and at the end puts the old value back or
            // removes the key, so that none is left that did not exist before.
            const bool hadOption = application->getInt("Startup Option", kept);
            application->setInt("Startup Option", 1);
            make();
            EXPECT_EQ(rows("startupOptions"),
                      (std::vector<std::string>{"Load Last Project", "Create New Project"}));
            EXPECT_EQ(value("startupOptions")->getValue(), 1);
            edit("startupOptions", 0);
            int32 option = -1;
            // Read while the page is still alive: unlike the output pair and the sample size, this
            // choice does not wait for the controller's release.
            EXPECT_TRUE(application->getInt("Startup Option", option));
            EXPECT_EQ(option, 0);
            if (hadOption)
                application->setInt("Startup Option", kept);
            else
                application->removeValue("Startup Option");

            PMidiSetup* setup = PMidiSetup::instance();
            ASSERT_NE(setup, nullptr);
            const bool quantizeBefore = setup->isAutoQuantize();
            // Starting with 1 makes sure that both changes, on to off and off to on, take place
            // whatever the setting was before.
            for (int32 state : {1, 0, 1})
            {
                edit("autoQuantize", state);
                EXPECT_EQ(setup->isAutoQuantize(), state != 0);
            }
            // The last edit left the option on, so the 0 the new page shows must have been read
            // from the MIDI setup.
            setup->setAutoQuantize(false);
            make();
            EXPECT_EQ(value("autoQuantize")->getValue(), 0);

            // "transposeRange" is the skin's: the page does nothing with it.
            const std::vector<std::string> outputs = rows("ubraOutput");
            // The page has to know a value of this name, since edit follows the pointer findValue
            // returns; what is checked is that changing it asks nothing and leaves driver and
            // outputs alone.
            edit("transposeRange", 1);
            EXPECT_TRUE(alertLog().empty());
            EXPECT_EQ(currentDriver(), "Null Device");
            EXPECT_EQ(rows("ubraOutput"), outputs);
            setup->setAutoQuantize(quantizeBefore);
        });
}

namespace
{

std::string gConfigChosenFolder;

// Plays the user in the folder chooser: the folder of the test, or cancel.
void configChooseFolder(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    // Chooser and alerts share one log, so comparing the whole log also shows that no alert came
    // up around the chooser.
    alertLog().push_back("chooser:" + utf8Of(request.prompt ? request.prompt : u""));
    if (gConfigChosenFolder.empty()) return;
    answer.paths.add(new FNPath(FNPath::fromNative(gConfigChosenFolder, FPath::kFolder)));
}

class ConfigFolderTest : public ConfigPageTest
{
protected:
    // The default path is stored before the project management is built, because that is where its
    // projects folder comes from. The old paths are empty and the callback gives no path, so
    // neither offers another folder.
    void SetUp() override
    {
        ConfigPageTest::SetUp();
        previousRunner = UFileSelector::setRunner(&configChooseFolder);
        gConfigChosenFolder.clear();
        std::filesystem::create_directories(temp.at("start/Quivra Projects"));
        std::filesystem::create_directories(temp.at("Mine"));
        FNPath start = FNPath::fromNative(temp.at("start/Quivra Projects"), FPath::kFolder);
        start.setDefaultPath(PProjectManagement::kDocumentsFolderKey);
        management.emplace(oldPaths, [] { return static_cast<const FNPath*>(nullptr); });
        contentBefore = WzMedia::ContentManager::instance().userContentFolder;
    }
    // The controller goes before the project management it was given a pointer to, and the member
    // is cleared so that the base does not release it again. In the tests run by inFreshProcess
    // the child calls this override too, as TearDown is virtual.
    void TearDown() override
    {
        WzMedia::ContentManager::instance().userContentFolder = contentBefore;
        if (controller) controller->release();
        controller = nullptr;
        management.reset();
        UFileSelector::setRunner(previousRunner);
        if (FDefaults* paths = FDefaultPool::instance()->getDefaults("Default Paths", 0, false))
            paths->removeValue(PProjectManagement::kDocumentsFolderKey);
        ConfigPageTest::TearDown();
    }
    // The base's make() builds a page without project management; the folder tests need one that
    // has it. The fixture keeps ownership, so the page must not outlive it.
    PConfigController* makeWithProjects()
    {
        if (controller) controller->release();
        controller = new PConfigController(&*management);
        return controller;
    }
    std::string text(const char8* name)
    {
        Veltraxon::String shown;
        value(name)->toString(shown);
        return utf8Of(shown);
    }

    QuivraTesting::TempFolder temp{"configfolders"};
    CmArray oldPaths;
    std::optional<PProjectManagement> management;
    UFileSelector::Runner previousRunner = nullptr;
    std::string contentBefore;
};

} // namespace

TEST_F(ConfigFolderTest, AProjectsFolderNotNamedQuivraProjectsGetsOneInsideItAndCancelChangesNothing)
{
    inFreshProcess(
        [&]
        {
            makeWithProjects();
            EXPECT_EQ(text("projectDir"), temp.at("start/Quivra Projects"));
            // Cancelled: nothing changes.
            edit("setProjectDir", 1);
            EXPECT_EQ(alertLog(), (std::vector<std::string>{"chooser:Set Projects Directory"}));
            EXPECT_EQ(text("projectDir"), temp.at("start/Quivra Projects"));

            // "Mine" does not bear the name "Quivra Projects", so a folder of that name inside it
            // becomes the projects folder.
            gConfigChosenFolder = temp.at("Mine");
            edit("setProjectDir", 1);
            EXPECT_EQ(text("projectDir"), temp.at("Mine/Quivra Projects"));
            FNPath location(FPath::kFolder);
            // The management is asked as well, so that the new folder is proved to be in use and
            // not merely shown on the page.
            ASSERT_TRUE(management->getProjectLocation(0, location));
            std::string native;
            ASSERT_TRUE(location.toNative(native));
            EXPECT_EQ(native, temp.at("Mine/Quivra Projects"));
        });
}

TEST_F(ConfigFolderTest, TheContentFolderIsTheContentManagersAndCancelChangesNothing)
{
    // Set before the page is made, which takes its text from here.
    WzMedia::ContentManager::instance().userContentFolder = temp.at("start");
    makeWithProjects();
    EXPECT_EQ(text("contentDir"), temp.at("start"));
    edit("setContentDir", 1);
    EXPECT_EQ(alertLog(), (std::vector<std::string>{"chooser:Set Content Directory"}));
    EXPECT_EQ(text("contentDir"), temp.at("start"));
    EXPECT_EQ(WzMedia::ContentManager::instance().userContentFolder, temp.at("start"));

    gConfigChosenFolder = temp.at("Mine");
    edit("setContentDir", 1);
    // The chosen folder is taken as it is; unlike for the projects, no folder is added inside it.
    EXPECT_EQ(WzMedia::ContentManager::instance().userContentFolder, temp.at("Mine"));
    EXPECT_EQ(text("contentDir"), temp.at("Mine"));
}

namespace
{

// Counts what the skin's dependents hear.
class ConfigSkinListener : public ISkinDependent
{
public:
    // The tests register a listener nowhere, so being listed comes with constructing the base
    // class: a listener hears the changes made after its own construction.
    void skinChanged() override { ++heard; }
    int32 heard = 0;
};

// Only the hue is compared, as the tests do not ask a colour that follows the theme to share its
// lightness or saturation.
int configHue(const UColor& color)
{
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    return hue;
}

} // namespace

TEST_F(ConfigPageTest, DraggingTheFaderShowsTheSampleAndReleasingItReHuesTheTheme)
{
    inFreshProcess(
        [&]
        {
            // Eleven columns give ten steps, so the fader's 0, 500 and 1000 fall exactly on
            // columns 0, 5 and 10, with hues 0, 115 and 230. The gradient must be in the skin
            // before make(), as the page works on a copy of it.
            ConfigGradient gradient(11, 4);
            UScheme* scheme = UScheme::current();
            ASSERT_NE(scheme, nullptr);
            // Scheme colours of their own hue, to see them follow.
            UColor start;
            start.setHSL(10, 120, 180);
            for (const char8* name : PConfigController::kHuedColors)
                scheme->setColorEntry(name, start);
            scheme->setColorEntry("unrelated", start);
            scheme->setColorEntry("themeColor", start);
            ConfigSkinListener listener;
            make();
            auto colorOf = [this](const char8* name)
            {
                UColor color;
                static_cast<UColorValue*>(value(name))->getColor(color);
                return color.getRGB();
            };
            const uint32 themeBefore = colorOf("colortheme");
            EXPECT_EQ(themeBefore, start.getRGB()) << "the page shows the scheme's theme colour";

            EXPECT_EQ(colorOf("colorthemesample"), ConfigGradient::colorAt(0, 2).getRGB())
                << "the sample shows the colour under the fader from the start";
            UValue* fader = value("colorthemefader");
            // The fader is held from here on. Without the begin and the flag an edit counts as
            // finished and is applied to the theme at once, which is what the plain edit calls in
            // the tests below do.
            fader->beginEdit();
            fader->setEditingFlag(true);
            fader->editValue(500);
            // x = (11 - 1) x 0.5 = 5, y = 2.
            EXPECT_EQ(colorOf("colorthemesample"), ConfigGradient::colorAt(5, 2).getRGB());
            EXPECT_EQ(colorOf("colortheme"), themeBefore) << "dragging changes only the sample";
            EXPECT_EQ(listener.heard, 0);
            UColor unchanged;
            ASSERT_TRUE(scheme->findColor("cycleRange", unchanged));
            EXPECT_EQ(unchanged.getRGB(), start.getRGB());

            fader->setEditingFlag(false);
            fader->endEdit();
            // The fader still stands at 500, so the theme gets the colour the sample showed last,
            // hue 5 x 23 = 115, far enough from the start's hue 10 to tell them apart.
            const UColor picked = ConfigGradient::colorAt(5, 2);
            EXPECT_EQ(colorOf("colortheme"), picked.getRGB());
            UColor themeColor;
            ASSERT_TRUE(scheme->findColor("themeColor", themeColor));
            EXPECT_EQ(themeColor.getRGB(), picked.getRGB());
            for (const char8* name : PConfigController::kHuedColors)
            {
                SCOPED_TRACE(name);
                UColor hued;
                ASSERT_TRUE(scheme->findColor(name, hued));
                // The hue went through whole-numbered red, green and blue and back, which can move
                // it by a step or two.
                EXPECT_NEAR(configHue(hued), configHue(picked), 2);
            }
            UColor other;
            ASSERT_TRUE(scheme->findColor("unrelated", other));
            EXPECT_EQ(other.getRGB(), start.getRGB()) << "only the listed colours follow the theme";
            UColor ruler;
            ASSERT_TRUE(scheme->findColor("rulerback", ruler));
            EXPECT_EQ(colorOf("rulerback"), ruler.getRGB());
            EXPECT_EQ(listener.heard, 1) << "every skin dependent but the page hears it once";
            EXPECT_TRUE(UGuiDescription::isSkinDependent(controller)) << "the page is back in the list";
            int32 stored = -1;
            FDefaultPool::instance()
                ->getDefaults(PConfigController::kFaderGroup, 0, false)
                ->getInt(PConfigController::kFaderKey, stored);
            EXPECT_EQ(stored, 500);

            // The far end reads the last column.
            fader->editValue(1000);
            EXPECT_EQ(colorOf("colorthemesample"), ConfigGradient::colorAt(10, 2).getRGB());
            // A null colour takes the entry out of the scheme again.
            for (const char8* name : PConfigController::kHuedColors)
                scheme->setNamedColor(name, nullptr);
            scheme->setNamedColor("unrelated", nullptr);
            scheme->setNamedColor("themeColor", nullptr);
        });
}

TEST_F(ConfigPageTest, AGradientTooLowOrEmptyIsReadInsideItOrNotAtAll)
{
    {
        // One row: y = 2 is clamped to it.
        ConfigGradient low(4, 1);
        make();
        // x = (4 - 1) x 1 = 3, and row 2 becomes row 0, the last there is: hue 69 at the ordinary
        // lightness of 100.
        edit("colorthemefader", 1000);
        UColor sample;
        static_cast<UColorValue*>(value("colorthemesample"))->getColor(sample);
        EXPECT_EQ(sample.getRGB(), ConfigGradient::colorAt(3, 0).getRGB());
    }
    {
        // An element without pixels: nothing is picked, nothing applied.
        ConfigGradient empty(0, 0);
        make();
        EXPECT_EQ(controller->getGradient(), nullptr);
        auto* sample = static_cast<UColorValue*>(value("colorthemesample"));
        // Two marker colours, so that a write to either value would show, even one of black.
        sample->setColor(UColor(uint32(0x123456)));
        auto* theme = static_cast<UColorValue*>(value("colortheme"));
        theme->setColor(UColor(uint32(0x654321)));
        ConfigSkinListener listener;
        // A plain edit, not a drag: with a picked colour it would change the theme and notify the
        // skin's dependents, so both are checked here.
        edit("colorthemefader", 300);
        UColor after;
        sample->getColor(after);
        EXPECT_EQ(after.getRGB(), 0x123456u);
        theme->getColor(after);
        EXPECT_EQ(after.getRGB(), 0x654321u);
        EXPECT_EQ(listener.heard, 0);
    }
}

TEST_F(ConfigPageTest, ASkinChangeCopiesTheGradientAgainAndAppliesOnlyAThemeColourThereIs)
{
    ConfigGradient gradient(6, 3);
    UScheme* scheme = UScheme::current();
    ASSERT_NE(scheme, nullptr);
    // An earlier test may have left a theme colour; the first half needs a scheme without one.
    scheme->setNamedColor("themeColor", nullptr);
    make();
    ASSERT_NE(controller->getGradient(), nullptr);
    EXPECT_EQ(controller->getGradient()->getWidth(), 6);
    // The skin's bitmap changes; without a theme colour yet, the value's
    // black start is not applied.
    auto* wider = new UDIBitmap(UPoint(9, 3), 32);
    gradient.node->setBitmap(wider);
    // The node keeps a reference of its own, so the test gives up the one it got from new.
    wider->release();
    UGuiDescription::notifySkinChanged();
    UColor found;
    EXPECT_FALSE(scheme->findColor("themeColor", found));
    ASSERT_NE(controller->getGradient(), nullptr);
    EXPECT_EQ(controller->getGradient()->getWidth(), 9) << "copied again";
    // Back to six columns and three rows, so that the fader's 1000 below reads column 5 of row 2;
    // in the wider bitmap it would be column 8.
    gradient.node->setBitmap(gradient.bitmap);
    UGuiDescription::notifySkinChanged();

    // Once the fader applied one, a skin change applies it again.
    edit("colorthemefader", 1000);
    ASSERT_TRUE(scheme->findColor("themeColor", found));
    EXPECT_EQ(found.getRGB(), ConfigGradient::colorAt(5, 2).getRGB());
    // A foreign colour is put in the scheme so that the skin change has something to undo: finding
    // the picked colour again shows that the page applied it anew.
    scheme->setColorEntry("themeColor", UColor(uint32(0x102030)));
    UGuiDescription::notifySkinChanged();
    ASSERT_TRUE(scheme->findColor("themeColor", found));
    EXPECT_EQ(found.getRGB(), ConfigGradient::colorAt(5, 2).getRGB());
    // This test runs in the shared process, so the colours it set would otherwise stay in the
    // scheme for the tests after it.
    scheme->setNamedColor("themeColor", nullptr);
    for (const char8* name : PConfigController::kHuedColors)
        scheme->setNamedColor(name, nullptr);
}
