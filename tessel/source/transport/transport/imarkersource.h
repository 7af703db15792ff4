#pragma once
// The project's markers as the transport device sees them: the project root
// answers this interface and sets it on the device when its project becomes
// current. Times are seconds. Operations in slot order.

#include "base/object/ftypes.h"

class IMarkerSource
{
public:
    virtual bool hasPositionMarkers() = 0;
    // n = -1 adds a new marker.
    virtual void setPositionMarker(int32 n, double seconds) = 0;
    // False when marker n does not exist.
    virtual bool getPositionMarker(int32 n, double& seconds) = 0;
    // From `seconds` to the next (direction 0) or previous (1) marker; the
    // time is replaced. False when there is none.
    virtual bool findMarker(int32 direction, double& seconds) = 0;
    virtual int32 countCycleMarkers() = 0;
    // index -1 adds a new cycle marker.
    virtual void setCycleMarker(int32 index, double left, double right) = 0;
    // False when cycle marker n does not exist.
    virtual bool getCycleMarker(int32 n, double& start, double& end) = 0;
    virtual void showMarkerWindow() = 0;

protected:
    ~IMarkerSource() = default;
};
