#pragma once
// The thin red bar at the drop-in position of one time view, shown while
// the transport pre-rolls: it follows the transport device's value
// "prerolling" and reads the position from the global transport each time,
// so the rectangle invalidated when the pre-roll ends is the one painted.

#include "base/object/cmobject.h"

class PTimeView;
class UDrawPort;
class URect;
class UValue;

namespace Veltraxon
{
struct Rect;
}

class PDropInCursor : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PDropInCursor, CmObject)

    // The view is not held (it releases the cursor when it goes); the
    // value is held and followed.
    explicit PDropInCursor(PTimeView* view);
    // Follows the same value for the same view.
    PDropInCursor(const PDropInCursor& other);
    PDropInCursor& operator=(const PDropInCursor&) = delete;
    ~PDropInCursor() override;

    // Any change of the value invalidates the bar's rectangle.
    void update(CmObject* sender, int32 code) override;
    void invalidate();
    // Columns x and x + 1 over the view's height; false without a view, a
    // time scale or a global transport.
    bool getCursorRect(URect& rect) const;
    // Fills the part of the bar inside the update rectangle while the value
    // is on.
    void draw(UDrawPort& port, const Veltraxon::Rect& updateRect);

    UValue* getValue() const { return preRollValue; }

private:
    PTimeView* view = nullptr;
    UValue* preRollValue = nullptr;
};
