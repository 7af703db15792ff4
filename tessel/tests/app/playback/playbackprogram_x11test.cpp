// The program on the test's private JACK server with a project of one audio
// track holding two events of a sox tone: the space key plays, and what the
// program's output ports deliver, read by a JACK client of the test, holds
// the tone on both sides at unity gain, each event starting exactly one
// second after the other, as the project places them. The same holds once
// the project is saved and opened by the program started again, which
// builds the mixer's output channels from the project. A cycle the server
// reports late spoils a take (the engine may slip by a period there), so the
// test plays the project again from its start until a take runs clean.

#include "tessel/tests/app/export/projectexportmenu.h"

#include "audio/deck/qebdeck.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/tracks/mtrack.h"
#include "testsupport/jackserver.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

// Named: the test programs compile files together.
namespace PlaybackProgramTest
{

namespace fs = std::filesystem;
using ProjectExportTesting::ProjectExportMenuOnDisplay;

constexpr int kRate = 44100;
// A long period keeps late cycles rare on a loaded machine.
constexpr int kPeriod = 1024;
// Takes played before the test gives up on getting one without a late cycle.
constexpr int kMostTakes = 8;
// The clip's tone and where the events play it.
constexpr double kToneFrequency = 440.0;
constexpr double kToneAmplitude = 0.5;
constexpr double kEventStarts[] = {1.0, 2.0};
constexpr double kEventLength = 0.5;
// The driver the program opens at start-up: the dummy server's ports belong
// to its "system" client.
constexpr const char* kJackDevice = "Jack: system";

// Two input ports that keep what arrives, from its activation on, in
// buffers allocated before; the process thread only copies and counts.
class Capture
{
public:
    explicit Capture(size_t capacityFrames)
    {
        for (auto& side : sides)
            side.assign(capacityFrames, 0.0f);
    }
    ~Capture() { close(); }

    std::string open(const std::string& server)
    {
        jack_status_t status{};
        client = jack_client_open("quivra-test-capture", JackOptions(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
        if (!client) return "no capture client (status " + std::to_string(status) + ")";
        for (int c = 0; c < 2; ++c)
        {
            ports[c] = jack_port_register(client, ("in_" + std::to_string(c + 1)).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!ports[c]) return "the capture client got no port";
        }
        jack_set_process_callback(client, &Capture::process, this);
        jack_set_xrun_callback(client, &Capture::xrun, this);
        if (jack_activate(client) != 0) return "the capture client was not activated";
        return "";
    }
    void close()
    {
        if (!client) return;
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
    size_t frames() const { return count.load(std::memory_order_acquire); }
    // How many late cycles the server has reported so far.
    int lateCycles() const { return late.load(std::memory_order_acquire); }
    // The frames kept so far of one side.
    std::vector<float> side(int c) const { return {sides[c].begin(), sides[c].begin() + frames()}; }

private:
    static int xrun(void* argument)
    {
        static_cast<Capture*>(argument)->late.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    static int process(jack_nframes_t n, void* argument)
    {
        auto* self = static_cast<Capture*>(argument);
        const size_t at = self->count.load(std::memory_order_relaxed);
        const size_t take = std::min<size_t>(n, self->sides[0].size() - at);
        for (int c = 0; c < 2; ++c)
        {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports[c], n));
            std::copy(in, in + take, self->sides[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        self->count.store(at + take, std::memory_order_release);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::vector<float> sides[2];
    std::atomic<size_t> count{0};
    std::atomic<int> late{0};
};

class PlaybackOnJack : public ProjectExportMenuOnDisplay
{
protected:
    PlaybackOnJack() : ProjectExportMenuOnDisplay("playback", "Played") {}

    void SetUp() override
    {
        ProjectExportMenuOnDisplay::SetUp();
        ASSERT_EQ(jack.start(kRate, kPeriod), "");
        environment.set("JACK_DEFAULT_SERVER", jack.getName().c_str());
        environment.set("JACK_NO_START_SERVER", "1");
    }
    void TearDown() override
    {
        ProjectExportMenuOnDisplay::TearDown();
        capture.close();
        environment.restore();
        jack.stop();
    }

    std::string tone() const { return projectFolder() + "/Audio/tone.wav"; }

    // One mono track connected to the multitrack device, as the program's
    // own audio tracks are, with an event of the clip's first half second
    // at each start.
    ::testing::AssertionResult writeToneProject()
    {
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string command = "sox -n -r " + std::to_string(kRate) + " -c 1 -b 16 '" + tone() +
                                    "' synth 1 sine " + std::to_string(kToneFrequency) + " vol " +
                                    std::to_string(kToneAmplitude);
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(tone()))
            return ::testing::AssertionFailure() << "sox (./dev deps installs it) made no clip: " << command;
        return writeInChild(
            [&]() -> ::testing::AssertionResult
            {
                auto* folder = new FNPath(FNPath::fromNative(projectFolder(), FPath::kFolder));
                auto* document = new PArrangement(folder);
                folder->releaseRef();
                MRoot* root = document->getRoot();
                if (!root || !root->getChildNode())
                    return ::testing::AssertionFailure() << "the project has no track list";
                auto* track = new MAudioTrackEvent(root, PConnectionInfo(QebDeck::kDeviceName, 1), u"Tone");
                auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
                PConnectionInfo info = track->getTrack()->getConnectionInfo();
                info.setObject(mono);
                track->getTrack()->setConnectionInfo(info);
                mono->releaseRef();
                const bool trackIn = CrossfadeProjectTesting::insertInto(root->getChildNode(), track);
                auto* path = new FNPath(FNPath::fromNative(tone(), FPath::kFile));
                auto* file = new AudioFile(path, false);
                path->releaseRef();
                auto* clip = new PAudioClip(file);
                file->releaseRef();
                clip->setRoot(root);
                clip->setPool(PPool::of(root));
                PPool::of(root)->insertMedium(clip);
                bool eventsIn = trackIn;
                for (const double start : kEventStarts)
                {
                    if (!eventsIn) break;
                    auto* event = new MAudioEvent(clip);
                    event->setStart(start);
                    event->setLength(kEventLength);
                    eventsIn = CrossfadeProjectTesting::insertInto(track->getChildNode(), event);
                }
                const bool written =
                    PProjectFile::write(*document, FNPath::fromNative(projectFile(), FPath::kFile), {});
                clip->releaseRef();
                document->releaseRef();
                if (!trackIn) return ::testing::AssertionFailure() << "the track did not go into the project";
                if (!eventsIn) return ::testing::AssertionFailure() << "an event did not go into the track";
                if (!written) return ::testing::AssertionFailure() << "the project was not written";
                return ::testing::AssertionSuccess();
            });
    }

    // The settings of a program that ran on the project last, on the JACK
    // server's device.
    bool rememberProjectOnJack()
    {
        return QuivraTesting::writeFile(
            temp.at("config/Quivra 2") + "/Defaults.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><Defaults><list name=\"Entries\" type=\"obj\">"
            "<obj class=\"FDefaults\" ID=\"1\"><string name=\"Group\" value=\"Application\"/><member "
            "name=\"Values\"><obj class=\"FNPath\" name=\"LastPath\" ID=\"2\">"
            "<string name=\"Name\" value=\"" +
                projectName + ".veltraxon-project\" wide=\"true\"/><string name=\"Path\" value=\"" +
                projectFolder() +
                "/\" wide=\"true\"/><int name=\"PathType\" value=\"2\"/></obj>"
                "<int name=\"Was Running\" value=\"1\"/><int name=\"Show Tips\" value=\"0\"/>"
                "</member></obj>"
                "<obj class=\"FDefaults\" ID=\"3\"><string name=\"Group\" value=\"DROSK\"/><member "
                "name=\"Values\"><string name=\"DeviceName\" value=\"" +
                kJackDevice + "\" wide=\"true\"/></member></obj>" +
                ProjectWindowTesting::kUnmaximizedDefaults + "</list></Defaults>");
    }

    // The program's output ports, once its device runs on the server.
    std::vector<std::string> programOutputs()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<std::string> found = jack.ports("^Quivra:outport [01]$");
            if (found.size() == 2) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // The first frame from `from` on whose sample is above the noise floor;
    // -1 when none.
    static std::ptrdiff_t onset(const std::vector<float>& side, size_t from)
    {
        for (size_t i = from; i < side.size(); ++i)
            if (std::fabs(side[i]) > 1e-5f) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }

    // The program's window on the project with its outputs joined to the
    // capture client; empty when a step failed.
    std::string startOnTheProject()
    {
        start();
        const std::string window = findWindow(projectName);
        EXPECT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        if (window.empty()) return {};
        const std::vector<std::string> outputs = programOutputs();
        EXPECT_EQ(outputs.size(), 2u) << "the program's device has no output ports on the server; "
                                      << QuivraTesting::readFile(errorPath());
        if (outputs.size() != 2) return {};
        for (int c = 0; c < 2; ++c)
            if (const std::string problem =
                    jack.connect(outputs[c], "quivra-test-capture:in_" + std::to_string(c + 1));
                !problem.empty())
            {
                ADD_FAILURE() << problem;
                return {};
            }
        return window;
    }

    // Plays the project from its start until both events have sounded and
    // a few periods past the second's end, generously on a busy machine; a
    // take with a late cycle is played again. `pressed` is the capture's
    // frame at the take's space, `first` its first sounding frame.
    ::testing::AssertionResult playCleanTake(const std::string& window, size_t& pressed,
                                             std::ptrdiff_t& first)
    {
        const auto lastEnd = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
        for (int take = 0; take < kMostTakes; ++take)
        {
            if (!keyTo(window, "comma")) return ::testing::AssertionFailure() << "Return to Zero";
            const int lateBefore = capture.lateCycles();
            pressed = capture.frames();
            first = -1;
            if (!keyTo(window, "space")) return ::testing::AssertionFailure() << "no space for Play";
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (first < 0) first = onset(capture.side(0), pressed);
                if (first >= 0 && capture.frames() > static_cast<size_t>(first) + lastEnd + 4 * kPeriod)
                    break;
            }
            if (!keyTo(window, "space")) return ::testing::AssertionFailure() << "no space for Stop";
            if (first < 0)
                return ::testing::AssertionFailure()
                       << "the program's left output stayed silent for a minute of play";
            const bool clean = capture.lateCycles() == lateBefore;
            // The stop's own last period may still carry sound: wait it out.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!clean) continue;
            if (capture.frames() <= static_cast<size_t>(first) + lastEnd)
                return ::testing::AssertionFailure() << "the capture stopped early";
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << kMostTakes << " takes, each with a cycle the server reported late";
    }

    // The clip as sox wrote it, its 16 bits as floats, as long as an event.
    std::vector<float> clipSamples()
    {
        const std::string raw = temp.at("tone.f32");
        if (std::system(("sox '" + tone() + "' -t f32 '" + raw + "'").c_str()) != 0) return {};
        const std::string bytes = QuivraTesting::readFile(raw);
        std::vector<float> clip(
            std::min(bytes.size() / sizeof(float), static_cast<size_t>(kEventLength * kRate)));
        std::memcpy(clip.data(), bytes.data(), clip.size() * sizeof(float));
        return clip;
    }

    // Each event of the take: the clip's start at unity gain on both sides,
    // the second exactly a second after the first; the fade at an event's
    // end is left out. Before, between and after them, silence.
    void expectTheEventsClip(const std::vector<float>& clip, size_t pressed, std::ptrdiff_t first)
    {
        const auto lastEnd = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
        const size_t body = clip.size() - static_cast<size_t>(0.010 * kRate) - 1;
        const auto spacing = static_cast<size_t>((kEventStarts[1] - kEventStarts[0]) * kRate);
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(c == 0 ? "left" : "right");
            const std::vector<float> side = capture.side(c);
            EXPECT_EQ(onset(side, pressed), first) << "the sides start apart";
            for (size_t e = 0; e < 2; ++e)
            {
                SCOPED_TRACE(e == 0 ? "first event" : "second event");
                const size_t at = static_cast<size_t>(first) + e * spacing;
                double dot = 0.0, norm = 0.0, error = 0.0;
                for (size_t i = 0; i < body; ++i)
                {
                    dot += double(side[at + i]) * clip[i];
                    norm += double(clip[i]) * clip[i];
                }
                const double gain = dot / norm;
                size_t worst = 0;
                for (size_t i = 0; i < body; ++i)
                    if (std::fabs(side[at + i] - gain * clip[i]) > error)
                    {
                        error = std::fabs(side[at + i] - gain * clip[i]);
                        worst = i;
                    }
                EXPECT_NEAR(gain, 1.0, 1e-3);
                // The clip's 16 bits.
                EXPECT_LT(error, 1e-4) << "worst at frame " << worst << " of the event";
                // Silent up to the event's start, from the previous event's end.
                const size_t silentFrom = e == 0 ? pressed : static_cast<size_t>(first) + clip.size();
                double before = 0.0;
                for (size_t i = silentFrom; i < at; ++i)
                    before = std::max(before, double(std::fabs(side[i])));
                EXPECT_LT(before, 1e-5) << "sound before the event's start";
            }
            double after = 0.0;
            for (size_t i = static_cast<size_t>(first) + spacing + clip.size();
                 i < side.size() && i < static_cast<size_t>(first) + lastEnd + 2 * kPeriod; ++i)
                after = std::max(after, double(std::fabs(side[i])));
            EXPECT_LT(after, 1e-5) << "sound after the second event";
        }
    }

    ino_t projectInode() const
    {
        struct stat info
        {
        };
        return stat(projectFile().c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The project as Ctrl+S writes it (to a new file renamed over the old);
    // empty when no save came within a minute.
    std::string save(const std::string& window)
    {
        const ino_t before = projectInode();
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = projectInode(); now != 0 && now != before)
                return QuivraTesting::readFile(projectFile());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    QuivraTesting::JackServer jack;
    QuivraTesting::ScopedEnvironment environment;
    // Enough of the server's frames for every take of both runs and the
    // program's two start-ups.
    Capture capture{static_cast<size_t>(kRate) * 40 * kMostTakes};
};

TEST_F(PlaybackOnJack, SpacePlaysTheTrackOutOfTheDevicesPortsSampleBySample)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProjectOnJack());
    ASSERT_EQ(capture.open(jack.getName()), "");
    const std::vector<float> clip = clipSamples();
    ASSERT_EQ(clip.size(), static_cast<size_t>(kEventLength * kRate));
    // The clip sounds from its first frame (sox's dither), so the first
    // frame that sounds is the event's start.
    ASSERT_GT(std::fabs(clip[0]), 1e-5f);

    std::string window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playCleanTake(window, pressed, first));
    {
        SCOPED_TRACE("as written");
        expectTheEventsClip(clip, pressed, first);
    }

    // Saved, the project holds the mixer's output channels; the program
    // started again opens it as its last project and builds them from
    // there, which must route them to the device as well.
    const std::string saved = save(window);
    ASSERT_FALSE(saved.empty()) << "Ctrl+S wrote no project";
    EXPECT_NE(saved.find("Output Channels"), std::string::npos)
        << "the saved project holds no output channels";
    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    ASSERT_EQ(waitForExit(), 0) << "the saved project still asked to be saved";
    window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(playCleanTake(window, pressed, first));
    {
        SCOPED_TRACE("saved and opened again");
        expectTheEventsClip(clip, pressed, first);
    }

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

// What leaves the device is what the export writes: the capture from the
// first event's first frame equals the export of the project's range (it
// starts at that event) on both sides sample by sample, across both events,
// their fades, the silence between and the tail. The capture taps the
// program's own ports, ahead of the output latency the server reports for
// its playback ports, so no latency shifts one against the other.
TEST_F(PlaybackOnJack, TheLiveOutputEqualsTheProjectsExportSampleBySample)
{
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0) << "missing sox (./dev deps installs it)";
    ASSERT_TRUE(writeToneProject());
    ASSERT_TRUE(rememberProjectOnJack());
    ASSERT_EQ(capture.open(jack.getName()), "");
    // The dialog offers the user's music folder.
    fs::create_directories(temp.at("home/Music"));

    const std::string window = startOnTheProject();
    ASSERT_FALSE(window.empty());
    size_t pressed = 0;
    std::ptrdiff_t first = -1;
    ASSERT_TRUE(playCleanTake(window, pressed, first));
    const std::vector<float> sides[2] = {capture.side(0), capture.side(1)};

    const std::string dialog = openExportDialog(window);
    ASSERT_FALSE(dialog.empty()) << "the \"Project\" menu's item opened no dialog; "
                                 << QuivraTesting::readFile(errorPath());
    ASSERT_TRUE(clickWith(dialog, kExportButtonX, kExportButtonY, 1));
    const std::string written = waitForExport();
    ASSERT_FALSE(written.empty()) << "no file was written; " << QuivraTesting::readFile(errorPath());
    // Its 24 bits as floats, the sides interleaved.
    const std::string raw = temp.at("export.f32");
    ASSERT_EQ(std::system(("sox '" + written + "' -t f32 '" + raw + "'").c_str()), 0);
    const std::string bytes = QuivraTesting::readFile(raw);
    std::vector<float> exported(bytes.size() / sizeof(float));
    std::memcpy(exported.data(), bytes.data(), exported.size() * sizeof(float));
    const size_t range = static_cast<size_t>((kEventStarts[1] - kEventStarts[0] + kEventLength) * kRate);
    ASSERT_GE(exported.size() / 2, range) << "the export is shorter than the project's range";

    // As far as both reach: the take holds the range and a few periods more.
    const size_t frames = std::min(exported.size() / 2, sides[0].size() - static_cast<size_t>(first));
    ASSERT_GE(frames, range);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < frames; ++i)
            if (const double difference = std::fabs(double(sides[c][static_cast<size_t>(first) + i]) -
                                                    double(exported[2 * i + static_cast<size_t>(c)]));
                difference > worst)
            {
                worst = difference;
                worstAt = i;
            }
        // The export's 24 bits: within a step of 2^-23 (1.2e-7).
        EXPECT_LT(worst, 1e-6) << "live " << sides[c][static_cast<size_t>(first) + worstAt] << ", exported "
                               << exported[2 * worstAt + static_cast<size_t>(c)] << " at frame " << worstAt
                               << " of " << frames;
    }

    ASSERT_TRUE(keyTo(window, "ctrl+q"));
    EXPECT_EQ(waitForExitClosingAlert(), 0);
}

} // namespace PlaybackProgramTest
