// A MIDI track's volume and pan heard outside, in the running program under
// openbox as a user sets them: the header column's menu adds a MIDI track,
// which plays to the loopback's MIDI output; in its Inspector (key 2) a right
// click on the Volume box starts its text entry, and the typed 90 with Return
// sends controller 7 with 90 on the track's MIDI channel out of the loopback;
// the typed -63 in the Pan box sends controller 10 with 1 (hard left). The
// row's "A" opens the track's volume lane, where the draw tool puts a point
// at its bottom: played from the start, the lane's low volume comes out.
// A volume typed as -1 is "Off": saved with the project, it is Off again
// when the next start opens the project, and the track's activation then
// sends its stored pan alone, no controller 7.

#include "frame/tests/gui/x11/programondisplay.h"

#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace MidiChannelMixProgramTest
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x, y;
};
// Below the header column's rows, where a right click opens its menu.
constexpr Spot kBelowRows{100, 240};
// The first row of the event area (36 high), and its time axis: 50 pixels a
// second from 202.
constexpr int kFirstRowY = 112 + 15;
constexpr int kRowHeight = 36;
constexpr int kTimeZeroX = 202;
constexpr int kPixelsPerSecond = 50;
// The window's tool buttons above the header column (28 wide, in the track
// area's view at 56): select, range, draw.
constexpr int kToolY = 56 + 1 + 11;
constexpr int kSelectToolX = 4 + 14;
constexpr int kDrawToolX = 4 + 2 * 28 + 14;

// A view of a window as the program's draw record notes it (right and
// bottom exclusive).
struct View
{
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string kind, title;
    int x() const { return (left + right) / 2; }
    int y() const { return (top + bottom) / 2; }
};

// The messages in bytes that came out of a MIDI stream, status by status
// (running status kept); system messages other than exclusive ones carry
// their own lengths, real-time bytes stand alone.
class MidiStream
{
public:
    void feed(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            take(bytes[i]);
    }
    std::vector<std::vector<uint8_t>> messages;

private:
    void take(uint8_t byte)
    {
        if (byte >= 0xF8) return messages.push_back({byte});
        if (inSysex)
        {
            if (byte == 0xF7) inSysex = false;
            return;
        }
        if (byte == 0xF0)
        {
            inSysex = true;
            return;
        }
        if (byte & 0x80)
        {
            status = byte;
            pending.assign(1, byte);
        }
        else if (status == 0)
            return;
        else
        {
            if (pending.empty()) pending.assign(1, status);
            pending.push_back(byte);
        }
        if (pending.size() == 1 + dataBytes(status))
        {
            messages.push_back(pending);
            pending.clear();
            if (status >= 0xF0) status = 0;
        }
    }
    static size_t dataBytes(uint8_t status)
    {
        const uint8_t kind = status & 0xF0;
        if (kind == 0xC0 || kind == 0xD0 || status == 0xF1 || status == 0xF3) return 1;
        if (status > 0xF3) return 0;
        return 2;
    }
    uint8_t status = 0;
    bool inSysex = false;
    std::vector<uint8_t> pending;
};

class MidiChannelMixOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MidiChannelMixOnX11() : ProgramOnDisplay("midichannelmix") {}

    ~MidiChannelMixOnX11() override
    {
        if (out >= 0) ::close(out);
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
    std::string pipes() { return temp.at("midi"); }
    bool drawn(const std::string& text)
    {
        return QuivraTesting::readFile(drawRecordPath()).find("\t" + text + "\n") != std::string::npos;
    }
    // The last place the record notes for a view that `wanted` picks.
    bool lastView(const std::function<bool(const View&)>& wanted, View& found)
    {
        bool any = false;
        std::istringstream lines(QuivraTesting::readFile(drawRecordPath()));
        for (std::string line; std::getline(lines, line);)
        {
            std::vector<std::string> fields;
            for (size_t from = 0;;)
            {
                const size_t tab = line.find('\t', from);
                fields.push_back(
                    line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            // view, window title, "left top right bottom", class, caption.
            if (fields.size() < 4 || fields[0] != "view") continue;
            View v;
            if (std::sscanf(fields[2].c_str(), "%d %d %d %d", &v.left, &v.top, &v.right, &v.bottom) != 4)
                continue;
            v.kind = fields[3];
            v.title = fields.size() > 4 ? fields[4] : std::string();
            if (wanted(v)) found = v, any = true;
        }
        return any;
    }
    // The Inspector's value box right of the label of that title.
    bool boxRightOf(const std::string& label, View& box)
    {
        return waitFor(
            [&]
            {
                View shown;
                if (!lastView([&](const View& v) { return v.kind == "ULabel" && v.title == label; }, shown))
                    return false;
                return lastView(
                    [&](const View& v)
                    { return v.kind == "UValueBox" && v.top == shown.top && v.left > shown.left; },
                    box);
            });
    }
    bool clickAt(const std::string& window, int x, int y, int button)
    {
        int left = 0, top = 0;
        return origin(window, left, top) &&
               runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                                             std::to_string(top + y) + " click " + std::to_string(button)) ==
                   0;
    }
    // Types the text into the box as a user does: with the window's keys a
    // right click starts the text entry, its text selected; Return takes it.
    bool typeInto(const std::string& window, const View& box, const std::string& text)
    {
        int left = 0, top = 0;
        Platform::Image shown;
        return origin(window, left, top) &&
               runWithDisplay(display(), "xdotool windowfocus --sync " + window + " mousemove --sync " +
                                             std::to_string(left + box.x()) + " " +
                                             std::to_string(top + box.y()) + " click 3") == 0 &&
               settledShot(window, shown) &&
               runWithDisplay(display(), "xdotool type --delay 40 -- " + text) == 0 &&
               runWithDisplay(display(), "xdotool key --clearmodifiers Return") == 0;
    }
    // Waits for a message the loopback's output shows; what came before it
    // is passed over.
    bool arrives(const std::vector<uint8_t>& wanted, std::vector<std::vector<uint8_t>>& seen)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            for (const auto& each : stream.messages)
            {
                seen.push_back(each);
                if (each == wanted)
                {
                    stream.messages.clear();
                    return true;
                }
            }
            stream.messages.clear();
            pollfd ready{out, POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1) continue;
            uint8_t bytes[256];
            const ssize_t n = ::read(out, bytes, sizeof bytes);
            if (n > 0) stream.feed(bytes, size_t(n));
        }
        return false;
    }

    // The program on a new project with a MIDI track, which plays to the
    // loopback's output (opened here), and whose activation sent the
    // channel's volume there.
    void startWithAMidiTrack(std::string& window)
    {
        addedVariables.push_back("QUIVRA_MIDI_LOOPBACK=" + pipes());
        addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
        start();
        window = findWindow();
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        Platform::Image shot;
        ASSERT_TRUE(settledShot(window, shot));
        out = ::open((pipes() + "/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(out, 0);
        // The header column's menu: Audio, Instrument, MIDI first.
        ASSERT_TRUE(chooseFromMenu([&] { return clickAt(window, kBelowRows.x, kBelowRows.y, 3); }, 3));
        ASSERT_TRUE(waitFor([&] { return drawn("MIDI 01"); })) << "no MIDI track was added";
        std::vector<std::vector<uint8_t>> seen;
        ASSERT_TRUE(arrives({0xB0, 7, 100}, seen)) << "the new track's volume did not come out";
    }

    int out = -1;
    MidiStream stream;
};

TEST_F(MidiChannelMixOnX11, TheVolumeAndPanTypedInTheMidiTracksInspectorComeOutAsControllers)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startWithAMidiTrack(window));

    // The Inspector (key 2) shows the new track.
    ASSERT_TRUE(keyTo(window, "2"));
    View volume, pan;
    ASSERT_TRUE(boxRightOf("Volume", volume)) << "the Inspector shows no Volume box";
    ASSERT_TRUE(boxRightOf("Pan", pan)) << "the Inspector shows no Pan box";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));

    ASSERT_TRUE(typeInto(window, volume, "90"));
    std::vector<std::vector<uint8_t>> seen;
    EXPECT_TRUE(arrives({0xB0, 7, 90}, seen)) << "the typed volume did not come out as controller 7";
    for (const auto& each : seen)
        EXPECT_FALSE(each.size() == 3 && (each[0] & 0xF0) == 0x90 && each[2] > 0) << "a note came out";

    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(typeInto(window, pan, "-63"));
    EXPECT_TRUE(arrives({0xB0, 10, 1}, seen)) << "the typed pan did not come out as controller 10";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(MidiChannelMixOnX11, TheVolumeLaneDrawnFromTheMidiTracksRowPlaysOutAsController7)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startWithAMidiTrack(window));
    View lanes;
    ASSERT_TRUE(waitFor(
        [&]
        { return lastView([](const View& v) { return v.kind == "UTextSwitch" && v.title == "A"; }, lanes); }))
        << "the MIDI track's row has no A switch";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, lanes.x(), lanes.y(), 1));
    Platform::Image withLane;
    ASSERT_TRUE(
        settledShot(window, withLane, [&](const Platform::Image& now) { return !samePixels(now, shot); }))
        << "the A switch opened no lane";

    // One point at the bottom of the lane's row, below the track's, at 1 s:
    // the lane holds it all along.
    const int laneTop = kFirstRowY - 15 + kRowHeight;
    ASSERT_TRUE(clickAt(window, kDrawToolX, kToolY, 1));
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(clickAt(window, kTimeZeroX + kPixelsPerSecond, laneTop + kRowHeight - 4, 1));
    Platform::Image drawnPoint;
    ASSERT_TRUE(
        settledShot(window, drawnPoint, [&](const Platform::Image& now) { return !samePixels(now, shot); }))
        << "the click drew nothing";
    ASSERT_TRUE(clickAt(window, kSelectToolX, kToolY, 1));
    ASSERT_TRUE(settledShot(window, shot));

    // Played from the start, the lane's volume comes out: far below the
    // channel's 100.
    ASSERT_TRUE(keyTo(window, "comma"));
    ASSERT_TRUE(keyTo(window, "space"));
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    int played = -1;
    std::vector<std::vector<uint8_t>> seen;
    while (played < 0 && std::chrono::steady_clock::now() < end)
    {
        pollfd ready{out, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) continue;
        uint8_t bytes[256];
        const ssize_t n = ::read(out, bytes, sizeof bytes);
        if (n > 0) stream.feed(bytes, size_t(n));
        for (const auto& each : stream.messages)
            if (each.size() == 3 && (each[0] & 0xF0) == 0xB0 && each[1] == 7 && each[2] != 100)
                played = each[2];
        stream.messages.clear();
    }
    ASSERT_TRUE(keyTo(window, "space"));
    ASSERT_GE(played, 0) << "the lane's volume did not come out";
    EXPECT_LT(played, 20) << "the lane's point lies at its bottom";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

TEST_F(MidiChannelMixOnX11, AVolumeTypedOffStaysOffWhenTheSavedProjectIsOpenedAgain)
{
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startWithAMidiTrack(window));
    ASSERT_TRUE(keyTo(window, "2"));
    View volume, pan;
    ASSERT_TRUE(boxRightOf("Volume", volume)) << "the Inspector shows no Volume box";
    ASSERT_TRUE(boxRightOf("Pan", pan)) << "the Inspector shows no Pan box";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(typeInto(window, volume, "-1"));
    // A pan typed after it marks the end of what the new track sent.
    ASSERT_TRUE(settledShot(window, shot));
    ASSERT_TRUE(typeInto(window, pan, "-63"));
    std::vector<std::vector<uint8_t>> seen;
    ASSERT_TRUE(arrives({0xB0, 10, 1}, seen)) << "the typed pan did not come out";

    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string save = findWindow("Save Project");
    ASSERT_FALSE(save.empty()) << "the save dialog asks for a name";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Silent"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::filesystem::path file = std::filesystem::path(temp.at("home/Documents/Quivra Projects")) /
                                       "Silent" / "Silent.veltraxon-project";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }))
        << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    const std::string saved = findWindow("Silent");
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    ASSERT_EQ(waitForExitClosingAlert(), 0);

    // The next start opens the project; what its activation sent waits in the
    // pipe (the stored pan, hard left). A pan typed afterwards marks its end.
    start();
    const std::string reopened = findWindow("Silent");
    ASSERT_FALSE(reopened.empty()) << "the next start opens the last project";
    ASSERT_TRUE(settledShot(reopened, shot));
    ASSERT_TRUE(keyTo(reopened, "2"));
    ASSERT_TRUE(boxRightOf("Pan", pan)) << "the Inspector shows no Pan box";
    ASSERT_TRUE(settledShot(reopened, shot));
    ASSERT_TRUE(typeInto(reopened, pan, "63"));
    seen.clear();
    ASSERT_TRUE(arrives({0xB0, 10, 127}, seen)) << "the typed pan did not come out";
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::vector<uint8_t>{0xB0, 10, 1}), seen.end())
        << "the opened project's activation sent no stored pan";
    for (const auto& each : seen)
        EXPECT_FALSE(each.size() == 3 && each[0] == 0xB0 && each[1] == 7)
            << "controller 7 came out with " << int(each[2]) << " for a volume that is Off";

    ASSERT_TRUE(keyTo(reopened, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace MidiChannelMixProgramTest
