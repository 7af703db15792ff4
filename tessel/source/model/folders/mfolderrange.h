#pragma once
// The working objects of a folder's summary: MFolderRange is one time range
// and, per track, the events it covers; MFolderMapChache is the folder's cached
// mapping; MObjFilter finds one object, or the event that owns it as its node.

#include "base/object/cmobject.h"
#include "model/events/meventfilter.h"

class MContextCandidateList;
class MEditContext;
class MEvent;

class MFolderRange : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MFolderRange, CmObject)

    MFolderRange(double start, double end, MEvent* event, MEditContext* context);
    // Shares the collection, with a reference of its own.
    MFolderRange(const MFolderRange& other);
    MFolderRange& operator=(const MFolderRange&) = delete;
    ~MFolderRange() override;

    // Both only widen; neither checks that the ranges meet (the caller does).
    // The other range's events move over here.
    void unite(MFolderRange& other);
    void extend(double newStart, double newEnd, MEvent* event, MEditContext* context);

    double getStart() const { return start; }
    double getEnd() const { return end; }
    // The covered events grouped by track context; not handed over.
    MContextCandidateList* getEvents() const { return events; }
    // Hands the collection over to the caller with its reference; the range
    // keeps none afterwards.
    MContextCandidateList* takeEvents();

private:
    double start;
    double end;
    MContextCandidateList* events;
};

class MFolderMapChache : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MFolderMapChache, CmObject)

    // Holds a reference to the object.
    MFolderMapChache(int32 value, void* first, void* second, CmObject* object);
    MFolderMapChache(const MFolderMapChache& other);
    MFolderMapChache& operator=(const MFolderMapChache&) = delete;
    ~MFolderMapChache() override;

    int32 getValue() const { return value; }
    void* getFirst() const { return first; }
    void* getSecond() const { return second; }
    CmObject* getObject() const { return object; }

private:
    int32 value;
    void* first;
    void* second;
    CmObject* object;
};

class MObjFilter : public MEventFilter
{
public:
    explicit MObjFilter(CmObject* object) : object(object) {}
    // The object itself, or the event whose own node it is.
    bool accepts(MEvent* event) override;

private:
    CmObject* object;
};
