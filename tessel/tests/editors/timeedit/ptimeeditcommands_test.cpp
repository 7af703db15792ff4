// The time editor's commands on the test event view (with its snapper and
// ruler), and the editor state it keeps in the project and in its settings
// group: what each command changes, when it is refused, the wrap-arounds,
// and which stored keys bring back what.

#include "../timeview/eventviewtesting.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timescale/ptimescalevalues.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/commands/ukeycode.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/tools/gtool.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace EventViewTesting;

namespace
{

// In seconds, for times that are kept as they were set. Positions that pass through the view's
// pixels get wider tolerances below.
constexpr double kCommandsTolerance = 1e-6;

// Sends commands straight to the controller of an event view window and reads the effect from its
// scale, snapper, values and message line.
class TimeEditCommandsTest : public EventViewTest
{
protected:
    // Both settings outlive the window, so they go back to the state that the other tests expect.
    // peekInstance avoids creating a window manager just to reset it.
    void TearDown() override
    {
        if (UWindowManager* manager = UWindowManager::peekInstance()) manager->setUseProjectLayouts(false);
        PTimeEditController::applyColorizeEventBackground(true);
        EventViewTest::TearDown();
    }
    // The answer of "CanInterpret" (check) or "Interpret".
    int64 send(const char8* category, const char8* name, bool check = false, const char16* title = nullptr)
    {
        // The action's reference is kept until the controller has answered, since the message
        // refers to it.
        auto* action = new GAction(category, name);
        if (title) action->setTitle(title);
        FMessage message(check ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        // Goes directly to the controller and not through the command manager, so the commands
        // need not be registered for these tests.
        controller->notify(message);
        action->releaseRef();
        // Stays 0 if nobody answers. The tests read 1 as done or possible and -1 as refused for
        // now.
        int64 answer = 0;
        message.getInt("Answer", answer);
        return answer;
    }
    // Switches whether editor states are kept with the project, which storeAttributes depends on.
    // TearDown switches it off again.
    void keepEditorStates(bool state) { UWindowManager::instance()->setUseProjectLayouts(state); }
    double leftSeconds()
    {
        // getVisibleRange fills both ends in one call, so the end not wanted is fetched and
        // dropped.
        TTime l = seconds(0.0), r = seconds(0.0);
        controller->getVisibleRange(l, r);
        return l.seconds();
    }
    double rightSeconds()
    {
        TTime l = seconds(0.0), r = seconds(0.0);
        controller->getVisibleRange(l, r);
        return r.seconds();
    }
};

TEST_F(TimeEditCommandsTest, TheTableRegistersTwentyOneCommandsWithTheirKeys)
{
    struct Row
    {
        const char8* category;
        const char8* name;
        char16 key;
    };
    const Row rows[] = {
        {"Edit", "Autoscroll", u'f'},
        {"Edit", "Snap On/Off", u'j'},
        {"Zoom", "Zoom In", u'h'},
        {"Zoom", "Zoom Out", u'g'},
        {"Nudge", "Loop Range Left", 0},
        {"Nudge", "Loop Range Right", 0},
        {"Edit", "Select Next Grid Type", 0},
        {"Edit", "Select Prev Grid Type", 0},
        {"Edit", "Select Next Snap Type", 0},
        {"Edit", "Select Prev Snap Type", 0},
        {"Edit", "Snap Type: Grid", 0},
        {"Edit", "Snap Type: Grid Relative", 0},
        {"Edit", "Snap Type: Events", 0},
        {"Edit", "Snap Type: Shuffle", 0},
        {"Edit", "Snap Type: Magnetic Cursor", 0},
        {"Edit", "Snap Type: Grid + Cursor", 0},
        {"Edit", "Snap Type: Events + Cursor", 0},
        {"Edit", "Snap Type: Events + Grid + Cursor", 0},
        {"Edit", "Ruler Display Format", 0},
        {"Edit", "Ruler Mode: Time Linear", 0},
        {"Edit", "Ruler Mode: Bars+Beats Linear", 0},
    };
    // Checked first, so that a command added to the editor without a row here is noticed.
    ASSERT_EQ(PTimeEditController::countCommands(), int32(std::size(rows)));
    PTimeEditController::registerCommands();
    GCommandManager& manager = GCommandManager::instance();
    for (const Row& row : rows)
    {
        EXPECT_NE(manager.findCommand(row.category, row.name), nullptr) << row.name;
        // Rows with key 0 are looked up by name alone; the test makes no statement about their
        // keys.
        if (!row.key) continue;
        GKeyCommand* key = manager.findKeyCommand(UKeyCode(row.key, 0, 0));
        ASSERT_NE(key, nullptr) << row.name;
        EXPECT_EQ(key->getName(), row.name);
    }
}

TEST_F(TimeEditCommandsTest, GridAndSnapTypesWrapAroundAtBothEnds)
{
    UStringListValue* grid = scale()->getSnapValue();
    ASSERT_NE(grid, nullptr);
    // Starting at the last entry makes the next step wrap to the first, and the step back from
    // there wrap to the last.
    grid->setValue(grid->getMax());
    EXPECT_EQ(send("Edit", "Select Next Grid Type"), 1);
    EXPECT_EQ(grid->getValue(), grid->getMin());
    EXPECT_EQ(send("Edit", "Select Prev Grid Type"), 1);
    EXPECT_EQ(grid->getValue(), grid->getMax());

    // The modes run from kGrid, 0, to kEventsGridCursor, 7. Next takes 7 to 0, the first Prev
    // takes 0 back to 7, and the second goes on to 6, kEventsCursor.
    snapper->setMode(PSnapper::kEventsGridCursor);
    send("Edit", "Select Next Snap Type");
    EXPECT_EQ(snapper->getMode(), PSnapper::kGrid);
    send("Edit", "Select Prev Snap Type");
    EXPECT_EQ(snapper->getMode(), PSnapper::kEventsGridCursor);
    send("Edit", "Select Prev Snap Type");
    EXPECT_EQ(snapper->getMode(), PSnapper::kEventsCursor);

    // With no snapper to change, the check reports the command as not available.
    controller->setSnapper(nullptr);
    EXPECT_EQ(send("Edit", "Select Next Snap Type", true), -1) << "without a snapper";
}

TEST_F(TimeEditCommandsTest, SnapTypeNamesSelectTheirModesAndOtherRestsNothing)
{
    // The order is that of the mode numbers: "Shuffle" at index 3 must select mode 3, and the last
    // name mode 7.
    const char8* names[] = {"Grid",           "Grid Relative",   "Events",
                            "Shuffle",        "Magnetic Cursor", "Grid + Cursor",
                            "Events + Cursor", "Events + Grid + Cursor"};
    for (int32 mode = 0; mode < 8; ++mode)
    {
        const std::string command = std::string("Snap Type: ") + names[mode];
        EXPECT_EQ(send("Edit", command.c_str()), 1);
        EXPECT_EQ(snapper->getMode(), mode) << command;
    }
    // Mode 7 is still set from the loop. The first text starts with a valid name but goes on, the
    // second names nothing, so neither may match: the whole rest counts, not its beginning.
    send("Edit", "Snap Type: Grid Relatives");
    send("Edit", "Snap Type: ");
    EXPECT_EQ(snapper->getMode(), 7) << "another rest selects nothing";
}

TEST_F(TimeEditCommandsTest, SwitchesToggleAndUnknownCommandsPassOn)
{
    // The starting state is read and not assumed; two toggles must lead back to it.
    const int32 snap = controller->getSnapValue()->getValue();
    send("Edit", "Snap On/Off");
    EXPECT_NE(controller->getSnapValue()->getValue(), snap);
    send("Edit", "Snap On/Off");
    EXPECT_EQ(controller->getSnapValue()->getValue(), snap);
    const int32 scroll = controller->getAutoScrollValue()->getValue();
    send("Edit", "Autoscroll");
    EXPECT_NE(controller->getAutoScrollValue()->getValue(), scroll);

    const double zoom = scale()->getZoom();
    send("Zoom", "Zoom In");
    // The zoom is the time per pixel, so zooming in makes the number smaller.
    EXPECT_LT(scale()->getZoom(), zoom);
    send("Zoom", "Zoom Out");
    // The tolerance is relative to the zoom, since the two steps scale it down and up again and
    // may leave a rounding error.
    EXPECT_NEAR(scale()->getZoom(), zoom, zoom * 1e-6);

    EXPECT_EQ(send("Editors", "Show/Hide Overview", true), -1) << "without its value";
    // Asking for the value creates it, and from then on the command that was refused a moment ago
    // is available.
    UValue* overview = controller->getShowOverviewValue();
    const int32 shown = overview->getValue();
    EXPECT_EQ(send("Editors", "Show/Hide Overview"), 1);
    // Shown is the value's maximum and not simply 1, so the toggle goes between 0 and that
    // maximum.
    EXPECT_EQ(overview->getValue(), shown ? 0 : overview->getMax());
}

TEST_F(TimeEditCommandsTest, LoopRangeNudgesKeepTheLengthAndStopAtZero)
{
    EXPECT_EQ(send("Nudge", "Loop Range Left", true), -1) << "the ruler shows no cycle";
    // The nudges are tied to the cycle in the ruler: while it is hidden they are refused, as
    // checked above.
    controller->getRuler()->showTransportCycle(true);
    ASSERT_EQ(send("Nudge", "Loop Range Left", true), 1);
    const double step = scale()->getSnapStep();
    // A step of 0 would make the nudges move nothing and the expected places below meaningless.
    ASSERT_GT(step, 0.0);
    // The range starts half a step from zero, so a full step left does not fit. With a step of 1
    // it goes from 0.5 to 7.5 to 0 to 7, keeping its 7 seconds, and the nudge right makes it 1 to
    // 8.
    device->setLocators(seconds(step * 0.5), seconds(step * 0.5 + 7.0), false);
    send("Nudge", "Loop Range Left");
    EXPECT_NEAR(device->getCycleLeftValue().getTime().seconds(), 0.0, kCommandsTolerance);
    EXPECT_NEAR(device->getCycleRightValue().getTime().seconds(), 7.0, kCommandsTolerance);
    send("Nudge", "Loop Range Right");
    EXPECT_NEAR(device->getCycleLeftValue().getTime().seconds(), step, kCommandsTolerance);
    EXPECT_NEAR(device->getCycleRightValue().getTime().seconds(), step + 7.0, kCommandsTolerance);
}

TEST_F(TimeEditCommandsTest, RulerDisplayFormatStepsTheFormatAndTellsItsName)
{
    // A known starting format, so that the step away from it and the way round the list can be
    // checked.
    scale()->setDisplayFormat(TTimeDomain::kSeconds);
    EXPECT_EQ(send("Edit", "Ruler Display Format", false, u"Ruler Format"), 1);
    EXPECT_NE(scale()->getDomain().getType(), TTimeDomain::kSeconds);
    // Takes the name from the scale's new format, so the test need not know which entry follows
    // seconds.
    TTimeFormatValue name(scale()->getDomain());
    Veltraxon::String text;
    name.toString(text);
    EXPECT_EQ(controller->getLastMessage(), std::u16string(u"Ruler Format: ") + text.text16());
    // Round the list back to seconds.
    for (int32 i = 0; i < 8 && scale()->getDomain().getType() != TTimeDomain::kSeconds; ++i)
        send("Edit", "Ruler Display Format", false, u"Ruler Format");
    // The loop gives up after eight steps, so a list that does not wrap fails here instead of
    // running on for ever.
    EXPECT_EQ(scale()->getDomain().getType(), TTimeDomain::kSeconds) << "after the last entry the first";
}

TEST_F(TimeEditCommandsTest, RulerModesSwitchTheScaleAndShowTheTitle)
{
    // The test starts from the other mode, otherwise the first switch would prove nothing.
    ASSERT_TRUE(scale()->isTimeLinear());
    EXPECT_EQ(send("Edit", "Ruler Mode: Bars+Beats Linear", false, u"Bars"), 1);
    EXPECT_TRUE(scale()->isBarsBeatsLinear());
    EXPECT_EQ(controller->getLastMessage(), u"Bars");
    // Neither the scale nor the message may change: the title is shown after a mode was
    // recognised, not for every command that starts with "Ruler Mode: ".
    send("Edit", "Ruler Mode: Something Else", false, u"Other");
    EXPECT_TRUE(scale()->isBarsBeatsLinear());
    EXPECT_EQ(controller->getLastMessage(), u"Bars") << "another rest does nothing";
    send("Edit", "Ruler Mode: Time Linear", false, u"Time");
    EXPECT_TRUE(scale()->isTimeLinear());
    EXPECT_EQ(controller->getLastMessage(), u"Time");
}

TEST_F(TimeEditCommandsTest, TheWindowZoomFactorOfTheSettingsGroup)
{
    struct Case
    {
        const char* name;
        bool present;
        double factor;
    };
    // A time per pixel. Over 600 pixels it makes 12 seconds, so each case starts with the range
    // from 10 to 22.
    const double before = 0.02;
    // Of the stored factors, -1 stands for the maximum zoom, 0 for the whole range and -2 for
    // leaving the zoom alone. A group without the key acts like 0.
    for (const Case& c : {Case{"maximum", true, -1.0}, Case{"whole range", true, 0.0},
                          Case{"unchanged", true, -2.0}, Case{"absent", false, 0.0}})
    {
        // Set again for each case, so that a zoom left by the case before cannot pass for the
        // result.
        ASSERT_TRUE(controller->setVisibleRange(seconds(10.0), seconds(10.0 + before * 600), true, false, 0));
        const double zoom = scale()->getZoom();
        FDefaults group("TimeEditCommandsTest");
        if (c.present) group.setFloat("Window Zoom Factor", c.factor);
        // The same in each group, so the cases differ in the zoom factor alone.
        group.setInt("Display Format", -1);
        controller->loadEditorDefaults(&group);
        if (c.factor == -1.0 && c.present)
            EXPECT_NEAR(scale()->getZoom(), scale()->getMaxZoom(), 1e-12) << c.name;
        else if (c.factor == -2.0)
            EXPECT_DOUBLE_EQ(scale()->getZoom(), zoom) << c.name;
        else
        {
            // Reached by the stored 0 and by the absent key: the view must show the scale from its
            // origin to its end, give or take 5 percent at the end.
            EXPECT_NEAR(leftSeconds(), scale()->getOrigin().seconds(), 0.5) << c.name;
            EXPECT_NEAR(rightSeconds(), scale()->getEnd().seconds(), scale()->getEnd().seconds() * 0.05) << c.name;
        }
    }
    // Saved at the maximum it reads -1 again.
    FDefaults saved("TimeEditCommandsTest");
    // The factor -1 goes in as a time and selects the maximum, which must be written as -1 again
    // and not as the zoom it led to.
    controller->setZoomFactor(seconds(-1.0));
    controller->saveEditorDefaults(&saved);
    EXPECT_DOUBLE_EQ(saved.getFloat("Window Zoom Factor"), -1.0);
}

TEST_F(TimeEditCommandsTest, ProjectStateKeysNeedTheEditorStateFlag)
{
    ASSERT_TRUE(controller->setVisibleRange(seconds(5.0), seconds(35.0), true, false, 0));
    FAttributes without;
    // Editor states are off here, so the visible range must not be written.
    controller->storeAttributes(without);
    double value = 0.0;
    EXPECT_FALSE(without.getFloat("Zoom Left", value));

    keepEditorStates(true);
    snapper->setMode(PSnapper::kEvents);
    // Suspended as by a manipulation while following playback.
    controller->getAutoScrollValue()->setValue(0);
    // The value says off, but the flag marks it as merely suspended. What is stored must be the
    // state to come back to, which is on.
    controller->setStateFlags(controller->getStateFlags() | PTimeEditController::kAutoScrollSuspended);
    FAttributes with;
    controller->storeAttributes(with);
    ASSERT_TRUE(with.getFloat("Zoom Left", value));
    EXPECT_NEAR(value, leftSeconds(), kCommandsTolerance);
    int32 number = 0;
    ASSERT_TRUE(with.getInt("AutoscrollOnOff", number));
    EXPECT_EQ(number, 1) << "written while suspended";
    EXPECT_FALSE(with.getInt("Is PPQLinear", number));
    ASSERT_NE(with.getSubAttributes("Snapper"), nullptr);
    // Cleared again, so that the restoring below is judged by the stored keys and not by the flag.
    controller->setStateFlags(controller->getStateFlags() & ~PTimeEditController::kAutoScrollSuspended);

    // Restoring: auto-scroll back on, the snapper's mode; a left edge
    // without a right one keeps the range.
    snapper->setMode(PSnapper::kGrid);
    controller->getAutoScrollValue()->setValue(0);
    // A range well away from the stored 5 to 35, so that both an unwanted and a wanted move would
    // show.
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(130.0), true, false, 0));
    const double left = leftSeconds(), right = rightSeconds();
    FAttributes partial;
    // Half a range: 20 on the left with nothing on the right. Applying it alone would change the
    // length shown, so it must be ignored.
    partial.setFloat("Zoom Left", 20.0);
    controller->restoreAttributes(partial);
    EXPECT_DOUBLE_EQ(leftSeconds(), left);
    EXPECT_DOUBLE_EQ(rightSeconds(), right);
    controller->restoreAttributes(with);
    EXPECT_EQ(controller->getAutoScrollValue()->getValue(), 1);
    EXPECT_EQ(snapper->getMode(), PSnapper::kEvents);
    // Wider than the tolerance for the stored number, because the range passes through the scale
    // and the view on its way back.
    EXPECT_NEAR(leftSeconds(), 5.0, 0.5);
}

// A tool with two options, so that a stored option can be told apart.
class TimeEditCommandsBrushTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(TimeEditCommandsBrushTool, GTool)

    TimeEditCommandsBrushTool()
    {
        addOption(u"Thin", 10, nullptr, nullptr);
        addOption(u"Wide", 20, nullptr, nullptr);
    }
    TimeEditCommandsBrushTool(const TimeEditCommandsBrushTool& other) = default;
    const char8* getName() const override { return "Brush Tool"; }
};

TEST_F(TimeEditCommandsTest, TheToolConfigurationTravelsWithTheSettingsAndTheProject)
{
    auto* tools = new GEditUnitController;
    tools->addTool(new GSelectTool(nullptr));
    // The pointer stays for reading the brush's own option; the tool itself is handed to the unit.
    auto* brush = new TimeEditCommandsBrushTool;
    tools->addTool(brush);
    // The tools have to be in the unit before it joins the editor, whose tool value then covers
    // them. The brush was added last, so the value's maximum is its index.
    controller->addUnit(tools);
    ASSERT_GE(controller->getToolValue()->getMax(), 1);
    const int32 brushIndex = controller->getToolValue()->getMax();

    // The settings group: written as a configuration and read back.
    controller->selectToolIndex(brushIndex);
    // Sets the option of the current tool, so the brush has to be selected first.
    controller->setCurrentToolOption(1);
    FDefaults saved("TimeEditCommandsTest");
    controller->saveEditorDefaults(&saved);
    ASSERT_NE(saved.getObject("Tool Configuration", "FAttributes"), nullptr);
    // Tool and option are both moved away from what was saved, so that loading has something to
    // bring back.
    controller->selectToolIndex(0);
    brush->setOptionIndex(0);
    controller->loadEditorDefaults(&saved);
    EXPECT_EQ(controller->getToolValue()->getValue(), brushIndex);
    EXPECT_EQ(brush->getOptionIndex(), 1);

    // Without a configuration: an index beyond the tools falls back to the
    // first; one in range leaves the tool; the option goes to the current tool.
    struct Case
    {
        int32 stored;
        int32 expected;
    };
    // With the brush at index 1, for example, a stored 4 is beyond the tools and selects 0, while
    // a stored 1 keeps the brush.
    for (const Case& c : {Case{brushIndex + 3, 0}, Case{brushIndex, brushIndex}})
    {
        controller->selectToolIndex(brushIndex);
        brush->setOptionIndex(1);
        // A new group without "Tool Configuration", so that the two plain numbers are used.
        FDefaults plain("TimeEditCommandsTest");
        plain.setInt("Tool Selected", c.stored);
        plain.setInt("Tool Option Selected", 0);
        controller->loadEditorDefaults(&plain);
        EXPECT_EQ(controller->getToolValue()->getValue(), c.expected) << c.stored;
        // After the fallback the stored option went to the first tool, so the brush's option says
        // something in the other case alone.
        if (c.expected == brushIndex)
        {
            EXPECT_EQ(brush->getOptionIndex(), 0) << c.stored;
        }
    }

    // The project state keeps it too, while editor states are kept.
    keepEditorStates(true);
    controller->selectToolIndex(brushIndex);
    FAttributes project;
    controller->storeAttributes(project);
    ASSERT_NE(project.getSubAttributes("Tool Configuration"), nullptr);
    // Leaves the brush before restoring, so the final check cannot pass by itself.
    controller->selectToolIndex(0);
    controller->restoreAttributes(project);
    EXPECT_EQ(controller->getToolValue()->getValue(), brushIndex);
}

TEST_F(TimeEditCommandsTest, ColorizingTheBackgroundInvalidatesEveryTimeView)
{
    // The setting is shared by all editors; TearDown turns it on again, and the steps below count
    // on that start.
    ASSERT_TRUE(PTimeEditController::isColorizeEventBackground());
    window->retain();
    // The change reaches views through the windows on the desktop, so the test window has to be
    // listed there to be found.
    UDesktop::addWindow(window, UDesktop::kDocumentPlane); // takes over that reference
    // From here on, redraws caused by opening the window are out of the count.
    eventView()->invalidations = 0;
    PTimeEditController::applyColorizeEventBackground(true);
    EXPECT_EQ(eventView()->invalidations, 0) << "the same value changes nothing";
    PTimeEditController::applyColorizeEventBackground(false);
    EXPECT_GT(eventView()->invalidations, 0);
    EXPECT_FALSE(PTimeEditController::isColorizeEventBackground());
    UDesktop::removeWindow(window); // releases the reference it took over
}

} // namespace
