#pragma once
// The markers of a project as the transport device navigates them: every
// marker event in the project's tracks, point markers as position markers and
// range markers as cycle markers, in global seconds. Marker n is the marker
// whose identifier is n. The markers are looked up on each call, so edits of
// the project are seen at once.
//
// Markers are read only: placing new ones waits for the marker track, which
// will hold them and make its edits undoable.

#include "transport/transport/imarkersource.h"

#include <vector>

class MRoot;

class MRootMarkerSource final : public IMarkerSource
{
public:
    // The root is not referenced: its activation owns the source.
    explicit MRootMarkerSource(MRoot* root) : root(root) {}
    ~MRootMarkerSource() = default;

    MRoot* getRoot() const { return root; }

    bool hasPositionMarkers() override;
    void setPositionMarker(int32 n, double seconds) override;
    bool getPositionMarker(int32 n, double& seconds) override;
    bool findMarker(int32 direction, double& seconds) override;
    int32 countCycleMarkers() override;
    void setCycleMarker(int32 index, double left, double right) override;
    bool getCycleMarker(int32 n, double& start, double& end) override;
    void showMarkerWindow() override {}

    struct Marker
    {
        int32 id;
        double start;
        double end;
    };
    // Sorted by start.
    std::vector<Marker> collect(bool ranges) const;

private:
    MRoot* root;
};
