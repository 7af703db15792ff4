// The loopback behind two named pipes: bytes written into "in" arrive at the
// source in pieces as whole messages, what is sent to the destination comes
// out of "out", and the backend before it is current again afterwards.
#include "platform/midi/loopbackpipes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace Platform::Midi;

namespace
{

class PipeHandler : public InputHandler
{
public:
    void midiReceived(const std::uint8_t* bytes, std::size_t length, std::int64_t) override
    {
        std::lock_guard<std::mutex> guard(lock);
        got.emplace_back(bytes, bytes + length);
        arrived.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(30), [&] { return got.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<std::uint8_t>> got;
};

} // namespace

TEST(LoopbackPipes, CarriesBytesBothWaysThroughTheFolder)
{
    QuivraTesting::TempFolder folder("quivra-midi-pipes");
    Backend* before = &currentBackend();
    {
        std::unique_ptr<LoopbackPipes> pipes = LoopbackPipes::open(folder.at("pipes"));
        ASSERT_TRUE(pipes);
        EXPECT_EQ(&currentBackend(), pipes.get());
        ASSERT_EQ(pipes->sources().size(), 1u);
        EXPECT_EQ(pipes->sources()[0].device, "Loopback");
        PipeHandler handler;
        const Backend::Handle source = pipes->openSource(LoopbackPipes::kSource, &handler);
        ASSERT_NE(source, Backend::kNoHandle);

        const int in = ::open(folder.at("pipes/in").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        const std::uint8_t first[] = {0xB0, 7};
        const std::uint8_t rest[] = {100, 8, 5}; // running status: a second controller
        ASSERT_EQ(write(in, first, sizeof first), ssize_t(sizeof first));
        ASSERT_EQ(write(in, rest, sizeof rest), ssize_t(sizeof rest));
        ASSERT_TRUE(handler.waitFor(2));
        EXPECT_EQ(handler.got[0], (std::vector<std::uint8_t>{0xB0, 7, 100}));
        EXPECT_EQ(handler.got[1], (std::vector<std::uint8_t>{0xB0, 8, 5}));
        close(in);

        const int out = ::open(folder.at("pipes/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(out, 0);
        const Backend::Handle destination = pipes->openDestination(LoopbackPipes::kDestination);
        const std::uint8_t sent[] = {0xB1, 7, 64};
        ASSERT_TRUE(pipes->send(destination, sent, sizeof sent, -1));
        pollfd ready{out, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 30000), 1);
        std::uint8_t got[8] = {};
        ASSERT_EQ(read(out, got, sizeof got), 3);
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 3), (std::vector<std::uint8_t>{0xB1, 7, 64}));
        close(out);
        pipes->closeDestination(destination);
        pipes->closeSource(source);
    }
    EXPECT_EQ(&currentBackend(), before);
    // A file in the way of a pipe: no backend.
    std::filesystem::create_directories(folder.at("blocked"));
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("blocked/in"), "not a pipe"));
    EXPECT_FALSE(LoopbackPipes::open(folder.at("blocked")));
}

// A message sent ahead of its time (a note's end sent with its start) comes
// out of "out" when it is due, not when it is sent: in due order, never
// before its time; one sent for now comes at once, and two due at once keep
// their sending order.
TEST(LoopbackPipes, WritesWhatIsSentWhenItIsDue)
{
    QuivraTesting::TempFolder folder("quivra-midi-pipes");
    std::unique_ptr<LoopbackPipes> pipes = LoopbackPipes::open(folder.at("pipes"));
    ASSERT_TRUE(pipes);
    const int out = ::open(folder.at("pipes/out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const Backend::Handle destination = pipes->openDestination(LoopbackPipes::kDestination);
    ASSERT_NE(destination, Backend::kNoHandle);

    const std::int64_t sentAt = pipes->now();
    constexpr std::int64_t kMillisecond = 1000000;
    const struct
    {
        std::uint8_t key;
        std::int64_t due;
    } sends[] = {{1, sentAt + 300 * kMillisecond}, {2, sentAt + 100 * kMillisecond}, {3, -1},
                 {4, sentAt + 300 * kMillisecond}};
    for (const auto& each : sends)
    {
        const std::uint8_t bytes[] = {0x90, each.key, 100};
        ASSERT_TRUE(pipes->send(destination, bytes, sizeof bytes, each.due));
    }
    const struct
    {
        std::uint8_t key;
        std::int64_t notBefore;
    } expected[] = {{3, 0}, {2, sentAt + 100 * kMillisecond}, {1, sentAt + 300 * kMillisecond},
                    {4, sentAt + 300 * kMillisecond}};
    for (const auto& each : expected)
    {
        SCOPED_TRACE("key " + std::to_string(each.key));
        pollfd ready{out, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 30000), 1);
        const std::int64_t arrived = pipes->now();
        std::uint8_t got[3] = {};
        ASSERT_EQ(read(out, got, sizeof got), 3);
        EXPECT_EQ(got[1], each.key);
        EXPECT_GE(arrived, each.notBefore);
    }
    close(out);
    pipes->closeDestination(destination);
}
