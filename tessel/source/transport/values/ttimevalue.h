#pragma once
// The observable values behind every time field: a time, a length between two
// times, a time domain or a display format, and the tempo and signature of the
// transport panel.
//
// A time value writes and parses its time in the format of its domain
// (TTimeFields) and adds the transport device's display offsets on the way:
// the time display offset for linear times (not for feet and frames while
// they count from the project start) and the bar offset for musical ones.
// Raw and length values show the plain time. A value that follows the
// transport shows and parses in the transport's display domain instead of its
// own and hears the display-format object's change notices. A time value
// keeps to its range: 0 to 365 days, or symmetric around 0 when bipolar.
//
// Every value starts with its numeric and enabled bits set (514 in the low
// bits of the flags word).

#include "base/values/ufloatvalue.h"
#include "base/values/urationalvalue.h"
#include "base/values/uvalue.h"
#include "transport/time/ttime.h"

class TTimeFields;

class TTimeValueBase : public UValue
{
    CM_DECLARE_CLASS_IDENTITY(TTimeValueBase, UValue)

    // The time flags word.
    static constexpr uint32 kRaw = 1;             // no display offset
    static constexpr uint32 kFollowTransport = 2; // the transport's display domain
    static constexpr uint32 kLength = 4;          // a duration
    static constexpr uint32 kCompact = 8;         // leading zeros hidden, bars unpadded
    static constexpr uint32 kBipolar = 16;        // the range is symmetric around 0
    static constexpr uint32 kNoSubframes = 32;    // never show subframes
    // What a value handed to a temporary copy of itself passes on.
    static constexpr uint32 kDisplayBits = kRaw | kLength | kCompact | kNoSubframes;

    TTimeValueBase();
    TTimeValueBase(const TTimeValueBase& other);
    // Stops depending on the display-format object.
    ~TTimeValueBase() override;

    // The domain in which text is written and parsed.
    virtual TTimeDomain getDomain() const = 0;
    virtual void getFields(TTimeFields& fields) const = 0;
    // Takes the time from the fields; `update` sends the value's update.
    virtual void setFields(const TTimeFields& fields, bool update) = 0;
    virtual bool isCompact() const { return (timeFlags & kCompact) != 0; }
    virtual void setCompact(bool state) { setTimeFlag(kCompact, state); }

    uint32 getTimeFlags() const { return timeFlags; }
    // Sets or clears bits other than following the transport.
    void setTimeFlag(uint32 bit, bool state);
    void setRaw(bool state) { setTimeFlag(kRaw, state); }
    bool isRaw() const { return (timeFlags & kRaw) != 0; }
    void setLength(bool state) { setTimeFlag(kLength, state); }
    bool isLength() const { return (timeFlags & kLength) != 0; }
    virtual void setFollowTransport(bool state);
    virtual bool isFollowTransport() const { return (timeFlags & kFollowTransport) != 0; }

    void toString(Veltraxon::String& out) const override;
    // Empty or null text is ignored.
    void fromString(const char16* text) override;
    // The text with the compact form for the duration of the call.
    void getDisplayString(Veltraxon::String& out) override;

    // From the display-format object: 1 the format changed (the value tells
    // its own change), 2 it goes (the value stops following).
    void update(CmObject* sender, int32 code) override;
    using UValue::update;

protected:
    // The fields' flags from the value's time flags.
    uint16 fieldFlags() const;
    void changedNow() { notifyChanged(); }

private:
    void follow(bool state);

    uint32 timeFlags = 0;
    CmObject* formatObject = nullptr;
};

class TTimeDomainValue;

class TTimeValue : public TTimeValueBase
{
    CM_DECLARE_CLASS_NO_RECORD(TTimeValue, TTimeValueBase)

    static constexpr double kMaximumSeconds = 31536000.0; // 365 days

    // Copies the time as it is.
    explicit TTimeValue(const TTime& time = TTime(), bool bipolar = false);
    // Time 0 in the domain.
    explicit TTimeValue(const TTimeDomain& domain, bool bipolar = false);
    TTimeValue(const TTimeValue& other);

    // Following the transport: its display domain (when there is a transport).
    TTimeDomain getDomain() const override;
    void getFields(TTimeFields& fields) const override;
    void setFields(const TTimeFields& fields, bool update) override;

    virtual void setSeconds(double seconds, bool update);
    virtual double getSeconds() const { return time.seconds(); }
    virtual bool setDomainFrom(const UValue* value);

    const TTime& getTime() const { return time; }
    void getMinTime(TTime& out) const { out = TTime(time.domain, minimum); }
    void getMaxTime(TTime& out) const { out = TTime(time.domain, maximum); }
    // Converted into the value's domain and limited to the range; tells the
    // dependents when the time changed, or always with `update`.
    void setTime(const TTime& newTime, bool update = false);
    // A maximum below the new minimum rises to it; the time is limited anew.
    void setMinTime(const TTime& limit);
    void setMaxTime(const TTime& limit);
    // Converts the time and the range; ignored while following the transport.
    void setDomain(const TTimeDomain& domain);

    // The integer views: the time truncated, the range ends limited to 32 bits.
    int32 getValue() const override;
    // Not limited to the range.
    void setValue(int32 number) override;
    int32 getMin() const override;
    int32 getMax() const override;
    // 480 ticks in a musical domain, else one unit.
    void increment() override;
    void decrement() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

protected:
    // After loading: the range follows a changed domain.
    void adoptLoadedDomain(const TTimeDomain& before);
    double clamp(double value) const;

    TTime time;
    double minimum = 0.0;
    double maximum = 0.0;
};

// A pre-roll or post-roll field.
class TPrerollValue : public TTimeValue
{
    CM_DECLARE_CLASS_NO_RECORD(TPrerollValue, TTimeValue)

    using TTimeValue::TTimeValue;
    TPrerollValue(const TPrerollValue& other) = default;
};

// Shows another time value in its own domain: follows the target's changes
// and hands its own changes back to it.
class TTimeProxyValue : public TTimeValue
{
    CM_DECLARE_CLASS_NO_RECORD(TTimeProxyValue, TTimeValue)

    explicit TTimeProxyValue(const TTimeDomain& domain = TTimeDomain()) : TTimeValue(domain, false) {}
    TTimeProxyValue(const TTimeProxyValue& other);
    ~TTimeProxyValue() override;

    // Holds a reference on the target and copies its state at once; null
    // lets go.
    void setTarget(TTimeValue* target);
    TTimeValue* getTarget() const { return target; }

    void update(CmObject* sender, int32 code) override;
    using UValue::update;
    void didChange(int32 code) override;

private:
    void takeFromTarget();

    TTimeValue* target = nullptr;
    bool fromTarget = false;
};

// A length from a start time to an end time, in the start's domain.
class TDiffTimeValue : public TTimeValueBase
{
    CM_DECLARE_CLASS_NO_RECORD(TDiffTimeValue, TTimeValueBase)

    // Two zero times in seconds.
    TDiffTimeValue();
    TDiffTimeValue(const TTimeDomain& domain, double start, double end);
    TDiffTimeValue(const TTime& start, const TTime& end);
    TDiffTimeValue(const TDiffTimeValue& other) = default;

    void getTimes(TTime& start, TTime& end) const;
    // Both ends at once, each in the start's domain; tells the dependents
    // (unless notices are off).
    void setTimes(const TTime& newStart, const TTime& newEnd)
    {
        start = newStart;
        end = TTime(start.domain, newEnd.convertTo(start.domain));
        if (isNotifyEnabled()) changedNow();
    }
    const TTime& getStart() const { return start; }
    const TTime& getEnd() const { return end; }
    void setDomain(const TTimeDomain& domain);

    TTimeDomain getDomain() const override { return start.domain; }
    // Always zero-based; musical lengths are counted in bars, beats,
    // sixteenths and ticks with borrows.
    void getFields(TTimeFields& fields) const override;
    // Moves the end.
    void setFields(const TTimeFields& fields, bool update) override;

    // Moves the end by 480 ticks, 0.001 s or one unit.
    void increment() override;
    void decrement() override;

private:
    void stepEnd(double direction);

    TTime start;
    TTime end;
};

// A domain chooser: menu entries for the types 0 to 7 and samples (index 8).
class TTimeDomainValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(TTimeDomainValue, UValue)

    TTimeDomainValue(int32 type = TTimeDomain::kSeconds, double rate = 1.0);
    TTimeDomainValue(Veltraxon::ITempoTrack* tempoTrack, Veltraxon::ISignatureTrack* signatureTrack);
    explicit TTimeDomainValue(const TTimeDomain& domain);
    TTimeDomainValue(const TTimeDomainValue& other) = default;

    virtual TTimeDomain getDomain() const { return domain; }
    // Samples take the transport's sample rate, the musical type the
    // transport's musical domain, others rate 1; tells the dependents only
    // when type or period changed.
    void setType(int32 type);
    int32 getType() const { return domain.getType(); }

    // The menu index; a type without an entry reads as seconds.
    int32 getValue() const override;
    void setValue(int32 index) override;
    int32 getMin() const override { return 0; }
    int32 getMax() const override { return 8; }
    // The format name; parsing selects the first type whose name is the text.
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;

protected:
    TTimeDomain domain;
};

// The format menu of time displays: "Bars+Beats", "Seconds", time code (the
// transport's frame rate) and "Samples".
class TTimeFormatValue : public TTimeDomainValue
{
    CM_DECLARE_CLASS_NO_RECORD(TTimeFormatValue, TTimeDomainValue)

    using TTimeDomainValue::TTimeDomainValue;
    TTimeFormatValue(const TTimeFormatValue& other) = default;

    // A time code type answers the transport's current frame rate.
    TTimeDomain getDomain() const override;
    // Every time code type is index 2; the user rate reads as seconds.
    int32 getValue() const override;
    void setValue(int32 index) override;
    int32 getMax() const override { return 3; }
    // The short name ("Timecode" for time code).
    void toString(Veltraxon::String& out) const override;
};

// 1 to 300 beats per minute, 120 at first, two digits after the point.
class TTempoValue : public UFloatValue
{
    CM_DECLARE_CLASS_NO_RECORD(TTempoValue, UFloatValue)

    TTempoValue();
    TTempoValue(const TTempoValue& other) = default;
};

// A time signature, 4/4 at first: numerators 1 to 9, denominators 2, 4 or 8.
class TSignatureValue : public URationalValue
{
    CM_DECLARE_CLASS_NO_RECORD(TSignatureValue, URationalValue)

    TSignatureValue();
    TSignatureValue(const TSignatureValue& other) = default;

protected:
    // A denominator between two of 2, 4 and 8 snaps up when the present one is
    // the lower of the two (stepping up), else down.
    void normalize(int32& numerator, int32& denominator) const override;
};
