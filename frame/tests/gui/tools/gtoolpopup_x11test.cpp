// The tool box on a real X server: opened with the pointer at the right edge
// of the screen, its window lies inside the screen (xwininfo).

#include "../editing/editortesting.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "gui/tools/gtoolpopup.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Keeps the creation reference of six tools from constructor to destructor, so they stay valid for
// as long as the popup works with this owner.
class ToolBoxX11Owner : public CmObject, public GToolSetOwner
{
public:
    ToolBoxX11Owner()
    {
        for (int i = 0; i < 6; ++i)
            tools.push_back(new GTool);
    }
    ~ToolBoxX11Owner() override
    {
        for (GTool* tool : tools)
            tool->release();
    }
    bool collectTools(CmContainer& list, bool) override
    {
        for (GTool* tool : tools)
            list.add(tool);
        return true;
    }
    CmObject* getToolSetObject() override { return this; }
    std::vector<GTool*> tools;
};

// The number after `label` in xwininfo's report; -1 when missing.
int toolBoxWinInfo(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    // atoi skips the blanks behind the label and stops at the first character that is no digit, so
    // "Width: 300" followed by more lines gives 300.
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + label.size());
}

} // namespace

TEST(X11ToolBox, OpenedAtTheRightEdgeItLiesInsideTheScreen)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    const std::string name = server->getDisplayName();
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(name.c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    UScheme::createDefaultSchemes();
    {
        // This block ends the skin, the owner and the event loop before the windows are closed and
        // the display is unset below.
        EditorTesting::ToolSkin skin;
        ASSERT_TRUE(skin.isLoaded());
        ToolBoxX11Owner owner;
        // 1279 is the last column of a screen 1280 wide, so a box opened rightwards from the
        // pointer would cross the edge.
        UController::instance().setMousePosition(1279, 600);
        ASSERT_TRUE(GToolPopup::open(&owner, false));
        UPopupWindow* box = UPopupWindow::getOpenPopup();
        ASSERT_NE(box, nullptr);
        Platform::EventLoop loop(display.get());
        // Thirty rounds hand waiting events to the windows, so that the box has settled before
        // xwininfo measures it from another process.
        for (int i = 0; i < 30; ++i)
            loop.runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        const unsigned long native = UPlatformDisplay::get().getNativeWindow(box->getPlatformWindow());
        std::string report;
        ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xwininfo -id " + std::to_string(native), &report), 0)
            << "xwininfo (x11-utils, ./dev deps installs it)";
        const int x = toolBoxWinInfo(report, "Absolute upper-left X:");
        const int y = toolBoxWinInfo(report, "Absolute upper-left Y:");
        const int width = toolBoxWinInfo(report, "Width:");
        const int height = toolBoxWinInfo(report, "Height:");
        // A missing width reads as -1 and would satisfy the right-edge check, so it has to be
        // positive first.
        ASSERT_GT(width, 0) << report;
        EXPECT_GE(x, 0) << report;
        EXPECT_LE(x + width, 1280) << report;
        EXPECT_GE(y, 0) << report;
        EXPECT_LE(y + height, 1024) << report;
        box->close();
    }
    // Windows are closed while the display is still set; the display itself is destroyed last,
    // when its unique_ptr leaves the test.
    UDesktop::closeAll();
    UPlatformDisplay::set(nullptr);
}
