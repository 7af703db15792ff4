#pragma once
// The service manager: the components that run for the whole program once
// plugged.
//
// A service category is a component category whose components are services,
// together with the context object its services are initialised with. Plugging
// a service creates an instance of its component (built-in or from a plug-in
// module), asks it for its plug-in base interface and initialises that with
// the category's context; the manager keeps the instance until the service is
// unplugged or the manager is released. The application's start-up makes the
// one global manager and plugs what it needs by class id; the services list
// (UServicesMatrixDef) lets the user plug and unplug services.
//
// GUI thread only; no locks.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"

class CmArray;
class FComponentDescription;
class UMatrixView;
class URect;
namespace Veltraxon
{
class IPluginBase;
}

class FServiceCategory : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FServiceCategory, CmObject)

    // `context` is not owned: it outlives the manager.
    FServiceCategory(const char* name, Veltraxon::FUnknown* context)
        : name(name ? name : ""), context(context)
    {
    }
    FServiceCategory(const FServiceCategory& other) = default;

    const Veltraxon::String& getName() const { return name; }
    Veltraxon::FUnknown* getContext() const { return context; }
    void setContext(Veltraxon::FUnknown* newContext) { context = newContext; }

private:
    Veltraxon::String name;
    Veltraxon::FUnknown* context;
};

// One plugged service. It owns a reference to the service interface and one to
// the instance; releasing it terminates and releases the service, then
// releases the instance. It has no class identity of its own.
class FServicePlug : public CmObject
{
public:
    FServicePlug(Veltraxon::IPluginBase* service, CmObject* instance, const Veltraxon::FUID& classId)
        : service(service), instance(instance), classId(classId)
    {
    }
    ~FServicePlug() override;

    // A copy names the same class but holds neither service nor instance:
    // those belong to the plug that made them, which alone terminates them.
    CmObject* clone() const override { return new FServicePlug(nullptr, nullptr, classId); }

    Veltraxon::IPluginBase* getService() const { return service; }
    CmObject* getInstance() const { return instance; }
    const Veltraxon::FUID& getClassId() const { return classId; }
    // Hands the service reference back to the caller; the plug forgets it.
    Veltraxon::IPluginBase* takeService();

private:
    FServicePlug(const FServicePlug&) = delete;
    FServicePlug& operator=(const FServicePlug&) = delete;

    Veltraxon::IPluginBase* service;
    CmObject* instance;
    Veltraxon::FUID classId;
};

class FServiceManager : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FServiceManager, CmObject)

    // Both lists empty and owning, with the category "Service" whose context
    // is the plug-in host context.
    FServiceManager();
    FServiceManager(const FServiceManager& other);
    ~FServiceManager() override;

    // Creates the global manager when there is none; answers it.
    static FServiceManager* createInstance();
    // The global manager, or null before `createInstance`.
    static FServiceManager* instance();

    // A category of that name (exact) gets the context when one is given;
    // otherwise a new category is appended with the context, or with the host
    // context when none is given.
    bool addCategory(const char* name, Veltraxon::FUnknown* context = nullptr);
    // Creates, asks for the plug-in base interface and initialises with the
    // context; keeps the service on success.
    bool plugService(FComponentDescription* description, Veltraxon::FUnknown* context);
    // False when a plug with that class id exists or no component has it;
    // otherwise plugs it with each category of its component's category in
    // order until one succeeds.
    bool plugServiceById(const Veltraxon::FUID& classId);
    // False when no plug has the class id, or when its service refuses to
    // terminate (the plug stays).
    bool unplugService(const Veltraxon::FUID& classId);
    // No reference is added.
    Veltraxon::IPluginBase* getService(const Veltraxon::FUID& classId) const;
    // Releases every plug, terminating its service whatever it answers.
    bool unplugAllServices();
    // Plugs every available component of every category; a component that
    // fails becomes unavailable. Answers the number plugged.
    int32 plugAllServices();
    // Appends every description of every category, category by category.
    void collectServiceDescriptions(CmArray& descriptions) const;
    // Writes the availability of every category's components to the defaults
    // pool.
    void saveServiceAvailability() const;

    // The services list: a matrix view of every service component, or null
    // when there is none. The view holds a reference to the manager.
    static UMatrixView* createServicesView(FServiceManager* manager, const URect& rect);

    const CmLinkedList& getCategories() const { return categories; }
    const CmLinkedList& getPlugs() const { return plugs; }

private:
    FServicePlug* findPlug(const Veltraxon::FUID& classId) const;

    CmLinkedList categories;
    CmLinkedList plugs;
};
