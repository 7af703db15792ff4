#pragma once
// Window factories: the window manager's agent for one kind of window. The
// manager never creates or identifies windows itself: to photograph the
// screen it asks every registered factory which windows are its own and
// lets the owning factory store each of them; to restore a layout it gives
// each stored state back to the factory named in it, which creates the
// window (or finds the existing one) and restores it.
//
// A factory registers itself when it is made (the manager's list holds a
// reference) and lives until it is removed from that list. Registration
// order decides which factory wins when two claim one window or share one
// identifier.
//
// Plug-ins take part through Veltraxon::IWindowManager, a new host object
// per request; each factory they register is wrapped in a UPlugWindowFactory.

#include "base/object/cmobject.h"

class FAttributes;
class UWindow;

namespace Veltraxon
{

class IWindow;

// The factory object a plug-in hands to registerWindowFactory; the host
// calls it only through these slots, after the three of FUnknown.
class IWindowFactory : public FUnknown
{
public:
    // The identifier stored with the windows' states; may be null.
    virtual const char8* getID() = 0;
    // 0 when the window (null allowed) is of this factory's kind for the
    // context.
    virtual tresult ownsWindow(IWindow* window, FUnknown* context) = 0;
    // A new window (or the existing one) for the context; null when none.
    virtual FUnknown* createWindow(FUnknown* context) = 0;

protected:
    ~IWindowFactory() = default;
};

class IWindowManager : public FUnknown
{
public:
    // Registers the plug-in's factory (a null one registers nothing); 0.
    virtual tresult registerWindowFactory(FUnknown* factory) = 0;
    // Removes the registered factory with the plug-in factory's identifier:
    // 0, or 1 when none is registered.
    virtual tresult unregisterWindowFactory(FUnknown* factory) = 0;

    static const FUID iid;

protected:
    ~IWindowManager() = default;
};

} // namespace Veltraxon

class UWindowFactory : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UWindowFactory, CmObject)

    // Appends the factory to the window manager's list (which takes a
    // reference of its own); the creator keeps the reference count of 1.
    UWindowFactory();
    UWindowFactory(const UWindowFactory& other);
    UWindowFactory& operator=(const UWindowFactory&) = delete;
    // Factories are not copied by the archives.
    CmObject* clone() const override { return nullptr; }

    // Operations added, in slot order.
    // The identifier stored as "Factory ID" in every window state; compared
    // byte for byte. Null means the factory has none.
    virtual const char8* getID() = 0;
    virtual bool ownsWindow(UWindow* window) = 0;
    // Of this kind and belonging to the context (which may be null: each
    // factory applies its own rule).
    virtual bool ownsWindowForContext(UWindow* window, CmObject* context) = 0;
    // The window for the context, not shown; null by default.
    virtual UWindow* createWindow(CmObject* /*context*/) { return nullptr; }
    // Creates the window, restores the stored state with its updates
    // locked, and shows it.
    virtual UWindow* openWindow(FAttributes* state, CmObject* context);
    // The window's own stored attributes.
    virtual bool storeWindow(UWindow* window, FAttributes* state, CmObject* context);
};

// A factory supplied by a plug-in.
class UPlugWindowFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(UPlugWindowFactory, UWindowFactory)

    // Takes a reference of its own to the plug-in factory.
    explicit UPlugWindowFactory(Veltraxon::IWindowFactory* factory);
    UPlugWindowFactory(const UPlugWindowFactory& other);
    ~UPlugWindowFactory() override;

    const char8* getID() override;
    // By the window's settings name, compared with the identifier.
    bool ownsWindow(UWindow* window) override;
    // The plug-in factory's answer, 0 meaning yes.
    bool ownsWindowForContext(UWindow* window, CmObject* context) override;
    // Counts only when the plug-in answers a CmObject that is a UWindow.
    UWindow* createWindow(CmObject* context) override;
    // False unless the window is the plug-in's for the context.
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* context) override;

    Veltraxon::IWindowFactory* getPlugFactory() const { return factory; }

private:
    Veltraxon::IWindowFactory* factory;
};

// The host side of IWindowManager.
class UPlugWindowManager : public Veltraxon::IWindowManager, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UPlugWindowManager, CmObject)

    UPlugWindowManager() = default;
    UPlugWindowManager(const UPlugWindowManager&) = delete;
    UPlugWindowManager& operator=(const UPlugWindowManager&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult registerWindowFactory(Veltraxon::FUnknown* factory) override;
    tresult unregisterWindowFactory(Veltraxon::FUnknown* factory) override;

    // The host-class entry's creation: a new manager face per request.
    static Veltraxon::FUnknown* createInstance();
};
