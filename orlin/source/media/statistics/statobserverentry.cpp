/*
 * Answers how many media carry a value, from the source directly or from split counts derived from
 * it. setSource and reset exchange the source under the entry's lock; countOf takes the same lock
 * and lets rebuildSplitCountsLocked renew stale split counts before it looks the value up.
 */
#include "media/statistics/statobserverentry.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/lists/medialistimp.h"

#include "base/containers/cmarray.h"
#include "base/strings/variant.h"
#include "base/values/cmvariant.h"

namespace WzMedia
{

StatObserverEntry::StatObserverEntry(IAttributeStatisticsObserver* observer, const char* attributeId)
    : observer(observer), attributeId(attributeId ? attributeId : "")
{
    AttributeHandler* handler = AttributeRegistry::instance().findHandler(this->attributeId.c_str(), false);
    // Without a handler, or without one that splits, valueListHandler and splitCounts stay null
    // together and countOf asks the source.
    if (!handler) return;
    ValueListHandler* made = handler->createValueListHandler();
    if (!made) return;
    if (made->derivesValues())
    {
        valueListHandler = made;
        splitCounts = new OrderedArrayWithFlags;
    }
    else
        made->releaseRef();
}

StatObserverEntry::StatObserverEntry(const StatObserverEntry& other)
    : CmObject(other), observer(other.observer), attributeId(other.attributeId)
{
    // The other entry's lock keeps its source and split counts from changing between these copies.
    FGuard guard(other.lock);
    source = other.source;
    if (source) source->retain();
    if (other.splitCounts) splitCounts = new OrderedArrayWithFlags(*other.splitCounts);
    if (other.valueListHandler)
        valueListHandler = static_cast<ValueListHandler*>(other.valueListHandler->clone());
    builtFrom = other.builtFrom;
    built = other.built;
}

StatObserverEntry::~StatObserverEntry()
{
    reset();
    if (splitCounts) splitCounts->releaseRef();
    if (valueListHandler) valueListHandler->releaseRef();
}

OrderedArrayWithFlags* StatObserverEntry::getSource() const
{
    FGuard guard(lock);
    return source;
}

void StatObserverEntry::setSource(OrderedArrayWithFlags* newSource)
{
    FGuard guard(lock);
    // Returning early keeps built and builtFrom, so the same source attached again costs a rebuild
    // only if its change count moved.
    if (newSource == source) return;
    resetLocked();
    source = newSource;
    if (source) source->retain();
}

void StatObserverEntry::reset()
{
    FGuard guard(lock);
    resetLocked();
}

void StatObserverEntry::resetLocked()
{
    if (source)
    {
        OrderedArrayWithFlags* old = source;
        source = nullptr;
        old->releaseRef();
    }
    if (splitCounts) splitCounts->removeAll();
    built = false;
}

void StatObserverEntry::rebuildSplitCountsLocked()
{
    // Read before the entries, so that a change made later leaves builtFrom behind the source's
    // count and the next query rebuilds.
    const uint32 now = source->changeCount();
    if (built && now == builtFrom) return;
    source->takeChanged();
    splitCounts->removeAll();
    CmArray parts(0, 10);
    parts.ownership = 1;
    for (const OrderedArrayWithFlags::ValuesStatEntry& entry : source->entries())
    {
        if (entry.value.isEmpty()) continue;
        Variant plain;
        entry.value.toVariant(plain);
        valueListHandler->splitValue(plain, parts);
        // Each part gets the whole value's count: a value split into A and B with count 3 adds 3
        // to both, and a further value A with count 2 brings A to 5.
        for (int32 i = 0; i < parts.count(); ++i)
            splitCounts->addValue(*static_cast<CmVariant*>(parts.at(i)), entry.count);
        parts.removeAll();
    }
    builtFrom = now;
    built = true;
}

int32 StatObserverEntry::countOf(const Variant& value)
{
    FGuard guard(lock);
    if (!source) return 0;
    const CmVariant key(value);
    if (splitCounts && valueListHandler)
    {
        rebuildSplitCountsLocked();
        return splitCounts->countOf(key);
    }
    return source->countOf(key);
}

} // namespace WzMedia
