/*
 * Collects the audio plug-in classes that the component registry reports, as pairs of vendor and
 * name, and keeps a stored list of such pairs in the defaults pool. One global object does this:
 * the initializer at the end creates it and hooks it into the registry, and the terminator unhooks
 * and deletes it. Classes reported by the registry go only into the session's list, while store
 * writes back the pairs loaded at construction followed by those addSeen found to be new.
 */
#include "media/content/startupinformation.h"

#include "base/archive/fattributes.h"
#include "base/components/fmodule.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"

#include <cstring>

CM_IMPLEMENT_CLASS(WzMedia::QebPluginInfo, CmObject, 1);

namespace WzMedia
{

namespace
{

// Null before create and after destroy, so users of instance must expect null.
StartupInformation* gStartupInformation = nullptr;

std::u16string startupInfoText(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

std::u16string startupInfoField(const char16* field, size_t size)
{
    // A field filled to its last character has no terminator, so the size bounds the scan: 64
    // characters without a zero give a text of 64.
    size_t length = 0;
    while (length < size && field[length]) ++length;
    return std::u16string(field, length);
}

std::u16string startupInfoVendor(const char8* vendor, size_t size)
{
    // The length is bounded by the field, and the std::string supplies the terminator the
    // conversion relies on.
    const size_t length = strnlen(vendor, size);
    Veltraxon::String text(std::string(vendor, length).c_str());
    text.toWideString();
    return startupInfoText(text.text16());
}

// Exactly the category, within its field.
bool startupInfoIsAudioClass(const Veltraxon::PluginClassInfo16& info)
{
    // strcmp may run only once a terminator is known to lie within the field, or it could read
    // past its end.
    return strnlen(info.category, sizeof(info.category)) < sizeof(info.category) &&
           std::strcmp(info.category, StartupInformation::kAudioModuleClass) == 0;
}

void startupInfoSave()
{
    if (gStartupInformation) gStartupInformation->store();
}

void startupInfoOwn(CmLinkedList& list)
{
    list.ownership = 1;
}

} // namespace

QebPluginInfo::QebPluginInfo(const char16* vendor, const char16* name)
    : vendor(startupInfoText(vendor)), name(startupInfoText(name))
{
}

// Orders by vendor and then by name, so ("A", "Z") comes before ("B", "A"). Objects of another
// type are left to the base comparison.
int32 QebPluginInfo::compare(const CmObject* other) const
{
    auto* that = dynamic_cast<const QebPluginInfo*>(other);
    if (!that) return CmObject::compare(other);
    if (const int32 byVendor = vendor.compare(that->vendor)) return byVendor < 0 ? -1 : 1;
    const int32 byName = name.compare(that->name);
    return byName < 0 ? -1 : byName > 0 ? 1 : 0;
}

bool QebPluginInfo::storeAttributes(FAttributes& attributes)
{
    attributes.setWideString("vendor", vendor.c_str());
    attributes.setWideString("name", name.c_str());
    return true;
}

bool QebPluginInfo::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    // A missing attribute leaves the field as it was, while one that is present but empty clears
    // it.
    if (attributes.getString("vendor", text)) vendor = startupInfoText(text.isEmpty() ? u"" : text.text16());
    if (attributes.getString("name", text)) name = startupInfoText(text.isEmpty() ? u"" : text.text16());
    return true;
}

StartupInformation::StartupInformation()
{
    startupInfoOwn(classes);
    startupInfoOwn(fresh);
    startupInfoOwn(recorded);
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kGroup, 0, true) : nullptr;
    auto* stored = group ? dynamic_cast<CmLinkedList*>(group->getObject(kListKey, "CmLinkedList")) : nullptr;
    // Entries are cloned because the stored list belongs to the defaults group. Objects of another
    // type are passed over, and a missing group or list leaves recorded empty.
    for (int32 i = 0; stored && i < stored->count(); ++i)
        if (auto* entry = dynamic_cast<QebPluginInfo*>(stored->at(i))) recorded.append(entry->clone());
}

StartupInformation* StartupInformation::instance()
{
    return gStartupInformation;
}

void StartupInformation::create()
{
    if (gStartupInformation) return;
    gStartupInformation = new StartupInformation;
    if (FComponentRegistry* registry = FComponentRegistry::instance()) registry->addInitHook(gStartupInformation);
    static bool saverAdded = false;
    // The static flag outlives the object, so a create after a destroy does not add the saver
    // twice. The saver looks up the global each time and does nothing while it is null.
    if (!saverAdded) FDefaultPool::addAutoSaver(&startupInfoSave);
    saverAdded = true;
}

void StartupInformation::destroy()
{
    if (!gStartupInformation) return;
    // Unhooked before the delete, so the registry cannot call an object that is gone.
    if (FComponentRegistry* registry = FComponentRegistry::instance()) registry->removeInitHook(gStartupInformation);
    delete gStartupInformation;
    gStartupInformation = nullptr;
}

void StartupInformation::restoreClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 /*index*/,
                                      FDefaults* /*group*/)
{
    classHook(module, info);
}

void StartupInformation::scanClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 /*index*/,
                                   FDefaults* /*group*/)
{
    classHook(module, info);
}

void StartupInformation::classHook(FModule* module, const Veltraxon::PluginClassInfo16& info)
{
    // The category is tested first, so the factory is requested for audio classes alone.
    // recordClass tests it again for callers that bring their own factory.
    if (!module || !startupInfoIsAudioClass(info)) return;
    recordClass(module->getFactory(true), info);
}

void StartupInformation::recordClass(Veltraxon::IPluginFactory* factory, const Veltraxon::PluginClassInfo16& info)
{
    if (!factory || !startupInfoIsAudioClass(info)) return;
    Veltraxon::PluginFactoryInfo factoryInfo;
    // Zeroed because the call's result is not looked at; a factory that fills nothing in gives an
    // empty vendor.
    std::memset(&factoryInfo, 0, sizeof(factoryInfo));
    factory->getFactoryInfo(&factoryInfo);
    auto* entry = new QebPluginInfo;
    entry->vendor = startupInfoVendor(factoryInfo.vendor, sizeof(factoryInfo.vendor));
    // The 64 counts char16 units, not bytes.
    entry->name = startupInfoField(info.name, 64);
    classes.append(entry);
}

// A pair already in the recorded list is dropped. Otherwise fresh keeps the entry for the next
// store and classes gets a clone, as each list needs an object of its own.
void StartupInformation::addSeen(const char16* vendor, const char16* name)
{
    if (!vendor || !name) return;
    auto* entry = new QebPluginInfo(vendor, name);
    for (int32 i = 0; i < recorded.count(); ++i)
        if (entry->isEqual(recorded.at(i)))
        {
            entry->releaseRef();
            return;
        }
    fresh.append(entry);
    classes.append(entry->clone());
}

// Writes the complete list each time, not just additions: 3 recorded and 2 fresh pairs give a list
// of 5. It holds clones, so both source lists stay usable for later saves.
void StartupInformation::store()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kGroup, 0, true) : nullptr;
    if (!group) return;
    auto* list = new CmLinkedList;
    list->ownership = 1;
    for (const CmLinkedList* part : {&recorded, &fresh})
        for (int32 i = 0; i < part->count(); ++i) list->append(part->at(i)->clone());
    group->setObject(kListKey, list);
}

namespace
{
FPreInitializer startupInfoRecord(&StartupInformation::create, "StartupInformation", 0);
FTerminator startupInfoTerminator(&StartupInformation::destroy, "StartupInformation");
} // namespace

} // namespace WzMedia
