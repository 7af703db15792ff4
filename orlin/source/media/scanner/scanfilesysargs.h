#pragma once
// WzMedia::ScanFileSysArgs: one request to the media database or the folder
// scan: which folders (or everywhere), whether below them too, which filter,
// and the receiver that takes what is found. The request holds its receiver,
// its filter and its locations.

#include "media/lists/mediareceiver.h"

#include "audio/media/mediafilter.h"
#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"

namespace WzMedia
{

class ScanFileSysArgs : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ScanFileSysArgs, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    ScanFileSysArgs() : locations(0, 4) { locations.ownership = 1; }
    ~ScanFileSysArgs() override
    {
        setReceiver(nullptr);
        setFilter(nullptr);
    }
    ScanFileSysArgs(const ScanFileSysArgs&) = delete;
    ScanFileSysArgs& operator=(const ScanFileSysArgs&) = delete;

    // Holds the receiver (a reference of its own).
    void setReceiver(IMediaReceiver* value)
    {
        if (value) value->addRef();
        if (receiver) receiver->release();
        receiver = value;
    }
    // Takes over the caller's reference.
    void setFilter(Filter* value)
    {
        if (filter) filter->releaseRef();
        filter = value;
    }
    // Takes over the caller's reference of a path.
    void addLocation(CmObject* path)
    {
        if (path) locations.add(path);
    }

    IMediaReceiver* receiver = nullptr;
    Filter* filter = nullptr;
    CmArray locations; // FPath objects, owned
    bool everywhere = false;
    bool recursive = true;
    // The folder scan's: walk folders whose state says they are complete;
    // the item scan's: write a file's row again though it looks unchanged.
    bool forced = false;
    // The folder scan's: report its changes to the database's observers.
    bool notify = false;
    // The folder scan's: the folder scanned is the one asked for, not one
    // reached by descent.
    bool rootFlag = true;
    // Shorter pauses between entries and folders; the scanner queues it on
    // its urgent thread, which never pauses.
    bool urgent = false;

    // The scanner's: every field, the receiver and the filter shared (a
    // reference each), the locations copied.
    ScanFileSysArgs* copy() const
    {
        auto* result = new ScanFileSysArgs;
        result->setReceiver(receiver);
        if (filter) filter->retain();
        result->setFilter(filter);
        for (int32 i = 0; i < locations.count(); ++i)
            if (CmObject* path = locations.at(i)) result->addLocation(path->clone());
        result->everywhere = everywhere;
        result->recursive = recursive;
        result->forced = forced;
        result->notify = notify;
        result->rootFlag = rootFlag;
        result->childFoldersOnly = childFoldersOnly;
        result->urgent = urgent;
        result->cancelLookups = cancelLookups;
        result->itemsOnly = itemsOnly;
        result->retriesLeft = retriesLeft;
        return result;
    }

    // The scanner's fields.
    // Scan each accepted sub-folder instead of the folder itself.
    bool childFoldersOnly = false;
    // A look-up stops the client's running look-up first.
    bool cancelLookups = true;
    // Folders are handled like files: their own item only.
    bool itemsOnly = false;
    // Steps left in the back-off of re-scans of an unreadable folder.
    int32 retriesLeft = 5;
};

} // namespace WzMedia
