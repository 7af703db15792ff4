// Placeholders for the lane's mouse tools until the editing tools define
// them: no manipulator, nothing handled.
#include "editors/automation/pautotrackview.h"

GManipulator* PAutoTrackView::createManipulator(GTool*, const Veltraxon::Point&)
{
    return nullptr;
}
bool PAutoTrackView::trackManipulation(GManipulator*, const Veltraxon::Point&)
{
    return false;
}
