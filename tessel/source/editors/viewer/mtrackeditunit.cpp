/*
 * Answers the event area's three questions from the viewer set at the time, with a neutral value
 * without one.
 */
#include "editors/viewer/mtrackeditunit.h"

#include "editors/viewer/meventviewer.h"

int32 MTrackEditUnit::maxValue()
{
    return viewer ? viewer->maxValue() : -1;
}

bool MTrackEditUnit::isTransposedDisplay()
{
    return viewer && viewer->showsTransposedPitches();
}

int16 MTrackEditUnit::transposeAt(double seconds, MContext* context)
{
    return viewer ? viewer->transposeAt(seconds, context) : 0;
}
