// The program on an X server of its own: a project of three audio tracks is
// saved and opened again twice by the next starts (the last project), the
// second time after its rows were zoomed to four rows each and saved. Each
// time every row is drawn at the height the project file stores for its
// track, the selected one too.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Named: the test programs compile files together.
namespace RowHeightsTest
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// In the add-track dialog: the first row of the preset list, " empty".
constexpr Spot kEmptyRow{40, 36};
// Columns of the project window: one in the track headers left of their
// controls, five in the event area beside them (a vertical grid line of the
// time scale hides a row's edge in a column it passes).
constexpr int kHeaderX = 10;
constexpr int kEventAreaX[] = {603, 631, 659, 687, 715};
// Below the transport row and the tool buttons, above the first track.
constexpr int kBelowTransport = 92;

// The list snaps a stored height to whole rows of 17 pixels below a margin
// of 2: a track that keeps the default height (35, not written to the file)
// is drawn two rows high.
std::vector<int> snapped(std::vector<int> heights)
{
    for (int& height : heights)
        height = 2 + (height + 8) / 17 * 17;
    return heights;
}

class RowHeightsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    RowHeightsOnX11() : ProgramOnDisplay("rowheights") {}

    std::string projectFile() { return temp.at("home/Documents/Quivra Projects/Rows/Rows.veltraxon-project"); }

    // The stored heights of the project's tracks in their order, read in a
    // child as the program wrote them; empty when the file could not be read.
    std::vector<int> storedHeights()
    {
        const std::string report = temp.at("heights.txt");
        std::filesystem::remove(report);
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0)
        {
            FInitializer::runAll();
            std::string text;
            const FNPath file = FNPath::fromNative(projectFile(), FPath::kFile);
            if (PArrangement* document = PProjectFile::read(file, nullptr))
            {
                CmLinkedList tracks;
                tracks.ownership = 0;
                document->getRoot()->collectTracks(tracks, false, false);
                for (int32 i = 0; i < tracks.count(); ++i)
                    if (tracks.at(i)->isA("MAudioTrackEvent"))
                        text += std::to_string(static_cast<MTrackEvent*>(tracks.at(i))->getRawHeight()) + " ";
                document->releaseRef();
            }
            QuivraTesting::writeFile(report, text);
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
        std::istringstream words(QuivraTesting::readFile(report));
        std::vector<int> heights;
        for (int height = 0; words >> height;)
            heights.push_back(height);
        return heights;
    }

    // The heights of the rows as the window draws them: the header column
    // runs from its first drawn pixel below the transport row to the white
    // below the last track, and the event area beside it draws a line at the
    // bottom of every row but the last.
    std::vector<int> drawnHeights(const std::string& window)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return {};
        const uint32_t white = 0xFFFFFFFF;
        auto at = [&](int x, int y) { return shot.getPixel(x, y) | 0xFF000000u; };
        int top = kBelowTransport;
        while (top < shot.getHeight() && at(kHeaderX, top) == white)
            ++top;
        int bottom = top;
        while (bottom < shot.getHeight() && at(kHeaderX, bottom) != white)
            ++bottom;
        if (top >= shot.getHeight() || bottom == top) return {};
        std::vector<int> edges = {top};
        for (int y = top + 1; y + 1 < bottom; ++y)
        {
            // A line across the row: most columns show a pixel unlike the
            // ones above and below it.
            int crossing = 0;
            for (int x : kEventAreaX)
                crossing += at(x, y) != at(x, y - 1) && at(x, y - 1) == at(x, y + 1) ? 1 : 0;
            if (2 * crossing > static_cast<int>(std::size(kEventAreaX))) edges.push_back(y + 1);
        }
        edges.push_back(bottom);
        std::vector<int> heights;
        for (size_t i = 1; i < edges.size(); ++i)
            heights.push_back(edges[i] - edges[i - 1]);
        return heights;
    }

    // The drawn heights once the window has drawn its rows and they stay as
    // they are for a second: what the start does after it showed the window
    // (announcing the selection, laying the rows out again) comes within the
    // passes right after the first picture. Up to 10 s; the last ones seen.
    std::vector<int> settledHeights(const std::string& window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<int> seen;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end)
        {
            const std::vector<int> now = drawnHeights(window);
            if (now != seen || now.empty())
            {
                seen = now;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since >= std::chrono::seconds(1))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return seen;
    }
};

TEST_F(RowHeightsOnX11, EveryRowOfAReopenedProjectIsDrawnAtItsStoredHeight)
{
    start();
    const std::string untitled = findWindow();
    ASSERT_FALSE(untitled.empty()) << "xdotool (./dev deps installs it) found no project window";
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(keyTo(untitled, "ctrl+plus"));
        const std::string dialog = findWindow("Add Track");
        ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
        ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
        ASSERT_TRUE(clickAt(dialog, kEmptyRow, 2));
        ASSERT_TRUE(waitUntilGone("Add Track"));
    }
    ASSERT_TRUE(keyTo(untitled, "ctrl+s"));
    const std::string prompt = findWindow("Save Project");
    ASSERT_FALSE(prompt.empty()) << "the name prompt";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + prompt + " type --delay 20 'Rows'"), 0);
    ASSERT_EQ(runWithDisplay(display(), "xdotool key --clearmodifiers Return"), 0);
    std::string window = findWindow("Rows");
    ASSERT_FALSE(window.empty()) << "the window takes the project's name";

    std::vector<int> stored = storedHeights();
    ASSERT_EQ(snapped(stored), std::vector<int>({36, 36, 36})) << "two rows each";
    EXPECT_EQ(settledHeights(window), snapped(stored)) << "as saved";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0);

    // The second opening finds the heights the first one saved again: four
    // rows each, heights no row of the default height has.
    for (int reopen = 1; reopen <= 2; ++reopen)
    {
        SCOPED_TRACE("reopened " + std::to_string(reopen) + " times");
        start();
        window = findWindow("Rows");
        ASSERT_FALSE(window.empty()) << "the next start opens the last project";
        EXPECT_EQ(settledHeights(window), snapped(stored)) << "the last track is selected";
        if (reopen == 1)
        {
            ASSERT_TRUE(keyTo(window, "shift+4"));
            ASSERT_TRUE(keyTo(window, "ctrl+s"));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (storedHeights() == stored && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stored = storedHeights();
            ASSERT_EQ(stored, std::vector<int>({70, 70, 70}));
        }
        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        ASSERT_EQ(waitForExit(), 0) << "opening it changed nothing to save";
        EXPECT_EQ(storedHeights(), stored);
    }
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace RowHeightsTest
