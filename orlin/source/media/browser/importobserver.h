#pragma once
// WzMedia::ImportObserver waits until the media database has every file a
// drop wrote or copied, then posts the prepared "ImportSearch"
// configuration to the browser ("SetConfiguration"), which shows the new
// media. It keeps itself alive by its own reference while registered with
// the database and lets go (on the GUI thread, through the messenger) when
// the last path arrived or the database closes.
//
// Stamps are milliseconds with the top bit cleared, so they wrap after 24.8
// days: a change counts when it lies less than 2^30 ms after the drop's
// stamp, compared modulo 2^31. The browser is held weakly, as a dependent
// that hears code 2 when it goes: an observer whose browser is gone leaves
// the database at the next notice instead of keeping a closed browser alive.

#include "media/database/mediabasewriter.h"

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

namespace WzMedia
{

class MediaBase;
class MediaBrowserConfiguration;
class MediaBrowserController;

class ImportObserver : public IDataBaseObserver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ImportObserver, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Copies of the paths (FPath objects; others are passed over); the
    // configuration gets a reference of its own. Count 1, the caller's.
    ImportObserver(MediaBrowserController* browser, const CmArray& paths, MediaBrowserConfiguration* configuration,
                   int32 since);
    ImportObserver(const ImportObserver&) = delete;
    ImportObserver& operator=(const ImportObserver&) = delete;
    ~ImportObserver() override;

    // Adds the observer to the database, which the caller's reference now
    // stands for (not held: the database tells databaseClosed when it goes).
    void registerWith(MediaBase& base);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void databaseChanged(const CmArray& changes) override { mediaChanged(changes); }
    void databaseClosed() override;
    // The number of paths still awaited.
    int32 mediaChanged(const CmArray& changes);

    // "Release": the registration's reference, handed to the GUI thread.
    bool notify(FMessage& message) override;
    using CmObject::notify;
    // The browser going away (code 2) clears the link and the dependency.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    int32 countPending() const;
    MediaBrowserController* getBrowser() const;
    bool isRegistered() const;

    // Whether a change stamped `stamp` is not before `since` (31-bit ticks).
    static bool isNotBefore(int32 stamp, int32 since);
    // The tick count the stamps use: monotonic milliseconds, 31 bits.
    static int32 currentStamp();

private:
    // Leaves the database and drops the registration's reference.
    void unregister();

    mutable FLock lock;
    CmArray pending{0, 10}; // FPath copies, owned
    MediaBrowserController* browser = nullptr; // weak
    MediaBrowserConfiguration* configuration = nullptr;
    int32 since;
    MediaBase* base = nullptr;
    bool registered = false;
    bool posted = false;
};

} // namespace WzMedia
