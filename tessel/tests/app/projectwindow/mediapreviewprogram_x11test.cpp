// What the user meets on the project window's "Media" page when a file is
// chosen, in the running program: a click on the tree's expand box opens the
// user content, and a selected audio file plays through the program's audio
// (the null device here) with its waveform and a moving cursor in the
// preview's ruler, whose controls all lie inside the pane.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace MediaPreviewProgramTest
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Media Preview";

struct Spot
{
    int x, y;
};
// The lower zone (its page buttons and the page), counted up from the
// window's bottom.
constexpr int32_t kLowerZoneRows = 320;
// In the lower zone: the expand box of "Qeb Sound", the content folder's row
// below "User Content" once open, the list's first row, and the preview
// pane's ruler (its left, top, width and height).
constexpr Spot kQebSoundBox{44, 138};
constexpr Spot kContentRow{112, 170};
constexpr Spot kFirstListRow{262, 201};
constexpr int kPaneLeft = 1031;
constexpr int kPaneTop = 216;
constexpr int kPaneWidth = 236;
constexpr int kRulerLeft = 1036;
constexpr int kRulerTop = 265;
constexpr int kRulerWidth = 223;
constexpr int kRulerHeight = 26;

// The media scan leaves the system's folders ("/tmp" among them) out: the
// content folder lies beside the test program, or below the home folder's
// cache when the build tree itself is in a system folder.
QuivraTesting::TempFolder* previewContentFolder()
{
    return new QuivraTesting::TempFolder(QuivraTesting::besideProgramOutsideSystemFolders("mediapreviewtemp"),
                                         "mediapreviewcontent");
}

class MediaPreviewOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    MediaPreviewOnX11() : CrossfadeProjectOnDisplay("mediapreviewprogram", kProjectName) {}

    std::unique_ptr<QuivraTesting::TempFolder> content{previewContentFolder()};

    // A tone swelling and fading over 20 seconds: its waveform is a diamond
    // across the ruler, and it plays through the whole check.
    ::testing::AssertionResult writeContent()
    {
        const std::string wav = content->at("Drums/tone.wav");
        std::filesystem::create_directories(std::filesystem::path(wav).parent_path());
        const std::string command =
            "sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 20 sine 220 fade t 10 -0 10";
        if (std::system(command.c_str()) != 0 || !std::filesystem::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no tone: " << command;
        return ::testing::AssertionSuccess();
    }
    // The content folder as the user's one, stored as the content manager
    // stores it.
    bool writeContentSettings()
    {
        const std::filesystem::path folder(content->path);
        const auto path = [&](const char* id, const char* name)
        {
            return std::string("<obj class=\"FNPath\" ") +
                   (name ? std::string("name=\"") + name + "\" " : "") + "ID=\"" + id +
                   "\"><string name=\"Name\" value=\"" + folder.filename().string() +
                   "\" wide=\"true\"/><string name=\"Path\" value=\"" + folder.parent_path().string() +
                   "/\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" "
                   "value=\"2\"/></obj>";
        };
        return QuivraTesting::writeFile(temp.at("config/Quivra 2") + "/ContentManager.xml",
                                        "<?xml version=\"1.0\" encoding=\"utf-8\"?><ContentManager>"
                                        "<list name=\"QEB Sound User Content\" type=\"obj\">" +
                                            path("1", nullptr) + "</list>" +
                                            path("2", "Active User Content") + "</ContentManager>");
    }

    std::string drawRecordPath() const { return temp.at("drawn.txt"); }
    // Whether the program drew the text, waiting as long as a window may take.
    bool waitUntilDrawn(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(drawRecordPath());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("text\t", 0) == 0 && line.size() > text.size() &&
                    line.compare(line.size() - text.size() - 1, std::string::npos, "\t" + text) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int zoneTop(const Platform::Image& shot) const { return shot.getHeight() - kLowerZoneRows; }
    Spot inPage(const std::string& window, Spot spot)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return Spot{-1, -1};
        return Spot{spot.x, zoneTop(shot) + spot.y};
    }
    // The ruler's columns whose middle row shows the skin's waveform colour
    // ("mbAudioPreviewWaveColor").
    static int waveColumns(const Platform::Image& ruler)
    {
        const int middle = ruler.getHeight() / 2;
        int marked = 0;
        for (int x = 0; x < ruler.getWidth(); ++x)
            if ((ruler.getPixel(x, middle) & 0xFFFFFFu) == 0x2F6FB0u) ++marked;
        return marked;
    }
    Platform::Image rulerOf(const Platform::Image& shot)
    {
        return cropShot(shot, kRulerLeft, zoneTop(shot) + kRulerTop, kRulerWidth, kRulerHeight);
    }
};

TEST_F(MediaPreviewOnX11, AChosenFilePlaysWithItsWaveformInTheRuler)
{
    ASSERT_TRUE(writeContent());
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject(true));
    ASSERT_TRUE(writeContentSettings());
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + drawRecordPath());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    ASSERT_TRUE(keyTo(window, "3"));
    ASSERT_TRUE(waitUntilDrawn("Qeb Sound")) << "the Media page shows no tree";
    Platform::Image shot;
    ASSERT_TRUE(settledShot(window, shot));
    // A click on the expand box opens "Qeb Sound" as the Right key does.
    ASSERT_TRUE(clickAt(window, inPage(window, kQebSoundBox)));
    ASSERT_TRUE(waitUntilDrawn("Drums")) << "the expand box did not open the user content";

    ASSERT_TRUE(clickAt(window, inPage(window, kContentRow)));
    ASSERT_TRUE(waitUntilDrawn("tone")) << "the content folder lists no file";
    ASSERT_TRUE(settledShot(window, shot));
    // Selecting the file plays it (the page's preview plays what is chosen):
    // the cursor walks along the waveform, so two shots of the ruler differ,
    // and the waveform marks most of its columns.
    ASSERT_TRUE(clickAt(window, inPage(window, kFirstListRow)));
    ASSERT_TRUE(waitUntilDrawn("Cycle")) << "the preview pane shows no audio preview";
    Platform::Image playing;
    Platform::Image later;
    const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
    bool moved = false;
    while (!moved && std::chrono::steady_clock::now() < end)
    {
        Platform::Image next;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), playing)) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), next)) continue;
        later = rulerOf(next);
        moved = waveColumns(later) > kRulerWidth / 2 && !samePixels(rulerOf(playing), later);
    }
    ASSERT_TRUE(QuivraTesting::writePng(temp.at("playing.png"), playing));
    EXPECT_TRUE(moved) << "no waveform or no moving cursor; waveform in " << waveColumns(later) << " of "
                       << kRulerWidth << " columns; see " << temp.at("playing.png");
    // The pane's controls while it plays ("Play" down), all inside the pane:
    // the picture stops above the ruler, whose cursor moves.
    const Platform::Image controls =
        cropShot(playing, kPaneLeft, zoneTop(playing) + kPaneTop, kPaneWidth, kRulerTop - kPaneTop - 2);
    EXPECT_EQ(
        QuivraTesting::compareWithReference(controls, QUIVRA_APP_TEST_DATA, "media-preview-playing", 40, 24),
        "");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace MediaPreviewProgramTest
