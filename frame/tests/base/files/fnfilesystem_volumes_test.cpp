/*
 * Checks how the native file system lists volumes, tells their kind, names and free space, and
 * reports volume events. Kinds are bits that can be joined in a mask; 126 is 2 + 4 + 8 + 16 + 32 +
 * 64. Tests on the base fixture run against the real machine, so they mostly compare answers with
 * each other or with the system's own. The derived fixture writes a mount table and a device tree
 * into the temporary folder and points Platform at them, which allows exact expectations. Events
 * are queued as messages and reach a VolumeListener once the messenger delivers them.
 */
#include "base/files/fnfilesystem.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "fakepackageresolver.h"
#include "fnfilesystemtesting.h"
#include "platform/files/volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/statvfs.h>
#include <vector>

using NativeTesting::posix;
using NativeTesting::utf16;
using NativeTesting::utf8;

namespace
{

class FNFileSystemVolumesTest : public NativeTesting::NativeFileSystemTest
{
protected:
    // Lists the roots for a kind mask as POSIX texts, in the order getVolumes() gives them, and
    // checks on the way that each root is a folder.
    std::vector<std::string> volumes(int32 mask)
    {
        CmLinkedList list;
        // Marks the list as the owner of the roots put into it; nothing here releases them one by
        // one.
        list.ownership = 1;
        system->getVolumes(&list, mask);
        std::vector<std::string> result;
        CmIterator* it = list.newIterator();
        while (!it->done())
        {
            auto* root = static_cast<FNPath*>(it->next());
            EXPECT_TRUE(root->isFolder());
            result.push_back(posix(root));
        }
        // The iterator belongs to the caller and has to go while the list is still there.
        delete it;
        return result;
    }
};

// Records the volume messages it is sent, keeping each message.
class VolumeListener : public CmObject
{
public:
    ~VolumeListener() override
    {
        // Messages still waiting for this listener are withdrawn first, so the messenger cannot
        // deliver to a destroyed object.
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
        for (FMessage* message : received)
            message->release();
    }
    bool notify(FMessage& message) override
    {
        // Keeps the message alive beyond its delivery, so the test can look into it later; the
        // destructor gives the reference back.
        message.retain();
        received.push_back(&message);
        return true;
    }
    std::vector<FMessage*> received;
};

TEST_F(FNFileSystemVolumesTest, VolumesOfTheMachineByKind)
{
    const std::vector<std::string> all = volumes(126);
    ASSERT_FALSE(all.empty());
    std::vector<std::string> byKind;
    for (int32 kind : {2, 4, 8, 16, 32, 64})
    {
        for (const std::string& root : volumes(kind))
        {
            // Each root is its own volume, of the kind asked for.
            FNPath* path = this->path("");
            path->setPOSIXPath(root.c_str());
            EXPECT_EQ(system->getVolumeKind(path), kind) << root;
            FNPath* volume = system->getVolumeRoot(path);
            ASSERT_NE(volume, nullptr) << root;
            EXPECT_EQ(posix(volume), root);
            // getVolumeRoot() hands out a reference that the caller has to release.
            volume->release();
            byKind.push_back(root);
        }
    }
    // The kinds split the whole list, in mount-table order within each kind.
    std::vector<std::string> sortedAll = all;
    // Asking kind by kind loses the order of the full list, so both are sorted. A root reported
    // under two kinds, or under none, still makes the lists differ.
    std::sort(sortedAll.begin(), sortedAll.end());
    std::sort(byKind.begin(), byKind.end());
    EXPECT_EQ(byKind, sortedAll);
    EXPECT_TRUE(volumes(0).empty());
    // A null list has to be accepted; the check is that the call returns.
    system->getVolumes(nullptr, 126);
}

// A machine with an internal disk, a USB stick, a network share, a share on
// an ejectable device, a disc in the ejectable drive and a memory file
// system, read from fixtures.
class FNFileSystemFixtureVolumesTest : public FNFileSystemVolumesTest
{
protected:
    void SetUp() override
    {
        FNFileSystemVolumesTest::SetUp();
        for (const char* name : {"vol/disk", "vol/stick", "vol/nas", "vol/server", "vol/disc", "vol/memory"})
            makeFolders(name);
        // The third field ties a mount to its device: "8:17" of the stick leads through the link
        // sys/dev/block/8:17 to block/sdb/sdb1, and the removable flag lies one level up, in sdb.
        // The "cifs" share and the disc both carry 8:32 and so share the device sdc. No link is
        // made for 0:23 and 0:50, so the memory file system and the "nfs4" share have no block
        // device.
        const std::string table = "27 1 8:2 / " + at("vol/disk") + " rw - ext4 /dev/quivra-test-sda2 rw\n" +
                                  "28 1 0:23 / " + at("vol/memory") + " rw - tmpfs tmpfs rw\n" +
                                  "50 27 8:17 / " + at("vol/stick") +
                                  " rw - vfat /dev/quivra-test-sdb1 rw\n" + "51 27 0:50 / " + at("vol/nas") +
                                  " rw - nfs4 server:/export rw\n" + "52 27 8:32 / " + at("vol/server") +
                                  " rw - cifs //server/share rw\n" + "53 27 8:32 / " + at("vol/disc") +
                                  " ro - iso9660 /dev/quivra-test-sr0 ro\n";
        write("mountinfo", table);
        // sdc gets no partition folder: its link leads to the whole device, where the other two
        // lead to a partition.
        for (const char* name :
             {"sys/devices/block/sda/sda2", "sys/devices/block/sdb/sdb1", "sys/devices/block/sdc"})
            makeFolders(name);
        write("sys/devices/block/sda/removable", "0\n");
        write("sys/devices/block/sda/sda2/partition", "2\n");
        write("sys/devices/block/sdb/removable", "1\n");
        write("sys/devices/block/sdb/sdb1/partition", "1\n");
        write("sys/devices/block/sdc/removable", "1\n");
        makeFolders("sys/dev/block");
        // The targets are relative to the link's own folder: from sys/dev/block, "../.." is sys.
        std::filesystem::create_directory_symlink("../../devices/block/sda/sda2", at("sys/dev/block/8:2"));
        std::filesystem::create_directory_symlink("../../devices/block/sdb/sdb1", at("sys/dev/block/8:17"));
        std::filesystem::create_directory_symlink("../../devices/block/sdc", at("sys/dev/block/8:32"));
        // Switched over last, when the table and the device tree are complete.
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
    }
    void TearDown() override
    {
        // The sources are set in Platform, not in the fixture, so they are reset here; later tests
        // must not read from this temporary folder.
        Platform::setVolumeSources("", "");
        FNFileSystemVolumesTest::TearDown();
    }
};

TEST_F(FNFileSystemFixtureVolumesTest, VolumesByKindInMountTableOrder)
{
    // The memory file system stands second in the table but is expected in none of these lists.
    EXPECT_EQ(volumes(2), std::vector<std::string>{at("vol/disk")});
    EXPECT_EQ(volumes(4), std::vector<std::string>{at("vol/stick")});
    const std::vector<std::string> network = {at("vol/nas"), at("vol/server")};
    EXPECT_EQ(volumes(32), network);
    // Asked with both bits, the disc appears once; the check for 16 alone further down shows that
    // it counts as 8.
    EXPECT_EQ(volumes(8 | 16), std::vector<std::string>{at("vol/disc")});
    // The order of the written table with the memory file system left out, not the order of the
    // kinds: the disc, of kind 8, comes after the shares of kind 32.
    const std::vector<std::string> all = {at("vol/disk"), at("vol/stick"), at("vol/nas"), at("vol/server"),
                                          at("vol/disc")};
    EXPECT_EQ(volumes(126), all);
    EXPECT_TRUE(volumes(16).empty());

    makeFolders("content");
    // Packages are mounted from here to the end of the test, so the lists above had to be taken
    // without them.
    FakePackageResolver packages(at("content"));
    std::vector<std::string> withPackages = all;
    withPackages.insert(withPackages.begin(), FakePackageResolver::kRoot);
    EXPECT_EQ(volumes(126), withPackages);
    // 2 | 64 is 66: the package root keeps its place in front of the disk although its bit is the
    // higher one.
    EXPECT_EQ(volumes(2 | 64), (std::vector<std::string>{FakePackageResolver::kRoot, at("vol/disk")}));
}

TEST_F(FNFileSystemFixtureVolumesTest, KindRootNameAndDiskOfPaths)
{
    write("vol/stick/a.wav", "audio");
    write("vol/server/b.wav", "audio");
    EXPECT_EQ(system->getVolumeKind(path("vol/disk")), 2);
    EXPECT_EQ(system->getVolumeKind(path("vol/stick/a.wav")), 4);
    // A server volume on an ejectable device is a network drive.
    EXPECT_EQ(system->getVolumeKind(path("vol/server/b.wav")), 32);
    EXPECT_EQ(system->getVolumeKind(path("vol/nas")), 32);
    // A disc in a removable drive is a compact disc, not a removable drive.
    EXPECT_EQ(system->getVolumeKind(path("vol/disc")), 8);

    // Two components are missing here, "later" and the file. One missing name is allowed, since
    // its folder still tells the volume; a missing folder is not.
    FNPath* root = system->getVolumeRoot(path("vol/stick/later/not-yet.wav"));
    EXPECT_EQ(root, nullptr);
    root = system->getVolumeRoot(path("vol/stick/not-yet.wav"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(posix(root), at("vol/stick"));
    root->release();

    Veltraxon::String name;
    ASSERT_TRUE(system->getVolumeName(path("vol/stick/a.wav"), name));
    EXPECT_EQ(utf8(name), "stick");
    // The answer is the whole disk "sdb", not the partition "sdb1". It comes from the device tree:
    // the table's own source for the stick is "/dev/quivra-test-sdb1".
    ASSERT_TRUE(system->getDiskName(path("vol/stick/a.wav"), name));
    EXPECT_EQ(utf8(name), "sdb");
    // The share has a block device, 8:32, so it answers that device's name instead of
    // "//server/share".
    ASSERT_TRUE(system->getDiskName(path("vol/server"), name));
    EXPECT_EQ(utf8(name), "sdc");
    // No block device: the share's own text, kept whole from its '/'.
    ASSERT_TRUE(system->getDiskName(path("vol/nas"), name));
    EXPECT_EQ(utf8(name), "server:/export");
}

TEST_F(FNFileSystemVolumesTest, MountedDataPackagesComeFirst)
{
    makeFolders("content");
    // 126 & ~64 is 62, every tested kind but packages. Taken before the resolver exists, to
    // compare with the list afterwards.
    const std::vector<std::string> disks = volumes(126 & ~64);
    FakePackageResolver packages(at("content"));
    std::vector<std::string> all = volumes(126);
    ASSERT_EQ(all.size(), disks.size() + 1);
    EXPECT_EQ(all.front(), FakePackageResolver::kRoot);
    // With the package root removed, the rest must match the earlier list in content and order.
    all.erase(all.begin());
    EXPECT_EQ(all, disks);
    EXPECT_EQ(volumes(64), std::vector<std::string>{FakePackageResolver::kRoot});
    for (const std::string& root : volumes(2))
        EXPECT_NE(root, FakePackageResolver::kRoot);

    // A path inside a package is of the package kind, with no free space to
    // tell; its name is what the package's file system answers.
    write("content/a.wav", "audio");
    // Built by hand because path() would put the text below the temporary folder; for that reason
    // it is released at the end of the test.
    auto* inside = new FNPath(u"pkg://0123/a.wav", FPath::kFile);
    EXPECT_EQ(system->getVolumeKind(inside), 64);
    EXPECT_EQ(system->getVolumeKindText(system->getVolumeKind(inside)), nullptr);
    // Both start at 7, so the zeros below prove that the call wrote them. It answers true even
    // though there is nothing to tell.
    uint64 free = 7;
    uint64 total = 7;
    EXPECT_TRUE(system->getFreeSpace(inside, free, &total));
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(total, 0u);
    Veltraxon::String name;
    Veltraxon::String diskName;
    ASSERT_TRUE(system->getVolumeName(inside, name));
    // The same file reached through the disk: the package must answer the name of the volume that
    // its content folder lies on.
    ASSERT_TRUE(system->getVolumeName(path("content/a.wav"), diskName));
    EXPECT_EQ(utf8(name), utf8(diskName));
    inside->release();
}

TEST_F(FNFileSystemVolumesTest, KindTexts)
{
    struct Case
    {
        int32 kind;
        const char* text;
    } cases[] = {{2, "Harddisk"}, {4, "Removable Drive"}, {8, "Compact Disc"}, {32, "Network Drive"}};
    for (const Case& c : cases)
    {
        const char16* text = system->getVolumeKindText(c.kind);
        ASSERT_NE(text, nullptr) << c.kind;
        EXPECT_EQ(utf8(Veltraxon::String(text)), c.text);
    }
    // 16 and 64 are valid bits for getVolumes() but have no text, and joined masks such as 3 and
    // 126 have none either, so callers have to expect null.
    for (int32 kind : {0, 1, 3, 16, 64, 126})
        EXPECT_EQ(system->getVolumeKindText(kind), nullptr) << kind;
}

TEST_F(FNFileSystemVolumesTest, RootKindAndNameOfAPath)
{
    write("a.wav", "audio");
    FNPath* file = path("a.wav");
    FNPath* root = system->getVolumeRoot(file);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isFolder());
    const std::string rootText = posix(root);
    // The root's text must be the beginning of the file's path; this holds for "/" too.
    EXPECT_EQ(at("a.wav").compare(0, rootText.size(), rootText), 0) << rootText;
    EXPECT_NE(system->getVolumeKind(file), 0);

    // A file not yet written lies on its folder's volume; the path stays.
    FNPath* later = path("later.wav");
    FNPath* laterRoot = system->getVolumeRoot(later);
    ASSERT_NE(laterRoot, nullptr);
    EXPECT_EQ(posix(laterRoot), rootText);
    EXPECT_EQ(posix(later), at("later.wav"));
    laterRoot->release();

    // The name is the label or the mount point's last component.
    Veltraxon::String name(u"untouched");
    ASSERT_TRUE(system->getVolumeName(later, name));
    EXPECT_FALSE(name.isEmpty());
    // "/" needs its own case: cutting after its last slash would leave an empty name. "/mnt/data"
    // has that slash at 4, so the cut from 5 gives "data".
    const std::string expected =
        rootText == "/" ? std::string("/") : rootText.substr(rootText.find_last_of('/') + 1);
    std::string label;
    std::vector<Platform::MountEntry> table;
    Platform::MountEntry entry;
    // Whether the volume has a label depends on the machine, so the test looks it up itself and
    // falls back to the mount point when a step fails.
    if (Platform::readMountTable(table) && Platform::findMount(table, rootText, entry) &&
        Platform::findVolumeLabel(entry.source, label))
        EXPECT_EQ(utf8(name), label);
    else
        EXPECT_EQ(utf8(name), expected);
    root->release();

    Veltraxon::String disk;
    EXPECT_TRUE(system->getDiskName(file, disk));
    EXPECT_FALSE(disk.isEmpty());
}

TEST_F(FNFileSystemVolumesTest, UnreachablePaths)
{
    // Neither "missing" nor "deeper" exists, so there is no folder to tell the volume from.
    FNPath* nowhere = path("missing/deeper/x.wav");
    EXPECT_EQ(system->getVolumeRoot(nowhere), nullptr);
    EXPECT_EQ(system->getVolumeKind(nowhere), 0);
    // A text that shows whether a failing call writes to its output.
    Veltraxon::String name(u"untouched");
    EXPECT_FALSE(system->getVolumeName(nowhere, name));
    EXPECT_EQ(utf8(name), "untouched");
    EXPECT_FALSE(system->getDiskName(nowhere, name));

    // Failure still writes both outputs: free becomes 2147483647, the largest signed 32-bit value,
    // and total 0. Callers must look at the result before using the numbers.
    uint64 free = 1;
    uint64 total = 5;
    EXPECT_FALSE(system->getFreeSpace(nowhere, free, &total));
    EXPECT_EQ(free, 2147483647u);
    EXPECT_EQ(total, 0u);
    // Set back, since the call before left the expected value in it.
    free = 1;
    EXPECT_FALSE(system->getFreeSpace(nullptr, free, nullptr));
    EXPECT_EQ(free, 2147483647u);

    FPath plain(u"x", u"/", FPath::kFile);
    // A plain FPath is not native and is answered like an unreachable path, with null and kind 0.
    EXPECT_EQ(system->getVolumeRoot(&plain), nullptr);
    EXPECT_EQ(system->getVolumeKind(&plain), 0);
}

TEST_F(FNFileSystemVolumesTest, FreeSpaceOfANewFileIsItsFolders)
{
    makeFolders("F");
    uint64 free = 0;
    uint64 total = 0;
    ASSERT_TRUE(system->getFreeSpace(path("F/not-yet.wav"), free, &total));
    struct statvfs info;
    ASSERT_EQ(statvfs(at("F").c_str(), &info), 0);
    // f_blocks counts in units of f_frsize; f_bsize stands in where a file system leaves that at
    // 0.
    const uint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    EXPECT_EQ(total, static_cast<uint64>(info.f_blocks) * unit);
    // Other programs may write between the two calls, so free is held against a bound and not an
    // exact value.
    EXPECT_LE(free, total);
    EXPECT_GT(total, 0u);
    // Without a total.
    ASSERT_TRUE(system->getFreeSpace(path("F"), free, nullptr));
}

TEST_F(FNFileSystemVolumesTest, VolumeEventsReachEveryListener)
{
    VolumeListener first;
    VolumeListener second;
    ASSERT_TRUE(system->addVolumeListener(&first));
    ASSERT_TRUE(system->addVolumeListener(&second));
    // Made as a file, while the path in the message turns out to be a folder with the same text.
    FNPath* root = path("Stick", FPath::kFile);

    EXPECT_TRUE(system->handleVolumeEvent("VolMount", root));
    // Unmounting is accepted without a root; the message then carries no "kRootPath".
    EXPECT_TRUE(system->handleVolumeEvent("VolUnmount", nullptr));
    // An unknown or null event name is refused and queues nothing, which is why each listener
    // counts two messages below.
    EXPECT_FALSE(system->handleVolumeEvent("VolRename", root));
    EXPECT_FALSE(system->handleVolumeEvent(nullptr, root));
    // The caller keeps its path.
    EXPECT_EQ(root->getRefCount(), 1);
    // Events wait in the messenger until this call, so it has to come before the listeners are
    // removed.
    FMessenger::instance()->deliverMessages();
    system->removeVolumeListener(&first);
    system->removeVolumeListener(&second);

    ASSERT_EQ(first.received.size(), 2u);
    ASSERT_EQ(second.received.size(), 2u);
    // One message object for both listeners.
    EXPECT_EQ(first.received[0], second.received[0]);
    EXPECT_TRUE(first.received[0]->isMessage("VolMount"));
    auto* rootPath = static_cast<FNPath*>(first.received[0]->getObject("kRootPath"));
    ASSERT_NE(rootPath, nullptr);
    EXPECT_TRUE(rootPath->isA("FNPath"));
    EXPECT_TRUE(rootPath->isFolder());
    EXPECT_EQ(posix(rootPath), at("Stick"));
    EXPECT_TRUE(first.received[1]->isMessage("VolUnmount"));
    EXPECT_EQ(first.received[1]->getObject("kRootPath"), nullptr);

    // Without listeners nothing is queued.
    EXPECT_TRUE(system->handleVolumeEvent("VolMount", root));
    EXPECT_FALSE(FMessenger::instance()->hasMessages(nullptr));
}

// The cut falls behind the first run of digits: "disk2s10" gives "disk2" and "nvme0n1p2" gives
// "nvme0". A name without digits, or with nothing behind them, stays whole, and so does one that
// starts with a slash.
TEST_F(FNFileSystemVolumesTest, WholeDiskNameFromADeviceName)
{
    struct Case
    {
        const char16* device;
        const char* disk;
    } cases[] = {
        {u"disk2s10", "disk2"},
        {u"disk1s2", "disk1"},
        {u"disk3", "disk3"},
        {u"sda", "sda"},
        {u"sdb1", "sdb1"},
        {u"/dev/disk1s2", "/dev/disk1s2"},
        {u"", ""},
        {u"nvme0n1p2", "nvme0"},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand, so the empty device name shows that the output is overwritten and not
        // left alone.
        Veltraxon::String name(u"x");
        FNFileSystem::wholeDiskName(Veltraxon::String(c.device), name);
        EXPECT_EQ(utf8(name), c.disk) << utf8(Veltraxon::String(c.device));
    }
    EXPECT_EQ(FNFileSystem::reservedVolumeValue(), 0);
}

} // namespace
