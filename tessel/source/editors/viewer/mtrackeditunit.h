#pragma once
// The edit-unit face of the editor inside a track row: the track's entry asks
// it the three time-view questions of the event area, and it passes them to
// the event viewer it serves. The class that derives from it (the key editor
// inside a track) sets that viewer when it makes it and answers the rest of
// the interface.

#include "model/project/ieditunit.h"

class MEventViewer;

class MTrackEditUnit : public IEditUnit
{
public:
    MTrackEditUnit() = default;
    MTrackEditUnit(const MTrackEditUnit&) = delete;
    MTrackEditUnit& operator=(const MTrackEditUnit&) = delete;
    virtual ~MTrackEditUnit() = default;

    // The viewer's largest value; -1 without a viewer.
    int32 maxValue() override;
    // The viewer's flag or the program-wide switch; false without a viewer.
    bool isTransposedDisplay() override;
    // The viewer's transposition at the time; 0 without a viewer.
    int16 transposeAt(double seconds, MContext* context) override;

    // Not owned: the deriving class keeps the viewer for as long as it is set.
    void setViewer(MEventViewer* served) { viewer = served; }
    MEventViewer* getViewer() const { return viewer; }

protected:
    MEventViewer* viewer = nullptr;
};
