#pragma once
// The values an event editor binds to an event's properties: its lock state
// and a length or offset that counts from the event's start in the event's
// own domain. The info line shows them; the event editors of the GUI layer
// grow them.

#include "base/values/uvalue.h"
#include "transport/values/ttimevalue.h"

class MContext;
class MEvent;

// An event's lock state as a small set of lock kinds: 1 position, 2 size,
// 4 other edits (the event flags 0x8, 0x40 and 0x4000); 0 is unlocked, which
// only a value that allows it takes. The event inspector's "locked" field.
class MLockValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(MLockValue, UValue)

    static constexpr int32 kPosition = 1;
    static constexpr int32 kSize = 2;
    static constexpr int32 kOther = 4;

    explicit MLockValue(bool allowUnlocked);
    MLockValue(const MLockValue& other) = default;

    int32 getValue() const override { return lockFlags; }
    // Bounded to getMin..getMax; a change is stored and signalled (1), the
    // same value signals nothing.
    void setValue(int32 value) override;
    int32 getMin() const override { return allowUnlocked ? 0 : 1; }
    int32 getMax() const override { return kPosition | kSize | kOther; }
    // " - " for 0, else "Position", "Size" and "Other" of the set kinds
    // joined by " + ".
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    int32 getValueType() const override { return 1; }

    // The bits of the event's lock flags.
    static int32 lockBitsOf(const MEvent* event);
    // Takes the event's bits through setValue.
    void setFromEvent(const MEvent* event);
    bool allowsUnlocked() const { return allowUnlocked; }

private:
    int32 lockFlags = 0;
    bool allowUnlocked;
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
