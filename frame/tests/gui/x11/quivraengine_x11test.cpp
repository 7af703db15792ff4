// The program itself on an X server of its own, without a device setup: its
// audio engine runs on the null device, whose thread keeps pacing blocks while
// the program idles, and the program still ends cleanly on Ctrl+Q, having
// printed nothing on standard error (the audio libraries' probes included).

#include "programondisplay.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The voluntary context switches of the program's thread of that name: one
// for every wait between two blocks; -1 when there is no such thread.
long long engineSwitches(pid_t pid, const std::string& name)
{
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error))
    {
        std::string comm = QuivraTesting::readFile(task.path() / "comm");
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != name) continue;
        const std::string status = QuivraTesting::readFile(task.path() / "status");
        const std::string key = "voluntary_ctxt_switches:";
        const size_t at = status.find(key);
        if (at == std::string::npos) return -1;
        return std::stoll(status.substr(at + key.size()));
    }
    return -1;
}

class EngineOnX11 : public QuivraTesting::ProgramOnDisplay
{
protected:
    EngineOnX11() : ProgramOnDisplay("engine") {}
};

TEST_F(EngineOnX11, TheEngineKeepsRunningOnTheNullDeviceUntilCtrlQ)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    // The null device's thread paces the blocks: it keeps waiting for the
    // next one, over and over, while nothing else happens.
    long long before = -1;
    for (int i = 0; i < 100 && before < 0; ++i)
    {
        before = engineSwitches(pid, "Null Device");
        if (before < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(before, 0) << "the program runs no null device";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // 512 frames at 44100 Hz: about 86 blocks a second.
    EXPECT_GT(engineSwitches(pid, "Null Device"), before + 20);

    ASSERT_EQ(QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool windowfocus --sync " + window +
                                                                          " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0) << "Ctrl+Q ends the program with status 0";
}

TEST_F(EngineOnX11, ANormalStartAndCtrlQPrintNothingOnStandardError)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    // The engine runs by now: the audio devices were probed.
    for (int i = 0; i < 100 && engineSwitches(pid, "Null Device") < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(QuivraTesting::runWithDisplay(server->getDisplayName(), "xdotool windowfocus --sync " + window +
                                                                          " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(QuivraTesting::readFile(errorPath()), "");
}

} // namespace
