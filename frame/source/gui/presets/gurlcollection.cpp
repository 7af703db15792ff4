/*
 * Holds counted link entries and moves them to and from attribute documents. loadFromStream hands
 * the document to the XML reader, which restores the collection; restoreAttributes then passes the
 * entries one by one to merge(), which settles clashes of name by language. A collection owns one
 * reference to each of its entries and gives it up in removeAll() or when merge() replaces an
 * entry. Entries in turn hold references to their url and icon.
 */
#include "gui/presets/gurlcollection.h"

#include "base/archive/fattributes.h"
#include "base/files/furl.h"
#include "gui/graphics/uicondict.h"
#include "gui/translation/ulanguage.h"
#include "storage/xml/fxmlarchive.h"

CM_IMPLEMENT_CLASS(GUrlEntry, CmObject, 1);
CM_IMPLEMENT_CLASS(GUrlCollection, CmObject, 1);

namespace
{

constexpr const char8* kCollectionEntriesKey = "Entries";

} // namespace

// ---------------------------------------------------------------------------
// GUrlEntry

GUrlEntry::GUrlEntry(FUrl* url, const char16* title, CmObject* icon, const char16* name, int32 language)
    : url(url), name(name ? name : u""), title(title ? title : u""), icon(icon), language(language)
{
    if (url) url->retain();
    if (icon) icon->retain();
    // Written with this-> because the parameter of the same name hides the member and may be null.
    if (this->title.isEmpty() && url) this->title.assign(url->getName());
    resolveIcon();
}

GUrlEntry::GUrlEntry(const GUrlEntry& other)
    : CmObject(other), url(other.url), name(other.name), title(other.title), icon(other.icon),
      flags(other.flags), language(other.language)
{
    if (url) url->retain();
    if (icon) icon->retain();
}

GUrlEntry::~GUrlEntry()
{
    if (url) url->releaseRef();
    if (icon) icon->releaseRef();
}

void GUrlEntry::resolveIcon()
{
    // An icon that is already set stays, even when restoreAttributes has just replaced the url.
    if (icon || !url) return;
    icon = UIconDict::iconFor(url, 0);
}

// Flags and icon are not written: the icon is looked up again after reading, and whoever reads the
// entry has to set the flags.
bool GUrlEntry::storeAttributes(FAttributes& attributes)
{
    attributes.setWideString("Title", title.text16());
    attributes.setWideString("Name", name.text16());
    attributes.setInt("Language", language);
    attributes.setOptionalObject("Url", url, 2);
    return true;
}

bool GUrlEntry::restoreAttributes(FAttributes& attributes)
{
    if (const char16* text = attributes.getWideStringPtr("Title")) title.assign(text);
    if (const char16* text = attributes.getWideStringPtr("Name")) name.assign(text);
    language = static_cast<int32>(attributes.getInt64Value("Language"));
    if (CmObject* object = attributes.getXmlObject("Url", "FUrl"))
    {
        // Retained before the old url is released, so that the object survives if both are the
        // same one.
        object->retain();
        if (url) url->releaseRef();
        url = static_cast<FUrl*>(object);
    }
    resolveIcon();
    return true;
}

// ---------------------------------------------------------------------------
// GUrlCollection

GUrlCollection::GUrlCollection(uint8 flag) : flag(flag) {}

GUrlCollection::GUrlCollection(const GUrlCollection& other) : CmObject(other), flag(other.flag)
{
    entries.reserve(other.entries.size());
    // The copy gets entries of its own, whose flags can change separately; url and icon remain
    // shared between the two.
    for (GUrlEntry* entry : other.entries)
        entries.push_back(static_cast<GUrlEntry*>(entry->clone()));
}

GUrlCollection::~GUrlCollection()
{
    removeAll();
}

GUrlEntry* GUrlCollection::at(int32 index) const
{
    return index >= 0 && index < count() ? entries[static_cast<size_t>(index)] : nullptr;
}

bool GUrlCollection::add(GUrlEntry* entry)
{
    if (!entry) return false;
    entry->setFlags(entry->getFlags() | GUrlEntry::kUserEntry);
    entries.push_back(entry);
    return true;
}

GUrlEntry* GUrlCollection::findByName(const char16* name) const
{
    if (!name) return nullptr;
    for (GUrlEntry* entry : entries)
        if (entry->getName() == name) return entry;
    return nullptr;
}

void GUrlCollection::removeAll()
{
    for (GUrlEntry* entry : entries)
        entry->releaseRef();
    entries.clear();
}

bool GUrlCollection::loadFromStream(FStream* stream, const char8* rootName)
{
    return FXmlArchive::readObject(stream, rootName, this);
}

bool GUrlCollection::storeAttributes(FAttributes& attributes)
{
    for (GUrlEntry* entry : entries)
    {
        entry->retain();
        if (!attributes.addListObject(kCollectionEntriesKey, entry, true)) entry->releaseRef();
    }
    return true;
}

bool GUrlCollection::restoreAttributes(FAttributes& attributes)
{
    const int32 language = ULanguage::instance().getLanguage();
    const int32 total = attributes.getListCount(kCollectionEntriesKey);
    attributes.rewindList(kCollectionEntriesKey);
    for (int32 i = 0; i < total; ++i)
        if (CmObject* object = attributes.nextListObject(kCollectionEntriesKey, "GUrlEntry"))
            merge(static_cast<GUrlEntry*>(object), language);
    return true;
}

// Example with current language 2: if the list holds "Help" for language 0, a "Help" for 2
// replaces it and moves to the end, while one for 3 is released. If the list holds "Help" for 3
// instead, one for 4 is appended beside it.
void GUrlCollection::merge(GUrlEntry* entry, int32 currentLanguage)
{
    auto existing = entries.begin();
    // Stops at the first entry of the same name; the decisions below look at that one alone.
    while (existing != entries.end() && (*existing)->getName() != entry->getName().text16())
        ++existing;
    if (existing == entries.end())
        entries.push_back(entry);
    else if (entry->getLanguage() == currentLanguage)
    {
        (*existing)->releaseRef();
        entries.erase(existing);
        entries.push_back(entry);
    }
    else if ((*existing)->getLanguage() != currentLanguage &&
             (*existing)->getLanguage() != GUrlEntry::kAnyLanguage)
        entries.push_back(entry);
    else
        entry->releaseRef();
}
