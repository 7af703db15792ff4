#pragma once
// CmTime, a point in local time held as unsigned seconds since 1 January 1901,
// 00:00:00 local standard time, so the range ends on 6 February 2037 at
// 06:28:15. Daylight saving time is removed on the way in and added back on the
// way out (`toLocal`, `hour`, `minute`); whether it applies to a moment comes
// from the system's zone database. A time built from hours, minutes and seconds
// alone lies on the reference day, 1 January 1901.

#include "base/object/cmobject.h"
#include "base/time/itime.h"

namespace Veltraxon
{
class String;
}
class CmDate;

// The platform's 64-bit time stamp: seconds since 1 January 1904, UTC (48 bits
// split into high and low parts) and a fraction of 1/65536 seconds.
struct UTCDateTime
{
    uint16 highSeconds = 0;
    uint32 lowSeconds = 0;
    uint16 fraction = 0;
};

class CmTime : public CmObject, public Veltraxon::ITime
{
    CM_DECLARE_CLASS(CmTime, CmObject)

    CmTime() = default;
    explicit CmTime(uint32 seconds) : seconds(seconds) {}
    // Clock time on the reference day, without any other adjustment.
    CmTime(int32 hour, int32 minute, int32 second);
    // The local wall-clock time on the date (daylight saving time removed).
    CmTime(const CmDate& date, int32 hour, int32 minute, int32 second);
    // The date with the local clock time of `clock`.
    CmTime(const CmDate& date, const CmTime& clock);
    CmTime(const CmTime& other) : CmObject(other), Veltraxon::ITime(), seconds(other.seconds) {}
    CmTime& operator=(const CmTime& other);
    ~CmTime() override = default;

    // FUnknown: the ITime identifier answers the ITime pointer.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Other times compare by seconds; other objects as root objects.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    uint32 hash(uint32 tableSize) const override;
    // One 32-bit integer, the seconds.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The seconds under "Seconds"; restoring without it answers false and keeps
    // the time.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // ITime
    tresult getHour(int32& hour) override;
    tresult getMinute(int32& minute) override;
    tresult getSecond(int32& second) override;
    tresult setToNow() override;
    tresult getDate(Veltraxon::FUnknown* date) override;

    uint32 getSeconds() const { return seconds; }
    void setSeconds(uint32 value) { seconds = value; }

    // The date all times count from: CmDate(0, 0), 1 January 1901.
    static const CmDate& referenceDate();
    // The clock time on the date taken as standard time, without any
    // daylight-saving adjustment.
    static CmTime localTime(const CmDate& date, int32 hour, int32 minute, int32 second);

    // Now, in local standard time.
    CmTime& setNow();
    // A copy an hour later when daylight saving time applies.
    CmTime toLocal() const;

    // Local clock fields (daylight saving time applied).
    int32 hour() const;
    int32 minute() const;
    int32 second() const;
    // The clock fields of the standard time.
    int32 hourStandard() const;
    int32 minuteStandard() const;

    // True when the local zone observes daylight saving time at this moment.
    bool isDST() const;
    // The old North American rule dates, at 2:00 and 1:00 standard time: begin
    // is a week after the last Sunday before 31 March (before 1987 the last
    // Sunday before 30 April; 6 January 1974, 23 February 1975), end the last
    // Sunday before 31 October. `isDST` does not use them: zones differ, and it
    // asks the zone database.
    static CmTime beginDST(int32 year);
    static CmTime endDST(int32 year);

    // The local clock time as locale text: medium time style or short.
    bool format(Veltraxon::String& text, bool medium) const;
    // Reads a clock time, with or without a date, in any of the user's time
    // styles. A clock time alone lies on the reference day. False, unchanged,
    // when no style reads the text.
    bool parse(const Veltraxon::String& text);
    // False, unchanged, when the stamp has no local time.
    bool fromUTCDateTime(const UTCDateTime& value);

    // 1 January 1970 UTC in seconds since 1 January 1904.
    static constexpr int64 kUnixFrom1904 = 2082844800;

private:
    uint32 seconds = 0;
};
