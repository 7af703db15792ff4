#pragma once
// WzMedia::FileSystemCache: brings the media database in line with the
// disks. The folder scan compares one folder's entries with the rows stored
// for its children and queues inserts, updates and removals with the
// writer; the direct walk lists folders the database does not index
// (removable disks) straight to the receiver. Both report what the request's
// filter accepts to its receiver as DatabaseMedium batches and stop as soon
// as the receiver is finished.
//
// The scanner threads that run these and their back-off are not here yet:
// `createMedium`, `needsUpdate`, `canOpen` and `scheduleRescan` are their
// least forms (a plain medium with the file attributes, a changed
// modification second, a readable file, nothing).

#include "media/scanner/scanfilesysargs.h"

#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"

#include <string>
#include <vector>

namespace WzMedia
{

class MediaBase;
class ScanStates;

class FileSystemCache : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::FileSystemCache, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Neither is held; both outlive the cache.
    FileSystemCache(MediaBase& base, ScanStates& states);
    FileSystemCache(const FileSystemCache&) = delete;
    FileSystemCache& operator=(const FileSystemCache&) = delete;

    // The folder scan of every location, in order.
    void scanPaths(ScanFileSysArgs& request);
    void scanFolder(const std::string& folder, ScanFileSysArgs& request);
    // The direct walk of every location, without the database.
    void walkPaths(ScanFileSysArgs& request);
    void walkFolder(const std::string& folder, ScanFileSysArgs& request);
    // Queues the writes (changed media always notify); the receiver's being
    // finished ends the writing. Both lists are released and emptied.
    void commitMedia(IMediaReceiver* receiver, std::vector<IMedium*>& added, std::vector<IMedium*>& changed,
                     bool notify);

    // A medium with the file attributes of the path (the caller's
    // reference), or null when it cannot be read.
    virtual IMedium* createMedium(const std::string& path, bool folder);
    // Whether the entry changed since its row was stored.
    virtual bool needsUpdate(const std::string& path, int64 storedModified);
    virtual bool canOpen(const std::string& path);
    virtual void scheduleRescan(const std::string& /*path*/) {}

    // The pauses per entry and per folder (urgent requests take shorter
    // ones); tests set them to 0.
    void setPacing(int32 entryMilliseconds, int32 folderMilliseconds);

private:
    struct Entry
    {
        std::string path;
        std::string name;
        bool folder;
    };
    // False when the folder cannot be listed.
    static bool listEntries(const std::string& folder, std::vector<Entry>& entries);
    void pause(int32 milliseconds, const ScanFileSysArgs& request, bool perEntry);
    // Adds a detached database medium of the medium to the batch when the
    // filter accepts it.
    static void offer(CmArray*& batch, IMedium* medium, const Entry& entry, ScanFileSysArgs& request);
    static void deliver(CmArray*& batch, IMediaReceiver* receiver);

    MediaBase& base;
    ScanStates& states;
    int32 entryPause = 2;
    int32 folderPause = 60;
};

} // namespace WzMedia
