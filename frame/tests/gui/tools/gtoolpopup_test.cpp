// The tool box pop-up and the tool buttons: the grid, the button size, the
// place inside the work area, hidden tools, and the option menu of a button.

#include "../editing/editortesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/tools/gtool.h"
#include "gui/tools/gtoolbutton.h"
#include "gui/tools/gtoolpopup.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Supplies the tool set to the pop-up and holds a reference to each of its tools until it is
// destroyed. It also counts the changes that tools report to it.
class ToolBoxOwner : public CmObject, public GToolSetOwner
{
public:
    explicit ToolBoxOwner(int32 count, bool firstHidden = false)
    {
        for (int32 i = 0; i < count; ++i)
        {
            auto* tool = new GTool;
            if (i == 0 && firstHidden) tool->setHidden(true);
            tools.push_back(tool);
        }
    }
    ~ToolBoxOwner() override
    {
        for (GTool* tool : tools)
            tool->release();
    }
    // Hidden tools are left out unless asked for. The result is false when the list ends up empty.
    bool collectTools(CmContainer& list, bool includeHidden) override
    {
        for (GTool* tool : tools)
            if (includeHidden || !tool->isHidden()) list.add(tool);
        return list.count() > 0;
    }
    CmObject* getToolSetObject() override { return this; }
    void update(CmObject* sender, int32 message) override
    {
        // The null check comes first because the sender's class is asked for next. Other messages
        // and senders are not counted.
        if (sender && sender->isA("GTool") && message == 1) toolsChanged++;
    }
    using CmObject::update;

    std::vector<GTool*> tools;
    int32 toolsChanged = 0;
};

class ToolBoxTest : public WindowTesting::WindowFixture
{
protected:
    void TearDown() override
    {
        // A runner may capture locals of a test by reference, so it is dropped before the windows
        // are taken down.
        UMenu::setPopupRunner(nullptr);
        WindowTesting::WindowFixture::TearDown();
    }
    // The mouse position has to be set first, since the box is placed around it. open() reports
    // only success, so the window itself is fetched as the open pop-up. Null means that nothing
    // opened or that the open pop-up is of another class.
    static GToolPopup* openBox(ToolBoxOwner& owner, int32 mouseX, int32 mouseY)
    {
        UController::instance().setMousePosition(mouseX, mouseY);
        if (!GToolPopup::open(&owner, false)) return nullptr;
        UPopupWindow* box = UPopupWindow::getOpenPopup();
        return box && box->isA("GToolPopup") ? static_cast<GToolPopup*>(box) : nullptr;
    }
};

} // namespace

TEST_F(ToolBoxTest, TheGridHasAtLeastFourColumnsAndButtonsOfTheBitmapsQuarter)
{
    EditorTesting::ToolSkin skin; // "bmOnOffButtonToolBox" is 25 x 81: buttons 24 x 20
    ASSERT_TRUE(skin.isLoaded());
    struct Case
    {
        int32 tools;
        // The expected numbers equal half the tools rounded up, but no fewer than four: 9 tools
        // give 5 columns, 11 give 6 and 3 give 4.
        int32 columns;
    };
    for (const Case& c : {Case{3, 4}, Case{9, 5}, Case{4, 4}, Case{8, 4}, Case{11, 6}})
    {
        ToolBoxOwner owner(c.tools);
        GToolPopup* box = openBox(owner, 500, 500);
        ASSERT_NE(box, nullptr) << c.tools;
        ASSERT_EQ(box->countSubViews(), c.tools);
        // Buttons advance by the rectangle (0, 0, 24, 20), a row of `columns`.
        for (int32 i = 0; i < c.tools; ++i)
        {
            const URect frame = box->getSubView(i)->getFrameRect();
            // With 9 tools in 5 columns, button 7 is in column 2 of row 1, so it starts at (48,
            // 20).
            EXPECT_EQ(frame.left, (i % c.columns) * 24) << c.tools << " tools, button " << i;
            EXPECT_EQ(frame.top, (i / c.columns) * 20) << c.tools << " tools, button " << i;
            EXPECT_EQ(frame.getHeight(), 20);
        }
        // The number of rows is rounded up: for 9 tools, (9 + 5 - 1) / 5 = 2 rows, which makes 40.
        EXPECT_EQ(box->getHeight(), ((c.tools + c.columns - 1) / c.columns) * 20);
        // Closed within the pass, before the owner of its tools goes out of scope.
        box->close();
    }
}

TEST_F(ToolBoxTest, TheBoxMovesIntoTheWorkAreaUnlessItIsLarger)
{
    EditorTesting::ToolSkin skin;
    ToolBoxOwner owner(3);
    // The mouse over the first button: the box starts half a button up and left.
    GToolPopup* box = openBox(owner, 500, 400);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getFrameRect().left, 500 - 24 / 2);
    // Both offsets use the button's width, 24 / 2 = 12, so the box starts at (488, 388).
    EXPECT_EQ(box->getFrameRect().top, 400 - 24 / 2);
    box->close();
    box = openBox(owner, 1275, 1020); // the work area is 1280 x 1024
    ASSERT_NE(box, nullptr);
    // Left where the mouse put it, the box would start at 1263 and its four columns of 24 would
    // run past 1280.
    EXPECT_EQ(box->getFrameRect().right, 1280);
    EXPECT_EQ(box->getFrameRect().bottom, 1024);
    box->close();
    // Nine tools (a box 121 wide) in a work area 110 wide: where it was put.
    ToolBoxOwner nine(9);
    UDesktop::setWorkArea(URect(0, 0, 110, 200));
    box = openBox(nine, 60, 100);
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->getWidth(), 110);
    // It starts at 60 - 12 = 48 and runs over the right edge, but it is not pushed back.
    EXPECT_EQ(box->getFrameRect().left, 60 - 24 / 2) << "larger than the work area";
    box->close();
}

TEST_F(ToolBoxTest, AHiddenFirstToolLeavesTheFirstButtonToTheSecond)
{
    EditorTesting::ToolSkin skin;
    ToolBoxOwner owner(3, true);
    GToolPopup* box = openBox(owner, 500, 500);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->countSubViews(), 2);
    auto* first = static_cast<GToolButton*>(box->getSubView(0));
    EXPECT_EQ(first->getTool(), owner.tools[1]);
    // The tag is the tool's index in the owner's full list, hidden tools included, and not the
    // button's place in the box, which is 0.
    EXPECT_EQ(first->getValue()->getTag(), 1);
    box->close();
}

TEST(ToolButtonRect, AQuarterOfTheBitmapOrThirtySquare)
{
    EXPECT_EQ(GTool::getButtonRect(nullptr), Veltraxon::Rect(0, 0, 30, 30));
    auto* bitmap = new UBitmap(UPoint(25, 81));
    // Only the height is divided: 81 / 4 gives 20 in whole numbers, and the width stays 25.
    EXPECT_EQ(GTool::getButtonRect(bitmap), Veltraxon::Rect(0, 0, 25, 20));
    bitmap->release();
}

TEST_F(ToolBoxTest, TheOptionMenuOfAnOnButtonChangesTheOptionUnlessTheCheckedOneIsChosen)
{
    ToolBoxOwner owner(0);
    auto* tool = new GTool;
    tool->addOption(u"Pencil", 10, nullptr, nullptr);
    tool->addOption(u"Brush", 20, nullptr, nullptr);
    auto* button = new GToolButton(URect(0, 0, 24, 20), nullptr, tool, 0, 0);
    // Makes the owner the controller of the button's value, which is how it hears of a changed
    // option.
    button->getValue()->setController(&owner, 0, false);
    int32 answer = 0;
    std::vector<std::string> shown;
    // Replaces the menu on screen: it notes which items are checked and returns the chosen index.
    // It reads the answer at each call, so the test can change it between presses.
    UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint&)
        {
            std::string items;
            for (int32 i = 0; i < menu.getItemCount(); ++i)
                items += menu.getItem(i)->isChecked() ? "[x]" : "[ ]";
            shown.push_back(items);
            return answer;
        });
    // Off: the switch's own press, no menu.
    button->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_TRUE(shown.empty());
    // A value at its maximum means the button is on; only then does a press bring up the menu.
    button->getValue()->setValue(button->getValue()->getMax());
    answer = 0; // the checked one
    EXPECT_TRUE(button->onMouseDown(Veltraxon::Point(2, 2)));
    EXPECT_EQ(tool->getOptionTag(), 10);
    // Choosing the option that is already checked sends no change to the owner.
    EXPECT_EQ(owner.toolsChanged, 0);
    answer = 1;
    EXPECT_TRUE(button->onMouseDown(Veltraxon::Point(2, 2)));
    EXPECT_EQ(tool->getOptionTag(), 20);
    EXPECT_EQ(owner.toolsChanged, 1);
    // Both menus show the first option checked, because the second was built before its choice
    // switched the tool to "Brush".
    EXPECT_EQ(shown, (std::vector<std::string>{"[x][ ]", "[x][ ]"}));
    button->release();
}

TEST_F(ToolBoxTest, TheToolBoxLooksAsTheReferenceShows)
{
    EditorTesting::ToolSkin skin;
    ToolBoxOwner owner(5);
    GToolPopup* box = openBox(owner, 500, 500);
    ASSERT_NE(box, nullptr);
    Platform::EventLoop loop(&display);
    // Handles waiting events without blocking, so that the box is drawn before its image is taken.
    // It stops when none are left, or after 20 rounds if events keep coming.
    for (int i = 0;
         i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); }) > 0;
         ++i)
    {
    }
    Platform::Image image;
    ASSERT_TRUE(box->getBackBuffer()->toImage(image));
    // Empty when the image matches the stored reference; otherwise the text is shown as the
    // failure message.
    const std::string problem = QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "toolbox");
    EXPECT_TRUE(problem.empty()) << problem;
    box->close();
}
