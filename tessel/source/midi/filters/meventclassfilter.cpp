/*
 * Passes events by exact class name, by class and first data byte, or by any one of several
 * filters. The number filters ask the base class first, since only the matching name justifies
 * their cast to MMidiEvent.
 */
#include "midi/filters/meventclassfilter.h"

#include "midi/model/mmidievent.h"

#include <cstring>

bool MEventClassFilter::accepts(MEvent* event)
{
    return event && className && std::strcmp(event->className(), className) == 0;
}

MMidiControllerFilter::MMidiControllerFilter(int32 number)
    : MEventClassFilter("MMidiController"), number(number)
{
}

bool MMidiControllerFilter::accepts(MEvent* event)
{
    if (!MEventClassFilter::accepts(event)) return false;
    return number == -1 || static_cast<MMidiEvent*>(event)->getData1() == number;
}

MMidiPolyPressureFilter::MMidiPolyPressureFilter(int32 pitch)
    : MEventClassFilter("MMidiPolyPressure"), number(pitch)
{
}

bool MMidiPolyPressureFilter::accepts(MEvent* event)
{
    if (!MEventClassFilter::accepts(event)) return false;
    return number == -1 || static_cast<MMidiEvent*>(event)->getData1() == number;
}

MEventMacroOrFilter::MEventMacroOrFilter(MEventFilter* first)
{
    if (first) filters.add(first);
}

bool MEventMacroOrFilter::accepts(MEvent* event)
{
    // Null entries are skipped, and the first filter that passes the event ends the search, so
    // later ones are not asked.
    for (int32 i = 0; i < filters.count(); ++i)
        if (MEventFilter** filter = filters.at(i); filter && *filter && (*filter)->accepts(event))
            return true;
    return false;
}
