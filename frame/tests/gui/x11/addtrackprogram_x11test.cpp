// The program's add-track dialog on an X server of its own: Ctrl and the
// keypad plus in the project window open "Add Track" (a picture of it), and
// a double click on " empty" adds an audio track, after which the changed
// project asks to be saved before a new one replaces it.

#include "platform/imageio/image.h"
#include "programondisplay.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using QuivraTesting::runWithDisplay;

struct AddTrackSpot
{
    int x;
    int y;
};
// In the dialog: the first row of the preset list, " empty".
constexpr AddTrackSpot kEmptyRow{40, 36};
// The dialog's OK and Cancel row at its bottom: the default button pulses on
// a timer of its own, so a picture cannot hold it.
constexpr int kAddTrackButtonRowHeight = 44;
// The save question's "Don't Save", from its top left corner.
constexpr AddTrackSpot kQuestionDontSave{316, 140};

class AddTrackOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    AddTrackOnX11() : ProgramOnDisplay("addtrack") {}

    const std::string& display() const { return server->getDisplayName(); }

    bool origin(const std::string& window, int& x, int& y)
    {
        std::string out;
        if (runWithDisplay(display(), "xdotool getwindowgeometry --shell " + window, &out) != 0) return false;
        std::istringstream lines(out);
        std::string line;
        bool gotX = false, gotY = false;
        while (std::getline(lines, line))
        {
            if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2)), gotX = true;
            if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2)), gotY = true;
        }
        return gotX && gotY;
    }
    bool clickAt(const std::string& window, AddTrackSpot spot, int clicks = 1)
    {
        int x = 0, y = 0;
        if (!origin(window, x, y)) return false;
        return runWithDisplay(display(), "xdotool mousemove --sync " + std::to_string(x + spot.x) + " " +
                                             std::to_string(y + spot.y) + " click --repeat " +
                                             std::to_string(clicks) + " --delay 60 1") == 0;
    }
    bool keyTo(const std::string& window, const std::string& key)
    {
        return runWithDisplay(display(),
                              "xdotool windowfocus --sync " + window + " key --clearmodifiers " + key) == 0;
    }
    // The dialog as drawn, its button row painted over: shots are taken until
    // one matches the reference or 10 s pass.
    std::string dialogDiffers(const std::string& window, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string problem;
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot))
            {
                problem = "no picture of the dialog";
                continue;
            }
            for (int32_t y = shot.getHeight() - kAddTrackButtonRowHeight; y < shot.getHeight(); ++y)
                for (int32_t x = 0; x < shot.getWidth(); ++x)
                    if (y >= 0) shot.setPixel(x, y, 0xFFFFFFFF);
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }
    bool waitUntilGone(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) !=
                    0 ||
                out.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A visible window of the program without a name (the alerts), waiting up
    // to 10 s; empty when none came.
    std::string findNamelessWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(display(), "xdotool search --onlyvisible --classname quivra", &out) == 0)
            {
                std::istringstream ids(out);
                std::string id;
                while (std::getline(ids, id))
                {
                    std::string name;
                    if (runWithDisplay(display(), "xdotool getwindowname " + id, &name) == 0 &&
                        name.find_first_not_of("\n") == std::string::npos)
                        return id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
};

// Ctrl with the main keyboard's "+", which this layout types with Shift+"=":
// the Shift is spent on the sign, so the key is "Add Track"'s Ctrl+"+".
TEST_F(AddTrackOnX11, CtrlPlusOpensTheDialogAndTheEmptyEntryAddsAnAudioTrack)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty()) << "the add-track dialog";
    EXPECT_EQ(dialogDiffers(dialog, "addtrack-dialog"), "");
    // A double click on " empty" chooses it as OK does.
    ASSERT_TRUE(clickAt(dialog, kEmptyRow, 2));
    EXPECT_TRUE(waitUntilGone("Add Track")) << "the double click closes the dialog";

    // The added track changed the project: a new project asks first.
    ASSERT_TRUE(keyTo(window, "ctrl+n"));
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "the save question for the changed project";
    ASSERT_TRUE(clickAt(question, kQuestionDontSave));
    EXPECT_FALSE(findWindow("Untitled").empty());
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
