// The track mixer's further window in the running program, under openbox:
// Devices > Mixer opens it beside the Mixer page, with as many channel
// strips as the page shows, each inside the window (its size and size
// hints hold every control it laid out); its fader dragged down moves the
// same channel's fader on the page, whose level box then shows the level
// the window's does. Asked again, the menu brings the open window back
// rather than making a second one.
#include "tessel/tests/app/projectwindow/windowfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace MixerWindowMenuTest
{

using QuivraTesting::runWithDisplay;
using WindowFitTesting::RecordLine;

constexpr const char* kProject = "Untitled";
constexpr const char* kMixerTitle = "Track Mixer 2";
// A strip's fader is its vertical slider, 120 pixels high (the scroll bars
// the windows show are sliders too, shorter). With one audio track the page's
// fader handle rests at unity gain at (125, 810) of the project window; the
// window's strips are the page's, so its handle lies as far below its
// slider's top.
constexpr const char* kFaderClass = "USlider";
constexpr int kPageHandleY = 810;
constexpr int kFaderHeight = 120;
constexpr int kFaderDown = 20;

class MixerWindowUnderOpenbox : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    MixerWindowUnderOpenbox() : UnderOpenbox("mixerwindowmenu") {}

    // The last place of each fader the window laid out, left to right.
    std::vector<WindowFitTesting::Box> faders(const std::string& title)
    {
        std::vector<WindowFitTesting::Box> found;
        // A control's last line is where it is now: keyed by its place in
        // the strip row's order of lines.
        for (const RecordLine& line : WindowFitTesting::readRecord(recordPath()))
            if (line.kind == "view" && line.window == title && line.what == kFaderClass &&
                line.box.bottom - line.box.top == kFaderHeight)
            {
                const bool known =
                    std::any_of(found.begin(), found.end(),
                                [&](const WindowFitTesting::Box& box)
                                { return box.left == line.box.left && box.top == line.box.top; });
                if (!known) found.push_back(line.box);
            }
        std::sort(found.begin(), found.end(),
                  [](const WindowFitTesting::Box& a, const WindowFitTesting::Box& b)
                  { return a.left < b.left; });
        return found;
    }
    // The texts the window drew from byte `from` of the record on.
    std::set<std::string> textsDrawn(const std::string& title, std::size_t from)
    {
        std::set<std::string> texts;
        std::ifstream in(recordPath());
        in.seekg(static_cast<std::streamoff>(from));
        std::string line;
        const std::string head = "text\t" + title + "\t";
        while (std::getline(in, line))
            if (line.rfind(head, 0) == 0) texts.insert(line.substr(head.size()));
        return texts;
    }
    // A press on the window's content at (x, y), the pointer moved down by
    // `dy` in steps, and the release there.
    bool dragDown(const std::string& window, int x, int y, int dy)
    {
        WindowFitTesting::ShownWindow shown;
        if (!WindowFitTesting::shownWindow(display(), window, shown)) return false;
        std::string command = "xdotool mousemove --sync " + std::to_string(shown.x + x) + " " +
                              std::to_string(shown.y + y) + " mousedown 1";
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step)
            command += " mousemove --sync " + std::to_string(shown.x + x) + " " +
                       std::to_string(shown.y + y + dy * step / kSteps) + " sleep 0.05";
        return runWithDisplay(display(), command + " mouseup 1") == 0;
    }
    bool waitFor(const std::function<bool()>& test)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            if (test()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return test();
    }
    int countShown(const std::string& title)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) != 0)
            return 0;
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }
};

TEST_F(MixerWindowUnderOpenbox, DevicesMixerOpensTheTrackMixerWhoseFaderMovesThePagesFader)
{
    start();
    const std::string project = findWindow(kProject);
    ASSERT_FALSE(project.empty()) << QuivraTesting::readFile(errorPath());
    // An audio track, and the Mixer page with its strip.
    ASSERT_TRUE(keyTo(project, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog));
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(keyTo(project, "1")) << "the mixer page";
    ASSERT_TRUE(waitFor([&] { return !faders(kProject).empty(); })) << "the page shows no fader";
    Platform::Image page;
    ASSERT_TRUE(settledShot(project, page));
    const std::size_t pageFaders = faders(kProject).size();
    const int handleBelowTop = kPageHandleY - faders(kProject).front().top;

    ASSERT_TRUE(chooseMenuEntry(project, kProject, "Devices", "Mixer"));
    const std::string mixer = findWindow(kMixerTitle);
    ASSERT_FALSE(mixer.empty()) << "Devices > Mixer opened no window";
    RecordLine size;
    ASSERT_TRUE(waitForLine("window", kMixerTitle, "", size)) << "the window never drew";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(mixer, shot));
    EXPECT_TRUE(WindowFitTesting::holdsItsControls(display(), mixer, kMixerTitle, recordPath(), 0));
    const std::vector<WindowFitTesting::Box> strips = faders(kMixerTitle);
    ASSERT_EQ(strips.size(), pageFaders) << "a strip per channel, as the page shows";

    // The audio track's fader, the first strip's, dragged down from unity.
    const std::size_t beforeDrag = WindowFitTesting::recordSize(recordPath());
    const WindowFitTesting::Box fader = strips.front();
    ASSERT_TRUE(dragDown(mixer, fader.centreX(), fader.top + handleBelowTop, kFaderDown));
    ASSERT_TRUE(settledShot(mixer, shot));
    // The level the window's box shows now is drawn on the page too.
    std::set<std::string> shared;
    EXPECT_TRUE(waitFor(
        [&]
        {
            const std::set<std::string> here = textsDrawn(kMixerTitle, beforeDrag);
            const std::set<std::string> there = textsDrawn(kProject, beforeDrag);
            shared.clear();
            std::set_intersection(here.begin(), here.end(), there.begin(), there.end(),
                                  std::inserter(shared, shared.begin()));
            // The level box counts 100 at unity; the drag down lowers it.
            return std::any_of(shared.begin(), shared.end(),
                               [](const std::string& text)
                               {
                                   return !text.empty() &&
                                          text.find_first_not_of("0123456789") == std::string::npos &&
                                          std::stoi(text) < 100;
                               });
        }))
        << "the page's fader did not follow the window's";

    // Asked again, the open window comes back; no second one is made.
    ASSERT_TRUE(chooseMenuEntry(project, kProject, "Devices", "Mixer"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(countShown(kMixerTitle), 1);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace MixerWindowMenuTest
