// The program on a project the test writes: an audio track whose events play
// a one second clip that sox makes. The project is opened as the last
// project of the settings. Two runs differ only in the clip's audio (a tone,
// then silence): what differs between their pictures is the waveform, and it
// lies in one band, the audio track's row. A clicked event opens in the
// lower zone's sample editor, where a drag selects a range.

#include "frame/tests/gui/x11/programondisplay.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/devices/nodes/pdevicenode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;
using QuivraTesting::runWithDisplay;

constexpr int kEvents = 6;
constexpr const char* kProjectName = "Tone Rows";

// The node takes over the caller's reference; a refused event is released.
bool insertInto(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor && accessor->insert(event);
    if (accessor) accessor->release();
    if (!inserted) event->releaseRef();
    return inserted;
}

// The audio events of the root's audio tracks.
int32 countAudioEvents(MRoot& root, int64& clipFrames)
{
    CmLinkedList tracks;
    tracks.ownership = 0;
    root.collectTracks(tracks, false, false);
    int32 count = 0;
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        if (!tracks.at(i)->isA("MAudioTrackEvent")) continue;
        MDataNode* content = static_cast<MEvent*>(tracks.at(i))->getChildNode();
        for (int32 k = 0; content && k < content->count(); ++k)
            if (MEvent* event = content->eventAt(k); event && event->isA("MAudioEvent"))
            {
                ++count;
                if (PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip())
                    clipFrames = clip->getFrameCount();
            }
    }
    return count;
}

class AudioRowsOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    AudioRowsOnX11() : ProgramOnDisplay("audiorows") {}

    std::string projectFolder() const { return temp.at("Tone Rows"); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }

    // The project: one audio track, six events back to back on one clip of
    // the project's "Audio" folder, written as the program writes projects.
    // `effect` is what sox makes the clip's second of.
    ::testing::AssertionResult writeProject(const std::string& effect)
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = projectFolder() + "/Audio/tone.wav";
        const std::string command = "sox -n -r 44100 -c 1 -b 16 '" + wav + "' " + effect;
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;

        // The program's start-up records (the file handlers and track
        // classes the writer and reader need) change state that later tests
        // of this process rely on: they run in a child of their own.
        const std::string report = temp.at("write-report.txt");
        fs::remove(report);
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            const ::testing::AssertionResult written = writeProjectHere(wav);
            if (!written) QuivraTesting::writeFile(report, written.message());
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure()
                   << "writing the project failed: " << QuivraTesting::readFile(report);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult writeProjectHere(const std::string& wav)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode())
            return ::testing::AssertionFailure() << "the project has no track list";
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Tone");
        const bool trackIn = insertInto(root->getChildNode(), track);
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        bool eventsIn = trackIn;
        for (int32 i = 0; trackIn && i < kEvents; ++i)
        {
            auto* event = new MAudioEvent(clip);
            event->setStart(1.0 + i);
            event->setLength(1.0);
            eventsIn = insertInto(track->getChildNode(), event) && eventsIn;
        }
        const bool written =
            PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        clip->releaseRef();
        document->releaseRef();
        if (!trackIn) return ::testing::AssertionFailure() << "the track did not go into the project";
        if (!eventsIn) return ::testing::AssertionFailure() << "the events did not go into the track";
        if (!written) return ::testing::AssertionFailure() << "the project was not written";

        // What the program will read: the events and their clip.
        PArrangement* read = PProjectFile::read(FNPath::fromNative(projectFile(), FPath::kFile), nullptr);
        if (!read) return ::testing::AssertionFailure() << "the project does not read back";
        int64 frames = 0;
        const int32 events = countAudioEvents(*read->getRoot(), frames);
        read->releaseRef();
        if (events != kEvents || frames != 44100)
            return ::testing::AssertionFailure()
                   << events << " events read back, clip of " << frames << " frames";
        return ::testing::AssertionSuccess();
    }

    // The settings of a program that ran on the project last.
    bool rememberProject()
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"" +
                std::string(kProjectName) +
                ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" + projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj></list></Defaults>");
    }

    // The project window once two shots a second apart agree (its waveforms
    // are computed in the background); false when it never settles.
    bool settledShot(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Platform::Image previous;
        bool havePrevious = false;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(display(), std::stoul(window), shot)) continue;
            if (havePrevious && sameImage(shot, previous))
            {
                out = std::move(shot);
                return true;
            }
            previous = std::move(shot);
            havePrevious = true;
        }
        return false;
    }
    static bool sameImage(const Platform::Image& a, const Platform::Image& b)
    {
        return QuivraTesting::samePixels(a, b);
    }

    // A drag with the first button from one spot of the window to another.
    template <class Spot>
    bool dragIn(const std::string& window, Spot from, Spot to)
    {
        int x = 0, y = 0;
        if (!origin(window, x, y)) return false;
        const auto at = [&](int px, int py) { return std::to_string(x + px) + " " + std::to_string(y + py); };
        return runWithDisplay(display(), "xdotool mousemove --sync " + at(from.x, from.y) +
                                             " sleep 0.3 mousedown 1 sleep 0.2 mousemove " +
                                             at((from.x + to.x) / 2, to.y) + " sleep 0.2 mousemove " +
                                             at(to.x, to.y) + " sleep 0.3 mouseup 1") == 0;
    }

    // The program on the project, its settled picture, and its end.
    ::testing::AssertionResult runOnProject(Platform::Image& shot)
    {
        if (!rememberProject()) return ::testing::AssertionFailure() << "no settings written";
        start();
        const std::string window = findWindow(kProjectName);
        if (window.empty())
            return ::testing::AssertionFailure()
                   << "no window shows the project (xdotool: ./dev deps installs it); the program said: "
                   << QuivraTesting::readFile(errorPath());
        const bool settled = settledShot(window, shot);
        if (!keyTo(window, "ctrl+q")) return ::testing::AssertionFailure() << "Ctrl+Q not typed";
        const int status = waitForExit();
        if (!settled) return ::testing::AssertionFailure() << "the window never settled";
        if (status != 0) return ::testing::AssertionFailure() << "the program ended with " << status;
        return ::testing::AssertionSuccess();
    }
};

// Where two pictures of one size differ in many pixels per row: the rows
// around the one that differs most, as long as many pixels differ, and the
// columns they span. Texts that change from run to run (the disk time left)
// lie elsewhere and differ in a few pixels. top < 0 when nothing differs so.
struct Band
{
    int32_t top = -1, bottom = -1, left = 0, right = -1;
};

Band bandOfDifference(const Platform::Image& a, const Platform::Image& b, int32_t fromRow = 0,
                      int32_t minimum = 40)
{
    struct Row
    {
        int32_t count = 0, first = -1, last = -1;
    };
    std::vector<Row> rows(static_cast<size_t>(a.getHeight()));
    for (int32_t y = fromRow; y < a.getHeight(); ++y)
        for (int32_t x = 0; x < a.getWidth(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y))
            {
                Row& row = rows[static_cast<size_t>(y)];
                ++row.count;
                if (row.first < 0) row.first = x;
                row.last = x;
            }
    Band band;
    band.left = a.getWidth();
    const auto most = std::max_element(rows.begin(), rows.end(),
                                       [](const Row& l, const Row& r) { return l.count < r.count; });
    if (most == rows.end() || most->count < minimum) return band;
    band.top = band.bottom = static_cast<int32_t>(most - rows.begin());
    while (band.top > 0 && rows[static_cast<size_t>(band.top - 1)].count >= minimum)
        --band.top;
    while (band.bottom + 1 < a.getHeight() && rows[static_cast<size_t>(band.bottom + 1)].count >= minimum)
        ++band.bottom;
    for (int32_t y = band.top; y <= band.bottom; ++y)
    {
        band.left = std::min(band.left, rows[static_cast<size_t>(y)].first);
        band.right = std::max(band.right, rows[static_cast<size_t>(y)].last);
    }
    return band;
}

TEST_F(AudioRowsOnX11, TheAudioTracksRowDrawsTheWaveformOfItsClip)
{
    Platform::Image tone;
    ASSERT_TRUE(writeProject("synth 1 sine 440"));
    ASSERT_TRUE(runOnProject(tone));
    Platform::Image silence;
    ASSERT_TRUE(writeProject("trim 0 1"));
    ASSERT_TRUE(runOnProject(silence));
    ASSERT_EQ(tone.getWidth(), silence.getWidth());
    ASSERT_EQ(tone.getHeight(), silence.getHeight());

    const Band band = bandOfDifference(tone, silence);
    ASSERT_GE(band.top, 0) << "the tone's waveform is drawn where the silence draws none";
    // One track row's height, below the menu and transport rows.
    EXPECT_GT(band.top, 56);
    EXPECT_LT(band.bottom - band.top, 120) << band.top << ".." << band.bottom;
    // Six events of a second each, drawn side by side.
    EXPECT_GT(band.right - band.left, 6 * 10) << band.left << ".." << band.right;
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// A click on an audio event with the lower zone on its "Editor" page (key 4)
// shows that event's clip in the sample editor there.
TEST_F(AudioRowsOnX11, AClickedAudioEventOpensInTheLowerZonesSampleEditor)
{
    Platform::Image silence;
    ASSERT_TRUE(writeProject("trim 0 1"));
    ASSERT_TRUE(runOnProject(silence));
    ASSERT_TRUE(writeProject("synth 1 sine 440"));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image tone;
    ASSERT_TRUE(settledShot(window, tone));
    const Band row = bandOfDifference(tone, silence);
    ASSERT_GE(row.top, 0) << "no waveform to click";

    ASSERT_TRUE(keyTo(window, "4"));
    Platform::Image emptyEditor;
    ASSERT_TRUE(settledShot(window, emptyEditor));
    // Inside the first event, away from its edges and fade handles.
    struct
    {
        int x, y;
    } spot{row.left + 40, (row.top + row.bottom) / 2};
    ASSERT_TRUE(clickAt(window, spot));
    Platform::Image shown;
    ASSERT_TRUE(settledShot(window, shown));
    // The editor's tool bar and viewer take the page below the track rows.
    int64_t changed = 0;
    for (int32_t y = row.bottom + 40; y < shown.getHeight(); ++y)
        for (int32_t x = 0; x < shown.getWidth(); ++x)
            if (shown.getPixel(x, y) != emptyEditor.getPixel(x, y)) ++changed;
    EXPECT_GT(changed, 5000) << "the lower zone hardly changed below the rows";
    const Band editor = bandOfDifference(emptyEditor, shown, row.bottom + 40);
    EXPECT_GE(editor.top, 0) << "no row of the lower zone changed across";

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// In the lower zone's sample editor, which shows the whole clip, a drag over
// the tone shades just the dragged columns as the selected range.
TEST_F(AudioRowsOnX11, InTheSampleEditorADragSelectsTheDraggedRange)
{
    Platform::Image silence;
    ASSERT_TRUE(writeProject("trim 0 1"));
    ASSERT_TRUE(runOnProject(silence));
    ASSERT_TRUE(writeProject("synth 1 sine 440"));
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
    Platform::Image tone;
    ASSERT_TRUE(settledShot(window, tone));
    const Band row = bandOfDifference(tone, silence);
    ASSERT_GE(row.top, 0) << "no waveform to click";
    ASSERT_TRUE(keyTo(window, "4"));
    Platform::Image emptyEditor;
    ASSERT_TRUE(settledShot(window, emptyEditor));
    struct Spot
    {
        int x, y;
    };
    ASSERT_TRUE(clickAt(window, Spot{row.left + 40, (row.top + row.bottom) / 2}));
    Platform::Image shown;
    ASSERT_TRUE(settledShot(window, shown));
    // The viewer: where the clip's waveform came into the lower zone. The
    // whole clip fills it, not a strip of it.
    const Band viewer = bandOfDifference(emptyEditor, shown, row.bottom + 40);
    ASSERT_GE(viewer.top, 0) << "the sample editor did not open";
    const int32_t width = viewer.right - viewer.left;
    ASSERT_GT(width, 400) << viewer.left << ".." << viewer.right;
    ASSERT_GT(viewer.bottom - viewer.top, 100) << viewer.top << ".." << viewer.bottom;

    const Spot from{viewer.left + width / 4, (viewer.top + viewer.bottom) / 2};
    const Spot to{viewer.left + width / 2, from.y};
    ASSERT_TRUE(dragIn(window, from, to));
    Platform::Image selected;
    ASSERT_TRUE(settledShot(window, selected));
    const Band shade = bandOfDifference(shown, selected, row.bottom + 40);
    ASSERT_GE(shade.top, 0) << "the drag shaded no range";
    EXPECT_NEAR(shade.left, from.x, 3);
    EXPECT_NEAR(shade.right, to.x, 3);
    EXPECT_GE(shade.top, viewer.top);
    EXPECT_LE(shade.bottom, viewer.bottom);

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
