#pragma once
// The look of transpose events in the transpose track's row: a body in one
// of twelve colours that step around the circle of fifths by the semitones
// (the skin's "eventBack" for none), a bar from the middle up for a shift up
// and down for a shift down, as long as the shift is large, and the shift as
// a signed number. A click on that number edits it in place. Made for an
// MTimeView as the component "PTransposeEventImage" of "MEventImage".

#include "app/scheme/ptesseleventimagescheme.h"
#include "editors/timeview/meventimage.h"

class MTransposeEvent;

class PTesselTransposeEventImage : public MEventImage, public PTesselEventImageScheme
{
    CM_DECLARE_CLASS(PTesselTransposeEventImage, MEventImage)

    static constexpr int32 kColorCount = 13;
    // Entry of the table for events without a shift.
    static constexpr int32 kNoShiftColor = 12;
    // The strip at the left of an event that keeps the image's base handling.
    static constexpr int32 kBaseStripWidth = 20;
    static constexpr int32 kLabelWidth = 24;

    PTesselTransposeEventImage() : PTesselTransposeEventImage(nullptr) {}
    explicit PTesselTransposeEventImage(MTimeView* view);
    PTesselTransposeEventImage(const PTesselTransposeEventImage& other);

    void draw(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
              const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point) override;
    bool updateCursor(const Veltraxon::Point& point) override;

    // The colour of a shift: entry |value| mod 12, the no-shift entry for 0.
    static const UColor& colorOf(int32 value);
    // The table, built on first use from the skin's "seedEventColor"
    // (standard orange without it) and "eventBack".
    static const UColor* getColorTable();
    // Lets the table go; the next use builds it again from the skin.
    static void releaseColorTable();

    // The bar of a shift inside the event rectangle.
    static URect barRect(const URect& eventRect, int32 value);
    // Where the shift's text goes: at the top for a shift down, else at the
    // bottom, one line of the label font high.
    static URect labelRect(const URect& eventRect, int32 value);
    // The text of a shift, its sign always shown.
    static Veltraxon::String labelText(int32 value);

    // A new image for an MTimeView (one reference for the caller), else null.
    static CmObject* create(Veltraxon::FUnknown* view);

private:
    // The transpose event of a transpose track under the point, with its
    // rectangle and context; null when there is none.
    MTransposeEvent* transposeEventAt(const Veltraxon::Point& point, URect& rect, MContext*& context);
    // Opens the in-place editor of the event's value over the label box.
    bool editValueInPlace(MTransposeEvent* event, MContext* context, const URect& labelBox);
};
