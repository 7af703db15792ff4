#pragma once
// The play-range track's event image, which carries a scheme of its own: it
// draws the ranges with the program's look but without grip, repeat, mute or
// stack decorations, keeps their names at their starts, and turns a double
// click on a range into the transport's locators. A component of the
// category "MEventImage" ("PPlayRangeEventImage"), made for an MTimeView.
// The transpose track's image is in ptesseltransposeeventimage.h.

#include "app/scheme/ptesseleventimagescheme.h"
#include "editors/timeview/meventimage.h"

class PTesselPlayRangeEventImage : public MEventImage, public PTesselPlayRangeEventImageScheme
{
    CM_DECLARE_CLASS_NO_RECORD(PTesselPlayRangeEventImage, MEventImage)

    // Makes the view collect overlap zones although the default scheme
    // asks for none.
    explicit PTesselPlayRangeEventImage(MTimeView* view);
    PTesselPlayRangeEventImage(const PTesselPlayRangeEventImage& other);

    void draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
              const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point) override;

    // A new image for an MTimeView (one reference for the caller), else null.
    static CmObject* create(Veltraxon::FUnknown* view);
};
