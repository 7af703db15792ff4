#pragma once
// The attribute location cache: the distinct values of an attribute found at
// a browse location (a set of folders), kept for the life of the program so
// that a value column shows a location's values again at once when the
// browser returns there, while the query runs again behind it. One
// AttributeCacheItem per attribute id, one ValueCacheItem per location key.
//
// The cache follows the media database: a medium inserted or updated inside
// a cached location adds its values to that location's entry. Values are
// never removed here; a new query refills the entry.
//
// The database tells the cache on its writer thread; value columns use it
// from the GUI thread and the location-observer thread. The cache's lock
// guards its items; each item's lock guards its entries and everything in
// them. Nobody holds an item's lock while waiting for the cache's.

#include "media/database/mediabasewriter.h"

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>
#include <string>

class CmVariant;

namespace WzMedia
{

class MediaBase;
class ValueListHandler;

class ValueCacheItem : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::ValueCacheItem, CmObject)

public:
    explicit ValueCacheItem(const char16* locationKey = u"");
    // Copies of the values and locations.
    ValueCacheItem(const ValueCacheItem& other);
    ValueCacheItem& operator=(const ValueCacheItem&) = delete;

    // Empties the locations and adds clones of the folder paths given.
    void setLocations(const CmContainer& folders);
    // Takes over the caller's reference: inserted at its sorted place unless
    // an equal value is there (then released). True when inserted.
    bool addValue(CmVariant* value);

    std::u16string locationKey;
    CmArray values{0, 10};    // owning, ascending, no duplicates
    CmArray locations{0, 10}; // owning folder paths
    // Set while a query fills the entry.
    uint8 filling = 0;
};

class AttributeCacheItem : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::AttributeCacheItem, CmObject)

public:
    explicit AttributeCacheItem(const char16* attributeId = u"");
    AttributeCacheItem(const AttributeCacheItem& other);
    AttributeCacheItem& operator=(const AttributeCacheItem&) = delete;
    ~AttributeCacheItem() override;

    // The first entry of exactly that key, or null (borrowed). Call with
    // the lock held.
    ValueCacheItem* findValueItem(const char16* locationKey) const;
    // The attribute's value-list handler, made on first need from the
    // registry's handler (not held by the caller); null while the attribute
    // is not registered, and asked for again next time.
    ValueListHandler* getValueHandler();
    // The id as the 8-bit text the attribute sets and the registry use.
    std::string attributeKey() const;

    std::u16string attributeId;
    // Guards valueItems and every entry in it.
    FLock lock;
    CmArray valueItems{0, 10}; // owning

private:
    ValueListHandler* valueHandler = nullptr; // one reference
    FLock handlerLock;
};

class AttributeLocationCache : public IDataBaseObserver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AttributeLocationCache, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // The process's cache, made on first use and observing the media
    // database; null once the terminator "AttributeCache" has run.
    static AttributeLocationCache* instance();
    // The terminator's half: the cache no longer follows the database and
    // is released; no new one is made afterwards.
    static void terminate();

    // Observes the database given (not held), which outlives it; none: no
    // database changes reach it.
    explicit AttributeLocationCache(MediaBase* base);
    AttributeLocationCache(const AttributeLocationCache&) = delete;
    AttributeLocationCache& operator=(const AttributeLocationCache&) = delete;
    ~AttributeLocationCache() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The item of exactly that id (ids differing in case are two items),
    // appended when there is none; borrowed, never null.
    AttributeCacheItem* attributeItem(const char16* attributeId);
    int32 countItems() const;

    // Inserted and updated media add their values to every cached location
    // that holds them.
    void databaseChanged(const CmArray& changes) override;
    void databaseClosed() override {}

    // No database change touches the cache any more.
    void shutDown();

private:
    void addValuesOf(IAttributes& attributes, const FPath& path);

    CmArray items{0, 10}; // owning, in the order made
    mutable FLock lock;
    MediaBase* base = nullptr;
    // Made by instance() for the process's database.
    bool processWide = false;
    std::atomic<bool> closed{false};
};

} // namespace WzMedia
