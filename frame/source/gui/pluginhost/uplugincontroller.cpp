#include "gui/pluginhost/uplugincontroller.h"

UPluginController::UPluginController(IController* controller, int32 flags)
    : controller(controller), flags(flags)
{
    if (controller) controller->addRef();
}

UPluginController::~UPluginController()
{
    if (controller) controller->release();
}

tresult UPluginController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult UPluginController::handleMessage(FMessage* message)
{
    return controller ? controller->handleMessage(message) : Veltraxon::kResultFalse;
}

UValue* UPluginController::getValue(const char8* path)
{
    return controller ? controller->getValue(path) : nullptr;
}

bool UPluginController::hasProperty(const char8* name)
{
    return controller && controller->hasProperty(name);
}

CmObject* UPluginController::queryValue(const char8* name)
{
    return controller ? controller->queryValue(name) : nullptr;
}

UView* UPluginController::createSubView(FViewNode* node)
{
    return controller ? controller->createSubView(node) : nullptr;
}

UView* UPluginController::verifyView(UView* view, FViewNode* node)
{
    return controller ? controller->verifyView(view, node) : view;
}
