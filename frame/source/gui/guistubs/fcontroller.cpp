/*
 * Answers interface queries for a controller and routes messages and sub-view requests to the
 * overridable `notify` and `createView`.
 */
#include "gui/guistubs/fcontroller.h"

#include "base/messages/fmessage.h"
#include "gui/description/fviewnode.h"
#include "gui/values/uguivalues.h"

FController::~FController()
{
    // The view builder may name the controller by either face.
    UGuiValues::ownerDestroyed(static_cast<CmObject*>(this));
    UGuiValues::ownerDestroyed(static_cast<IController*>(this));
}

tresult FController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        // The caller receives a reference of its own and has to release it.
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult FController::handleMessage(FMessage* message)
{
    // Results 1 and 2 of dispatchMessage both become kResultOk; a null message counts as not
    // handled.
    return message && dispatchMessage(*message) != 0 ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

int32 FController::dispatchMessage(FMessage& message)
{
    return notify(message) ? 1 : 0;
}

UView* FController::createSubView(FViewNode* node)
{
    return node ? createView(node->getName().c_str(), node) : nullptr;
}
