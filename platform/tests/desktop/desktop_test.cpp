#include "platform/desktop/desktop.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Platform;

namespace
{

// Stands a script in for the desktop's opener: it writes the arguments it got,
// one a line, into a file (atomically, through a rename), so the test sees
// exactly what a real opener would have been handed.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        folder = temp.path;
        output = folder + "/arguments";
        const std::string script = folder + "/opener";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                              << output << ".part\"\nmv \"" << output << ".part\" \"" << output << "\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        setDesktopOpener(script.c_str());
    }
    void TearDown() override { setDesktopOpener(nullptr); }

    // What the opener received; empty when it never ran.
    std::string receivedArguments()
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(output); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(output);
        return text;
    }

    QuivraTesting::TempFolder temp{"desktop"};
    std::string folder;
    std::string output;
};

TEST_F(DesktopTest, TheOpenerIsSettable)
{
    setDesktopOpener(nullptr);
    EXPECT_EQ(getDesktopOpener(), "xdg-open");
    setDesktopOpener("/bin/true");
    EXPECT_EQ(getDesktopOpener(), "/bin/true");
    setDesktopOpener("");
    EXPECT_EQ(getDesktopOpener(), "xdg-open");
}

TEST_F(DesktopTest, ADocumentGoesToTheOpenerAsOneArgument)
{
    // Characters a shell would act on are handed over as they are.
    const std::string document = folder + "/Mix 1; touch pwned $(id) `id` \"q\".wav";
    std::ofstream(document) << "x";
    ASSERT_TRUE(openWithDesktop(document.c_str()));
    EXPECT_EQ(receivedArguments(), document + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(DesktopTest, RevealShowsTheFolderThatHoldsAFile)
{
    std::filesystem::create_directories(folder + "/Songs");
    std::ofstream(folder + "/Songs/a.wav") << "x";
    ASSERT_TRUE(revealInFileManager((folder + "/Songs/a.wav").c_str()));
    EXPECT_EQ(receivedArguments(), folder + "/Songs\n");

    ASSERT_TRUE(revealInFileManager((folder + "/Songs").c_str()));
    EXPECT_EQ(receivedArguments(), folder + "/Songs\n");

    EXPECT_FALSE(revealInFileManager((folder + "/missing").c_str()));
}

TEST_F(DesktopTest, AnOptionLikeNameStaysAName)
{
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::ofstream("-x.wav") << "x";
    EXPECT_TRUE(openWithDesktop("-x.wav"));
    EXPECT_EQ(receivedArguments(), "./-x.wav\n");
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(DesktopTest, FailuresToStart)
{
    EXPECT_FALSE(openWithDesktop(nullptr));
    EXPECT_FALSE(openWithDesktop(""));
    EXPECT_FALSE(revealInFileManager(nullptr));
    setDesktopOpener((folder + "/no-such-opener").c_str());
    EXPECT_FALSE(openWithDesktop(folder.c_str()));
    setDesktopOpener("quivra-no-such-opener-on-path");
    EXPECT_FALSE(openWithDesktop(folder.c_str()));
}

// The opener runs on its own: it is no child of this process and no thread
// of ours waits for it, so a process that ends while the opener still runs
// leaves nothing of it behind (a forked test child's leak check saw a waiting
// thread's state).
TEST_F(DesktopTest, TheOpenerRunsDetachedWithNoChildOrThreadOfOurs)
{
    const std::string gate = folder + "/gate";
    const std::string script = folder + "/waiting-opener";
    std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e \"" << gate << "\" ]; do sleep 0.02; done\n"
                          << "printf '%s\\n' \"$1\" > \"" << output << ".part\"\nmv \"" << output << ".part\" \""
                          << output << "\"\n";
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    setDesktopOpener(script.c_str());
    const auto threads = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                   std::filesystem::directory_iterator()); };
    const auto children = []
    {
        std::string all;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            all += QuivraTesting::readFile(task.path() / "children");
        return all;
    };
    const auto before = threads();
    ASSERT_TRUE(openWithDesktop(folder.c_str()));
    EXPECT_EQ(children(), "") << "the opener, still waiting, is a child of this process";
    EXPECT_EQ(threads(), before) << "a thread waits for the opener";
    std::ofstream(gate) << "go";
    EXPECT_EQ(receivedArguments(), folder + "\n");
}

// The mail program gets each part as one argument: quotes, spaces, a leading
// dash and shell characters arrive as they are.
TEST_F(DesktopTest, MailGoesToTheMailProgramAsAnArgumentVector)
{
    setDesktopMailer((folder + "/opener").c_str());
    struct Case
    {
        const char* address;
        const char* subject;
        const char* body;
        const char* attachment;
        const char* expected;
    };
    const Case cases[] = {
        {"a@example.org", "Quivra", nullptr, "/tmp/Sent Usage Profile",
         "--subject\nQuivra\n--attach\n/tmp/Sent Usage Profile\nmailto:a@example.org\n"},
        {"mailto:b@example.org", "", "", "", "mailto:b@example.org\n"},
        {"c@example.org", "it's; $(x) `y`", "two\nlines", "-f",
         "--subject\nit's; $(x) `y`\n--body\ntwo\nlines\n--attach\n./-f\nmailto:c@example.org\n"},
        {"-x@example.org", nullptr, nullptr, nullptr, "mailto:-x@example.org\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        EXPECT_TRUE(mailWithDesktop(c.address, c.subject, c.body, c.attachment));
        EXPECT_EQ(receivedArguments(), c.expected);
    }
    EXPECT_FALSE(mailWithDesktop("", "s", nullptr, nullptr));
    EXPECT_FALSE(mailWithDesktop(nullptr, "s", nullptr, nullptr));
    setDesktopMailer("quivra-no-such-mailer-on-path");
    EXPECT_FALSE(mailWithDesktop("a@example.org", nullptr, nullptr, nullptr));
    setDesktopMailer(nullptr);
    EXPECT_EQ(getDesktopMailer(), "xdg-email");
}

} // namespace
