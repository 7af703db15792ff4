// Recording a take in the program on an X server of its own, as a user does
// it on a first start with the null device: Add Track makes an audio track,
// R arms it (its row shows the record picture), the transport panel's Record
// runs the lead-in and records, its Stop ends the take. The project saved
// afterwards holds an audio event on the armed track whose file has the
// seconds recorded (silence: the null device's input) and lies where the
// project's folder now is: the first save renames the "Untitled" folder the
// take was recorded into. A take recorded after the last save is offered for
// deletion when the program quits without saving.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

// Named: the test programs compile files together.
namespace RecordTakeOnX11Test
{

using QuivraTesting::runWithDisplay;

struct Spot
{
    int x;
    int y;
};
// The main track list starts at 112; a spot of the first header row that no
// control covers, and one in the event area well below the rows.
constexpr Spot kFirstRowFree{150, 112 + 28};
constexpr Spot kEventAreaBelowRows{600, 112 + 180};
// The transport panel's Record and Stop switches.
constexpr Spot kPanelRecord{190, 17};
constexpr Spot kPanelStop{92, 17};
// The skin's row pictures, 0xRRGGBB: armed and selected.
constexpr uint32_t kRecordRow = 0xE4B6B6;
constexpr uint32_t kSelectedRow = 0xBACAE3;
constexpr int kRate = 44100;

class RecordTakeOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    RecordTakeOnX11() : ProgramOnDisplay("recordtake") {}

    std::filesystem::path projectsFolder() { return temp.at("home/Documents/Quivra Projects"); }

    // Waits up to a minute (a loaded machine) until the test holds.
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

    // The colour of a window's pixel, 0xRRGGBB; 0x1000000 without a picture.
    uint32_t pixelOf(const std::string& window, Spot spot)
    {
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) return 0x1000000;
        return shot.getPixel(spot.x, spot.y) & 0xFFFFFF;
    }
    static bool near(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
        return true;
    }

    // The bytes of the largest take file the program writes now.
    uintmax_t largestTake()
    {
        uintmax_t largest = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(projectsFolder(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".wav" && it->is_regular_file(error))
                largest = std::max(largest, it->file_size(error));
        return largest;
    }

    // The take files the program wrote.
    std::vector<std::filesystem::path> takes()
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(projectsFolder(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().extension() == ".wav" && it->is_regular_file(error)) found.push_back(it->path());
        return found;
    }

    // Waits up to a minute for an alert other than `before`.
    std::string nextAlert(const std::string& before)
    {
        std::string alert;
        waitFor(
            [&]
            {
                alert = namelessWindow();
                return !alert.empty() && alert != before;
            });
        return alert != before ? alert : std::string();
    }

    // What the saved project holds, read in a child as the program wrote it:
    // "<audio tracks> <events on the first> <frames of its first event's
    // file> <that file>", or empty when it could not be read.
    std::string savedTake(const std::string& file)
    {
        const std::string report = temp.at("take.txt");
        std::filesystem::remove(report);
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0)
        {
            FInitializer::runAll();
            std::ostringstream out;
            if (PArrangement* document = PProjectFile::read(FNPath::fromNative(file, FPath::kFile), nullptr))
            {
                int tracks = 0, events = 0;
                long long frames = -1;
                std::string path = "-";
                MAccessor* accessor = document->getRoot()->getChildNode()->createAccessor(MAccessor::kRead);
                while (MEvent* event = accessor->next())
                {
                    if (!event->isA("MAudioTrackEvent") || ++tracks > 1 || !event->getChildNode()) continue;
                    MAccessor* inside = event->getChildNode()->createAccessor(MAccessor::kRead);
                    while (MEvent* take = inside->next())
                    {
                        if (!take->isA("MAudioEvent") || ++events > 1) continue;
                        PAudioClip* clip = static_cast<MAudioEvent*>(take)->getAudioClip();
                        AudioFile* audio = clip && clip->getFileCount() > 0 ? clip->getFile(0) : nullptr;
                        if (!audio) continue;
                        frames = audio->getFrameCount();
                        if (FPath* where = audio->getPath())
                            if (where->isA("FNPath")) static_cast<FNPath*>(where)->toNative(path);
                    }
                    inside->release();
                }
                accessor->release();
                document->releaseRef();
                out << tracks << ' ' << events << ' ' << frames << ' ' << path;
            }
            QuivraTesting::writeFile(report, out.str());
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {};
        return QuivraTesting::readFile(report);
    }
};

TEST_F(RecordTakeOnX11, AnArmedTrackRecordsATakeFromTheTransportPanel)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    // A new audio track, selected as it comes; the keys go to the event area.
    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kSelectedRow); }))
        << "the new track's selected row: " << std::hex << pixelOf(window, kFirstRowFree);
    ASSERT_TRUE(clickAt(window, kEventAreaBelowRows));

    // R arms it: the row shows the record picture.
    ASSERT_TRUE(keyTo(window, "r"));
    EXPECT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kRecordRow); }))
        << "the armed track's row: " << std::hex << pixelOf(window, kFirstRowFree);

    ASSERT_TRUE(keyTo(window, "F2"));
    const std::string panel = findWindow("Transport");
    ASSERT_FALSE(panel.empty()) << "the transport panel opened";
    ASSERT_TRUE(clickAt(panel, kPanelRecord));
    // Two bars of lead-in, then the take grows: wait for two seconds of it
    // (16-bit frames; two channels, so a mono take waits for four).
    const uintmax_t twoSeconds = 2u * kRate * 2u * 2u;
    EXPECT_TRUE(waitFor([&] { return largestTake() > twoSeconds; }))
        << "the take file has " << largestTake() << " bytes";
    ASSERT_TRUE(clickAt(panel, kPanelStop));

    // Saved under a name, the project holds the take on the armed track.
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string save = findWindow("Save Project");
    ASSERT_FALSE(save.empty()) << "the save dialog asks for a name";
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Take"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::string file = (projectsFolder() / "Take" / "Take.veltraxon-project").string();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); })) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    // Read once the program has ended: the first save writes the file, renames
    // the folder around it and then writes the file again with the take's
    // place in the renamed folder, and a read in between finds the old one.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");

    std::istringstream take(savedTake(file));
    int tracks = -1, events = -1;
    long long frames = -1;
    std::string path;
    take >> tracks >> events >> frames >> std::ws;
    // The rest of the line: the projects folder's name has a space.
    std::getline(take, path);
    EXPECT_EQ(tracks, 1);
    EXPECT_EQ(events, 1) << "one audio event on the armed track";
    EXPECT_GE(frames, 2LL * kRate) << "the take's file holds the seconds recorded";
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// A take recorded after the last save is a new file: quitting without saving
// asks whether to delete it, and "Delete" (the default button) does.
TEST_F(RecordTakeOnX11, QuittingWithoutSavingAsksToDeleteTheTakeRecordedSinceTheSave)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());

    ASSERT_TRUE(keyTo(window, "ctrl+plus"));
    const std::string dialog = findWindow("Add Track");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(addTrackPresetsShown(dialog)) << "the dialog's presets";
    ASSERT_TRUE(keyTo(dialog, "Return"));
    ASSERT_TRUE(waitUntilGone("Add Track"));
    ASSERT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kSelectedRow); }));
    ASSERT_TRUE(clickAt(window, kEventAreaBelowRows));
    ASSERT_TRUE(keyTo(window, "r"));
    ASSERT_TRUE(waitFor([&] { return near(pixelOf(window, kFirstRowFree), kRecordRow); }));
    // Saved once the track is made and armed, before anything is recorded:
    // the take is the only new file, and the armed channel, whose file the
    // save let go around renaming the folder, records into the renamed one.
    ASSERT_TRUE(keyTo(window, "ctrl+s"));
    const std::string save = findWindow("Save Project");
    ASSERT_FALSE(save.empty());
    ASSERT_EQ(runWithDisplay(display(), "xdotool windowfocus --sync " + save + " type --delay 40 Kept"), 0);
    ASSERT_TRUE(keyTo(save, "Return"));
    const std::string file = (projectsFolder() / "Kept" / "Kept.veltraxon-project").string();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); })) << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(waitUntilGone("Save Project"));
    ASSERT_TRUE(keyTo(window, "F2"));
    const std::string panel = findWindow("Transport");
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(clickAt(panel, kPanelRecord));
    const uintmax_t twoSeconds = 2u * kRate * 2u * 2u;
    EXPECT_TRUE(waitFor([&] { return largestTake() > twoSeconds; }));
    ASSERT_TRUE(clickAt(panel, kPanelStop));
    // The take, beside which the channel may have opened the next one empty.
    std::filesystem::path take;
    for (const std::filesystem::path& each : takes())
        if (take.empty() || std::filesystem::file_size(each) > std::filesystem::file_size(take)) take = each;
    ASSERT_FALSE(take.empty());
    EXPECT_EQ(take.parent_path(), projectsFolder() / "Kept" / "Audio") << "the take lies in the saved project";

    // The save question first, answered "Don't Save"; then the new files'.
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    const std::string question = nextAlert("");
    ASSERT_FALSE(question.empty()) << "the recording changed the project";
    ASSERT_TRUE(answerDontSave(question));
    const std::string newFiles = nextAlert(question);
    ASSERT_FALSE(newFiles.empty()) << "the take recorded since the save is asked about";
    ASSERT_TRUE(keyTo(newFiles, "Return"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
    EXPECT_FALSE(std::filesystem::exists(take)) << take;
    EXPECT_TRUE(std::filesystem::exists(file)) << "the saved project stays";
}

} // namespace RecordTakeOnX11Test
