#pragma once
// PTrackListCollection, the track lists that the project window shows, as the
// document model asks them: how many there are. The track views replace it.

#include "base/object/cmobject.h"

class PTrackListCollection : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PTrackListCollection, CmObject)

    explicit PTrackListCollection(int32 count = 1) : trackLists(count) {}
    PTrackListCollection(const PTrackListCollection& other) = default;

    virtual int32 countTrackLists() const { return trackLists; }
    void setTrackListCount(int32 count) { trackLists = count; }

private:
    int32 trackLists;
};
