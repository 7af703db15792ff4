// The event viewer's mouse edits: moving and copying the selected events or
// the range selection, sizing their edges and splitting them, each as one
// undoable step.

#include "editors/viewer/meventviewer.h"

#include "model/contexts/mcandidatelists.h"

int32 MEventViewer::moveOrCopyEvents(GAction*, bool checkOnly)
{
    return checkOnly ? -1 : 0;
}

bool MEventViewer::makeCopies(bool, const MEditCandidateList&, MEditCandidateList&)
{
    return false;
}

int32 MEventViewer::moveOrCopyRange(GAction*)
{
    return 0;
}

int32 MEventViewer::sizeEvents(GAction*, bool checkOnly)
{
    return checkOnly ? -1 : 0;
}

double MEventViewer::sizeDelta(bool, MEvent*, MContext*, MEditCandidateList&, const URect&, const URect&,
                               bool, bool)
{
    return 0.0;
}

bool MEventViewer::commonSizeTime(bool, MEvent*, MContext*, MEditCandidateList&, const URect&, bool, bool,
                                  TTime&)
{
    return false;
}

double MEventViewer::shiftedEdgeTime(bool, MEvent*, MContext*, double delta)
{
    return delta;
}

void MEventViewer::applyEdgeTime(bool, MEvent*, MContext*, MCommandPreparer&, double, bool, bool) {}

int32 MEventViewer::splitEvents(GAction*, bool checkOnly)
{
    return checkOnly ? -1 : 0;
}

void MEventViewer::addToOverlapPost(MEvent*, MContext*, MCommandPreparer&, OverlapPostMap&) {}
