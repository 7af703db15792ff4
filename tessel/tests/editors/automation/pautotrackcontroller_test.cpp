// The automation lane's controller: its parameter menu (order, marks, the
// remove items), choosing a parameter in place of the lane, the hide and add
// buttons, the switches against the recorder's suspension, and the removals
// that ask first and leave no undo step.

#include "base/messages/fmessage.h"
#include "base/values/uvalueproxy.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fviewnode.h"
#include "gui/text/utextdisplay.h"
#include "model/events/mevent.h"
#include "model/events/meventcontroller.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "tessel/tests/editors/automation/automationlanetesting.h"
#include "testsupport/translationtesting.h"

#include <algorithm>

using namespace AutomationLaneTesting;
using Veltraxon::String;

namespace
{

class AutoTrackControllerTest : public AutomationLaneTest
{
};

// Hears what the lane sends to the controller of the track it belongs to.
class OwnerController : public MEventController
{
    CM_DECLARE_CLASS_IDENTITY(OwnerController, MEventController)

    explicit OwnerController(MEvent* track) : MEventController(track, nullptr) {}
    OwnerController(const OwnerController&) = delete;
    CmObject* clone() const override { return nullptr; }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("SetAutomationTrack")) switched.push_back(message.getObject("Track"));
        return true;
    }

    std::vector<CmObject*> switched;
};

TEST_F(AutoTrackControllerTest, TheRegistryMakesItForLanesAndItBindsTheLanesValues)
{
    EXPECT_EQ(controller->getAutomationTrackEvent(), lane);
    EXPECT_EQ(controller->getAutomationNode(), node);
    for (const char8* name :
         {"name", "locked", "muteAutomation", "addTrack", "hideTrack", "preview", "selectParameter",
          "parameterName", "panels", "parameter", "readEnable", "writeEnable", "diff"})
    {
        UValue* value = controller->getValue(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(controller->getValue(name), value) << name << " is made once";
    }
    String name;
    controller->getValue("name")->toString(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Synth");
    // The live parameter is the device's value of the lane's tag.
    auto* parameter = static_cast<UValueProxy*>(controller->getValue("parameter"));
    EXPECT_EQ(parameter->getTarget(), device->values[100]);
    EXPECT_EQ(controller->getValue("diff"), &lane->getDifferenceValue());
    EXPECT_EQ(controller->getValue("selectParameter"), controller->getParameterMenu());

    lane->setValueKind(MAutomationTrackEvent::kDiscrete);
    EXPECT_TRUE(controller->checkCondition("discreteType"));
    EXPECT_FALSE(controller->checkCondition("toggleType"));
    EXPECT_TRUE(controller->checkCondition("canAddTrack"));
    EXPECT_FALSE(controller->checkCondition("previewMode"));

    // The meter draws the difference in the style its options ask for.
    for (const auto& [options, style] : {std::pair<const char8*, int32>{"usebackcolor", 38}, {"", 6}})
    {
        FViewNode description(FViewNode::kView, "meter", "", URect(0, 0, 40, 8));
        description.setAttribute("options", options);
        UView* meter = controller->createSubObject(&description);
        ASSERT_NE(meter, nullptr);
        EXPECT_TRUE(meter->isA("UCustomSwitch"));
        EXPECT_EQ(static_cast<UControl*>(meter)->getValue(), &lane->getDifferenceValue());
        EXPECT_EQ(static_cast<USwitch*>(meter)->getStyle(), style) << options;
        meter->releaseRef();
    }
}

TEST_F(AutoTrackControllerTest, TheMenuListsAutomatedParametersFirstThenTheOtherNamedOnes)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Unknown", u"Unbekannt");
    auto* filter = new LaneDevice("Filter", u"Filter", {{200, u"Mode"}, {201, u"Slope"}}, 0, device);
    auto* deep = new LaneDevice("Stage", u"Stage", {{300, u"Gain"}}, 0, filter);
    laneWith(102, {1.0});
    laneWith(200, {2.0}, filter);
    // Tag -1 has a lane without points: it is no entry, but the search goes on to -2.
    laneWith(-1, {});
    laneWith(-2, {3.0});
    // A lane on screen is no choice, even with points.
    MAutomationTrackEvent* shown = laneWith(101, {4.0});
    shown->setShown(true);
    node->setExpanded(true);
    (void)deep;

    controller->getParameterMenu()->rebuildMenu();
    const std::vector<std::u16string> expected = {u"Unbekannt 2 *",
                                                  u"Drive *",
                                                  u"Filter - Mode *",
                                                  u"Cutoff",
                                                  u"Filter - Slope",
                                                  u"Filter:Stage - Gain",
                                                  u"More...",
                                                  u"-",
                                                  u"Remove Parameter",
                                                  u"Remove Cutoff Automation",
                                                  u"Remove all Automation of Track",
                                                  u"Remove Effect Automation",
                                                  u"Remove EQ Automation",
                                                  u"Remove Unused Parameters"};
    EXPECT_EQ(menuTitles(), expected);
    // The item of a parameter carries its entry's index; the lane's own is current.
    PAutoTagListValue* menu = controller->getParameterMenu();
    EXPECT_EQ(tagOf(u"Drive *"), 1);
    EXPECT_EQ(menu->getEntry(1)->getTag(), 102);
    EXPECT_EQ(menu->getEntry(2)->getNode(), filter);
    EXPECT_EQ(tagOf(u"Remove Parameter"), PAutoTagListValue::kRemoveParameterTag);
    EXPECT_EQ(menu->getValue(), 3) << "Cutoff";
    String title;
    controller->getValue("parameterName")->toString(title);
    EXPECT_EQ(std::u16string(title.text16()), u"Cutoff");

    // A sub-device shown without a folder is no step of the path.
    filter->setNodeFlags(PSelectParamDialog::kShownWithoutFolder);
    menu->rebuildMenu();
    EXPECT_EQ(menuTitles()[2], u"Mode *");

    // A lane appended as a track of its own offers no "Remove Parameter", and
    // is not listed as a choice of its own.
    lane->setAppended(true);
    menu->rebuildMenu();
    const std::vector<std::u16string> titles = menuTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), u"Remove Parameter"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), u"Cutoff"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), u"Remove Cutoff Automation"), 1);
}

TEST_F(AutoTrackControllerTest, WithoutADeviceTheMenuIsDisabledAndHoldsOnlyTheRemoveItems)
{
    UValue* nameValue = controller->getValue("name");
    node->resetConnections();
    lane->getAutomationTrack()->changed(PAutoTrackController::kDeviceChanged);
    deliver();
    EXPECT_FALSE(controller->getParameterMenu()->isEnabled());
    EXPECT_EQ(controller->getParameterMenu()->countEntries(), 0);
    EXPECT_EQ(menuTitles().front(), u"Remove Parameter");
    EXPECT_EQ(static_cast<UValueProxy*>(controller->getValue("parameter"))->getTarget(), nullptr);
    String name;
    nameValue->toString(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Synth") << "the name stays until a device comes";

    ASSERT_TRUE(node->connectDevice(device));
    lane->getAutomationTrack()->changed(PAutoTrackController::kDeviceChanged);
    deliver();
    EXPECT_TRUE(controller->getParameterMenu()->isEnabled());
    EXPECT_GT(controller->getParameterMenu()->countEntries(), 0);
    EXPECT_EQ(static_cast<UValueProxy*>(controller->getValue("parameter"))->getTarget(), device->values[100]);
}

TEST_F(AutoTrackControllerTest, ChoosingAParameterShowsItInPlaceOfTheLane)
{
    laneWith(101, {});
    MAutomationTrackEvent* drive = laneWith(102, {1.0});
    lane->setShown(true);
    lane->setSelected(true);
    node->setExpanded(true);
    // Drive comes to follow Cutoff.
    ASSERT_EQ(laneOrder(), (std::vector<int32>{100, 101, 102}));

    PAutoTagListValue* menu = controller->getParameterMenu();
    menu->rebuildMenu();
    const int32 driveItem = tagOf(u"Drive *");
    ASSERT_GE(driveItem, 0);
    FMessage select("MenuSelect");
    select.setInt("Tag", driveItem);
    EXPECT_TRUE(menu->notify(select));
    EXPECT_TRUE(lane->isLaneShown()) << "the choice waits until the menu closed";
    deliver();
    EXPECT_FALSE(lane->isLaneShown());
    EXPECT_TRUE(drive->isLaneShown());
    EXPECT_TRUE(drive->isSelected()) << "the chosen lane takes over the selection";
    EXPECT_FALSE(lane->isSelected());
    EXPECT_EQ(laneOrder(), (std::vector<int32>{100, 102, 101}));

    // A parameter without a lane gets one, moved to follow the lane.
    FMessage create("SelectTrack");
    create.setInt("Tag", 103);
    create.setObject("Device", device, 0);
    lane->setShown(true);
    drive->setShown(false);
    controller->notify(create);
    MAutomationTrackEvent* made = node->findTrackEvent(103);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isLaneShown());
    EXPECT_EQ(laneOrder(), (std::vector<int32>{100, 103, 102, 101}));

    // A parameter whose lane is on screen already changes nothing.
    lane->setShown(true);
    FMessage again("SelectTrack");
    again.setInt("Tag", 103);
    again.setObject("Device", device, 0);
    controller->notify(again);
    EXPECT_TRUE(lane->isLaneShown());
    EXPECT_TRUE(made->isLaneShown());

    // An index beyond the entries only clears them; nothing is posted.
    menu->rebuildMenu();
    FMessage beyond("MenuSelect");
    beyond.setInt("Tag", 500);
    menu->notify(beyond);
    EXPECT_EQ(menu->countEntries(), 0);
    EXPECT_FALSE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(controller)));
}

TEST_F(AutoTrackControllerTest, HidingTheOnlyShownLaneCollapsesTheNodeAndAddingShowsTheNextBehindIt)
{
    struct Case
    {
        bool secondShown;
        bool expandedAfter;
        bool laneShownAfter;
    };
    const Case cases[] = {{false, false, true}, {true, true, false}};
    for (const Case& c : cases)
    {
        MAutomationTrackEvent* other = laneWith(101, {});
        lane->setShown(true);
        other->setShown(c.secondShown);
        node->setExpanded(true);
        UValue* hide = controller->getValue("hideTrack");
        hide->editValue(1);
        hide->editValue(0);
        deliver();
        EXPECT_EQ(node->isExpanded(), c.expandedAfter) << c.secondShown;
        EXPECT_EQ(lane->isLaneShown(), c.laneShownAfter) << c.secondShown;
        node->setExpanded(false);
    }

    // Add: the next lane that is not shown, moved right behind this one.
    MAutomationTrackEvent* drive = laneWith(102, {});
    for (int32 i = 0; i < node->countTrackEvents(); ++i)
        node->trackEventAt(i)->setShown(false);
    lane->setShown(true);
    node->findTrackEvent(101)->setShown(true);
    drive->setSelected(true);
    ASSERT_EQ(laneOrder(), (std::vector<int32>{100, 101, 102}));
    controller->getValue("addTrack")->editValue(1);
    EXPECT_TRUE(drive->isLaneShown());
    EXPECT_FALSE(drive->isSelected());
    EXPECT_EQ(laneOrder(), (std::vector<int32>{100, 102, 101}));
}

TEST_F(AutoTrackControllerTest, TheSwitchesFollowTheTrackAndShowOffWhileTheRecorderSuspendsThem)
{
    UValue* read = controller->getValue("readEnable");
    UValue* write = controller->getValue("writeEnable");
    // The user's switch sets the device's.
    write->editValue(1);
    read->editValue(1);
    EXPECT_TRUE(device->isWriteEnabled());
    EXPECT_TRUE(device->isReadEnabled());
    deliver();
    EXPECT_EQ(write->getValue(), 1);
    EXPECT_TRUE(write->isEnabled());

    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    recorder.setSuspended(MAutomationRecorder::kAllCategories, false, true);
    deliver();
    EXPECT_EQ(write->getValue(), 0) << "shown off while writing is suspended";
    EXPECT_FALSE(write->isEnabled());
    EXPECT_TRUE(lane->getAutomationTrack()->isWrite()) << "the track's own switch stays";
    EXPECT_EQ(read->getValue(), 1) << "reading is not suspended";
    EXPECT_TRUE(read->isEnabled());
    recorder.setSuspended(MAutomationRecorder::kAllCategories, false, false);
    deliver();
    EXPECT_EQ(write->getValue(), 1);

    // A locked lane disables both and its mute and panel buttons stay usable
    // only while the lane is not read-only.
    controller->getValue("locked")->editValue(1);
    EXPECT_TRUE(lane->isLocked());
    deliver();
    EXPECT_FALSE(read->isEnabled());
    EXPECT_FALSE(write->isEnabled());
    controller->setReadOnly(true);
    EXPECT_FALSE(controller->getValue("muteAutomation")->isEnabled());
    EXPECT_FALSE(controller->getValue("panels")->isEnabled());
    controller->setReadOnly(false);
    EXPECT_TRUE(controller->getValue("muteAutomation")->isEnabled());

    // Preview can only be asked for while the recorder previews.
    EXPECT_FALSE(controller->getValue("preview")->isEnabled());
}

TEST_F(AutoTrackControllerTest, PreviewAsksTheRecorderAndTheOtherButtonsSpringBack)
{
    MAutomationRecorder& recorder = MAutomationRecorder::instance();
    UValue* preview = controller->getValue("preview");
    // Refused outside preview mode: the switch shows the lane's state again.
    preview->editValue(1);
    EXPECT_EQ(preview->getValue(), 0);
    recorder.setPreviewMode(true);
    deliver();
    EXPECT_TRUE(preview->isEnabled());
    preview->editValue(1);
    EXPECT_TRUE(lane->getTrackFlags() & MAutomationTrackEvent::kInPreview);
    deliver();
    EXPECT_EQ(preview->getValue(), 1);

    // The panel button opens the device's editor and springs back.
    UValue* panels = controller->getValue("panels");
    panels->editValue(1);
    EXPECT_EQ(panels->getValue(), 0);

    // A text display of the parameter menu shows the menu's title.
    auto* display =
        new UTextDisplay(Veltraxon::Rect(0, 0, 80, 16), 0, controller->getParameterMenu(), nullptr, 0);
    display->setText(String(u"-"));
    FViewNode description(FViewNode::kView, "text", "", URect(0, 0, 80, 16));
    EXPECT_EQ(controller->adaptView(display, &description), display);
    String shown;
    display->getText(shown);
    EXPECT_EQ(std::u16string(shown.text16()), u"Cutoff");
    display->releaseRef();
}

TEST_F(AutoTrackControllerTest, AnAppendedLaneHandsTheChoiceToItsTracksController)
{
    auto* owner = new MTrackEvent;
    ASSERT_TRUE(owner->setAutomationNode(node));
    auto* ownerController = new OwnerController(owner);
    owner->setObject(MEvent::kControllerId, ownerController, 1, 3);
    ownerController->retain(); // the rows' reference, beside the cache's
    ASSERT_EQ(node->getFirstOwner(), owner);
    lane->setAppended(true);
    laneWith(101, {});

    FMessage select("SelectTrack");
    select.setInt("Tag", 101);
    select.setObject("Device", device, 0);
    controller->notify(select);
    ASSERT_EQ(ownerController->switched.size(), 1u);
    EXPECT_EQ(ownerController->switched[0], node->findTrackEvent(101));
    EXPECT_TRUE(lane->isAppended()) << "the track controller makes the switch";

    // Removing the appended lane's parameter shows the next lane first.
    laneWith(100, {1.0});
    answer() = 1;
    FMessage remove("RemoveParameter");
    controller->notify(remove);
    EXPECT_EQ(ownerController->switched.size(), 2u);
    EXPECT_EQ(lane->getPointList()->count(), 0);

    ownerController->releaseRef();
    owner->setAutomationNode(nullptr);
    owner->releaseRef();
}

TEST_F(AutoTrackControllerTest, ALaneBlockedByItsDeviceStartsReadOnly)
{
    // A blocking device blocks the lanes whose parameter it lacks.
    device->setNodeFlags(device->getNodeFlags() | 0x40);
    MAutomationTrackEvent* missing = node->createTrackEvent(999, device);
    ASSERT_TRUE(missing->isDeviceLocked());
    PAutoTrackController* blocked = controllerOf(missing);
    ASSERT_NE(blocked, nullptr);
    EXPECT_TRUE(blocked->isReadOnly());
    EXPECT_FALSE(blocked->getValue("muteAutomation")->isEnabled());
    EXPECT_FALSE(blocked->getValue("locked")->isEnabled());
    EXPECT_FALSE(controller->isReadOnly()) << "its parameter is there";
    EXPECT_TRUE(controller->getValue("muteAutomation")->isEnabled());
}

TEST_F(AutoTrackControllerTest, MutingGoesStraightToTheLaneWithoutAnUndoStep)
{
    controller->getValue("muteAutomation")->editValue(1);
    EXPECT_TRUE(lane->isMuted());
    EXPECT_EQ(root->getActionHistory()->countUndo(), 0);
    controller->getValue("muteAutomation")->editValue(0);
    EXPECT_FALSE(lane->isMuted());
    // A muted lane still shows its read switch: muting is no suspension.
    lane->getAutomationTrack()->setRead(true);
    controller->getValue("muteAutomation")->editValue(1);
    deliver();
    EXPECT_EQ(controller->getValue("readEnable")->getValue(), 1);
}

TEST_F(AutoTrackControllerTest, RemovingAParameterAsksAndOnlyRemoveDeletesWithoutAnUndoStep)
{
    laneWith(100, {1.0, 2.0});
    MAutomationTrackEvent* unused = laneWith(101, {});
    MAutomationTrackEvent* used = laneWith(102, {5.0});
    struct Case
    {
        const char8* message;
        int32 button;
        int32 pointsLeft;
        bool unusedLeft;
    };
    const Case cases[] = {{"RemoveParameter", 2, 2, true},
                          {"RemoveUnused", 2, 2, true},
                          {"RemoveUnused", 1, 2, false},
                          {"RemoveParameter", 1, 0, false}};
    for (const Case& c : cases)
    {
        asked().clear();
        answer() = c.button;
        FMessage message(c.message);
        controller->notify(message);
        ASSERT_EQ(asked().size(), 1u) << c.message;
        EXPECT_EQ(asked()[0], u"You can not undo this operation! Do you want to go on?");
        EXPECT_EQ(lane->getPointList()->count(), c.pointsLeft) << c.message << c.button;
        EXPECT_EQ(node->findTrackEvent(101) != nullptr, c.unusedLeft) << c.message << c.button;
    }
    EXPECT_EQ(node->findTrackEvent(102), used) << "a lane with points is used";
    EXPECT_EQ(used->getPointList()->count(), 1);
    EXPECT_EQ(root->getActionHistory()->countUndo(), 0);
    (void)unused;

    // The menu's own removal of this lane's automation is one undoable step.
    laneWith(100, {1.0});
    controller->getParameterMenu()->selectItem(PAutoTagListValue::kRemoveThisTag);
    EXPECT_EQ(lane->getPointList()->count(), 0);
    EXPECT_EQ(root->getActionHistory()->countUndo(), 1);

    // "Remove Parameter" from the menu runs after the menu closed.
    asked().clear();
    controller->getParameterMenu()->selectItem(PAutoTagListValue::kRemoveParameterTag);
    EXPECT_TRUE(asked().empty());
    deliver();
    EXPECT_EQ(asked().size(), 1u);
}

} // namespace
