/*
 * Holds a plug-in object and its class description from construction to destruction, with a
 * counted reference on each. The owner calls `initialize` after construction, and the destructor
 * ends the object through the same base interface.
 */
#include "audio/plugins/host/pluginstance.h"

#include "audio/plugins/interface/qebinterfaces.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fmodule.h"

using namespace Veltraxon;

PlugInstance::PlugInstance(FUnknown* plugin, FComponentDescription* description)
    : description(description), plugin(plugin)
{
    if (description) description->addRef();
    if (plugin) plugin->addRef();
}

PlugInstance::~PlugInstance()
{
    if (plugin)
    {
        // The base interface is asked for again, as it is not kept between calls; terminating
        // comes before our own reference is given up.
        void* base = nullptr;
        if (plugin->queryInterface(Qeb::kPluginBaseIid.toTUID(), &base) == kResultOk && base)
        {
            static_cast<IPluginBase*>(base)->terminate();
            static_cast<IPluginBase*>(base)->release();
        }
        plugin->release();
    }
    if (description) description->release();
}

bool PlugInstance::initialize()
{
    if (!isValid()) return false;
    void* base = nullptr;
    if (plugin->queryInterface(Qeb::kPluginBaseIid.toTUID(), &base) != kResultOk || !base) return true;
    const bool ready = static_cast<IPluginBase*>(base)->initialize(FModule::getHostContext()) == kResultOk;
    static_cast<IPluginBase*>(base)->release();
    return ready;
}

bool PlugInstance::isValid() const
{
    return plugin && description;
}

const char16* PlugInstance::getName() const
{
    const char16* name = description ? description->getName() : nullptr;
    return name ? name : u"";
}

const FUID& PlugInstance::getClassId() const
{
    // Made once and kept for the whole run, so the returned reference stays valid after the
    // instance is gone.
    static const FUID* zero = new FUID;
    return description ? description->getClassId() : *zero;
}
