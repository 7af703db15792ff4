// A tour of the program as a user takes it: on a project of an audio track
// with two events, a MIDI track with a part and an instrument track, every
// window and dialog the project window's menus and keys open, and the six
// pages of the lower zone, each compared with a reviewed picture once it is
// drawn and has settled. A window that does not open (its template missing),
// a label drawn as a raw help or command name, or a text field drawn without
// its frame shows as a difference from the reviewed picture.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "midi/instrument/minstrumenttrack.h"
#include "midi/model/mmidipartevent.h"
#include "midi/tracks/mmiditrackevent.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace ScreenTourTest
{

using namespace CrossfadeProjectTesting;

// Up to this share of a picture's pixels may differ (a caret, a glyph's
// antialiasing elsewhere) and by this much per channel.
constexpr long kTolerance = 400;
constexpr int kChannelSlack = 24;
// The lower zone: its page buttons and the page, counted up from the
// window's bottom.
constexpr int32_t kLowerZoneRows = 320;
// Where the settings page shows what differs from run to run: the recording
// line (the disk's free space) and the projects folder (below the test's
// temporary home), in rows above the window's bottom.
const struct
{
    int32_t left, top, right, bottom;
} kTourChangingTexts[] = {{0, 239, 412, 211}, {420, 265, 970, 247}};

class ScreenTour : public CrossfadeProjectOnDisplay
{
protected:
    ScreenTour() : CrossfadeProjectOnDisplay("screentour", "Tour") {}

    // The crossfade project with a MIDI track holding a part and an
    // instrument track, written in a child as the fixture writes it.
    ::testing::AssertionResult writeTourProject()
    {
        if (::testing::AssertionResult written = writeProject(); !written) return written;
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            _exit(addMidiTracks() ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the MIDI tracks were not added";
        return ::testing::AssertionSuccess();
    }

    bool addMidiTracks()
    {
        PArrangement* document = PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
        if (!document) return false;
        MRoot* root = document->getRoot();
        auto* midi = new MMidiTrackEvent(root, PConnectionInfo(), u"Bass");
        bool in = CrossfadeProjectTesting::insertInto(root->getChildNode(), midi);
        if (in)
        {
            auto* part = new MMidiPartEvent(u"Riff", TTimeDomain::secondsDomain);
            part->setStart(1.0);
            part->setLength(2.0);
            in = CrossfadeProjectTesting::insertInto(midi->getChildNode(), part);
        }
        auto* instrument = new MInstrumentTrackEvent(root, MInstrumentTrack::makeConnection(), u"Keys");
        in = CrossfadeProjectTesting::insertInto(root->getChildNode(), instrument) && in;
        const bool written =
            in && PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        document->releaseRef();
        return written;
    }

    // A window's picture once two shots 400 ms apart agree, up to 20 s.
    bool settled(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) continue;
            if (previous.getWidth() > 0 && sameImage(shot, previous))
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
        }
        return false;
    }

    // The window compared with its reviewed picture once it has settled,
    // shot again for up to 10 s while it differs (a default button pulses,
    // a loaded machine draws late); the answer is empty on a match, else
    // what the last shot differed in.
    std::string looksAsReviewed(const std::string& window, const std::string& reference, int32_t bottomRows = 0,
                                bool settingsPage = false)
    {
        Platform::Image shot;
        if (!settled(window, shot)) return reference + ": the window never settled";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const std::string problem = QuivraTesting::compareWithReference(
                tourPart(std::move(shot), bottomRows, settingsPage), QUIVRA_APP_TEST_DATA, reference, kTolerance,
                kChannelSlack);
            if (problem.empty() || std::chrono::steady_clock::now() > end) return problem;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return reference + ": no picture";
        }
    }

    // The part of a shot a reference holds: the lower rows when asked, with
    // the settings page's changing texts painted over.
    static Platform::Image tourPart(Platform::Image shot, int32_t bottomRows, bool settingsPage)
    {
        if (settingsPage)
            for (const auto& area : kTourChangingTexts)
                for (int32_t y = std::max(shot.getHeight() - area.top, 0); y < shot.getHeight() - area.bottom; ++y)
                    for (int32_t x = area.left; x < area.right && x < shot.getWidth(); ++x)
                        shot.setPixel(x, y, 0xFFFFFFFF);
        if (bottomRows <= 0) return shot;
        Platform::Image part;
        const int32_t top = std::max(0, shot.getHeight() - bottomRows);
        part.allocate(shot.getWidth(), shot.getHeight() - top);
        for (int32_t y = top; y < shot.getHeight(); ++y)
            for (int32_t x = 0; x < shot.getWidth(); ++x)
                part.setPixel(x, y - top, shot.getPixel(x, y));
        return part;
    }

    // Opens a menu of the window's bar and clicks one of its items (window
    // coordinates of the title and of the item).
    bool chooseMenuItem(const std::string& window, int titleX, int itemY)
    {
        struct Spot
        {
            int x, y;
        };
        if (!clickAt(window, Spot{titleX, 8})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return clickAt(window, Spot{titleX + 30, itemY});
    }

    // Closes the dialog as its window's close box does and waits until it
    // has gone.
    bool closeDialog(const std::string& title)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) != 0 ||
            out.empty())
            return false;
        QuivraTesting::sendCloseRequest(display(), std::stoul(out.substr(0, out.find('\n'))));
        return waitUntilGone(title);
    }
};

TEST_F(ScreenTour, EveryWindowThePageAndTheMenusOpenLooksAsReviewed)
{
    ASSERT_TRUE(writeTourProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow("Tour");
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    // It opens on the settings page.
    EXPECT_EQ(looksAsReviewed(window, "tour-project-window", 0, true), "");

    // The lower zone's six pages, chosen by their keys.
    for (int page = 1; page <= 6; ++page)
    {
        SCOPED_TRACE(page);
        ASSERT_TRUE(keyTo(window, std::to_string(page)));
        EXPECT_EQ(looksAsReviewed(window, "tour-page" + std::to_string(page), kLowerZoneRows, page == 6), "");
    }

    // What the keys and the menus open: the key or menu item, the window's
    // title, the reviewed picture and the key that closes it (none: the
    // close box). Add Track's Return adds a track, so that History has a
    // step to show.
    struct Stop
    {
        const char* key;   // xdotool's key name, or null for the menu item
        int menuX, itemY;  // the menu's title and the item, in window coordinates
        const char* title; // the window that opens
        const char* reference;
        const char* closeKey;
    };
    const Stop stops[] = {
        {"F2", 0, 0, "Transport", "tour-transport-panel", nullptr},
        {"ctrl+plus", 0, 0, "Add Track", "tour-add-track", "Return"},
        {"ctrl+o", 0, 0, "Open Project", "tour-open-project", nullptr},
        {"ctrl+shift+m", 0, 0, "Manage Projects", "tour-manage-projects", nullptr},
        {"ctrl+shift+s", 0, 0, "Save Project", "tour-save-project", "Escape"},
        {nullptr, 22, 26, "Quivra", "tour-about", nullptr},
        {nullptr, 22, 47, "Preferences", "tour-preferences", nullptr},
        {nullptr, 68, 106, "Key Commands", "tour-key-commands", nullptr},
        {nullptr, 158, 59, "Edit History", "tour-history", nullptr},
        {nullptr, 321, 117, "Windows", "tour-windows", nullptr},
    };
    for (const Stop& stop : stops)
    {
        SCOPED_TRACE(stop.title);
        if (stop.key)
            ASSERT_TRUE(keyTo(window, stop.key));
        else
            ASSERT_TRUE(chooseMenuItem(window, stop.menuX, stop.itemY));
        const std::string opened = findWindow(stop.title);
        ASSERT_FALSE(opened.empty()) << "nothing opened";
        EXPECT_EQ(looksAsReviewed(opened, stop.reference), "");
        if (stop.closeKey)
        {
            ASSERT_TRUE(keyTo(opened, stop.closeKey));
            EXPECT_TRUE(waitUntilGone(stop.title));
        }
        else
            EXPECT_TRUE(closeDialog(stop.title));
    }

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace ScreenTourTest
