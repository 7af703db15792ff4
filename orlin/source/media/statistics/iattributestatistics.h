#pragma once
// How the browser's value columns learn how many media of the result list
// carry each value: they register with a statistics hook for their
// attribute, ask it for counts and states, and hear when the counts changed.

#include "base/object/funknown.h"

class Variant;

namespace WzMedia
{

// Implemented by the value columns. Told while the hook holds its lock for
// reading: an observer only notes the news (a redraw message) and never
// registers or unregisters from here.
class IAttributeStatisticsObserver : public Veltraxon::FUnknown
{
public:
    virtual void statisticsChanged() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IAttributeStatisticsObserver() = default;
};

class IAttributeStatisticsHook : public Veltraxon::FUnknown
{
public:
    // Value states: not counted while the query still runs, counted, and
    // not in the complete result.
    enum ValueState : int32
    {
        kValueUnknown = 0,
        kValueCounted = 1,
        kValueMissing = 2,
    };

    virtual int32 getValueState(const char* attributeId, const Variant& value) = 0;
    // The media of the result with the value (or, for attributes of several
    // sub-values, with that sub-value); 0 for an attribute nobody observes.
    virtual int32 countOf(const char* attributeId, const Variant& value) = 0;
    // The observer is not held: it unregisters before it goes.
    virtual void addObserver(const char* attributeId, IAttributeStatisticsObserver* observer) = 0;
    // Every registration of the observer.
    virtual void removeObserver(IAttributeStatisticsObserver* observer) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IAttributeStatisticsHook() = default;
};

} // namespace WzMedia
