// The mixer page and the Edit menu of the running program, under openbox on
// an X server of their own, as a user meets them: the page shows the output's
// strip ("Master") at its right and, once "MIDI" is lit on the control strip,
// a strip for a MIDI track added from the header column's menu; a submenu of
// the Edit menu opens when the pointer rests on its entry, without a click.
// What the program drew is read from its draw record.

#include "frame/tests/gui/x11/programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace MixerPageChannelsX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// In window coordinates: a spot of the header column below the tracks, the
// Edit menu's title and its entry "Functions" (a submenu).
constexpr Spot kHeaderColumn{80, 280};
constexpr Spot kEditTitle{158, 8};
constexpr Spot kFunctionsItem{185, 308};
// On the mixer page, y counted up from the window's bottom: the control
// strip's "MIDI" switch (below "FX").
constexpr Spot kMidiSwitch{30, 128};

class MixerPageOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MixerPageOnX11() : ProgramOnDisplay("mixerpagechannels") {}

    // A server of the suite's own with openbox on it.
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
        addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    }

    std::string drawRecordPath() const { return temp.at("drawn.txt"); }
    // Whether a line of the draw record of that kind ("text" or "field", any
    // for "") and window ends in the text, waiting as long as a window may
    // take to show.
    bool waitUntilRecorded(const std::string& kind, const std::string& window, const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(drawRecordPath());
            for (std::string line; std::getline(in, line);)
                if ((kind.empty() ? line.find("\t" + window + "\t") == line.find('\t')
                                  : line.rfind(kind + "\t" + window + "\t", 0) == 0) &&
                    line.size() > text.size() &&
                    line.compare(line.size() - text.size() - 1, std::string::npos, "\t" + text) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The window's absolute top left as the server gives it: under openbox
    // xdotool's window geometry counts the title bar twice.
    bool corner(const std::string& window, int& x, int& y, int& height, int* width = nullptr)
    {
        std::string text;
        if (runWithDisplay(display(), "xwininfo -id " + window, &text) != 0) return false;
        std::istringstream lines(text);
        auto number = [](const std::string& from) { return std::stoi(from.substr(from.find(':') + 1)); };
        x = y = height = -1;
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find("Absolute upper-left X:") != std::string::npos) x = number(line);
            if (line.find("Absolute upper-left Y:") != std::string::npos) y = number(line);
            if (line.find("Height:") != std::string::npos) height = number(line);
            if (width && line.find("Width:") != std::string::npos) *width = number(line);
        }
        return x >= 0 && y >= 0 && height > 0;
    }
    // Moves the pointer to a spot of the window (y from the bottom when
    // asked) and clicks the button, or only moves for button 0.
    bool pointAt(const std::string& window, Spot spot, int button, bool fromBottom = false)
    {
        int x = 0, y = 0, height = 0;
        if (!corner(window, x, y, height)) return false;
        const int atY = fromBottom ? y + height - spot.y : y + spot.y;
        std::string command =
            "xdotool mousemove --sync " + std::to_string(x + spot.x) + " " + std::to_string(atY);
        if (button > 0) command += " click " + std::to_string(button);
        return runWithDisplay(display(), command) == 0;
    }

    static QuivraTesting::XvfbServer* ownServer;
    static QuivraTesting::DisplayProgram* manager;
    static std::string problem;
};

QuivraTesting::XvfbServer* MixerPageOnX11::ownServer = nullptr;
QuivraTesting::DisplayProgram* MixerPageOnX11::manager = nullptr;
std::string MixerPageOnX11::problem;

TEST_F(MixerPageOnX11, ThePageShowsTheMasterAndAMidiTracksStripAndEditsSubmenusOpenOnThePointer)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));

    // "Add MIDI Track", the header column menu's third entry.
    ASSERT_TRUE(pointAt(window, kHeaderColumn, 3));
    ASSERT_FALSE(findNamelessWindow().empty()) << "the header column's menu opened";
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --delay 100 Down Down Down Return"), 0);
    ASSERT_TRUE(waitUntilRecorded("", "Untitled", "MIDI 01")) << "no MIDI track in the track list";

    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    EXPECT_TRUE(waitUntilRecorded("text", "Untitled", "Master")) << "the page shows no strip of the output";
    ASSERT_TRUE(pointAt(window, kMidiSwitch, 1, true));
    // The MIDI strip's pan display, centred.
    EXPECT_TRUE(waitUntilRecorded("text", "Untitled", "C"))
        << "\"MIDI\" lit shows no strip of the MIDI track";

    // The pointer resting on "Functions" opens its submenu.
    ASSERT_TRUE(pointAt(window, kEditTitle, 1));
    ASSERT_TRUE(waitUntilRecorded("text", "Edit", "Functions")) << "the Edit menu did not open";
    ASSERT_TRUE(pointAt(window, Spot{kFunctionsItem.x, kFunctionsItem.y - 6}, 0));
    ASSERT_TRUE(pointAt(window, kFunctionsItem, 0));
    EXPECT_TRUE(waitUntilRecorded("text", "Functions", "Split Loop"))
        << "the submenu did not open on the pointer";
    ASSERT_EQ(runWithDisplay(display(), "xdotool key Escape"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key Escape"), 0);
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    while (!namelessWindow().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(namelessWindow().empty()) << "the menus stayed open";

    // The new track makes the quit ask: "Don't Save", left of "Save".
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "the quit asked nothing";
    int x = 0, y = 0, height = 0, width = 0;
    ASSERT_TRUE(corner(question, x, y, height, &width));
    ASSERT_TRUE(pointAt(question, Spot{width - 162, height - 30}, 1));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

// The page orders the strips as the track list orders the tracks: an audio
// track added before an instrument track has its strip left of the
// instrument's, as in a project that was saved with them.
TEST_F(MixerPageOnX11, TheStripsStandInTheOrderOfTheTracks)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(window, started));
    // The header column menu's first entries: "Add Audio Track", then
    // "Add Instrument Track".
    for (const char* keys : {"Down Return", "Down Down Return"})
    {
        ASSERT_TRUE(pointAt(window, kHeaderColumn, 3));
        ASSERT_FALSE(findNamelessWindow().empty()) << "the header column's menu opened";
        ASSERT_EQ(runWithDisplay(display(), std::string("xdotool key --delay 100 ") + keys), 0);
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!namelessWindow().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waitUntilRecorded("", "Untitled", "Audio 01")) << "no audio track in the track list";
    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    ASSERT_TRUE(waitUntilRecorded("text", "Untitled", "Master")) << "the page shows no strip of the output";
    Platform::Image page;
    ASSERT_TRUE(settledShot(window, page));
    // The page's left part: the control strip and the first two strips.
    constexpr int32_t kRows = 300, kColumns = 260;
    auto strips = [&](const Platform::Image& shot)
    {
        Platform::Image part;
        part.allocate(kColumns, kRows);
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kColumns; ++x)
                part.setPixel(x, y, shot.getPixel(x, shot.getHeight() - kRows + y));
        return part;
    };
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    std::string compared;
    for (;;)
    {
        compared =
            QuivraTesting::compareWithReference(strips(page), QUIVRA_APP_TEST_DATA, "mixer-page-strip-order");
        if (compared.empty() || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(QuivraTesting::grabWindow(display(), std::stoul(window), page));
    }
    EXPECT_EQ(compared, "");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "the quit asked nothing";
    int x = 0, y = 0, height = 0, width = 0;
    ASSERT_TRUE(corner(question, x, y, height, &width));
    ASSERT_TRUE(pointAt(question, Spot{width - 162, height - 30}, 1));
    EXPECT_EQ(waitForExitClosingAlert(), 0) << QuivraTesting::readFile(errorPath());
}

} // namespace MixerPageChannelsX11Test
