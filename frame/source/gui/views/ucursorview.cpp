#include "gui/views/ucursorview.h"

#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"

UCursorView::UCursorView(const URect& frame, UCursor* cursor, const char16* title)
    : UView(frame, title), cursor(cursor)
{
    if (cursor) cursor->retain();
}

UCursorView::UCursorView(const UCursorView& other) : UView(other), cursor(other.cursor)
{
    if (cursor) cursor->retain();
}

UCursorView::~UCursorView()
{
    // The controller keeps no reference on the cursor it shows: it must let
    // go of this view's before the cursor may go.
    UController::instance().forgetView(this);
    if (cursor) cursor->releaseRef();
}

bool UCursorView::onMouseEnter(const Veltraxon::Point&)
{
    // The controller holds the cursor without a reference of its own; the
    // view's reference keeps it alive while it is shown for the view.
    return cursor && setCursor(cursor);
}
