#pragma once
// MContextListAccessor walks the events of several contexts as one sequence
// ordered by global time, for editors that show the content of several nodes
// at once. It keeps one accessor per context, in an MContextInfo with the
// global start of that accessor's current event, and always presents the event
// that comes first (walking forward) or last (walking backward).

#include "base/containers/cmarray.h"
#include "model/access/maccessor.h"

class MContext;

class MContextInfo : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MContextInfo, CmObject)

    // Keeps the context (null is allowed) and an accessor over its node in the
    // mode; no accessor for a context without node.
    MContextInfo(MContext* context, int32 mode);
    // Its own references on the same context and accessor.
    MContextInfo(const MContextInfo& other);
    MContextInfo& operator=(const MContextInfo&) = delete;
    ~MContextInfo() override;

    // The global start of the accessor's current event; invalid without one.
    void refresh();

    MContext* getContext() const { return context; }
    MAccessor* getAccessor() const { return accessor; }
    double getTime() const { return time; }
    bool isValid() const { return valid; }

private:
    MContext* context;
    MAccessor* accessor = nullptr;
    double time = 0.0;
    bool valid = false;
};

class MContextListAccessor : public MAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MContextListAccessor, MAccessor)

    // One entry per context of the container, each with an accessor in the mode.
    MContextListAccessor(const CmContainer& contexts, int32 mode);
    // The same entries, each with a reference of its own, and the same current one.
    MContextListAccessor(const MContextListAccessor& other);
    ~MContextListAccessor() override;

    bool isDone() const override;
    MEvent* next() override;
    MEvent* previous() override;
    MEvent* current() const override;
    void first() override;
    void last() override;
    void seekTime(double time) override;
    int32 count() const override;
    void setFilter(MEventFilter* newFilter) override;

    // Positions on the event in its context and every other entry at the same
    // global time.
    void seekEventInContext(MEvent* event, MContext* context);
    MContext* currentContext() const;

    int32 countEntries() const { return entries.count(); }
    MContextInfo* entryAt(int32 index) const { return static_cast<MContextInfo*>(entries.at(index)); }

private:
    void select(bool forward);
    void advance(bool forward);

    CmArray entries{0, 10};
    int32 currentEntry = -1;
};
