// The logical editor's two lists in a window on a real X server, over a
// preset built in code: real clicks (xdotool) on a row's operator cell first
// select the row, then open the operator menu, whose clicked entry becomes
// the line's operator; a click on the opening-bracket cell opens the bracket
// menu (the preset busy while it is open), whose "((" leaves two brackets.

#include "midi/logical/plogicaleditlistdefs.h"

#include "base/containers/cmlinkedlist.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace LogicalListsX11Tests
{

// A condition line that offers three operators.
class OfferingLine : public leValue1Target
{
public:
    // Both lines start with code 200, so a test can tell that the menu has acted simply by waiting
    // until the operator is no longer 200.
    OfferingLine()
    {
        setOperatorCode(200);
        setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    }
    void title(Veltraxon::String& text) const override { text.assign(u"Value 1"); }
    // Four codes are offered, yet the operator test expects just the titles Equal, Unequal and
    // Bigger, so 221 adds no entry there. Choosing Bigger has to store 202.
    void operators(std::vector<int32>& codes) const override { codes = {200, 201, 202, 221}; }
    // Stores the code whatever the kind, so getOperator() reports exactly what the menu handed
    // over.
    void setOperator(int32 /*kind*/, int32 code) override { setOperatorCode(code); }
};

// Events are handled only while runUntil() pumps the loop. Clicks come from separate xdotool
// processes, so each click has to be followed by a wait for its effect.
class X11LogicalListsTest : public testing::Test
{
protected:
    static constexpr int kLeft = 120;
    static constexpr int kTop = 120;
    static constexpr int kRowHeight = 18;

    // A failed ASSERT here skips the test body but not TearDown(), which therefore has to cope
    // with a fixture that is only partly built.
    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(60000);
        loop = std::make_unique<Platform::EventLoop>(display.get());

        // ( Value1 = ) AND ( Value1 = )
        preset = new logicalPreset;
        preset->getExpertValue()->setValue(1);
        CmLinkedList& tokens = preset->getConditions();
        // The bracket tokens are counted into the row of the line they enclose. The tests thus see
        // the lines as rows 0 and 1, each beginning with one opening bracket.
        tokens.append(new leToken(101));
        tokens.append(new OfferingLine);
        tokens.append(new leToken(102));
        tokens.append(new leToken(103));
        tokens.append(new leToken(101));
        tokens.append(new OfferingLine);
        tokens.append(new leToken(102));

        window = new UWindow(URect(kLeft, kTop, kLeft + 640, kTop + 120), u"logical lists");
        auto* columns = new UColumnList(0);
        // A title of one character has its terminator at index 1 and gets 40 pixels, the others
        // 90. That makes 2 * 40 + 6 * 90 = 620, so all eight columns fit into the 640 of the view
        // and every cell can be clicked without scrolling.
        for (const char16* title : {u"(", u"Filter Target", u"Condition", u"Parameter 1", u"Parameter 2",
                                    u"Bar Range", u")", u"bool"})
            columns->addColumn(title[1] ? 90 : 40, title, 20);
        definition = new PLogicalEditFilterListDef(preset);
        view =
            new UMatrixView(Rect(0, 0, 640, 120), UMatrixView::kVerticalGrid | UMatrixView::kHorizontalGrid,
                            definition, columns, 0, 0);
        view->setRowHeight(kRowHeight);
        view->setRowCount(preset->countConditionRows());
        window->addView(view);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // An empty update region means the window has been painted, so no click is sent to a
        // window still waiting to be drawn.
        ASSERT_TRUE(
            runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    }
    // The helper is joined first, because destroying a joinable std::thread ends the process. The
    // hook goes next since it captures this fixture, and the windows close while the loop and the
    // display still exist.
    void TearDown() override
    {
        if (helper.joinable()) helper.join();
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        UDesktop::closeAll();
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
        display.reset();
        if (preset) preset->releaseRef();
    }
    // Tests the condition before each pass, so one that already holds returns without handling an
    // event. The steady clock keeps the limit independent of changes to the system time.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int run(const std::string& command)
    {
        return QuivraTesting::runWithDisplay(server->getDisplayName(), command);
    }
    // A cell's middle on the screen.
    Veltraxon::Point cellOnScreen(int32 column, int32 row)
    {
        // The cell's rectangle is in the matrix client's coordinates, so that view, not the
        // window, converts the point, in place.
        const URect cell = view->getCellRect(column, row);
        Veltraxon::Point p((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        view->getMatrixClient()->localToGlobal(p);
        return p;
    }
    // A click there, sent from another program without waiting for it.
    void clickCell(int32 column, int32 row)
    {
        const Veltraxon::Point p = cellOnScreen(column, row);
        // The trailing & lets the shell return at once, leaving this thread free to pump the
        // events that the click produces.
        run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1 &");
    }
    // Once the next pop-up shows, `inside` runs on the GUI thread and the
    // entry titled `choose` is clicked from another thread.
    void chooseWhenShown(const std::string& choose, std::function<void()> inside = nullptr)
    {
        // The hook stays installed until it is replaced or TearDown() clears it, so it must be set
        // before the click that opens the menu.
        UX11PlatformMenu::setOpenHook(
            [this, choose, inside](UMenuPopupWindow& popup)
            {
                if (inside) inside();
                const URect frame = popup.getFrameRect();
                Veltraxon::Point at(-1, -1);
                for (const UMenuPopupWindow::Row& row : popup.getRows())
                {
                    // Titles are appended and never cleared here: a second pop-up in the same test
                    // would add its entries behind the first one's.
                    titles.push_back(utf8Of(row.title));
                    if (titles.back() == choose)
                        at = Veltraxon::Point(frame.left + (row.rect.left + row.rect.right) / 2,
                                              frame.top + (row.rect.top + row.rect.bottom) / 2);
                }
                // Assigning to a std::thread that is still joinable would terminate the program.
                if (helper.joinable()) helper.join();
                const std::string name = server->getDisplayName();
                // The click runs on its own thread so that the hook can return and the pop-up can
                // receive it. Name and position are captured by value, which keeps the thread away
                // from the fixture's members.
                helper = std::thread(
                    [name, at]()
                    {
                        QuivraTesting::runWithDisplay(name, "xdotool mousemove " + std::to_string(at.x) +
                                                                " " + std::to_string(at.y) + " click 1");
                    });
            });
    }

    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    logicalPreset* preset = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    PLogicalEditFilterListDef* definition = nullptr;
    std::vector<std::string> titles;
    std::thread helper;
};

TEST_F(X11LogicalListsTest, TheOperatorCellSelectsItsRowFirstThenChoosesFromItsMenu)
{
    leConditionTarget* second = preset->getConditionRow(1).line;
    ASSERT_NE(second, nullptr);
    // Installed before the first click on purpose: had that click opened a menu, its titles would
    // have been recorded and the check for an empty list would fail.
    chooseWhenShown("Bigger");
    clickCell(PLogicalEditFilterListDef::kOperatorColumn, 1);
    ASSERT_TRUE(runUntil([&] { return view->isRowSelected(1); })) << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(titles.empty()) << "the first click only selects";
    EXPECT_EQ(second->getOperator(), 200);

    clickCell(PLogicalEditFilterListDef::kOperatorColumn, 1);
    ASSERT_TRUE(runUntil([&] { return second->getOperator() != 200; }));
    EXPECT_EQ(titles, (std::vector<std::string>{"Equal", "Unequal", "Bigger"}));
    EXPECT_EQ(second->getOperator(), 202);
    EXPECT_EQ(preset->getConditionRow(0).line->getOperator(), 200);
}

TEST_F(X11LogicalListsTest, TheBracketMenuHoldsThePresetBusyAndSetsTheCount)
{
    // With the row already selected, a single click on the bracket cell is enough to open the
    // menu.
    view->setSelectedRow(0);
    bool busyWhileOpen = false;
    // The flag is read inside the hook, while the menu is open; after the wait the preset must no
    // longer be busy.
    chooseWhenShown("((", [&] { busyWhileOpen = preset->isBusy(); });
    clickCell(PLogicalEditFilterListDef::kOpenColumn, 0);
    ASSERT_TRUE(runUntil([&] { return preset->getConditionRow(0).opening == 2; }))
        << "xdotool (./dev deps installs it)";
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(preset->isBusy());
    EXPECT_EQ(titles, (std::vector<std::string>{"All Off", "(", "((", "((("}));
    EXPECT_EQ(preset->getConditionRow(1).opening, 1) << "the other row keeps its bracket";
}

} // namespace LogicalListsX11Tests
