// The MIDI menu's edit unit: the view with the keyboard focus, or the nearest
// view around it that is an edit unit (the event area around its part
// views). Without one, say while a text field of a dialog has the focus,
// the menu's entries are unavailable.

#include "base/object/finitializer.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uview.h"
#include "midi/functions/mmidimenu.h"
#include "model/editing/meditunit.h"

namespace
{

MEditUnit* focusedEditUnit()
{
    CmObject* focus = UController::instance().getFocusView();
    for (auto* view = dynamic_cast<UView*>(focus); view; view = view->getParent())
        if (MEditUnit* unit = MEditUnit::fromObject(view)) return unit;
    return nullptr;
}

bool installMidiMenuFocus()
{
    MMidiMenu::setEditUnitLookup(&focusedEditUnit);
    return true;
}

FInitializer gMidiMenuFocus(&installMidiMenuFocus, "PMidiMenuFocus");

} // namespace
