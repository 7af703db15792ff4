/*
 * Passes value counts from the attached result list to the value columns through a list of
 * entries, one for each registration. attachList hands the entries their attributes' statistics,
 * queries search the entries and ask the first match, and list notices end by telling the
 * observers. All of this shares one reader-writer lock, while the completeness flag is atomic
 * because it is written under read holds.
 */
#include "media/statistics/mediastatisticshook.h"

#include "media/lists/medialistimp.h"
#include "media/statistics/statobserverentry.h"

#include <cstring>
#include <memory>
#include <vector>

namespace WzMedia
{

namespace
{

// Holds the hook's lock for reading for a scope.
class StatisticsReadHold
{
public:
    explicit StatisticsReadHold(FRwLock& lock) : lock(lock) { lock.lockRead(); }
    ~StatisticsReadHold() { lock.unlockRead(); }
    StatisticsReadHold(const StatisticsReadHold&) = delete;
    StatisticsReadHold& operator=(const StatisticsReadHold&) = delete;

private:
    FRwLock& lock;
};

// The same for writing, used where entries join or leave the list, which no reader may be walking
// then.
class StatisticsWriteHold
{
public:
    explicit StatisticsWriteHold(FRwLock& lock) : lock(lock) { lock.lockWrite(); }
    ~StatisticsWriteHold() { lock.unlockWrite(); }
    StatisticsWriteHold(const StatisticsWriteHold&) = delete;
    StatisticsWriteHold& operator=(const StatisticsWriteHold&) = delete;

private:
    FRwLock& lock;
};

// Calls the function for each entry in list order.
template <typename Function>
void statisticsEachEntry(const CmLinkedList& entries, Function function)
{
    // newIterator hands over an iterator that this scope has to delete.
    std::unique_ptr<CmIterator> each(entries.newIterator());
    while (!each->done())
        function(static_cast<StatObserverEntry*>(each->next()));
}

} // namespace

MediaStatisticsHook::MediaStatisticsHook()
{
    entries.ownership = 1;
}

MediaStatisticsHook::MediaStatisticsHook(const MediaStatisticsHook& other)
    : IAttributeStatisticsHook(), IMediaListObserver(), CmObject(other)
{
    entries.ownership = 1;
    // Locking changes the lock, so the const source needs the cast; its entries are then cloned
    // while no registration can alter its list.
    auto& source = const_cast<MediaStatisticsHook&>(other);
    StatisticsReadHold hold(source.lock);
    statisticsEachEntry(other.entries, [this](StatObserverEntry* entry) { entries.append(entry->clone()); });
    complete.store(other.complete.load());
}

MediaStatisticsHook::~MediaStatisticsHook() = default;

// The casts matter: the two interfaces are separate bases, and a caller needs the pointer of the
// one it asked for, with a reference already added.
tresult MediaStatisticsHook::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IAttributeStatisticsHook::iid))
    {
        addRef();
        *obj = static_cast<IAttributeStatisticsHook*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, IMediaListObserver::iid))
    {
        addRef();
        *obj = static_cast<IMediaListObserver*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

StatObserverEntry* MediaStatisticsHook::findEntryLocked(const char* attributeId) const
{
    if (!attributeId) return nullptr;
    std::unique_ptr<CmIterator> each(entries.newIterator());
    while (!each->done())
    {
        auto* entry = static_cast<StatObserverEntry*>(each->next());
        if (entry->getAttributeId() == attributeId) return entry;
    }
    return nullptr;
}

int32 MediaStatisticsHook::countOf(const char* attributeId, const Variant& value)
{
    StatisticsReadHold hold(lock);
    StatObserverEntry* entry = findEntryLocked(attributeId);
    return entry ? entry->countOf(value) : 0;
}

// A count wins even while the query still runs. A count of 0 means missing only once the complete
// flag is set: 3 hits answer counted, 0 hits answer unknown before listComplete and missing after
// it. An attribute without an entry stays unknown.
int32 MediaStatisticsHook::getValueState(const char* attributeId, const Variant& value)
{
    StatisticsReadHold hold(lock);
    StatObserverEntry* entry = findEntryLocked(attributeId);
    if (!entry) return kValueUnknown;
    if (entry->countOf(value) >= 1) return kValueCounted;
    return complete.load() ? kValueMissing : kValueUnknown;
}

void MediaStatisticsHook::addObserver(const char* attributeId, IAttributeStatisticsObserver* observer)
{
    // Made before the write hold: it looks its handler up in the registry.
    auto* entry = new StatObserverEntry(observer, attributeId);
    StatisticsWriteHold hold(lock);
    // Registrations are not merged: an observer of two attributes has two entries, and a new entry
    // counts 0 until attachList gives it a source.
    entries.append(entry);
}

void MediaStatisticsHook::removeObserver(IAttributeStatisticsObserver* observer)
{
    StatisticsWriteHold hold(lock);
    // Iterators do not survive removals: collect first.
    std::vector<StatObserverEntry*> going;
    statisticsEachEntry(entries,
                        [&going, observer](StatObserverEntry* entry)
                        {
                            if (entry->getObserver() == observer) going.push_back(entry);
                        });
    for (StatObserverEntry* entry : going)
        entries.remove(entry);
}

// Keeps the entries and their observers; only sources, split counts and completeness are lost.
void MediaStatisticsHook::resetAllLocked()
{
    statisticsEachEntry(entries, [](StatObserverEntry* entry) { entry->reset(); });
    complete.store(0);
}

void MediaStatisticsHook::tellObserversLocked()
{
    statisticsEachEntry(entries,
                        [](StatObserverEntry* entry)
                        {
                            if (IAttributeStatisticsObserver* observer = entry->getObserver())
                                observer->statisticsChanged();
                        });
}

void MediaStatisticsHook::listReset()
{
    StatisticsReadHold hold(lock);
    resetAllLocked();
    tellObserversLocked();
}

void MediaStatisticsHook::listCleared()
{
    StatisticsReadHold hold(lock);
    resetAllLocked();
    tellObserversLocked();
}

void MediaStatisticsHook::attachList(Veltraxon::FUnknown* list)
{
    CmObject* object = CmObject::castFromUnknown(list, "WzMedia::MediaList");
    if (!object)
    {
        // listCleared takes the read hold itself, so it is called before this method takes one.
        listCleared();
        return;
    }
    auto* statistics = static_cast<MediaListImp*>(object);
    StatisticsReadHold hold(lock);
    // Only sources change here; the complete flag keeps its value until listReset, listCleared or
    // listComplete sets it.
    statisticsEachEntry(entries, [statistics](StatObserverEntry* entry)
                        { entry->setSource(statistics->valueStatistics(entry->getAttributeId().c_str())); });
    tellObserversLocked();
}

void MediaStatisticsHook::listChanged(IMediaList* list)
{
    attachList(list);
}

void MediaStatisticsHook::listComplete()
{
    StatisticsReadHold hold(lock);
    // Set before the observers are told, so that a column asking afterwards already gets missing
    // instead of unknown for a count of 0.
    complete.store(1);
    tellObserversLocked();
}

bool MediaStatisticsHook::observesAttribute(const char* attributeId)
{
    StatisticsReadHold hold(lock);
    return findEntryLocked(attributeId) != nullptr;
}

int32 MediaStatisticsHook::countEntries()
{
    StatisticsReadHold hold(lock);
    return entries.count();
}

} // namespace WzMedia
