#pragma once
// What the media database answers with. A DatabaseMedium is a light medium
// around the attribute set read from one row; it can be exchanged for the
// medium the media registry makes of its path (getRealMedium), whose set it
// then shares, and made independent of that again (detach). It never writes
// a file: the real medium does that.
//
// MediaBaseFileInfo is one stored child of a folder (listChildren), and
// QueryCancelAutoHook lets a receiver's owner interrupt the query that runs
// for it from another thread.

#include "media/lists/mediareceiver.h"

#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"

namespace Sqlite
{
class Query;
}

namespace WzMedia
{

class IAttributes;

class DatabaseMedium : public IMedium, public CmObject
{
    CM_DECLARE_CLASS(WzMedia::DatabaseMedium, CmObject)

public:
    // Takes the real medium's set, or makes an empty one of its own; holds
    // both (either may be null).
    explicit DatabaseMedium(FPath* path = nullptr, IMedium* real = nullptr);
    // Shares the set, the real medium and the path.
    DatabaseMedium(const DatabaseMedium& other);
    DatabaseMedium& operator=(const DatabaseMedium&) = delete;
    ~DatabaseMedium() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    IAttributes* getInfo() override { return attributes; }
    // Nothing is written to a file.
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char* /*id*/, bool /*on*/) override { return false; }
    bool canWrite() override { return true; }
    bool isAvailable() override { return true; }

    // Holds the path and stores it in the set as "FilePath".
    void setPath(FPath* path);
    FPath* getPath() const { return path; }
    // The registry's medium of the path (the caller's reference), or null;
    // with `copyAttributes` this set's attributes are copied into its set.
    IMedium* resolve(bool copyAttributes);
    // The kept real medium (made by resolve when asked and none is kept);
    // its set then replaces this one. No reference for the caller.
    IMedium* getRealMedium(bool create);
    // Lets the real medium go, keeping a copy of its attributes; false
    // without one.
    bool detach();
    bool ownsAttributes() const { return ownsSet; }

private:
    void releaseSet();

    IMedium* realMedium = nullptr;
    IAttributes* attributes = nullptr;
    bool ownsSet = false;
    FPath* path = nullptr;
};

class MediaBaseFileInfo : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaBaseFileInfo, CmObject)
    CmObject* clone() const override { return new MediaBaseFileInfo(*this); }

public:
    // Takes over the caller's reference of the path.
    MediaBaseFileInfo(FPath* path, int64 modified) : path(path), modified(modified) {}
    MediaBaseFileInfo(const MediaBaseFileInfo& other);
    MediaBaseFileInfo& operator=(const MediaBaseFileInfo&) = delete;
    ~MediaBaseFileInfo() override;

    FPath* path;
    int64 modified; // "FileDModified"
};

// Registered with the receiver while its query runs.
class QueryCancelAutoHook : public IMediaReceiverCancelHook, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::QueryCancelAutoHook, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    QueryCancelAutoHook(Sqlite::Query& query, IMediaReceiver* receiver);
    ~QueryCancelAutoHook() override;
    QueryCancelAutoHook(const QueryCancelAutoHook&) = delete;
    QueryCancelAutoHook& operator=(const QueryCancelAutoHook&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void cancel() override;
    // Unregisters from the receiver; later cancels do nothing.
    void unregister();

private:
    Sqlite::Query& query;
    IMediaReceiver* receiver;
};

} // namespace WzMedia
