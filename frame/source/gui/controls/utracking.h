#pragma once
// What the controls' mouse-tracking loops share. A loop runs inside
// onMouseDown on the GUI thread and stands in for the event loop; each pass
// runs the controller's idle processing, which may close the window and
// release the control (and its value), so a loop holds references on both.

#include "base/object/cmobject.h"
#include "gui/views/uview.h"

namespace ControlTracking
{

// A counted reference for the length of a scope; null is allowed.
class Hold
{
public:
    explicit Hold(CmObject* object) : object(object)
    {
        if (object) object->retain();
    }
    ~Hold()
    {
        if (object) object->releaseRef();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CmObject* object;
};

// Whether a mouse button is held: the platform's pointer when it can say (a
// release delivered to another program still ends the loop), else the
// buttons the event handling recorded.
bool mouseStillDown();
// The pointer in screen coordinates.
Veltraxon::Point mouseOnScreen();
// The pointer in the view's coordinates.
Veltraxon::Point mouseIn(UView* view);
// One pass: a waiting record is handled, the modifiers are read again and
// the idle pass runs.
void idleStep();

} // namespace ControlTracking
