#include "testsupport/killwhilesaving.h"

#include "testsupport/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUIVRA_KILL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIVRA_KILL_TEST_ASAN 1
#endif
#endif
#ifdef QUIVRA_KILL_TEST_ASAN
// The sanitizer's own call (its header is not installed with every compiler).
extern "C" void __sanitizer_purge_allocator();
#endif

namespace QuivraTesting
{

namespace
{

// Gives the memory the address sanitizer holds back (freed blocks kept to
// catch late uses) to the system: a fork copies the page tables of all of it,
// and a process that held all of it takes long to die.
void shrinkBeforeFork()
{
#ifdef QUIVRA_KILL_TEST_ASAN
    __sanitizer_purge_allocator();
#endif
}

using SaveClock = std::chrono::steady_clock;

// A child that saves until it is killed. It never returns into the test.
// It tells through the pipe when it starts and after each save it ended, so
// that the parent can place a kill after a given number of saves whatever
// the machine's load makes of their time; a full pipe only stops the telling.
[[noreturn]] void saveUntilKilled(const std::function<bool(int)>& save, int readyOut)
{
    const char byte = 1;
    const bool told = ::write(readyOut, &byte, 1) == 1;
    if (!told) ::_exit(4);
    // The parent stops reading once it has placed the kill.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(readyOut, F_SETFL, ::fcntl(readyOut, F_GETFL) | O_NONBLOCK);
    // Should the parent be gone, the child does not save on for ever.
    const auto deadline = SaveClock::now() + std::chrono::seconds(30);
    for (int n = 0;; ++n)
    {
        if (!save(n)) ::_exit(2);
        [[maybe_unused]] const ssize_t saved = ::write(readyOut, &byte, 1);
        if (SaveClock::now() > deadline) ::_exit(3);
    }
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

std::string describe(int status)
{
    if (status < 0) return "could not be waited for";
    if (WIFEXITED(status))
    {
        switch (WEXITSTATUS(status))
        {
        case 2: return "stopped because a save failed";
        case 3: return "saved until its time limit";
        default: return "ended with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
    return "ended in an unknown way";
}

} // namespace

namespace
{

// A child of the test's process that runs `saves` saves (until killed when
// negative) and tells through a pipe when it starts. Null `pid` when it could
// not be made.
struct SavingChild
{
    pid_t pid = -1;
    int ready = -1;

    bool start(const std::function<bool(int)>& save, int saves)
    {
        shrinkBeforeFork();
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        pid = ::fork();
        if (pid < 0)
        {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (pid == 0)
        {
            ::close(ends[0]);
            if (saves < 0) saveUntilKilled(save, ends[1]);
            const char byte = 1;
            const bool told = ::write(ends[1], &byte, 1) == 1;
            ::close(ends[1]);
            for (int n = 0; told && n < saves; ++n)
                if (!save(n)) ::_exit(2);
            ::_exit(told ? 0 : 4);
        }
        ::close(ends[1]);
        ready = ends[0];
        return true;
    }

    // Whether the child started saving within ten seconds; `keep` leaves
    // the pipe open for `savesEnded`.
    bool started(bool keep = false)
    {
        const bool told = told1(std::chrono::seconds(10));
        if (!keep) closePipe();
        return told;
    }

    // Whether the child told of `count` more saves that ended, within 30 s.
    bool savesEnded(int count)
    {
        for (int n = 0; n < count; ++n)
            if (!told1(std::chrono::seconds(30))) return false;
        return true;
    }

    void closePipe()
    {
        if (ready >= 0) ::close(ready);
        ready = -1;
    }

    // One byte from the child within the time.
    bool told1(std::chrono::milliseconds limit)
    {
        pollfd waiting{ready, POLLIN, 0};
        int polled;
        do
            polled = ::poll(&waiting, 1, static_cast<int>(limit.count()));
        while (polled < 0 && errno == EINTR);
        char byte = 0;
        return polled == 1 && ::read(ready, &byte, 1) == 1;
    }

    // The child's status once it ended by itself, within `seconds`; killed
    // and -1 when it did not.
    int finish(int seconds)
    {
        const auto deadline = SaveClock::now() + std::chrono::seconds(seconds);
        int status = 0;
        for (;;)
        {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) return status;
            if (done < 0 && errno != EINTR) return -1;
            if (SaveClock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(pid, SIGKILL);
        waitFor(pid);
        return -1;
    }
};

} // namespace

KillWhileSaving::Report KillWhileSaving::run() const
{
    Report report;
    if (!save || !inspect)
    {
        report.broken = "no save or no inspection given";
        return report;
    }

    // The time of one save as a fresh child makes it: a child is slower than
    // its parent at first, as the pages it writes are copied.
    constexpr int kCalibrations = 3;
    long long slowest = 0;
    for (int round = 0; round < kCalibrations; ++round)
    {
        SavingChild child;
        if (!child.start(save, 2))
        {
            report.broken = "no child process";
            return report;
        }
        const bool started = child.started();
        const auto begin = SaveClock::now();
        const int status = child.finish(60);
        slowest = std::max<long long>(
            slowest, std::chrono::duration_cast<std::chrono::microseconds>(SaveClock::now() - begin).count());
        if (!started || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            report.broken = "a timing child " + describe(status);
            return report;
        }
    }
    // The slowest pair: kills that fall short of a whole save would never
    // find the first document complete.
    report.saveMicros = std::max<long long>(slowest / 2, 50);

    auto note = [&report](const std::string& when, const std::string& fault)
    {
        if (!fault.empty() && report.faults.size() < 10) report.faults.push_back(when + ": " + fault);
    };
    note("before the first kill", inspect());

    // A fixed seed: the same spread of moments on every run. A moment is a
    // number of saves the child ended (0 or 1) and a time into the save
    // after them: on a machine whose load changed since the timing, the
    // kills still fall in the first save, in the second, and between them.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<long long> delay(0, 2 * report.saveMicros);
    for (int kill = 0; kill < kills || (enough && kill < 4 * kills && !enough()); ++kill)
    {
        if (prepare) prepare();
        SavingChild child;
        if (!child.start(save, -1))
        {
            report.broken = "no child process";
            return report;
        }
        const long long moment = delay(random);
        const int savesBefore = moment >= report.saveMicros ? 1 : 0;
        const bool started = child.started(true) && child.savesEnded(savesBefore);
        child.closePipe();
        if (started)
            std::this_thread::sleep_for(std::chrono::microseconds(moment - savesBefore * report.saveMicros));
        ::kill(child.pid, SIGKILL);
        const int status = waitFor(child.pid);

        if (!started || status < 0 || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        {
            report.broken = "child " + std::to_string(kill) + (started ? " " : " never started and ") +
                            describe(status);
            return report;
        }
        ++report.killed;
        note("after kill " + std::to_string(kill), inspect());

    }
    return report;
}

SavedFileCheck::SavedFileCheck(std::filesystem::path file, std::vector<std::string> documents,
                               std::vector<std::string> temporaries)
    : found(documents.size(), 0), file(std::move(file)), documents(std::move(documents)),
      temporaries(std::move(temporaries))
{
}

std::string SavedFileCheck::operator()()
{
    std::string fault;
    lastHadTemporary = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error))
    {
        const std::string name = entry.path().filename().string();
        if (name == file.filename().string()) continue;
        if (std::find(temporaries.begin(), temporaries.end(), name) != temporaries.end())
            lastHadTemporary = true;
        else
            fault += "stray file \"" + name + "\"; ";
    }
    if (error) return "the folder cannot be listed";
    if (lastHadTemporary) ++withTemporary;

    if (!std::filesystem::exists(file)) return fault + "the file is gone";
    const std::string bytes = readFile(file);
    const auto match = std::find(documents.begin(), documents.end(), bytes);
    if (match != documents.end())
    {
        ++found[static_cast<size_t>(match - documents.begin())];
        return fault;
    }
    return fault + "the file holds " + std::to_string(bytes.size()) + " bytes that are no whole document";
}

} // namespace QuivraTesting
