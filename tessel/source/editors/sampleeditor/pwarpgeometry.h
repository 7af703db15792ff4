#pragma once
// The positions the free warp tool and its gestures work with, for one time
// view over a sample viewer's clip. A display position is the view's time in
// samples minus the time scale's origin; the source position under it goes
// back through the viewer's warp context, and a tab's `warped` value is the
// display position without the event's stretch, in the clip's own domain.

#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/twarpscale.h"
#include "editors/timeview/ptimeview.h"

class MTimeEditController;
class PSampleEditController;
class PSampleViewer;
class GViewer;

class PWarpGeometry
{
public:
    // `view` gives the pixels (the sample viewer itself or its ruler).
    // Without `given` the viewer fills a context of its own.
    PWarpGeometry(PTimeView* view, PSampleViewer* viewer, const TWarpContext* given = nullptr);
    PWarpGeometry(const PWarpGeometry&) = delete;
    PWarpGeometry& operator=(const PWarpGeometry&) = delete;

    // The viewer filled the context and a clip scale is among its first
    // three scales.
    bool isValid() const { return valid; }
    // The context was filled (with or without a clip scale).
    bool hasContext() const { return filled; }
    PAudioWarpScale* getScale() const { return scale; }

    double displayAtX(int32 x) const;
    int32 xOfDisplay(double display) const;
    // A time of the view (any domain) as a display position, and back.
    double displayOfTime(const TTime& time) const;
    TTime timeOfDisplay(double display) const;
    double sourceOf(double display) const;
    double displayOfSource(double position) const;
    double warpedOf(double display) const;
    double displayOfTab(const PWarpTab& tab) const { return displayOfSource(tab.position); }

    // The time editor of a time view; null for other views.
    static MTimeEditController* timeEditorOf(GViewer* viewer);
    // The sample editor a view belongs to: its own unit, or (for the ruler,
    // which has none) the time editor's active unit or first sample editor.
    static PSampleEditController* sampleEditorOf(GViewer* viewer);

private:
    PTimeView* view;
    TTimeDomain sampleDomain;
    double origin = 0.0;
    TWarpContext own;
    const TWarpContext& context;
    PAudioWarpScale* scale = nullptr;
    PWarpFactor* factor = nullptr;
    bool filled = false;
    bool valid = false;
};
