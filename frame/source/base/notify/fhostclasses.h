#pragma once
// Host classes: objects the host offers by interface identifier.
//
// Plug-ins and other subsystems name the interface they want by its 16-byte
// identifier; the host-class table maps it to a getter. Static initialisers
// only leave registrar functions behind (`addRegistrar`), which start-up runs
// once after all of them have run, so registration does not depend on the
// order of static initialisation. The wrapper table maps class names to
// functions that wrap a framework object into an interface object.
//
// The tables have no lock: they are filled on the main thread, and lookups
// from other threads are safe once registration has finished.

#include "base/object/cmobject.h"

namespace Veltraxon
{

class IHostClasses : public FUnknown
{
public:
    // kResultOk and the getter's answer in `obj`, or kResultFalse and null.
    virtual tresult createInstance(const TUID iid, void** obj) = 0;

    static const FUID iid;

protected:
    ~IHostClasses() = default;
};

} // namespace Veltraxon

class FHostClassEntry : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FHostClassEntry, CmObject)
public:
    using Getter = Veltraxon::FUnknown* (*)();

    FHostClassEntry(const Veltraxon::TUID identifier, Getter getter);

    // Same identifier bytes; any other kind of object is equal only to itself.
    bool isEqual(const CmObject* other) const override;

    const Veltraxon::FUID& getIdentifier() const { return identifier; }
    Getter getGetter() const { return getter; }

private:
    Veltraxon::FUID identifier;
    Getter getter;
};

class FWrapperEntry : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FWrapperEntry, CmObject)
public:
    using Wrapper = Veltraxon::FUnknown* (*)(CmObject* object);

    FWrapperEntry(const char* className, Wrapper wrapper) : wrappedClass(className), wrapper(wrapper) {}

    const char* getClassName() const { return wrappedClass; }
    Wrapper getWrapper() const { return wrapper; }

private:
    const char* wrappedClass;
    Wrapper wrapper;
};

// The part a plug-in host object embeds to answer IHostClasses from the table;
// the embedding object answers the three root operations.
class FHostClasses : public Veltraxon::IHostClasses
{
public:
    using Getter = FHostClassEntry::Getter;
    using Wrapper = FWrapperEntry::Wrapper;
    using Registrar = void (*)();

    tresult createInstance(const Veltraxon::TUID iid, void** obj) override;

    // Appends a registration function; called from static initialisers.
    static void addRegistrar(Registrar registrar);
    // Runs the registration functions once, in the order added, then discards them.
    static void runRegistrars();
    static void discardRegistrars();

    // True when the entry was added (false for a null identifier).
    static bool registerClass(const Veltraxon::TUID identifier, Getter getter);
    // What the getter of the first entry with this identifier answers; null
    // when there is none.
    static Veltraxon::FUnknown* getInstance(const Veltraxon::TUID identifier);

    static void registerWrapper(const char* className, Wrapper wrapper);
    // The wrapper of the object's class or of its nearest parent class that
    // has one; null when none has.
    static Veltraxon::FUnknown* wrapObject(CmObject* object);

protected:
    ~FHostClasses() = default;
};
