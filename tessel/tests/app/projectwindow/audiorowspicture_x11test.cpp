// The program on the X server, on the crossfade project as its settings' last
// project: its audio row, with both events' waveforms, their fades and the
// crossfade between them, is the headless run's reviewed picture pixel for
// pixel (audiorowspicture_test.cpp compares that run with the same file).

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "platform/imageio/image.h"
#include "tessel/tests/app/projectwindow/audiorowspicture.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace AudioRowsPictureX11Test
{

using namespace CrossfadeProjectTesting;

class AudioRowsOnServer : public CrossfadeProjectOnDisplay
{
protected:
    AudioRowsOnServer() : CrossfadeProjectOnDisplay("audiorowspicturex11", AudioRowsPicture::kProjectName) {}

    // The window once two shots apart agree: its waveforms are computed in
    // the background.
    bool settledShot(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Platform::Image previous;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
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
};

TEST_F(AudioRowsOnServer, TheAudioRowLooksAsOnTheHeadlessDisplay)
{
    ASSERT_TRUE(writeProject(true));
    // Maximized, as the headless run's window.
    ASSERT_TRUE(rememberProject(true));
    start();
    const std::string window = findWindow(AudioRowsPicture::kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image shot;
    const bool settled = settledShot(window, shot);
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    ASSERT_TRUE(settled) << "the window never settled";

    ASSERT_EQ(shot.getWidth(), AudioRowsPicture::kWindowWidth) << "the headless run's window";
    ASSERT_EQ(shot.getHeight(), AudioRowsPicture::kWindowHeight);
    const AudioRowsPicture::RowRect events = AudioRowsPicture::eventsIn(shot);
    ASSERT_TRUE(AudioRowsPicture::kRow.holds(events)) << "the events lie in the row";
    const Platform::Image row = AudioRowsPicture::cropOf(shot, AudioRowsPicture::kRow);
    EXPECT_EQ(QuivraTesting::compareWithReference(row, QUIVRA_APP_TEST_DATA, AudioRowsPicture::kReference),
              "");
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace AudioRowsPictureX11Test
