#pragma once
// The values an event editor binds to an event's properties: its lock state
// and a length or offset that counts from the event's start in the event's
// own domain. The info line shows them; the event editors of the GUI layer
// grow them.

#include "base/values/uvalue.h"
#include "transport/values/ttimevalue.h"

class MContext;
class MEvent;

// An event's lock bits: 1 position, 2 size, 4 other edits.
class MLockValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(MLockValue, UIntValue)

    static constexpr int32 kPosition = 1;
    static constexpr int32 kSize = 2;
    static constexpr int32 kOther = 4;

    explicit MLockValue(int32 option = 0) : UIntValue(0, 7), option(option) {}
    MLockValue(const MLockValue& other) = default;

    // The bits of the event's lock flags.
    static int32 lockBitsOf(const MEvent* event);
    // Takes the event's bits, telling the dependents of a change.
    void updateFrom(const MEvent* event);
    int32 getOption() const { return option; }

private:
    int32 option;
};

// A length (mode 0, measured from the event's start) or an offset (mode 2,
// measured back from the event's start) in the event's domain. The event and
// the context are not held: the value lives in the event's own controller,
// which the event keeps.
class MRelativeTimeValue : public TTimeValue
{
    CM_DECLARE_CLASS_NO_RECORD(MRelativeTimeValue, TTimeValue)

    static constexpr int32 kLength = 0;
    static constexpr int32 kOffset = 2;

    MRelativeTimeValue(MEvent* event, MContext* context, int32 mode, bool counted);
    MRelativeTimeValue(const MRelativeTimeValue& other) = default;

    // The value in the event's domain.
    double getRelative() const { return getTime().value; }
    // Sets the value in the event's domain; `update` tells the dependents as
    // an edit.
    void setRelative(double value, bool update);
    // Drops the event and the context; the value then stands alone.
    void detach();

    MEvent* getEvent() const { return event; }
    MContext* getContext() const { return context; }
    int32 getMode() const { return mode; }

private:
    MEvent* event;
    MContext* context;
    int32 mode;
};
