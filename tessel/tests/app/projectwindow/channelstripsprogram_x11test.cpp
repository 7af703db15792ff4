// The channel strips in the program: key 1 shows the lower zone's "Mixer"
// page, the track mixer, whose control strip's "FX" switch shows a new
// project's two effect returns (name, EQ switch, panner, mute, solo,
// settings switch, fader, meter and level), and
// "Devices" > "Qeb Channel Load" opens the load window (its zoom boxes over
// the background: a new project has no audio channel). With an audio track
// added, its strip's EQ switch opens the channel's EQ window, where a band's
// handle dragged on the curve moves the band; the saved project holds the
// band's new gain and frequency. Each look is compared with a reviewed
// picture.
#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace ChannelStripsProgramTest
{

using QuivraTesting::runWithDisplay;

// The "Devices" menu's title and its "Qeb Channel Load" item, in window
// coordinates.
constexpr int kDevicesTitleX = 411;
constexpr int kDevicesTitleY = 8;
constexpr int kChannelLoadItemX = 391;
constexpr int kChannelLoadItemY = 43;
// The control strip's "FX" switch, in window coordinates.
constexpr int kEffectsSwitchX = 67;
constexpr int kEffectsSwitchY = 851;
// With an audio track added the page shows its strip first, right of the
// control strip, below the strip's menu: its EQ switch, in window
// coordinates.
constexpr int kAudioStripEqX = 120;
constexpr int kAudioStripEqY = 754;
// The EQ window's display lies at (8, 8); at rest the handle of band 2
// (800 Hz, 0 dB) sits at (72, 32) in it. The drag takes it 12 px right and
// 15 px up: the display spans 20 Hz to 20 kHz at about 31 px a decade and
// shows +24 dB 27 px above the zero line, so the band ends near 1.9 kHz and
// +13 dB.
constexpr int kBandHandleX = 8 + 72;
constexpr int kBandHandleY = 8 + 32;
constexpr int kDragRight = 12;
constexpr int kDragUp = 15;
class ChannelStripsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    ChannelStripsOnX11() : ProgramOnDisplay("channelstripsprogram") {}

    // The window's picture once two shots agree, up to a minute; a window not
    // yet shown (just found, still being mapped) is waited for.
    bool settled(const std::string& window, Platform::Image& out) { return settledShot(window, out); }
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
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot) && !settled(window, shot))
                return reference + ": no picture";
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
    // A press at a spot of the window, the pointer moved in steps of a pixel
    // or two by (dx, dy), and the release there.
    bool dragWith(const std::string& window, int x, int y, int dx, int dy)
    {
        int left = 0, top = 0;
        if (!origin(window, left, top)) return false;
        std::string command = "xdotool mousemove --sync " + std::to_string(left + x) + " " +
                              std::to_string(top + y) + " mousedown 1";
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step)
            command += " mousemove --sync " + std::to_string(left + x + dx * step / kSteps) + " " +
                       std::to_string(top + y + dy * step / kSteps) + " sleep 0.05";
        return runWithDisplay(display(), command + " mouseup 1") == 0;
    }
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
    std::filesystem::path projectsFolder() { return temp.at("home/Documents/Quivra Projects"); }

    // The EQ bands of the saved project's first audio track, as its channel
    // stored them, read in a child as the program wrote them: "gain freq"
    // per band, or empty when the file or the state could not be read.
    std::string savedEqBands(const std::string& file)
    {
        const std::string report = temp.at("bands.txt");
        std::filesystem::remove(report);
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0)
        {
            FInitializer::runAll();
            std::ostringstream out;
            if (PArrangement* document = PProjectFile::read(FNPath::fromNative(file, FPath::kFile), nullptr))
            {
                MAccessor* accessor = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                bool first = true;
                while (MEvent* event = accessor->next())
                {
                    if (!first || !event->isA("MAudioTrackEvent")) continue;
                    first = false;
                    MTrack* track = static_cast<MAudioTrackEvent*>(event)->getTrack();
                    FAttributes* state = track ? track->getDeviceAttributes() : nullptr;
                    FAttributes* eq = state ? state->getSubAttributes("EQ") : nullptr;
                    while (FAttributes* band = eq ? eq->nextObject("Band") : nullptr)
                    {
                        out << band->getFloatValue("Gain") << ' ' << band->getFloatValue("Freq") << ' ';
                        band->releaseRef();
                    }
                }
                accessor->release();
                document->releaseRef();
            }
            QuivraTesting::writeFile(report, out.str());
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
        return QuivraTesting::readFile(report);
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
    ASSERT_TRUE(clickWith(window, kEffectsSwitchX, kEffectsSwitchY)) << "the effect returns shown";
    EXPECT_EQ(looksAsReviewed(window, "channel-strips-page"), "");

    ASSERT_TRUE(clickWith(window, kDevicesTitleX, kDevicesTitleY));
    ASSERT_FALSE(findWindowOfType("Devices", "POPUP_MENU").empty()) << "the Devices menu opened";
    ASSERT_TRUE(clickWith(window, kChannelLoadItemX, kChannelLoadItemY));
    const std::string load = findWindow("QEB Channel Load");
    ASSERT_FALSE(load.empty()) << "Devices > Qeb Channel Load opened no window";
    EXPECT_EQ(looksAsReviewed(load, "channel-load-window"), "");
}

// An audio track's strip on the page: its EQ switch opens the channel's EQ
// window with the curve, and a band's handle dragged on the curve moves the
// band, as the window shows and the saved project's channel state holds.
TEST_F(ChannelStripsOnX11, AnAudioTracksEqSwitchOpensItsEqWindowWhereADragMovesABand)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settled(window, started));

    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(keyTo(window, "1")) << "the mixer page";
    EXPECT_EQ(looksAsReviewed(window, "channel-strips-audio-track"), "");

    ASSERT_TRUE(clickWith(window, kAudioStripEqX, kAudioStripEqY));
    const std::string eq = findWindow("Audio 01: EQs");
    ASSERT_FALSE(eq.empty()) << "the audio strip's EQ switch opened no window";
    EXPECT_EQ(looksAsReviewed(eq, "channel-eq-window"), "");

    ASSERT_TRUE(dragWith(eq, kBandHandleX, kBandHandleY, kDragRight, -kDragUp));
    EXPECT_EQ(looksAsReviewed(eq, "channel-eq-window-dragged"), "");

    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string save = findWindow("Save Project");
    ASSERT_FALSE(save.empty()) << "the save dialog asks for a name";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Bands"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::string file = (projectsFolder() / "Bands" / "Bands.veltraxon-project").string();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); })) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    // Read once the program has ended: the first save writes the file twice.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);

    const std::string saved = savedEqBands(file);
    std::istringstream bands(saved);
    double gain[4] = {-99, -99, -99, -99}, frequency[4] = {};
    for (int b = 0; b < 4; ++b)
        bands >> gain[b] >> frequency[b];
    ASSERT_TRUE(bands) << "the saved project holds no EQ bands of the audio track: " << saved;
    // Near +13 dB and 1.9 kHz, give or take the two pixels a late motion
    // event may cost.
    EXPECT_GT(gain[1], 11.0) << "the dragged band's gain, 15 px above the zero line: " << saved;
    EXPECT_LT(gain[1], 16.0) << saved;
    EXPECT_GT(frequency[1], 1400.0) << "the dragged band's frequency, 12 px right of 800 Hz: " << saved;
    EXPECT_LT(frequency[1], 2400.0) << saved;
    for (int b : {0, 2, 3})
        EXPECT_EQ(gain[b], 0.0) << "band " << b + 1 << " moved too: " << saved;
    EXPECT_EQ(frequency[0], 250.0) << saved;
    EXPECT_EQ(frequency[3], 3000.0) << saved;
}

} // namespace ChannelStripsProgramTest
