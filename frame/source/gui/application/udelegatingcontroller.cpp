/*
 * Calls go straight to the held delegate and its answers come back unchanged, while the
 * constructor, setDelegate and the destructor keep its reference count balanced, with null allowed
 * throughout.
 */
#include "gui/application/udelegatingcontroller.h"

UDelegatingController::UDelegatingController(IController* delegate) : delegate(delegate)
{
    if (delegate) delegate->addRef();
}

UDelegatingController::~UDelegatingController()
{
    if (delegate) delegate->release();
}

void UDelegatingController::setDelegate(IController* controller)
{
    // Setting the same controller again is harmless: a count of 1 goes to 2 and back to 1, where
    // releasing first could destroy it.
    if (controller) controller->addRef();
    IController* previous = delegate;
    delegate = controller;
    // Released last, so a call back into this wrapper meanwhile already finds the new delegate.
    if (previous) previous->release();
}

tresult UDelegatingController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::FUnknown::iid) ||
        Veltraxon::iidEqual(queried, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    // What comes back is the delegate's own interface, so querying that need not lead back to this
    // wrapper.
    if (delegate) return delegate->queryInterface(queried, obj);
    *obj = nullptr;
    return -1;
}

tresult UDelegatingController::handleMessage(FMessage* message)
{
    return delegate ? delegate->handleMessage(message) : Veltraxon::kResultFalse;
}

UValue* UDelegatingController::getValue(const char8* path)
{
    return delegate ? delegate->getValue(path) : nullptr;
}

bool UDelegatingController::hasProperty(const char8* name)
{
    return delegate && delegate->hasProperty(name);
}

CmObject* UDelegatingController::queryValue(const char8* name)
{
    return delegate ? delegate->queryValue(name) : nullptr;
}

UView* UDelegatingController::createSubView(FViewNode* node)
{
    return delegate ? delegate->createSubView(node) : nullptr;
}

UView* UDelegatingController::verifyView(UView* view, FViewNode* node)
{
    // The delegate can substitute another view, so callers go on with the returned pointer.
    return delegate ? delegate->verifyView(view, node) : view;
}

void UDelegatingController::reservedControllerSlot()
{
    if (delegate) delegate->reservedControllerSlot();
}
