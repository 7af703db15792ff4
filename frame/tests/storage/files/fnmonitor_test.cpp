#include "storage/files/fnmonitor.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/threads/fthreadstop.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

std::string posix(const FNPath* path)
{
    char buffer[FNPath::kMaxPathBytes];
    path->getPOSIXPath(buffer);
    return buffer;
}

std::u16string utf16(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString(65001);
    return converted.isEmpty() ? std::u16string() : std::u16string(converted.text16());
}

struct Heard
{
    std::string listener;
    int32 kind;
    std::string path;
    std::string oldPath;
    bool operator==(const Heard& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard)
{
    return out << "{" << heard.listener << " " << heard.kind << " " << heard.path << " <- " << heard.oldPath
               << "}";
}

// Runs a program with these arguments (no shell), as another program would
// change the disk; answers its exit status.
int runMonitorCommand(std::vector<std::string> arguments)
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

class Listener : public IFileSystemListener
{
public:
    Listener(std::string name, std::vector<Heard>& log) : name(std::move(name)), log(log) {}
    void fileSystemChanged(FileSystemChange* change) override
    {
        if (std::this_thread::get_id() != mainThread) offThread = true;
        log.push_back({name, change->getKind(), change->getNewPath() ? posix(change->getNewPath()) : "",
                       change->getOldPath() ? posix(change->getOldPath()) : ""});
    }

    bool offThread = false;

private:
    std::string name;
    std::vector<Heard>& log;
    std::thread::id mainThread = std::this_thread::get_id();
};

class FNMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        system = FNFileSystem::instance();
        ASSERT_NE(system, nullptr);
        ASSERT_NE(FMessenger::instance(), nullptr);
        FMessenger::instance()->deliverMessages();
        monitor = FNMonitor::getMonitor();
        ASSERT_NE(monitor, nullptr);
    }

    void TearDown() override
    {
        if (FNMonitor* current = FNMonitor::getMonitor())
        {
            for (Listener* listener : {&first, &second})
                current->removeListener(listener);
        }
        FMessenger::instance()->deliverMessages();
        for (FNPath* path : made)
            path->release();
        environment.restore();
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    // Watches a folder that is missing at the time, so that it gets no
    // platform watch and what the listeners hear is the native file system's
    // own notices, in order. The folders are made afterwards (madeFolders).
    bool watchMissing(Listener* listener, const std::string& name)
    {
        EXPECT_FALSE(std::filesystem::exists(at("P"))) << "watch before the folders are made";
        return monitor->addListenerPath(listener, folder(name));
    }
    void makeFolders()
    {
        std::filesystem::create_directories(at("P/W"));
        std::filesystem::create_directories(at("P/V"));
    }

    FNPath* path(const std::string& name, int16 kind = FPath::kFile)
    {
        auto* result = new FNPath(utf16(at(name)).c_str(), kind);
        made.push_back(result);
        return result;
    }
    FNPath* folder(const std::string& name) { return path(name, FPath::kFolder); }

    // Writes a file through the native file system, which reports it.
    void writeFile(const std::string& name)
    {
        FStream* stream = system->createFile(path(name), 2, nullptr);
        ASSERT_NE(stream, nullptr) << name;
        EXPECT_EQ(stream->writeRaw("data", 4), 4);
        EXPECT_TRUE(system->closeFile(stream));
    }

    // Delivers what was posted and answers what the listeners heard since.
    std::vector<Heard> heard()
    {
        FMessenger::instance()->deliverMessages();
        std::vector<Heard> result;
        result.swap(log);
        return result;
    }

    // Delivers until `expected` is heard (the watcher reports from its own
    // thread); answers what was heard up to and including it, and forgets
    // that. The kernel reports a new file twice (made, then closed after
    // writing): `distinct` keeps the first report of each.
    std::vector<Heard> heardUntil(const Heard& expected, bool distinct = true)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto found = log.end();
        while ((found = std::find(log.begin(), log.end(), expected)) == log.end() &&
               std::chrono::steady_clock::now() < deadline)
        {
            FMessenger::instance()->deliverMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_NE(found, log.end()) << "never heard: " << expected;
        if (found != log.end()) ++found;
        std::vector<Heard> result;
        for (auto it = log.begin(); it != found; ++it)
            if (!distinct || std::find(result.begin(), result.end(), *it) == result.end())
                result.push_back(*it);
        log.erase(log.begin(), found);
        return result;
    }

    QuivraTesting::TempFolder temp{"fnmonitor"};
    std::string root;
    QuivraTesting::ScopedEnvironment environment;
    std::vector<FNPath*> made;
    FNFileSystem* system = nullptr;
    FNMonitor* monitor = nullptr;
    std::vector<Heard> log;
    Listener first{"first", log};
    Listener second{"second", log};
};

TEST_F(FNMonitorTest, ChangesBelowAWatchedFolderAreReportedAndNotAbove)
{
    ASSERT_TRUE(watchMissing(&first, "P/W"));
    makeFolders();
    writeFile("P/W/x/y/deep.txt");
    writeFile("P/parent.txt");
    writeFile("P/V/beside.txt");
    const std::vector<Heard> expected = {{"first", FileSystemChange::kWritten, at("P/W/x"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/W/x/y"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/W/x/y/deep.txt"), ""}};
    EXPECT_EQ(heard(), expected);

    // Removals and renames come the same way; a move out of the folder is
    // heard as the removal of the source only.
    ASSERT_TRUE(system->rename(path("P/W/x/y/deep.txt"), u"renamed.txt"));
    ASSERT_TRUE(system->move(path("P/W/x/y/renamed.txt"), path("P/moved.txt"), false));
    ASSERT_TRUE(system->removeFolder(folder("P/W/x"), true));
    const std::vector<Heard> later = {
        {"first", FileSystemChange::kRenamed, at("P/W/x/y/renamed.txt"), at("P/W/x/y/deep.txt")},
        {"first", FileSystemChange::kRemoved, at("P/W/x/y/renamed.txt"), ""},
        {"first", FileSystemChange::kRemoved, at("P/W/x/y"), ""},
        {"first", FileSystemChange::kRemoved, at("P/W/x"), ""}};
    EXPECT_EQ(heard(), later);
}

TEST_F(FNMonitorTest, EachListenerHearsAChangeOnceInRegistrationOrder)
{
    // `second` registers first; `first` watches two folders that both hold the
    // change, and the same folder twice.
    ASSERT_TRUE(watchMissing(&second, "P/W"));
    ASSERT_TRUE(watchMissing(&first, "P"));
    ASSERT_TRUE(watchMissing(&first, "P/W"));
    ASSERT_TRUE(watchMissing(&first, "P/W"));
    makeFolders();
    writeFile("P/W/a.txt");
    const std::vector<Heard> expected = {{"second", FileSystemChange::kWritten, at("P/W/a.txt"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/W/a.txt"), ""}};
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(monitor->countListeners(), 2);
}

TEST_F(FNMonitorTest, IgnorePatternsDropChanges)
{
    ASSERT_TRUE(watchMissing(&first, "P"));
    makeFolders();
    Veltraxon::String pattern;
    FNMonitor::makeIgnorePattern(folder("P/W"), true, pattern);
    monitor->addIgnorePattern(pattern.text16());
    // Added twice, kept once: one removal clears it.
    monitor->addIgnorePattern(pattern.text16());
    writeFile("P/W/ignored.txt");
    writeFile("P/V/kept.txt");
    const std::vector<Heard> kept = {{"first", FileSystemChange::kWritten, at("P/V/kept.txt"), ""}};
    EXPECT_EQ(heard(), kept);

    monitor->removeIgnorePattern(pattern.text16());
    writeFile("P/W/again.txt");
    const std::vector<Heard> again = {{"first", FileSystemChange::kWritten, at("P/W/again.txt"), ""}};
    EXPECT_EQ(heard(), again);

    // Texts compare without regard to case, also when removing.
    Veltraxon::String upper(pattern);
    upper.toUpper();
    monitor->addIgnorePattern(pattern.text16());
    monitor->addIgnorePattern(upper.text16());
    monitor->removeIgnorePattern(upper.text16());
    writeFile("P/W/third.txt");
    EXPECT_EQ(heard().size(), 1u);
    // A pattern that was never added changes nothing.
    monitor->removeIgnorePattern(u"/nothing/*");
    monitor->removeIgnorePattern(nullptr);
    monitor->addIgnorePattern(nullptr);
}

TEST_F(FNMonitorTest, IgnorePatternsOfPaths)
{
    struct Case
    {
        const char16* text;
        int16 kind;
        bool contents;
        const char16* pattern;
    } cases[] = {
        {u"/music/Takes", FPath::kFolder, true, u"/music/Takes/*"},
        {u"/music/Takes", FPath::kFolder, false, u"/music/Takes"},
        {u"/music/a.wav", FPath::kFile, false, u"/music/a.wav"},
        {u"/music/what?/*.wav", FPath::kFile, false, u"/music/what\\?/\\*.wav"},
        {u"/music/back\\slash", FPath::kFolder, true, u"/music/back\\\\slash/*"},
        {u"/", FPath::kFolder, true, u"/*"},
    };
    for (const Case& c : cases)
    {
        FPath path(c.text, c.kind);
        Veltraxon::String pattern(u"old");
        FNMonitor::makeIgnorePattern(&path, c.contents, pattern);
        EXPECT_EQ(std::u16string(pattern.text16()), std::u16string(c.pattern));
    }
    Veltraxon::String pattern(u"old");
    FNMonitor::makeIgnorePattern(nullptr, true, pattern);
    EXPECT_TRUE(pattern.isEmpty());

    // A name with wildcard characters ignores itself and nothing else.
    ASSERT_TRUE(watchMissing(&first, "P"));
    makeFolders();
    FNMonitor::makeIgnorePattern(path("P/W/a*"), false, pattern);
    monitor->addIgnorePattern(pattern.text16());
    writeFile("P/W/a*");
    writeFile("P/W/abc");
    const std::vector<Heard> expected = {{"first", FileSystemChange::kWritten, at("P/W/abc"), ""}};
    EXPECT_EQ(heard(), expected);
    monitor->removeIgnorePattern(pattern.text16());
}

TEST_F(FNMonitorTest, RemovingListenersAndPaths)
{
    ASSERT_TRUE(watchMissing(&first, "P/W"));
    ASSERT_TRUE(watchMissing(&first, "P/V"));
    ASSERT_TRUE(watchMissing(&first, "P/W"));
    ASSERT_TRUE(watchMissing(&second, "P/W"));
    makeFolders();
    const int32 before = monitor->countListeners();

    // With a path: every equal path of that listener goes (equality of native
    // paths ignores case), the others stay.
    FNPath* sameFolder = folder("P/w");
    ASSERT_TRUE(monitor->removeListener(&first, sameFolder));
    writeFile("P/W/w.txt");
    writeFile("P/V/v.txt");
    const std::vector<Heard> expected = {{"second", FileSystemChange::kWritten, at("P/W/w.txt"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/V/v.txt"), ""}};
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(monitor->countListeners(), before);

    // Without a path the listener goes entirely.
    ASSERT_TRUE(monitor->removeListener(&first));
    EXPECT_EQ(monitor->countListeners(), before - 1);
    EXPECT_FALSE(monitor->removeListener(&first));
    EXPECT_FALSE(monitor->removeListener(nullptr));
    // The last path removed forgets the listener too.
    ASSERT_TRUE(monitor->removeListener(&second, folder("P/W")));
    EXPECT_EQ(monitor->countListeners(), before - 2);
    writeFile("P/V/none.txt");
    EXPECT_TRUE(heard().empty());
    // The folders were missing when watched, so nothing was watched at the
    // platform, and no thread runs after the removals.
    EXPECT_EQ(monitor->countPathEntries(), 0);
    EXPECT_EQ(monitor->getState() & FNMonitor::kThreadRuns, 0);

    EXPECT_FALSE(monitor->addListenerPath(nullptr, folder("P")));
    EXPECT_FALSE(monitor->addListenerPath(&first, nullptr));
}

TEST_F(FNMonitorTest, MessagesOtherThanChanges)
{
    ASSERT_TRUE(watchMissing(&first, "P"));
    makeFolders();
    FMessage other("SomethingElse");
    EXPECT_FALSE(monitor->notify(other));
    // Without a change the message is consumed.
    FMessage empty("PathChanged");
    EXPECT_TRUE(monitor->notify(empty));
    // A change without a subject reaches nobody.
    FMessage noSubject("PathChanged");
    noSubject.setObject("change", new FileSystemChange(FileSystemChange::kWritten, nullptr, nullptr, nullptr),
                        1);
    EXPECT_TRUE(monitor->notify(noSubject));
    // Another object under the key is no change.
    FMessage wrong("PathChanged");
    wrong.setObject("change", folder("P/W/x"), 2);
    EXPECT_TRUE(monitor->notify(wrong));
    EXPECT_TRUE(heard().empty());
}

TEST_F(FNMonitorTest, TheMonitorIsTheNativeFileSystemsReceiver)
{
    EXPECT_EQ(FNMonitor::getMonitor(), monitor);
    // Nobody set a receiver of their own, so the monitor is asked for.
    EXPECT_EQ(FNFileSystem::getChangeReceiver(), nullptr);
    ASSERT_TRUE(watchMissing(&first, "P"));
    makeFolders();
    writeFile("P/a.txt");
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(FNMonitorTest, AfterTheSettingsSaveHooksNothingIsReported)
{
    ASSERT_TRUE(watchMissing(&first, "P"));
    makeFolders();
    // Shutting down is for good, so it happens in a child process.
    EXPECT_EXIT(
        {
            FDefaultPool* pool = FDefaultPool::instance();
            if (!pool) std::_Exit(2);
            // A change still queued when the monitor goes is withdrawn with it.
            writeFile("P/queued.txt");
            pool->restoreAutoSavers();
            pool->save(true);
            if (FNMonitor::getMonitor() != nullptr) std::_Exit(3);
            writeFile("P/after.txt");
            std::_Exit(heard().empty() && std::filesystem::exists(at("P/after.txt")) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // In this process the monitor goes on.
    writeFile("P/before.txt");
    EXPECT_EQ(heard().size(), 1u);
}

// What other programs change below a watched folder reaches the listeners on
// the GUI thread, through the platform watcher.
TEST_F(FNMonitorTest, ChangesByOtherProgramsReachTheListeners)
{
    std::filesystem::create_directories(at("P/W"));
    std::filesystem::create_directories(at("Q"));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    EXPECT_EQ(monitor->countPathEntries(), 1);
    EXPECT_EQ(monitor->countPlatformWatches(), 2);
    EXPECT_NE(monitor->getState() & FNMonitor::kThreadRuns, 0);

    ASSERT_EQ(runMonitorCommand({"touch", "-d", "@1500000000", at("P/W/take.wav")}), 0);
    heardUntil({"first", FileSystemChange::kWritten, at("P/W/take.wav"), ""});
    ASSERT_EQ(runMonitorCommand({"mv", at("P/W/take.wav"), at("P/take2.wav")}), 0);
    heardUntil({"first", FileSystemChange::kRenamed, at("P/take2.wav"), at("P/W/take.wav")});
    ASSERT_EQ(runMonitorCommand({"rm", at("P/take2.wav")}), 0);
    heardUntil({"first", FileSystemChange::kRemoved, at("P/take2.wav"), ""});
    // Beside the watched folder nothing is heard.
    ASSERT_EQ(runMonitorCommand({"touch", at("Q/beside.wav")}), 0);
    ASSERT_EQ(runMonitorCommand({"touch", at("P/after.wav")}), 0);
    const std::vector<Heard> last = heardUntil({"first", FileSystemChange::kWritten, at("P/after.wav"), ""});
    EXPECT_EQ(last.size(), 1u) << last.front();
    EXPECT_FALSE(first.offThread);
}

// The process's end stops the watcher thread before static destruction takes
// the file system and the messenger it reports to; the monitor stays, and a
// later watch starts the thread again.
TEST_F(FNMonitorTest, TheEndOfTheProcesssThreadsStopsTheWatcherThread)
{
    const auto watcherThreads = []
    {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            if (QuivraTesting::readFile(task.path() / "comm").rfind("File system", 0) == 0) ++count;
        return count;
    };
    std::filesystem::create_directories(at("P"));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    ASSERT_NE(monitor->getState() & FNMonitor::kThreadRuns, 0);
    EXPECT_EQ(watcherThreads(), 1);
    FThreadStop::runAll();
    EXPECT_EQ(watcherThreads(), 0) << "the watcher thread outlived the end of the process's threads";
    EXPECT_EQ(FNMonitor::getMonitor(), monitor);
    monitor->removeListener(&first);
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    EXPECT_EQ(watcherThreads(), 1);
    ASSERT_EQ(runMonitorCommand({"touch", at("P/again.wav")}), 0);
    heardUntil({"first", FileSystemChange::kWritten, at("P/again.wav"), ""});
}

// Where the watcher watches, the program's own changes are heard once, from the
// kernel, in the order they happened.
TEST_F(FNMonitorTest, OwnChangesInAWatchedFolderAreHeardOnce)
{
    std::filesystem::create_directories(at("P"));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    writeFile("P/a.wav");
    ASSERT_TRUE(system->rename(path("P/a.wav"), u"b.wav"));
    ASSERT_TRUE(system->removeFile(path("P/b.wav")));
    ASSERT_EQ(runMonitorCommand({"touch", at("P/end.wav")}), 0);
    const std::vector<Heard> expected = {{"first", FileSystemChange::kWritten, at("P/a.wav"), ""},
                                         {"first", FileSystemChange::kRenamed, at("P/b.wav"), at("P/a.wav")},
                                         {"first", FileSystemChange::kRemoved, at("P/b.wav"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/end.wav"), ""}};
    const std::vector<Heard> all = heardUntil(expected.back(), false);
    std::vector<Heard> distinct;
    for (const Heard& heard : all)
        if (std::find(distinct.begin(), distinct.end(), heard) == distinct.end()) distinct.push_back(heard);
    EXPECT_EQ(distinct, expected);
    // A second report of the rename or the removal would have come before the end.
    EXPECT_EQ(std::count(all.begin(), all.end(), expected[1]), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), expected[2]), 1);
}

TEST_F(FNMonitorTest, IgnorePatternsDropTheWatchersReports)
{
    std::filesystem::create_directories(at("P/Take [1]"));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    Veltraxon::String pattern;
    FNMonitor::makeIgnorePattern(folder("P/take [1]"), true, pattern);
    monitor->addIgnorePattern(pattern.text16());
    monitor->addIgnorePattern(u"*KARNBOX.db-journal");
    ASSERT_EQ(runMonitorCommand({"touch", at("P/Take [1]/a.wav")}), 0);
    ASSERT_EQ(runMonitorCommand({"touch", at("P/karnbox.db-journal")}), 0);
    ASSERT_EQ(runMonitorCommand({"touch", at("P/kept.wav")}), 0);
    const std::vector<Heard> expected = {{"first", FileSystemChange::kWritten, at("P/kept.wav"), ""}};
    EXPECT_EQ(heardUntil(expected.back()), expected);
    monitor->removeIgnorePattern(pattern.text16());
    monitor->removeIgnorePattern(u"*karnbox.db-journal");
    ASSERT_EQ(runMonitorCommand({"touch", at("P/karnbox.db-journal")}), 0);
    heardUntil({"first", FileSystemChange::kWritten, at("P/karnbox.db-journal"), ""});
}

TEST_F(FNMonitorTest, PlatformWatchesFollowTheListenersPaths)
{
    std::filesystem::create_directories(at("P/W"));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    ASSERT_TRUE(monitor->addListenerPath(&second, folder("P")));
    ASSERT_TRUE(monitor->addListenerPath(&second, folder("P/W")));
    EXPECT_EQ(monitor->countPathEntries(), 2);
    EXPECT_EQ(monitor->countPlatformWatches(), 2);

    // One user of "P" goes: it stays watched for the other.
    ASSERT_TRUE(monitor->removeListener(&first));
    EXPECT_EQ(monitor->countPathEntries(), 2);
    ASSERT_EQ(runMonitorCommand({"touch", at("P/still.wav")}), 0);
    heardUntil({"second", FileSystemChange::kWritten, at("P/still.wav"), ""});

    // "P" goes; its sub-folder is still a watched root of its own.
    ASSERT_TRUE(monitor->removeListener(&second, folder("P")));
    EXPECT_EQ(monitor->countPathEntries(), 1);
    EXPECT_EQ(monitor->countPlatformWatches(), 1);
    EXPECT_NE(monitor->getState() & FNMonitor::kThreadRuns, 0);

    ASSERT_TRUE(monitor->removeListener(&second));
    EXPECT_EQ(monitor->countPathEntries(), 0);
    EXPECT_EQ(monitor->countPlatformWatches(), 0);
    EXPECT_EQ(monitor->getState() & FNMonitor::kThreadRuns, 0);

    // Watching again starts the thread again.
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
    ASSERT_EQ(runMonitorCommand({"touch", at("P/W/again.wav")}), 0);
    heardUntil({"first", FileSystemChange::kWritten, at("P/W/again.wav"), ""});
}

} // namespace
