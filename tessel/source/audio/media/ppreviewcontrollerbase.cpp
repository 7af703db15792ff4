#include "audio/media/ppreviewcontrollerbase.h"

#include "audio/plugins/presets/wzmediastandins.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <algorithm>

constinit const Veltraxon::FUID IPreviewController::iid =
    Veltraxon::FUID::fromHex("7D41A0C3E25B4F18962A0E5C3B8D71F4");

Veltraxon::tresult PPreviewControllerBase::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IPreviewController::iid))
    {
        addRef();
        *obj = static_cast<IPreviewController*>(this);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

CmObject* PPreviewControllerBase::getObject(const char8* name)
{
    UValueContainer* values = container ? container->getValues() : nullptr;
    return values ? values->findValue(name) : nullptr;
}

UValue* PPreviewControllerBase::findValue(const char8* name)
{
    return dynamic_cast<UValue*>(getObject(name));
}

namespace WzMedia
{

namespace
{
std::vector<PreviewControllerFactories::Factory>& previewFactories()
{
    static std::vector<PreviewControllerFactories::Factory> factories;
    return factories;
}
} // namespace

void PreviewControllerFactories::add(Factory factory)
{
    auto& factories = previewFactories();
    if (factory && std::find(factories.begin(), factories.end(), factory) == factories.end())
        factories.push_back(factory);
}

void PreviewControllerFactories::remove(Factory factory)
{
    auto& factories = previewFactories();
    factories.erase(std::remove(factories.begin(), factories.end(), factory), factories.end());
}

const std::vector<PreviewControllerFactories::Factory>& PreviewControllerFactories::list()
{
    return previewFactories();
}

} // namespace WzMedia
