#pragma once
// WzMedia::StatObserverEntry: one entry of the media statistics. It watches the
// item that the observed media list holds under the entry's name and keeps one
// counter record per counted value of that item, in a table it makes once it
// has a statistics source.
//
// The statistics hook changes entries while it holds its own reader-writer
// lock only for reading, so two readers may reach one entry at once: the entry
// guards its item and table with a lock of its own, and releases the item once.

#include "base/containers/cmorderedarray.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/threads/flock.h"

#include <cstring>

namespace WzMedia
{

class StatObserverEntry : public CmObject
{
public:
    // Media classes answer their qualified names.
    const char* className() const override { return "WzMedia::StatObserverEntry"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "WzMedia::StatObserverEntry") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }

    // The observer is told by the hook, never counted.
    StatObserverEntry(CmObject* observer, const FString& name);
    StatObserverEntry(const StatObserverEntry&) = delete;
    StatObserverEntry& operator=(const StatObserverEntry&) = delete;
    ~StatObserverEntry() override;
    CmObject* clone() const override { return nullptr; }

    // Another item (or none) resets the entry first, then the entry holds
    // `newItem`; the item it already has keeps its counts.
    void setItem(CmObject* newItem);
    // Drops the item and every counter record; the table itself stays.
    void reset();

    // Holds the source (replacing one held before) and makes the count table
    // when there is none yet.
    void setSource(CmObject* newSource);

    CmObject* getObserver() const { return observer; }
    const FString& getName() const { return name; }
    CmObject* getItem() const { return item; }
    CmObject* getSource() const { return source; }
    // Owns its records; null until a source was found.
    CmOrderedArray* getCountTable() const { return countTable; }

private:
    void resetLocked();

    CmObject* observer = nullptr;
    FString name;
    CmObject* item = nullptr;
    CmOrderedArray* countTable = nullptr;
    CmObject* source = nullptr;
    FLock lock;
};

} // namespace WzMedia
