// The channel strips in the program: key 1 shows the lower zone's "Mixer"
// page with a strip for each of a new project's channels, the two effect
// returns and the output (name, inserts, EQ switch, panner, mute, solo,
// settings switch, fader, number and level), and
// "Devices" > "Qeb Channel Load" opens the load window (its zoom boxes over
// the background: a new project has no audio channel); each look is
// compared with a reviewed picture.
#include "frame/tests/gui/x11/programondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace ChannelStripsProgramTest
{

using QuivraTesting::runWithDisplay;

// The "Devices" menu's title and its "Qeb Channel Load" item, in window
// coordinates.
constexpr int kDevicesTitleX = 361;
constexpr int kDevicesTitleY = 8;
constexpr int kChannelLoadItemX = 391;
constexpr int kChannelLoadItemY = 43;
class ChannelStripsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ChannelStripsOnX11() : ProgramOnDisplay("channelstripsprogram") {}

    // The window's picture once two shots a quarter second apart agree, up
    // to a minute.
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Platform::Image previous;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), previous)) return false;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return false;
            if (QuivraTesting::countDifferences(shot, previous) == 0)
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }
    // The settled window against its reviewed picture, shot again for up to
    // 10 s while it differs; empty on a match, else the last difference.
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return reference + ": no picture";
        }
    }
    // A shown window of that title whose window type names `type`.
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
    // A click at a spot of the window.
    bool clickWith(const std::string& window, int x, int y)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click 1") == 0;
    }
};

TEST_F(ChannelStripsOnX11, TheMixerPageShowsTheChannelStripAndDevicesOpensTheLoadWindow)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));

    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    EXPECT_EQ(looksAsReviewed(window, "channel-strips-page"), "");

    ASSERT_TRUE(clickWith(window, kDevicesTitleX, kDevicesTitleY));
    ASSERT_FALSE(findWindowOfType("Devices", "POPUP_MENU").empty()) << "the Devices menu opened";
    ASSERT_TRUE(clickWith(window, kChannelLoadItemX, kChannelLoadItemY));
    const std::string load = findWindow("QEB Channel Load");
    ASSERT_FALSE(load.empty()) << "Devices > Qeb Channel Load opened no window";
    EXPECT_EQ(looksAsReviewed(load, "channel-load-window"), "");
}

} // namespace ChannelStripsProgramTest
