// The range edits from the program's project window on an X server of its
// own, on a project the test writes (one audio track, two overlapping events
// from 1 s to 3 s and from 2 s to 4 s): the range tool's button gives the
// event area a range selection, dragged across the events from 1.5 s to
// 2.5 s, and Edit > Range > Crop Range keeps only what lies inside it; after
// an undo, Split Range cuts the events at the range's edges. What the edits
// left is read from the project file a save writes.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

// Named: the test programs compile files together.
namespace RangeEditsOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Ranges";
// The window's tool buttons above the header column, the range tool second
// (buttons 28 wide, in the track area's view at 56).
constexpr int kRangeToolX = 4 + 28 + 14;
constexpr int kRangeToolY = 56 + 1 + 11;
// The Edit menu's title in the menu bar.
constexpr int kEditTitleX = 159;
constexpr int kEditTitleY = 9;
// From the Edit menu's end up to its "Range" sub-menu: Navigate, Nudge,
// Tracks, Ruler, Snap, Select, Range.
constexpr int kUpsToRange = 7;

class RangeEditsOnX11 : public CrossfadeProjectTesting::CrossfadeProjectOnDisplay
{
protected:
    RangeEditsOnX11() : CrossfadeProjectOnDisplay("rangeedits", kProjectName) {}

    // The pixels of a band of the window, as drawn now.
    std::vector<uint32_t> band(const std::string& window, int fromX, int toX, int top, int bottom)
    {
        std::vector<uint32_t> pixels;
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return pixels;
        for (int y = std::max(0, top); y <= bottom && y < shot.getHeight(); ++y)
            for (int x = std::max(0, fromX); x <= toX && x < shot.getWidth(); ++x)
                pixels.push_back(shot.getPixel(x, y));
        return pixels;
    }
    // A drag with the left button across the events' rows; the button goes
    // up once the window shows the dragged span, since the drag follows the
    // pointer only while its loop runs, and a busy program may start it late.
    bool dragAcross(const std::string& window, int fromX, int toX, const CrossfadeProjectTesting::Area& rows)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        const int y = (rows.top + rows.bottom) / 2;
        // The span shades the events' edges, above and below their bodies.
        constexpr int kEdge = 15;
        const std::vector<uint32_t> before = band(window, fromX, toX, rows.top - kEdge, rows.bottom + kEdge);
        std::string moves;
        for (int step = 1; step <= 8; ++step)
            moves += " mousemove --sync " + std::to_string(left + fromX + (toX - fromX) * step / 8) + " " +
                     std::to_string(top + y);
        if (runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + fromX) + " " +
                                          std::to_string(top + y) + " mousedown 1" + moves) != 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = band(window, fromX, toX, rows.top - kEdge, rows.bottom + kEdge) != before;
        }
        return runWithDisplay(display(), "xdotool mouseup 1") == 0 && shown;
    }
    // Edit > Range > the sub-menu's enabled entry `downs` down, by keys: the
    // first Down reaches the first enabled entry, disabled ones are passed.
    // A menu shows before it grabs the keyboard, and a key typed in between
    // goes to the project window: each menu's grab is waited for. The Edit
    // menu lets go before its sub-menu shows, so the grab seen once "Range"
    // is on screen is the sub-menu's.
    ::testing::AssertionResult rangeMenuEntry(const std::string& window, int downs)
    {
        if (!clickWith(window, kEditTitleX, kEditTitleY, 1)) return ::testing::AssertionFailure() << "no click";
        if (findWindow("Edit").empty()) return ::testing::AssertionFailure() << "the Edit menu";
        if (!QuivraTesting::waitForKeyboardGrab(display()))
            return ::testing::AssertionFailure() << "the Edit menu never took the keyboard";
        for (int i = 0; i < kUpsToRange; ++i)
            if (!QuivraTesting::fakeKey(display(), "Up")) return ::testing::AssertionFailure() << "Up";
        if (!QuivraTesting::fakeKey(display(), "Return")) return ::testing::AssertionFailure() << "Return";
        if (findWindow("Range").empty()) return ::testing::AssertionFailure() << "the Range sub-menu";
        if (!QuivraTesting::waitForKeyboardGrab(display()))
            return ::testing::AssertionFailure() << "the Range sub-menu never took the keyboard";
        for (int i = 0; i < downs; ++i)
            if (!QuivraTesting::fakeKey(display(), "Down")) return ::testing::AssertionFailure() << "Down";
        if (!QuivraTesting::fakeKey(display(), "Return")) return ::testing::AssertionFailure() << "Return";
        if (!waitUntilGone("Range")) return ::testing::AssertionFailure() << "the sub-menu stayed";
        // Away from the title: a synced move to where the pointer is already
        // waits out xdotool's own limit.
        runWithDisplay(display(), "xdotool mousemove --sync 1 1");
        return ::testing::AssertionSuccess();
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The project as Ctrl+S writes it (written beside and renamed: a new
    // file); empty when no save came.
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before)
                return QuivraTesting::readFile(projectFile());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    // Start and end in seconds of every audio event of a project file.
    static std::vector<std::pair<double, double>> eventSpans(const std::string& project)
    {
        std::vector<std::pair<double, double>> spans;
        const std::string object = "class=\"MAudioEvent\"";
        auto number = [&](size_t from, const std::string& key)
        {
            const std::string tag = "name=\"" + key + "\" value=\"";
            const size_t at = project.find(tag, from);
            return at == std::string::npos ? -1.0 : std::atof(project.c_str() + at + tag.size());
        };
        for (size_t at = project.find(object); at != std::string::npos; at = project.find(object, at + 1))
        {
            const double start = number(at, "Start");
            spans.emplace_back(start, start + number(at, "Length"));
        }
        return spans;
    }
};

TEST_F(RangeEditsOnX11, TheRangeToolsSelectionIsCroppedAndSplitFromTheEditMenu)
{
    ASSERT_TRUE(writeProject(true));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    CrossfadeProjectTesting::Area events;
    ASSERT_TRUE(eventArea(window, events)) << "the events were never drawn";
    // The events span 1 s to 4 s.
    const double perSecond = (events.right - events.left) / 3.0;
    const int from = events.left + int(perSecond * 0.5);
    const int to = events.left + int(perSecond * 1.5);

    ASSERT_TRUE(clickWith(window, kRangeToolX, kRangeToolY, 1)) << "the range tool's button";
    ASSERT_TRUE(dragAcross(window, from, to, events)) << "the range never showed";
    ASSERT_TRUE(rangeMenuEntry(window, 2)) << "Crop Range, the second entry";
    std::string project = save(window);
    ASSERT_FALSE(project.empty()) << "no save";
    std::vector<std::pair<double, double>> spans = eventSpans(project);
    ASSERT_EQ(spans.size(), 2u);
    // The range snaps to the grid: within a tenth of a second of the drag.
    for (const auto& [start, end] : spans)
    {
        EXPECT_GE(start, 1.4) << start;
        EXPECT_LE(end, 2.6) << end;
        EXPECT_GT(end, start);
    }
    EXPECT_NEAR(spans[0].first, 1.5, 0.11) << "the first event starts where the range does";
    // Where the snapped range starts and ends.
    const double rangeStart = spans[0].first;
    const double rangeEnd = std::max(spans[0].second, spans[1].second);

    // Undone, the events are whole again; the range stays, and Split Range
    // cuts the events at its edges.
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    ASSERT_TRUE(rangeMenuEntry(window, 1)) << "Split Range, the first entry";
    project = save(window);
    ASSERT_FALSE(project.empty()) << "no second save";
    spans = eventSpans(project);
    EXPECT_GE(spans.size(), 3u);
    for (const double edge : {rangeStart, rangeEnd})
    {
        bool ends = false, starts = false;
        for (const auto& [start, end] : spans)
        {
            ends = ends || std::abs(end - edge) < 0.001;
            starts = starts || std::abs(start - edge) < 0.001;
        }
        EXPECT_TRUE(ends && starts) << "a piece ends and one starts at " << edge;
    }
    EXPECT_NEAR(spans.empty() ? 0.0 : spans[0].first, 1.0, 0.01) << "the first piece keeps the event's start";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace RangeEditsOnX11Test
