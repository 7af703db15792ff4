#pragma once
// MActiveContextImage, the event image of the part strip
// (MActiveContextViewer): each part is a plain labelled bar; a click makes
// its context the current one, a double click leaves the in-track edit mode,
// and a press on one of a part's 15-pixel end zones sizes the part in place.
//
// Sizing in place changes the part live while the button is held, as a
// manipulator on the program's event loop; only the whole change enters the
// history, as one "Size Part", and only when the part really changed. The
// drag holds the view, the contexts and the part until it ends, and keeps the
// root's live-edit mark (bit 0x4 of its flag word) set for exactly as long.

#include "editors/timeview/meventimage.h"

class MActiveContextImage : public MEventImage
{
    CM_DECLARE_CLASS_NO_RECORD(MActiveContextImage, MEventImage)

    static constexpr int32 kZoneWidth = 15;
    // The cursor over an end zone and over the rest of a part.
    static constexpr int32 kZoneCursor = 6;
    static constexpr int32 kPartCursor = 4;

    explicit MActiveContextImage(MTimeView* view);
    MActiveContextImage(const MActiveContextImage& other) = default;

    void draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
              const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    // Always a consuming null manipulator: what the press does is done by
    // the time it answers.
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point) override;
    bool updateCursor(const Veltraxon::Point& point) override;
    bool canSizeEdge(MEvent*, int32) override { return false; }

    // The first of the view's contexts whose part lies under the point.
    MContext* getContextAt(const Veltraxon::Point& point);
    // The two end zones of the context's part, kept inside the visible
    // part of the view; false without an enclosing context or rectangle.
    bool getBorderRects(MContext* context, URect& startZone, URect& endZone);
    // Whether the point lies in an end zone (the start zone wins where the
    // two overlap); a part with flag 0x40 has none.
    bool hitBorder(MContext* context, const Veltraxon::Point& point, URect* startZone, URect* endZone,
                   bool* isStart);
    bool dragBorder(MContext* context, const Veltraxon::Point& point);
    // Sizes the context's part in its enclosing context until the button is
    // released; false without a context.
    static bool sizePartInPlace(MTimeView* view, MContext* context, const Veltraxon::Point& point,
                                const URect& startZone, const URect& endZone, bool isStart);
};
