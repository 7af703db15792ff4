/*
 * Two threads tie the pipes to an inner loopback: the reader injects what comes in through one
 * pipe, and the writer puts each sent message into the other at its due time. A send goes first to
 * the loopback, which may refuse it, and then into the pending queue that the writer empties. The
 * loopback's clock does not run by itself, so now(), send() and the reader push it forward to the
 * monotonic time. The queue and the stop flag are shared under outLock.
 */
#include "platform/midi/loopbackpipes.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Midi
{

namespace
{

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A named pipe at the path (made when missing), open both ways so that
// neither end waits for the other; -1 when the path is something else.
int openPipe(const std::string& path, bool nonBlocking)
{
    // EEXIST is reported for a file of whatever type, so the stat below decides whether the path
    // really is a pipe.
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
    // Holding a write end ourselves also means that the reader sees no end of file when a test
    // closes its side.
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
}

} // namespace

std::unique_ptr<LoopbackPipes> LoopbackPipes::open(const std::string& folder)
{
    if (folder.empty()) return nullptr;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    // Input may block because poll() comes before the read; output must not, or a full pipe would
    // stall the writer.
    const int inFd = openPipe(folder + "/in", false);
    const int outFd = openPipe(folder + "/out", true);
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (inFd < 0 || outFd < 0 || stopFd < 0)
    {
        for (int fd : {inFd, outFd, stopFd})
            if (fd >= 0) close(fd);
        return nullptr;
    }
    return std::unique_ptr<LoopbackPipes>(new LoopbackPipes(inFd, outFd, stopFd));
}

LoopbackPipes::LoopbackPipes(int inFd, int outFd, int stopFd)
    : loopback(monotonicNanoseconds()), inFd(inFd), outFd(outFd), stopFd(stopFd)
{
    // Both endpoints are listed before the backend becomes current, so the first caller to ask
    // finds them.
    loopback.addSource(kSource);
    loopback.addDestination(kDestination);
    previous = installBackend(this);
    reader = std::thread([this] { readInput(); });
    writer = std::thread([this] { writeOutput(); });
}

LoopbackPipes::~LoopbackPipes()
{
    const std::uint64_t one = 1;
    // The event count stays readable, so the reader stops even if it was not yet inside poll().
    [[maybe_unused]] const ssize_t written = write(stopFd, &one, sizeof one);
    reader.join();
    {
        // Set under the lock so that the writer cannot miss it between testing the flag and going
        // to sleep. Messages still pending are not written.
        std::lock_guard<std::mutex> guard(outLock);
        stopping = true;
    }
    outWake.notify_one();
    writer.join();
    installBackend(previous);
    close(inFd);
    close(outFd);
    close(stopFd);
}

std::int64_t LoopbackPipes::now()
{
    // The loopback's clock follows the monotonic one, so stamps compare
    // with the rest of the program's.
    const std::int64_t time = monotonicNanoseconds();
    loopback.setTime(time);
    return time;
}

bool LoopbackPipes::send(Handle destination, const std::uint8_t* bytes, std::size_t length,
                         std::int64_t dueNanoseconds)
{
    if (!loopback.send(destination, bytes, length, dueNanoseconds)) return false;
    {
        std::lock_guard<std::mutex> guard(outLock);
        // Negative times all become 0 and so keep their sending order; unclamped, -5 sent after -1
        // would be written first.
        pending.emplace(dueNanoseconds < 0 ? 0 : dueNanoseconds, std::vector<std::uint8_t>(bytes, bytes + length));
    }
    outWake.notify_one();
    // Lets a message whose time has already passed arrive in the loopback at once.
    loopback.setTime(monotonicNanoseconds());
    return true;
}

void LoopbackPipes::writeOutput()
{
    std::unique_lock<std::mutex> guard(outLock);
    for (;;)
    {
        outWake.wait(guard, [this] { return stopping || !pending.empty(); });
        if (stopping) return;
        const std::int64_t wait = pending.begin()->first - monotonicNanoseconds();
        if (wait > 0)
        {
            // A message sent meanwhile may be due sooner: look again.
            outWake.wait_for(guard, std::chrono::nanoseconds(wait));
            continue;
        }
        // Taken out of the queue before unlocking, so that send() can add to it while the write
        // runs.
        const std::vector<std::uint8_t> bytes = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        guard.unlock();
        // What nobody reads is dropped once the pipe is full.
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = write(outFd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        guard.lock();
    }
}

void LoopbackPipes::readInput()
{
    std::uint8_t buffer[4096];
    for (;;)
    {
        pollfd fds[2] = {{inFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the input, so that bytes still waiting cannot delay the end.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = read(inFd, buffer, sizeof buffer);
        if (n <= 0) continue;
        const std::int64_t stamp = monotonicNanoseconds();
        // With the clock moved to the stamp first, the input is already due when it is injected.
        loopback.setTime(stamp);
        loopback.inject(kSource, std::vector<std::uint8_t>(buffer, buffer + n), stamp);
    }
}

} // namespace Platform::Midi
