#include "audio/tracks/mtracktemplates.h"

#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "model/tracks/itracktemplatehook.h"
#include "model/tracks/mtrackevent.h"

#include <memory>

#include <algorithm>
#include <cstring>

namespace WzMedia
{

AttributeRegistry& AttributeRegistry::instance()
{
    static AttributeRegistry registry;
    return registry;
}

const AttributeRegistry::Definition* AttributeRegistry::find(const char* key) const
{
    if (!key) return nullptr;
    for (const Definition& definition : definitions)
        if (definition.key == key) return &definition;
    return nullptr;
}

bool AttributeRegistry::registerDefinition(const char* key, const char16* displayName, int32 column,
                                           int32 internal)
{
    if (!key || !*key || find(key)) return false;
    definitions.push_back({key, displayName ? displayName : u"", column, internal});
    return true;
}

bool AttributeRegistry::unregisterDefinition(const char* key)
{
    const auto found = std::find_if(definitions.begin(), definitions.end(),
                                    [key](const Definition& d) { return key && d.key == key; });
    if (found == definitions.end()) return false;
    definitions.erase(found);
    return true;
}

} // namespace WzMedia

MTrackTemplatesManager& MTrackTemplatesManager::instance()
{
    static MTrackTemplatesManager manager;
    return manager;
}

void MTrackTemplatesManager::addHandler(ITrackTemplateFileHandler* handler)
{
    if (handler && std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

void MTrackTemplatesManager::removeHandler(ITrackTemplateFileHandler* handler)
{
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

void MTrackTemplatesManager::registerCategory(const std::string& name)
{
    if (name.empty() || std::find(categories.begin(), categories.end(), name) != categories.end()) return;
    categories.push_back(name);
}

ITrackTemplateFileHandler* MTrackTemplatesManager::findHandler(const char* mediaType) const
{
    if (!mediaType) return nullptr;
    for (ITrackTemplateFileHandler* handler : handlers)
        if (const char* type = handler->getMediaType(); type && std::strcmp(type, mediaType) == 0)
            return handler;
    return nullptr;
}

ITrackTemplateFileHandler* MTrackTemplatesManager::findForMediaType(ITrackTemplateFile* templateFile) const
{
    FAttributes* attributes = templateFile ? templateFile->getTemplateAttributes() : nullptr;
    Veltraxon::String type;
    if (!attributes || !attributes->getString("MediaType", type)) return nullptr;
    return findHandler(type.text8());
}

void MTrackTemplatesManager::copyFlag(const char* sourceKey, const char* targetKey, FAttributes& source,
                                      WzMedia::IAttributes& target, uint32 flags)
{
    Veltraxon::String text;
    if (!source.getString(sourceKey, text)) return;
    Variant value(text.text16());
    target.setAttribute(targetKey, value, flags);
}

namespace
{

bool trackTemplateHandlersTerminate()
{
    MTrackTemplatesManager::instance().clear();
    return true;
}

FTerminator trackTemplateHandlersTerminator(&trackTemplateHandlersTerminate,
                                            "MTrackTemplateFileHandlerRegistry");

} // namespace

// ---------------------------------------------------------------------------
// Media-browser attributes

namespace
{
std::vector<std::unique_ptr<WzMedia::AttributeHandler>>& trackTemplateAttributeHandlers()
{
    static std::vector<std::unique_ptr<WzMedia::AttributeHandler>> handlers;
    return handlers;
}
} // namespace

WzMedia::AttributeHandler* WzMedia::AttributeHandler::find(const char* wanted)
{
    if (!wanted) return nullptr;
    for (const auto& each : trackTemplateAttributeHandlers())
        if (each->key == wanted) return each.get();
    return nullptr;
}

WzMedia::AttributeHandler* WzMedia::AttributeHandler::registerFlag(const char* wanted, const char16* shown)
{
    if (!wanted || !*wanted) return nullptr;
    if (AttributeHandler* known = find(wanted)) return known;
    auto made = std::make_unique<AttributeHandler>();
    made->key = wanted;
    made->title = shown ? shown : u"";
    AttributeRegistry& registry = AttributeRegistry::instance();
    if (!registry.find(wanted)) registry.registerDefinition(wanted, shown ? shown : u"", -1, 1);
    trackTemplateAttributeHandlers().push_back(std::move(made));
    return trackTemplateAttributeHandlers().back().get();
}

bool MTrackTemplatesManager::isPresetCapable(MTrackEvent* track) const
{
    if (!track) return false;
    for (const std::string& kind : categories)
        if (track->isKindOf(kind.c_str())) return true;
    return false;
}

bool MTrackTemplatesManager::takesPresets(MTrackEvent* track) const
{
    return isPresetCapable(track) && !track->isDeviceLocked();
}
