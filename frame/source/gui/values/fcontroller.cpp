/*
 * Routes the calls on a controller's interfaces to a few overridable methods: messages pass
 * through dispatchMessage to notify, value requests go to findValue, and view requests go to
 * createView under the node's name. A subclass changes the behaviour by overriding those inner
 * calls. The container part keeps controllers and names in two vectors, where equal indexes belong
 * together.
 */
#include "gui/values/fcontroller.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/values/uguivalues.h"

FController::~FController()
{
    // The view builder may name the controller by either face.
    UGuiValues::ownerDestroyed(static_cast<CmObject*>(this));
    // The two bases lie at different addresses within one object and the registry compares plain
    // pointers, so a single call would miss entries made under the other face.
    UGuiValues::ownerDestroyed(static_cast<IController*>(this));
}

tresult FController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IHostController::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IHostController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

Veltraxon::FUnknown* FController::getHostValue(const char8* name)
{
    UValue* value = name ? findValue(name) : nullptr;
    return value ? UValue::toInterface(value) : nullptr;
}

IController* FSubControllerContainer::addSubController(IController* controller, const char8* name)
{
    if (!controller) return nullptr;
    controllers.push_back(controller);
    // A null name is stored as an empty one, so both vectors grow by one and their indexes stay in
    // step.
    names.emplace_back(name ? name : "");
    return controller;
}

void FSubControllerContainer::removeAllSubControllers()
{
    names.clear();
    while (!controllers.empty())
    {
        IController* first = controllers.front();
        controllers.erase(controllers.begin());
        first->release();
    }
}

IController* FSubControllerContainer::findSubController(const char8* name) const
{
    if (!name || !*name) return nullptr;
    for (size_t i = 0; i < controllers.size(); ++i)
        if (!names[i].isEmpty() && names[i] == name) return controllers[i];
    return nullptr;
}

tresult FController::handleMessage(FMessage* message)
{
    // Answers 1 and 2 both become kResultOk here; only callers of dispatchMessage can tell them
    // apart.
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
