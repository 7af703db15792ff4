#include "media/statistics/statobserverentry.h"

namespace WzMedia
{

StatObserverEntry::StatObserverEntry(CmObject* observer, const FString& name)
    : observer(observer), name(name), lock("StatObserverEntry")
{
}

StatObserverEntry::~StatObserverEntry()
{
    reset();
    if (source) source->releaseRef();
    delete countTable;
}

void StatObserverEntry::setItem(CmObject* newItem)
{
    FGuard guard(lock);
    if (newItem == item) return;
    resetLocked();
    item = newItem;
    if (item) item->retain();
}

void StatObserverEntry::reset()
{
    FGuard guard(lock);
    resetLocked();
}

void StatObserverEntry::resetLocked()
{
    if (item)
    {
        CmObject* old = item;
        item = nullptr;
        old->releaseRef();
    }
    if (countTable) countTable->removeAll();
}

void StatObserverEntry::setSource(CmObject* newSource)
{
    FGuard guard(lock);
    if (newSource != source)
    {
        if (newSource) newSource->retain();
        if (source) source->releaseRef();
        source = newSource;
    }
    if (source && !countTable)
    {
        countTable = new CmOrderedArray(0, 10);
        countTable->ownership = 1;
    }
}

} // namespace WzMedia
