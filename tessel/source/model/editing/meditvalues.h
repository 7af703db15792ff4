#pragma once
// The values an event editor binds to an event's properties: its lock state
// and a length or offset that counts from the event's start in the event's
// own domain. The info line shows them; the event editors of the GUI layer
// grow them.

#include "base/values/uvalue.h"
#include "transport/values/ttimevalue.h"

#include <cstdint>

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

// A span of time measured from a reference point of one event: its length
// (forward from its start, kLength), the length of a fade-out or of the left
// side of a crossfade (back from its end, kFadeOut), or its offset (back from
// its start, kOffset). The span is kept in the event's own domain (ticks for
// an event kept in musical time) and shown in the value's display domain: a
// musical display counts bars, beats, sixteenths and ticks from the
// reference point with the signature in force there, so the same span reads
// differently at another place; a linear display of a musical span follows
// the tempo there.
//
// The value holds its event, and its context when it owns it. Whoever wants
// it to follow tempo, signature and part changes makes it a dependent of the
// context's root; a value that does not own its context drops it when the
// context's part empties. After `detach` it shows and steps nothing.
class MRelativeTimeValue : public TTimeValue
{
    CM_DECLARE_CLASS_NO_RECORD(MRelativeTimeValue, TTimeValue)

    static constexpr int32 kLength = 0;
    static constexpr int32 kFadeOut = 1;
    static constexpr int32 kOffset = 2;

    // `ownsContext`: the value holds a reference to the context.
    MRelativeTimeValue(MEvent* event, MContext* context, int32 referenceType, bool ownsContext);
    MRelativeTimeValue(const MRelativeTimeValue& other);
    MRelativeTimeValue& operator=(const MRelativeTimeValue&) = delete;
    ~MRelativeTimeValue() override;

    void setEventAndContext(MEvent* event, MContext* context);
    // A change is stored and told (1).
    void setSpan(double span);
    double getSpan() const { return time.value; }
    // The display domain of the value's own (used unless the value follows
    // the global display format); a change is told.
    void setDisplayDomain(const TTimeDomain& domain);
    // Hides TTimeValue's conversion: for this value a domain is only how it
    // is shown.
    void setDomain(const TTimeDomain& domain) { setDisplayDomain(domain); }
    // setSpan, then the edit is signalled.
    void setSpanAndUpdate(double span);
    // Stops watching the root, lets go of an owned context and forgets it.
    void detach();
    // Registers the value with the context's root (or stops), so that
    // tempo, signature and part changes reach `update`.
    void watchRoot(bool state);
    bool isWatchingRoot() const { return watching != nullptr; }

    // The names the event controllers use.
    double getRelative() const { return getSpan(); }
    // `update` signals the edit.
    void setRelative(double value, bool update) { update ? setSpanAndUpdate(value) : setSpan(value); }

    MEvent* getEvent() const { return event; }
    MContext* getContext() const { return context; }
    int32 getMode() const { return referenceType; }
    int32 getReferenceType() const { return referenceType; }
    bool ownsItsContext() const { return ownsContext; }

    // ----- Replaced operations of the time values -----
    // From the context's root: see the class comment; other senders go to
    // the base.
    void update(CmObject* sender, int32 code) override;
    using UValue::update;
    // Truncated toward zero, within the 32-bit range.
    int32 getValue() const override;
    int32 getMin() const override { return INT32_MIN; }
    int32 getMax() const override { return INT32_MAX; }
    // One unit of the display domain (a quarter note when musical), or the
    // front editor's snap step when it answers "GetSnapRange".
    void increment() override;
    void decrement() override;
    // The global display format when the value follows it, else its own.
    TTimeDomain getDomain() const override;
    TTimeDomain getDisplayDomain() const { return getDomain(); }
    void getFields(TTimeFields& fields) const override;
    void setFields(const TTimeFields& fields, bool update) override;

private:
    // The reference point in global seconds.
    double referencePoint() const;
    // The span's ends in ticks; false without a tempo track.
    bool spanTicks(double& a, double& b) const;
    void step(double direction);

    MEvent* event = nullptr;
    MContext* context = nullptr;
    TTimeDomain displayDomain;
    int32 referenceType = kLength;
    bool ownsContext = false;
    // The root the value is a dependent of.
    CmObject* watching = nullptr;
};
