#pragma once
// The program on the test's private JACK server, as the settings of a user
// who chose its device leave it or as a user switches to it on the Settings
// page while the program runs, and a JACK client of the test that records
// what the program's two output ports deliver, and one that feeds its two
// input ports a known signal: the project played from its start and judged
// wherever no late cycle the server reported fell, saved with Ctrl+S, and
// Wave files read back as floats.

#include "tessel/tests/app/export/projectexportmenu.h"

#include "audio/deck/qebdeck.h"
#include "audio/streams/aspeakerarrangement.h"
#include "model/tracks/mtrack.h"

#include "testsupport/jackserver.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

// Named: the test programs compile files together.
namespace JackPlaybackTesting
{

constexpr int kRate = 44100;
// A long period keeps late cycles rare on a loaded machine.
constexpr int kPeriod = 1024;
// The driver the program opens at start-up: the dummy server's ports belong
// to its "system" client.
constexpr const char* kJackDevice = "Jack: system";

// Two input ports that keep what arrives, from its activation on, in
// buffers allocated before; the process thread only copies and counts.
// Frame i holds the server's frame `origin() + i`: a cycle the client
// missed leaves silence, so later frames keep their place. A server that
// could not run for a while (starved on a busy machine) moves its frame
// time on by the periods it lost: those frames reach no client, and the
// capture keeps where each such hole lies (`holes`).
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
        jack_set_port_registration_callback(client, &Capture::registered, this);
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
    // The server's frame time of the first frame kept; -1 before any.
    int64_t origin() const { return first.load(std::memory_order_acquire); }
    // How many late cycles the server has reported so far.
    int lateCycles() const { return late.load(std::memory_order_acquire); }
    // How many port registrations and removals the server has told so far.
    int notices() const { return told.load(std::memory_order_acquire); }
    // For each late cycle reported, how many notices had come before its
    // report (both come on the client's one notification thread, in the
    // order the server sent them).
    std::vector<int> noticesBeforeLateCycles() const
    {
        const int reported = std::min<int>(lateCycles(), kKeptReports);
        return {toldBeforeLate.begin(), toldBeforeLate.begin() + reported};
    }
    // The frames kept so far of one side.
    std::vector<float> side(int c) const { return {sides[c].begin(), sides[c].begin() + frames()}; }
    // The capture frames [first, end) that no cycle brought, in their order;
    // with more holes than are kept, the last one reaches to the end.
    std::vector<std::pair<size_t, size_t>> holes() const
    {
        const int count = holeCount.load(std::memory_order_acquire);
        std::vector<std::pair<size_t, size_t>> found(skipped.begin(),
                                                     skipped.begin() + std::min(count, kKeptHoles));
        if (count > kKeptHoles) found.emplace_back(found.back().second, sides[0].size());
        return found;
    }

private:
    static constexpr int kKeptReports = 1024;
    static constexpr int kKeptHoles = 1024;

    static int xrun(void* argument)
    {
        auto* self = static_cast<Capture*>(argument);
        const int index = self->late.load(std::memory_order_relaxed);
        if (index < kKeptReports)
            self->toldBeforeLate[size_t(index)] = self->told.load(std::memory_order_relaxed);
        self->late.store(index + 1, std::memory_order_release);
        return 0;
    }
    static void registered(jack_port_id_t, int, void* argument)
    {
        static_cast<Capture*>(argument)->told.fetch_add(1, std::memory_order_acq_rel);
    }
    static int process(jack_nframes_t n, void* argument)
    {
        auto* self = static_cast<Capture*>(argument);
        const jack_nframes_t now = jack_last_frame_time(self->client);
        if (self->first.load(std::memory_order_relaxed) < 0)
            self->first.store(now, std::memory_order_release);
        // Unsigned: the server's frame time wraps.
        const size_t at = std::min<size_t>(
            static_cast<jack_nframes_t>(
                now - static_cast<jack_nframes_t>(self->first.load(std::memory_order_relaxed))),
            self->sides[0].size());
        const size_t take = std::min<size_t>(n, self->sides[0].size() - at);
        if (const size_t kept = self->count.load(std::memory_order_relaxed); at > kept)
        {
            const int index = self->holeCount.load(std::memory_order_relaxed);
            if (index < kKeptHoles) self->skipped[size_t(index)] = {kept, at};
            self->holeCount.store(index + 1, std::memory_order_release);
        }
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
    std::atomic<int64_t> first{-1};
    std::atomic<int> late{0};
    std::atomic<int> told{0};
    std::array<int, kKeptReports> toldBeforeLate{};
    std::array<std::pair<size_t, size_t>, kKeptHoles> skipped{};
    std::atomic<int> holeCount{0};
};

// Two output ports that play a known signal: on every server frame f, side c
// carries `sample(c, f)`, seeded noise on the 16-bit grid, so that a run of
// a few frames tells which frames they were.
class Feed
{
public:
    ~Feed() { close(); }

    // A sample of side c at frame time f: a multiple of 2^-15 below 0.25 in
    // magnitude, so that 16-bit and float files hold it exactly.
    static float sample(int c, uint32_t f)
    {
        uint64_t x = (uint64_t(f) << 1 | uint64_t(c & 1)) + 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        return static_cast<float>(static_cast<int>(x & 0x3FFF) - 0x2000) / 32768.0f;
    }

    std::string open(const std::string& server)
    {
        jack_status_t status{};
        client = jack_client_open("quivra-test-feed", JackOptions(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
        if (!client) return "no feed client (status " + std::to_string(status) + ")";
        for (int c = 0; c < 2; ++c)
        {
            ports[c] = jack_port_register(client, ("out_" + std::to_string(c + 1)).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (!ports[c]) return "the feed client got no port";
        }
        jack_set_process_callback(client, &Feed::process, this);
        if (jack_activate(client) != 0) return "the feed client was not activated";
        return "";
    }
    void close()
    {
        if (!client) return;
        jack_deactivate(client);
        jack_client_close(client);
        client = nullptr;
    }
    bool isOpen() const { return client != nullptr; }
    // The capture latency the server gives a port, in frames; -1 when the
    // port is not there.
    int64_t captureLatency(const std::string& port) const
    {
        jack_port_t* found = client ? jack_port_by_name(client, port.c_str()) : nullptr;
        if (!found) return -1;
        jack_latency_range_t range{};
        jack_port_get_latency_range(found, JackCaptureLatency, &range);
        return range.min;
    }
    // The server's frame time after the last frame fed; -1 before any.
    int64_t end() const { return last.load(std::memory_order_acquire); }
    // The frame time at which the server's current cycle began.
    int64_t cycle() const { return client ? int64_t(jack_last_frame_time(client)) : -1; }
    // Registers a port and removes it again: every client that listens for
    // ports hears both after whatever the server told it before.
    bool registerAndRemovePort()
    {
        jack_port_t* port =
            client ? jack_port_register(client, "fence", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)
                   : nullptr;
        return port && jack_port_unregister(client, port) == 0;
    }

private:
    static int process(jack_nframes_t n, void* argument)
    {
        auto* self = static_cast<Feed*>(argument);
        const jack_nframes_t now = jack_last_frame_time(self->client);
        for (int c = 0; c < 2; ++c)
        {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->ports[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = sample(c, now + i);
        }
        self->last.store(int64_t(now) + n, std::memory_order_release);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::atomic<int64_t> last{-1};
};

class JackPlaybackOnDisplay : public ProjectExportTesting::ProjectExportMenuOnDisplay
{
protected:
    using ProjectExportMenuOnDisplay::ProjectExportMenuOnDisplay;

    void SetUp() override
    {
        ProjectExportMenuOnDisplay::SetUp();
        // A fixture of a test that only exports runs without the server, so
        // that it need not wait for the machine's few test servers.
        if (!startsJack) return;
        ASSERT_EQ(jack.start(serverRate, kPeriod), "");
        environment.set("JACK_DEFAULT_SERVER", jack.getName().c_str());
        environment.set("JACK_NO_START_SERVER", "1");
    }
    void TearDown() override
    {
        ProjectExportMenuOnDisplay::TearDown();
        capture.close();
        feed.close();
        environment.restore();
        jack.stop();
    }

    bool startsJack = true;

    // The settings of a program that ran on the project last, on the JACK
    // server's device.
    bool rememberProjectOnJack()
    {
        return rememberProject(false, "<obj class=\"FDefaults\" ID=\"3\"><string name=\"Group\" "
                                      "value=\"DROSK\"/><member name=\"Values\"><string "
                                      "name=\"DeviceName\" value=\"" +
                                          std::string(kJackDevice) + "\" wide=\"true\"/></member></obj>");
    }

    // The viewable windows besides the project's (pop-ups and questions
    // carry a class but no name).
    std::vector<std::string> others(const std::string& window)
    {
        std::string out;
        QuivraTesting::runWithDisplay(display(), "xdotool search --onlyvisible --class .", &out);
        std::vector<std::string> ids;
        for (size_t at = 0; at < out.size();)
        {
            const size_t line = out.find('\n', at);
            const std::string id = out.substr(at, line == std::string::npos ? std::string::npos : line - at);
            if (!id.empty() && id != window) ids.push_back(id);
            if (line == std::string::npos) break;
            at = line + 1;
        }
        return ids;
    }
    // Until another window than `gone` shows (with `none`, until none does).
    bool waitForOther(const std::string& window, const std::string& gone, bool none = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            const std::vector<std::string> ids = others(window);
            if (none ? ids.empty() : (!ids.empty() && ids.front() != gone)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A key for whatever holds the keyboard (a pop-up, a question).
    bool key(const std::string& name)
    {
        return QuivraTesting::runWithDisplay(display(), "xdotool key --clearmodifiers " + name) == 0;
    }
    // The Settings page's driver pop-up in a project window at the skin's
    // size (the page shows when the window opens), a row `direction` from
    // where it opens, and the question answered with its default, "Switch":
    // the driver a user chooses while the program runs.
    static constexpr int kDriverMenuX = 829;
    static constexpr int kDriverMenuY = 526;
    ::testing::AssertionResult chooseDriver(const std::string& window, const char* direction)
    {
        if (!clickWith(window, kDriverMenuX, kDriverMenuY, 1))
            return ::testing::AssertionFailure() << "no click";
        if (!waitForOther(window, ""))
            return ::testing::AssertionFailure() << "the driver pop-up did not open";
        const std::string popup = others(window).front();
        if (!key(direction) || !key("Return"))
            return ::testing::AssertionFailure() << "no keys for the pop-up";
        if (!waitForOther(window, popup)) return ::testing::AssertionFailure() << "no question came up";
        if (!key("Return")) return ::testing::AssertionFailure() << "no key for the question";
        if (!waitForOther(window, "", true)) return ::testing::AssertionFailure() << "the question stayed";
        return ::testing::AssertionSuccess();
    }

    // One mono track connected to the multitrack device, as the program's
    // own audio tracks are, with an event of the clip's first `length`
    // seconds at each start; the clip is a second of a sox tone at `rate`.
    ::testing::AssertionResult writeToneProject(const std::string& tone, int rate, double frequency,
                                                double amplitude, const std::vector<double>& starts,
                                                double length)
    {
        namespace fs = std::filesystem;
        fs::remove_all(projectFolder());
        fs::create_directories(projectFolder() + "/Audio");
        const std::string command = "sox -n -r " + std::to_string(rate) + " -c 1 -b 16 '" + tone +
                                    "' synth 1 sine " + std::to_string(frequency) + " vol " +
                                    std::to_string(amplitude);
        if (std::system(command.c_str()) != 0 || !fs::is_regular_file(tone))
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
                auto* path = new FNPath(FNPath::fromNative(tone, FPath::kFile));
                auto* file = new AudioFile(path, false);
                path->releaseRef();
                auto* clip = new PAudioClip(file);
                file->releaseRef();
                clip->setRoot(root);
                clip->setPool(PPool::of(root));
                PPool::of(root)->insertMedium(clip);
                bool eventsIn = trackIn;
                for (const double start : starts)
                {
                    if (!eventsIn) break;
                    auto* event = new MAudioEvent(clip);
                    event->setStart(start);
                    event->setLength(length);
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

    // The ports of a client that switched to the server show before the
    // client is active, when they cannot be connected yet.
    std::string connectOnceActive(const std::string& source, const std::string& destination)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string problem;
        do
        {
            problem = jack.connect(source, destination);
            if (problem.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return problem;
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

    // The program's input ports, once its device runs on the server.
    std::vector<std::string> programInputs()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<std::string> found = jack.ports("^Quivra:inport [01]$");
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
    // capture client; empty when a step failed. With `switchToJack` the
    // program starts on the device its settings name (the null device when
    // they name none) and is switched to the server's on its Settings page.
    std::string startOnTheProject(bool switchToJack = false)
    {
        start();
        const std::string window = findWindow(projectName);
        EXPECT_FALSE(window.empty()) << QuivraTesting::readFile(errorPath());
        if (window.empty()) return {};
        if (switchToJack)
        {
            const ::testing::AssertionResult chosen = chooseDriver(window, "Down");
            EXPECT_TRUE(chosen) << "the server's device on the Settings page";
            if (!chosen) return {};
        }
        const std::vector<std::string> outputs = programOutputs();
        EXPECT_EQ(outputs.size(), 2u) << "the program's device has no output ports on the server; "
                                      << QuivraTesting::readFile(errorPath());
        if (outputs.size() != 2) return {};
        for (int c = 0; c < 2; ++c)
            if (const std::string problem =
                    connectOnceActive(outputs[c], "quivra-test-capture:in_" + std::to_string(c + 1));
                !problem.empty())
            {
                ADD_FAILURE() << problem;
                return {};
            }
        return window;
    }

    // Plays the project once from its start until `length` frames from the
    // first that sounds and a few periods more have come (more for each
    // late cycle reported meanwhile, which may have cost the program
    // periods), generously on a busy machine. Fences all along place the
    // late cycles the server reports, so that the playback can be judged
    // wherever none fell (`heldWhereNoLateCycleFell`). `pressed` is the
    // capture's frame at the play's space, `first` its first sounding frame.
    ::testing::AssertionResult playOnce(const std::string& window, size_t length, size_t& pressed,
                                        std::ptrdiff_t& first)
    {
        // The fences' ports: the feed's outputs stay unconnected here.
        if (!feed.isOpen())
            if (const std::string problem = feed.open(jack.getName()); !problem.empty())
                return ::testing::AssertionFailure() << problem;
        if (!keyTo(window, "comma")) return ::testing::AssertionFailure() << "Return to Zero";
        // Reports heard before this fence are of cycles before the press.
        if (const auto fenced = fence(); !fenced) return fenced;
        const int64_t settled = fences.back().heard + 2 * kPeriod;
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (feed.cycle() < settled && std::chrono::steady_clock::now() < settle)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (feed.cycle() < settled) return ::testing::AssertionFailure() << "the server stood still";
        const int lateBefore = capture.lateCycles();
        pressed = capture.frames();
        first = -1;
        if (!keyTo(window, "space")) return ::testing::AssertionFailure() << "no space for Play";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (const auto fenced = fence(); !fenced) return fenced;
            if (first < 0) first = onset(capture.side(0), pressed);
            const size_t late = static_cast<size_t>(capture.lateCycles() - lateBefore);
            size_t skipped = 0;
            for (const auto& [a, b] : capture.holes())
                skipped += a >= pressed ? b - a : 0;
            if (first >= 0 && capture.frames() > static_cast<size_t>(first) + length + skipped +
                                                     (4 + (kMostMissedPeriods + 1) * late) * kPeriod)
                break;
        }
        // What the capture held before Stop: later frames may already be
        // the stopped program's silence.
        beforeStop = capture.frames();
        if (!keyTo(window, "space")) return ::testing::AssertionFailure() << "no space for Stop";
        if (const auto fenced = fenceAfter(feed.cycle()); !fenced) return fenced;
        if (first < 0)
            return ::testing::AssertionFailure()
                   << "the program's left output stayed silent for a minute of play";
        return ::testing::AssertionSuccess();
    }

    // The capture's frame count just before the last playback's Stop.
    size_t beforeStop = 0;

    // What a playback must carry, frame by frame from its start: each
    // side's sample and how far off it may be (below 0: not judged, as over
    // an event's automatic fade). Its first sounding frame is the first the
    // output carries (a file may begin with a few silent ones); before the
    // start the output is silent, after the last frame it is not judged.
    struct Expected
    {
        std::vector<float> sides[2];
        std::vector<double> tolerance;
        // The frames the capture must hold before Stop.
        size_t required = 0;
    };
    // Silence, as the program's output carries it.
    static constexpr double kSilent = 1e-5;
    // The periods a late cycle may have cost the program (its output then
    // comes that much later).
    static constexpr int kMostMissedPeriods = 16;

    // Whether the capture's sides from `from` (the play's press) to `end`
    // (before its Stop) carry `expected` exactly wherever no reported late
    // cycle fell. A late cycle may spoil a period or two (the client that
    // missed it leaves silence or an old buffer) and may cost the program
    // periods, after which the whole rest comes that much later; so between
    // two late spans every frame must be the expected one at one offset,
    // and the offset grows by whole periods from one such stretch to the
    // next: by as many as the late cycles between may cost, or as a hole
    // of the capture between skipped (`lateSpans`). The first stretch that sounds fixes the offset (where no late
    // cycle fell before it, its first sounding frame is the playback's
    // first; else every offset from the first span on that it fits). The
    // offsets of every stretch that fits are kept, so that a periodic tone
    // that fits several does not decide. Fails where a stretch fits none,
    // or where late cycles covered every frame that sounded.
    ::testing::AssertionResult heldWhereNoLateCycleFell(const std::vector<float> (&live)[2], size_t from,
                                                        size_t end, const Expected& expected) const
    {
        const size_t length = expected.tolerance.size();
        if (expected.sides[0].size() < length || expected.sides[1].size() < length || length == 0)
            return ::testing::AssertionFailure() << "the expected playback is empty or short of a side";
        // Its first sounding frame (a file may begin with a few silent ones).
        int64_t heard = 0;
        while (size_t(heard) < length && std::fabs(expected.sides[0][size_t(heard)]) <= kSilent &&
               std::fabs(expected.sides[1][size_t(heard)]) <= kSilent)
            ++heard;
        if (size_t(heard) == length)
            return ::testing::AssertionFailure() << "the expected playback is silent";
        end = std::min({end, live[0].size(), live[1].size()});
        if (from >= end) return ::testing::AssertionFailure() << "the capture holds nothing after the press";
        // The late spans in capture frames, merged (each merged span may
        // cost what its parts may), and the stretches between them.
        const int64_t origin = capture.origin();
        struct Cut
        {
            size_t first, second;
            int64_t cost;
            bool operator<(const Cut& other) const { return first < other.first; }
        };
        std::vector<Cut> cut;
        for (const LateSpan& span : lateSpans())
        {
            const int64_t a = std::max<int64_t>(span.from - origin, int64_t(from));
            const int64_t b = std::min<int64_t>(span.to - origin, int64_t(end));
            if (a < b) cut.push_back({size_t(a), size_t(b), span.cost});
        }
        std::sort(cut.begin(), cut.end());
        std::vector<std::pair<size_t, size_t>> merged;
        // The periods the output may come later past each merged span, by
        // the span's first frame.
        std::map<size_t, int64_t> costAfter;
        for (const Cut& each : cut)
            if (!merged.empty() && each.first <= merged.back().second)
            {
                merged.back().second = std::max(merged.back().second, each.second);
                costAfter[merged.back().first] += each.cost;
            }
            else
            {
                merged.emplace_back(each.first, each.second);
                costAfter[each.first] = each.cost;
            }
        std::vector<std::pair<size_t, size_t>> clean;
        size_t cursor = from;
        for (const auto& [a, b] : merged)
        {
            if (cursor < a) clean.emplace_back(cursor, a);
            cursor = std::max(cursor, b);
        }
        if (cursor < end) clean.emplace_back(cursor, end);

        const auto sounds = [&](size_t i)
        { return std::fabs(live[0][i]) > kSilent || std::fabs(live[1][i]) > kSilent; };
        // The first frame of a stretch that is not the expected one with the
        // playback's first frame at capture frame `t`; the stretch's end when
        // none.
        const auto firstOff = [&](const std::pair<size_t, size_t>& stretch, int64_t t)
        {
            for (size_t i = stretch.first; i < stretch.second; ++i)
            {
                const int64_t p = int64_t(i) - t;
                if (p < 0)
                {
                    if (sounds(i)) return i;
                    continue;
                }
                if (size_t(p) >= length) return stretch.second;
                const double tolerance = expected.tolerance[size_t(p)];
                if (tolerance < 0) continue;
                for (int c = 0; c < 2; ++c)
                    if (std::fabs(double(live[c][i]) - double(expected.sides[c][size_t(p)])) > tolerance)
                        return i;
            }
            return stretch.second;
        };
        const auto describe = [&](size_t i, int64_t t)
        {
            std::ostringstream out;
            const int64_t p = int64_t(i) - t;
            out << "capture frame " << i << " (playback frame " << p << "): live " << live[0][i] << ", "
                << live[1][i] << " against ";
            if (p < 0)
                out << "silence";
            else
                out << expected.sides[0][size_t(p)] << ", " << expected.sides[1][size_t(p)] << " within "
                    << expected.tolerance[size_t(p)];
            return out.str();
        };
        const auto spansSaid = [&]
        {
            std::ostringstream out;
            out << capture.lateCycles() << " late cycles reported, spans of capture frames";
            for (const auto& [a, b] : merged)
                out << " [" << a << ", " << b << ")";
            if (merged.empty()) out << ": none";
            const auto holes = capture.holes();
            out << "; frames the server skipped";
            for (const auto& [a, b] : holes)
                out << " [" << a << ", " << b << ")";
            if (holes.empty()) out << ": none";
            return out.str();
        };

        size_t telling = 0;
        size_t firstSound = end;
        for (; telling < clean.size() && firstSound == end; ++telling)
            for (size_t i = clean[telling].first; i < clean[telling].second; ++i)
                if (sounds(i))
                {
                    firstSound = i;
                    break;
                }
        if (firstSound == end)
        {
            for (size_t i = from; i < end; ++i)
                if (sounds(i))
                    return ::testing::AssertionFailure()
                           << "late cycles covered every frame that sounded, so "
                              "nothing is left to judge; "
                           << spansSaid();
            return ::testing::AssertionFailure() << "the output stayed silent after the press";
        }
        --telling;
        // Before the first span every frame is the program's own, silent
        // until the playback's first sound: that sound is the first one
        // heard, or it came at or after the span's start.
        std::vector<int64_t> offsets;
        const bool spanBefore = !merged.empty() && merged.front().first < firstSound;
        const int64_t lowest = spanBefore ? std::max<int64_t>(int64_t(merged.front().first),
                                                              int64_t(firstSound) - int64_t(length) + 1)
                                          : int64_t(firstSound);
        // Most offsets are told apart by the first sound alone.
        const std::pair<size_t, size_t> opening{firstSound, std::min(firstSound + 32, clean[telling].second)};
        for (int64_t t = lowest - heard; t <= int64_t(firstSound) - heard; ++t)
            if (firstOff(opening, t) == opening.second &&
                firstOff(clean[telling], t) == clean[telling].second)
                offsets.push_back(t);
        if (offsets.empty())
        {
            const int64_t atFirst = int64_t(firstSound) - heard;
            return ::testing::AssertionFailure()
                   << "the first stretch that sounds, capture frames [" << clean[telling].first << ", "
                   << clean[telling].second << "), is not the expected playback at any offset; at the offset "
                   << "of its first sound: " << describe(firstOff(clean[telling], atFirst), atFirst) << "; "
                   << spansSaid();
        }
        // Each stretch's offsets, for the frames judged.
        std::vector<int64_t> chosen(clean.size(), offsets.front());
        for (size_t g = telling + 1; g < clean.size(); ++g)
        {
            std::vector<int64_t> next;
            size_t furthest = clean[g].first;
            int64_t furthestAt = offsets.front();
            const auto costly = costAfter.find(clean[g - 1].second);
            const int64_t most = costly != costAfter.end() ? costly->second : kMostMissedPeriods;
            for (const int64_t t : offsets)
                for (int64_t m = 0; m <= most; ++m)
                {
                    const int64_t shifted = t + int64_t(m) * kPeriod;
                    if (std::find(next.begin(), next.end(), shifted) != next.end()) continue;
                    const size_t off = firstOff(clean[g], shifted);
                    if (off == clean[g].second)
                        next.push_back(shifted);
                    else if (off >= furthest)
                    {
                        furthest = off;
                        furthestAt = shifted;
                    }
                }
            if (next.empty())
                return ::testing::AssertionFailure()
                       << "capture frames [" << clean[g].first << ", " << clean[g].second
                       << "), between late spans, are not the playback at any offset the late cycles before "
                          "allow; furthest held: "
                       << describe(furthest, furthestAt) << "; " << spansSaid();
            std::sort(next.begin(), next.end());
            offsets = std::move(next);
            chosen[g] = offsets.front();
        }
        // The playback's last frames before Stop, at the offset reached.
        if (offsets.front() + int64_t(expected.required) > int64_t(end))
            return ::testing::AssertionFailure()
                   << "the capture holds " << int64_t(end) - offsets.front()
                   << " frames of the playback before Stop, not " << expected.required;
        size_t judged = 0;
        for (size_t g = telling; g < clean.size(); ++g)
            for (size_t i = clean[g].first; i < clean[g].second; ++i)
                if (const int64_t p = int64_t(i) - chosen[g]; p >= 0 && size_t(p) < length)
                    judged += expected.tolerance[size_t(p)] >= 0 ? 1 : 0;
        if (judged == 0)
            return ::testing::AssertionFailure() << "late cycles covered the whole playback; " << spansSaid();
        std::printf("playback: %zu of its %zu frames judged exactly, from capture frame %lld on; %s\n",
                    judged, length, static_cast<long long>(chosen[telling]), spansSaid().c_str());
        return ::testing::AssertionSuccess();
    }

    // Where the late cycles the server reported may have fallen, in its
    // frames. A report reaches the capture some time after the late cycle,
    // later still on a busy machine, so fences place it: the feed registers
    // and removes a port, and the capture hears of both after every report
    // the server sent before. A cycle is found late at the start of the
    // next one, so a report heard after a fence's notices is of a cycle that
    // began no more than a period before the fence was sent, and one heard
    // before them of a cycle that began before the cycle current once they
    // came. Reports before the first fence or after the last one reach out
    // that far.
    struct LateSpan
    {
        int64_t from = 0, to = 0;
        // The periods the program's output may come later after it: as many
        // as a late cycle may cost, or the periods a hole skipped.
        int64_t cost = kMostMissedPeriods;
        bool holds(int64_t frame) const { return frame >= from && frame < to; }
        bool meets(int64_t first, int64_t end) const { return from < end && first < to; }
    };
    struct Fence
    {
        int64_t sent = 0, heard = 0;
        int notices = 0;
    };
    std::vector<Fence> fences;

    ::testing::AssertionResult fence()
    {
        const int before = capture.notices();
        const int64_t sent = feed.cycle();
        if (!feed.registerAndRemovePort())
            return ::testing::AssertionFailure() << "the feed's fence port failed";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (capture.notices() < before + 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (capture.notices() < before + 2)
            return ::testing::AssertionFailure() << "the capture never heard of the fence's port";
        fences.push_back({sent, feed.cycle(), capture.notices()});
        return ::testing::AssertionSuccess();
    }
    // Waits until the server began the cycle two periods after `frame` (a
    // cycle late at `frame` is reported by then) and sends a fence.
    ::testing::AssertionResult fenceAfter(int64_t frame)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (feed.cycle() < frame + 2 * kPeriod && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (feed.cycle() < frame + 2 * kPeriod)
            return ::testing::AssertionFailure() << "the server stood still";
        return fence();
    }
    // Each reported late cycle's span, widened by a period on each side for
    // the clients' order within a cycle, and each hole of the capture, in
    // server frames. A server that lost periods reports a late cycle too,
    // but where its fences place that report says less than the hole
    // itself: the periods skipped may reach past the report's span, and the
    // program's output after them comes later by their number.
    std::vector<LateSpan> lateSpans() const
    {
        std::vector<LateSpan> spans;
        const int64_t origin = capture.origin();
        for (const auto& [first, end] : capture.holes())
            spans.push_back({origin + int64_t(first) - kPeriod, origin + int64_t(end) + kPeriod,
                             (int64_t(end - first) + kPeriod - 1) / kPeriod});
        for (const int heardBefore : capture.noticesBeforeLateCycles())
        {
            LateSpan span{INT64_MIN / 2, INT64_MAX / 2};
            for (const Fence& each : fences)
                if (each.notices <= heardBefore)
                    span.from = each.sent - kPeriod;
                else
                {
                    span.to = each.heard + kPeriod;
                    break;
                }
            span.from -= kPeriod;
            span.to += kPeriod;
            spans.push_back(span);
        }
        // The capture keeps the places of its first reports only: later
        // ones may have fallen anywhere after the last kept one.
        if (const size_t reports = capture.noticesBeforeLateCycles().size();
            reports > 0 && capture.lateCycles() > int(reports))
            spans.push_back({spans.back().from, INT64_MAX / 2});
        return spans;
    }

    static ino_t inodeOf(const std::string& file)
    {
        struct stat info
        {
        };
        return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    // The project as Ctrl+S writes it (to a new file renamed over the old),
    // the test's own project file unless another is named; empty when no
    // save came within a minute.
    std::string save(const std::string& window, std::string file = {})
    {
        if (file.empty()) file = projectFile();
        const ino_t before = inodeOf(file);
        if (!keyTo(window, "ctrl+s")) return {};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end)
        {
            if (const ino_t now = inodeOf(file); now != 0 && now != before)
                return QuivraTesting::readFile(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // A sound file's samples as floats, the sides interleaved; empty when sox
    // could not read it.
    std::vector<float> floatsOf(const std::string& file)
    {
        const std::string raw = temp.at("floats.f32");
        if (std::system(("sox '" + file + "' -t f32 '" + raw + "'").c_str()) != 0) return {};
        const std::string bytes = QuivraTesting::readFile(raw);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    // The server's rate; a test that meets the program on another rate than
    // the null device's sets it before SetUp.
    int serverRate = kRate;
    QuivraTesting::JackServer jack;
    QuivraTesting::ScopedEnvironment environment;
    // Enough of the server's frames for the playbacks of the longest test
    // and the program's start-ups.
    Capture capture{static_cast<size_t>(kRate) * 320};
    Feed feed;
};

} // namespace JackPlaybackTesting
