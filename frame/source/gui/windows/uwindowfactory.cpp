/*
 * Creates, restores and stores windows for the window manager, either through a host factory's own
 * methods or by passing the questions on to a plug-in's factory. Construction puts a factory on
 * the manager's list, where it is later found by identifier or by the window it owns. A plug-in
 * reaches that list through UPlugWindowManager, which wraps the plug-in's object on registration
 * and looks the wrapper up by identifier to remove it. Windows that plug-ins make are turned back
 * into host windows before anything else touches them.
 */
#include "gui/windows/uwindowfactory.h"

#include "base/archive/fattributes.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uwindowmanager.h"

#include <cstring>

constinit const Veltraxon::FUID Veltraxon::IWindowManager::iid =
    Veltraxon::FUID::fromHex("23F569F36EBE44D69C0364CE6908C3E8");

// ---------------------------------------------------------------------------
// UWindowFactory

UWindowFactory::UWindowFactory()
{
    UWindowManager::instance()->addFactory(this);
}

UWindowFactory::UWindowFactory(const UWindowFactory& other) : CmObject(other)
{
    UWindowManager::instance()->addFactory(this);
}

UWindow* UWindowFactory::openWindow(FAttributes* state, CmObject* context)
{
    UWindow* window = createWindow(context);
    if (!window) return nullptr;
    // The former lock state is remembered so that a caller that had already locked the window
    // keeps its lock. Only when it was unlocked before does the window get redrawn here, once,
    // with all attributes in place.
    const bool wasLocked = window->isDeferredDrawing();
    window->setUpdateLocked(true);
    if (state) window->restoreAttributes(*state);
    // Shown as restored: not at the place its settings group remembers.
    window->setSettingsApplied(true);
    window->setUpdateLocked(wasLocked);
    if (!wasLocked) window->drawNow(true);
    window->show();
    return window;
}

bool UWindowFactory::storeWindow(UWindow* window, FAttributes* state, CmObject*)
{
    return window && state && window->storeAttributes(*state);
}

// ---------------------------------------------------------------------------
// UPlugWindowFactory

UPlugWindowFactory::UPlugWindowFactory(Veltraxon::IWindowFactory* factory) : factory(factory)
{
    // The base constructor has already put this object on the manager's list; the reference taken
    // here lasts until the destructor gives it back.
    if (factory) factory->addRef();
}

UPlugWindowFactory::UPlugWindowFactory(const UPlugWindowFactory& other)
    : UWindowFactory(other), factory(other.factory)
{
    if (factory) factory->addRef();
}

UPlugWindowFactory::~UPlugWindowFactory()
{
    if (factory) factory->release();
}

const char8* UPlugWindowFactory::getID()
{
    return factory ? factory->getID() : nullptr;
}

bool UPlugWindowFactory::ownsWindow(UWindow* window)
{
    const char8* id = getID();
    // A factory without an identifier owns nothing.
    if (!window || !id) return false;
    return window->getSettingsName() == id;
}

bool UPlugWindowFactory::ownsWindowForContext(UWindow* window, CmObject* context)
{
    if (!factory) return false;
    return factory->ownsWindow(window ? window->getIWindow() : nullptr, context) == Veltraxon::kResultOk;
}

UWindow* UPlugWindowFactory::createWindow(CmObject* context)
{
    if (!factory) return nullptr;
    Veltraxon::FUnknown* made = factory->createWindow(context);
    if (!made) return nullptr;
    void* object = nullptr;
    UWindow* window = nullptr;
    // The plug-in answers a bare FUnknown, so the object behind it is asked for first and its
    // class checked by name before the cast to UWindow. An answer of another kind yields null.
    if (made->queryInterface(CmObject::iid, &object) == Veltraxon::kResultOk && object)
    {
        auto* found = static_cast<CmObject*>(object);
        if (found->isA("UWindow")) window = static_cast<UWindow*>(found);
    }
    made->release();
    return window;
}

bool UPlugWindowFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* context)
{
    if (!ownsWindowForContext(window, context)) return false;
    return UWindowFactory::storeWindow(window, state, context);
}

// ---------------------------------------------------------------------------
// UPlugWindowManager

tresult UPlugWindowManager::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (obj && Veltraxon::iidEqual(queried, Veltraxon::IWindowManager::iid))
    {
        // The interface and CmObject are separate bases, so the cast picks the matching part of
        // the object; both count references in CmObject.
        addRef();
        *obj = static_cast<Veltraxon::IWindowManager*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

tresult UPlugWindowManager::registerWindowFactory(Veltraxon::FUnknown* unknown)
{
    if (!unknown) return Veltraxon::kResultOk;
    // The manager's list holds the wrapper; the creator's reference goes.
    auto* wrapper = new UPlugWindowFactory(static_cast<Veltraxon::IWindowFactory*>(unknown));
    wrapper->releaseRef();
    return Veltraxon::kResultOk;
}

tresult UPlugWindowManager::unregisterWindowFactory(Veltraxon::FUnknown* unknown)
{
    if (!unknown) return Veltraxon::kResultFalse;
    const char8* id = static_cast<Veltraxon::IWindowFactory*>(unknown)->getID();
    // A null identifier counts as none: nothing is compared with it.
    if (!id) return Veltraxon::kResultFalse;
    UWindowManager* manager = UWindowManager::instance();
    // Found by identifier, not by pointer: the first factory in registration order that bears it
    // is the one removed.
    UWindowFactory* found = manager->findFactory(id);
    if (!found) return Veltraxon::kResultFalse;
    return manager->removeFactory(found) ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

Veltraxon::FUnknown* UPlugWindowManager::createInstance()
{
    // The new object's first reference goes to the caller.
    return static_cast<Veltraxon::IWindowManager*>(new UPlugWindowManager);
}
