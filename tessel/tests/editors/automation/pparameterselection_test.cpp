// The "Add Parameter" dialog: the tree of a device's parameters (folders,
// merged sub-devices, sub-devices without a folder), and what OK does with a
// choice: the missing lanes made, the first shown in the lane the dialog came
// from, nothing for lanes already on screen.

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "tessel/tests/editors/automation/automationlanetesting.h"

#include <functional>
#include <string>

using namespace AutomationLaneTesting;

namespace
{

class SelectParamDialogTest : public AutomationLaneTest
{
protected:
    void TearDown() override
    {
        UModalDialog::setRunner(nullptr);
        AutomationLaneTest::TearDown();
    }

    // Each entry as depth and title, depth first.
    static void outline(GTreeEntry* entry, int32 depth, std::vector<std::u16string>& out)
    {
        for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        {
            std::u16string row(static_cast<size_t>(depth), u' ');
            auto* description = sub->getDataObject() && sub->getDataObject()->isA("PParameterDescription")
                                    ? static_cast<PParameterDescription*>(sub->getDataObject())
                                    : nullptr;
            row += description ? description->getText().text16()
                               : (std::u16string(u"[") + sub->getNameText() + u"]");
            out.push_back(row);
            outline(sub, depth + 1, out);
        }
    }
    static std::vector<std::u16string> outlineOf(PSelectParamDialog& dialog)
    {
        std::vector<std::u16string> rows;
        outline(dialog.getTree()->getRootEntry(), 0, rows);
        return rows;
    }
    // The entries with these titles (parameters by text, folders by name).
    static void select(PSelectParamDialog& dialog, const std::vector<std::u16string>& titles)
    {
        CmArray entries;
        std::function<void(GTreeEntry*)> walk = [&](GTreeEntry* entry)
        {
            for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
            {
                auto* description = sub->getDataObject() && sub->getDataObject()->isA("PParameterDescription")
                                        ? static_cast<PParameterDescription*>(sub->getDataObject())
                                        : nullptr;
                const std::u16string title =
                    description ? description->getText().text16() : sub->getNameText();
                if (std::find(titles.begin(), titles.end(), title) != titles.end()) entries.add(sub);
                walk(sub);
            }
        };
        walk(dialog.getTree()->getRootEntry());
        ASSERT_EQ(entries.count(), static_cast<int32>(titles.size()));
        dialog.getTreeView()->getTreeViewer()->selectEntries(entries, false);
    }
    // Runs the dialog from the lane's controller: the user selects the
    // titles and presses Return (OK) or Escape.
    int32 runFromLane(const std::vector<std::u16string>& titles, bool confirm)
    {
        static std::function<void(UModalDialog&)> play;
        int32 runs = 0;
        play = [&](UModalDialog& shown)
        {
            ++runs;
            auto* dialog = dynamic_cast<PSelectParamDialog*>(&shown);
            ASSERT_NE(dialog, nullptr);
            select(*dialog, titles);
            shown.onKeyDown(UKeyCode(0, confirm ? UKeyCode::kReturn : UKeyCode::kEscape, 0));
        };
        UModalDialog::setRunner(
            [](UModalDialog& shown)
            {
                play(shown);
                return 0;
            });
        FMessage run("RunAddDialog");
        controller->notify(run);
        deliver();
        UModalDialog::setRunner(nullptr);
        return runs;
    }
};

TEST_F(SelectParamDialogTest, TheTreeHoldsFoldersMergedSubDevicesAndSubDevicesWithoutFolders)
{
    new LaneDevice("Filter", u"Filter", {{200, u"Mode"}, {201, u"Slope"}}, 0, device);
    // Merged with its one parameter: one leaf "name - parameter".
    new LaneDevice("Pan", u"Pan", {{300, u"Position"}}, PSelectParamDialog::kMergedEntry, device);
    // Merged, but with two parameters: a folder all the same.
    new LaneDevice("Send", u"Send", {{400, u"Level"}, {401, u"On"}}, PSelectParamDialog::kMergedEntry,
                   device);
    // The flags as projects store them ("NodeFlags"). Merged, its automation
    // with its parent (0x4): its parameters join the parent.
    new LaneDevice("Inline", u"Inline", {{500, u"Width"}, {501, u"Depth"}}, 0x10 | 0x4, device);
    // Merged and without a folder of its own in paths (0x2): a folder here.
    new LaneDevice("Apart", u"Apart", {{510, u"Gain"}, {511, u"Trim"}}, 0x10 | 0x2, device);
    // Nothing inside: no folder.
    new LaneDevice("Empty", u"Empty", {}, 0, device);
    auto* nested = new LaneDevice("Outer", u"Outer", {}, 0, device);
    new LaneDevice("Inner", u"Inner", {{600, u"Depth"}}, PSelectParamDialog::kMergedEntry, nested);

    auto* dialog = new PSelectParamDialog(lane);
    const std::vector<std::u16string> expected = {
        u"Cutoff", u"Resonance",      u"Drive",  u"Unknown", u"[Filter]", u" Mode",
        u" Slope", u"Pan - Position", u"[Send]", u" Level",  u" On",      u"Width",
        u"Depth",  u"[Apart]",        u" Gain",  u" Trim",   u"[Outer]",  u" Inner - Depth"};
    EXPECT_EQ(outlineOf(*dialog), expected);
    EXPECT_EQ(std::u16string(dialog->getTitle().text16()), u"Add Parameter");
    EXPECT_EQ(dialog->getWidth(), 300);
    EXPECT_EQ(dialog->getHeight(), 400);
    URect limits;
    dialog->getSizeLimits(limits);
    EXPECT_EQ(limits, URect(250, 300, 500, 750));
    dialog->releaseRef();
}

TEST_F(SelectParamDialogTest, ChoosingThreeNewParametersMakesThreeLanesAndShowsTheFirstInThisLane)
{
    lane->setShown(true);
    node->setExpanded(true);
    EXPECT_EQ(runFromLane({u"Resonance", u"Drive", u"Unknown"}, true), 1);
    for (int32 tag : {101, 102, 103})
        ASSERT_NE(node->findTrackEvent(tag), nullptr) << tag;
    EXPECT_TRUE(node->findTrackEvent(101)->isLaneShown());
    EXPECT_FALSE(node->findTrackEvent(102)->isLaneShown());
    EXPECT_FALSE(node->findTrackEvent(103)->isLaneShown());
    EXPECT_FALSE(lane->isLaneShown()) << "the first takes the place of the lane";
    EXPECT_EQ(laneOrder(), (std::vector<int32>{100, 101, 102, 103}));
}

TEST_F(SelectParamDialogTest, AFolderStandsForItsParametersAndShownOnesChangeNothing)
{
    auto* filter = new LaneDevice("Filter", u"Filter", {{200, u"Mode"}, {201, u"Slope"}}, 0, device);
    lane->setShown(true);
    node->setExpanded(true);
    // The folder and one of its parameters: each parameter once.
    runFromLane({u"Filter", u"Mode"}, true);
    EXPECT_EQ(node->countTrackEvents(), 3);
    MAutomationTrackEvent* mode = node->findTrackEvent(200, filter);
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->isLaneShown());
    EXPECT_FALSE(lane->isLaneShown());

    // Only lanes on screen: nothing is made, nothing moves, the dialog closes.
    const std::vector<int32> before = laneOrder();
    EXPECT_EQ(runFromLane({u"Mode"}, true), 1);
    EXPECT_EQ(laneOrder(), before);
    EXPECT_TRUE(mode->isLaneShown());
    EXPECT_FALSE(lane->isLaneShown());
    EXPECT_FALSE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(controller)));

    // Cancel makes nothing.
    runFromLane({u"Resonance"}, false);
    EXPECT_EQ(node->findTrackEvent(101), nullptr);
}

TEST_F(SelectParamDialogTest, OkWithoutANodeKeepsTheDialogOpen)
{
    auto* loose = new MAutomationTrackEvent(nullptr, 7);
    auto* dialog = new PSelectParamDialog(loose);
    EXPECT_FALSE(dialog->applyChoice());
    EXPECT_EQ(dialog->getTree()->getRootEntry()->countSubEntries(true), 0);
    dialog->releaseRef();
    loose->releaseRef();
}

} // namespace
