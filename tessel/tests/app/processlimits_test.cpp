/*
 * Checks what raiseProcessLimits() does to the soft open-file and stack limits, in forked children
 * so that the test's own process keeps its limits. Each child sets a chosen pair of limits, raises
 * them and then blocks, while the parent reads the outcome from /proc. Two pipes keep the order:
 * one reports that the child is ready, the other holds it until it has been measured.
 */
#include "app/processlimits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct LimitPair
{
    rlim_t soft = 0;
    rlim_t hard = 0;
};

constexpr rlim_t kLimitsUnlimited = RLIM_INFINITY;

// One limit's line of /proc/<pid>/limits, as the system reports it.
bool readProcLimit(pid_t pid, const std::string& label, LimitPair& out)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(file, line))
    {
        // The label itself contains spaces, so it is matched and cut off whole before the rest is
        // split into fields. The unit after the two numbers is left unread.
        if (line.compare(0, label.size(), label) != 0) continue;
        std::istringstream fields(line.substr(label.size()));
        std::string soft, hard;
        fields >> soft >> hard;
        // The word "unlimited" has to be caught first, since std::stoull throws on text without a
        // number.
        auto value = [](const std::string& text)
        { return text == "unlimited" ? kLimitsUnlimited : static_cast<rlim_t>(std::stoull(text)); };
        out.soft = value(soft);
        out.hard = value(hard);
        return true;
    }
    return false;
}

// Starts a child with the given limits, lets it raise them and reads its
// limits from the outside while it waits.
bool limitsAfterRaising(const LimitPair& files, const LimitPair& stack, LimitPair& filesAfter,
                        LimitPair& stackAfter)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0) return false;
    if (pipe(release) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0)
    {
        close(ready[0]);
        // If the child kept this write end open, its read below would never meet the end of the
        // pipe and it would wait forever.
        close(release[1]);
        const rlimit fileLimit{files.soft, files.hard};
        const rlimit stackLimit{stack.soft, stack.hard};
        char status = 'y';
        if (setrlimit(RLIMIT_NOFILE, &fileLimit) != 0 || setrlimit(RLIMIT_STACK, &stackLimit) != 0)
            status = 'n';
        raiseProcessLimits();
        if (write(ready[1], &status, 1) != 1) _exit(2);
        char dummy;
        // No byte is ever sent: read returns 0 once the parent closes its end, and that is the
        // signal to leave.
        while (read(release[0], &dummy, 1) > 0)
        {
        }
        // Leaves without running the exit handlers or flushing the stream buffers copied from the
        // parent.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before reporting ends the read below with 0
    // instead of blocking it.
    close(ready[1]);
    close(release[0]);
    char status = 0;
    const bool started = read(ready[0], &status, 1) == 1 && status == 'y';
    const bool measured = started && readProcLimit(child, "Max open files", filesAfter) &&
                          readProcLimit(child, "Max stack size", stackAfter);
    // Must come before waitpid, and on failure too: the child leaves only when this end closes, so
    // waiting first would block both.
    close(release[1]);
    close(ready[0]);
    int exitStatus = 0;
    waitpid(child, &exitStatus, 0);
    return measured && WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0;
}

TEST(ProcessLimits, RaisesOpenFilesAndStackAsFarAsTheHardLimitsAllow)
{
    rlimit files{};
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    // A child may lower its hard limits, never raise them: the cases start
    // from this process's.
    if (files.rlim_max < 10241) GTEST_SKIP() << "the hard open-file limit is below 10241";
    const rlim_t fileHard = files.rlim_max;
    const rlim_t stackHard = stack.rlim_max;
    const rlim_t mb = 1024 * 1024;
    struct Case
    {
        const char* what;
        LimitPair files;
        LimitPair stack;
        LimitPair filesAfter;
        LimitPair stackAfter;
    };
    // The file limit goes to 10240 or stays: 256 under a hard 5000 is not raised to 5000, and
    // 10241 is not lowered. The stack's soft limit meets its hard one in each row, as from 8 MB to
    // 64 MB in the first.
    const Case cases[] = {
        {"low soft open files", {256, fileHard}, {8 * mb, 64 * mb}, {10240, fileHard}, {64 * mb, 64 * mb}},
        {"hard open files too low", {256, 5000}, {8 * mb, 8 * mb}, {256, 5000}, {8 * mb, 8 * mb}},
        {"soft at the hard limit below 10240",
         {5000, 5000},
         {8 * mb, 16 * mb},
         {5000, 5000},
         {16 * mb, 16 * mb}},
        {"soft exactly 10240", {10240, fileHard}, {4 * mb, 8 * mb}, {10240, fileHard}, {8 * mb, 8 * mb}},
        {"a raised soft limit stays",
         {10241, fileHard},
         {8 * mb, 8 * mb},
         {10241, fileHard},
         {8 * mb, 8 * mb}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LimitPair filesAfter;
        LimitPair stackAfter;
        ASSERT_TRUE(limitsAfterRaising(c.files, c.stack, filesAfter, stackAfter));
        EXPECT_EQ(filesAfter.soft, c.filesAfter.soft);
        EXPECT_EQ(filesAfter.hard, c.filesAfter.hard);
        EXPECT_EQ(stackAfter.soft, c.stackAfter.soft);
        EXPECT_EQ(stackAfter.hard, c.stackAfter.hard);
    }
    // Comes after the table because a skip ends the test, and an unlimited hard limit cannot be
    // given to a child when this process has a lower one.
    if (stackHard != kLimitsUnlimited) GTEST_SKIP() << "the hard stack limit is not unlimited here";
    LimitPair filesAfter;
    LimitPair stackAfter;
    ASSERT_TRUE(limitsAfterRaising({256, fileHard}, {8 * mb, kLimitsUnlimited}, filesAfter, stackAfter));
    EXPECT_EQ(stackAfter.soft, kLimitsUnlimited)
        << "an unlimited hard stack limit makes the soft one unlimited";
}

} // namespace
