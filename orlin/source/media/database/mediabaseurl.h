#pragma once
// Media addresses and volumes. The database stores a medium not under its
// path but under an address that names its volume by a small number:
// "file://<id in hex>/<path below the volume root>", "file://<id>" for the
// root itself, so a disk mounted elsewhere keeps its media. Media inside a
// content archive keep their archive path text as address. The depth of an
// address is its number of "/" minus 2.
//
// A path's volume is the mount point of its file system from the mount
// table: "/" is the start-up disk, every other mount point a volume of its
// own; the table is kept until the kernel tells of a mount or unmount. A
// path under "/Volumes/" (in any case) takes "/Volumes/<name>" as its
// root whatever is mounted, as stored databases expect. Mount points are
// matched by text, never by resolving links, so one path always gives one
// address and the address gives the path back.
//
// The volumes register of a database (VolumesManager) hands out ids: a root
// seen before keeps its id, a new one gets the highest id so far + 1, so ids
// start at 1 and are never reused. The register reads the whole volumes
// table when the database opens, before its writer runs: registering a root
// later asks the file nothing, so it never waits for the writer's batch (nor
// guesses an id when such a wait gives up). Registration runs under the
// write lock, so two threads never give one root two ids.

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "base/threads/frwlock.h"

#include "platform/files/volumes.h"

#include <mutex>
#include <string>
#include <vector>

namespace WzMedia
{

class MediaBase;
class VolumesManager;

class Volume : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::Volume, CmObject)
    CmObject* clone() const override { return new Volume(*this); }

public:
    Volume() = default;
    explicit Volume(const FNPath& root) : root(root) {}
    Volume(const Volume& other) = default;

    void setRoot(const FNPath& path) { root = path; }
    // The root's POSIX text ("/" for the start-up disk).
    std::string rootText() const;

    std::u16string name;
    int32 id = -1;
    int32 serial = 0; // this system reports none; volumes match by root
    FNPath root{FPath::kFolder};
};

class MediaBaseUrl : public CmString
{
    CM_DECLARE_CLASS(WzMedia::MediaBaseUrl, CmString)

public:
    MediaBaseUrl() = default;
    explicit MediaBaseUrl(const char16* text) : CmString(text) {}
    // The address of the path in the volumes of `volumes` (the process-wide
    // database's when null).
    explicit MediaBaseUrl(const FPath& path, VolumesManager* volumes = nullptr) { fromPath(path, volumes); }
    MediaBaseUrl(const MediaBaseUrl& other) = default;

    // Nothing for a path that is not native.
    void fromPath(const FPath& path, VolumesManager* volumes = nullptr);
    // A new path, or null when the address names no known volume or no
    // item below one.
    FNPath* toPath(bool folder, VolumesManager* volumes = nullptr) const;
    int32 depth() const;
    // The address as UTF-8, as it is bound.
    std::string utf8() const;
};

class VolumesManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::VolumesManager, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr const char* kVolumesPrefix = "/Volumes/";
    static constexpr int32 kVolumesPrefixLength = 9;

    // The register of a database: ids are read from and written to it.
    explicit VolumesManager(MediaBase& base);
    ~VolumesManager() override;
    VolumesManager(const VolumesManager&) = delete;
    VolumesManager& operator=(const VolumesManager&) = delete;

    // The process-wide database's register; null when it is gone.
    static VolumesManager* instance();
    // Takes every row of the volumes table; false when it cannot be read
    // (the table is then asked for each new root).
    bool load();

    // The registered volume of the root (made when asked); valid while the
    // register lives.
    Volume* getVolume(const FNPath& root, bool create);
    Volume* addVolume(const FNPath& root);
    // Known in memory or read from the table; null when there is none.
    Volume* getVolumeById(int32 id);

    // The root of a POSIX path: "/Volumes/<name>" under "/Volumes/", else
    // the mount point of its file system; empty for a relative path.
    std::string rootOf(const std::string& path);

private:
    MediaBase& base;
    FRwLock lock;
    std::vector<Volume*> volumes; // owned
    int32 highestId = -1;
    bool loaded = false;

    // The mount table, read again only when the kernel tells of a change
    // (poll on the open table): every address asks it.
    std::mutex mountLock;
    std::vector<Platform::MountEntry> mounts;
    int mountWatch = -1;
    bool mountsRead = false;
};

} // namespace WzMedia
