// An offline process on an audio event in the program's project window on
// an X server of its own, on a project the test writes (one audio track, two
// events on one clip of a test file): the first event is clicked, Audio >
// Process > Reverse runs on it, the question about the material the other
// event shares is answered "Continue": the event's frames, reversed, are in
// an edit file in the project's "Edits" folder, the saved clip plays them
// between its own, and one undo gives the clip back whole.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Named: the test programs compile files together.
namespace OfflineProcessOnX11Test
{

using QuivraTesting::runWithDisplay;

constexpr const char* kProjectName = "Processes";
// The Audio menu's title in the menu bar; its last entry is the "Process"
// sub-menu.
constexpr int kAudioTitleX = 195;
constexpr int kAudioTitleY = 9;

class OfflineProcessOnX11 : public CrossfadeProjectTesting::CrossfadeProjectOnDisplay
{
protected:
    OfflineProcessOnX11() : CrossfadeProjectOnDisplay("offlineprocess", kProjectName) {}

    std::string editsFolder() const { return projectFolder() + "/Edits"; }
    static int filesIn(const std::string& folder)
    {
        std::error_code error;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }
    // Waits for a file in the folder.
    bool waitForFileIn(const std::string& folder)
    {
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        while (filesIn(folder) == 0)
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The 16-bit samples of a mono wave file, empty when it reads otherwise.
    static std::vector<int16_t> samplesOf(const std::string& file)
    {
        const std::string bytes = QuivraTesting::readFile(file);
        std::vector<int16_t> samples;
        if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
            return samples;
        auto word = [&bytes](size_t at)
        {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<unsigned char>(bytes[at + size_t(i)]);
            return value;
        };
        for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((word(at + 4) + 1) & ~1u))
        {
            if (bytes.compare(at, 4, "data") != 0) continue;
            const size_t count = std::min<size_t>(word(at + 4), bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        return samples;
    }
    // The pieces the (only) clip of a saved project plays its material from.
    static int segmentsOf(const std::string& project)
    {
        const size_t begin = project.find("<list name=\"Segments\"");
        const size_t end = project.find("</list>", begin);
        if (begin == std::string::npos || end == std::string::npos) return -1;
        int count = 0;
        for (size_t at = project.find("<item>", begin); at < end; at = project.find("<item>", at + 1))
            ++count;
        return count;
    }
    ino_t projectInode()
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The process's progress dialog may still be up when its edit file is
    // there, and a key typed to the project window meanwhile is dropped: the
    // key goes again every 15 s until the save comes (a save takes far less).
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        const auto end = std::chrono::steady_clock::now() + kWindowDeadline;
        auto again = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::chrono::steady_clock::now() >= again)
            {
                if (!keyTo(window, "ctrl+s")) return {};
                again = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            }
            if (const ino_t now = projectInode(); now != 0 && now != before)
                return QuivraTesting::readFile(projectFile());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
};

TEST_F(OfflineProcessOnX11, ReverseFromTheAudioMenuWritesTheReversedRangeAndUndoesInOneStep)
{
    // A tone that swells over its 4 s: reversed material is told apart.
    clipEffects = " fade t 4 0 0";
    ASSERT_TRUE(writeProject(true));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    CrossfadeProjectTesting::Area events;
    ASSERT_TRUE(eventArea(window, events)) << "the events were never drawn";

    // The first event alone, 1 s to 3 s: a click left of the second one.
    const double perSecond = (events.right - events.left) / 3.0;
    ASSERT_TRUE(clickWith(window, events.left + int(perSecond * 0.5), (events.top + events.bottom) / 2, 1));
    ASSERT_TRUE(clickWith(window, kAudioTitleX, kAudioTitleY, 1));
    ASSERT_FALSE(findWindow("Audio").empty()) << "the Audio menu";
    // A key typed before the menu grabs the keyboard goes to the window.
    ASSERT_TRUE(QuivraTesting::waitForKeyboardGrab(display())) << "the Audio menu takes the keys";
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Up")) << "to its last entry, Process";
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    ASSERT_FALSE(findWindow("Process").empty()) << "the Process sub-menu";
    // The Audio menu let go before its sub-menu showed: this grab is the sub-menu's.
    ASSERT_TRUE(QuivraTesting::waitForKeyboardGrab(display())) << "the Process sub-menu takes the keys";
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Down")) << "Reverse";
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));
    // The other event plays the same clip: "Continue" processes it in place.
    const std::string question = findNamelessWindow();
    ASSERT_FALSE(question.empty()) << "the question about the shared material";
    ASSERT_TRUE(keyTo(question, "Return")) << "its default, Continue";
    ASSERT_TRUE(waitForFileIn(editsFolder())) << "the process wrote no edit file";

    const std::string processed = save(window);
    ASSERT_FALSE(processed.empty()) << "no save";
    EXPECT_NE(processed.find("/Edits/"), std::string::npos) << "the clip names its edit file";
    EXPECT_EQ(segmentsOf(processed), 3) << "the clip before the event, the edit file, the clip after it";

    // The event plays the clip's 1 s to 3 s: the edit file holds them backwards.
    const std::vector<int16_t> tone = samplesOf(projectFolder() + "/Audio/tone.wav");
    std::vector<int16_t> edit;
    for (const auto& entry : std::filesystem::directory_iterator(editsFolder()))
        edit = samplesOf(entry.path().string());
    ASSERT_EQ(tone.size(), 4u * 44100u);
    ASSERT_EQ(edit.size(), 2u * 44100u);
    int wrong = 0;
    for (size_t i = 0; i < edit.size(); ++i)
        wrong += edit[i] != tone[3 * 44100 - 1 - i] ? 1 : 0;
    EXPECT_EQ(wrong, 0) << "frames of the edit file that are not the event's frames reversed";

    ASSERT_TRUE(keyTo(window, "ctrl+z"));
    const std::string undone = save(window);
    ASSERT_FALSE(undone.empty()) << "no save after the undo";
    EXPECT_EQ(segmentsOf(undone), 1) << "one undo takes the whole process back";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace OfflineProcessOnX11Test
