// The program on a project the test writes: one audio track "Tone" whose two
// events overlap on a clip that sox makes. A right click on the track's header
// shows its context menu, whose "Auto Fades Settings..." opens the auto-fade
// dialog of the track; a double click on the crossfade opens the crossfade
// editor; the inspector page shows the selected track's own inspector; a
// key the user gave "Disable/Enable Track" switches the selected track.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "platform/imageio/image.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace AudioHeaderMenuTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Header Menu";
// A spot in the track header column, which runs from the window's left edge
// to the event area.
constexpr int kHeaderColumn = 100;
// The frames of the lower zone's page switches and pages.
constexpr uint32_t kFrame = 0xFF8C8C8C;
// What the inspector page shows of an audio track: its panel and the page's
// frame around it.
constexpr int32_t kPageWidth = 240;
constexpr int32_t kPageHeight = 180;

class AudioHeaderMenuOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    AudioHeaderMenuOnX11() : CrossfadeProjectOnDisplay("audioheadermenu", kProjectName) {}

    // Whether the saved project's track "Tone" is enabled ("enabled",
    // "disabled"), read in a child as the project was written; else what
    // went wrong.
    std::string savedTrackState()
    {
        const std::string report = temp.at("read-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            std::string state = "the project was not read";
            const FNPath file = FNPath::fromNative(projectFile(), FPath::kFile);
            if (PArrangement* document = PProjectFile::read(file, nullptr))
            {
                state = "no track \"Tone\"";
                MAccessor* accessor = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* event = accessor->next())
                    if (event->isA("MAudioTrackEvent") && event->getName() &&
                        std::u16string(event->getName()) == u"Tone")
                        state = static_cast<MTrackEvent*>(event)->isTrackEnabled() ? "enabled" : "disabled";
                accessor->release();
                document->releaseRef();
            }
            QuivraTesting::writeFile(report, state);
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "reading the project failed";
        return QuivraTesting::readFile(report);
    }

    // The user's key commands (the settings file "Key Commands"): only this
    // command, on this key.
    bool writeUserKey(const char* categoryName, const char* commandName, const char16* key)
    {
        fs::create_directories(temp.at("config/Quivra 2"));
        auto* keys = new FAttributes;
        auto* category = new FAttributes;
        category->setStringObject("Name", Veltraxon::String(categoryName));
        auto* command = new FAttributes;
        command->setStringObject("Name", Veltraxon::String(commandName));
        command->setWideString("Key", key);
        category->queueObject("Commands", command);
        keys->queueObject("Categories", category);
        const FNPath target = FNPath::fromNative(temp.at("config/Quivra 2/Key Commands"), FPath::kFile);
        FNPath* pending = nullptr;
        FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
        bool written = false;
        if (stream)
        {
            {
                FXmlArchive archive(stream, true);
                written = archive.writeDocument("KeyCommands", *keys);
            }
            written = FXmlArchive::endSaveFile(written, &target, pending, stream);
        }
        keys->releaseRef();
        return written;
    }
};

// Its own entries end with "Auto Fades Settings..." and the two track preset
// commands.
TEST_F(AudioHeaderMenuOnX11, TheHeadersContextMenuOpensTheAutoFadeDialogOfItsTrack)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_LT(kHeaderColumn, events.left) << "the header column is narrower than thought";
    ASSERT_TRUE(clickWith(window, kHeaderColumn, (events.top + events.bottom) / 2, 3));
    // A key typed before the menu grabs the keyboard goes to the window.
    ASSERT_TRUE(QuivraTesting::waitForKeyboardGrab(display())) << "the header's menu takes the keys";
    // Down from no entry, past the header's own entries "Add Track", "Select
    // All Events", "Duplicate Tracks", "Remove Selected Tracks", "Toggle Track
    // List", the automation commands that can run ("Show Automation", "Show
    // Used Automation (Selected Tracks)", "Show All Used Automation", "Hide
    // All Automation") and "Disable Track", to "Auto Fades Settings..."
    // (separators are passed over). The window's commands that can run now
    // follow the header's entries at the end.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Down"));
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    const std::string dialog = findWindow("Auto Fades - Track: Tone");
    ASSERT_FALSE(dialog.empty()) << "the header's menu opened no auto-fade dialog of the track";

    // Cancelled, it goes and the program goes on.
    ASSERT_TRUE(keyTo(dialog, "Escape"));
    EXPECT_TRUE(waitUntilGone("Auto Fades - Track: Tone"));
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

TEST_F(AudioHeaderMenuOnX11, ADoubleClickOnTheCrossfadeOpensTheCrossfadeEditor)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_GT(events.right - events.left, 3 * 30) << "three seconds drawn in fewer pixels than thought";
    EXPECT_FALSE(windowShown("Crossfade: .*"));

    struct
    {
        int x, y;
    } overlap{(events.left + events.right) / 2, (events.top + events.bottom) / 2};
    ASSERT_TRUE(clickAt(window, overlap, 2));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The title names both events ("Crossfade: left -> right").
    const std::string editor = findWindow("Crossfade: .* -> .*");
    EXPECT_FALSE(editor.empty()) << "no crossfade editor of the pair opened";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The overlap's left edge is the later event's start: dragged right, the
// crossfade shrinks. Escape during the drag puts everything back; a drag to
// its end is one undo step, which Ctrl+Z takes back whole.
TEST_F(AudioHeaderMenuOnX11, DraggingTheCrossfadesEdgeIsOneUndoStepAndEscapeCancelsIt)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    int left = 0, top = 0;
    ASSERT_TRUE(origin(window, left, top));
    // One second of three from the left: 2 s, inside the edge zone's 4 pixels.
    const int edgeX = left + events.left + (events.right - events.left) / 3 + 1;
    const int y = top + (events.top + events.bottom) / 2;
    const std::string& d = display();

    auto dragBy = [&](int dx, bool escape)
    {
        bool sent = QuivraTesting::fakeMotion(d, edgeX, y) && QuivraTesting::fakeButton(d, 1, true);
        for (int step = 1; sent && step <= 4; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            sent = QuivraTesting::fakeMotion(d, edgeX + dx * step / 4, y);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (sent && escape) sent = QuivraTesting::fakeKey(d, "Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return QuivraTesting::fakeButton(d, 1, false) && sent;
    };
    // The row's picture with the pointer back where the drags start: what
    // lies under it is drawn lit.
    auto shot = [&]()
    {
        QuivraTesting::fakeMotion(d, edgeX, y);
        return rowShot(window, events);
    };

    // A press without a move selects the event and changes nothing else.
    ASSERT_TRUE(dragBy(0, false));
    const Platform::Image before = shot();
    ASSERT_GT(before.getWidth(), 0);

    ASSERT_TRUE(dragBy(20, true));
    EXPECT_TRUE(sameImage(shot(), before)) << "Escape left the crossfade changed";

    ASSERT_TRUE(dragBy(20, false));
    EXPECT_FALSE(sameImage(shot(), before)) << "the drag changed nothing";
    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    EXPECT_TRUE(sameImage(shot(), before)) << "one undo did not take the drag back";
    ASSERT_TRUE(keyTo(window, "shift+ctrl+z"));
    EXPECT_FALSE(sameImage(shot(), before)) << "redo did not drag again";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    // A changed project asks whether to save: the test leaves it unsaved.
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// The lower zone's inspector page shows the selected audio track's own
// inspector (name, delay, musical time, lanes, auto fades, volume, mute,
// solo and automation) as the reviewed picture shows it. The project opens
// with its one track selected; a click on the header keeps it so.
TEST_F(AudioHeaderMenuOnX11, TheInspectorPageShowsTheSelectedAudioTracksOwnInspector)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_TRUE(clickWith(window, kHeaderColumn, (events.top + events.bottom) / 2, 1));
    ASSERT_TRUE(keyTo(window, "2"));
    // The page's top left: below the event rows, the page switches' frame
    // comes first in the window's left margin, then the page's own frame.
    auto pageShot = [&](std::string& problem)
    {
        // Off the window: a control under the pointer would light up.
        runWithDisplay(display(), "xdotool mousemove 1279 1023");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Platform::Image shot;
        Platform::Image page;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot))
        {
            problem = "no picture of the window";
            return page;
        }
        constexpr int32_t kMargin = 9;
        int32_t top = -1;
        for (int32_t y = std::max(events.bottom, 1), frames = 0; y < shot.getHeight() && top < 0; ++y)
            if (shot.getPixel(kMargin, y) == kFrame && shot.getPixel(kMargin, y - 1) != kFrame &&
                ++frames == 2)
                top = y;
        if (top < 0 || top + kPageHeight > shot.getHeight() || !page.allocate(kPageWidth, kPageHeight))
        {
            problem = "no inspector page found";
            return page;
        }
        for (int32_t y = 0; y < kPageHeight; ++y)
            for (int32_t x = 0; x < kPageWidth; ++x)
                page.setPixel(x, y, shot.getPixel(x, top + y));
        problem.clear();
        return page;
    };
    std::string problem;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do
    {
        const Platform::Image page = pageShot(problem);
        if (problem.empty())
            problem =
                QuivraTesting::compareWithReference(page, QUIVRA_APP_TEST_DATA, "inspector-audio-track");
    } while (!problem.empty() && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(problem, "");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// A user who gave "Audio"/"Disable/Enable Track" a key in the key commands
// switches the selected track with it, and the project saved afterwards
// keeps the state. (A selected header shows its selection either way, so
// the saved project tells.) The key in the next run enables it again.
TEST_F(AudioHeaderMenuOnX11, TheUsersKeyForDisableEnableTrackSwitchesTheSelectedTrack)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    ASSERT_TRUE(writeUserKey("Audio", "Disable/Enable Track", u"Command+Shift+D"));
    for (const bool enabledAfter : {false, true})
    {
        SCOPED_TRACE(enabledAfter ? "enabled again" : "disabled");
        start();
        const std::string window = findWindow(kProjectName);
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        Area events;
        ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
        // The project opens with its one track selected; the click keeps it so.
        ASSERT_TRUE(clickWith(window, kHeaderColumn, (events.top + events.bottom) / 2, 1));
        ASSERT_TRUE(keyTo(window, "ctrl+shift+d"));
        ASSERT_TRUE(keyTo(window, "ctrl+s"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
        EXPECT_EQ(savedTrackState(), enabledAfter ? "enabled" : "disabled");
    }
}

} // namespace AudioHeaderMenuTest
