#pragma once
// ProcessTempoDialog: scales the tempo of a range of the tempo track so that
// the range takes a new length. The range comes from the selected tempo
// events or the locators; the user gives a new length, a new end or the
// factor ("Scaler", 0.2 to 5.0), and "Process" multiplies every tempo of the
// range by it (MTempoTrackEvent::processTempo). Lengths are compared in
// seconds whatever the time format shown. The time format is remembered in
// the preferences under "ProcessTempoDefaults".

#include "gui/dialogs/udialogcontroller.h"
#include "transport/time/ttime.h"

class MEditUnit;
class MTempoTrackEvent;
class TDiffTimeValue;
class TTimeFormatValue;
class TTimeValue;
class UFloatValue;

class ProcessTempoDialog : public UDialogController
{
    CM_DECLARE_CLASS_IDENTITY(ProcessTempoDialog, UDialogController)

    enum Index : int32
    {
        kLeftPpq = 0,
        kRightPpq = 1,
        kLeftTime = 2,
        kRightTime = 3,
        kCurrentLength = 4,
        kCurrentStart = 5, // the name answers no value
        kNewLength = 6,
        kNewEndTime = 7,
        kTimeFormat = 8,
        kScaler = 9,
        kProcess = 10,
        kExit = 11,
    };
    static constexpr const char8* kDefaultsGroup = "ProcessTempoDefaults";
    static constexpr const char8* kFormatKey = "TimeFormat";
    static constexpr const char16* kTitle = u"Process Tempo";

    // Refreshed fully at once; neither is held.
    ProcessTempoDialog(MTempoTrackEvent* track, MEditUnit* editUnit);

    UValue* findValue(const char8* name) override;
    void valueChanged(int32 index, UValue* value) override;

    double getRangeStart() const { return rangeStart; }
    double getRangeEnd() const { return rangeEnd; }

private:
    void refresh(bool full);
    TTimeValue* timeValue(int32 index) const;
    TDiffTimeValue* diffValue(int32 index) const;
    UFloatValue* scaler() const;
    TTimeDomain formatDomain() const;
    // Seconds of a range position in ticks.
    double secondsAt(double ppq) const;
    void setTimeQuietly(int32 index, const TTime& time);
    void setNewEndSeconds(double seconds);

    MTempoTrackEvent* track;
    MEditUnit* editUnit;
    TTimeDomain musical;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
};
