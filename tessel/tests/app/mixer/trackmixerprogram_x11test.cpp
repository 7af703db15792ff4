// The track mixer on the project window's mixer page in the running program:
// key 1 shows the control strip and a strip for each audio track's channel,
// the arrow keys move the mixer's selection (the track list follows), a real
// right click on the page opens the mixer's context menu and "Link Channels"
// is chosen in it, and the view type chosen on the control strip comes back when the
// saved project is opened again. Each look is compared with a reviewed
// picture.
#include "frame/tests/gui/x11/programondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace TrackMixerProgramTest
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x = 0, y = 0;
};

// In window coordinates, counted up from the window's bottom: the page's
// empty row right of the strips, and the control strip's "Routing" switch.
constexpr Spot kEmptyRow{700, 120};
constexpr Spot kRoutingSwitch{48, 246};
// The context menu's "Link Channels", from the menu's top left.
constexpr Spot kLinkChannelsItem{40, 48};

class TrackMixerOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    TrackMixerOnX11() : ProgramOnDisplay("trackmixerprogram") {}

    // The settled window against its reviewed picture, shot again for up to
    // 10 s while it differs; empty on a match, else the last difference.
    std::string looksAsReviewed(const std::string& window, const std::string& reference)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem =
                QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot) && !settledShot(window, shot))
                return reference + ": no picture";
        }
    }
    // A spot counted up from the window's bottom.
    Spot fromBottom(const std::string& window, Spot spot)
    {
        Platform::Image shot;
        if (!settledShot(window, shot)) return spot;
        return Spot{spot.x, shot.getHeight() - spot.y};
    }
    bool addAudioTrack(const std::string& window)
    {
        if (!keyTo(window, "ctrl+plus")) return false;
        const std::string dialog = findWindow("Add Track");
        if (dialog.empty() || !addTrackPresetsShown(dialog) || !keyTo(dialog, "Return")) return false;
        return waitUntilGone("Add Track");
    }
    std::filesystem::path projectsFolder() { return temp.at("home/Documents/Quivra Projects"); }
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
};

TEST_F(TrackMixerOnX11, ThePageShowsTheTrackMixerItsMenuKeysAndStoredViewType)
{
    start();
    const std::string untitled = findWindow();
    ASSERT_FALSE(untitled.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image started;
    ASSERT_TRUE(settledShot(untitled, started));
    ASSERT_TRUE(addAudioTrack(untitled));
    ASSERT_TRUE(addAudioTrack(untitled));
    ASSERT_TRUE(keyTo(untitled, "1")) << "the mixer page";
    EXPECT_EQ(looksAsReviewed(untitled, "track-mixer-page"), "");

    // A click on the empty row gives the mixer the keys. The last track
    // added is selected, in the mixer too: Left Arrow selects the channel
    // before it, and the track list follows; Right Arrow goes back.
    ASSERT_TRUE(clickAt(untitled, fromBottom(untitled, kEmptyRow)));
    ASSERT_TRUE(keyTo(untitled, "Left"));
    EXPECT_EQ(looksAsReviewed(untitled, "track-mixer-left-arrow"), "");
    ASSERT_TRUE(keyTo(untitled, "Right"));
    EXPECT_EQ(looksAsReviewed(untitled, "track-mixer-page"), "");

    // A real right click opens the mixer's context menu.
    const Spot row = fromBottom(untitled, kEmptyRow);
    int left = 0, top = 0;
    ASSERT_TRUE(origin(untitled, left, top));
    ASSERT_EQ(runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(left + row.x) + " " +
                                            std::to_string(top + row.y) + " click 3"),
              0);
    const std::string menu = findNamelessWindow();
    ASSERT_FALSE(menu.empty()) << "a right click opened no context menu";
    EXPECT_EQ(looksAsReviewed(menu, "track-mixer-context-menu"), "");
    ASSERT_TRUE(clickAt(menu, kLinkChannelsItem));
    ASSERT_TRUE(waitFor([&] { return namelessWindow().empty(); })) << "the menu stayed open";

    // The routing section on: view type "Show I/O", kept with the project.
    ASSERT_TRUE(clickAt(untitled, fromBottom(untitled, kRoutingSwitch)));
    EXPECT_EQ(looksAsReviewed(untitled, "track-mixer-show-io"), "");
    ASSERT_TRUE(keyTo(untitled, "ctrl+s"));
    const std::string save = findWindow("Save Project");
    ASSERT_FALSE(save.empty()) << "the save dialog asks for a name";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Strips"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::string file = (projectsFolder() / "Strips" / "Strips.veltraxon-project").string();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }))
        << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    const std::string saved = findWindow("Strips");
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(keyTo(saved, "ctrl+q"));
    ASSERT_EQ(waitForExitClosingAlert(), 0);

    start();
    const std::string reopened = findWindow("Strips");
    ASSERT_FALSE(reopened.empty()) << "the next start opens the last project";
    Platform::Image again;
    ASSERT_TRUE(settledShot(reopened, again));
    ASSERT_TRUE(keyTo(reopened, "1")) << "the mixer page";
    EXPECT_EQ(looksAsReviewed(reopened, "track-mixer-show-io-reopened"), "");
    ASSERT_TRUE(keyTo(reopened, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace TrackMixerProgramTest
