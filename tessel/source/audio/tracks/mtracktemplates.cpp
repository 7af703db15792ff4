/*
 * Stores tracks into attribute lists and restores them, and keeps the lists of preset handlers and
 * track kinds. Storing and restoring run under the same extra archive mode bits, held by a scope
 * object. The class name that extraction writes is what creation later looks up, while applying a
 * template restores into an existing track without reading that name. Handlers are found by their
 * media type text, and a terminator empties their list at shut-down.
 */
#include "audio/tracks/mtracktemplates.h"

#include "audio/media/mediafilter.h"
#include "audio/media/pattributes.h"
#include "base/archive/fattributes.h"
#include "base/files/fpath.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "model/tracks/itracktemplatehook.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/marchivemode.h"

#include <memory>

#include <algorithm>
#include <cstring>

namespace
{

// Adds the bits for the length of a scope and takes back only those that were
// not set before, so that an enclosing scope keeps its own.
class TrackTemplateArchiveScope
{
public:
    // fetch_or returns the earlier word, so `added` keeps just the bits that were clear. With
    // 0x431 asked for and 0x030 already set, `added` is 0x401 and the destructor leaves 0x030
    // standing.
    explicit TrackTemplateArchiveScope(uint32 bits) : added(bits & ~MArchiveMode.fetch_or(bits)) {}
    TrackTemplateArchiveScope(const TrackTemplateArchiveScope&) = delete;
    TrackTemplateArchiveScope& operator=(const TrackTemplateArchiveScope&) = delete;
    ~TrackTemplateArchiveScope() { MArchiveMode.fetch_and(~added); }

private:
    uint32 added;
};

} // namespace

bool MTrackTemplatesManager::extractTemplate(CmObject* track, FAttributes& list)
{
    if (!track) return false;
    // A list without this name can still be applied to a track, but createTrackFromTemplate()
    // refuses it.
    if (track->classInfo()) list.setString(kClassNameKey, track->className());
    // Shared objects store themselves while their references are resolved:
    // that too is part of the template.
    TrackTemplateArchiveScope scope(kTemplateArchiveBits);
    track->storeAttributes(list);
    FAttributes::resolveObjects(&list);
    return true;
}

CmObject* MTrackTemplatesManager::createTrackFromTemplate(FAttributes& list)
{
    const char8* className = list.getStringPtr(kClassNameKey);
    if (!className || !*className) return nullptr;
    FClassRegistry* registry = FClassRegistry::instance();
    FClass* type = registry ? registry->find(className) : nullptr;
    // A file may name any class: only tracks are made.
    if (!type || !type->isA("MTrackEvent")) return nullptr;
    CmObject* track = registry->createInstance(className);
    if (!track) return nullptr;
    // The new object is asked as well as its class; on a mismatch the reference just made is given
    // back before answering null.
    if (!track->isA("MTrackEvent"))
    {
        track->releaseRef();
        return nullptr;
    }
    TrackTemplateArchiveScope scope(kTemplateArchiveBits);
    track->restoreAttributes(list);
    return track;
}

bool MTrackTemplatesManager::applyTemplate(FAttributes& list, CmObject* track)
{
    if (!track) return false;
    TrackTemplateArchiveScope scope(kTemplateArchiveBits);
    track->restoreAttributes(list);
    return true;
}

bool MTrackTemplatesManager::nameTrackAfterFile(CmObject* track, FPath* path)
{
    // The cast gives null for a null track as well as for an object of another class, so one test
    // below covers both.
    auto* event = dynamic_cast<MTrackEvent*>(track);
    if (!event || !path || (presetOptions & kNameTracksAfterFiles) == 0) return false;
    Veltraxon::String name(path->getName());
    name.toWideString();
    // Only the last extension goes: in "Vox.v2.trk" the dot is found at 6 and four characters are
    // removed, leaving "Vox.v2". A name such as ".trk", with its dot at 0, stays whole rather than
    // becoming empty.
    const int32 dot = name.findPrev(name.length() - 1, u'.');
    if (dot > 0) name.remove(dot, name.length() - dot);
    if (name.isEmpty()) return false;
    event->setName(name.text16());
    return true;
}

MTrackTemplatesManager& MTrackTemplatesManager::instance()
{
    // Constructed on the first call, so handlers can register from start-up records in whatever
    // order those run.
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
    // The others keep their order, which decides the match in findHandler() when two share a media
    // type. A handler that is not listed changes nothing.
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
    // The handlers need no null test, as addHandler() refuses null; one that names no media type
    // is passed over.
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
    // The value travels as text whatever it stands for, and a source without the key leaves the
    // target attribute as it was.
    Veltraxon::String text;
    if (!source.getString(sourceKey, text)) return;
    Variant value(text.text16());
    target.setAttribute(targetKey, value, flags);
}

namespace
{

bool trackTemplateHandlersTerminate()
{
    // Drops the pointers only. A handler that unlists itself after this still can, since removing
    // an unlisted one does nothing.
    MTrackTemplatesManager::instance().clear();
    return true;
}

FTerminator trackTemplateHandlersTerminator(&trackTemplateHandlersTerminate,
                                            "MTrackTemplateFileHandlerRegistry");

} // namespace

bool MTrackTemplatesManager::isPresetCapable(MTrackEvent* track) const
{
    if (!track) return false;
    for (const std::string& kind : categories)
        if (track->isKindOf(kind.c_str())) return true;
    return false;
}

bool MTrackTemplatesManager::takesPresets(MTrackEvent* track) const
{
    // The capability test comes first because it also rejects a null track, which the lock test
    // would dereference.
    return isPresetCapable(track) && !track->isDeviceLocked();
}

void MTrackTemplatesManager::addInstrumentPresetGroup(WzMedia::CompoundFilter* filter)
{
    if (!filter) return;
    // The two conditions get a group of their own, so both must hold together however the outer
    // compound joins its parts.
    auto* group = new WzMedia::CompoundFilter(WzMedia::CompoundFilter::kAllOf);
    group->addCondition("MediaType", Variant("QebPreset"), WzMedia::Condition::kContains, false);
    group->addCondition("PlugInCategory", Variant("Instrument"), WzMedia::Condition::kContains, false);
    filter->addFilter(group);
}
