#pragma once
// WzMedia::StatObserverEntry: one registration with the media statistics
// hook, an observer and the attribute it watches. Its source is the value
// statistics the attached result list keeps for that attribute. For an
// attribute whose values hold several sub-values (delimited lists, entry
// paths) the entry keeps the attribute's value-list handler and, from the
// source's per-value counts, per-sub-value counts of its own, rebuilt on the
// first query after the source changed.
//
// The hook changes entries while it holds its reader-writer lock only for
// reading, from the GUI thread (queries rebuild the split counts) and from
// the list's thread (a new source), so the entry guards its source and
// counts with a lock of its own, taken inside the hook's read hold.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <string>

class Variant;

namespace WzMedia
{

class IAttributeStatisticsObserver;
class OrderedArrayWithFlags;
class ValueListHandler;

class StatObserverEntry : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::StatObserverEntry, CmObject)

public:
    // Looks the attribute's handler up in the registry; when its value-list
    // handler splits values, the entry keeps it and makes its split counts.
    // The observer is not held: it unregisters before it goes.
    StatObserverEntry(IAttributeStatisticsObserver* observer, const char* attributeId);
    // References of its own to the source, copies of the counts and of the
    // value-list handler; a lock of its own.
    StatObserverEntry(const StatObserverEntry& other);
    StatObserverEntry& operator=(const StatObserverEntry&) = delete;
    ~StatObserverEntry() override;
    CmObject* clone() const override { return new StatObserverEntry(*this); }

    // The source it has already keeps its counts; another one (or none)
    // resets the entry first, then the entry holds it.
    void setSource(OrderedArrayWithFlags* newSource);
    // Gives the source back and empties the split counts (which stay).
    void reset();
    // The media counted with the value (or sub-value); 0 without source.
    int32 countOf(const Variant& value);

    IAttributeStatisticsObserver* getObserver() const { return observer; }
    const std::string& getAttributeId() const { return attributeId; }
    OrderedArrayWithFlags* getSource() const;
    // Null unless the attribute's values are split.
    OrderedArrayWithFlags* getSplitCounts() const { return splitCounts; }
    ValueListHandler* getValueListHandler() const { return valueListHandler; }

private:
    void resetLocked();
    void rebuildSplitCountsLocked();

    IAttributeStatisticsObserver* observer = nullptr;
    std::string attributeId;
    OrderedArrayWithFlags* source = nullptr;      // one reference
    OrderedArrayWithFlags* splitCounts = nullptr; // owned
    ValueListHandler* valueListHandler = nullptr; // owned
    // The source's change count the split counts were built from.
    uint32 builtFrom = 0;
    bool built = false;
    mutable FLock lock;
};

} // namespace WzMedia
