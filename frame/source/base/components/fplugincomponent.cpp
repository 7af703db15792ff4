#include "base/components/fplugincomponent.h"

#include "base/components/fmodule.h"
#include "base/object/cmuid.h"

#include <cstring>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IPluginFactory, "63810B8F2D024E1181D4755C3FEABA00");
QUIVRA_DEFINE_IID(Veltraxon::IPluginFactoryEx, "E84AC597299C47D1957D1668FD31B532");
QUIVRA_DEFINE_IID(Veltraxon::IPluginFactory16, "C23E46FC425E47BD9836C7364B67D272");
QUIVRA_DEFINE_IID(Veltraxon::IComponentInfoProvider, "3FCD4DF8C13C494CA237144D0D2DC67A");

namespace
{

// Texts of plug-in records are read up to their field's end, terminated or not.
template <class Char, size_t N>
String fieldText(const Char (&field)[N])
{
    int32 length = 0;
    while (length < static_cast<int32>(N) && field[length])
        ++length;
    return String(field, length, false);
}

const FNPath& emptyPath()
{
    static const FNPath path;
    return path;
}

} // namespace

FPluginComponent::FPluginComponent(FModule* module, const PluginClassInfo16& info, const char16* pathText)
    : FComponentDescription(nullptr, nullptr, nullptr, info.cardinality == 1 ? kOneInstance : kManyInstances,
                            info.cid),
      module(module)
{
    category = fieldText(info.category);
    name = fieldText(info.name);
    classFlags = info.classFlags;
    subCategories = fieldText(info.subCategories);
    version = fieldText(info.version);
    sdkVersion = fieldText(info.sdkVersion);

    vendor = fieldText(info.vendor);
    if (vendor.isEmpty() && module) vendor = fieldText(module->getFactoryInfo().vendor);
    if (!vendor.isEmpty() && module)
    {
        url = fieldText(module->getFactoryInfo().url);
        email = fieldText(module->getFactoryInfo().email);
    }
    if (pathText && *pathText) path = new FNPath(pathText, false);
}

FPluginComponent::FPluginComponent(const FPluginComponent& other)
    : FComponentDescription(other), module(other.module),
      path(other.path ? static_cast<FNPath*>(other.path->clone()) : nullptr), vendor(other.vendor),
      url(other.url), email(other.email), instances(other.instances)
{
    // The copy's entries are references and uses of their own.
    for (int32 i = 0; i < instances.count(); ++i)
    {
        (*instances.at(i))->addRef();
        if (module) module->retainUse();
    }
}

FPluginComponent::~FPluginComponent()
{
    // Objects nobody gave back are released while their code is still loaded.
    while (instances.count() > 0)
        forgetInstance(*instances.at(0));
    if (path) path->release();
}

const FNPath& FPluginComponent::getPath() const
{
    if (path) return *path;
    if (module && module->getPath() && module->getPath()->isA("FNPath"))
        return *static_cast<const FNPath*>(module->getPath());
    return emptyPath();
}

const char16* FPluginComponent::getFileName() const
{
    fileName = getPath().getName();
    return fileName.text16();
}

FUnknown* FPluginComponent::createPluginObject()
{
    if (!module) return nullptr;
    IPluginFactory* factory = module->getFactory(true);
    if (!factory) return nullptr;
    void* object = nullptr;
    if (factory->createInstance(classId.toTUID(), FUnknown::iid.toTUID(), &object) != kResultOk || !object)
        return nullptr;
    return static_cast<FUnknown*>(object);
}

CmObject* FPluginComponent::createInstance(FUnknown* /*context*/)
{
    FUnknown* object = createPluginObject();
    if (!object) return nullptr;
    auto* holder = new CmDelegatingUnknown(object, module);
    object->release();

    bool tried = false;
    CmIterator* iterator = FComponentRegistry::instance()->getWrappers().newIterator();
    while (CmObject* element = iterator->next())
    {
        auto* wrapper = static_cast<FPluginWrapper*>(element);
        bool applies = wrapper->getCategory().compareAt(0, category) == 0;
        if (!applies && wrapper->getInterfaceId().isValid())
        {
            void* answer = nullptr;
            if (holder->queryInterface(wrapper->getInterfaceId().toTUID(), &answer) == kResultOk && answer)
            {
                static_cast<FUnknown*>(answer)->release();
                applies = true;
            }
        }
        if (!applies || !wrapper->getWrapFunction()) continue;
        if (CmObject* result = wrapper->getWrapFunction()(holder, this))
        {
            delete iterator;
            // The wrapper kept the holder if it needs it.
            holder->release();
            available = true;
            return result;
        }
        tried = true;
    }
    delete iterator;
    if (tried)
    {
        holder->release();
        return nullptr;
    }
    available = true;
    return holder;
}

FUnknown* FPluginComponent::instantiate(bool wrap)
{
    FUnknown* object = createPluginObject();
    if (!object) return nullptr;
    if (wrap)
    {
        auto* holder = new CmDelegatingUnknown(object, module);
        object->release();
        return holder;
    }
    // The creation reference is the caller's; the entry holds one of its own
    // until releaseInstance, and keeps the module loaded meanwhile.
    object->addRef();
    module->retainUse();
    instances.add(object);
    return object;
}

bool FPluginComponent::hasInstance(FUnknown* unknown) const
{
    for (int32 i = 0; i < instances.count(); ++i)
        if (*instances.at(i) == unknown) return true;
    return false;
}

bool FPluginComponent::forgetInstance(FUnknown* unknown)
{
    for (int32 i = 0; i < instances.count(); ++i)
    {
        if (*instances.at(i) != unknown) continue;
        if (!instances.removeAt(i)) return false;
        unknown->release();
        if (module) module->releaseUse();
        return true;
    }
    return false;
}
