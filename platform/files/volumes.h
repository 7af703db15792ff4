#pragma once
// Mounted volumes from the kernel's mount table (/proc/self/mountinfo).
//
// The table is read whole on every question: nothing is cached, so a volume
// mounted a moment ago is seen at once. Parsing takes the text itself, so the
// rules can be checked on a fixture without depending on the machine's mounts.
// A volume is a mounted file system that can hold the user's files: kernel and
// memory file systems (proc, sysfs, tmpfs, cgroup ...) are left out of the
// volume list, but still count when asking which mount holds a path. Where a
// mount point is mounted over, the later entry of the table is the one in
// force. Removable devices are those the kernel marks removable in
// /sys/dev/block (a partition asks its whole disk); functions that take a
// `sysRoot` use the system's /sys when it is empty. Paths are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

struct MountEntry
{
    // The mount point, with the table's octal escapes (\040 for a space) decoded.
    std::string mountPoint;
    std::string fileSystemType;
    // The device or share that is mounted ("/dev/sdb1", "server:/export").
    std::string source;
    // The folder of the file system that appears at the mount point.
    std::string root;
    uint32_t major = 0;
    uint32_t minor = 0;
};

enum VolumeClass
{
    kVolumeLocal = 0,
    kVolumeRemovable = 1,
    kVolumeNetwork = 2,
    kVolumeCompactDisc = 3
};

// Every well-formed line of a mountinfo text, in table order; malformed lines
// are skipped.
std::vector<MountEntry> parseMountInfo(const std::string& text);
// The process's mount table; false when it cannot be read.
bool readMountTable(std::vector<MountEntry>& entries);

// Kernel, memory and other pseudo file systems that hold no user volume.
bool isPseudoFileSystem(const std::string& type);
// nfs, nfs4, cifs, smb3, smbfs and fuse.sshfs.
bool isNetworkFileSystem(const std::string& type);
// iso9660 and udf: what a compact disc (or an image of one) mounts as.
bool isCompactDiscFileSystem(const std::string& type);

// The entries that are volumes, in table order: no pseudo file systems, and
// of several entries with one mount point only the last (the one in force).
std::vector<MountEntry> volumeEntries(const std::vector<MountEntry>& table);

// The entry whose mount point holds `resolvedPath` (an absolute path without
// links, see resolvePath): the longest mount point that is the path or a
// folder above it, the later entry for equal ones. False when none does.
bool findMount(const std::vector<MountEntry>& table, const std::string& resolvedPath, MountEntry& entry);
// The absolute path of an existing entry with every link resolved.
bool resolvePath(const std::string& path, std::string& resolved);

// Whether the block device is marked removable.
bool isRemovableDevice(uint32_t major, uint32_t minor, const std::string& sysRoot = std::string());
// Network by file system type first (a removable network volume is still a
// network volume), then a disc by its file system type (a drive reports no
// disc as removable), then removable, else local.
VolumeClass classifyVolume(const MountEntry& entry, const std::string& sysRoot = std::string());

// The kernel's name of the whole disk that holds the block device ("sdb" for
// sdb1, "nvme0n1" for nvme0n1p2); false when the device is no block device.
bool wholeDiskName(uint32_t major, uint32_t minor, std::string& name,
                   const std::string& sysRoot = std::string());
// The label the system records for a device (a link in `labelFolder` that
// leads to it, with its \xNN escapes decoded); false when there is none.
bool findVolumeLabel(const std::string& device, std::string& label,
                     const std::string& labelFolder = "/dev/disk/by-label");

// For tests: the mount table is read from `mountInfoPath` and block devices
// are looked up below `sysRoot` instead of the system's; empty texts give the
// system's back. Threads asking about volumes meanwhile see the old sources
// or the new ones.
void setVolumeSources(const std::string& mountInfoPath, const std::string& sysRoot);

// Bytes available to this user and the total size of the file system that
// holds the path.
bool getSpace(const std::string& path, uint64_t& available, uint64_t& total);

} // namespace Platform
