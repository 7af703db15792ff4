// The freeze switch of an audio track's header in the running program: the
// project the test writes holds one audio track, connected as the program's
// own tracks are, with one event playing a second of a tone that sox makes
// from 1 s on. A click on the switch freezes the track's channel: the file
// in the project's "Freeze" folder starts at project time 0, holds the tone
// where the event plays it and ends after the channel's silent tail (soxi
// and sox read it), and the switch shows on. The next click unfreezes: the
// file goes and the switch shows off; a third freezes again. The freeze's
// progress window takes the keyboard focus, and without a window manager
// only the program hands it back: a program that turned inactive there
// dropped the second click. The program with and without the
// channel-splitter module beside it shows the project alike and freezes it
// to the same samples, up to the rounding the two splitters may differ by.

#include "frame/tests/gui/x11/programondisplay.h"
#include "tessel/tests/app/mixer/programwithoutmodule.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectfile.h"
#include "audio/deck/qebdeck.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/pool/ppool.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named: the test programs compile files together.
namespace FreezeSwitchTest
{

namespace fs = std::filesystem;

constexpr const char* kProjectName = "Frozen Tone";
constexpr double kRate = 44100.0;
// The freeze switch in the header row's template ("AudioTrackControls"):
// its middle, from the row's top left.
constexpr int kSwitchX = 127;
constexpr int kSwitchY = 27;
// A column of the header that the row's name and background cover and
// nothing above the rows does.
constexpr int kHeaderColumn = 150;
// Waits for what the program does after a click: a render of some seconds
// on a busy machine.
constexpr std::chrono::seconds kFreezeDeadline{120};

struct Spot
{
    int x, y;
};

class FreezeSwitchOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    FreezeSwitchOnX11() : ProgramOnDisplay("freezeswitch") {}

    std::string projectFolder() const { return temp.at(kProjectName); }
    std::string projectFile() const { return projectFolder() + "/" + kProjectName + ".veltraxon-project"; }
    std::string freezeFolder() const { return projectFolder() + "/Freeze"; }

    // The files of the "Freeze" folder.
    std::vector<std::string> frozenFiles() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        if (fs::is_directory(freezeFolder(), ignored))
            for (const auto& entry : fs::directory_iterator(freezeFolder(), ignored))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Written in a child: the program's start-up records the writer needs
    // change state that later tests of this process rely on.
    ::testing::AssertionResult writeProject()
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string wav = projectFolder() + "/Audio/tone.wav";
        // Without dither (-D): every run writes the same clip.
        const std::string command = "sox -D -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1 sine 440 vol 0.5";
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(wav))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        const pid_t child = fork();
        if (child < 0) return ::testing::AssertionFailure() << "no child process";
        if (child == 0)
        {
            FInitializer::runAll();
            _exit(writeProjectHere(wav) ? 0 : 1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the project was not written";
        return ::testing::AssertionSuccess();
    }

    bool writeProjectHere(const std::string& wav)
    {
        auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
        auto* document = new PArrangement(folder);
        folder->releaseRef();
        MRoot* root = document->getRoot();
        if (!root || !root->getChildNode())
        {
            document->releaseRef();
            return false;
        }
        // Connected to the multitrack device as the program's own audio
        // tracks are, so that it gets its mixer channel when the project opens.
        auto* track = new MAudioTrackEvent(root, PConnectionInfo(QebDeck::kDeviceName, 1), u"Tone");
        auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
        PConnectionInfo info = track->getTrack()->getConnectionInfo();
        info.setObject(mono);
        track->getTrack()->setConnectionInfo(info);
        mono->releaseRef();
        const bool trackIn = insertInto(root->getChildNode(), track);
        auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
        auto* file = new AudioFile(path, false);
        path->releaseRef();
        auto* clip = new PAudioClip(file);
        file->releaseRef();
        clip->setRoot(root);
        clip->setPool(PPool::of(root));
        PPool::of(root)->insertMedium(clip);
        bool eventIn = false;
        if (trackIn)
        {
            auto* event = new MAudioEvent(clip);
            event->setStart(1.0);
            event->setLength(1.0);
            eventIn = insertInto(track->getChildNode(), event);
        }
        const bool written =
            eventIn && PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
        clip->releaseRef();
        document->releaseRef();
        return written;
    }

    static bool insertInto(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor && accessor->insert(event);
        if (accessor) accessor->release();
        if (!inserted) event->releaseRef();
        return inserted;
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

    // A click on the switch, then the "Freeze" folder's files until they are
    // `wanted` (or the deadline passed); whether the progress showed meanwhile.
    bool clickSwitchUntil(const std::string& window, int top, const std::vector<std::string>& wanted,
                          bool& progressSeen)
    {
        if (!clickAt(window, Spot{kSwitchX, top + kSwitchY}) || !pointerOff()) return false;
        const auto end = std::chrono::steady_clock::now() + kFreezeDeadline;
        while (std::chrono::steady_clock::now() < end && frozenFiles() != wanted)
        {
            progressSeen = progressSeen || windowShown("Freeze Channel");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return frozenFiles() == wanted;
    }

    bool grab(const std::string& window, Platform::Image& shot)
    {
        return QuivraTesting::grabWindow(display(), std::stoul(window), shot);
    }
    bool pointerOff() { return QuivraTesting::runWithDisplay(display(), "xdotool mousemove 1279 1023") == 0; }

    // The top of the track's row in the header column: the first row of
    // the column below the tool bar that differs from the empty column
    // below the rows. -1 when there is none.
    static int rowTop(const Platform::Image& shot)
    {
        const uint32_t empty = shot.getPixel(kHeaderColumn, shot.getHeight() * 3 / 5);
        for (int32_t y = 90; y < shot.getHeight() / 2; ++y)
            if (shot.getPixel(kHeaderColumn, y) != empty) return y;
        return -1;
    }

    // Pixels that differ between the two shots within the switch.
    static int switchChanges(const Platform::Image& a, const Platform::Image& b, int top)
    {
        int changed = 0;
        for (int y = top + kSwitchY - 7; y <= top + kSwitchY + 7; ++y)
            for (int x = kSwitchX - 9; x <= kSwitchX + 9; ++x)
                if (a.getPixel(x, y) != b.getPixel(x, y)) ++changed;
        return changed;
    }

    // The window's picture once two shots half a second apart agree.
    bool settledShot(const std::string& window, Platform::Image& out)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Platform::Image previous;
        bool havePrevious = false;
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Platform::Image shot;
            if (!grab(window, shot)) continue;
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
};

// sox's "stat" figure of a stretch of the file.
double maximumAmplitude(const std::string& file, const std::string& trim)
{
    std::string out;
    const std::string command = "sox '" + file + "' -n trim " + trim + " stat 2>&1";
    if (QuivraTesting::runCommand(command, out) != 0) return -1.0;
    const std::string key = "Maximum amplitude:";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + key.size()));
}

// The frozen file as the switch's freeze writes it.
void expectFrozenTone(const std::string& file)
{
    std::string out;
    ASSERT_EQ(QuivraTesting::runCommand("soxi -t '" + file + "'", out), 0) << out;
    EXPECT_EQ(out, "wav\n");
    ASSERT_EQ(QuivraTesting::runCommand("soxi -e '" + file + "'", out), 0);
    EXPECT_EQ(out, "Floating Point PCM\n");
    ASSERT_EQ(QuivraTesting::runCommand("soxi -r '" + file + "'", out), 0);
    EXPECT_EQ(std::stoi(out), 44100);
    ASSERT_EQ(QuivraTesting::runCommand("soxi -s '" + file + "'", out), 0);
    // From project time 0 to the event's end and 10 s of silence after it;
    // the blocks the writer still had queued when the silence was complete
    // follow (up to a quarter of its ring, 1.25 s).
    const int64 frames = std::stoll(out);
    EXPECT_GE(frames, static_cast<int64>(12.0 * kRate));
    EXPECT_LT(frames, static_cast<int64>(13.5 * kRate));
    EXPECT_LT(maximumAmplitude(file, "0 0.9"), 1e-6) << "sound before the event";
    EXPECT_GT(maximumAmplitude(file, "1.1 0.8"), 0.1) << "no tone where the event plays";
    EXPECT_LT(maximumAmplitude(file, "2.1 9"), 1e-6) << "sound in the tail";
}

TEST_F(FreezeSwitchOnX11, TheHeadersFreezeSwitchFreezesAndUnfreezesTheTrack)
{
    ASSERT_TRUE(writeProject());
    ASSERT_TRUE(rememberProject());
    start();
    const std::string window = findWindow(kProjectName);
    ASSERT_FALSE(window.empty())
        << "no window shows the project (xdotool: ./dev deps installs it); the program said: "
        << QuivraTesting::readFile(errorPath());
    Platform::Image before;
    ASSERT_TRUE(settledShot(window, before));
    const int top = rowTop(before);
    ASSERT_GT(top, 0) << "no track row in the header column";
    ASSERT_TRUE(frozenFiles().empty());

    const std::vector<std::string> frozenFile{"Tone.wav"};
    const std::string file = freezeFolder() + "/Tone.wav";
    // The freeze renders with its progress, then the file takes its name.
    bool progressSeen = false;
    ASSERT_TRUE(clickSwitchUntil(window, top, frozenFile, progressSeen)) << QuivraTesting::readFile(errorPath());
    Platform::Image frozen;
    ASSERT_TRUE(settledShot(window, frozen));
    EXPECT_GT(switchChanges(before, frozen, top), 20) << "the switch does not show on";
    EXPECT_FALSE(windowShown("Freeze Channel"));
    expectFrozenTone(file);

    // The second click unfreezes: the channel plays its track again and
    // its freeze file goes.
    ASSERT_TRUE(clickSwitchUntil(window, top, {}, progressSeen))
        << "the second click did not unfreeze; the program said: " << QuivraTesting::readFile(errorPath());
    Platform::Image unfrozen;
    ASSERT_TRUE(settledShot(window, unfrozen));
    EXPECT_EQ(switchChanges(before, unfrozen, top), 0) << "the switch does not show off";

    // And the third freezes again, into a file of the same name.
    ASSERT_TRUE(clickSwitchUntil(window, top, frozenFile, progressSeen))
        << "the third click did not freeze; the program said: " << QuivraTesting::readFile(errorPath());
    Platform::Image again;
    ASSERT_TRUE(settledShot(window, again));
    EXPECT_GT(switchChanges(before, again, top), 20) << "the switch does not show on again";
    expectFrozenTone(file);
    // Seen only when a render lasted past a look; not every time.
    RecordProperty("ProgressSeen", progressSeen ? "yes" : "no");

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

// The samples of a file as 32-bit floats (sox converts them), channels
// interleaved; empty when sox cannot read it.
std::vector<float> samplesOf(const std::string& file, const std::string& raw)
{
    std::string out;
    if (QuivraTesting::runCommand("sox '" + file + "' -t f32 '" + raw + "'", out) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    float x = 0.0f;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        samples.push_back(x);
    return samples;
}

// The same project with the module beside the program and in a copy of the
// program's folder without it: the same picture, it plays, and frozen, the
// same render of the channel. The two splitters differ only in how the sums of
// a ramp round: below -120 dBFS.
TEST_F(FreezeSwitchOnX11, WithAndWithoutTheSplitterModuleTheProjectShowsAndRendersTheSame)
{
    const fs::path program = fs::absolute(QUIVRA_PROGRAM);
    ASSERT_TRUE(fs::exists(program.parent_path() / "velmora.bundle/Contents/x86_64-linux/velmora.so"))
        << "the build puts the module beside the program";
    Platform::Image pictures[2];
    std::vector<float> renders[2];
    for (int run = 0; run < 2; ++run)
    {
        const bool beside = run == 0;
        SCOPED_TRACE(beside ? "with the module" : "without the module");
        programPath = beside ? program.string()
                             : QuivraTesting::programWithoutTheModule(program.string(), temp.at("program"));
        // Both runs start from the same settings and the same project.
        fs::remove_all(temp.at("config"));
        ASSERT_TRUE(writeProject());
        ASSERT_TRUE(rememberProject());
        start();
        const std::string window = findWindow(kProjectName);
        ASSERT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        ASSERT_TRUE(settledShot(window, pictures[run]));
        const int top = rowTop(pictures[run]);
        ASSERT_GT(top, 0) << "no track row in the header column";

        // The project plays on the null device, through the splitter in
        // use: the Play button lights, and then the window changes on as the
        // transport moves. Then it stops.
        ASSERT_TRUE(keyTo(window, "space"));
        const auto playing = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Platform::Image before = pictures[run];
        int changes = 0;
        while (changes < 2 && std::chrono::steady_clock::now() < playing)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image now;
            if (!grab(window, now) || QuivraTesting::countDifferences(now, before) == 0) continue;
            ++changes;
            before = std::move(now);
        }
        EXPECT_EQ(changes, 2) << "the window does not show the project playing";
        ASSERT_TRUE(keyTo(window, "space"));

        ASSERT_TRUE(clickAt(window, Spot{kSwitchX, top + kSwitchY}));
        ASSERT_TRUE(pointerOff());
        const auto end = std::chrono::steady_clock::now() + kFreezeDeadline;
        while (std::chrono::steady_clock::now() < end &&
               frozenFiles() != std::vector<std::string>{"Tone.wav"})
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(frozenFiles(), std::vector<std::string>{"Tone.wav"})
            << QuivraTesting::readFile(errorPath());
        renders[run] = samplesOf(freezeFolder() + "/Tone.wav", temp.at("render.f32"));

        ASSERT_TRUE(keyTo(window, "ctrl+q"));
        EXPECT_EQ(waitForExitClosingAlert(), 0);
        EXPECT_EQ(QuivraTesting::readFile(errorPath()), "") << "nothing is said either way";
    }

    // The free recording time in the status line follows the free disk
    // space, and the cursor may stand a few pixels apart: a couple of
    // hundred pixels. A window laid out differently differs in thousands.
    const long differing = QuivraTesting::countDifferences(pictures[0], pictures[1]);
    EXPECT_GE(differing, 0) << "the pictures are not of one size";
    EXPECT_LE(differing, 400);

    // The writer's last queued blocks make the lengths differ from run to
    // run, all of them silence after the tail: the common part is compared.
    ASSERT_GE(renders[0].size(), static_cast<size_t>(12.0 * kRate));
    ASSERT_GE(renders[1].size(), static_cast<size_t>(12.0 * kRate));
    const size_t common = std::min(renders[0].size(), renders[1].size());
    float loudest = 0.0f, largestDifference = 0.0f;
    size_t where = 0;
    for (size_t i = 0; i < common; ++i)
    {
        loudest = std::max(loudest, std::fabs(renders[0][i]));
        const float difference = std::fabs(renders[0][i] - renders[1][i]);
        if (!(difference <= largestDifference))
        {
            largestDifference = difference;
            where = i;
        }
    }
    EXPECT_GT(loudest, 0.1f) << "the render holds no tone";
    EXPECT_LE(largestDifference, 1e-6f) << "at sample " << where;
}

} // namespace FreezeSwitchTest
