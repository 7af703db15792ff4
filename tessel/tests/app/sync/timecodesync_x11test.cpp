// Following linear time code from an audio input, set up as a user does in
// the running program under openbox: "Device Setup..." chooses the input that
// carries the code, Transport > "Project Synchronization Setup" the audio
// device as the time-code source; both choices are kept in the settings.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/projectwindow/windowfit.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <string>

// Named: the test programs compile files together.
namespace TimeCodeSyncTest
{

struct Spot
{
    int x;
    int y;
};
// The device set-up page starts 16 px into its dialog; its "Time Code Input"
// menu is the page's (310, 72, 180 x 18).
constexpr Spot kTimeCodeInputMenu{16 + 400, 16 + 81};
// The synchronisation set-up's "Timecode Source" menu.
constexpr Spot kTimecodeSourceMenu{8 + 230, 8 + 19};

class TimeCodeSyncOnX11 : public WindowFitTesting::UnderOpenbox<QuivraTesting::ProgramOnDisplay>
{
protected:
    TimeCodeSyncOnX11() : UnderOpenbox("timecodesync") {}

    // The value of a key as the settings file writes it, empty when absent.
    std::string stored(const std::string& key)
    {
        const std::string text = QuivraTesting::readFile(temp.at("config/Quivra 2") + "/Defaults.xml");
        const std::string start = "\"" + key + "\" value=\"";
        const size_t at = text.find(start);
        if (at == std::string::npos) return {};
        const size_t from = at + start.size();
        return text.substr(from, text.find('"', from) - from);
    }
};

TEST_F(TimeCodeSyncOnX11, TheInputAndTheSourceChosenInTheirDialogsAreKept)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    ASSERT_TRUE(chooseMenuEntry(window, "Untitled", "Devices", "Device Setup..."));
    const std::string setup = findWindow("Device Setup");
    ASSERT_FALSE(setup.empty()) << "Device Setup... opened no dialog";
    // "None", then the inputs.
    ASSERT_TRUE(chooseFromMenu([&] { return clickAt(setup, kTimeCodeInputMenu); }, 1));
    ASSERT_TRUE(keyTo(setup, "Return"));
    ASSERT_TRUE(waitUntilGone("Device Setup"));

    ASSERT_TRUE(chooseMenuEntry(window, "Untitled", "Transport", "Project Synchronization Setup"));
    const std::string sync = findWindow("Project Synchronization Setup");
    ASSERT_FALSE(sync.empty()) << "the command opened no dialog";
    // "None", the MIDI time code reader, the audio device.
    ASSERT_TRUE(chooseFromMenu([&] { return clickAt(sync, kTimecodeSourceMenu); }, 2));
    ASSERT_TRUE(keyTo(sync, "Return"));
    ASSERT_TRUE(waitUntilGone("Project Synchronization Setup"));

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(stored("TimeCodeInput"), "Input 1");
    EXPECT_EQ(stored("TimecodeSource"), "Qeb Multitrack");
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");

    // Started again, the device reads its input again and the dialog shows
    // the source: OK without a change keeps both.
    start();
    const std::string again = findWindow();
    ASSERT_FALSE(again.empty()) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(chooseMenuEntry(again, "Untitled", "Transport", "Project Synchronization Setup"));
    const std::string shown = findWindow("Project Synchronization Setup");
    ASSERT_FALSE(shown.empty()) << "the command opened no dialog";
    ASSERT_TRUE(keyTo(shown, "Return"));
    ASSERT_TRUE(waitUntilGone("Project Synchronization Setup"));
    ASSERT_TRUE(keyTo(again, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(stored("TimeCodeInput"), "Input 1");
    EXPECT_EQ(stored("TimecodeSource"), "Qeb Multitrack");
}

} // namespace TimeCodeSyncTest
