/*
 * Works on a range of musical positions and turns a wanted length, end or factor into one tempo
 * factor for it. refresh(true) takes the range from the selection or the locators and resets the
 * factor to 1; refresh(false) just brings the lengths and the Process button up to date.
 * valueChanged converts an edit of one field into the others and writes the new end time before it
 * calls refresh, which derives the new length from it. Times are written with notification off, so
 * that these updates do not loop. The tempo track stays untouched until Process is pressed.
 */
#include "model/tempo/mprocesstempodialog.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "model/editing/meditunit.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

void registerDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    int32 format = 0;
    // A format that is already stored is kept; 1 is written just when there is no entry yet.
    if (pool && !pool->getInt(ProcessTempoDialog::kDefaultsGroup, ProcessTempoDialog::kFormatKey, format))
        pool->setInt(ProcessTempoDialog::kDefaultsGroup, ProcessTempoDialog::kFormatKey, int32(1));
}

FInitializer gProcessTempoDefaults(registerDefaults, "ProcessTempoDialog");

int32 storedFormat()
{
    int32 format = 1;
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->getInt(ProcessTempoDialog::kDefaultsGroup, ProcessTempoDialog::kFormatKey, format);
    return format;
}

} // namespace

ProcessTempoDialog::ProcessTempoDialog(MTempoTrackEvent* track, MEditUnit* editUnit)
    : UDialogController("ProcessTempoDialog", MEditUnit::toObject(editUnit)), track(track), editUnit(editUnit)
{
    MRoot* root = editUnit ? editUnit->getFirstRoot() : nullptr;
    if (root)
        musical = TTimeDomain(root->getTempoTrack(), root->getSignatureTrack());
    else if (track)
        musical = track->getTempoNode()->getDomain();
    // The format is made first because the domain of the times depends on it, yet it is added
    // later to land on its index 8.
    auto* format = new TTimeFormatValue(TTimeDomain::kSeconds);
    format->setType(storedFormat());
    addValue(new TTimeValue(musical), "LeftPPQ");
    addValue(new TTimeValue(musical), "RightPPQ");
    const TTimeDomain shown = format->getDomain().isMusical() ? musical : format->getDomain();
    addValue(new TTimeValue(shown), "LeftTime");
    addValue(new TTimeValue(shown), "RightTime");
    addValue(new TDiffTimeValue(shown, 0.0, 0.0), "CurrentLength");
    addValue(new UValue, ""); // "CurrentStart" keeps its index and answers no value
    addValue(new TDiffTimeValue(shown, 0.0, 0.0), "NewLength");
    addValue(new TTimeValue(shown), "NewEndTime");
    addValue(format, "TimeFormat");
    auto* factor = new UFloatValue(0.2f, 5.0f);
    factor->setFloat(1.0f);
    addValue(factor, "Scaler");
    addValue(new UValue, "Process");
    addValue(new UValue, "Exit");
    // refresh reaches the values by index, so it has to run after the last one is added.
    refresh(true);
}

UValue* ProcessTempoDialog::findValue(const char8* name)
{
    // Lookup by name hides the placeholder, while getValueAt still counts it at index 5.
    if (!name || !*name || std::strcmp(name, "CurrentStart") == 0) return nullptr;
    return UDialogController::findValue(name);
}

TTimeValue* ProcessTempoDialog::timeValue(int32 index) const
{
    return static_cast<TTimeValue*>(getValueAt(index));
}

TDiffTimeValue* ProcessTempoDialog::diffValue(int32 index) const
{
    return static_cast<TDiffTimeValue*>(getValueAt(index));
}

UFloatValue* ProcessTempoDialog::scaler() const
{
    return static_cast<UFloatValue*>(getValueAt(kScaler));
}

TTimeDomain ProcessTempoDialog::formatDomain() const
{
    // Bars and beats count in the project's own tracks.
    const TTimeDomain shown = static_cast<TTimeFormatValue*>(getValueAt(kTimeFormat))->getDomain();
    return shown.isMusical() ? musical : shown;
}

double ProcessTempoDialog::secondsAt(double ppq) const
{
    return track ? track->ppqToSeconds(ppq) : TTime(musical, ppq).seconds();
}

// For the two length values the time is the end of the range, not a duration: with the start at 4
// s, an end of 10 s shows 6 s. rangeStart must therefore be up to date before the call.
void ProcessTempoDialog::setTimeQuietly(int32 index, const TTime& time)
{
    UValue* value = getValueAt(index);
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    if (index == kCurrentLength || index == kNewLength)
    {
        // The length's start is the range start.
        diffValue(index)->setTimes(TTime(TTimeDomain::secondsDomain, secondsAt(rangeStart)), time);
    }
    else
    {
        timeValue(index)->setTime(time);
    }
    value->enableNotify(notify);
}

void ProcessTempoDialog::setNewEndSeconds(double seconds)
{
    setTimeQuietly(kNewEndTime, TTime(TTimeDomain::secondsDomain, seconds));
}

void ProcessTempoDialog::refresh(bool full)
{
    // Without an available edit unit nothing is updated, not even the lengths or the button.
    if (!editUnit || editUnit->getAvailability() == 0) return;
    const TTimeDomain shown = formatDomain();
    if (full)
    {
        std::vector<MEvent*> selected;
        editUnit->getSelectedEvents(selected, "MTempoEvent");
        // The selection is not assumed to be in time order, and front and back have to be the
        // earliest and the latest event.
        std::sort(selected.begin(), selected.end(),
                  [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
        // One tempo event spans no range, so fewer than two fall back on the locators.
        if (selected.size() < 2)
        {
            TGTransport* transport = TGTransport::getGlobal();
            rangeStart = transport ? transport->getLeftLocator().convertTo(musical) : 0.0;
            rangeEnd = transport ? transport->getRightLocator().convertTo(musical) : 0.0;
            // Crossed locators collapse to an empty range at the left one, which leaves Process
            // disabled.
            if (rangeEnd < rangeStart) rangeEnd = rangeStart;
        }
        else
        {
            MEvent* first = selected.front();
            MEvent* last = selected.back();
            if (last == first) last = static_cast<MEvent*>(first->getNext());
            if (!last) last = first;
            rangeStart = first->getStart();
            rangeEnd = last->getStart();
        }
        setTimeQuietly(kLeftPpq, TTime(musical, rangeStart));
        setTimeQuietly(kRightPpq, TTime(musical, rangeEnd));
        UFloatValue* factor = scaler();
        factor->setFloatRange(0.2f, 5.0f);
        setQuietly(factor, 1.0f);
        for (int32 index : {kLeftTime, kRightTime, kNewEndTime})
        {
            timeValue(index)->setDomain(shown);
        }
        for (int32 index : {kCurrentLength, kNewLength})
            diffValue(index)->setDomain(shown);
        setTimeQuietly(kLeftTime, TTime(musical, rangeStart));
        setTimeQuietly(kRightTime, TTime(musical, rangeEnd));
        setNewEndSeconds(secondsAt(rangeEnd));
    }
    getValueAt(kProcess)->setEnabled(rangeEnd > rangeStart && scaler()->getFloat() != 1.0f);
    setTimeQuietly(kCurrentLength, TTime(TTimeDomain::secondsDomain, secondsAt(rangeEnd)));
    setTimeQuietly(kNewLength,
                   TTime(TTimeDomain::secondsDomain, timeValue(kNewEndTime)->getTime().seconds()));
}

void ProcessTempoDialog::valueChanged(int32 index, UValue* value)
{
    const double startSeconds = secondsAt(rangeStart);
    const double currentLength = secondsAt(rangeEnd) - startSeconds;
    switch (index)
    {
    case kLeftPpq:
    case kRightPpq:
    case kLeftTime:
    case kRightTime:
    {
        const double ppq = static_cast<TTimeValue*>(value)->getTime().convertTo(musical);
        const bool left = index == kLeftPpq || index == kLeftTime;
        (left ? rangeStart : rangeEnd) = ppq;
        if (index == kLeftPpq || index == kRightPpq)
            setTimeQuietly(left ? kLeftTime : kRightTime, TTime(musical, ppq));
        else
            setTimeQuietly(left ? kLeftPpq : kRightPpq, TTime(musical, ppq));
        // A moved border drops the earlier factor, which was worked out for the old range.
        setQuietly(scaler(), 1.0f);
        setNewEndSeconds(secondsAt(rangeEnd));
        refresh(false);
        break;
    }
    case kNewLength:
    {
        const TDiffTimeValue* length = diffValue(kNewLength);
        const double wanted = length->getEnd().seconds() - length->getStart().seconds();
        // A zero length would divide by zero. The factor and the end stay, and refresh writes the
        // old length back.
        if (wanted != 0.0)
        {
            // A higher tempo shortens the range, so the factor is old length over new: 10 s to 8 s
            // gives 1.25. A wish for 1 s gives 10, is held at 5.0, and the end lands 10 / 5 = 2 s
            // after the start.
            setQuietly(scaler(), static_cast<float>(currentLength / wanted));
            // The factor keeps to its bounds; the end follows what it became.
            setNewEndSeconds(startSeconds + currentLength / scaler()->getFloat());
        }
        refresh(false);
        break;
    }
    case kNewEndTime:
    {
        const double wanted = timeValue(kNewEndTime)->getTime().seconds() - startSeconds;
        if (wanted > 0.0)
        {
            setQuietly(scaler(), static_cast<float>(currentLength / wanted));
            setNewEndSeconds(startSeconds + currentLength / scaler()->getFloat());
        }
        refresh(false);
        break;
    }
    case kScaler:
    {
        const float factor = scaler()->getFloat();
        // At factor 1 the end is converted directly, since start + (end - start) in floating point
        // may miss it slightly.
        setNewEndSeconds(factor == 1.0f ? secondsAt(rangeEnd) : startSeconds + currentLength / factor);
        refresh(false);
        break;
    }
    case kTimeFormat:
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setInt(kDefaultsGroup, kFormatKey, static_cast<TTimeFormatValue*>(value)->getType());
        // The new domain needs a full refresh, which also resets the factor and takes the range
        // anew from the selection or the locators.
        refresh(true);
        break;
    case kProcess:
        // Repeats the conditions that enable the button, so a press that arrives anyway changes
        // nothing.
        if (value->getValue() == 0 || !track || !(rangeEnd > rangeStart) || scaler()->getFloat() == 1.0f)
            break;
        track->processTempo(rangeStart, rangeEnd, scaler()->getFloat());
        if (TGTransport* transport = TGTransport::getGlobal()) transport->update(track, 1);
        // The factor goes back to 1 here, so pressing Process again does not scale the range
        // twice.
        refresh(true);
        break;
    case kExit:
        close();
        break;
    default:
        break;
    }
}
