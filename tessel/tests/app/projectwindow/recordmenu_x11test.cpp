// A take recorded as a user records on a first start, under openbox on an X
// server of the suite's own, with the null device the program starts on:
// Ctrl+plus adds an audio track, a click on the ruler puts the cursor at
// 6 s, R arms the track, the Transport menu's "Record" leads in two bars
// (from 2 s) with the red drop-in bar at the cursor, then records until
// Space. The saved project holds the take (silence, the null device's
// input) at the cursor, as long as its file, and a new start on the
// project shows it in the track's row again.

#include "frame/tests/gui/x11/programondisplay.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace RecordMenuX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// In the window's own coordinates: the menu bar's "Transport" and its entry
// "Record" (the sixth) in the menu below it; the ruler, 50 pixels a second from x = 202; a spot of
// the first header row no control covers, one of the event area below the
// rows; a height of the event area below the first track, and one inside
// the first track's row.
constexpr Spot kTransportTitle{345, 8};
constexpr Spot kRecordItem{360, 111};
constexpr int kRulerY = 70;
constexpr int kTimeZeroX = 202;
constexpr int kPixelsPerSecond = 50;
constexpr Spot kFirstRowFree{150, 112 + 28};
constexpr Spot kEventAreaBelowRows{600, 112 + 180};
constexpr int kBarProbeY = 112 + 120;
constexpr int kTakeRowY = 112 + 20;
// Where the take starts: three bars in, past the two bars of lead-in.
constexpr double kCursorSeconds = 6.0;
// The skin's row pictures, 0xRRGGBB: armed and selected.
constexpr uint32_t kRecordRow = 0xE4B6B6;
constexpr uint32_t kSelectedRow = 0xBACAE3;
constexpr uint32_t kDropInRed = 0xFF0000;
constexpr int kRate = 44100;

class RecordMenuOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    RecordMenuOnX11() : ProgramOnDisplay("recordmenu") {}

    // A server of the suite's own with openbox on it: the manager must not
    // reach the other tests' windows.
    static void SetUpTestSuite()
    {
        ownServer = new QuivraTesting::XvfbServer;
        problem = ownServer->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, ownServer->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        delete manager;
        manager = nullptr;
        delete ownServer;
        ownServer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(problem.empty()) << problem;
        server = ownServer;
    }

    // The visible window of that name and window type (a part of the type's
    // atom name, "POPUP_MENU"), waiting for it; empty when none came.
    std::string findWindowOfType(const std::string& title, const std::string& type)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::string ids;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &ids) == 0)
            {
                std::istringstream lines(ids);
                std::string id;
                while (std::getline(lines, id))
                {
                    std::string kind;
                    if (runWithDisplay(display(), "xprop -id " + id + " _NET_WM_WINDOW_TYPE", &kind) == 0 &&
                        kind.find(type) != std::string::npos)
                        return id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    std::filesystem::path projectsFolder() { return temp.at("home/Documents/Quivra Projects"); }

    // Waits up to a minute (a loaded machine) until the test holds.
    static bool waitFor(const std::function<bool()>& test)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return test();
    }

    // Clicks a spot of the window at the place the server gives for it:
    // under openbox xdotool's window geometry counts the title bar twice.
    bool clickWith(const std::string& window, Spot spot)
    {
        std::string text;
        if (runWithDisplay(display(), "xwininfo -id " + window, &text) != 0) return false;
        int left = -1, top = -1;
        std::istringstream lines(text);
        std::string line;
        const auto number = [](const std::string& from)
        { return std::stoi(from.substr(from.find(':') + 1)); };
        while (std::getline(lines, line))
        {
            if (line.find("Absolute upper-left X:") != std::string::npos) left = number(line);
            if (line.find("Absolute upper-left Y:") != std::string::npos) top = number(line);
        }
        if (left < 0 || top < 0) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + spot.x) + " " +
                                             std::to_string(top + spot.y) + " click 1") == 0;
    }

    // The colour of a window's pixel, 0xRRGGBB; 0x1000000 without a picture.
    uint32_t pixelOf(const std::string& window, Spot spot)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return 0x1000000;
        if (spot.x >= shot.getWidth() || spot.y >= shot.getHeight()) return 0x1000000;
        return shot.getPixel(spot.x, spot.y) & 0xFFFFFF;
    }
    static bool near(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
        return true;
    }

    // The bytes of the largest take file the program writes now.
    uintmax_t largestTake()
    {
        uintmax_t largest = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(projectsFolder(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".wav" && it->is_regular_file(error))
                largest = std::max(largest, it->file_size(error));
        return largest;
    }

    // The saved project's audio events: the file name, start and length in
    // seconds.
    struct Event
    {
        std::string file;
        double start = 0.0;
        double length = 0.0;
    };
    static std::vector<Event> eventsOf(const std::string& project)
    {
        static const std::regex event("<obj class=\"MAudioEvent\" ID=\"\\d+\">\\s*<float name=\"Start\" "
                                      "value=\"([^\"]+)\"/>\\s*<float name=\"Length\" value=\"([^\"]+)\"/>"
                                      "[\\s\\S]*?<string name=\"Name\" value=\"([^\"]+)\"");
        std::vector<Event> found;
        for (auto it = std::sregex_iterator(project.begin(), project.end(), event);
             it != std::sregex_iterator(); ++it)
            found.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
        return found;
    }

    static inline QuivraTesting::XvfbServer* ownServer = nullptr;
    static inline QuivraTesting::DisplayProgram* manager = nullptr;
    static inline std::string problem;
};

TEST_F(RecordMenuOnX11, TheTransportMenusRecordMakesATakeAtTheCursorOnTheNullDevice)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // A new audio track, selected as it comes.
    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kSelectedRow); }))
        << "the new track's selected row: " << std::hex << pixelOf(window, kFirstRowFree);

    // The keys go to the event area; the ruler puts the cursor at 6 s.
    ASSERT_TRUE(clickWith(window, kEventAreaBelowRows));
    const int cursorX = kTimeZeroX + static_cast<int>(kCursorSeconds * kPixelsPerSecond);
    ASSERT_TRUE(clickWith(window, {cursorX, kRulerY}));
    ASSERT_TRUE(keyTo(window, "r"));
    ASSERT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kRecordRow); }))
        << "the armed track's row: " << std::hex << pixelOf(window, kFirstRowFree);

    ASSERT_TRUE(clickWith(window, kTransportTitle));
    ASSERT_FALSE(findWindowOfType("Transport", "POPUP_MENU").empty()) << "the Transport menu opened";
    ASSERT_TRUE(clickWith(window, kRecordItem));
    // The lead-in runs from two bars before the cursor: the red bar stands
    // at the cursor (either of its two columns) until the take begins.
    const auto barShown = [&]
    {
        for (int x : {cursorX - 1, cursorX, cursorX + 1})
            if (pixelOf(window, {x, kBarProbeY}) == kDropInRed) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(barShown)) << "no drop-in bar at the cursor while Record leads in";
    // Two seconds of take (16-bit stereo frames), then Space stops.
    const uintmax_t twoSeconds = 2u * kRate * 2u * 2u;
    ASSERT_TRUE(waitFor([&] { return largestTake() > twoSeconds; }))
        << "the take file has " << largestTake() << " bytes";
    EXPECT_FALSE(barShown()) << "the drop-in bar stays while the take records";
    ASSERT_TRUE(keyTo(window, "space"));

    // Space reaches the recorder through the transport's queue, and a save
    // while the take still records is refused (it would rename the folder
    // the take writes into): on a busy machine Ctrl+S can come first, so it
    // is pressed again, as a user would, until the dialog asks.
    std::string save;
    ASSERT_TRUE(waitFor(
        [&]
        {
            if (!keyTo(window, "ctrl+s")) return false;
            save = findWindow("Save Project", std::chrono::seconds(5));
            return !save.empty();
        }))
        << "the save dialog asks for a name";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Take"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::string file = (projectsFolder() / "Take" / "Take.veltraxon-project").string();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }))
        << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    // Read once the program has ended: the first save renames the folder
    // and writes the file again with the take's place in it.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);

    const std::vector<Event> events = eventsOf(QuivraTesting::readFile(file));
    ASSERT_EQ(events.size(), 1u) << "one take on the armed track";
    const Event& take = events.front();
    EXPECT_NEAR(take.start, kCursorSeconds, 1.0 / kPixelsPerSecond)
        << "the take is not where the cursor stood when Record was chosen";
    const std::filesystem::path takeFile = projectsFolder() / "Take" / "Audio" / take.file;
    ASSERT_TRUE(std::filesystem::exists(takeFile)) << takeFile;
    // Read by soxi: a take file carries chunks of its own before the frames.
    std::string said;
    ASSERT_EQ(runWithDisplay(display(), "soxi -s '" + takeFile.string() + "'", &said), 0) << said;
    const double frames = std::stod(said);
    EXPECT_GE(frames, 2.0 * kRate) << "the take's file holds the seconds recorded";
    EXPECT_NEAR(take.length * kRate, frames, 1.0) << "the take's event is not as long as its file";

    // A new start opens the saved project, which shows the take again.
    start();
    const std::string reopened = findWindow("Take");
    ASSERT_FALSE(reopened.empty()) << QuivraTesting::readFile(errorPath());
    // The take's picture in the track's row, where the row before the
    // cursor stays empty.
    const Spot inTake{cursorX + kPixelsPerSecond * 3 / 2, kTakeRowY};
    const Spot beforeTake{cursorX - kPixelsPerSecond * 3 / 2, kTakeRowY};
    EXPECT_TRUE(waitFor([&] { return pixelOf(reopened, inTake) != pixelOf(reopened, beforeTake); }))
        << "the reopened project shows no take at the cursor: " << std::hex << pixelOf(reopened, inTake);
    ASSERT_TRUE(keyTo(reopened, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace RecordMenuX11Test
