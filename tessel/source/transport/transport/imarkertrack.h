#pragma once
// The marker track interface: a track that offers the transport device its
// markers (the play-range track through its accessor). Positions are seconds;
// a result flag of 1 means found. Operations in slot order, after FUnknown's.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMarkerTrack : public FUnknown
{
public:
    virtual int32 getMarkerCount() = 0;
    virtual void addMarker(double seconds, int32 option) = 0;
    virtual int32 getMarkerPosition(int32 index, double& seconds) = 0;
    // Direction 0 forward, 1 backward; the position is replaced when found.
    virtual int32 findMarker(int32 direction, double& seconds) = 0;
    virtual int32 getCycleMarkerCount() = 0;
    virtual void setCycleMarker(int32 index, double left, double right) = 0;
    virtual int32 getCycleMarker(int32 index, double& start, double& end) = 0;
    virtual int32 hasPositionMarkers() = 0;
    virtual void showMarkerWindow() = 0;

    static const FUID iid;

protected:
    ~IMarkerTrack() = default;
};

} // namespace Veltraxon
