#include "platform/files/volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

namespace Platform
{

namespace
{

// The table writes space, tab, newline and backslash as \ooo.
std::string decodeOctal(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7')
        {
            result +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        }
        else
        {
            result += text[i];
        }
    }
    return result;
}

// udev writes bytes outside a safe set as \xNN in link names.
std::string decodeHex(const std::string& text)
{
    auto hexValue = [](char c) -> int
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0)
        {
            result += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
        }
        else
        {
            result += text[i];
        }
    }
    return result;
}

bool parseNumber(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 9) return false;
    uint32_t result = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    value = result;
    return true;
}

bool parseLine(const std::string& line, MountEntry& entry)
{
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options;
    if (!(fields >> id >> parent >> device >> root >> mountPoint >> options)) return false;
    // Optional fields up to the lone "-".
    std::string field;
    bool separated = false;
    while (fields >> field)
    {
        if (field == "-")
        {
            separated = true;
            break;
        }
    }
    std::string type, source;
    if (!separated || !(fields >> type >> source)) return false;

    const size_t colon = device.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view view(device);
    if (!parseNumber(view.substr(0, colon), entry.major) || !parseNumber(view.substr(colon + 1), entry.minor))
        return false;
    if (mountPoint.empty() || mountPoint[0] != '/') return false;
    entry.mountPoint = decodeOctal(mountPoint);
    entry.root = decodeOctal(root);
    entry.fileSystemType = type;
    entry.source = decodeOctal(source);
    return true;
}

bool readFirstChar(const std::string& path, char& c)
{
    std::ifstream in(path);
    return static_cast<bool>(in.get(c));
}

bool isPresent(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The test sources may change while scan threads read the mount table, so
// they are read as copies under a lock.
std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

std::string& mountInfoSource()
{
    static std::string path;
    return path;
}

std::string& sysRootSource()
{
    static std::string path;
    return path;
}

std::string mountInfoOverride()
{
    std::lock_guard<std::mutex> guard(overrideLock());
    return mountInfoSource();
}

std::string sysRootOverride()
{
    std::lock_guard<std::mutex> guard(overrideLock());
    return sysRootSource();
}

std::string blockFolder(uint32_t major, uint32_t minor, const std::string& sysRoot)
{
    const std::string override = sysRootOverride();
    const std::string base = !sysRoot.empty() ? sysRoot : (!override.empty() ? override : std::string("/sys"));
    return base + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
}

std::string lastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<MountEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        MountEntry entry;
        if (parseLine(line, entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

bool readMountTable(std::vector<MountEntry>& entries)
{
    const std::string source = mountInfoOverride();
    std::ifstream in(source.empty() ? "/proc/self/mountinfo" : source.c_str());
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    entries = parseMountInfo(text.str());
    return true;
}

bool isPseudoFileSystem(const std::string& type)
{
    static constexpr std::array<std::string_view, 28> kPseudo = {
        "autofs",          "binfmt_misc", "bpf",         "cgroup",    "cgroup2",
        "configfs",        "debugfs",     "devpts",      "devtmpfs",  "efivarfs",
        "fuse.gvfsd-fuse", "fuse.lxcfs",  "fuse.portal", "fusectl",   "hugetlbfs",
        "mqueue",          "nfsd",        "nsfs",        "proc",      "pstore",
        "ramfs",           "rpc_pipefs",  "securityfs",  "selinuxfs", "squashfs",
        "sysfs",           "tmpfs",       "tracefs"};
    for (std::string_view pseudo : kPseudo)
    {
        if (type == pseudo) return true;
    }
    return false;
}

bool isNetworkFileSystem(const std::string& type)
{
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs" ||
           type == "fuse.sshfs";
}

bool isCompactDiscFileSystem(const std::string& type)
{
    return type == "iso9660" || type == "udf";
}

std::vector<MountEntry> volumeEntries(const std::vector<MountEntry>& table)
{
    std::vector<MountEntry> volumes;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (isPseudoFileSystem(table[i].fileSystemType)) continue;
        bool hidden = false;
        for (size_t later = i + 1; later < table.size() && !hidden; ++later)
            hidden = table[later].mountPoint == table[i].mountPoint;
        if (!hidden) volumes.push_back(table[i]);
    }
    return volumes;
}

bool findMount(const std::vector<MountEntry>& table, const std::string& resolvedPath, MountEntry& entry)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& candidate : table)
    {
        const std::string& point = candidate.mountPoint;
        const bool holds =
            point == "/" || resolvedPath == point ||
            (resolvedPath.size() > point.size() && resolvedPath.compare(0, point.size(), point) == 0 &&
             resolvedPath[point.size()] == '/');
        if (!holds || resolvedPath.empty() || resolvedPath[0] != '/') continue;
        // Longer mount points lie deeper; for equal ones the later mount is in force.
        if (!best || point.size() >= best->mountPoint.size()) best = &candidate;
    }
    if (!best) return false;
    entry = *best;
    return true;
}

bool resolvePath(const std::string& path, std::string& resolved)
{
    if (path.empty()) return false;
    char* result = ::realpath(path.c_str(), nullptr);
    if (!result) return false;
    resolved = result;
    std::free(result);
    return true;
}

bool isRemovableDevice(uint32_t major, uint32_t minor, const std::string& sysRoot)
{
    const std::string folder = blockFolder(major, minor, sysRoot);
    // A partition has no flag of its own: its whole disk has.
    const std::string flag =
        isPresent(folder + "/partition") ? folder + "/../removable" : folder + "/removable";
    char c = 0;
    return readFirstChar(flag, c) && c == '1';
}

VolumeClass classifyVolume(const MountEntry& entry, const std::string& sysRoot)
{
    if (isNetworkFileSystem(entry.fileSystemType)) return kVolumeNetwork;
    if (isCompactDiscFileSystem(entry.fileSystemType)) return kVolumeCompactDisc;
    if (isRemovableDevice(entry.major, entry.minor, sysRoot)) return kVolumeRemovable;
    return kVolumeLocal;
}

bool wholeDiskName(uint32_t major, uint32_t minor, std::string& name, const std::string& sysRoot)
{
    const std::string folder = blockFolder(major, minor, sysRoot);
    std::string device;
    if (!resolvePath(folder, device)) return false;
    if (isPresent(folder + "/partition"))
    {
        const size_t slash = device.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return false;
        device.erase(slash);
    }
    name = lastComponent(device);
    return !name.empty();
}

bool findVolumeLabel(const std::string& device, std::string& label, const std::string& labelFolder)
{
    std::string resolvedDevice;
    if (device.empty() || device[0] != '/' || !resolvePath(device, resolvedDevice)) return false;
    DIR* folder = ::opendir(labelFolder.c_str());
    if (!folder) return false;
    bool found = false;
    while (const dirent* item = ::readdir(folder))
    {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        std::string target;
        if (resolvePath(labelFolder + "/" + name, target) && target == resolvedDevice)
        {
            label = decodeHex(name);
            found = !label.empty();
            break;
        }
    }
    ::closedir(folder);
    return found;
}

void setVolumeSources(const std::string& mountInfoPath, const std::string& sysRoot)
{
    std::lock_guard<std::mutex> guard(overrideLock());
    mountInfoSource() = mountInfoPath;
    sysRootSource() = sysRoot;
}

bool getSpace(const std::string& path, uint64_t& available, uint64_t& total)
{
    struct statvfs info;
    if (path.empty() || ::statvfs(path.c_str(), &info) != 0) return false;
    const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    available = static_cast<uint64_t>(info.f_bavail) * unit;
    total = static_cast<uint64_t>(info.f_blocks) * unit;
    return true;
}

} // namespace Platform
