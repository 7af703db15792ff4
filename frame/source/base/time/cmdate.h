#pragma once
// CmDate, a calendar date held as one Julian day number (1 January 1901 is
// 2415386; 0 means no valid date). Every constructor and setter that meets an
// impossible date stores 0 rather than reporting it, so callers test the value.
// Years 0 to 99 stand for 1900 to 1999 wherever a year is given. Text goes
// through the platform's locale-aware formatter, so dates read and print in the
// user's style.

#include "base/object/cmobject.h"
#include "base/time/idate.h"

namespace Veltraxon
{
class String;
}
class CmTime;

class CmDate : public CmObject, public Veltraxon::IDateModifier
{
    CM_DECLARE_CLASS(CmDate, CmObject)

    CmDate() = default;
    explicit CmDate(uint32 dayNumber) : dayNumber(dayNumber) {}
    CmDate(int32 day, int32 month, int32 year);
    // The month by its English name, in any case ("march").
    CmDate(int32 day, const char16* monthName, int32 year);
    // With year 0, `dayCount` days after 1 January 1901; else the day
    // `dayCount` of the year (32 is 1 February).
    CmDate(int32 dayCount, int32 year);
    // The local day of the time.
    explicit CmDate(const CmTime& time);
    CmDate(const CmDate& other) : CmObject(other), Veltraxon::IDateModifier(), dayNumber(other.dayNumber) {}
    CmDate& operator=(const CmDate& other);
    ~CmDate() override = default;

    // FUnknown: both date identifiers answer the IDateModifier pointer.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Other dates compare by day number; other objects as root objects.
    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    uint32 hash(uint32 tableSize) const override;
    // One 32-bit integer, the day number.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The day number under "Julian"; restoring without it answers false and
    // keeps the date.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // IDate
    tresult getDay(int32& day) override;
    tresult getMonth(int32& month) override;
    tresult getYear(int32& year) override;
    tresult setToToday() override;
    tresult getText(int32 style, char16* buffer) override;
    // IDateModifier
    tresult setDay(int32 day) override;
    tresult setMonth(int32 month) override;
    tresult setYear(int32 year) override;

    uint32 getDayNumber() const { return dayNumber; }
    void setDayNumber(uint32 number) { dayNumber = number; }
    bool isValid() const { return dayNumber != 0; }

    // Today in local time.
    CmDate& setToday();

    // The day number of the date, 0 when impossible.
    static uint32 julianDay(int32 day, int32 month, int32 year);
    static bool isLeapYear(int32 year);
    // Days of the month (1 to 12) in the year; 0 for another month.
    static int32 daysInMonth(int32 month, int32 year);

    int32 dayOfMonth() const;
    int32 month() const;
    int32 year() const;

    // 1 = Monday ... 7 = Sunday for the full English name in any case; 0 for
    // anything else (abbreviations included).
    static int32 dayOfWeek(const char16* name);
    // 1 = January ... 12 = December, 0 when no full name matches.
    static int32 numberOfMonth(const char16* name);

    // The nearest day strictly before this one that falls on the weekday
    // (1 = Monday ... 7 = Sunday); date 0 for another weekday.
    CmDate previous(int32 weekday) const;
    CmDate previous(const char16* weekdayName) const;

    // Locale text of the date: style 1 medium, 2 long, else short.
    bool format(Veltraxon::String& text, int32 style) const;
    // Reads the short date style of the user's locale; false, unchanged, when
    // the text is not such a date.
    bool parse(const Veltraxon::String& text);

    static constexpr uint32 kFirstDay1901 = 2415386;

private:
    void fields(int32& day, int32& month, int32& year) const;

    uint32 dayNumber = 0;
};
