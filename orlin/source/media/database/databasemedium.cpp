/*
 * Keeps a database medium's attribute set, its real medium and its path in step by reference
 * counts. One pointer names the set in use: getRealMedium replaces it with the real medium's set,
 * detach replaces that with a private copy, and both drop the old set through releaseSet. The hook
 * class at the end ties a query to a receiver until it is unregistered or destroyed.
 */
#include "media/database/databasemedium.h"

#include "media/database/sqlitedatabase.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/pmedium.h"
#include "base/object/finitializer.h"

namespace WzMedia
{

namespace
{

// Every value with its flags. A set hands out its objects borrowed and keeps
// the reference it is given, so each copied object gets one of its own.
void databaseMediumCopy(IAttributes& from, IAttributes& into)
{
    const int32 count = from.countAttributes();
    for (int32 i = 0; i < count; ++i)
    {
        uint32 flags = 0;
        Variant value;
        const char* id = from.getAttributeAt(i, flags, &value);
        if (!id) continue;
        if (value.getKind() == Variant::kObject && value.object) value.object->addRef();
        into.setAttribute(id, value, flags);
    }
}

void databaseMediumStart()
{
    addMediumToPathFilter("WzMedia::DatabaseMedium");
}

FInitializer databaseMediumInitializer(&databaseMediumStart, "DatabaseMedium");

} // namespace

CM_IMPLEMENT_CLASS(WzMedia::DatabaseMedium, CmObject, 1);

DatabaseMedium::DatabaseMedium(FPath* path, IMedium* real) : realMedium(real)
{
    if (realMedium)
    {
        realMedium->addRef();
        attributes = realMedium->getInfo();
    }
    // getInfo only lends its set, so the medium takes a reference of its own here. The else branch
    // also serves a real medium that has no set.
    if (attributes)
        attributes->addRef();
    else
    {
        attributes = new PAttributes;
        ownsSet = true;
    }
    // Comes last because setPath writes into the set, which must exist by now.
    if (path) setPath(path);
}

DatabaseMedium::DatabaseMedium(const DatabaseMedium& other)
    : IMedium(), CmObject(other), realMedium(other.realMedium), attributes(other.attributes), ownsSet(other.ownsSet),
      path(other.path)
{
    // The pointers were copied as they are, so each needs a reference to match the one the
    // destructor gives back.
    if (realMedium) realMedium->addRef();
    if (attributes) attributes->addRef();
    if (path) path->retain();
}

DatabaseMedium::~DatabaseMedium()
{
    releaseSet();
    if (realMedium) realMedium->release();
    if (path) path->releaseRef();
}

// Leaves the medium without a set, so getRealMedium and detach assign the next one right after the
// call.
void DatabaseMedium::releaseSet()
{
    if (attributes) attributes->release();
    attributes = nullptr;
    ownsSet = false;
}

tresult DatabaseMedium::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMedium::iid))
    {
        addRef();
        *obj = static_cast<IMedium*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void DatabaseMedium::setPath(FPath* value)
{
    if (value == path) return;
    // The new path is retained before the old one goes, in case the old one held the last
    // reference to it.
    if (value) value->retain();
    if (path) path->releaseRef();
    path = value;
    if (path) setMediumFilePath(this, path);
}

IMedium* DatabaseMedium::resolve(bool copyAttributes)
{
    if (!path) return nullptr;
    IMedium* real = PMediaRegistry::instance().createMedium(path);
    if (!real) return nullptr;
    // A real medium that already uses this very set is passed over, since copying a set into
    // itself would gain nothing.
    if (copyAttributes && attributes)
        if (IAttributes* into = real->getInfo(); into && into != attributes) databaseMediumCopy(*attributes, *into);
    return real;
}

IMedium* DatabaseMedium::getRealMedium(bool create)
{
    if (create && !realMedium)
    {
        // The copy inside resolve has to happen while this medium still has its old set. The
        // reference resolve returns is kept until detach or the destructor.
        realMedium = resolve(true);
        if (realMedium)
            if (IAttributes* shared = realMedium->getInfo())
            {
                // The reference is taken before releaseSet, so the shared set survives even if it
                // is the one being released.
                shared->addRef();
                releaseSet();
                attributes = shared;
            }
    }
    return realMedium;
}

bool DatabaseMedium::detach()
{
    if (!realMedium) return false;
    if (IAttributes* shared = realMedium->getInfo())
    {
        // The copy is filled before the shared set and the real medium are let go, as either may
        // hold the last reference to the values' source.
        auto* own = new PAttributes;
        databaseMediumCopy(*shared, *own);
        releaseSet();
        attributes = own;
        ownsSet = true;
    }
    realMedium->release();
    realMedium = nullptr;
    return true;
}

// MediaBaseFileInfo

MediaBaseFileInfo::MediaBaseFileInfo(const MediaBaseFileInfo& other)
    : CmObject(other), path(other.path), modified(other.modified)
{
    if (path) path->retain();
}

MediaBaseFileInfo::~MediaBaseFileInfo()
{
    if (path) path->releaseRef();
}

// QueryCancelAutoHook

QueryCancelAutoHook::QueryCancelAutoHook(Sqlite::Query& query, IMediaReceiver* receiver)
    : query(query), receiver(receiver)
{
    if (receiver) receiver->addCancelHook(this);
}

QueryCancelAutoHook::~QueryCancelAutoHook()
{
    unregister();
}

void QueryCancelAutoHook::unregister()
{
    // Clearing the receiver makes a second call harmless, so the destructor may follow an explicit
    // unregister.
    if (receiver) receiver->removeCancelHook(this);
    receiver = nullptr;
}

tresult QueryCancelAutoHook::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaReceiverCancelHook::iid))
    {
        addRef();
        *obj = static_cast<IMediaReceiverCancelHook*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void QueryCancelAutoHook::cancel()
{
    query.interrupt();
}

} // namespace WzMedia
