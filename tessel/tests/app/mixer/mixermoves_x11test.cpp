// Mixer moves in the running program: on the Mixer page an audio track's
// strip takes a drag of its pan box (the box's whole width spans hard left
// to hard right) and of its fader. A saved project then counts as changed,
// so Ctrl+Q asks before it quits; Ctrl+S writes the new pan and volume into
// the project, and the quit after it asks nothing.
#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Named: the test programs compile files together.
namespace MixerMovesProgramTest
{

using QuivraTesting::runWithDisplay;

// With one audio track the page shows its strip right of the control strip,
// in window coordinates: the pan box spans x 88 to 147 (60 pixels, a 5 pixel
// handle, so 55 pixels of travel) around y 768 with the handle centred at
// x 117; the fader's handle is centred at (125, 810), unity gain, on a
// track 106 pixels long.
constexpr int kPanHandleX = 117;
constexpr int kPanHandleY = 768;
constexpr int kPanTravel = 55;
constexpr int kFaderHandleX = 125;
constexpr int kFaderHandleY = 810;
// The strip's "e", which opens its channel's settings window, and in that
// window (client coordinates) the Pan field.
constexpr int kEditSettingX = 102;
constexpr int kEditSettingY = 839;
constexpr int kSettingsPanX = 110;
constexpr int kSettingsPanY = 60;
constexpr const char* kSettingsTitle = "QEB Audio Channel Settings - Audio 01";
// The pan goes 15 pixels right (to about R55), the fader 20 down (about
// 20000 of 32767, from 25856 at unity).
constexpr int kPanRight = 15;
constexpr int kFaderDown = 20;

struct Spot
{
    int x = 0, y = 0;
};

class MixerMovesOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    MixerMovesOnX11() : ProgramOnDisplay("mixermovesprogram") {}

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
    // The save question, waiting for it: the nameless window of an alert's
    // size (the pointer resting on a strip may show a nameless tip too).
    std::string findSaveQuestion()
    {
        std::string found;
        waitFor(
            [&]
            {
                for (const std::string& id : namelessWindows())
                {
                    std::string out;
                    if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + id, &out) != 0)
                        continue;
                    const size_t at = out.find("HEIGHT=");
                    if (at != std::string::npos && std::stoi(out.substr(at + 7)) >= 100) found = id;
                }
                return !found.empty();
            });
        return found;
    }
    bool shown(const std::string& window)
    {
        const std::vector<std::string> windows = namelessWindows();
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }
    // Presses the save question's "Cancel": its buttons stand from the
    // right, Cancel 267 pixels in from the alert's right side and 30 up from
    // its bottom; pressed again while the question stays (a click before it
    // takes clicks is lost).
    bool answerCancel(const std::string& alert)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + alert, &out) != 0) return false;
        int width = 0, height = 0;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        if (width <= 0 || height <= 0) return false;
        struct
        {
            int x, y;
        } spot{width - 267, height - 30};
        return waitFor(
            [&]
            {
                if (!shown(alert)) return true;
                clickAt(alert, spot);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return !shown(alert);
            });
    }
    // A new project with one audio track, saved as `name`: its window, or
    // empty.
    std::string savedProjectWithATrack(const std::string& name, std::string& file)
    {
        const std::string window = findWindow();
        Platform::Image started;
        if (window.empty() || !settledShot(window, started) || !keyTo(window, "ctrl+plus")) return {};
        const std::string dialog = findWindow("Add Track");
        if (dialog.empty() || !addTrackPresetsShown(dialog) || !keyTo(dialog, "Return") ||
            !waitUntilGone("Add Track") || !keyTo(window, "ctrl+s"))
            return {};
        const std::string save = findWindow("Save Project");
        if (save.empty()) return {};
        const std::string typed = "xdotool windowfocus --sync " + save + " type --delay 40 " + name;
        if (runWithDisplay(display(), typed) != 0 || !keyTo(save, "Return")) return {};
        file = (projectsFolder() / name / (name + ".veltraxon-project")).string();
        if (!waitFor([&] { return std::filesystem::exists(file); }) || !waitUntilGone("Save Project"))
            return {};
        return findWindow(name);
    }
    std::filesystem::path projectsFolder() { return temp.at("home/Documents/Quivra Projects"); }

    // The first audio track's fader position and pan (normalised) in the
    // saved project, read in a child as the program wrote them: "volume
    // pan", or empty when the file or the channel's state could not be read.
    std::string savedMix(const std::string& file)
    {
        const std::string report = temp.at("mix.txt");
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
                    FAttributes* volume = state ? state->getSubAttributes("Volume") : nullptr;
                    FAttributes* panner = state ? state->getSubAttributes("Panner") : nullptr;
                    uint8 bytes[QebPlugPanner::kStateSize] = {};
                    if (volume && panner &&
                        panner->getBinaryData("audioComponent", bytes, sizeof bytes) == Veltraxon::kResultOk)
                    {
                        QebPlugPanner::State pan{};
                        QebPlugPanner::decodeState(bytes, pan);
                        out << volume->getFloatValue("Value") << ' ' << pan.pan;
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

TEST_F(MixerMovesOnX11, DraggedPanAndFaderMarkTheProjectChangedAndCtrlSSavesThem)
{
    start();
    // Saved first: what follows changes nothing but the mix.
    std::string file;
    const std::string saved = savedProjectWithATrack("Mix", file);
    ASSERT_FALSE(saved.empty()) << QuivraTesting::readFile(errorPath());

    ASSERT_TRUE(keyTo(saved, "1")) << "the mixer page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(saved, page));
    ASSERT_TRUE(dragWith(saved, kPanHandleX, kPanHandleY, kPanRight, 0));
    ASSERT_TRUE(dragWith(saved, kFaderHandleX, kFaderHandleY, 0, kFaderDown));
    ASSERT_TRUE(settledShot(saved, page));
    const auto firstWrite = std::filesystem::last_write_time(file);

    // The mix changed the project: the quit asks, and Cancel stays.
    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    const std::string question = findSaveQuestion();
    ASSERT_FALSE(question.empty()) << "the quit did not ask to save the changed mix";
    ASSERT_TRUE(answerCancel(question)) << "Cancel left the question open";

    ASSERT_TRUE(keyTo(saved, "ctrl+s"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(file) != firstWrite; }))
        << "Ctrl+S wrote nothing";
    // Saved, the quit asks nothing (a question would keep the program up).
    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0) << "the quit after the save did not end the program";

    const std::string mix = savedMix(file);
    std::istringstream values(mix);
    double volume = 0.0, pan = 0.0;
    values >> volume >> pan;
    ASSERT_TRUE(values) << "the saved project holds no mix of the audio track: " << mix;
    // Give or take the two pixels a late motion event may cost.
    const double panWanted = 0.5 + static_cast<double>(kPanRight) / kPanTravel;
    EXPECT_NEAR(pan, panWanted, 2.0 / kPanTravel) << "the pan box's drag: " << mix;
    EXPECT_LT(volume, 23000.0) << "the fader's drag down from unity (25856): " << mix;
    EXPECT_GT(volume, 16000.0) << mix;
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace MixerMovesProgramTest

namespace MixerMovesProgramTest
{

// The strip's "e" opens the channel's settings window, whose Pan field
// takes a typed pan: a minus sign is the left side, and the saved project
// holds the panner at that position.
TEST_F(MixerMovesOnX11, APanTypedInTheChannelSettingsIsSaved)
{
    start();
    std::string file;
    const std::string saved = savedProjectWithATrack("Typed", file);
    ASSERT_FALSE(saved.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(keyTo(saved, "1")) << "the mixer page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(saved, page));
    ASSERT_TRUE(clickAt(saved, Spot{kEditSettingX, kEditSettingY}));
    const std::string settings = findWindow(kSettingsTitle);
    ASSERT_FALSE(settings.empty()) << "the strip's e opened no settings window";
    Platform::Image shown;
    ASSERT_TRUE(settledShot(settings, shown));

    // With the window's keys, a right click on a value box starts the text
    // entry (the program's mouse mode), its text selected; Return takes the
    // typed text.
    int left = 0, top = 0;
    ASSERT_TRUE(origin(settings, left, top));
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + settings + " mousemove --sync " +
                                            std::to_string(left + kSettingsPanX) + " " +
                                            std::to_string(top + kSettingsPanY) + " click 3"),
              0);
    ASSERT_TRUE(settledShot(settings, shown));
    ASSERT_EQ(runWithDisplay(display(), "xdotool type --delay 40 -- -50"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    ASSERT_TRUE(settledShot(settings, shown));
    const auto firstWrite = std::filesystem::last_write_time(file);

    ASSERT_TRUE(keyTo(saved, "ctrl+s"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(file) != firstWrite; }))
        << "Ctrl+S wrote nothing after the typed pan";
    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0) << "the quit after the save did not end the program";

    const std::string mix = savedMix(file);
    std::istringstream values(mix);
    double volume = 0.0, pan = 0.0;
    values >> volume >> pan;
    ASSERT_TRUE(values) << "the saved project holds no mix of the audio track: " << mix;
    EXPECT_NEAR(pan, 0.25, 1e-4) << "the typed -50: " << mix;
    EXPECT_EQ(volume, 25856.0) << "the volume stays at unity: " << mix;
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace MixerMovesProgramTest
