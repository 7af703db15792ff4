#include "audio/media/ppreviewcontrollerbase.h"

#include "base/object/fseam.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <algorithm>

constinit const Veltraxon::FUID IPreviewController::iid =
    Veltraxon::FUID::fromHex("7D41A0C3E25B4F18962A0E5C3B8D71F4");
constinit const Veltraxon::FUID IPreviewContainer::iid =
    Veltraxon::FUID::fromHex("3B9E52D7A1C84F06B5E2917D4C0A68E3");

namespace
{
bool gPreviewPlaying = false;
} // namespace

bool isPreviewPlaying()
{
    return gPreviewPlaying;
}

void setPreviewPlaying(bool playing)
{
    gPreviewPlaying = playing;
}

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

namespace
{
UValue* containerValue(IPreviewContainer* container, int32 tag)
{
    UValueContainer* values = container ? container->getValues() : nullptr;
    return values ? values->findValueByTag(tag) : nullptr;
}
} // namespace

bool PPreviewControllerBase::isPreviewActive()
{
    UValue* value = containerValue(container, IPreviewContainer::kActivate);
    return value && value->getValue() != 0;
}

bool PPreviewControllerBase::isAutoplay()
{
    UValue* value = containerValue(container, IPreviewContainer::kAutoplay);
    return value && value->getValue() != 0;
}

void PPreviewControllerBase::setPreviewActive(bool on)
{
    if (UValue* value = containerValue(container, IPreviewContainer::kActivate)) value->setValueAndUpdate(on ? 1 : 0);
}

bool PPreviewControllerBase::isContextMode() const
{
    return container && container->isPlayingInContext();
}

namespace WzMedia
{

namespace
{
std::vector<PreviewControllerFactories::Factory>* gPreviewFactories = nullptr;

std::vector<PreviewControllerFactories::Factory>& previewFactories()
{
    if (!gPreviewFactories) gPreviewFactories = new std::vector<PreviewControllerFactories::Factory>;
    return *gPreviewFactories;
}

FTerminator previewRegistryTerminator(&PreviewControllerFactories::destroy, "PPreviewerControllerRegistry");
} // namespace

void PreviewControllerFactories::add(Factory factory)
{
    if (factory) previewFactories().push_back(factory);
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

void PreviewControllerFactories::createControllers(Veltraxon::IList& list)
{
    // A copy: a factory may register another while it runs.
    const std::vector<Factory> factories = previewFactories();
    for (Factory factory : factories)
        if (IPreviewController* made = factory())
        {
            list.add(made);
            made->release();
        }
}

void PreviewControllerFactories::destroy()
{
    delete gPreviewFactories;
    gPreviewFactories = nullptr;
}

QUIVRA_SEAM(previewPaneSetMakerSeam, "PreviewPane::setMaker", "orlin_media");

namespace
{
PreviewPane::Maker gPreviewPaneMaker = nullptr;
} // namespace

PreviewPane* PreviewPane::make()
{
    return gPreviewPaneMaker ? gPreviewPaneMaker() : nullptr;
}

PreviewPane::Maker PreviewPane::setMaker(Maker maker)
{
    previewPaneSetMakerSeam.setInstalled(maker != nullptr);
    Maker before = gPreviewPaneMaker;
    gPreviewPaneMaker = maker;
    return before;
}

} // namespace WzMedia
