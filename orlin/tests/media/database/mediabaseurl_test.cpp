// Addresses and volumes over a mount-table fixture: the addresses of paths
// on the start-up disk, under /Volumes/ and on other mounts, the way back,
// the ids new volumes get, and one root registered from two threads.

#include "media/database/mediabaseurl.h"

#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediatable.h"
#include "media/database/sqlitedatabase.h"

#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

using DatabaseTesting::cli;
using DatabaseTesting::execSql;

// Fixture that opens a media base on a database file in a temporary folder, with volume lookups
// pointed at a mount table from the test data. Tests put volumes into the file through plain SQL,
// call reopen() so that the register reads them, and then turn paths into addresses with address()
// or back with pathOf(). New volumes reach the file through the writer's queue, so settle() has to
// come before a test reads the file with cli().
class MediaBaseUrlTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // Set before the first open, so that the lookups see the fixture's mounts and not those of
        // the machine running the test.
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        reopen();
    }
    void TearDown() override
    {
        // The base goes first, while the volume sources and the parent fixture it was opened under
        // are still in place.
        base.reset();
        Platform::setVolumeSources("", "");
        StandardRegistry::TearDown();
    }
    // The writer has written what was queued.
    void settle() { ASSERT_TRUE(base->getWriter()->waitIdle(120000)); }
    // Waits for the queue and closes the old base before opening the same file again, so the new
    // register starts from everything written so far. On the call from SetUp() there is no base
    // yet and nothing to wait for.
    void reopen()
    {
        if (base) settle();
        base.reset();
        FNPath where = FNPath::fromNative(file, FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
    }
    WzMedia::VolumesManager& volumes() { return *base->getVolumes(); }

    std::string address(const std::string& path, int32* depth = nullptr)
    {
        WzMedia::MediaBaseUrl url(FNPath::fromNative(path, FPath::kFile), &volumes());
        if (depth) *depth = url.depth();
        return url.utf8();
    }
    // The path of an address; "<none>" when it gives none.
    std::string pathOf(const char16* text, bool folder = false)
    {
        WzMedia::MediaBaseUrl url(text);
        // toPath() gives null when the address leads nowhere. Otherwise the caller holds a
        // reference, released below once the native text has been copied out.
        FNPath* path = url.toPath(folder, &volumes());
        if (!path) return "<none>";
        std::string native;
        path->toNative(native);
        path->release();
        return native;
    }

    // Declaration order matters: file is built from folder, and base, declared last, is destroyed
    // before the folder it lives in.
    QuivraTesting::TempFolder folder{"mediaurl"};
    std::string file = folder.at("karnbox.db");
    std::unique_ptr<WzMedia::MediaBase> base;
};

TEST_F(MediaBaseUrlTest, PathsAndAddressesOnEveryKindOfVolume)
{
    // The start-up disk is known as 26; the others are new.
    ASSERT_TRUE(execSql(file, "INSERT INTO volumes VALUES (26, 0, '/', 'System')"));
    reopen();
    struct Case
    {
        const char* path;
        const char* address;
        int32 depth;
    };
    // The volume id is written in hex, so 26 is 1a, and the cases must stay in this order because
    // each new root takes the next id: Samples 1b, usb 1c, My Disk 1d, proc 1e. Depth counts the
    // parts below the volume's root, so /Users/a/b.wav has 3 and a root itself 0. /VOLUMES matches
    // whatever its case, and /mnt/usbstick stays on the start-up disk because a mount matches
    // whole path parts only.
    const Case cases[] = {
        {"/", "file://1a", 0},
        {"/Users/a/b.wav", "file://1a/Users/a/b.wav", 3},
        {"/Volumes/Samples/Drums/k.aif", "file://1b/Drums/k.aif", 2},
        {"/Volumes/Samples", "file://1b", 0},
        {"/VOLUMES/Samples/x", "file://1b/x", 1},
        {"/mnt/usb/loops/a.wav", "file://1c/loops/a.wav", 2},
        {"/mnt/usbstick/a.wav", "file://1a/mnt/usbstick/a.wav", 3},
        {"/media/My Disk/Bläser.wav", "file://1d/Bläser.wav", 1},
        {"/mnt/usb", "file://1c", 0},
        {"/proc/x", "file://1e/x", 1},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.path);
        // A value no case expects, so a depth that was never set cannot pass for 0.
        int32 depth = -99;
        EXPECT_EQ(address(each.path, &depth), each.address);
        EXPECT_EQ(depth, each.depth);
    }
    settle();
    EXPECT_EQ(cli(file, "SELECT id, root FROM volumes ORDER BY id"),
              R"([{"id":26,"root":"/"},{"id":27,"root":"/Volumes/Samples"},{"id":28,"root":"/mnt/usb"},)"
              R"({"id":29,"root":"/media/My Disk"},{"id":30,"root":"/proc"}])");

    // Back again, from a new register that reads the volumes from the file.
    reopen();
    struct Back
    {
        const char16* address;
        const char* path;
    };
    const Back back[] = {
        {u"file://1a/Users/a", "/Users/a"},
        {u"file://1b/Users/a", "/Volumes/Samples/Users/a"},
        {u"file://1c/loops/a.wav", "/mnt/usb/loops/a.wav"},
        {u"file://1d/Bläser.wav", "/media/My Disk/Bläser.wav"},
        {u"file://1a", "<none>"},
        {u"file://1a/", "<none>"},
        {u"file:///x", "<none>"},
        {u"file://zz/x", "<none>"},
        {u"file://-1a/x", "<none>"},
        {u"file://63/x", "<none>"},
        {u"FILE://1a/x", "<none>"},
        {u"", "<none>"},
        {u"relative/x", "<none>"},
    };
    for (const Back& each : back)
    {
        SCOPED_TRACE(each.path);
        EXPECT_EQ(pathOf(each.address), each.path);
    }
    EXPECT_EQ(address("/Volumes/Samples/again.wav"), "file://1b/again.wav") << "a known root keeps its id";
    settle();
    EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM volumes"), R"([{"n":5}])");
}

TEST_F(MediaBaseUrlTest, NewIdsFollowTheHighestOneEvenAcrossGaps)
{
    EXPECT_EQ(address("/mnt/usb/a"), "file://1/a") << "the first volume of an empty table";
    // The queued row for /mnt/usb must be in the file before the DELETE, or it could be written
    // after it and mix with the rows inserted here.
    settle();
    ASSERT_TRUE(execSql(file, "DELETE FROM volumes; INSERT INTO volumes VALUES (1, 0, '/', 'System'), "
                              "(3, 0, '/x', 'x'), (7, 0, '/y', 'y')"));
    reopen();
    // The highest id is 7, so the next ones are 8 and 9; the gaps at 2 and 4 to 6 are not filled.
    EXPECT_EQ(address("/Volumes/New/a"), "file://8/a");
    EXPECT_EQ(address("/Volumes/Newer/a"), "file://9/a");
    EXPECT_EQ(address("/a"), "file://1/a");
}

TEST_F(MediaBaseUrlTest, TwoThreadsRegisteringOneRootGetOneId)
{
    for (int round = 0; round < 20; ++round)
    {
        // A fresh root each round, so both threads meet a volume that is not yet registered.
        std::string root = "/Volumes/Race" + std::to_string(round);
        std::barrier start(2);
        WzMedia::Volume* seen[2] = {nullptr, nullptr};
        auto registerRoot = [&](int which) {
            // The barrier lets both threads go only once both have arrived, which makes their
            // calls overlap as closely as possible. Each thread writes its own slot of seen, so
            // the slots need no lock.
            start.arrive_and_wait();
            seen[which] = volumes().getVolume(FNPath::fromNative(root, FPath::kFolder), true);
        };
        std::thread first(registerRoot, 0), second(registerRoot, 1);
        first.join();
        second.join();
        ASSERT_NE(seen[0], nullptr);
        // Both callers must get the very same Volume object, and the count below shows that only
        // one row was queued for it.
        EXPECT_EQ(seen[0], seen[1]);
        settle();
        EXPECT_EQ(cli(file, "SELECT count(*) AS n FROM volumes WHERE root = '" + root + "'"), R"([{"n":1}])");
    }
}

// The register reads the volumes at the open: registering a root while the
// writer holds the file in a batch neither waits for it nor guesses an id.
TEST_F(MediaBaseUrlTest, RegisteringWhileTheWriterHoldsTheFileKeepsTheIds)
{
    ASSERT_TRUE(execSql(file, "INSERT INTO volumes VALUES (5, 0, '/', 'System')"));
    reopen();
    std::atomic<bool> held{false}, open{false};
    class Gate : public WzMedia::DataBaseWork
    {
    public:
        Gate(std::atomic<bool>& held, std::atomic<bool>& open) : DataBaseWork(false), held(held), open(open) {}
        CmObject* clone() const override { return nullptr; }
        // Runs in the writer and keeps it busy until the test sets open. The deadline ends the
        // wait if that never happens, so a failing test cannot hang for good.
        void execute(WzMedia::MediaBaseWriter&) override
        {
            held = true;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!open && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::atomic<bool>& held;
        std::atomic<bool>& open;
    };
    base->getWriter()->enqueue(new Gate(held, open));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Going on before the gate is entered would prove nothing, as the writer might not be holding
    // the file yet.
    while (!held && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(held);
    int64 sleeps = Sqlite::busySleeps();
    // These are EXPECTs so that a mismatch still reaches the line that opens the gate. Id 5 comes
    // from the register's memory, and the new root gets 6 while its row can only wait in the
    // queue.
    EXPECT_EQ(address("/a.wav"), "file://5/a.wav");
    EXPECT_EQ(address("/Volumes/New/a.wav"), "file://6/a.wav");
    EXPECT_EQ(Sqlite::busySleeps(), sleeps) << "nothing waited for the file";
    // Must come before settle(), which waits for the queue the gate is blocking.
    open = true;
    settle();
    EXPECT_EQ(cli(file, "SELECT id, root FROM volumes ORDER BY id"),
              R"([{"id":5,"root":"/"},{"id":6,"root":"/Volumes/New"}])");
}

TEST_F(MediaBaseUrlTest, ARowsPathIsAFolderForFoldersAndTakesTheStoredName)
{
    ASSERT_TRUE(execSql(file, "INSERT INTO volumes VALUES (1, 0, '/', 'System')"));
    reopen();
    // Media rows can go in after the reopen, unlike volumes, because the query below reads them
    // straight from the file.
    ASSERT_TRUE(execSql(file, "INSERT INTO media (depth, url, MediaType, FileName) VALUES "
                              "(2, 'file://1/Users/Loops', 'Folder', 'Loops'), "
                              "(3, 'file://1/Users/Loops/a.wav', 'Audio', ''), "
                              "(3, 'file://1/Users/Loops/b.wav', 'Audio', 'Renamed.wav'), "
                              "(3, 'file://99/x.wav', 'Audio', 'x.wav')"));
    Sqlite::Query query(*base->getDatabase(), "SELECT * FROM media ORDER BY id", true);
    Sqlite::Transaction transaction(query);
    query.begin();
    struct Case
    {
        const char* path;
        bool folder;
    };
    // One entry per row, in id order. An empty FileName keeps the name from the url, while a
    // stored one replaces its last part, so b.wav comes back as Renamed.wav.
    const Case cases[] = {
        {"/Users/Loops", true},
        {"/Users/Loops/a.wav", false},
        {"/Users/Loops/Renamed.wav", false},
        {nullptr, false},
    };
    for (const Case& each : cases)
    {
        ASSERT_TRUE(query.step());
        FNPath* path = base->getTable()->makeItemPath(query, &volumes());
        if (!each.path)
        {
            EXPECT_EQ(path, nullptr) << "an unknown volume";
            continue;
        }
        SCOPED_TRACE(each.path);
        ASSERT_NE(path, nullptr);
        // A trailing slash is cut before comparing, so a folder's path matches with or without
        // one; a lone "/" would be kept.
        std::string native;
        path->toNative(native);
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        EXPECT_EQ(native, each.path);
        EXPECT_EQ(path->isFolder(), each.folder);
        path->release();
    }
}

} // namespace
