#pragma once
// WzMedia::MediaList: the result list a browser shows for a location and a
// filter. Three threads reach it: a media receiver queues the query's
// batches and pending media, the database writer reports every change of
// the media table (databaseChanged), and the GUI thread's idle handling
// takes all that in with `update`, the only place the visible items change.
// `update` spends at most one batch beyond 200 ms on queued batches and says
// whether more wait, so a large result never stalls the GUI.
//
// The lock guards only the batch queue, the pending media, the affected
// paths and the replaced-only mark; it is never held while observers or the
// list controller are called. Announcements from other threads are deferred
// to the GUI thread.

#include "media/database/mediabasewriter.h"
#include "media/lists/medialistimp.h"
#include "media/lists/mediareceiver.h"

#include "audio/media/imedialist.h"
#include "base/threads/flock.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class CmContainer;
class FPath;

namespace WzMedia
{

class Filter;
class MediaBase;

// The browser's list controller: told of each medium that entered a result
// list after its query.
class IMediaListController : public Veltraxon::FUnknown
{
public:
    virtual void mediumArrived(IMedium* medium) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaListController() = default;
};

// Whether the path lies in the folder `location` (or anywhere below it with
// `includeSubfolders`); names compare without regard to case, as native
// paths do. False without a location.
bool isInsideLocation(const FPath* location, const FPath& path, bool includeSubfolders);

class MediaList : public MediaListImp, public IMediaBatchTarget, public IDataBaseObserver, public IMediaResultList
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaList, MediaListImp)

public:
    MediaList();
    // The items, filter, location and controller; a lock, queue and pending
    // media of its own, which start empty.
    MediaList(const MediaList& other);
    MediaList& operator=(const MediaList&) = delete;
    ~MediaList() override;
    CmObject* clone() const override { return new MediaList(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Intake, from any thread; each answers true and announces change 1
    // when it took something. Refused when closed or at the result limit.
    bool enqueueBatch(MediaListImp* batch) override { return enqueueBatch(batch, false); }
    // A MediaListImp or any container of media; `keep` leaves the
    // replaced-only mark as it is.
    bool enqueueBatch(CmObject* batch, bool keep);
    bool notePendingMedium(IMedium* medium);
    // Refused only for no path or when closed.
    bool noteAffectedPath(const FPath* path);
    void close() override { closed = true; }
    bool isClosed() const { return closed; }

    // IMediaResultList, on the GUI thread.
    int32 addMedium(IMedium* medium) override { return MediaListImp::addMedium(medium); }
    // The other must be a MediaList: this one closes (what its query still
    // delivers is refused), drops what waits, empties itself, takes the
    // other's filter, location, folders and sub-folder choice and a copy of
    // its media.
    bool adoptResults(Veltraxon::FUnknown* other) override;
    // The process's maker of result lists for the layers below (the
    // initialiser "MediaList" registers it with the host classes).
    static void registerResultListMaker();

    // GUI thread: takes in what came since the last call; true when the
    // visible list changed.
    bool update(bool& morePending) override;
    using CmObject::update;
    void getSortLevels(SortLevel levels[3]) override;
    void deferChange(int32 code) override { deferChanged(code); }

    // Writer thread.
    void databaseChanged(const CmArray& changes) override;
    void databaseClosed() override {}

    // True when any observer wants the values.
    bool wantsValueStatistics(const char* attributeID) override;
    // Held with a reference.
    void addObserver(IMediaListObserver* observer);
    void removeObserver(IMediaListObserver* observer);

    // Not held.
    void setListController(IMediaListController* controller) { listController = controller; }
    // Each holds a reference to the new object.
    void setFilter(Filter* filter);
    void setLocation(FPath* location);
    // The folders of a tree location that has no single path: notices inside
    // any of them reach the list as those inside the location do. Copies are
    // kept; set before the list observes the database.
    void setFolders(const CmContainer& paths);
    void setIncludeSubfolders(bool include) { includeSubfolders = include; }
    // The database asked for media a change does not carry; the
    // process-wide one when none is set. Not held.
    void setDatabase(MediaBase* base) { database = base; }
    Filter* getFilter() const { return filter; }
    FPath* getLocation() const { return location; }
    int32 getCreationTime() const { return creationTime; }
    // Cleared when an unknown medium became pending or a batch was queued
    // without its keep flag since the last update.
    bool isPendingOnlyReplaced() const { return pendingOnlyReplaced; }
    // The writer's clock: milliseconds masked to 31 bits, as its changes
    // are stamped.
    static int32 changeClock();

private:
    struct Pending
    {
        std::vector<IMedium*> media; // one reference each
        std::unordered_map<std::string, size_t> byKey;
        void put(IMedium* medium, bool& known);
        IMedium* take(const std::string& key);
        void clear();
    };
    bool refuses() const;
    void notePathLocked(const FPath* path);
    void tell(IMedium* medium);
    // Removes the visible item at the position (its statistics gone already).
    void dropItem(int32 position);
    // Inside the location or one of the folders.
    bool isInside(const FPath& path) const;

    FLock lock;
    bool pendingOnlyReplaced = true;
    Pending pending;
    std::vector<std::string> affectedPaths;
    std::vector<CmObject*> batchQueue; // one reference each
    std::vector<IMediaListObserver*> observers;
    IMediaListController* listController = nullptr;
    Filter* filter = nullptr;
    FPath* location = nullptr;
    std::vector<FPath*> folders; // one reference each
    MediaBase* database = nullptr;
    bool includeSubfolders = true;
    int32 creationTime;
    std::atomic<bool> closed{false};
    // The visible count as the last update left it: the intake threads test
    // the result limit against it, never against the items update changes.
    std::atomic<int32> shownCount{0};
};

} // namespace WzMedia
