#include "platform/files/watcher.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Platform;

namespace
{

// Runs a program with these arguments (no shell) and answers its exit status.
int runWatcherCommand(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WatchSeen
{
    int kind;
    std::string path;
    std::string oldPath;
    bool operator==(const WatchSeen& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const WatchSeen& seen)
{
    return out << "{" << seen.kind << " " << seen.path << " <- " << seen.oldPath << "}";
}

// A watcher whose reports a thread of its own collects; the test waits for the
// report it expects, with a deadline meant for a busy machine.
class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = std::filesystem::canonical(temp.path).string() + "/watched";
        outside = std::filesystem::canonical(temp.path).string() + "/outside";
        std::filesystem::create_directories(root + "/sub");
        std::filesystem::create_directories(outside);
        ASSERT_TRUE(watcher.isOpen());
    }

    void TearDown() override { stopReading(); }

    void startReading()
    {
        reader = std::thread(
            [this]
            {
                watcher.run(
                    [this](const WatchedChange& change)
                    {
                        std::lock_guard<std::mutex> guard(mutex);
                        seen.push_back({change.kind, change.path, change.oldPath});
                        arrived.notify_all();
                    });
            });
    }

    void stopReading()
    {
        watcher.stop();
        if (reader.joinable()) reader.join();
    }

    // Waits until `expected` has been reported; answers everything reported
    // up to and including it, and forgets that.
    std::vector<WatchSeen> waitFor(const WatchSeen& expected)
    {
        std::unique_lock<std::mutex> guard(mutex);
        const bool found =
            arrived.wait_for(guard, std::chrono::seconds(60),
                             [&] { return std::find(seen.begin(), seen.end(), expected) != seen.end(); });
        EXPECT_TRUE(found) << "never reported: " << expected;
        auto end = std::find(seen.begin(), seen.end(), expected);
        if (end != seen.end()) ++end;
        std::vector<WatchSeen> result(seen.begin(), end);
        seen.erase(seen.begin(), end);
        return result;
    }

    static bool mentions(const std::vector<WatchSeen>& reports, const std::string& path)
    {
        for (const WatchSeen& report : reports)
            if (report.path == path || report.oldPath == path) return true;
        return false;
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    QuivraTesting::TempFolder temp{"watcher"};
    std::string root;
    std::string outside;
    FileWatcher watcher;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<WatchSeen> seen;
};

TEST_F(FileWatcherTest, ChangesByOtherProgramsBecomeWrittenRemovedAndMoved)
{
    std::ofstream(at("sub/old.wav")) << "x";
    ASSERT_TRUE(watcher.addRoot(root));
    startReading();

    // A new file and a changed date of an existing one are both written.
    ASSERT_EQ(runWatcherCommand({"touch", "-d", "@1000000000", at("sub/new.wav")}), 0);
    waitFor({WatchedChange::kWritten, at("sub/new.wav"), ""});
    ASSERT_EQ(runWatcherCommand({"touch", "-d", "@1000000001", at("sub/old.wav")}), 0);
    waitFor({WatchedChange::kWritten, at("sub/old.wav"), ""});

    // A rename inside the tree is one move with both paths, into another
    // watched folder too.
    ASSERT_EQ(runWatcherCommand({"mv", at("sub/new.wav"), at("renamed.wav")}), 0);
    const std::vector<WatchSeen> move =
        waitFor({WatchedChange::kMoved, at("renamed.wav"), at("sub/new.wav")});
    EXPECT_FALSE(mentions({move.begin(), move.end() - 1}, at("renamed.wav")))
        << "a half of the move came alone";

    ASSERT_EQ(runWatcherCommand({"rm", at("renamed.wav")}), 0);
    waitFor({WatchedChange::kRemoved, at("renamed.wav"), ""});

    // Halves whose partner lies outside every watched folder: moved away is
    // removed, moved in is written.
    ASSERT_EQ(runWatcherCommand({"mv", at("sub/old.wav"), outside + "/old.wav"}), 0);
    waitFor({WatchedChange::kRemoved, at("sub/old.wav"), ""});
    ASSERT_EQ(runWatcherCommand({"mv", outside + "/old.wav", at("back.wav")}), 0);
    waitFor({WatchedChange::kWritten, at("back.wav"), ""});
}

TEST_F(FileWatcherTest, FoldersAreWatchedAsTheyAppearAndFollowTheirMoves)
{
    ASSERT_TRUE(watcher.addRoot(root));
    EXPECT_EQ(watcher.countWatches(), 2); // the root and "sub"
    startReading();

    ASSERT_EQ(runWatcherCommand({"mkdir", "-p", at("made/deeper")}), 0);
    waitFor({WatchedChange::kWritten, at("made"), ""});
    // "deeper" may come before the new folder's watch: it is reported either way.
    waitFor({WatchedChange::kWritten, at("made/deeper"), ""});
    ASSERT_EQ(runWatcherCommand({"touch", at("made/deeper/take.wav")}), 0);
    waitFor({WatchedChange::kWritten, at("made/deeper/take.wav"), ""});
    EXPECT_TRUE(watcher.isWatched(at("made/deeper")));

    // Moved within the tree, the folder's changes come under the new name.
    ASSERT_EQ(runWatcherCommand({"mv", at("made"), at("sub/moved")}), 0);
    waitFor({WatchedChange::kMoved, at("sub/moved"), at("made")});
    ASSERT_EQ(runWatcherCommand({"touch", at("sub/moved/deeper/second.wav")}), 0);
    const std::vector<WatchSeen> after =
        waitFor({WatchedChange::kWritten, at("sub/moved/deeper/second.wav"), ""});
    EXPECT_FALSE(mentions(after, at("made/deeper/second.wav")));
    EXPECT_TRUE(watcher.isWatched(at("sub/moved/deeper")));
    EXPECT_FALSE(watcher.isWatched(at("made/deeper")));

    // Moved out, it is removed and no longer watched.
    ASSERT_EQ(runWatcherCommand({"mv", at("sub/moved"), outside + "/moved"}), 0);
    waitFor({WatchedChange::kRemoved, at("sub/moved"), ""});
    EXPECT_EQ(watcher.countWatches(), 2);

    // A removed folder is one removal; its watch goes with it.
    ASSERT_EQ(runWatcherCommand({"rm", "-r", at("sub")}), 0);
    waitFor({WatchedChange::kRemoved, at("sub"), ""});
    ASSERT_EQ(runWatcherCommand({"touch", at("last.wav")}), 0);
    const std::vector<WatchSeen> last = waitFor({WatchedChange::kWritten, at("last.wav"), ""});
    EXPECT_FALSE(mentions(last, at("sub"))) << "the folder was reported twice";
    EXPECT_EQ(watcher.countWatches(), 1);
}

TEST_F(FileWatcherTest, ARootMovedAwayIsRemovedAndNoLongerWatched)
{
    const std::string second = outside + "/second";
    std::filesystem::create_directories(second);
    ASSERT_TRUE(watcher.addRoot(root));
    ASSERT_TRUE(watcher.addRoot(second));
    startReading();
    ASSERT_EQ(runWatcherCommand({"mv", root, outside + "/moved"}), 0);
    waitFor({WatchedChange::kRemoved, root, ""});
    EXPECT_FALSE(watcher.isWatched(at("sub")));
    // Changes in the moved folder are not reported under its old name.
    ASSERT_EQ(runWatcherCommand({"touch", outside + "/moved/sub/late.wav"}), 0);
    ASSERT_EQ(runWatcherCommand({"touch", second + "/after.wav"}), 0);
    const std::vector<WatchSeen> reports = waitFor({WatchedChange::kWritten, second + "/after.wav", ""});
    EXPECT_FALSE(mentions(reports, at("sub/late.wav")));
    EXPECT_EQ(watcher.countWatches(), 1);
}

TEST_F(FileWatcherTest, IgnorePatternsIgnoreCase)
{
    ASSERT_TRUE(watcher.addRoot(root));
    watcher.setIgnorePatterns({"*KARNBOX.db-journal", "*/Take \\[1\\]/*"});
    std::filesystem::create_directories(at("Take [1]"));
    EXPECT_TRUE(watcher.isIgnored(at("sub/karnbox.DB-journal")));
    EXPECT_FALSE(watcher.isIgnored(at("sub/karnbox.db")));
    startReading();

    ASSERT_EQ(runWatcherCommand({"touch", at("sub/karnbox.db-journal")}), 0);
    ASSERT_EQ(runWatcherCommand({"touch", at("Take [1]/a.wav")}), 0);
    ASSERT_EQ(runWatcherCommand({"touch", at("sub/after.wav")}), 0);
    // Reports come in order: what was ignored would have come before.
    const std::vector<WatchSeen> reports = waitFor({WatchedChange::kWritten, at("sub/after.wav"), ""});
    EXPECT_FALSE(mentions(reports, at("sub/karnbox.db-journal")));
    EXPECT_FALSE(mentions(reports, at("Take [1]/a.wav")));
}

TEST_F(FileWatcherTest, RootsCountTheirUsesAndShareFolders)
{
    EXPECT_FALSE(watcher.addRoot(root + "/missing"));
    EXPECT_FALSE(watcher.addRoot("relative"));
    std::filesystem::create_directories(at("sub/inner"));

    ASSERT_TRUE(watcher.addRoot(root));
    ASSERT_TRUE(watcher.addRoot(root + "/")); // the same root, one use more
    ASSERT_TRUE(watcher.addRoot(at("sub")));  // nested: no second watch
    EXPECT_EQ(watcher.countRoots(), 2);
    EXPECT_EQ(watcher.countWatches(), 3);

    watcher.removeRoot(root);
    EXPECT_EQ(watcher.countWatches(), 3);
    // The outer root goes; the folders of the nested one stay watched.
    watcher.removeRoot(root);
    EXPECT_EQ(watcher.countRoots(), 1);
    EXPECT_EQ(watcher.countWatches(), 2);
    EXPECT_FALSE(watcher.isWatched(root));
    EXPECT_TRUE(watcher.isWatched(at("sub/inner")));

    startReading();
    ASSERT_EQ(runWatcherCommand({"touch", at("outer.wav")}), 0);
    ASSERT_EQ(runWatcherCommand({"touch", at("sub/inner.wav")}), 0);
    const std::vector<WatchSeen> reports = waitFor({WatchedChange::kWritten, at("sub/inner.wav"), ""});
    EXPECT_FALSE(mentions(reports, at("outer.wav")));

    watcher.removeRoot(at("sub"));
    EXPECT_EQ(watcher.countWatches(), 0);
    watcher.removeRoot(at("never"));
}

TEST_F(FileWatcherTest, AnOverflowAsksForEveryRootAgain)
{
    std::ifstream limits("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    if (!(limits >> limit) || limit <= 0 || limit > 200000) GTEST_SKIP() << "queue limit " << limit;
    const std::string second = outside + "/second";
    std::filesystem::create_directories(second);
    ASSERT_TRUE(watcher.addRoot(root));
    ASSERT_TRUE(watcher.addRoot(second));

    // Nobody reads yet, so the kernel's queue fills: each file gives a
    // creation and a close after writing.
    for (long i = 0; i <= limit / 2; ++i)
    {
        const std::string name = at("sub/f" + std::to_string(i));
        const int file = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0) << name;
        close(file);
    }
    startReading();
    std::unique_lock<std::mutex> guard(mutex);
    const auto has = [&](const std::string& path) {
        return std::find(seen.begin(), seen.end(), WatchSeen{WatchedChange::kWritten, path, ""}) !=
               seen.end();
    };
    EXPECT_TRUE(arrived.wait_for(guard, std::chrono::seconds(60), [&] { return has(root) && has(second); }));
}

TEST_F(FileWatcherTest, StopEndsTheReaderAndResumeLetsItReadAgain)
{
    ASSERT_TRUE(watcher.addRoot(root));
    // Stopped before it reads: the run answers at once.
    watcher.stop();
    startReading();
    reader.join();

    watcher.resume();
    startReading();
    ASSERT_EQ(runWatcherCommand({"touch", at("again.wav")}), 0);
    waitFor({WatchedChange::kWritten, at("again.wav"), ""});
    stopReading();
}

} // namespace
