// The program's project window on a project the test writes (one audio track
// "Tone" whose first event plays the clip's first two seconds) and a user
// content folder of the test's: with the "Media" page shown (key 3), the user
// drags the event from the event area onto the browser's drop zone, the
// "Save Audio Loop" dialog asks for the name (the event's audio, "tone"),
// Return confirms it, and the loop lands in "Audio Files" of the user content
// sample for sample as sox cuts it from the clip.

#include "tessel/tests/app/projectwindow/crossfadeprojectondisplay.h"

#include "media/content/contentmanager.h"
#include "platform/files/settingsfolder.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Named: the test programs compile files together.
namespace DropZoneLoopOnX11Test
{

using namespace CrossfadeProjectTesting;

constexpr const char* kProjectName = "Loops";
// The browser's drop zone lies below its location tree, at the left edge of
// the lower zone's page, which keeps to the window's bottom: its middle.
constexpr int kDropZoneX = 110;
constexpr int kDropZoneAboveBottom = 20;

// The sample bytes of a wave file's "data" chunk.
std::string waveData(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    return {};
}

class DropZoneLoopOnX11 : public CrossfadeProjectOnDisplay
{
protected:
    DropZoneLoopOnX11() : CrossfadeProjectOnDisplay("dropzoneloop", kProjectName) {}

    std::string userContent() const { return temp.at("user content"); }

    // The content settings of a user whose user content folder is the test's.
    ::testing::AssertionResult rememberUserContent()
    {
        fs::create_directories(userContent());
        const std::string config = temp.at("config");
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                if (!Platform::setSettingsFolderName("Quivra 2"))
                    return ::testing::AssertionFailure() << "no settings folder";
                WzMedia::ContentManager& content = WzMedia::ContentManager::instance();
                content.setUserContentFolder(userContent());
                if (!content.writeSettings())
                    return ::testing::AssertionFailure() << "content settings not written";
                return ::testing::AssertionSuccess();
            });
    }

    // Press at a point of the window, move there in steps, release.
    bool drag(int fromX, int fromY, int toX, int toY)
    {
        const std::string& d = display();
        bool sent =
            QuivraTesting::fakeMotion(d, left + fromX, top + fromY) && QuivraTesting::fakeButton(d, 1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int step = 1; sent && step <= 12; ++step)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            sent = QuivraTesting::fakeMotion(d, left + fromX + (toX - fromX) * step / 12,
                                             top + fromY + (toY - fromY) * step / 12);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return QuivraTesting::fakeButton(d, 1, false) && sent;
    }

    // The visible window of that title, waited for.
    std::string waitForWindow(const std::string& title)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (QuivraTesting::runWithDisplay(
                    display(), "xdotool search --onlyvisible --name '^" + title + "$'", &out) == 0 &&
                !out.empty())
                return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return {};
    }

    // Waits until the file exists and its size stays put.
    bool waitForFile(const std::string& path)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::uintmax_t last = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(path, error);
            if (!error && size > 0 && size == last) return true;
            if (!error) last = size;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    std::string window;
    int left = 0, top = 0;
};

TEST_F(DropZoneLoopOnX11, AnAudioEventDraggedOntoTheMediaPagesDropZoneIsSavedAsALoopOfTheUserContent)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberUserContent());
    ASSERT_TRUE(rememberProject());
    start();
    window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Area events;
    ASSERT_TRUE(eventArea(window, events)) << "no audio event shows";
    ASSERT_TRUE(origin(window, left, top));
    ASSERT_TRUE(keyTo(window, "3")) << "the Media page";
    Platform::Image page;
    ASSERT_TRUE(settledShot(window, page)) << "the page settles";

    // The first event spans 1 s to 3 s, the second 2 s to 4 s: its first
    // quarter is the first event's alone.
    const int fromX = events.left + (events.right - events.left) / 8;
    const int fromY = (events.top + events.bottom) / 2;
    ASSERT_TRUE(drag(fromX, fromY, kDropZoneX, page.getHeight() - kDropZoneAboveBottom));

    const std::string dialog = waitForWindow("Save Audio Loop");
    ASSERT_FALSE(dialog.empty()) << "the drop asks for the loop's name\n"
                                 << QuivraTesting::readFile(errorPath());
    // The name is the event's audio; Return confirms it.
    ASSERT_TRUE(QuivraTesting::fakeKey(display(), "Return"));

    const std::string loop = userContent() + "/Audio Files/tone.wav";
    ASSERT_TRUE(waitForFile(loop)) << QuivraTesting::readFile(errorPath());
    const std::string reference = temp.at("reference.wav");
    const std::string cut = "sox '" + projectFolder() + "/Audio/tone.wav' '" + reference + "' trim 0s 88200s";
    ASSERT_EQ(std::system(cut.c_str()), 0) << cut;
    const std::string written = waveData(loop);
    EXPECT_EQ(written.size(), 88200u * 2u);
    EXPECT_TRUE(written == waveData(reference)) << "the loop is the event's two seconds, sample for sample";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace DropZoneLoopOnX11Test
