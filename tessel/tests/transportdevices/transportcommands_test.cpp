/*
 * Checks the transport's command table and what its commands do to an activated device. The table
 * tests read the rows directly and register them with the shared command manager. The other tests
 * use a fixture that registers the same rows before a test and removes them afterwards; they send
 * commands by name or as hand-made actions and read the result from the device, its values, the
 * transport or the markers. The manager, the controller's modifiers, the panel hooks and the
 * device instance outlive a test, so changes to them must not be left behind.
 */
#include "transportdevicetesting.h"

#include "gui/views/uview.h"
#include "model/events/meventinfocontroller.h"
#include "transportdevices/infolineeditmode.h"
#include "transportdevices/transportservices.h"

#include <string>

using namespace TransportDeviceTesting;

namespace
{

// ----- The command table -----

TEST(TransportCommandTable, HasItsEntriesInOrderWithTheirKeys)
{
    // The table is a bare pointer read by index up to 94 below, so a wrong count has to end the
    // test before a row past the end is touched.
    ASSERT_EQ(TransportDevice::countCommands(), 95);
    const GCommandEntry* table = TransportDevice::getCommandTable();
    struct Row
    {
        int32 index;
        const char8* name;
        char16 character;
        int32 virtualKey;
        int32 modifiers;
    };
    // A sample of the rows, placed to pin the runs between them: Recall Cycle Marker 1 at 35 and 9
    // at 43 leave room for exactly the seven between, and their keys run in step from 25 to 33.
    // Return to Zero takes two rows, 10 and 11, one for each of its keys.
    const Row rows[] = {
        {0, "Start", 0, 19, 0},
        {1, "Stop", 0, 24, 0},
        {2, "StartStop", 0, 7, 0},
        {3, "StartStop Preview", 0, 0, 0},
        {5, "Retrospective Record", 0, 34, 1},
        {9, "Fast Forward", 0, 35, 1},
        {10, "Return to Zero", 0, 38, 0},
        {11, "Return to Zero", u',', 0, 0},
        {14, "AutoPunch In", u'i', 0, 0},
        {16, "Nudge Up", 0, 35, 4},
        {18, "Nudge Frame Up", 0, 0, 0},
        {25, "To Marker 3", 0, 27, 0},
        {31, "To Marker 9", 0, 33, 0},
        {32, "Locate Next Marker", u'n', 0, 1},
        {35, "Recall Cycle Marker 1", 0, 25, 1},
        {43, "Recall Cycle Marker 9", 0, 33, 1},
        {44, "To Cycle Marker 1", 0, 0, 0},
        {53, "Insert Cycle Marker", 0, 0, 0},
        {54, "Set Left Locator", 0, 25, 4},
        {56, "Set Marker 3", 0, 27, 4},
        {63, "To Marker 1", u'1', 0, 1},
        {72, "Set Marker 1", u'1', 0, 4},
        {80, "Set Marker 9", u'9', 0, 4},
        {81, "Input Position", u'P', 0, 1},
        {85, "Insert Marker", 0, 0, 0},
        {87, "Metronome On", u'c', 0, 0},
        {89, "Use External Sync", u't', 0, 0},
        {93, "Exchange Time Formats", u'.', 0, 0},
        {94, "Return to Start Position", 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        const GCommandEntry& entry = table[row.index];
        EXPECT_STREQ(entry.category, "Transport") << row.index;
        EXPECT_STREQ(entry.name, row.name) << row.index;
        EXPECT_EQ(entry.character, row.character) << row.name;
        EXPECT_EQ(entry.virtualKey, row.virtualKey) << row.name;
        EXPECT_EQ(entry.modifiers, row.modifiers) << row.name;
        EXPECT_EQ(entry.flags, 0) << row.name;
    }
}

TEST(TransportCommandTable, RegistersInOrderUnlessLoading)
{
    GCommandManager& manager = GCommandManager::instance();
    const int32 before = manager.countCommands();
    // While the loading flag is set, registering is ignored rather than put off: the count is
    // unchanged after the flag is cleared, and the table has to be registered again.
    manager.setLoading(true);
    manager.registerCommands(TransportDevice::getCommandTable(), TransportDevice::countCommands());
    manager.setLoading(false);
    EXPECT_EQ(manager.countCommands(), before);
    manager.registerCommands(TransportDevice::getCommandTable(), TransportDevice::countCommands());
    // A name with several rows ("Return to Zero", the markers) is one command
    // with all their keys.
    ASSERT_EQ(manager.countCommands(), before + 80);
    GCommandCategory* category = manager.findCategory("Transport");
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->getCommand(0)->getName(), "Start");
    // Commands keep the order of the table. The last row, 94, becomes command 79 because 15
    // earlier rows repeat a name and add a key instead of a command.
    EXPECT_EQ(category->getCommand(79)->getName(), "Return to Start Position");
    EXPECT_EQ(manager.findCommand("Transport", "Input Tempo")->getKey(0).character, u'T');
    EXPECT_EQ(manager.findCommand("Transport", "Return to Zero")->countKeys(), 2);
    EXPECT_EQ(manager.findCommand("Transport", "Fire"), nullptr);
    manager.removeCommands("Transport");
    EXPECT_EQ(manager.countCommands(), before);
}

// ----- Commands carried out -----

class TransportCommandTest : public ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the commands exist only between the
        // two. Left registered, they would already fill the category when the next test starts.
        ActivatedDeviceTest::SetUp();
        GCommandManager::instance().registerCommands(TransportDevice::getCommandTable(),
                                                     TransportDevice::countCommands());
    }
    void TearDown() override
    {
        GCommandManager::instance().removeCommands("Transport");
        // Replaces the shared hooks with empty ones. The panel test's hooks would otherwise
        // outlive it, and its window hook could hand out a view that has been released.
        TransportServices::panel() = TransportServices::Panel();
        ActivatedDeviceTest::TearDown();
    }

    // "CanInterpret" as a menu asks it: whether available, and the check mark.
    bool available(const char8* name, bool* checked = nullptr)
    {
        auto* action = new GAction("Transport", name);
        FMessage ask("CanInterpret");
        ask.setObject("Action", action, 2);
        const bool answer = device->notify(ask);
        if (checked) *checked = ask.getInt("Checked") != 0;
        action->releaseRef();
        return answer;
    }
};

TEST_F(TransportCommandTest, CommandsReachTheDeviceThroughTheManager)
{
    EXPECT_TRUE(GCommandManager::instance().isInterpreter(device));
    EXPECT_TRUE(GCommand("Transport", "Cycle").execute());
    EXPECT_TRUE(device->isCycleActive());
    EXPECT_FALSE(GCommand("Transport", "No Such Command").execute());
    EXPECT_FALSE(GCommand("Edit", "Cycle").execute());
}

TEST_F(TransportCommandTest, TheInfoLineAsksTheDevicesEditMode)
{
    installInfoLineEditMode();
    TransportDevice* before = TransportDevice::getInstance();
    // The info line is given no device, so the fixture's device becomes the shared instance while
    // it asks. The former one, which may be none, is put back at the end.
    TransportDevice::setInstance(device);
    EXPECT_FALSE(MEventInfoController::isTransportInEditMode());
    EXPECT_TRUE(GCommand("Transport", "Edit Mode").execute());
    EXPECT_TRUE(device->isEditModeOn());
    EXPECT_TRUE(MEventInfoController::isTransportInEditMode());
    EXPECT_TRUE(GCommand("Transport", "Edit Mode").execute());
    EXPECT_FALSE(MEventInfoController::isTransportInEditMode());
    TransportDevice::setInstance(before);
}

TEST_F(TransportCommandTest, StartStopPressesStartWheneverStopIsLit)
{
    // Winding leaves the stop lamp lit, so StartStop has to start here although the device is
    // busy. Choosing by whether something moves would stop the wind instead.
    value("forward").setValueAndUpdate(1);
    ASSERT_TRUE(device->isWindingForward());
    ASSERT_EQ(value("stop").getValue(), 1);
    EXPECT_TRUE(command("StartStop"));
    step();
    // The transport runs only after its start latency; the extra millisecond takes the step past
    // that moment instead of right up to it.
    step(transport->getStartLatency() + 0.001);
    EXPECT_FALSE(device->isWindingForward());
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(command("StartStop"));
    step();
    EXPECT_FALSE(device->isRunning());
}

TEST_F(TransportCommandTest, NumberedMarkerCommands)
{
    device->setCursor(7.0);
    EXPECT_TRUE(command("Set Marker 12"));
    EXPECT_DOUBLE_EQ(markers.markers[12], 7.0);
    device->locate(1.0);
    step();
    EXPECT_TRUE(command("To Marker 0"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 1.0);
    EXPECT_TRUE(command("To Marker 12"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 7.0);
    EXPECT_TRUE(command("Insert Cycle Marker"));
    EXPECT_EQ(markers.countCycleMarkers(), 1);
    device->setCycle(3.0, 5.0);
    // Each insert stores the cycle as it is at that moment, so 3.0 to 5.0 becomes number 2. Going
    // to a cycle marker locates to its left end; recalling it sets both locators, which is why the
    // cycle is moved to 0.0 to 1.0 in between.
    EXPECT_TRUE(command("Insert Cycle Marker"));
    EXPECT_TRUE(command("To Cycle Marker 2"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 3.0);
    device->setCycle(0.0, 1.0);
    EXPECT_TRUE(command("Recall Cycle Marker 2"));
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 3.0);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), 5.0);
}

TEST_F(TransportCommandTest, AvailabilityFollowsTheTableAndTheChecks)
{
    // Performed, yet reported unavailable: they are not in the table.
    for (const char8* name : {"Fire", "Jog Left", "Jog Right", "Use Pre-/Post-Roll"})
    {
        EXPECT_FALSE(available(name)) << name;
        EXPECT_TRUE(command(name)) << name;
    }
    EXPECT_TRUE(available("Start"));
    EXPECT_FALSE(available("Nothing"));
    EXPECT_FALSE(command("Nothing"));
    bool checked = true;
    EXPECT_TRUE(available("Metronome Setup", &checked));
    EXPECT_FALSE(checked);

    struct Toggle
    {
        const char8* name;
        int32 tag;
    };
    const Toggle toggles[] = {
        {"Cycle", 4022},        {"Use External Sync", 4034},  {"Metronome On", 4099},
        {"Precount On", 4100},  {"Edit Mode", 4036},          {"Use PreRoll", 4037},
        {"Use PostRoll", 4038}, {"Mastertrack On/Off", 4101}, {"Start Record at Left Locator", 4109},
    };
    for (const Toggle& entry : toggles)
    {
        UValue* switched = device->findValueByTag(entry.tag);
        ASSERT_NE(switched, nullptr) << entry.name;
        // Changes the value without pressing the button, as setValueAndUpdate would, so the check
        // mark is seen to follow the value itself.
        switched->setValue(1);
        EXPECT_TRUE(available(entry.name, &checked)) << entry.name;
        EXPECT_TRUE(checked) << entry.name;
        switched->setValue(0);
        EXPECT_TRUE(available(entry.name, &checked)) << entry.name;
        EXPECT_FALSE(checked) << entry.name;
    }
}

TEST_F(TransportCommandTest, FireHandsItsTimeOnInTheMessage)
{
    struct Case
    {
        bool withX;
        int64 x;
        bool hasTime;
        int64 time;
    };
    // X comes back as Time in the same message: 1234 gives 1234, a missing X gives 0, and
    // 0x12332209 leaves the message with no Time at all.
    const Case cases[] = {{true, 1234, true, 1234}, {false, 0, true, 0}, {true, 0x12332209, false, 0}};
    for (const Case& entry : cases)
    {
        auto* action = new GAction("Transport", "Fire");
        if (entry.withX) action->setInt("X", entry.x);
        // Sent straight to the device because the result is read from the message itself
        // afterwards.
        FMessage message("Interpret");
        message.setObject("Action", action, 2);
        EXPECT_TRUE(device->notify(message));
        EXPECT_EQ(message.hasAttribute("Time"), entry.hasTime) << entry.x;
        if (entry.hasTime)
        {
            EXPECT_EQ(message.getInt("Time"), entry.time);
        }
        action->releaseRef();
    }
}

TEST_F(TransportCommandTest, TogglesClearTheModifiersWhereTheyMust)
{
    UController::instance().setModifiers(UController::kCommand);
    EXPECT_TRUE(command("Metronome On"));
    // Without clearing, the command modifier would have opened the setup.
    EXPECT_EQ(value("metronomeOn").getValue(), 1);
    EXPECT_EQ(UController::instance().getModifiers(), 0);
    EXPECT_TRUE(command("Use Pre-/Post-Roll"));
    EXPECT_EQ(value("usePreRoll").getValue(), 1);
    EXPECT_EQ(value("usePostRoll").getValue(), 1);
}

TEST_F(TransportCommandTest, JogCommandsStepTheWrappingJog)
{
    // Starts at the top end, where a step right wraps from 1000 to 0 and a step left wraps back.
    // From the default 500 the wrap would not show.
    device->getJogValue().setValue(1000);
    EXPECT_TRUE(command("Jog Right"));
    EXPECT_EQ(device->getJogValue().getValue(), 0);
    EXPECT_TRUE(command("Jog Left"));
    EXPECT_EQ(device->getJogValue().getValue(), 1000);
}

TEST_F(TransportCommandTest, WindCommandsToggleOrActWhileTheKeyIsHeld)
{
    EXPECT_TRUE(command("Forward"));
    EXPECT_TRUE(device->isWindingForward());
    EXPECT_TRUE(command("Forward"));
    EXPECT_FALSE(device->isWindingForward());

    // A key command winds while the key is down and stops when it is let go.
    auto* action = new GAction("Transport", "Rewind");
    action->setFromKey(true);
    // Reports the key as already let go, so the wind has to end within interpret() itself; no step
    // follows before the checks.
    UController::instance().setKeyHeld(false);
    EXPECT_TRUE(device->interpret(action));
    action->releaseRef();
    EXPECT_FALSE(device->isWindingBackward());
    EXPECT_EQ(value("rewind").getValue(), 0);
}

TEST_F(TransportCommandTest, ReturnToZeroAndGotoEnd)
{
    device->locate(12.0);
    step();
    EXPECT_TRUE(command("Return to Zero"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 0.0);
    EXPECT_TRUE(command("Goto End"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 1800.0);
    // With a display offset the project's zero lies after time 0.
    device->setDisplayOffset(seconds(5.0));
    // Goes to the project's zero, or to time 0 if it stands there already: 1800 to 5, then 5 to 0,
    // then 0 to 5 again.
    EXPECT_TRUE(command("Return to Zero"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 5.0);
    EXPECT_TRUE(command("Return to Zero"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 0.0);
    EXPECT_TRUE(command("Return to Zero"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 5.0);
}

TEST_F(TransportCommandTest, PanelAndInputCommandsUseThePanelWhenThereIsOne)
{
    // Static so that the hooks reach them without a capture. Static values last beyond the test,
    // so both are reset before use in case it is run again.
    static bool panelOpen;
    static std::vector<std::string> handed;
    panelOpen = false;
    handed.clear();
    TransportServices::Panel& panel = TransportServices::panel();
    panel.exists = [] { return panelOpen; };
    panel.open = [] { return panelOpen = true; };
    panel.close = [] { panelOpen = false; };
    panel.handAction = [](GAction* action)
    {
        handed.push_back(action->getName().text8());
        return true;
    };
    bool checked = true;
    EXPECT_TRUE(available("Panel", &checked));
    EXPECT_FALSE(checked);
    // With no panel there, the command opens one first and then hands itself on; the next input
    // command finds it open and is just handed on.
    EXPECT_TRUE(command("Input Tempo"));
    EXPECT_TRUE(panelOpen);
    EXPECT_TRUE(available("Panel", &checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(command("Input Position"));
    EXPECT_EQ(handed, (std::vector<std::string>{"Input Tempo", "Input Position"}));
    EXPECT_TRUE(command("Panel"));
    EXPECT_FALSE(panelOpen);

    // The device's editor is the panel's window, opened when absent.
    static UView* panelView;
    panelView = new UView;
    panel.window = []() -> CmObject* { return panelOpen ? panelView : nullptr; };
    // The Panel command has just closed the panel, and the window hook answers null while it is
    // closed, so the device must open it before asking for the window.
    CmObject* editor = device->createView(0, 0);
    EXPECT_TRUE(panelOpen);
    EXPECT_EQ(editor, panelView);
    if (editor) editor->releaseRef();
    EXPECT_EQ(device->createView(1, 0), nullptr);
    // Two references are given back: the one createView() handed out, released above, and the one
    // made with the view.
    panelView->releaseRef();
}

TEST_F(TransportCommandTest, RetrospectiveRecordAnswersTheRecording)
{
    bool checked = false;
    // Row 5 of the table holds this command, but being listed is not enough: with nothing recorded
    // here it is neither available nor performed.
    EXPECT_FALSE(available("Retrospective Record", &checked));
    EXPECT_FALSE(command("Retrospective Record"));
}

TEST_F(TransportCommandTest, RestartReturnsAndPlaysFromTheStart)
{
    device->locate(2.0);
    step();
    playDevice();
    step(1.0);
    EXPECT_TRUE(command("Restart"));
    step();
    step(transport->getStartLatency() + 0.001);
    EXPECT_TRUE(device->isRunning());
    // The transport had played on from 2.0 for about a second. After the restart it is just past
    // its latency, so it stands near 2.0 again; the tolerance covers that little run.
    EXPECT_NEAR(transport->getPositionSeconds(), 2.0, 0.01);
}

} // namespace
