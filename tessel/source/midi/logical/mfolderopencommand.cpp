/*
 * Sets or flips the "folderOpen" value of a track through its controller interface; undo swaps the
 * state and runs the same step again.
 */
#include "midi/logical/mfolderopencommand.h"

#include "base/containers/cmcontainer.h"
#include "base/object/fclass.h"
#include "base/values/uvalue.h"
#include "base/controller/icontroller.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

CM_IMPLEMENT_CLASS(MFolderOpenCommand, MCommand, 0);

void MFolderOpenCommand::collectObjects(CmContainer* first, CmContainer* second)
{
    if (first && listener) first->add(listener);
    if (second && track) second->add(track);
}

void MFolderOpenCommand::doIt()
{
    auto* event = track && track->isA("MEvent") ? static_cast<MEvent*>(track) : nullptr;
    // The event hands out a reference of its controller.
    CmObject* controller = event ? event->getController() : nullptr;
    UValue* open = nullptr;
    void* face = nullptr;
    // A successful query hands out a reference to the interface, given back once the value is
    // fetched. The controller stays held until the value is written.
    if (controller && controller->queryInterface(IController::iid, &face) == Veltraxon::kResultOk && face)
    {
        open = static_cast<IController*>(face)->getValue("folderOpen");
        static_cast<IController*>(face)->release();
    }
    // A null track, or one that is no MEvent, ends here too.
    if (!open)
    {
        if (controller) controller->releaseRef();
        clearFlags(kCommandUndoable);
        return;
    }
    // A toggle turns 0 into 1 and anything else into 0.
    open->setValue(state == kToggle ? (open->getValue() == 0 ? 1 : 0) : state);
    controller->releaseRef();
    if (listener && listener->isA("MDataNode")) static_cast<MDataNode*>(listener)->notifyEventChanged(event, false);
}

void MFolderOpenCommand::undoIt()
{
    state = state == kClose ? kOpen : kClose;
    doIt();
}
