/*
 * Follows mount data from raw text to answers about volumes: lines are parsed into entries,
 * entries are filtered down to volumes, a path is matched to the mount that holds it, and an entry
 * is classified by its file system and device. Fixed text and a small sysfs tree in a temporary
 * folder keep most results independent of the machine; only the space check and the last test ask
 * the real system. Several tests pick entries of the parsed fixture by index, so adding or moving
 * a line in it shifts what they look at.
 */
#include "platform/files/volumes.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Platform::MountEntry;

// A mount table as a desktop machine writes it: pseudo file systems, a disk,
// a USB stick on a partition, network shares, a mount point with a space and
// one mounted over.
const char* const kFixture =
    "21 27 0:20 / /proc rw,relatime shared:12 - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "50 27 8:17 / /media/user/My\\040Stick rw,nosuid shared:30 master:2 - vfat /dev/sdb1 rw\n"
    "51 27 0:50 / /mnt/nas rw,relatime - nfs4 server:/export rw,vers=4.2\n"
    "52 27 0:51 / /mnt/share rw,relatime - cifs //server/share rw\n"
    "53 27 0:52 / /home/user/remote rw - fuse.sshfs user@host: rw\n"
    "this line is not a mount\n"
    "54 27 8:3 /sub /data rw - ext4 /dev/sda3 rw\n"
    "55 27 8:4 / /data rw - xfs /dev/sda4 rw\n";

class VolumesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
    }

    void write(const std::string& name, const std::string& text) const
    {
        // Makes the folders above the file first, because an output stream does not create them
        // and would write nothing.
        std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
        std::ofstream(root + "/" + name) << text;
    }

    // A sysfs fixture: sda a fixed disk with partitions, sdb a removable one
    // with partition sdb1, sdc a removable disk without partitions.
    std::string makeSys()
    {
        const std::string sys = root + "/sys";
        // The removable flag stands only at the whole disk; a partition folder has a "partition"
        // file instead, which is what sets the two apart.
        write("sys/devices/block/sda/removable", "0\n");
        write("sys/devices/block/sda/sda2/partition", "2\n");
        write("sys/devices/block/sdb/removable", "1\n");
        write("sys/devices/block/sdb/sdb1/partition", "1\n");
        write("sys/devices/block/sdc/removable", "1\n");
        std::filesystem::create_directories(sys + "/dev/block");
        // The links are named major:minor, as a device is looked up. Their targets count from
        // sys/dev/block, so two levels up is sys, and 8:2 leads to sys/devices/block/sda/sda2.
        std::filesystem::create_directory_symlink("../../devices/block/sda/sda2", sys + "/dev/block/8:2");
        std::filesystem::create_directory_symlink("../../devices/block/sdb/sdb1", sys + "/dev/block/8:17");
        std::filesystem::create_directory_symlink("../../devices/block/sdc", sys + "/dev/block/8:32");
        return sys;
    }

    QuivraTesting::TempFolder temp{"volumes"};
    std::string root;
};

TEST_F(VolumesTest, ParsesTheMountTableInOrder)
{
    const std::vector<MountEntry> table = Platform::parseMountInfo(kFixture);
    // Twelve lines, one of which is no mount, give 11 entries. The skipped line takes no index, so
    // the two mounts on /data are 9 and 10.
    ASSERT_EQ(table.size(), 11u);
    EXPECT_EQ(table[0].mountPoint, "/proc");
    EXPECT_EQ(table[2].mountPoint, "/");
    EXPECT_EQ(table[2].fileSystemType, "ext4");
    EXPECT_EQ(table[2].source, "/dev/sda2");
    EXPECT_EQ(table[2].major, 8u);
    EXPECT_EQ(table[2].minor, 2u);
    // Optional fields before the separator, an escaped space in the mount point.
    EXPECT_EQ(table[5].mountPoint, "/media/user/My Stick");
    // The number of optional fields varies: this line has two, the root line one and the sysfs
    // line none. The type therefore has to be found after the lone "-", not at a fixed position.
    EXPECT_EQ(table[5].fileSystemType, "vfat");
    EXPECT_EQ(table[5].minor, 17u);
    EXPECT_EQ(table[6].source, "server:/export");
    // The root field names the part of the file system that is mounted, here the folder /sub of
    // the partition.
    EXPECT_EQ(table[9].root, "/sub");
    EXPECT_EQ(table[10].mountPoint, "/data");
}

TEST_F(VolumesTest, MalformedLinesAreSkipped)
{
    // Of the seven lines only the first and the last are kept. The others lack the separator, lack
    // the colon in the device number, have a relative mount point, end at the separator or are
    // empty.
    const std::vector<MountEntry> table = Platform::parseMountInfo("1 2 8:1 / /a rw - ext4 /dev/x rw\n"
                                                                   "1 2 8:1 / /b rw ext4 /dev/x rw\n"
                                                                   "1 2 81 / /c rw - ext4 /dev/x rw\n"
                                                                   "1 2 8:1 / relative rw - ext4 /dev/x rw\n"
                                                                   "1 2 8:1 / /d rw -\n"
                                                                   "\n"
                                                                   "1 2 8:1 / /e\\134f rw - ext4 /dev/x\n");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].mountPoint, "/a");
    // The octal escape \134 is 92, a backslash. This line also has no options after its source,
    // which does not make it malformed.
    EXPECT_EQ(table[1].mountPoint, "/e\\f");
}

TEST_F(VolumesTest, VolumesLeaveOutPseudoFileSystemsAndHiddenMounts)
{
    // Of the 11 entries, four are pseudo file systems and one is the covered mount on /data, which
    // leaves six in the order of the table.
    const std::vector<MountEntry> volumes = Platform::volumeEntries(Platform::parseMountInfo(kFixture));
    std::vector<std::string> points;
    for (const MountEntry& entry : volumes)
        points.push_back(entry.mountPoint);
    // /data is mounted twice: only the later mount, the one in force, counts.
    const std::vector<std::string> expected = {"/",          "/media/user/My Stick", "/mnt/nas",
                                               "/mnt/share", "/home/user/remote",    "/data"};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(volumes.back().fileSystemType, "xfs");
}

TEST_F(VolumesTest, KindsOfFileSystems)
{
    for (const char* type : {"proc", "sysfs", "tmpfs", "devtmpfs", "cgroup", "cgroup2", "devpts", "mqueue"})
        EXPECT_TRUE(Platform::isPseudoFileSystem(type)) << type;
    for (const char* type : {"ext4", "xfs", "btrfs", "vfat", "overlay", "nfs", "fuseblk"})
        EXPECT_FALSE(Platform::isPseudoFileSystem(type)) << type;
    // A network type has to be named in full: "fuse.sshfs" counts, while plain "fuse" and
    // "fuseblk" below do not, although they begin alike.
    for (const char* type : {"nfs", "nfs4", "cifs", "fuse.sshfs"})
        EXPECT_TRUE(Platform::isNetworkFileSystem(type)) << type;
    for (const char* type : {"ext4", "fuse", "fuseblk", "vfat"})
        EXPECT_FALSE(Platform::isNetworkFileSystem(type)) << type;
}

TEST_F(VolumesTest, TheMountThatHoldsAPath)
{
    const std::vector<MountEntry> table = Platform::parseMountInfo(kFixture);
    struct Case
    {
        const char* path;
        const char* mountPoint;
    } cases[] = {
        {"/", "/"},
        {"/etc/passwd", "/"},
        {"/media/user/My Stick", "/media/user/My Stick"},
        {"/media/user/My Stick/a/b.wav", "/media/user/My Stick"},
        // A common prefix is no folder above.
        {"/media/user/My Sticks", "/"},
        {"/mnt/nas/x", "/mnt/nas"},
        // The later of two mounts on one point.
        {"/data/x", "/data"},
    };
    for (const Case& c : cases)
    {
        // A new entry for each case, so a result cannot be left over from the case before.
        MountEntry entry;
        // The root mount lies above every absolute path, so the deepest match has to win:
        // "/media/user/My Stick/a/b.wav" fits both "/" and the stick and must give the stick.
        ASSERT_TRUE(Platform::findMount(table, c.path, entry)) << c.path;
        EXPECT_EQ(entry.mountPoint, c.mountPoint) << c.path;
    }
    MountEntry entry;
    // Both mounts on /data have the same mount point, so only the type shows which was found: xfs
    // for the later one, ext4 for the earlier.
    ASSERT_TRUE(Platform::findMount(table, "/data/x", entry));
    EXPECT_EQ(entry.fileSystemType, "xfs");
    EXPECT_FALSE(Platform::findMount(table, "relative/path", entry));
    // Without any entries there is not even a root mount to fall back on.
    EXPECT_FALSE(Platform::findMount({}, "/x", entry));
}

TEST_F(VolumesTest, RemovableAndNetworkVolumes)
{
    const std::string sys = makeSys();
    // 8:2 is the partition sda2, whose disk sda has the flag 0.
    EXPECT_FALSE(Platform::isRemovableDevice(8, 2, sys));
    // A partition asks its whole disk.
    EXPECT_TRUE(Platform::isRemovableDevice(8, 17, sys));
    // 8:32 leads straight to the whole disk sdc, so the flag is found without going up a level.
    EXPECT_TRUE(Platform::isRemovableDevice(8, 32, sys));
    // No block device at all.
    EXPECT_FALSE(Platform::isRemovableDevice(0, 50, sys));

    const std::vector<MountEntry> table = Platform::parseMountInfo(kFixture);
    EXPECT_EQ(Platform::classifyVolume(table[2], sys), Platform::kVolumeLocal);
    EXPECT_EQ(Platform::classifyVolume(table[5], sys), Platform::kVolumeRemovable);
    // The three shares are known by their types, nfs4, cifs and fuse.sshfs; their device numbers
    // have no link in the sysfs tree.
    EXPECT_EQ(Platform::classifyVolume(table[6], sys), Platform::kVolumeNetwork);
    EXPECT_EQ(Platform::classifyVolume(table[7], sys), Platform::kVolumeNetwork);
    EXPECT_EQ(Platform::classifyVolume(table[8], sys), Platform::kVolumeNetwork);

    // A network share on an ejectable device is still a network volume.
    MountEntry ejectableShare = table[6];
    // 8:17 is the removable stick, so the file system type has to be asked before the device, or
    // the share would come out as removable.
    ejectableShare.major = 8;
    ejectableShare.minor = 17;
    EXPECT_EQ(Platform::classifyVolume(ejectableShare, sys), Platform::kVolumeNetwork);

    // A disc is told by its file system, on a removable drive or as a mounted
    // image on a fixed one; other file systems on that drive stay removable.
    struct DiscCase
    {
        const char* type;
        uint32_t minor;
        Platform::VolumeClass expected;
    };
    // Minor 32 is the removable sdc and minor 2 a partition of the fixed sda. The last case shows
    // that types are compared with regard to case: "ISO9660" is no disc type, so the fixed disk
    // decides and the volume is local.
    for (const DiscCase& c : {DiscCase{"iso9660", 32, Platform::kVolumeCompactDisc},
                              DiscCase{"udf", 32, Platform::kVolumeCompactDisc},
                              DiscCase{"iso9660", 2, Platform::kVolumeCompactDisc},
                              DiscCase{"vfat", 32, Platform::kVolumeRemovable},
                              DiscCase{"ISO9660", 2, Platform::kVolumeLocal}})
    {
        // The copy keeps major number 8 from the stick's entry; only the type and the minor number
        // change.
        MountEntry disc = table[5];
        disc.fileSystemType = c.type;
        disc.minor = c.minor;
        EXPECT_EQ(Platform::classifyVolume(disc, sys), c.expected) << c.type << " on 8:" << c.minor;
    }
}

TEST_F(VolumesTest, WholeDiskNames)
{
    const std::string sys = makeSys();
    std::string name;
    // A partition gives the name of the disk above it, so 8:17 goes by way of sdb1 to "sdb", while
    // 8:32 is a disk already and gives its own name.
    ASSERT_TRUE(Platform::wholeDiskName(8, 17, name, sys));
    EXPECT_EQ(name, "sdb");
    ASSERT_TRUE(Platform::wholeDiskName(8, 2, name, sys));
    EXPECT_EQ(name, "sda");
    ASSERT_TRUE(Platform::wholeDiskName(8, 32, name, sys));
    EXPECT_EQ(name, "sdc");
    EXPECT_FALSE(Platform::wholeDiskName(0, 50, name, sys));
}

TEST_F(VolumesTest, LabelsFromTheLabelFolder)
{
    // Plain empty files take the place of device nodes, since the lookup only has to find which
    // label link leads to the given path.
    write("dev/sdb1", "");
    write("dev/sda2", "");
    std::filesystem::create_directories(root + "/labels");
    // The link's name is the label, with a space written as \x20, and its target counts from the
    // labels folder.
    std::filesystem::create_symlink("../dev/sdb1", root + "/labels/My\\x20Stick");
    std::string label;
    ASSERT_TRUE(Platform::findVolumeLabel(root + "/dev/sdb1", label, root + "/labels"));
    EXPECT_EQ(label, "My Stick");
    // This device exists but no link leads to it, so it has no label.
    EXPECT_FALSE(Platform::findVolumeLabel(root + "/dev/sda2", label, root + "/labels"));
    // Shares and pseudo sources have no device to look up.
    EXPECT_FALSE(Platform::findVolumeLabel("server:/export", label, root + "/labels"));
    EXPECT_FALSE(Platform::findVolumeLabel(root + "/dev/sdb1", label, root + "/missing"));
}

TEST_F(VolumesTest, SpaceOfAFileSystem)
{
    uint64_t available = 0;
    uint64_t total = 0;
    ASSERT_TRUE(Platform::getSpace(root, available, total));
    EXPECT_GT(total, 0u);
    // Equal values are allowed, since a file system may be entirely free.
    EXPECT_LE(available, total);
    // The path itself has to exist; the call does not go up to the nearest folder that does.
    EXPECT_FALSE(Platform::getSpace(root + "/missing/folder", available, total));
    EXPECT_FALSE(Platform::getSpace("", available, total));
}

TEST_F(VolumesTest, TheMachinesOwnMountTable)
{
    std::vector<MountEntry> table;
    ASSERT_TRUE(Platform::readMountTable(table));
    ASSERT_FALSE(table.empty());
    // Whatever the machine mounts, the root folder lies on one of them.
    MountEntry entry;
    std::string resolved;
    // The kernel lists mount points without symbolic links, so a temporary folder reached through
    // a link has to be resolved before it can be matched.
    ASSERT_TRUE(Platform::resolvePath(root, resolved));
    ASSERT_TRUE(Platform::findMount(table, resolved, entry));
    // The mount point found must be the beginning of the resolved path; for "/" that is just the
    // first character.
    EXPECT_EQ(resolved.compare(0, entry.mountPoint.size(), entry.mountPoint), 0);
    for (const MountEntry& volume : Platform::volumeEntries(table))
        EXPECT_FALSE(Platform::isPseudoFileSystem(volume.fileSystemType)) << volume.mountPoint;
    EXPECT_FALSE(Platform::resolvePath(root + "/missing", resolved));
}

} // namespace
