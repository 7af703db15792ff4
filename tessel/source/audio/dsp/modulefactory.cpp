#include "audio/dsp/modulefactory.h"

#include <atomic>

namespace
{
std::atomic<ModuleFactory::Provider> gProvider{nullptr};
} // namespace

ModuleFactory::ModuleFactory(const char8* moduleName) : name(moduleName ? moduleName : "") {}

BaseModule* ModuleFactory::create(BaseModule* generic)
{
    if (!generic) return nullptr;
    if (Provider provider = gProvider.load())
        if (BaseModule* optimised = provider(name.text8(), generic)) return optimised;
    return generic;
}

void ModuleFactory::getStatusText(Veltraxon::String& out, int32 /*maxCharacters*/) const
{
    out.assign("");
}

void ModuleFactory::setProvider(Provider provider)
{
    gProvider.store(provider);
}

ModuleFactory::Provider ModuleFactory::getProvider()
{
    return gProvider.load();
}
