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

class AddTrackOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    AddTrackOnX11() : ProgramOnDisplay("addtrack") {}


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
    ASSERT_TRUE(answerDontSave(question));
    EXPECT_FALSE(findWindow("Untitled").empty());
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
