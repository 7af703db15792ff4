#pragma once
// WzMedia::MediaStatisticsHook: between a browser's result lists and its
// value columns. One hook per browser window; the browser attaches it to
// each new result list (as the list's observer) and hands it to the filter
// defaults, through which the value columns find it and register for their
// attributes. The list tells it when its statistics changed and asks which
// attributes to keep value counts for; the browser tells it when a new query
// starts and when the query is complete. The columns ask for counts and value
// states and hear when the statistics changed.
//
// Registration and removal hold the lock for writing; queries and list
// notices only for reading, from the GUI and the list's thread at once: the
// entries guard their own state (statobserverentry.h). Observers are told
// while the read hold lasts, so they must not register or unregister then.

#include "media/statistics/iattributestatistics.h"

#include "audio/media/imedialist.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/threads/frwlock.h"

#include <atomic>

namespace WzMedia
{

class StatObserverEntry;

class MediaStatisticsHook : public IAttributeStatisticsHook, public IMediaListObserver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaStatisticsHook, CmObject)

public:
    MediaStatisticsHook();
    // Copies of the entries and the complete flag; a lock of its own.
    MediaStatisticsHook(const MediaStatisticsHook& other);
    MediaStatisticsHook& operator=(const MediaStatisticsHook&) = delete;
    ~MediaStatisticsHook() override;
    CmObject* clone() const override { return new MediaStatisticsHook(*this); }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // IAttributeStatisticsHook. The first entry of the attribute answers
    // (exact, case-sensitive id).
    int32 getValueState(const char* attributeId, const Variant& value) override;
    int32 countOf(const char* attributeId, const Variant& value) override;
    void addObserver(const char* attributeId, IAttributeStatisticsObserver* observer) override;
    void removeObserver(IAttributeStatisticsObserver* observer) override;

    // IMediaListObserver, as the result list calls it: a list whose contents
    // changed is attached again, and it keeps values of the attributes
    // observed here.
    void listChanged(IMediaList* list) override;
    bool wantsValueStatistics(const char* attributeID) override { return observesAttribute(attributeID); }

    // A new query starts: every entry lets its source go, the statistics
    // count as incomplete, and the observers hear of it.
    virtual void listReset();
    virtual void listCleared();
    // Each entry takes the list's value statistics of its attribute; an
    // object that is no result list clears everything instead.
    virtual void attachList(Veltraxon::FUnknown* list);
    // The query ended: values not counted by now are missing from the result.
    virtual void listComplete();
    virtual bool observesAttribute(const char* attributeId);

    bool isComplete() const { return complete.load() != 0; }
    int32 countEntries();

private:
    // Under the read hold.
    StatObserverEntry* findEntryLocked(const char* attributeId) const;
    void resetAllLocked();
    void tellObserversLocked();

    FRwLock lock{"MediaStatisticsHook"};
    CmLinkedList entries; // owning
    std::atomic<uint8> complete{0};
};

} // namespace WzMedia
