#include "media/browser/observedmedialist.h"

#include "media/database/mediabase.h"

#include "base/controller/fguihost.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/threads/flock.h"

#include <cstring>

// What the database holds instead of the list: it forwards each report to
// the list as long as the list lives. The lock makes the list's destructor
// wait for a report in progress and keeps later ones from reaching it.
class ObservedMediaList::Observer : public WzMedia::IDataBaseObserver, public CmObject
{
public:
    explicit Observer(ObservedMediaList* list) : list(list) {}
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (obj && Veltraxon::iidEqual(iid, WzMedia::IDataBaseObserver::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IDataBaseObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void databaseChanged(const CmArray& changes) override
    {
        FGuard guard(lock);
        if (list) list->databaseChanged(changes);
    }
    void databaseClosed() override
    {
        FGuard guard(lock);
        base = nullptr;
    }

    // False when registered already or there is no database.
    bool registerWith(WzMedia::MediaBase* database)
    {
        {
            FGuard guard(lock);
            if (base || !database) return false;
            base = database;
        }
        database->addObserver(this);
        return true;
    }
    bool isRegistered()
    {
        FGuard guard(lock);
        return base != nullptr;
    }
    // Unregisters, then cuts the list off once a report in progress is done.
    void detach()
    {
        FGuard guard(lock);
        if (base) base->removeObserver(this);
        base = nullptr;
        list = nullptr;
    }

private:
    FLock lock{"ObservedMediaList observer"};
    ObservedMediaList* list;
    WzMedia::MediaBase* base = nullptr;
};

namespace
{

Veltraxon::FUnknown* messageReceiverOf(ObservedMediaList* list)
{
    return static_cast<CmObject*>(list);
}

} // namespace

ObservedMediaList::ObservedMediaList() : observer(new Observer(this)) {}

ObservedMediaList::ObservedMediaList(const ObservedMediaList& other)
    : WzMedia::MediaList(other), observer(new Observer(this))
{
}

ObservedMediaList::~ObservedMediaList()
{
    observer->detach();
    observer->releaseRef();
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(messageReceiverOf(this), nullptr);
}

bool ObservedMediaList::startObserving(WzMedia::MediaBase* database)
{
    if (observer->isRegistered()) return true;
    // The database is opened on the main thread only; elsewhere only the
    // one already there is taken.
    if (!database)
        database = FGuiHost::isMainThread() ? WzMedia::MediaBase::instance()
                                            : WzMedia::MediaBase::existingInstance();
    return observer->registerWith(database);
}

bool ObservedMediaList::isObserving() const
{
    return observer->isRegistered();
}

void ObservedMediaList::databaseChanged(const CmArray& changes)
{
    WzMedia::MediaList::databaseChanged(changes);
    // One message waits at a time; what comes after its delivery began
    // posts the next.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(messageReceiverOf(this), new FMessage(kApplyChangesMessage), true);
}

bool ObservedMediaList::applyQueuedChanges()
{
    bool changedAny = false;
    bool more = true;
    while (more)
    {
        more = false;
        if (update(more)) changedAny = true;
    }
    if (changedAny) deferChanged(kDatabaseChanges);
    return changedAny;
}

bool ObservedMediaList::notify(FMessage& message)
{
    if (message.isMessage(kApplyChangesMessage))
    {
        applyQueuedChanges();
        return true;
    }
    return WzMedia::MediaList::notify(message);
}
