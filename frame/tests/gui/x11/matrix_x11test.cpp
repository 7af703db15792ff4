// A matrix view on a real X server, driven with xdotool: shift-click
// selection from the anchor, drag-selection below the rows with its
// auto-scroll of at most one row per 100 ms, and type-ahead with typed keys.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/xvfb.h"

#include "../views/matrixtesting.h"
#include "x11session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace matrix_x11
{

using MatrixTesting::RecordingDef;
using MatrixTesting::selectedRows;

// Notes the vertical scroll position and the time at every idle pass.
class ScrollWatch : public CmObject
{
public:
    explicit ScrollWatch(UMatrixView* view) : view(view) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // The vertical position is compared with that of the pass before. Starting from 0 suits a
        // view that stands at its top, so the first entry in moves is the first real scroll.
        const int32 now = view->getScrollValue(true)->getValue();
        if (now != last) moves.push_back(std::chrono::steady_clock::now());
        last = now;
        return true;
    }
    UMatrixView* view;
    int32 last = 0;
    std::vector<std::chrono::steady_clock::time_point> moves;
};

class X11MatrixTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;
    // The view is 160 high, so ten rows of 16 are visible: rows 0 to 9.
    static constexpr int kRow = 16;

    void SetUp() override
    {
        // An empty text means that the session is open; otherwise it tells why it is not.
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        window = new UWindow(URect(kLeft, kTop, kLeft + 300, kTop + 200), u"matrix");
        UDesktop::addWindow(window);
        definition = new RecordingDef;
        // Two rows begin with "b": banana in row 9 comes before blueberry in row 17. Typing "b"
        // alone does not single out row 17; the second letter has to count.
        for (int i = 0; i < 40; ++i)
            definition->texts.push_back(i == 17 ? u"blueberry" : (i == 9 ? u"banana" : u"row"));
        view = new UMatrixView(URect(0, 0, 200, 160),
                               UMatrixView::kRowSelection | UMatrixView::kTypeAhead, definition, nullptr, -1, 0);
        view->setRowHeight(kRow);
        window->addView(view);
        view->setRowCount(40);
        window->show();
        window->activate();
        drawn();
    }
    void TearDown() override
    {
        // A test that stopped at an assertion can leave the thread running. It is joined first
        // because destroying a joinable std::thread ends the process, and because its xdotool
        // still sends input.
        if (helper.joinable()) helper.join();
        UController& controller = UController::instance();
        // Focus, modifiers and buttons live in the one controller and would carry over into the
        // next test. The windows are closed while the session's display is still open.
        controller.setFocusView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        session.close();
    }
    const std::string& server() const { return session.server; }
    bool runUntil(const std::function<bool()>& done, int seconds = 10) { return session.runUntil(done, seconds); }
    bool drawn()
    {
        return runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments);
    }
    // The screen point of a row's middle, 20 pixels in.
    static std::string rowPoint(int row)
    {
        return std::to_string(kLeft + 20) + " " + std::to_string(kTop + row * kRow + kRow / 2);
    }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    RecordingDef* definition = nullptr;
    std::thread helper;
};

TEST_F(X11MatrixTest, AShiftClickSelectsFromTheAnchor)
{
    ASSERT_EQ(xdotool("mousemove " + rowPoint(2) + " click 1"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return selectedRows(view) == std::vector<int32>({2}); }));
    // Shift is pressed and released within one command, so it is down for the whole click and does
    // not reach the plain click that follows.
    ASSERT_EQ(xdotool("keydown shift mousemove " + rowPoint(5) + " click 1 keyup shift"), 0);
    EXPECT_TRUE(runUntil([&] { return selectedRows(view) == std::vector<int32>({2, 3, 4, 5}); }))
        << selectedRows(view).size();
    // A plain click again leaves one row.
    ASSERT_EQ(xdotool("mousemove " + rowPoint(4) + " click 1"), 0);
    EXPECT_TRUE(runUntil([&] { return selectedRows(view) == std::vector<int32>({4}); }));
}

TEST_F(X11MatrixTest, DraggingBelowTheRowsScrollsOneRowAtATime)
{
    auto* watch = new ScrollWatch(view);
    UController::instance().addIdleClient(watch);
    // 175 is below the view's 160 pixels but still within the window's 200.
    const std::string below = std::to_string(kLeft + 20) + " " + std::to_string(kTop + 175);
    const std::string name = server();
    const std::string press = rowPoint(1);
    // The drag needs its own thread: xdotool sleeps with the button down, and meanwhile this
    // thread must run the event loop that does the scrolling. The strings are captured by value,
    // so the thread shares nothing with the test.
    helper = std::thread(
        [name, press, below]
        {
            QuivraTesting::runWithDisplay(name, "xdotool mousemove " + press + " mousedown 1 sleep 0.2 mousemove " +
                                                    below + " sleep 1 mouseup 1");
        });
    const auto start = std::chrono::steady_clock::now();
    // The drag's sleeps add up to 1.2 s. The limit of 1.5 s keeps a moment before the press, or a
    // pause in between, from being taken for the end of the drag.
    ASSERT_TRUE(runUntil([&] { return !selectedRows(view).empty() && !view->isTracking() &&
                                      std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); },
                         15));
    helper.join();
    UController::instance().removeIdleClient(watch);
    const std::vector<int32> rows = selectedRows(view);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 1);
    // Row 9 is the last one visible at the start, so a larger number can only be reached by
    // scrolling.
    EXPECT_GT(rows.back(), 9) << "rows below the visible ten were reached";
    // Two scrolls make one interval; with fewer the loop below would check nothing.
    ASSERT_GE(watch->moves.size(), 2u);
    // The times are noted at idle passes and not at the scroll itself, so 90 ms is accepted for
    // the 100 ms between rows.
    for (size_t i = 1; i < watch->moves.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(watch->moves[i] - watch->moves[i - 1]).count(),
                  90)
            << i;
    // Released after it was removed from the idle clients and after its moves were read.
    watch->release();
}

TEST_F(X11MatrixTest, TypedKeysSelectTheRowThatBeginsWithThem)
{
    ASSERT_EQ(xdotool("mousemove " + rowPoint(0) + " click 1"), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return selectedRows(view) == std::vector<int32>({0}); }));
    // The letters come 50 ms apart and must be taken together as "bl", which fits row 17 and not
    // "banana" in row 9.
    ASSERT_EQ(xdotool("type --delay 50 bl"), 0);
    EXPECT_TRUE(runUntil([&] { return selectedRows(view) == std::vector<int32>({17}); })) << selectedRows(view).size();
}

} // namespace matrix_x11
