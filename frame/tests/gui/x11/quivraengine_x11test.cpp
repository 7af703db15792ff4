// The program itself on an X server of its own, without a device setup: its
// audio engine runs on the null device, whose thread keeps pacing blocks while
// the program idles, and the program still ends cleanly on Ctrl+Q, having
// printed nothing on standard error (the audio libraries' probes included).

#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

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

class EngineOnX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        server = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
    }
    void TearDown() override
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start()
    {
        // A user's home exists and is writable (fontconfig keeps its cache there).
        for (const char* folder : {"home", "config", "data", "cache"})
            fs::create_directories(temp.at(folder));
        std::vector<std::string> variables = {"DISPLAY=" + server->getDisplayName(),
                                              "HOME=" + temp.at("home"),
                                              "XDG_CONFIG_HOME=" + temp.at("config"),
                                              "XDG_DATA_HOME=" + temp.at("data"),
                                              "XDG_CACHE_HOME=" + temp.at("cache"),
                                              "TMPDIR=" + temp.at(""),
                                              "LC_ALL=C.UTF-8"};
        // The leak check's own report of the suppressions it used is not the
        // program's output.
        std::string leakOptions = "LSAN_OPTIONS=print_suppressions=0";
        for (char** e = environ; *e; ++e)
            if (const std::string entry = *e; entry.rfind("LSAN_OPTIONS=", 0) == 0)
                leakOptions = entry + ":print_suppressions=0";
            else if (entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0 ||
                     entry.rfind("LSAN_", 0) == 0 || entry.rfind("PATH=", 0) == 0)
                variables.push_back(entry);
        variables.push_back(leakOptions);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = QUIVRA_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        // Its standard error goes to a file of the test's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }
    std::string errorPath() { return temp.at("stderr.txt"); }
    std::string findWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (QuivraTesting::runWithDisplay(server->getDisplayName(),
                                              "xdotool search --onlyvisible --name '^Quivra$'", &out) == 0 &&
                !out.empty())
                return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    int waitForExit()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    QuivraTesting::XvfbServer* server = nullptr;
    QuivraTesting::TempFolder temp{"engine"};
    pid_t pid = -1;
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
