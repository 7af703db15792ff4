#include "gui/guistubs/fcontroller.h"

#include "base/messages/fmessage.h"
#include "gui/guistubs/fviewnode.h"

tresult FController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult FController::handleMessage(FMessage* message)
{
    return message && notify(*message) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

UView* FController::createSubView(FViewNode* node)
{
    return node ? createView(node->getName().c_str(), node) : nullptr;
}
