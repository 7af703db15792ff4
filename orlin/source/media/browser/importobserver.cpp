/*
 * Waits for a set of paths to turn up in the media database and then sends a prepared
 * configuration to the browser. Database notices strike paths off the pending list; when it is
 * empty, the browser is gone or the database closes, the observer unregisters and gives up the
 * reference that kept it alive. registerWith has to come before that, as it turns the creator's
 * reference into the registration's. The lock guards the pending list, the weak browser pointer
 * and the registration state, while calls to the database and to the dependents are made outside
 * it.
 */
#include "media/browser/importobserver.h"

#include "media/browser/mediabrowsercontroller.h"
#include "media/database/mediabase.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"

#include <chrono>

namespace WzMedia
{

ImportObserver::ImportObserver(MediaBrowserController* browser, const CmArray& paths,
                               MediaBrowserConfiguration* configuration, int32 since)
    : browser(browser), configuration(configuration), since(since)
{
    // Set before the first path is added: the list owns its clones and frees them on removal.
    pending.ownership = 1;
    for (int32 i = 0; i < paths.count(); ++i)
        if (auto* path = dynamic_cast<FPath*>(paths.at(i))) pending.add(path->clone());
    if (configuration) configuration->retain();
    if (browser) static_cast<CmObject*>(browser)->addDependent(this);
}

ImportObserver::~ImportObserver()
{
    // Queued messages go first, since one delivered later would reach a destroyed object.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    MediaBrowserController* still = nullptr;
    {
        // The pointer is taken out under the lock and used after it. If update() has already heard
        // the browser go, it is null here and there is no dependency left to remove.
        FGuard guard(lock);
        still = browser;
        browser = nullptr;
    }
    if (still) static_cast<CmObject*>(still)->removeDependent(this);
    if (configuration) configuration->releaseRef();
}

tresult ImportObserver::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IDataBaseObserver::iid))
    {
        addRef();
        *obj = static_cast<IDataBaseObserver*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void ImportObserver::registerWith(MediaBase& database)
{
    {
        FGuard guard(lock);
        // A second call changes nothing. The fields are set before addObserver, because a notice
        // may arrive as soon as the observer is added and unregister() relies on them.
        if (registered) return;
        base = &database;
        registered = true;
    }
    database.addObserver(this);
}

void ImportObserver::unregister()
{
    MediaBase* from = nullptr;
    {
        FGuard guard(lock);
        // The flag is tested and cleared under the lock, so when two notices end the wait together
        // only one of them goes on and the reference is dropped once.
        if (!registered) return;
        registered = false;
        from = base;
        base = nullptr;
    }
    if (from) from->removeObserver(this);
    // The registration's reference: the database no longer tells us anything.
    // It goes on the GUI thread, where the browser tells its dependents, so
    // the observer never leaves the dependents while a notice reaches it.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage("Release"), false);
    else
        releaseRef();
}

bool ImportObserver::notify(FMessage& message)
{
    if (!message.isMessage("Release")) return false;
    // This may be the last reference, so no member is touched after it.
    releaseRef();
    return true;
}

void ImportObserver::databaseClosed()
{
    {
        // The database has dropped us already.
        FGuard guard(lock);
        base = nullptr;
    }
    // With `base` cleared, unregister() skips removeObserver and only gives up the reference.
    unregister();
}

bool ImportObserver::isNotBefore(int32 stamp, int32 since)
{
    // Unsigned subtraction avoids signed overflow, and the mask takes the distance modulo 2^31.
    // With since 0x7FFFFFFE and stamp 5 the distance is 7, so the change counts although the clock
    // wrapped. With since 101 and stamp 100 it is 0x7FFFFFFF, which is too far and so counts as
    // before. Equal stamps count.
    const uint32 distance = (static_cast<uint32>(stamp) - static_cast<uint32>(since)) & 0x7FFFFFFFu;
    return distance < 0x40000000u;
}

int32 ImportObserver::currentStamp()
{
    // A steady clock is not moved by changes to the system time, which would upset the comparison
    // of stamps.
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<int32>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() & 0x7FFFFFFF);
}

int32 ImportObserver::mediaChanged(const CmArray& changes)
{
    bool finished = false;
    int32 left = 0;
    {
        FGuard guard(lock);
        // A notice the database was already delivering when we left.
        if (posted) return pending.count();
        if (!browser || !configuration)
        {
            left = pending.count();
            // A browser gone will never show the import: nothing to wait for.
            finished = !browser || left == 0;
        }
        else
        {
            for (int32 i = 0; i < changes.count(); ++i)
            {
                CmObject* object = changes.at(i);
                void* face = nullptr;
                if (!object || object->queryInterface(IDataBaseChangeItem::iid, &face) != Veltraxon::kResultOk ||
                    !face)
                    continue;
                auto* change = static_cast<IDataBaseChangeItem*>(face);
                const int32 kind = change->getChangeKind();
                FPath* path = change->getPath();
                if (isNotBefore(change->getTime(), since) &&
                    (kind == IDataBaseChangeItem::kInserted || kind == IDataBaseChangeItem::kUpdated) && path)
                    for (int32 k = pending.count() - 1; k >= 0; --k)
                        if (auto* waiting = static_cast<FPath*>(pending.at(k)); waiting && *waiting == *path)
                            pending.removeAt(k);
                // Balances the reference queryInterface added.
                change->release();
            }
            left = pending.count();
            if (left == 0)
            {
                if (FMessenger* messenger = FMessenger::instance())
                {
                    auto* message = new FMessage("SetConfiguration");
                    message->setObject("configuration", configuration, 2);
                    // The browser's handler releases the reference handed over.
                    configuration->retain();
                    // Posted with the lock still held, so update() cannot clear the browser
                    // between the test above and this use.
                    messenger->postMessage(static_cast<CmObject*>(browser), message, false);
                }
                // Set even without a messenger; later notices then only report the count.
                posted = true;
                finished = true;
            }
        }
    }
    // Called after the lock's block because it takes the lock itself and calls the database. It
    // may also drop the last reference, so only the local count is read afterwards.
    if (finished) unregister();
    return left;
}

void ImportObserver::update(CmObject* sender, int32 code)
{
    if (code != 2) return;
    bool gone = false;
    {
        FGuard guard(lock);
        // Other senders of code 2 are ignored, and so is a browser whose link has been cleared
        // before.
        gone = sender && sender == static_cast<CmObject*>(browser);
        if (gone) browser = nullptr;
    }
    // The browser leaves its dependents' entries behind as it goes: ours
    // would outlive us and reach the next object made at its address.
    if (gone) sender->removeDependent(this);
}

int32 ImportObserver::countPending() const
{
    FGuard guard(lock);
    return pending.count();
}

MediaBrowserController* ImportObserver::getBrowser() const
{
    // The lock covers the read only: the pointer carries no reference and is good no longer than
    // the browser lives.
    FGuard guard(lock);
    return browser;
}

bool ImportObserver::isRegistered() const
{
    FGuard guard(lock);
    return registered;
}

} // namespace WzMedia
