#include "media/scanner/filesysobserver.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"
#include "storage/files/fnmonitor.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace WzMedia;
using DatabaseTesting::cli;

namespace
{

// Generous: the machine may be busy; every wait ends at its event.
constexpr auto kObserverDeadline = std::chrono::seconds(60);

// Runs a program (no shell) as another program would change the disk.
int runObserverCommand(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string observerLeaf(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return std::filesystem::path(native).filename().string();
}

FNPath* observerPath(const std::string& native, bool folder = false)
{
    return new FNPath(FNPath::fromNative(native, folder ? FPath::kFolder : FPath::kFile));
}

// What the re-scans hand the folder scan, as "item:<leaf>".
class ObserverRecordingScan : public IFolderScan
{
public:
    void scanItem(FNPath& path, ScanFileSysArgs& args) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back("item:" + observerLeaf(path));
        urgentForcedNotified = urgentForcedNotified && args.urgent && args.forced && args.notify;
        heard.notify_all();
    }
    void scanFolder(FNPath& path, ScanFileSysArgs&) override { record("folder:" + observerLeaf(path)); }
    void lookupMedia(ScanFileSysArgs&) override { record("lookup"); }
    void scanPaths(ScanFileSysArgs&) override { record("paths"); }

    bool waitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return heard.wait_for(guard, kObserverDeadline,
                              [&] { return std::find(calls.begin(), calls.end(), event) != calls.end(); });
    }
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    bool urgentForcedNotified = true;

private:
    void record(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(event);
        heard.notify_all();
    }
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<std::string> calls;
};

// A media folder "in" that the scan states include beside "out" that they
// exclude, a database of the test's own, a cache whose threads do not
// pause, and the settings files in a folder of the test's own.
class FileSysObserverTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        top = std::filesystem::canonical(folder.path).string();
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, at("settings")));
        ASSERT_TRUE(folders.set(Platform::kContentsFolder, at("contents")));
        ASSERT_NE(FNFileSystem::instance(), nullptr);
        ASSERT_NE(FMessenger::instance(), nullptr);
        FMessenger::instance()->deliverMessages();
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", at("sys"));
        for (const char* name : {"media/in/sub", "media/out", "settings"})
            std::filesystem::create_directories(at(name));
        previousRequester = ScanStates::setScanRequester(nullptr);
        states.includeFolder(at("media/in"), false);
        FNPath where = FNPath::fromNative(at("karnbox.db"), FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        transport = new CmObject;
        cache = new FileSystemCache(*base, states, transport);
        cache->setThreadPacing(0, 0);
        cache->setPacing(0, 0);
        cache->setRunStateReader([] { return 0; });
        cache->setStopWhenClosed(false);
    }
    void TearDown() override
    {
        // Observers a failed assertion left: the monitor must not keep them.
        while (!observers.empty()) drop(observers.back());
        FMessenger::instance()->deliverMessages();
        cache->shutdown();
        cache->releaseRef();
        transport->releaseRef();
        base.reset();
        ScanStates::setScanRequester(previousRequester);
        Platform::setVolumeSources("", "");
        StandardRegistry::TearDown();
    }

    std::string at(const std::string& name) const { return top + "/" + name; }
    FileSysObserver::Targets targets() { return {base.get(), &states, cache}; }
    // An observer of the test's database, released by drop or at the end.
    FileSysObserver* make()
    {
        observers.push_back(new FileSysObserver(targets()));
        return observers.back();
    }
    void drop(FileSysObserver* observer)
    {
        observers.erase(std::find(observers.begin(), observers.end(), observer));
        observer->releaseRef();
    }
    void file(const std::string& name)
    {
        std::ofstream(at(name)) << "x";
    }
    // Files made and stored as the scanner stores them.
    void stored(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            file(name);
            FNPath* path = observerPath(at(name));
            IMedium* medium = WzMedia::createMedium(*path, false);
            ASSERT_NE(medium, nullptr);
            base->insert(medium, false);
            medium->release();
            path->releaseRef();
        }
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    std::string names()
    {
        EXPECT_TRUE(base->getWriter()->waitIdle(120000));
        return cli(at("karnbox.db"), "SELECT FileName FROM media ORDER BY FileName");
    }
    bool hasRow(const std::string& name)
    {
        FNPath path = FNPath::fromNative(at(name), FPath::kFile);
        DatabaseMedium* found = base->findMedium(path);
        if (found) found->releaseRef();
        return found != nullptr;
    }
    // Delivers the monitor's reports until the rows of `present` are stored
    // and those of `absent` are not (read on the database's own connection:
    // the writer may be writing meanwhile).
    bool rowsBecome(const std::vector<std::string>& present, const std::vector<std::string>& absent)
    {
        const auto end = std::chrono::steady_clock::now() + kObserverDeadline;
        while (std::chrono::steady_clock::now() < end)
        {
            FMessenger::instance()->deliverMessages();
            bool reached = true;
            for (const std::string& name : present) reached = reached && hasRow(name);
            for (const std::string& name : absent) reached = reached && !hasRow(name);
            if (reached) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const std::string& name : present) EXPECT_TRUE(hasRow(name)) << name;
        for (const std::string& name : absent) EXPECT_FALSE(hasRow(name)) << name;
        return false;
    }
    std::string settingsText()
    {
        std::ifstream in(at("settings/FileSysObserver.xml"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    QuivraTesting::TempFolder folder{"filesysobserver"};
    std::string top;
    QuivraTesting::ScopedStandardFolders folders;
    ScanStates states{false};
    ScanStates::ScanRequester previousRequester = nullptr;
    std::unique_ptr<MediaBase> base;
    CmObject* transport = nullptr;
    FileSystemCache* cache = nullptr;
    std::vector<FileSysObserver*> observers;
};

// Every kind of change against an included and an excluded place: removals
// and moves reach the rows, writes and moves in from outside an urgent,
// forced re-scan of the path, the rest nothing.
TEST_F(FileSysObserverTest, ChangesActOnIncludedPathsOnly)
{
    ObserverRecordingScan scan;
    cache->setFolderScan(&scan);
    stored({"media/in/gone.wav", "media/in/leaving.wav", "media/out/kept.wav", "media/in/sub/inner.wav"});
    auto* observer = make();

    struct Case
    {
        int32 kind;
        const char* path;
        const char* oldPath;
        const char* why;
    };
    const Case cases[] = {
        {FileSystemChange::kRemoved, "media/in/gone.wav", nullptr, "removed inside: the row goes"},
        {FileSystemChange::kRemoved, "media/out/kept.wav", nullptr, "removed outside: the row stays"},
        {FileSystemChange::kRenamed, "media/out/left.wav", "media/in/leaving.wav", "moved out: the row moves"},
        {FileSystemChange::kRenamed, "media/in/arrived.wav", "media/out/far.wav", "moved in: a re-scan"},
        {FileSystemChange::kRenamed, "media/out/b.wav", "media/out/a.wav", "outside to outside: nothing"},
        {FileSystemChange::kRenamed, "media/in/half.wav", nullptr, "a move without its old path: nothing"},
        {FileSystemChange::kWritten, "media/out/written.wav", nullptr, "written outside: nothing"},
        {8, "media/in/other.wav", nullptr, "another kind: nothing"},
        {FileSystemChange::kWritten, "media/in/sub/written.wav", nullptr, "written inside: a re-scan"},
    };
    for (const Case& each : cases)
    {
        auto* change = new FileSystemChange(each.kind, nullptr, observerPath(at(each.path)),
                                            each.oldPath ? observerPath(at(each.oldPath)) : nullptr);
        observer->fileSystemChanged(change);
        change->releaseRef();
    }
    // The re-scans run in order on the urgent thread: the last one seen,
    // every one has been.
    ASSERT_TRUE(scan.waitFor("item:written.wav"));
    EXPECT_EQ(scan.events(), (std::vector<std::string>{"item:arrived.wav", "item:written.wav"}));
    EXPECT_TRUE(scan.urgentForcedNotified);
    EXPECT_EQ(names(), R"([{"FileName":"inner.wav"},{"FileName":"kept.wav"},{"FileName":"left.wav"}])");
    EXPECT_EQ(cli(at("karnbox.db"), "SELECT count(*) AS n FROM media WHERE url LIKE '%/media/out/left.wav'"),
              R"([{"n":1}])")
        << "the moved row has the new path";
    drop(observer);
    cache->setFolderScan(nullptr);
}

TEST_F(FileSysObserverTest, AFolderWatchedTwiceIsOneEntryAndOneWatch)
{
    FNMonitor* monitor = FNMonitor::getMonitor();
    ASSERT_NE(monitor, nullptr);
    const int32 entriesBefore = monitor->countPathEntries();
    const int32 watchesBefore = monitor->countPlatformWatches();
    auto* observer = make();
    FNPath in = FNPath::fromNative(at("media/in"), FPath::kFolder);
    FNPath out = FNPath::fromNative(at("media/out"), FPath::kFolder);
    EXPECT_EQ(observer->addWatch(in), 1);
    EXPECT_EQ(observer->addWatch(out), 1);
    EXPECT_EQ(observer->addWatch(out), 2) << "the index of the entry, plus one";
    EXPECT_EQ(observer->addWatch(in), 1);
    EXPECT_EQ(observer->countWatches(), 2);
    EXPECT_EQ(monitor->countPathEntries(), entriesBefore + 2);
    // "in" and its "sub", and "out".
    EXPECT_EQ(monitor->countPlatformWatches(), watchesBefore + 3);

    observer->removeWatch(in);
    observer->removeWatch(in);
    EXPECT_EQ(observer->countWatches(), 1);
    EXPECT_EQ(observerLeaf(*observer->watchAt(0)), "out");
    EXPECT_EQ(monitor->countPathEntries(), entriesBefore + 1);
    drop(observer);
    EXPECT_EQ(monitor->countPathEntries(), entriesBefore) << "the observer left the monitor";
}

TEST_F(FileSysObserverTest, TheWatchedFoldersAreKeptAndADeletedOneIsDropped)
{
    auto* first = make();
    EXPECT_EQ(first->countWatches(), 0) << "no file yet";
    first->addWatch(FNPath::fromNative(at("media/in"), FPath::kFolder));
    first->addWatch(FNPath::fromNative(at("media/out"), FPath::kFolder));
    drop(first);
    ASSERT_TRUE(std::filesystem::exists(at("settings/FileSysObserver.xml")));
    EXPECT_NE(settingsText().find("<FileSysObserver"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(at("settings")))
        EXPECT_EQ(entry.path().filename(), "FileSysObserver.xml") << "no file of the save is left beside it";

    // Deleted while the program was closed.
    std::filesystem::remove_all(at("media/out"));
    auto* second = make();
    ASSERT_EQ(second->countWatches(), 1);
    EXPECT_EQ(observerLeaf(*second->watchAt(0)), "in");
    drop(second);
    EXPECT_EQ(settingsText().find("out"), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("in"), std::string::npos) << settingsText();
}

// A stored folder that has no native form (empty, or longer than a native
// path may be) counts as missing: it is not watched and not written back.
TEST_F(FileSysObserverTest, AStoredPathWithoutANativeFormIsDropped)
{
    int id = 0;
    auto entry = [&id](const std::string& folder, const std::string& name)
    {
        return "<obj class=\"FNPath\" ID=\"" + std::to_string(++id) + "\"><string name=\"Name\" value=\"" + name +
               "\" wide=\"true\"/><string name=\"Path\" value=\"" + folder +
               "\" wide=\"true\"/><int name=\"Type\" value=\"1\"/><int name=\"PathType\" value=\"2\"/></obj>";
    };
    const std::string media = at("media") + "/";
    const std::string tooLong(FNPath::kMaxPathBytes + 10, 'x');
    std::ofstream(at("settings/FileSysObserver.xml"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><FileSysObserver><list name=\"watchedPaths\" type=\"obj\">"
        << entry("", "") << entry(media, tooLong) << entry(media, "in") << "</list></FileSysObserver>";
    auto* observer = make();
    ASSERT_EQ(observer->countWatches(), 1);
    EXPECT_EQ(observerLeaf(*observer->watchAt(0)), "in");
    drop(observer);
    EXPECT_EQ(settingsText().find(tooLong), std::string::npos);
}

TEST_F(FileSysObserverTest, AnUnreadableSettingsFileLeavesNoFolders)
{
    for (const char* content : {"", "not xml at all", "<FileSysObserver><obj name=\"watchedPaths\""})
    {
        std::ofstream(at("settings/FileSysObserver.xml")) << content;
        auto* observer = make();
        EXPECT_EQ(observer->countWatches(), 0) << content;
        drop(observer);
    }
}

// The real watcher: what child processes do in a watched, included folder
// reaches the rows; the database's own files start no scan.
TEST_F(FileSysObserverTest, OtherProgramsChangesReachTheRows)
{
    stored({"media/in/take.wav", "media/in/drop.wav"});
    auto* observer = make();
    ASSERT_EQ(observer->addWatch(FNPath::fromNative(at("media/in"), FPath::kFolder)), 1);

    ASSERT_EQ(runObserverCommand({"mv", at("media/in/take.wav"), at("media/in/sub/take2.wav")}), 0);
    EXPECT_TRUE(rowsBecome({"media/in/sub/take2.wav", "media/in/drop.wav"}, {"media/in/take.wav"}));
    ASSERT_EQ(runObserverCommand({"rm", at("media/in/drop.wav")}), 0);
    EXPECT_TRUE(rowsBecome({"media/in/sub/take2.wav"}, {"media/in/drop.wav"}));
    ASSERT_EQ(runObserverCommand({"touch", "-d", "@1500000000", at("media/in/new.wav")}), 0);
    EXPECT_TRUE(rowsBecome({"media/in/new.wav"}, {}));

    // The journal is written first; once the marker's row is there, the
    // journal's change would have been handled before it.
    ASSERT_EQ(runObserverCommand({"touch", at("media/in/karnbox.db-journal")}), 0);
    ASSERT_EQ(runObserverCommand({"touch", at("media/in/marker.wav")}), 0);
    EXPECT_TRUE(rowsBecome({"media/in/marker.wav"}, {}));
    drop(observer);
    cache->shutdown();
    EXPECT_EQ(names(), R"([{"FileName":"marker.wav"},{"FileName":"new.wav"},{"FileName":"take2.wav"}])");
    EXPECT_EQ(cli(at("karnbox.db"), "SELECT FileDModified FROM media WHERE FileName='new.wav'"),
              R"([{"FileDModified":1500000000}])");
}

// Starts up with a preference manager, with the choice stored off or not
// stored at all; 0 when the preference is on the page "Karnbox" under
// "Media", takes the stored choice, and the process's cache follows each
// change of it. The cache starts unpaused whatever the choice, so that the
// start-up's scans run before any browser opens.
int observerStopPreferenceChild(const std::string& folder, bool storedOff)
{
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    if (storedOff) FDefaultPool::instance()->getDefaults("Karnbox", 0, true)->setInt("stop scanning when closing", 0);
    FInitializer::runAll();
    const UTranslatedString page("Karnbox");
    const char16* path[] = {page.getText(), nullptr};
    CmLinkedList found;
    manager->collectPreferences(path, found);
    GPreferenceValue* preference = nullptr;
    const UTranslatedString title("Stop scanning folders when closing Karnbox");
    for (int32 i = 0; i < found.count(); ++i)
        if (auto* each = dynamic_cast<GPreferenceValue*>(found.at(i)))
        {
            Veltraxon::String name(each->getName());
            name.toWideString();
            if (!name.isEmpty() && std::u16string(name.text16()) == title.getText()) preference = each;
        }
    if (!preference) return 1;
    if (preference->getKind() != GPreferenceValue::kOnOff || std::strcmp(preference->getSortKey().text8(), "Media") != 0)
        return 2;
    UValue* value = preference->getValue();
    if (!value || value->getValue() != (storedOff ? 0 : 1)) return 3;
    FileSystemCache* cache = FileSystemCache::getInstance();
    if (!cache) return 4;
    if (cache->isPaused()) return 5;
    // No browser open: scanning goes on only while the choice is off.
    if (cache->mayRun() != storedOff) return 6;
    value->setValue(storedOff ? 1 : 0);
    if (cache->mayRun() == storedOff || cache->isPaused() != storedOff) return 7;
    value->setValue(storedOff ? 0 : 1);
    if (cache->mayRun() != storedOff || cache->isPaused() == storedOff) return 8;
    return 0;
}

TEST(FileSysObserverPreferenceDeathTest, TheStopPreferenceIsOnThePageKarnboxAndTheCacheFollowsIt)
{
    // A process of its own for each: the start-up runs there with a
    // preference manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool storedOff : {true, false})
    {
        QuivraTesting::TempFolder folder{"stoppreference"};
        ASSERT_FALSE(folder.path.empty());
        EXPECT_EXIT(std::exit(observerStopPreferenceChild(folder.path, storedOff)), ::testing::ExitedWithCode(0), "")
            << (storedOff ? "stored off" : "not stored");
    }
}

} // namespace
