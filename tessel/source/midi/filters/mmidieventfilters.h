#pragma once
// The event filters of the MIDI layer: by class (with or without derived
// kinds), by selection, several at once, outside a range selection, and on a
// track whose loop is on. Filters keep no reference to the events they test;
// names and member filters belong to their creators.

#include "base/containers/cmtarray.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/functions/mmidieditorlist.h"
#include "model/events/meventfilter.h"
#include "transport/time/ttime.h"

class MContext;
class MDataNode;
class MEditUnit;

// The events of a class or derived from it; without a name nothing passes.
class MEventTypeFilter : public MEventFilter
{
public:
    explicit MEventTypeFilter(const char* className = nullptr) : className(className) {}
    bool accepts(MEvent* event) override;

protected:
    const char* className;
};

// Notes and every kind derived from them (chords, scales, note hangers).
class MMidiNoteOrChordFilter : public MEventTypeFilter
{
public:
    MMidiNoteOrChordFilter() : MEventTypeFilter("MMidiNote") {}
};

// Plain notes only.
class MMidiNoteFilter : public MEventClassFilter
{
public:
    MMidiNoteFilter() : MEventClassFilter("MMidiNote") {}
};

class MEventIsSelected : public MEventFilter
{
public:
    bool accepts(MEvent* event) override;
};

// Every member filter must pass; no members pass everything.
class MEventMacroFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override;
    void add(MEventFilter* filter) { filters.add(filter); }
    CmTArray<MEventFilter*>& getFilters() { return filters; }

private:
    CmTArray<MEventFilter*> filters;
};

// The events outside the range the edit unit's time view has selected: a
// start at or after the range end, or before its start. Without a range
// selection nothing passes.
class RangeSelectionEventFilter : public MEventFilter
{
public:
    RangeSelectionEventFilter(MEditUnit* editUnit, MEvent* owner, MDataNode* node);
    RangeSelectionEventFilter(const RangeSelectionEventFilter&) = delete;
    RangeSelectionEventFilter& operator=(const RangeSelectionEventFilter&) = delete;
    ~RangeSelectionEventFilter() override;

    bool accepts(MEvent* event) override;
    bool isActive() const { return active; }

private:
    TTime rangeStart;
    TTime rangeEnd;
    bool active = false;
    MContext* context = nullptr;
};

// The events of a track whose loop is on and longer than nothing.
class MTrackLoopEventFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override;
};
