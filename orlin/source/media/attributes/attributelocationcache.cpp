/*
 * Remembers, per attribute, the values met at browse locations and tops them up from database
 * notices. A notice enters at databaseChanged(), which picks out inserted and updated media;
 * addValuesOf() then splits each medium's attribute into single values and hands clones to the
 * entries whose folders contain its path. Locks are taken in one order, the cache's, then an
 * item's, then its handlerLock, and the opposite order could deadlock. The shared cache is made on
 * demand by instance() and given up for good by terminate().
 */
#include "media/attributes/attributelocationcache.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/database/mediabase.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/values/cmvariant.h"

#include <mutex>

namespace WzMedia
{

namespace
{

std::mutex gLocationCacheLock;
AttributeLocationCache* gLocationCache = nullptr;
bool gLocationCacheTerminated = false;

FTerminator locationCacheTerminator(&AttributeLocationCache::terminate, "AttributeCache");

} // namespace

CM_IMPLEMENT_CLASS(WzMedia::ValueCacheItem, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::AttributeCacheItem, CmObject, 1);

// ----- ValueCacheItem -----

ValueCacheItem::ValueCacheItem(const char16* locationKey) : locationKey(locationKey ? locationKey : u"")
{
    values.ownership = 1;
    locations.ownership = 1;
}

ValueCacheItem::ValueCacheItem(const ValueCacheItem& other)
    : CmObject(other), locationKey(other.locationKey), filling(other.filling)
{
    values.ownership = 1;
    locations.ownership = 1;
    values.addAllOf(other.values);
    locations.addAllOf(other.locations);
}

void ValueCacheItem::setLocations(const CmContainer& folders)
{
    // Emptied first, so the container passed in must not be this entry's own locations. Null
    // elements are skipped.
    locations.removeAll();
    for (int32 i = 0; i < folders.count(); ++i)
        if (CmObject* folder = folders.at(i)) locations.add(folder->clone());
}

bool ValueCacheItem::addValue(CmVariant* value)
{
    if (!value) return false;
    if (values.contains(value))
    {
        // The reference came over with the call, so a duplicate must be released here or it would
        // leak. The caller must not touch the pointer afterwards.
        value->releaseRef();
        return false;
    }
    return values.addSorted(value);
}

// ----- AttributeCacheItem -----

AttributeCacheItem::AttributeCacheItem(const char16* attributeId)
    : attributeId(attributeId ? attributeId : u"")
{
    valueItems.ownership = 1;
}

AttributeCacheItem::AttributeCacheItem(const AttributeCacheItem& other)
    : CmObject(other), attributeId(other.attributeId)
{
    valueItems.ownership = 1;
    // The source may be in use on another thread, so its entries are read under its lock. The
    // handler is shared, not copied: retain() pays for the releaseRef() in this copy's destructor.
    FGuard guard(const_cast<AttributeCacheItem&>(other).lock);
    valueItems.addAllOf(other.valueItems);
    FGuard handlerGuard(const_cast<AttributeCacheItem&>(other).handlerLock);
    valueHandler = other.valueHandler;
    if (valueHandler) valueHandler->retain();
}

AttributeCacheItem::~AttributeCacheItem()
{
    if (valueHandler) valueHandler->releaseRef();
}

ValueCacheItem* AttributeCacheItem::findValueItem(const char16* locationKey) const
{
    if (!locationKey) return nullptr;
    for (int32 i = 0; i < valueItems.count(); ++i)
    {
        auto* item = static_cast<ValueCacheItem*>(valueItems.at(i));
        if (item->locationKey == locationKey) return item;
    }
    return nullptr;
}

std::string AttributeCacheItem::attributeKey() const
{
    return utf8Of(Veltraxon::ConstString(attributeId.c_str()));
}

ValueListHandler* AttributeCacheItem::getValueHandler()
{
    // A lock apart from the item's own, so addValuesOf() can call this while holding the item's
    // lock. It also keeps two threads from each making a handler and losing one.
    FGuard guard(handlerLock);
    if (!valueHandler)
        if (AttributeHandler* handler =
                AttributeRegistry::instance().findHandler(attributeKey().c_str(), false))
            valueHandler = handler->createValueListHandler();
    return valueHandler;
}

// ----- AttributeLocationCache -----

AttributeLocationCache* AttributeLocationCache::instance()
{
    std::lock_guard<std::mutex> guard(gLocationCacheLock);
    // The flag outlives the pointer: a call after terminate() gets null, which callers must
    // expect, instead of bringing up a second cache.
    if (!gLocationCache && !gLocationCacheTerminated)
    {
        gLocationCache = new AttributeLocationCache(MediaBase::instance());
        gLocationCache->processWide = true;
    }
    return gLocationCache;
}

void AttributeLocationCache::terminate()
{
    AttributeLocationCache* going;
    {
        std::lock_guard<std::mutex> guard(gLocationCacheLock);
        // Only the swap is done under the lock. The release comes after it, so a destructor run
        // from here calls into the database without this lock held.
        going = gLocationCache;
        gLocationCache = nullptr;
        gLocationCacheTerminated = true;
    }
    if (!going) return;
    // A notice under way holds its own reference; it finds the cache shut.
    going->shutDown();
    going->releaseRef();
}

AttributeLocationCache::AttributeLocationCache(MediaBase* base) : base(base)
{
    items.ownership = 1;
    if (base) base->addObserver(this);
}

AttributeLocationCache::~AttributeLocationCache()
{
    // The terminators run in no fixed order: the process's database may be
    // gone already, and is then not told.
    MediaBase* observed = processWide ? MediaBase::existingInstance() : base;
    if (observed && observed == base) observed->removeObserver(this);
}

tresult AttributeLocationCache::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IDataBaseObserver::iid))
    {
        // The caller receives a counted reference. The cast matters because the object has two
        // bases, and the void pointer must carry the address of the interface part.
        addRef();
        *obj = static_cast<IDataBaseObserver*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void AttributeLocationCache::shutDown()
{
    closed = true;
}

AttributeCacheItem* AttributeLocationCache::attributeItem(const char16* attributeId)
{
    const std::u16string id = attributeId ? attributeId : u"";
    // Held over both search and append; otherwise two threads asking for the same new id could
    // each append an item.
    FGuard guard(lock);
    for (int32 i = 0; i < items.count(); ++i)
    {
        auto* item = static_cast<AttributeCacheItem*>(items.at(i));
        if (item->attributeId == id) return item;
    }
    auto* made = new AttributeCacheItem(id.c_str());
    items.add(made);
    return made;
}

int32 AttributeLocationCache::countItems() const
{
    FGuard guard(lock);
    return items.count();
}

void AttributeLocationCache::databaseChanged(const CmArray& changes)
{
    if (closed) return;
    // Checked before each change, so shutDown() stops a long notice at the next change; the one in
    // progress is finished.
    for (int32 i = 0; i < changes.count() && !closed; ++i)
    {
        CmObject* element = changes.at(i);
        void* face = nullptr;
        if (!element || element->queryInterface(IDataBaseChangeItem::iid, &face) != Veltraxon::kResultOk ||
            !face)
            continue;
        auto* change = static_cast<IDataBaseChangeItem*>(face);
        const int32 kind = change->getChangeKind();
        FPath* path = change->getPath();
        IMedium* medium = change->getMedium();
        IAttributes* attributes = medium ? medium->getInfo() : nullptr;
        if ((kind == IDataBaseChangeItem::kInserted || kind == IDataBaseChangeItem::kUpdated) && path &&
            attributes)
            addValuesOf(*attributes, *path);
        // Balances the reference obtained through queryInterface() above.
        change->release();
    }
}

void AttributeLocationCache::addValuesOf(IAttributes& attributes, const FPath& path)
{
    FGuard guard(lock);
    for (int32 i = 0; i < items.count(); ++i)
    {
        auto* item = static_cast<AttributeCacheItem*>(items.at(i));
        Variant value;
        if (attributes.getAttribute(item->attributeKey().c_str(), value) != 0) continue;
        // The single values, split on the first location that holds the
        // medium; released after the attribute.
        CmArray singles(0, 10);
        singles.ownership = 1;
        bool split = false;
        FGuard itemGuard(item->lock);
        for (int32 j = 0; j < item->valueItems.count(); ++j)
        {
            auto* entry = static_cast<ValueCacheItem*>(item->valueItems.at(j));
            bool inside = false;
            // One matching folder is enough: for a medium under two of an entry's folders the
            // search ends at the first.
            for (int32 k = 0; k < entry->locations.count() && !inside; ++k)
            {
                CmObject* folder = entry->locations.at(k);
                inside = folder && folder->isA("FPath") && path.isDescendantOf(*static_cast<FPath*>(folder));
            }
            if (!inside) continue;
            if (!split)
            {
                split = true;
                if (ValueListHandler* handler = item->getValueHandler())
                    handler->splitValue(value, singles);
                else
                {
                    // A copy of its own: texts copied, objects cloned.
                    auto* whole = new CmVariant;
                    whole->assign(CmVariant(value));
                    singles.add(whole);
                }
            }
            // addValue() takes over what it is given while singles owns its elements, so each
            // entry gets clones. Two single values and three matching entries make six clones from
            // one split.
            for (int32 k = 0; k < singles.count(); ++k)
                entry->addValue(static_cast<CmVariant*>(singles.at(k)->clone()));
        }
    }
}

} // namespace WzMedia
