#include "base/services/fservicemanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fguifactories.h"
#include "base/components/fmodule.h"
#include "base/containers/cmarray.h"
#include "base/services/ipluginbase.h"

#include <cstdlib>
#include <memory>

using Veltraxon::FUID;
using Veltraxon::FUnknown;
using Veltraxon::IPluginBase;

QUIVRA_DEFINE_IID(Veltraxon::IPluginBase, "22888DDB156E45AE8358B34808190625");

namespace
{

FServiceManager* globalManager = nullptr;

void releaseGlobalManager()
{
    FServiceManager* manager = globalManager;
    globalManager = nullptr;
    if (manager) manager->release();
}

template <typename Function>
void forEachElement(const CmLinkedList& list, Function function)
{
    std::unique_ptr<CmIterator> iterator(list.newIterator());
    while (!iterator->done())
        if (CmObject* element = iterator->next())
            if (!function(element)) return;
}

} // namespace

// ---------------------------------------------------------------------------

FServicePlug::~FServicePlug()
{
    if (service)
    {
        service->terminate();
        service->release();
    }
    if (instance) instance->release();
}

IPluginBase* FServicePlug::takeService()
{
    IPluginBase* taken = service;
    service = nullptr;
    return taken;
}

// ---------------------------------------------------------------------------

FServiceManager::FServiceManager()
{
    categories.ownership = 1;
    plugs.ownership = 1;
    addCategory("Service", FModule::getHostContext());
}

FServiceManager::FServiceManager(const FServiceManager& other)
    : CmObject(other), categories(other.categories), plugs(other.plugs)
{
}

FServiceManager::~FServiceManager()
{
    // Services go first: a service may still use its category's context.
    plugs.removeAll();
    categories.removeAll();
}

FServiceManager* FServiceManager::createInstance()
{
    if (!globalManager)
    {
        // The registry is made first so that it is destroyed after the
        // manager, whose plugs release instances made from its components.
        FComponentRegistry::instance();
        globalManager = new FServiceManager;
        std::atexit(releaseGlobalManager);
    }
    return globalManager;
}

FServiceManager* FServiceManager::instance()
{
    return globalManager;
}

bool FServiceManager::addCategory(const char* name, FUnknown* context)
{
    FServiceCategory* existing = nullptr;
    forEachElement(categories,
                   [&](CmObject* element)
                   {
                       auto* category = static_cast<FServiceCategory*>(element);
                       if (category->getName() == (name ? name : "")) existing = category;
                       return existing == nullptr;
                   });
    if (existing)
    {
        if (context) existing->setContext(context);
        return true;
    }
    return categories.append(new FServiceCategory(name, context ? context : FModule::getHostContext()));
}

bool FServiceManager::plugService(FComponentDescription* description, FUnknown* context)
{
    if (!description) return false;
    CmObject* instance = description->createInstance(nullptr);
    if (!instance) return false;

    void* part = nullptr;
    if (instance->queryInterface(IPluginBase::iid, &part) != Veltraxon::kResultOk || !part)
    {
        instance->release();
        return false;
    }
    auto* service = static_cast<IPluginBase*>(part);

    if (FApplicationHooks* application = FApplicationHooks::current())
        application->showStartStatus(description->getName());

    if (service->initialize(context) != Veltraxon::kResultOk)
    {
        service->terminate();
        service->release();
        instance->release();
        return false;
    }
    return plugs.append(new FServicePlug(service, instance, description->getClassId()));
}

bool FServiceManager::plugServiceById(const FUID& classId)
{
    if (findPlug(classId)) return false;
    FComponentDescription* description = FComponentRegistry::instance()->findById(classId);
    if (!description) return false;
    bool plugged = false;
    forEachElement(categories,
                   [&](CmObject* element)
                   {
                       auto* category = static_cast<FServiceCategory*>(element);
                       if (category->getName() == description->getCategory())
                           plugged = plugService(description, category->getContext());
                       return !plugged;
                   });
    return plugged;
}

bool FServiceManager::unplugService(const FUID& classId)
{
    FServicePlug* plug = findPlug(classId);
    if (!plug) return false;
    if (IPluginBase* service = plug->getService())
    {
        if (service->terminate() != Veltraxon::kResultOk) return false;
        plug->takeService()->release();
    }
    return plugs.remove(plug);
}

IPluginBase* FServiceManager::getService(const FUID& classId) const
{
    FServicePlug* plug = findPlug(classId);
    return plug ? plug->getService() : nullptr;
}

bool FServiceManager::unplugAllServices()
{
    plugs.removeAll();
    return true;
}

int32 FServiceManager::plugAllServices()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    int32 plugged = 0;
    forEachElement(categories,
                   [&](CmObject* element)
                   {
                       auto* category = static_cast<FServiceCategory*>(element);
                       const char* name = category->getName().text8();
                       int32 count = registry->countComponents(name);
                       for (int32 index = 0; index < count; ++index)
                       {
                           FComponentDescription* description = registry->getDescription(name, index);
                           if (!description || !description->isAvailable()) continue;
                           if (plugService(description, category->getContext()))
                               ++plugged;
                           else
                               description->setAvailable(false);
                       }
                       return true;
                   });
    return plugged;
}

void FServiceManager::collectServiceDescriptions(CmArray& descriptions) const
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    forEachElement(categories,
                   [&](CmObject* element)
                   {
                       const char* name = static_cast<FServiceCategory*>(element)->getName().text8();
                       int32 count = registry->countComponents(name);
                       for (int32 index = 0; index < count; ++index)
                           if (FComponentDescription* description = registry->getDescription(name, index))
                               descriptions.add(description);
                       return true;
                   });
}

void FServiceManager::saveServiceAvailability() const
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    forEachElement(categories,
                   [&](CmObject* element)
                   {
                       registry->saveAvailability(static_cast<FServiceCategory*>(element)->getName().text8());
                       return true;
                   });
}

FServicePlug* FServiceManager::findPlug(const FUID& classId) const
{
    FServicePlug* found = nullptr;
    forEachElement(plugs,
                   [&](CmObject* element)
                   {
                       auto* plug = static_cast<FServicePlug*>(element);
                       if (plug->getClassId() == classId) found = plug;
                       return found == nullptr;
                   });
    return found;
}

UMatrixView* FServiceManager::createServicesView(FServiceManager* manager, const URect& rect)
{
    FGuiFactories* factories = FGuiFactories::current();
    return factories ? factories->createServicesView(manager, rect) : nullptr;
}
