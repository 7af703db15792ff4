#include "editors/standins/ptrackviewlist.h"

#include "model/devices/standins/ptracklist.h"

PTrackViewList::PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list) : GViewer(frame), list(list) {}

int32 PTrackViewList::getTrackListNumber() const
{
    return list ? list->getNumber() : -1;
}

PTrackControlList::PTrackControlList(const Veltraxon::Rect& frame, PTrackList* list) : UView(frame), list(list) {}

PTrackControlMemory::PTrackControlMemory(const Veltraxon::Rect& frame, PTrackList* list)
    : UView(frame), list(list)
{
}
