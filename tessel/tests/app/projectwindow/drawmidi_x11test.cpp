// Writing MIDI in the running program under openbox, as a user does on a new
// project: the header column's menu (which names the transpose track "Add
// Transpose Track") adds a MIDI track, whose output pop-up in the inspector
// offers the loopback's "Out" and no inner device's input; the draw tool's
// button above the header column is chosen and a drag on the track's row
// draws a part, which Edit > "Open Key Editor" opens in its window; there the
// editor's draw tool writes four notes with four drags. Played from the
// start, the four notes come out of the loopback's MIDI output.

#include "frame/tests/gui/x11/programondisplay.h"

#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace DrawMidiOnX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// Below the header column's rows, where a right click opens its menu.
constexpr Spot kBelowRows{100, 240};
// The track inspector's "Output" pop-up, counted from the window's bottom.
constexpr int kOutputMenuX = 147;
constexpr int kOutputMenuFromBottom = 163;
// The window's tool buttons above the header column (28 wide, in the track
// area's view at 56): select, range, draw.
constexpr Spot kDrawTool{4 + 2 * 28 + 14, 56 + 1 + 11};
// The first row of the event area, and its time axis: 50 pixels a second
// from 202.
constexpr int kFirstRowY = 112 + 15;
constexpr int kTimeZeroX = 202;
constexpr int kPixelsPerSecond = 50;
// The Edit menu's title in the menu bar.
constexpr Spot kEditTitle{158, 8};
// The key editor window's tool buttons: select, draw.
constexpr Spot kEditorDrawTool{4 + 28 + 14, 3 + 11};
// Left of the note grid: the key column.
constexpr int kKeyColumn = 50;

class DrawMidiOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    DrawMidiOnX11() : ProgramOnDisplay("drawmidi") {}

    // A server of the suite's own with openbox on it, as a user's desktop.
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

    static bool waitFor(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::string drawRecordPath() { return temp.at("draw-record.txt"); }
    bool drawn(const std::string& text)
    {
        return QuivraTesting::readFile(drawRecordPath()).find("\t" + text + "\n") != std::string::npos;
    }
    std::vector<uint32_t> pixels(const std::string& window)
    {
        std::vector<uint32_t> out;
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return out;
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                out.push_back(shot.getPixel(x, y));
        return out;
    }
    // A drag with the left button from one spot of the window to another;
    // the button goes up once the window shows something new, since the drag
    // follows the pointer only while its loop runs, and a busy program may
    // start it late.
    bool drag(const std::string& window, Spot from, Spot to)
    {
        int left = 0, top = 0;
        if (!clientOrigin(window, left, top)) return false;
        const std::vector<uint32_t> before = pixels(window);
        std::string moves;
        for (int step = 1; step <= 8; ++step)
            moves += " mousemove --sync " + std::to_string(left + from.x + (to.x - from.x) * step / 8) + " " +
                     std::to_string(top + from.y + (to.y - from.y) * step / 8);
        if (runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + from.x) + " " +
                                          std::to_string(top + from.y) + " mousedown 1" + moves) != 0)
            return false;
        const bool shown = waitFor([&] { return pixels(window) != before; });
        return runWithDisplay(display(), "xdotool mouseup 1") == 0 && shown;
    }
    // The window's top left on the screen as the server has it: under a
    // window manager that frames windows, xdotool's geometry counts the
    // frame's title bar twice.
    bool clientOrigin(const std::string& window, int& x, int& y)
    {
        std::string out;
        if (runWithDisplay(display(), "xwininfo -id " + window, &out) != 0) return false;
        std::istringstream lines(out);
        std::string line;
        bool gotX = false, gotY = false;
        auto number = [](const std::string& from) { return std::stoi(from.substr(from.find(':') + 1)); };
        while (std::getline(lines, line))
        {
            if (line.find("Absolute upper-left X:") != std::string::npos) x = number(line), gotX = true;
            if (line.find("Absolute upper-left Y:") != std::string::npos) y = number(line), gotY = true;
        }
        return gotX && gotY;
    }
    bool click(const std::string& window, Spot spot, int button = 1)
    {
        int left = 0, top = 0;
        return clientOrigin(window, left, top) &&
               runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + spot.x) + " " +
                                             std::to_string(top + spot.y) + " click " +
                                             std::to_string(button)) == 0;
    }

    static QuivraTesting::XvfbServer* ownServer;
    static QuivraTesting::DisplayProgram* manager;
    static std::string problem;
};

QuivraTesting::XvfbServer* DrawMidiOnX11::ownServer = nullptr;
QuivraTesting::DisplayProgram* DrawMidiOnX11::manager = nullptr;
std::string DrawMidiOnX11::problem;

TEST_F(DrawMidiOnX11, ADrawnPartOpensInTheKeyEditorWhoseDrawnNotesPlayOnTheMidiOutput)
{
    const std::string pipes = temp.at("midi");
    addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes);
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));

    // The header column's menu: Audio, Instrument, MIDI first.
    ASSERT_TRUE(chooseFromMenu([&] { return click(window, kBelowRows, 3); }, 3));
    EXPECT_TRUE(drawn("Add MIDI Track"));
    EXPECT_TRUE(drawn("Add Transpose Track"));
    EXPECT_FALSE(drawn("Add TransposeTrack Track"));
    ASSERT_TRUE(waitFor([&] { return drawn("MIDI 01"); })) << "no MIDI track was added";

    // The inspector (key 2) shows the new track; its output pop-up offers
    // where a track can play to.
    ASSERT_TRUE(keyTo(window, "2"));
    ASSERT_TRUE(waitFor([&] { return drawn("Output"); })) << "no track inspector";
    ASSERT_TRUE(settledShot(window, shot));
    const std::vector<std::string> before = namelessWindows();
    ASSERT_TRUE(click(window, Spot{kOutputMenuX, shot.getHeight() - kOutputMenuFromBottom}));
    ASSERT_TRUE(waitFor([&] { return drawn("Not Connected"); })) << "the output pop-up did not open";
    EXPECT_FALSE(drawn("MTC MIDI Input")) << "an inner device's input is no output";
    ASSERT_TRUE(escapeUntilGone([&] { return namelessWindows().size() > before.size(); }));

    // A part drawn from 1 s to 5 s with the draw tool.
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(click(window, kDrawTool));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(drag(window, Spot{kTimeZeroX + kPixelsPerSecond, kFirstRowY},
                     Spot{kTimeZeroX + 5 * kPixelsPerSecond, kFirstRowY}))
        << "the drag drew nothing";
    ASSERT_TRUE(settledShot(window, shot));

    // Edit > Open Key Editor, ten entries up from the menu's end: Navigate,
    // Nudge, Tracks, Ruler, Snap, Select, Range, Paste Special, Functions.
    ASSERT_TRUE(click(window, kEditTitle));
    ASSERT_FALSE(findWindow("Edit").empty()) << "the Edit menu never opened";
    ASSERT_TRUE(QuivraTesting::waitForKeyboardGrab(display())) << "the Edit menu never took the keyboard";
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Up"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    const std::string editor = findWindow("Key Editor: MIDI 01");
    ASSERT_FALSE(editor.empty()) << "the drawn part opened no key editor\n"
                                 << QuivraTesting::readFile(errorPath());
    Platform::Image grid;
    ASSERT_TRUE(settledShot(editor, grid));

    // Four notes on the grid's middle row, side by side in the part.
    ASSERT_TRUE(click(editor, kEditorDrawTool));
    ASSERT_TRUE(settledShot(editor, grid));
    const int width = grid.getWidth() - kKeyColumn;
    const int y = grid.getHeight() / 2;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE("note " + std::to_string(i + 1));
        const int x = kKeyColumn + width * (2 + 3 * i) / 16;
        ASSERT_TRUE(drag(editor, Spot{x, y}, Spot{x + width / 20, y})) << "the draw tool wrote no note";
        ASSERT_TRUE(settledShot(editor, grid));
    }

    // Played from the start in the project window: four note-ons of one
    // pitch come out of the loopback's output.
    const int out = ::open((pipes + "/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(out, 0);
    uint8_t rest[256];
    while (::read(out, rest, sizeof rest) > 0)
    {
    }
    ASSERT_TRUE(keyTo(window, "comma"));
    ASSERT_TRUE(keyTo(window, "space"));
    std::vector<uint8_t> pitches;
    std::vector<uint8_t> pending;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pitches.size() < 4 && std::chrono::steady_clock::now() < end)
    {
        pollfd ready{out, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) continue;
        uint8_t bytes[256];
        const ssize_t n = ::read(out, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
        {
            pending.push_back(bytes[i]);
            if (pending.size() == 1 && pending[0] >= 0xF0)
                pending.clear();
            else if (pending.size() == 3)
            {
                if ((pending[0] & 0xF0) == 0x90 && pending[2] > 0) pitches.push_back(pending[1]);
                pending.clear();
            }
        }
    }
    ::close(out);
    ASSERT_TRUE(keyTo(window, "space"));
    ASSERT_EQ(pitches.size(), 4u) << "not every drawn note came out of the loopback";
    for (const uint8_t pitch : pitches)
        EXPECT_EQ(pitch, pitches[0]) << "the notes were drawn on one row";
}

} // namespace DrawMidiOnX11Test
