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
    // The folder scan's: walk folders whose state says they are complete.
    bool forced = false;
    // The folder scan's: report its changes to the database's observers.
    bool notify = false;
    // The folder scan's: the folder scanned is the one asked for, not one
    // reached by descent.
    bool rootFlag = true;
    // Shorter pauses between entries and folders.
    bool urgent = false;
};

} // namespace WzMedia
