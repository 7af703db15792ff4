#include "storage/files/fnmonitor.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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

class Listener : public IFileSystemListener
{
public:
    Listener(std::string name, std::vector<Heard>& log) : name(std::move(name)), log(log) {}
    void fileSystemChanged(FileSystemChange* change) override
    {
        log.push_back({name, change->getKind(), change->getNewPath() ? posix(change->getNewPath()) : "",
                       change->getOldPath() ? posix(change->getOldPath()) : ""});
    }

private:
    std::string name;
    std::vector<Heard>& log;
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
        std::filesystem::create_directories(root + "/P/W");
        std::filesystem::create_directories(root + "/P/V");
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
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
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
    ASSERT_TRUE(monitor->addListenerPath(&second, folder("P/W")));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
    writeFile("P/W/a.txt");
    const std::vector<Heard> expected = {{"second", FileSystemChange::kWritten, at("P/W/a.txt"), ""},
                                         {"first", FileSystemChange::kWritten, at("P/W/a.txt"), ""}};
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(monitor->countListeners(), 2);
}

TEST_F(FNMonitorTest, IgnorePatternsDropChanges)
{
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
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
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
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
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/V")));
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P/W")));
    ASSERT_TRUE(monitor->addListenerPath(&second, folder("P/W")));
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
    // No platform watcher was started, and none runs after the removals.
    EXPECT_EQ(monitor->countPathEntries(), 0);
    EXPECT_EQ(monitor->getState() & FNMonitor::kThreadRuns, 0);

    EXPECT_FALSE(monitor->addListenerPath(nullptr, folder("P")));
    EXPECT_FALSE(monitor->addListenerPath(&first, nullptr));
}

TEST_F(FNMonitorTest, MessagesOtherThanChanges)
{
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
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
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
    writeFile("P/a.txt");
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(FNMonitorTest, AfterTheSettingsSaveHooksNothingIsReported)
{
    ASSERT_TRUE(monitor->addListenerPath(&first, folder("P")));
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

} // namespace
