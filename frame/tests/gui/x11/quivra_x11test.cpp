// The program itself on an X server of its own: its first window appears,
// carries its names, looks as reviewed, and the program ends cleanly on
// Ctrl+Q, on SIGTERM and when its last window is closed.

#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using QuivraTesting::runWithDisplay;

class ProgramOnX11 : public testing::Test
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
    // Starts the program with its folders in the test's own place.
    void start()
    {
        std::vector<std::string> variables = {"DISPLAY=" + server->getDisplayName(),
                                              "HOME=" + temp.at("home"),
                                              "XDG_CONFIG_HOME=" + temp.at("config"),
                                              "XDG_DATA_HOME=" + temp.at("data"),
                                              "TMPDIR=" + temp.at(""),
                                              "LC_ALL=C.UTF-8"};
        for (char** e = environ; *e; ++e)
            if (const std::string entry = *e; entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0 ||
                                              entry.rfind("LSAN_", 0) == 0 || entry.rfind("PATH=", 0) == 0)
                variables.push_back(entry);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = QUIVRA_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    // The program's window, waiting up to 10 s for it; empty when none came.
    std::string findWindow()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            std::string out;
            if (runWithDisplay(server->getDisplayName(), "xdotool search --onlyvisible --name '^Quivra$'",
                               &out) == 0 &&
                !out.empty())
                return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    // The exit status, waiting up to 10 s; -1 when it did not end normally.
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
    QuivraTesting::TempFolder temp{"program"};
    pid_t pid = -1;
};

TEST_F(ProgramOnX11, TheFirstWindowAppearsWithItsNamesAndCtrlQEndsTheProgram)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no window titled Quivra";
    std::string classes;
    ASSERT_EQ(runWithDisplay(server->getDisplayName(), "xprop -id " + window + " WM_CLASS", &classes), 0);
    EXPECT_NE(classes.find("\"Quivra\""), std::string::npos) << classes;
    EXPECT_NE(classes.find("\"quivra\""), std::string::npos) << classes;

    // Drawn once the loop has run a little.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), std::stoul(window), shot));
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "program-first-window"), "");

    ASSERT_EQ(runWithDisplay(server->getDisplayName(),
                             "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+q"),
              0);
    EXPECT_EQ(waitForExit(), 0) << "Ctrl+Q ends the program with status 0";
}

TEST_F(ProgramOnX11, ClosingItsOnlyWindowAsTheWindowManagerDoesEndsTheProgram)
{
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(QuivraTesting::sendCloseRequest(server->getDisplayName(), std::stoul(window)));
    EXPECT_EQ(waitForExit(), 0) << "the last window closed: the program quits with status 0";
}

TEST_F(ProgramOnX11, SigtermEndsTheProgramCleanly)
{
    start();
    ASSERT_FALSE(findWindow().empty());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace
