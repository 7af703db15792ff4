// The RtAudio backend opened for real: on ALSA's user-space "null" PCM, named
// as the default device by a configuration of the test's own (skipped where
// ALSA offers no such device), and on a JACK server of the test's own with
// the dummy driver, so that blocks, ports and connections are a real sound
// server's and no sound hardware is needed (without jackd those tests fail).

#include "platform/audiodriver/audiodriver.h"
#include "platform/tests/audiodriver/blockcancelpoint.h"
#include "testsupport/jackserver.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace Platform::Audio
{
namespace
{

class EdriverRtCounter : public BlockCallback
{
public:
    void processBlock(std::int64_t, std::int64_t) override { blocks.fetch_add(1); }
    std::atomic<int> blocks{0};
};

TEST(RtAudioBackend, OpensAndClosesAlsasNullDevice)
{
    QuivraTesting::TempFolder folder("rtaudio");
    ASSERT_TRUE(QuivraTesting::writeFile(folder.get() / "asoundrc", "pcm.!default { type null }\n"));
    std::vector<std::string> names;
    {
        QuivraTesting::ScopedEnvironment environment("ALSA_CONFIG_PATH", folder.at("asoundrc").c_str());
        snd_config_update_free_global();
        auto backend = makeRtAudioBackend();
        names = backend->listDevices();
        if (std::find(names.begin(), names.end(), "ALSA: default") != names.end())
        {
            std::string error;
            Device* device = backend->openDevice("ALSA: default", error);
            ASSERT_NE(device, nullptr) << error;
            EXPECT_GT(device->getBlockSize(), 0);
            EXPECT_GT(device->getSampleRate(), 0.0);
            EXPECT_EQ(device->getPortCount(Direction::kOutput), 2);
            device->setPortActive(Direction::kOutput, 0, true);
            ASSERT_TRUE(device->update());
            EXPECT_NE(device->getPortBuffer(Direction::kOutput, 0), nullptr);
            // The hardware routes nothing by itself.
            EXPECT_FALSE(device->canRoute(0, 0));
            EXPECT_EQ(device->getTimeCodeInput(), nullptr);
            EdriverRtCounter counter;
            ASSERT_TRUE(device->start(&counter));
            for (int i = 0; i < 2000 && counter.blocks.load() < 3; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            device->stop();
            EXPECT_GE(counter.blocks.load(), 3);
            backend->closeDevice(device);
        }
    }
    snd_config_update_free_global();
    if (std::find(names.begin(), names.end(), "ALSA: default") == names.end())
        GTEST_SKIP() << "ALSA offers no null device here";
}

// Listing the devices asks PulseAudio too, whose client keeps runtime files:
// a test program gives it a runtime folder of its own, so that a fresh
// settings folder (as each settings fixture makes) leaves nothing behind in
// the temporary directory.
TEST(RtAudioBackend, ListingTheSoundServersLeavesNothingInTheTemporaryFolder)
{
    QuivraTesting::TempFolder temporary("rtaudiotmp");
    const std::filesystem::path settings = temporary.get() / "config";
    {
        QuivraTesting::ScopedEnvironment environment("TMPDIR", temporary.at("").c_str());
        environment.set("XDG_CONFIG_HOME", settings.c_str());
        environment.set("JACK_NO_START_SERVER", "1");
        testing::internal::CaptureStderr();
        (void)makeRtAudioBackend()->listDevices();
        (void)testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary.get()))
        if (entry.path() != settings) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// ALSA reading a configuration it cannot parse, and JACK finding no server,
// would each print their complaints on standard error while the devices are
// listed; the backend keeps them quiet, and the listing still answers.
TEST(RtAudioBackend, ListingDevicesThatAreNotThereSaysNothingOnStandardError)
{
    QuivraTesting::TempFolder folder("rtaudio");
    ASSERT_TRUE(QuivraTesting::writeFile(folder.get() / "asoundrc", "pcm.!default { type \n"));
    std::vector<std::string> names{"unlisted"};
    {
        QuivraTesting::ScopedEnvironment environment("ALSA_CONFIG_PATH", folder.at("asoundrc").c_str());
        environment.set("JACK_DEFAULT_SERVER", "quivra-no-such-server");
        environment.set("JACK_NO_START_SERVER", "1");
        snd_config_update_free_global();
        testing::internal::CaptureStderr();
        names = makeRtAudioBackend()->listDevices();
        // A JACK server of a test running beside this one may be making or
        // removing the per-user metadata database just then; libjack's
        // database layer says so past the backend's error functions.
        std::string said = testing::internal::GetCapturedStderr();
        for (size_t at; (at = said.find("/dev/shm/jack_db")) != std::string::npos;)
        {
            const size_t before = said.rfind('\n', at);
            const size_t from = before == std::string::npos ? 0 : before + 1;
            const size_t end = said.find('\n', at);
            said.erase(from, end == std::string::npos ? std::string::npos : end + 1 - from);
        }
        EXPECT_EQ(said, "");
    }
    snd_config_update_free_global();
    for (const std::string& name : names)
        EXPECT_NE(name.rfind("Jack: ", 0), 0u) << name << ": no JACK server runs";
}

constexpr const char* kJackDevice = "Jack: system";

// Plays a sine on output 1 and keeps, by sample position, what it played and
// what came in on input 1.
class SineLoop : public BlockCallback
{
public:
    explicit SineLoop(Device* device) : device(device), played(kCapacity), heard(kCapacity) {}

    static float sine(std::int64_t position)
    {
        return static_cast<float>(0.5 *
                                  std::sin(2.0 * M_PI * 997.0 * static_cast<double>(position) / 48000.0));
    }

    void processBlock(std::int64_t, std::int64_t position) override
    {
        float* out = device->getPortBuffer(Direction::kOutput, 0);
        const float* in = device->getPortBuffer(Direction::kInput, 0);
        const std::int32_t frames = device->getBufferFrames();
        for (std::int32_t i = 0; out && in && i < frames; ++i)
        {
            const std::int64_t at = position + i;
            out[i] = sine(at);
            if (at >= kCapacity) continue;
            played[static_cast<std::size_t>(at)] = out[i];
            heard[static_cast<std::size_t>(at)] = in[i];
        }
        reached.store(position + frames);
        blocks.fetch_add(1);
    }

    // Waits (at most 20 s) until the stream has passed `position`.
    bool waitFor(std::int64_t position) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reached.load() < position && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return reached.load() >= position;
    }

    static constexpr std::int64_t kCapacity = 48000 * 16;
    Device* device;
    std::vector<float> played;
    std::vector<float> heard;
    std::atomic<std::int64_t> reached{0};
    std::atomic<int> blocks{0};
};

class Messages : public MessageSink
{
public:
    void postFromBlockThread(const Message&) noexcept override {}
    void post(const Message& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(message);
        changed.notify_all();
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        received.clear();
    }
    bool waitFor(MessageKind kind, Device* device, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, limit,
                                [&]
                                {
                                    return std::any_of(received.begin(), received.end(),
                                                       [&](const Message& m)
                                                       { return m.kind == kind && m.device == device; });
                                });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Message> received;
};

// Where the stream stood each time the server said a cycle ran late: on a
// busy machine the dummy driver runs late too, and the period around it may
// miss the client's output.
class EdriverOverloads : public MessageSink
{
public:
    explicit EdriverOverloads(const SineLoop& loop) : loop(loop) {}
    void postFromBlockThread(const Message& message) noexcept override
    {
        if (message.kind != MessageKind::kOverloadDetected) return;
        const int n = count.load();
        if (n < kMost) at[n] = loop.reached.load();
        count.store(n + 1);
    }
    void post(const Message&) override {}
    // Whether a late cycle was reported within two periods of `position`.
    bool near(std::int64_t position, std::int64_t period) const
    {
        // Past the late cycles it keeps, every position counts as near one.
        if (count.load() > kMost && position >= at[kMost - 1] - 2 * period) return true;
        for (int i = 0, n = std::min(count.load(), kMost); i < n; ++i)
            if (position >= at[i] - 2 * period && position < at[i] + 2 * period) return true;
        return false;
    }

    static constexpr int kMost = 4096;
    const SineLoop& loop;
    std::int64_t at[kMost] = {};
    std::atomic<int> count{0};
};

// Every test server goes by one name. One that a test stopped keeps it until
// the test is done: a server of another program starting in between would be
// listed in its place, and the test would see a server that never went.
TEST(JackTestServer, AStoppedServerKeepsTheNameUntilItIsDestroyedAndStartsAgain)
{
    auto nameIsFree = []
    {
        const int fd = ::open(QuivraTesting::JackServer::kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    };
    QuivraTesting::JackServer server;
    ASSERT_EQ(server.start(48000, 256), "");
    EXPECT_FALSE(nameIsFree());
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(nameIsFree()) << "another test server could start under the name of a stopped one";
    // The object holds the name already: starting again must not wait for it.
    ASSERT_EQ(server.start(48000, 256), "");
    EXPECT_FALSE(server.ports("^system:playback_.*").empty());
    server.stop();
}

class JackBackendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.start(48000, 256), "");
        environment.set("JACK_DEFAULT_SERVER", server.getName().c_str());
        environment.set("JACK_NO_START_SERVER", "1");
        backend = makeRtAudioBackend();
    }
    void TearDown() override
    {
        backend.reset();
        environment.restore();
        server.stop();
    }

    // The device opened with output 1 and input 1 active.
    Device* openLoop(Backend& from)
    {
        std::string error;
        Device* device = from.openDevice(kJackDevice, error);
        EXPECT_NE(device, nullptr) << error;
        if (!device) return nullptr;
        device->setPortActive(Direction::kOutput, 0, true);
        device->setPortActive(Direction::kInput, 0, true);
        EXPECT_TRUE(device->update());
        return device;
    }

    QuivraTesting::JackServer server;
    QuivraTesting::ScopedEnvironment environment;
    std::unique_ptr<Backend> backend;
};

TEST_F(JackBackendTest, TheServerIsListedAndOpensAtItsRateAndPeriod)
{
    const std::vector<std::string> names = backend->listDevices();
    ASSERT_NE(std::find(names.begin(), names.end(), kJackDevice), names.end())
        << testing::PrintToString(names);
    std::string error;
    Device* device = backend->openDevice(kJackDevice, error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_EQ(device->getSampleRate(), 48000.0);
    EXPECT_EQ(device->getBlockSize(), 256);
    EXPECT_EQ(device->getBufferFrames(), 256);
    // The dummy driver's two capture and two playback ports.
    EXPECT_EQ(device->getPortCount(Direction::kOutput), 2);
    EXPECT_EQ(device->getPortCount(Direction::kInput), 2);
    EXPECT_TRUE(device->isSampleRateSupported(48000.0));
    EXPECT_FALSE(device->isSampleRateSupported(44100.0));
    backend->closeDevice(device);
}

TEST_F(JackBackendTest, ASineOnOutputOneComesBackOnInputOneSampleExact)
{
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    SineLoop loop(device);
    EdriverOverloads late(loop);
    device->setMessageSink(&late);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(256));
    // The stream connects itself to the server's system ports; the capture
    // side is cut so that input 1 hears only output 1.
    const std::vector<std::string> outs = server.ports("^Quivra:.*out.*");
    const std::vector<std::string> ins = server.ports("^Quivra:.*in.*");
    ASSERT_EQ(outs.size(), 2u) << testing::PrintToString(outs);
    ASSERT_EQ(ins.size(), 2u) << testing::PrintToString(ins);
    server.disconnect("system:capture_1", ins[0]);
    const std::int64_t before = loop.reached.load();
    ASSERT_EQ(server.connect(outs[0], ins[0]), "");
    const std::int64_t after = loop.reached.load();
    ASSERT_TRUE(loop.waitFor(after + 48000));

    // Before the connection input 1 was silent; from some block on it is
    // output 1 exactly, one period late: a client that feeds itself hears its
    // own block in the next cycle.
    const auto firstSound = [&loop](std::size_t end)
    {
        return static_cast<std::size_t>(std::find_if(loop.heard.begin(),
                                                     loop.heard.begin() + static_cast<std::ptrdiff_t>(end),
                                                     [](float v) { return v != 0.0f; }) -
                                        loop.heard.begin());
    };
    // Periods next to a cycle the server reported late are left out; every
    // other one matches. The stream runs until half a second of periods came
    // on time: a busy machine makes the server late more often.
    const std::size_t latency = 256;
    std::size_t mismatches = 0;
    std::size_t compared = 0;
    std::size_t first = 0;
    std::size_t end = 0;
    const auto compare = [&]
    {
        end = static_cast<std::size_t>(std::min(loop.reached.load(), SineLoop::kCapacity));
        first = firstSound(end);
        mismatches = 0;
        compared = 0;
        for (std::size_t at = first; at < end; ++at)
        {
            if (late.near(static_cast<std::int64_t>(at), 256)) continue;
            ++compared;
            mismatches += loop.heard[at] != loop.played[at - latency];
        }
    };
    for (compare(); compared <= 24000u && loop.reached.load() < SineLoop::kCapacity; compare())
        ASSERT_TRUE(loop.waitFor(loop.reached.load() + 12000));
    device->stop();
    compare();
    ASSERT_LT(first, end);
    EXPECT_GE(first, static_cast<std::size_t>(before));
    EXPECT_EQ(first % 256, 0u) << first;
    EXPECT_EQ(mismatches, 0u) << "first sound at " << first << " of " << end << ", " << late.count.load()
                              << " late cycles";
    EXPECT_GT(compared, 24000u) << late.count.load() << " late cycles";
    device->setMessageSink(nullptr);
    backend->closeDevice(device);
}

// A cycle the client finishes late is an xrun of the server, which the
// device hears through libjack's callback: its next block reports an
// overload from the block thread.
TEST_F(JackBackendTest, ACycleTheClientFinishesLateIsReportedAsAnOverload)
{
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    // Block 8 keeps the server waiting for twenty periods.
    class LateOnce : public SineLoop
    {
    public:
        using SineLoop::SineLoop;
        void processBlock(std::int64_t host, std::int64_t position) override
        {
            SineLoop::processBlock(host, position);
            if (blocks.load() == 8) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    LateOnce loop(device);
    EdriverOverloads late(loop);
    device->setMessageSink(&late);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(256 * 8));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (late.count.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(late.count.load(), 0) << "no overload after the late cycle";
    device->stop();
    device->setMessageSink(nullptr);
    backend->closeDevice(device);
}

// A client that stops while its block is still under way has its process
// thread cancelled by libjack, which makes the cancellation asynchronous.
// Here block 4 is busy in a function that may not throw when the device
// stops, and now and then at a cancellation point (a sleep): the cancellation
// waits for the sleep (one that landed in the busy part aborts the process),
// the unwind passes the block's guard (one that stopped it aborts the process
// too), the stop returns, and the device updates, starts and plays again.
TEST_F(JackBackendTest, AStopThatCancelsABlockUnderWayLeavesTheDeviceToStartAgain)
{
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    class StuckOnce : public SineLoop
    {
    public:
        using SineLoop::SineLoop;
        void processBlock(std::int64_t host, std::int64_t position) override
        {
            SineLoop::processBlock(host, position);
            if (blocks.load() == 4) point.waitHere();
        }
        BlockCancelPoint point;
    };
    StuckOnce loop(device);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(BlockCancelPoint::waitFor(loop.point.inside));
    device->stop();
    EXPECT_TRUE(loop.point.left.load()) << "the stop returned while the block was still under way";
    // Whatever happened, the block is let go before the loop does.
    loop.point.release();
    ASSERT_TRUE(BlockCancelPoint::waitFor(loop.point.left));
    EXPECT_FALSE(loop.point.returned.load()) << "libjack did not cancel the block thread";
    EXPECT_FALSE(device->isRunning());
    EXPECT_TRUE(device->update()) << "the cancelled block is still marked under way";

    ASSERT_TRUE(device->start(&loop));
    EXPECT_TRUE(loop.waitFor(loop.reached.load() + 1024)) << "no blocks after the restart";
    device->stop();
    backend->closeDevice(device);
}

TEST_F(JackBackendTest, StopUpdateWhileStoppedReopenAndASecondClient)
{
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    SineLoop loop(device);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(1024));
    device->stop();
    EXPECT_FALSE(device->isRunning());
    const int stoppedAt = loop.blocks.load();

    // Buffers made anew while stopped; the next start uses them.
    device->setPortActive(Direction::kOutput, 1, true);
    ASSERT_TRUE(device->update());
    EXPECT_NE(device->getPortBuffer(Direction::kOutput, 1), nullptr);
    EXPECT_EQ(loop.blocks.load(), stoppedAt);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(loop.reached.load() + 1024));
    backend->closeDevice(device);

    // Opened again, and beside it a second client of the same server.
    Device* again = openLoop(*backend);
    ASSERT_NE(again, nullptr);
    auto other = makeRtAudioBackend();
    Device* second = openLoop(*other);
    ASSERT_NE(second, nullptr);
    SineLoop one(again);
    SineLoop two(second);
    ASSERT_TRUE(again->start(&one));
    ASSERT_TRUE(second->start(&two));
    EXPECT_TRUE(one.waitFor(2048));
    EXPECT_TRUE(two.waitFor(2048));
    EXPECT_EQ(server.ports("^Quivra.*:.*out.*").size(), 4u);
    other->closeDevice(second);
    backend->closeDevice(again);
}

// With no device of the backend open nothing is probed: a server that
// starts or ends is not noticed until the user opens the device list
// (rescan), which announces a server that came.
TEST_F(JackBackendTest, WithNoDeviceOpenTheListIsProbedOnlyWhenTheUserOpensIt)
{
    Messages messages;
    backend->setMessageSink(&messages);
    auto listed = [&]
    {
        const std::vector<std::string> names = backend->listDevices();
        return std::find(names.begin(), names.end(), kJackDevice) != names.end();
    };
    // The user's rescans until the server is seen as it is now: one that
    // just ended or started may take a moment to answer as such.
    auto rescanUntil = [&](bool wanted)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            backend->rescan();
            if (listed() == wanted || std::chrono::steady_clock::now() > end) return listed() == wanted;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    ASSERT_TRUE(listed());
    server.stop();
    // The backend's probe ran once a second whoever listened: a second and
    // more without one shows that nothing probes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(listed()) << "the list was probed while nothing asked for it";
    EXPECT_TRUE(rescanUntil(false)) << "the user's rescan";

    messages.clear();
    ASSERT_EQ(server.start(48000, 256), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(listed()) << "the list was probed while nothing asked for it";
    EXPECT_FALSE(messages.waitFor(MessageKind::kRegisteredDeviceArrived, nullptr, std::chrono::milliseconds(0)));
    EXPECT_TRUE(rescanUntil(true));
    EXPECT_TRUE(messages.waitFor(MessageKind::kRegisteredDeviceArrived, nullptr, std::chrono::milliseconds(0)))
        << "the server that came is announced";
    backend->setMessageSink(nullptr);
}

TEST_F(JackBackendTest, AServerThatGoesWhileRunningSaysDeviceWasRemoved)
{
    Messages messages;
    backend->setMessageSink(&messages);
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    device->setMessageSink(&messages);
    SineLoop loop(device);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(1024));

    // The removal is noticed by the next device probe, which opens a client of
    // its own; on a loaded machine that can take seconds, so the bound is wide.
    const auto stopped = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_TRUE(messages.waitFor(MessageKind::kDeviceWasRemoved, device,
                                 std::chrono::milliseconds(20000) -
                                     std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - stopped)));
    EXPECT_STREQ(messageName(MessageKind::kDeviceWasRemoved), "deviceWasRemoved");
    // Stopping and closing a device whose server went must not hang.
    device->stop();
    EXPECT_FALSE(device->isRunning());
    backend->closeDevice(device);
    backend->setMessageSink(nullptr);
}

// A probe that finds the open device still listed leaves it alone: no
// removal is announced, and it keeps running.
TEST_F(JackBackendTest, AProbeThatStillListsTheOpenDeviceAnnouncesNoRemoval)
{
    Messages messages;
    backend->setMessageSink(&messages);
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    device->setMessageSink(&messages);
    SineLoop loop(device);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(1024));
    backend->rescan();
    backend->rescan();
    EXPECT_FALSE(messages.waitFor(MessageKind::kDeviceWasRemoved, device, std::chrono::milliseconds(0)));
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(loop.waitFor(loop.reached.load() + 1024)) << "the stream goes on";
    device->stop();
    backend->closeDevice(device);
    backend->setMessageSink(nullptr);
}

// A probe the server refuses (it could not take the probe's client, here
// because the probe looks for a server of another name) lists no JACK device
// while the device's own client runs on: the device is neither taken away
// nor marked as one whose server went (the server's real end is heard by its
// client, as the test of a server that goes shows).
TEST_F(JackBackendTest, AProbeTheServerRefusesLeavesTheRunningDeviceAlone)
{
    Device* device = openLoop(*backend);
    ASSERT_NE(device, nullptr);
    SineLoop loop(device);
    ASSERT_TRUE(device->start(&loop));
    ASSERT_TRUE(loop.waitFor(1024));

    environment.set("JACK_DEFAULT_SERVER", "quivra-test-nowhere");
    Messages messages;
    backend->setMessageSink(&messages);
    backend->rescan();
    EXPECT_FALSE(messages.waitFor(MessageKind::kDeviceWasRemoved, device, std::chrono::milliseconds(0)))
        << "a refused probe took the device away";
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(loop.waitFor(loop.reached.load() + 1024)) << "the stream goes on";
    backend->setMessageSink(nullptr);
    environment.set("JACK_DEFAULT_SERVER", server.getName().c_str());
    // Nor was it marked as a device whose server went.
    EXPECT_TRUE(device->reset()) << "the device can no longer be reopened";
    device->stop();
    backend->closeDevice(device);
    backend->setMessageSink(nullptr);
}

// The names of the clients that come to a server, heard by a client of the
// test's own (libjack tells an active client of the others).
class ServerClients
{
public:
    explicit ServerClients(const std::string& server)
    {
        jack_status_t status{};
        client = jack_client_open("quivra-test-watcher", JackOptions(JackNoStartServer | JackServerName), &status,
                                  server.c_str());
        if (!client) return;
        jack_set_client_registration_callback(client, &ServerClients::registered, this);
        if (jack_activate(client) != 0)
        {
            jack_client_close(client);
            client = nullptr;
        }
    }
    ~ServerClients() { close(); }
    ServerClients(const ServerClients&) = delete;
    ServerClients& operator=(const ServerClients&) = delete;

    bool isOpen() const { return client != nullptr; }
    // Closed before its server goes, so that the server's end finds only the
    // backend's clients.
    void close()
    {
        if (client) jack_client_close(client);
        client = nullptr;
    }
    std::vector<std::string> came() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return names;
    }

private:
    static void registered(const char* name, int registering, void* self)
    {
        auto* clients = static_cast<ServerClients*>(self);
        if (!registering) return;
        std::lock_guard<std::mutex> guard(clients->lock);
        clients->names.emplace_back(name);
    }

    jack_client_t* client = nullptr;
    mutable std::mutex lock;
    std::vector<std::string> names;
};

// While a JACK device is open, running or not, its own client hears the
// server's end: the periodic probe opens no client of its own beside it (a
// probe's client opened and closed beside a server that is ending is where
// libjack cancelled its own thread halfway through its end and the process
// hung), and the server's end is still announced as the device's removal.
TEST_F(JackBackendTest, WhileAJackDeviceIsOpenThePollOpensNoClientAndStillHearsTheServerGo)
{
    for (const bool started : {true, false})
    {
        SCOPED_TRACE(started ? "running" : "open, never started");
        if (!server.isRunning()) ASSERT_EQ(server.start(48000, 256), "");
        // The user opens the device list: a server that came back is listed.
        backend->rescan();
        ServerClients clients(server.getName());
        ASSERT_TRUE(clients.isOpen());
        Messages messages;
        backend->setMessageSink(&messages);
        Device* device = openLoop(*backend);
        ASSERT_NE(device, nullptr);
        device->setMessageSink(&messages);
        SineLoop loop(device);
        if (started)
        {
            ASSERT_TRUE(device->start(&loop));
            ASSERT_TRUE(loop.waitFor(1024));
        }
        // The list is probed once a second while a device is open: two
        // seconds and a half hold two probes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        std::vector<std::string> came = clients.came();
        came.erase(std::remove_if(came.begin(), came.end(),
                                  [](const std::string& name) { return name.rfind("Quivra", 0) == 0; }),
                   came.end());
        EXPECT_EQ(came, std::vector<std::string>{}) << "clients beside the open device";
        clients.close();

        server.stop();
        EXPECT_TRUE(messages.waitFor(MessageKind::kDeviceWasRemoved, device, std::chrono::seconds(20)));
        device->stop();
        EXPECT_FALSE(device->isRunning());
        backend->closeDevice(device);
        backend->setMessageSink(nullptr);
    }
}

// The owner may stop and close the device before anything noticed that the
// server went, while libjack is still taking the client down, or just after;
// with the list polled beside it, and with a device open that never ran.
TEST_F(JackBackendTest, ADeviceClosedAsItsServerGoesNeitherHangsNorCrashes)
{
    for (const bool started : {true, false})
    {
        SCOPED_TRACE(started ? "running" : "open, never started");
        if (!server.isRunning()) ASSERT_EQ(server.start(48000, 256), "");
        Messages messages;
        backend->setMessageSink(&messages);
        Device* device = openLoop(*backend);
        ASSERT_NE(device, nullptr);
        SineLoop loop(device);
        if (started)
        {
            ASSERT_TRUE(device->start(&loop));
            ASSERT_TRUE(loop.waitFor(1024));
        }
        server.stop();
        device->stop();
        EXPECT_FALSE(device->isRunning());
        // Neither started again nor reset on a server that is gone.
        EXPECT_FALSE(device->start(&loop) && device->reset());
        device->stop();
        backend->closeDevice(device);
        backend->setMessageSink(nullptr);
    }
}

} // namespace
} // namespace Platform::Audio
